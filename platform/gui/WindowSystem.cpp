#include "platform/gui/WindowSystem.h"

#include <SDL.h>
#include <cairo.h>
#include <dlfcn.h>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Clock.h"
#include "platform/gui/Compositor.h"
#include "platform/gui/Controls.h"
#include "platform/gui/DC.h"
#include "platform/gui/Internal.h"
#include "platform/gui/NonClient.h"
#include "platform/gui/PresentHook.h"
#include "platform/gui/SdlSysWm.h"
#include "platform/TextCodec.h"

namespace qel::gui {

namespace {

class CRealClock : public IClock {
public:
    uint32_t NowMs() override { return GetMillisecondClock(); }
};

CRealClock g_realClock;

// Mesa's software renderer takes and frees several megabytes of working
// memory in every frame. By default the C library hands freed memory at
// the heap's top back to the kernel (and large blocks are mapped afresh),
// so every frame faults the same pages in again, which costs more than
// drawing them on a virtual machine. Freed memory up to these sizes stays
// with the process instead.
void KeepRendererMemory() {
    static bool done = false;
    if (done) return;
    done = true;
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

// A post from another thread wakes the waiting interface thread: SDL sends
// an event to one of the program's windows over an X connection of its own.
// The interface thread may destroy that window in the same moment, and the X
// server may carry out the destroy first. Xlib's default handler would end
// the program over that wake-up, which nobody needs any more: that one error
// is dropped, every other goes on to the handler before (SDL chains to this
// one, installed before it starts).
using XErrorHandler = int (*)(Display*, XErrorEvent*);
XErrorHandler g_xErrorsBefore = nullptr;
constexpr unsigned char kXSendEvent = 25;  // X_SendEvent

int OnXError(Display* display, XErrorEvent* error) {
    if (error->request_code == kXSendEvent && error->error_code == BadWindow) return 0;
    return g_xErrorsBefore ? g_xErrorsBefore(display, error) : 0;
}

void DropLateWakeUpErrors() {
    static bool done = false;
    if (done) return;
    done = true;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY);  // SDL loads the same library
    if (!xlib) return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"))) g_xErrorsBefore = set(&OnXError);
}

// The root of the tree.
class CDesktopWnd : public CWnd {
protected:
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(r, RGB(0, 0, 0));
        return TRUE;
    }
};

CDesktopWnd* g_desktop = nullptr;
uint32_t g_lastInputTick = 0;
uint32_t g_postedCount = 0;


// The tick after one due at `due` and served at `now`, on the timer's schedule.
uint32_t NextTimerDue(uint32_t due, uint32_t period, uint32_t now) {
    const uint32_t late = now - due;  // the tick served now was due at `due`
    if (static_cast<int32_t>(late) < 0 || period == 0) return now + period;
    return due + (late / period + 1) * period;
}

// Something happened: the dozing timers tick right after it is handled.
void WakeDozingTimers(uint32_t now) {
    for (Timer& t : State().timers) {
        if (!t.dozing) continue;
        t.dozing = false;
        if (static_cast<int32_t>(t.due - now) > 0) t.due = now;
    }
}

// Takes the next message in Windows' order: posted, input, paint, timers.
bool TakeOne() {
    GuiState& s = State();
    if (TakeQuitSignal()) {
        RequestQuit(false);
        return true;
    }
    MSG m;
    bool have = false;
    {
        std::lock_guard lock(s.postMutex);
        if (!s.posted.empty()) {
            m = s.posted.front();
            s.posted.pop_front();
            have = true;
        }
    }
    if (have) {
        m.time = GetTickCount();
        m.pt = s.mouse;
        ++g_postedCount;
        WakeDozingTimers(m.time);
        DispatchQueued(m);
        return true;
    }
    // Each read of the OS events asks the X connection several times: a
    // burst of timers and paints right after a wait (which has just read
    // them) does not read again.
    if (s.input.empty() && (s.window || s.desktopMode) && (s.pumpDue || s.desktopMode || ClockIsVirtual())) {
        if (s.desktopMode) RunDesktopPoll();
        SDL_Event e;
        while (s.input.empty() && SDL_PollEvent(&e)) TranslateEvent(e);
        s.pumpDue = false;
    }
    if (!s.input.empty()) {
        m = s.input.front();
        s.input.pop_front();
        g_lastInputTick = GetTickCount();
        WakeDozingTimers(g_lastInputTick);
        s.pumpDue = true;
        DispatchQueued(m);
        return true;
    }
    {
        std::lock_guard lock(s.postMutex);
        if (!s.posted.empty()) return true;  // arrived while polling; take it next
    }
    if (s.dirty && !cairo_region_is_empty(s.dirty) && !s.pictureHeld) {
        PaintPass();
        Present();
        return true;
    }
    if (s.presentWanted) {
        Present();
        return true;
    }
    uint32_t now = GetTickCount();
    Timer* due = nullptr;
    for (Timer& t : s.timers) {
        if (s.horizonSet && static_cast<int32_t>(t.due - s.horizon) > 0) continue;
        if (static_cast<int32_t>(now - t.due) >= 0 && (!due || static_cast<int32_t>(t.due - due->due) < 0)) due = &t;
    }
    if (due) {
        // The timer keeps its schedule (a frame timer its rate, whenever in
        // its period it was served); ticks already missed are skipped, so a
        // slow handler never builds a backlog.
        due->due = NextTimerDue(due->due, due->period, now);
        due->dozing = false;
        if (!due->dozer) WakeDozingTimers(now);
        m = MSG{};
        m.hwnd = due->hwnd;
        m.message = WM_TIMER;
        m.wParam = due->id;
        m.time = now;
        m.pt = s.mouse;
        if (!ScrollBarTimer(m)) DispatchQueued(m);
        return true;
    }
    s.pumpDue = true;
    return false;
}

// The X connection of the main window, reached through the Xlib that SDL
// loaded: SDL's own wait reads the connection twice over at every wake-up.
struct XConnection {
    void* display = nullptr;
    int fd = -1;
    int (*eventsQueued)(void*, int) = nullptr;
    int (*flush)(void*) = nullptr;
};

XConnection OpenXConnection(SDL_Window* window) {
    XConnection x;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return x;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return x;
    auto number = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XConnectionNumber"));
    x.eventsQueued = reinterpret_cast<int (*)(void*, int)>(dlsym(xlib, "XEventsQueued"));
    x.flush = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XFlush"));
    if (!number || !x.eventsQueued || !x.flush) return XConnection{};
    x.display = info.info.x11.display;
    x.fd = number(x.display);
    return x;
}

// The connection of the window open now (its display goes with the window).
struct KeptXConnection {
    XConnection x;
    SDL_Window* window = nullptr;
};
KeptXConnection g_xConnection;

// Sleeps until the X connection has something, a post wakes it, or the
// time is up; false when it cannot wait this way. `xEvents`: the OS events
// are to be read (a wake-up by a post or by the time alone has none, and
// reading them would ask the X connection several times for nothing).
bool WaitOnXConnection(int timeout, bool& xEvents) {
    GuiState& s = State();
    XConnection& x = g_xConnection.x;
    if (s.window != g_xConnection.window) {
        x = OpenXConnection(s.window);
        g_xConnection.window = s.window;
    }
    if (x.fd < 0 || s.wakeFd < 0) return false;
    constexpr int kQueuedAlready = 0;
    x.flush(x.display);
    // Events already read (by SDL, or by Xlib during a reply) are not on the connection.
    xEvents = true;
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x.eventsQueued(x.display, kQueuedAlready) > 0) return true;
    pollfd fds[2] = {{x.fd, POLLIN, 0}, {s.wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count = 0;
        (void)!::read(s.wakeFd, &count, sizeof count);
    }
    // A signal (ready < 0) or trouble on the connection: read as before.
    xEvents = ready != 0 && (ready < 0 || fds[0].revents != 0);
    return true;
}

void WaitForWork() {
    GuiState& s = State();
    if ((!s.window && !s.desktopMode) || ClockIsVirtual()) return;
    int timeout = 100;
    uint32_t now = GetTickCount();
    for (const Timer& t : s.timers) timeout = std::min<int>(timeout, std::max<int>(0, static_cast<int32_t>(t.due - now)));
    // Timers due a little after the first are served by the same wake-up, as
    // the system's coarse timer tick would serve them: none is held back by
    // more than a quarter of its period (a frame timer keeps its rate), nor 15 ms.
    auto lateness = [&](int wait) {
        for (const Timer& t : s.timers) {
            const int due = std::max<int>(0, static_cast<int32_t>(t.due - now));
            if (due < wait && wait - due > std::min<int>(15, static_cast<int>(t.period) / 4)) return false;
        }
        return true;
    };
    for (const Timer& t : s.timers) {
        const int wait = static_cast<int32_t>(t.due - now);
        if (wait > timeout && wait <= 100 && lateness(wait)) timeout = wait;
    }
    {
        std::lock_guard lock(s.postMutex);
        if (!s.posted.empty()) return;
    }
    if (bool xEvents = true; !s.desktopMode && WaitOnXConnection(timeout, xEvents)) {
        s.pumpDue = xEvents;
        return;
    }
    SDL_Event e;
    // The wait reads the OS events as it ends.
    if (SDL_WaitEventTimeout(&e, timeout)) TranslateEvent(e);
    s.pumpDue = false;
}

}  // namespace

