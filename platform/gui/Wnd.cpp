/*
 * Keeps a tree of window objects, changes their place, order and state, and routes messages to
 * their handlers. A message goes through Dispatch to WindowProc, which unpacks it for an On...
 * handler; the base handlers pass it on through Default() to DefWindowProc. The handle map, focus,
 * capture, timers, posted queue and the stack of messages being handled are shared through
 * State(). A child list runs from bottom to top in z-order, and geometry or visibility changes
 * mark screen areas for a later paint. Handlers may destroy the window they are called on, so
 * m_hWnd is tested again after a dispatch before work goes on.
 */
#include "platform/gui/Wnd.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>

#include "platform/gui/Cursor.h"
#include "platform/gui/DC.h"
#include "platform/gui/Internal.h"
#include "platform/gui/NonClient.h"
#include "platform/gui/SystemMenu.h"
#include "platform/gui/TopLevelWindows.h"

// SetWindowPos recognises these three by address, so they must be passed as &wndTop and so on; a
// copy would be taken for an ordinary window. None of them is ever created as a window.
const CWnd wndTop;
const CWnd wndBottom;
const CWnd wndTopMost;

using namespace qel::gui;

namespace {

// Lists a window before its children, siblings from bottom to top. The list is a copy, so handlers
// called while walking it may change the real child lists.
void CollectSubtree(CWnd* w, std::vector<CWnd*>& out) {
    out.push_back(w);
    for (CWnd* c : CWndTree::Children(w)) CollectSubtree(c, out);
}

// Drops both links, the parent's list entry and the child's parent pointer, so that neither side
// is left pointing at the other. Does no harm on a window without a parent.
void RemoveFromParent(CWnd* w) {
    if (CWnd* p = w->GetParent()) {
        auto& list = CWndTree::Children(p);
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    }
    CWndTree::SetParentRaw(w, nullptr);
}

// Marks what the window covers now. A change of place, shape or order therefore needs one call
// before it, for the area left behind, and one after it, for the area taken.
void InvalidateVisible(const CWnd* w) {
    CRect r = VisibleScreenRectOf(w);
    if (!r.IsRectEmpty()) InvalidateScreen(r);
}

}  // namespace

CWnd::CWnd() = default;

// Works in a fixed order: end the live window, settle a pending WM_NCDESTROY, then cut the tree
// links. Virtual calls made from here resolve to CWnd's own versions, because the derived part of
// the object is already gone.
CWnd::~CWnd() {
    if (m_hWnd) {
        // Deleted while alive (a member window going with its owner object):
        // tear down now, the object cannot wait.
        DestroyWindow();
    }
    // DestroyWindow leaves the object queued here when a message is still being handled. It must
    // leave the queue now, or FinishZombies would later work on freed memory; the last message it
    // would have got is sent on the spot.
    auto& z = State().zombies;
    if (std::find(z.begin(), z.end(), this) != z.end()) {
        z.erase(std::remove(z.begin(), z.end(), this), z.end());
        Dispatch(this, WM_NCDESTROY, 0, 0);
    }
    // Child objects are not deleted with their parent. They just lose their parent pointer, which
    // would otherwise dangle.
    for (CWnd* c : m_children) CWndTree::SetParentRaw(c, nullptr);
    m_children.clear();
    delete m_systemMenu;
    RemoveFromParent(this);
    delete m_region;
}

// DestroyWindow erases the map entry, so a handle kept past that point gives null rather than a
// dead object.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& h = State().handles;
    auto it = h.find(hwnd);
    return it == h.end() ? nullptr : it->second;
}

BOOL CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const CRect& rect, CWnd* parent,
                  UINT id, void* createParams) {
    return CreateEx(0, className, windowName, style, rect, parent, id, createParams);
}

