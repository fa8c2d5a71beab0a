/*
 * Shows the description of a unit type and, when a unit is given, a box above it with that unit's
 * name, hit points and experience. The description page comes from a maker function registered at
 * run time, which keeps this code independent of the page's class; the question whether the map
 * editor is current is answered by a registered function in the same way. RunUnitDescriptionDialog
 * fills in the dialog's fields before DoModal, since OnInitDialog decides from them which controls
 * exist. Edits to the figures reach the unit when a box loses focus and again on OK, the name on
 * OK alone.
 */
#include "ui/ingame/UnitTemplateDescriptionDialog.h"

#include <algorithm>
#include <cwchar>

#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "objects/Unit.h"
#include "rules/Unitset.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "world/Player.h"

namespace {

// Held in a function so that it is built on first use; a maker can thus be registered even while
// another source file's globals are being initialised.
UnitTemplatePageMaker& PageMaker() {
    static UnitTemplatePageMaker maker;
    return maker;
}

std::function<bool()>& MapEditorQuery() {
    static std::function<bool()> query;
    return query;
}

// One threshold above zero among levels 1 to 3 is enough: 0, 0 and 2.5 give true. If all are zero,
// or there is no rules set, the dialog leaves out experience altogether.
bool HasExperienceBands(const CUnitset* unitset) {
    if (!unitset) return false;
    for (int level = 1; level <= 3; ++level)
        if (unitset->GetExperienceThreshold(level) > 0.0f) return true;
    return false;
}

}  // namespace

void SetMapEditorScreenQuery(std::function<bool()> query) { MapEditorQuery() = std::move(query); }

// The query is tested first because calling an empty std::function throws. Until one is registered
// the answer is false.
bool IsMapEditorScreenCurrent() { return MapEditorQuery() && MapEditorQuery()(); }

void SetUnitTemplatePageMaker(UnitTemplatePageMaker maker) { PageMaker() = std::move(maker); }

// Null when no maker is registered, so callers must check. The caller owns the page.
std::unique_ptr<IUnitTemplatePage> MakeUnitTemplatePage() { return PageMaker() ? PageMaker()() : nullptr; }

namespace {
// Kept apart from the maker of the full page: registering one does not affect the other, and
// neither stands in for the other.
UnitTemplatePageMaker& CompactPageMaker() {
    static UnitTemplatePageMaker maker;
    return maker;
}
}  // namespace

void SetCompactUnitTemplatePageMaker(UnitTemplatePageMaker maker) { CompactPageMaker() = std::move(maker); }

std::unique_ptr<IUnitTemplatePage> MakeCompactUnitTemplatePage() {
    return CompactPageMaker() ? CompactPageMaker()() : nullptr;
}

CUnitTemplateDescriptionDialog::CUnitTemplateDescriptionDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The page was created with this dialog as its parent, so it is released here, before the other
// members and the base class are torn down.
CUnitTemplateDescriptionDialog::~CUnitTemplateDescriptionDialog() { m_pPage.reset(); }

BOOL CUnitTemplateDescriptionDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetCaption(GetLanguageText(1894, L"Unit Description"));
    ShowHelpButton(true);
    ShowCloseButton(true);
    SetWindowPos(nullptr, 0, 0, 400, 500, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    int top = 45;
    // Without a unit the box is left out and the page starts at 45 instead of 130.
    if (m_pUnit) {
        m_wndContainer.Create(CRect(25, 45, client.Width() - 50, 80), this);
        CWnd* box = &m_wndContainer;
        m_lblName.CreateStatic(GetLanguageText(14, L"Name:"), WS_CHILD | WS_VISIBLE, CRect(10, 8, 50, 26), box);
        m_editName.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | (m_bNameEditable ? 0 : ES_READONLY),
                          CRect(52, 6, 250, 24), box, kNameBox);
        m_editName.SetWindowText(m_pUnit->GetName());
        const bool bands = HasExperienceBands(m_pUnitset);
        // Either edit boxes or plain text lines are created. The edit boxes that are not created
        // keep a null m_hWnd, which ApplyHitPoints and ApplyExperience use to tell that there is
        // nothing to read.
        if (m_bStatsEditable) {
            m_lblHitPoints.CreateStatic(GetLanguageText(1895, L"HP:"), WS_CHILD | WS_VISIBLE, CRect(10, 33, 34, 51), box);
            m_editHitPoints.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_NUMBER, CRect(34, 33, 80, 51), box,
                                   kHitPointsBox);
            m_editHitPoints.SetWindowText(FormatString(L"%d", m_pUnit->GetHitPoints()));
            m_lblHitPointsOf.CreateStatic(
                FormatString(GetLanguageText(1896, L"( of %d )").GetString(), m_pUnit->GetMaxHitPoints()),
                WS_CHILD | WS_VISIBLE, CRect(82, 33, 150, 53), box);
            if (bands) {
                m_lblExperience.CreateStatic(GetLanguageText(2370, L"Experience:"), WS_CHILD | WS_VISIBLE,
                                             CRect(10, 58, 80, 76), box);
                m_editExperience.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(82, 58, 150, 76), box, kExperienceBox);
                m_editExperience.SetWindowText(FormatString(L"%0.2f", m_pUnit->GetExperience()));
            }
        } else {
            m_lblHitPoints.CreateStatic(GetLanguageText(1895, L"HP:") + L" " +
                                            FormatString(GetLanguageText(1897, L"%d of %d").GetString(),
                                                         m_pUnit->GetHitPoints(), m_pUnit->GetMaxHitPoints()),
                                        WS_CHILD | WS_VISIBLE, CRect(10, 33, 250, 51), box);
            if (bands)
                m_lblExperience.CreateStatic(GetLanguageText(2370, L"Experience:") + L" " +
                                                 FormatString(L"%s %s", m_pUnit->GetExperienceLevelName().GetString(),
                                                              FormatString(L"%0.2f", m_pUnit->GetExperience())
                                                                  .GetString()),
                                             WS_CHILD | WS_VISIBLE, CRect(10, 58, 250, 76), box);
        }
        // Depending on the branches above, some labels were never created, hence the window check.
        for (CBCStatic2* label : {&m_lblName, &m_lblHitPoints, &m_lblHitPointsOf, &m_lblExperience})
            if (label->m_hWnd) label->m_crBackground = RGB(255, 255, 255);
        top = 130;
    }
    m_pPage = MakeUnitTemplatePage();
    // With no page registered the dialog still opens, just without a description. Without a rules
    // set the page is given a null template.
    if (m_pPage) {
        m_pPage->CreatePage(CRect(25, top, client.Width() - 25, client.Height() - 55), this);
        m_pPage->SetUnitsubset(m_strUnitsubset);
        m_pPage->SetUnitTemplate(m_pUnitset ? m_pUnitset->FindUnitTemplate(m_strUnitTemplateName) : nullptr);
    }
    AddOKButton();
    return TRUE;
}

