// The worker pool's cost per job: one ParallelFor over a loop of fixed work
// (2, 20 or 200 microseconds on one thread, in 32 pieces) at 1, 2, 4 and 8
// threads. A tic runs many such short jobs with a little serial work between
// them, so the second benchmark puts 20 microseconds of the caller's own
// work before each job: the workers have gone idle by then and must be found
// again. Reports microseconds per job and the cost beyond an even share of
// the work (overhead_us = wall - work / threads), how long the caller took to
// start its own first piece (own_start_us: what opening the job cost it), and
// how many threads ran pieces (threads_used).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/ParallelFor.h"
#include "platform/Clock.h"

namespace {

constexpr size_t kPieces = 32;

// Busy work the compiler cannot drop.
uint64_t Spin(uint64_t rounds) {
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (uint64_t i = 0; i < rounds; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        asm volatile("" : "+r"(x));
    }
    return x;
}

// Rounds of Spin per microsecond on this machine, measured once.
double RoundsPerMicrosecond() {
    static const double rate = [] {
        double best = 0.0;
        // Short trials, the fastest kept: on a loaded machine some are cut.
        for (int trial = 0; trial < 40; ++trial) {
            constexpr uint64_t kRounds = 200'000;
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(Spin(kRounds));
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            best = std::max(best, kRounds / took.count());
        }
        return best;
    }();
    return rate;
}

void RunJobs(benchmark::State& state, double gapMicroseconds) {
    const double workMicroseconds = static_cast<double>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    qel::SetParallelThreadCount(threads);
    const uint64_t pieceRounds = static_cast<uint64_t>(RoundsPerMicrosecond() * workMicroseconds / kPieces);
    const uint64_t gapRounds = static_cast<uint64_t>(RoundsPerMicrosecond() * gapMicroseconds);
    const double cpuStart = qel::GetProcessCpuSeconds();
    double jobSeconds = 0.0;
    double ownStartSeconds = 0.0;
    double threadsUsed = 0.0;
    const std::thread::id caller = std::this_thread::get_id();
    static uint64_t jobNumber = 0;
    for (auto _ : state) {
        const uint64_t number = ++jobNumber;
        if (gapRounds) benchmark::DoNotOptimize(Spin(gapRounds));
        std::chrono::steady_clock::time_point ownStart{};
        std::atomic<int> used{0};
        const auto start = std::chrono::steady_clock::now();
        qel::ParallelFor(kPieces, 1, [&](size_t, size_t) {
            thread_local uint64_t lastJob = 0;
            if (lastJob != number) {
                lastJob = number;
                used.fetch_add(1, std::memory_order_relaxed);
                if (std::this_thread::get_id() == caller) ownStart = std::chrono::steady_clock::now();
            }
            benchmark::DoNotOptimize(Spin(pieceRounds));
        });
        const auto end = std::chrono::steady_clock::now();
        jobSeconds += std::chrono::duration<double>(end - start).count();
        // The caller runs none where the workers took every piece first.
        ownStartSeconds += std::chrono::duration<double>((ownStart == std::chrono::steady_clock::time_point{} ? end : ownStart) - start).count();
        threadsUsed += used.load();
    }
    const double jobs = static_cast<double>(state.iterations());
    const double jobMicroseconds = 1e6 * jobSeconds / jobs;
    state.counters["job_us"] = jobMicroseconds;
    state.counters["overhead_us"] = jobMicroseconds - workMicroseconds / std::min<double>(threads, kPieces);
    state.counters["own_start_us"] = 1e6 * ownStartSeconds / jobs;
    state.counters["threads_used"] = threadsUsed / jobs;
    // CPU of every thread per job, the gap included.
    state.counters["process_cpu_us"] = 1e6 * (qel::GetProcessCpuSeconds() - cpuStart) / jobs;
    qel::SetParallelThreadCount(0);
}

void BM_ForkJoin(benchmark::State& state) { RunJobs(state, 0.0); }
void BM_ForkJoinAfterSerialWork(benchmark::State& state) { RunJobs(state, 20.0); }

void JobSizes(benchmark::internal::Benchmark* bench) {
    for (int work : {2, 20, 200})
        for (int threads : {1, 2, 4, 8}) bench->Args({work, threads});
    bench->ArgNames({"work_us", "threads"})->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}

BENCHMARK(BM_ForkJoin)->Apply(JobSizes);
BENCHMARK(BM_ForkJoinAfterSerialWork)->Apply(JobSizes);

}  // namespace

BENCHMARK_MAIN();
