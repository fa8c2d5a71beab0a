/*
 * Lets the user pick a unit template and returns its internal name. ChooseUnitTemplateName calls
 * the installed chooser or, without one, the built-in dialog. That dialog makes one button per
 * template; a click is mapped back from control id to row, stores the name and closes the dialog.
 */
#include "ui/rules/UnitChooser.h"

#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace {

UnitChooserFunction g_pUnitChooser = nullptr;

CString RunChoiceDialog(const CUnitset& unitset, CWnd* parent) {
    CUnitChoiceDialog dialog(unitset, parent);
    // Closing the dialog any other way gives an empty name.
    if (dialog.DoModal() != IDOK) return CString();
    return dialog.m_strChosen;
}

constexpr int kRowHeight = 18;

}  // namespace

CString ChooseUnitTemplateName(const CUnitset& unitset, CWnd* parent) {
    return (g_pUnitChooser ? g_pUnitChooser : RunChoiceDialog)(unitset, parent);
}

void SetUnitChooser(UnitChooserFunction chooser) { g_pUnitChooser = chooser; }

CUnitChoiceDialog::CUnitChoiceDialog(const CUnitset& unitset, CWnd* parent)
    : CCustomDialog(134, parent), m_Unitset(unitset) {}

CUnitChoiceDialog::~CUnitChoiceDialog() {
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CUnitChoiceDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // Opened with an empty title, as the unit list it stands in for is.
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 320, 480, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndFrame.Create(CRect(20, 45, W - 40, H - 95), this);
    m_wndList.Create(CRect(2, 2, W - 44, H - 99), &m_wndFrame);
    // Ids and rows advance together, so the row at index i has the id kFirstRowId + i.
    // OnButtonGroupClicked relies on this.
    int y = 0, id = kFirstRowId;
    for (const auto& unit : m_Unitset.GetUnitTemplates()) {
        // Ids 10000 to 12000 are used, so at most 2001 templates are listed.
        if (id > 12000) break;  // the range the dialog hears
        auto row = std::make_unique<CBCButton>();
        row->Create(unit->GetExternalName(), WS_CHILD | WS_VISIBLE, CRect(0, y, W - 64, y + kRowHeight), &m_wndList, id++);
        row->m_crBackground = RGB(255, 255, 255);
        row->m_crHoverBackground = RGB(225, 225, 225);
        row->m_bUseHoverBackground = TRUE;
        row->m_nCaptionX = 6;
        row->m_strName = unit->GetInternalName();
        m_Rows.push_back(std::move(row));
        y += kRowHeight;
    }
    // The height is the sum of the rows: 30 templates give 540.
    m_wndList.SetContentSize(W - 64, y);
    AddOKCancelButtons();
    return TRUE;
}

void CUnitChoiceDialog::OnButtonGroupClicked(UINT id) {
    // Id 10003 gives index 3. A smaller id would wrap round to a huge index, and the next line
    // rejects it along with ids past the last row.
    const size_t index = id - kFirstRowId;
    if (id < kFirstRowId || index >= m_Rows.size()) return;
    m_strChosen = m_Rows[index]->m_strName;
    EndDialog(IDOK);
}
