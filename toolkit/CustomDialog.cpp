/*
 * Builds a dialog frame out of shared bitmap pieces and routes the input that a system frame would
 * handle. OnInitDialog loads the skin when it is not there yet and creates the caption buttons
 * hidden; derived dialogs then show those they want and add text buttons along the bottom. Clicks
 * arrive in OnCommand, which turns them into window messages or hands them to virtual methods.
 * OnSize and DrawFrame both compare the client area and the maximised state with the stored ones
 * and remake the window region when either differs. OnNcHitTest relies on the same stored client
 * area.
 */
#include "toolkit/CustomDialog.h"

#include <algorithm>
#include <array>

#include "core/LanguageTable.h"
#include "platform/gui/Font.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/MaskedBitmap.h"

const COLORREF g_crButtonFace = RGB(168, 174, 186);
IMapDrawingHost* g_pMapDrawingHost = nullptr;

namespace {

constexpr COLORREF kCaptionButtonFace = RGB(171, 178, 189);
constexpr int kBaseUnitX = 6, kBaseUnitY = 13;

// The order must be that of DialogSkin, since LoadSkinImages uses the position in this table as
// the enum value. A new piece needs its entry at the same place in both.
constexpr std::array<const wchar_t*, static_cast<size_t>(DialogSkin::Count)> kSkinFiles = {
    L"ButtonBlank90.bmp",       L"ButtonClose.bmp",      L"ButtonCloseHover.bmp",
    L"ButtonMaximize.bmp",      L"ButtonMaxHover.bmp",   L"ButtonMinimize.bmp",
    L"ButtonMinHover.bmp",      L"ButtonHelp.bmp",       L"ButtonHelpHover.bmp",
    L"DialogBackground.bmp",    L"DialogIconNone.bmp",   L"DialogIconNone_Square.bmp",
    L"DialogUR_Square.bmp",     L"DialogUR.bmp",         L"DialogLL.bmp",
    L"DialogLL_Square.bmp",     L"DialogLR.bmp",         L"DialogLR_Square.bmp",
    L"DialogLR_Resize.bmp",     L"Dialog0UL.bmp",        L"DialogUR_NoBorder.bmp",
    L"Dialog0UR_Square.bmp",    L"Dialog0UR.bmp",        L"DialogTop_NoBorder.bmp",
    L"Dialog0Top.bmp",          L"DialogTop.bmp",        L"DialogBottom.bmp",
    L"DialogLeft.bmp",          L"DialogRight.bmp",      L"DialogTopDivider.bmp",
    L"DialogTopDivider_NoBorder.bmp"};

// Dialog units to pixels: a horizontal unit is a quarter of the base unit,
// a vertical one an eighth, rounded half up as the system's MulDiv does.
int DluToPixels(int units, int base, int parts) { return (2 * units * base + parts) / (2 * parts); }

// A picture that is not loaded counts as 0 pixels wide and high, so DrawFrame can lay out the rest
// around a missing piece.
int Width(CMaskedBitmap& b) { return b.IsNull() ? 0 : b.GetWidth(); }
int Height(CMaskedBitmap& b) { return b.IsNull() ? 0 : b.GetHeight(); }

// Copies the tile over [x0, x1) x [y0, y1), the last row and column clipped.
// An empty tile draws nothing.
void Tile(CDC* dc, CMaskedBitmap& tile, int x0, int x1, int y0, int y1, int tileHeight) {
    // Besides having nothing to draw, a zero width or height would keep the loops below from ever
    // advancing. With a tile 10 wide, the span from 0 to 25 is drawn at 0, 10 and 20, the last
    // copy cut to 5.
    int w = Width(tile);
    if (w <= 0 || tileHeight <= 0) return;
    for (int y = y0; y < y1; y += tileHeight)
        for (int x = x0; x < x1; x += w) tile.DrawClipped(dc, x, y, x1 - x, std::min(tileHeight, y1 - y));
}

void Tile(CDC* dc, CMaskedBitmap& tile, int x0, int x1, int y0, int y1) { Tile(dc, tile, x0, x1, y0, y1, Height(tile)); }

void Piece(CDC* dc, CMaskedBitmap& piece, int x, int y) {
    if (Width(piece) > 0 && Height(piece) > 0) piece.Draw(dc, x, y);
}

}  // namespace

