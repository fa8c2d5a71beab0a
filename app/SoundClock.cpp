/*
 * Supplies the default sound clock from the platform's millisecond clock and sleep, through one
 * object built on first request.
 */
#include "app/SoundClock.h"

#include "platform/Clock.h"

namespace {

class CSystemSoundClock final : public ISoundClock {
public:
    uint32_t GetTime() override { return qel::GetMillisecondClock(); }
    void Sleep(int ms) override { qel::SleepMs(ms); }
};

}  // namespace

ISoundClock& GetSystemSoundClock() {
    static CSystemSoundClock clock;
    return clock;
}
