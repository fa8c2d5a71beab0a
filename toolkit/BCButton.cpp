/*
 * Implements an owner-drawn push button or check box, with its back-buffer DC, its picture and
 * text descriptors and the text measuring helpers. Mouse and focus messages lead to TrackHover or
 * CancelHover, which flip m_bHovering and repaint at once when hovering has a look of its own.
 * DrawItem turns the item state into m_bPressed, m_bFocused and m_bDisabled, and the drawing
 * methods read those flags, so they rely on DrawItem having set them. PreSubclassWindow has to run
 * after the window exists, because it reads the style and switches the control to owner drawing.
 */
#include "toolkit/BCButton.h"

#include <algorithm>

#include "platform/gui/Cursor.h"
#include "platform/gui/Font.h"
#include "platform/gui/Hooks.h"
#include "toolkit/MaskedBitmap.h"

// Null means there is no tooltip manager: the tooltip calls below then do nothing. The buttons use
// the manager but do not delete it.
ITooltipManager* g_pBCTooltip2 = nullptr;

// ---- CMemDCMine ----

namespace {
CBitmap* g_backBuffer = nullptr;  // shared by every paint; grows, never freed
CSize g_backSize;
}  // namespace

// The back buffer is shared, so one of these must be gone before the next is built: a second one
// would draw over the first, and growing the buffer would delete a bitmap still in use.
CMemDCMine::CMemDCMine(CDC* target, const CRect* rect) : m_pTarget(target) {
    if (rect) m_rect = *rect;
    else target->GetClipBox(&m_rect);
    CreateCompatibleDC(target);
    // An empty rectangle still asks for a 1 x 1 bitmap, so the buffer never has a zero side.
    int w = std::max<int>(m_rect.Width(), 1), h = std::max<int>(m_rect.Height(), 1);
    if (!g_backBuffer || g_backSize.cx < w || g_backSize.cy < h) {
        // Each side grows on its own: a 100 x 20 buffer that must take 60 x 50 becomes 100 x 50,
        // so switching between wide and tall buttons does not reallocate each time.
        g_backSize = CSize(std::max<int>(g_backSize.cx, w), std::max<int>(g_backSize.cy, h));
        delete g_backBuffer;
        g_backBuffer = new CBitmap;
        g_backBuffer->CreateBitmap(g_backSize.cx, g_backSize.cy);
    }
    SelectObject(g_backBuffer);
    // Callers keep drawing in the target's coordinates: with m_rect.left at 40, x = 40 lands on
    // buffer column 0.
    SetViewportOrg(-m_rect.left, -m_rect.top);
    if (target->GetCurrentFont()) SelectObject(target->GetCurrentFont());
    // The buffer still holds the last paint's pixels, so the area is filled before anything is
    // drawn on it.
    FillSolidRect(m_rect, target->GetBkColor());
}

// The finished picture reaches the target here, when the object goes out of scope. The source
// position is m_rect's corner too, because the viewport origin also applies to reading from this
// DC.
CMemDCMine::~CMemDCMine() {
    m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                      SRCCOPY);
}

CSize CMemDCMine::BackBufferSize() { return g_backSize; }

// ---- descriptors ----

CBitmapDesc::~CBitmapDesc() {
    // An owned bitmap must belong to one descriptor alone, or it would be deleted twice.
    if (m_bOwned) delete m_pBitmap;
}

// ---- CBCButton ----

CBCButton::CBCButton() {
    // ResetColors switches the hover text colour off, so the hover defaults have to be set after
    // it.
    ResetColors();
    m_crHoverText = RGB(80, 80, 100);
    m_bUseHoverText = TRUE;
}

CBCButton::~CBCButton() {
    RemoveTooltip();
    DestroyCursor(m_hCursor);
}

BOOL CBCButton::Create(const wchar_t* caption, DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    if (!CButton::Create(caption, style, rect, parent, id)) return FALSE;
    // A failed creation returns before this, as there is no window style to read or change.
    PreSubclassWindow();
    return TRUE;
}

