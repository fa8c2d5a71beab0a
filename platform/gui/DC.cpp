/*
 * Implements GDI-style regions, bitmaps and device contexts on Cairo image surfaces. A context
 * holds a target surface, a viewport origin and a clip in device pixels; drawing calls take
 * logical coordinates, add the origin and are cut to the surface and the clip before they touch a
 * pixel. Fills, blits and lines write 32-bit pixels directly between a Cairo flush and a
 * mark-dirty call, while ellipses and text use a short-lived Cairo context. CreateForWindow works
 * out the target and clip for a window, and the paint and client contexts take over its result.
 * Contexts made outside the paint pass request a present when destroyed.
 */
#include "platform/gui/DC.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/gui/Font.h"
#include "platform/gui/Internal.h"
#include "platform/gui/NonClient.h"

using namespace qel::gui;

namespace {

// COLORREF has red in its low byte and the surface has blue there, so the two swap places:
// RGB(255, 128, 0) is 0x000080FF and becomes 0xFFFF8000. Alpha is set to full.
uint32_t ToPixel(COLORREF c) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
COLORREF FromPixel(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

cairo_region_t* RegionOf(const CRect& r) {
    // An inverted rectangle has a negative width or height; it is held at zero and gives an empty
    // region.
    cairo_rectangle_int_t c{r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height())};
    return cairo_region_create_rectangle(&c);
}

void SetSource(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

}  // namespace

// ---- CRgn ----

CRgn::CRgn() : m_region(cairo_region_create()) {}
CRgn::~CRgn() { cairo_region_destroy(m_region); }

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) {
    cairo_region_destroy(m_region);
    m_region = RegionOf(CRect(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)));
    return TRUE;
}

BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh) {
    cairo_region_destroy(m_region);
    m_region = cairo_region_create();
    int w = r - l, h = b - t;
    ew = std::min(ew, w);
    eh = std::min(eh, h);
    if (ew < 2 || eh < 2) {
        m_region = RegionOf(CRect(l, t, r, b));
        return TRUE;
    }
    double a = ew / 2.0, bb = eh / 2.0;
    for (int y = 0; y < h; ++y) {
        // Inset of the row from the ellipse of the nearest corner.
        double cy = y + 0.5;
        // dy is how far the row's centre lies inside a corner band, and the ellipse equation turns
        // it into an inset. With 10 by 10 corners, row 0 has cy = 0.5 and dy = 4.5, so dx is about
        // 2.18 and the inset rounds to 3; by row 4 it is 0. Rows between the bands keep dy = 0 and
        // run the full width.
        double dy = 0;
        if (cy < bb) dy = bb - cy;
        else if (cy > h - bb) dy = cy - (h - bb);
        int inset = 0;
        if (dy > 0) {
            double dx = a * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (bb * bb)));
            inset = static_cast<int>(std::lround(a - dx));
        }
        cairo_rectangle_int_t row{l + inset, t + y, w - 2 * inset, 1};
        if (row.width > 0) cairo_region_union_rectangle(m_region, &row);
    }
    return TRUE;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    // The result is built in a copy and stored last, so this region may itself be one of the
    // operands. A mode not listed below leaves the copy of a as the result, without looking at b.
    cairo_region_t* res = cairo_region_copy(a->m_region);
    switch (mode) {
        case RGN_AND: cairo_region_intersect(res, b->m_region); break;
        case RGN_OR: cairo_region_union(res, b->m_region); break;
        case RGN_XOR: cairo_region_xor(res, b->m_region); break;
        case RGN_DIFF: cairo_region_subtract(res, b->m_region); break;
        default: break;
    }
    cairo_region_destroy(m_region);
    m_region = res;
    if (cairo_region_is_empty(res)) return NULLREGION;
    return cairo_region_num_rectangles(res) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL CRgn::PtInRegion(int x, int y) const { return cairo_region_contains_point(m_region, x, y); }

int CRgn::OffsetRgn(int dx, int dy) {
    cairo_region_translate(m_region, dx, dy);
    return cairo_region_is_empty(m_region) ? NULLREGION : COMPLEXREGION;
}

int CRgn::GetRgnBox(CRect* box) const {
    cairo_rectangle_int_t e;
    cairo_region_get_extents(m_region, &e);
    *box = CRect(e.x, e.y, e.x + e.width, e.y + e.height);
    return cairo_region_is_empty(m_region) ? NULLREGION : COMPLEXREGION;
}

BOOL CRgn::DeleteObject() {
    cairo_region_destroy(m_region);
    m_region = cairo_region_create();
    return TRUE;
}

// ---- CBitmap ----

CBitmap::~CBitmap() { DeleteObject(); }

BOOL CBitmap::CreateBitmap(int width, int height) {
    // The old surface goes first, so after a failure the bitmap is empty rather than still holding
    // its former picture.
    DeleteObject();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return FALSE;
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
        return FALSE;
    }
    m_width = width;
    m_height = height;
    unsigned char* d = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(d + y * stride);
        // A new Cairo surface is fully transparent; this makes it opaque black.
        std::fill(row, row + width, 0xFF000000u);
    }
    cairo_surface_mark_dirty(m_surface);
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) { return CreateBitmap(width, height); }

