/*
 * Shows an airfield's name and one clickable row per improvement of the current unitset, ticked
 * when the airfield has it. A click changes the airfield at once, while the name waits for OnOK,
 * so leaving without OK keeps the improvement changes. A row's control id minus 10000 is its index
 * in m_Rows, which ties the rows made in OnInitDialog to the clicks handled later.
 */
#include "editors/map/MapEditorAirfieldDialog.h"

#include "core/LanguageTable.h"
#include "editors/map/MapEditorCityDialogPictures.h"
#include "objects/Airfield.h"
#include "objects/CityEconomy.h"
#include "platform/gui/Edit.h"
#include "rules/AirfieldImprovement.h"
#include "rules/Unitset.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

CMapEditorAirfieldDialog::CMapEditorAirfieldDialog(CAirfield* airfield, CWnd* parent)
    : CCustomDialog(134, parent), m_pAirfield(airfield) {}

CMapEditorAirfieldDialog::~CMapEditorAirfieldDialog() {
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CMapEditorAirfieldDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bResizable = false;
    m_pIcon = nullptr;
    SetCaption(GetLanguageText(765, L"Airfield"));
    SetWindowPos(nullptr, 0, 0, 240, 225, SWP_NOMOVE | SWP_NOZORDER);

    m_lblName.CreateStatic(GetLanguageText(14, L"Name:"), WS_CHILD | WS_VISIBLE, CRect(17, 40, 100, 60), this);
    m_lblName.m_crBackground = RGB(168, 174, 184);
    m_pNameEdit = std::make_unique<CEdit>();
    m_pNameEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(100, 40, 214, 60),
                        this, 1000);
    m_pNameEdit->SetFont(GetFont());
    if (m_pAirfield) m_pNameEdit->SetWindowText(m_pAirfield->GetName());

    m_wndImprovements.Create(CRect(22, 70, 193, 90), this);
    m_wndImprovements.CreateSubWindow();
    int k = 0;
    // A null airfield skips the unitset as well, so the list stays empty and the loop can use
    // m_pAirfield unchecked.
    if (const CUnitset* unitset = m_pAirfield ? GetCurrentUnitset() : nullptr) {
        for (const auto& owned : unitset->GetAirfieldImprovements()) {
            const CAirfieldImprovement* improvement = owned.get();
            if (!improvement) continue;
            SRow row;
            // The row only borrows the improvement, so the unitset must outlive the dialog.
            row.improvement = improvement;
            row.button = std::make_unique<CBCStatic2>();
            row.button->Create(improvement->m_strExternalName, WS_CHILD | WS_VISIBLE,
                               CRect(0, 20 * k, 200, 20 * k + 20),
                               m_wndImprovements.m_pContent, 10000 + k);
            row.button->m_crBackground = RGB(255, 255, 255);
            row.button->m_nCaptionX = 20;
            row.button->AddImage(&EditorCheckPicture(m_pAirfield->CountImprovements(improvement->m_strInternalName) > 0),
                                 6, 5, kMagenta, FALSE);
            m_Rows.push_back(std::move(row));
            // Counts only the rows made, so a skipped null entry leaves no gap: the third row has
            // id 10002 and starts at y 40.
            ++k;
        }
    }
    m_wndImprovements.m_pContent->SetContentSize(200, 20 * k);
    AddOKCancelButtons();
    return TRUE;
}

void CMapEditorAirfieldDialog::OnButtonGroupClicked(UINT id) {
    if (!m_pAirfield || id < 10000 || id > 11000) return;
    const size_t k = id - 10000;
    if (k >= m_Rows.size()) return;
    const CString& name = m_Rows[k].improvement->m_strInternalName;
    if (m_pAirfield->CountImprovements(name) == 0) {
        m_pAirfield->AddImprovement(name);
    } else {
        m_pAirfield->RemoveImprovement(name);
    }
    CBCStatic2& row = *m_Rows[k].button;
    // Without clearing, the new tick picture would be added to the old one. The state is asked of
    // the airfield again, so the row shows what it now holds.
    row.ClearImages();
    row.AddImage(&EditorCheckPicture(m_pAirfield->CountImprovements(name) > 0), 6, 5, kMagenta, FALSE);
    row.Invalidate();
}

// The name is stored as typed, even when empty.
void CMapEditorAirfieldDialog::OnOK() {
    if (m_pAirfield) m_pAirfield->SetName(m_pNameEdit->WindowText());
    EndDialog(IDOK);
}
