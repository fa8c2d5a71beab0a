/*
 * Keeps a mutex-guarded list of timed icons: adding appends, reading first erases expired entries
 * for good and then returns a copy, so callers can walk the result without holding the lock.
 */
#include <algorithm>

#include "world/WorldDesc.h"

void CWorldDesc::AddTurnSummaryIcon(int kind, float x, float y, uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(m_TurnSummaryIconMutex);
    m_TurnSummaryIcons.emplace_back(kind, x, y, nowMs);
}

std::vector<CTurnSummaryIcon> CWorldDesc::GetLiveTurnSummaryIcons(uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(m_TurnSummaryIconMutex);
    std::erase_if(m_TurnSummaryIcons, [nowMs](const CTurnSummaryIcon& icon) { return icon.IsExpired(nowMs); });
    return m_TurnSummaryIcons;
}

void CWorldDesc::ClearTurnSummaryIcons() {
    std::lock_guard<std::mutex> lock(m_TurnSummaryIconMutex);
    m_TurnSummaryIcons.clear();
}
