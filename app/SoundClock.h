// The clock the sound fades run on: the millisecond time and the fader's wait.
// The program uses the system clock; tests install a virtual one so a
// two-second fade runs at once and exactly.
#pragma once

#include <cstdint>

class ISoundClock {
public:
    virtual ~ISoundClock() = default;
    // Milliseconds on a wrapping 32-bit clock (like the Windows millisecond clock).
    virtual uint32_t GetTime() = 0;
    // Blocks the calling thread for ms milliseconds of this clock.
    virtual void Sleep(int ms) = 0;
};

// The real clock (process-wide, never deleted).
ISoundClock& GetSystemSoundClock();