GuiState& State() {
    static GuiState s;
    return s;
}

HWND NewHandle(CWnd* wnd) {
    GuiState& s = State();
    HWND h = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 4;
    s.handles[h] = wnd;
    return h;
}

CRect ScreenRectOf(const CWnd* wnd) {
    CRect r = CWndTree::Rect(wnd);
    for (const CWnd* p = wnd->GetParent(); p; p = p->GetParent()) r.OffsetRect(CWndTree::Rect(p).TopLeft());
    // The desktop's own offset is zero; windows without a parent are placed as given.
    return r;
}

CRect VisibleScreenRectOf(const CWnd* wnd) {
    if (!wnd->IsWindowVisible()) return {};
    CRect r = ScreenRectOf(wnd);
    for (const CWnd* p = wnd->GetParent(); p; p = p->GetParent()) {
        if (!r.IntersectRect(r, ClientScreenRectOf(p))) return {};
    }
    GuiState& s = State();
    if (s.width > 0) r.IntersectRect(r, CRect(0, 0, s.width, s.height));
    return r;
}

void InvalidateScreen(const CRect& r) {
    GuiState& s = State();
    if (!s.dirty || r.IsRectEmpty()) return;
    cairo_rectangle_int_t c{r.left, r.top, r.Width(), r.Height()};
    cairo_region_union_rectangle(s.dirty, &c);
}

