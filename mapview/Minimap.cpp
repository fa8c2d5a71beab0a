/*
 * Paints a small picture of the world and runs the child window that shows it with the main view's
 * outline on top. DrawMinimapBitmap fills the picture from the world alone and touches no window;
 * CMinimap copies it on each paint and adds the outlines worked out from the last SetView. SetView
 * only stores numbers, so Refresh has to follow it for a move to show. Pointer input runs the
 * other way, from a pixel back to a map position for the map window. The layout (longer side 100
 * pixels, shorter side centred) is computed separately in DrawMinimapBitmap, ScrollMapTo and
 * GetViewOutlines, so a change to one must be made in all three.
 */
#include "mapview/Minimap.h"

#include <algorithm>

#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "mapview/GLMapWindow2.h"
#include "toolkit/BackBuffer.h"
#include "toolkit/MaskedBitmap.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

constexpr int kArea = 100;
constexpr int kPicture = 104;

// Elevation is tested first, so a point at 7 or below is blue whatever its land type. A missing
// type map or a cell outside it counts as type 0, which gives CLR_INVALID.
COLORREF TerrainColour(CWorldDesc& world, int x, int y) {
    const CByteMap* elevation = world.GetTerrainMap();
    if (!elevation || elevation->Sample(x, y) <= 7) return RGB(15, 65, 155);
    const CByteMap* types = world.GetLandTypeMap();
    // The type map has one cell for each 4 x 4 block of world cells: x 10 reads column 2.
    const int cx = x / 4, cy = y / 4;
    const int type = types && cx < types->GetWidth() && cy < types->GetHeight() ? types->GetCell(cx, cy) : 0;
    switch (type) {
        case 3: return RGB(180, 180, 180);
        case 4: return RGB(210, 190, 160);
        case 5: return RGB(60, 200, 40);
        case 6: return RGB(60, 160, 40);
        case 9: return RGB(120, 120, 120);
        case 11: return RGB(40, 60, 30);
        default: return CLR_INVALID;  // the background stays
    }
}

}  // namespace

void DrawMinimapBitmap(CWorldDesc& world, CMaskedBitmap& picture) {
    const CWorldBuildDesc* settings = world.GetSettings();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&picture);
    // This grey remains in the strips beside a world that isn't square and wherever TerrainColour
    // returns CLR_INVALID.
    dc.FillSolidRect(CRect(0, 0, kPicture, kPicture), RGB(70, 70, 70));
    // The black frame covers pixels 0 to 101, which leaves the 100 x 100 map area starting at (1,
    // 1).
    dc.Draw3dRect(CRect(0, 0, 102, 102), 0, 0);
    dc.FillSolidRect(CRect(102, 2, 104, 104), RGB(130, 130, 130));
    dc.FillSolidRect(CRect(2, 102, 104, 104), RGB(130, 130, 130));
    dc.FillSolidRect(CRect(0, 102, 2, 104), RGB(170, 170, 170));
    dc.FillSolidRect(CRect(102, 0, 104, 2), RGB(170, 170, 170));
    // Without settings both sizes are 0 and only the frame is drawn; the block below can therefore
    // use settings unchecked.
    const int width = settings ? settings->m_iWorldWidth : 0, height = settings ? settings->m_iWorldHeight : 0;
    const int m = std::max(width, height);
    if (m > 0) {
        const float s = static_cast<float>(m) / kArea;
        // Margins that centre the shorter side. A 400 x 200 world has s = 4, mx = 0, my = 25 and
        // an area of 100 x 50 pixels.
        const int mx = static_cast<int>((m - width) * 100.0f / m * 0.5f);
        const int my = static_cast<int>((m - height) * 100.0f / m * 0.5f);
        const int areaWidth = static_cast<int>(width * 100.0f / m), areaHeight = static_cast<int>(height * 100.0f / m);
        // The authoritative world (the map editor's) shows everything, as its
        // map does: no player's sight ever fills its known map.
        const bool revealed =
            world.IsServerWorld() || settings->m_iVisibilityMode == 1 || settings->m_iVisibilityMode == 2;
        const CBoolMap& known = world.GetShownAreaMap();
        for (int px = mx; px < mx + areaWidth; ++px) {
            for (int py = my; py < my + areaHeight; ++py) {
                // Each pixel samples one world point, not an average. In the 400 x 200 world pixel
                // (10, 30) reads (40, 20).
                const int x = static_cast<int>((px - mx) * s), y = static_cast<int>((py - my) * s);
                if (revealed || known.IsSet(x, y)) {
                    const COLORREF colour = TerrainColour(world, x, y);
                    if (colour != CLR_INVALID) dc.SetPixelV(px + 1, py + 1, colour);
                } else {
                    dc.SetPixelV(px + 1, py + 1, 0);
                }
            }
        }
        // Cities: a diamond in the owner's colour, edged in white.
        static constexpr int kDiamond[5][5] = {
            {0, 0, 2, 0, 0}, {0, 2, 1, 2, 0}, {2, 1, 1, 1, 2}, {0, 2, 1, 2, 0}, {0, 0, 2, 0, 0}};
        for (IWorldPoi* object : world.GetAllObjects()) {
            if (object->GetKind() != enumPoiCity) continue;
            float x = 0, y = 0;
            object->GetPosition(x, y);
            // The reverse of the sampling above, plus the frame's pixel: in a 400 x 200 world a
            // city at (200, 100) lands on (51, 51).
            const int cx = static_cast<int>(x / s + mx + 1), cy = static_cast<int>(y / s + my + 1);
            COLORREF colour = RGB(0, 0, 255);
            if (world.IsServerWorld() || object->GetOwner() == 0) colour = RGB(100, 100, 100);
            else if (object->IsOwnedByViewer()) colour = RGB(255, 0, 0);
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int kind = kDiamond[dy + 2][dx + 2];
                    const int px = cx + dx, py = cy + dy;
                    // A diamond near the edge may cover the black frame, but not the two-pixel
                    // border beyond it.
                    if (kind == 0 || px < 0 || px > 101 || py < 0 || py > 101) continue;
                    dc.SetPixelV(px, py, kind == 1 ? colour : RGB(255, 255, 255));
                }
            }
        }
    }
    dc.SelectObject(old);
    dc.DeleteDC();
}

