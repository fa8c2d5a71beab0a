// The program's one OS window and the loop that drives the widget tree.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

class CWnd;

namespace qel::gui {

// The clock behind timers, double clicks and GetTickCount.
class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t NowMs() = 0;
};

struct WindowOptions {
    int width = 1280;
    int height = 800;
    CString title = L"Qel";
    bool hidden = false;  // created but not shown (benchmarks)
};

// Opens the OS window with its GL context (stencil) and the desktop window
// every top-level frame sits in. False (with a reason in LastError()) when
// there is no display or no GL.
bool OpenMainWindow(const WindowOptions& options);
// Destroys every window and closes the OS window.
void CloseMainWindow();
// Destroys every window but keeps the OS window and its GL context for the
// next OpenMainWindow of the same size (tests open one window after another).
void ResetMainWindow();
bool IsMainWindowOpen();
// Why no window can be opened here, before trying: empty when a display
// (DISPLAY) or a driver (SDL_VIDEODRIVER) is there; SDL would otherwise fall
// back to its unseen off-screen driver.
CString MissingDisplayReason();
const CString& LastError();
// The root of the tree: covers the OS window's client area.
CWnd* GetDesktopWindow();
CSize GetScreenSize();

// The program's main frame fills the OS window: it takes the window's size
// and follows it, its text is the window's title, its maximise and minimise
// are the window's, it stays beneath every other frame, and quit requests go
// to it. The window may then be resized by the user down to `minimum`.
// Null (or destroying the frame) ends that.
void SetMainFrame(CWnd* frame, CSize minimum = CSize(0, 0));
CWnd* GetMainFrame();
// The OS window's client area on the desktop.
CRect GetOsWindowRect();
// Moves and sizes the OS window (client area, desktop coordinates).
void PlaceOsWindow(const CRect& rect);
// Sizes the OS window and centres it on its display.
void CenterOsWindow(CSize size);
// True when the caption strip of a window at `rect` would lie on a display
// with enough of it to take hold of.
bool IsCaptionReachable(const CRect& rect);
// The window's icon, from a PNG file; false when it cannot be read.
bool SetWindowIconFromPng(const CString& path);
// SIGTERM and SIGINT become quit requests, handled by the message loop;
// SIGPIPE is ignored.
void RouteQuitSignals();
// What the window manager's close does: the main frame (else the frontmost
// frame) is posted WM_SYSCOMMAND SC_CLOSE (whose default is WM_CLOSE, so a
// frame may ask first), after every modal loop above it has ended; a quit
// signal (`askFirst` false) posts WM_CLOSE itself.
void RequestQuit(bool askFirst = true);

// Milliseconds on the layer's clock (virtual in tests).
uint32_t GetTickCount();
// Installs a clock; null restores the real one. The caller keeps ownership.
void SetClock(IClock* clock);
// When the loop last handed on a key, pointer or wheel message (the clock's
// time; 0 before the first).
uint32_t LastInputTick();

// A timer with nothing to do until something happens sleeps: its next tick
// comes right after the loop's next key, pointer or posted message or tick
// of a timer that never dozed, or `maxMs` from now when that is sooner (0:
// no limit); then it runs at its period again. For a timer of a resting
// screen that only matters after a change: whatever a handler changes, the
// dozing timers see at once, and a loop with nothing else to do sleeps.
void DozeTimer(const CWnd* wnd, uintptr_t id, uint32_t maxMs = 0);
bool IsTimerDozing(const CWnd* wnd, uintptr_t id);
// How many posted messages the loop has handed on so far.
uint32_t PostedMessageCount();

// Runs until PostQuitMessage; returns its code.
int RunMessageLoop();
// Handles one message, waiting for it when `wait` (up to the next timer).
// False when nothing was there.
bool PumpMessage(bool wait);
// Handles every message, paint and due timer there is now, without waiting.
void PumpUntilIdle();
bool QuitRequested();

// Runs a nested loop until EndModalLoop(window); the window's owner is
// disabled and capture is cancelled for its duration. Returns the code.
int RunModalLoop(CWnd* window);
void EndModalLoop(CWnd* window, int code);
bool IsInModalLoop(const CWnd* window);
int ModalDepth();

// Paints what is invalid and presents the frame now, outside any loop.
void UpdateNow();

// A screen that changes in steps holds its picture meanwhile: no window is
// painted (the map draws no frame either), and the frames presented between
// the steps show the picture as it was, never half of the change. A modal
// loop lets go of it, or its window would never be painted.
void HoldPicture(bool hold);
bool IsPictureHeld();
// Asks for a frame and posts the message right after it is presented: the
// next step of such a change runs once the screen has shown a frame.
void PostAfterNextFrame(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// The loop's hook for scripted modal loops (the test API installs one).
// Called once when a modal loop has started and painted; returns false when
// nobody scripted the loop, which then ends at once with IDCANCEL.
using ModalHook = std::function<bool(CWnd* window)>;
void SetModalHook(ModalHook hook);
// True while a virtual clock drives the loop: loops never wait for time.
bool ClockIsVirtual();

}  // namespace qel::gui
