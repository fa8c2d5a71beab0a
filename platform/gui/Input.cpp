// The input entry: SDL events become Windows-style mouse and key messages.
#include <SDL.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/TextCodec.h"
#include "platform/gui/DC.h"
#include "platform/gui/Internal.h"
#include "platform/gui/Keys.h"
#include "platform/gui/NonClient.h"
#include "platform/gui/PressWatch.h"
#include "platform/gui/SdlSysWm.h"
#include "platform/gui/SystemMenu.h"

namespace qel::gui {

// Letters, digits and function keys are consecutive in both numberings, so an offset maps them:
// SDLK_c is 2 past SDLK_a and gives 'C'. The rest go through the table. 0 means the key has no
// Windows code, and Key then ignores the event.
UINT VirtualKeyFromSdl(int k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
    // SDL numbers keypad 0 after keypad 9, so it cannot share this range and has its own case
    // below. Keypad 3 gives VK_NUMPAD0 + 1 + 2.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (k - SDLK_KP_1);
    switch (k) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        case SDLK_LSHIFT: return VK_LSHIFT;
        case SDLK_RSHIFT: return VK_RSHIFT;
        case SDLK_LCTRL: return VK_LCONTROL;
        case SDLK_RCTRL: return VK_RCONTROL;
        case SDLK_LALT: return VK_LMENU;
        case SDLK_RALT: return VK_RMENU;
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_PERIOD: return VK_DECIMAL;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_BACKSLASH: return VK_OEM_5;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        case SDLK_QUOTE: return VK_OEM_7;
        default: return 0;
    }
}

