#include "toolkit/BitmapWindow.h"

#include <vector>

#include "toolkit/MaskedBitmap.h"

void RedrawChildrenNow(CWnd* wnd) {
    // Inside a paint pass the children are painted after their parent anyway;
    // invalidating them there would only start another pass.
    if (CPaintDC::s_paintRegion) return;
    std::vector<HWND> kids;
    for (CWnd* c : wnd->GetChildren()) kids.push_back(c->m_hWnd);
    for (HWND h : kids)
        if (CWnd* c = CWnd::FromHandle(h)) c->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CBitmapWindow::CreateBitmapWindow(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CStatic::Create(L"", style | WS_CHILD, rect, parent, id);
}

void CBitmapWindow::OnPaint() {
    if (m_bRedrawChildren) RedrawChildrenNow(this);
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const COLORREF white = RGB(255, 255, 255);
    if (!m_pBitmap) {
        dc.FillSolidRect(client, white);
        return;
    }
    int w = client.Width(), h = client.Height();
    int bw = m_pBitmap->GetWidth(), bh = m_pBitmap->GetHeight();
    int x = 0, y = 0;
    if (m_bCentered) {
        x = (w - bw) / 2;
        y = (h - bh) / 2;
    }
    m_pBitmap->Draw(&dc, x, y);
    if (x > 0) dc.FillSolidRect(CRect(0, 0, x, h), white);
    if (y > 0) dc.FillSolidRect(CRect(0, 0, w, y), white);
    dc.FillSolidRect(CRect(x + bw, y, w, y + bh), white);
    dc.FillSolidRect(CRect(0, y + bh, w, h), white);
}