// Template 131 gives 555 x 540 pixels: 370 * 6 / 4 is 555, and 332 * 13 / 8 is 539.5, rounded up.
// An id not named here gets the small size, 279 x 146.
CSize DialogTemplateSize(UINT templateId) {
    int cx = 186, cy = 90;  // 134 and the child template 132
    if (templateId == 131) cx = 370, cy = 332;
    else if (templateId == 102) cx = 505, cy = 344;
    return {DluToPixels(cx, kBaseUnitX, 4), DluToPixels(cy, kBaseUnitY, 8)};
}

// The array is made at the first call and is never deleted, so no destructor at program exit can
// take the pictures from a dialog that is still alive.
CMaskedBitmap& CCustomDialog::Skin(DialogSkin piece) {
    // Shared by every dialog until the process ends.
    static auto* skins = new std::array<CMaskedBitmap, static_cast<size_t>(DialogSkin::Count)>();
    return (*skins)[static_cast<size_t>(piece)];
}

void CCustomDialog::LoadSkinImages() {
    for (size_t i = 0; i < kSkinFiles.size(); ++i)
        Skin(static_cast<DialogSkin>(i)).Load(CString(L"Data\\Skins\\Default\\") + kSkinFiles[i]);
}

CCustomDialog::CCustomDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
    m_templateSize = DialogTemplateSize(templateId);
}