BOOL CBitmap::CreateFromPixels(int width, int height, const void* pixels, int strideBytes, PixelFormat format) {
    // The checks run left to right: missing pixels or a stride shorter than a row leave the old
    // bitmap in place, while a size that CreateBitmap refuses empties it. A negative stride is
    // refused too, so rows have to come top first.
    if (!pixels || strideBytes < width * 4 || !CreateBitmap(width, height)) return FALSE;
    unsigned char* d = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    for (int y = 0; y < height; ++y) {
        const auto* src = static_cast<const unsigned char*>(pixels) + static_cast<size_t>(y) * strideBytes;
        auto* row = reinterpret_cast<uint32_t*>(d + y * stride);
        for (int x = 0; x < width; ++x, src += 4) {
            // Only the places of red and blue depend on the format; green is the second byte in
            // both. The fourth byte is ignored and the pixel becomes opaque.
            uint32_t r = format == PixelFormat::RGBA ? src[0] : src[2];
            uint32_t b = format == PixelFormat::RGBA ? src[2] : src[0];
            row[x] = 0xFF000000u | (r << 16) | (uint32_t(src[1]) << 8) | b;
        }
    }
    cairo_surface_mark_dirty(m_surface);
    return TRUE;
}

BOOL CBitmap::DeleteObject() {
    if (m_surface) cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_width = m_height = 0;
    return TRUE;
}

COLORREF CBitmap::GetPixel(int x, int y) const {
    if (!m_surface || x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
    cairo_surface_flush(m_surface);
    const unsigned char* d = cairo_image_surface_get_data(m_surface);
    return FromPixel(reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(m_surface))[x]);
}

