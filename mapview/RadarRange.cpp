// Radar rings drawn as the outline of the union of their circles, and the
// range ellipse a selected unit shows.
#include "mapview/RadarRange.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/images/AppImages.h"
#include "world/MapDrawing.h"
#include "world/WorldDesc.h"

namespace {

// Slightly more than 2 pi, so a full slice overlaps its own start rather than leaving a gap.
constexpr float kTwoPi = 6.2832f;
constexpr float kPi = 3.14159265f;

}  // namespace

void CRadarRange::RemoveArc(float m, float w) {
    // Slices lie between 0 and 2 pi, but the arc may cross 0, so it is tried a turn lower and a
    // turn higher too. With m = 0.2 and w = 0.5 on a full slice, -0.3 to 0.7 moves the start to
    // 0.7, and the same arc a turn up, 5.98 to 6.98, moves the end to 5.98.
    const float shifts[3] = {-kTwoPi, 0, kTwoPi};
    for (size_t i = 0; i < m_Slices.size();) {
        bool deleted = false;
        for (float shift : shifts) {
            const float lo = m - w + shift, hi = m + w + shift;
            if ((lo < 0 && hi < 0) || (lo > 6.3f && hi > 6.3f)) continue;
            CRadarRangeSlice& s = m_Slices[i];
            if (lo >= s.m_fStart && s.m_fEnd > lo && s.m_fEnd < hi) s.m_fEnd = lo;
            if (s.m_fStart > lo && s.m_fStart < hi) {
                if (s.m_fEnd > lo && s.m_fEnd < hi) {
                    // The arc covers the whole slice. The next slice moves into position i, so i
                    // must not advance.
                    m_Slices.erase(m_Slices.begin() + static_cast<std::ptrdiff_t>(i));
                    deleted = true;
                    break;
                }
                if (hi <= s.m_fEnd) s.m_fStart = hi;
            }
            // The arc lies inside the slice and splits it: 2 to 3 out of 0 to 6.28 leaves 0 to 2
            // and 3 to 6.28. The tail goes to the back, where the outer loop reaches it later.
            // push_back may move the storage, so s must not be used after it.
            if (lo >= s.m_fStart && hi <= s.m_fEnd) {
                const CRadarRangeSlice tail{hi, s.m_fEnd};
                s.m_fEnd = lo;
                m_Slices.push_back(tail);
            }
        }
        if (!deleted) ++i;
    }
}

// Adds one circle and cuts it and the circles already present against each other, so each keeps
// just the arcs outside the rest. The order of adding does not matter to the outline.
void CViewBuilder::AddRadarRange(float x, float y, float r) {
    if (!m_pWorld) return;
    // A range at the same centre: the larger one stays.
    for (auto it = m_RadarRanges.begin(); it != m_RadarRanges.end(); ++it) {
        if ((*it)->m_fX != x || (*it)->m_fY != y) continue;
        if (r <= (*it)->m_fRadius) return;
        m_RadarRanges.erase(it);
        break;
    }
    for (auto it = m_RadarRanges.begin(); it != m_RadarRanges.end();) {
        const float d = GetWrappedDistance(x, y, (*it)->m_fX, (*it)->m_fY);
        const float r2 = (*it)->m_fRadius;
        // Wholly inside an existing circle, so it adds nothing to the outline: radius 60 at
        // distance 30 from one of radius 100, as 100 > 90. The reverse case drops the old circle;
        // cuts it made in others stay right, as the new one covers them too.
        if (r2 > r + d) return;
        if (r > r2 + d) {
            it = m_RadarRanges.erase(it);
            continue;
        }
        ++it;
    }
    auto range = std::make_unique<CRadarRange>(x, y, r);
    range->m_Slices.push_back({0, kTwoPi});
    for (auto& other : m_RadarRanges) {
        const float r2 = other->m_fRadius;
        const float d = GetWrappedDistance(x, y, other->m_fX, other->m_fY);
        // Circles that are apart or only touch cut nothing from each other.
        if (!(r2 + r > d) || d <= 0) continue;
        float g = 0, h = 0;
        m_pWorld->GetDelta(other->m_fX, other->m_fY, x, y, g, h);
        const float len = std::sqrt(g * g + h * h);
        if (len <= 0) continue;
        g /= len;
        h /= len;
        // The angle from the other circle's centre towards the new one, measured like the slices
        // from +y towards +x. (g, h) points the opposite way, so a new circle straight along +y
        // has g = 0, h = -1 and m = 0.
        float m = h > 0 ? std::asin(g) + kPi : -std::asin(g);
        if (m < 0) m += 2 * kPi;
        // e is the distance from the new centre to the chord through the two crossings, and q the
        // square of half that chord. With both radii 50 and d = 60, e = 30, q = 1600 and a2 =
        // acos(0.6) = 0.93.
        const float e = (r * r + d * d - r2 * r2) / (2 * d);
        const float q = r * r - e * e;
        float a2 = std::acos(std::sqrt(r2 * r2 - q) / r2);
        // The root above loses its sign, so an arc wider than half the circle needs its
        // complement: r = 100, r2 = 50, d = 60 gives 86.6 > 60. When r is below r2 the root is NaN
        // and the comparison false, which leaves a2 as it should be.
        if (std::sqrt(r * r - r2 * r2) > d) a2 = kPi - a2;
        other->RemoveArc(m, a2);
        float a = std::acos(std::sqrt(r * r - q) / r);
        if (std::sqrt(r2 * r2 - r * r) > d) a = kPi - a;
        // Seen from the new circle, the other one lies half a turn round.
        float opposite = m + kPi;
        if (opposite > 2 * kPi) opposite -= 2 * kPi;
        range->RemoveArc(opposite, a);
    }
    m_RadarRanges.push_back(std::move(range));
}