// The button windows are destroyed while their member objects still exist, and before the dialog
// window that is their parent.
CCustomDialog::~CCustomDialog() {
    for (CBCStatic2* b : {&m_btnCancel, &m_btnOK, &m_btnHelp, &m_btnMinimize, &m_btnMaximize, &m_btnClose})
        if (b->m_hWnd) b->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

intptr_t CCustomDialog::DoModal() {
    if (g_pMapDrawingHost) g_pMapDrawingHost->SuspendMapDrawing(2);
    return CDialog::DoModal();
}

BOOL CCustomDialog::Create(UINT templateId, CWnd* parent) {
    // The constructor measured its own template id, which may differ from this one, so the size is
    // taken again before the base class creates the window.
    m_templateSize = DialogTemplateSize(templateId);
    return CDialog::Create(templateId, parent);
}

BOOL CCustomDialog::CreateModeless(CWnd* parent) { return Create(134, parent); }

void CCustomDialog::OnButtonGroupClicked(UINT) {}

BOOL CCustomDialog::OnInitDialog() {
    BOOL result = CDialog::OnInitDialog();
    // A blank button without height means the skin is not loaded. This has to come before the
    // buttons below are given their pictures. If that file cannot be loaded, the next dialog tries
    // again.
    if (Skin(DialogSkin::ButtonBlank90).GetHeight() == 0) LoadSkinImages();
    GetClientRect(&m_rcClient);
    struct CaptionButton {
        CBCStatic2& button;
        UINT id;
        DialogSkin normal, hover;
        int textId;
        const wchar_t* tip;
    };
    CaptionButton buttons[] = {
        {m_btnClose, ID_CAPTION_CLOSE, DialogSkin::ButtonClose, DialogSkin::ButtonCloseHover, 147, L"Close"},
        {m_btnMaximize, ID_CAPTION_MAXIMIZE, DialogSkin::ButtonMaximize, DialogSkin::ButtonMaxHover, 150, L"Maximize"},
        {m_btnMinimize, ID_CAPTION_MINIMIZE, DialogSkin::ButtonMinimize, DialogSkin::ButtonMinHover, 151, L"Minimize"},
        {m_btnHelp, ID_HELP, DialogSkin::ButtonHelp, DialogSkin::ButtonHelpHover, 152, L"Help"},
    };
    for (CaptionButton& c : buttons) {
        // Created without WS_VISIBLE, so a button stays hidden until its Show method is called
        // with true. A Show call made before this point records the flag but has no window to
        // show.
        c.button.Create(L"", WS_CHILD, CRect(0, 0, 19, 19), this, c.id);
        c.button.m_crBackground = kCaptionButtonFace;
        c.button.AddImage(&Skin(c.normal), 0, 0, kMagenta, FALSE);
        c.button.AddHoverImage(&Skin(c.hover), 0, 0, kMagenta, FALSE);
        c.button.SetTooltipText(GetLanguageText(c.textId, c.tip));
    }
    LayoutCaptionButtons();
    return result;
}

// Places the wanted buttons from right to left, 20 pixels apart, so a button that is off leaves no
// gap. In a client area 300 wide, close is at 273, maximise at 253 and minimise at 233; without
// close, maximise moves to 273. Help comes last, a further 10 pixels to the left: at 203 when all
// four are on.
void CCustomDialog::LayoutCaptionButtons() {
    CRect r;
    GetClientRect(&r);
    int x = r.right - 27, y = r.top + 3;
    for (auto [button, wanted] : {std::pair<CBCStatic2*, bool>{&m_btnClose, m_bShowClose},
                                  {&m_btnMaximize, m_bShowMaximize},
                                  {&m_btnMinimize, m_bShowMinimize}}) {
        if (!button->m_hWnd || !wanted) continue;
        button->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        x -= 20;
    }
    if (m_btnHelp.m_hWnd && m_bShowHelp) m_btnHelp.SetWindowPos(nullptr, x - 10, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CCustomDialog::ShowCaptionButton(CBCStatic2& button, bool& flag, bool show) {
    // The flag must change before LayoutCaptionButtons runs, as the layout goes by the flags and
    // not by which windows are visible.
    flag = show;
    if (show) {
        if (button.m_hWnd) button.ShowWindow(SW_SHOW);
    } else if (button.m_hWnd) {
        button.ShowWindow(SW_HIDE);
    }
    LayoutCaptionButtons();
}

void CCustomDialog::ShowCloseButton(bool show) { ShowCaptionButton(m_btnClose, m_bShowClose, show); }
void CCustomDialog::ShowMaximizeButton(bool show) { ShowCaptionButton(m_btnMaximize, m_bShowMaximize, show); }
void CCustomDialog::ShowMinimizeButton(bool show) { ShowCaptionButton(m_btnMinimize, m_bShowMinimize, show); }
void CCustomDialog::ShowHelpButton(bool show) { ShowCaptionButton(m_btnHelp, m_bShowHelp, show); }

// rightOffset runs from the client's right edge to the button's left edge, and the button is 90 x
// 28. In a client area 400 x 300, offsets 215 and 115 give 185 to 275 and 285 to 375, both from
// 255 to 283 down. OnSize repeats these numbers, so they must change together.
void CCustomDialog::MakeTextButton(CBCStatic2& button, int textId, const wchar_t* english, UINT id, int rightOffset) {
    CRect r;
    GetClientRect(&r);
    // Calling an Add method again replaces the button instead of leaving a second window behind.
    if (button.m_hWnd) button.DestroyWindow();
    button.Create(GetLanguageText(textId, english), WS_CHILD | WS_VISIBLE,
                  CRect(r.right - rightOffset, r.bottom - 45, r.right - rightOffset + 90, r.bottom - 17), this, id);
    button.ClearImages();
    button.AddImage(&Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
    button.m_nAlignment = 6;
    button.m_crBackground = g_crButtonFace;
    button.Invalidate();
}

void CCustomDialog::AddOKCancelButtons() {
    MakeTextButton(m_btnOK, 136, L"OK", IDOK, 215);
    MakeTextButton(m_btnCancel, 137, L"Cancel", IDCANCEL, 115);
}

void CCustomDialog::AddOKButton() { MakeTextButton(m_btnOK, 136, L"OK", IDOK, 115); }

// This Close is the OK button under another text: it reports IDOK and replaces an OK button made
// earlier. Escape does not press it, as PreTranslateMessage looks at m_btnCancel.
void CCustomDialog::AddCloseButton() { MakeTextButton(m_btnOK, 147, L"Close", IDOK, 115); }

void CCustomDialog::AddCloseAsCancelButton() { MakeTextButton(m_btnCancel, 147, L"Close", IDCANCEL, 115); }

// Mouse button, mouse move and key-down messages skip CDialog::WindowProc, so a derived dialog
// that wants them has to take them in its own override before calling this one.
LRESULT CCustomDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST: return OnNcHitTest(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        case WM_SIZING:
            // lParam points to the rectangle being dragged; OnSizing changes it in place, and TRUE
            // tells the system that it was handled.
            OnSizing(static_cast<UINT>(wParam), reinterpret_cast<CRect*>(lParam));
            return TRUE;
        // The frame itself does nothing with these.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_KEYDOWN: return DefWindowProc(message, wParam, lParam);
        default: return CDialog::WindowProc(message, wParam, lParam);
    }
}

BOOL CCustomDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    // BN_CLICKED is 0, so commands posted with a zero high word, such as those from
    // PreTranslateMessage, take this path too. IDOK and IDCANCEL fall through to CDialog.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
            case ID_CAPTION_CLOSE: OnCloseButton(); return TRUE;
            case ID_CAPTION_MAXIMIZE: OnMaximizeButton(); return TRUE;
            case ID_CAPTION_MINIMIZE: OnMinimizeButton(); return TRUE;
            default: break;
        }
        if (id >= 10000 && id <= 12000) {
            OnButtonGroupClicked(id);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Sent as WM_CLOSE, so a click ends the dialog the same way as any other close request.
void CCustomDialog::OnCloseButton() { SendMessage(WM_CLOSE); }

void CCustomDialog::OnMaximizeButton() { SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE); }

void CCustomDialog::OnMinimizeButton() { SendMessage(WM_SYSCOMMAND, SC_MINIMIZE); }

// Redirects the wheel and gives Space and Escape their dialog meaning before the focused control
// sees them. TRUE means the key is used up; other messages go on to CDialog.
BOOL CCustomDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_MOUSEWHEEL) {
        // The wheel scrolls what is under the pointer, wherever the focus is.
        // The copy carries the Shift bit so that it is not passed on again.
        if (!(GET_KEYSTATE_WPARAM(msg->wParam) & MK_SHIFT)) {
            // The wheel message carries screen coordinates, which is what WindowFromPoint takes.
            // The macros keep the sign, as monitors left of or above the main one have negative
            // coordinates.
            CWnd* under = WindowFromPoint(CPoint(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)));
            if (under && under != this && under->m_hWnd != msg->hwnd)
                under->PostMessage(WM_MOUSEWHEEL, msg->wParam | MK_SHIFT, msg->lParam);
        }
    } else if (msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE) {
        CWnd* focus = GetFocus();
        // Starts at the focused window and climbs through its parents, because the focus may be in
        // the inner edit field of a compound control. The climb ends after the first window that
        // is not a child.
        for (CWnd* w = focus; w; w = (w->GetStyle() & WS_CHILD) ? w->GetParent() : nullptr) {
            // Space types a blank in an edit field.
            if (w->GetClassName().CompareNoCase(L"EDIT") == 0) return FALSE;
            if (w->SendMessage(WM_GETDLGCODE, VK_SPACE, 0) & DLGC_HASSETSEL) return FALSE;
        }
        // On Cancel it cancels: Space must not confirm a delete or an overwrite.
        bool onCancel = focus && focus->GetDlgCtrlID() == IDCANCEL && IsChild(focus);
        // Posted, not sent, so the dialog is not closed while this message is still being handled.
        PostMessage(WM_COMMAND, MAKEWPARAM(onCancel ? IDCANCEL : IDOK, BN_CLICKED), 0);
        return TRUE;
    } else if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        // Escape is the dialog's Cancel button, when it shows one.
        if (m_btnCancel.m_hWnd && m_btnCancel.IsWindowVisible() && m_btnCancel.IsWindowEnabled())
            PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        // Escape is used up even when there is no Cancel button to press, so a dialog with nothing
        // but OK stays open.
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CCustomDialog::SetRegionFor(const CRect& client, bool maximized) {
    auto* region = new CRgn;
    if (m_bRoundCorners && !maximized)
        region->CreateRoundRectRgn(client.left, client.top, client.right + 1, client.bottom + 1, 16, 16);
    else
        region->CreateRectRgn(client.left, client.top, client.right + 1, client.bottom + 1);
    // The window takes the region over, as with the system call, so it is not deleted here.
    SetWindowRgn(region, TRUE);
    // Remembered so that OnSize and DrawFrame can tell when the region no longer fits the state of
    // the frame.
    m_bRegionMaximized = maximized;
}

void CCustomDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // The size type alone is not enough: the main frame fills its OS window without being reported
    // as maximised.
    bool maximized = type == SIZE_MAXIMIZED || FillsFrame();
    if (client != m_rcClient || maximized != m_bRegionMaximized) {
        m_rcClient = client;
        SetRegionFor(client, maximized);
    }
    LayoutCaptionButtons();
    // Uses the places given by the Add methods: OK moves left to 215 when there is a Cancel button
    // and otherwise takes the right-hand place at 115.
    if (m_btnOK.m_hWnd)
        m_btnOK.SetWindowPos(nullptr, client.right - (m_btnCancel.m_hWnd ? 215 : 115), client.bottom - 45, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER);
    if (m_btnCancel.m_hWnd)
        m_btnCancel.SetWindowPos(nullptr, client.right - 115, client.bottom - 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The right and bottom pieces move with the size, so the whole frame is drawn again, not just
    // the newly uncovered part.
    Invalidate();
}

bool CCustomDialog::FillsFrame() const { return IsZoomed() || qel::gui::GetMainFrame() == this; }

void CCustomDialog::OnSizing(UINT, CRect* rect) {
    // With a minimum of 230, a rectangle from 100 to 300 becomes 100 to 330.
    if (rect->Width() <= m_nMinWidth) rect->right = rect->left + m_nMinWidth;
    if (rect->Height() <= m_nMinHeight) rect->bottom = rect->top + m_nMinHeight;
}

