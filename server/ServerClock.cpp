#include "server/ServerClock.h"

#include "core/Stopwatch.h"
#include "platform/Clock.h"

namespace {
class CRealServerClock : public IServerClock {
public:
    double Now() override { return GetTimeInSeconds(); }
    void Sleep(int milliseconds) override { qel::SleepMs(milliseconds); }
};
}  // namespace

IServerClock& GetRealServerClock() {
    static CRealServerClock clock;
    return clock;
}
