/*
 * Works out how a map ping looks from its age, kind and the map's zoom; at 9 s of age, for
 * example, the alpha is 1000 * 0.9 / 2000 = 0.45.
 */
#include "world/TurnSummaryIcon.h"

#include <algorithm>

float CTurnSummaryIcon::GetAlpha(uint32_t nowMs) const {
    const uint32_t age = Age(nowMs);
    if (age <= kSteadyMs) return 0.9f;
    if (age >= kLifeMs) return 0.0f;
    return static_cast<float>(kLifeMs - age) * 0.9f / static_cast<float>(kLifeMs - kSteadyMs);
}

CDrawColour CTurnSummaryIcon::GetColour() const {
    if (m_nKind == 0) return {1.0f, 1.0f, 0.0f};
    if (m_nKind == 2) return {1.0f, 0.0f, 0.0f};
    return {0.0f, 1.0f, 0.0f};
}

float CTurnSummaryIcon::GetScale(float zoom) const {
    const float size = IsCircle() ? 1.1f : 1.0f;
    return std::max(1.0f, size / std::max(zoom, 0.05f));
}
