/*
 * Lets the user line up attackers against defenders, runs the sandbox calculations and shows
 * average damage and losses. The participants are the central state: each change to them is
 * followed by RefreshSide, which rebuilds that side's rows and totals from scratch.
 * m_bResultsShown picks what a row shows, the unit's set-up or its averages from m_Results. Result
 * records and row buttons hold plain pointers to participants, so records are erased before their
 * participant is freed, and rows are rebuilt afterwards. Unit names, the city flag and the
 * calculation count live in globals, from which OnInitDialog rebuilds the set-up.
 */
#include "ui/rules/UnitCombatSandboxDialog.h"

#include <algorithm>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "objects/CombatResolver.h"
#include "rules/UnitPicture.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "ui/rules/UnitChooser.h"
#include "ui/rules/UnitCombatSandboxUnitDialog.h"

namespace {

constexpr COLORREF kUnitCombatSandboxDialogWhite = RGB(255, 255, 255);
// The three colour bytes are equal (220 each), so the blue-green-red order of a COLORREF makes no
// difference here.
constexpr COLORREF kLineColour = 0xDCDCDC;
// Two columns of this width sit side by side in the panel: attackers at x 0 to 245, defenders at
// 245 to 490.
constexpr int kRowWidth = 245;
constexpr int kTextX = 60;

// The six totals, in the order of their row labels.
enum Total { kProduction, kIron, kPopulation, kRefugees, kInProduction, kBuildings };
// Permanent production and iron losses ride behind the six.
constexpr int kPermanentProduction = 6, kPermanentIron = 7, kTotalCount = 8;

void MakeWhiteButton(CBCButton& button, const CString& text, const CRect& rect, CWnd* parent, UINT id) {
    button.Create(text, WS_CHILD | WS_VISIBLE, rect, parent, id);
    button.m_crBackground = kUnitCombatSandboxDialogWhite;
}

void MakeLine(CBCStatic2& line, const CRect& rect, CWnd* parent) {
    line.CreateStatic(L"", WS_CHILD | WS_VISIBLE, rect, parent);
    line.m_crBackground = kLineColour;
}

void MakeDialogButton(CBCButton& button, const CString& text, const CRect& rect, CWnd* parent, UINT id,
                      CMaskedBitmap& picture) {
    button.Create(text, WS_CHILD | WS_VISIBLE, rect, parent, id);
    button.AddImage(&picture, 0, 0, kMagenta, FALSE);
    button.m_crBackground = g_crButtonFace;
    button.m_nAlignment = 6;
}

// Shared by the button caption and the popup items, so a chosen item reads the same on the button.
CString CalculationsText(int count) {
    return FormatString(GetLanguageText(1458, L"Calculations: %d").GetString(), count);
}

}  // namespace

// Maps a terrain number to its row text. 1 and 2 share the water text, and a number without a
// case, such as 7, gives an empty string. unitDialog changes only the wording for 10.
CString SandboxTerrainText(int terrain, bool unitDialog) {
    switch (terrain) {
        case 0: return GetLanguageText(1479, L"Terrain: Unknown");
        case 1:
        case 2: return GetLanguageText(1480, L"Terrain: Water");
        case 3: return GetLanguageText(1481, L"Terrain: Arctic");
        case 4: return GetLanguageText(1482, L"Terrain: Desert");
        case 5: return GetLanguageText(1483, L"Terrain: Plains");
        case 6: return GetLanguageText(1484, L"Terrain: Forest");
        case 8: return GetLanguageText(1485, L"Terrain: City");
        case 9: return GetLanguageText(1486, L"Terrain: Mountains");
        case 10:
            return unitDialog ? GetLanguageText(1507, L"Terrain: In The Air")
                              : GetLanguageText(1487, L"Terrain: In the air");
        case 11: return GetLanguageText(2432, L"Terrain: Swamp");
        default: return CString();
    }
}