// Registers and links the window first, then sends WM_CREATE, WM_SIZE and WM_MOVE in that order.
// Refuses an object that already has a window, and a WS_CHILD style without a parent. FALSE also
// comes back when a handler destroyed the window on the way.
BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                    const CRect& rect, CWnd* parent, UINT id, void* createParams) {
    if (m_hWnd) return FALSE;
    if ((style & WS_CHILD) && !parent) return FALSE;
    m_className = className ? className : L"";
    m_text = windowName ? windowName : L"";
    m_style = style;
    m_exStyle = exStyle;
    m_id = id;
    m_rect = rect;
    m_destroying = false;
    CWnd* treeParent = parent;
    if (!(style & WS_CHILD)) {
        // Top-level frames sit in the desktop; the given parent becomes the owner.
        m_owner = parent ? parent->GetTopLevelParent()->m_hWnd : nullptr;
        // The desktop has no tree parent, and creating it must not make it a child of itself.
        treeParent = State().desktop && State().desktop != this ? State().desktop : nullptr;
    }
    // The handle and the tree link have to exist before WM_CREATE, whose handler may already
    // create children or set timers. Being added at the end of the list puts the window above its
    // siblings.
    m_hWnd = NewHandle(this);
    m_parent = treeParent;
    if (treeParent) treeParent->m_children.push_back(this);
    OsFrameCreated(this);

    // Lives on the stack and its strings point into this window's own, so a WM_CREATE handler must
    // not keep the pointer.
    CREATESTRUCT cs;
    cs.lpCreateParams = createParams;
    cs.parent = parent;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.Width();
    cs.cy = rect.Height();
    cs.style = style;
    cs.lpszName = m_text.GetString();
    cs.lpszClass = m_className.GetString();
    cs.dwExStyle = exStyle;
    // A result of -1 from OnCreate refuses the window; whatever the handler had already built
    // beneath it is taken down with it.
    if (Dispatch(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    if (!m_hWnd) return FALSE;
    CSize client = ClientSizeOf(this);
    Dispatch(this, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
    if (m_hWnd) Dispatch(this, WM_MOVE, 0, MAKELPARAM(m_rect.left, m_rect.top));
    if (m_hWnd) InvalidateVisible(this);
    return m_hWnd != nullptr;
}

// Ends the window and all its descendants in two stages: WM_DESTROY goes out while handles and
// tree are still whole, then the handles vanish and the objects are queued for CWndTree::Finish.
// Owned top-level frames are not tree children and so are not collected here.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    GuiState& s = State();
    InvalidateVisible(this);
    std::vector<CWnd*> subtree;
    CollectSubtree(this, subtree);
    // Parents hear WM_DESTROY before their children, as in Windows.
    for (CWnd* w : subtree) {
        // A handler called earlier in this loop may have destroyed this descendant already.
        if (!w->m_hWnd) continue;
        w->m_destroying = true;
        Dispatch(w, WM_DESTROY, 0, 0);
    }
    // Just the root of the subtree is detached here. The links further down stay until Finish
    // takes each window out of its parent's list.
    RemoveFromParent(this);
    for (CWnd* w : subtree) {
        ForgetWindow(w);
        // The handle is the key of the map, so the entry has to go before m_hWnd is cleared.
        if (w->m_hWnd) s.handles.erase(w->m_hWnd);
        w->m_hWnd = nullptr;
    }
    // Children are finished before their parents.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) s.zombies.push_back(*it);
    // A message still being handled may have one of these objects on the call stack, and Finish
    // can lead to their deletion. They then wait in the queue. For a window A with children B and
    // C, collected as A, B, C, the order of finishing is C, B, A.
    if (s.current.empty()) FinishZombies();
    return TRUE;
}

// PostNcDestroy comes last because an override may delete the object, as is usual in MFC; nothing
// may touch w after it.
void CWndTree::Finish(CWnd* w) {
    Dispatch(w, WM_NCDESTROY, 0, 0);
    w->m_destroying = false;
    if (CWnd* p = w->m_parent) {
        auto& list = p->m_children;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
        w->m_parent = nullptr;
    }
    w->PostNcDestroy();
}

BOOL CWnd::IsIconic() const { return qel::gui::IsFrameIconic(this) ? TRUE : FALSE; }

BOOL CWnd::IsWindow() const { return m_hWnd && FromHandle(m_hWnd) == this; }

// Places the window on top of its new siblings and returns the old parent. m_rect, style and owner
// are left as they were, so the same coordinates now count within the new parent. A null parent
// changes nothing.
CWnd* CWnd::SetParent(CWnd* newParent) {
    CWnd* old = m_parent;
    if (!m_hWnd || !newParent || newParent == old) return old;
    InvalidateVisible(this);
    RemoveFromParent(this);
    m_parent = newParent;
    newParent->m_children.push_back(this);
    InvalidateVisible(this);
    return old;
}

// Without an owner the tree parent is returned: the parent window for a child, the desktop for an
// unowned frame. An owner that has since been destroyed gives null, not the parent.
CWnd* CWnd::GetOwner() const { return m_owner ? FromHandle(m_owner) : m_parent; }

// Stops at the window just beneath the desktop. Called on the desktop itself, or on a window
// without a parent, it returns that window.
CWnd* CWnd::GetTopLevelParent() const {
    const CWnd* w = this;
    while (w->m_parent && w->m_parent != State().desktop) w = w->m_parent;
    return const_cast<CWnd*>(w);
}

// The last entry of a child list is the frontmost. With children {A, B, C}, GW_CHILD on the parent
// and GW_HWNDFIRST on a sibling give C, GW_HWNDLAST gives A, and from B GW_HWNDNEXT gives A and
// GW_HWNDPREV gives C.
CWnd* CWnd::GetWindow(UINT relation) const {
    switch (relation) {
        case GW_CHILD: return m_children.empty() ? nullptr : m_children.back();
        case GW_OWNER: return m_owner ? FromHandle(m_owner) : nullptr;
        default: break;
    }
    if (!m_parent) return nullptr;
    const auto& sib = m_parent->m_children;
    auto it = std::find(sib.begin(), sib.end(), this);
    if (it == sib.end()) return nullptr;
    switch (relation) {
        case GW_HWNDFIRST: return sib.back();
        case GW_HWNDLAST: return sib.front();
        case GW_HWNDNEXT: return it == sib.begin() ? nullptr : *(it - 1);  // next lower in z-order
        case GW_HWNDPREV: return it + 1 == sib.end() ? nullptr : *(it + 1);
        default: return nullptr;
    }
}

// Looks at direct children, not deeper. When two share an id the lower one in z-order is found, so
// raising a control can change the answer.
CWnd* CWnd::GetDlgItem(int id) const {
    for (CWnd* c : m_children)
        if (c->m_hWnd && static_cast<int>(c->m_id) == id) return c;
    return nullptr;
}

int CWnd::SetDlgCtrlID(int id) {
    int old = static_cast<int>(m_id);
    m_id = static_cast<UINT>(id);
    return old;
}

// Follows tree parents, not owners: a dialog is no child of the frame that owns it. A window is
// not its own child, and null gives FALSE.
BOOL CWnd::IsChild(const CWnd* wnd) const {
    for (const CWnd* w = wnd ? wnd->m_parent : nullptr; w; w = w->m_parent)
        if (w == this) return TRUE;
    return FALSE;
}

// Removes before it adds, so a bit named in both ends up set. No message is sent and OsFrameShown
// is not told, so showing and hiding belong to ShowWindow or SetWindowPos. The result says whether
// anything changed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD old = m_style;
    m_style = (m_style & ~remove) | add;
    if (old != m_style) InvalidateVisible(this);
    return old != m_style;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    DWORD old = m_exStyle;
    m_exStyle = (m_exStyle & ~remove) | add;
    return old != m_exStyle;
}

void CWnd::GetWindowRect(CRect* rect) const { *rect = ScreenRectOf(this); }

void CWnd::GetClientRect(CRect* rect) const { *rect = CRect(CPoint(0, 0), ClientSizeOf(this)); }

// Client coordinates count from the window's own top-left corner, without an offset for a frame:
// in a window at (100, 50) on the screen, client (10, 5) becomes (110, 55).
void CWnd::ClientToScreen(CPoint* p) const {
    CRect r = ScreenRectOf(this);
    p->Offset(r.left, r.top);
}

void CWnd::ClientToScreen(CRect* rc) const {
    CRect r = ScreenRectOf(this);
    rc->OffsetRect(r.left, r.top);
}

void CWnd::ScreenToClient(CPoint* p) const {
    CRect r = ScreenRectOf(this);
    p->Offset(-r.left, -r.top);
}

void CWnd::ScreenToClient(CRect* rc) const {
    CRect r = ScreenRectOf(this);
    rc->OffsetRect(-r.left, -r.top);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(const CRect& rect, BOOL repaint) {
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

// Changes geometry, z-order and visibility first and sends WM_MOVE and WM_SIZE last, so handlers
// see the finished state. A message goes out only if the position or the size really differs from
// before.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!m_hWnd) return FALSE;
    if (IsMainFrame(this)) {
        // The OS window holds the main frame's place and size, and the frame
        // stays beneath the others.
        if (!(flags & SWP_NOSIZE)) ResizeOsWindow(cx, cy);
        // With these flags set the frame's own m_rect is not touched below; the request has gone
        // to the OS window instead.
        flags |= SWP_NOMOVE | SWP_NOSIZE;
        if (insertAfter != &wndBottom) flags |= SWP_NOZORDER;
    }
    InvalidateVisible(this);
    CRect old = m_rect;
    // The move comes before the size because right and bottom are counted from the new left and
    // top. Negative sizes become 0.
    if (!(flags & SWP_NOMOVE)) m_rect.MoveToXY(x, y);
    if (!(flags & SWP_NOSIZE)) {
        m_rect.right = m_rect.left + std::max(0, cx);
        m_rect.bottom = m_rect.top + std::max(0, cy);
    }
    // A null insertAfter, the window itself or a window with another parent leaves the order
    // alone.
    if (!(flags & SWP_NOZORDER) && m_parent) {
        auto& sib = m_parent->m_children;
        if (insertAfter == &wndTop || insertAfter == &wndTopMost) {
            sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
            sib.push_back(this);
        } else if (insertAfter == &wndBottom) {
            sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
            sib.insert(sib.begin(), this);
        } else if (insertAfter && insertAfter != this && insertAfter->m_parent == m_parent) {
            sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
            // The search has to follow the erase, which shifts the entries. With {A, B, C},
            // placing A after C first leaves {B, C}, then inserts at C's place: {B, A, C}.
            auto it = std::find(sib.begin(), sib.end(), insertAfter);
            sib.insert(it, this);  // just below the given window
        }
    }
    if (flags & SWP_SHOWWINDOW) m_style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) m_style &= ~WS_VISIBLE;
    if (old != m_rect) OsFrameMoved(this);
    if (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) OsFrameShown(this, (m_style & WS_VISIBLE) != 0);
    if (!(flags & SWP_NOZORDER) && (insertAfter == &wndTop || insertAfter == &wndTopMost)) OsFrameRaised(this);
    if (old.TopLeft() != m_rect.TopLeft()) Dispatch(this, WM_MOVE, 0, MAKELPARAM(m_rect.left, m_rect.top));
    // The WM_MOVE handler may have destroyed the window, which then gets no WM_SIZE. SetWindowPos
    // still returns TRUE in that case.
    if (m_hWnd && old.Size() != m_rect.Size()) {
        CSize client = ClientSizeOf(this);
        Dispatch(this, WM_SIZE, m_zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
    }
    if (m_hWnd) InvalidateVisible(this);
    return TRUE;
}

void CWnd::BringWindowToTop() { SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Returns whether the window was visible before the call, not whether it worked. Other commands
// than hide, and minimise or restore on a window with an OS window, simply mean show.
BOOL CWnd::ShowWindow(int cmd) {
    if (!m_hWnd) return FALSE;
    BOOL wasVisible = (m_style & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    if (cmd == SW_MINIMIZE && qel::gui::HasOsWindow(this)) {
        // A hidden frame is shown before it is iconified, so that its visible style is set while
        // it sits minimised.
        if (!wasVisible) ShowWindow(SW_SHOW);
        qel::gui::IconifyFrame(this);
        return wasVisible;
    }
    if (cmd == SW_RESTORE && qel::gui::HasOsWindow(this)) {
        qel::gui::RestoreFrame(this);
        return wasVisible;
    }
    // Nothing changes, so no WM_SHOWWINDOW is sent and nothing is painted again.
    if (show == static_cast<bool>(wasVisible)) return wasVisible;
    Dispatch(this, WM_SHOWWINDOW, show, 0);
    if (!m_hWnd) return wasVisible;
    // Hiding marks the area while the window still counts as visible; showing does so once the
    // style is set.
    if (!show) InvalidateVisible(this);
    m_style = show ? (m_style | WS_VISIBLE) : (m_style & ~WS_VISIBLE);
    OsFrameShown(this, show);
    if (show) InvalidateVisible(this);
    if (!show) {
        GuiState& s = State();
        // Neither a hidden window nor anything inside it may keep the keyboard or the mouse.
        if (s.focus && (s.focus == this || IsChild(s.focus))) s.focus = nullptr;
        if (s.capture && (s.capture == this || IsChild(s.capture))) ReleaseCapture();
    }
    return wasVisible;
}

// The whole chain of parents has to be visible, the desktop included; a shown control in a hidden
// frame gives FALSE.
BOOL CWnd::IsWindowVisible() const {
    if (!m_hWnd) return FALSE;
    for (const CWnd* w = this; w; w = w->m_parent)
        if (!(w->m_style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

// Returns whether the window was disabled before, which lets a caller restore that state later. A
// call that changes nothing sends no message.
BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_hWnd) return FALSE;
    BOOL wasDisabled = (m_style & WS_DISABLED) != 0;
    if (static_cast<bool>(enable) == !wasDisabled) return wasDisabled;
    m_style = enable ? (m_style & ~WS_DISABLED) : (m_style | WS_DISABLED);
    if (!enable) {
        GuiState& s = State();
        if (s.focus && (s.focus == this || IsChild(s.focus))) {
            CWnd* old = s.focus;
            // Cleared before the message, so a WM_KILLFOCUS handler asking for the focus finds
            // none. That handler may also destroy this window, hence the tests that follow.
            s.focus = nullptr;
            Dispatch(old, WM_KILLFOCUS, 0, 0);
        }
    }
    if (m_hWnd) Dispatch(this, WM_ENABLE, enable, 0);
    if (m_hWnd) InvalidateVisible(this);
    return wasDisabled;
}

// Null counts as empty text. Setting the same text again stops early, which spares a repaint when
// a caller refreshes a label often.
void CWnd::SetWindowText(const wchar_t* text) {
    CString t(text ? text : L"");
    if (t == m_text) return;
    m_text = t;
    MainFrameTextChanged(this);
    OsFrameTextChanged(this);
    if (m_hWnd) InvalidateVisible(this);
}

// Keeps just the pointer; the font must outlive its use by this window.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    m_font = font;
    if (redraw && m_hWnd) InvalidateVisible(this);
}

// The new focus is recorded before the messages go out, so the window losing it can see where it
// went. Returns the window that had it before.
CWnd* CWnd::SetFocus() {
    GuiState& s = State();
    CWnd* old = s.focus;
    if (!m_hWnd || old == this) return old;
    s.focus = this;
    if (old && old->m_hWnd) Dispatch(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(m_hWnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed this window; then
    // WM_SETFOCUS would be untrue and is not sent.
    if (m_hWnd && s.focus == this) Dispatch(this, WM_SETFOCUS, reinterpret_cast<WPARAM>(old ? old->m_hWnd : nullptr), 0);
    return old;
}

CWnd* CWnd::GetFocus() { return State().focus; }

// The window losing the capture is told who took it. Capturing again with the same window sends
// nothing.
CWnd* CWnd::SetCapture() {
    GuiState& s = State();
    CWnd* old = s.capture;
    if (!m_hWnd) return old;
    s.capture = this;
    if (old && old != this) Dispatch(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    return old;
}

CWnd* CWnd::GetCapture() { return State().capture; }

// Good for one WM_MOUSELEAVE: WindowProc clears the flag when that message arrives, so a handler
// that wants the next one has to ask again.
void CWnd::TrackMouseLeave() {
    if (m_hWnd) m_trackLeave = true;
}

void CWnd::Invalidate(BOOL) { InvalidateVisible(this); }

// Takes client coordinates, null meaning the whole window. Clipping to the visible part keeps a
// rectangle that is too large from marking neighbouring windows.
void CWnd::InvalidateRect(const CRect* rect, BOOL) {
    if (!rect) {
        InvalidateVisible(this);
        return;
    }
    CRect r = *rect;
    ClientToScreen(&r);
    CRect clipped;
    if (clipped.IntersectRect(r, VisibleScreenRectOf(this))) InvalidateScreen(clipped);
}

// Marks the region's bounding box, so for an L-shaped region the empty corner is painted again
// too.
void CWnd::InvalidateRgn(const CRgn* rgn, BOOL erase) {
    if (!rgn) {
        Invalidate(erase);
        return;
    }
    CRect box;
    rgn->GetRgnBox(&box);
    InvalidateRect(&box, erase);
}

void CWnd::ValidateRect(const CRect*) {
    // Painting validates the whole invalid area at the end of every pass
    // whatever the handlers did, so there is nothing left to validate here.
}

void CWnd::UpdateWindow() {
    if (m_hWnd) UpdateNow();
}

// A region takes precedence over a rectangle; with neither, the whole window is marked. The update
// paints whatever is invalid, not this window alone.
BOOL CWnd::RedrawWindow(const CRect* rect, const CRgn* rgn, UINT flags) {
    if (!m_hWnd) return FALSE;
    if (flags & RDW_INVALIDATE) {
        if (rgn) InvalidateRgn(rgn);
        else InvalidateRect(rect);
    }
    if (flags & RDW_UPDATENOW) UpdateNow();
    return TRUE;
}

// Shifts the picture already drawn and marks just what that cannot supply: the uncovered strip,
// areas that were already invalid, and places spoiled by windows lying on top.
void CWnd::ScrollWindow(int dx, int dy, const CRect* scrollRect, const CRect* clipRect) {
    if (!m_hWnd || (dx == 0 && dy == 0)) return;
    GuiState& s = State();
    CRect client;
    GetClientRect(&client);
    CRect area = scrollRect ? *scrollRect : client;
    if (clipRect) area.IntersectRect(area, *clipRect);
    CRect screenArea = area;
    ClientToScreen(&screenArea);
    screenArea.IntersectRect(screenArea, VisibleScreenRectOf(this));
    // Children move along only when the whole client area scrolls. Their rectangles change even if
    // nothing is visible on the screen, which is why this precedes the early return.
    if (!scrollRect) {
        for (CWnd* c : m_children) {
            c->m_rect.OffsetRect(dx, dy);
            Dispatch(c, WM_MOVE, 0, MAKELPARAM(c->m_rect.left, c->m_rect.top));
        }
    }
    if (screenArea.IsRectEmpty()) return;
    // Without a drawn frame there is nothing to shift, and during a paint the pixels are still
    // changing; both cases mark the whole area instead.
    if (s.frame && !s.painting) {
        // Move the pixels that stay inside the area, and the pending invalid
        // area with them; then repaint what was uncovered.
        CRect src = screenArea, dst = screenArea;
        // dst is where kept pixels land and src where they come from, both inside the area. For
        // rows 0 to 100 and dy = -20, dst is 0 to 80 and src 20 to 100, leaving 80 to 100 to be
        // painted.
        dst.OffsetRect(dx, dy);
        dst.IntersectRect(dst, screenArea);
        src = dst;
        src.OffsetRect(-dx, -dy);
        if (!dst.IsRectEmpty()) {
            // Cairo needs a flush before its pixels are accessed directly and a mark_dirty after
            // they were changed.
            cairo_surface_flush(s.frame);
            unsigned char* data = cairo_image_surface_get_data(s.frame);
            int stride = cairo_image_surface_get_stride(s.frame);
            int w = dst.Width() * 4;
            // Moving down copies the lowest row first, otherwise a row would be overwritten before
            // it was read. Overlap within a row, as in a purely sideways scroll, is left to
            // memmove.
            if (dy > 0) {
                for (int y = dst.Height() - 1; y >= 0; --y)
                    memmove(data + (dst.top + y) * stride + dst.left * 4, data + (src.top + y) * stride + src.left * 4, w);
            } else {
                for (int y = 0; y < dst.Height(); ++y)
                    memmove(data + (dst.top + y) * stride + dst.left * 4, data + (src.top + y) * stride + src.left * 4, w);
            }
            cairo_surface_mark_dirty(s.frame);
            MarkUploaded(dst);
            s.presentWanted = true;
        }
        // Stale pixels were copied too, so the invalid part of the area is marked at its new place
        // as well. The old place stays marked: with dy = -20, an invalid row 50 leaves both 30 and
        // 50 invalid.
        cairo_rectangle_int_t a{screenArea.left, screenArea.top, screenArea.Width(), screenArea.Height()};
        cairo_region_t* moved = cairo_region_create_rectangle(&a);
        cairo_region_intersect(moved, s.dirty);
        cairo_region_translate(moved, dx, dy);
        cairo_region_union(s.dirty, moved);
        cairo_region_destroy(moved);
        cairo_region_t* exposed = cairo_region_create_rectangle(&a);
        cairo_rectangle_int_t d{dst.left, dst.top, dst.Width(), dst.Height()};
        // If the shift is larger than the area, dst is empty and the whole area counts as
        // uncovered.
        if (!dst.IsRectEmpty()) cairo_region_subtract_rectangle(exposed, &d);
        cairo_region_union(s.dirty, exposed);
        cairo_region_destroy(exposed);
        // Windows painted over this one (its later siblings and those of its
        // ancestors, popups among them) had their pixels moved too: both where
        // they stand and where the copy of them landed are painted again.
        for (const CWnd* w = this; w->m_parent; w = w->m_parent) {
            const auto& sib = w->m_parent->m_children;
            auto it = std::find(sib.begin(), sib.end(), w);
            if (it == sib.end()) continue;
            for (++it; it < sib.end(); ++it) {
                CRect o;
                if (!o.IntersectRect(VisibleScreenRectOf(*it), screenArea)) continue;
                InvalidateScreen(o);
                // A popup over rows 40 to 60 with dy = -20 leaves a ghost of itself at 20 to 40,
                // so both stretches are marked.
                CRect copy = o;
                copy.OffsetRect(dx, dy);
                if (copy.IntersectRect(copy, screenArea)) InvalidateScreen(copy);
            }
        }
    } else {
        InvalidateScreen(screenArea);
    }
}

// Takes ownership: the region is deleted when replaced or when the window object goes, so it must
// come from new and not be the one already set. Null removes the shape.
int CWnd::SetWindowRgn(CRgn* rgn, BOOL redraw) {
    if (redraw) InvalidateVisible(this);
    delete m_region;
    m_region = rgn;
    if (redraw) InvalidateVisible(this);
    return 1;
}

// Stores the flag and marks nothing, so a caller turning redraw on again has to invalidate what
// changed meanwhile.
BOOL CWnd::SetRedraw(BOOL redraw) {
    m_noRedraw = !redraw;
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hWnd ? Dispatch(this, message, wParam, lParam) : 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Repeats the message being handled with its original parameters; arguments a handler changed for
// itself have no effect here. Outside a message it returns 0.
LRESULT CWnd::Default() {
    const MSG* m = GetCurrentMessage();
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

// The innermost message when handlers nest. The entry belongs to the stack, so the pointer must
// not be kept after the handler returns.
const MSG* CWnd::GetCurrentMessage() {
    auto& c = State().current;
    return c.empty() ? nullptr : &c.back();
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// Setting an id that already runs restarts it with the new period and ends its doze instead of
// adding a second timer. A period of 3 becomes 10. The callback argument is unused: ticks arrive
// as WM_TIMER. Returns 0 without a window.
uintptr_t CWnd::SetTimer(uintptr_t id, UINT elapseMs, void*) {
    if (!m_hWnd) return 0;
    GuiState& s = State();
    UINT period = std::max<UINT>(elapseMs, 10);  // the system's shortest timer
    uint32_t due = GetTickCount() + period;
    for (Timer& t : s.timers) {
        if (t.hwnd == m_hWnd && t.id == id) {
            t.period = period;
            t.due = due;
            t.dozing = false;
            return id;
        }
    }
    s.timers.push_back({m_hWnd, id, period, due});
    return id;
}

BOOL CWnd::KillTimer(uintptr_t id) {
    auto& t = State().timers;
    auto it = std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == m_hWnd && x.id == id; });
    BOOL found = it != t.end();
    t.erase(it, t.end());
    return found;
}

CDC* CWnd::GetDC() { return CDC::CreateForWindow(this); }

// Deletes the context, so the pointer from GetDC is dead afterwards and each GetDC needs exactly
// one such call.
int CWnd::ReleaseDC(CDC* dc) {
    delete dc;
    return 1;
}

// ---- dispatch to handlers ----

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Unpacked ahead for the many mouse cases; for other messages the point may be meaningless and
    // is not used. The coordinates are signed, since a captured mouse can be left of or above the
    // window.
    CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    UINT flags = static_cast<UINT>(wParam);
    switch (message) {
        case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
        case WM_DESTROY: OnDestroy(); return 0;
        case WM_NCDESTROY: OnNcDestroy(); return 0;
        case WM_PAINT: OnPaint(); return 0;
        case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
        case WM_TIMER: OnTimer(wParam); return 0;
        case WM_SIZE: OnSize(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
        case WM_CLOSE: OnClose(); return 0;
        case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;
        case WM_MOUSEMOVE: OnMouseMove(flags, pt); return 0;
        case WM_LBUTTONDOWN: OnLButtonDown(flags, pt); return 0;
        case WM_LBUTTONUP: OnLButtonUp(flags, pt); return 0;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, pt); return 0;
        case WM_RBUTTONDOWN: OnRButtonDown(flags, pt); return 0;
        case WM_RBUTTONUP: OnRButtonUp(flags, pt); return 0;
        case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, pt); return 0;
        case WM_MBUTTONDOWN: OnMButtonDown(flags, pt); return 0;
        case WM_MBUTTONUP: OnMButtonUp(flags, pt); return 0;
        case WM_MOUSEWHEEL:
            // The cast restores the sign of the turn: a delta of -120 travels as 65416 in the high
            // word.
            return OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)), pt);
        case WM_MOUSELEAVE: m_trackLeave = false; OnMouseLeave(); return 0;
        case WM_SETCURSOR:
            return OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        case WM_KEYDOWN: OnKeyDown(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_KEYUP: OnKeyUp(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_SYSKEYDOWN: OnSysKeyDown(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_CHAR: OnChar(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_GETDLGCODE: return OnGetDlgCode();
        case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
        case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
        case WM_ENABLE: OnEnable(static_cast<BOOL>(wParam)); return 0;
        case WM_CANCELMODE: OnCancelMode(); return 0;
        case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam))); return 0;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
            return 0;
        case WM_ACTIVATEAPP: OnActivateApp(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam)); return 0;
        case WM_SYSCOMMAND: OnSysCommand(flags, lParam); return 0;
        case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam))); return 0;
        case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam))); return 0;
        case WM_DRAWITEM: {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            LRESULT r = 0;
            // The control gets the first chance to draw itself; its parent's OnDrawItem runs if it
            // declines.
            if (CWnd* item = FromHandle(dis->hwndItem); item && item->OnChildNotify(message, wParam, lParam, &r)) return r;
            OnDrawItem(static_cast<int>(wParam), dis);
            return TRUE;
        }
        case WM_COMMAND: {
            LRESULT r = 0;
            // A control may consume its own notification before the parent's OnCommand sees it. A
            // zero lParam, as from a menu, finds no child. The test against this keeps a window
            // from being asked about a command naming itself.
            if (CWnd* child = FromHandle(reinterpret_cast<HWND>(lParam));
                child && child != this && child->OnChildNotify(message, wParam, lParam, &r))
                return r;
            if (OnCommand(wParam, lParam)) return 0;
            return DefWindowProc(message, wParam, lParam);
        }
        case WM_NOTIFY: {
            LRESULT r = 0;
            if (OnNotify(wParam, lParam, &r)) return r;
            return DefWindowProc(message, wParam, lParam);
        }
        default: return DefWindowProc(message, wParam, lParam);
    }
}

