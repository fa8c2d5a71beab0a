/*
 * Builds a panel from four one-pixel edge lines and a list area, and places them anew through
 * Layout when the size changes.
 */
#include "toolkit/BCListDisplay.h"

namespace {
constexpr COLORREF kEdgeColour = 0xC8C8C8;
}

CBCListDisplay::~CBCListDisplay() { Clear(); }

BOOL CBCListDisplay::CreateListDisplay(int left, int top, int right, int bottom, int h, CWnd* parent) {
    BOOL ok = CGeneralSubWindow2::Create(CRect(left, top, right, bottom), parent);
    if (!ok) return FALSE;
    m_nHeaderHeight = h;
    const int W = right - left, H = bottom - top;
    CreateRule(m_TopLine, CRect(0, 0, W, 1), this, kEdgeColour);
    CreateRule(m_BottomLine, CRect(0, H - 1, W, H), this, kEdgeColour);
    CreateRule(m_LeftLine, CRect(0, 0, 1, H), this, kEdgeColour);
    CreateRule(m_RightLine, CRect(W - 1, 0, W, H), this, kEdgeColour);
    m_ListArea.Create(CRect(1, h + 1, W - 2, H - 2), this);
    return ok;
}

void CBCListDisplay::OnSize(UINT type, int cx, int cy) { Layout(type, cx, cy); }

void CBCListDisplay::Layout(UINT, int width, int height) {
    // A size message can arrive while the window is still being created, before the edge lines
    // exist.
    if (!m_TopLine.m_hWnd) return;
    m_TopLine.MoveWindow(0, 0, width, 1);
    m_BottomLine.MoveWindow(0, height - 1, width, 1);
    m_LeftLine.MoveWindow(0, 0, 1, height);
    m_RightLine.MoveWindow(width - 1, 0, 1, height);
    // With width 200, height 100 and a header of 20 the area sits at (1, 21), 198 by 78, just
    // inside the lines.
    if (m_ListArea.m_hWnd) m_ListArea.MoveWindow(1, m_nHeaderHeight + 1, width - 2, height - m_nHeaderHeight - 2);
}

void CBCListDisplay::Clear() {
    if (m_ListArea.m_hWnd) m_ListArea.SetContentSize(0, 0);
    m_ItemList.clear();
}
