// CGamePacing: the one place every fixed pause of the turn server and the
// computer players goes through, so a run can tell compute from sleeping.
// Pacing pauses (the short sleeps between steps) are counted per side and
// skipped altogether in a run without sleeps. Polling waits (a thread looking
// at a flag another thread changes) return as soon as any flag they may be
// waiting for changes (Notify), else after their period.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/FrameSignal.h"
#include "server/ServerClock.h"

class CGamePacing : public IServerClock {
public:
    enum ESide : int { kServer = 0, kComputerPlayers = 1, kSides = 2 };

    void SetNoSleeps(bool noSleeps) { m_bNoSleeps = noSleeps; }
    bool IsNoSleeps() const { return m_bNoSleeps; }

    // A fixed pause of one side. Where a screen draws frames it lasts only
    // while the screen's next frame is due (see Pause).
    void Pause(int milliseconds, ESide side);
    // A frame older than this is due; a screen without a frame for longer
    // than the second is resting (nothing on it moves).
    static constexpr double kFrameDueSeconds = 0.02;
    static constexpr double kScreenIdleSeconds = 0.25;
    // A screen whose last two frames lie further apart than this draws at
    // its idle rate: it wants no frame before its own time.
    static constexpr double kScreenRestingInterval = 0.1;
    // Where the screen's frames are counted (the window layer's by default;
    // tests give their own): the count so far and the last one's time on
    // the steady clock.
    // A source of the tests' own is polled while a pause waits for its frame.
    void SetFrameSource(uint64_t (*frames)(), double (*lastFrame)()) {
        m_pFrames = frames;
        m_pLastFrame = lastFrame;
        m_pWaitForFrame = nullptr;
        m_pFrameInterval = nullptr;
    }
    // A poll period; ends early when Notify is called (or was, since this
    // thread's last wait ended).
    void Wait(int milliseconds);
    // A flag that polling threads watch has changed.
    void Notify() override;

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
    uint64_t (*m_pFrames)() = qel::FramesPresented;
    double (*m_pLastFrame)() = qel::LastFrameSeconds;
    bool (*m_pWaitForFrame)(uint64_t, double) = qel::WaitForFrameAfter;
    double (*m_pFrameInterval)() = qel::LastFrameInterval;
    std::atomic<long long> m_iPausedUs[kSides] = {};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    unsigned long long m_nGeneration = 0;  // raised by every Notify (under the mutex)
};
