// IServerClock: the turn server's time: the seconds the turn timer reads and
// the fixed pauses of its loop. Tests install a fake that only counts.
#pragma once

#include <atomic>

class IServerClock {
public:
    virtual ~IServerClock() = default;
    // Seconds on a steady clock.
    virtual double Now() = 0;
    virtual void Sleep(int milliseconds) = 0;
    // The loop's wait for work (a flag another thread sets); a clock may end it early.
    virtual void Poll(int milliseconds) { Sleep(milliseconds); }
    // Poll, ended as soon as stop is set, so that stopping the loop need not
    // wait out the pause (a clock that only counts polls as before).
    virtual void PollUnlessStopped(int milliseconds, const std::atomic<bool>& stop) {
        (void)stop;
        Poll(milliseconds);
    }
    // A flag the polling threads watch has changed: their polls may end now.
    virtual void Notify() {}
};

// The machine's counter and a real sleep.
IServerClock& GetRealServerClock();
