/*
 * Runs the unit comparison dialog: it builds the widgets, turns clicks into changes of the
 * comparison settings and keeps the texts in step with them. OnCommand sends a button click either
 * to a handler that changes a setting directly or to ShowPopup, whose choice comes back through
 * WindowProc to OnPopupItemChosen. Both ways end in BuildOptions, which recreates the option
 * buttons from the current settings and then calls Recalculate for the chart and the right column.
 * The sentences naming Unit X are separate: UpdateSituationTexts must run when Unit X or the
 * situation changes.
 */
#include "ui/rules/UnitsetAnalysisDialog.h"

#include <cwchar>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "rules/UnitCategory.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/rules/UnitChooser.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr COLORREF kUnitsetAnalysisDialogWhite = RGB(255, 255, 255);

// Null while there is no common state; callers test the result before using it.
CUnitset* CurrentUnitset() { return g_pCommonState ? g_pCommonState->GetUnitset() : nullptr; }

}  // namespace

CUnitsetAnalysisDialog::CUnitsetAnalysisDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The bitmaps are declared after the button lists and so would be destroyed before them. Clearing
// the lists here ends the buttons while the pictures given to them still exist. The window is
// destroyed here too, while this class's overrides are still in effect.
CUnitsetAnalysisDialog::~CUnitsetAnalysisDialog() {
    m_XOptions.clear();
    m_OtherOptions.clear();
    m_RightWidgets.clear();
    m_Retired.Free();
    if (m_hWnd) DestroyWindow();
}

// Has to cover the codes offered by the terrain popup in ShowPopup (3, 4, 5, 6, 8, 9 and 11); a
// code added only there would leave the terrain button without text.
CString CUnitsetAnalysisDialog::TerrainText(int terrain) {
    switch (terrain) {
        case 8: return GetLanguageText(1485, L"Terrain: City");
        case 3: return GetLanguageText(1481, L"Terrain: Arctic");
        case 4: return GetLanguageText(1482, L"Terrain: Desert");
        case 5: return GetLanguageText(1534, L"Terrain: Grass");
        case 6: return GetLanguageText(1484, L"Terrain: Forest");
        case 9: return GetLanguageText(1535, L"Terrain: Mountain");
        case 11: return GetLanguageText(2432, L"Terrain: Swamp");
        default: return CString();
    }
}

// Gives the external name for use in sentences, or a generic "Unit X" until a unit is chosen, so
// the texts read well from the start.
CString CUnitsetAnalysisDialog::UnitXName() const {
    return m_pUnitX ? m_pUnitX->GetExternalName() : GetLanguageText(1552, L"Unit X");
}

// Takes the situation as a parameter instead of reading m_nSituation, because the popup shows both
// sentences at once.
CString CUnitsetAnalysisDialog::SituationText(int situation) const {
    if (situation == 0)
        return FormatString(
            GetLanguageText(1553, L"Situation: I would like to fight against %s, what unit should I use?").GetString(),
            UnitXName());
    return FormatString(GetLanguageText(1554, L"Situation: How well does %s fight against ... ?").GetString(),
                        UnitXName());
}