void MarkUploaded(const CRect& r) {
    GuiState& s = State();
    if (!s.upload || r.IsRectEmpty()) return;
    cairo_rectangle_int_t c{r.left, r.top, r.Width(), r.Height()};
    cairo_region_union_rectangle(s.upload, &c);
}

void ForgetWindow(CWnd* w) {
    GuiState& s = State();
    if (s.mainFrame == w) s.mainFrame = nullptr;
    OsFrameDestroyed(w);
    if (s.pointerHost == w->m_hWnd) s.pointerHost = nullptr;
    if (s.focus == w) s.focus = nullptr;
    if (s.capture == w) s.capture = nullptr;
    if (s.hover == w->m_hWnd) s.hover = nullptr;
    ForgetScrollBars(w);
    HWND h = w->m_hWnd;
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
                   s.timers.end());
    for (ModalFrame* f : s.modal)
        if (f->window == w) f->ended = true;
}

namespace {
bool SubtreeBusy(CWnd* w) {
    if (CWndTree::Busy(w) > 0) return true;
    for (CWnd* c : CWndTree::Children(w))
        if (SubtreeBusy(c)) return true;
    return false;
}
}  // namespace

void FinishZombies() {
    GuiState& s = State();
    for (;;) {
        auto it = std::find_if(s.zombies.begin(), s.zombies.end(), [](CWnd* w) { return !SubtreeBusy(w); });
        if (it == s.zombies.end()) return;
        CWnd* w = *it;
        s.zombies.erase(it);
        CWndTree::Finish(w);
    }
}

LRESULT Dispatch(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    GuiState& s = State();
    MSG m;
    m.hwnd = wnd->m_hWnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt = s.mouse;
    s.current.push_back(m);
    ++CWndTree::Busy(wnd);
    LRESULT r = wnd->WindowProc(message, wParam, lParam);
    --CWndTree::Busy(wnd);
    s.current.pop_back();
    return r;
}

