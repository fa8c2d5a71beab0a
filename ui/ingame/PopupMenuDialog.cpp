/*
 * Places a popup window, paints its frame and watches the mouse for it. PlaceAt starts the capture
 * timer, whose ticks reach WindowProc and let TrackPopupCapture follow the pointer. A left release
 * that arrives at the dialog ends the capture and goes on to OnReleaseOutsideChoices.
 */
#include "ui/ingame/PopupMenuDialog.h"

#include "platform/gui/DC.h"
#include "toolkit/PopupWnd.h"

void CPopupMenuDialog::PlaceAt(int x, int y, int width, int height) {
    const CSize screen = PopupScreenLimits();
    // With a screen 1100 wide, a window 200 wide asked for at x = 1000 would end at 1200, so it
    // opens at 800 instead.
    if (x + width > screen.cx) x -= width;
    if (y + height > screen.cy - 30) y -= height;
    m_rcPlacement = CRect(x, y, x + width, y + height);
    m_bResizable = false;
    m_bRoundCorners = false;
    MoveWindow(m_rcPlacement, TRUE);
    StartPopupCapture(this);
}

void CPopupMenuDialog::DrawFrame(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(client, RGB(255, 255, 255));
    CBrush grey(RGB(128, 128, 128));
    dc->FrameRect(client, &grey);
}

LRESULT CPopupMenuDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST: return HTCLIENT;  // nothing moves or sizes it
        case WM_TIMER:
            if (wParam == kPopupCaptureTimer) {
                TrackPopupCapture(this);
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            // The mouse is let go before the handler runs, because the default handler ends the
            // dialog.
            if (GetCapture() == this) ReleaseCapture();
            OnReleaseOutsideChoices();
            return 0;
        default: break;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}
