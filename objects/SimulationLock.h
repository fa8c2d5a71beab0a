// The one process-wide simulation lock: the turn thread holds it for an order
// step, the user-interface thread before it reads or changes orders. Lock
// order: world mutex, the turn server's path lock, this lock, then an
// object's lock; a thread holding the last two only tries the world mutex.
#pragma once

#include "platform/Mutex.h"

namespace qel {

inline RecursiveMutex& GetSimulationLock() {
    static RecursiveMutex lock;
    return lock;
}

// Holds the simulation lock through a serial pass of order steps on this
// thread, once for the pass: a step takes it on its own only outside one.
// The steps of a pass run on the thread that holds it.
class CSimulationPass {
public:
    CSimulationPass() : m_Lock(GetSimulationLock()) {
        m_Lock.lock();
        ++t_iDepth;
    }
    ~CSimulationPass() {
        --t_iDepth;
        m_Lock.unlock();
    }
    CSimulationPass(const CSimulationPass&) = delete;
    CSimulationPass& operator=(const CSimulationPass&) = delete;

    // Whether this thread runs inside a pass, holding the lock.
    static bool IsHeldHere() { return t_iDepth > 0; }

private:
    RecursiveMutex& m_Lock;
    static inline thread_local int t_iDepth = 0;
};

}  // namespace qel
