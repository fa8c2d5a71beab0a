// CGeneralWindow: a framed child panel that can own one scrolling content
// panel; popups and tool windows are built on it. It passes every child
// command on to its parent.
#pragma once

#include "platform/gui/Wnd.h"

class CGeneralSubWindow;

class CGeneralWindow : public CWnd {
public:
    CGeneralWindow();
    ~CGeneralWindow() override;
    using CWnd::Create;

    // A child (id 132) at (rect.left, rect.top), rect.right wide and
    // rect.bottom high, visible when m_bVisible; ends in OnCreated.
    virtual BOOL Create(const CRect& rect, CWnd* parent);
    virtual BOOL OnCreated() { return TRUE; }
    // WM_COMMAND (id, 0) to the parent.
    virtual void OnChildCommand(UINT id);

    // Makes a plain content panel that this window owns and fits.
    void CreateSubWindow();
    // Fits the content to the client area less 3 pixels, at (2, 2).
    void FitSubWindow();

    CGeneralSubWindow* m_pContent = nullptr;
    bool m_bVisible = true;
    bool m_bOwnsContent = false;  // made by CreateSubWindow
    bool m_bFramed = true;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnSetFocus(CWnd* oldWnd) override;
};
