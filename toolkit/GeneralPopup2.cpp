/*
 * Implements list popups that collect records first and become windows only in ShowAt, which
 * measures the items, places the popup and creates one button per record. A click on a row stores
 * its data through Choice() in the statics of the concrete class, then Report posts the result and
 * destroys the window. Dismissals also go through Report, but leave the statics as they were.
 * Destroying the window deletes the object, so nothing may touch it after Report.
 */
#include "toolkit/GeneralPopup2.h"

#include "platform/gui/TopLevelWindows.h"

#include <algorithm>

#include "toolkit/BCButton.h"
#include "toolkit/MaskedBitmap.h"

CString CGeneralPopup2::m_strChosenText;
CString CGeneralPopup2::m_strChosenExtra;
int CGeneralPopup2::m_nChosenValue = -1;
int CGeneralPopup2::m_nChosenValue2 = 0;
CString CGeneralPopup3::m_strChosenText;
CString CGeneralPopup3::m_strChosenExtra;
int CGeneralPopup3::m_nChosenValue = -1;
int CGeneralPopup3::m_nChosenValue2 = 0;
bool CGeneralPopup3::m_bOpen = false;

namespace {
constexpr UINT kTemplate = 134;
constexpr int kFirstRowId = 10001;
constexpr int kFirstCommand = 10000, kLastCommand = 20000;
constexpr COLORREF kRowHover = RGB(200, 200, 200);
constexpr COLORREF kKey = RGB(255, 0, 255);
// Shared by all separators. It lies above kLastCommand, so OnCommand does not take a separator for
// an item.
constexpr UINT kGeneralPopup2LabelId = 0xFFFF;
}  // namespace

// ---- shared ----

void CPopupListChoice::Reset() const {
    text->Empty();
    extra->Empty();
    *value = -1;
    *value2 = 0;
}

// The row's second user value holds the item's first value and the other way round; ShowAt fills
// them in the same crossed order, so both places must change together.
void CPopupListChoice::Store(const CBCButton& row) const {
    *text = row.WindowText();
    *extra = row.m_strName;
    *value = static_cast<int>(row.m_nUserData2);
    *value2 = static_cast<int>(row.m_nUserData1);
}

CPopupList::CPopupList(CWnd* owner) : CCustomDialog(kTemplate, owner), m_pOwner(owner) {
    m_bRoundCorners = false;
}

CPopupList::~CPopupList() = default;

void CPopupList::AddRecord(bool enabled, const CString& imageFile, const CString& caption, int value, int value2,
                           const CString& extra) {
    auto item = std::make_unique<CPopupListItem>();
    item->m_bEnabled = enabled;
    item->m_strImageFile = imageFile;
    item->m_strItemText = caption;
    item->m_nValue = value;
    item->m_nValue2 = value2;
    item->m_strExtra = extra;
    m_Items.push_back(std::move(item));
}

void CPopupList::AddItem(const CString& imageFile, const CString& caption, int value, int value2,
                         const CString& extra) {
    AddRecord(true, imageFile, caption, value, value2, extra);
}

void CPopupList::AddSeparator() {
    auto item = std::make_unique<CPopupListItem>();
    item->m_bSeparator = true;
    m_Items.push_back(std::move(item));
}

