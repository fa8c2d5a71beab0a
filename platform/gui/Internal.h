// State shared by the window layer's own files; not for its users.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gui/WindowSystem.h"
#include "platform/gui/Wnd.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;
struct SDL_Window;
union SDL_Event;

namespace qel::gui {

class CCompositor;
struct OsFrame;

struct Timer {
    HWND hwnd;
    uintptr_t id;
    UINT period;
    uint32_t due;
    bool dozing = false;  // sleeping until something else happens in the loop
    bool dozer = false;   // has dozed: its ticks wake no other dozing timer
};

struct ModalFrame {
    CWnd* window;
    bool ended = false;
    int code = IDCANCEL;
};

struct GuiState {
    // OS window and frame
    SDL_Window* window = nullptr;
    void* glContext = nullptr;
    SDL_Window* glWindow = nullptr;        // desktop mode: hidden, holds the GL context
    uint32_t wakeEvent = 0;
    int width = 0, height = 0;
    int openedWidth = 0, openedHeight = 0; // as OpenMainWindow made it
    cairo_surface_t* frame = nullptr;      // the composed widget pixels (premultiplied ARGB)
    cairo_region_t* dirty = nullptr;       // screen area that needs painting
    cairo_region_t* upload = nullptr;      // frame area changed since the last upload
    CCompositor* compositor = nullptr;
    bool presentWanted = false;
    // While held, nothing is painted: frames show the picture as it was.
    bool pictureHeld = false;
    // Posted once the next frame has been presented (interface thread only).
    std::vector<MSG> afterFrame;
    // The OS events are to be read before the next message: false only just
    // after a wait read them, until an input message is taken or the queue runs dry.
    bool pumpDue = true;
    // Written by a post from another thread, read by the wait on the X
    // connection (which SDL's own wake-ups do not reach); -1 when none.
    int wakeFd = -1;
    // The back buffer holds the composed frame as it is now (a read composed
    // it, and nothing was painted, presented or resized since): reads of
    // pixels take it as it stands.
    bool backComposed = false;
    bool painting = false;
    CString error;
    // Frames with OS windows of their own (OpenDesktop): no window of the
    // layer's own, the desktop covers the usable desktop.
    bool desktopMode = false;
    std::unordered_map<HWND, OsFrame*> osFrames;
    HWND pointerHost = nullptr;            // frame whose OS window the pointer is in
    bool followingOs = false;              // the frame is taking the OS window's place

    // Tree
    CWnd* desktop = nullptr;
    CWnd* mainFrame = nullptr;             // fills the OS window (SetMainFrame)
    bool fittingMainFrame = false;         // the layer itself sizes the main frame
    std::unordered_map<HWND, CWnd*> handles;
    uintptr_t nextHandle = 0x100;
    std::vector<CWnd*> zombies;            // destroyed, waiting for their handlers to return
    CWnd* focus = nullptr;
    CWnd* capture = nullptr;
    HWND hover = nullptr;                  // window last under the pointer

    // Messages
    std::mutex postMutex;                  // guards `posted`
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::vector<MSG> current;              // messages being handled, innermost last
    bool quit = false;
    int quitCode = 0;
    std::vector<ModalFrame*> modal;
    // A quit asked for under modal loops: the close waits until they have
    // returned, or it would destroy windows whose handlers are still running.
    HWND pendingClose = nullptr;
    bool pendingCloseAsks = true;  // the close comes from the user, who may be asked
    ModalHook modalHook;

    // Time
    IClock* clock = nullptr;
    std::vector<Timer> timers;
    // With a virtual clock, timers due after this moment wait (a handler
    // that spends time must not keep a pump going for ever).
    bool horizonSet = false;
    uint32_t horizon = 0;
    // False in tests that drive the pointer themselves: the display's own
    // pointer events are dropped.
    bool realPointer = true;

