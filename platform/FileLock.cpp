#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/Paths.h"

namespace qel {

namespace {
// The lock is the file still at the path: a holder that finished removed it,
// and a lock on that old file guards nothing.
bool StillAtPath(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}
}  // namespace

CFileLock::CFileLock(const CString& lockPath, int timeoutMs) : m_strPath(NativePath(lockPath)) {
    const uint32_t start = GetMillisecondClock();
    for (;;) {
        m_fd = ::open(m_strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        bool locked = false;
        if (timeoutMs < 0) {
            while (!(locked = ::flock(m_fd, LOCK_EX) == 0) && errno == EINTR) {}
        } else {
            for (;;) {
                if ((locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0)) break;
                if (errno != EWOULDBLOCK && errno != EINTR) break;
                if (static_cast<int>(GetMillisecondClock() - start) >= timeoutMs) break;
                SleepMs(5);
            }
        }
        if (!locked) return;
        if (StillAtPath(m_fd, m_strPath)) {
            m_bLocked = true;
            return;
        }
        ::close(m_fd);  // removed by the holder before: take the new one
        m_fd = -1;
    }
}

CFileLock::~CFileLock() {
    if (m_fd < 0) return;
    if (m_bLocked) {
        // Removed while still held, so no lock file is left behind and a
        // waiter on this one tries the path again.
        ::unlink(m_strPath.c_str());
        ::flock(m_fd, LOCK_UN);
    }
    ::close(m_fd);
}

}  // namespace qel
