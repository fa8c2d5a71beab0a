/*
 * Drives the window layer the way a user and a display would: input becomes SDL events, goes
 * through SDL's queue and reaches the windows when the message loop is pumped. A session resets
 * the shared virtual clock, opens the window or desktop, then installs recording hooks for sounds,
 * message boxes and modal loops. The scripts, recorders and failure handler are file-wide state,
 * so one session at a time can use them. Scripts have to be queued before the input that starts
 * their modal loop, because the loop takes its script from inside the pump.
 */
#include "platform/gui/TestApi.h"

#include <SDL.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>

#include "platform/TextCodec.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Hooks.h"
#include "platform/gui/Internal.h"
#include "platform/gui/SdlSysWm.h"
#include "platform/gui/TopLevelWindows.h"

namespace qel::gui::test {

namespace {

CVirtualClock g_clock;
std::deque<std::function<void(CWnd*)>> g_scripts;
// Stays set across sessions; without a handler, Fail prints to stderr.
std::function<void(const std::string&)> g_fail;

class CRecordingSound : public ISoundHook {
public:
    void Beep(int hz, int ms) override {
        std::lock_guard lock(m_mutex);
        // An empty name marks a beep; PlayNamed stores zero for hz and ms instead.
        m_sounds.push_back({hz, ms, CString()});
    }
    void PlayNamed(const CString& name) override {
        std::lock_guard lock(m_mutex);
        m_sounds.push_back({0, 0, name});
    }
    // Guards m_sounds; Sounds() takes the same lock while it copies the list.
    std::mutex m_mutex;
    std::vector<RecordedSound> m_sounds;
};

class CRecordingGuiServices : public CGuiHostServices {
public:
    int MessageBox(const CString& text, const CString& caption, unsigned type) override {
        // Recorded before the base class runs, so code that runs during that call already finds
        // this box in Boxes().
        m_boxes.push_back({text, caption, type});
        return CGuiHostServices::MessageBox(text, caption, type);
    }
    std::vector<RecordedBox> m_boxes;
};

// Both recorders are created in Session::Begin and deleted by the destructor. They are null
// between sessions, which Sounds() and Boxes() answer with an empty list.
CRecordingSound* g_sound = nullptr;
CRecordingGuiServices* g_services = nullptr;

void Fail(const std::string& what) {
    if (g_fail) g_fail(what);
    else std::fprintf(stderr, "window test failure: %s\n", what.c_str());
}

std::string Describe(CWnd* w) {
    std::string s = WideToUtf8(w->GetClassName());
    s += " id " + std::to_string(w->GetDlgCtrlID()) + " \"" + WideToUtf8(w->WindowText()) + "\"";
    // A message box says what it is in its text.
    if (auto* box = dynamic_cast<CMessageBoxDialog*>(w)) s += " saying \"" + WideToUtf8(box->Text()) + "\"";
    return s;
}

// Runs the next queued script on the window whose modal loop has started. A null window reports a
// loop that its script did not end. Both failure paths return false; true means a script ran.
bool ModalHook(CWnd* w) {
    if (!w) {
        Fail("a modal loop was left running by its script");
        return false;
    }
    if (g_scripts.empty()) {
        Fail("unscripted modal loop: " + Describe(w));
        return false;
    }
    // The script leaves the queue before it runs, so a script that itself opens a modal loop hands
    // that loop the next script and not itself again.
    auto script = std::move(g_scripts.front());
    g_scripts.pop_front();
    script(w);
    return true;
}

// While true, Push only queues; ClickAtOnce uses it to gather several events for one pump.
bool g_holdPump = false;

void Push(SDL_Event& e) {
    GuiState& s = State();
    // With no window and no desktop the event is dropped, so it cannot wait in SDL's queue for a
    // later session.
    if (!s.window && !s.desktopMode) return;
    SDL_PushEvent(&e);
    if (!g_holdPump) Pump();
}

// Device number written into the pointer events made here, by which DispatchInjectedInput tells
// its own button events from others.
constexpr Uint32 kInjectedMouse = 0x7E57;

// The OS window a desktop point falls in, with the point made relative to it:
// the game's window, or the topmost shown frame with a window of its own.
Uint32 WindowAt(int& x, int& y) {
    GuiState& s = State();
    if (!s.desktopMode) return SDL_GetWindowID(s.window);
    if (!s.desktop) return 0;
    const auto& tops = s.desktop->GetChildren();
    // Children are walked from the last, the topmost, so where frames overlap the front one gets
    // the point.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        CWnd* top = *it;
        if (!top->m_hWnd || !top->IsWindowVisible() || !HasOsWindow(top)) continue;
        CRect r;
        top->GetWindowRect(&r);
        if (!r.PtInRect(CPoint(x, y))) continue;
        // A frame at 100,50 turns the desktop point 130,70 into 30,20. When no frame matches, the
        // point keeps its desktop coordinates and the id is 0.
        x -= r.left;
        y -= r.top;
        return SdlWindowIdOf(top);
    }
    return 0;
}

// For events that carry no position, such as keys and text: the main window if there is one, else
// the first separate frame whose handle still resolves.
Uint32 AnyWindow() {
    GuiState& s = State();
    if (s.window) return SDL_GetWindowID(s.window);
    for (auto& [h, f] : s.osFrames)
        if (CWnd* w = CWnd::FromHandle(h)) return SdlWindowIdOf(w);
    return 0;
}

// Any number other than 2 or 3 counts as the left button.
uint8_t SdlButton(int b) { return b == 3 ? SDL_BUTTON_RIGHT : b == 2 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT; }

void Dump(CWnd* w, int depth, std::ostringstream& out) {
    CRect r;
    w->GetWindowRect(&r);
    out << std::string(depth * 2, ' ') << Describe(w) << " [" << r.left << "," << r.top << "," << r.right << ","
        << r.bottom << "]" << (w->IsWindowVisible() ? "" : " hidden") << (w->IsWindowEnabled() ? "" : " disabled")
        << "\n";
    const auto& kids = w->GetChildren();
    // Front to back, the same order in which Find searches.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) Dump(*it, depth + 1, out);
}

// Depth first from the topmost child, returning the first match. The root itself is not tested,
// and a child without a handle is skipped together with its subtree. The predicate must not change
// the tree, since the child lists are walked by reference.
CWnd* Find(CWnd* w, const std::function<bool(CWnd*)>& match) {
    if (!w) return nullptr;
    const auto& kids = w->GetChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (!(*it)->m_hWnd) continue;
        if (match(*it)) return *it;
        if (CWnd* f = Find(*it, match)) return f;
    }
    return nullptr;
}

}  // namespace