// Reads the button type while the style still holds it; the last line replaces it with
// BS_OWNERDRAW, so what later code needs is kept in members.
void CBCButton::PreSubclassWindow() {
    int type = static_cast<int>(GetStyle() & BS_TYPEMASK);
    m_nButtonType = type;
    // Bit 2 is set in BS_CHECKBOX (2) and BS_AUTOCHECKBOX (3), but not in BS_PUSHBUTTON (0) or
    // BS_DEFPUSHBUTTON (1).
    if (type & 2) m_bCheckBox = TRUE;
    if (type == BS_DEFPUSHBUTTON) {
        m_bDefault = TRUE;
        m_nButtonType = 0;
    }
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

void CBCButton::OnDestroy() {
    RemoveTooltip();
    CButton::OnDestroy();
}

BOOL CBCButton::PreTranslateMessage(MSG* msg) {
    if (g_pBCTooltip2) g_pBCTooltip2->RelayEvent(msg);
    // Without a double-click command the second press of a quick pair becomes a plain press, so
    // fast clicking counts as separate clicks.
    if (msg->message == WM_LBUTTONDBLCLK && m_nDoubleClickCommand == 0) msg->message = WM_LBUTTONDOWN;
    return CButton::PreTranslateMessage(msg);
}

LRESULT CBCButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case BM_SETSTYLE:
            // Dialogs send BM_SETSTYLE to move the default button. The type bits are forced back
            // to owner draw, otherwise the button would stop being painted by DrawItem.
            return CButton::WindowProc(message, (wParam & ~WPARAM(BS_TYPEMASK)) | BS_OWNERDRAW, lParam);
        // The indeterminate state 2 is stored as checked; values other than 1 and 2 clear the
        // check.
        case BM_SETCHECK: SetCheck(wParam == 1 || wParam == 2 ? 1 : 0, TRUE); return 0;
        case BM_GETCHECK: return m_nCheck;
        case WM_SYSCOLORCHANGE: {
            LRESULT r = CButton::WindowProc(message, wParam, lParam);
            // The cached parent background shows the old colours, so it is dropped and taken again
            // at the next transparent paint. The DC goes first because the bitmap is selected into
            // it.
            m_cacheDC.reset();
            m_cacheBitmap.reset();
            ResetColors();
            return r;
        }
        default: return CButton::WindowProc(message, wParam, lParam);
    }
}

BOOL CBCButton::SetCheck(int state, BOOL repaint) {
    m_nCheck = static_cast<BYTE>(state);
    if (repaint) Invalidate();
    return TRUE;
}

void CBCButton::ResetColors() {
    m_crBackground = m_crHoverBackground = GetSysColor(COLOR_BTNFACE);
    m_bUseHoverBackground = FALSE;
    m_crText = m_crHoverText = GetSysColor(COLOR_BTNTEXT);
    m_bUseHoverText = FALSE;
}

// ---- mouse ----

void CBCButton::OnMouseMove(UINT flags, CPoint point) {
    Default();
    TrackHover((flags & MK_LBUTTON) != 0, point);
}

void CBCButton::OnLButtonDown(UINT, CPoint point) {
    SetFocus();
    m_ptLastClick = point;
    // A press can arrive without a mouse move before it. Hovering is started here with leftHeld
    // FALSE, since OnLButtonUp acts only while m_bHovering is set.
    TrackHover(FALSE, point);
    Default();
}

// Sound and toggle need the hover state, so a press dragged off the button and released elsewhere
// changes nothing. The toggle comes before Default, so a handler notified from there already reads
// the new check state.
void CBCButton::OnLButtonUp(UINT, CPoint) {
    if (m_bHovering) {
        if (!m_clickSound.IsEmpty()) qel::gui::GetSoundHook().PlayNamed(m_clickSound.m_strName);
        if (m_bCheckBox) {
            m_nCheck = m_nCheck ? 0 : 1;
            Invalidate();
        }
    }
    Default();
}

