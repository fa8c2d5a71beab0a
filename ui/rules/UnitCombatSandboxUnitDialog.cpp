/*
 * Edits one combat participant directly through m_pParticipant: each toggle or terrain choice
 * writes into the opener's object at once, so closing the dialog has nothing left to commit. The
 * pointer has to be set before the dialog opens, because OnInitDialog picks the controls from the
 * template's kind. OnCommand and WindowProc then pass button clicks and popup answers to handlers,
 * which change the state first and redraw the control from it. Removal is just a flag, m_bRemove,
 * which the opener reads after the dialog has ended.
 */
#include "ui/rules/UnitCombatSandboxUnitDialog.h"

#include "core/LanguageTable.h"
#include "objects/CombatResolver.h"
#include "rules/UnitTemplate.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "ui/rules/UnitCombatSandboxDialog.h"

namespace {

constexpr COLORREF kUnitCombatSandboxUnitDialogWhite = RGB(255, 255, 255);

void MakeLabel(CBCStatic2& label, const CString& text, const CRect& rect, CWnd* parent) {
    label.CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, parent);
    label.m_crBackground = kUnitCombatSandboxUnitDialogWhite;
}

}  // namespace

CUnitCombatSandboxUnitDialog::CUnitCombatSandboxUnitDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CUnitCombatSandboxUnitDialog::~CUnitCombatSandboxUnitDialog() {
    // The window goes before the member controls and bitmaps do, as those are destroyed after this
    // body has run.
    if (m_hWnd) DestroyWindow();
}

BOOL CUnitCombatSandboxUnitDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString caption = GetLanguageText(1498, L"Unit State");
    SetCaption(caption);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 400;
    m_nMinHeight = 250;
    SetWindowPos(nullptr, 0, 0, 350, 250, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndFrame.Create(CRect(25, 45, W - 50, H - 100), this);
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpUnchecked.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);

    // Without a participant or template the name, costs and toggles are left out; the frame and
    // the remove and close buttons are still made.
    const CUnitTemplate* t = m_pParticipant ? m_pParticipant->m_pTemplate : nullptr;
    if (t) {
        MakeLabel(m_lblName, t->GetExternalName(), CRect(10, 10, 150, 30), &m_wndFrame);
        MakeLabel(m_lblCost, FormatString(GetLanguageText(1499, L"Production Cost: %d").GetString(), t->m_iProductionCost),
                  CRect(10, 35, 150, 55), &m_wndFrame);
        MakeLabel(m_lblIron,
                  FormatString(GetLanguageText(1500, L"Iron Cost: %1.0f").GetString(), static_cast<double>(t->m_fIronCost)),
                  CRect(10, 60, 150, 80), &m_wndFrame);
        MakeLabel(m_lblResearch,
                  FormatString(GetLanguageText(1379, L"%d Research Points").GetString(), t->GetRequiredResearchCost()),
                  CRect(10, 85, 150, 105), &m_wndFrame);
        // The caption starts at x = 20 to lie right of the check picture, which ShowCheck places
        // at x = 5.
        auto makeToggle = [&](CBCButton& toggle, const CString& text, const CRect& rect, UINT id, bool set) {
            toggle.Create(text, WS_CHILD | WS_VISIBLE, rect, &m_wndFrame, id);
            toggle.m_crBackground = kUnitCombatSandboxUnitDialogWhite;
            toggle.m_nCaptionX = 20;
            ShowCheck(toggle, set);
        };
        // The kinds are tested in this order and one branch runs. Water and air units share one
        // button, one id and m_bLandedOrDocked, and differ in the caption alone.
        if (t->IsLandUnit()) {
            m_btnTerrain.Create(GetLanguageText(1501, L"Terrain: "), WS_CHILD | WS_VISIBLE, CRect(150, 10, 300, 30),
                                &m_wndFrame, kTerrain);
            m_btnTerrain.m_crBackground = kUnitCombatSandboxUnitDialogWhite;
            // Has to follow Create, as UpdateTerrainText does nothing without a window. The
            // caption given above stays if the terrain code has no text.
            UpdateTerrainText();
            makeToggle(m_btnEntrenched, GetLanguageText(1502, L"Entrenched"), CRect(150, 35, 300, 55), kEntrenched,
                       m_pParticipant->m_bEntrenched);
        } else if (t->IsWaterUnit()) {
            makeToggle(m_btnLandedOrDocked, GetLanguageText(1503, L"Docked"), CRect(150, 10, 300, 30), kLandedOrDocked,
                       m_pParticipant->m_bLandedOrDocked);
        } else if (t->IsAirUnit()) {
            makeToggle(m_btnLandedOrDocked, GetLanguageText(1504, L"Landed"), CRect(150, 10, 300, 30), kLandedOrDocked,
                       m_pParticipant->m_bLandedOrDocked);
        }
    }
    m_bmpBlank90.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank90.bmp", kMagenta, FALSE);
    m_btnRemove.Create(GetLanguageText(1505, L"Remove Unit"), WS_CHILD | WS_VISIBLE, CRect(25, H - 45, 115, H - 17),
                       this, kRemoveUnit);
    m_btnRemove.AddImage(&m_bmpBlank90, 0, 0, kMagenta, FALSE);
    m_btnRemove.m_nAlignment = 6;
    m_btnRemove.m_crBackground = g_crButtonFace;
    AddCloseButton();
    return TRUE;
}

BOOL CUnitCombatSandboxUnitDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The id in the low word alone decides; the notification code in the high word is ignored.
    switch (LOWORD(wParam)) {
        case kTerrain: OnChooseTerrain(); return TRUE;
        case kEntrenched: OnToggleEntrenched(); return TRUE;
        case kLandedOrDocked: OnToggleLandedOrDocked(); return TRUE;
        case kRemoveUnit: OnRemoveUnit(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CUnitCombatSandboxUnitDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The popup answers with a message of its own, not WM_COMMAND; wParam carries the notify id
    // that was given to ShowAt.
    if (message == WM_POPUP_CHOSEN) return OnPopupItemChosen(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

void CUnitCombatSandboxUnitDialog::UpdateTerrainText() {
    // Water and air units have no terrain button, so its window handle is checked as well.
    if (!m_pParticipant || !m_btnTerrain.m_hWnd) return;
    const CString text = SandboxTerrainText(m_pParticipant->m_nTerrain, true);
    if (text.IsEmpty()) return;
    m_btnTerrain.SetWindowText(text);
    m_btnTerrain.Invalidate();
}

void CUnitCombatSandboxUnitDialog::OnChooseTerrain() {
    CRect r;
    m_btnTerrain.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 10;
    // Each entry holds the language table id, the English default and the terrain code that ends
    // up in m_nTerrain. The entries stand in menu order, not in code order, so City with code 8
    // comes after Swamp with 11.
    const struct {
        int id;
        const wchar_t* text;
        int code;
    } items[] = {{790, L"Arctic", 3}, {791, L"Desert", 4},   {1088, L"Plains", 5}, {793, L"Forest", 6},
                 {1506, L"Mountain", 9}, {2332, L"Swamp", 11}, {772, L"City", 8}};
    for (const auto& item : items)
        popup->AddItem(CString(), GetLanguageText(item.id, item.text), item.code, 0, CString());
    popup->ShowAt(r.left + 16, r.top - 4, 200, this, kTerrainPopup);
}

LRESULT CUnitCombatSandboxUnitDialog::OnPopupItemChosen(WPARAM notifyId) {
    if (notifyId != kTerrainPopup || !m_pParticipant) return 1;
    // m_nChosenValue is a static member shared by all popups of the class, so it is read right
    // here, before another popup can change it. Choosing Forest stores 6.
    m_pParticipant->m_nTerrain = CGeneralPopup3::m_nChosenValue;
    UpdateTerrainText();
    return 1;
}

void CUnitCombatSandboxUnitDialog::ShowCheck(CBCButton& toggle, bool set) {
    // AddImage adds to the pictures the button already has, so the old one is cleared first;
    // otherwise both check states would pile up.
    toggle.ClearImages();
    toggle.AddImage(set ? &m_bmpChecked : &m_bmpUnchecked, 5, 5, kMagenta, FALSE);
    toggle.Invalidate();
}

void CUnitCombatSandboxUnitDialog::OnToggleEntrenched() {
    if (!m_pParticipant) return;
    m_pParticipant->m_bEntrenched = !m_pParticipant->m_bEntrenched;
    // The picture is taken from the stored flag after the flip, so the button and the participant
    // agree.
    ShowCheck(m_btnEntrenched, m_pParticipant->m_bEntrenched);
}

void CUnitCombatSandboxUnitDialog::OnToggleLandedOrDocked() {
    if (!m_pParticipant) return;
    m_pParticipant->m_bLandedOrDocked = !m_pParticipant->m_bLandedOrDocked;
    ShowCheck(m_btnLandedOrDocked, m_pParticipant->m_bLandedOrDocked);
}

void CUnitCombatSandboxUnitDialog::OnRemoveUnit() {
    // The participant belongs to the opener and is not deleted here; the flag tells the opener to
    // do that.
    m_bRemove = 1;
    EndDialog(IDOK);
}
