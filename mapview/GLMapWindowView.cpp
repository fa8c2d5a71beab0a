// The map window's geometry: client pixels, world units and content units
// (world units shifted by the margin), the zoomed projection, scrolling with
// clamping or wrap-around, and the zoom movement.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/FileHelpers.h"
#include "mapview/GLMapWindow2.h"
#include "platform/ProfileIni.h"
#include "toolkit/BCSuperScroll.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {
// Drops the fraction toward zero rather than rounding down: 2.7 gives 2, and -0.5 gives 0, not -1.
int Trunc(float v) { return static_cast<int>(v); }
}  // namespace

// The margin exists just on an axis that does not wrap. Scroll positions count it and world
// coordinates do not, so the conversions below subtract it.
int CGLMapWindow2::GetMarginX() const { return m_pWorld && !m_pWorld->WrapsX() ? kMargin : 0; }

int CGLMapWindow2::GetMarginY() const { return m_pWorld && !m_pWorld->WrapsY() ? kMargin : 0; }

// Half the view in world units plus the scroll position gives the centre in content units; taking
// off the margin makes it a world point. A view 800 wide at zoom 2, scrolled to 100 without a
// margin, has its centre at 200 + 100 = 300.
CPoint CGLMapWindow2::GetViewCentre() const {
    return {Trunc(m_nViewWidth * 0.5f / m_fZoom + m_nScrollX - GetMarginX()),
            Trunc(m_nViewHeight * 0.5f / m_fZoom + m_nScrollY - GetMarginY())};
}

CPoint CGLMapWindow2::ScreenToWorld(int x, int y) const {
    const float w = static_cast<float>(m_nViewWidth), h = static_cast<float>(m_nViewHeight);
    // Measured from the view's centre, this comes to x / zoom + scroll - margin. With a view 800
    // wide, zoom 2, scroll 100 and no margin, pixel 600 gives 200 + 100 + 100 = 400.
    return {Trunc((w / m_fZoom) * 0.5f + m_nScrollX - GetMarginX() + (x - w * 0.5f) / m_fZoom),
            Trunc((h / m_fZoom) * 0.5f + m_nScrollY - GetMarginY() + (y - h * 0.5f) / m_fZoom)};
}

CPoint CGLMapWindow2::ScreenToWorldWrapped(int x, int y) const {
    if (!m_pWorld) return {x, y};
    CPoint p = ScreenToWorld(x, y);
    const int w = WorldWidth(), h = WorldHeight();
    // The result runs from 0 to w with w included, since just values above w are shifted back.
    // Code that turns it into a cell index has to wrap or check it once more.
    if (m_pWorld->WrapsX() && w > 0) {
        while (p.x < 0) p.x += w;
        while (p.x > w) p.x -= w;
    }
    if (m_pWorld->WrapsY() && h > 0) {
        while (p.y < 0) p.y += h;
        while (p.y > h) p.y -= h;
    }
    return p;
}

// Nothing is clamped here, so the rectangle can reach into the margin with negative coordinates.
CRect CGLMapWindow2::GetVisibleWorldRect() const {
    const float hw = (m_nViewWidth / m_fZoom) * 0.5f, hh = (m_nViewHeight / m_fZoom) * 0.5f;
    const float cx = hw + m_nScrollX - GetMarginX(), cy = hh + m_nScrollY - GetMarginY();
    return CRect(Trunc(cx - hw), Trunc(cy - hh), Trunc(cx + hw), Trunc(cy + hh));
}

bool CGLMapWindow2::IsViewPixelAligned() const {
    // The same sums as SetupProjection's, so that the answer is its corner's.
    const float hw = (m_nViewWidth / m_fZoom) * 0.5f, hh = (m_nViewHeight / m_fZoom) * 0.5f;
    const float cx = hw + m_nScrollX - GetMarginX(), cy = hh + m_nScrollY - GetMarginY();
    // Scrolling moves in whole units, but adding the half view and taking it off again in floats
    // can leave a fraction. Simplifying the sums would hide that difference from the answer.
    const float left = cx - hw, top = cy - hh;
    return left == std::floor(left) && top == std::floor(top);
}

