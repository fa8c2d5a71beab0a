#include "platform/Heap.h"

#include <malloc.h>

namespace qel {

void ShareOneHeapAcrossThreads() {
    static const bool done = [] {
        (void)mallopt(M_ARENA_MAX, 1);
        return true;
    }();
    (void)done;
}

}  // namespace qel
