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

#include <chrono>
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

// For a step that runs every tic over items that are independent: waking the
// worker threads costs about a tenth of a millisecond, so the step is shared
// only while it takes longer than the given time alone. Every 16th run goes
// alone to measure that. Either way each item is done once.
class CShareWhenWorthIt {
public:
    explicit CShareWhenWorthIt(std::chrono::microseconds worth) : m_Worth(worth) {}
    // work(begin, end) over [0, count), shared or on this thread alone.
    void Run(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work);

private:
    static constexpr int kRunsBetweenMeasures = 16;
    std::chrono::microseconds m_Worth;
    int m_iRunsSinceMeasure = kRunsBetweenMeasures;
    bool m_bWorthSharing = false;
};

}  // namespace qel
