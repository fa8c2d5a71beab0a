// Moving, sizing and maximizing frames: the frames have no system border, so
// the layer does what a window manager would, guided by WM_NCHITTEST.
#include "platform/gui/Internal.h"
#include "platform/gui/WindowSystem.h"
#include "platform/gui/Wnd.h"

namespace qel::gui {

namespace {

struct Tracking {
    HWND frame = nullptr;
    int hit = 0;
    CPoint start;
    CRect startRect;
} g_track;

bool IsFrame(const CWnd* w) { return w && w->m_hWnd && !(w->GetStyle() & WS_CHILD); }

}  // namespace

bool BeginFrameTracking(CWnd* frame, CPoint screen) {
    // The main frame moves with the OS window, by the window manager.
    if (!IsFrame(frame) || frame->IsZoomed() || IsMainFrame(frame)) return false;
    int hit = static_cast<int>(frame->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
    if (hit != HTCAPTION && (hit < HTLEFT || hit > HTBOTTOMRIGHT)) return false;
    g_track = {frame->m_hWnd, hit, screen, CRect()};
    frame->GetWindowRect(&g_track.startRect);
    frame->SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return true;
}

bool TrackFrame(CPoint screen) {
    if (!g_track.frame) return false;
    CWnd* frame = CWnd::FromHandle(g_track.frame);
    if (!frame) {
        g_track = {};
        return false;
    }
    int dx = screen.x - g_track.start.x, dy = screen.y - g_track.start.y;
    CRect r = g_track.startRect;
    if (g_track.hit == HTCAPTION) {
        r.OffsetRect(dx, dy);
        // The caption never leaves the top: it could not be taken hold of again.
        if (r.top < 0) r.OffsetRect(0, -r.top);
        frame->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return true;
    }
    int hit = g_track.hit;
    bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
    bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
    bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
    bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
    if (left) r.left += dx;
    if (right) r.right += dx;
    if (top) r.top += dy;
    if (bottom) r.bottom += dy;
    // A frame is never turned inside out.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    frame->SendMessage(WM_SIZING, static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), reinterpret_cast<LPARAM>(&r));
    frame->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
    return true;
}

bool EndFrameTracking() {
    if (!g_track.frame) return false;
    g_track = {};
    return true;
}

void MaximizeFrame(CWnd* frame, bool maximize) {
    if (IsMainFrame(frame)) {
        MaximizeOsWindow(maximize);
        return;
    }
    if (!IsFrame(frame) || maximize == static_cast<bool>(frame->IsZoomed())) return;
    CRect before;
    frame->GetWindowRect(&before);
    if (maximize) {
        frame->GetWindowRect(&CWndTree::RestoreRect(frame));
        CWndTree::Zoomed(frame) = true;
        CSize screen = GetScreenSize();
        frame->SetWindowPos(nullptr, 0, 0, screen.cx, screen.cy, SWP_NOZORDER);
    } else {
        CWndTree::Zoomed(frame) = false;
        CRect r = CWndTree::RestoreRect(frame);
        frame->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
    }
    // The frame hears of the new state even when its size stayed.
    CRect after;
    if (frame->m_hWnd) frame->GetWindowRect(&after);
    if (frame->m_hWnd && after.Size() == before.Size()) {
        Dispatch(frame, WM_SIZE, maximize ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(after.Width(), after.Height()));
        frame->Invalidate();
    }
}

}  // namespace qel::gui
