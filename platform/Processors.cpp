/*
 * Counts the processors in the affinity mask, falling back to the hardware count, where 0 means
 * unknown and becomes 1.
 */
#include "platform/Processors.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace qel {

int UsableProcessorCount() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace qel
