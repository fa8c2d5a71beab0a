// CWnd: a window of the widget tree inside the program's OS window (or, for
// a tray program's frames, their own: TopLevelWindows.h).
// Every dialog, popup, control and the main window are CWnds; the layer keeps
// their tree, z-order, focus, capture, timers and message dispatch.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/WinDefs.h"

class CDC;
class CFont;
class CMenu;
class CRgn;

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    CWnd* parent = nullptr;
    int cy = 0, cx = 0, y = 0, x = 0;
    DWORD style = 0;
    const wchar_t* lpszName = nullptr;
    const wchar_t* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    CDC* pDC = nullptr;  // the device context to draw on, in the item's client coordinates
    CRect rcItem;
};

struct NMHDR {
    HWND hwndFrom = nullptr;
    uintptr_t idFrom = 0;
    UINT code = 0;
};

// GetWindow relations
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The live window of a handle; null once it is destroyed.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd) { return FromHandle(hwnd); }

    // Creation. The class name only picks the class style (double clicks) and
    // the tree dump's label; rectangles are in the parent's client coordinates
    // (in the OS window's for windows without a parent).
    virtual BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const CRect& rect,
                        CWnd* parent, UINT id, void* createParams = nullptr);
    BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, const CRect& rect,
                  CWnd* parent, UINT id, void* createParams = nullptr);
    // Destroys the window and its children at once (they get no more
    // messages); the objects are released at the end of the current message.
    virtual BOOL DestroyWindow();
    BOOL IsWindow() const;
    const CString& GetClassName() const { return m_className; }
    // Class style bits (CS_DBLCLKS...), set before Create.
    UINT m_classStyle = 0;

    // Tree
    CWnd* GetParent() const { return m_parent; }
    CWnd* SetParent(CWnd* newParent);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner) { m_owner = owner ? owner->m_hWnd : nullptr; }
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT relation) const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return static_cast<int>(m_id); }
    int SetDlgCtrlID(int id);
    BOOL IsChild(const CWnd* wnd) const;
    // Children bottom first.
    const std::vector<CWnd*>& GetChildren() const { return m_children; }
    // A frame's system menu (WS_SYSMENU), made with the standard items on
    // first ask; null for other windows and after a revert.
    CMenu* GetSystemMenu(BOOL revert);
    bool HasSystemMenu() const { return m_systemMenu != nullptr; }

    // Styles
    DWORD GetStyle() const { return m_style; }
    DWORD GetExStyle() const { return m_exStyle; }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);

    // Geometry. "Screen" coordinates are the OS window's client coordinates.
    void GetWindowRect(CRect* rect) const;
    void GetClientRect(CRect* rect) const;
    void ClientToScreen(CPoint* p) const;
    void ClientToScreen(CRect* r) const;
    void ScreenToClient(CPoint* p) const;
    void ScreenToClient(CRect* r) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void BringWindowToTop();
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;  // this and every ancestor visible
    BOOL IsWindowEnabled() const { return m_hWnd && !(m_style & WS_DISABLED); }
    BOOL EnableWindow(BOOL enable = TRUE);  // returns TRUE when it was disabled before
    // True for a frame whose own OS window is iconified.
    BOOL IsIconic() const;
    BOOL IsZoomed() const { return m_zoomed; }

    // Text and font
    void SetWindowText(const wchar_t* text);
    void GetWindowText(CString& text) const { text = m_text; }
    int GetWindowTextLength() const { return m_text.GetLength(); }
    const CString& WindowText() const { return m_text; }
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const { return m_font; }

    // Focus, capture, mouse-leave tracking
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    // Asks for one WM_MOUSELEAVE when the pointer next leaves this window.
    void TrackMouseLeave();
    // The cursor this window's default WM_SETCURSOR shows (null: arrow).
    HCURSOR m_classCursor = nullptr;

    // Painting
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);
    void InvalidateRgn(const CRgn* rgn, BOOL erase = TRUE);
    void ValidateRect(const CRect* rect);
    void UpdateWindow();
    BOOL RedrawWindow(const CRect* rect = nullptr, const CRgn* rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // Moves the pixels of the client area (or of the given part) by dx, dy and
    // the child windows with them; the uncovered strip is invalidated.
    void ScrollWindow(int dx, int dy, const CRect* scrollRect = nullptr, const CRect* clipRect = nullptr);
    // Clips painting and hit-testing to the region (window coordinates); the
    // window takes the region. Null removes it.
    int SetWindowRgn(CRgn* rgn, BOOL redraw);
    const CRgn* GetWindowRgnPtr() const { return m_region; }
    BOOL SetRedraw(BOOL redraw = TRUE);

    // Window scroll bars (WS_VSCROLL, WS_HSCROLL): ScrollBars.h.
    BOOL SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;

    // Messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Thread-safe; the message waits in the queue until the loop takes it.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();
    static const MSG* GetCurrentMessage();
    // Called after WM_NCDESTROY; windows that own themselves delete here.
    virtual void PostNcDestroy() {}
    // Messages a parent reflects back to the child they are about (WM_DRAWITEM,
    // WM_COMMAND notifications); TRUE when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Timers: coalesced, never a backlog; killed with the window.
    uintptr_t SetTimer(uintptr_t id, UINT elapseMs, void* unused = nullptr);
    BOOL KillTimer(uintptr_t id);

    // Device contexts outside painting draw straight onto the frame.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);

protected:
    // Handlers; each default calls Default().
    virtual int OnCreate(CREATESTRUCT* cs);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnTimer(uintptr_t id);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnClose();
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDblClk(UINT flags, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint);
    virtual void OnMouseLeave();
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual UINT OnGetDlgCode();
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnEnable(BOOL enable);
    virtual void OnCancelMode();
    virtual void OnCaptureChanged(CWnd* wnd);
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    virtual void OnActivateApp(BOOL active, DWORD threadId);
    virtual void OnSysCommand(UINT id, LPARAM lParam);
    virtual void OnDrawItem(int id, DRAWITEMSTRUCT* dis);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);

private:
    friend class CWndTree;
    friend class CPaintDC;
    CString m_className;
    CString m_text;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    UINT m_id = 0;
    CRect m_rect;                       // in the parent's client coordinates
    CWnd* m_parent = nullptr;
    HWND m_owner = nullptr;
    std::vector<CWnd*> m_children;      // bottom first
    CFont* m_font = nullptr;
    CRgn* m_region = nullptr;           // owned clip region, window coordinates
    int m_busy = 0;                     // handlers of this window on the stack
    bool m_destroying = false;          // WM_DESTROY sent, object not released yet
    bool m_trackLeave = false;
    bool m_noRedraw = false;
    bool m_zoomed = false;              // a maximized frame
    CRect m_restoreRect;                // where a maximized frame returns to
    CMenu* m_systemMenu = nullptr;      // owned; made by GetSystemMenu
};

// Free functions of the window system, Windows-style.
CWnd* GetCapture();
BOOL ReleaseCapture();
CWnd* GetFocus();
// The window under a point of the OS window: skips hidden and disabled windows.
CWnd* WindowFromPoint(CPoint screenPoint);
// Pressed state of a key or mouse button (high bit set while down).
short GetKeyState(int virtualKey);
short GetAsyncKeyState(int virtualKey);
BOOL GetCursorPos(CPoint* p);
BOOL SetCursorPos(int x, int y);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
void PostQuitMessage(int exitCode);
