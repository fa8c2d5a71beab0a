// Value types and numbers of the window layer. Messages, keys, styles and
// colours keep their Windows values: screens, hot keys in "Profile.ini" and
// message ids chosen by owners are written in them.
#pragma once

#include <cstdint>

#include "platform/HostServices.h"

using UINT = unsigned int;
using BYTE = unsigned char;
using WORD = uint16_t;
using DWORD = uint32_t;
using BOOL = int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

#ifndef TRUE
// The guard tests for a macro, so a header included earlier that defines TRUE as one must supply
// FALSE too: both constants are skipped together.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
#endif

// Windows are named by handles that stay unique for the run, so a message
// posted to a window that is gone is dropped instead of reaching freed memory.
struct HWND__;
using HWND = HWND__*;
// A mouse pointer shape (system or loaded from a picture).
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

// Red sits in the low byte, the reverse of 0xRRGGBB: RGB(0, 120, 215) is 0x00D77800. Channels are
// masked, not clamped, so 256 becomes 0 and -1 becomes 255.
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// Both halves come back unsigned. A packed -5 reads as 65531 here, so coordinates need
// GET_X_LPARAM and GET_Y_LPARAM instead.
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The cast to int16_t restores the sign, which matters for points left of or above the origin:
// 0xFFFB gives -5. Coordinates outside -32768 to 32767 do not survive the packing.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
// Masking the low half first keeps a negative value from flooding the high one: MAKELPARAM(-5, 10)
// is 0x000AFFFB. Going through uint32_t leaves the upper half of a 64-bit LPARAM zero.
constexpr LPARAM MAKELPARAM(int lo, int hi) { return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16))); }
// The wheel distance is the signed high word: 0xFF88 gives -120, one notch the other way.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<int16_t>(HIWORD(w)); }
// The low word of the same wParam holds the MK_ flags, so it must be split off before they are
// compared.
constexpr int GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(w); }
constexpr int WHEEL_DELTA = 120;

// Serves both as a position and as an offset; the operators work on each axis alone and do not
// check for overflow.
struct CPoint {
    int x = 0, y = 0;
    CPoint() = default;
    CPoint(int x_, int y_) : x(x_), y(y_) {}
    void Offset(int dx, int dy) { x += dx; y += dy; }
    friend bool operator==(const CPoint&, const CPoint&) = default;
    CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
};

// A negative extent is not rejected; a CRect built from one has its edges reversed and counts as
// empty.
struct CSize {
    int cx = 0, cy = 0;
    CSize() = default;
    CSize(int cx_, int cy_) : cx(cx_), cy(cy_) {}
    friend bool operator==(const CSize&, const CSize&) = default;
};

// Right and bottom edges are exclusive, as in GDI.
struct CRect {
    // Edges are stored as given and never sorted, so a rectangle can be inverted. Code that needs
    // a real area should ask IsRectEmpty first, since Width and Height may then be zero or
    // negative.
    int left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    // Point (10,20) with size (30,40) gives right 40 and bottom 60, so the last column inside is
    // 39 and the last row 59.
    CRect(CPoint p, CSize s) : left(p.x), top(p.y), right(p.x + s.cx), bottom(p.y + s.cy) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return {Width(), Height()}; }
    CPoint TopLeft() const { return {left, top}; }
    // This corner lies just outside the rectangle: PtInRect is false for it.
    CPoint BottomRight() const { return {right, bottom}; }
    // Division truncates toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
    CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // One collapsed or inverted axis is enough, so (0,0,10,0) is empty although its width is 10.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Half-open on both axes, so a point on the seam of two adjoining rectangles belongs to just
    // one. In (0,0,10,10) the point (9,9) is inside and (10,9) is not.
    bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(CPoint p) { OffsetRect(p.x, p.y); }
    // Each side moves, so the width changes by twice dx and the height by twice dy. Negative
    // amounts shrink it.
    void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    // Nothing stops at zero size: (0,0,10,10) deflated by (6,0) has left 6 and right 4, a width of
    // -2, and counts as empty.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    // Keeps the size by shifting all edges: (10,10,30,20) moved to (0,5) becomes (0,5,20,15).
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    // Intersection; an empty result is set to all zeros. True when not empty.
    bool IntersectRect(const CRect& a, const CRect& b);
    // Smallest rectangle holding both (an empty one counts as nothing).
    bool UnionRect(const CRect& a, const CRect& b);
    // Compares the edges, so two empty rectangles may differ. An empty result of IntersectRect
    // does equal CRect(), because it is zeroed.
    friend bool operator==(const CRect&, const CRect&) = default;
};