void CBitmap::SetPixel(int x, int y, COLORREF c) {
    if (!m_surface || x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    cairo_surface_flush(m_surface);
    unsigned char* d = cairo_image_surface_get_data(m_surface);
    reinterpret_cast<uint32_t*>(d + y * cairo_image_surface_get_stride(m_surface))[x] = ToPixel(c);
    cairo_surface_mark_dirty(m_surface);
}

// ---- CDC ----

cairo_region_t* CPaintDC::s_paintRegion = nullptr;

CDC::CDC() = default;

CDC::~CDC() {
    if (m_dirtyFrame) {
        // Drawn straight onto the frame: show it with the next present.
        GuiState& s = State();
        if (m_clip) {
            cairo_rectangle_int_t e;
            cairo_region_get_extents(m_clip, &e);
            MarkUploaded(CRect(e.x, e.y, e.x + e.width, e.y + e.height));
        }
        s.presentWanted = true;
    }
    if (m_clip) cairo_region_destroy(m_clip);
    if (m_baseClip) cairo_region_destroy(m_baseClip);
}

// Takes ownership of the clip and frees the one before it, so the caller must not destroy the
// region afterwards or pass one that this context already holds. A null clip leaves the surface's
// edges as the only limit. The separate base copy is what SelectClipRgn goes back to, however far
// m_clip has been narrowed since.
void CDC::SetTarget(cairo_surface_t* surface, CPoint origin, cairo_region_t* clip) {
    m_surface = surface;
    m_org = origin;
    if (m_clip) cairo_region_destroy(m_clip);
    if (m_baseClip) cairo_region_destroy(m_baseClip);
    m_clip = clip;
    m_baseClip = clip ? cairo_region_copy(clip) : nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC*) {
    m_memory = true;
    // As in GDI, a new memory context starts with a 1 by 1 bitmap, so it has a surface before a
    // real bitmap is selected.
    m_defaultBitmap.CreateBitmap(1, 1);
    m_bitmap = &m_defaultBitmap;
    SetTarget(m_defaultBitmap.Surface(), CPoint(0, 0), nullptr);
    return TRUE;
}

BOOL CDC::DeleteDC() {
    SetTarget(nullptr, CPoint(), nullptr);
    m_bitmap = nullptr;
    return TRUE;
}

// Returns a new context that the caller must delete. The clip is gathered in screen coordinates:
// the visible client area, cut by the paint region and the window's own region, less the windows
// above. Only at the end is it moved onto the target surface. For a window without a handle or a
// surface the context has no target, and drawing on it does nothing.
CDC* CDC::CreateForWindow(CWnd* wnd, cairo_region_t* paintClip) {
    auto* dc = new CDC;
    GuiState& s = State();
    const PaintTarget target = TargetOf(wnd);
    if (!wnd || !wnd->m_hWnd || !target.surface) return dc;
    CRect screen = ScreenRectOf(wnd);
    CRect vis = VisibleScreenRectOf(wnd);
    vis.IntersectRect(vis, ClientScreenRectOf(wnd));  // the scroll bars are the layer's
    cairo_region_t* clip = RegionOf(vis);
    if (paintClip) cairo_region_intersect(clip, paintClip);
    if (const CRgn* rgn = wnd->GetWindowRgnPtr()) {
        cairo_region_t* r = cairo_region_copy(rgn->Region());
        // A window region is measured from the window's top left corner, so it is moved to the
        // screen before it meets the clip.
        cairo_region_translate(r, screen.left, screen.top);
        cairo_region_intersect(clip, r);
        cairo_region_destroy(r);
    }
    // Drawn outside the paint pass: top-level windows above this one on the
    // same pixels (a dialog over the main window) keep theirs.
    if (!s.painting) {
        CWnd* top = wnd->GetTopLevelParent();
        const std::vector<CWnd*>& tops = s.desktop ? s.desktop->GetChildren() : std::vector<CWnd*>();
        auto it = std::find(tops.begin(), tops.end(), top);
        // The children are taken in order from bottom to top, so only those after this window's
        // own top-level parent can cover it. If that parent is not in the list, nothing is cut
        // out.
        if (it != tops.end())
            for (++it; it != tops.end(); ++it) {
                CWnd* above = *it;
                // Hidden windows cover nothing, and a window drawn on another surface cannot lose
                // pixels on this one.
                if (!above->m_hWnd || !(above->GetStyle() & WS_VISIBLE) || TargetOf(above).surface != target.surface)
                    continue;
                const CRect r = VisibleScreenRectOf(above);
                cairo_rectangle_int_t c{r.left, r.top, r.Width(), r.Height()};
                if (c.width > 0 && c.height > 0) cairo_region_subtract_rectangle(clip, &c);
            }
    }
    // Frames with OS windows of their own draw on their own surfaces.
    cairo_region_translate(clip, -target.origin.x, -target.origin.y);
    // SetTarget takes the clip over, so it is not destroyed here.
    dc->SetTarget(target.surface, CPoint(screen.left - target.origin.x, screen.top - target.origin.y), clip);
    // Makes the destructor ask for a present; a context made during the paint pass leaves the flag
    // off.
    dc->m_dirtyFrame = !s.painting;
    return dc;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* old = m_bitmap;
    // Bitmaps go into memory contexts only. A null or empty one is ignored and the present bitmap
    // stays selected.
    if (!m_memory || !bitmap || bitmap->IsNull()) return old;
    m_bitmap = bitmap;
    // Changing the bitmap drops any clip set so far, since it belonged to the old surface, but
    // keeps the viewport origin. The context uses the bitmap's surface without owning it, so the
    // bitmap has to outlive the drawing.
    SetTarget(bitmap->Surface(), m_org, nullptr);
    // The built-in 1 by 1 bitmap is not shown to the caller; null is returned in its place.
    return old == &m_defaultBitmap ? nullptr : old;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* old = m_font;
    m_font = font;
    return old;
}

CPen* CDC::SelectObject(CPen* pen) {
    static CPen previous;
    previous = m_pen;
    if (pen) m_pen = *pen;
    return &previous;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    static CBrush previous;
    previous = m_brush;
    if (brush) m_brush = *brush;
    return &previous;
}

void* CDC::SelectStockObject(int index) {
    switch (index) {
        case WHITE_BRUSH: m_brush.CreateSolidBrush(RGB(255, 255, 255)); break;
        case BLACK_BRUSH: m_brush.CreateSolidBrush(0); break;
        // Only the flag changes, which is why fills have to test m_hollow before they use the
        // brush colour.
        case NULL_BRUSH: m_brush.m_hollow = true; break;
        case WHITE_PEN: m_pen.CreatePen(PS_SOLID, 1, RGB(255, 255, 255)); break;
        case BLACK_PEN: m_pen.CreatePen(PS_SOLID, 1, 0); break;
        case NULL_PEN: m_pen.CreatePen(PS_NULL, 1, 0); break;
        case DEFAULT_GUI_FONT: m_font = CFont::DefaultGuiFont(); break;
        default: break;
    }
    // Unlike the other selectors this one does not give back what was selected before.
    return nullptr;
}

COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(m_textColour, c); }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(m_bkColour, c); }
int CDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }

CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint old = m_org;
    m_org = CPoint(x, y);
    return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    CPoint old = m_org;
    // Clips are kept in device pixels, so moving the origin shifts later drawing but not the clip
    // already set.
    m_org.Offset(dx, dy);
    return old;
}

int CDC::IntersectClipRect(const CRect& r) {
    CRect d = r;
    d.OffsetRect(m_org);
    cairo_region_t* rr = RegionOf(d);
    if (m_clip) {
        cairo_region_intersect(m_clip, rr);
        cairo_region_destroy(rr);
    } else {
        // Without a clip so far the rectangle becomes the clip; it may reach past the surface,
        // because Clipped and Inside check the surface's edges on their own.
        m_clip = rr;
    }
    return cairo_region_is_empty(m_clip) ? NULLREGION : COMPLEXREGION;
}

