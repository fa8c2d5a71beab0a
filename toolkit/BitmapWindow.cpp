/*
 * Paints a single picture over a solid background, with its magenta pixels left out, and offers a
 * helper that repaints a window's children at once.
 */
#include "toolkit/BitmapWindow.h"

#include <vector>

#include "toolkit/MaskedBitmap.h"

void RedrawChildrenNow(CWnd* wnd) {
    // Inside a paint pass the children are painted after their parent anyway;
    // invalidating them there would only start another pass.
    if (CPaintDC::s_paintRegion) return;
    // Handles are collected first because a child's paint code may change the child list; each is
    // looked up again just before use and skipped when the lookup gives null.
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
    dc.FillSolidRect(client, m_crBackground);
    if (!m_pBitmap) return;
    int x = 0, y = 0;
    if (m_bCentered) {
        x = (client.Width() - m_pBitmap->GetWidth()) / 2;
        y = (client.Height() - m_pBitmap->GetHeight()) / 2;
    }
    m_pBitmap->DrawTransparent(&dc, x, y, kMagenta);
}