// The end of the line for messages no handler took. An override that does not call its base
// version therefore suppresses what happens here.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // A frame that wants to stay open handles OnClose without calling the base version.
        case WM_CLOSE: DestroyWindow(); return 0;
        case WM_ERASEBKGND: return 0;
        case WM_NCHITTEST: return HTCLIENT;
        case WM_SYSKEYDOWN:
            // Alt+Space: the frame's system menu.
            if (wParam == VK_SPACE) qel::gui::OpenSystemMenu(GetTopLevelParent());
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the system and masked off:
            // 0xF063 counts as 0xF060, SC_CLOSE. The window may be gone after WM_CLOSE, but the
            // tests below then fail on wParam alone.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE);
            if ((wParam & 0xFFF0) == SC_MAXIMIZE || (wParam & 0xFFF0) == SC_RESTORE)
                MaximizeFrame(this, (wParam & 0xFFF0) == SC_MAXIMIZE);
            if ((wParam & 0xFFF0) == SC_MINIMIZE && IsMainFrame(this)) MinimizeOsWindow();
            return 0;
        case WM_MOUSEWHEEL:
            // Unhandled wheel turns go to the parent.
            if ((m_style & WS_CHILD) && m_parent) return m_parent->SendMessage(message, wParam, lParam);
            return 0;
        case WM_SETCURSOR: {
            // The parent may take it first; otherwise the class cursor.
            if ((m_style & WS_CHILD) && m_parent && m_parent->SendMessage(message, wParam, lParam)) return TRUE;
            // wParam keeps naming the window under the pointer while the message climbs, so a
            // parent asked on the way does not set its own cursor here.
            if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == m_hWnd) {
                ::SetCursor(m_classCursor);
                return TRUE;
            }
            return FALSE;
        }
        default: return 0;
    }
}

