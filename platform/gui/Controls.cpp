/*
 * Buttons, static text, dialogs and GL picture windows, built on CWnd in the manner of Win32.
 * Input reaches a control's DefWindowProc, which changes its state, invalidates it and reports to
 * the parent with WM_COMMAND; OnPaint draws from that state. Dialogs turn Enter, Escape and
 * closing into the same kind of command, which leads to OnOK or OnCancel and so to EndDialog. A
 * CGLWnd draws into its own framebuffer between MakeCurrent and SwapBuffers, and the picture
 * reaches the frame through the compositor or through CopyIntoFrame.
 */
#include "platform/gui/Controls.h"

#include <GL/gl.h>
#include <cairo.h>

#include <cstdint>

#include <vector>

#include "platform/gui/Compositor.h"
#include "platform/gui/Font.h"
#include "platform/gui/Internal.h"

using namespace qel::gui;

// ---- CButton ----

CButton::CButton() { m_classStyle = CS_DBLCLKS; }

BOOL CButton::Create(const wchar_t* caption, DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"BUTTON", caption, style | WS_CHILD, rect, parent, id);
}

// Computed on each call, since focus is not stored in the button. Any non-zero check value counts
// as checked here, while BM_GETCHECK returns the value itself.
UINT CButton::GetState() const {
    UINT s = m_check ? BST_CHECKED : 0;
    if (m_pushed) s |= BST_PUSHED;
    if (GetFocus() == this) s |= BST_FOCUS;
    return s;
}

void CButton::SetState(BOOL pushed) {
    // The cast makes any non-zero BOOL equal to true. Repainting only on a change matters because
    // each mouse move during a press comes through here.
    if (m_pushed != static_cast<bool>(pushed)) {
        m_pushed = pushed;
        Invalidate();
    }
}

void CButton::SetCheck(int check) {
    if (m_check != check) {
        m_check = check;
        Invalidate();
    }
}

void CButton::SetButtonStyle(UINT style, BOOL redraw) {
    // Only the type bits are replaced; the rest of the window style stays.
    ModifyStyle(BS_TYPEMASK, style & BS_TYPEMASK);
    if (redraw) Invalidate();
}

