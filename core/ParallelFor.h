// ParallelFor: splits a loop over independent items across the process's
// worker threads. Each index is handled exactly once and the call returns
// when every one is done, so a loop whose items touch only their own data
// gives the same result with any number of threads.
//
// The work must not draw random numbers (each thread has its own generator),
// take a lock another thread may hold while it waits here, or start
// stopwatches. A call made from inside the work, or while another thread's
// call holds the workers, runs on the calling thread alone.
#pragma once

#include <cstddef>
#include <functional>

namespace qel {

// Calls work(begin, end) over [0, count) in pieces of about `grain` indices.
// An exception thrown by the work is passed on after all pieces have ended.
void ParallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work);

// Threads a call may use, the caller's own included (at least 1).
int GetParallelThreadCount();
// Sets that number (tests compare 1 with many); 0 returns to the machine's
// default. Not to be called while a ParallelFor runs.
void SetParallelThreadCount(int count);

}  // namespace qel