Session::Session(int width, int height) {
    // Each session starts at the same time, so results do not depend on how far an earlier one
    // moved the clock.
    g_clock.m_now = 1000;
    SetClock(&g_clock);
    WindowOptions o;
    o.width = width;
    o.height = height;
    m_ok = OpenMainWindow(o);
    // Runs even when opening failed, so the destructor can undo the hooks without checking m_ok.
    Begin();
}

Session::Session(Desktop) : m_desktop(true) {
    g_clock.m_now = 1000;
    SetClock(&g_clock);
    m_ok = OpenDesktop();
    Begin();
}

void Session::Begin() {
    // Sessions reuse the window; it closes (and the GL driver's threads end)
    // when the process ends, before leak checkers look.
    static const bool closeAtExit = [] {
        std::atexit([] { CloseMainWindow(); });
        return true;
    }();
    (void)closeAtExit;
    g_scripts.clear();
    g_sound = new CRecordingSound;
    g_services = new CRecordingGuiServices;
    SetSoundHook(g_sound);
    SetHostServices(g_services);
    SetModalHook(ModalHook);
    State().realPointer = false;
}

// The order matters: windows go first, while the hooks are still in place for anything their
// teardown sets off. The hooks are then detached before the recorders they point to are deleted.
Session::~Session() {
    State().realPointer = true;
    // The game's window is kept for the next session; separate windows are not.
    if (m_desktop) CloseMainWindow();
    else ResetMainWindow();
    SetModalHook(nullptr);
    SetHostServices(nullptr);
    SetSoundHook(nullptr);
    delete g_services;
    delete g_sound;
    g_services = nullptr;
    g_sound = nullptr;
    // A leftover script means that a modal loop the test expected did not start.
    if (!g_scripts.empty()) Fail(std::to_string(g_scripts.size()) + " modal script(s) never ran");
    g_scripts.clear();
    SetClock(nullptr);
}

