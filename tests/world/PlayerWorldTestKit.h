// Stand-ins for what a player world asks of the layers above: the records it
// keeps (technology lists, summaries, computer players), objects that give
// order records, and services that record the game screen's and the common
// state's calls.
#pragma once

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "FakeWorldServices.h"
#include "WorldTestKit.h"
#include "core/ByteStream.h"
#include "world/Player.h"
#include "world/PlayerUpdates.h"
#include "world/WorldDescPlayer.h"

namespace qel::test {

// Keeps each player's names in a map from player number to list, in the order they were set.
// Serialize and Read are a pair and must keep the same field order, or a round trip goes wrong.
class FakeTechnologyList : public IPlayerTechnologyList {
public:
    // A player with no entry holds nothing. The lookup uses find, so asking never adds an entry
    // that Serialize would then write.
    bool HasTechnology(int player, const CString& name) const override {
        auto found = known.find(player);
        if (found == known.end()) return false;
        for (const CString& held : found->second)
            if (held == name) return true;
        return false;
    }
    // Replaces the player's whole list; nothing held before is merged in.
    void SetTechnologies(int player, const std::vector<CString>& names) override { known[player] = names; }
    // Writes the number of players, then for each one the player number, the number of names and
    // the names. One player 2 with two names gives 1, 2, 2 and two strings. The map runs in
    // ascending player order, so equal contents give equal bytes.
    void Serialize(CByteStream& stream) const override {
        stream.WriteInt32(static_cast<int32_t>(known.size()));
        for (const auto& [player, names] : known) {
            stream.WriteInt32(player);
            stream.WriteInt32(static_cast<int32_t>(names.size()));
            for (const CString& name : names) stream.WriteAnsiString(name);
        }
    }
    // Adds to what is already held, so it has to start from an empty list, as ReadTechnologyList
    // does with a fresh one.
    bool Read(CByteStream& stream) {
        const int count = stream.GetInt32();
        // The overrun test ends the loop once the stream runs dry, however large the count read
        // from it was.
        for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
            const int player = stream.GetInt32();
            const int names = stream.GetInt32();
            // A negative count, or one larger than what remains in the stream, fails before a
            // single name is read.
            if (names < 0 || names > stream.GetRemaining()) return false;
            for (int j = 0; j < names && !stream.HasOverrun(); ++j) {
                CString name;
                stream.ReadAnsiString(name);
                known[player].push_back(name);
            }
        }
        // A negative player count skips the loop and fails here; a count of zero succeeds and
        // leaves the list empty.
        return count >= 0 && !stream.HasOverrun();
    }
    std::map<int, std::vector<CString>> known;
};

// A record holding one number after a tag.
class FakeRecord : public IWorldRecord {
public:
    explicit FakeRecord(int value = 0) : m_iValue(value) {}
    void Serialize(CByteStream& stream) const override {
        stream.WriteTag("Z1");
        stream.WriteInt32(m_iValue);
    }
    // Reads in the order Serialize writes: the tag is taken off the stream without being compared,
    // then the number follows.
    static std::unique_ptr<FakeRecord> Read(CByteStream& stream) {
        (void)stream.GetStringA();
        auto record = std::make_unique<FakeRecord>(stream.GetInt32());
        // Overrun is checked once after both reads, so a number from a stream that ended early
        // never reaches the caller.
        return stream.HasOverrun() ? nullptr : std::move(record);
    }
    int m_iValue;
};

// Registers itself as the records provider for as long as it lives. Keep one alive at a time: a
// second would take the first's place, and destroying either one leaves no provider set.
class FakePlayerWorldRecords : public IPlayerWorldRecords {
public:
    FakePlayerWorldRecords() { SetPlayerWorldRecords(this); }
    ~FakePlayerWorldRecords() override { SetPlayerWorldRecords(nullptr); }
    std::unique_ptr<IWorldRecord> ReadNationalSummary(CByteStream& stream) override { return FakeRecord::Read(stream); }
    std::unique_ptr<IPlayerTechnologyList> CreateTechnologyList() override {
        return std::make_unique<FakeTechnologyList>();
    }
    std::unique_ptr<IPlayerTechnologyList> ReadTechnologyList(CByteStream& stream) override {
        auto list = std::make_unique<FakeTechnologyList>();
        // A failed read destroys the partly filled list and returns null.
        return list->Read(stream) ? std::move(list) : nullptr;
    }
    std::unique_ptr<IWorldRecord> ReadAIAttackRecord(CByteStream& stream) override { return FakeRecord::Read(stream); }
    // The pointer returned is to a member of this object, which keeps ownership, so it must not
    // outlive the kit.
    const IWorldRecord* FindComputerPlayer(int player) override {
        return player == computerFor ? &computer : nullptr;
    }
    // Notes the number read beside the player it was read for; the computer member stays as it
    // was. A short stream adds no entry.
    bool ReadComputerPlayer(CByteStream& stream, int player) override {
        auto record = FakeRecord::Read(stream);
        if (!record) return false;
        readComputerPlayers.emplace_back(player, record->m_iValue);
        return true;
    }
    std::unique_ptr<ITradeAgreement> CopyTradeAgreement(const ITradeAgreement&) override { return nullptr; }