// The check changes before the parent hears of the click, so its handler reads the new value. The
// handler may destroy the button, so nothing here touches it after the message.
void CButton::Click() {
    UINT type = GetButtonStyle();
    if (type == BS_AUTOCHECKBOX) SetCheck(!m_check);
    if (type == BS_AUTORADIOBUTTON) SetCheck(1);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken from lParam for each message but meaningful for mouse ones only. The coordinates are
    // signed, as a captured pointer left of or above the button gives negative ones.
    CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    CRect client;
    GetClientRect(&client);
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A second press counts as a press; the capture follows the pointer out and back.
            m_tracking = true;
            SetCapture();
            SetFocus();
            SetState(TRUE);
            return 0;
        case WM_MOUSEMOVE:
            // While the press lasts, the button looks pushed only with the pointer over it:
            // dragging off raises it, coming back pushes it again.
            if (m_tracking && GetCapture() == this) SetState(client.PtInRect(pt));
            return 0;
        case WM_LBUTTONUP: {
            // Worked out first, because the lines below clear the very state it depends on.
            bool clicked = m_tracking && m_pushed && client.PtInRect(pt);
            m_tracking = false;
            SetState(FALSE);
            // The press is already over in m_tracking and kept in clicked, so a WM_CAPTURECHANGED
            // caused by this release does no harm to the click.
            if (GetCapture() == this) ReleaseCapture();
            // The messages sent above may have destroyed the window.
            if (clicked && m_hWnd) Click();
            return 0;
        }
        // Losing the capture or being cancelled drops the press without a click. Only
        // WM_CANCELMODE has to give the capture up, and clearing m_tracking makes later moves
        // leave the button alone.
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            if (message == WM_CANCELMODE && GetCapture() == this) ReleaseCapture();
            m_tracking = false;
            SetState(FALSE);
            return 0;
        case WM_KEYDOWN:
            // Key repeat sends this again and again; SetState ignores all but the first.
            if (wParam == VK_SPACE) SetState(TRUE);
            return 0;
        case WM_KEYUP:
            // Without the m_pushed test, releasing a Space that was pressed in another window
            // would click this button.
            if (wParam == VK_SPACE && m_pushed) {
                SetState(FALSE);
                Click();
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        // The focus rectangle and the grey caption depend on these, so the button is redrawn.
        case WM_ENABLE: Invalidate(); return 0;
        case WM_GETDLGCODE: return (GetButtonStyle() == BS_DEFPUSHBUTTON) ? 0x10 : 0x20;
        case BM_GETCHECK: return m_check;
        case BM_SETCHECK: SetCheck(static_cast<int>(wParam)); return 0;
        case BM_GETSTATE: return GetState();
        case BM_SETSTATE: SetState(static_cast<BOOL>(wParam)); return 0;
        case BM_SETSTYLE: SetButtonStyle(static_cast<UINT>(wParam), static_cast<BOOL>(lParam)); return 0;
        case BM_CLICK: Click(); return 0;
        default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// Takes a WM_DRAWITEM that the parent hands back to the button. TRUE says it was handled; other
// messages are left to the parent.
BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (result) *result = TRUE;
    return TRUE;
}

// Draws nothing by itself, so an owner-drawn button stays blank unless its parent or a derived
// class supplies the look.
void CButton::DrawItem(DRAWITEMSTRUCT*) {}

void CButton::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    if (GetButtonStyle() == BS_OWNERDRAW) {
        // Lives on the stack and points at the local paint DC, so a handler must not keep it past
        // the message.
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = GetDlgCtrlID();
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (m_pushed ? ODS_SELECTED : 0) | (GetFocus() == this ? ODS_FOCUS : 0) |
                        (IsWindowEnabled() ? 0 : ODS_DISABLED) | (m_check ? ODS_CHECKED : 0);
        dis.hwndItem = m_hWnd;
        dis.pDC = &dc;
        dis.rcItem = r;
        // The parent has the first say over an owner-drawn button; with no parent, the button
        // draws itself directly.
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        else DrawItem(&dis);
        return;
    }
    // The plain look: face, 3-D edge, centred caption.
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    // Swapping the light and dark edges makes the face look sunken.
    if (m_pushed) dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else dc.Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    CRect t = r;
    // The caption moves one pixel right and down with the pushed face.
    if (m_pushed) t.OffsetRect(1, 1);
    dc.DrawText(WindowText(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (GetFocus() == this) {
        CRect f = r;
        f.DeflateRect(3, 3);
        dc.DrawFocusRect(f);
    }
}

// ---- CStatic ----

BOOL CStatic::Create(const wchar_t* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"STATIC", text, style | WS_CHILD, rect, parent, id);
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only text with SS_NOTIFY reports clicks; a press and a double click differ in the
    // notification code.
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && (GetStyle() & SS_NOTIFY)) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND,
                                MAKEWPARAM(GetDlgCtrlID(), message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK),
                                reinterpret_cast<LPARAM>(m_hWnd));
        return 0;
    }
    // Without SS_NOTIFY the answer is -1, Win32's HTTRANSPARENT, which lets the mouse through to
    // the window beneath.
    if (message == WM_NCHITTEST) return (GetStyle() & SS_NOTIFY) ? HTCLIENT : -1;
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CStatic::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    // The low two style bits hold the alignment here; whatever is neither centred nor right is
    // drawn left.
    UINT align = (GetStyle() & 3) == SS_CENTER ? DT_CENTER : (GetStyle() & 3) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    dc.DrawText(WindowText(), &r, align | DT_WORDBREAK);
}

// ---- CDialog ----

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parentWnd(parent) {}

// Creates the window without WS_VISIBLE, so WM_INITDIALOG can fill and place it before the callers
// show it.
BOOL CDialog::CreateFrame() {
    CWnd* owner = m_parentWnd;
    if (!owner) {
        // The frontmost frame owns a dialog given no parent.
        CWnd* desk = GetDesktopWindow();
        if (desk && !desk->GetChildren().empty()) owner = desk->GetChildren().back();
    }
    CRect r(0, 0, m_templateSize.cx, m_templateSize.cy);
    if (!CreateEx(m_dwFrameExStyle, L"#32770", L"", WS_POPUP | WS_CAPTION, r, owner, 0)) return FALSE;
    CRect before;
    GetWindowRect(&before);
    SendMessage(WM_INITDIALOG, 0, 0);
    // The init handler may have destroyed the window, which then counts as a failed creation.
    if (!m_hWnd) return FALSE;
    CRect after;
    GetWindowRect(&after);
    // Centred only if the handler left the corner where it was. A handler that changed just the
    // size still gets centring, with the new size.
    if (after.TopLeft() == before.TopLeft()) CenterWindow();
    return TRUE;
}