void SetFailureHandler(std::function<void(const std::string&)> handler) { g_fail = std::move(handler); }
CVirtualClock& Clock() { return g_clock; }

void Pump() { PumpUntilIdle(); }

// Steps from one due time to the next instead of jumping. From 1000 with ms 50 and a timer due at
// 1020, the clock stops at 1020, pumps, and then goes on to 1050.
void AdvanceClock(uint32_t ms) {
    GuiState& s = State();
    uint32_t target = g_clock.m_now + ms;
    // A handler may advance the clock while an outer advance is pumping; the old horizon is kept
    // here and put back at the end.
    bool outer = !s.horizonSet;
    uint32_t oldHorizon = s.horizon;
    s.horizonSet = true;
    s.horizon = target;
    for (;;) {
        Pump();
        bool found = false;
        uint32_t next = 0;
        // Finds the earliest due time by signed difference, which survives the 32-bit wrap: 0x10
        // counts as 0x20 after 0xFFFFFFF0, not before it.
        for (const Timer& t : s.timers)
            if (!found || static_cast<int32_t>(t.due - next) < 0) {
                next = t.due;
                found = true;
            }
        // A timer due exactly at the target is still handled; only later ones end the loop.
        if (!found || static_cast<int32_t>(next - target) > 0) break;
        // The clock only moves forward. If the earliest timer is already due, the loop pumps again
        // at the same time, unless the target is reached; there it stops, so a timer that stays
        // due cannot hold it forever.
        if (static_cast<int32_t>(next - g_clock.m_now) > 0) g_clock.m_now = next;
        else if (static_cast<int32_t>(g_clock.m_now - target) >= 0) break;
    }
    // Skipped when a handler has already moved the clock past the target with SpendTime.
    if (static_cast<int32_t>(target - g_clock.m_now) > 0) g_clock.m_now = target;
    Pump();
    s.horizonSet = !outer;
    s.horizon = oldHorizon;
}

void SpendTime(uint32_t ms) { g_clock.m_now += ms; }

void UseRealPointer(bool real) { State().realPointer = real; }

