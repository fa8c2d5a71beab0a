// CPopupMenuDialog: a modal dialog that behaves like a popup menu: no caption
// or border skin, placed at a screen point and kept on the screen, holding the
// mouse while the pointer is outside it so that a click anywhere else closes
// it with OK and no choice. The attack-type, unit-orders and idle-units
// pickers are made of it.
#pragma once

#include "toolkit/CustomDialog.h"

class CPopupMenuDialog : public CCustomDialog {
public:
    explicit CPopupMenuDialog(CWnd* parent = nullptr) : CCustomDialog(134, parent) {}

    // The window at (x, y), width x height; left of the point when it would
    // leave the screen at the right, above it when it would come within 30
    // pixels of the bottom. Starts the capture timer.
    void PlaceAt(int x, int y, int width, int height);
    // Where PlaceAt put the window (screen pixels).
    const CRect& GetPlacement() const { return m_rcPlacement; }
    void DrawFrame(CDC* dc) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A release that reached the dialog itself: a click outside while it held
    // the mouse, or on its background. Closes with OK and the result unchanged.
    virtual void OnReleaseOutsideChoices() { EndDialog(IDOK); }

private:
    CRect m_rcPlacement;
};
