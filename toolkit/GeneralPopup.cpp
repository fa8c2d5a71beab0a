/*
 * Builds a small menu out of stacked buttons. The constructor creates the window, AddItem puts
 * each button below the last, and Show sets the height from their number. A click passes from
 * OnCommand to OnItemCommand, which copies the caption and value into statics and then reports.
 * The statics are shared by all popups of the class, and constructing a new one clears them.
 */
#include "toolkit/GeneralPopup.h"

#include "toolkit/BCButton.h"

CString CGeneralPopup::m_strChosenText;
int CGeneralPopup::m_nChosenValue = 0;

namespace {
constexpr int kItemHeight = 22;
constexpr int kGeneralPopupFirstItemId = 10000, kGeneralPopupLastItemId = 20000;
}  // namespace

CGeneralPopup::CGeneralPopup(int x, int y, int width, CWnd* owner, int notifyId) : CPopupWnd(owner, notifyId) {
    m_strChosenText.Empty();
    m_nChosenValue = 0;
    CreatePopupWindow(x, y, width);
}

CGeneralPopup::~CGeneralPopup() = default;

void CGeneralPopup::AddItem(const CString& caption, int value) {
    if (!m_hWnd) return;
    auto item = std::make_unique<CBCButton>();
    const int width = m_rcPlacement.Width();
    item->Create(caption, WS_CHILD | WS_VISIBLE, CRect(3, m_nNextItemY, width - 3, m_nNextItemY + kItemHeight), this,
                 static_cast<UINT>(m_nNextItemId));
    item->m_crBackground = RGB(255, 255, 255);
    item->m_crHoverBackground = RGB(200, 200, 200);
    item->m_bUseHoverBackground = TRUE;
    item->m_crHoverText = RGB(0, 0, 0);
    item->m_bUseHoverText = TRUE;
    item->m_nCaptionX = 10;
    // OnItemCommand reads the value back from here.
    item->m_nUserData2 = value;
    item->Invalidate();
    item->SetFocus();
    m_Items.push_back(std::move(item));
    m_nNextItemY += kItemHeight;
    ++m_nNextItemId;
}

void CGeneralPopup::Show() {
    if (!m_hWnd) return;
    // The 6 covers 3 pixels above and 3 below the items: four items give 4 * 22 + 6 = 94.
    ShowWithHeight(kItemHeight * static_cast<int>(m_Items.size()) + 6);
}

void CGeneralPopup::OnItemCommand(UINT id) {
    if (CWnd* item = GetDlgItem(static_cast<int>(id))) {
        // Copied out before the report, because the owner reads the statics while handling it.
        m_strChosenText = item->WindowText();
        if (auto* button = dynamic_cast<CBCButton*>(item)) m_nChosenValue = static_cast<int>(button->m_nUserData2);
    }
    ReportAndClose(WM_POPUP_CHOSEN);
}

BOOL CGeneralPopup::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= kGeneralPopupFirstItemId && id <= kGeneralPopupLastItemId) {
        OnItemCommand(static_cast<UINT>(id));
        return TRUE;
    }
    return CPopupWnd::OnCommand(wParam, lParam);
}
