// What every popup shares: the two report messages, placement inside the
// screen, the mouse capture that lets the next click elsewhere close the
// popup, and its frame. CPopupWnd is the light pop-up window the menu and the
// text-entry popup are made of; the list popups use the free helpers.
#pragma once

#include "platform/gui/Wnd.h"

class CDC;
class CFont;

// Sent (menu, text entry) or posted (lists) to the owner; wParam is the
// owner's notify id, lParam 0.
inline constexpr UINT WM_POPUP_CHOSEN = 0x1F50;
inline constexpr UINT WM_POPUP_DISMISSED = 0x1F51;

// The timer that watches the pointer (50 ms).
inline constexpr uintptr_t kPopupCaptureTimer = 10;
inline constexpr UINT kPopupCapturePeriod = 50;

// The screen a popup must stay on: the main window's client area.
CSize PopupScreenLimits();
// Holds the capture while the pointer is outside the popup's client area
// (so the next click anywhere comes to it) and lets it go inside.
void TrackPopupCapture(CWnd* popup);
// Starts the capture timer, and has a press look at the pointer first so a
// press that follows the pointer out before the next tick still counts.
void StartPopupCapture(CWnd* popup);
// The frame around a popup's client area: a one-pixel grey line when menus
// are flat, else a raised edge.
void DrawPopupFrame(CDC* dc, const CRect& client, bool flatMenu);

class CPopupWnd : public CWnd {
public:
    ~CPopupWnd() override = default;

    int m_nNotifyId = 0;
    CRect m_rcPlacement;       // screen pixels; left and top are the requested point
    CFont* m_Font = nullptr;   // the message-box font (the GUI font here)
    CWnd* m_pOwner = nullptr;  // receives the report
    bool m_bIsXPOrLater = true;
    bool m_bFlatMenu = true;

protected:
    CPopupWnd(CWnd* owner, int notifyId);
    // For popups told their owner after construction.
    void SetOwner(CWnd* owner, int notifyId);
    // Creates the hidden pop-up window at (x, y), `width` wide, and starts the
    // capture timer.
    BOOL CreatePopupWindow(int x, int y, int width);
    // Gives the popup its height, keeps it on the screen and shows it.
    void ShowWithHeight(int height);
    // Moves m_rcPlacement left of the point at the right edge and above it
    // near the bottom.
    void PlaceOnMonitor();
    // Sends the report to the owner once, then destroys the popup.
    void ReportAndClose(UINT message);
    // Last look at the report before it goes (the text entry takes its text).
    virtual UINT PrepareReport(UINT message) { return message; }
    // A release on the popup itself that chose nothing.
    virtual void OnReleaseInside() { ReportAndClose(WM_POPUP_DISMISSED); }

    void OnTimer(uintptr_t id) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnActivateApp(BOOL active, DWORD threadId) override;
    void OnKillFocus(CWnd* newWnd) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void PostNcDestroy() override { delete this; }

private:
    HWND m_hOwner = nullptr;  // the owner by handle: a report to a closed owner is dropped
    bool m_bReported = false;
};
