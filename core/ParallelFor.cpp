#include "core/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/Processors.h"

namespace qel {
namespace {

constexpr int kMaxThreads = 16;

int DefaultThreadCount() { return std::clamp(UsableProcessorCount(), 1, kMaxThreads); }

thread_local bool t_bInsideWork = false;
thread_local SParallelTally t_Tally;

// Sleeps while the word holds `seen`; wakes one sleeper on it. The futex
// itself on Linux: the library's wait first spins and yields, which a worker
// has done already when it goes to sleep.
void SleepWhile(std::atomic<uint32_t>& word, uint32_t seen) {
#if defined(__linux__)
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    while (word.load(std::memory_order_seq_cst) == seen)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
    word.wait(seen, std::memory_order_seq_cst);
#endif
}

void WakeOne(std::atomic<uint32_t>& word) {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
    word.notify_one();
#endif
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Jobs run side by side in a few slots. A tic runs a few short jobs a few
// hundred microseconds apart, and on a virtual machine a sleeping worker
// takes tens of microseconds to wake (its waker pays several in the system
// call), often more than the job's share. So a worker that runs out of
// pieces stays on call for a while, watching for the next job without a
// system call, and sleeps when the call ends. The call lasts 0.4 ms
// while jobs keep coming sooner than that and halves each time one does
// not, so a program that has stopped sharing work soon has every worker
// asleep. A worker on call gives up its processor to any thread waiting for
// it every few tens of microseconds, and ends its call once another has run
// there: on a machine with more threads than processors, a woken thread is
// served sooner than one that kept running. Sleeping workers are woken as a
// tree: each worker that joins a job wakes two more while pieces are left.
// A wake costs its waker tens of microseconds on a virtual machine, so the
// one who opens a job, the thread everything waits for, wakes one only
// when no worker is on call, and otherwise none: the first to join wakes
// the rest.
class CWorkerPool {
public:
    static constexpr int kNoSlot = -1;

    ~CWorkerPool() { StopWorkers(); }

    int GetThreadCount() const { return m_iThreadCount; }

    void SetThreadCount(int count) {
        std::lock_guard<std::mutex> slots(m_SlotMutex);
        StopWorkers();
        m_iThreadCount = count <= 0 ? DefaultThreadCount() : std::min(count, kMaxThreads);
    }

    // Opens a job for the workers, or gives kNoSlot where it is not worth it
    // or every slot is taken (the caller then does the work alone). A caller
    // that goes on with other work (callerWorks false) leaves every piece to
    // the workers until it finishes the job.
    int Open(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work, bool callerWorks) {
        const size_t pieces = (count + grain - 1) / grain;
        int slot = kNoSlot;
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> lock(m_SlotMutex);
            const size_t workers = static_cast<size_t>(m_iThreadCount - 1);
            const int helpers = static_cast<int>(callerWorks ? std::min(pieces, workers + 1) - 1 : std::min(pieces, workers));
            if (helpers <= 0) return kNoSlot;
            for (int i = 0; i < kSlots && slot == kNoSlot; ++i)
                if (!m_bSlotUsed[i]) slot = i;
            if (slot == kNoSlot) return kNoSlot;
            m_bSlotUsed[slot] = true;
            StartWorkers();
            m_uLastId = m_uLastId + 1 == 0 ? 1 : m_uLastId + 1;
            id = m_uLastId;
            SJob& job = m_Jobs[slot];
            job.m_pWork = &work;
            job.m_Count.store(count, std::memory_order_relaxed);
            job.m_uGrain = grain;
            job.m_pError = nullptr;
            job.m_bCallerWaits = callerWorks;
            job.m_Next.store(0, std::memory_order_relaxed);
            job.m_Wakes.store(helpers, std::memory_order_relaxed);
        }
        // Open, nobody in it: the fields above are published by this store
        // and read by a worker after it joins.
        m_Jobs[slot].m_State.store(static_cast<uint64_t>(id) << 32, std::memory_order_seq_cst);
        if (callerWorks) m_WaitedSlots.fetch_or(1u << slot, std::memory_order_seq_cst);
        m_OpenSlots.fetch_or(1u << slot, std::memory_order_seq_cst);
        // Seen after the job is open: a worker leaving its call then finds
        // the job before it sleeps.
        if (m_OnCall.load(std::memory_order_seq_cst) == 0) WakeHelpers(m_Jobs[slot], 1);
        return slot;
    }

    // Runs what is left of the job on this thread, waits for the workers in
    // it and frees its slot; passes on the work's exception.
    void Finish(int slot) {
        SJob& job = m_Jobs[slot];
        const size_t own = RunPieces(job);
        // Every piece is taken: workers that have not joined yet stay out (on
        // a loaded machine one may wake long after), and those that did are
        // waited for. Each holds at most one piece, so a short wait is spent
        // spinning rather than sleeping and being woken.
        m_OpenSlots.fetch_and(~(1u << slot), std::memory_order_seq_cst);
        m_WaitedSlots.fetch_and(~(1u << slot), std::memory_order_seq_cst);
        const uint64_t state = job.m_State.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
        if ((state & kBusyMask) != 0) {
            const auto start = std::chrono::steady_clock::now();
            WaitForBusy(job);
            t_Tally.m_WaitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        ++t_Tally.m_uJobs;
        t_Tally.m_uPieces += (job.m_Count.load(std::memory_order_relaxed) + job.m_uGrain - 1) / job.m_uGrain;
        t_Tally.m_uOwnPieces += own;
        std::exception_ptr error = std::exchange(job.m_pError, nullptr);
        job.m_pWork = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_SlotMutex);
            m_bSlotUsed[slot] = false;
        }
        if (error) std::rethrow_exception(error);
    }

private:
    static constexpr int kSlots = 4;
    static constexpr uint64_t kClosed = uint64_t{1} << 31;
    static constexpr uint64_t kBusyMask = kClosed - 1;

