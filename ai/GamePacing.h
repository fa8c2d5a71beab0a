// CGamePacing: the one place every fixed pause of the turn server and the
// computer players goes through, so a run can tell compute from sleeping.
// Pacing pauses (the short sleeps between steps) are counted per side and
// skipped altogether in a run without sleeps. Polling waits (a thread looking
// at a flag another thread changes) sleep their period, or, without sleeps,
// return as soon as any flag they may be waiting for changes (Notify).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "server/ServerClock.h"

class CGamePacing : public IServerClock {
public:
    enum ESide : int { kServer = 0, kComputerPlayers = 1, kSides = 2 };

    void SetNoSleeps(bool noSleeps) { m_bNoSleeps = noSleeps; }
    bool IsNoSleeps() const { return m_bNoSleeps; }

    // A fixed pause of one side.
    void Pause(int milliseconds, ESide side);
    // A poll period; ends early (without sleeps) when Notify is called.
    void Wait(int milliseconds);
    // A flag that polling threads watch has changed.
    void Notify();

    // Seconds of pacing pauses actually slept, per side and together.
    double GetPausedSeconds(ESide side) const { return m_iPausedUs[side] / 1e6; }
    double GetTotalPausedSeconds() const { return GetPausedSeconds(kServer) + GetPausedSeconds(kComputerPlayers); }

    // IServerClock: the turn server's sleeps are its pacing pauses, its loop's
    // poll a wait.
    double Now() override;
    void Sleep(int milliseconds) override { Pause(milliseconds, kServer); }
    void Poll(int milliseconds) override { Wait(milliseconds); }

private:
    std::atomic<bool> m_bNoSleeps{false};
    std::atomic<long long> m_iPausedUs[kSides] = {};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    unsigned long long m_nGeneration = 0;  // raised by every Notify (under the mutex)
};