CUnitCombatSandboxDialog::CUnitCombatSandboxDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// Rows, totals labels and retired buttons are destroyed while the windows they sit in still exist;
// the dialog's own window goes after them.
CUnitCombatSandboxDialog::~CUnitCombatSandboxDialog() {
    for (auto& rows : m_RowButtons) rows.clear();
    for (auto& labels : m_TotalsLabels) labels.clear();
    m_Retired.Free();
    if (m_hWnd) DestroyWindow();
}

// Null while there is no common state; OnInitDialog and AddUnit test for that before they look up
// a template.
CUnitset* CUnitCombatSandboxDialog::GetUnitset() const { return g_pCommonState ? g_pCommonState->GetUnitset() : nullptr; }

BOOL CUnitCombatSandboxDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString caption = GetLanguageText(1208, L"Unit Combat Simulator");
    SetCaption(caption);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 400;
    m_nMinHeight = 250;
    SetWindowPos(nullptr, 0, 0, 550, 600, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndFrame.Create(CRect(25, 45, W - 50, H - 100), this);

    MakeWhiteButton(m_btnAddAttacker, GetLanguageText(1457, L"Add Attacker"), CRect(20, 4, 100, 29), &m_wndFrame,
                    kAddAttacker);
    MakeWhiteButton(m_btnCalculations, CalculationsText(g_nSandboxCalculations), CRect(100, 4, 200, 29), &m_wndFrame,
                    kCalculations);
    MakeWhiteButton(m_btnAddDefender, GetLanguageText(1459, L"Add Defender"), CRect(340, 4, 420, 29), &m_wndFrame,
                    kAddDefender);
    MakeWhiteButton(m_btnAddLocation, GetLanguageText(1460, L"Add Location"), CRect(420, 4, 490, 29), &m_wndFrame,
                    kAddLocation);
    MakeLine(m_lineTop, CRect(2, 29, W - 50, 30), &m_wndFrame);
    m_wndPanel.Create(CRect(2, 30, W - 53, H - 290), &m_wndFrame);
    MakeLine(m_lineResults, CRect(2, H - 260, W - 50, H - 259), &m_wndFrame);
    m_lblResults.CreateStatic(GetLanguageText(1461, L"Results: (none)"), WS_CHILD | WS_VISIBLE,
                              CRect(8, H - 259, 495, H - 207), &m_wndFrame);
    m_lblResults.m_crBackground = kUnitCombatSandboxDialogWhite;
    m_lblResults.m_nCaptionX = 5;
    m_lblResults.m_nCaptionY = 5;
    MakeLine(m_lineTotals, CRect(2, H - 205, W - 50, H - 204), &m_wndFrame);
    // The order must match the Total enum and the texts array in ShowTotals, because the three are
    // tied together only by index.
    const std::pair<int, const wchar_t*> rowTexts[6] = {
        {1462, L"Production Loss"}, {1463, L"Iron Loss"}, {1464, L"Population Loss"},
        {2175, L"Refugees"}, {1465, L"City In-Production Loss"}, {1466, L"Buildings Destroyed"}};
    for (int i = 0; i < 6; ++i) {
        const int top = H - 201 + 16 * i;
        // Kept so that ShowTotals can put its numbers level with these captions. With a client
        // height of 600 the rows start at 399, 415 and so on down to 479.
        g_nSandboxTotalsRowY[i] = top;
        CBCStatic2& label = m_lblTotalsRows[i];
        label.CreateStatic(GetLanguageText(rowTexts[i].first, rowTexts[i].second), WS_CHILD | WS_VISIBLE,
                           CRect(185, top, 315, top + 18), &m_wndFrame);
        label.m_crBackground = kUnitCombatSandboxDialogWhite;
        label.m_nAlignment = 6;
    }

    // The pictures are loaded before their first use: the blanks by the three buttons below, the
    // city picture by the RefreshSide calls at the end.
    m_bmpBlank90.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank90.bmp", kMagenta, FALSE);
    m_bmpBlank110.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank110.bmp", kMagenta, FALSE);
    m_bmpCity.LoadImageFile(L"Data\\Images\\City-Med-2-Gray.bmp", kMagenta, FALSE);
    MakeDialogButton(m_btnResetAll, GetLanguageText(1467, L"Reset All"), CRect(W - 455, H - 45, W - 365, H - 17), this,
                     kResetAll, m_bmpBlank90);
    MakeDialogButton(m_btnResetResults, GetLanguageText(1468, L"Reset Results"),
                     CRect(W - 355, H - 45, W - 245, H - 17), this, kResetResults, m_bmpBlank110);
    MakeDialogButton(m_btnCalculate, GetLanguageText(1469, L"Calculate 1 Turn"),
                     CRect(W - 235, H - 45, W - 125, H - 17), this, kCalculate, m_bmpBlank110);
    AddCloseButton();

    // Only the names outlive a dialog: the units come back in default states.
    const CUnitset* unitset = GetUnitset();
    // Index 0 is the attackers and 1 the defenders throughout the dialog, while MakeSandboxUnit
    // counts sides from 1, hence side + 1.
    std::vector<CString>* names[2] = {&g_SandboxAttackerNames, &g_SandboxDefenderNames};
    // Without a unit set the loop is skipped altogether, so the remembered names stay as they are
    // instead of being replaced by an empty list.
    for (int side = 0; side < 2 && unitset; ++side) {
        std::vector<CString> kept;
        for (const CString& name : *names[side]) {
            const CUnitTemplate* unitTemplate = unitset->FindUnitTemplate(name);
            // A name that the current unit set does not know is left out of kept too, so it also
            // disappears from the global list.
            if (!unitTemplate) continue;
            kept.push_back(name);
            m_Participants[side].push_back(MakeSandboxUnit(*unitTemplate, side + 1));
        }
        *names[side] = std::move(kept);
    }
    if (g_bSandboxDefenderCity && unitset) m_Participants[1].push_back(MakeSandboxCity(unitset));
    RefreshSide(0);
    RefreshSide(1);
    return TRUE;
}

