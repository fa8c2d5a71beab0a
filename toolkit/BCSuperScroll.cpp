/*
 * Maps the target's visible span onto the bar and mouse positions back onto the content. ReadAxis
 * gathers the figures for the bar's direction; UpdateThumb, a press and a drag do nothing when it
 * returns false. UpdateThumb turns the figures into pixels for DrawPass, while the mouse handlers
 * only call ScrollBy and leave the thumb as it is until UpdateThumb runs again.
 */
#include "toolkit/BCSuperScroll.h"

#include <cmath>
#include <algorithm>

#include "toolkit/MaskedBitmap.h"
#include "toolkit/ToolkitPictures.h"

namespace {

struct Tiles {
    const wchar_t *startCap, *endCap, *piece80, *piece20, *piece8, *piece2;
};
constexpr Tiles kVerticalTiles{L"Data\\Images\\ScrollbarTopEdge.png",     L"Data\\Images\\ScrollbarBottomEdge.png",
                               L"Data\\Images\\ScrollbarTopBottom80.png", L"Data\\Images\\ScrollbarTopBottom20.png",
                               L"Data\\Images\\ScrollbarTopBottom8.png",  L"Data\\Images\\ScrollbarTopBottom2.png"};
constexpr Tiles kHorizontalTiles{L"Data\\Images\\ScrollbarLeftEdge.png",   L"Data\\Images\\ScrollbarRightEdge.png",
                                 L"Data\\Images\\ScrollbarLeftRight80.png", L"Data\\Images\\ScrollbarLeftRight20.png",
                                 L"Data\\Images\\ScrollbarLeftRight8.png",  L"Data\\Images\\ScrollbarLeftRight2.png"};

}  // namespace

bool CBCSuperScroll::ReadAxis(Axis& a) const {
    if (!m_pTarget) return false;
    CRect client;
    GetClientRect(&client);
    const bool vertical = m_nOrientation != kHorizontal;
    a.position = float(vertical ? m_pTarget->GetScrollY() : m_pTarget->GetScrollX());
    a.content = float(vertical ? m_pTarget->GetContentHeight() : m_pTarget->GetContentWidth());
    a.view = float(vertical ? m_pTarget->GetViewHeight() : m_pTarget->GetViewWidth());
    a.zoom = m_pTarget->GetZoom();
    a.length = vertical ? client.Height() : client.Width();
    a.wraps = vertical ? m_pTarget->WrapsY() : m_pTarget->WrapsX();
    // An empty content or a zoom of 0 would divide by zero.
    return a.content > 0 && std::isfinite(a.zoom) && a.zoom > 0 && a.length > 0;
}

void CBCSuperScroll::UpdateThumb() {
    Axis a;
    if (!ReadAxis(a)) return;
    const float H = float(a.length);
    const float s = a.position / a.content * H;
    // Dividing by the zoom gives the view in content units: with content 1000, view 200, zoom 2,
    // position 250 and a bar of 400, s is 100 and l is 40.
    float l = (a.view / a.zoom) / a.content * H;
    if (l < 20.0f) l = 20.0f;
    const float e = s + l;
    // The stored ends start at 0 and a thumb is at least 20 long, so the first call never stops
    // here.
    if (int(s) == m_nLastThumbStart && int(e) == m_nLastThumbEnd) return;
    m_nLastThumbStart = int(s);
    m_nLastThumbEnd = int(e);
    ClearImages();
    DrawPass(int(s), int(e), a.length);
    // A thumb running past the end continues at the start: on a bar of 400, 360 to 440 is drawn
    // again as -40 to 40. One well inside the bar falls below 0 and is dropped.
    if (a.wraps) DrawPass(int(s - H), int(e - H), a.length);
}

void CBCSuperScroll::DrawPass(int t, int u, int length) {
    if (t < 1) t = 0;
    if (u < 0 || t > length) return;
    if (u > length) u = length;
    const bool vertical = m_nOrientation != kHorizontal;
    const Tiles& tiles = vertical ? kVerticalTiles : kHorizontalTiles;
    auto place = [&](const wchar_t* name, int at) {
        if (CMaskedBitmap* bmp = ToolkitPicture(name))
            AddImage(bmp, vertical ? 0 : at, vertical ? at : 0, kMagenta, FALSE);
    };
    place(tiles.startCap, t);
    // Large tiles first, smaller ones for the remainder: from 100 to 180 this places three of 20,
    // two of 8 and one of 2, filling 102 to 180.
    int i = t + 2;
    for (; i + 80 < u; i += 80) place(tiles.piece80, i);
    for (; i + 20 < u; i += 20) place(tiles.piece20, i);
    for (; i + 8 < u; i += 8) place(tiles.piece8, i);
    for (; i < u; i += 2) place(tiles.piece2, i);
    place(tiles.endCap, u);
}

// Needs m_pTarget; its callers get here only after ReadAxis succeeded.
void CBCSuperScroll::ScrollAlong(int delta) {
    if (m_nOrientation == kHorizontal) m_pTarget->ScrollBy(delta, 0);
    else m_pTarget->ScrollBy(0, delta);
}

void CBCSuperScroll::OnLButtonDown(UINT, CPoint point) {
    Axis a;
    if (ReadAxis(a)) {
        const int mouse = m_nOrientation == kHorizontal ? point.x : point.y;
        const float f = a.position / a.content;
        const float t = (a.view / a.zoom) / a.content;
        const float o = float(mouse) / float(a.length);
        auto startDrag = [&] {
            m_bDragging = 1;
            m_nLastCoord = mouse;
        };
        const int halfBack = int(a.view * -0.5f / a.zoom), halfForward = int(a.view * 0.5f / a.zoom);
        if (f <= o && o <= f + t) {
            startDrag();
        } else if (a.wraps) {
            // Adding 1 tests the part of the thumb beyond the seam: with f 0.9 and t 0.2, a press
            // at 0.05 counts as 1.05 and hits.
            if (f <= o + 1 && o + 1 <= f + t) {
                startDrag();
            } else {
                // Distances to the thumb's start and end, direct and across the seam; the nearer
                // one decides the direction. With f 0.1, t 0.1 and o 0.95 the start is 0.15 away,
                // so it scrolls back.
                const float d1 = std::min(std::fabs(f - o), std::fabs(f + 1 - o));
                const float d2 = std::min(std::fabs(o - (f + t)), std::fabs(o + 1 - (f + t)));
                ScrollAlong(d2 > d1 ? halfBack : halfForward);
            }
        } else if (o < f) {
            ScrollAlong(halfBack);
        } else if (o > f + t) {
            ScrollAlong(halfForward);
        }
    }
    Default();
}

void CBCSuperScroll::OnMouseMove(UINT flags, CPoint point) {
    Axis a;
    if (m_bDragging && ReadAxis(a)) {
        const int mouse = m_nOrientation == kHorizontal ? point.x : point.y;
        const int delta = mouse - m_nLastCoord;
        m_nLastCoord = mouse;
        // Four pixels on a bar of 400 with content 1000 scroll by 10; the 64-bit product keeps
        // large contents from overflowing.
        ScrollAlong(int(static_cast<long long>(delta) * static_cast<long long>(a.content) / a.length));
    }
    CBCButton::OnMouseMove(flags, point);
}

void CBCSuperScroll::OnLButtonUp(UINT, CPoint point) {
    if (m_bDragging && m_pTarget) {
        m_bDragging = 0;
        if (m_nOrientation != kHorizontal) {
            m_pTarget->ScrollBy(0, point.y - m_nLastCoord);
            m_nLastCoord = point.y;
        }
    }
    Default();
}