void CBCButton::OnLButtonDblClk(UINT, CPoint) {
    // The command is posted, not sent, so the parent handles it after this mouse message is
    // finished.
    if (m_nDoubleClickCommand && GetParent()) GetParent()->PostMessage(WM_COMMAND, WPARAM(m_nDoubleClickCommand), 0);
    Default();
}

void CBCButton::OnRButtonUp(UINT, CPoint) {
    if (m_nRightClickCommand > 0 && GetParent()) GetParent()->PostMessage(WM_COMMAND, WPARAM(m_nRightClickCommand), 0);
    Default();
}

void CBCButton::OnMouseLeave() { CancelHover(); }

BOOL CBCButton::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    if (m_hCursor) {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    return CButton::OnSetCursor(wnd, hitTest, message);
}

void CBCButton::OnKillFocus(CWnd* newWnd) {
    CButton::OnKillFocus(newWnd);
    CancelHover();
}

void CBCButton::OnCancelMode() {
    CButton::OnCancelMode();
    CancelHover();
}

void CBCButton::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CButton::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) CancelHover();
}

void CBCButton::OnEnable(BOOL enable) {
    CButton::OnEnable(enable);
    if (!enable) {
        // A disabled window takes no keyboard input, so focus is handed to the parent rather than
        // left stuck here.
        if (GetFocus() == this && GetParent()) GetParent()->SetFocus();
        CancelHover();
    }
}

// Must name each setting that changes the picture on hover, because Repaint skips the redraw when
// this is false.
bool CBCButton::HoverLookDiffers() const {
    return !m_hoverImages.empty() || m_bUseHoverText || m_bUseHoverBackground || m_nBorderStyle == 2;
}

