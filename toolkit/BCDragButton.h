// CBCDragButton: a handle that reports horizontal dragging to a target window
// while the left button is held: WM_COMMAND (m_nCommand, 0) on every move and
// on the release; the target reads the start and current points.
#pragma once

#include "toolkit/BCButton.h"

class CBCDragButton : public CBCButton {
public:
    void DrawItem(DRAWITEMSTRUCT* dis) override;

    BYTE m_bDragging = 0;
    CRect m_rcLastDrag;
    CWnd* m_pTarget = nullptr;
    int m_nCommand = 0;
    int m_nStartX = 0, m_nStartY = 0;
    int m_nCurrentX = 0, m_nCurrentY = 0;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
};
