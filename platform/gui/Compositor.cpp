#include "platform/gui/Compositor.h"

#include <SDL.h>
#include <GL/gl.h>
#include <cairo.h>

#include "platform/gui/Controls.h"
#include "platform/gui/Internal.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace qel::gui {

namespace {
GlExtensions g_gl;

template <typename F>
void Load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

void CollectGl(CWnd* w, std::vector<CGLWnd*>& out) {
    if (!(w->GetStyle() & WS_VISIBLE) || !w->m_hWnd) return;
    if (auto* gl = dynamic_cast<CGLWnd*>(w)) out.push_back(gl);
    for (CWnd* c : w->GetChildren()) CollectGl(c, out);
}
}  // namespace

const GlExtensions& Gl() { return g_gl; }

CCompositor::CCompositor(int width, int height) : m_width(width), m_height(height) {
    Load(g_gl.GenFramebuffers, "glGenFramebuffers");
    Load(g_gl.DeleteFramebuffers, "glDeleteFramebuffers");
    Load(g_gl.BindFramebuffer, "glBindFramebuffer");
    Load(g_gl.FramebufferTexture2D, "glFramebufferTexture2D");
    Load(g_gl.GenRenderbuffers, "glGenRenderbuffers");
    Load(g_gl.DeleteRenderbuffers, "glDeleteRenderbuffers");
    Load(g_gl.BindRenderbuffer, "glBindRenderbuffer");
    Load(g_gl.RenderbufferStorage, "glRenderbufferStorage");
    Load(g_gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    Load(g_gl.CheckFramebufferStatus, "glCheckFramebufferStatus");
    m_ok = g_gl.GenFramebuffers && g_gl.BindFramebuffer && g_gl.FramebufferTexture2D && g_gl.GenRenderbuffers &&
           g_gl.RenderbufferStorage && g_gl.FramebufferRenderbuffer && g_gl.CheckFramebufferStatus;
    glGenTextures(1, &m_uiTexture);
    glBindTexture(GL_TEXTURE_2D, m_uiTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Cairo's native word order, unsized: Mesa then keeps the texture in that
    // order and uploads by plain copies instead of converting every pixel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
}

CCompositor::~CCompositor() {
    if (m_uiTexture) glDeleteTextures(1, &m_uiTexture);
}

void CCompositor::Upload(cairo_surface_t* frame, cairo_region_t* changed) {
    int n = cairo_region_num_rectangles(changed);
    if (n == 0) return;
    cairo_surface_flush(frame);
    const unsigned char* data = cairo_image_surface_get_data(frame);
    int stride = cairo_image_surface_get_stride(frame);
    glBindTexture(GL_TEXTURE_2D, m_uiTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(changed, i, &r);
        int x = std::max(0, r.x), y = std::max(0, r.y);
        int w = std::min(m_width, r.x + r.width) - x, h = std::min(m_height, r.y + r.height) - y;
        if (w <= 0 || h <= 0) continue;
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, data + y * stride + x * 4);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void CCompositor::Compose(CWnd* desktop) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, m_width, m_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (g_gl.BindFramebuffer) g_gl.BindFramebuffer(0x8D40 /*GL_FRAMEBUFFER*/, 0);
    glViewport(0, 0, m_width, m_height);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);

    // GL windows first, opaque: their alpha is whatever blending left there.
    std::vector<CGLWnd*> gls;
    if (desktop) CollectGl(desktop, gls);
    glDisable(GL_BLEND);
    for (CGLWnd* g : gls) {
        unsigned tex = g->ColorTexture();
        if (!tex) continue;
        CRect full = ScreenRectOf(g);
        CRect vis = VisibleScreenRectOf(g);
        if (vis.IsRectEmpty() || full.IsRectEmpty()) continue;
        CSize ts = g->TextureSize();
        // Texture rows run bottom-up; the window's top is the texture's top row.
        float u0 = float(vis.left - full.left) / ts.cx, u1 = float(vis.right - full.left) / ts.cx;
        float v0 = 1.f - float(vis.top - full.top) / ts.cy, v1 = 1.f - float(vis.bottom - full.top) / ts.cy;
        glBindTexture(GL_TEXTURE_2D, tex);
        glBegin(GL_QUADS);
        glTexCoord2f(u0, v0); glVertex2f(vis.left, vis.top);
        glTexCoord2f(u1, v0); glVertex2f(vis.right, vis.top);
        glTexCoord2f(u1, v1); glVertex2f(vis.right, vis.bottom);
        glTexCoord2f(u0, v1); glVertex2f(vis.left, vis.bottom);
        glEnd();
    }
    // The widget pixels are premultiplied. Only over GL windows can they be
    // see-through; everywhere else they are drawn without blending, which
    // costs a software renderer far less.
    cairo_rectangle_int_t all{0, 0, m_width, m_height};
    cairo_region_t* opaque = cairo_region_create_rectangle(&all);
    cairo_region_t* glArea = cairo_region_create();
    for (CGLWnd* g : gls) {
        CRect vis = VisibleScreenRectOf(g);
        cairo_rectangle_int_t v{vis.left, vis.top, vis.Width(), vis.Height()};
        if (!vis.IsRectEmpty()) cairo_region_union_rectangle(glArea, &v);
    }
    cairo_region_subtract(opaque, glArea);
    glBindTexture(GL_TEXTURE_2D, m_uiTexture);
    auto quads = [this](cairo_region_t* region) {
        int n = cairo_region_num_rectangles(region);
        glBegin(GL_QUADS);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            float u0 = float(r.x) / m_width, u1 = float(r.x + r.width) / m_width;
            float v0 = float(r.y) / m_height, v1 = float(r.y + r.height) / m_height;
            glTexCoord2f(u0, v0); glVertex2f(r.x, r.y);
            glTexCoord2f(u1, v0); glVertex2f(r.x + r.width, r.y);
            glTexCoord2f(u1, v1); glVertex2f(r.x + r.width, r.y + r.height);
            glTexCoord2f(u0, v1); glVertex2f(r.x, r.y + r.height);
        }
        glEnd();
    };
    glDisable(GL_BLEND);
    quads(opaque);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    quads(glArea);
    cairo_region_destroy(opaque);
    cairo_region_destroy(glArea);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

std::vector<uint32_t> CCompositor::ReadBack() {
    std::vector<uint32_t> px(static_cast<size_t>(m_width) * m_height);
    std::vector<uint32_t> rows(px.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < m_height; ++y)
        std::copy_n(&rows[static_cast<size_t>(m_height - 1 - y) * m_width], m_width, &px[static_cast<size_t>(y) * m_width]);
    for (uint32_t& p : px) p |= 0xFF000000u;
    return px;
}

}  // namespace qel::gui