int CDC::ExcludeClipRect(const CRect& r) {
    CRect d = r;
    d.OffsetRect(m_org);
    // No clip means the whole surface, but a region is needed to subtract from, so one of that
    // size is made first.
    if (!m_clip && m_surface)
        m_clip = RegionOf(CRect(0, 0, cairo_image_surface_get_width(m_surface), cairo_image_surface_get_height(m_surface)));
    if (!m_clip) return NULLREGION;
    cairo_rectangle_int_t c{d.left, d.top, d.Width(), d.Height()};
    if (!d.IsRectEmpty()) cairo_region_subtract_rectangle(m_clip, &c);
    return cairo_region_is_empty(m_clip) ? NULLREGION : COMPLEXREGION;
}

int CDC::SelectClipRgn(const CRgn* rgn) {
    if (m_clip) cairo_region_destroy(m_clip);
    // Starts again from the base clip instead of the current one. The new region therefore
    // replaces earlier clip changes, yet cannot reach outside the area the context was given. A
    // null region just restores that area.
    m_clip = m_baseClip ? cairo_region_copy(m_baseClip) : nullptr;
    if (rgn) {
        cairo_region_t* r = cairo_region_copy(rgn->Region());
        // The region is in logical coordinates at the time of the call; the copy is moved so that
        // the caller's region stays as it was.
        cairo_region_translate(r, m_org.x, m_org.y);
        if (m_clip) {
            cairo_region_intersect(m_clip, r);
            cairo_region_destroy(r);
        } else {
            m_clip = r;
        }
    }
    return COMPLEXREGION;
}

int CDC::GetClipBox(CRect* r) const {
    if (m_clip) {
        cairo_rectangle_int_t e;
        cairo_region_get_extents(m_clip, &e);
        *r = CRect(e.x, e.y, e.x + e.width, e.y + e.height);
    } else if (m_surface) {
        *r = CRect(0, 0, cairo_image_surface_get_width(m_surface), cairo_image_surface_get_height(m_surface));
    } else {
        *r = CRect();
    }
    // Back from device to logical coordinates: with the origin at (100, 50), a clip starting at
    // device (110, 60) is reported as starting at (10, 10).
    r->OffsetRect(-m_org.x, -m_org.y);
    return COMPLEXREGION;
}

// Turns a logical rectangle into the device rectangles that may be written. They lie within both
// the surface and the clip and do not overlap, so the row loops need no bounds checks and an
// inverting operation meets each pixel once. The result is empty when there is no surface or
// nothing is visible.
std::vector<CRect> CDC::Clipped(const CRect& logical) const {
    std::vector<CRect> out;
    if (!m_surface) return out;
    CRect d = logical;
    d.OffsetRect(m_org);
    CRect surf(0, 0, cairo_image_surface_get_width(m_surface), cairo_image_surface_get_height(m_surface));
    // This cut is needed even when there is a clip, because a clip can reach past the surface and
    // the loops write straight to memory.
    if (!d.IntersectRect(d, surf)) return out;
    if (!m_clip) {
        out.push_back(d);
        return out;
    }
    cairo_region_t* r = RegionOf(d);
    cairo_region_intersect(r, m_clip);
    int n = cairo_region_num_rectangles(r);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(r, i, &c);
        out.emplace_back(c.x, c.y, c.x + c.width, c.y + c.height);
    }
    cairo_region_destroy(r);
    return out;
}

// Takes device coordinates, with the origin already added. It has to pass before Pixel is used,
// and it also answers false when there is no surface.
bool CDC::Inside(int dx, int dy) const {
    if (!m_surface || dx < 0 || dy < 0 || dx >= cairo_image_surface_get_width(m_surface) ||
        dy >= cairo_image_surface_get_height(m_surface))
        return false;
    return !m_clip || cairo_region_contains_point(m_clip, dx, dy);
}

// Does no checking of its own. The stride counts bytes, so the row is found on the byte pointer
// and dx is added after the cast, in whole pixels. Callers flush the surface before touching
// pixels and mark it dirty after writing.
uint32_t* CDC::Pixel(int dx, int dy) const {
    unsigned char* d = cairo_image_surface_get_data(m_surface);
    return reinterpret_cast<uint32_t*>(d + dy * cairo_image_surface_get_stride(m_surface)) + dx;
}

