/*
 * Hands out mouse pointer shapes as opaque handles and tells SDL which one to show. A handle is a
 * pointer to a small record around an SDL cursor: records for system shapes sit in a map keyed by
 * id and are shared, while those made from a PNG are allocated one by one and live until
 * DestroyCursor. The handle set last is remembered here, with null standing for the arrow.
 * ReleaseSystemCursors frees the SDL objects but keeps the records, so handles already given out
 * still point at a record that a later load can fill again.
 */
#include "platform/gui/Cursor.h"

#include <SDL.h>
#include <cairo.h>

#include <map>

#include "platform/TextCodec.h"
#include "platform/gui/Internal.h"

namespace {

struct CursorData {
    SDL_Cursor* sdl = nullptr;
    bool system = false;
};

HCURSOR g_current = nullptr;
// Handles are the addresses of these entries; std::map does not move its elements when others are
// inserted, so they stay valid.
std::map<int, CursorData> g_systemCursors;

HCURSOR Wrap(CursorData* d) { return reinterpret_cast<HCURSOR>(d); }
CursorData* Unwrap(HCURSOR c) { return reinterpret_cast<CursorData*>(c); }

}  // namespace

HCURSOR LoadSystemCursor(int id) {
    SDL_SystemCursor kind;
    switch (id) {
        case IDC_ARROW: kind = SDL_SYSTEM_CURSOR_ARROW; break;
        case IDC_IBEAM: kind = SDL_SYSTEM_CURSOR_IBEAM; break;
        case IDC_WAIT: kind = SDL_SYSTEM_CURSOR_WAIT; break;
        case IDC_CROSS: kind = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
        case IDC_SIZENWSE: kind = SDL_SYSTEM_CURSOR_SIZENWSE; break;
        case IDC_SIZENESW: kind = SDL_SYSTEM_CURSOR_SIZENESW; break;
        case IDC_SIZEWE: kind = SDL_SYSTEM_CURSOR_SIZEWE; break;
        case IDC_SIZENS: kind = SDL_SYSTEM_CURSOR_SIZENS; break;
        case IDC_SIZEALL: kind = SDL_SYSTEM_CURSOR_SIZEALL; break;
        case IDC_NO: kind = SDL_SYSTEM_CURSOR_NO; break;
        case IDC_HAND: kind = SDL_SYSTEM_CURSOR_HAND; break;
        default: return nullptr;
    }
    CursorData& d = g_systemCursors[id];
    d.system = true;
    // Before the main window is open the handle comes back without an SDL cursor; the next call
    // for the same id fills in the same record.
    if (!d.sdl && qel::gui::IsMainWindowOpen()) d.sdl = SDL_CreateSystemCursor(kind);
    return Wrap(&d);
}

HCURSOR LoadCursorFromPng(const CString& path, int hotX, int hotY) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(qel::WideToUtf8(path).c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    // Cairo holds premultiplied ARGB words; SDL wants them plain.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    cairo_surface_flush(argb);
    auto* data = cairo_image_surface_get_data(argb);
    int stride = cairo_image_surface_get_stride(argb);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x], a = p >> 24;
            // Alpha 0 would divide by zero below, and at 255 the premultiplied and plain values
            // are equal.
            if (a == 0 || a == 255) continue;
            // Divides by alpha with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128
            // = 128. The cap keeps a component larger than its alpha from spilling into the next
            // channel.
            auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
            row[x] = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
        }
    }
    // The SDL surface borrows Cairo's pixels, so argb has to outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(data, w, h, 32, stride, SDL_PIXELFORMAT_ARGB8888);
    auto* d = new CursorData;
    d->sdl = s ? SDL_CreateColorCursor(s, hotX, hotY) : nullptr;
    if (s) SDL_FreeSurface(s);
    cairo_surface_destroy(argb);
    return Wrap(d);
}

void DestroyCursor(HCURSOR cursor) {
    CursorData* d = Unwrap(cursor);
    if (!d || d->system) return;
    // Puts the arrow up first, so that g_current does not keep a pointer to the deleted record.
    if (g_current == cursor) SetCursor(nullptr);
    if (d->sdl) SDL_FreeCursor(d->sdl);
    delete d;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_current;
    g_current = cursor;
    // Null is stored as null and only shown as the arrow, so the next call returns null as the
    // previous cursor.
    HCURSOR shown = cursor ? cursor : LoadSystemCursor(IDC_ARROW);
    if (CursorData* d = Unwrap(shown); d && d->sdl) SDL_SetCursor(d->sdl);
    return old;
}

HCURSOR GetCursor() { return g_current; }

namespace qel::gui {
void ReleaseSystemCursors() {
    for (auto& [id, d] : g_systemCursors) {
        if (d.sdl) SDL_FreeCursor(d.sdl);
        d.sdl = nullptr;
    }
    g_current = nullptr;
}
}  // namespace qel::gui