namespace {

// Appends to the input queue for the message loop to handle later. The message is stamped with the
// present s.mouse, so the pointer position must be updated before queueing. Unlike `posted`, this
// queue has no mutex, so it belongs to the interface thread.
void Queue(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    GuiState& s = State();
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = w;
    m.lParam = l;
    m.time = GetTickCount();
    m.pt = s.mouse;
    s.input.push_back(m);
}

// Mouse buttons live in the same table as keys. Button updates the table first, so a press message
// includes its own button's flag and a release message no longer does.
UINT MouseFlags() {
    const GuiState& s = State();
    UINT f = 0;
    if (s.keys[VK_LBUTTON]) f |= MK_LBUTTON;
    if (s.keys[VK_RBUTTON]) f |= MK_RBUTTON;
    if (s.keys[VK_MBUTTON]) f |= MK_MBUTTON;
    if (s.keys[VK_SHIFT]) f |= MK_SHIFT;
    if (s.keys[VK_CONTROL]) f |= MK_CONTROL;
    return f;
}

// Where the pointer's messages go: the capture holder, else the window under it.
CWnd* MouseTarget() {
    GuiState& s = State();
    if (s.capture && s.capture->m_hWnd) return s.capture;
    return WindowFromPoint(s.mouse);
}

// With the capture held the pointer may be outside the window, so either coordinate can be
// negative; receivers must read the halves as signed.
LPARAM ClientPoint(CWnd* w) {
    CPoint p = State().mouse;
    w->ScreenToClient(&p);
    return MAKELPARAM(p.x, p.y);
}

// Records the window under the pointer and tells the previous one that it was left, if it had
// asked for that. The request is used up by one WM_MOUSELEAVE and must be made again. The previous
// window is kept as a handle, so one destroyed in the meantime is simply not found.
void UpdateHover(CWnd* target) {
    GuiState& s = State();
    HWND now = target ? target->m_hWnd : nullptr;
    if (now == s.hover) return;
    if (CWnd* old = CWnd::FromHandle(s.hover); old && CWndTree::TrackLeave(old)) {
        CWndTree::TrackLeave(old) = false;
        Queue(old->m_hWnd, WM_MOUSELEAVE, 0, 0);
    }
    s.hover = now;
}

// A frame being dragged takes the move first, then a scroll bar in use; neither leaves a hover
// change or WM_MOUSEMOVE behind. Otherwise the hover is updated before the move is queued, so a
// WM_MOUSELEAVE for the old window precedes the new window's move.
void MouseMoved(int x, int y) {
    GuiState& s = State();
    s.mouse = CPoint(x, y);
    if (TrackFrame(s.mouse)) return;
    if (ScrollBarMouseMove(s.mouse)) return;
    CWnd* under = WindowFromPoint(s.mouse);
    // While the capture is held no other window counts as hovered: the pointer is either over the
    // holder or over nothing.
    UpdateHover(s.capture ? (under == s.capture ? under : nullptr) : under);
    CWnd* target = MouseTarget();
    if (!target) return;
    if (!s.capture) {
        // Sent at once rather than queued. Its handler may destroy the target, hence the handle
        // check after it. Moves over a border or caption stop there too, while a capture holder
        // gets its moves wherever the pointer is.
        Dispatch(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        if (!target->m_hWnd || !InClientArea(target, s.mouse)) return;
    }
    Queue(target->m_hWnd, WM_MOUSEMOVE, MouseFlags(), ClientPoint(target));
}

// Keyed by handle, not by pointer, so that a window that has gone can be recognised and its entry
// dropped. WatchPresses keeps one entry per window.
std::vector<std::pair<HWND, PressWatcher>> g_pressWatchers;

void TellPressWatchers() {
    // A copy: a watcher may take the capture, and a gone window is dropped.
    const auto watchers = g_pressWatchers;
    for (const auto& [hwnd, watcher] : watchers) {
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) watcher(wnd);
        else std::erase_if(g_pressWatchers, [h = hwnd](const auto& w) { return w.first == h; });
    }
}

// Offers a press or release in turn to frame tracking, the press watchers, scroll bars and the
// system menu; what none of them takes is queued for the target window. Events taken on the way
// leave lastDown unchanged, so they play no part in double-click detection.
void Button(int sdlButton, bool down, int clicks) {
    (void)clicks;
    GuiState& s = State();
    // Two presses are timed by the X server, which stamps them as they
    // happen: a loop busy with the first press reads the second late.
    const bool serverTime = down && std::exchange(s.pressServerTimeKnown, false);
    UINT vk, base;
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: vk = VK_LBUTTON; base = WM_LBUTTONDOWN; break;
        case SDL_BUTTON_RIGHT: vk = VK_RBUTTON; base = WM_RBUTTONDOWN; break;
        case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON; base = WM_MBUTTONDOWN; break;
        default: return;
    }
    // Set before the early returns, so GetKeyState is right even for a press that is consumed
    // below.
    s.keys[vk] = down;
    // Ends a drag begun by BeginFrameTracking. The press was not queued, so its release is not
    // either.
    if (vk == VK_LBUTTON && !down && EndFrameTracking()) return;
    // Must come before MouseTarget: a watcher that takes the capture thereby receives this very
    // press.
    if (down) TellPressWatchers();
    CWnd* target = MouseTarget();
    if (ScrollBarButton(s.capture ? nullptr : target, s.mouse, vk == VK_LBUTTON, down)) return;
    if (vk == VK_LBUTTON && down && target && !s.capture && BeginFrameTracking(target, s.mouse)) return;
    // A right click on a frame's caption strip opens its system menu.
    if (vk == VK_RBUTTON && down && target && !s.capture && !(target->GetStyle() & WS_CHILD) &&
        target->HasSystemMenu() && target->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(s.mouse.x, s.mouse.y)) == HTCAPTION &&
        OpenSystemMenu(target))
        return;
    if (!target) {
        // A press on no window breaks the pair, so the next press cannot count as a double click.
        if (down) s.lastDown = {};
        return;
    }
    // Windows numbers the messages of a button in the order down, up, double click, so base + 1 is
    // the release and base + 2, used below, the double click.
    UINT message = down ? base : base + 1;
    if (down) {
        const uint32_t now = GetTickCount();
        auto& last = s.lastDown;
        // The two clocks have unrelated origins, so server times are compared only when both
        // presses have one. Unsigned subtraction survives the wrap of the 32-bit counter: from
        // 4294967290 to 10 is 16 milliseconds.
        const uint32_t between = serverTime && last.serverTime ? s.pressServerTime - last.pressTime : now - last.time;
        int dx = std::abs(s.mouse.x - last.pt.x), dy = std::abs(s.mouse.y - last.pt.y);
        // The metrics give the full size of a box centred on the first press, hence the halves: a
        // metric of 4 allows 2 pixels to either side. A window class without CS_DBLCLKS gets two
        // plain presses.
        bool dbl = (target->m_classStyle & CS_DBLCLKS) && last.hwnd == target->m_hWnd && last.button == vk &&
                   between <= GetDoubleClickTime() && dx <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   dy <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // The double click replaces the second press message, so the window sees down, up, double
        // click, up.
        if (dbl) {
            message = base + 2;
            last = {};  // a third press starts over
        } else {
            last = {target->m_hWnd, vk, now, serverTime, serverTime ? s.pressServerTime : 0, s.mouse};
        }
    }
    Queue(target->m_hWnd, message, MouseFlags(), ClientPoint(target));
}