BOOL CUnitCombatSandboxDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kAddAttacker: OnAddAttacker(); return TRUE;
        case kAddDefender: OnAddDefender(); return TRUE;
        case kAddLocation: OnAddLocation(); return TRUE;
        case kCalculations: OnChooseCalculations(); return TRUE;
        case kResetAll: OnResetAll(); return TRUE;
        case kResetResults: OnResetResults(); return TRUE;
        case kCalculate: OnCalculateOneTurn(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

// Popup choices and the freeing of retired row buttons both arrive as messages and are finished
// here; everything else goes to the base class.
LRESULT CUnitCombatSandboxDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupItemChosen(wParam);
    if (message == WM_FREE_RETIRED_WINDOWS) {
        m_Retired.Free();
        return 0;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// Adds one unit to a side and remembers its name, so that the next dialog can bring it back. The
// limit counts participants, so a city uses up one of the defenders' places. With no unit set, an
// empty name or an unknown one, nothing changes.
void CUnitCombatSandboxDialog::AddUnit(int side) {
    if (static_cast<int>(m_Participants[side].size()) >= kMaxPerSide) return;
    const CUnitset* unitset = GetUnitset();
    if (!unitset) return;
    const CString name = ChooseUnitTemplateName(*unitset, this);
    const CUnitTemplate* unitTemplate = name.IsEmpty() ? nullptr : unitset->FindUnitTemplate(name);
    if (!unitTemplate) return;
    (side == 0 ? g_SandboxAttackerNames : g_SandboxDefenderNames).push_back(name);
    m_Participants[side].push_back(MakeSandboxUnit(*unitTemplate, side + 1));
    RefreshSide(side);
}

// Only shows the choice; the set-up changes later, when OnPopupItemChosen receives kLocationPopup.
// The untranslated extra text "City" is what the handler compares, so the visible label can be in
// any language.
void CUnitCombatSandboxDialog::OnAddLocation() {
    CRect r;
    m_btnAddLocation.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 10;
    popup->AddItem(CString(), GetLanguageText(1497, L"None"), 0, 0, CString());
    popup->AddItem(CString(), GetLanguageText(772, L"City"), 1, 0, CString(L"City"));
    popup->ShowAt(r.left + 16, r.top - 4, 200, this, kLocationPopup);
}

// Sets the global flag as well as adding the participant, because a city has no entry in the name
// lists and the flag is what restores it.
void CUnitCombatSandboxDialog::AddCity() {
    g_bSandboxDefenderCity = true;
    m_Participants[1].push_back(MakeSandboxCity(GetUnitset()));
    RefreshSide(1);
}

void CUnitCombatSandboxDialog::OnChooseCalculations() {
    CRect r;
    m_btnCalculations.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 10;
    // The item's value is the count itself, which OnPopupItemChosen copies straight into
    // g_nSandboxCalculations.
    for (int count : {100, 400, 1000, 4000}) popup->AddItem(CString(), CalculationsText(count), count, 0, CString());
    popup->ShowAt(r.left + 16, r.top - 4, 200, this, kCalculations);
}

// Acts on the popup's static chosen value or extra text, with notifyId telling which popup was
// used. kCalculations serves both as the button's command and as its popup's id.
LRESULT CUnitCombatSandboxDialog::OnPopupItemChosen(WPARAM notifyId) {
    if (notifyId == kLocationPopup) {
        // Either location choice first takes out the present city, and "City" then adds a new one.
        // Choosing "City" twice therefore leaves one city, not two.
        g_bSandboxDefenderCity = false;
        auto& defenders = m_Participants[1];
        // The index moves on only when nothing was erased, since an erase shifts the next defender
        // into slot i.
        for (size_t i = 0; i < defenders.size();) {
            if (defenders[i]->IsCity()) {
                // The records must go first: the test reads defenders[i], which the erase below
                // frees.
                m_Results.erase(std::remove_if(m_Results.begin(), m_Results.end(),
                                               [&](const auto& r) { return r->m_pParticipant == defenders[i].get(); }),
                                m_Results.end());
                defenders.erase(defenders.begin() + static_cast<std::ptrdiff_t>(i));
                RefreshSide(1);
            } else {
                ++i;
            }
        }
        if (CGeneralPopup3::m_strChosenExtra == L"City") AddCity();
    } else if (notifyId == kCalculations) {
        g_nSandboxCalculations = CGeneralPopup3::m_nChosenValue;
        m_btnCalculations.SetWindowText(CalculationsText(g_nSandboxCalculations));
        m_btnCalculations.Invalidate();
    }
    return 1;
}

// Finds the row by its control id and opens the unit dialog for the participant stored in it. The
// loops must end after the first match, because RefreshSide replaces the very list being walked.
void CUnitCombatSandboxDialog::OnButtonGroupClicked(UINT id) {
    for (int side = 0; side < 2; ++side) {
        for (const auto& row : m_RowButtons[side]) {
            if (row->GetDlgCtrlID() != static_cast<int>(id)) continue;
            auto* participant = reinterpret_cast<CPoiObjectCombatState*>(row->m_nUserData1);
            // A participant without a template opens no dialog. RemoveParticipant depends on this
            // test, as it reads the template's name.
            if (!participant || !participant->m_pTemplate) return;
            bool remove = false;
            {
                // The inner block ends the dialog, which holds a pointer to the participant,
                // before that participant may be freed; only the remove flag is carried out of it.
                CUnitCombatSandboxUnitDialog dialog(nullptr);
                dialog.m_pParticipant = participant;
                dialog.DoModal();
                remove = dialog.m_bRemove != 0;
            }
            if (remove) RemoveParticipant(side, participant);
            // The unit may have been changed or removed, so the old averages no longer fit. Both
            // sides go back to showing their set-up.
            m_bResultsShown = 0;
            RefreshSide(0);
            RefreshSide(1);
            return;
        }
    }
}

void CUnitCombatSandboxDialog::RemoveParticipant(int side, CPoiObjectCombatState* participant) {
    // The name is copied now because the participant is freed further down, before the name is
    // looked up.
    const CString name = participant->m_pTemplate->GetInternalName();
    // The result records key on the participant: none may outlive it.
    m_Results.erase(std::remove_if(m_Results.begin(), m_Results.end(),
                                   [&](const auto& r) { return r->m_pParticipant == participant; }),
                    m_Results.end());
    auto& list = m_Participants[side];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == participant; }),
               list.end());
    std::vector<CString>& names = side == 0 ? g_SandboxAttackerNames : g_SandboxDefenderNames;
    auto it = std::find(names.begin(), names.end(), name);
    // Only one entry goes, as two units of the same template have two equal names: removing one
    // unit from {A, A} must leave {A}. Which of them is erased makes no difference.
    if (it != names.end()) names.erase(it);
}

