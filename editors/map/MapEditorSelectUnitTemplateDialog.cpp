/*
 * Shows a modal list of unit template rows and hands back the one clicked. Entries added before
 * DoModal become child rows in OnInitDialog, which numbers them from kFirstRowId; a row's click
 * returns through OnCommand to OnRowClicked, which stores the id and the internal name. A button
 * release elsewhere ends in CloseWithoutChoice. Both ways end with IDOK, so the caller tells them
 * apart by whether m_strChosenName is empty.
 */
#include "editors/map/MapEditorSelectUnitTemplateDialog.h"

#include "rules/UnitTemplate.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PopupWnd.h"
#include "ui/ingame/ObjectPictures.h"

CMapEditorSelectUnitTemplateDialog::CMapEditorSelectUnitTemplateDialog(CWnd* parent) : CCustomDialog(134, parent) {}

void CUnitTemplatePickerContent::OnLButtonUp(UINT flags, CPoint point) {
    CGeneralSubWindow::OnLButtonUp(flags, point);
    // The content's parent is m_wndList and the list's parent is the dialog, hence two steps up.
    // Under any other parent the cast gives null and the release does nothing more.
    if (auto* dialog = dynamic_cast<CMapEditorSelectUnitTemplateDialog*>(GetParent() ? GetParent()->GetParent() : nullptr))
        dialog->CloseWithoutChoice();
}

void CMapEditorSelectUnitTemplateDialog::CloseWithoutChoice() {
    if (!m_hWnd) return;
    if (GetCapture() == this) ReleaseCapture();
    KillTimer(kPopupCaptureTimer);
    EndDialog(IDOK);
}

CMapEditorSelectUnitTemplateDialog::~CMapEditorSelectUnitTemplateDialog() {
    m_Rows.clear();
    if (m_wndContent.m_hWnd) m_wndContent.DestroyWindow();
    // m_wndContent is declared after m_wndList and so is destroyed before it; the list must not
    // keep a pointer to it in between.
    m_wndList.m_pContent = nullptr;
    if (m_hWnd) DestroyWindow();
}

// A null template still gets a row, with an empty caption, but clicking it does nothing.
void CMapEditorSelectUnitTemplateDialog::AddUnitTemplate(const CUnitTemplate* unitTemplate) {
    auto entry = std::make_unique<CUnitTemplateAndId>();
    entry->m_pTemplate = unitTemplate;
    m_Entries.push_back(std::move(entry));
}

BOOL CMapEditorSelectUnitTemplateDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bResizable = false;
    m_pIcon = nullptr;
    ShowCloseButton(false);
    SetWindowPos(nullptr, m_nX, m_nY, kWidth, m_nHeight, SWP_NOZORDER);

    m_wndList.Create(CRect(1, 1, kWidth - 2, m_nHeight - 2), this);
    m_wndContent.Create(CRect(0, 0, 1, 1), &m_wndList);
    m_wndContent.m_pOwnerWindow = &m_wndList;
    m_wndList.m_pContent = &m_wndContent;
    m_wndList.FitSubWindow();
    // 0 stands both for no match and for the first row; neither needs scrolling.
    int currentTop = 0;
    int k = 0;
    for (const auto& entry : m_Entries) {
        entry->m_nId = kFirstRowId + k;
        // Rows are 39 high on a pitch of 40, leaving a one-pixel gap: the third (k = 2) spans 80
        // to 119 and the next starts at 120.
        const int top = kRowHeight * k;
        const CUnitTemplate* t = entry->m_pTemplate;
        auto row = std::make_unique<CBCStatic2>();
        row->Create(t ? t->GetExternalName() : CString(), WS_CHILD | WS_VISIBLE, CRect(0, top, 246, top + 39),
                    &m_wndContent, static_cast<UINT>(entry->m_nId));
        row->m_nCaptionX = 64;
        row->m_crBackground = RGB(255, 255, 255);
        row->m_crHoverBackground = RGB(220, 220, 220);
        row->m_bUseHoverBackground = TRUE;
        if (const CUnitPicture* picture = t ? t->GetBitmap() : nullptr) AddUnitPictureToButton(*picture, *row, 30, 20);
        if (t && !m_strCurrentName.IsEmpty() && t->GetExternalName() == m_strCurrentName) currentTop = top;
        m_Rows.push_back(std::move(row));
        ++k;
    }
    m_wndList.m_pContent->SetContentSize(216, kRowHeight * k - 1);
    if (currentTop != 0) m_wndList.m_pContent->ScrollBy(0, currentTop - 1);

    // Kept on the screen: to the left of, or above, the asked point.
    const CSize screen = PopupScreenLimits();
    // On a screen 700 wide, x = 500 gives 742, too far right, so the list moves to 258.
    if (m_nX + 242 > screen.cx) m_nX -= 242;
    if (m_nY + m_nHeight > screen.cy - 30) m_nY -= m_nHeight;
    SetWindowPos(nullptr, m_nX, m_nY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Lets a click outside the list reach the dialog, which then closes.
    StartPopupCapture(this);
    return TRUE;
}

BOOL CMapEditorSelectUnitTemplateDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // Ids 1000 to 2000 are taken as rows, enough for 1001 entries; others go to the base class.
    if (id >= kFirstRowId && id <= 2000) {
        OnRowClicked(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CMapEditorSelectUnitTemplateDialog::OnRowClicked(int id) {
    for (const auto& entry : m_Entries) {
        if (entry->m_nId != id || !entry->m_pTemplate) continue;
        m_nChosenId = id;
        // The rows show and match external names, but the result is the internal one.
        m_strChosenName = entry->m_pTemplate->GetInternalName();
        if (GetCapture() == this) ReleaseCapture();
        EndDialog(IDOK);
        return;
    }
}

LRESULT CMapEditorSelectUnitTemplateDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kPopupCaptureTimer) {
                TrackPopupCapture(this);
                return 0;
            }
            break;
        case WM_MOUSEMOVE:
            if (GetCapture() == this) TrackPopupCapture(this);
            break;
        case WM_LBUTTONUP:
            CloseWithoutChoice();
            return 0;
        default: break;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}