CWnd* KeyTarget() {
    GuiState& s = State();
    if (s.focus && s.focus->m_hWnd) return s.focus;
    // No focus: the frontmost enabled frame.
    if (!s.desktop) return nullptr;
    // Children are stored back to front, so walking in reverse finds the frontmost first.
    const auto& tops = s.desktop->GetChildren();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if ((*it)->IsWindowVisible() && (*it)->IsWindowEnabled()) return *it;
    return nullptr;
}

// Updates the key table, then queues the key message and, for keys that type a control character,
// a WM_CHAR after it. The table is updated even when no window can take the key, so later
// GetKeyState calls stay right.
void Key(const SDL_KeyboardEvent& k, bool down) {
    GuiState& s = State();
    UINT vk = VirtualKeyFromSdl(k.keysym.sym);
    if (!vk) return;
    s.keys[vk] = down;
    // The side-less codes follow either side.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) s.keys[VK_SHIFT] = s.keys[VK_LSHIFT] || s.keys[VK_RSHIFT];
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) s.keys[VK_CONTROL] = s.keys[VK_LCONTROL] || s.keys[VK_RCONTROL];
    if (vk == VK_LMENU || vk == VK_RMENU) s.keys[VK_MENU] = s.keys[VK_LMENU] || s.keys[VK_RMENU];
    // Messages carry the side-less code, as on Windows; which side it was can be asked through
    // GetKeyState.
    UINT code = vk;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) code = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) code = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) code = VK_MENU;
    CWnd* target = KeyTarget();
    if (!target) return;
    // Read after the table was updated, so pressing Alt itself is WM_SYSKEYDOWN, while releasing
    // the last Alt is a plain WM_KEYUP.
    bool alt = s.keys[VK_MENU];
    // The Windows layout: repeat count 1 in the low word, scan code in bits 16 to 23, bit 30 for a
    // key that was already down, bit 31 for a release. The scan code is SDL's own numbering, not
    // that of a PC keyboard.
    LPARAM l = 1 | (static_cast<LPARAM>(k.keysym.scancode & 0xFF) << 16);
    if (k.repeat) l |= 1 << 30;
    if (!down) l |= static_cast<LPARAM>(0xC0000000u);
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    Queue(target->m_hWnd, message, code, l);
    // Keys that type a control character.
    if (down && !alt) {
        // Printable characters arrive separately through SDL_TEXTINPUT and Text. Ctrl with a
        // letter gives its place in the alphabet, so Ctrl+C types 3.
        UINT ch = 0;
        if (vk == VK_RETURN) ch = 13;
        else if (vk == VK_ESCAPE) ch = 27;
        else if (vk == VK_BACK) ch = 8;
        else if (vk == VK_TAB) ch = 9;
        else if (s.keys[VK_CONTROL] && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
        if (ch) Queue(target->m_hWnd, WM_CHAR, ch, l);
    }
}

// Queues one WM_CHAR per UTF-16 unit, so a character beyond U+FFFF arrives as two messages:
// U+1F600 comes as 0xD83D, then 0xDE00.
void Text(const char* utf8) {
    CWnd* target = KeyTarget();
    if (!target) return;
    std::u16string units = ToUtf16(Utf8ToWide(utf8));
    for (char16_t u : units) Queue(target->m_hWnd, WM_CHAR, u, 1);
}

}  // namespace

// Replaces any watcher the window already has. The window must have been created, since its handle
// is the key.
void WatchPresses(CWnd* wnd, PressWatcher watcher) {
    UnwatchPresses(wnd);
    g_pressWatchers.emplace_back(wnd->m_hWnd, watcher);
}

// Call this while the window still has its handle; with the handle cleared, the entry would no
// longer match.
void UnwatchPresses(const CWnd* wnd) {
    std::erase_if(g_pressWatchers, [h = wnd->m_hWnd](const auto& w) { return w.first == h; });
}

