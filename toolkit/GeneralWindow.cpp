/*
 * Draws a framed panel and keeps an optional content panel fitted inside it. CreateSubWindow makes
 * that panel and FitSubWindow places it, again at each size change. Commands, edit changes and the
 * focus message are handed to the parent, so the window itself acts on none of them. Create must
 * have succeeded before CreateSubWindow, because the content becomes its child.
 */
#include "toolkit/GeneralWindow.h"

#include "platform/gui/DC.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BitmapWindow.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/SubWindowClass.h"

namespace {

constexpr COLORREF kFrameColour = 0x646464;
constexpr COLORREF kCornerColour = 0xBAAEA8;  // the dialog buttons' face colour
constexpr UINT kGeneralWindowEditChange = 0x0300;
constexpr UINT kNmClick = static_cast<UINT>(-2);
constexpr UINT kNmDblClk = static_cast<UINT>(-3);

CWnd* GeneralWindowParentOf(const CWnd* w) {
    CWnd* p = w->GetParent();
    return p == qel::gui::GetDesktopWindow() ? nullptr : p;
}

}  // namespace

CGeneralWindow::CGeneralWindow() { m_classStyle = kGeneralSubWindowClassStyle; }

CGeneralWindow::~CGeneralWindow() {
    // Only content made by CreateSubWindow is deleted; a panel assigned to m_pContent from
    // elsewhere stays its maker's. The window goes before the object that handles its messages.
    if (m_bOwnsContent && m_pContent) {
        m_pContent->DestroyWindow();
        delete m_pContent;
        m_pContent = nullptr;
    }
}

BOOL CGeneralWindow::Create(const CRect& rect, CWnd* parent) {
    DWORD style = WS_CHILD | (m_bVisible ? WS_VISIBLE : 0);
    BOOL ok = CWnd::Create(kGeneralSubWindowClass, L"", style, rect, parent, kGeneralSubWindowId);
    if (!ok) return FALSE;
    // Creation took the rectangle as corners; this sets the real size, with right as the width and
    // bottom as the height.
    MoveWindow(rect.left, rect.top, rect.right, rect.bottom);
    OnCreated();
    return ok;
}

void CGeneralWindow::OnChildCommand(UINT id) {
    if (CWnd* parent = GeneralWindowParentOf(this)) parent->SendMessage(WM_COMMAND, id, 0);
}

void CGeneralWindow::CreateSubWindow() {
    auto* content = new CGeneralSubWindow;
    content->Create(CRect(0, 0, 1, 1), this);
    m_pContent = content;
    content->m_pOwnerWindow = this;
    FitSubWindow();
    m_bOwnsContent = true;
}

void CGeneralWindow::FitSubWindow() {
    if (!m_pContent || !m_pContent->m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // A client of 203 x 103 gives 200 x 100 at (2, 2), leaving two pixels free at the left and top
    // for the frame and one at the right and bottom.
    int w = client.Width() - 3, h = client.Height() - 3;
    m_pContent->MoveWindow(2, 2, w, h);
    m_pContent->ReadViewSize();
    m_pContent->UpdateScrollBars();
    m_pContent->ScrollBy(0, 0);
}

BOOL CGeneralWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Unlike CGeneralSubWindow, this also forwards ids 0 to 2, so OK and Cancel reach the parent.
    if (code == 0 && id <= 65000) {
        OnChildCommand(id);
        return TRUE;
    }
    if (id >= 1300 && id <= 1305 && code == kGeneralWindowEditChange) {
        if (CWnd* parent = GeneralWindowParentOf(this)) parent->SendMessage(WM_COMMAND, id, 0);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CGeneralWindow::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (!nm) return FALSE;
    bool click = nm->code == kNmClick || nm->code == kNmDblClk;
    // These notifications end here with result 0: single and double clicks from 8007, but only
    // double clicks from 8008.
    if ((nm->idFrom == 8007 && click) || (nm->idFrom == 8008 && nm->code == kNmDblClk)) {
        *result = 0;
        return TRUE;
    }
    return FALSE;
}

void CGeneralWindow::OnSize(UINT, int, int) { FitSubWindow(); }

void CGeneralWindow::OnSetFocus(CWnd* oldWnd) {
    // Only the message is passed on, with the window that lost the focus; the focus itself is not
    // moved by this call.
    if (CWnd* parent = GeneralWindowParentOf(this))
        parent->SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(oldWnd ? oldWnd->m_hWnd : nullptr), 0);
}

void CGeneralWindow::OnPaint() {
    RedrawChildrenNow(this);
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    if (!m_bFramed) {
        dc.FillSolidRect(c, RGB(255, 255, 255));
        return;
    }
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    // R and B lie just outside the client. The first row and column are left out for the frame
    // lines, which stop three pixels short of the corners.
    dc.FillSolidRect(CRect(L + 1, T + 1, R, B), RGB(255, 255, 255));
    dc.FillSolidRect(CRect(L + 3, T, R - 3, T + 1), kFrameColour);
    dc.FillSolidRect(CRect(L, T + 3, L + 1, B - 3), kFrameColour);
    // These pixels cut the corners to a rounded outline, so they have to be set after the white
    // fill.
    const CPoint corner[] = {
        {L, T},         {L + 1, T},     {L, T + 1},     {L + 2, T},     {L + 1, T + 1}, {L, T + 2},
        {R - 1, T},     {R - 2, T},     {R - 3, T},     {R - 1, T + 1}, {R - 2, T + 1}, {R - 3, T + 1},
        {R - 1, T + 2}, {R - 1, T + 3}, {L, B - 1},     {L + 1, B - 1}, {L + 2, B - 1}, {L + 3, B - 1},
        {L, B - 2},     {L + 1, B - 2}, {L + 2, B - 2}, {L, B - 3},     {L + 1, B - 3}, {R - 1, B - 1},
        {R - 2, B - 1}, {R - 3, B - 1}, {R - 1, B - 2}, {R - 1, B - 3}};
    for (CPoint p : corner) dc.SetPixel(p.x, p.y, kCornerColour);
    const CPoint frame[] = {{L + 3, T + 1}, {L + 2, T + 1}, {L + 1, T + 2}, {L + 1, T + 3}};
    for (CPoint p : frame) dc.SetPixel(p.x, p.y, kFrameColour);
}
