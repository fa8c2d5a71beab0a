/*
 * Sets the C library's arena limit once, in a static initialiser that stays thread-safe and skips
 * later calls.
 */
#include "platform/Heap.h"

#include <malloc.h>

#include <algorithm>

#include "platform/Processors.h"

namespace qel {

void LimitHeapsAcrossThreads() {
    static const bool done = [] {
        // 12 processors give 6 heaps, 3 give 2.
        const int processors = UsableProcessorCount();
        (void)mallopt(M_ARENA_MAX, std::max(2, processors / 2));
        return true;
    }();
    (void)done;
}

}  // namespace qel
