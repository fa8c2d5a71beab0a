/*
 * Builds the window's picture in OpenGL from two sources: the widget pixels Cairo drew in memory,
 * kept here in one texture, and the pictures that GL windows hold in textures of their own. Upload
 * sends changed tiles to the widget texture and notes for each how far it hides what lies beneath.
 * Compose reads those notes to decide where to copy, where to show a GL picture alone and where to
 * blend, so uploads must come before it. ReadBack then takes pixels from the composed back buffer.
 * The constructor fills the shared table of GL calls, so a context must already be current.
 */
#include "platform/gui/Compositor.h"

#include <SDL.h>
#include <GL/gl.h>
#include <cairo.h>

#include <algorithm>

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
// One table for the whole process, overwritten by each LoadGlExtensions. Entries may be null, so
// optional calls are tested before use.
GlExtensions g_gl;

// The first target binds a framebuffer for reading and drawing at once; the next two bind one side
// each, which a blit between two framebuffers needs.
constexpr unsigned kCompositorFramebuffer = 0x8D40;
constexpr unsigned kReadFramebuffer = 0x8CA8;
constexpr unsigned kDrawFramebuffer = 0x8CA9;
constexpr unsigned kColorAttachment0 = 0x8CE0;
constexpr unsigned kFramebufferComplete = 0x8CD5;

// F is deduced from the table's field, so the looked-up address takes exactly the signature
// declared there.
template <typename F>
void Load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// Walks depth first, so a parent is listed before its children and siblings keep their order in
// GetChildren.
void CollectGl(CWnd* w, std::vector<CGLWnd*>& out) {
    // A hidden window ends the walk for its whole subtree: a child with WS_VISIBLE set still does
    // not show inside a hidden parent.
    if (!(w->GetStyle() & WS_VISIBLE) || !w->m_hWnd) return;
    if (auto* gl = dynamic_cast<CGLWnd*>(w)) out.push_back(gl);
    for (CWnd* c : w->GetChildren()) CollectGl(c, out);
}
}  // namespace

const GlExtensions& Gl() { return g_gl; }

bool LoadGlExtensions() {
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
    Load(g_gl.BlitFramebuffer, "glBlitFramebuffer");
    Load(g_gl.CreateShader, "glCreateShader");
    Load(g_gl.ShaderSource, "glShaderSource");
    Load(g_gl.CompileShader, "glCompileShader");
    Load(g_gl.GetShaderiv, "glGetShaderiv");
    Load(g_gl.DeleteShader, "glDeleteShader");
    Load(g_gl.CreateProgram, "glCreateProgram");
    Load(g_gl.AttachShader, "glAttachShader");
    Load(g_gl.BindAttribLocation, "glBindAttribLocation");
    Load(g_gl.LinkProgram, "glLinkProgram");
    Load(g_gl.GetProgramiv, "glGetProgramiv");
    Load(g_gl.UseProgram, "glUseProgram");
    Load(g_gl.DeleteProgram, "glDeleteProgram");
    Load(g_gl.VertexAttribPointer, "glVertexAttribPointer");
    Load(g_gl.EnableVertexAttribArray, "glEnableVertexAttribArray");
    Load(g_gl.DisableVertexAttribArray, "glDisableVertexAttribArray");
    // Made right after the window's context.
    ++g_gl.contextGeneration;
    // The result speaks for the framebuffer calls tested here alone. BlitFramebuffer and the
    // shader calls may be null even when this is true, so their users test them separately.
    return g_gl.GenFramebuffers && g_gl.BindFramebuffer && g_gl.FramebufferTexture2D && g_gl.GenRenderbuffers &&
           g_gl.RenderbufferStorage && g_gl.FramebufferRenderbuffer && g_gl.CheckFramebufferStatus;
}

