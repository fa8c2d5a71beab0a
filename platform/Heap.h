// How the process's threads share the C library's heap.
#pragma once

namespace qel {

// Caps the heaps the threads allocate from at half the processors the process
// may run on (two at least). By default each new thread may get a heap of its
// own, and each heap keeps the pages of its own high water: the computer
// players' plans make large search results on whichever worker runs them and
// free them on another turn and thread, so together the heaps held far more
// than the game ever used at once. One heap for all costs the side-by-side
// planning a third of its speed in waiting on the heap's lock. Small blocks
// still come from each thread's own cache. Call it before the game's threads
// start; later calls do nothing.
void LimitHeapsAcrossThreads();

}  // namespace qel
