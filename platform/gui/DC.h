// Device contexts over Cairo with GDI's pixel rules: right and bottom edges
// exclusive, 1-px pens on pixel centres with the last point left out, no
// anti-aliased shapes, raster operations done on the pixels themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;
class CWnd;
class CFont;
class CDC;

// Raster operations
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD DSna = 0x00220326;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Stock objects
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;

// An area made of rectangles (round corners become rows of rectangles).
class CRgn {
public:
    CRgn();
    ~CRgn();
    CRgn(const CRgn&) = delete;
    CRgn& operator=(const CRgn&) = delete;
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRectRgnIndirect(const CRect& r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }
    // GDI's rounded rectangle: corners are quarter ellipses of the given size.
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int ellipseW, int ellipseH);
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(CPoint p) const { return PtInRegion(p.x, p.y); }
    int OffsetRgn(int dx, int dy);
    int GetRgnBox(CRect* box) const;
    BOOL DeleteObject();
    cairo_region_t* Region() const { return m_region; }

private:
    cairo_region_t* m_region;
};

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour) {
        m_style = style;
        m_width = width < 1 ? 1 : width;
        m_colour = colour;
        return TRUE;
    }
    BOOL DeleteObject() { return TRUE; }
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_colour = 0;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour) {
        m_colour = colour;
        m_hollow = false;
        return TRUE;
    }
    BOOL CreateSysColorBrush(int index) { return CreateSolidBrush(GetSysColor(index)); }
    BOOL DeleteObject() { return TRUE; }
    COLORREF m_colour = 0;
    bool m_hollow = true;
};

// Pixel orders a CBitmap can be filled from, top row first.
enum class PixelFormat { RGBA, BGRA };

// An opaque picture held as 32-bit pixels.
class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    // A black picture of the size.
    BOOL CreateBitmap(int width, int height);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Copies pixels in; alpha is dropped (GDI pictures are opaque).
    BOOL CreateFromPixels(int width, int height, const void* pixels, int strideBytes, PixelFormat format);
    BOOL DeleteObject();
    bool IsNull() const { return m_surface == nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    CSize GetSize() const { return {m_width, m_height}; }
    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF colour);
    cairo_surface_t* Surface() const { return m_surface; }

private:
    cairo_surface_t* m_surface = nullptr;
    int m_width = 0, m_height = 0;
};

struct TEXTMETRIC {
    int tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0, tmExternalLeading = 0;
    int tmAveCharWidth = 0, tmMaxCharWidth = 0;
};

struct PAINTSTRUCT {
    CRect rcPaint;
    BOOL fErase = TRUE;
};

// DrawText formats
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory DC: draws into the bitmap selected into it.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // A DC on the frame for a window's client area, clipped to what shows of
    // it (and to `clip`, screen coordinates, when given).
    static CDC* CreateForWindow(CWnd* wnd, cairo_region_t* clip = nullptr);

    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* SelectObject(CFont* font);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    // Stock brushes, pens and the default GUI font; returns nothing useful.
    void* SelectStockObject(int index);
    CFont* GetCurrentFont() const { return m_font; }
    CBitmap* GetCurrentBitmap() const { return m_bitmap; }

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return m_bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }

    // Logical (0,0) sits at this device point.
    CPoint SetViewportOrg(int x, int y);
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const { return m_org; }
    int IntersectClipRect(const CRect& r);
    int ExcludeClipRect(const CRect& r);
    int SelectClipRgn(const CRgn* rgn);  // logical coordinates; null: no extra clip
    int GetClipBox(CRect* r) const;

    // Shapes
    void FillSolidRect(const CRect& r, COLORREF c);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c) { FillSolidRect(CRect(x, y, x + cx, y + cy), c); }
    void FillRect(const CRect& r, const CBrush* brush);
    void FrameRect(const CRect& r, const CBrush* brush);
    void Draw3dRect(const CRect& r, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) { Draw3dRect(CRect(x, y, x + cx, y + cy), tl, br); }
    BOOL Rectangle(const CRect& r);
    BOOL Rectangle(int l, int t, int r, int b) { return Rectangle(CRect(l, t, r, b)); }
    BOOL Ellipse(const CRect& r);
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint p) { return LineTo(p.x, p.y); }
    BOOL Polyline(const CPoint* points, int count);
    COLORREF SetPixel(int x, int y, COLORREF c);
    BOOL SetPixelV(int x, int y, COLORREF c) { SetPixel(x, y, c); return TRUE; }
    // CLR_INVALID (0xFFFFFFFF) outside the surface.
    COLORREF GetPixel(int x, int y) const;
    // XOR frames: the dotted focus frame and solid inverted frames.
    void DrawFocusRect(const CRect& r);
    void InvertRect(const CRect& r);
    void DrawDragRect(const CRect& r, CSize size, const CRect* last, CSize lastSize);
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop);
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop);

    // Text with the selected font (the default GUI font when none).
    int DrawText(const CString& text, CRect* rect, UINT format);
    int DrawText(const wchar_t* text, int count, CRect* rect, UINT format);
    BOOL TextOut(int x, int y, const CString& text);
    CSize GetTextExtent(const CString& text) const;
    BOOL GetTextMetrics(TEXTMETRIC* tm) const;

    cairo_surface_t* Surface() const { return m_surface; }

protected:
    friend class CPaintDC;
    friend class CClientDC;
    void SetTarget(cairo_surface_t* surface, CPoint origin, cairo_region_t* clip);
    // Device rectangles of `r` (logical) that are inside the clip.
    std::vector<CRect> Clipped(const CRect& logical) const;
    bool Inside(int dx, int dy) const;  // device point inside surface and clip
    uint32_t* Pixel(int dx, int dy) const;
    void LinePixels(CPoint a, CPoint b);

    cairo_surface_t* m_surface = nullptr;
    cairo_region_t* m_clip = nullptr;    // device coordinates; null: the whole surface
    cairo_region_t* m_baseClip = nullptr;  // what SelectClipRgn starts from
    bool m_memory = false;
    CPoint m_org;
    CPoint m_pos;
    CBitmap* m_bitmap = nullptr;
    CBitmap m_defaultBitmap;             // a memory DC's 1x1 picture until one is selected
    CFont* m_font = nullptr;
    CPen m_pen{PS_SOLID, 1, 0};
    CBrush m_brush{RGB(255, 255, 255)};
    COLORREF m_textColour = 0;
    COLORREF m_bkColour = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    bool m_dirtyFrame = false;           // drew on the frame outside painting
};

// The DC a WM_PAINT handler draws with: clipped to the area being painted.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;
    static cairo_region_t* s_paintRegion;  // the pass's area, screen coordinates
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
};
using CWindowDC = CClientDC;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
