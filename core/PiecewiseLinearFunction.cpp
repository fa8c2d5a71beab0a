/*
 * Evaluates a curve whose points lie in no particular order, so each lookup scans them all: first
 * for an exact x, then for the nearest point on either side.
 */
#include "core/PiecewiseLinearFunction.h"

#include <cmath>

float CPiecewiseLinearFunction::ValueOf(const CFunctionPair* points, size_t count, float x) {
    const CFunctionPair* below = nullptr;
    const CFunctionPair* above = nullptr;
    const CFunctionPair* end = points + count;
    for (const CFunctionPair* q = points; q != end; ++q) {
        if (q->m_fX == x) return q->m_fY;
    }
    // Strict comparisons keep the first of several points with the same x.
    for (const CFunctionPair* q = points; q != end; ++q) {
        const CFunctionPair& p = *q;
        if (p.m_fX < x && (!below || p.m_fX > below->m_fX)) below = &p;
        if (p.m_fX > x && (!above || p.m_fX < above->m_fX)) above = &p;
    }
    if (below && above) {
        // Each y is weighted by the distance to the opposite point: with (0, 10) and (4, 30), x =
        // 1 gives da = 3 and db = 1, so 7.5 + 7.5 = 15.
        double da = std::fabs(static_cast<double>(above->m_fX) - x);
        double db = std::fabs(static_cast<double>(below->m_fX) - x);
        float fromBelow = static_cast<float>(da * below->m_fY / (da + db));
        float fromAbove = static_cast<float>(db * above->m_fY / (da + db));
        return fromBelow + fromAbove;
    }
    // Past either end only one neighbour exists, and its y is held.
    if (below) return below->m_fY;
    if (above) return above->m_fY;
    return 0.0f;
}

void CPiecewiseLinearFunction::SetPoint(float x, float y) {
    for (CFunctionPair& p : m_points) {
        if (p.m_fX == x) {
            p.m_fY = y;
            return;
        }
    }
    m_points.push_back({x, y});
}