// Corners are tested before edges so that their 10-pixel squares win over the 5-pixel borders. In
// a resizable frame of 300 x 200, (3, 7) is the top left corner, (3, 50) the left edge, (150, 3)
// the top edge, (150, 15) the caption and (150, 100) the client area. Answering HTCAPTION is what
// lets the user drag the window by its strip.
LRESULT CCustomDialog::OnNcHitTest(CPoint screen) {
    LRESULT hit = DefWindowProc(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (hit != HTCLIENT) return hit;
    CPoint p = screen;
    ScreenToClient(&p);
    int x = p.x, y = p.y, w = m_rcClient.right, h = m_rcClient.bottom;
    if (m_bResizable && !FillsFrame()) {
        if (x < 10 && y < 10) return HTTOPLEFT;
        if (x > w - 10 && y < 10) return HTTOPRIGHT;
        if (x < 10 && y > h - 10) return HTBOTTOMLEFT;
        if (x > w - 10 && y > h - 10) return HTBOTTOMRIGHT;
        if (x < 5) return HTLEFT;
        if (y < 5) return HTTOP;
        if (x > w - 5) return HTRIGHT;
        if (y > h - 5) return HTBOTTOM;
    }
    if (y < 25) return HTCAPTION;
    return HTCLIENT;
}

// DrawFrame lays down the background itself; erasing first would make the dialog flicker.
BOOL CCustomDialog::OnEraseBkgnd(CDC*) { return FALSE; }

void CCustomDialog::OnPaint() {
    CPaintDC dc(this);
    DrawFrame(&dc);
}

void CCustomDialog::DrawFrame(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    bool maximized = FillsFrame();
    // Checked here as well as in OnSize, since the frame may start or stop filling its window
    // without a size message.
    if (client != m_rcClient || maximized != m_bRegionMaximized) {
        m_rcClient = client;
        SetRegionFor(client, maximized);
    }
    const int R = client.right, B = client.bottom;
    dc->SetBkMode(TRANSPARENT);

    CMaskedBitmap* first = m_pIcon;
    if (!first)
        first = maximized        ? &Skin(DialogSkin::URNoBorder)
                : m_bRoundCorners ? &Skin(DialogSkin::IconNone)
                                  : &Skin(DialogSkin::IconNoneSquare);
    Piece(dc, *first, 0, 0);
    int x = Width(*first);
    // Without an icon the title sits where the rounded corner would end, so
    // a maximised frame keeps the same margin.
    const int textX = m_pIcon ? x + 6 : std::max(x, Width(Skin(DialogSkin::IconNone))) - 4;

    CFont* oldFont = dc->SelectObject(CFont::DefaultGuiFont());
    CString title = WindowText();
    CRect calc(0, 0, 0, 0);
    // DT_CALCRECT measures the title without drawing it; the strip has to be tiled to that width
    // before the text goes on top.
    dc->DrawText(title, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    int tw = calc.Width();

    CMaskedBitmap& top = Skin(DialogSkin::Top);
    int topHeight = Height(top);
    // Without the full strip, the caption gives up its last row and the background starts one row
    // higher.
    int stripHeight = m_bFullCaptionStrip ? topHeight : topHeight - 1;
    CMaskedBitmap& strip = maximized ? Skin(DialogSkin::TopNoBorder) : top;
    Tile(dc, strip, x, textX + tw + (m_pIcon ? 9 : 19), 0, stripHeight, stripHeight);

    dc->SetTextColor(RGB(0, 0, 0));
    dc->TextOut(textX, 7, title);
    // A second caption that repeats the title would read "Quick Start  Quick Start".
    const bool secondCaption = !m_strCaption.IsEmpty() && m_strCaption != title;
    // With an icon 24 wide and a title of 80 pixels, the text starts at 30 and x becomes 119,
    // which is where the strip above ended and the divider goes.
    x = textX + tw + 9;
    if (m_pIcon) {
        Piece(dc, Skin(DialogSkin::TopDivider), x, 0);
        x += Width(Skin(DialogSkin::TopDivider));
    }

    // A frame without borders needs the strip, the right end piece and the background across the
    // full width, so it is finished here. Its early return has to put the old font back itself.
    if (maximized) {
        CMaskedBitmap& right = Skin(DialogSkin::URNoBorder);
        int rightX = R - Width(right);
        Piece(dc, right, rightX, 0);
        CMaskedBitmap& noBorder = Skin(DialogSkin::TopNoBorder);
        Tile(dc, noBorder, x, rightX, 0, Height(noBorder));
        if (secondCaption) dc->TextOut(x + 8, 7, m_strCaption);
        Tile(dc, Skin(DialogSkin::Background), 0, R, Height(noBorder), B);
        dc->SelectObject(oldFont);
        return;
    }

    CMaskedBitmap& ur = Skin(m_bRoundCorners ? DialogSkin::UR : DialogSkin::URSquare);
    int rightX = R - Width(ur);
    Piece(dc, ur, rightX, 0);
    Tile(dc, top, x, rightX, 0, stripHeight, stripHeight);
    // Drawn after the strip is tiled, which would otherwise cover it.
    if (secondCaption) dc->TextOut(x + 8, 7, m_strCaption);

    CMaskedBitmap& left = Skin(DialogSkin::Left);
    CMaskedBitmap& right = Skin(DialogSkin::Right);
    CMaskedBitmap& bottom = Skin(DialogSkin::Bottom);
    Tile(dc, left, 0, Width(left), topHeight, B);
    Tile(dc, right, R - Width(right), R, topHeight, B);
    // The bottom border runs the full width and over the ends of the side borders; the two corner
    // pieces are then drawn on top of it, so they have to come later.
    Tile(dc, bottom, 0, R, B - Height(bottom), B);
    Tile(dc, Skin(DialogSkin::Background), Width(left), R - Width(right), stripHeight, B - Height(bottom));
    CMaskedBitmap& ll = Skin(m_bRoundCorners ? DialogSkin::LL : DialogSkin::LLSquare);
    Piece(dc, ll, 0, B - Height(ll));
    // The resize corner takes precedence over the choice between round and square.
    CMaskedBitmap& lr = Skin(m_bResizable      ? DialogSkin::LRResize
                             : m_bRoundCorners ? DialogSkin::LR
                                               : DialogSkin::LRSquare);
    Piece(dc, lr, R - Width(lr), B - Height(lr));
    dc->SelectObject(oldFont);
}
