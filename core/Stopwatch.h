// CStopwatch: times expensive steps with the high-resolution counter. The cost
// of one start/stop pair, measured once per process, is taken off each
// interval so short intervals are not inflated.
#pragma once

#include <cstdint>

class CStopwatch {
public:
    // Calibrates the process's stopwatches when that has not been done yet.
    CStopwatch();

    // Timing
    // Zeroes the accumulator, records the start. Start and Resume give the
    // thread a fresh time slice first: they yield the processor unless the
    // thread yielded within the last 10 ms.
    void Start();
    // Records a new start; the accumulator is kept.
    void Resume();
    // Adds end - start - calibrated cost (never below 0) to the accumulator and
    // returns that interval in ticks (low 32 bits).
    uint32_t Stop();
    // Stop, then next.Resume(), with one read of the counter for both: the
    // end of one step is the start of the step that follows it at once.
    uint32_t StopAndResume(CStopwatch& next);

    // Results
    int64_t GetTicks() const { return m_iAccumulated; }
    // Accumulated seconds, truncated to the decimals the counter resolves.
    double GetSeconds() const;

    // Seconds of a tick count at a frequency, truncated toward zero to
    // GetDecimalPlaces(frequency) places (untruncated when that would pass 1e13).
    static double TicksToSeconds(int64_t ticks, int64_t frequency);
    // The integer part of log10(frequency) + 0.99.
    static int GetDecimalPlaces(int64_t frequency);

private:
    friend void CalibrateStopwatch();
    struct Uncalibrated {};
    explicit CStopwatch(Uncalibrated) {}
    uint32_t StopAt(int64_t now);

    int64_t m_iStart = 0;        // counter at the last start or resume
    int64_t m_iEnd = 0;          // counter at the last stop
    int64_t m_iAccumulated = 0;  // ticks of every interval since Start
};

// Reads the counter frequency and measures one start/stop pair, once per
// process (thread-safe; later calls do nothing).
void CalibrateStopwatch();
// How often stopwatches of the process have yielded the processor.
int64_t GetStopwatchYieldCount();
// The counter's ticks per second (calibrates first).
int64_t GetStopwatchFrequency();
// How often the process has calibrated: 0 before the first stopwatch, then 1.
int GetStopwatchCalibrationCount();
// The counter now, in seconds.
double GetTimeInSeconds();
// The counter now, in ticks.
int64_t GetPerformanceCount();

// CCycleStopwatch: a stopwatch on the processor's time-stamp counter, for
// steps so short and so many that reading the system clock would be a good
// share of them. It keeps CStopwatch's rules: a resume yields once per
// scheduler slice, the cost of one read pair is taken off each interval, and
// one read ends a step and starts the next. Its rate is learnt against the
// high-resolution counter, the better the longer the process runs.
class CCycleStopwatch {
public:
    // Calibrates the cycle stopwatches when that has not been done yet.
    CCycleStopwatch();

    // Timing
    // Yields unless this thread yielded within a slice, then records the start.
    void Resume();
    // Adds end - start - calibrated cost (never below 0) to the accumulator.
    void Stop();
    // Stop, then next.Resume(), with one read of the counter for both.
    void StopAndResume(CCycleStopwatch& next);

    // Results
    int64_t GetTicks() const { return m_iAccumulated; }
    // Accumulated seconds at the rate learnt so far.
    double GetSeconds() const;

private:
    void StopAt(int64_t now);

    int64_t m_iStart = 0;        // counter at the last resume
    int64_t m_iAccumulated = 0;  // ticks of every interval
};

// The time-stamp counter now (the high-resolution counter where the
// processor has none that runs at one steady rate).
int64_t GetCycleCount();
// Its ticks per second as learnt so far; a call within a millisecond of the
// first cycle stopwatch waits out that millisecond.
int64_t GetCycleFrequency();