void CPopupList::ShowAt(int x, int y, int maxHeight, CWnd* owner, int notifyId) {
    if (m_hWnd) return;
    m_nWidth = 0;
    // Six pixels go to the frame: three items and one separator give 6 + 3 * 22 + 5 = 77.
    int height = 6;
    for (const auto& item : m_Items) {
        if (item->m_bSeparator) {
            height += 5;
            continue;
        }
        height += m_nItemHeight;
        // The widest caption decides: a text 100 pixels wide with the default margin asks for 100
        // + 29 + 15 = 144.
        m_nWidth = std::max(m_nWidth, GetTextWidth(item->m_strItemText, nullptr) + m_nTextMargin + 15);
    }
    m_pOwner = owner;
    // Report posts to this handle, so it needs no access to the owner object.
    m_hOwner = owner ? owner->GetSafeHwnd() : nullptr;
    m_nNotifyId = notifyId;
    // Where frames have OS windows of their own, a popup stays inside its
    // owner's: a list taller than that window scrolls.
    const bool inOwner = qel::gui::IsDesktopMode();
    const CRect area = qel::gui::PopupArea(owner);
    if (inOwner) maxHeight = std::min(maxHeight, area.Height() - 2);
    if (height > maxHeight) {
        m_nWidth += 18;  // room for the scroll bar
        height = maxHeight;
    }
    m_nHeight = height;

    m_dwFrameExStyle = WS_EX_TOOLWINDOW;
    if (!Create(kTemplate, owner)) return;
    // Called only once the window exists, so a failed Create does not raise the open flag of
    // CGeneralPopup3.
    OnShowing();
    m_bResizable = false;
    m_pIcon = nullptr;
    ShowCloseButton(false);
    const CSize screen = PopupScreenLimits();
    // Flips the popup to the other side of the point rather than pushing it inward: at x = 750 on
    // a screen 800 wide, a width of 144 would reach 896, so x becomes 604. Vertically, the lowest
    // 30 pixels of the screen are kept free.
    if (x + m_nWidth + 2 > screen.cx) x -= m_nWidth + 2;
    if (y + m_nHeight > screen.cy - 30) y -= m_nHeight;
    if (inOwner) {
        // The flip may have moved the popup out of the owner's area, so it is clamped afterwards.
        // The outer max lets the left and top edges win when the popup is larger than the area.
        x = std::max(area.left, std::min(x, area.right - (m_nWidth + 2)));
        y = std::max(area.top, std::min(y, area.bottom - m_nHeight));
    }
    SetWindowPos(nullptr, x, y, m_nWidth + 2, m_nHeight, SWP_NOZORDER);

    m_Frame.m_bFramed = false;
    m_Frame.Create(CRect(1, 1, m_nWidth, m_nHeight - 2), this);
    m_Frame.CreateSubWindow();
    CGeneralSubWindow* content = m_Frame.m_pContent;
    const int rowWidth = m_nWidth - RowWidthInset();
    // Only items use up an id, so with a separator between two items these still get 10001 and
    // 10002.
    int top = 0, id = kFirstRowId;
    for (const auto& item : m_Items) {
        auto row = std::make_unique<CBCButton>();
        if (item->m_bSeparator) {
            // A line one pixel high inside a strip of 5, matching the 5 counted in the height
            // above.
            row->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, top + 2, rowWidth, top + 3), content, kGeneralPopup2LabelId);
            row->m_nPressedOffsetX = row->m_nPressedOffsetY = 0;
            row->m_crBackground = row->m_crHoverBackground = kRowHover;
            row->m_bUseHoverBackground = TRUE;
            top += 5;
        } else {
            row->Create(item->m_strItemText, WS_CHILD | WS_VISIBLE, CRect(0, top, rowWidth, top + m_nItemHeight),
                        content, static_cast<UINT>(id++));
            row->m_crBackground = RGB(255, 255, 255);
            if (!item->m_strImageFile.IsEmpty()) {
                auto* picture = new CMaskedBitmap;
                picture->LoadImageFile(item->m_strImageFile, kKey, FALSE);
                // Centres the picture vertically: one 16 pixels high in a row of 22 starts at 3.
                row->AddImage(picture, 6, (m_nItemHeight - picture->GetHeight()) / 2, kKey, TRUE);
            }
            row->m_crHoverBackground = kRowHover;
            row->m_bUseHoverBackground = TRUE;
            row->m_crHoverText = RGB(0, 0, 0);
            row->m_bUseHoverText = TRUE;
            row->m_nCaptionX = m_nTextMargin;
            row->m_nUserData2 = item->m_nValue;
            row->m_nUserData1 = item->m_nValue2;
            row->m_strName = item->m_strExtra;
            if (!item->m_bEnabled) row->EnableWindow(FALSE);
            top += m_nItemHeight;
        }
        m_Rows.push_back(std::move(row));
    }
    content->SetContentSize(10, top);
    ShowWindow(SW_SHOW);
    StartPopupCapture(this);
}