void CUnitTemplateDescriptionDialog::ApplyHitPoints() {
    if (!m_pUnit || !m_editHitPoints.m_hWnd) return;
    // Text that does not start with a number, including an empty box, reads as 0 and is raised to
    // 1 below.
    const int value = static_cast<int>(std::wcstol(m_editHitPoints.WindowText().GetString(), nullptr, 10));
    // The inner max keeps the upper bound from falling below 1, as std::clamp requires ordered
    // bounds. With a maximum of 40, "75" becomes 40 and "0" becomes 1.
    const int clamped = std::clamp(value, 1, std::max(1, m_pUnit->GetMaxHitPoints()));
    m_pUnit->SetHitPoints(clamped);
    // The box is rewritten only when the value was changed, so that it shows what the unit really
    // got.
    if (clamped != value) m_editHitPoints.SetWindowText(FormatString(L"%d", clamped));
}

void CUnitTemplateDescriptionDialog::ApplyExperience() {
    if (!m_pUnit || !m_editExperience.m_hWnd) return;
    const float value = std::wcstof(m_editExperience.WindowText().GetString(), nullptr);
    // There is no upper limit here, and the box keeps the typed text: "-2" stores 0 while the box
    // still reads "-2".
    m_pUnit->SetExperience(value > 0.0f ? value : 0.0f);  // NaN and negatives become 0
}

BOOL CUnitTemplateDescriptionDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Neither focus case returns; the message still goes on to the base class below.
    if (HIWORD(wParam) == EN_KILLFOCUS && id == kHitPointsBox) ApplyHitPoints();
    if (HIWORD(wParam) == EN_KILLFOCUS && id == kExperienceBox) ApplyExperience();
    if (id == ID_HELP) {
        ::OpenRulesBrowser(L"page:UnitDescription.html");
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CUnitTemplateDescriptionDialog::OnOK() {
    // The name is written nowhere else, so closing the dialog without OK leaves it unchanged.
    if (m_pUnit && m_bNameEditable) m_pUnit->SetName(m_editName.WindowText());
    // Applied here as well because Enter can trigger OK while the focus is still in a box. The
    // boxes must be read before the base class ends the dialog.
    if (m_bStatsEditable) {
        ApplyHitPoints();
        ApplyExperience();
    }
    CCustomDialog::OnOK();
}

// The dialog keeps only a pointer to the unit, which must stay alive until DoModal returns.
void RunUnitDescriptionDialog(CUnit& unit) {
    CUnitTemplateDescriptionDialog dialog(g_pMainDlg);
    dialog.m_bNameEditable = unit.IsOwnedByLocalPlayer();
    // Set before the player is chosen below, as that choice depends on it. Hit points and
    // experience can be edited only while the map editor is current; the name goes by ownership
    // instead.
    dialog.m_bStatsEditable = IsMapEditorScreenCurrent();
    dialog.m_pUnit = &unit;
    dialog.m_pUnitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    // The local player's view of the type in a game, the owner's in the editor.
    const int player = g_pInGameScreen && !dialog.m_bStatsEditable ? g_pInGameScreen->GetLocalPlayerNumber()
                                                                 : unit.GetOwner();
    // If there is no such player, the dialog keeps the unit subset it started with.
    if (CPlayer* entry = g_pCommonState ? g_pCommonState->GetPlayer(player) : nullptr)
        dialog.SetUnitsubset(entry->GetUnitsubset());
    // Only the name is passed on; OnInitDialog looks the type up in m_pUnitset.
    dialog.SetUnitTemplateName(unit.GetTemplateName());
    dialog.DoModal();
}