void CBCButton::Repaint() {
    if (HoverLookDiffers()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Starts or ends hovering from a client point. WindowFromPoint is asked because, with the mouse
// captured, moves also arrive while the pointer is over another window or outside the button.
void CBCButton::TrackHover(BOOL leftHeld, CPoint point) {
    CPoint screen = point;
    ClientToScreen(&screen);
    CWnd* under = WindowFromPoint(screen);
    // A drag that began elsewhere does not light the button up. A drag that leaves the button ends
    // its hover, and coming back with the mouse button held does not restore it.
    if (leftHeld && !m_bHovering) return;
    if (under != this) {
        CancelHover();
        return;
    }
    if (m_bHovering) return;
    // Set before Repaint, which paints immediately and reads the flag. The early return above
    // keeps sound and observer to one call per entry.
    m_bHovering = TRUE;
    Repaint();
    if (!m_hoverSound.IsEmpty()) qel::gui::GetSoundHook().PlayNamed(m_hoverSound.m_strName);
    TrackMouseLeave();
    if (m_pObserver) m_pObserver->OnButtonHover(this);
}

// Safe to call repeatedly: leaving, losing focus, cancel mode, deactivation and disabling can
// follow one another, and the first one that finds the hover set does the work.
void CBCButton::CancelHover() {
    if (!m_bHovering) return;
    m_bHovering = FALSE;
    Repaint();
}

// ---- painting ----

const std::list<std::unique_ptr<CBitmapDesc>>& CBCButton::ShownImages() const {
    // Hover images replace the normal ones rather than adding to them, so the hover list has to
    // hold the whole look.
    return m_bHovering && !m_hoverImages.empty() ? m_hoverImages : m_images;
}

COLORREF CBCButton::CaptionColour() const {
    if (m_bHovering || m_bPressed) return m_bUseHoverText ? m_crHoverText : m_crText;
    return m_crText;
}

void CBCButton::DrawItem(DRAWITEMSTRUCT* dis) {
    // Lives until the end of the method, when its destructor copies the result to the screen in
    // one step and so avoids flicker.
    CMemDCMine dc(dis->pDC);
    // A checked check box counts as pressed, so it keeps the sunken border, the hover colours and
    // the shifted caption while checked.
    m_bPressed = (dis->itemState & ODS_SELECTED) || (m_bCheckBox && m_nCheck == 1);
    m_bFocused = (dis->itemState & ODS_FOCUS) != 0;
    m_bDisabled = (dis->itemState & ODS_DISABLED) != 0;
    dc.SetBkMode(TRANSPARENT);
    const CRect& item = dis->rcItem;
    // DrawBackground may shrink this copy by its black frame. The border and focus frame follow
    // the smaller rectangle, while images and caption are placed by the full item.
    CRect work = item;
    if (m_bTransparent) PaintParentBackground(&dc);
    else DrawBackground(&dc, work);
    DrawBorder(&dc, work);
    CString caption = WindowText();
    DrawImages(&dc, ShownImages(), item.left, item.top, item.right, item.bottom);
    // A label is a button disabled so that it takes no clicks, with no
    // command: its caption keeps its colour, or it could not be read.
    const int id = GetDlgCtrlID();
    // An id of -1 reads as 0xFFFF in 16 bits, so both forms of "no command" are covered.
    const bool label = id == 0 || id == 0xFFFF;
    if (!caption.IsEmpty() || !m_texts.empty())
        DrawCaption(&dc, caption, item.left, item.top, item.right, item.bottom, m_bPressed, m_bDisabled && !label);
    if (m_bFocusRect && m_bFocused) {
        CRect f = work;
        f.DeflateRect(3, 3);
        dc.DrawFocusRect(f);
    }
}

BOOL CBCButton::DrawBackground(CDC* dc, CRect& rect) {
    // Only the classic border gets the black frame for focus or default; shrinking the rectangle
    // makes the border fall inside it.
    if (m_nBorderStyle == 0 && (m_bFocused || m_bDefault)) {
        CBrush black(RGB(0, 0, 0));
        dc->FrameRect(rect, &black);
        rect.DeflateRect(1, 1);
    }
    bool hoverLook = (m_bHovering || m_bPressed) && m_bUseHoverBackground;
    dc->FillSolidRect(rect, hoverLook ? m_crHoverBackground : m_crBackground);
    return TRUE;
}

// While pressed, the classic style shows one flat shadow frame and styles 1 and 2 swap their two
// colours to look sunken. Style 2 is otherwise bare until hovered.
BOOL CBCButton::DrawBorder(CDC* dc, const CRect& r) {
    COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT), light = GetSysColor(COLOR_3DLIGHT);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
    if (m_nBorderStyle == 3) return TRUE;
    if (m_bPressed) {
        if (m_nBorderStyle == 0) {
            CBrush brush(shadow);
            dc->FrameRect(r, &brush);
        } else {
            dc->Draw3dRect(r, shadow, highlight);
        }
        return TRUE;
    }
    if (m_nBorderStyle == 1 || (m_nBorderStyle == 2 && m_bHovering)) {
        dc->Draw3dRect(r, highlight, shadow);
        return TRUE;
    }
    if (m_nBorderStyle != 0) return TRUE;
    struct Line {
        COLORREF colour;
        CPoint a, b, c;
    };
    // Each entry is an L of two strokes, and later ones overwrite shared corners. LineTo leaves
    // out its end pixel, hence the ends one step further: in a 50 x 20 rectangle at 0, 0 the dark
    // line runs to (49, -1) so that (49, 0) is painted.
    const Line lines[] = {
        {highlight, {r.left, r.bottom - 1}, {r.left, r.top}, {r.right, r.top}},
        {light, {r.left + 1, r.bottom - 1}, {r.left + 1, r.top + 1}, {r.right, r.top + 1}},
        {dark, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}},
        {shadow, {r.left + 1, r.bottom - 2}, {r.right - 2, r.bottom - 2}, {r.right - 2, r.top}},
    };
    for (const Line& l : lines) {
        CPen pen(PS_SOLID, 1, l.colour);
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(l.a);
        dc->LineTo(l.b);
        dc->LineTo(l.c);
        // The pen must leave the DC before it is destroyed at the end of this pass.
        dc->SelectObject(old);
    }
    return TRUE;
}

