// CBitmapWindow: a child window showing one picture on white, at its top-left
// corner or centred. The owner sets the members and invalidates.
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

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

// Repaints every child of the window at once, in child order (panels and
// boxes do this first so their children never show stale pixels).
void RedrawChildrenNow(CWnd* wnd);
