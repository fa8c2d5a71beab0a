// CGLWindow: a scrolling panel whose client area is drawn with OpenGL in a
// pixel projection. Content coordinates: one unit per window pixel, origin at
// the content's top-left, y down. The picture lives in a child GL surface of
// the window layer (a framebuffer with stencil, composited opaque), kept with
// its top row first: GL's window row 0 is the window's top row. The child
// lets all input through to this window. Deriving windows draw in OnPaint:
// MakeCurrent, draw, SwapBuffers.
#pragma once

#include <memory>

#include "toolkit/GeneralSubWindow.h"

class CGLWnd;

class CGLWindow : public CGeneralSubWindow {
public:
    CGLWindow();
    ~CGLWindow() override;
    using CGeneralSubWindow::Create;

    // The panel's creation; the created flag is set once it returns.
    BOOL Create(const CRect& rect, CWnd* parent) override;
    void ScrollTo(int x, int y) override;
    void ScrollBy(int dx, int dy) override;

    // Viewport over the whole view and the pixel projection at the scroll
    // position; leaves the model-view matrix current.
    virtual void SetupProjection();
    // Loads the projection that shows the units from left to right and top
    // to bottom (y down) over the whole picture, and leaves the model-view
    // matrix current. Faces keep the sides they would have on a picture
    // kept bottom row first.
    static void LoadViewProjection(double left, double right, double top, double bottom);

    // Binds the window's framebuffer and sets the projection; false when there
    // is no GL (nothing can be drawn then).
    bool MakeCurrent();
    // Presents the frame drawn since MakeCurrent.
    void SwapBuffers();

    bool IsCreated() const { return m_bCreated; }
    CGLWnd* Surface() const;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    // The picture covers the whole client area: never erased.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    // Deriving windows paint; this level only validates.
    void OnPaint() override;

private:
    class CSurface;
    bool m_bCreated = false;
    std::unique_ptr<CSurface> m_pSurface;
};
