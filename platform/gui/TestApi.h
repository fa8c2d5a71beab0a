// Driving the window layer from tests: a window on a virtual clock, input
// injected at the SDL entry, scripted modal loops, recorded boxes and sounds,
// the frame saved and probed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/gui/WindowSystem.h"

class CWnd;

namespace qel::gui::test {

class CVirtualClock : public IClock {
public:
    uint32_t NowMs() override { return m_now; }
    uint32_t m_now = 1000;
};

struct RecordedBox {
    CString text, caption;
    unsigned type;
};

struct RecordedSound {
    int hz = 0, ms = 0;  // a beep
    CString name;        // a named sound
};

// Opens the window on a virtual clock with recording hooks, and closes it
// (with everything in it) when it goes. Failures (an unscripted modal loop,
// a script that left its loop running) go to the failure handler.
class Session {
public:
    explicit Session(int width = 800, int height = 600);
    // Frames in OS windows of their own (OpenDesktop), closed when it goes.
    struct Desktop {};
    explicit Session(Desktop);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool Ok() const { return m_ok; }

private:
    void Begin();
    bool m_ok;
    bool m_desktop = false;
};

void SetFailureHandler(std::function<void(const std::string&)> handler);
// The message boxes the program's host services have shown since it started.
int MessageBoxesShown();
CVirtualClock& Clock();

// Handles every message there is now.
void Pump();
// Moves the virtual clock on, stopping at every timer that falls due on the
// way and pumping until idle there.
void AdvanceClock(uint32_t ms);
// Moves the clock without pumping: a handler that takes that long.
void SpendTime(uint32_t ms);

// Lets the display's own pointer events in (they are dropped by default, so
// a stray pointer cannot disturb injected input).
void UseRealPointer(bool real);
// The OS window's X11 id (0 on other display drivers), for xdotool.
unsigned long X11WindowId();

// The OS window's title; a size given as a window manager gives it (the
// size event follows and is pumped); the manager's quit request, pumped.
std::string OsWindowTitle();
void ResizeOsWindowAsUser(int width, int height);
void RequestQuitAsWindowManager();

// A frame's own OS window (TopLevelWindows.h): its X11 id; its pixels saved
// as PNG, probed in frame coordinates, or saved as <name>.png in
// QEL_SCREENSHOT_DIR. Input in desktop coordinates goes to the topmost
// shown frame's window under the point.
unsigned long X11WindowId(const CWnd* frame);
bool SaveFramePng(const CWnd* frame, const std::string& path);
COLORREF Probe(const CWnd* frame, int x, int y);
void Screenshot(const CWnd* frame, const std::string& name);
// The window manager's close of the frame's OS window, pumped.
void RequestCloseAsWindowManager(const CWnd* frame);

// Finding and reading windows (every window, whichever OS window shows it)
CWnd* FindWindowById(int id, CWnd* root = nullptr);
CWnd* FindWindowByText(const CString& text, CWnd* root = nullptr);
// One line per window: class, id, text, rectangle (screen), flags; indented by depth.
std::string DumpTree();
// Whether the window has this timer set (a script can tell a step that will
// come from one that never will).
bool HasTimer(const CWnd* wnd, uintptr_t id);

// Input, pushed into SDL's queue and pumped. Buttons: 1 left, 2 middle, 3 right.
void MouseMove(int x, int y);
void MouseDown(int x, int y, int button = 1);
void MouseUp(int x, int y, int button = 1);
// The move is pumped; the press and release are then handled back to back,
// as input alone, so nothing posted meanwhile comes between them.
void Click(int x, int y, int button = 1);
// The same with no pump before the release either: for a caller that runs
// from a timer (a test's control channel), whose next command would otherwise
// run in the pump after the move.
void ClickAtOnce(int x, int y, int button = 1);
void ClickWindow(CWnd* wnd);
void Wheel(int x, int y, int notches);
void KeyDown(int sdlKeycode);
void KeyUp(int sdlKeycode);
void PressKey(int sdlKeycode);
void TypeText(const std::string& utf8);

// Modal loops take the scripts in the order given, one each as they start.
void ScriptModal(std::function<void(CWnd* dialog)> script);
// A script that ends the loop's dialog with the code.
void AnswerModal(int code);
size_t PendingScripts();

std::vector<RecordedBox> Boxes();
std::vector<RecordedSound> Sounds();

// The composed frame: saved as PNG, or one pixel as COLORREF.
bool SaveFramePng(const std::string& path);
// The composed frame's pixels, 0xFFRRGGBB, rows from the top, the screen's
// width each: for a test that looks at many (no file between).
std::vector<uint32_t> FramePixels();
COLORREF Probe(int x, int y);
// Saves the frame as <name>.png in QEL_SCREENSHOT_DIR when that is set.
void Screenshot(const std::string& name);

}  // namespace qel::gui::test