// Returns the code the modal loop ended with, or -1 when the window could not be made. The window
// is destroyed before returning, so handlers must save what they need from its controls earlier.
intptr_t CDialog::DoModal() {
    // Set before the window exists, so an EndDialog called from the init handler already takes the
    // modal branch.
    m_modal = true;
    m_result = IDCANCEL;
    if (!CreateFrame()) {
        m_modal = false;
        return -1;
    }
    ShowWindow(SW_SHOW);
    int code = RunModalLoop(this);
    // Takes the dialog out of the modal loops if it is still in one, so no entry outlives the
    // window.
    if (IsInModalLoop(this)) EndModalLoop(this, code);
    m_modal = false;
    if (m_hWnd) DestroyWindow();
    return code;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_templateId = templateId;
    // A null parent keeps the one given to the constructor.
    if (parent) m_parentWnd = parent;
    m_modal = false;
    if (!CreateFrame()) return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Hides the dialog but does not destroy it. For a modal one DoModal does that once its loop
// returns; a modeless one stays, hidden, until its owner destroys it.
void CDialog::EndDialog(int result) {
    m_result = result;
    if (m_modal) {
        EndModalLoop(this, result);
        ShowWindow(SW_HIDE);
    } else {
        ShowWindow(SW_HIDE);
    }
}

void CDialog::CenterWindow(CWnd* alternateOwner) {
    // The owner serves as the area only while visible; otherwise the dialog is centred on the
    // whole screen.
    CWnd* over = alternateOwner ? alternateOwner : GetWindow(GW_OWNER);
    CRect area;
    if (over && over->IsWindowVisible()) over->GetWindowRect(&area);
    else area = CRect(CPoint(0, 0), GetScreenSize());
    CRect me;
    GetWindowRect(&me);
    CSize screen = GetScreenSize();
    int x = area.left + (area.Width() - me.Width()) / 2;
    int y = area.top + (area.Height() - me.Height()) / 2;
    // Keep it inside the OS window.
    x = std::max(0, std::min(x, screen.cx - me.Width()));
    // The lower bound is applied last, so a dialog taller than the screen sits at 0 with its top
    // in view. For a screen 600 high and a dialog 700 high, min gives at most -100 and max makes
    // it 0.
    y = std::max(0, std::min(y, screen.cy - me.Height()));
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Returns TRUE for a key it used up, which then does not reach the focused control.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN) return FALSE;
    CWnd* focus = GetFocus();
    // Asks the focused control whether it wants the keys for itself, as one that takes Enter as
    // text would.
    UINT code = focus ? static_cast<UINT>(focus->SendMessage(WM_GETDLGCODE, msg->wParam, 0)) : 0;
    if (code & DLGC_WANTALLKEYS) return FALSE;
    if (msg->wParam == VK_RETURN) {
        // Enter stands for a click on the default button. If that button is disabled the key is
        // swallowed without effect; if there is none, the command is still sent, with a null
        // handle.
        UINT id = m_defaultId;
        CWnd* item = GetDlgItem(static_cast<int>(id));
        if (!item || item->IsWindowEnabled())
            SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item ? item->m_hWnd : nullptr));
        return TRUE;
    }
    if (msg->wParam == VK_ESCAPE) {
        // The button is looked up only for its handle. Unlike Enter, Escape works even when the
        // button is disabled or missing.
        CWnd* item = GetDlgItem(IDCANCEL);
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(item ? item->m_hWnd : nullptr));
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: return OnInitDialog();
        // Goes through the command so that code handling IDCANCEL also sees the close; the window
        // is not destroyed at this point.
        case WM_CLOSE:
            // Closing a dialog cancels it.
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
    // Only the control id is looked at, not the notification code in the high word. FALSE leaves
    // other ids to be handled elsewhere.
    switch (LOWORD(wParam)) {
        case IDOK: OnOK(); return TRUE;
        case IDCANCEL: OnCancel(); return TRUE;
        default: return FALSE;
    }
}