BOOL CUnitsetAnalysisDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString caption = GetLanguageText(1207, L"Unit Analysis");
    SetCaption(caption);
    ShowHelpButton(false);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 690;
    m_nMinHeight = 540;
    CRect place(0, 0, 0, 0);
    if (CWnd* parent = GetParent()) parent->GetWindowRect(&place);
    // The size must be set before the client area is read below, as the frame and legend are laid
    // out from W and H. CenterWindow then replaces the position given here.
    SetWindowPos(nullptr, place.left + 15, place.top + 15, 700, 620, SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndFrame.Create(CRect(25, 45, W - 50, H - 100), this);
    m_wndChart.Create(CRect(2, 100, 500, 470), &m_wndFrame);
    m_btnGraphType.Create(GetLanguageText(1525, L"Graph: Attrition + Time"), WS_CHILD | WS_VISIBLE,
                          CRect(10, 10, 160, 30), &m_wndFrame, kGraphType);
    m_btnGraphType.m_crBackground = kUnitsetAnalysisDialogWhite;
    m_btnSituation.Create(
        GetLanguageText(1526, L"Situation: I would like to fight against Unit X, what unit should I use?"),
        WS_CHILD | WS_VISIBLE, CRect(170, 10, 645, 30), &m_wndFrame, kSituation);
    m_btnSituation.m_crBackground = kUnitsetAnalysisDialogWhite;
    // Loaded before BuildOptions, which passes the check marks to the option buttons and, through
    // Recalculate, the coloured points to the rows.
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpUnchecked.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    m_bmpRed.LoadImageFile(L"Data\\Skins\\Default\\Button-PointRed-ForAnalysisWindow.png", kMagenta, FALSE);
    m_bmpGreen.LoadImageFile(L"Data\\Skins\\Default\\Button-PointGreen-ForAnalysisWindow.png", kMagenta, FALSE);
    m_bmpBlack.LoadImageFile(L"Data\\Skins\\Default\\Button-PointBlack-ForAnalysisWindow.png", kMagenta, FALSE);
    BuildOptions();
    auto legend = [&](CBCStatic2& label, const CString& text, const CRect& rect, CMaskedBitmap& picture) {
        label.CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, &m_wndFrame);
        label.m_crBackground = kUnitsetAnalysisDialogWhite;
        label.m_nCaptionX = 15;
        label.AddImage(&picture, 5, 6, kMagenta, FALSE);
    };
    // The wording here is provisional: UpdateSituationTexts below replaces it with sentences
    // fitting the situation and the name of Unit X. The colours match PointPicture, green for kind
    // 1 and red for kind 2.
    legend(m_lblGreen, GetLanguageText(1527, L"UnitX moves faster than [Units]"), CRect(20, H - 145, 400, H - 125),
           m_bmpGreen);
    legend(m_lblRed, GetLanguageText(1528, L"UnitX will have trouble catching [Units]"),
           CRect(20, H - 127, 400, H - 107), m_bmpRed);
    UpdateSituationTexts();
    AddCloseButton();
    return TRUE;
}

// The SetWindowPos call in OnInitDialog can bring a size message before the frame exists, hence
// the handle test. SWP_NOMOVE keeps the frame's position, so the two zeros have no effect.
void CUnitsetAnalysisDialog::OnSize(UINT type, int cx, int cy) {
    if (m_wndFrame.m_hWnd) m_wndFrame.SetWindowPos(nullptr, 0, 0, cx - 50, cy - 100, SWP_NOMOVE | SWP_NOZORDER);
    CCustomDialog::OnSize(type, cx, cy);
}