void CViewBuilder::DrawRadarRanges() {
    if (!m_pWorld) return;
    const CGLViewState& v = GLViewState();
    // Every ring in one draw: one draw per arc cost the driver more than the arcs.
    static std::vector<SEllipseArc> arcs;
    arcs.clear();
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            if (i != 0 && !v.m_bWrapX) continue;
            if (j != 0 && !v.m_bWrapY) continue;
            for (const auto& range : m_RadarRanges) {
                const float cx = range->m_fX + i * static_cast<float>(v.m_iWorldWidth);
                const float cy = range->m_fY + j * static_cast<float>(v.m_iWorldHeight);
                const float r = range->m_fRadius;
                for (const CRadarRangeSlice& s : range->m_Slices) {
                    // A dark line one pixel inside the bright one, added first so that the bright
                    // one lies over it.
                    arcs.push_back({cx, cy, r - 1, 0, 0, r - 1, 0xFF004000, s.m_fStart, s.m_fEnd});
                    arcs.push_back({cx, cy, r, 0, 0, r, 0xFF00F000, s.m_fStart, s.m_fEnd});
                }
            }
        }
    DrawEllipseArcs(arcs, 2);
}

// Draws the ellipse of points whose distances to (x0, y0) and (x1, y1) add up to range, with those
// two points as its foci. For points 60 apart and a range of 100 the half axes are 50 and 40.
bool CViewBuilder::DrawRangeEllipse(uint32_t argb, float x0, float y0, float x1, float y1, float range, float alpha) {
    if (!m_pWorld) return false;
    const uint32_t a = static_cast<uint32_t>(std::fmin(std::fmax(alpha, 0.0f), 1.0f) * ((argb >> 24) & 0xFF));
    const uint32_t colour = (argb & 0x00FFFFFF) | (a << 24);
    // With both points the same it is a circle of half the range; the division by length below
    // could not handle this case.
    if (x0 == x1 && y0 == y1) {
        DrawEllipse(true, x0, y0, range / 2, 0, 0, range / 2, colour, 1);
        // The label keeps to the side of the circle nearer the view's centre.
        const float labelX = x0 + range / 2 > m_fViewCentreX ? x0 - range / 2 : x0 + range / 2;
        if (g_pAppImages && g_pAppImages->AreGameImagesLoaded())
            g_pAppImages->DrawReturnHomeRangeLabel(labelX, y0, 0xE1E1E1);
        else
            MapDrawing().DrawLabel(CString(L"Return Home Range"), labelX, y0, DrawColourOf(225, 225, 225), 1, 1);
        return true;
    }
    float dx = 0, dy = 0;
    m_pWorld->GetDelta(x1, y1, x0, y0, dx, dy);
    const float length = std::sqrt(dx * dx + dy * dy);
    // The second point is out of reach, so no such ellipse exists and nothing is drawn.
    if (range < length) return false;
    const float s = std::sqrt(range * range - length * length) / 2;
    DrawEllipse(true, x0 + dx / 2, y0 + dy / 2, range * dx / length / 2, range * dy / length / 2, dy / length * s,
                -dx / length * s, colour, 1);
    return true;
}
