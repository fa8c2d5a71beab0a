/*
 * Reads the machine's time and really sleeps, through one instance shared by the whole process.
 */
#include "server/ServerClock.h"

#include <algorithm>

#include "core/Stopwatch.h"
#include "platform/Clock.h"

namespace {
class CRealServerClock : public IServerClock {
public:
    double Now() override { return GetTimeInSeconds(); }
    void Sleep(int milliseconds) override { qel::SleepMs(milliseconds); }
    void PollUnlessStopped(int milliseconds, const std::atomic<bool>& stop) override {
        // Short naps: a stop is seen within one of them.
        constexpr int kNapMs = 5;
        const double end = Now() + milliseconds / 1000.0;
        while (!stop) {
            const double left = end - Now();
            if (left <= 0) break;
            // The lower bound matters for the last fraction: 0.4 ms left truncates to 0, which
            // would make the loop spin, so it naps 1 ms instead.
            qel::SleepMs(std::clamp(static_cast<int>(left * 1000.0), 1, kNapMs));
        }
    }
};
}  // namespace

IServerClock& GetRealServerClock() {
    static CRealServerClock clock;
    return clock;
}