// Empties both sides and everything remembered about them, but keeps the chosen number of
// calculations. Records are cleared before the participants they point to.
void CUnitCombatSandboxDialog::OnResetAll() {
    g_bSandboxDefenderCity = false;
    g_SandboxAttackerNames.clear();
    g_SandboxDefenderNames.clear();
    m_Results.clear();
    m_Participants[0].clear();
    m_Participants[1].clear();
    m_bResultsShown = 0;
    RefreshSide(0);
    RefreshSide(1);
    m_lblResults.SetWindowText(GetLanguageText(1461, L"Results: (none)"));
    m_lblResults.Invalidate();
}

// Only hides the results. The records stay in m_Results, unread while the flag is 0, until the
// next run replaces them or their participant is removed.
void CUnitCombatSandboxDialog::OnResetResults() {
    m_bResultsShown = 0;
    RefreshSide(0);
    RefreshSide(1);
    m_lblResults.SetWindowText(GetLanguageText(1461, L"Results: (none)"));
    m_lblResults.Invalidate();
}

void CUnitCombatSandboxDialog::OnCalculateOneTurn() {
    // Returning before the flag is set leaves the rows as they are when one side is empty.
    if (m_Participants[0].empty() || m_Participants[1].empty()) return;
    CWorldDesc* world = g_pGameAppState ? g_pGameAppState->GetWorldDesc() : nullptr;
    RunSandboxCalculations(m_Participants[0], m_Participants[1], g_nSandboxCalculations, world, m_Results, m_Range);
    m_bResultsShown = 1;
    RefreshSide(0);
    RefreshSide(1);
}