BOOL CUnitsetAnalysisDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kGraphType: OnGraphType(); return TRUE;
        case kSituation: OnSituation(); return TRUE;
        case kChooseUnitX: OnChooseUnitX(); return TRUE;
        case kXEntrenched: OnToggleUnitXEntrenched(); return TRUE;
        case kXLandedOrDocked: OnToggleUnitXLandedOrDocked(); return TRUE;
        case kXTerrain: OnUnitXTerrain(); return TRUE;
        case kGraphPoints: OnGraphPoints(); return TRUE;
        case kOthersEntrenched: OnToggleOthersEntrenched(); return TRUE;
        case kOthersLandedOrDocked: OnToggleOthersLandedOrDocked(); return TRUE;
        case kOthersTerrain: OnOthersTerrain(); return TRUE;
        case kTechLevel: OnTechLevel(); return TRUE;
        case kNationalPlayer: OnNationalPlayer(); return TRUE;
        case kCategory: OnCategory(); return TRUE;
        case kRangedFirst: OnHandleRangedFirst(); return TRUE;
        case kBothInRange: OnBothWithinRange(); return TRUE;
        default: break;
    }
    // The rows on the right do nothing when clicked.
    if (LOWORD(wParam) >= 20000 && LOWORD(wParam) <= 21000) return TRUE;
    // Recalculate numbers its rows from 20000 upwards, so the range swallowed above covers 1001 of
    // them; other ids are left to the base class.
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CUnitsetAnalysisDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is the notify id that ShowPopup passed to ShowAt, so it tells which setting the
    // choice is for.
    if (message == WM_POPUP_CHOSEN) return OnPopupItemChosen(wParam);
    if (message == WM_FREE_RETIRED_WINDOWS) {
        // Frees the widgets that BuildOptions and Recalculate handed over. They cannot simply be
        // deleted there, since a toggle handler runs on a click of the very button that is being
        // replaced.
        m_Retired.Free();
        return 0;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// Situation 0 evaluates the other units and situation 1 evaluates Unit X, so the subject of both
// legend sentences changes. BuildOptions does not call this; code that changes m_pUnitX or
// m_nSituation has to.
void CUnitsetAnalysisDialog::UpdateSituationTexts() {
    const CString name = UnitXName();
    m_btnSituation.SetWindowText(SituationText(m_nSituation));
    if (m_nSituation == 0) {
        m_lblRed.SetWindowText(
            FormatString(GetLanguageText(1555, L"[Units] will have trouble catching %s").GetString(), name));
        m_lblGreen.SetWindowText(FormatString(GetLanguageText(1556, L"[Units] move faster than %s").GetString(), name));
    } else {
        m_lblRed.SetWindowText(
            FormatString(GetLanguageText(1557, L"%s will have trouble catching [Units]").GetString(), name));
        m_lblGreen.SetWindowText(FormatString(GetLanguageText(1558, L"%s moves faster than [Units]").GetString(), name));
    }
    m_btnSituation.Invalidate();
    m_lblRed.Invalidate();
    m_lblGreen.Invalidate();
}

// Creates a button just wide enough for its text and moves x to the place of the next one. A
// negative check means a plain button, 0 or more one with a check mark picture. With a text 80
// wide at x = 20, a check button is 103 wide, ends at 123 and leaves x at 133. The list owns the
// button, so the returned reference holds only until the next rebuild.
CBCButton& CUnitsetAnalysisDialog::AddOption(std::vector<std::unique_ptr<CBCButton>>& list, const CString& text,
                                             UINT id, int& x, int y, int check) {
    const bool isCheck = check >= 0;
    const int width = GetTextWidth(text, g_DefaultFont) + (isCheck ? 23 : 10);
    auto button = std::make_unique<CBCButton>();
    button->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, x + width, y + 20), &m_wndFrame, id);
    button->m_crBackground = kUnitsetAnalysisDialogWhite;
    if (isCheck) {
        button->m_nCaptionX = 18;
        button->AddImage(check ? &m_bmpChecked : &m_bmpUnchecked, 5, 5, kMagenta, FALSE);
    }
    x += width + 10;
    list.push_back(std::move(button));
    return *list.back();
}

