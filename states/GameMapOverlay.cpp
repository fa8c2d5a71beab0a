// What the game screen draws over the map after the objects: the distance
// tool's cross and circle, and the fading highlights that point the player
// at a place.
#include <algorithm>
#include <iterator>

#include "mapview/GLMapWindow2.h"
#include "states/GameAppState.h"
#include "world/MapDrawing.h"

namespace {

struct SCurvePoint {
    float at, value;
};

// Linear between the points, which need not be in order of age (a short
// lifetime puts its half before the early points); flat beyond the ends.
float Interpolate(std::vector<SCurvePoint> points, float age) {
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    if (age <= points.front().at) return points.front().value;
    for (size_t i = 1; i < points.size(); ++i) {
        const SCurvePoint& a = points[i - 1];
        const SCurvePoint& b = points[i];
        if (age > b.at) continue;
        if (b.at <= a.at) return b.value;
        return a.value + (b.value - a.value) * (age - a.at) / (b.at - a.at);
    }
    return points.back().value;
}

constexpr float kCrossPixels = 30.0f;

}  // namespace

float MapHighlightScale(int age, int lifetime) {
    return Interpolate({{0.0f, 2.6f}, {static_cast<float>(lifetime), 2.0f}}, static_cast<float>(age));
}

float MapHighlightAlpha(int age, int lifetime) {
    const float life = static_cast<float>(lifetime);
    return Interpolate({{0.0f, 0.37f}, {4.0f, 0.29f}, {6.0f, 0.37f}, {life / 2.0f, 0.1f}, {life, 0.0f}},
                       static_cast<float>(age));
}

void CGameAppState::DrawMapOverlay() {
    ++m_nOverlayCalls;
    IMapDrawing* drawing = GetCurrentMapDrawing();
    const float zoom = m_pMapWindow && m_pMapWindow->GetZoom() > 0.0f ? m_pMapWindow->GetZoom() : 1.0f;
    const CDrawColour white{1.0f, 1.0f, 1.0f};

    if (drawing && m_nClickMode == 5 && m_bDistanceDrag) {
        const float half = kCrossPixels / 2.0f / zoom;
        const float x = m_fDistanceStartX, y = m_fDistanceStartY;
        drawing->DrawLine({x - half, y, white, 1.0f}, {x + half, y, white, 1.0f}, 1.0f);
        drawing->DrawLine({x, y - half, white, 1.0f}, {x, y + half, white, 1.0f}, 1.0f);
        const float radius = GetDistanceToolLength();
        if (radius > 0.0f) drawing->DrawCircle(x, y, radius, white, 1.0f, 1.0f);
    }

    // A highlight shrinks a little and fades over its frames, then goes.
    for (SMapHighlight& h : m_Highlights) {
        if (drawing) {
            const float radius = h.size * MapHighlightScale(h.age, h.lifetime) / 2.0f;
            const float alpha = MapHighlightAlpha(h.age, h.lifetime);
            for (int ring = 0; ring < 3; ++ring)
                drawing->DrawCircle(h.x, h.y - 1.0f, radius - ring * 2.0f / zoom, white, alpha, 2.0f);
        }
        ++h.age;
    }
    std::erase_if(m_Highlights, [](const SMapHighlight& h) { return h.age > h.lifetime; });
}