BOOL CMinimap::Create(const CRect& rect, CWnd* parent) {
    const BOOL ok = CWnd::Create(L"GeneralSubWindow", L"", WS_CHILD | WS_VISIBLE, rect, parent, kControlId);
    // Any picture set before this call is dropped, so it has to be set after the window is
    // created.
    m_fDrawnCentreX = m_fDrawnCentreY = 0;
    m_pPicture = nullptr;
    return ok;
}

void CMinimap::SetView(int worldWidth, int worldHeight, bool wrapX, bool wrapY, float centreX, float centreY,
                       float viewWidth, float viewHeight) {
    m_fWorldWidth = static_cast<float>(worldWidth);
    m_fWorldHeight = static_cast<float>(worldHeight);
    m_bWrapX = wrapX;
    m_bWrapY = wrapY;
    m_fCentreX = centreX;
    m_fCentreY = centreY;
    m_fViewWidth = viewWidth;
    m_fViewHeight = viewHeight;
}

void CMinimap::Refresh(bool force) {
    // Only the centre is compared: a new view size or a redrawn picture needs force to be
    // repainted from here.
    if (force || m_fCentreX != m_fDrawnCentreX || m_fCentreY != m_fDrawnCentreY) {
        // RDW_UPDATENOW paints before the call returns, so the outline matches the view just
        // stored.
        if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        m_fDrawnCentreX = m_fCentreX;
        m_fDrawnCentreY = m_fCentreY;
    }
}

// Undoes the centring and scaling. With 400 x 200 content, my is 25 and sy 0.5, so y = 50 gives
// 200 * (25 / 0.5 / 100) = 100, the middle. A point off the map area gives a position outside the
// content, which is passed on unclamped.
void CMinimap::ScrollMapTo(int x, int y) {
    if (!m_pMapWindow) return;
    const int w = m_pMapWindow->GetContentWidth(), h = m_pMapWindow->GetContentHeight();
    if (w <= 0 || h <= 0) return;
    int mx = 0, my = 0;
    float sx = 1, sy = 1;
    if (h < w) {
        my = (100 - h * 100 / w) / 2;
        sy = static_cast<float>(h) / w;
    }
    if (h > w) {
        mx = (100 - w * 100 / h) / 2;
        sx = static_cast<float>(w) / h;
    }
    m_pMapWindow->ScrollTo(static_cast<int>(w * ((x - mx) / sx / 100)), static_cast<int>(h * ((y - my) / sy / 100)));
}