    struct SJob {
        const std::function<void(size_t, size_t)>* m_pWork = nullptr;
        // Atomic as a worker looking for pieces may read it while the slot
        // takes its next job; the rest is read only by those in the job.
        std::atomic<size_t> m_Count{0};
        size_t m_uGrain = 1;
        bool m_bCallerWaits = false;  // its caller works on it and waits (a ParallelFor)
        std::exception_ptr m_pError;  // the first piece's that threw; guarded by m_DoneMutex
        alignas(64) std::atomic<size_t> m_Next{0};
        std::atomic<int> m_Wakes{0};  // workers it may still wake
        // The job's number (high half), closed once every piece is taken,
        // and the workers in it.
        alignas(64) std::atomic<uint64_t> m_State{0};
    };

    static constexpr std::chrono::microseconds kLongestCall{400};
    static constexpr std::chrono::microseconds kShortestCall{50};
    static constexpr std::chrono::microseconds kGiveWayEvery{50};
    static constexpr std::chrono::microseconds kBusyMachine{20};

    struct alignas(64) SWorker {
        std::atomic<uint32_t> m_Ticket{0};  // moves on at each wake
        std::thread m_Thread;
        // Its own: how long it stays on call, and when its last piece ended.
        std::chrono::microseconds m_Call = kLongestCall;
        std::chrono::steady_clock::time_point m_LastWork;
    };

    void StartWorkers() {
        const size_t wanted = static_cast<size_t>(m_iThreadCount - 1);
        if (m_Workers.size() >= wanted) return;
        StopWorkers();
        m_bStop.store(false);
        m_Workers = std::vector<SWorker>(wanted);
        // One processor is the caller's.
        const int cores = UsableProcessorCount();
        m_iMostOnCall = std::clamp(cores - 1, 0, static_cast<int>(wanted));
        for (size_t i = 0; i < wanted; ++i) m_Workers[i].m_Thread = std::thread([this, i] { WorkerLoop(i); });
    }

