// CRadarRange: one radar circle of a frame and the arcs of it still to be
// drawn once the other circles have cut out what they cover.
#pragma once

#include <vector>

struct CRadarRangeSlice {
    float m_fStart = 0;  // radians; 0 along +y, growing towards +x
    float m_fEnd = 0;
};

class CRadarRange {
public:
    CRadarRange(float x, float y, float radius) : m_fX(x), m_fY(y), m_fRadius(radius) {}

    // Cuts the arc of half width w round the angle m out of the slices.
    void RemoveArc(float m, float w);

    float m_fX, m_fY, m_fRadius;
    std::vector<CRadarRangeSlice> m_Slices;
};