// Runs in stages: note the X server's press time, drop real pointer events while input is
// injected, convert the points of separate OS windows to desktop points, then hand the event to
// its handler. The order matters, because the handlers rely on the origin and pointerHost settled
// before them.
void TranslateEvent(const SDL_Event& e) {
    GuiState& s = State();
    if (e.type == SDL_SYSWMEVENT) {
        // Comes just before the press SDL makes of it.
        const SDL_SysWMmsg* m = e.syswm.msg;
        if (s.realPointer && m && m->subsystem == SDL_SYSWM_X11 && m->msg.x11.event.type == ButtonPress) {
            s.pressServerTime = static_cast<uint32_t>(m->msg.x11.event.xbutton.time);
            s.pressServerTimeKnown = true;
        }
        return;
    }
    // X reports a wheel notch as a button press too, so the time just saved would otherwise be
    // taken for that of the next click.
    if (e.type == SDL_MOUSEWHEEL) s.pressServerTimeKnown = false;  // the notch's own press
    if (!s.realPointer) {
        // Injected pointer events carry this mark in `which`; those without it are dropped.
        // Keyboard events are not filtered here.
        constexpr Uint32 kInjected = 0x7E57;
        if ((e.type == SDL_MOUSEMOTION && e.motion.which != kInjected) ||
            ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.which != kInjected) ||
            (e.type == SDL_MOUSEWHEEL && e.wheel.which != kInjected))
            return;
        // The real pointer and the real focus belong to the display, which other
        // windows (other tests) share: while input is injected they say nothing.
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_LEAVE || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
             e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
            return;
    }
    // With frames in OS windows of their own, a window's points become desktop points.
    CPoint origin(0, 0);
    if (s.desktopMode) {
        uint32_t id = 0;
        if (e.type == SDL_MOUSEMOTION) id = e.motion.windowID;
        else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) id = e.button.windowID;
        else if (e.type == SDL_WINDOWEVENT) id = e.window.windowID;
        CWnd* frame = id ? FrameOfSdlWindow(id) : nullptr;
        // OsFrameEvent handles what concerns a single frame. Only leaving and focus changes go on
        // to the shared switch below, since they affect the hover, the key table and the other
        // frames.
        if (e.type == SDL_WINDOWEVENT) {
            if (frame) OsFrameEvent(frame, e);
            if (e.window.event == SDL_WINDOWEVENT_ENTER && frame) s.pointerHost = frame->m_hWnd;
            if (e.window.event != SDL_WINDOWEVENT_LEAVE && e.window.event != SDL_WINDOWEVENT_FOCUS_LOST &&
                e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED)
                return;
        } else if (frame) {
            // Set before the switch, because HitTest uses it to skip frames shown in other OS
            // windows.
            s.pointerHost = frame->m_hWnd;
            CRect r;
            frame->GetWindowRect(&r);
            // For a frame at (300, 200), an event at (10, 5) becomes desktop point (310, 205).
            origin = r.TopLeft();
        }
        if (e.type == SDL_QUIT) return;  // each frame hears its own close
    }
    switch (e.type) {
        case SDL_MOUSEMOTION: MouseMoved(origin.x + e.motion.x, origin.y + e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // A press can come without a move before it. Moving first brings s.mouse and the hover
            // up to date, and Button and Queue both read s.mouse.
            if (s.mouse != CPoint(origin.x + e.button.x, origin.y + e.button.y))
                MouseMoved(origin.x + e.button.x, origin.y + e.button.y);
            Button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN, e.button.clicks);
            break;
        case SDL_MOUSEWHEEL: {
            int notches = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            // The wheel goes to the focus window even when the pointer is elsewhere; the window
            // under the pointer gets it only without a focus. A capture holder comes before both.
            CWnd* target = s.focus && s.focus->m_hWnd ? s.focus : WindowFromPoint(s.mouse);
            if (s.capture && s.capture->m_hWnd) target = s.capture;
            if (!target) break;
            // One message per notch, as a notched wheel sends them.
            for (int i = 0; i < std::abs(notches); ++i)
                Queue(target->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(MouseFlags(), notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA),
                      MAKELPARAM(s.mouse.x, s.mouse.y));
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: Key(e.key, e.type == SDL_KEYDOWN); break;
        case SDL_TEXTINPUT: Text(e.text.text); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) UpdateHover(nullptr);
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                bool active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                // Keys released while another program has the focus are never reported here, so
                // without this they would seem held down for ever.
                if (!active) s.keys.fill(false);
                if (s.desktop)
                    for (CWnd* top : s.desktop->GetChildren()) Queue(top->m_hWnd, WM_ACTIVATEAPP, active, 0);
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // The composed picture is still valid, so it is shown again without repainting any
                // window.
                s.presentWanted = true;
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && s.window) {
                // The size SDL holds now: later events may already be in it.
                int w = 0, h = 0;
                SDL_GetWindowSize(s.window, &w, &h);
                ApplyOsWindowSize(w, h);
            } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
                KeepCaptionOnScreen();
            } else if (e.window.event == SDL_WINDOWEVENT_MAXIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
                // Taken from the window's present flags rather than the event's name, as the state
                // may have changed again since the event was queued.
                if (s.mainFrame && s.window)
                    CWndTree::Zoomed(s.mainFrame) = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MAXIMIZED) != 0;
                if (s.mainFrame) s.mainFrame->Invalidate();
            }
            break;
        case SDL_QUIT: RequestQuit(); break;
        default: break;  // the wake-up event only ends the wait
    }
}

}  // namespace qel::gui

