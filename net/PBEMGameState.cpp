/*
 * Stores each tracked seat as a small versioned record and keeps the loaded records in a list.
 * Saving writes a file version and then the record in its newest layout; loading reads older
 * layouts too, into a fresh object that replaces the old one only on success. The list loads
 * trackers by key and turns down a record it finds already listed. Changes to a tracker that other
 * programs share go through ModifyPBEMTracker, which holds the folder's lock file from load to
 * save.
 */
#include "net/PBEMGameState.h"

#include <mutex>

#include "core/ByteStream.h"
#include "core/DocumentFileName.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileLock.h"
#include "platform/Number.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

constexpr const wchar_t* kTrackerExtension = L".pbem_tracker";
// A tracker record is small; a bigger file is not one.
constexpr unsigned kMaxTrackerBytes = 1 << 20;
// Bytes a player needs at least: number, empty wide text, empty 8-bit text.
constexpr int kMinPlayerBytes = 4 + 2 + 1;

std::mutex& LoaderLock() {
    // Built on first use, so a loader can be installed while globals elsewhere are still being
    // constructed.
    static std::mutex m;
    return m;
}

FlagPictureLoader& Loader() {
    static FlagPictureLoader s_loader;
    return s_loader;
}

CString TodayText() {
    qel::SystemTime t = qel::GetLocalSystemTime();
    return FormatString(L"%04d%02d%02d", t.year, t.month, t.day);
}

std::shared_ptr<CMaskedBitmap> LoadFlag(const CString& flagName) {
    FlagPictureLoader loader;
    {
        std::lock_guard<std::mutex> guard(LoaderLock());
        loader = Loader();
    }
    // The loader runs as a copy after the lock is released, so a slow load holds nobody up and may
    // itself call SetFlagPictureLoader.
    if (!loader || !IsSafePBEMFileName(flagName)) return nullptr;
    return loader(CString(L"Data\\Images\\Flags\\") + flagName);
}

}  // namespace

bool IsSafePBEMFileName(const CString& name) {
    // The ".." test also turns down plain names such as a..b.
    return IsPlainFileName(name) && name.Find(L"..") < 0 && name.GetLength() <= 200;
}

CString GetPBEMLockPath() { return qel::JoinPath(GetPBEMFolder(), L"PBEM.lock"); }

void SetFlagPictureLoader(FlagPictureLoader loader) {
    std::lock_guard<std::mutex> guard(LoaderLock());
    Loader() = std::move(loader);
}

CString MakePBEMKey(const CString& gameName, int playerNumber) {
    // Player 7 of Alpha gives Alpha-P07. Numbers must stay within 0 to 99, because GetGameName and
    // GetPlayerNumber count on a suffix of fixed length.
    return FormatString(L"%s-P%02d", gameName, playerNumber);
}

// ---------------------------------------------------------------- CPBEMGamePlayer

void CPBEMGamePlayer::Write(CByteStream& s) const {
    s.WriteInt32(m_iPlayerNumber);
    s.WriteUnicodeString(m_strFlagName);
    s.WriteStringA(m_strExtra);
}

void CPBEMGamePlayer::Read(CByteStream& s) {
    m_iPlayerNumber = s.GetInt32();
    m_strFlagName = s.GetUnicodeString();
    m_strExtra = s.GetStringA();
}

// ---------------------------------------------------------------- CPBEMGameState

CString CPBEMGameState::GetTrackerPath(const CString& key) {
    return qel::JoinPath(GetPBEMFolder(), key + kTrackerExtension);
}

// Takes no lock itself; a caller that changes what it read from the file holds the lock file
// across both steps, as ModifyPBEMTracker does.
bool CPBEMGameState::SaveTracker() const {
    if (!IsSafePBEMFileName(m_strKey)) return false;
    CByteStream s;
    s.WriteInt32(1);  // file version
    Serialize(s);
    return qel::WriteFileAtomic(GetTrackerPath(m_strKey), s.GetData(), static_cast<size_t>(s.GetLength()), 0600);
}

