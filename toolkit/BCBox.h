// CBCBox: a framed box with a title band, rounded corners and optionally
// striped rows, behind row-based groups of controls. Its children's commands
// go on to its parent.
#pragma once

#include "platform/gui/Controls.h"

class CBCBox : public CStatic {
public:
    CBCBox() = default;

    // Keeps the width; the height becomes n rows + 21, or n rows + 40 with
    // the bottom band.
    void SetRowCount(int rows);

    virtual void NotifyParent();            // WM_COMMAND 8015 to the parent
    virtual void OnChildCommand(UINT id);   // WM_COMMAND (id, 0) to the parent

    COLORREF m_crBackground = RGB(255, 255, 255);  // body and the cut corners
    COLORREF m_crFrame = RGB(100, 105, 120);       // title band, sides, bottom
    BYTE m_bStriped = 1;
    int m_nRowHeight = 20;
    COLORREF m_crStripe = RGB(230, 230, 230);
    BYTE m_bBottomBand = 0;  // 1: a 20-px band closes the box; 0: a rounded line

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
