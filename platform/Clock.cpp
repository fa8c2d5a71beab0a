/*
 * Wraps the C++ and POSIX clocks in plain functions. Elapsed time comes from the steady clock,
 * which a change of the system's time does not move; calendar time comes from the system clock.
 * The calendar breakdowns, of now or of a given time value, all end in Fill and so share its
 * numbering, and MakeLocalTime goes the other way for local time.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace qel {

namespace {
const auto g_start = std::chrono::steady_clock::now();

// tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1; weekday and day of
// the year pass unchanged.
void Fill(const std::tm& tm, int ms, SystemTime& out) {
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.dayOfWeek = tm.tm_wday;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.milliseconds = ms;
    out.dayOfYear = tm.tm_yday;
}

SystemTime Now(bool local) {
    auto now = std::chrono::system_clock::now();
    auto secs = std::chrono::system_clock::to_time_t(now);
    // Taken from the same reading as the seconds, so the two cannot fall on different sides of a
    // second's change.
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    if (local) localtime_r(&secs, &tm);
    else gmtime_r(&secs, &tm);
    SystemTime st;
    Fill(tm, ms, st);
    return st;
}
}  // namespace

uint32_t GetMillisecondClock() {
    auto d = std::chrono::steady_clock::now() - g_start;
    // Keeps the low 32 bits, so the count returns to 0 after about 49.7 days; an unsigned
    // difference stays right across one wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

int64_t GetPerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t GetPerformanceFrequency() { return 1000000000; }

SystemTime GetLocalSystemTime() { return Now(true); }
SystemTime GetUtcSystemTime() { return Now(false); }

bool LocalTimeOf(int64_t t, SystemTime& out) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return false;
    Fill(tm, 0, out);
    return true;
}

bool UtcTimeOf(int64_t t, SystemTime& out) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return false;
    Fill(tm, 0, out);
    return true;
}

int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out daylight saving for the date. mktime also carries
    // fields that are out of range: 31 April becomes 1 May.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

int64_t GetCurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }

void YieldThread() { std::this_thread::yield(); }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0)); }

namespace {

double CpuSecondsOf(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

double GetThreadCpuSeconds() { return CpuSecondsOf(CLOCK_THREAD_CPUTIME_ID); }
double GetProcessCpuSeconds() { return CpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace qel
