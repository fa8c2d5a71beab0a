/*
 * Supplies the rectangle algebra, the system colour table, the system metrics and the double-click
 * time. The rectangle methods read both arguments before they overwrite *this, so a rectangle may
 * be clipped in place, as r.IntersectRect(r, other). Colours and times are constants, while the
 * screen size is read from the window layer at each call.
 */
#include "platform/gui/WinDefs.h"

#include <algorithm>

#include "platform/gui/WindowSystem.h"

bool CRect::IntersectRect(const CRect& a, const CRect& b) {
    // Exclusive edges make touching rectangles disjoint: (0,0,10,10) and (10,0,20,10) give left 10
    // and right 10, which is empty.
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    if (r.IsRectEmpty()) r.SetRectEmpty();
    *this = r;
    return !r.IsRectEmpty();
}

bool CRect::UnionRect(const CRect& a, const CRect& b) {
    // An empty rectangle is dropped with its position: (5,5,5,5) with (10,10,20,20) gives the
    // second, not (5,5,20,20). When both are empty, b is copied unchanged.
    if (a.IsRectEmpty()) *this = b;
    else if (b.IsRectEmpty()) *this = a;
    else *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
    return !IsRectEmpty();
}

COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_SCROLLBAR: return RGB(200, 200, 200);
        case COLOR_BACKGROUND: return RGB(0, 0, 0);
        case COLOR_MENU: return RGB(240, 240, 240);
        case COLOR_WINDOW: return RGB(255, 255, 255);
        case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
        case COLOR_MENUTEXT: return RGB(0, 0, 0);
        case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
        case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
        case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
        case COLOR_BTNFACE: return RGB(240, 240, 240);
        case COLOR_BTNSHADOW: return RGB(160, 160, 160);
        case COLOR_GRAYTEXT: return RGB(109, 109, 109);
        case COLOR_BTNTEXT: return RGB(0, 0, 0);
        case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
        case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
        case COLOR_3DLIGHT: return RGB(227, 227, 227);
        case COLOR_INFOTEXT: return RGB(0, 0, 0);
        case COLOR_INFOBK: return RGB(255, 255, 225);
        // An index without a case gives black, just like a valid black entry.
        default: return RGB(0, 0, 0);
    }
}

int GetSystemMetrics(int index) {
    CSize s = qel::gui::GetScreenSize();
    switch (index) {
        case SM_CXSCREEN: return s.cx;
        case SM_CYSCREEN: return s.cy;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL: return 17;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return 4;
        default: return 0;
    }
}

UINT GetDoubleClickTime() { return 500; }
