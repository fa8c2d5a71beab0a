// ParallelFor: splits a loop over independent items across the process's
// worker threads. Each index is handled exactly once and the call returns
// when every one is done, so a loop whose items touch only their own data
// gives the same result with any number of threads.
//
// The work must not draw random numbers (each thread has its own generator),
// take a lock another thread may hold while it waits here, or start
// stopwatches. A call made from inside the work runs on the calling thread
// alone; calls from several threads at once share the workers. Between jobs
// the workers watch for the next one for up to 0.4 ms (giving way to
// other threads), then sleep. On Linux they are batch threads: a woken
// worker does not take over the processor of the thread that woke it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace qel {

// Calls work(begin, end) over [0, count) in pieces of about `grain` indices.
// An exception thrown by the work is passed on after all pieces have ended.
void ParallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work);

// A loop started on the worker threads that runs beside what its caller does
// next: the constructor returns at once, and Wait does on the calling thread
// whatever no worker has taken and returns when every piece is done. Neither
// side may touch what the other writes. With one thread the whole loop runs
// in Wait. The destructor waits too (an exception of the work is lost there).
class CParallelJob {
public:
    CParallelJob(size_t count, size_t grain, std::function<void(size_t, size_t)> work);
    ~CParallelJob();
    CParallelJob(const CParallelJob&) = delete;
    CParallelJob& operator=(const CParallelJob&) = delete;
    // Passes on an exception thrown by the work.
    void Wait();

private:
    std::function<void(size_t, size_t)> m_Work;
    size_t m_uCount;
    size_t m_uGrain;
    int m_iSlot = -1;  // none: the loop runs in Wait
    bool m_bDone = false;
};

// Threads a call may use, the caller's own included (at least 1).
int GetParallelThreadCount();
// Sets that number (tests compare 1 with many); 0 returns to the machine's
// default. Not to be called while a ParallelFor runs.
void SetParallelThreadCount(int count);

// What this thread's shared calls have cost it so far, for benchmarks: the
// time it waited for workers still running pieces after it had none left
// (a long piece taken late, or a worker the system set aside mid-piece),
// and how the pieces were split. Calls that ran alone are not counted.
struct SParallelTally {
    double m_WaitSeconds = 0.0;
    unsigned long long m_uJobs = 0;
    unsigned long long m_uPieces = 0;
    unsigned long long m_uOwnPieces = 0;  // of those, run on this thread
};
SParallelTally GetParallelTally();

// For a step that runs every tic over items that are independent: waking the
// worker threads costs about a tenth of a millisecond, so the step is shared
// only while it takes longer than the given time alone, and only while its
// shared runs take less time than its runs alone (on a busy machine the
// workers come late or are set aside mid-piece). Each run is timed; every
// 16th goes the other way to keep both times fresh. Either way each item is
// done once.
class CShareWhenWorthIt {
public:
    explicit CShareWhenWorthIt(std::chrono::microseconds worth) : m_Worth(worth) {}
    // work(begin, end) over [0, count), shared or on this thread alone.
    void Run(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work);

private:
    static constexpr int kRunsBetweenProbes = 16;
    std::chrono::microseconds m_Worth;
    int m_iRunsSinceProbe = 0;
    // Running means of the last runs each way, in seconds (negative: none yet).
    double m_fAlone = -1.0;
    double m_fShared = -1.0;
};

}  // namespace qel
