// CBitmapWindow: a child window showing one picture on its background (white
// unless the owner sets another), at its top-left corner or centred; the
// picture's magenta key shows the background. The owner sets the members and
// invalidates.
#pragma once

#include "platform/gui/Controls.h"

class CMaskedBitmap;

class CBitmapWindow : public CStatic {
public:
    // A static window with no text; WS_CHILD is added to the style.
    virtual BOOL CreateBitmapWindow(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    BYTE m_bCentered = 0;
    CMaskedBitmap* m_pBitmap = nullptr;  // not owned
    BYTE m_bRedrawChildren = 0;          // repaint the children at once before painting
    COLORREF m_crBackground = RGB(255, 255, 255);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

// Repaints every child of the window at once, in child order (panels and
// boxes do this first so their children never show stale pixels).
void RedrawChildrenNow(CWnd* wnd);
