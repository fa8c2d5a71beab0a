// Clocks and calendar breakdowns.
#pragma once

#include <cstdint>

namespace qel {

// Milliseconds since the process started; wraps like the Windows millisecond clock.
uint32_t GetMillisecondClock();
// High-resolution counter and its ticks per second.
int64_t GetPerformanceCounter();
int64_t GetPerformanceFrequency();

// A moment broken down (Windows SYSTEMTIME-like, month 1-12, dayOfWeek 0 = Sunday).
struct SystemTime {
    int year = 0, month = 0, dayOfWeek = 0, day = 0;
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
    int dayOfYear = 0;  // 0-365
};

SystemTime GetLocalSystemTime();
SystemTime GetUtcSystemTime();
// Breakdowns of a time value (seconds since 1970); false when it cannot be converted.
bool LocalTimeOf(int64_t t, SystemTime& out);
bool UtcTimeOf(int64_t t, SystemTime& out);
// Seconds since 1970 of a local date and time, daylight saving decided by the
// system; 0 when the fields cannot be converted.
int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second);
// Now, in seconds since 1970.
int64_t GetCurrentTime();

// CPU seconds used so far by the calling thread, and by the whole process.
double GetThreadCpuSeconds();
double GetProcessCpuSeconds();

// Gives up the rest of the time slice (Sleep(0)).
void YieldThread();
void SleepMs(int ms);

}  // namespace qel