unsigned long X11WindowId() {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to learn its layout, so it must be filled in before
    // the query.
    SDL_VERSION(&info.version);
    if (!State().window || !SDL_GetWindowWMInfo(State().window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

std::string OsWindowTitle() {
    SDL_Window* window = State().window;
    return window ? SDL_GetWindowTitle(window) : "";
}

void ResizeOsWindowAsUser(int width, int height) {
    SDL_Window* window = State().window;
    if (!window) return;
    // What a window manager does: the window takes the size, then says so.
    SDL_SetWindowSize(window, width, height);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = width;
    e.window.data2 = height;
    SDL_PushEvent(&e);
    Pump();
}

void RequestQuitAsWindowManager() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    Pump();
}

// A null root means the desktop window. When several windows share the id, the first in Find's
// front-to-back order is returned.
CWnd* FindWindowById(int id, CWnd* root) {
    return Find(root ? root : GetDesktopWindow(), [id](CWnd* w) { return w->GetDlgCtrlID() == id; });
}

CWnd* FindWindowByText(const CString& text, CWnd* root) {
    return Find(root ? root : GetDesktopWindow(), [&text](CWnd* w) { return w->WindowText() == text; });
}

std::string DumpTree() {
    std::ostringstream out;
    if (CWnd* d = GetDesktopWindow()) Dump(d, 0, out);
    return out.str();
}

void MouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // WindowAt rewrites x and y relative to the window it finds, so it has to run before they are
    // copied into the event.
    e.motion.windowID = WindowAt(x, y);
    e.motion.which = kInjectedMouse;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

namespace {
SDL_Event ButtonEvent(int x, int y, int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowAt(x, y);
    e.button.button = SdlButton(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.which = kInjectedMouse;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

void MouseButton(int x, int y, int button, bool down) {
    SDL_Event e = ButtonEvent(x, y, button, down);
    Push(e);
}

// Handles what SDL's queue holds, as input only, until `injected` of the
// events pushed here have been dispatched: no posted message, timer or paint
// runs in between.
void DispatchInjectedInput(int injected) {
    GuiState& s = State();
    SDL_Event e;
    // Takes events from the front of the queue, so whatever was waiting ahead of the injected ones
    // is translated too. An empty queue ends the loop even if fewer were seen.
    while (injected > 0 && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.which == kInjectedMouse) --injected;
        TranslateEvent(e);
        // Emptied after every SDL event, so the press is fully dispatched before the release is
        // translated.
        while (!s.input.empty()) {
            // Copied and removed first, because dispatching may add to or drain the same queue.
            const MSG m = s.input.front();
            s.input.pop_front();
            DispatchQueued(m);
        }
    }
}

void KeyEvent(int key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = AnyWindow();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    Push(e);
}
}  // namespace

void MouseDown(int x, int y, int button) { MouseButton(x, y, button, true); }
void MouseUp(int x, int y, int button) { MouseButton(x, y, button, false); }

void Click(int x, int y, int button) {
    MouseMove(x, y);
    if (!State().window && !State().desktopMode) return;
    // The press and its release are handled back to back: a message posted
    // meanwhile (a worker's result that opens a dialog, say) would otherwise
    // run between them, cancel the press and lose the click.
    SDL_Event down = ButtonEvent(x, y, button, true), up = ButtonEvent(x, y, button, false);
    // Both events were built before either is handled, so the release keeps the window and
    // coordinates found for the press even if the press moves or closes a frame.
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
    DispatchInjectedInput(2);
    // Now the messages, timers and paints held back during the click get their turn.
    Pump();
}

void ClickAtOnce(int x, int y, int button) {
    g_holdPump = true;
    MouseMove(x, y);
    MouseDown(x, y, button);
    // Cleared before the release, whose Push then pumps the move, press and release together.
    g_holdPump = false;
    MouseUp(x, y, button);
}

// Clicks the centre of the window's screen rectangle. In desktop mode a frame lying over that
// point receives the click instead.
void ClickWindow(CWnd* wnd) {
    CRect r;
    wnd->GetWindowRect(&r);
    CPoint c = r.CenterPoint();
    Click(c.x, c.y);
}

void Wheel(int x, int y, int notches) {
    // The wheel event is given no position, so the pointer has to be moved there first.
    MouseMove(x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = AnyWindow();
    e.wheel.which = kInjectedMouse;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
}

void KeyDown(int key) { KeyEvent(key, true); }
void KeyUp(int key) { KeyEvent(key, false); }

void PressKey(int key) {
    KeyDown(key);
    KeyUp(key);
}

void TypeText(const std::string& utf8) {
    // SDL carries at most 31 bytes a event; split at character starts.
    size_t pos = 0;
    while (pos < utf8.size()) {
        // With 20 two-byte characters, 31 bytes would cut the sixteenth in half, since byte 31 is
        // a continuation byte. The loop below backs up to 30, and the next event carries the
        // remaining 10.
        size_t n = std::min<size_t>(utf8.size() - pos, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        while (pos + n < utf8.size() && (static_cast<unsigned char>(utf8[pos + n]) & 0xC0) == 0x80) --n;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = AnyWindow();
        // At most 31 bytes go into the zeroed 32-byte array, so the text stays null-terminated.
        std::copy_n(utf8.data() + pos, n, e.text.text);
        Push(e);
        pos += n;
    }
}

void ScriptModal(std::function<void(CWnd*)> script) { g_scripts.push_back(std::move(script)); }

void AnswerModal(int code) {
    // The code is captured by value because the script runs later, when a modal loop starts. A
    // window that is not a CDialog has its loop ended directly.
    ScriptModal([code](CWnd* w) {
        if (auto* d = dynamic_cast<CDialog*>(w)) d->EndDialog(code);
        else EndModalLoop(w, code);
    });
}

size_t PendingScripts() { return g_scripts.size(); }

std::vector<RecordedBox> Boxes() { return g_services ? g_services->m_boxes : std::vector<RecordedBox>{}; }

std::vector<RecordedSound> Sounds() {
    if (!g_sound) return {};
    std::lock_guard lock(g_sound->m_mutex);
    return g_sound->m_sounds;
}

std::vector<uint32_t> FramePixels() { return ReadFrame(); }

bool SaveFramePng(const std::string& path) {
    std::vector<uint32_t> px = ReadFrame();
    CSize size = GetScreenSize();
    if (px.empty()) return false;
    // The surface borrows the vector's memory without copying it, so the pixels must outlive the
    // surface.
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                              CAIRO_FORMAT_ARGB32, size.cx, size.cy, size.cx * 4);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

COLORREF Probe(int x, int y) {
    CSize size = GetScreenSize();
    // 0xFFFFFFFF stands for no pixel: a point outside the screen or a frame that could not be
    // read.
    if (x < 0 || y < 0 || x >= size.cx || y >= size.cy) return 0xFFFFFFFF;
    std::vector<uint32_t> px = ReadFrame(CRect(x, y, x + 1, y + 1));  // one pixel: tests probe many
    if (px.empty()) return 0xFFFFFFFF;
    uint32_t p = px[0];
    // Red sits in the higher bits of the pixel: 0xFF102030 gives RGB(0x10, 0x20, 0x30). Alpha is
    // dropped.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Both window and id must match, as two windows may use the same timer id. A window without a
// handle has no timers.
bool HasTimer(const CWnd* wnd, uintptr_t id) {
    if (!wnd || !wnd->m_hWnd) return false;
    for (const Timer& t : State().timers)
        if (t.hwnd == wnd->m_hWnd && t.id == id) return true;
    return false;
}

unsigned long X11WindowId(const CWnd* frame) { return FrameX11Id(frame); }

// The frame may already be destroyed when this returns, because the pump also runs its close
// handling.
void RequestCloseAsWindowManager(const CWnd* frame) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlWindowIdOf(frame);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    Pump();
}

bool SaveFramePng(const CWnd* frame, const std::string& path) {
    std::vector<uint32_t> px = ReadOsFrame(frame);
    CRect r;
    // Empty for a frame that has no OS window of its own.
    if (px.empty()) return false;
    frame->GetWindowRect(&r);
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                              CAIRO_FORMAT_ARGB32, r.Width(), r.Height(), r.Width() * 4);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

COLORREF Probe(const CWnd* frame, int x, int y) {
    CRect r;
    frame->GetWindowRect(&r);
    if (x < 0 || y < 0 || x >= r.Width() || y >= r.Height()) return 0xFFFFFFFF;
    std::vector<uint32_t> px = ReadOsFrame(frame);
    // A count that does not fit the rectangle would mean rows of another width, and the index
    // below would land on the wrong pixel.
    if (px.size() != static_cast<size_t>(r.Width()) * r.Height()) return 0xFFFFFFFF;
    // In a frame 200 wide, the point 5,3 is element 605.
    uint32_t p = px[static_cast<size_t>(y) * r.Width() + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void Screenshot(const CWnd* frame, const std::string& name) {
    const char* dir = std::getenv("QEL_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    // The result is not passed on, so a failed save does not fail the test.
    SaveFramePng(frame, std::string(dir) + "/" + name + ".png");
}

void Screenshot(const std::string& name) {
    const char* dir = std::getenv("QEL_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    SaveFramePng(std::string(dir) + "/" + name + ".png");
}

}  // namespace qel::gui::test
