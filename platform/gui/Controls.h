// The standard windows the screens build on: push button, static text,
// dialog, and the GL window that renders into its own framebuffer.
#pragma once

#include "platform/gui/DC.h"
#include "platform/gui/Wnd.h"

class CButton : public CWnd {
public:
    CButton();
    BOOL Create(const wchar_t* caption, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    using CWnd::Create;
    UINT GetState() const;  // BST_PUSHED, BST_FOCUS, BST_CHECKED
    void SetState(BOOL pushed);
    int GetCheck() const { return m_check; }
    void SetCheck(int check);
    UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    // Owner-drawn buttons (BS_OWNERDRAW) draw here; the parent reflects WM_DRAWITEM.
    virtual void DrawItem(DRAWITEMSTRUCT* dis);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnPaint() override;

private:
    void Click();
    bool m_pushed = false;    // drawn pressed (pointer inside while the button holds capture)
    bool m_tracking = false;  // left button went down on it
    int m_check = 0;
};

class CStatic : public CWnd {
public:
    BOOL Create(const wchar_t* text, DWORD style, const CRect& rect, CWnd* parent, UINT id = 0xFFFF);
    using CWnd::Create;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
};

// A dialog frame inside the OS window. Modal ones run a nested loop.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    // Creates the frame (size m_templateSize), calls OnInitDialog, centres it
    // over its owner unless it moved itself, and runs it until EndDialog.
    virtual intptr_t DoModal();
    // Modeless.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    using CWnd::Create;
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;
    UINT GetTemplateId() const { return m_templateId; }
    // Id Enter presses (IDOK unless a push button was made the default).
    UINT m_defaultId = IDOK;
    CSize m_templateSize{320, 200};
    // Extended style of the frame (WS_EX_TOOLWINDOW: a popup drawn inside its
    // owner's OS window even where frames have OS windows of their own).
    DWORD m_dwFrameExStyle = 0;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    BOOL CreateFrame();
    UINT m_templateId;
    CWnd* m_parentWnd;
    int m_result = IDCANCEL;
    bool m_modal = false;
};

// A window whose pixels come from GL: draw between MakeCurrent and
// SwapBuffers; the frame shows the last finished picture, opaque, beneath
// the widgets.
class CGLWnd : public CWnd {
public:
    ~CGLWnd() override;
    // Binds this window's framebuffer (sized to the window, with stencil) and
    // sets the viewport to it.
    bool MakeCurrent();
    // Ends drawing and presents the frame (at the end of the paint pass when
    // called while painting).
    void SwapBuffers();
    unsigned ColorTexture() const { return m_texture; }
    unsigned Framebuffer() const { return m_fbo; }
    CSize TextureSize() const { return m_size; }
    // Whether the picture is drawn with its top row first in the
    // framebuffer (GL's row 0 at the window's top): the window's own buffer
    // keeps that order in memory, so the frame takes such a picture by a
    // plain copy of memory, where a picture the other way up costs the
    // software renderer a shader pass over every pixel.
    void SetRowsTopFirst(bool topFirst) { m_rowsTopFirst = topFirst; }
    bool RowsTopFirst() const { return m_rowsTopFirst; }
    // Leaves this window's area of the widget pixels transparent.
    void ClearUiArea(cairo_region_t* dirty);
    // Frames with OS windows of their own: copies the picture into the
    // frame's pixels where it is dirty.
    void CopyIntoFrame(cairo_region_t* dirty);

protected:
    void OnDestroy() override;

private:
    void Release();
    unsigned m_fbo = 0, m_texture = 0, m_depthStencil = 0;
    CSize m_size;
    bool m_rowsTopFirst = false;
};