CUnitCombatSandboxResult* CUnitCombatSandboxDialog::FindResult(const CPoiObjectCombatState* participant) const {
    return FindSandboxResult(m_Results, participant);
}

CUnitCombatSandboxResult* CUnitCombatSandboxDialog::FindOrCreateResult(CPoiObjectCombatState* participant) {
    return FindOrCreateSandboxResult(m_Results, participant);
}

// Builds a drawable copy of a template's picture once and caches it under the template's address.
// A missing picture or a failed bitmap is cached as null, so it is not tried again at each
// refresh. m_Pictures owns the bitmap; the caller gets a plain pointer that may be null.
CMaskedBitmap* CUnitCombatSandboxDialog::PictureOf(const CUnitTemplate& unitTemplate) {
    for (auto& [owner, picture] : m_Pictures)
        if (owner == &unitTemplate) return picture.get();
    const CUnitPicture* source = unitTemplate.GetBitmap();
    std::unique_ptr<CMaskedBitmap> picture;
    if (source && !source->IsEmpty()) {
        picture = std::make_unique<CMaskedBitmap>();
        if (picture->CreateCompatibleBitmap(nullptr, source->GetWidth(), source->GetHeight())) {
            for (int y = 0; y < source->GetHeight(); ++y)
                for (int x = 0; x < source->GetWidth(); ++x) picture->SetPixel(x, y, source->GetPixel(x, y));
        } else {
            picture.reset();
        }
    }
    m_Pictures.emplace_back(&unitTemplate, std::move(picture));
    return m_Pictures.back().second.get();
}

