#include "net/PBEMDataStore.h"

#include <cstdio>

#include "core/AppEnvironment.h"
#include "core/ByteStream.h"
#include "platform/File.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"

namespace {
// Bytes a record needs at least: its int16 version and the shortest old layout.
constexpr int kMinPbemRecordBytes = 2 + 1 + 1 + 4 + 1 + 1;
constexpr unsigned kMaxStoreBytes = 64u << 20;
}  // namespace

CPBEMDataStore::CPBEMDataStore() = default;
CPBEMDataStore::~CPBEMDataStore() { Close(); }

CString CPBEMDataStore::GetStorePath() { return qel::JoinPath(GetPBEMFolder(), L"PBEM.data"); }

bool CPBEMDataStore::Open(int timeoutMs) {
    Close();
    auto lock = std::make_unique<qel::CFileLock>(GetPBEMLockPath(), timeoutMs);
    if (!lock->IsLocked()) return false;
    m_lock = std::move(lock);
    m_bOpen = true;
    return true;
}

void CPBEMDataStore::Close() {
    m_lock.reset();
    m_bOpen = false;
}

bool CPBEMDataStore::Load() {
    CByteStream s;
    if (!qel::FileExists(GetStorePath())) return true;
    if (!s.LoadFromFileUntranslated(GetStorePath(), kMaxStoreBytes)) return false;
    if (s.GetLength() == 0) return true;
    s.SetPosition(0);
    return Parse(s);
}

bool CPBEMDataStore::Parse(CByteStream& s) {
    uint8_t version = s.GetByte();
    if (version >= 1) s.GetInt32();
    if (version >= 2) {
        s.GetUnicodeString();
        s.GetUnicodeString();
    }
    int32_t count = s.GetInt32();
    if (s.HasOverrun() || count < 0 || count > s.GetRemaining() / kMinPbemRecordBytes) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto game = std::make_unique<CPBEMGameState>();
        if (!game->Deserialize(s)) return false;
        m_games.AppendUnique(std::move(game));
    }
    return true;
}

void MigratePBEMDataStore(int timeoutMs) {
    CString storePath = CPBEMDataStore::GetStorePath();
    if (!qel::FileExists(storePath)) return;
    if (!qel::ListFolder(GetPBEMFolder(), L"*.pbem_tracker").empty()) return;
    CPBEMDataStore store;
    if (!store.Open(timeoutMs)) return;  // the other program has it: next start
    // The other program may have converted it while this one waited.
    if (!qel::FileExists(storePath) || !qel::ListFolder(GetPBEMFolder(), L"*.pbem_tracker").empty()) return;
    bool read = store.Load();
    store.SaveAllTrackers();
    if (read) {
        std::rename(qel::NativePath(storePath).c_str(), qel::NativePath(storePath + L"-old").c_str());
        return;
    }
    // A damaged store keeps its name so nothing is lost; what could be read is saved.
    LogFileError(FormatString(L"%ls is damaged: kept, %d game(s) read before the damage were converted",
                              storePath.GetString(), store.Games().GetCount()));
}