// Takes the centre in world units and ignores the current scroll position and zoom; the result is
// not clamped to the map.
CRect CGLMapWindow2::GetViewRectAt(float zoom, int centreX, int centreY) const {
    const float hw = (m_nViewWidth / zoom) / 2, hh = (m_nViewHeight / zoom) / 2;
    return CRect(Trunc(centreX - hw), Trunc(centreY - hh), Trunc(centreX + hw), Trunc(centreY + hh));
}

// The limits are in content units, margin included. A wrapping axis has no edge to keep to, so its
// coordinate passes through unchanged.
CPoint CGLMapWindow2::ClampCentre(float zoom, int x, int y) const {
    const CWorldBuildDesc* settings = Settings();
    if (!settings) return {x, y};
    // One axis: the centre that keeps the view inside [low, content].
    auto clampAxis = [](int c, float view, int content, int low) {
        // A view wider than the room cannot keep to both edges, so it goes to the middle.
        // Otherwise, with content 1000, view 400 and low 0, a centre of 100 becomes 200 and one of
        // 950 becomes 800.
        if (view > content - low) return content / 2;
        float centre = static_cast<float>(c);
        if (centre - view * 0.5f < low) centre = low + view * 0.5f;
        if (centre + view * 0.5f > content) centre = content - view * 0.5f;
        return Trunc(centre);
    };
    CPoint out(x, y);
    if (!settings->m_bWrapX) out.x = clampAxis(x, m_nViewWidth / zoom, m_nContentWidth, m_nLeftScrollLimit);
    if (!settings->m_bWrapY) out.y = clampAxis(y, m_nViewHeight / zoom, m_nContentHeight, 0);
    return out;
}

// Takes a centre in content units and returns a scroll position. Clamping comes first, so the
// corner belongs to a centre the map allows at this zoom.
CPoint CGLMapWindow2::GetTopLeftForCentre(float zoom, int x, int y) const {
    const CPoint c = ClampCentre(zoom, x, y);
    return {Trunc(c.x - (m_nViewWidth / zoom) * 0.5f), Trunc(c.y - (m_nViewHeight / zoom) * 0.5f)};
}

float CGLMapWindow2::GetFitZoom() const {
    // A window of no size still gets a zoom above 0: every conversion divides by it.
    const float w = static_cast<float>(std::max(m_nViewWidth, 1)), h = static_cast<float>(std::max(m_nViewHeight, 1));
    // The smaller ratio lets both axes fit, and the added 1 keeps the divisor above zero for empty
    // content. A window of 800 x 600 over content of 1599 x 599 gives min(0.5, 1) = 0.5.
    return std::min(w / (std::max(m_nContentWidth, 0) + 1.0f), h / (std::max(m_nContentHeight, 0) + 1.0f));
}

