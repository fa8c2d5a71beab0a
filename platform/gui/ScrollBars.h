// Window scroll bars: a window with WS_VSCROLL or WS_HSCROLL shows a 17-px bar
// on its right or bottom edge, taken from its client area. SetScrollInfo
// shows the bar while the range (max - min) exceeds the page and hides it
// otherwise (unless SIF_DISABLENOSCROLL); the position runs from min to
// max - page. Clicks on the bar send WM_VSCROLL / WM_HSCROLL to the window
// (lParam 0): arrows line steps, the track page steps, the thumb
// SB_THUMBTRACK while dragged and SB_THUMBPOSITION when let go, then
// SB_ENDSCROLL. The window moves its content and sets the position itself.
#pragma once

#include "platform/gui/WinDefs.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

// WM_VSCROLL / WM_HSCROLL request codes (low word of wParam)
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_DISABLENOSCROLL = 0x8;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;  // the thumb's position while it is dragged
};
using LPSCROLLINFO = SCROLLINFO*;

// The width of a vertical bar and the height of a horizontal one.
constexpr int kScrollBarSize = 17;