void CPopupList::OnButtonGroupClicked(UINT id) {
    // The row is searched by id because separators also take places in m_Rows, so an id minus
    // kFirstRowId is not an index.
    for (const auto& row : m_Rows) {
        if (row->m_hWnd && static_cast<UINT>(row->GetDlgCtrlID()) == id && row->GetDlgCtrlID() != kGeneralPopup2LabelId) {
            // The choice must be copied first: Report destroys the popup and its rows, which is
            // also why the loop is left at once.
            Choice().Store(*row);
            Report(WM_POPUP_CHOSEN);
            return;
        }
    }
}

void CPopupList::Report(UINT message) {
    // Releasing the capture and destroying the window can bring further messages that lead back
    // here; the flag keeps the owner from getting a second report.
    if (m_bReported || !m_hWnd) return;
    m_bReported = true;
    // Releases the capture only if the popup or one of its children holds it, leaving another
    // window's capture alone.
    if (CWnd* holder = GetCapture(); holder && (holder == this || IsChild(holder))) ReleaseCapture();
    // Posted: the owner handles it once the popup is gone.
    ::PostMessage(m_hOwner, message, static_cast<WPARAM>(m_nNotifyId), 0);
    // Must stay last: PostNcDestroy deletes this object during the call.
    DestroyWindow();
}

LRESULT CPopupList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kPopupCaptureTimer) {
                TrackPopupCapture(this);
                return 0;
            }
            break;
        case WM_MOUSEMOVE:
            if (GetCapture() == this) TrackPopupCapture(this);
            return 0;
        case WM_KILLFOCUS: {
            // The base class handles the message first and its result is kept. Losing the focus
            // gives up the capture but does not close the popup.
            LRESULT r = CCustomDialog::WindowProc(message, wParam, lParam);
            if (GetCapture() == this) ReleaseCapture();
            return r;
        }
        case WM_ACTIVATEAPP:
            // A zero wParam means that the application is being deactivated; activation is
            // ignored.
            if (!wParam) Report(WM_POPUP_DISMISSED);
            return 0;
        case WM_LBUTTONUP:
            // A release on the popup itself or anywhere else chose no row.
            Report(WM_POPUP_DISMISSED);
            return 0;
        default: break;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

BOOL CPopupList::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= kFirstCommand && id <= kLastCommand) {
        OnButtonGroupClicked(static_cast<UINT>(id));
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// Enter, Space and closing would only hide a dialog: a popup reports instead.
void CPopupList::OnOK() { Report(WM_POPUP_DISMISSED); }
void CPopupList::OnCancel() { Report(WM_POPUP_DISMISSED); }

// With the whole window counted as client area, no part of it acts as a caption to drag or a
// border to resize, and mouse releases arrive as the client messages WindowProc handles.
LRESULT CPopupList::OnNcHitTest(CPoint) { return HTCLIENT; }

BOOL CPopupList::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(r, RGB(255, 255, 255));
    // TRUE tells the system that the background is done and needs no further erasing.
    return TRUE;
}

void CPopupList::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    DrawPopupFrame(&dc, r, m_bFlatMenu);
}

// ---- CGeneralPopup2 ----

CGeneralPopup2::CGeneralPopup2(CWnd* owner) : CPopupList(owner) { Choice().Reset(); }


// ---- CGeneralPopup3 ----

CGeneralPopup3::CGeneralPopup3(CWnd* owner) : CPopupList(owner) { Choice().Reset(); }

// Runs inside Report's DestroyWindow, before the posted message is handled, so the owner already
// finds the flag false when it acts on the report.
CGeneralPopup3::~CGeneralPopup3() { m_bOpen = false; }

void CGeneralPopup3::AddDisabledItem(const CString& imageFile, const CString& caption, int value, int value2,
                                     const CString& extra) {
    // Differs from AddItem only in the flag, which makes ShowAt disable the row; it still takes up
    // an id and its full height.
    AddRecord(false, imageFile, caption, value, value2, extra);
}
