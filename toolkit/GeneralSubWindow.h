// The scrollable child panel most panels of the program derive from: a
// content size larger or smaller than its view, window scroll bars, optional
// wrap-around scrolling, a 40-px wheel step, and its children's commands
// passed on to its parent. A content point (x, y) shows at view point
// (x - m_nScrollX, y - m_nScrollY).
#pragma once

#include "platform/gui/Wnd.h"

class CGeneralSubWindow;
class CGeneralWindow;

// Told by a panel after every scroll step that moved an axis.
class CGeneralSubWindowParent {
public:
    virtual ~CGeneralSubWindowParent() = default;
    virtual void SubWindowScrolledVertically(CGeneralSubWindow*) {}
    virtual void SubWindowScrolledHorizontally(CGeneralSubWindow*) {}
};

class CGeneralSubWindow : public CWnd {
public:
    CGeneralSubWindow();
    using CWnd::Create;

    // Creation: a visible child (id 132) at (rect.left, rect.top), rect.right
    // wide and rect.bottom high; ends in OnCreated. Returns the creation result.
    virtual BOOL Create(const CRect& rect, CWnd* parent);
    // Subclasses create their controls or start their timers here.
    virtual BOOL OnCreated() { return TRUE; }

    // Content and view
    virtual void SetContentSize(int width, int height);
    // Reads the view size and updates both bars; the values are not used.
    virtual void OnViewSizeChanged(int width, int height);
    // 8005 refreshes; every other id goes to the parent as WM_COMMAND (sent).
    virtual void OnChildCommand(UINT id);

    // Scrolling
    // Puts content point (x, y) at the view's centre, kept inside the content.
    virtual void ScrollTo(int x, int y);
    // Moves the view by (dx, dy) content pixels: clamped, centred or wrapped.
    virtual void ScrollBy(int dx, int dy);
    // Reads the view size, re-applies the rules and updates the bars.
    virtual void Refresh();
    // Lays the children out again; nothing here.
    virtual void LayoutChildren() {}

    // Stores the client size as the view size.
    void ReadViewSize();
    // Sets both bars' range and page and whether each axis can scroll; when
    // a bar appearing or going changes the view, they are set again for it.
    void UpdateScrollBars();
    void UpdateScrollBarV();
    void UpdateScrollBarH();

    // Options (subclasses set them; the base never changes them)
    CGeneralSubWindowParent* m_pScrollListener = nullptr;  // not owned
    CGeneralWindow* m_pOwnerWindow = nullptr;              // set by CGeneralWindow::CreateSubWindow
    bool m_bNoScrollBars = false;
    bool m_bScrollContents = true;  // scroll steps move the pixels and children
    bool m_bWrapX = false;
    int m_nWrapPeriodX = 0;
    bool m_bWrapY = false;
    int m_nWrapPeriodY = 0;
    COLORREF m_crBackground = 0xFFFFFF;
    bool m_bCenterContent = false;    // content smaller than the view is centred
    bool m_bAlwaysScrollable = true;  // scrolling stays on when the content fits

    // State
    bool m_bScrollableV = false;
    bool m_bScrollableH = false;
    int m_nViewWidth = 0, m_nViewHeight = 0;
    int m_nContentWidth = 0, m_nContentHeight = 0;
    int m_nScrollY = 0, m_nScrollX = 0;

protected:
    // The window on its final rectangle (corners), then the common steps.
    BOOL CreatePanel(const CRect& placement, CWnd* parent);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    UINT OnGetDlgCode() override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar) override;

private:
    // Range and page of one bar, and whether its axis can scroll.
    void UpdateScrollBar(int bar);
    // The step one axis takes (the rule of ScrollBy for that axis).
    int AxisStep(int request, int content, int view, int position, bool wrap, int period) const;
    // The scroll step a bar request asks for, toward the start when positive.
    static int BarStep(UINT code, int thumb, int view, int position);
};

// The same panel, created on corners: Create's rectangle is (left, top,
// right, bottom).
class CGeneralSubWindow2 : public CGeneralSubWindow {
public:
    using CGeneralSubWindow::Create;
    BOOL Create(const CRect& rect, CWnd* parent) override;
};
