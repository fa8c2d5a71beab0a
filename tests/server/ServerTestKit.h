// A small hosted game built in code for the turn server's tests: settings
// with players of chosen kinds, a server world of land (and optionally sea)
// cells, owned objects, a fake clock, a recording host and a factory for the
// records the players' updates may create.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <thread>
#include <memory>
#include <vector>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/PoiObject.h"
#include "platform/Random.h"
#include "server/PBEMUpload.h"
#include "server/PlayerToServerUpdate.h"
#include "server/ServerClock.h"
#include "server/ServerHost.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/TurnSteps.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::servertest {

class FakeClock : public IServerClock {
public:
    double Now() override { return m_dNow.load(); }
    void Sleep(int milliseconds) override {
        m_dNow = m_dNow.load() + milliseconds / 1000.0;
        std::this_thread::yield();
    }
    std::atomic<double> m_dNow{1000.0};
};

class RecordingHost : public IServerHost {
public:
    void SendTurnBegun(int turn) override { m_TurnsBegun.push_back(turn); }
    void SendWorldUpdatesToPlayers(CWorldDescServer& server, int type) override {
        m_UpdateTypes.push_back(type);
        if (m_bBuildUpdates) IServerHost::SendWorldUpdatesToPlayers(server, type);
    }
    // Keeps each sent update in its "X4" form.
    void SendServerToPlayerUpdate(int target, const CServerToPlayerUpdate& update) override {
        CByteStream bytes;
        update.Write(bytes);
        m_SentUpdates.push_back({target, std::move(bytes)});
    }
    void SetComputerPlayerState(int player, int state) override { m_ComputerStates[player] = state; }
    void SendForeignRelationsFeelings(const std::vector<float>&, int n) override { m_FeelingsSizes.push_back(n); }
    void BeginNewTurn() override { ++m_iNewTurns; }
    void SendLegacyTradeAgreementResponse(int target, int requester, const CString& name, int a, int b) override {
        (void)requester;
        (void)name;
        m_TradeResponses.push_back({target, a, b});
    }
    bool SaveGame(const CString& name) override {
        m_Saves.push_back(name);
        return true;
    }
    bool IsMultiplayerHost() const override { return m_bMultiplayerHost; }
    void SendPBEMNewGameUpload(CPBEMNewGameUpload upload) override { m_Uploads.push_back(std::move(upload)); }
    void MapClipped(CWorldDescServer&) override { ++m_iMapClipped; }
    void RandomizeSeeds() override { ++m_iSeedsRandomized; }
    void TurnProcessingBegun() override { m_bHoldSeenInTurn = m_bHold.load(); }
    void SendNationalEvent(CNationalGameEvent& event, int senderTarget) override;
    void SendTradeAgreementResponseToPlayer(int target, int responder, int response, const CString&) override {
        m_PlayerResponses.push_back({target, responder, response});
    }

    std::vector<int> m_TurnsBegun;
    std::vector<int> m_FeelingsSizes;  // n of each attitude matrix sent
    std::vector<int> m_UpdateTypes;
    std::vector<std::array<int, 3>> m_TradeResponses;
    std::vector<CString> m_Saves;
    bool m_bMultiplayerHost = false;
    int m_iSeedsRandomized = 0;
    bool m_bHoldSeenInTurn = false;
    bool m_bBuildUpdates = false;  // the server builds and sends its updates
    std::vector<std::pair<int, CByteStream>> m_SentUpdates;
    std::map<int, int> m_ComputerStates;
    int m_iNewTurns = 0;
    std::vector<CGameEventRef> m_NationalEvents;  // sent at once
    std::vector<std::array<int, 3>> m_PlayerResponses;
    std::vector<CPBEMNewGameUpload> m_Uploads;  // play-by-email new games handed over
    int m_iMapClipped = 0;
};

// An owned map object of any kind that counts the records applied to it.
class ServerObject : public CPoiObject {
public:
    explicit ServerObject(int kind = enumPoiUnit, int owner = 0, float x = 50.0f, float y = 50.0f) {
        m_nKind = kind;
        m_nOwner = owner;
        m_ptPosition = {x, y};
    }
    bool IsMobileKind() const override { return m_nKind == enumPoiUnit || m_nKind == enumPoiUnitGroup; }
    const CMaskedBitmap* GetImage() const override { return nullptr; }
    const CMaskedBitmap* GetSmallImage() const override { return nullptr; }
    float GetViewRange() const override { return m_fView; }
    float GetRangeAgainst(CPoiObject&) override { return m_fView; }
    float GetMaxRange() const override { return m_fView; }
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override { out.push_back(this); }
    int GetMaxHitPoints() const override { return m_iMaxHp; }
    EObjectClass GetObjectClass() const override {
        switch (m_nKind) {
            case enumPoiCity: return EObjectClass::City;
            case enumPoiUnit: return EObjectClass::Unit;
            case enumPoiUnitGroup: return EObjectClass::UnitGroup;
            case enumPoiAirfield: return EObjectClass::Airfield;
            case enumPoiResourceSource: return EObjectClass::ResourceSource;
            default: return EObjectClass::Other;
        }
    }
    bool ApplyRecord(const CBaseObject_Flat&) override {
        ++m_iApplied;
        return true;
    }
    void UpdateTic(float time, float dt) override {
        (void)dt;
        m_LastTic = time;
        ++m_iTics;
        // A unit walks one unit east per tic, drawing on the turn's random numbers.
        if (m_nKind == enumPoiUnit) SetPosition(m_ptPosition.x + 1.0f + static_cast<float>(qel::Rand() % 3), m_ptPosition.y);
    }
    void FillIdentity(CPoiObjectIdAndName& record) const override { record.m_strText = m_strResource; }
    float GetResourceAmount() const override { return m_fAmount; }

