/*
 * Implements a child panel that shows a movable view onto content of a set size. Scroll bars, the
 * wheel and callers all end in ScrollBy, which lets AxisStep limit the request, stores the new
 * position, shifts the pixels and then tells the listener. The view size is read from the window
 * again before it is used for a step, since a bar that appears or goes changes the client area.
 * Commands from child controls travel up to the parent as plain WM_COMMAND messages, apart from
 * the refresh command, which is handled here.
 */
#include "toolkit/GeneralSubWindow.h"

#include <algorithm>

#include "platform/gui/DC.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BitmapWindow.h"
#include "toolkit/SubWindowClass.h"

namespace {

constexpr UINT kRefreshCommand = 8005;
constexpr UINT kEmptyClickCommand = 8126;
constexpr int kWheelStep = 40;
constexpr int kLineStep = 10;
// Edit-box notifications passed on from edits 1300 to 1305.
constexpr UINT kEditChange = 0x0300;
constexpr UINT kEditUpdate = 0x0400;

// The parent in the program's tree: the layer's desktop is nobody's parent.
CWnd* ParentOf(const CWnd* w) {
    CWnd* p = w ? w->GetParent() : nullptr;
    return p == qel::gui::GetDesktopWindow() ? nullptr : p;
}

}  // namespace

CGeneralSubWindow::CGeneralSubWindow() { m_classStyle = kGeneralSubWindowClassStyle; }

BOOL CGeneralSubWindow::Create(const CRect& rect, CWnd* parent) {
    // Right and bottom are a size here: (10, 20, 100, 50) becomes the corners (10, 20, 110, 70).
    return CreatePanel(CRect(rect.left, rect.top, rect.left + rect.right, rect.top + rect.bottom), parent);
}

BOOL CGeneralSubWindow2::Create(const CRect& rect, CWnd* parent) { return CreatePanel(rect, parent); }

BOOL CGeneralSubWindow::CreatePanel(const CRect& placement, CWnd* parent) {
    BOOL ok = CWnd::Create(kGeneralSubWindowClass, L"", WS_CHILD | WS_VISIBLE, placement, parent, kGeneralSubWindowId);
    if (!ok) return FALSE;
    SetWindowPos(nullptr, placement.left, placement.top, placement.Width(), placement.Height(), SWP_NOZORDER);
    ModifyStyle(0, WS_VISIBLE);
    ReadViewSize();
    if (!m_bNoScrollBars) ModifyStyle(0, WS_VSCROLL | WS_HSCROLL);
    UpdateScrollBars();
    // Comes last, so that an override finds the window placed, the view size read and the bars
    // set.
    OnCreated();
    return ok;
}

void CGeneralSubWindow::ReadViewSize() {
    CRect r;
    GetClientRect(&r);
    m_nViewWidth = r.Width();
    m_nViewHeight = r.Height();
}

void CGeneralSubWindow::SetContentSize(int width, int height) {
    ReadViewSize();
    m_nContentWidth = width;
    m_nContentHeight = height;
    UpdateScrollBars();
    // A zero step moves nothing by itself, but brings the old position inside the new content.
    ScrollBy(0, 0);
}

void CGeneralSubWindow::OnViewSizeChanged(int, int) {
    ReadViewSize();
    // The position is not limited here; a caller that shrinks or grows the panel follows up with
    // ScrollBy(0, 0).
    UpdateScrollBars();
}

void CGeneralSubWindow::OnChildCommand(UINT id) {
    if (id == kRefreshCommand) {
        Refresh();
        return;
    }
    if (CWnd* parent = ParentOf(this)) parent->SendMessage(WM_COMMAND, id, 0);
}

void CGeneralSubWindow::Refresh() {
    ReadViewSize();
    ScrollBy(0, 0);
    UpdateScrollBars();
}

void CGeneralSubWindow::UpdateScrollBars() {
    // The sizes from before the bars are kept for comparison, because adding the vertical bar
    // narrows the view and the horizontal page then has to be set again.
    int w = m_nViewWidth, h = m_nViewHeight;
    UpdateScrollBarV();
    UpdateScrollBarH();
    ReadViewSize();
    if (w == m_nViewWidth && h == m_nViewHeight) return;
    // A bar came or went: its page is the new view.
    UpdateScrollBarV();
    UpdateScrollBarH();
}

void CGeneralSubWindow::UpdateScrollBarV() { UpdateScrollBar(SB_VERT); }

void CGeneralSubWindow::UpdateScrollBarH() { UpdateScrollBar(SB_HORZ); }

void CGeneralSubWindow::UpdateScrollBar(int bar) {
    const bool vertical = bar == SB_VERT;
    const int content = vertical ? m_nContentHeight : m_nContentWidth;
    const int view = vertical ? m_nViewHeight : m_nViewWidth;
    bool& scrollable = vertical ? m_bScrollableV : m_bScrollableH;
    int& position = vertical ? m_nScrollY : m_nScrollX;
    if (!m_bNoScrollBars && m_hWnd) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE;
        si.nMin = 0;
        si.nMax = content;
        si.nPage = static_cast<UINT>(std::max(0, view));
        SetScrollInfo(bar, &si, TRUE);
    }
    if (content <= view && !m_bAlwaysScrollable) {
        if (scrollable) {
            scrollable = false;
            // Going back to the start through ScrollBy moves the child windows and informs the
            // listener too; setting the position alone would leave both behind.
            if (vertical) ScrollBy(0, -position);
            else ScrollBy(-position, 0);
        }
        position = 0;
    } else {
        scrollable = true;
    }
}