// These base handlers hand the current message to DefWindowProc. An override calls its base
// version to get the default action, and the arguments it passes along are ignored.
int CWnd::OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(uintptr_t) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnDrawItem(int, DRAWITEMSTRUCT*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
// FALSE means not handled, here and in OnNotify; WindowProc then calls DefWindowProc itself, so no
// Default() is needed.
BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

// ---- free functions ----

CWnd* GetCapture() { return State().capture; }

// The capture is cleared before the message goes out, so a WM_CAPTURECHANGED handler that calls
// this again finds nothing to release and the calls do not recurse.
BOOL ReleaseCapture() {
    GuiState& s = State();
    CWnd* old = s.capture;
    s.capture = nullptr;
    if (old && old->m_hWnd) Dispatch(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

CWnd* GetFocus() { return State().focus; }

BOOL IsWindow(HWND hwnd) { return CWnd::FromHandle(hwnd) != nullptr; }

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* w = CWnd::FromHandle(hwnd);
    return w ? w->SendMessage(message, wParam, lParam) : 0;
}

// Queues the message without looking at the handle and returns TRUE at once. The mutex lets other
// threads post too. Whatever the parameters point to must still exist when the loop gets to it.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    GuiState& s = State();
    {
        std::lock_guard lock(s.postMutex);
        MSG m;
        m.hwnd = hwnd;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        s.posted.push_back(m);
    }
    // The message is already in the queue, so this event merely ends a wait in SDL. SDL copies it,
    // so a local variable will do. A zero wakeEvent means there is none to push.
    if (s.wakeEvent) {
        SDL_Event e{};
        e.type = s.wakeEvent;
        SDL_PushEvent(&e);
    }
    WakeWait();
    return TRUE;
}

// Just records the request, so the code after the call still runs. A second call replaces the exit
// code.
void PostQuitMessage(int exitCode) {
    GuiState& s = State();
    s.quit = true;
    s.quitCode = exitCode;
}
