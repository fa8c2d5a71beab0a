/*
 * Sizes and paints a framed box and hands its children's commands upwards. Commands arrive in
 * OnCommand, which passes them to one of two virtual methods that send them to the parent window.
 * Painting goes into a back buffer that is copied to the screen in one step at the end.
 */
#include "toolkit/BCBox.h"

#include "toolkit/BackBuffer.h"
#include "toolkit/BitmapWindow.h"
#include "toolkit/MaskedBitmap.h"

void CBCBox::SetRowCount(int rows) {
    CRect client;
    GetClientRect(&client);
    // 21 is the title band of 20 plus the bottom line of 1; 40 is two bands of 20. Three rows of
    // 20 give 81 or 100.
    int height = rows * m_nRowHeight + (m_bBottomBand ? 40 : 21);
    SetWindowPos(nullptr, 0, 0, client.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBCBox::NotifyParent() {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, 8015, 0);
}

void CBCBox::OnChildCommand(UINT id) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, id, 0);
}

BOOL CBCBox::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Ids above 65000 are left to the base class.
    if (code == 0 && id <= 65000) {
        OnChildCommand(id);
        return TRUE;
    }
    if (code == 8 && id == 100) {
        NotifyParent();
        return TRUE;
    }
    return CStatic::OnCommand(wParam, lParam);
}

void CBCBox::OnPaint() {
    RedrawChildrenNow(this);
    CPaintDC paint(this);
    CRect c;
    GetClientRect(&c);
    CMaskedBitmap* back = GetBackBuffer(c.Width(), c.Height());
    CDC dc;
    dc.CreateCompatibleDC(&paint);
    dc.SelectObject(back);
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    dc.FillSolidRect(c, m_crBackground);
    dc.FillSolidRect(CRect(L, T, R, T + 20), m_crFrame);
    // Stripes start at the second row and take every other one: with rows of 20 at y = 40, 80,
    // 120. A row height of 0 would make the loop endless.
    if (m_bStriped && m_nRowHeight > 0) {
        for (int y = T + 20 + m_nRowHeight; y < B - 20; y += 2 * m_nRowHeight)
            dc.FillSolidRect(CRect(L + 2, y, R - 2, y + m_nRowHeight), m_crStripe);
    }
    if (m_bBottomBand) {
        dc.FillSolidRect(CRect(L, B - 20, R, B), m_crFrame);
    } else {
        dc.FillSolidRect(CRect(L + 4, B - 1, R - 4, B), m_crFrame);
        const CPoint bottom[] = {{L + 3, B - 2}, {L + 2, B - 2}, {L + 1, B - 3}, {L + 1, B - 4},
                                 {R - 4, B - 2}, {R - 3, B - 2}, {R - 2, B - 3}, {R - 2, B - 4}};
        for (CPoint p : bottom) dc.SetPixel(p.x, p.y, m_crFrame);
    }
    dc.FillSolidRect(CRect(L, T, L + 1, B - 4), m_crFrame);
    dc.FillSolidRect(CRect(R - 1, T, R, B - 4), m_crFrame);
    const CPoint top[] = {{L, T},     {L, T + 1}, {L, T + 2}, {L + 1, T}, {L + 2, T},
                          {R - 1, T}, {R - 1, T + 1}, {R - 1, T + 2}, {R - 2, T}, {R - 3, T}};
    // Has to follow the frame, whose corner pixels it paints over to round them.
    for (CPoint p : top) dc.SetPixel(p.x, p.y, m_crBackground);
    if (m_bBottomBand) {
        const CPoint cut[] = {{L, B - 1},     {L, B - 2},     {L, B - 3},     {L + 1, B - 1}, {L + 2, B - 1},
                              {R - 1, B - 1}, {R - 1, B - 2}, {R - 1, B - 3}, {R - 2, B - 1}, {R - 3, B - 1}};
        for (CPoint p : cut) dc.SetPixel(p.x, p.y, m_crBackground);
    }
    back->DrawClipped(&paint, 0, 0, c.Width(), c.Height());
}