// Fills the city's row, adds its averages to totals when results are shown, and returns the height
// the row needs. Text lines are 15 apart, so four lines need 65 and five need 80.
int CUnitCombatSandboxDialog::FillCityRow(CBCButton& row, CPoiObjectCombatState& city, double totals[6]) {
    row.AddImage(&m_bmpCity, 0, 6, kMagenta, FALSE);
    if (!m_bResultsShown) {
        row.AddText(GetLanguageText(772, L"City"), kTextX, 5);
        row.AddText(FormatString(GetLanguageText(1470, L"Population: %1.1f").GetString(),
                                 static_cast<double>(city.m_fInitialPopulation)),
                    kTextX, 20);
        row.AddText(FormatString(GetLanguageText(1471, L"In-Production: %1.0f").GetString(),
                                 static_cast<double>(city.m_fInitialProduction)),
                    kTextX, 35);
        if (city.m_InitialBuildings.empty())
            row.AddText(GetLanguageText(1472, L"Buildings: (none)"), kTextX, 50);
        else
            row.AddText(FormatString(GetLanguageText(1473, L"Buildings: %d").GetString(),
                                     static_cast<int>(city.m_InitialBuildings.size())),
                        kTextX, 50);
        return 65;
    }
    const CUnitCombatSandboxResult* r = FindResult(&city);
    // A city added after the last run has no record yet. Its row then shows just the picture, and
    // the division by the count below is avoided.
    if (!r || r->m_nCount == 0) return 45;
    const double n = r->m_nCount;
    const double population = r->m_fPopulationSum / n, refugees = r->m_fRefugeesSum / n;
    const double production = r->m_fInProductionSum / n, buildings = r->m_nBuildingsSum / n;
    row.AddText(GetLanguageText(772, L"City"), kTextX, 5);
    row.AddText(FormatString(GetLanguageText(1474, L"Population Loss (Average): %1.2f").GetString(), population),
                kTextX, 20);
    row.AddText(FormatString(GetLanguageText(2174, L"Refugees (Average): %1.2f").GetString(), refugees), kTextX, 35);
    row.AddText(FormatString(GetLanguageText(1475, L"In-Production Loss (Average): %1.1f").GetString(), production),
                kTextX, 50);
    row.AddText(FormatString(GetLanguageText(1476, L"Buildings Destroyed (Average): %0.2f").GetString(), buildings),
                kTextX, 65);
    totals[kPopulation] += population;
    totals[kRefugees] += refugees;
    totals[kInProduction] += production;
    totals[kBuildings] += buildings;
    return 80;
}