// One entry of the message queue. For a posted message the loop fills in time and pt when it takes
// the entry out, so they tell when it was handled and not when it was posted.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // A 32-bit millisecond count that wraps after about 49.7 days. Compare two times by the sign
    // of their difference, as the loop does for timers, not with a plain less-than.
    DWORD time = 0;
    CPoint pt;
};

// Messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// The paint pass sends this just before WM_PAINT with a CDC pointer in wParam, and deletes that
// context when the handler returns, so it must not be kept. A CGLWnd gets WM_PAINT alone.
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
// Sent to the window holding the mouse capture when a modal loop starts; if it still holds the
// capture afterwards, the loop releases it.
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
// Comes only when no posted message, input or painting is pending, with the timer's id in wParam.
// Missed ticks are skipped, so counting them does not measure time: a tick due at 100 with period
// 30, served at 175, is next due at 190.
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_HOTKEY = 0x0312;
// Ids of the program's own start here or at WM_APP; a lower number may collide with a system
// message.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Button messages, states and notifications
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr int BN_CLICKED = 0;
constexpr int BN_DOUBLECLICKED = 5;
// Equal to BN_CLICKED, so a notification code means something only together with the control that
// sent it.
constexpr int STN_CLICKED = 0;
constexpr int STN_DBLCLK = 1;
// Zero, so it cannot be tested with a bitwise and; check that BST_CHECKED is absent.
constexpr UINT BST_UNCHECKED = 0x0;
constexpr UINT BST_CHECKED = 0x1;
constexpr UINT BST_PUSHED = 0x4;
constexpr UINT BST_FOCUS = 0x8;

// Window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// Two bits, one of them WS_BORDER. Test (style & WS_CAPTION) == WS_CAPTION, since a merely
// non-zero result also comes from a frame that has just a border.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
// An extended style, kept in a separate word from its neighbours here; mixed into the ordinary
// style its bit would mean something else.
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
// Class styles
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_DROPSHADOW = 0x00020000;
// Button styles
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
// The button types below this mask are numbers, not flags. Compare (style & BS_TYPEMASK) with one
// of them: a plain test for BS_CHECKBOX (2) would also match BS_AUTOCHECKBOX (3) and BS_OWNERDRAW
// (0xB).
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_NOTIFY = 0x4000;
// Static styles
constexpr DWORD SS_LEFT = 0x0;
// The low style bits are read by control kind: this value is BS_DEFPUSHBUTTON on a button.
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_NOTIFY = 0x100;

// Mouse key-state flags
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
// Alt has no flag in this group, so its state must come from the keyboard.
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// WM_SIZE kinds, WM_ACTIVATE states, WM_SYSCOMMAND commands
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// Hit-test results
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;

// WM_SIZING: wParam is the edge dragged (WMSZ_*), lParam the proposed
// window rectangle (CRect*, OS-window coordinates) the handler may change.
constexpr UINT WM_SIZING = 0x0214;
// The edges run in the same order as the hit-test results, 9 lower: HTLEFT (10) matches 1 and
// HTBOTTOMRIGHT (17) matches 8.
constexpr UINT WMSZ_LEFT = 1;
constexpr UINT WMSZ_RIGHT = 2;
constexpr UINT WMSZ_TOP = 3;
constexpr UINT WMSZ_TOPLEFT = 4;
constexpr UINT WMSZ_TOPRIGHT = 5;
constexpr UINT WMSZ_BOTTOM = 6;
constexpr UINT WMSZ_BOTTOMLEFT = 7;
constexpr UINT WMSZ_BOTTOMRIGHT = 8;

