#include "ai/GamePacing.h"

#include <chrono>

#include "platform/Clock.h"

namespace {
// The change count each thread saw when its last wait ended: a change made
// while the thread was busy ends its next wait at once, so no wake-up is lost.
thread_local unsigned long long t_nSeenGeneration = 0;
}  // namespace

double CGamePacing::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void CGamePacing::Pause(int milliseconds, ESide side) {
    if (milliseconds <= 0 || m_bNoSleeps) return;
    const double start = Now();
    if (m_pFrames() == 0) {
        // No screen to give way to here: the pause keeps its length.
        qel::SleepMs(milliseconds);
    } else {
        // The pauses are there so that the screen keeps drawing. A screen
        // whose last frame is recent is not kept waiting, and one that has
        // stopped drawing or draws at its idle rate (nothing moves) wants
        // nothing: only a frame that is late is waited for, and no longer
        // than the pause.
        const double age = start - m_pLastFrame();
        const bool resting = m_pFrameInterval && m_pFrameInterval() > kScreenRestingInterval;
        if (age >= kFrameDueSeconds && age < kScreenIdleSeconds && !resting) {
            const uint64_t frames = m_pFrames();
            const double end = start + milliseconds / 1000.0;
            // Woken by the frame itself: no polling while the screen draws.
            if (m_pWaitForFrame) m_pWaitForFrame(frames, end);
            else
                while (m_pFrames() == frames && Now() < end) qel::SleepMs(1);
        }
    }
    m_iPausedUs[side] += static_cast<long long>((Now() - start) * 1e6);
}

void CGamePacing::Wait(int milliseconds) {
    if (milliseconds <= 0) return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return m_nGeneration != t_nSeenGeneration; });
    t_nSeenGeneration = m_nGeneration;
}

void CGamePacing::Notify() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_nGeneration;
    }
    m_Changed.notify_all();
}
