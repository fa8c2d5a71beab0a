/*
 * Keeps range, page and position for each window's two scroll bars, and lays out, paints and
 * drives the bars. The state sits in a map keyed by window handle, while the style bits say
 * whether a bar shows. Painting and pointer input both go through LayoutOf, so what is drawn and
 * what is hit agree. A press fills the single tracking record; moves, timer ticks and the release
 * then act on it and send scroll messages to the window. The stored position changes only through
 * SetScrollInfo, so a window has to answer those messages by setting it.
 */
#include "platform/gui/ScrollBars.h"

#include <cairo.h>

#include <algorithm>
#include <unordered_map>

#include "platform/gui/DC.h"
#include "platform/gui/Internal.h"
#include "platform/gui/NonClient.h"

namespace qel::gui {

namespace {

// After SetScrollInfo, min <= max and pos lies between min and MaxPos. trackPos counts only while
// this bar is being tracked; it holds the dragged position, which the window has not yet accepted
// as pos.
struct BarInfo {
    int min = 0, max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool disabled = false;  // kept showing by SIF_DISABLENOSCROLL with nothing to scroll
};

struct WindowBars {
    BarInfo bar[2];  // SB_HORZ, SB_VERT
};

std::unordered_map<HWND, WindowBars>& AllBars() {
    static std::unordered_map<HWND, WindowBars> bars;
    return bars;
}

// Looking up a bar creates its zeroed entry on first use, even from the const getters. The pointer
// survives later insertions into the map, but not ForgetScrollBars for the same window.
BarInfo* Find(const CWnd* w, int bar) {
    if (!w->m_hWnd || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
    return &AllBars()[w->m_hWnd].bar[bar];
}

DWORD StyleOf(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }
bool Shows(const CWnd* w, int bar) { return (w->GetStyle() & StyleOf(bar)) != 0; }
// The last position still shows a full page: 0..100 with a page of 20 stops at 80.
int MaxPos(const BarInfo& b) { return std::max(b.min, b.max - static_cast<int>(b.page)); }
// A page exactly as long as the range leaves nothing to scroll. When this holds, MaxPos lies above
// min, which LayoutOf relies on for its division.
bool Scrollable(const BarInfo& b) { return b.max - b.min > static_cast<int>(b.page); }

enum class Part { None, LineBack, PageBack, Thumb, PageForward, LineForward };

// A bar's pieces in window coordinates, along its axis.
struct Layout {
    CRect bar;
    int start = 0, end = 0;            // the bar along its axis
    int arrow = 0;                     // length of each arrow button
    int thumbStart = 0, thumbLen = 0;  // 0 length: no thumb
    bool vertical = true;
};

// Works out the pieces for a given position, which the caller chooses because a dragged thumb is
// drawn at trackPos. Where both bars show, each stops short of the corner they share.
Layout LayoutOf(const CWnd* w, int bar, const BarInfo& b, int pos) {
    CRect wr;
    w->GetWindowRect(&wr);
    int W = wr.Width(), H = wr.Height();
    int v = Shows(w, SB_VERT) ? kScrollBarSize : 0, h = Shows(w, SB_HORZ) ? kScrollBarSize : 0;
    Layout l;
    l.vertical = bar == SB_VERT;
    if (l.vertical) {
        l.bar = CRect(std::max(0, W - v), 0, W, std::max(0, H - h));
        l.start = l.bar.top;
        l.end = l.bar.bottom;
    } else {
        l.bar = CRect(0, std::max(0, H - h), std::max(0, W - v), H);
        l.start = l.bar.left;
        l.end = l.bar.right;
    }
    int length = l.end - l.start;
    // On a bar too short for two full arrows they split its length, leaving no track and so no
    // thumb.
    l.arrow = std::min(kScrollBarSize, length / 2);
    int track = length - 2 * l.arrow;
    if (!b.disabled && Scrollable(b) && track > 0) {
        int range = b.max - b.min;
        // A track of 100 pixels with range 0..200 and page 50 gives a thumb of 25. At position 75
        // of at most 150 it starts (100 - 25) * 75 / 150 = 37 pixels past the first arrow. The
        // minimum of 8 keeps the thumb large enough to grab in long ranges.
        l.thumbLen = std::max(8, static_cast<int>(static_cast<long long>(track) * b.page / range));
        if (l.thumbLen >= track) {
            l.thumbLen = 0;
        } else {
            int span = MaxPos(b) - b.min;
            int p = std::clamp(pos, b.min, MaxPos(b)) - b.min;
            l.thumbStart = l.start + l.arrow + static_cast<int>(static_cast<long long>(track - l.thumbLen) * p / span);
        }
    }
    return l;
}

Part PartAt(const Layout& l, CPoint windowPoint) {
    if (!l.bar.PtInRect(windowPoint)) return Part::None;
    int a = l.vertical ? windowPoint.y : windowPoint.x;
    if (a < l.start + l.arrow) return Part::LineBack;
    if (a >= l.end - l.arrow) return Part::LineForward;
    // Without a thumb there is no before or after it, so the track takes no page steps.
    if (l.thumbLen == 0) return Part::None;
    if (a < l.thumbStart) return Part::PageBack;
    if (a >= l.thumbStart + l.thumbLen) return Part::PageForward;
    return Part::Thumb;
}

void InvalidateBars(CWnd* w) {
    CRect wr = ScreenRectOf(w), client = ClientScreenRectOf(w), vis = VisibleScreenRectOf(w);
    if (vis.IsRectEmpty()) return;
    // The strips right of and below the client area.
    CRect right(client.right, wr.top, wr.right, wr.bottom), below(wr.left, client.bottom, wr.right, wr.bottom);
    if (right.IntersectRect(right, vis)) InvalidateScreen(right);
    if (below.IntersectRect(below, vis)) InvalidateScreen(below);
}

// Shows or hides a bar through its style; the client area changes with it.
void SetShown(CWnd* w, int bar, bool show) {
    if (Shows(w, bar) == show) return;
    // Toggling is right only because the early return has shown that the bit differs from the
    // wanted state. It must come before ClientSizeOf, which reads the style to find the new client
    // area.
    CWndTree::Style(w) ^= StyleOf(bar);
    CRect vis = VisibleScreenRectOf(w);
    if (!vis.IsRectEmpty()) InvalidateScreen(vis);
    CSize client = ClientSizeOf(w);
    Dispatch(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
}

// The bar being pressed: the pointer's events are its own until release.
struct ScrollTracking {
    // A null hwnd means that no bar is pressed. The handle is kept rather than a pointer, so that
    // a window destroyed by its own scroll handler is noticed when FromHandle finds nothing.
    HWND hwnd = nullptr;
    int bar = SB_VERT;
    Part part = Part::None;
    int grab = 0;  // pointer offset inside the thumb
} g_scrollTrack;

// The position shares wParam with the code and keeps only its low 16 bits: 70000 arrives as 4464.
// GetScrollInfo with SIF_TRACKPOS gives the full value during a drag. The handler may destroy the
// window, so callers look it up again by handle before further use.
void SendScroll(CWnd* w, int bar, UINT code, int pos) {
    Dispatch(w, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
    FinishZombies();
}

// A held arrow or track repeats its step: first after 200 ms, then every 50.
constexpr uintptr_t kScrollRepeatTimer = 0x5C0113;  // the bars' own; the window never sees it
constexpr UINT kFirstRepeatMs = 200;
constexpr UINT kRepeatMs = 50;

// The request a pressed part sends (none for the thumb).
bool StepOf(Part part, UINT* code) {
    // The up and down codes serve horizontal bars too, where the same values mean left and right.
    switch (part) {
        case Part::LineBack: *code = SB_LINEUP; return true;
        case Part::LineForward: *code = SB_LINEDOWN; return true;
        case Part::PageBack: *code = SB_PAGEUP; return true;
        case Part::PageForward: *code = SB_PAGEDOWN; return true;
        default: return false;
    }
}

class CNonClientDC : public CDC {
public:
    CNonClientDC(cairo_surface_t* frame, CPoint origin, cairo_region_t* clip) { SetTarget(frame, origin, clip); }
};

void DrawArrow(CDC& dc, const CRect& box, int direction, COLORREF colour) {
    // direction: 0 up, 1 down, 2 left, 3 right
    CPoint c = box.CenterPoint();
    // Four one-pixel slices, 1, 3, 5 and 7 wide, form the triangle; down and right run through
    // them in reverse.
    for (int i = 0; i < 4; ++i) {
        int half = direction == 0 || direction == 2 ? i : 3 - i;
        int along = i - 2;
        if (direction <= 1) dc.FillSolidRect(CRect(c.x - half, c.y + along, c.x + half + 1, c.y + along + 1), colour);
        else dc.FillSolidRect(CRect(c.x + along, c.y - half, c.x + along + 1, c.y + half + 1), colour);
    }
}

void DrawButton(CDC& dc, const CRect& r, bool pressed) {
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    if (pressed) {
        dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    } else {
        dc.Draw3dRect(r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        CRect in = r;
        in.DeflateRect(1, 1);
        dc.Draw3dRect(in, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    }
}

void PaintBar(CWnd* w, int bar, CDC& dc) {
    BarInfo& b = *Find(w, bar);
    bool tracking = g_scrollTrack.hwnd == w->m_hWnd && g_scrollTrack.bar == bar;
    // During a drag the thumb follows the pointer even if the window has not yet set the new
    // position.
    int pos = tracking && g_scrollTrack.part == Part::Thumb ? b.trackPos : b.pos;
    Layout l = LayoutOf(w, bar, b, pos);
    if (l.bar.IsRectEmpty()) return;
    auto piece = [&](int from, int to) {
        return l.vertical ? CRect(l.bar.left, from, l.bar.right, to) : CRect(from, l.bar.top, to, l.bar.bottom);
    };
    dc.FillSolidRect(l.bar, RGB(232, 232, 232));
    bool enabled = !b.disabled && Scrollable(b);
    COLORREF glyph = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    CRect back = piece(l.start, l.start + l.arrow), forward = piece(l.end - l.arrow, l.end);
    DrawButton(dc, back, tracking && g_scrollTrack.part == Part::LineBack);
    DrawButton(dc, forward, tracking && g_scrollTrack.part == Part::LineForward);
    DrawArrow(dc, back, l.vertical ? 0 : 2, glyph);
    DrawArrow(dc, forward, l.vertical ? 1 : 3, glyph);
    if (l.thumbLen > 0) DrawButton(dc, piece(l.thumbStart, l.thumbStart + l.thumbLen), false);
}

}  // namespace

CSize ClientSizeOf(const CWnd* w) {
    const CRect& r = CWndTree::Rect(w);
    int cx = r.Width() - (Shows(w, SB_VERT) ? kScrollBarSize : 0);
    int cy = r.Height() - (Shows(w, SB_HORZ) ? kScrollBarSize : 0);
    return {std::max(0, cx), std::max(0, cy)};
}

CRect ClientScreenRectOf(const CWnd* w) {
    // The bars take space only at the right and bottom, so the client area shares the window's top
    // left corner.
    CRect r = ScreenRectOf(w);
    return CRect(r.TopLeft(), ClientSizeOf(w));
}

bool InClientArea(const CWnd* w, CPoint screen) { return ClientScreenRectOf(w).PtInRect(screen); }

void PaintScrollBars(CWnd* w, cairo_region_t* dirty) {
    if (!Shows(w, SB_VERT) && !Shows(w, SB_HORZ)) return;
    CRect vis = VisibleScreenRectOf(w);
    const PaintTarget target = TargetOf(w);
    if (!target.surface || vis.IsRectEmpty()) return;
    // The clip is the visible part of the window, cut to the dirty region and less the client
    // area, so painting the bars cannot touch the window's content. It is built in screen
    // coordinates and then moved to those of the target surface.
    cairo_rectangle_int_t v{vis.left, vis.top, vis.Width(), vis.Height()};
    cairo_region_t* clip = cairo_region_create_rectangle(&v);
    cairo_region_intersect(clip, dirty);
    CRect client = ClientScreenRectOf(w);
    cairo_rectangle_int_t c{client.left, client.top, client.Width(), client.Height()};
    cairo_region_subtract_rectangle(clip, &c);
    if (cairo_region_is_empty(clip)) {
        cairo_region_destroy(clip);
        return;
    }
    cairo_region_translate(clip, -target.origin.x, -target.origin.y);
    CNonClientDC dc(target.surface, CPoint(ScreenRectOf(w).left - target.origin.x, ScreenRectOf(w).top - target.origin.y), clip);  // the DC takes the clip
    if (Shows(w, SB_VERT)) PaintBar(w, SB_VERT, dc);
    if (Shows(w, SB_HORZ)) PaintBar(w, SB_HORZ, dc);
    if (Shows(w, SB_VERT) && Shows(w, SB_HORZ)) {
        CRect wr;
        w->GetClientRect(&wr);
        CSize full = CWndTree::Rect(w).Size();
        dc.FillSolidRect(CRect(wr.right, wr.bottom, full.cx, full.cy), GetSysColor(COLOR_BTNFACE));
    }
}

void ForgetScrollBars(CWnd* w) {
    // Needs the handle still set on the window, since it is the key to both the tracking record
    // and the map entry.
    if (g_scrollTrack.hwnd == w->m_hWnd) g_scrollTrack = {};
    AllBars().erase(w->m_hWnd);
}

bool ScrollBarButton(CWnd* target, CPoint screen, bool leftButton, bool down) {
    // While a bar is tracked, all button events are swallowed, and only the left button's release
    // ends the tracking.
    if (g_scrollTrack.hwnd) {
        if (leftButton && !down) {
            // The copy outlives the reset below. The record itself stays set during
            // SB_THUMBPOSITION, so that a handler asking for SIF_TRACKPOS still gets the dragged
            // position; it is cleared before SB_ENDSCROLL.
            ScrollTracking t = g_scrollTrack;
            if (CWnd* w = CWnd::FromHandle(t.hwnd)) w->KillTimer(kScrollRepeatTimer);
            if (CWnd* w = CWnd::FromHandle(t.hwnd); w && t.part == Part::Thumb)
                SendScroll(w, t.bar, SB_THUMBPOSITION, Find(w, t.bar)->trackPos);
            g_scrollTrack = {};
            if (CWnd* w = CWnd::FromHandle(t.hwnd)) {
                InvalidateBars(w);
                SendScroll(w, t.bar, SB_ENDSCROLL, 0);
            }
        }
        return true;
    }
    if (!target || !target->m_hWnd || InClientArea(target, screen)) return false;
    if (!Shows(target, SB_VERT) && !Shows(target, SB_HORZ)) return false;
    CPoint p = screen;
    target->ScreenToClient(&p);  // window coordinates: the client area starts at the window's corner
    if (!leftButton) return true;  // other buttons on a bar do nothing
    if (!down) return true;
    for (int bar : {SB_VERT, SB_HORZ}) {
        if (!Shows(target, bar)) continue;
        BarInfo& b = *Find(target, bar);
        Layout l = LayoutOf(target, bar, b, b.pos);
        if (!l.bar.PtInRect(p)) continue;
        Part part = PartAt(l, p);
        // The press is still taken, so it does not reach the window as a click, but nothing is
        // tracked.
        if (part == Part::None || b.disabled || !Scrollable(b)) return true;
        // The last value is the grab offset, used only for the thumb: pressed at 47 with the thumb
        // starting at 40, it is 7, and the thumb keeps that distance from the pointer instead of
        // jumping to it.
        g_scrollTrack = {target->m_hWnd, bar, part, (l.vertical ? p.y : p.x) - l.thumbStart};
        b.trackPos = b.pos;
        InvalidateBars(target);
        // Saved first because the handler of the first step may destroy the window. That step goes
        // out at once; the timer only serves the repeats.
        HWND h = target->m_hWnd;
        if (UINT code; StepOf(part, &code)) {
            SendScroll(target, bar, code, 0);
            if (CWnd* still = CWnd::FromHandle(h)) still->SetTimer(kScrollRepeatTimer, kFirstRepeatMs);
        }
        return true;
    }
    return true;  // the corner between two bars
}

bool ScrollBarTimer(const MSG& msg) {
    if (msg.message != WM_TIMER || msg.wParam != kScrollRepeatTimer) return false;
    CWnd* w = CWnd::FromHandle(msg.hwnd);
    // A tick for a vanished window is still reported as handled, as it belongs to the bars.
    if (!w) return true;
    UINT code;
    // A tick left over after the release, or after tracking moved to another window, stops the
    // timer.
    if (g_scrollTrack.hwnd != msg.hwnd || !StepOf(g_scrollTrack.part, &code)) {
        w->KillTimer(kScrollRepeatTimer);
        return true;
    }
    // Set before the step is sent, because the window may be gone afterwards. From the first tick
    // on this replaces the longer initial delay.
    w->SetTimer(kScrollRepeatTimer, kRepeatMs);
    // Only while the pointer stays on the pressed part (the thumb stops a
    // page step when it reaches the pointer).
    BarInfo& b = *Find(w, g_scrollTrack.bar);
    CPoint p = State().mouse;
    w->ScreenToClient(&p);
    if (PartAt(LayoutOf(w, g_scrollTrack.bar, b, b.pos), p) == g_scrollTrack.part) SendScroll(w, g_scrollTrack.bar, code, 0);
    return true;
}

bool ScrollBarMouseMove(CPoint screen) {
    if (!g_scrollTrack.hwnd) return false;
    CWnd* w = CWnd::FromHandle(g_scrollTrack.hwnd);
    if (!w) {
        g_scrollTrack = {};
        return false;
    }
    // Moves during a held arrow or page step are swallowed; the timer checks the pointer by
    // itself.
    if (g_scrollTrack.part != Part::Thumb) return true;
    BarInfo& b = *Find(w, g_scrollTrack.bar);
    Layout l = LayoutOf(w, g_scrollTrack.bar, b, b.pos);
    // The distance the thumb can travel, that is, the track less the thumb's own length.
    int track = l.end - l.start - 2 * l.arrow - l.thumbLen;
    if (l.thumbLen == 0 || track <= 0) return true;
    CPoint p = screen;
    w->ScreenToClient(&p);
    int thumbStart = (l.vertical ? p.y : p.x) - g_scrollTrack.grab - (l.start + l.arrow);
    thumbStart = std::clamp(thumbStart, 0, track);
    int span = MaxPos(b) - b.min;
    // The inverse of the thumb placement in LayoutOf, rounded to the nearest position. With 75
    // pixels of travel and a span of 10, an offset of 20 gives (200 + 37) / 75 = 3.
    int pos = b.min + static_cast<int>((static_cast<long long>(thumbStart) * span + track / 2) / track);
    // Pointer moves too small to change the position send no message.
    if (pos == b.trackPos) return true;
    b.trackPos = pos;
    InvalidateBars(w);
    SendScroll(w, g_scrollTrack.bar, SB_THUMBTRACK, pos);
    return true;
}

}  // namespace qel::gui

using namespace qel::gui;

BOOL CWnd::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw) {
    BarInfo* b = info ? Find(this, bar) : nullptr;
    if (!b) return FALSE;
    if (info->fMask & SIF_RANGE) {
        b->min = info->nMin;
        b->max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) b->page = info->nPage;
    if (info->fMask & SIF_POS) b->pos = info->nPos;
    // Done whatever the mask, so a new range or page also pulls the position back: at 80 in
    // 0..100, raising the page from 20 to 50 moves it to 50.
    b->pos = std::clamp(b->pos, b->min, MaxPos(*b));
    bool scrollable = Scrollable(*b);
    b->disabled = !scrollable;
    // Setting only the position never shows or hides a bar. The bar's state is complete by this
    // point, because the WM_SIZE sent on a change may lead the window to call in here again.
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) SetShown(this, bar, scrollable || (info->fMask & SIF_DISABLENOSCROLL));
    if (redraw && m_hWnd) InvalidateBars(this);
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
    const BarInfo* b = info ? Find(this, bar) : nullptr;
    if (!b) return FALSE;
    // Fields outside the mask keep what the caller had in them.
    info->fMask = mask;
    if (mask & SIF_RANGE) {
        info->nMin = b->min;
        info->nMax = b->max;
    }
    if (mask & SIF_PAGE) info->nPage = b->page;
    if (mask & SIF_POS) info->nPos = b->pos;
    // Outside a drag or press on this bar trackPos may be stale, so the current position stands in
    // for it.
    if (mask & SIF_TRACKPOS) info->nTrackPos = g_scrollTrack.hwnd == m_hWnd && g_scrollTrack.bar == bar ? b->trackPos : b->pos;
    return TRUE;
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) {
    int old = GetScrollPos(bar);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    // The new position goes through the clamp in SetScrollInfo, so it can end up different from
    // the one passed.
    SetScrollInfo(bar, &si, redraw);
    return old;
}

int CWnd::GetScrollPos(int bar) const {
    SCROLLINFO si;
    return GetScrollInfo(bar, &si, SIF_POS) ? si.nPos : 0;
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    SetScrollInfo(bar, &si, redraw);
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const {
    SCROLLINFO si;
    GetScrollInfo(bar, &si, SIF_RANGE);
    if (minPos) *minPos = si.nMin;
    if (maxPos) *maxPos = si.nMax;
}
