/*
 * Runs a popup from creation to its single report. CreatePopupWindow makes the window hidden and
 * starts the pointer watch, ShowWithHeight places and shows it, and a release or the loss of the
 * application ends in ReportAndClose. The timer, presses and mouse moves all go through
 * TrackPopupCapture, which holds the capture while the pointer is outside so that the closing
 * click still arrives here.
 */
#include "toolkit/PopupWnd.h"

#include "platform/gui/DC.h"
#include "platform/gui/Font.h"
#include "platform/gui/PressWatch.h"
#include "platform/gui/WindowSystem.h"

CSize PopupScreenLimits() { return qel::gui::GetScreenSize(); }

void TrackPopupCapture(CWnd* popup) {
    if (!popup->IsWindowVisible()) return;
    CPoint p;
    GetCursorPos(&p);
    popup->ScreenToClient(&p);
    CRect client;
    popup->GetClientRect(&client);
    // The outermost row and column at 0 count as outside: in a client area 100 wide, x from 1 to
    // 99 is inside.
    bool inside = p.x > 0 && p.y > 0 && p.x < client.Width() && p.y < client.Height();
    if (inside) {
        // Only the popup's own capture is released; one held by a child stays.
        if (GetCapture() == popup) ReleaseCapture();
    } else if (GetCapture() != popup) {
        popup->SetCapture();
    }
}

void StartPopupCapture(CWnd* popup) {
    popup->SetTimer(kPopupCaptureTimer, kPopupCapturePeriod);
    qel::gui::WatchPresses(popup, &TrackPopupCapture);
}

void DrawPopupFrame(CDC* dc, const CRect& client, bool flatMenu) {
    if (flatMenu) {
        CBrush grey(GetSysColor(COLOR_GRAYTEXT));
        dc->FrameRect(client, &grey);
        return;
    }
    // The raised edge: light outside top-left, dark outside bottom-right.
    dc->Draw3dRect(client, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    CRect inner = client;
    inner.DeflateRect(1, 1);
    dc->Draw3dRect(inner, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

CPopupWnd::CPopupWnd(CWnd* owner, int notifyId)
    : m_nNotifyId(notifyId), m_Font(CFont::DefaultGuiFont()), m_pOwner(owner),
      m_hOwner(owner ? owner->GetSafeHwnd() : nullptr) {
    m_classStyle = CS_VREDRAW | CS_HREDRAW | CS_OWNDC | CS_SAVEBITS;
}

void CPopupWnd::SetOwner(CWnd* owner, int notifyId) {
    m_pOwner = owner;
    m_hOwner = owner ? owner->GetSafeHwnd() : nullptr;
    m_nNotifyId = notifyId;
}

BOOL CPopupWnd::CreatePopupWindow(int x, int y, int width) {
    // The height of 10 is a placeholder until ShowWithHeight sets the real one.
    m_rcPlacement = CRect(x, y, x + width, y + 10);
    if (!CreateEx(0, L"QelPopup", L"", WS_POPUP, m_rcPlacement, m_pOwner, 0)) return FALSE;
    StartPopupCapture(this);
    return TRUE;
}

void CPopupWnd::ShowWithHeight(int height) {
    m_rcPlacement.bottom = m_rcPlacement.top + height;
    PlaceOnMonitor();
    MoveWindow(m_rcPlacement, TRUE);
    ShowWindow(SW_SHOW);
}

void CPopupWnd::PlaceOnMonitor() {
    const CSize limit = PopupScreenLimits();
    CRect& r = m_rcPlacement;
    // The popup flips to the left of the requested point. With a limit of 800, one at 700 and 150
    // wide would end at 850, so it moves to 550; if that takes it below 0, the next line brings it
    // back to the left edge.
    if (r.right > limit.cx) r.OffsetRect(-r.Width(), 0);
    if (r.left < 0) r.OffsetRect(-r.left, 0);
    // Flips above the point, keeping 30 pixels free at the bottom: with a limit of 600, a popup
    // from 500 to 600 passes 570 and moves to 400.
    if (r.bottom > limit.cy - 30) r.OffsetRect(0, -r.Height());
}

// Destroying the window leads to PostNcDestroy, which deletes the object, so callers must not
// touch members afterwards.
void CPopupWnd::ReportAndClose(UINT message) {
    if (m_bReported || !m_hWnd) return;
    // Set before anything else, because releasing the capture or the owner's handling can bring
    // further messages here, which must not report again.
    m_bReported = true;
    qel::gui::UnwatchPresses(this);
    if (CWnd* holder = GetCapture(); holder && (holder == this || IsChild(holder))) ReleaseCapture();
    message = PrepareReport(message);
    // The owner handles the report while the popup still exists.
    ::SendMessage(m_hOwner, message, static_cast<WPARAM>(m_nNotifyId), 0);
    if (m_hWnd) DestroyWindow();
}

void CPopupWnd::OnTimer(uintptr_t id) {
    if (id == kPopupCaptureTimer) TrackPopupCapture(this);
    else CWnd::OnTimer(id);
}

void CPopupWnd::OnMouseMove(UINT flags, CPoint point) {
    CWnd::OnMouseMove(flags, point);
    // Back inside: the items take the mouse at once rather than at the next tick.
    if (GetCapture() == this) TrackPopupCapture(this);
}

void CPopupWnd::OnLButtonUp(UINT flags, CPoint point) {
    CWnd::OnLButtonUp(flags, point);
    const MSG* msg = GetCurrentMessage();
    CPoint at = msg ? msg->pt : point;
    // m_rcPlacement is in screen pixels, as is the message's pt.
    if (m_rcPlacement.PtInRect(at)) OnReleaseInside();
    else ReportAndClose(WM_POPUP_DISMISSED);
}

void CPopupWnd::OnActivateApp(BOOL active, DWORD threadId) {
    CWnd::OnActivateApp(active, threadId);
    if (!active) ReportAndClose(WM_POPUP_DISMISSED);
}

void CPopupWnd::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    if (GetCapture() == this) ReleaseCapture();
}

BOOL CPopupWnd::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(r, GetSysColor(COLOR_MENU));
    return TRUE;
}

void CPopupWnd::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    DrawPopupFrame(&dc, r, m_bFlatMenu);
}