void DispatchQueued(const MSG& msg) {
    GuiState& s = State();
    CWnd* target = CWnd::FromHandle(msg.hwnd);
    if (target) {
        MSG m = msg;
        bool handled = false;
        // The target and then each parent up to its frame may take the message.
        std::vector<HWND> chain;
        for (CWnd* w = target; w && w != s.desktop; w = w->GetParent()) chain.push_back(w->m_hWnd);
        for (HWND h : chain) {
            CWnd* w = CWnd::FromHandle(h);
            if (!w) continue;
            ++CWndTree::Busy(w);
            handled = w->PreTranslateMessage(&m);
            --CWndTree::Busy(w);
            if (handled) break;
        }
        target = CWnd::FromHandle(m.hwnd);
        if (!handled && target) Dispatch(target, m.message, m.wParam, m.lParam);
    }
    FinishZombies();
}

void SetGlWindowAttributes() {
    KeepRendererMemory();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

bool StartSdlVideo(CString& error) {
    // With DISPLAY and no driver asked for, the X server alone: SDL would
    // otherwise fall back to its unseen off-screen driver whenever the server
    // turns a connection away for a moment, as one does while it resets after
    // its last client left. The connection is tried again for a short while.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool xOnly = !(driver && *driver);
    if (xOnly) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (xOnly || std::strcmp(driver, "x11") == 0) DropLateWakeUpErrors();
    constexpr int kTries = 30, kPauseMs = 100;
    for (int attempt = 1;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
            // The X server's own events: a press's time (double clicks).
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
            return true;
        }
        if (!xOnly || attempt == kTries) break;
        SDL_Delay(kPauseMs);
    }
    error = CString(Utf8ToWide(std::string("SDL: ") + SDL_GetError()));
    return false;
}

void CreateDesktopWindow(int width, int height) {
    GuiState& s = State();
    g_desktop = new CDesktopWnd;
    s.desktop = g_desktop;
    g_desktop->CreateEx(0, L"#32769", L"", WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0);
}

