#include "core/Stopwatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/Clock.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define QEL_HAS_CYCLE_COUNTER 1
#endif

namespace {
#ifdef QEL_HAS_CYCLE_COUNTER
// Only a counter that runs at one rate whatever the core's clock or sleep
// state measures time; without one the high-resolution counter serves.
bool HasSteadyCycleCounter() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000007u, &a, &b, &c, &d) && (d & (1u << 8)) != 0;
}
const bool g_steadyCycles = HasSteadyCycleCounter();
#else
constexpr bool g_steadyCycles = false;
#endif
std::once_flag g_calibrated;
int64_t g_frequency = 0;  // counter ticks per second
int64_t g_cost = 0;       // ticks of one start/stop pair
std::atomic<int> g_calibrations{0};
std::atomic<int64_t> g_yields{0};

// A thread's last yield, on one clock. A yield buys a fresh time slice, so one
// within the last slice buys nothing: planning starts tens of thousands of
// stopwatches a second and yielding on each cost more than the work timed.
struct SLastYield {
    int64_t at = 0;
    bool yielded = false;
};

// Yields when this thread has not yielded for a scheduler time slice (10 ms,
// slice() ticks of the clock read() reads); returns the clock afterwards (now
// when it did not yield).
template <class Slice, class Read>
int64_t FreshSliceFrom(SLastYield& last, int64_t now, Slice slice, Read read) {
    if (last.yielded && now - last.at < slice()) return now;
    qel::YieldThread();
    g_yields.fetch_add(1, std::memory_order_relaxed);
    now = read();
    last = {now, true};
    return now;
}

thread_local SLastYield t_lastYield;

int64_t FreshSliceCounterFrom(int64_t now) {
    return FreshSliceFrom(
        t_lastYield, now, [] { return g_frequency > 0 ? g_frequency / 100 : int64_t{0}; },
        [] { return qel::GetPerformanceCounter(); });
}

int64_t FreshSliceCounter() { return FreshSliceCounterFrom(qel::GetPerformanceCounter()); }

// The cycle stopwatches' calibration: both counters read together once, from
// which the rate follows at any later pair of reads, and the cost of a read pair.
std::once_flag g_cyclesCalibrated;
int64_t g_cyclesAtCalibration = 0;
int64_t g_counterAtCalibration = 0;
int64_t g_cycleCost = 0;
std::atomic<int64_t> g_cycleFrequency{0};  // 0 until first learnt
thread_local SLastYield t_lastCycleYield;

void CalibrateCycles() {
    std::call_once(g_cyclesCalibrated, [] {
        CalibrateStopwatch();
        g_counterAtCalibration = qel::GetPerformanceCounter();
        g_cyclesAtCalibration = GetCycleCount();
        // The least of a few pairs: an interrupt inside one would inflate it.
        int64_t cost = -1;
        for (int i = 0; i < 8; ++i) {
            const int64_t a = GetCycleCount();
            const int64_t b = GetCycleCount();
            if (cost < 0 || b - a < cost) cost = b - a;
        }
        g_cycleCost = cost;
    });
}

// As FreshSliceCounterFrom, in cycles.
int64_t FreshSliceCyclesFrom(int64_t now) {
    return FreshSliceFrom(
        t_lastCycleYield, now,
        [] {
            const int64_t frequency = g_cycleFrequency.load(std::memory_order_relaxed);
            return (frequency != 0 ? frequency : GetCycleFrequency()) / 100;
        },
        [] { return GetCycleCount(); });
}
}  // namespace

void CalibrateStopwatch() {
    std::call_once(g_calibrated, [] {
        g_frequency = qel::GetPerformanceFrequency();
        CStopwatch scratch{CStopwatch::Uncalibrated{}};
        scratch.Start();
        scratch.Stop();  // g_cost is still 0 here
        g_cost = scratch.m_iEnd - scratch.m_iStart;
        ++g_calibrations;
    });
}

int GetStopwatchCalibrationCount() { return g_calibrations.load(); }

int64_t GetStopwatchYieldCount() { return g_yields.load(); }

int64_t GetStopwatchFrequency() {
    CalibrateStopwatch();
    return g_frequency;
}

CStopwatch::CStopwatch() { CalibrateStopwatch(); }