    int computerFor = 0;
    FakeRecord computer{77};
    std::vector<std::pair<int, int>> readComputerPlayers;
};

// A map object that gives its owner's order record and counts order checks.
class PlayerPoi : public TestPoi, public IPlayerWorldObject {
public:
    using TestPoi::TestPoi;
    std::unique_ptr<CBaseObject_Flat> MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const override {
        // For another player's object listClass is left untouched, so it means something only when
        // a record comes back.
        if (m_iOwner != ownPlayer) return nullptr;
        listClass = GetObjectClass();
        auto flat = std::make_unique<TestFlat>();
        flat->m_iId = GetId();
        flat->m_iOwner = m_iOwner;
        return flat;
    }
    void CheckOrders() override { ++m_iChecks; }
    int m_iChecks = 0;
};

// Answers questions from fields the test sets beforehand, and notes calls in lists or a counter
// that the test reads afterwards.
class PlayerWorldServices : public FakeWorldServices {
public:
    void SetUpdateInProgress(bool on) override { updateFlags.push_back(on); }
    // The output is written even when the answer is false, in which case it holds the negative
    // number.
    bool GetGameScreenPlayer(int& player) override {
        player = screenPlayer;
        return screenPlayer >= 0;
    }
    void BeginNewTurn(CWorldDescPlayer&, CServerToPlayerUpdateContent& update) override {
        begunTurns.push_back(update.m_iTurn);
    }
    std::vector<CWorldDescPlayer*> GetLocalPlayerWorlds() override { return localWorlds; }
    bool IsMultiplayerHost() override { return host; }
    bool IsMultiplayerClient() override { return client; }
    bool IsAutosaveOn() override { return autosave; }
    void ResumeComputerPlayers() override { ++resumed; }
    bool SaveGame(const CString& fileName) override {
        // Noted before the outcome is known, so a save set to fail is listed too.
        saves.push_back(fileName);
        // The game's save writes the player worlds again, under their mutex,
        // which it takes after the server world's: none may be held already.
        for (CWorldDescPlayer* world : localWorlds) {
            // The probe needs its own thread: try_lock by a thread that already owns the mutex is
            // undefined for a plain mutex and succeeds for a recursive one, so neither would
            // reveal a held lock.
            std::thread other([&] {
                if (world->GetMutex().try_lock())
                    world->GetMutex().unlock();
                else
                    heldBySave = true;
            });
            // Joining first makes the write to heldBySave visible here and ends the probe's brief
            // hold on the mutex before Serialize runs.
            other.join();
            CByteStream stream;
            world->Serialize(stream);
        }
        return saveResult;
    }
    void UpdatePBEMGameTurn(const CString& key, int turn) override { pbemTurns.emplace_back(key, turn); }
    void NotifyComputerPlayerUpdateProcessed(int player) override { aiNotices.push_back(player); }
    void SendPlayerToServerUpdate(int, CPlayerToServerUpdateContent& update) override {
        sentTurns.push_back(update.m_iTurn);
    }

    // Negative means that no player is on the game screen.
    int screenPlayer = -1;
    std::vector<CWorldDescPlayer*> localWorlds;
    bool host = false;
    bool client = false;
    bool autosave = false;
    bool saveResult = true;
    int resumed = 0;
    std::vector<bool> updateFlags;
    std::vector<int> begunTurns;
    std::vector<CString> saves;
    bool heldBySave = false;  // a player world's lock was held when a save began
    std::vector<std::pair<CString, int>> pbemTurns;
    std::vector<int> aiNotices;
    std::vector<int> sentTurns;
};

// Settings of a size x size world with the players (number, kind).
inline void AddPlayers(CWorldBuildDesc& settings, std::initializer_list<std::pair<int, int>> players) {
    for (const auto& [number, kind] : players) {
        CString name;
        name.Format(L"P%d", number);
        settings.m_Players.push_back(std::make_unique<CPlayer>(number, name, 0, kind, CString(), CString()));
    }
    // Counts the whole list, not just the players added here, so repeated calls on the same
    // settings stay consistent.
    settings.m_iPlayerCount = static_cast<int>(settings.m_Players.size());
}

}  // namespace qel::test