BOOL CDialog::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

// ---- CGLWnd ----

namespace {
// With kBgra and kWordOrder a pixel is one 0xAARRGGBB word, as in Cairo's image surfaces, so
// pixels can pass between the two without conversion.
constexpr unsigned kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kColor0 = 0x8CE0, kDepthStencilAttachment = 0x821A,
                   kDepth24Stencil8 = 0x88F0, kComplete = 0x8CD5,
                   kBgra = 0x80E1, kWordOrder = 0x8367;  // GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV
}

// Covers an object that goes away without OnDestroy. A second Release does nothing, since the
// first one set the names to 0.
CGLWnd::~CGLWnd() { Release(); }

void CGLWnd::Release() {
    const GlExtensions& gl = Gl();
    // With the context gone its objects are gone too, so the names are only forgotten. m_size may
    // stay as it was, because MakeCurrent rebuilds whenever m_fbo is 0.
    if (!State().glContext) {
        m_fbo = m_texture = m_depthStencil = 0;
        return;
    }
    if (m_fbo && gl.DeleteFramebuffers) gl.DeleteFramebuffers(1, &m_fbo);
    if (m_depthStencil && gl.DeleteRenderbuffers) gl.DeleteRenderbuffers(1, &m_depthStencil);
    if (m_texture) glDeleteTextures(1, &m_texture);
    m_fbo = m_texture = m_depthStencil = 0;
    m_size = CSize();
}

void CGLWnd::OnDestroy() {
    Release();
    CWnd::OnDestroy();
}

// Prepares this window's framebuffer for drawing, making it on first use. On false nothing of this
// window is bound and the caller must not draw.
bool CGLWnd::MakeCurrent() {
    const GlExtensions& gl = Gl();
    if (!m_hWnd || !State().glContext || !gl.GenFramebuffers) return false;
    UseLayerGlContext();
    State().backComposed = false;  // drawn here, composed anew before it is read
    CRect r;
    GetClientRect(&r);
    // GL does not accept a framebuffer over an empty texture, so a window without area still gets
    // 1 by 1.
    CSize want(std::max(1, r.Width()), std::max(1, r.Height()));
    // A new size means new storage: the old picture is lost and has to be drawn again.
    if (!m_fbo || want != m_size) {
        Release();
        m_size = want;
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Unsized, in the window buffer's word order: Mesa then stores it as
        // BGRA, which its software renderer draws into and copies from by
        // its fast paths; RGBA order sends every pixel down the general one.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, want.cx, want.cy, 0, kBgra, kWordOrder, nullptr);
        gl.GenRenderbuffers(1, &m_depthStencil);
        // One packed buffer serves both depth and stencil, and it must match the texture's size.
        gl.BindRenderbuffer(kRenderbuffer, m_depthStencil);
        gl.RenderbufferStorage(kRenderbuffer, kDepth24Stencil8, want.cx, want.cy);
        gl.GenFramebuffers(1, &m_fbo);
        gl.BindFramebuffer(kFramebuffer, m_fbo);
        gl.FramebufferTexture2D(kFramebuffer, kColor0, GL_TEXTURE_2D, m_texture, 0);
        gl.FramebufferRenderbuffer(kFramebuffer, kDepthStencilAttachment, kRenderbuffer, m_depthStencil);
        // Release puts m_fbo back to 0, so the next call tries again from the start.
        if (gl.CheckFramebufferStatus(kFramebuffer) != kComplete) {
            gl.BindFramebuffer(kFramebuffer, 0);
            Release();
            return false;
        }
    }
    // Bound on each call, as SwapBuffers and the compositor leave the window's own buffer bound.
    gl.BindFramebuffer(kFramebuffer, m_fbo);
    glViewport(0, 0, m_size.cx, m_size.cy);
    return true;
}

// Nothing is swapped: the picture already sits in the texture. This unbinds the framebuffer and
// asks for a new frame.
void CGLWnd::SwapBuffers() {
    const GlExtensions& gl = Gl();
    if (gl.BindFramebuffer) gl.BindFramebuffer(kFramebuffer, 0);
    GuiState& s = State();
    s.presentWanted = true;
    // On a frame of its own the picture reaches the screen by the paint pass
    // (it is painted later in the pass when drawn while painting).
    if (s.desktopMode && !s.painting && m_hWnd) InvalidateRect(nullptr, FALSE);
    // Inside a paint pass an update would start a second pass within the first, so the running one
    // is left to finish.
    if (!s.painting) UpdateNow();
}

