// CBCToggleButton: a check box drawn with the bundle's check pictures; it
// keeps exactly one of them in its image list, the one of its state.
#pragma once

#include "toolkit/BCButton.h"

class CBCToggleButton : public CBCButton {
public:
    // Create with the plain style (WS_CHILD | WS_VISIBLE): the toggle inverts
    // the state itself. The height is replaced by m_nHeight.
    BOOL Create(const wchar_t* caption, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    using CBCButton::Create;
    BOOL SetCheck(int state, BOOL repaint) override;

    int m_nHeight = 20;
    int m_nImageX = 0;
    int m_nImageY = 5;

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    void ShowStateImage();
};
