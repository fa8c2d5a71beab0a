/*
 * A press records the start point, moves and the release update the current point and notify the
 * target, and DrawItem paints a frame shifted by the horizontal distance between them.
 */
#include "toolkit/BCDragButton.h"

void CBCDragButton::OnLButtonDown(UINT, CPoint point) {
    m_bDragging = 1;
    // Empty means no frame has been drawn in this drag, so DrawItem passes null for the previous
    // one.
    m_rcLastDrag.SetRectEmpty();
    m_nStartX = m_nCurrentX = point.x;
    m_nStartY = m_nCurrentY = point.y;
    Default();
}

void CBCDragButton::OnMouseMove(UINT flags, CPoint point) {
    if (m_bDragging && m_pTarget) {
        m_nCurrentX = point.x;
        m_nCurrentY = point.y;
        Invalidate();
        // SendMessage returns after the target has handled the command, so the points must be
        // stored first.
        m_pTarget->SendMessage(WM_COMMAND, WPARAM(m_nCommand), 0);
    }
    CBCButton::OnMouseMove(flags, point);
}

void CBCDragButton::OnLButtonUp(UINT, CPoint point) {
    m_bDragging = 0;
    if (m_pTarget) {
        m_nCurrentX = point.x;
        m_nCurrentY = point.y;
        m_pTarget->SendMessage(WM_COMMAND, WPARAM(m_nCommand), 0);
    }
    Default();
}

void CBCDragButton::DrawItem(DRAWITEMSTRUCT* dis) {
    if (m_bDragging) {
        CMemDCMine dc(dis->pDC);
        CRect frame;
        GetClientRect(&frame);
        frame.OffsetRect(m_nCurrentX - m_nStartX, 0);
        dc.DrawDragRect(frame, CSize(3, 3), m_rcLastDrag.IsRectEmpty() ? nullptr : &m_rcLastDrag, CSize(3, 3));
        m_rcLastDrag = frame;
    }
    CBCButton::DrawItem(dis);
}