// Fills a unit's row with its set-up or its damage spread and returns the height needed. Only the
// results branch adds to totals, which is how the side's losses build up row by row in
// RefreshSide.
int CUnitCombatSandboxDialog::FillUnitRow(CBCButton& row, CPoiObjectCombatState& unit, double totals[6]) {
    const CUnitTemplate& t = *unit.m_pTemplate;
    // Places the picture's own centre at (32, 24) in the row: with a centre of (20, 15) it is
    // drawn at offset (12, 9).
    if (CMaskedBitmap* picture = PictureOf(t))
        row.AddImage(picture, 32 - picture->GetCenterX(), 24 - picture->GetCenterY(), kMagenta, FALSE);
    row.AddText(t.GetExternalName(), kTextX, 5);
    int y = 20;
    if (!m_bResultsShown) {
        if (unit.m_bLandedOrDocked && (t.IsAirUnit() || t.IsWaterUnit())) {
            const float base = t.GetDefaultTerrainDefense();
            // The change is relative to the default terrain defence: a value of 1.0 against a base
            // of 2.0 gives -0.5, shown as -50%. A base of 0 shows no change instead of dividing by
            // it.
            const double v = base != 0.0f ? t.m_fDefenseLOD / base - 1.0 : 0.0;
            const CString text = t.IsAirUnit()
                                     ? GetLanguageText(1477, L"Terrain: Landed (%+1.0f%% Defense)")
                                     : GetLanguageText(1478, L"Terrain: Docked (%+1.0f%% Defense)");
            row.AddText(FormatString(text.GetString(), v * 100.0), kTextX, y);
        } else {
            CString text = SandboxTerrainText(unit.m_nTerrain);
            // The multiplier counts from 1, so 1.25 shows as +25% and exactly 1.0 adds no text.
            const double change = (t.GetDefenseMultiplier(unit.m_nTerrain) - 1.0) * 100.0;
            if (change != 0.0)
                text += FormatString(GetLanguageText(1488, L" (%+1.0f%% Defense)").GetString(), change);
            row.AddText(text, kTextX, y);
        }
        y += 15;
        // Unlike the terrain multiplier, this one is already the added part: 0.5 shows as +50%,
        // with no 1 taken off.
        if (unit.m_bEntrenched) {
            row.AddText(FormatString(GetLanguageText(1489, L"Entrenched (+%1.0f%%)").GetString(),
                                     static_cast<double>(t.GetEntrenchedMultiplier()) * 100.0),
                        kTextX, y);
            y += 15;
        }
        // A single terrain line ends at 35, which is raised to the minimum of 45; an entrenched
        // line as well makes it 50.
        return std::max(y, 45);
    }
    const CUnitCombatSandboxResult* r = FindResult(&unit);
    // A unit added while results are on show has no record until the next run: its row keeps
    // picture and name, and it adds nothing to the totals.
    if (!r || r->m_nCount == 0) return 45;
    const double n = r->m_nCount;
    double average = 0.0;
    // The upper bound is included, since damage can be anything from 0 to the histogram size. With
    // size 2 and counts {50, 25, 25} from 100 calculations, the lines show 50%, 25% and 25%, the
    // average is 0.25 + 0.50 = 0.75, and y ends at 80.
    for (int d = 0; d <= r->m_nHistogramSize; ++d) {
        CString line = FormatString(GetLanguageText(1490, L"  %1.0f%% %d HP Damage").GetString(),
                                    r->m_Histogram[static_cast<size_t>(d)] * 100.0 / n, d);
        if (d == unit.m_nInitialHitPoints) line += GetLanguageText(1491, L" (Dead)");
        row.AddText(line, kTextX, y);
        y += 15;
        average += d * r->m_Histogram[static_cast<size_t>(d)] / n;
    }
    row.AddText(FormatString(GetLanguageText(1492, L"  Average Damage: %0.2f").GetString(), average), kTextX, y);
    y += 15;
    // At least 1, so that a template with no hit points does not cause a division by zero.
    const double maxHp = std::max(t.m_iMaxHP, 1);
    // The share of calculations that ended in full damage. The index is capped at the histogram
    // size in case the template's maximum is larger.
    const double destroyed = r->m_Histogram[static_cast<size_t>(std::min(t.m_iMaxHP, r->m_nHistogramSize))] / n;
    // Damage costs its share of the price, and destruction the whole price. With cost 40, 2 hit
    // points, average damage 0.75 and a destroyed share of 0.25, the loss is 40 * 0.75 / 2 = 15,
    // of which 40 * 0.25 = 10 is permanent.
    totals[kProduction] += t.m_iProductionCost * average / maxHp;
    totals[kPermanentProduction] += t.m_iProductionCost * destroyed;
    totals[kIron] += t.m_fIronCost * average / maxHp;
    totals[kPermanentIron] += t.m_fIronCost * destroyed;
    return std::max(y, 45);
}

