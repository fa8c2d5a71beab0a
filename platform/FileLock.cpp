#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/Paths.h"

namespace qel {

CFileLock::CFileLock(const CString& lockPath, int timeoutMs) {
    m_fd = ::open(NativePath(lockPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return;
    if (timeoutMs < 0) {
        while (::flock(m_fd, LOCK_EX) != 0)
            if (errno != EINTR) return;
        m_bLocked = true;
        return;
    }
    uint32_t start = GetMillisecondClock();
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_bLocked = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (static_cast<int>(GetMillisecondClock() - start) >= timeoutMs) return;
        SleepMs(5);
    }
}

CFileLock::~CFileLock() {
    if (m_fd < 0) return;
    if (m_bLocked) ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

}  // namespace qel
