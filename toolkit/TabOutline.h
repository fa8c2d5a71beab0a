// CTabOutline: the outline of the selected tab over a row of tabs, made of
// five labels: the base line left of the tab, its left edge, its top line,
// its right edge and the base line right of it.
#pragma once

#include "toolkit/BCStatic2.h"

class CTabOutline {
public:
    CTabOutline() = default;
    ~CTabOutline();
    CTabOutline(const CTabOutline&) = delete;
    CTabOutline& operator=(const CTabOutline&) = delete;

    // The tab row runs from left to right x with its top at top y; the tabs
    // are 39 pixels high. Call SetTabPosition right after.
    BOOL Create(int left, int right, int top, CWnd* parent);
    // Outlines the selected tab spanning x from a to b.
    void SetTabPosition(int a, int b);
    void Show();
    void Redraw();

    int m_nLeft = 0, m_nRight = 0, m_nTop = 0;
    CBCStatic2 m_LeftBase, m_LeftEdge, m_Top, m_RightEdge, m_RightBase;

private:
    CBCStatic2* m_pieces[5] = {&m_LeftBase, &m_LeftEdge, &m_Top, &m_RightEdge, &m_RightBase};
};
