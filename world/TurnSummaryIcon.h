// CTurnSummaryIcon: a map ping of the shown world. It stays at full strength
// for 8 seconds, fades out over the next 2 and is then expired; the map view
// draws it as a tinted white sprite (mapview/TurnSummaryIconDrawing.h).
#pragma once

#include <cstdint>

#include "world/MapDrawing.h"

class CTurnSummaryIcon {
public:
    static constexpr uint32_t kSteadyMs = 8000;
    static constexpr uint32_t kLifeMs = 10000;

    CTurnSummaryIcon() = default;
    CTurnSummaryIcon(int kind, float x, float y, uint32_t createdMs)
        : m_nKind(kind), m_fX(x), m_fY(y), m_uCreatedMs(createdMs) {}

    // Looks
    // 0.9 up to 8 s of age, then linearly down to 0 at 10 s.
    float GetAlpha(uint32_t nowMs) const;
    // Kind 0 yellow, 2 red, 1 and 3 green.
    CDrawColour GetColour() const;
    // Kinds 2 and 3 are circles, 0 and 1 diamonds.
    bool IsCircle() const { return m_nKind == 2 || m_nKind == 3; }
    // The sprite's scale at the map's zoom: its size factor over the zoom
    // (at least 0.05), never below 1.
    float GetScale(float zoom) const;
    bool IsExpired(uint32_t nowMs) const { return Age(nowMs) > kLifeMs; }

    int m_nKind = 0;          // 0 to 3
    float m_fX = 0.0f;        // world units
    float m_fY = 0.0f;
    uint32_t m_uCreatedMs = 0;  // the millisecond clock at creation

private:
    // Wraps with the 32-bit clock.
    uint32_t Age(uint32_t nowMs) const { return nowMs - m_uCreatedMs; }
};
