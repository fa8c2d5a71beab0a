/*
 * Fills the client area with the stored colour, which CreateRule sets before the window exists.
 */
#include "ui/toolkit/PanelRule.h"

BOOL CPanelRule::CreateRule(const CRect& rect, CWnd* parent, COLORREF colour) {
    m_crColor = colour;
    return Create(L"", WS_CHILD | WS_VISIBLE, rect, parent);
}

void CPanelRule::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(r, m_crColor);
}
