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
    qel::SleepMs(milliseconds);
    m_iPausedUs[side] += static_cast<long long>((Now() - start) * 1e6);
}

void CGamePacing::Wait(int milliseconds) {
    if (milliseconds <= 0) return;
    if (!m_bNoSleeps) {
        qel::SleepMs(milliseconds);
        return;
    }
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