// The texture is made even when framebuffer calls are missing, because drawing it as textured
// rectangles needs none of them.
CCompositor::CCompositor(int width, int height) : m_width(width), m_height(height) {
    m_ok = LoadGlExtensions();
    glGenTextures(1, &m_uiTexture);
    glBindTexture(GL_TEXTURE_2D, m_uiTexture);
    // Texels and window pixels match one to one, so nearest sampling keeps them exact. The default
    // minifying filter would also expect mipmaps, and without them the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Cairo's native word order, unsized: Mesa then keeps the texture in that
    // order and uploads by plain copies instead of converting every pixel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    // Wrapping the texture in a framebuffer makes it a source for blits. If the driver rejects it,
    // the name goes back to 0 and CopyUi draws textured rectangles instead.
    if (m_ok && g_gl.BlitFramebuffer) {
        g_gl.GenFramebuffers(1, &m_uiFramebuffer);
        g_gl.BindFramebuffer(kCompositorFramebuffer, m_uiFramebuffer);
        g_gl.FramebufferTexture2D(kCompositorFramebuffer, kColorAttachment0, GL_TEXTURE_2D, m_uiTexture, 0);
        if (g_gl.CheckFramebufferStatus(kCompositorFramebuffer) != kFramebufferComplete) {
            g_gl.DeleteFramebuffers(1, &m_uiFramebuffer);
            m_uiFramebuffer = 0;
        }
        g_gl.BindFramebuffer(kCompositorFramebuffer, 0);
    }
    // Rounded up, so a cut-off tile at the edge is counted: a width of 1021 gives (1021 + 7) / 8 =
    // 128 tiles, the last one 5 pixels wide.
    m_tilesX = (width + kTile - 1) / kTile;
    m_tilesY = (height + kTile - 1) / kTile;
    m_cover.assign(static_cast<size_t>(m_tilesX) * m_tilesY, Cover::Partly);  // nothing uploaded yet
}

