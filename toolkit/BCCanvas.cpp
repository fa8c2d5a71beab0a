/*
 * Paints a small chart: a white framed area with a title, then data series, free lines and images,
 * each layer over the one before. The Add methods only store items in lists, and Draw scales the
 * series and renders everything anew at each paint. Adding or clearing items does not request a
 * repaint, so the caller has to.
 */
#include "toolkit/BCCanvas.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/DC.h"
#include "toolkit/BackBuffer.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/SubWindowClass.h"

namespace {

// Truncates toward zero; values beyond any window (or not numbers) are held
// inside a range the line drawing can take.
int Coordinate(double v) {
    // Must come before the clamp, which lets a NaN through, and converting that to int is
    // undefined.
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6));
}

}  // namespace

CBCCanvas::CBCCanvas() { m_classStyle = kGeneralSubWindowClassStyle; }

CBCCanvas::~CBCCanvas() {
    Clear();
    DestroyWindow();
}

BOOL CBCCanvas::CreateCanvas(const CRect& rect, CWnd* parent) {
    BOOL ok = Create(kGeneralSubWindowClass, L"", WS_CHILD | WS_VISIBLE, rect, parent, kGeneralSubWindowId);
    if (ok) {
        SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER);
        ModifyStyle(0, WS_VISIBLE);
    }
    return ok;
}

void CBCCanvas::AddImage(CMaskedBitmap* bitmap, int x, int y) {
    auto item = std::make_unique<CChartImage>();
    item->m_pBitmap = bitmap;
    item->m_x = x;
    item->m_y = y;
    m_images.push_back(std::move(item));
}

void CBCCanvas::AddLine(COLORREF colour, int x1, int y1, int x2, int y2) {
    auto item = std::make_unique<CChartLineB>();
    item->m_crColor = colour;
    item->m_x1 = x1;
    item->m_y1 = y1;
    item->m_x2 = x2;
    item->m_y2 = y2;
    m_lines.push_back(std::move(item));
}

void CBCCanvas::AddSeries(COLORREF colour, int count, const float* values) {
    auto item = std::make_unique<CChartLine>();
    item->m_crColor = colour;
    if (values && count > 0) {
        item->m_nCount = count;
        // The values are copied, so the caller's array may go away. m_nCount matches the copy's
        // size, which Draw relies on when indexing.
        item->m_values.assign(values, values + count);
    }
    m_series.push_back(std::move(item));
}

void CBCCanvas::Clear() {
    m_images.clear();
    m_lines.clear();
    m_series.clear();
}

void CBCCanvas::OnPaint() {
    CPaintDC paint(this);
    CRect c;
    GetClientRect(&c);
    const int W = c.Width(), H = c.Height();
    CMaskedBitmap* back = GetBackBuffer(W, H);
    CDC dc;
    dc.CreateCompatibleDC(&paint);
    dc.SelectObject(back);
    Draw(dc, W, H);
    back->DrawClipped(&paint, 0, 0, W, H);
}

void CBCCanvas::Draw(CDC& dc, int W, int H) const {
    const CRect c(0, 0, W, H);
    dc.FillSolidRect(c, RGB(255, 255, 255));
    CBrush frame(RGB(220, 220, 220));
    dc.FrameRect(c, &frame);
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    CRect title(10, 10, 10, 10);
    dc.DrawText(m_strTitle, &title, DT_LEFT | DT_TOP | DT_NOCLIP | DT_SINGLELINE);

    // Both scales start at 1, so the divisions below never meet zero, and values under 1 are not
    // blown up to full height.
    double xmax = 1.0, ymax = 1.0;
    for (const auto& s : m_series) {
        // The largest index, not the count, spans the width: 5 values in 300 pixels give xmax 4,
        // so value 2 falls at x = 150 and the last one at 300.
        if (s->m_nCount > xmax) xmax = s->m_nCount - 1;
        for (float v : s->m_values) ymax = std::max<double>(ymax, v);
    }
    // Series charts are 200 pixels high: their base line is fixed there.
    auto yOf = [&](float v) { return Coordinate(200.0 - (H - 1) * static_cast<double>(v) / ymax); };
    for (const auto& s : m_series) {
        // An empty series has no first value to start the line from.
        if (s->m_nCount <= 0) continue;
        CPen pen(PS_SOLID, 2, s->m_crColor);
        dc.SelectObject(&pen);
        dc.MoveTo(0, yOf(s->m_values[0]));
        for (int i = 0; i < s->m_nCount; ++i) dc.LineTo(Coordinate(i * W / xmax), yOf(s->m_values[i]));
    }
    for (const auto& l : m_lines) {
        CPen pen(PS_SOLID, 2, l->m_crColor);
        dc.SelectObject(&pen);
        dc.MoveTo(l->m_x1, l->m_y1);
        dc.LineTo(l->m_x2, l->m_y2);
    }
    for (const auto& img : m_images)
        if (img->m_pBitmap) img->m_pBitmap->DrawTransparent(&dc, img->m_x, img->m_y, kMagenta);
}
