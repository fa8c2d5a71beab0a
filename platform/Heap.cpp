#include "platform/Heap.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace qel {

void LimitHeapsAcrossThreads() {
    static const bool done = [] {
        // The processors this process may run on, not all the machine has.
        cpu_set_t set;
        CPU_ZERO(&set);
        const int processors = sched_getaffinity(0, sizeof set, &set) == 0
                                   ? CPU_COUNT(&set)
                                   : static_cast<int>(std::thread::hardware_concurrency());
        (void)mallopt(M_ARENA_MAX, std::max(2, processors / 2));
        return true;
    }();
    (void)done;
}

}  // namespace qel
