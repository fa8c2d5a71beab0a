// An advisory lock between processes: a lock file held with flock. The game and
// the messenger both rewrite shared files (trackers, "Profile.ini"); holding the
// lock around a read-modify-write keeps one program from undoing the other's update.
#pragma once

#include <string>

#include "platform/String.h"

namespace qel {

class CFileLock {
public:
    // Opens (creating it, mode 0600) the lock file and waits for the lock:
    // without limit when timeoutMs < 0, else at most timeoutMs (0 = one try).
    CFileLock(const CString& lockPath, int timeoutMs = -1);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Whether the lock is held; callers that gave a time-out must test it.
    bool IsLocked() const { return m_bLocked; }

private:
    std::string m_strPath;  // removed when the lock is let go
    int m_fd = -1;          // the open lock file, -1 when it could not be opened
    bool m_bLocked = false; // flock succeeded
};

}  // namespace qel
