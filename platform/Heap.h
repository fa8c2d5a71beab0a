// How the process's threads share the C library's heap.
#pragma once

namespace qel {

// Every thread allocates from the one heap from now on. By default each new
// thread may get a heap of its own, and each heap keeps the pages of its own
// high water: the computer players' plans make large search results on
// whichever worker runs them and free them on another turn and thread, so
// together the heaps held far more than the game ever used at once.
// Small blocks still come from each thread's own cache. Call it before the
// game's threads start; later calls do nothing.
void ShareOneHeapAcrossThreads();

}  // namespace qel