bool CPBEMGameState::LoadTracker(const CString& key) {
    if (!IsSafePBEMFileName(key)) return false;
    CByteStream s;
    if (!s.LoadFromFileUntranslated(GetTrackerPath(key), kMaxTrackerBytes)) return false;
    s.SetPosition(0);
    s.GetInt32();  // file version, not checked
    // Reads into a separate record, so a damaged or short file leaves this one as it was.
    CPBEMGameState read;
    if (!read.Deserialize(s)) return false;
    // A record that names another seat than its file would be saved under that name.
    if (!IsSafePBEMFileName(read.m_strKey)) return false;
    std::swap(*this, read);
    return true;
}

void CPBEMGameState::Serialize(CByteStream& s) const {
    s.WriteInt16(kRecordVersion);
    s.WriteUnicodeString(m_strDateAdded);
    s.WriteUnicodeString(CString());  // reserved
    s.WriteUnicodeString(m_strKey);
    s.WriteUnicodeString(m_strPassword);
    s.WriteInt32(m_iLastTurn);
    s.WriteUnicodeString(m_strFlagName);
    s.WriteStringA(m_strEncryption);
    s.WriteByte(m_bFlag ? 1 : 0);
    s.WriteInt32(m_iHighestEventId);
    s.WriteInt32(static_cast<int32_t>(m_players.size()));
    for (const auto& p : m_players) p->Write(s);
}

// Fields are read in the order they were written. Versions above 6 share the last branch, so a
// changed layout needs a new version number and a branch of its own. Fields an older layout lacks
// keep what the object held: versions up to 3 carry no highest event id, and only the last branch
// reads players.
bool CPBEMGameState::Deserialize(CByteStream& s) {
    int16_t version = s.GetInt16();
    if (version <= 2) {
        s.ReadAnsiString(m_strKey);
        s.ReadAnsiString(m_strPassword);
        m_iLastTurn = s.GetInt32();
        s.ReadAnsiString(m_strFlagName);
        m_strEncryption = s.GetStringA();
    } else if (version <= 6) {
        m_strDateAdded = s.GetUnicodeString();
        // Version 6 has one more text after the date; skipping it keeps the following reads
        // aligned.
        if (version == 6) s.GetUnicodeString();
        m_strKey = s.GetUnicodeString();
        m_strPassword = s.GetUnicodeString();
        m_iLastTurn = s.GetInt32();
        m_strFlagName = s.GetUnicodeString();
        m_strEncryption = s.GetStringA();
        if (version == 4) {
            s.GetInt32();
            m_iHighestEventId = s.GetInt32();
        } else if (version >= 5) {
            m_bFlag = s.GetByte() != 0;
            m_iHighestEventId = s.GetInt32();
        }
    } else {
        m_strDateAdded = s.GetUnicodeString();
        s.GetUnicodeString();  // reserved
        m_strKey = s.GetUnicodeString();
        m_strPassword = s.GetUnicodeString();
        m_iLastTurn = s.GetInt32();
        m_strFlagName = s.GetUnicodeString();
        m_strEncryption = s.GetStringA();
        m_bFlag = s.GetByte() != 0;
        m_iHighestEventId = s.GetInt32();
        int32_t count = s.GetInt32();
        // Bounds the count before any player is allocated: with 70 bytes left at most 10 players
        // of 7 bytes can follow, so 11 is refused.
        if (count < 0 || count > s.GetRemaining() / kMinPlayerBytes) return false;
        m_players.clear();
        for (int32_t i = 0; i < count && !s.HasOverrun(); ++i) {
            auto player = std::make_unique<CPBEMGamePlayer>();
            player->Read(s);
            m_players.push_back(std::move(player));
        }
    }
    return !s.HasOverrun();
}

void CPBEMGameState::RaiseHighestEventId(int32_t id) {
    // 5 then 9 gives 9, and 9 then 5 stays 9. A negative id ranks above the positive ones, so -1
    // would replace either.
    if (static_cast<uint32_t>(id) > static_cast<uint32_t>(m_iHighestEventId)) m_iHighestEventId = id;
}

void CPBEMGameState::LoadFlagPicture() {
    if (!m_strFlagName.IsEmpty()) m_pFlagPicture = LoadFlag(m_strFlagName);
}