namespace {
// Runs `f(row, rect, y)` over every row of the rectangles, with the surface
// ready for direct writes.
template <typename F>
void ForEachRow(const std::vector<CRect>& rects, cairo_surface_t* s, F f) {
    // Also covers a context without a surface: Clipped then returns no rectangles, and the null
    // pointer is not used.
    if (rects.empty()) return;
    cairo_surface_flush(s);
    unsigned char* d = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (const CRect& r : rects)
        for (int y = r.top; y < r.bottom; ++y) f(reinterpret_cast<uint32_t*>(d + y * stride), r, y);
    cairo_surface_mark_dirty(s);
}

// Hands f each pixel by reference along with its device coordinates, not the logical ones.
template <typename F>
void ForEachPixel(const std::vector<CRect>& rects, cairo_surface_t* s, F f) {
    ForEachRow(rects, s, [&f](uint32_t* row, const CRect& r, int y) {
        for (int x = r.left; x < r.right; ++x) f(row[x], x, y);
    });
}

// One colour over whole rows: the fills that every repaint is mostly made of.
void FillPixels(const std::vector<CRect>& rects, cairo_surface_t* s, uint32_t p) {
    ForEachRow(rects, s, [p](uint32_t* row, const CRect& r, int) { std::fill_n(row + r.left, r.Width(), p); });
}
}  // namespace

void CDC::FillSolidRect(const CRect& r, COLORREF c) {
    FillPixels(Clipped(r), m_surface, ToPixel(c));
    m_bkColour = c;  // as GDI's FillSolidRect leaves it
}

void CDC::FillRect(const CRect& r, const CBrush* brush) {
    if (!brush || brush->m_hollow) return;
    FillPixels(Clipped(r), m_surface, ToPixel(brush->m_colour));
}

void CDC::FrameRect(const CRect& r, const CBrush* brush) {
    if (!brush || brush->m_hollow || r.IsRectEmpty()) return;
    COLORREF c = brush->m_colour;
    // FillSolidRect changes the background colour as a side effect, so it is saved here and put
    // back after the edges are drawn.
    COLORREF keep = m_bkColour;
    FillSolidRect(CRect(r.left, r.top, r.right, r.top + 1), c);
    FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), c);
    FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom), c);
    FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), c);
    m_bkColour = keep;
}

void CDC::Draw3dRect(const CRect& r, COLORREF tl, COLORREF br) {
    COLORREF keep = m_bkColour;
    // The top and left edges stop one pixel short, which leaves the top right and bottom left
    // corners to the second colour. For a rectangle from 0 to 10, the top edge covers x = 0 to 8
    // and the right edge owns x = 9 over the full height.
    FillSolidRect(CRect(r.left, r.top, r.right - 1, r.top + 1), tl);
    FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom - 1), tl);
    FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), br);
    FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), br);
    m_bkColour = keep;
}

BOOL CDC::Rectangle(const CRect& r) {
    // The pen draws inside-out on the outline; the brush fills the inside.
    if (!m_brush.m_hollow) {
        CRect inner = r;
        if (m_pen.m_style != PS_NULL) inner.DeflateRect(1, 1);
        else {
            // With no pen the fill ends one pixel earlier on the right and at the bottom, as in
            // GDI: a rectangle from 0 to 10 is filled from 0 to 8 inclusive.
            inner.right -= 1;
            inner.bottom -= 1;
        }
        FillRect(inner, &m_brush);
    }
    if (m_pen.m_style != PS_NULL) {
        CBrush b(m_pen.m_colour);
        FrameRect(r, &b);
    }
    return TRUE;
}