bool OpenMainWindow(const WindowOptions& o) {
    ResetPresentedFrames();
    GuiState& s = State();
    if (s.window && o.width == s.width && o.height == s.height && !s.desktop) {
        // Kept open by ResetMainWindow: only the tree starts again.
        g_desktop = new CDesktopWnd;
        s.desktop = g_desktop;
        g_desktop->CreateEx(0, L"#32769", L"", WS_VISIBLE, CRect(0, 0, o.width, o.height), nullptr, 0);
        return true;
    }
    if (s.window || s.desktopMode) CloseMainWindow();
    s.error.Empty();
    if (CString missing = MissingDisplayReason(); !missing.IsEmpty()) {
        s.error = missing;
        return false;
    }
    // SIGINT and SIGTERM are the program's own business (RouteQuitSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Text comes from the keyboard as typed; no input-method or screensaver
    // service over the session bus.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    setenv("SDL_IM_MODULE", "none", 0);
    if (!StartSdlVideo(s.error)) return false;
    SetGlWindowAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | (o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    s.window = SDL_CreateWindow(WideToUtf8(o.title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                o.height, flags);
    if (!s.window) {
        s.error = CString(Utf8ToWide(std::string("SDL window: ") + SDL_GetError()));
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    s.glContext = SDL_GL_CreateContext(s.window);
    if (!s.glContext) {
        s.error = CString(Utf8ToWide(std::string("GL context: ") + SDL_GetError()));
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    SDL_GL_MakeCurrent(s.window, s.glContext);
    SDL_GL_SetSwapInterval(0);
    s.width = s.openedWidth = o.width;
    s.height = s.openedHeight = o.height;
    s.frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, o.width, o.height);
    s.dirty = cairo_region_create();
    s.upload = cairo_region_create();
    s.compositor = new CCompositor(o.width, o.height);
    if (!s.compositor->Ok()) {
        s.error = L"GL: framebuffer objects are not available";
        CloseMainWindow();
        return false;
    }
    s.wakeEvent = SDL_RegisterEvents(1);
    if (s.wakeFd < 0) s.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    SDL_StartTextInput();
    s.quit = false;
    g_desktop = new CDesktopWnd;
    s.desktop = g_desktop;
    g_desktop->CreateEx(0, L"#32769", L"", WS_VISIBLE, CRect(0, 0, o.width, o.height), nullptr, 0);
    return true;
}

void ResetMainWindow() {
    GuiState& s = State();
    if (g_desktop) {
        // Top-level frames the program still holds are destroyed with the desktop.
        g_desktop->DestroyWindow();
        FinishZombies();
        delete g_desktop;
        g_desktop = nullptr;
    }
    s.desktop = nullptr;
    s.mainFrame = nullptr;
    s.backComposed = false;
    if (s.window) {
        // A main frame may have resized the window: the next tree gets it as opened.
        if (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(s.window);
        SDL_SetWindowResizable(s.window, SDL_FALSE);
        SDL_SetWindowMinimumSize(s.window, 1, 1);
        if (s.width != s.openedWidth || s.height != s.openedHeight) {
            SDL_SetWindowSize(s.window, s.openedWidth, s.openedHeight);
            ApplyOsWindowSize(s.openedWidth, s.openedHeight);
        }
    }
    s.zombies.clear();
    s.timers.clear();
    s.afterFrame.clear();
    s.pictureHeld = false;
    s.input.clear();
    {
        std::lock_guard lock(s.postMutex);
        s.posted.clear();
    }
    s.focus = s.capture = nullptr;
    s.hover = nullptr;
    if (s.frame) {
        cairo_t* cr = cairo_create(s.frame);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    s.keys.fill(false);
    s.lastDown = {};
    s.quit = false;
    s.pendingClose = nullptr;
    s.horizonSet = false;
}

void CloseMainWindow() {
    GuiState& s = State();
    ResetMainWindow();
    delete s.compositor;
    s.compositor = nullptr;
    if (s.frame) cairo_surface_destroy(s.frame);
    if (s.dirty) cairo_region_destroy(s.dirty);
    if (s.upload) cairo_region_destroy(s.upload);
    s.frame = nullptr;
    s.dirty = s.upload = nullptr;
    ReleaseSystemCursors();
    if (s.glContext) SDL_GL_DeleteContext(s.glContext);
    s.glContext = nullptr;
    if (s.window) SDL_DestroyWindow(s.window);
    g_xConnection = KeptXConnection{};
    if (s.glWindow) SDL_DestroyWindow(s.glWindow);
    s.glWindow = nullptr;
    // SDL_Quit also closes SDL's session-bus connection.
    if (s.window) SDL_Quit();
    s.window = nullptr;
    if (s.desktopMode) {
        SDL_Quit();
        s.width = s.height = 0;
    }
    s.desktopMode = false;
    s.pointerHost = nullptr;
    s.wakeEvent = 0;
    s.keys.fill(false);
    s.lastDown = {};
}

bool IsMainWindowOpen() { return State().window != nullptr || State().desktopMode; }
const CString& LastError() { return State().error; }
CWnd* GetDesktopWindow() { return State().desktop; }
CSize GetScreenSize() { return {State().width, State().height}; }

uint32_t GetTickCount() {
    GuiState& s = State();
    return (s.clock ? s.clock : &g_realClock)->NowMs();
}

void SetClock(IClock* clock) { State().clock = clock; }

uint32_t LastInputTick() { return g_lastInputTick; }

void DozeTimer(const CWnd* wnd, uintptr_t id, uint32_t maxMs) {
    // Far enough to count as never, near enough to compare as later.
    constexpr uint32_t kNever = 0x3FFFFFFF;
    const uint32_t now = GetTickCount();
    for (Timer& t : State().timers) {
        if (t.hwnd != wnd->m_hWnd || t.id != id) continue;
        t.dozing = t.dozer = true;
        t.due = now + (maxMs ? std::min(maxMs, kNever) : kNever);
    }
}

uint32_t PostedMessageCount() { return g_postedCount; }

bool IsTimerDozing(const CWnd* wnd, uintptr_t id) {
    for (const Timer& t : State().timers)
        if (t.hwnd == wnd->m_hWnd && t.id == id) return t.dozing;
    return false;
}
bool ClockIsVirtual() { return State().clock != nullptr; }

void WakeWait() {
    const int fd = State().wakeFd;
    const uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

bool PumpMessage(bool wait) {
    if (TakeOne()) return true;
    if (!wait) return false;
    WaitForWork();
    return TakeOne();
}

void PumpUntilIdle() {
    GuiState& s = State();
    bool setHere = ClockIsVirtual() && !s.horizonSet;
    if (setHere) {
        s.horizonSet = true;
        s.horizon = GetTickCount();
    }
    while (!s.quit && TakeOne()) {
    }
    if (setHere) s.horizonSet = false;
}

bool QuitRequested() { return State().quit; }

int RunMessageLoop() {
    GuiState& s = State();
    while (!s.quit) PumpMessage(true);
    s.quit = false;
    return s.quitCode;
}

int RunModalLoop(CWnd* window) {
    GuiState& s = State();
    if (!window || !window->m_hWnd) return -1;
    ModalFrame frame{window};
    s.modal.push_back(&frame);
    CWnd* owner = window->GetWindow(GW_OWNER);
    bool disabledOwner = owner && owner->IsWindowEnabled();
    // The owner may be destroyed (and deleted) while the loop runs.
    const HWND ownerHandle = owner ? owner->m_hWnd : nullptr;
    if (disabledOwner) owner->EnableWindow(FALSE);
    if (CWnd* cap = s.capture) {
        Dispatch(cap, WM_CANCELMODE, 0, 0);
        if (s.capture == cap) ReleaseCapture();
    }
    s.pictureHeld = false;
    if (window->m_hWnd) {
        window->ShowWindow(SW_SHOW);
        window->BringWindowToTop();
    }
    bool scripted = false;
    while (!frame.ended && !s.quit) {
        if (!scripted) {
            PumpUntilIdle();
            if (frame.ended || s.quit) break;
            scripted = true;
            if (s.modalHook && !s.modalHook(window)) {
                if (!frame.ended) {
                    frame.ended = true;
                    frame.code = IDCANCEL;
                }
                break;
            }
            continue;
        }
        if (!PumpMessage(true) && ClockIsVirtual()) {
            // Nothing can happen any more without the test moving the clock:
            // the script left the loop running.
            if (s.modalHook) s.modalHook(nullptr);
            if (!frame.ended) {
                frame.ended = true;
                frame.code = IDCANCEL;
            }
        }
    }
    s.modal.erase(std::remove(s.modal.begin(), s.modal.end(), &frame), s.modal.end());
    if (disabledOwner)
        if (CWnd* still = CWnd::FromHandle(ownerHandle)) still->EnableWindow(TRUE);
    if (s.pendingClose && std::none_of(s.modal.begin(), s.modal.end(), [](const ModalFrame* f) { return f->ended; })) {
        const HWND closing = std::exchange(s.pendingClose, nullptr);
        if (CWnd* target = CWnd::FromHandle(closing)) {
            if (s.pendingCloseAsks) target->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
            else target->PostMessage(WM_CLOSE);
        }
    }
    return frame.code;
}

void EndModalLoop(CWnd* window, int code) {
    for (ModalFrame* f : State().modal)
        if (f->window == window && !f->ended) {
            f->ended = true;
            f->code = code;
            return;
        }
}

bool IsInModalLoop(const CWnd* window) {
    for (ModalFrame* f : State().modal)
        if (f->window == window && !f->ended) return true;
    return false;
}

int ModalDepth() { return static_cast<int>(State().modal.size()); }

void SetModalHook(ModalHook hook) { State().modalHook = std::move(hook); }

void UpdateNow() {
    GuiState& s = State();
    if ((!s.window && !s.desktopMode) || s.painting) return;
    if (s.dirty && !cairo_region_is_empty(s.dirty) && !s.pictureHeld) PaintPass();
    Present();
}

void HoldPicture(bool hold) { State().pictureHeld = hold; }

bool IsPictureHeld() { return State().pictureHeld; }

void PostAfterNextFrame(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    GuiState& s = State();
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    s.afterFrame.push_back(m);
    s.presentWanted = true;
}

// ---- painting ----

namespace {

void PaintTree(CWnd* w, cairo_region_t* dirty) {
    if (!(w->GetStyle() & WS_VISIBLE) || !w->m_hWnd) return;
    if (w != State().desktop && !PaintsSomewhere(w)) return;
    CRect vis = VisibleScreenRectOf(w);
    if (vis.IsRectEmpty()) return;
    cairo_rectangle_int_t vr{vis.left, vis.top, vis.Width(), vis.Height()};
    if (cairo_region_contains_rectangle(dirty, &vr) == CAIRO_REGION_OVERLAP_OUT) return;
    HWND h = w->m_hWnd;
    if (!CWndTree::NoRedraw(w) && !(w == State().desktop && DesktopMode())) {
        if (auto* gl = dynamic_cast<CGLWnd*>(w)) {
            if (!DesktopMode()) gl->ClearUiArea(dirty);
        } else {
            CPaintDC::s_paintRegion = dirty;
            {
                CDC* dc = CDC::CreateForWindow(w, dirty);
                Dispatch(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
                delete dc;
            }
        }
        if (CWnd::FromHandle(h)) Dispatch(w, WM_PAINT, 0, 0);
        // On a frame of its own the picture drawn is read back now.
        if (auto* gl = dynamic_cast<CGLWnd*>(w); gl && DesktopMode() && CWnd::FromHandle(h)) gl->CopyIntoFrame(dirty);
        CPaintDC::s_paintRegion = nullptr;
        if (CWnd::FromHandle(h)) PaintScrollBars(w, dirty);
    }
    if (!CWnd::FromHandle(h)) return;
    // Children paint over their parent, bottom first.
    std::vector<HWND> kids;
    for (CWnd* c : CWndTree::Children(w)) kids.push_back(c->m_hWnd);
    for (HWND k : kids)
        if (CWnd* c = CWnd::FromHandle(k)) PaintTree(c, dirty);
}

}  // namespace

void PaintPass() {
    GuiState& s = State();
    if (!s.desktop || !s.dirty || s.painting) return;
    s.painting = true;
    // Handlers may invalidate again while painting; that waits for the next pass.
    cairo_region_t* dirty = s.dirty;
    s.dirty = cairo_region_create();
    PaintTree(s.desktop, dirty);
    if (s.frame) cairo_surface_flush(s.frame);
    cairo_region_union(s.upload, dirty);
    cairo_region_destroy(dirty);
    s.painting = false;
    s.presentWanted = true;
    FinishZombies();
}

namespace {

// What waited for the frame is posted now (also when no frame can be shown,
// or it would wait for ever).
void PostWhatWaitedForTheFrame() {
    GuiState& s = State();
    if (s.afterFrame.empty()) return;
    std::vector<MSG> waiting = std::move(s.afterFrame);
    s.afterFrame.clear();
    std::lock_guard lock(s.postMutex);
    for (const MSG& m : waiting) s.posted.push_back(m);
}

}  // namespace

void Present() {
    GuiState& s = State();
    if (s.desktopMode) {
        cairo_region_destroy(s.upload);
        s.upload = cairo_region_create();
        PresentOsFrames();
        s.presentWanted = false;
        NotifyFramePresented();
        PostWhatWaitedForTheFrame();
        return;
    }
    if (!s.window || !s.compositor) {
        PostWhatWaitedForTheFrame();
        return;
    }
    s.compositor->Upload(s.frame, s.upload);
    cairo_region_destroy(s.upload);
    s.upload = cairo_region_create();
    s.compositor->Compose(s.desktop);
    SDL_GL_SwapWindow(s.window);
    s.backComposed = false;
    s.presentWanted = false;
    NotifyFramePresented();
    PostWhatWaitedForTheFrame();
}

std::vector<uint32_t> ReadFrame() { return ReadFrame(CRect(0, 0, State().width, State().height)); }

std::vector<uint32_t> ReadFrame(const CRect& area) {
    GuiState& s = State();
    if (!s.window || !s.compositor) return {};
    // Pixels read one by one, with nothing changed between, need not compose
    // the frame anew each time.
    const bool current = s.backComposed && !s.presentWanted && !s.painting && (!s.dirty || cairo_region_is_empty(s.dirty));
    if (!current) {
        UpdateNow();
        s.compositor->Upload(s.frame, s.upload);
        cairo_region_destroy(s.upload);
        s.upload = cairo_region_create();
        s.compositor->Compose(s.desktop);
        s.backComposed = !s.painting;
    }
    return s.compositor->ReadBack(area);
}

}  // namespace qel::gui