CString CPBEMGameState::GetGameName() const {
    if (m_strKey.GetLength() < 4) return CString();
    // Alpha-P07 has nine characters; the first five are the name.
    return m_strKey.Left(m_strKey.GetLength() - 4);
}

int CPBEMGameState::GetPlayerNumber() const { return static_cast<int>(qel::Wtol(m_strKey.Right(2).Str())); }

// ---------------------------------------------------------------- CPBEMGameStateList

CPBEMGameState* CPBEMGameStateList::FindGame(const CString& key) const {
    for (const auto& g : m_games)
        if (g->m_strKey == key) return g.get();
    return nullptr;
}

void CPBEMGameStateList::AddGame(std::unique_ptr<CPBEMGameState> game) {
    if (!game || game->m_strKey.IsEmpty() || game->m_strPassword.IsEmpty() || FindGame(game->m_strKey)) return;
    m_games.push_back(std::move(game));
}

void CPBEMGameStateList::AppendUnique(std::unique_ptr<CPBEMGameState> game) {
    if (game && !FindGame(game->m_strKey)) m_games.push_back(std::move(game));
}

void CPBEMGameStateList::LoadGame(const CString& key) {
    if (FindGame(key)) return;
    auto game = std::make_unique<CPBEMGameState>();
    if (game->LoadTracker(key)) m_games.push_back(std::move(game));
}

void CPBEMGameStateList::LoadAllTrackers() {
    for (const CString& name : qel::ListFolder(GetPBEMFolder(), CString(L"*") + kTrackerExtension)) {
        auto game = std::make_unique<CPBEMGameState>();
        // The 13 characters of the extension come off, so Alpha-P07.pbem_tracker is loaded by the
        // key Alpha-P07.
        if (game->LoadTracker(name.Left(name.GetLength() - static_cast<int>(wcslen(kTrackerExtension)))))
            AddGame(std::move(game));
    }
}

void CPBEMGameStateList::AddNewGame(const CString& key, const CString& password, const CString& flagName,
                                    const std::string& encryption) {
    if (FindGame(key)) return;
    auto game = std::make_unique<CPBEMGameState>();
    // A failed LoadTracker leaves the record untouched, so the given texts fill a fresh one. It
    // exists only in memory until SaveTracker runs, and AddGame drops it when the password is
    // empty.
    if (!game->LoadTracker(key)) {
        game->m_strDateAdded = TodayText();
        game->m_strKey = key;
        game->m_strPassword = password;
        game->m_strFlagName = flagName;
        game->m_strEncryption = encryption;
    }
    AddGame(std::move(game));
}

CString CPBEMGameStateList::GetPassword(const CString& gameName, int playerNumber) {
    if (gameName.IsEmpty()) return CString();
    CString key = MakePBEMKey(gameName, playerNumber);
    // A record loaded here stays in the list after the call.
    LoadGame(key);
    const CPBEMGameState* game = FindGame(key);
    return game ? game->m_strPassword : CString();
}

void CPBEMGameStateList::RemoveGame(const CString& key) {
    std::erase_if(m_games, [&key](const auto& g) { return g->m_strKey == key; });
}

void CPBEMGameStateList::SaveAll() const {
    for (const auto& g : m_games) g->SaveTracker();
}

void CPBEMGameStateList::SaveGame(const CString& key) const {
    for (const auto& g : m_games)
        if (g->m_strKey == key) g->SaveTracker();
}

// ---------------------------------------------------------------- free functions

bool ModifyPBEMTracker(const CString& key, const std::function<void(CPBEMGameState&)>& edit) {
    if (!IsSafePBEMFileName(key)) return false;
    // Taken before the load and held until the save has returned; loading earlier would let
    // another program's change in between be overwritten.
    qel::CFileLock lock(GetPBEMLockPath(), 10000);
    if (!lock.IsLocked()) return false;
    CPBEMGameState game;
    if (!game.LoadTracker(key)) return false;
    edit(game);
    return game.SaveTracker();
}

void UpdatePBEMGameTurn(const CString& key, int turn) {
    // Sets the turn as given, even to a smaller one, and drops the result.
    ModifyPBEMTracker(key, [turn](CPBEMGameState& game) { game.m_iLastTurn = turn; });
}
