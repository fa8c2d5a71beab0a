#include "mapview/gl/GLWindow.h"

#include <GL/gl.h>

#include "platform/gui/Compositor.h"
#include "platform/gui/Controls.h"
#include "platform/gui/DC.h"

// The GL picture of the window: a child that fills the client area and
// passes every pointer event on to the window beneath it.
class CGLWindow::CSurface : public CGLWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCHITTEST) return -1;  // transparent
        return CGLWnd::WindowProc(message, wParam, lParam);
    }
    void OnPaint() override { CPaintDC dc(this); }
};

namespace {
constexpr unsigned kFramebuffer = 0x8D40;  // GL_FRAMEBUFFER

// Drawing outside a frame goes back to the window's own buffer.
void ReleaseFramebuffer() {
    if (auto bind = qel::gui::Gl().BindFramebuffer) bind(kFramebuffer, 0);
}
}  // namespace

CGLWindow::CGLWindow() = default;

CGLWindow::~CGLWindow() = default;

BOOL CGLWindow::Create(const CRect& rect, CWnd* parent) {
    const BOOL ok = CGeneralSubWindow::Create(rect, parent);
    m_bCreated = true;
    return ok;
}

void CGLWindow::ScrollTo(int x, int y) { CGeneralSubWindow::ScrollTo(x, y); }

void CGLWindow::ScrollBy(int dx, int dy) { CGeneralSubWindow::ScrollBy(dx, dy); }

int CGLWindow::OnCreate(CREATESTRUCT* cs) {
    // A scroll only moves the view; the next frame redraws everything.
    m_bScrollContents = false;
    if (CGeneralSubWindow::OnCreate(cs) == -1) return -1;
    m_pSurface.reset();
    m_pSurface = std::make_unique<CSurface>();
    m_pSurface->SetRowsTopFirst(true);
    CRect client;
    GetClientRect(&client);
    m_pSurface->CreateEx(0, L"GLSurface", L"", WS_CHILD | WS_VISIBLE, client, this, 0);
    if (m_pSurface->MakeCurrent()) glClearColor(0, 0, 0, 1);
    ReleaseFramebuffer();
    return 0;
}

void CGLWindow::OnSize(UINT type, int cx, int cy) {
    m_nViewWidth = cx;
    m_nViewHeight = cy;
    if (m_pSurface && m_pSurface->m_hWnd) {
        m_pSurface->MoveWindow(0, 0, cx, cy, FALSE);
        if (m_pSurface->MakeCurrent()) SetupProjection();
        ReleaseFramebuffer();
    }
    CGeneralSubWindow::OnSize(type, cx, cy);
}

void CGLWindow::OnDestroy() {
    // The surface hears its own WM_DESTROY next and lets its framebuffer go;
    // the object stays until this one goes or is created again.
    CGeneralSubWindow::OnDestroy();
    m_bCreated = false;
}

void CGLWindow::OnPaint() { CPaintDC dc(this); }

void CGLWindow::SetupProjection() {
    glViewport(0, 0, m_nViewWidth, m_nViewHeight);
    LoadViewProjection(m_nScrollX, m_nScrollX + m_nViewWidth, m_nScrollY, m_nScrollY + m_nViewHeight);
}

void CGLWindow::LoadViewProjection(double left, double right, double top, double bottom) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view's top on GL's row 0, the picture's first.
    glOrtho(left, right, top, bottom, 100, -100);
    // Units with y down reach the rows unmirrored here, where a picture kept
    // bottom row first mirrors them: the other winding is the front one.
    glFrontFace(GL_CW);
    glMatrixMode(GL_MODELVIEW);
}

bool CGLWindow::MakeCurrent() {
    if (!m_pSurface || !m_pSurface->MakeCurrent()) return false;
    SetupProjection();
    return true;
}

void CGLWindow::SwapBuffers() {
    if (m_pSurface) m_pSurface->SwapBuffers();
}

CGLWnd* CGLWindow::Surface() const { return m_pSurface.get(); }