void CBCButton::DrawImages(CDC* dc, const std::list<std::unique_ptr<CBitmapDesc>>& images, int left, int top,
                           int right, int bottom) {
    // Images are drawn in list order, so later ones cover earlier ones. For a 16 x 16 bitmap on a
    // 100 x 24 button, placement 3 gives x = 100 - 16 - 6 = 78 and y = 4; an unknown placement
    // falls back to the left side.
    const int W = right - left, H = bottom - top;
    for (const auto& d : images) {
        if (!d->m_pBitmap) continue;
        const int bw = d->m_pBitmap->GetWidth(), bh = d->m_pBitmap->GetHeight();
        int x, y;
        switch (d->m_nPlacement) {
            case 3: x = W - bw - 6; y = (H - bh) / 2; break;
            case 4: x = (W - bw) / 2; y = 5; break;
            case 5: x = (W - bw) / 2; y = H - bh - 6; break;
            case 6: x = (W - bw) / 2; y = (H - bh) / 2; break;
            case 7: x = d->m_x; y = d->m_y; break;
            default: x = 5; y = (H - bh) / 2; break;
        }
        if (d->m_bMovesWhenPressed && m_bPressed) {
            x += m_nPressedOffsetX;
            y += m_nPressedOffsetY;
        }
        d->m_pBitmap->DrawTransparent(dc, x, y, d->m_crKey);
    }
}

CPoint CBCButton::CaptionOrigin(CDC* dc, const CString& caption, int left, int top, int right, int bottom,
                                BOOL pressed, bool centred) const {
    // The caption's font must already be selected in the DC, as the text is measured with it. On a
    // 100 wide button with a 16 wide image on the caption's side, margin is 21: left alignment
    // starts at 26, and a 30 wide right-aligned caption at 100 - 21 - 5 - 31 = 43. Centred, it
    // starts at 35.
    const int W = right - left, H = bottom - top;
    int margin = 0;
    if (m_nAlignment == 2 || m_nAlignment == 3)
        for (const auto& d : ShownImages())
            if (d->m_nPlacement == m_nAlignment && d->m_pBitmap)
                margin = std::max(margin, d->m_pBitmap->GetWidth() + 5);
    int x = m_nAlignment == 3 ? W - margin - 5 : centred ? W / 2 : margin + 5;
    CRect measure(left, top, right, bottom);
    dc->DrawText(caption, &measure, DT_CALCRECT | DT_NOCLIP);
    const int tw = measure.Width(), th = measure.Height();
    if (m_nAlignment == 3) x -= tw + 1;
    if (centred) x -= tw / 2;
    int y = (H - th) / 2;
    // -1 means automatic, separately for each axis. The pressed offset is added afterwards, so a
    // fixed caption moves too.
    if (m_nCaptionX != -1) x = m_nCaptionX;
    if (m_nCaptionY != -1) y = m_nCaptionY;
    if (pressed) {
        x += m_nPressedOffsetX;
        y += m_nPressedOffsetY;
    }
    return CPoint(x, y);
}

// Repeats the paint's placement on a memory DC, so it works outside painting. The pressed offset
// is left out, and without a window the result is 0.
int CBCButton::DrawnTextRight() const {
    if (!m_hWnd) return 0;
    CRect client;
    GetClientRect(&client);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* font = m_pCaptionFont ? m_pCaptionFont : CFont::DefaultGuiFont();
    dc.SelectObject(font);
    auto width = [&dc](const CString& text) {
        CRect r(0, 0, 0, 0);
        dc.DrawText(text, &r, DT_CALCRECT | DT_NOCLIP);
        return r.Width();
    };
    int right = 0;
    const CString caption = WindowText();
    if (!caption.IsEmpty())
        right = CaptionOrigin(&dc, caption, 0, 0, client.Width(), client.Height(), FALSE, m_nAlignment == 6).x +
                width(caption);
    for (const auto& t : m_texts) {
        // Pieces with a box width are clipped to their box, so they do not count towards the
        // reach.
        if (t->m_nWidth != 0 || t->m_strText.IsEmpty()) continue;
        dc.SelectObject(t->m_pFont ? t->m_pFont : font);
        right = std::max(right, t->m_x + width(t->m_strText));
    }
    return right;
}