// Fills out with the view's rectangles in map-area pixels, without the frame's offset, and returns
// how many. Centre and view size are fractions of the world. Wrapping on both axes tries 3 x 3
// copies, hence room for nine.
int CMinimap::GetViewOutlines(CRect out[9]) const {
    if (!(m_fViewWidth > 0 && m_fViewHeight > 0) || m_fWorldWidth <= 0 || m_fWorldHeight <= 0) return 0;
    const float a = std::min(m_fWorldWidth / m_fWorldHeight, 1.0f), b = std::min(m_fWorldHeight / m_fWorldWidth, 1.0f);
    const int x0 = static_cast<int>(50 * (1 - a)), x1 = static_cast<int>(100 - 50 * (1 - a));
    const int y0 = static_cast<int>(50 * (1 - b)), y1 = static_cast<int>(100 - 50 * (1 - b));
    const int w = x1 - x0, h = y1 - y0;
    const int hw = static_cast<int>(50 * m_fViewWidth), hh = static_cast<int>(50 * m_fViewHeight);
    // In a 400 x 200 world, a view 0.2 wide centred at 0.05 runs from -5 to 15. With wrapX the
    // copy one width on runs from 95 to 115, so clipping leaves two outlines, 0 to 15 and 95 to
    // 100.
    const int left = static_cast<int>(a * (100 * m_fCentreX - hw) + x0);
    const int right = static_cast<int>(a * (100 * m_fCentreX + hw) + x0);
    const int top = static_cast<int>(b * (100 * m_fCentreY - hh) + y0);
    const int bottom = static_cast<int>(b * (100 * m_fCentreY + hh) + y0);
    int n = 0;
    const int copiesX = m_bWrapX ? 1 : 0, copiesY = m_bWrapY ? 1 : 0;
    for (int i = -copiesX; i <= copiesX; ++i) {
        for (int j = -copiesY; j <= copiesY; ++j) {
            CRect r(left + i * w, top + j * h, right + i * w, bottom + j * h);
            // A copy counts only if, on both axes, at least one of its edges lies strictly inside
            // the area. One that spans the whole width exactly has none there and is left out.
            const bool acrossX = (x0 < r.left && r.left < x1) || (x0 < r.right && r.right < x1);
            const bool acrossY = (y0 < r.top && r.top < y1) || (y0 < r.bottom && r.bottom < y1);
            if (!acrossX || !acrossY) continue;
            r.left = std::max(r.left, x0);
            r.right = std::min(r.right, x1);
            r.top = std::max(r.top, y0);
            r.bottom = std::min(r.bottom, y1);
            out[n++] = r;
        }
    }
    return n;
}

void CMinimap::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // At least the picture's size, so that the picture fits even when the client area is smaller.
    CMaskedBitmap* back = GetBackBuffer(std::max(client.Width(), kPicture), std::max(client.Height(), kPicture));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(back);
    if (m_pPicture) m_pPicture->Draw(&dc, 0, 0);
    CRect outlines[9];
    const int n = GetViewOutlines(outlines);
    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* oldPen = dc.SelectObject(&white);
    for (int i = 0; i < n; ++i) {
        const CRect& r = outlines[i];
        // The map area starts a pixel in, inside the picture's frame.
        dc.MoveTo(r.left + 1, r.top + 1);
        dc.LineTo(r.right + 1, r.top + 1);
        dc.LineTo(r.right + 1, r.bottom + 1);
        dc.LineTo(r.left + 1, r.bottom + 1);
        // LineTo leaves out its end pixel, but the first line already drew this corner, so the
        // outline closes.
        dc.LineTo(r.left + 1, r.top + 1);
    }
    // The pen must leave the DC before it is destroyed, and the bitmap too, since it can be
    // selected into only one DC at a time, before it is copied to the window.
    dc.SelectObject(oldPen);
    dc.SelectObject(old);
    dc.DeleteDC();
    back->DrawClipped(&paint, 0, 0, client.Width(), client.Height());
}

void CMinimap::OnLButtonDown(UINT, CPoint point) {
    m_bDragging = true;
    ScrollMapTo(point.x, point.y);
}

void CMinimap::OnLButtonUp(UINT, CPoint point) {
    m_bDragging = false;
    ScrollMapTo(point.x, point.y);
}

void CMinimap::OnMouseMove(UINT, CPoint point) {
    // Moves scroll the map only between a press and a release; both of those scroll by themselves,
    // so a plain click works without a move.
    if (m_bDragging) ScrollMapTo(point.x, point.y);
}