using namespace qel::gui;

namespace {
// Finds the deepest window at the point, searching the children of `w` and then theirs. Null means
// that no child takes the point, and the caller then settles on the parent itself. A window must
// be visible, not being destroyed, and contain the point in both its rectangle and its region, if
// it has one.
CWnd* HitTest(CWnd* w, CPoint screen) {
    // Topmost child first.
    const auto& kids = w->GetChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        CWnd* c = *it;
        if (!c->m_hWnd || !(c->GetStyle() & WS_VISIBLE) || CWndTree::Destroying(c)) continue;
        // Frames of other OS windows are not under this window's pointer.
        if (w == State().desktop && State().desktopMode && !SharesHost(c, PointerHost())) continue;
        CRect r = ScreenRectOf(c);
        if (!r.PtInRect(screen)) continue;
        // Regions are relative to the window's own top-left corner, hence the subtraction.
        if (const CRgn* rgn = c->GetWindowRgnPtr(); rgn && !rgn->PtInRegion(screen.x - r.left, screen.y - r.top)) continue;
        if (!c->IsWindowEnabled()) {
            // A disabled frame takes the click and does nothing with it; a
            // disabled control lets its parent have it.
            if (!(c->GetStyle() & WS_CHILD)) return nullptr;
            continue;
        }
        // Children are searched only inside the client area; a point on the border or caption
        // belongs to the window itself.
        if (InClientArea(c, screen))
            if (CWnd* deeper = HitTest(c, screen)) return deeper;
        // A window that answers HTTRANSPARENT is passed over, and the search goes on with the
        // siblings behind it.
        if (c->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == -1) continue;  // transparent
        return c;
    }
    return nullptr;
}
}  // namespace

// The desktop itself is never the answer: a point over no window gives null.
CWnd* WindowFromPoint(CPoint screenPoint) {
    GuiState& s = State();
    if (!s.desktop) return nullptr;
    return HitTest(s.desktop, screenPoint);
}

// Reports the down state in the top bit, which makes the result negative. The toggle bit of keys
// such as Caps Lock is not provided, and codes outside 0 to 255 count as up.
short GetKeyState(int vk) { return (vk >= 0 && vk < 256 && State().keys[vk]) ? static_cast<short>(0x8000) : 0; }
// Reads the same table, so it changes as events are translated, not at the moment the hardware
// does.
short GetAsyncKeyState(int vk) { return GetKeyState(vk); }

// Gives the position of the last translated event or SetCursorPos call, without asking the system.
BOOL GetCursorPos(CPoint* p) {
    *p = State().mouse;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    GuiState& s = State();
    // Recorded at once, so GetCursorPos agrees before SDL reports the warp. No WM_MOUSEMOVE is
    // queued here.
    s.mouse = CPoint(x, y);
    // With a single OS window the point is relative to that window; in desktop mode it is a
    // desktop point, so the pointer is moved globally.
    if (s.window) SDL_WarpMouseInWindow(s.window, x, y);
    else if (s.desktopMode) SDL_WarpMouseGlobal(x, y);
    return TRUE;
}