void CBCButton::DrawCaption(CDC* dc, const CString& caption, int left, int top, int right, int bottom, BOOL pressed,
                            BOOL disabled) {
    CFont* old = dc->SelectObject(m_pCaptionFont ? m_pCaptionFont : CFont::DefaultGuiFont());
    const CPoint origin = CaptionOrigin(dc, caption, left, top, right, bottom, pressed, m_nAlignment == 6);
    const int x = origin.x, y = origin.y;
    auto textAt = [dc](const CString& text, int tx, int ty, COLORREF colour) {
        dc->SetTextColor(colour);
        // The rectangle is empty: with DT_NOCLIP it serves only as the top left starting point.
        CRect at(tx, ty, tx, ty);
        dc->DrawText(text, &at, DT_NOCLIP);
    };
    COLORREF colour = CaptionColour();
    if (disabled) {
        // The disabled look is embossed: a light copy one pixel down and right, then the shadow
        // copy over it. The order matters because the two overlap.
        textAt(caption, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        textAt(caption, x, y, GetSysColor(COLOR_BTNSHADOW));
        colour = GetSysColor(COLOR_BTNSHADOW);
    } else {
        textAt(caption, x, y, colour);
    }
    for (const auto& t : m_texts) {
        CFont* prev = t->m_pFont ? dc->SelectObject(t->m_pFont) : nullptr;
        int tx = t->m_x, ty = t->m_y;
        if (pressed) {
            tx += m_nPressedOffsetX;
            ty += m_nPressedOffsetY;
        }
        // Colour value 1 is reserved as a marker, so a piece cannot ask for that near-black
        // itself. On a disabled button such pieces turn to the shadow colour with the caption.
        dc->SetTextColor(t->m_crColor == 1 ? colour : t->m_crColor);
        // The box is 2000 high so that wrapped text is limited by its width and not by its height.
        CRect box(tx, ty, tx + t->m_nWidth, ty + 2000);
        dc->DrawText(t->m_strText, &box, m_nTextFormat | (t->m_nWidth == 0 ? DT_NOCLIP : 0));
        if (t->m_pFont) dc->SelectObject(prev);
    }
    dc->SelectObject(old);
}

// Imitates transparency by copying what the parent shows beneath the button. The copy is made at
// the first such paint and reused until a system colour change drops it; without a parent the back
// buffer's fill stays.
void CBCButton::PaintParentBackground(CDC* dc) {
    CWnd* parent = GetParent();
    if (!m_cacheDC && parent) {
        CRect client, window;
        GetClientRect(&client);
        GetWindowRect(&window);
        // The parent's DC uses the parent's client coordinates: a button at (30, 40) in the parent
        // copies from there.
        parent->ScreenToClient(&window);
        CClientDC parentDC(parent);
        m_cacheDC = std::make_unique<CDC>();
        m_cacheDC->CreateCompatibleDC(&parentDC);
        m_cacheBitmap = std::make_unique<CBitmap>();
        m_cacheBitmap->CreateBitmap(client.Width(), client.Height());
        m_cacheDC->SelectObject(m_cacheBitmap.get());
        m_cacheDC->BitBlt(0, 0, client.Width(), client.Height(), &parentDC, window.left, window.top, SRCCOPY);
    }
    if (m_cacheDC)
        dc->BitBlt(0, 0, m_cacheBitmap->Width(), m_cacheBitmap->Height(), m_cacheDC.get(), 0, 0, SRCCOPY);
}

// ---- descriptors ----

void CBCButton::AddDesc(std::list<std::unique_ptr<CBitmapDesc>>& list, CMaskedBitmap* bitmap, int placement, int x,
                        int y, COLORREF key, BOOL owned, BYTE moves) {
    auto d = std::make_unique<CBitmapDesc>();
    d->m_nPlacement = placement;
    d->m_x = x;
    d->m_y = y;
    d->m_crKey = key;
    d->m_bOwned = owned;
    d->m_bMovesWhenPressed = moves;
    d->m_pBitmap = bitmap;
    list.push_back(std::move(d));
    // Images may be added before the window is created, when there is nothing to invalidate yet.
    if (m_hWnd) Invalidate();
}

void CBCButton::AddPlacedImage(CMaskedBitmap* bitmap, int placement, COLORREF key, BOOL owned) {
    AddDesc(m_images, bitmap, placement, 0, 0, key, owned, 1);
}
void CBCButton::AddImage(CMaskedBitmap* bitmap, int x, int y, COLORREF key, BOOL owned) {
    AddDesc(m_images, bitmap, 7, x, y, key, owned, 1);
}
void CBCButton::AddFixedImage(CMaskedBitmap* bitmap, int x, int y, COLORREF key, BOOL owned) {
    // The last argument 0 keeps the image still while the caption and other images shift on a
    // press.
    AddDesc(m_images, bitmap, 7, x, y, key, owned, 0);
}
void CBCButton::AddHoverImage(CMaskedBitmap* bitmap, int x, int y, COLORREF key, BOOL owned) {
    AddDesc(m_hoverImages, bitmap, 7, x, y, key, owned, 1);
}

// Removing a descriptor also deletes a bitmap it owns, so the caller's pointer may be dead
// afterwards. No repaint is requested.
void CBCButton::RemoveImage(CMaskedBitmap* bitmap) {
    auto shows = [bitmap](const std::unique_ptr<CBitmapDesc>& d) { return d->m_pBitmap == bitmap; };
    m_images.remove_if(shows);
    m_hoverImages.remove_if(shows);
}

void CBCButton::ClearImages() {
    m_images.clear();
    m_hoverImages.clear();
}

BOOL CBCButton::HasImage(CMaskedBitmap* bitmap) const {
    return std::any_of(m_images.begin(), m_images.end(), [bitmap](const auto& d) { return d->m_pBitmap == bitmap; });
}

CTextDesc* CBCButton::AddText(const CString& text, int x, int y) { return AddTextBox(text, x, y, 0); }

// The returned pointer stays owned by the button and is valid until ClearTexts or the button's
// end; list growth does not move it. Callers use it to set font and colour.
CTextDesc* CBCButton::AddTextBox(const CString& text, int x, int y, int width) {
    auto t = std::make_unique<CTextDesc>();
    t->m_strText = text;
    t->m_x = x;
    t->m_y = y;
    t->m_nWidth = width;
    m_texts.push_back(std::move(t));
    return m_texts.back().get();
}

void CBCButton::ClearTexts() { m_texts.clear(); }

void CBCButton::SetTextOffsetX(int x) {
    m_nCaptionX = x;
    if (m_hWnd) Invalidate();
}

// The button takes over the cursor and destroys it when it is replaced or the button ends, so a
// shared system cursor must not be passed.
BOOL CBCButton::SetHoverCursor(HCURSOR cursor) {
    DestroyCursor(m_hCursor);
    m_hCursor = cursor;
    return TRUE;
}

// ---- sizes ----

int CBCButton::ContentWidth(int textWidth) const {
    int width = 0;
    for (const auto& d : m_images) {
        if (!d->m_pBitmap) continue;
        int bw = d->m_pBitmap->GetWidth();
        width = std::max(width, d->m_x == -1 ? (d->m_nPlacement == 2 ? bw + 15 : 0) : d->m_x + bw);
    }
    // A 40 wide text with the caption at 20 needs 40 + 20 + 10 = 70, and the method returns 71
    // unless an image reaches further. Hover images are not counted.
    if (!WindowText().IsEmpty()) width = std::max(width, textWidth + m_nCaptionX + 10);
    return width + 1;
}

CSize CBCButton::SizeToContent() {
    CSize text;
    if (!WindowText().IsEmpty()) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(CFont::DefaultGuiFont());
        CRect r(0, 0, 0, 0);
        dc.DrawText(WindowText(), &r, DT_CALCRECT);
        text = CSize(r.Width(), r.Height());
    }
    // The height never falls below 23: text 16 high gives 21 and so 23, text 30 high gives 35.
    int height = std::max(23, text.cy + 5);
    for (const auto& d : m_images)
        if (d->m_pBitmap) height = std::max(height, d->m_y == -1 ? 0 : d->m_y + d->m_pBitmap->GetHeight());
    CSize size(ContentWidth(text.cx), height);
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    return size;
}

