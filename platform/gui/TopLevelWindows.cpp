// Frames with OS windows of their own: the OS side of each frame follows the
// tree (place, size, visibility, title), and each window shows the pixels of
// its frame's subtree from a software surface.
#include "platform/gui/TopLevelWindows.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>

#include "platform/TextCodec.h"
#include "platform/gui/Internal.h"
#include "platform/gui/SdlSysWm.h"
#include "platform/gui/Wnd.h"

namespace qel::gui {

struct OsFrame {
    SDL_Window* window = nullptr;
    cairo_surface_t* surface = nullptr;  // the frame's pixels, frame-relative
    CRect placed;                        // what the OS window was last given
    bool urgent = false;
    bool iconic = false;
};

namespace {

OsFrame* FrameOf(const CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd) return nullptr;
    auto& frames = State().osFrames;
    auto it = frames.find(wnd->m_hWnd);
    return it == frames.end() ? nullptr : it->second;
}

bool WantsOsWindow(const CWnd* wnd) {
    return DesktopMode() && wnd->GetParent() == State().desktop && (wnd->GetStyle() & WS_CAPTION) == WS_CAPTION &&
           !(wnd->GetExStyle() & WS_EX_TOOLWINDOW);
}

void FitSurface(OsFrame& f, int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (f.surface && cairo_image_surface_get_width(f.surface) == width &&
        cairo_image_surface_get_height(f.surface) == height)
        return;
    if (f.surface) cairo_surface_destroy(f.surface);
    f.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

// The frame whose OS window shows `wnd`: its top-level window, or for a popup
// the nearest owner with an OS window.
CWnd* HostOf(const CWnd* wnd) {
    if (!wnd || !DesktopMode()) return nullptr;
    CWnd* top = wnd->GetTopLevelParent();
    for (int hops = 0; top && hops < 16; ++hops) {
        if (FrameOf(top)) return top;
        top = top->GetWindow(GW_OWNER);
        if (top) top = top->GetTopLevelParent();
    }
    return nullptr;
}

}  // namespace

bool DesktopMode() { return State().desktopMode; }

namespace {
std::function<void()> g_desktopPoll;
bool g_inDesktopPoll = false;
}  // namespace

void SetDesktopPoll(std::function<void()> poll) { g_desktopPoll = std::move(poll); }

void RunDesktopPoll() {
    if (!g_desktopPoll || g_inDesktopPoll) return;
    g_inDesktopPoll = true;
    // A copy: the poll may remove itself.
    const std::function<void()> poll = g_desktopPoll;
    poll();
    g_inDesktopPoll = false;
}

bool IsDesktopMode() { return DesktopMode(); }

// GL windows draw into frame buffers of a context on a hidden window; each
// paint reads their pictures back into the frame's pixels. Without GL the
// frames still work, the GL windows stay blank.
void UseLayerGlContext() {
    GuiState& s = State();
    if (s.glWindow && s.glContext && SDL_GL_GetCurrentContext() != s.glContext) SDL_GL_MakeCurrent(s.glWindow, s.glContext);
}

static void MakeDesktopGlContext() {
    GuiState& s = State();
    SetGlWindowAttributes();
    s.glWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s.glWindow) return;
    s.glContext = SDL_GL_CreateContext(s.glWindow);
    if (!s.glContext || SDL_GL_MakeCurrent(s.glWindow, s.glContext) != 0 || !LoadGlExtensions()) {
        if (s.glContext) SDL_GL_DeleteContext(s.glContext);
        s.glContext = nullptr;
        SDL_DestroyWindow(s.glWindow);
        s.glWindow = nullptr;
    }
}

