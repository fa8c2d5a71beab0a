// CSlider: a horizontal slider with values 0 to 99 over the bundle's track
// picture. The owner reads m_nValue; a change by the mouse is sent to the
// parent as WM_COMMAND with the command kept in m_nUserData2.
#pragma once

#include "toolkit/BCButton.h"

class CSlider : public CBCButton {
public:
    // Call after Create: white background, caption at (20, 4), height 20.
    void Setup();
    // New pictures for the value, repainted at once.
    void Refresh();
    void UpdateImages();
    // Sets the value from a client x; more than ten pixels beyond the end of
    // the track changes nothing and sends nothing.
    void SetFromMouse(int x);

    BYTE m_bDragging = 0;
    int m_nValue = 100;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
};