void CGLMapWindow2::ScrollBy(int dx, int dy) {
    if (m_hWnd) ReadViewSize();
    const int vw = Trunc(m_nViewWidth / m_fZoom), vh = Trunc(m_nViewHeight / m_fZoom);
    // While the zoom moves the view is never clamped; the last step is.
    const bool settled = m_fZoom == m_fZoomTarget;
    // Returns the part of the step d that this axis allows; both axes share the rules and differ
    // in their limits.
    auto axis = [&](int d, int content, int position, int view, int low, bool wrap, int period) {
        if (content < low + view) {
            // The requested step is dropped when everything fits. Content 600 in a view of 1000 at
            // position 0 moves by -200 when centred; otherwise the position goes back to 0.
            if (!wrap && settled) d = m_bCenterContent ? (content - view) / 2 - position : -position;
        } else if (!wrap) {
            if (settled) {
                // With content 1000, view 400 and position 500, a step of 300 is cut to 100. The
                // low limit is tested last and so wins over the far edge.
                if (position + view + d > content) d = content - position - view;
                if (position + d < low) d = low - position;
            }
        } else {
            if (position + view + d > content) d -= period;
            // Undoes the shift above when it would leave the position below 0. With content and
            // period 1000, view 400 and position 500, a step of 300 first becomes -700 and then
            // 300 again.
            if (position + d < 0) d += period;
        }
        return d;
    };
    dx = axis(dx, m_nContentWidth, m_nScrollX, vw, m_nLeftScrollLimit, m_bWrapX, m_nWrapPeriodX);
    dy = axis(dy, m_nContentHeight, m_nScrollY, vh, 0, m_bWrapY, m_nWrapPeriodY);
    m_nScrollX += dx;
    m_nScrollY += dy;
    // The view's centre stays inside the map on a wrapping axis.
    const int w = WorldWidth(), h = WorldHeight();
    if (m_pWorld && m_pWorld->WrapsX() && w > 0) {
        while (vw / 2 + m_nScrollX < 0) m_nScrollX += w;
        while (vw / 2 + m_nScrollX > w) m_nScrollX -= w;
    }
    if (m_pWorld && m_pWorld->WrapsY() && h > 0) {
        while (vh / 2 + m_nScrollY < 0) m_nScrollY += h;
        while (vh / 2 + m_nScrollY > h) m_nScrollY -= h;
    }
    if (m_pHorizontalScroll) m_pHorizontalScroll->UpdateThumb();
    if (m_pVerticalScroll) m_pVerticalScroll->UpdateThumb();
    if (m_bScrollContents && m_hWnd) ScrollWindow(-dx, -dy);
    if (m_pScrollListener) {
        m_pScrollListener->SubWindowScrolledHorizontally(this);
        m_pScrollListener->SubWindowScrolledVertically(this);
    }
}

// The target becomes a relative step so that ScrollBy applies its limits, moves the scroll bars
// and tells the listener. The margin is added because the clamping works in content units.
void CGLMapWindow2::ScrollTo(int x, int y) {
    const CPoint topLeft = GetTopLeftForCentre(m_fZoom, x + GetMarginX(), y + GetMarginY());
    ScrollBy(topLeft.x - m_nScrollX, topLeft.y - m_nScrollY);
}

void CGLMapWindow2::SetupProjection() {
    glViewport(0, 0, m_nViewWidth, m_nViewHeight);
    const float hw = (m_nViewWidth / m_fZoom) * 0.5f, hh = (m_nViewHeight / m_fZoom) * 0.5f;
    const float cx = hw + m_nScrollX - GetMarginX(), cy = hh + m_nScrollY - GetMarginY();
    LoadViewProjection(cx - hw, cx + hw, cy - hh, cy + hh);
}

void CGLMapWindow2::SetupPixelProjection() {
    glViewport(0, 0, m_nViewWidth, m_nViewHeight);
    LoadViewProjection(0, m_nViewWidth, 0, m_nViewHeight);
}

// Just records where to go; StepZoomAnimation does the moving. The centre is clamped for the zoom
// being approached, not the current one.
void CGLMapWindow2::SetZoomTarget(int x, int y, float zoom) {
    m_fZoomTarget = zoom;
    m_TargetCentre = ClampCentre(zoom, x, y);
}