    void StopWorkers() {
        m_bStop.store(true);
        for (SWorker& worker : m_Workers) {
            worker.m_Ticket.fetch_add(1, std::memory_order_seq_cst);
            WakeOne(worker.m_Ticket);
        }
        for (SWorker& worker : m_Workers) worker.m_Thread.join();
        m_Workers.clear();
        m_IdleWorkers.store(0);
    }

    // Wakes up to `most` sleeping workers while the job has pieces left and wakes to give.
    void WakeHelpers(SJob& job, int most = 2) {
        for (int n = 0; n < most; ++n) {
            if (job.m_Next.load(std::memory_order_relaxed) >= job.m_Count.load(std::memory_order_relaxed)) return;
            if (job.m_Wakes.fetch_sub(1, std::memory_order_relaxed) <= 0) return;
            uint32_t idle = m_IdleWorkers.load(std::memory_order_seq_cst);
            for (;;) {
                if (idle == 0) return;  // all are busy: they look for pieces before sleeping
                const uint32_t bit = idle & (~idle + 1);
                if (m_IdleWorkers.compare_exchange_weak(idle, idle & ~bit, std::memory_order_seq_cst)) {
                    SWorker& worker = m_Workers[static_cast<size_t>(std::countr_zero(bit))];
                    worker.m_Ticket.fetch_add(1, std::memory_order_seq_cst);
                    WakeOne(worker.m_Ticket);
                    break;
                }
            }
        }
    }

    // Joins the job unless it is closed.
    static bool Join(SJob& job) {
        uint64_t state = job.m_State.load(std::memory_order_acquire);
        for (;;) {
            if ((state & kClosed) != 0) return false;
            if (job.m_State.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel)) return true;
        }
    }

    void Leave(SJob& job) {
        const uint64_t state = job.m_State.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if ((state & kClosed) != 0 && (state & kBusyMask) == 0) {
            // Taken and let go so that a waiter cannot miss the wake.
            { std::lock_guard<std::mutex> lock(m_DoneMutex); }
            m_Done.notify_all();
        }
    }

    void WaitForBusy(SJob& job) {
        auto idle = [&job] { return (job.m_State.load(std::memory_order_acquire) & kBusyMask) == 0; };
        const auto start = std::chrono::steady_clock::now();
        for (int spins = 0;; ++spins) {
            if (idle()) return;
            if ((spins & 63) == 63 && std::chrono::steady_clock::now() - start > std::chrono::microseconds(50)) break;
            Pause();
        }
        std::unique_lock<std::mutex> lock(m_DoneMutex);
        m_Done.wait(lock, idle);
    }

    // Joins an open job with pieces left and works on it; false when there is
    // none. A job whose caller waits on it goes first: a job opened to run
    // beside its caller leaves that caller free meanwhile.
    bool WorkOnAJob(SWorker& self) {
        const uint32_t open = m_OpenSlots.load(std::memory_order_seq_cst);
        const uint32_t waited = open & m_WaitedSlots.load(std::memory_order_seq_cst);
        if (WorkOnAJobOf(waited, self)) return true;
        return WorkOnAJobOf(open & ~waited, self);
    }

    bool WorkOnAJobOf(uint32_t slots, SWorker& self) {
        for (; slots != 0; slots &= slots - 1) {
            SJob& job = m_Jobs[std::countr_zero(slots)];
            if (!Join(job)) continue;
            const bool left = job.m_Next.load(std::memory_order_relaxed) < job.m_Count.load(std::memory_order_relaxed);
            if (left) {
                // The call follows how soon jobs come, however this one was reached.
                const auto now = std::chrono::steady_clock::now();
                self.m_Call = now - self.m_LastWork <= kLongestCall ? kLongestCall : std::max(kShortestCall, self.m_Call / 2);
                WakeHelpers(job);
                RunPieces(job, !job.m_bCallerWaits);
                self.m_LastWork = std::chrono::steady_clock::now();
            }
            Leave(job);
            if (left) return true;
        }
        return false;
    }