// Recreates the option rows from the current settings instead of updating buttons, because which
// buttons exist depends on Unit X and on the graph point mode.
void CUnitsetAnalysisDialog::BuildOptions() {
    if (!m_wndFrame.m_hWnd) return;
    // The button whose click led here may be in one of these lists, so the old buttons are retired
    // and not destroyed at once.
    m_Retired.Retire(m_XOptions, this);
    m_Retired.Retire(m_OtherOptions, this);
    // Row 1: Unit X.
    int x = 20;
    AddOption(m_XOptions,
              m_pUnitX ? GetLanguageText(1530, L"[Unit X]: ") + m_pUnitX->GetInternalName()
                       : GetLanguageText(1529, L"[Unit X]"),
              kChooseUnitX, x, 30, -1);
    // Condition and terrain only make sense for a chosen unit. The kind of unit decides which
    // condition is offered; landed and docked share one flag and one id.
    if (m_pUnitX) {
        if (m_pUnitX->IsAirUnit())
            AddOption(m_XOptions, GetLanguageText(1531, L"Is Landed"), kXLandedOrDocked, x, 30, m_bXLandedOrDocked);
        else if (m_pUnitX->IsWaterUnit())
            AddOption(m_XOptions, GetLanguageText(1532, L"Is Docked"), kXLandedOrDocked, x, 30, m_bXLandedOrDocked);
        else if (m_pUnitX->IsLandUnit())
            AddOption(m_XOptions, GetLanguageText(1533, L"Is Entrenched"), kXEntrenched, x, 30, m_bXEntrenched);
        AddOption(m_XOptions, TerrainText(m_nXTerrain), kXTerrain, x, 30, -1);
    }
    // Row 2: the other units.
    x = 20;
    CString points;
    // The codes 0, 2, 3 and 4 have to agree with the values in ShowPopup and the cases in
    // CollectGraphPoints.
    switch (m_nGraphPoints) {
        case 0: points = GetLanguageText(1536, L"[Graph Points]: National Units"); break;
        case 2: points = GetLanguageText(1537, L"[Graph Points]: Technology Level"); break;
        case 3:
            points = FormatString(GetLanguageText(1538, L"[Graph Points]: Same Technology Level (%d)").GetString(),
                                  m_pUnitX ? m_pUnitX->GetRequiredResearchCost() : 0);
            break;
        case 4: points = GetLanguageText(1539, L"[Graph Points]: Unit Category"); break;
        default: break;
    }
    AddOption(m_OtherOptions, points, kGraphPoints, x, 50, -1);
    if (m_nGraphPoints == 0) {
        // Without a chosen player, or if the lookup finds none, the button shows [---] and still
        // opens the player popup.
        const CPlayer* player = g_pCommonState && m_nNationalPlayer ? g_pCommonState->GetPlayer(m_nNationalPlayer) : nullptr;
        AddOption(m_OtherOptions, player ? player->GetName() : CString(L"[---]"), kNationalPlayer, x, 50, -1);
    } else if (m_nGraphPoints == 2) {
        AddOption(m_OtherOptions, FormatString(L"%d", m_nTechLevel), kTechLevel, x, 50, -1);
    } else if (m_nGraphPoints == 4) {
        AddOption(m_OtherOptions, m_strCategory.IsEmpty() ? CString(L"[---]") : m_strCategory, kCategory, x, 50, -1);
    }
    // The compared units can be of mixed kinds, so both conditions are offered here regardless of
    // type, unlike for Unit X.
    AddOption(m_OtherOptions, GetLanguageText(1540, L"Is Landed / Docked"), kOthersLandedOrDocked, x, 50,
              m_bOthersLandedOrDocked);
    AddOption(m_OtherOptions, GetLanguageText(1533, L"Is Entrenched"), kOthersEntrenched, x, 50, m_bOthersEntrenched);
    AddOption(m_OtherOptions, TerrainText(m_nOthersTerrain), kOthersTerrain, x, 50, -1);
    // Row 3: how ranged combat is handled.
    x = 20;
    // These two act as a pair of radio buttons: both marks derive from m_nCombatRangeMode, so
    // setting one mode unmarks the other.
    AddOption(m_OtherOptions, GetLanguageText(1541, L"Handle ranged combat first"), kRangedFirst, x, 70,
              m_nCombatRangeMode == 0);
    AddOption(m_OtherOptions, GetLanguageText(1542, L"Both units are within combat range"), kBothInRange, x, 70,
              m_nCombatRangeMode == 1);
    // Comes last so that a change of settings also refreshes the results; handlers therefore need
    // not call Recalculate themselves.
    Recalculate();
}

// Null when the option is not on display, for example kCategory outside mode 4.
CBCButton* CUnitsetAnalysisDialog::FindOptionButton(UINT id) const {
    for (const auto* list : {&m_XOptions, &m_OtherOptions})
        for (const auto& button : *list)
            if (button->GetDlgCtrlID() == static_cast<int>(id)) return button.get();
    return nullptr;
}