// Dialog codes
constexpr UINT DLGC_WANTARROWS = 0x0001;
// These bits are combined in the answer to WM_GETDLGCODE, by which a control claims keys the
// dialog would otherwise use for navigation.
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;  // an edit field
constexpr UINT DLGC_WANTCHARS = 0x0080;

// Owner-draw
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1;
// States combine, so test single bits: a pressed button with the focus has 0x0011.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_DEFAULT = 0x0020;

// SetWindowPos flags and insert-after markers
constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO flags are negative: leaving one out asks for that change.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// A declaration is enough for the extern markers below, so this header does not need the window
// class itself.
class CWnd;
extern const CWnd wndTop;
extern const CWnd wndBottom;
extern const CWnd wndTopMost;

// ShowWindow commands
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// RedrawWindow flags
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
// Not the absence of RDW_INVALIDATE but a request of its own, to drop pending painting.
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_FRAME = 0x0400;

// ScrollWindowEx flags
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
// These share a prefix with the ShowWindow commands but not a meaning: this one has the value of
// SW_SHOWMINIMIZED.
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;

// TrackMouseEvent
constexpr DWORD TME_LEAVE = 0x00000002;
// A modifier, combined with the request it withdraws, such as TME_LEAVE.
constexpr DWORD TME_CANCEL = 0x80000000;

// Virtual-key codes
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
// The Alt key.
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
// Page Up; VK_NEXT is Page Down.
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
// The keypad digits follow in order, so digit n is VK_NUMPAD0 + n: 7 is 0x67.
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
// Function key n is VK_F1 + n - 1, which makes F5 0x74 and F12 0x7B.
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
// The sided codes come in pairs in the order of VK_SHIFT, VK_CONTROL and VK_MENU, which name the
// key without its side. Code comparing with one set does not match the other.
constexpr UINT VK_LSHIFT = 0xA0;
constexpr UINT VK_RSHIFT = 0xA1;
constexpr UINT VK_LCONTROL = 0xA2;
constexpr UINT VK_RCONTROL = 0xA3;
constexpr UINT VK_LMENU = 0xA4;
constexpr UINT VK_RMENU = 0xA5;
// The characters noted for the VK_OEM codes are those of a US keyboard; other layouts may put
// different ones on these keys.
constexpr UINT VK_OEM_1 = 0xBA;       // ';:'
constexpr UINT VK_OEM_PLUS = 0xBB;    // '=+'
constexpr UINT VK_OEM_COMMA = 0xBC;   // ',<'
constexpr UINT VK_OEM_MINUS = 0xBD;   // '-_'
constexpr UINT VK_OEM_PERIOD = 0xBE;  // '.>'
constexpr UINT VK_OEM_2 = 0xBF;       // '/?'
constexpr UINT VK_OEM_3 = 0xC0;       // '`~'
constexpr UINT VK_OEM_4 = 0xDB;       // '[{'
constexpr UINT VK_OEM_5 = 0xDC;       // '\|'
constexpr UINT VK_OEM_6 = 0xDD;       // ']}'
constexpr UINT VK_OEM_7 = 0xDE;       // quote

// Dialog ids beyond OK and Cancel
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDCLOSE = 8;

// System colours
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
// The numbering has gaps; GetSysColor answers a skipped index such as 2 or 3 with black.
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
// The COLOR_3D names ending in FACE, SHADOW and HIGHLIGHT are second names for button colours.
// GetSysColor needs no cases for them, and adding some would not compile, as the values would
// repeat.
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
// A fixed table: these never change while the program runs.
COLORREF GetSysColor(int index);

// System metrics the screens read.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
// An index without a case gives 0, so a metric newly used by a screen needs its own case first.
int GetSystemMetrics(int index);
// Milliseconds between two presses that still make a double click.
UINT GetDoubleClickTime();
