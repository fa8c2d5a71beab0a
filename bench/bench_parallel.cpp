// The worker pool's cost per job: one ParallelFor over a loop of fixed work
// (2, 20 or 200 microseconds on one thread, in 32 pieces) at 1, 2, 4 and 8
// threads. A tic runs many such short jobs with a little serial work between
// them, so the second benchmark puts 20 microseconds of the caller's own
// work before each job: the workers have gone idle by then and must be found
// again. The third puts 600 microseconds there, as long as the longer serial
// steps between a tic's shared passes: the workers' call has ended, they
// sleep and must be woken by system calls. Reports microseconds per job and the cost beyond an even share of
// the work (overhead_us = wall - work / threads), how long the caller took to
// start its own first piece (own_start_us: what opening the job cost it), and
// how many threads ran pieces (threads_used). Two more time the caller's
// serial work alone (serial_us): beside workers on call, and after a job
// that wrote what it reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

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
void BM_ForkJoinAfterLongSerialWork(benchmark::State& state) { RunJobs(state, 600.0); }

void JobSizes(benchmark::internal::Benchmark* bench) {
    for (int work : {2, 20, 200})
        for (int threads : {1, 2, 4, 8}) bench->Args({work, threads});
    bench->ArgNames({"work_us", "threads"})->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}

// 0..n-1 in an order fixed by a seed.
std::vector<uint32_t> Shuffled(size_t n) {
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    uint64_t x = 88172645463325252ull;
    for (size_t i = n - 1; i > 0; --i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::swap(order[i], order[x % (i + 1)]);
    }
    return order;
}

// Whether workers on call slow the caller's serial work: right after a job
// (the workers then watch for the next), a walk of 2,000 dependent reads
// over 16 MB, timed alone; with 1 thread there are no workers.
void BM_SerialBesideOnCall(benchmark::State& state) {
    qel::SetParallelThreadCount(static_cast<int>(state.range(0)));
    constexpr size_t kSlots = (16u << 20) / sizeof(uint32_t);
    static const std::vector<uint32_t> next = [] {
        const std::vector<uint32_t> order = Shuffled(kSlots);
        std::vector<uint32_t> link(kSlots);
        for (size_t i = 0; i < kSlots; ++i) link[order[i]] = order[(i + 1) % kSlots];
        return link;
    }();
    uint32_t at = 0;
    double serial = 0.0;
    for (auto _ : state) {
        qel::ParallelFor(kPieces, 1, [](size_t, size_t) { benchmark::DoNotOptimize(Spin(200)); });
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 2000; ++k) at = next[at];
        benchmark::DoNotOptimize(at);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        serial += took.count();
        state.SetIterationTime(took.count());
    }
    state.counters["serial_us"] = 1e6 * serial / static_cast<double>(state.iterations());
    qel::SetParallelThreadCount(0);
}

// A serial pass after a shared one: a job writes four lines of each of 2,000
// objects of 512 bytes (as the tic start and the records do), then the caller
// reads those lines of every object in a shuffled order (as the orders pass
// visits them), timed alone. With more threads the lines were last written
// on other processors and come from their caches.
void BM_SerialAfterSharedWrites(benchmark::State& state) {
    qel::SetParallelThreadCount(static_cast<int>(state.range(0)));
    constexpr size_t kObjects = 2000, kLines = 8, kWritten = 4;
    struct alignas(64) SLine {
        uint64_t words[8];
    };
    static std::vector<SLine> objects(kObjects * kLines);
    static const std::vector<uint32_t> order = Shuffled(kObjects);
    double serial = 0.0;
    uint64_t sum = 0;
    for (auto _ : state) {
        qel::ParallelFor(kObjects, 128, [](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                for (size_t l = 0; l < kWritten; ++l) objects[i * kLines + l * 2].words[0] += 1;
        });
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i : order)
            for (size_t l = 0; l < kWritten; ++l) sum += objects[i * kLines + l * 2].words[0];
        benchmark::DoNotOptimize(sum);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        serial += took.count();
        state.SetIterationTime(took.count());
    }
    state.counters["serial_us"] = 1e6 * serial / static_cast<double>(state.iterations());
    qel::SetParallelThreadCount(0);
}

void ThreadCounts(benchmark::internal::Benchmark* bench) {
    bench->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime();
    bench->Unit(benchmark::kMicrosecond)->MinTime(0.5);
}

BENCHMARK(BM_SerialBesideOnCall)->Apply(ThreadCounts);
BENCHMARK(BM_SerialAfterSharedWrites)->Apply(ThreadCounts);
BENCHMARK(BM_ForkJoin)->Apply(JobSizes);
BENCHMARK(BM_ForkJoinAfterSerialWork)->Apply(JobSizes);
BENCHMARK(BM_ForkJoinAfterLongSerialWork)->Apply(JobSizes);

}  // namespace

BENCHMARK_MAIN();
