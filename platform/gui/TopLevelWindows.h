// Top-level frames with OS windows of their own, for a program whose frames
// live apart on the desktop (the tray program). The game keeps its one OS
// window (WindowSystem.h); this is the other way of opening the layer.
//
// In this mode the desktop window covers the usable desktop, and every
// top-level frame with a caption (WS_CAPTION: dialogs, message boxes, the
// program's main window; not WS_EX_TOOLWINDOW) owns an OS window placed at the frame's rectangle,
// software-drawn. Showing, hiding (unmapped, off the task bar), moving,
// sizing and retitling the frame do the same to its OS window; an owned
// frame is transient for its owner's; the OS window's close request reaches
// the frame as WM_CLOSE. Popups and tooltips are drawn inside the OS window
// of the frame that owns them.
#pragma once

#include <functional>

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

class CWnd;

namespace qel::gui {

// Opens the layer without a window of its own. False (with a reason in
// LastError()) when there is no display. CloseMainWindow closes it again.
bool OpenDesktop();
bool IsDesktopMode();
// True when the frame has an OS window of its own.
bool HasOsWindow(const CWnd* frame);
// The area a popup of `wnd` may cover: its frame's OS window in this mode,
// else the whole screen.
CRect PopupArea(const CWnd* wnd);

// Iconify and restore (restore also raises and activates).
void IconifyFrame(CWnd* frame);
void RestoreFrame(CWnd* frame);
bool IsFrameIconic(const CWnd* frame);
// Asks the desktop to draw the user's attention to the frame (or stops).
void SetFrameUrgent(CWnd* frame, bool urgent);
bool IsFrameUrgent(const CWnd* frame);
// The frame's OS window icon, from a PNG file; false when it cannot be read.
bool SetFrameIconFromPng(CWnd* frame, const CString& path);
// The frame's OS window X11 id (0 without one), for xdotool and xwininfo.
unsigned long FrameX11Id(const CWnd* frame);

// Called each time the loop looks for input in this mode (at least every
// 100 ms while it waits): the program's other connections to the desktop (the
// tray's bus and X connections) are read there. It may post messages; null
// removes it.
void SetDesktopPoll(std::function<void()> poll);

}  // namespace qel::gui