// The texture keeps its name, so the framebuffer made over it stays attached. Its old pixels are
// gone, and the whole frame has to be uploaded again.
void CCompositor::Resize(int width, int height) {
    m_width = width;
    m_height = height;
    glBindTexture(GL_TEXTURE_2D, m_uiTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    m_tilesX = (width + kTile - 1) / kTile;
    m_tilesY = (height + kTile - 1) / kTile;
    // Partly is the one class that holds for whatever pixels arrive, since blending also gives the
    // right result for clear and for opaque ones.
    m_cover.assign(static_cast<size_t>(m_tilesX) * m_tilesY, Cover::Partly);
}

// Needs the context that made these names to be current still.
CCompositor::~CCompositor() {
    if (m_uiFramebuffer) g_gl.DeleteFramebuffers(1, &m_uiFramebuffer);
    if (m_uiTexture) glDeleteTextures(1, &m_uiTexture);
}

void CCompositor::Upload(cairo_surface_t* frame, cairo_region_t* changed) {
    int n = cairo_region_num_rectangles(changed);
    if (n == 0) return;
    // Cairo may hold drawing back; the flush brings it into memory before the pixels are read
    // directly.
    cairo_surface_flush(frame);
    const unsigned char* data = cairo_image_surface_get_data(frame);
    int stride = cairo_image_surface_get_stride(frame);
    glBindTexture(GL_TEXTURE_2D, m_uiTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row length counts pixels while stride counts bytes, at 4 bytes a pixel. It lets GL step over
    // the rest of each frame row when a narrower rectangle is sent.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(changed, i, &r);
        // Whole tiles, so that what is known of each tile's cover is what the
        // texture holds.
        int x = std::max(0, r.x) / kTile * kTile, y = std::max(0, r.y) / kTile * kTile;
        // The right and bottom edges round up to a tile and stop at the window. With r.x 13 and
        // width 6, x is 8 and the edge 24, so w is 16; in a window 20 wide it is 12.
        int w = std::min(m_width, (r.x + r.width + kTile - 1) / kTile * kTile) - x;
        int h = std::min(m_height, (r.y + r.height + kTile - 1) / kTile * kTile) - y;
        // A rectangle wholly outside the window comes out with no width or height, or a negative
        // one.
        if (w <= 0 || h <= 0) continue;
        // The cover is read from the same pixels that are sent just below, over the same tiles, so
        // m_cover and the texture cannot drift apart.
        for (int ty = y / kTile; ty <= (y + h - 1) / kTile; ++ty)
            for (int tx = x / kTile; tx <= (x + w - 1) / kTile; ++tx)
                m_cover[static_cast<size_t>(ty) * m_tilesX + tx] = TileCover(data, stride, tx, ty);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, data + y * stride + x * 4);
    }
    // Row length is state of the context; left set, it would skew later uploads by other code.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Works in layers: widget pixels that hide everything are copied first, GL pictures go where
// something of them can show, and partly clear widget tiles are blended last. The order matters,
// as blending needs the GL picture already in the buffer. Nothing is swapped here.
void CCompositor::Compose(CWnd* desktop) {
    // Attributes and matrices live on separate stacks, so each is pushed by itself and popped at
    // the end.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped, so coordinates are window pixels with y running down, as in the
    // widget rectangles.
    glOrtho(0, m_width, m_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Drawing in a GL window may have left that window's framebuffer bound.
    if (g_gl.BindFramebuffer) g_gl.BindFramebuffer(0x8D40 /*GL_FRAMEBUFFER*/, 0);
    glViewport(0, 0, m_width, m_height);
    // Any of these tests and effects, left on by earlier drawing, would drop or tint pixels. The
    // scissor test would also cut the clear and the blits.
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    // Replace takes colour and alpha from the texture alone.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);

    std::vector<CGLWnd*> gls;
    if (desktop) CollectGl(desktop, gls);
    cairo_rectangle_int_t all{0, 0, m_width, m_height};
    cairo_region_t* glArea = cairo_region_create();
    bool bare = false;  // a GL window with nothing drawn yet shows black
    for (CGLWnd* g : gls) {
        CRect vis = VisibleScreenRectOf(g);
        cairo_rectangle_int_t v{vis.left, vis.top, vis.Width(), vis.Height()};
        if (!vis.IsRectEmpty()) cairo_region_union_rectangle(glArea, &v);
        bare |= !vis.IsRectEmpty() && (!g->ColorTexture() || ScreenRectOf(g).IsRectEmpty());
    }
    // Over GL windows the widget pixels are premultiplied and may be
    // see-through. Tiles they leave clear show the GL picture alone, tiles
    // they cover fully are copied like the rest of the frame, and only the
    // others are blended, which costs a software renderer far more.
    std::vector<cairo_rectangle_int_t> full, partly;
    // A region's rectangles do not overlap, so each piece of a tile is sorted once.
    for (int i = 0, n = cairo_region_num_rectangles(glArea); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(glArea, i, &r);
        SortTiles(r, full, partly);
    }
    // The frame is split without overlap. For a GL window over x 0 to 24 with tiles None, Full and
    // Partly, copied gets 8 to 16 plus all outside the window, blended gets 16 to 24, and shown is
    // 0 to 8 and 16 to 24.
    cairo_region_t* copied = cairo_region_create_rectangles(full.data(), static_cast<int>(full.size()));
    cairo_region_t* outside = cairo_region_create_rectangle(&all);
    cairo_region_subtract(outside, glArea);
    cairo_region_union(copied, outside);
    cairo_region_destroy(outside);
    cairo_region_t* blended = cairo_region_create_rectangles(partly.data(), static_cast<int>(partly.size()));
    cairo_region_t* shown = cairo_region_copy(glArea);  // where GL pictures show
    cairo_region_subtract(shown, copied);

    // The clear takes in the whole buffer, so it has to come before anything is drawn.
    if (bare) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_BLEND);
    CopyUi(copied);
    // GL windows opaque: their alpha is whatever blending left there.
    for (CGLWnd* g : gls) {
        unsigned tex = g->ColorTexture();
        if (!tex) continue;
        // The window's whole rectangle, from which positions in its picture are measured; vis only
        // limits what is drawn. It hides the tile list of the same name above.
        CRect full = ScreenRectOf(g);
        CRect vis = VisibleScreenRectOf(g);
        if (vis.IsRectEmpty() || full.IsRectEmpty()) continue;
        cairo_rectangle_int_t v{vis.left, vis.top, vis.Width(), vis.Height()};
        cairo_region_t* area = cairo_region_create_rectangle(&v);
        // Keeps the GL picture off the opaque widget pixels already copied.
        cairo_region_intersect(area, shown);
        CSize ts = g->TextureSize();
        const bool topFirst = g->RowsTopFirst();
        if (g->Framebuffer() && g_gl.BlitFramebuffer) {
            // The same word order both ways. A picture kept top row first is
            // copied upside down in GL's terms, which in memory is a straight
            // copy of rows: the software renderer copies memory then. One kept
            // bottom row first costs it a textured draw of every pixel.
            g_gl.BindFramebuffer(kReadFramebuffer, g->Framebuffer());
            g_gl.BindFramebuffer(kDrawFramebuffer, 0);
            for (int i = 0, n = cairo_region_num_rectangles(area); i < n; ++i) {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(area, i, &r);
                const int sx = r.x - full.left;
                // With m_height 600, full.top 100, a picture 200 high, r.y 120 and r.height 30, a
                // picture stored bottom row first is read from row 200 - 50 = 150 and written from
                // 600 - 150 = 450 up to 480. Stored top row first, it is read from row 20 and
                // written from 480 down to 450.
                const int sy = topFirst ? r.y - full.top : ts.cy - (r.y + r.height - full.top);
                const int dy = m_height - (r.y + r.height);
                const int dy0 = topFirst ? dy + r.height : dy, dy1 = topFirst ? dy : dy + r.height;
                g_gl.BlitFramebuffer(sx, sy, sx + r.width, sy + r.height, r.x, dy0, r.x + r.width, dy1,
                                     GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            // Binds the window's buffer for both reading and drawing again, which the rectangles
            // drawn later rely on.
            g_gl.BindFramebuffer(kCompositorFramebuffer, 0);
            cairo_region_destroy(area);
            continue;
        }
        glBindTexture(GL_TEXTURE_2D, tex);
        glBegin(GL_QUADS);
        for (int i = 0, n = cairo_region_num_rectangles(area); i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(area, i, &r);
            // The window's top is the texture's top row, or its first.
            float u0 = float(r.x - full.left) / ts.cx, u1 = float(r.x + r.width - full.left) / ts.cx;
            float v0 = float(r.y - full.top) / ts.cy, v1 = float(r.y + r.height - full.top) / ts.cy;
            if (!topFirst) {
                v0 = 1.f - v0;
                v1 = 1.f - v1;
            }
            glTexCoord2f(u0, v0); glVertex2f(r.x, r.y);
            glTexCoord2f(u1, v0); glVertex2f(r.x + r.width, r.y);
            glTexCoord2f(u1, v1); glVertex2f(r.x + r.width, r.y + r.height);
            glTexCoord2f(u0, v1); glVertex2f(r.x, r.y + r.height);
        }
        glEnd();
        cairo_region_destroy(area);
    }
    glBindTexture(GL_TEXTURE_2D, m_uiTexture);
    glEnable(GL_BLEND);
    // Premultiplied colour is added as it is, and only what lies beneath is scaled. Widget value
    // 128 at alpha 128 over 64 gives 128 + 64 * 127 / 255, about 160.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    UiQuads(blended);
    cairo_region_destroy(shown);
    cairo_region_destroy(copied);
    cairo_region_destroy(blended);
    cairo_region_destroy(glArea);

    // Each matrix is popped under its own mode. The attributes come last because they also bring
    // back the caller's matrix mode.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

// One pass gathers the OR and the AND of all words. An OR of 0 means each pixel is wholly clear; a
// top byte of 0xFF in the AND means each alpha is 0xFF. A single pixel with alpha 0x80 clears bits
// there and makes the tile Partly.
CCompositor::Cover CCompositor::TileCover(const unsigned char* data, int stride, int tx, int ty) const {
    int x0 = tx * kTile, y0 = ty * kTile;
    int x1 = std::min(m_width, x0 + kTile), y1 = std::min(m_height, y0 + kTile);
    uint32_t any = 0, every = 0xFFFFFFFFu;
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = x0; x < x1; ++x) {
            any |= row[x];
            every &= row[x];
        }
    }
    return any == 0 ? Cover::None : (every >> 24) == 0xFF ? Cover::Full : Cover::Partly;
}

// The area must lie inside the window, as tile indexes are not checked. It need not start or end
// on a tile edge. Clear tiles go into neither list.
void CCompositor::SortTiles(const cairo_rectangle_int_t& area, std::vector<cairo_rectangle_int_t>& full,
                            std::vector<cairo_rectangle_int_t>& partly) {
    int right = area.x + area.width, bottom = area.y + area.height;
    for (int ty = area.y / kTile; ty * kTile < bottom; ++ty) {
        int y0 = std::max(area.y, ty * kTile), y1 = std::min(bottom, (ty + 1) * kTile);
        // Runs of tiles alike in the row become one rectangle.
        Cover run = Cover::None;
        // The first run is None, which close drops, so this start value is not used.
        int runStart = 0;
        auto close = [&](int x1) {
            if (run == Cover::Full) full.push_back({runStart, y0, x1 - runStart, y1 - y0});
            else if (run == Cover::Partly) partly.push_back({runStart, y0, x1 - runStart, y1 - y0});
        };
        // For x 5 to 30 with tiles Full, Full, None, Partly, the third tile closes a full run 5 to
        // 16 and the last run, 24 to 30, is closed after the loop.
        for (int tx = area.x / kTile; tx * kTile < right; ++tx) {
            Cover c = m_cover[static_cast<size_t>(ty) * m_tilesX + tx];
            if (c == run) continue;
            int x0 = std::max(area.x, tx * kTile);
            close(x0);
            run = c;
            runStart = x0;
        }
        close(right);
    }
}

// Relies on the caller for the bound widget texture and on Compose for the pixel projection. v is
// not flipped, because the texture's first row is the top of the frame.
void CCompositor::UiQuads(cairo_region_t* region) {
    int n = cairo_region_num_rectangles(region);
    if (n == 0) return;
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
}

void CCompositor::CopyUi(cairo_region_t* region) {
    if (!m_uiFramebuffer) {
        glBindTexture(GL_TEXTURE_2D, m_uiTexture);
        UiQuads(region);
        return;
    }
    // The widget texture holds the top row first, the window's buffer the
    // bottom row first: copied upside down in GL's terms, which the driver
    // does as a straight copy of rows.
    g_gl.BindFramebuffer(kReadFramebuffer, m_uiFramebuffer);
    g_gl.BindFramebuffer(kDrawFramebuffer, 0);
    for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        // The target's y runs downward: in a window 600 high, a rectangle at y 100 and 50 high
        // goes from 500 to 450.
        g_gl.BlitFramebuffer(r.x, r.y, r.x + r.width, r.y + r.height, r.x, m_height - r.y, r.x + r.width,
                             m_height - r.y - r.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    g_gl.BindFramebuffer(kCompositorFramebuffer, 0);
}

// The area is clipped to the window first, so the result may hold fewer pixels than asked for, or
// none. Call it after Compose and before the swap, while the back buffer still holds the frame.
std::vector<uint32_t> CCompositor::ReadBack(const CRect& area) {
    CRect r;
    if (!r.IntersectRect(area, CRect(0, 0, m_width, m_height))) return {};
    int w = r.Width(), h = r.Height();
    std::vector<uint32_t> rows(static_cast<size_t>(w) * h);
    std::vector<uint32_t> px(rows.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    // GL counts rows from the bottom, so the read starts at the area's lowest row.
    glReadPixels(r.left, m_height - r.bottom, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < h; ++y)  // GL's rows run bottom-up
        std::copy_n(&rows[static_cast<size_t>(h - 1 - y) * w], w, &px[static_cast<size_t>(y) * w]);
    // The buffer's alpha is a leftover of blending, so the pixels are made opaque.
    for (uint32_t& p : px) p |= 0xFF000000u;
    return px;
}

}  // namespace qel::gui
