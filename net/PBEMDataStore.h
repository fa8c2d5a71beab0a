// "PBEM.data": the single store in which older versions kept every tracked
// game. At start-up it is turned into tracker files once and renamed
// "PBEM.data-old"; it is read only under the play-by-email folder's lock, which
// the messenger takes too, and a lock that does not come in time leaves the
// store for the next start.
#pragma once

#include <memory>

#include "net/PBEMGameState.h"

namespace qel {
class CFileLock;
}

class CPBEMDataStore {
public:
    CPBEMDataStore();
    ~CPBEMDataStore();

    static CString GetStorePath();

    // Takes the folder's lock (waiting at most timeoutMs); false when it does not come.
    bool Open(int timeoutMs);
    void Close();
    bool IsOpen() const { return m_bOpen; }
    // Reads and parses the whole store; an empty or missing file is an empty store.
    bool Load();
    // The store's bytes after the version byte and skipped fields; false when damaged
    // (the games read before the damage stay).
    bool Parse(CByteStream& s);

    CPBEMGameState* FindGame(const CString& key) const { return m_games.FindGame(key); }
    void SaveAllTrackers() const { m_games.SaveAll(); }
    const CPBEMGameStateList& Games() const { return m_games; }

private:
    bool m_bOpen = false;                   // the lock is held
    std::unique_ptr<qel::CFileLock> m_lock; // the folder's lock while open
    CPBEMGameStateList m_games;             // the store's games, keys unique
};

// Converts "PBEM.data" into tracker files once; does nothing when the store is
// missing or a tracker file already exists. A damaged store keeps its name and is
// reported in "Errors.txt". timeoutMs bounds the wait for the lock.
void MigratePBEMDataStore(int timeoutMs = 2000);
