// Locks: re-entrant, with time-outs and zero-wait tries, held through scoped guards.
#pragma once

#include <chrono>
#include <mutex>

namespace qel {

// The world mutex, the list mutexes and the resource table's lock are taken
// again by the thread that holds them, so they are recursive.
using RecursiveMutex = std::recursive_timed_mutex;

// Scoped lock with an optional time-out: check IsLocked() when a wait may fail.
class ScopedLock {
public:
    // Waits without limit.
    explicit ScopedLock(RecursiveMutex& m) : m_mutex(m) { m_mutex.lock(); m_locked = true; }
    // Waits at most timeoutMs (0 = a single try).
    ScopedLock(RecursiveMutex& m, int timeoutMs) : m_mutex(m) {
        m_locked = timeoutMs <= 0 ? m_mutex.try_lock() : m_mutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
    }
    ~ScopedLock() { Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    bool IsLocked() const { return m_locked; }
    void Unlock() {
        if (m_locked) {
            m_mutex.unlock();
            m_locked = false;
        }
    }

private:
    RecursiveMutex& m_mutex;  // the lock guarded
    bool m_locked = false;    // whether this guard holds it now
};

}  // namespace qel
