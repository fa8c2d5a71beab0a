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

}  // namespace qel
