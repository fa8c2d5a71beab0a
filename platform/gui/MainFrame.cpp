// The main frame and the OS window it fills: size, title, maximise, place on
// the desktop, and the quit requests of the window manager and of signals.
#include <SDL.h>
#include <cairo.h>
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "platform/TextCodec.h"
#include "platform/gui/Compositor.h"
#include "platform/gui/Internal.h"
#include "platform/gui/WindowSystem.h"

namespace qel::gui {

namespace {

// Height of a caption strip that must stay on a display to be taken hold of,
// and how much of its width.
constexpr int kCaptionHeight = 25;
constexpr int kCaptionHold = 64;

volatile std::sig_atomic_t g_quitSignal = 0;

void OnQuitSignal(int) { g_quitSignal = 1; }

void FitMainFrame() {
    GuiState& s = State();
    CWnd* frame = s.mainFrame;
    if (!frame || !frame->m_hWnd) return;
    s.fittingMainFrame = true;
    frame->SetWindowPos(nullptr, 0, 0, s.width, s.height, SWP_NOZORDER);
    s.fittingMainFrame = false;
}

}  // namespace

bool IsMainFrame(const CWnd* wnd) { return wnd && wnd == State().mainFrame && !State().fittingMainFrame; }

CString MissingDisplayReason() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("SDL_VIDEODRIVER") || set("DISPLAY")) return CString();
    return L"DISPLAY is not set";
}

void SetMainFrame(CWnd* frame, CSize minimum) {
    GuiState& s = State();
    s.mainFrame = frame && frame->m_hWnd ? frame : nullptr;
    if (!s.mainFrame) return;
    if (s.window && minimum.cx > 0 && minimum.cy > 0) {
        SDL_SetWindowMinimumSize(s.window, minimum.cx, minimum.cy);
        SDL_SetWindowResizable(s.window, SDL_TRUE);
    }
    // Beneath every other frame: the splash and the dialogs show over it.
    frame->SetWindowPos(&wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CWndTree::Zoomed(frame) = s.window && (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MAXIMIZED);
    FitMainFrame();
    MainFrameTextChanged(frame);
}

CWnd* GetMainFrame() { return State().mainFrame; }

void MainFrameTextChanged(const CWnd* wnd) {
    GuiState& s = State();
    if (!s.window || !wnd || wnd != s.mainFrame) return;
    SDL_SetWindowTitle(s.window, WideToUtf8(wnd->WindowText()).c_str());
}

void ResizeOsWindow(int width, int height) {
    GuiState& s = State();
    if (!s.window || width <= 0 || height <= 0) return;
    int minW = 0, minH = 0;
    SDL_GetWindowMinimumSize(s.window, &minW, &minH);
    width = std::max(width, minW);
    height = std::max(height, minH);
    SDL_SetWindowSize(s.window, width, height);
    // Without a window manager the size is taken as asked; with one, its
    // answer comes back as a size event.
    int w = 0, h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    ApplyOsWindowSize(w, h);
}

void ApplyOsWindowSize(int width, int height) {
    GuiState& s = State();
    if (!s.window || width <= 0 || height <= 0) return;
    if (width != s.width || height != s.height) {
        s.width = width;
        s.height = height;
        if (s.frame) cairo_surface_destroy(s.frame);
        s.frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (s.upload) cairo_region_destroy(s.upload);
        s.upload = cairo_region_create();
        if (s.compositor) s.compositor->Resize(width, height);
        s.backComposed = false;
        if (s.desktop) s.desktop->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
        InvalidateScreen(CRect(0, 0, width, height));
    }
    FitMainFrame();
}

void MaximizeOsWindow(bool maximize) {
    GuiState& s = State();
    CWnd* frame = s.mainFrame;
    if (!s.window || !frame) return;
    if (maximize) SDL_MaximizeWindow(s.window);
    else SDL_RestoreWindow(s.window);
    const bool changed = static_cast<bool>(CWndTree::Zoomed(frame)) != maximize;
    CWndTree::Zoomed(frame) = maximize;
    // The frame hears of the new state even when no size event follows.
    if (changed && frame->m_hWnd) {
        Dispatch(frame, WM_SIZE, maximize ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(s.width, s.height));
        frame->Invalidate();
    }
}

void MinimizeOsWindow() {
    if (SDL_Window* window = State().window) SDL_MinimizeWindow(window);
}

CRect GetOsWindowRect() {
    GuiState& s = State();
    if (!s.window) return {};
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(s.window, &x, &y);
    SDL_GetWindowSize(s.window, &w, &h);
    return CRect(x, y, x + w, y + h);
}

void PlaceOsWindow(const CRect& rect) {
    GuiState& s = State();
    if (!s.window) return;
    ResizeOsWindow(rect.Width(), rect.Height());
    SDL_SetWindowPosition(s.window, rect.left, rect.top);
}

void CenterOsWindow(CSize size) {
    GuiState& s = State();
    if (!s.window) return;
    ResizeOsWindow(size.cx, size.cy);
    const int display = std::max(0, SDL_GetWindowDisplayIndex(s.window));
    SDL_SetWindowPosition(s.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

bool IsCaptionReachable(const CRect& rect) {
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayUsableBounds(i, &b) != 0 && SDL_GetDisplayBounds(i, &b) != 0) continue;
        if (rect.top < b.y || rect.top + kCaptionHeight > b.y + b.h) continue;
        const int across = std::min<int>(rect.right, b.x + b.w) - std::max<int>(rect.left, b.x);
        if (across >= std::min(kCaptionHold, rect.Width())) return true;
    }
    return false;
}

void KeepCaptionOnScreen() {
    GuiState& s = State();
    if (!s.window || (SDL_GetWindowFlags(s.window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN))) return;
    const int display = SDL_GetWindowDisplayIndex(s.window);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) return;
    int top = 0;
    SDL_GetWindowBordersSize(s.window, &top, nullptr, nullptr, nullptr);
    int x = 0, y = 0;
    SDL_GetWindowPosition(s.window, &x, &y);
    // The window manager's title bar (or the frame's own strip) stays below
    // the screen's top edge, where it can be taken hold of again.
    if (y - top < bounds.y) SDL_SetWindowPosition(s.window, x, bounds.y + top);
}