int CGeneralSubWindow::AxisStep(int d, int content, int view, int position, bool wrap, int period) const {
    // Content smaller than the view ignores the request. Content 100 in a view of 300 is centred
    // at position -100, or sits at 0 without centring.
    if (content < view) return m_bCenterContent ? (content - view) / 2 - position : -position;
    if (wrap) {
        // With content 500, view 100, period 400 and position 450, a step of 40 would end at 590,
        // so it becomes -360 and the position 90.
        if (position + view + d > content) d -= period;
        if (position + d < 0) d += period;
        return d;
    }
    // With content 500, view 200 and position 280, a step of 40 is cut to 20. The start is checked
    // last, so it wins when content and view are equal.
    if (position + view + d > content) d = content - position - view;
    if (position + d < 0) d = -position;
    return d;
}

void CGeneralSubWindow::ScrollBy(int dx, int dy) {
    ReadViewSize();
    dx = AxisStep(dx, m_nContentWidth, m_nViewWidth, m_nScrollX, m_bWrapX, m_nWrapPeriodX);
    dy = AxisStep(dy, m_nContentHeight, m_nViewHeight, m_nScrollY, m_bWrapY, m_nWrapPeriodY);
    // The positions are stored before the listener is called, since it reads them to work out the
    // step of a partner panel.
    m_nScrollY += dy;
    m_nScrollX += dx;
    if (m_hWnd) {
        SetScrollPos(SB_VERT, m_nScrollY, TRUE);
        SetScrollPos(SB_HORZ, m_nScrollX, TRUE);
        if (m_bScrollContents && (dx || dy)) {
            CRect client;
            GetClientRect(&client);
            // Content moves against the view: scrolling down by 40 shifts the pixels and children
            // up by 40.
            ScrollWindow(-dx, -dy, nullptr, &client);
        }
    }
    if (m_pScrollListener) {
        if (dx) m_pScrollListener->SubWindowScrolledHorizontally(this);
        if (dy) m_pScrollListener->SubWindowScrolledVertically(this);
    }
}

void CGeneralSubWindow::ScrollTo(int x, int y) {
    ReadViewSize();
    auto target = [](int point, int content, int view) {
        // With content 1000 and view 200, point 500 gives 400, point 50 gives 0 and point 980
        // gives 800.
        int t = point - view / 2;
        if (content <= view) return (content - view) / 2;
        if (t < 0) t = 0;
        if (t + view > content) t = content - view;
        return t;
    };
    ScrollBy(target(x, m_nContentWidth, m_nViewWidth) - m_nScrollX,
             target(y, m_nContentHeight, m_nViewHeight) - m_nScrollY);
}

BOOL CGeneralSubWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    CWnd* parent = ParentOf(this);
    // Ids 1 and 2, the standard OK and Cancel, are left to the base class.
    if (code == 0 && id >= 3 && id <= 65000) {
        OnChildCommand(id);
        return TRUE;
    }
    if ((id == 1200 || id == 1201) && code == 1) {
        if (parent) parent->SendMessage(WM_COMMAND, id, 0);
        return TRUE;
    }
    if (id >= 1300 && id <= 1305 && (code == kEditChange || code == kEditUpdate)) {
        // The notification code is dropped, so a parent panel sees an ordinary command with code 0
        // and passes it on in turn.
        if (parent) parent->SendMessage(WM_COMMAND, id, 0);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CGeneralSubWindow::OnPaint() {
    RedrawChildrenNow(this);
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // OnEraseBkgnd reports the background as done, so this fill is what clears the panel.
    dc.FillSolidRect(r, m_crBackground);
}

void CGeneralSubWindow::OnLButtonDown(UINT, CPoint) {
    if (CWnd* parent = ParentOf(this))
        if (CWnd* grandparent = ParentOf(parent)) grandparent->SendMessage(WM_COMMAND, kEmptyClickCommand, 0);
}

BOOL CGeneralSubWindow::OnMouseWheel(UINT, short delta, CPoint) {
    // One step per message, whatever the delta.
    if (delta > 0) ScrollBy(0, -kWheelStep);
    else if (delta < 0) ScrollBy(0, kWheelStep);
    return TRUE;
}

UINT CGeneralSubWindow::OnGetDlgCode() { return DLGC_WANTALLKEYS; }

int CGeneralSubWindow::BarStep(UINT code, int thumb, int view, int position) {
    switch (code) {
        case SB_LINEUP: return kLineStep;
        case SB_LINEDOWN: return -kLineStep;
        case SB_PAGEUP: return 3 * view / 4;
        case SB_PAGEDOWN: return -3 * view / 4;
        case SB_THUMBPOSITION:
        // The callers negate the result, which makes the step thumb - position and lands exactly
        // on the thumb.
        case SB_THUMBTRACK: return position - thumb;
        default: return 0;
    }
}

void CGeneralSubWindow::OnVScroll(UINT code, UINT pos, CWnd* scrollBar) {
    // A non-null scrollBar means a separate scroll bar control, not the panel's own bar.
    if (scrollBar || !m_bScrollableV) return;
    SetFocus();
    ScrollBy(0, -BarStep(code, static_cast<int>(pos), m_nViewHeight, m_nScrollY));
}

void CGeneralSubWindow::OnHScroll(UINT code, UINT pos, CWnd*) {
    if (!m_bScrollableH) return;
    ScrollBy(-BarStep(code, static_cast<int>(pos), m_nViewWidth, m_nScrollX), 0);
}