void CStopwatch::Start() {
    m_iAccumulated = 0;
    m_iStart = FreshSliceCounter();
}

void CStopwatch::Resume() { m_iStart = FreshSliceCounter(); }

uint32_t CStopwatch::Stop() { return StopAt(qel::GetPerformanceCounter()); }

uint32_t CStopwatch::StopAndResume(CStopwatch& next) {
    const int64_t now = qel::GetPerformanceCounter();
    const uint32_t interval = StopAt(now);
    next.m_iStart = FreshSliceCounterFrom(now);
    return interval;
}

uint32_t CStopwatch::StopAt(int64_t now) {
    m_iEnd = now;
    int64_t interval = m_iEnd - m_iStart - g_cost;
    // The measured cost may exceed a very short interval; time never runs back.
    if (interval < 0) interval = 0;
    m_iAccumulated += interval;
    return static_cast<uint32_t>(interval);
}

int CStopwatch::GetDecimalPlaces(int64_t frequency) {
    if (frequency <= 0) return 0;
    return static_cast<int>(std::log10(static_cast<double>(frequency)) + 0.99);
}

double CStopwatch::TicksToSeconds(int64_t ticks, int64_t frequency) {
    if (frequency <= 0) return 0.0;
    double seconds = static_cast<double>(ticks) / static_cast<double>(frequency);
    int places = GetDecimalPlaces(frequency);
    double scale = std::pow(10.0, places);
    if (seconds * scale >= 1e13 || seconds * scale <= -1e13) return seconds;
    // Whole units of 10^-places seconds, cut in integers so no digit is lost to rounding.
    __int128 power = 1;
    for (int i = 0; i < places; ++i) power *= 10;
    __int128 units = static_cast<__int128>(ticks) * power / frequency;
    return static_cast<double>(units) / scale;
}

double CStopwatch::GetSeconds() const { return TicksToSeconds(m_iAccumulated, GetStopwatchFrequency()); }

double GetTimeInSeconds() {
    return static_cast<double>(qel::GetPerformanceCounter()) / static_cast<double>(GetStopwatchFrequency());
}

int64_t GetPerformanceCount() { return qel::GetPerformanceCounter(); }

int64_t GetCycleCount() {
#ifdef QEL_HAS_CYCLE_COUNTER
    if (g_steadyCycles) return static_cast<int64_t>(__rdtsc());
#endif
    return qel::GetPerformanceCounter();
}

int64_t GetCycleFrequency() {
    CalibrateCycles();
    if (!g_steadyCycles) {
        g_cycleFrequency.store(g_frequency, std::memory_order_relaxed);
        return g_frequency;
    }
#ifdef QEL_HAS_CYCLE_COUNTER
    // A millisecond's span at least: the reads' own jitter is tens of nanoseconds.
    const int64_t least = std::max<int64_t>(g_frequency / 1000, 1);
    int64_t counter = 0, cycles = 0;
    do {
        counter = qel::GetPerformanceCounter();
        cycles = GetCycleCount();
    } while (counter - g_counterAtCalibration < least);
    const __int128 span = static_cast<__int128>(cycles - g_cyclesAtCalibration) * g_frequency;
    const int64_t frequency = std::max<int64_t>(static_cast<int64_t>(span / (counter - g_counterAtCalibration)), 1);
    g_cycleFrequency.store(frequency, std::memory_order_relaxed);
    return frequency;
#else
    return g_frequency;
#endif
}

CCycleStopwatch::CCycleStopwatch() { CalibrateCycles(); }

void CCycleStopwatch::Resume() { m_iStart = FreshSliceCyclesFrom(GetCycleCount()); }

void CCycleStopwatch::Stop() { StopAt(GetCycleCount()); }

void CCycleStopwatch::StopAndResume(CCycleStopwatch& next) {
    const int64_t now = GetCycleCount();
    StopAt(now);
    next.m_iStart = FreshSliceCyclesFrom(now);
}

void CCycleStopwatch::StopAt(int64_t now) {
    const int64_t interval = now - m_iStart - g_cycleCost;
    if (interval > 0) m_iAccumulated += interval;
}

double CCycleStopwatch::GetSeconds() const {
    return CStopwatch::TicksToSeconds(m_iAccumulated, GetCycleFrequency());
}