    void WorkerLoop(size_t index) {
        t_bInsideWork = true;
        RunAsBatch();
        SWorker& self = m_Workers[index];
        const uint32_t bit = 1u << index;
        for (;;) {
            if (m_bStop.load()) return;
            if (WorkOnAJob(self)) continue;
            if (StayOnCall(self)) continue;
            // To sleep: say so first, then look once more, so that a job opened
            // meanwhile either is seen here or sees this worker asleep.
            const uint32_t seen = self.m_Ticket.load(std::memory_order_seq_cst);
            m_IdleWorkers.fetch_or(bit, std::memory_order_seq_cst);
            if (!m_bStop.load() && !AnyPiecesLeft()) SleepWhile(self.m_Ticket, seen);
            m_IdleWorkers.fetch_and(~bit, std::memory_order_seq_cst);
        }
    }

    // A worker woken on the processor of the thread that woke it would
    // otherwise take that processor at once, leaving the job's own caller
    // (the thread everything waits for) to wait for the worker's turn to
    // end. As a batch thread it waits for the next tick, or for another
    // processor; its share of the machine stays the same.
    static void RunAsBatch() {
#if defined(__linux__)
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
    }

    // Watches for a job with pieces left until the worker's call ends; false
    // when none came (or enough workers are on call already).
    bool StayOnCall(const SWorker& self) {
        if (m_OnCall.fetch_add(1, std::memory_order_seq_cst) >= m_iMostOnCall) {
            m_OnCall.fetch_sub(1, std::memory_order_seq_cst);
            return false;
        }
        const auto until = self.m_LastWork + self.m_Call;
        auto last = std::chrono::steady_clock::now();
        auto giveWayAt = last + kGiveWayEvery;
        bool found = false;
        for (int spins = 1; !m_bStop.load(std::memory_order_relaxed); ++spins) {
            if (m_OpenSlots.load(std::memory_order_relaxed) != 0 && AnyPiecesLeft()) {
                found = true;
                break;
            }
            if ((spins & 15) == 0) {
                auto now = std::chrono::steady_clock::now();
                if (now >= giveWayAt) {
                    std::this_thread::yield();
                    now = std::chrono::steady_clock::now();
                    giveWayAt = now + kGiveWayEvery;
                }
                // Some other thread got this processor meanwhile: there are
                // more threads than processors, and watching takes time from
                // them (the caller's own among them).
                if (now >= until || now - last > kBusyMachine) break;
                last = now;
            }
            Pause();
        }
        m_OnCall.fetch_sub(1, std::memory_order_seq_cst);
        return found;
    }