void CGLMapWindow2::StepZoomAnimation() {
    // Equal zooms mean no movement, and would make s1 - s0 zero in the division below.
    if (m_fZoomStart == m_fZoomTarget) return;
    // The movement runs on the scale 100 / zoom, a tenth further each frame.
    const float s0 = 100.0f / m_fZoomStart, s1 = 100.0f / m_fZoomTarget, sc = 100.0f / m_fZoom;
    // Progress is read back from the current zoom, so no frame counter is kept. From zoom 1 to 0.5
    // the scale runs from 100 to 200, and the first step gives t = 0.1, scale 110 and zoom 0.909.
    float t = (sc - s0) / (s1 - s0) + 0.1f;
    // The tenth step lands on the target itself, whatever rounding left.
    if (t > 1.0f - 1e-4f) t = 1.0f;
    // The exact target value matters: ScrollBy clamps the view again only when the zoom equals its
    // target.
    m_fZoom = t == 1.0f ? m_fZoomTarget : 100.0f / (s0 * (1 - t) + s1 * t);
    float dx = static_cast<float>(m_StartCentre.x - m_TargetCentre.x);
    float dy = static_cast<float>(m_StartCentre.y - m_TargetCentre.y);
    if (const CWorldBuildDesc* settings = Settings())
        settings->GetDelta(static_cast<float>(m_StartCentre.x), static_cast<float>(m_StartCentre.y),
                           static_cast<float>(m_TargetCentre.x), static_cast<float>(m_TargetCentre.y), dx, dy);
    // The centre travels by the same fraction as the scale, and the zoom is set first because
    // ScrollTo works with it.
    ScrollTo(Trunc(m_StartCentre.x - dx * t), Trunc(m_StartCentre.y - dy * t));
}

// Start zoom and centre come from the present view, so a call during a movement carries on from
// where the view is.
void CGLMapWindow2::ZoomToPoint(int x, int y) {
    m_fZoomStart = m_fZoom;
    m_bOverviewActive = false;
    m_StartCentre = GetViewCentre();
    m_bOverviewHover = false;
    const CPoint c = ClampCentre(m_fNormalZoom, x, y);
    SetZoomTarget(c.x, c.y, m_fNormalZoom);
}

void CGLMapWindow2::EnterOverview() {
    m_bOverviewActive = true;
    // Kept for LeaveOverview. A second call while the overview is active replaces it with the
    // centre of that moment.
    m_SavedCentre = GetViewCentre();
    m_fZoomStart = m_fZoom;
    m_bOverviewHover = true;
    m_StartCentre = GetViewCentre();
    const CWorldBuildDesc* settings = Settings();
    const int w = settings ? settings->m_iWorldWidth : WorldWidth();
    const int h = settings ? settings->m_iWorldHeight : WorldHeight();
    SetZoomTarget(Trunc(GetMarginX() + w * 0.5f), Trunc(GetMarginY() + h * 0.5f), GetFitZoom());
}

// Goes back to the saved place at the normal zoom, whatever zoom was in use before the overview.
void CGLMapWindow2::LeaveOverview() { ZoomToPoint(m_SavedCentre.x, m_SavedCentre.y); }

void CGLMapWindow2::SaveZoom(float zoom) {
    m_fNormalZoom = zoom;
    qel::WriteProfileString(L"Zoom", L"NormalZoom", FloatAsString(zoom));
}

void CGLMapWindow2::ShowMapPoint(int x, int y) { ScrollTo(x, y); }

void CGLMapWindow2::CentreOnSelection() {
    if (!m_pWorld) return;
    const CWorldBuildDesc* settings = Settings();
    float mx = 0, my = 0;
    int n = 0;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        if (!poi->IsSelected()) continue;
        float px = 0, py = 0;
        poi->GetPosition(px, py);
        if (++n == 1) {
            mx = px;
            my = py;
            continue;
        }
        // A running mean that steps the short way round a wrapping world.
        float dx = mx - px, dy = my - py;
        if (settings) settings->GetDelta(mx, my, px, py, dx, dy);
        // Points 100, 200 and 600 give a mean of 100, then 150, then 300. With nothing selected n
        // stays 0 and the view does not move.
        mx -= dx / n;
        my -= dy / n;
    }
    if (n > 0) ScrollTo(Trunc(mx), Trunc(my));
}