// Opens the choice list over the button that belongs to notifyId. The graph type and situation
// buttons are fixed members; the others are looked up, since BuildOptions recreates them. If the
// button is missing, nothing opens.
void CUnitsetAnalysisDialog::ShowPopup(UINT notifyId) {
    CWnd* anchor = notifyId == kGraphType   ? static_cast<CWnd*>(&m_btnGraphType)
                   : notifyId == kSituation ? static_cast<CWnd*>(&m_btnSituation)
                                            : FindOptionButton(notifyId);
    if (!anchor || !anchor->m_hWnd) return;
    CRect r;
    anchor->GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 5;
    int width = 400;
    // The value comes back as m_nChosenValue. Entries that are identified by a name instead carry
    // it in key.
    auto add = [popup](const CString& text, int value, const CString& key = CString()) {
        popup->AddItem(CString(), text, value, 0, key);
    };
    switch (notifyId) {
        case kGraphType:
            add(GetLanguageText(1525, L"Graph: Attrition + Time"), 0);
            add(GetLanguageText(1559, L"Graph: Movement Rate"), 1);
            break;
        case kSituation:
            add(SituationText(0), 0);
            add(SituationText(1), 1);
            break;
        case kXTerrain:
        case kOthersTerrain: {
            // The codes are stored in m_nXTerrain or m_nOthersTerrain and go to the attrition
            // estimate as they are.
            const struct {
                int id;
                const wchar_t* text;
                int code;
            } items[] = {{772, L"City", 8},   {790, L"Arctic", 3},     {791, L"Desert", 4}, {792, L"Grass", 5},
                         {793, L"Forest", 6}, {1089, L"Mountains", 9}, {2332, L"Swamp", 11}};
            for (const auto& item : items) add(GetLanguageText(item.id, item.text), item.code);
            break;
        }
        case kGraphPoints:
            // National units come from the world of the running game, so this mode is offered only
            // when there is one.
            if (g_pGameAppState)
                add(GetLanguageText(1536, L"[Graph Points]: National Units"), 0, CString(L"National Units"));
            add(GetLanguageText(1560, L"[Graph Points]: Technology Level..."), 2);
            add(GetLanguageText(1561, L"[Graph Points]: Same Technology Level"), 3, CString(L"Technology Research 300"));
            add(GetLanguageText(1562, L"[Graph Points]: Unit Category..."), 4, CString(L"Unit Category -"));
            break;
        case kCategory:
            width = 410;
            // Categories have no number, so they share value 0 and are told apart by the name
            // passed as key.
            if (const CUnitset* unitset = CurrentUnitset())
                for (const auto& category : unitset->GetUnitCategories())
                    add(category->m_strName, 0, category->m_strName);
            break;
        case kNationalPlayer:
            width = 410;
            // The player's number is the value; BuildOptions and CollectGraphPoints use it to look
            // the player up.
            if (const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr)
                for (const auto& player : settings->m_Players) add(player->GetName(), player->m_iNumber);
            break;
        default: break;
    }
    popup->ShowAt(r.left - 3, r.top - 4, width, this, static_cast<int>(notifyId));
}

// Reads the choice from the popup's static members and stores it in the setting that notifyId
// stands for. An unknown id returns before BuildOptions, so nothing is rebuilt.
LRESULT CUnitsetAnalysisDialog::OnPopupItemChosen(WPARAM notifyId) {
    const int value = CGeneralPopup3::m_nChosenValue;
    switch (notifyId) {
        case kGraphType:
            m_nGraphType = value;
            m_btnGraphType.SetWindowText(value == 1 ? GetLanguageText(1559, L"Graph: Movement Rate")
                                                    : GetLanguageText(1525, L"Graph: Attrition + Time"));
            m_btnGraphType.Invalidate();
            break;
        case kSituation:
            // Must be stored before UpdateSituationTexts, which reads it to choose the sentences.
            m_nSituation = value;
            UpdateSituationTexts();
            break;
        case kGraphPoints: m_nGraphPoints = value; break;
        // The category is taken from the text, as its value is 0 for any entry.
        case kCategory: m_strCategory = CGeneralPopup3::m_strChosenExtra; break;
        case kNationalPlayer: m_nNationalPlayer = value; break;
        case kXTerrain: m_nXTerrain = value; break;
        case kOthersTerrain: m_nOthersTerrain = value; break;
        default: return 1;
    }
    BuildOptions();
    return 1;
}