    // Input state
    CPoint mouse;
    std::array<bool, 256> keys{};
    struct LastDown {
        HWND hwnd = nullptr;
        UINT button = 0;
        uint32_t time = 0;        // the loop's clock when the press was read
        bool serverTime = false;  // the X server's time of the press is known:
        uint32_t pressTime = 0;   // two such presses are timed by it
        CPoint pt;
    } lastDown;
    // The X server's time of the press about to be translated, when known.
    uint32_t pressServerTime = 0;
    bool pressServerTimeKnown = false;
};

GuiState& State();
// Ends the main thread's wait for work (a post from any thread).
void WakeWait();

// Tree helpers
HWND NewHandle(CWnd* wnd);
CRect ScreenRectOf(const CWnd* wnd);          // window rectangle in OS-window coordinates
CRect VisibleScreenRectOf(const CWnd* wnd);   // clipped by every ancestor; empty when hidden
void InvalidateScreen(const CRect& screenRect);
void FinishZombies();
void ForgetWindow(CWnd* wnd);                 // clears focus, capture, timers naming it

// Message dispatch with the layer's bookkeeping (current message, busy count).
LRESULT Dispatch(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// Input and posted messages go through PreTranslateMessage first.
void DispatchQueued(const MSG& msg);

// Frames move and size themselves where they answer WM_NCHITTEST with the
// caption or an edge: a left press there starts tracking, the pointer's moves
// move or size the frame (WM_SIZING may change the proposed rectangle), the
// release ends it. Each returns true when it took the event.
bool BeginFrameTracking(CWnd* frame, CPoint screen);
bool TrackFrame(CPoint screen);
bool EndFrameTracking();
// Maximize and restore of a top-level frame (WM_SYSCOMMAND's default).
void MaximizeFrame(CWnd* frame, bool maximize);

// The main frame and the OS window: whether a frame is it, the OS window
// taking a new size (from SDL or asked by the frame), the title following
// the frame's text, maximise and minimise done by the OS window.
bool IsMainFrame(const CWnd* wnd);
void ResizeOsWindow(int width, int height);
void ApplyOsWindowSize(int width, int height);
void MainFrameTextChanged(const CWnd* wnd);
void MaximizeOsWindow(bool maximize);
void MinimizeOsWindow();
// The OS window moved: its caption is kept below the top of its screen.
void KeepCaptionOnScreen();
// True once after SIGTERM or SIGINT arrived (RouteQuitSignals).
bool TakeQuitSignal();

// Frames with OS windows of their own (TopLevelWindows.h).
bool DesktopMode();
// Runs the program's desktop poll (SetDesktopPoll), never inside itself.
void RunDesktopPoll();
// Makes the tree's root at the given size.
void CreateDesktopWindow(int width, int height);
// Where a window's pixels go: the surface and the desktop point of its (0, 0).
struct PaintTarget {
    cairo_surface_t* surface = nullptr;
    CPoint origin;
};
PaintTarget TargetOf(const CWnd* wnd);
// False for a window that no OS window shows (a popup without a frame).
bool PaintsSomewhere(const CWnd* wnd);
void OsFrameCreated(CWnd* wnd);
void OsFrameDestroyed(CWnd* wnd);
void OsFrameMoved(CWnd* wnd);
void OsFrameShown(CWnd* wnd, bool show);
void OsFrameRaised(CWnd* wnd);
void OsFrameTextChanged(const CWnd* wnd);
bool OsFrameIconic(const CWnd* wnd);
CWnd* FrameOfSdlWindow(uint32_t windowId);
CWnd* PointerHost();
// True when `wnd` is shown in the OS window of `host` (always outside this mode).
bool SharesHost(const CWnd* wnd, const CWnd* host);
void OsFrameEvent(CWnd* frame, const SDL_Event& e);
void PresentOsFrames();
// A frame's own pixels, top row first, 0xAARRGGBB words.
std::vector<uint32_t> ReadOsFrame(const CWnd* frame);
uint32_t SdlWindowIdOf(const CWnd* frame);
bool SetSdlWindowIconFromPng(SDL_Window* window, const CString& path);
// The GL attributes every window the layer draws GL in is made with.
void SetGlWindowAttributes();
// Starts SDL's video and events; false with the reason in `error`.
bool StartSdlVideo(CString& error);
bool LoadGlExtensions();  // Compositor.h
// Desktop mode: makes the layer's context current again (window surfaces
// may have made one of their own current).
void UseLayerGlContext();

// Input entry: turns one SDL event into messages on the input queue.
void TranslateEvent(const SDL_Event& event);

// Painting
void PaintPass();
void Present();
void MarkUploaded(const CRect& screenRect);
void ReleaseSystemCursors();
// The composed frame as it is now, top row first, 0xAARRGGBB words: all of
// it, or the area given.
std::vector<uint32_t> ReadFrame();
std::vector<uint32_t> ReadFrame(const CRect& area);

}  // namespace qel::gui

// Access to CWnd's private tree fields for the layer's own files.
class CWndTree {
public:
    static CRect& Rect(CWnd* w) { return w->m_rect; }
    static const CRect& Rect(const CWnd* w) { return w->m_rect; }
    static std::vector<CWnd*>& Children(CWnd* w) { return w->m_children; }
    static int& Busy(CWnd* w) { return w->m_busy; }
    static bool& TrackLeave(CWnd* w) { return w->m_trackLeave; }
    static bool NoRedraw(const CWnd* w) { return w->m_noRedraw; }
    static void SetParentRaw(CWnd* w, CWnd* p) { w->m_parent = p; }
    static DWORD& Style(CWnd* w) { return w->m_style; }
    static bool Destroying(const CWnd* w) { return w->m_destroying; }
    static bool& Zoomed(CWnd* w) { return w->m_zoomed; }
    static CRect& RestoreRect(CWnd* w) { return w->m_restoreRect; }
    static void Finish(CWnd* w);  // WM_NCDESTROY and PostNcDestroy of a zombie
};
