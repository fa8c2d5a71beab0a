// A one-colour strip: the divider and edge lines of the spreadsheet and the
// list display. Clicks pass through it to the panel beneath.
#pragma once

#include "platform/gui/Controls.h"

class CPanelRule : public CStatic {
public:
    BOOL CreateRule(const CRect& rect, CWnd* parent, COLORREF colour);
    COLORREF m_crColor = 0;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};