// Keeps the present height and measures with the caption's own font.
CSize CBCButton::SizeWidthToContent() {
    CRect client;
    GetClientRect(&client);
    CSize size(ContentWidth(GetTextWidth(WindowText(), m_pCaptionFont)), client.Height());
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    return size;
}

void CBCButton::SetHeight(int height) {
    CRect client;
    GetClientRect(&client);
    SetWindowPos(nullptr, 0, 0, client.Width(), height, SWP_NOMOVE | SWP_NOZORDER);
}

// ---- tooltips ----

void CBCButton::SetTooltipText(const CString& text) {
    // Text set while there is no manager is not remembered, so the manager has to exist first. The
    // old entry is removed before the new one is made.
    if (!g_pBCTooltip2) return;
    g_pBCTooltip2->RemoveWindow(this);
    g_pBCTooltip2->SetTooltipText(this, text);
}

void CBCButton::SetTooltipOwner(CBCTooltip2Owner* owner) {
    if (!g_pBCTooltip2) return;
    g_pBCTooltip2->RemoveWindow(this);
    // A null owner makes the button answer for its own tooltip.
    g_pBCTooltip2->SetTooltipOwner(this, owner ? owner : static_cast<CBCTooltip2Owner*>(this));
}

void CBCButton::RemoveTooltip() {
    if (g_pBCTooltip2) g_pBCTooltip2->RemoveWindow(this);
}