// Rebuilds one column of rows and, when results are shown, that side's totals. It must run after
// every change to the side's participants, because the old rows still hold pointers to them.
void CUnitCombatSandboxDialog::RefreshSide(int side) {
    if (!m_wndPanel.m_hWnd) return;
    const int xOffset = side == 0 ? 0 : kRowWidth;
    int id = side == 0 ? kAttackerRowIds : kDefenderRowIds;
    // The old buttons are retired, not destroyed on the spot, since this can run while a click on
    // one of them is still being handled. WM_FREE_RETIRED_WINDOWS frees them later.
    m_Retired.Retire(m_RowButtons[side], this);
    double totals[kTotalCount] = {};
    int y = 0;
    for (const auto& participant : m_Participants[side]) {
        auto row = std::make_unique<CBCButton>();
        row->Create(L"", WS_CHILD | WS_VISIBLE, CRect(xOffset, y, xOffset + kRowWidth, y + 45), &m_wndPanel, id++);
        row->m_crBackground = kUnitCombatSandboxDialogWhite;
        // The row does not own the participant; OnButtonGroupClicked reads this pointer back to
        // know whose dialog to open.
        row->m_nUserData1 = reinterpret_cast<intptr_t>(participant.get());
        int height = 45;
        if (participant->IsCity())
            height = FillCityRow(*row, *participant, totals);
        else if (participant->m_pTemplate)
            height = FillUnitRow(*row, *participant, totals);
        // The height is known only after the row has been filled, so the row starts at 45 and is
        // resized before the next one is placed under it.
        row->SetHeight(height);
        m_RowButtons[side].push_back(std::move(row));
        y += height;
    }
    m_nColumnHeight[side] = y;
    // Both columns scroll together, so the content is as high as the taller one, including the
    // side not rebuilt now.
    m_wndPanel.SetContentSize(100, std::max(m_nColumnHeight[0], m_nColumnHeight[1]));
    m_TotalsLabels[side].clear();
    if (m_bResultsShown) {
        // The summary covers both sides, so it is written with the attackers only and not a second
        // time for the defenders.
        if (side == 0) ShowSummary();
        ShowTotals(side, totals);
    }
}

void CUnitCombatSandboxDialog::ShowSummary() {
    CString text = FormatString(GetLanguageText(1493, L"These are the average results from %d calculations.").GetString(),
                                g_nSandboxCalculations);
    // Both range notes can appear together, since each flag speaks of some units of a side and not
    // of all.
    if (m_Range.m_bAttackersOutrange)
        text += GetLanguageText(
            1494, L"  Some attackers have a longer attack range than defenders.  This means they get free attacks.");
    if (m_Range.m_bDefendersOutrange)
        text += GetLanguageText(1495, L"  Some defenders have a longer attack range than attackers.  This means they "
                                      L"get free attacks before the attacker can hit them.");
    m_lblResults.SetWindowText(WordWrapText(text, 475, g_DefaultFont));
    m_lblResults.Invalidate();
}

// Writes one side's six numbers beside the row captions. Attackers' labels span x 50 to 170 and
// defenders' 330 to 450, leaving the captions at 185 to 315 between them. The two permanent losses
// get no row of their own but stand in brackets after production and iron.
void CUnitCombatSandboxDialog::ShowTotals(int side, const double totals[]) {
    const int x = side == 0 ? 0 : 280;
    // Used with two floating-point values each time, so a translation has to keep both
    // placeholders in this order.
    const CString loss = GetLanguageText(1496, L"%1.0f (%1.0f Permanent)");
    const CString texts[6] = {FormatString(loss.GetString(), totals[kProduction], totals[kPermanentProduction]),
                              FormatString(loss.GetString(), totals[kIron], totals[kPermanentIron]),
                              FormatString(L"%1.2f", totals[kPopulation]),
                              FormatString(L"%1.2f", totals[kRefugees]),
                              FormatString(L"%1.1f", totals[kInProduction]),
                              FormatString(L"%1.2f", totals[kBuildings])};
    for (int i = 0; i < 6; ++i) {
        auto label = std::make_unique<CBCStatic2>();
        const int top = g_nSandboxTotalsRowY[i];
        label->CreateStatic(texts[i], WS_CHILD | WS_VISIBLE, CRect(x + 50, top, x + 170, top + 18), &m_wndFrame);
        label->m_crBackground = kUnitCombatSandboxDialogWhite;
        label->m_nAlignment = 6;
        m_TotalsLabels[side].push_back(std::move(label));
    }
}