// Copies the picture into the Cairo surface this window paints to. Rectangles are in screen
// coordinates, with target.origin as the surface's corner; a null dirty means the whole visible
// part.
void CGLWnd::CopyIntoFrame(cairo_region_t* dirty) {
    GuiState& s = State();
    const GlExtensions& gl = Gl();
    const PaintTarget target = TargetOf(this);
    if (!target.surface || !m_fbo || !s.glContext || !gl.BindFramebuffer) return;
    const CRect screen = ScreenRectOf(this);
    CRect vis = VisibleScreenRectOf(this);
    // Only what the frame buffer holds.
    vis.IntersectRect(vis, CRect(screen.TopLeft(), m_size));
    cairo_rectangle_int_t v{vis.left, vis.top, vis.Width(), vis.Height()};
    if (v.width <= 0 || v.height <= 0) return;
    cairo_region_t* area = cairo_region_create_rectangle(&v);
    if (dirty) cairo_region_intersect(area, dirty);
    const int surfaceW = cairo_image_surface_get_width(target.surface);
    const int surfaceH = cairo_image_surface_get_height(target.surface);
    // Limits the copy to the surface, since the loop below writes to its memory without further
    // checks.
    cairo_rectangle_int_t bounds{target.origin.x, target.origin.y, surfaceW, surfaceH};
    cairo_region_intersect_rectangle(area, &bounds);
    const int n = cairo_region_num_rectangles(area);
    if (n > 0) {
        UseLayerGlContext();
        // Pending Cairo drawing must land before memory is written directly, and marking it dirty
        // afterwards makes Cairo notice the new pixels.
        cairo_surface_flush(target.surface);
        unsigned char* data = cairo_image_surface_get_data(target.surface);
        const int stride = cairo_image_surface_get_stride(target.surface);
        gl.BindFramebuffer(kFramebuffer, m_fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        std::vector<uint32_t> rows;
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t c;
            cairo_region_get_rectangle(area, i, &c);
            const int lx = c.x - screen.left, ly = c.y - screen.top;
            // GL's row 0 is the window's top row or its bottom one.
            const int glY = m_rowsTopFirst ? ly : m_size.cy - ly - c.height;
            rows.resize(static_cast<size_t>(c.width) * c.height);
            glReadPixels(lx, glY, c.width, c.height, kBgra, kWordOrder, rows.data());
            for (int y = 0; y < c.height; ++y) {
                // For a picture 200 high kept bottom row first, ly 20 and height 30 read from row
                // 200 - 20 - 30 = 150. The last row read, 179, is the window's row 20, so it goes
                // out first.
                const int from = m_rowsTopFirst ? y : c.height - 1 - y;
                auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(c.y - target.origin.y + y) * stride) +
                            (c.x - target.origin.x);
                const uint32_t* in = rows.data() + static_cast<size_t>(from) * c.width;
                for (int x = 0; x < c.width; ++x) out[x] = in[x] | 0xFF000000u;  // the map is opaque
            }
        }
        gl.BindFramebuffer(kFramebuffer, 0);
        cairo_surface_mark_dirty(target.surface);
    }
    cairo_region_destroy(area);
}

// Wipes the widget pixels where the window shows, colour and alpha both to 0. The compositor then
// finds those tiles clear and shows the GL picture. Widgets lying over the window must be painted
// after this, or they would be wiped too.
void CGLWnd::ClearUiArea(cairo_region_t* dirty) {
    GuiState& s = State();
    CRect vis = VisibleScreenRectOf(this);
    cairo_rectangle_int_t v{vis.left, vis.top, vis.Width(), vis.Height()};
    cairo_region_t* area = cairo_region_create_rectangle(&v);
    if (dirty) cairo_region_intersect(area, dirty);
    cairo_t* cr = cairo_create(s.frame);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    int n = cairo_region_num_rectangles(area);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(area, i, &c);
        // The rectangles gather in one path, cleared by the single fill below; an empty area
        // leaves the path empty and the frame untouched.
        cairo_rectangle(cr, c.x, c.y, c.width, c.height);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_region_destroy(area);
}