// An empty name leaves the current Unit X in place. Otherwise both updates are needed:
// BuildOptions for the buttons and results, UpdateSituationTexts for the sentences with the unit's
// name. The template stays owned by the unitset.
void CUnitsetAnalysisDialog::OnChooseUnitX() {
    const CUnitset* unitset = CurrentUnitset();
    if (!unitset) return;
    const CString name = ChooseUnitTemplateName(*unitset, this);
    if (name.IsEmpty()) return;
    m_pUnitX = unitset->FindUnitTemplate(name);
    BuildOptions();
    UpdateSituationTexts();
}

// Like the other toggles, flips the flag between 0 and 1 and rebuilds, which swaps the check mark
// picture and recalculates.
void CUnitsetAnalysisDialog::OnToggleUnitXEntrenched() {
    m_bXEntrenched = !m_bXEntrenched;
    BuildOptions();
}

void CUnitsetAnalysisDialog::OnToggleUnitXLandedOrDocked() {
    m_bXLandedOrDocked = !m_bXLandedOrDocked;
    BuildOptions();
}

void CUnitsetAnalysisDialog::OnToggleOthersEntrenched() {
    m_bOthersEntrenched = !m_bOthersEntrenched;
    BuildOptions();
}

void CUnitsetAnalysisDialog::OnToggleOthersLandedOrDocked() {
    m_bOthersLandedOrDocked = !m_bOthersLandedOrDocked;
    BuildOptions();
}

// Sets the mode rather than toggling it, so clicking the marked option again keeps it. Mode 0
// makes Recalculate pass true as the range argument of CalculateAttrition.
void CUnitsetAnalysisDialog::OnHandleRangedFirst() {
    m_nCombatRangeMode = 0;
    BuildOptions();
}

void CUnitsetAnalysisDialog::OnBothWithinRange() {
    m_nCombatRangeMode = 1;
    BuildOptions();
}

void CUnitsetAnalysisDialog::OnTechLevel() {
    CGenericDialog dialog(nullptr);
    dialog.m_strTitle = GetLanguageText(1563, L"Tech Level");
    dialog.m_strPrompt = GetLanguageText(1564, L"Tech Level:");
    dialog.m_strText = L"0";
    if (dialog.DoModal() != IDOK || dialog.m_strText.IsEmpty()) return;
    // Text that is not a number gives 0 and a fraction is cut off, 12.7 becoming 12. The limits
    // apply before the cast because converting a double beyond the range of int is undefined; 5e9
    // becomes 2000000000.
    const double level = std::wcstod(dialog.m_strText.GetString(), nullptr);
    m_nTechLevel = level > 2e9 ? 2000000000 : level < -2e9 ? -2000000000 : static_cast<int>(level);
    BuildOptions();
}

// Finds the hovered row by control id and highlights the chart point of the same name. Titles, the
// dividing line and the rows without combat are passed over, since Recalculate gives them no
// m_strName.
void CUnitsetAnalysisDialog::OnButtonHover(CBCButton* button) {
    if (!button) return;
    for (const auto& row : m_RightWidgets)
        if (row.get() != nullptr && row->GetDlgCtrlID() == button->GetDlgCtrlID() && !row->m_strName.IsEmpty()) {
            m_wndChart.HighlightPoint(row->m_strName);
            return;
        }
}

// Kinds other than 1 and 2, such as 0 for equal speed, get the black point.
CMaskedBitmap& CUnitsetAnalysisDialog::PointPicture(int kind) {
    return kind == 1 ? m_bmpGreen : kind == 2 ? m_bmpRed : m_bmpBlack;
}