bool SetWindowIconFromPng(const CString& path) { return SetSdlWindowIconFromPng(State().window, path); }

bool SetSdlWindowIconFromPng(SDL_Window* window, const CString& path) {
    if (!window) return false;
    cairo_surface_t* png = cairo_image_surface_create_from_png(WideToUtf8(path).c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return false;
    }
    // Cairo's ARGB32 words are premultiplied; SDL's icon takes plain ones.
    cairo_surface_flush(png);
    const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = icon != nullptr;
    if (icon) {
        const unsigned char* data = cairo_image_surface_get_data(png);
        const int stride = cairo_image_surface_get_stride(png);
        for (int y = 0; y < h; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(data + y * stride);
            auto* to = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(icon->pixels) + y * icon->pitch);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = from[x];
                const uint32_t a = p >> 24;
                auto plain = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
                to[x] = (a << 24) | (plain((p >> 16) & 0xFF) << 16) | (plain((p >> 8) & 0xFF) << 8) | plain(p & 0xFF);
            }
        }
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    cairo_surface_destroy(png);
    return ok;
}

void RouteQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // calls under way go on; the loop sees the flag
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A peer or web server that closes its socket mid-write must not end the
    // program: the write fails with EPIPE and the caller reports it.
    signal(SIGPIPE, SIG_IGN);
}

bool TakeQuitSignal() {
    if (!g_quitSignal) return false;
    g_quitSignal = 0;
    return true;
}

void RequestQuit(bool askFirst) {
    GuiState& s = State();
    CWnd* target = s.mainFrame;
    if (!target && s.desktop) {
        const auto& tops = s.desktop->GetChildren();
        for (auto it = tops.rbegin(); it != tops.rend() && !target; ++it)
            if ((*it)->IsWindowVisible()) target = *it;
    }
    if (!target) {
        // Nothing to close: the loops end.
        s.quit = true;
        return;
    }
    // Modal loops above the target end as cancelled, innermost first; the
    // close follows once the last of them has returned (RunModalLoop).
    bool ending = false;
    for (auto it = s.modal.rbegin(); it != s.modal.rend() && (*it)->window != target; ++it) {
        ending = true;
        if (!(*it)->ended) {
            (*it)->ended = true;
            (*it)->code = IDCANCEL;
        }
    }
    if (ending) {
        s.pendingClose = target->m_hWnd;
        s.pendingCloseAsks = askFirst;
    } else if (askFirst) {
        target->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        target->PostMessage(WM_CLOSE);
    }
}

}  // namespace qel::gui