bool OpenDesktop() {
    GuiState& s = State();
    if (s.window || s.desktopMode) CloseMainWindow();
    s.error.Empty();
    if (CString missing = MissingDisplayReason(); !missing.IsEmpty()) {
        s.error = missing;
        return false;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Closing one window is that frame's business, not the program's end.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A frame's finished picture goes to its window by X's own image
    // transfer. SDL's default on X draws each window's surface through a GL
    // renderer of its own: a context per window (with a software renderer,
    // its shaders compiled anew for each) and a GL pass per present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    setenv("SDL_IM_MODULE", "none", 0);
    if (!StartSdlVideo(s.error)) return false;
    MakeDesktopGlContext();
    SDL_Rect bounds{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) SDL_GetDisplayBounds(0, &bounds);
    s.desktopMode = true;
    s.width = s.openedWidth = bounds.x + bounds.w;
    s.height = s.openedHeight = bounds.y + bounds.h;
    s.dirty = cairo_region_create();
    s.upload = cairo_region_create();
    s.wakeEvent = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    s.quit = false;
    CreateDesktopWindow(s.width, s.height);
    return true;
}

bool HasOsWindow(const CWnd* frame) { return FrameOf(frame) != nullptr; }

CRect PopupArea(const CWnd* wnd) {
    if (CWnd* host = HostOf(wnd)) {
        CRect r;
        host->GetWindowRect(&r);
        return r;
    }
    return CRect(CPoint(0, 0), GetScreenSize());
}

PaintTarget TargetOf(const CWnd* wnd) {
    GuiState& s = State();
    if (!s.desktopMode) return {s.frame, CPoint(0, 0)};
    CWnd* host = HostOf(wnd);
    OsFrame* f = FrameOf(host);
    if (!f) return {};
    return {f->surface, ScreenRectOf(host).TopLeft()};
}

bool PaintsSomewhere(const CWnd* wnd) { return !DesktopMode() || HostOf(wnd) != nullptr; }

void OsFrameCreated(CWnd* wnd) {
    if (!WantsOsWindow(wnd) || FrameOf(wnd)) return;
    CRect r = CWndTree::Rect(wnd);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    SDL_Window* window = SDL_CreateWindow(WideToUtf8(wnd->WindowText()).c_str(), r.left, r.top,
                                          std::max(1, r.Width()), std::max(1, r.Height()), flags);
    if (!window) return;  // the frame then shows nowhere, as a hidden one
    auto* f = new OsFrame;
    f->window = window;
    f->placed = r;
    FitSurface(*f, r.Width(), r.Height());
    State().osFrames[wnd->m_hWnd] = f;
    if (CWnd* owner = wnd->GetWindow(GW_OWNER))
        if (OsFrame* of = FrameOf(HostOf(owner))) SDL_SetWindowModalFor(window, of->window);
}

void OsFrameDestroyed(CWnd* wnd) {
    auto& frames = State().osFrames;
    auto it = frames.find(wnd->m_hWnd);
    if (it == frames.end()) return;
    OsFrame* f = it->second;
    frames.erase(it);
    if (f->window) SDL_DestroyWindow(f->window);
    if (f->surface) cairo_surface_destroy(f->surface);
    delete f;
}

void OsFrameMoved(CWnd* wnd) {
    OsFrame* f = FrameOf(wnd);
    if (!f) return;
    CRect r = CWndTree::Rect(wnd);
    if (r.Size() != f->placed.Size()) {
        FitSurface(*f, r.Width(), r.Height());
        if (!State().followingOs) SDL_SetWindowSize(f->window, std::max(1, r.Width()), std::max(1, r.Height()));
    }
    if (r.TopLeft() != f->placed.TopLeft() && !State().followingOs) SDL_SetWindowPosition(f->window, r.left, r.top);
    f->placed = r;
    State().presentWanted = true;
}

void OsFrameShown(CWnd* wnd, bool show) {
    OsFrame* f = FrameOf(wnd);
    if (!f) return;
    if (show) {
        // A move or resize made while the window was unmapped left a configure
        // event in root coordinates. Read after a window manager has reparented
        // the window, SDL would take it as relative to the manager's frame and
        // report a place the window is not at, which the frame would then follow.
        // Taking those events in now, while the root is still the parent, keeps
        // them true.
        if (!(SDL_GetWindowFlags(f->window) & SDL_WINDOW_SHOWN)) SDL_PumpEvents();
        SDL_ShowWindow(f->window);
        SDL_RaiseWindow(f->window);
        f->iconic = false;
    } else {
        SDL_HideWindow(f->window);
    }
    State().presentWanted = true;
}

void OsFrameRaised(CWnd* wnd) {
    if (OsFrame* f = FrameOf(wnd); f && wnd->IsWindowVisible()) SDL_RaiseWindow(f->window);
}

void OsFrameTextChanged(const CWnd* wnd) {
    if (OsFrame* f = FrameOf(wnd)) SDL_SetWindowTitle(f->window, WideToUtf8(wnd->WindowText()).c_str());
}

bool OsFrameIconic(const CWnd* wnd) {
    OsFrame* f = FrameOf(wnd);
    if (!f) return false;
    return f->iconic || (SDL_GetWindowFlags(f->window) & SDL_WINDOW_MINIMIZED) != 0;
}

CWnd* FrameOfSdlWindow(uint32_t windowId) {
    for (auto& [h, f] : State().osFrames)
        if (SDL_GetWindowID(f->window) == windowId) return CWnd::FromHandle(h);
    return nullptr;
}

CWnd* PointerHost() { return CWnd::FromHandle(State().pointerHost); }

bool SharesHost(const CWnd* wnd, const CWnd* host) { return !DesktopMode() || !host || HostOf(wnd) == host; }

void OsFrameEvent(CWnd* frame, const SDL_Event& e) {
    GuiState& s = State();
    OsFrame* f = FrameOf(frame);
    if (!f) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: frame->PostMessage(WM_CLOSE); break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The window manager placed or sized it: the frame follows.
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(f->window, &x, &y);
            SDL_GetWindowSize(f->window, &w, &h);
            CRect now(x, y, x + w, y + h);
            if (now == CWndTree::Rect(frame)) break;
            s.followingOs = true;
            frame->SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER);
            s.followingOs = false;
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED: f->iconic = true; break;
        case SDL_WINDOWEVENT_RESTORED:
            f->iconic = false;
            frame->Invalidate();
            break;
        case SDL_WINDOWEVENT_EXPOSED: s.presentWanted = true; break;
        default: break;
    }
}