BOOL CDC::Ellipse(const CRect& r) {
    if (!m_surface || r.IsRectEmpty()) return FALSE;
    cairo_surface_flush(m_surface);
    cairo_t* cr = cairo_create(m_surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // These rectangles are already in device pixels, so they are added before the transform below.
    // The extra pixel on each side leaves room for the outline. If nothing is visible the path
    // stays empty, and clipping to an empty path shuts out all drawing.
    std::vector<CRect> clip = Clipped(CRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1));
    for (const CRect& c : clip) cairo_rectangle(cr, c.left, c.top, c.Width(), c.Height());
    cairo_clip(cr);
    cairo_save(cr);
    cairo_translate(cr, m_org.x + (r.left + r.right) / 2.0, m_org.y + (r.top + r.bottom) / 2.0);
    // The radius is half a pixel short of the rectangle, so a one pixel outline centred on it just
    // fits: for a width of 11 the curve runs from 0.5 to 10.5 and the stroke covers 0 to 11.
    cairo_scale(cr, (r.Width() - 1) / 2.0, (r.Height() - 1) / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path keeps its shape once it is built. Restoring before the stroke keeps the pen width
    // from being scaled along with the unit circle.
    cairo_restore(cr);
    if (!m_brush.m_hollow) {
        SetSource(cr, m_brush.m_colour);
        cairo_fill_preserve(cr);
    }
    if (m_pen.m_style != PS_NULL) {
        SetSource(cr, m_pen.m_colour);
        cairo_set_line_width(cr, m_pen.m_width);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(m_surface);
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint old = m_pos;
    m_pos = CPoint(x, y);
    return old;
}

void CDC::LinePixels(CPoint a, CPoint b) {
    if (m_pen.m_style == PS_NULL || !m_surface) return;
    uint32_t p = ToPixel(m_pen.m_colour);
    int w = m_pen.m_width;
    cairo_surface_flush(m_surface);
    // Bresenham; the end point is left out, as GDI does.
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy, x = a.x, y = a.y, n = 0;
    // err weighs the steps in x against those in y. From (0, 0) to (4, 2), dx = 4, dy = -2 and err
    // starts at 2, and the pixels drawn are (0, 0), (1, 1), (2, 1) and (3, 2). Equal end points
    // draw nothing.
    while (!(x == b.x && y == b.y)) {
        // A dotted pen skips every second step. The count starts again with each call, so in a
        // polyline each segment begins with a drawn dot.
        if (m_pen.m_style != PS_DOT || (n & 1) == 0) {
            for (int oy = 0; oy < w; ++oy)
                for (int ox = 0; ox < w; ++ox) {
                    // The pen is a square around the point: width 3 covers offsets -1 to 1, while
                    // width 2 covers 0 and 1, with the extra pixel to the right and below.
                    int px = x + m_org.x + ox - (w - 1) / 2, py = y + m_org.y + oy - (w - 1) / 2;
                    if (Inside(px, py)) *Pixel(px, py) = p;
                }
        }
        ++n;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    cairo_surface_mark_dirty(m_surface);
}

BOOL CDC::LineTo(int x, int y) {
    LinePixels(m_pos, CPoint(x, y));
    // The end point has not been drawn yet; a following LineTo starts there and fills it in.
    m_pos = CPoint(x, y);
    return TRUE;
}

BOOL CDC::Polyline(const CPoint* points, int count) {
    // Each corner is drawn as the start of the next segment, so only the last point of the whole
    // line is left out.
    for (int i = 1; i < count; ++i) LinePixels(points[i - 1], points[i]);
    return count > 1;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
    int dx = x + m_org.x, dy = y + m_org.y;
    // Clipped pixels are reported the same way as those off the surface, and nothing is written.
    if (!Inside(dx, dy)) return CLR_INVALID;
    cairo_surface_flush(m_surface);
    *Pixel(dx, dy) = ToPixel(c);
    cairo_surface_mark_dirty(m_surface);
    return c;
}

COLORREF CDC::GetPixel(int x, int y) const {
    int dx = x + m_org.x, dy = y + m_org.y;
    if (!Inside(dx, dy)) return CLR_INVALID;
    cairo_surface_flush(m_surface);
    return FromPixel(*Pixel(dx, dy));
}

void CDC::InvertRect(const CRect& r) {
    // Flips the colour bits and keeps alpha full, so 0x112233 becomes 0xEEDDCC. Inverting the same
    // area a second time brings opaque pixels back.
    ForEachPixel(Clipped(r), m_surface, [](uint32_t& px, int, int) { px = 0xFF000000u | (~px & 0xFFFFFF); });
}

void CDC::DrawFocusRect(const CRect& r) {
    if (r.IsRectEmpty()) return;
    // Every other pixel of the outline, inverted.
    auto dot = [](uint32_t& px, int x, int y) {
        if (((x + y) & 1) == 0) px = 0xFF000000u | (~px & 0xFFFFFF);
    };
    // The side edges leave out the top and bottom rows, since a corner inverted twice would
    // vanish. The dots follow device coordinates, so drawing the same rectangle again in the same
    // place erases it.
    CRect edges[] = {{r.left, r.top, r.right, r.top + 1},
                     {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                     {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
    for (const CRect& e : edges) ForEachPixel(Clipped(e), m_surface, dot);
}

void CDC::DrawDragRect(const CRect& r, CSize size, const CRect* last, CSize lastSize) {
    auto frame = [this](const CRect& rc, CSize s) {
        if (rc.IsRectEmpty()) return;
        CRect edges[] = {{rc.left, rc.top, rc.right, rc.top + s.cy},
                         {rc.left, rc.bottom - s.cy, rc.right, rc.bottom},
                         {rc.left, rc.top + s.cy, rc.left + s.cx, rc.bottom - s.cy},
                         {rc.right - s.cx, rc.top + s.cy, rc.right, rc.bottom - s.cy}};
        for (const CRect& e : edges) InvertRect(e);
    };
    // Inverting the previous frame again removes it. That works only if the caller passes the
    // rectangle and size it drew last and those pixels have not been repainted since.
    if (last) frame(*last, lastSize);
    frame(r, size);
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
    CRect r(x, y, x + w, y + h);
    uint32_t brush = ToPixel(m_brush.m_colour);
    switch (rop) {
        case PATCOPY: if (!m_brush.m_hollow) FillPixels(Clipped(r), m_surface, brush); break;
        case PATINVERT: ForEachPixel(Clipped(r), m_surface, [brush](uint32_t& px, int, int) { px = 0xFF000000u | ((px ^ brush) & 0xFFFFFF); }); break;
        case DSTINVERT: InvertRect(r); break;
        case BLACKNESS: FillPixels(Clipped(r), m_surface, 0xFF000000u); break;
        case WHITENESS: FillPixels(Clipped(r), m_surface, 0xFFFFFFFFu); break;
        default: return FALSE;
    }
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop) {
    // Without a source, PatBlt handles the operations that need only the destination and brush,
    // and returns FALSE for the others.
    if (!src || !src->m_surface || !m_surface) return PatBlt(x, y, w, h, rop);
    // Only source pixels that exist are copied.
    int sw = cairo_image_surface_get_width(src->m_surface), sh = cairo_image_surface_get_height(src->m_surface);
    int sx0 = xSrc + src->m_org.x, sy0 = ySrc + src->m_org.y;
    CRect srcRect(sx0, sy0, sx0 + w, sy0 + h);
    srcRect.IntersectRect(srcRect, CRect(0, 0, sw, sh));
    // Moves the destination by whatever was cut from the source, so the pixels still line up.
    // Copying 10 columns from source x = -3 to x = 20 leaves source columns 0 to 6, which land on
    // 23 to 29; the first three columns of the destination stay untouched.
    CRect dst(srcRect.left - sx0 + x, srcRect.top - sy0 + y, srcRect.right - sx0 + x, srcRect.bottom - sy0 + y);
    std::vector<CRect> rects = Clipped(dst);
    if (rects.empty()) return TRUE;
    cairo_surface_flush(src->m_surface);
    // The source pixel of device pixel (dx, dy) is (dx - offX, dy - offY).
    const int offX = dst.left + m_org.x - srcRect.left, offY = dst.top + m_org.y - srcRect.top;
    const unsigned char* sd = cairo_image_surface_get_data(src->m_surface);
    const int sstride = cairo_image_surface_get_stride(src->m_surface);
    // A copy within one surface may overlap: the pixels it reads are taken
    // first, those under the clip only (a repaint's clip is often a sliver).
    std::unique_ptr<uint32_t[]> copy;
    CRect copied = rects.front();
    if (src->m_surface == m_surface) {
        for (const CRect& r : rects) copied.UnionRect(copied, r);
        // The box that bounds the visible pieces is moved back to source pixels. It stays inside
        // the surface, because each piece lies within dst and dst maps back onto the trimmed
        // srcRect.
        copied.OffsetRect(-offX, -offY);
        copy.reset(new uint32_t[static_cast<size_t>(copied.Width()) * copied.Height()]);
        for (int yy = copied.top; yy < copied.bottom; ++yy)
            std::memcpy(&copy[static_cast<size_t>(yy - copied.top) * copied.Width()], sd + yy * sstride + copied.left * 4,
                        static_cast<size_t>(copied.Width()) * 4);
    }
    // Gives the address of a source pixel, either in the saved copy or in the surface itself. A
    // caller may read on to the right for the width of one clipped rectangle, since the copy was
    // sized to hold them all.
    auto source = [&](int sx, int sy) -> const uint32_t* {
        if (copy) return &copy[static_cast<size_t>(sy - copied.top) * copied.Width() + (sx - copied.left)];
        return reinterpret_cast<const uint32_t*>(sd + sy * sstride) + sx;
    };
    auto blend = [&](auto op) {
        ForEachRow(rects, m_surface, [&](uint32_t* row, const CRect& r, int y) {
            const uint32_t* s = source(r.left - offX, y - offY);
            uint32_t* d = row + r.left;
            // The source loses its alpha before the operation and full alpha is set afterwards, so
            // the destination stays opaque whatever the source held there.
            for (int i = 0; i < r.Width(); ++i) d[i] = 0xFF000000u | op(d[i], s[i] & 0xFFFFFF);
        });
    };
    switch (rop) {
        case SRCCOPY: blend([](uint32_t, uint32_t s) { return s; }); break;
        case SRCAND: blend([](uint32_t d, uint32_t s) { return d & s; }); break;
        case SRCPAINT: blend([](uint32_t d, uint32_t s) { return d | s; }); break;
        case SRCINVERT: blend([](uint32_t d, uint32_t s) { return (d ^ s) & 0xFFFFFF; }); break;
        // Clears the destination bits that are set in the source, so a white mask pixel gives
        // black and a black one changes nothing: 0x123456 with source 0xFF0000 becomes 0x003456.
        case DSna: blend([](uint32_t d, uint32_t s) { return d & ~s & 0xFFFFFF; }); break;
        default: return PatBlt(x, y, w, h, rop);
    }
    return TRUE;
}

// ---- text ----

namespace {
const CFont& FontOr(const CFont* f) { return f && !f->IsNull() ? *f : *CFont::DefaultGuiFont(); }
}  // namespace

int CDC::DrawText(const CString& text, CRect* rect, UINT format) {
    return DrawText(text.GetString(), text.GetLength(), rect, format);
}

int CDC::DrawText(const wchar_t* text, int count, CRect* rect, UINT format) {
    if (!text || !rect) return 0;
    std::wstring s = count < 0 ? std::wstring(text) : std::wstring(text, count);
    const CFont& font = FontOr(m_font);
    bool single = (format & DT_SINGLELINE) != 0;
    std::vector<std::wstring> lines =
        BreakText(font, s, rect->Width(), (format & DT_WORDBREAK) != 0, single, (format & DT_NOPREFIX) != 0);
    int lineH = font.CellHeight();
    int height = static_cast<int>(lines.size()) * lineH;
    // Measuring only: sets the right and bottom of the rectangle from the widest line and the line
    // count and draws nothing, so it works without a surface too. Two lines of 16 pixels give a
    // height of 32.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& l : lines) widest = std::max(widest, font.TextWidth(l));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    if (!m_surface) return height;
    // Characters are dropped from the end until the rest fits together with the dots. If even the
    // dots are too wide, they remain alone and the clip cuts them. Only single-line text is
    // shortened.
    if (single && (format & DT_END_ELLIPSIS) && !lines.empty() && font.TextWidth(lines[0]) > rect->Width()) {
        std::wstring& l = lines[0];
        while (!l.empty() && font.TextWidth(l + L"...") > rect->Width()) l.pop_back();
        l += L"...";
    }
    int y = rect->top;
    // Vertical alignment counts for single-line text only. A 14 pixel line in a 20 pixel rectangle
    // starts 3 pixels down; a line taller than the rectangle starts above it.
    if (single && (format & DT_VCENTER)) y = rect->top + (rect->Height() - lineH) / 2;
    else if (single && (format & DT_BOTTOM)) y = rect->bottom - lineH;

    cairo_surface_flush(m_surface);
    cairo_t* cr = cairo_create(m_surface);
    // DT_NOCLIP swaps the text rectangle for a huge one, but Clipped still holds the drawing to
    // the surface and the context's clip.
    std::vector<CRect> clip = (format & DT_NOCLIP) ? Clipped(CRect(-100000, -100000, 100000, 100000)) : Clipped(*rect);
    for (const CRect& c : clip) cairo_rectangle(cr, c.left, c.top, c.Width(), c.Height());
    cairo_clip(cr);
    for (const auto& l : lines) {
        int w = font.TextWidth(l);
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (rect->Width() - w) / 2;
        else if (format & DT_RIGHT) x = rect->right - w;
        // Opaque mode paints the background just behind the width of each line, not across the
        // whole rectangle.
        if (m_bkMode == OPAQUE && w > 0) {
            SetSource(cr, m_bkColour);
            cairo_rectangle(cr, x + m_org.x, y + m_org.y, w, lineH);
            cairo_fill(cr);
        }
        SetSource(cr, m_textColour);
        font.DrawLine(cr, x + m_org.x, y + m_org.y, l);
        y += lineH;
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(m_surface);
    return height;
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    // The rectangle is empty and only gives the starting point. DT_NOCLIP is therefore essential,
    // as clipping to it would hide all the text.
    CRect r(x, y, x, y);
    DrawText(text, &r, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    return TRUE;
}

CSize CDC::GetTextExtent(const CString& text) const {
    const CFont& font = FontOr(m_font);
    return {font.TextWidth(text.Str()), font.CellHeight()};
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
    const CFont& font = FontOr(m_font);
    tm->tmAscent = font.Ascent();
    tm->tmDescent = font.Descent();
    tm->tmHeight = font.CellHeight();
    // The widths of "x" and "W" are used as estimates for the average and the widest character,
    // not measured over the whole font.
    tm->tmAveCharWidth = font.TextWidth(L"x");
    tm->tmMaxCharWidth = font.TextWidth(L"W");
    return TRUE;
}

// ---- paint and client DCs ----

CPaintDC::CPaintDC(CWnd* wnd) {
    // The paint region has to be in screen coordinates, because CreateForWindow intersects it
    // before moving the clip onto the target. When it is null, the whole visible client area can
    // be drawn.
    CDC* dc = CDC::CreateForWindow(wnd, s_paintRegion);
    // Take over what CreateForWindow set up.
    SetTarget(dc->m_surface, dc->m_org, dc->m_clip ? cairo_region_copy(dc->m_clip) : nullptr);
    m_dirtyFrame = dc->m_dirtyFrame;
    // The temporary context must not announce the frame when it is deleted, as nothing has been
    // drawn yet; this object does so at its own end. The clip was copied for a similar reason: the
    // temporary one frees its own.
    dc->m_dirtyFrame = false;
    delete dc;
    CRect box;
    GetClipBox(&box);
    // This is the bounding box of the clip in logical coordinates, so it can include pixels that
    // the clip still shuts out.
    m_ps.rcPaint = box;
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* wnd) {
    // No paint region is passed, so drawing can reach all of the visible client area and not just
    // the part awaiting repaint.
    CDC* dc = CDC::CreateForWindow(wnd, nullptr);
    SetTarget(dc->m_surface, dc->m_org, dc->m_clip ? cairo_region_copy(dc->m_clip) : nullptr);
    m_dirtyFrame = dc->m_dirtyFrame;
    // As in CPaintDC, the duty to ask for a present passes to this object, so that it happens
    // after the drawing.
    dc->m_dirtyFrame = false;
    delete dc;
}