// ---- text measuring ----

namespace {
// DT_CALCRECT only computes the rectangle and draws nothing. maxWidth matters when format holds
// DT_WORDBREAK; without it the rectangle widens to the text.
CRect Measure(const CString& text, int maxWidth, CFont* font, UINT format) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(font ? font : CFont::DefaultGuiFont());
    CRect r(0, 0, maxWidth, 0);
    dc.DrawText(text, &r, format | DT_CALCRECT);
    return r;
}
bool IsBreak(wchar_t c) { return c == L'\n' || c == L'\r'; }
}  // namespace

int GetTextWidth(const CString& text, CFont* font) {
    return text.IsEmpty() ? 0 : Measure(text, 0, font, 0).Width();
}

CSize GetTextSize(const CString& text, int maxWidth, CFont* font) {
    if (text.IsEmpty()) return CSize(0, 0);
    CRect r = Measure(text, maxWidth, font, DT_WORDBREAK);
    return CSize(r.Width(), r.Height());
}

// Copies word by word and keeps the input's blanks and breaks. With 30 wide words, a 5 wide blank
// and a limit of 70, two words reach 65 and fit; the third would reach 100 and starts a new line
// at 30.
CString WordWrapText(const CString& text, int maxWidth, CFont* font) {
    const int blank = GetTextWidth(L" ", font);
    const int n = text.GetLength();
    CString out;
    int lineWidth = 0, pos = 0;
    while (pos < n) {
        int end = pos;
        while (end < n && text[end] != L' ' && !IsBreak(text[end])) ++end;
        CString word = text.Mid(pos, end - pos);
        int wordWidth = GetTextWidth(word, font);
        lineWidth += wordWidth;
        // The comparison is strict: a line exactly as wide as the limit is already broken.
        if (lineWidth < maxWidth) {
            out += word;
        } else {
            out += L"\n";
            out += word;
            lineWidth = wordWidth;
        }
        pos = end;
        // Taking the separators here ensures progress, even when the text begins with one and the
        // word is empty. A line break restarts the width at 0.
        for (; pos < n && (text[pos] == L' ' || IsBreak(text[pos])); ++pos) {
            out += text[pos];
            lineWidth = text[pos] == L' ' ? lineWidth + blank : 0;
        }
    }
    return out;
}