void PresentOsFrames() {
    for (auto& [h, f] : State().osFrames) {
        CWnd* wnd = CWnd::FromHandle(h);
        if (!wnd || !wnd->IsWindowVisible() || !f->surface) continue;
        SDL_Surface* out = SDL_GetWindowSurface(f->window);
        if (!out) continue;
        cairo_surface_flush(f->surface);
        const int w = std::min(out->w, cairo_image_surface_get_width(f->surface));
        const int hgt = std::min(out->h, cairo_image_surface_get_height(f->surface));
        SDL_ConvertPixels(w, hgt, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(f->surface),
                          cairo_image_surface_get_stride(f->surface), out->format->format, out->pixels, out->pitch);
        SDL_UpdateWindowSurface(f->window);
    }
}

std::vector<uint32_t> ReadOsFrame(const CWnd* frame) {
    OsFrame* f = FrameOf(frame);
    if (!f || !f->surface) return {};
    UpdateNow();
    cairo_surface_flush(f->surface);
    const int w = cairo_image_surface_get_width(f->surface), h = cairo_image_surface_get_height(f->surface);
    const int stride = cairo_image_surface_get_stride(f->surface);
    const unsigned char* data = cairo_image_surface_get_data(f->surface);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(data + y * stride), w, px.begin() + static_cast<size_t>(y) * w);
    return px;
}

uint32_t SdlWindowIdOf(const CWnd* frame) {
    OsFrame* f = FrameOf(HostOf(frame));
    return f ? SDL_GetWindowID(f->window) : 0;
}

void IconifyFrame(CWnd* frame) {
    if (OsFrame* f = FrameOf(frame)) {
        f->iconic = true;
        SDL_MinimizeWindow(f->window);
    }
}

void RestoreFrame(CWnd* frame) {
    OsFrame* f = FrameOf(frame);
    if (!f) return;
    if (!frame->IsWindowVisible()) frame->ShowWindow(SW_SHOW);
    f->iconic = false;
    SDL_RestoreWindow(f->window);
    SDL_ShowWindow(f->window);
    SDL_RaiseWindow(f->window);
    frame->Invalidate();
}

bool IsFrameIconic(const CWnd* frame) { return OsFrameIconic(frame); }

void SetFrameUrgent(CWnd* frame, bool urgent) {
    OsFrame* f = FrameOf(frame);
    if (!f || f->urgent == urgent) return;
    f->urgent = urgent;
    SDL_FlashWindow(f->window, urgent ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_CANCEL);
}

bool IsFrameUrgent(const CWnd* frame) {
    OsFrame* f = FrameOf(frame);
    return f && f->urgent;
}

bool SetFrameIconFromPng(CWnd* frame, const CString& path) {
    OsFrame* f = FrameOf(frame);
    return f && SetSdlWindowIconFromPng(f->window, path);
}

unsigned long FrameX11Id(const CWnd* frame) {
    OsFrame* f = FrameOf(frame);
    if (!f) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(f->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

}  // namespace qel::gui