    float m_fView = 40.0f;
    int m_iMaxHp = 10;
    int m_iApplied = 0;
    int m_iTics = 0;
    float m_LastTic = 0.0f;
    CString m_strResource;
    float m_fAmount = 0.0f;
};

// A unit order as the world sees it.
class ServerOrder : public IWorldOrder {
public:
    int GetTargetId() const override { return 0; }
    int GetType() const override { return 1; }
    void SetType(int) override {}
    int GetExecutorId() const override { return m_iExecutor; }
    void SetPoiMobile(int id) override {
        if (m_iExecutor == 0) m_iExecutor = id;
    }
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
    int m_iExecutor = 0;
    int m_iApplied = 0;
};

// A player's record: an id, the linked object (executor, container or
// mobile) and group members. Saved under the tags of the real records.
class ServerFlat : public CBaseObject_Flat {
public:
    int GetLinkedObjectId() const override { return m_iLinked; }
    void CollectMemberIds(std::vector<int>& ids) const override { ids = m_Members; }
    void Serialize(CByteStream& stream) const override {
        stream.WriteTag(m_Tag.c_str());
        stream.WriteInt32(m_iId);
        stream.WriteInt32(m_iLinked);
        stream.WriteInt32(static_cast<int32_t>(m_Members.size()));
        for (int m : m_Members) stream.WriteInt32(m);
    }
    void Deserialize(CByteStream& stream) override {
        m_Tag = stream.GetStringA();
        m_iId = stream.GetInt32();
        m_iLinked = stream.GetInt32();
        const int count = stream.GetInt32();
        if (count < 0 || count > stream.GetRemaining() / 4) {
            stream.SetOverrun();
            return;
        }
        for (int i = 0; i < count; ++i) m_Members.push_back(stream.GetInt32());
    }
    std::string m_Tag = "X7";
    int m_iLinked = 0;
    std::vector<int> m_Members;
};

inline bool ServerOrder::ApplyRecord(const CBaseObject_Flat& flat) {
    if (const auto* f = dynamic_cast<const ServerFlat*>(&flat)) SetPoiMobile(f->m_iLinked);
    ++m_iApplied;
    return true;
}

// Makes the orders and groups a player's update may create.
class ServerFactory : public IWorldFactory {
public:
    std::unique_ptr<CBaseObject> CreateObject(EObjectClass c) override {
        if (c == EObjectClass::UnitOrder) return std::make_unique<ServerOrder>();
        if (c == EObjectClass::UnitGroup) return std::make_unique<ServerObject>(enumPoiUnitGroup);
        return nullptr;
    }
    std::unique_ptr<IWorldRecord> ReadPbemResult(CByteStream&) override { return nullptr; }
    std::unique_ptr<IWorldRecord> ReadReplayList(CByteStream&) override { return nullptr; }
};

// Registers the test records under the player records' tags once.
void RegisterServerFlatTags();

// The games built here hold no cities unless a test adds them: with these
// steps nobody is put out for lacking one and the game does not end by itself.
// Tests of the end of the game install the real steps (SetTurnSteps(nullptr)).
class EndlessSteps : public CTurnSteps {
public:
    void CheckEliminations(CWorldDescServer&) override {}
    void CheckForGameEnd(CWorldDescServer&) override {}
};

struct PlayerSpec {
    int kind = enumRemotePlayer;
};

// A game of the given players on a size x size map, all land unless seaFromX
// is above 0 (then the cells from that world x on are sea).
class ServerGame {
public:
    explicit ServerGame(std::vector<int> kinds = {enumLocalPlayer, enumRemotePlayer}, int size = 400,
                        int seaFromX = 0, bool wrap = false);
    ~ServerGame();

    CWorldDescServer& World() { return *m_pServer; }
    CWorldDescPlayerProxy& Proxy(int player) { return *m_pServer->GetPlayerProxy(player); }
    static int TargetOf(int player) { return 100 + player; }
    template <class... Args>
    ServerObject* Add(Args&&... args) {
        auto object = std::make_unique<ServerObject>(std::forward<Args>(args)...);
        ServerObject* raw = object.get();
        return m_pServer->AttachObject(std::move(object), 0) != 0 ? raw : nullptr;
    }
    // An update of the player for the turn, as if sent from that player's machine.
    std::unique_ptr<CPlayerToServerUpdate> MakeUpdate(int player, int turn, int sender = 0);
    // Submits every computer player for the current turn.
    void SubmitComputerPlayers();

    CWorldBuildDesc m_Settings;
    FakeClock m_Clock;
    RecordingHost m_Host;
    ServerFactory m_Factory;
    EndlessSteps m_Steps;
    CWorldDescServer* m_pServer = nullptr;
};

}  // namespace qel::servertest