    bool AnyPiecesLeft() {
        for (uint32_t open = m_OpenSlots.load(std::memory_order_seq_cst); open != 0; open &= open - 1) {
            const SJob& job = m_Jobs[std::countr_zero(open)];
            if ((job.m_State.load(std::memory_order_seq_cst) & kClosed) == 0 &&
                job.m_Next.load(std::memory_order_relaxed) < job.m_Count.load(std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    bool WaitedPiecesLeft() {
        const uint32_t waited = m_WaitedSlots.load(std::memory_order_relaxed);
        for (uint32_t slots = waited & m_OpenSlots.load(std::memory_order_seq_cst); slots != 0; slots &= slots - 1) {
            const SJob& job = m_Jobs[std::countr_zero(slots)];
            if ((job.m_State.load(std::memory_order_seq_cst) & kClosed) == 0 &&
                job.m_Next.load(std::memory_order_relaxed) < job.m_Count.load(std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    // Runs pieces until none is left or, where `forWaited`, a job whose
    // caller waits on it has pieces (the worker goes there between pieces);
    // gives how many it ran.
    size_t RunPieces(SJob& job, bool forWaited = false) {
        size_t ran = 0;
        const bool outer = t_bInsideWork;
        t_bInsideWork = true;
        const size_t count = job.m_Count.load(std::memory_order_relaxed);
        for (;;) {
            if (forWaited && m_WaitedSlots.load(std::memory_order_relaxed) != 0 && WaitedPiecesLeft()) break;
            const size_t begin = job.m_Next.fetch_add(job.m_uGrain, std::memory_order_relaxed);
            if (begin >= count) break;
            ++ran;
            try {
                (*job.m_pWork)(begin, std::min(count, begin + job.m_uGrain));
            } catch (...) {
                std::lock_guard<std::mutex> lock(m_DoneMutex);
                if (!job.m_pError) job.m_pError = std::current_exception();
                job.m_Next.store(count, std::memory_order_relaxed);  // no further pieces
            }
        }
        t_bInsideWork = outer;
        return ran;
    }

    std::mutex m_SlotMutex;  // guards the slots' use, the workers' start and stop, the count
    std::mutex m_DoneMutex;  // guards the jobs' errors; pairs with m_Done
    std::condition_variable m_Done;
    std::vector<SWorker> m_Workers;
    SJob m_Jobs[kSlots];
    bool m_bSlotUsed[kSlots] = {};
    uint32_t m_uLastId = 0;
    int m_iThreadCount = DefaultThreadCount();
    std::atomic<bool> m_bStop{false};
    alignas(64) std::atomic<uint32_t> m_OpenSlots{0};    // bit per slot whose job takes helpers
    std::atomic<uint32_t> m_WaitedSlots{0};              // of those, the ones whose caller waits
    alignas(64) std::atomic<uint32_t> m_IdleWorkers{0};  // bit per worker asleep or about to be
    alignas(64) std::atomic<int> m_OnCall{0};            // workers watching for a job
    int m_iMostOnCall = 0;                               // set as the workers start
};

CWorkerPool& Pool() {
    static CWorkerPool pool;
    return pool;
}

}  // namespace

void ParallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work) {
    if (count == 0) return;
    grain = std::max<size_t>(grain, 1);
    if (count > grain && !t_bInsideWork) {
        const int slot = Pool().Open(count, grain, work, true);
        if (slot != CWorkerPool::kNoSlot) {
            Pool().Finish(slot);
            return;
        }
    }
    for (size_t begin = 0; begin < count; begin += grain) work(begin, std::min(count, begin + grain));
}

CParallelJob::CParallelJob(size_t count, size_t grain, std::function<void(size_t, size_t)> work)
    : m_Work(std::move(work)), m_uCount(count), m_uGrain(std::max<size_t>(grain, 1)) {
    // Even one piece is worth handing over: the caller does something else meanwhile.
    if (m_uCount > 0 && !t_bInsideWork) m_iSlot = Pool().Open(m_uCount, m_uGrain, m_Work, false);
}

CParallelJob::~CParallelJob() {
    try {
        Wait();
    } catch (...) {
        // Wait was not called: the error has nobody to go to.
    }
}

void CParallelJob::Wait() {
    if (m_bDone) return;
    m_bDone = true;
    if (m_iSlot != CWorkerPool::kNoSlot) {
        Pool().Finish(m_iSlot);
        return;
    }
    for (size_t begin = 0; begin < m_uCount; begin += m_uGrain) m_Work(begin, std::min(m_uCount, begin + m_uGrain));
}

SParallelTally GetParallelTally() { return t_Tally; }

int GetParallelThreadCount() { return Pool().GetThreadCount(); }

void SetParallelThreadCount(int count) { Pool().SetThreadCount(count); }

void CShareWhenWorthIt::Run(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work) {
    const double worth = std::chrono::duration<double>(m_Worth).count();
    bool share = false;
    if (m_fAlone >= worth) {
        share = m_fShared < 0.0 || m_fShared < m_fAlone;
        if (++m_iRunsSinceProbe >= kRunsBetweenProbes) {
            m_iRunsSinceProbe = 0;
            share = !share;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    if (share)
        ParallelFor(count, grain, work);
    else
        work(0, count);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A step's cost moves slowly from tic to tic; one odd run moves the mean a quarter.
    double& mean = share ? m_fShared : m_fAlone;
    mean = mean < 0.0 ? took : mean + (took - mean) / 4.0;
}

}  // namespace qel
