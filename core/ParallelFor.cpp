#include "core/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qel {
namespace {

constexpr int kMaxThreads = 16;

int DefaultThreadCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(n == 0 ? 1 : n), 1, kMaxThreads);
}

thread_local bool t_bInsideWork = false;

// One job at a time; the workers sleep between jobs.
class CWorkerPool {
public:
    ~CWorkerPool() { StopWorkers(); }

    int GetThreadCount() const { return m_iThreadCount; }

    void SetThreadCount(int count) {
        std::lock_guard<std::mutex> job(m_JobMutex);
        StopWorkers();
        m_iThreadCount = count <= 0 ? DefaultThreadCount() : std::min(count, kMaxThreads);
    }

    // False when another thread's job holds the workers.
    bool TryRun(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work) {
        std::unique_lock<std::mutex> job(m_JobMutex, std::try_to_lock);
        if (!job.owns_lock()) return false;
        const size_t pieces = (count + grain - 1) / grain;
        const int helpers = static_cast<int>(std::min<size_t>(pieces, static_cast<size_t>(m_iThreadCount))) - 1;
        if (helpers <= 0) return false;
        StartWorkers();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_pWork = &work;
            m_uCount = count;
            m_uGrain = grain;
            m_Next.store(0, std::memory_order_relaxed);
            m_iBusy = 0;
            m_iWanted = helpers;
            m_pError = nullptr;
            ++m_uJob;
        }
        m_Wake.notify_all();
        RunPieces();
        // Every piece is taken: workers that have not joined yet stay out
        // (on a loaded machine one may wake long after), and those that did
        // are waited for.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_iWanted = 0;
        m_Done.wait(lock, [this] { return m_iBusy == 0; });
        m_pWork = nullptr;
        if (m_pError) std::rethrow_exception(std::exchange(m_pError, nullptr));
        return true;
    }

private:
    void StartWorkers() {
        const size_t wanted = static_cast<size_t>(m_iThreadCount - 1);
        if (m_Workers.size() >= wanted) return;
        m_bStop = false;
        while (m_Workers.size() < wanted) m_Workers.emplace_back([this] { WorkerLoop(); });
    }

    void StopWorkers() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStop = true;
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Workers) t.join();
        m_Workers.clear();
    }

    void WorkerLoop() {
        t_bInsideWork = true;
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [&] { return m_bStop || (m_uJob != seen && m_iWanted > 0); });
                if (m_bStop) return;
                seen = m_uJob;
                --m_iWanted;
                ++m_iBusy;
            }
            RunPieces();
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (--m_iBusy == 0) m_Done.notify_one();
        }
    }

    void RunPieces() {
        const bool outer = t_bInsideWork;
        t_bInsideWork = true;
        for (;;) {
            const size_t begin = m_Next.fetch_add(m_uGrain, std::memory_order_relaxed);
            if (begin >= m_uCount) break;
            try {
                (*m_pWork)(begin, std::min(m_uCount, begin + m_uGrain));
            } catch (...) {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (!m_pError) m_pError = std::current_exception();
                m_Next.store(m_uCount, std::memory_order_relaxed);  // no further pieces
            }
        }
        t_bInsideWork = outer;
    }

    std::mutex m_JobMutex;  // held by the thread whose job runs
    std::mutex m_Mutex;     // guards what follows
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::vector<std::thread> m_Workers;
    const std::function<void(size_t, size_t)>* m_pWork = nullptr;
    size_t m_uCount = 0;
    size_t m_uGrain = 1;
    std::atomic<size_t> m_Next{0};
    int m_iBusy = 0;    // workers that joined the job and have not finished it
    int m_iWanted = 0;  // workers that may still join the job
    uint64_t m_uJob = 0;
    bool m_bStop = false;
    std::exception_ptr m_pError;
    int m_iThreadCount = DefaultThreadCount();
};

CWorkerPool& Pool() {
    static CWorkerPool pool;
    return pool;
}

}  // namespace

void ParallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work) {
    if (count == 0) return;
    grain = std::max<size_t>(grain, 1);
    if (count > grain && !t_bInsideWork && Pool().TryRun(count, grain, work)) return;
    for (size_t begin = 0; begin < count; begin += grain) work(begin, std::min(count, begin + grain));
}

int GetParallelThreadCount() { return Pool().GetThreadCount(); }

void SetParallelThreadCount(int count) { Pool().SetThreadCount(count); }

void CShareWhenWorthIt::Run(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work) {
    if (m_iRunsSinceMeasure < kRunsBetweenMeasures) {
        ++m_iRunsSinceMeasure;
        if (m_bWorthSharing)
            ParallelFor(count, grain, work);
        else
            work(0, count);
        return;
    }
    m_iRunsSinceMeasure = 0;
    const auto start = std::chrono::steady_clock::now();
    work(0, count);
    m_bWorthSharing = std::chrono::steady_clock::now() - start >= m_Worth;
}

}  // namespace qel
