/*
 * Lays out the panel from one table, kButtons, whose rows pair by index with m_Buttons; creation,
 * showing and lookup by id walk that table. Clicks arrive in OnChildCommand, which opens a dialog,
 * changes the kind or the tool, or shows the View As popup, whose answer comes back later through
 * WindowProc. The kind is held both in the world's settings and in m_nKindMode, and OnShow brings
 * the second into line with the first. Refresh reads the viewed player, tool and counts anew, so
 * state is changed first and Refresh called after.
 */
#include "editors/map/MapEditorPlayerTools.h"

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "editors/map/ForeignRelationsDialog2.h"
#include "editors/map/MapEditorClippingDialog.h"
#include "editors/map/MapEditorMapSettings.h"
#include "editors/map/MapEditorPlayerLimitations.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "editors/map/MapEditorTeamsDialog.h"
#include "editors/map/ScenarioPopupDialogs.h"
#include "editors/map/StartingResourcesDialog.h"
#include "editors/map/TechnologyComparisonDialog.h"
#include "mapview/GLMapWindow2.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilder.h"

using namespace qel::editor;

struct CMapEditorPlayerTools::SButtonLayout {
    UINT id;
    CRect rect;
    int textId;
    const wchar_t* english;
    bool wide;      // on the 120-pixel button picture
    bool scenario;  // shown for a scenario only
    bool discovered;  // shown while a player is viewed
};

// The 16 rows match the 16 elements of m_Buttons, so a new row needs a larger array too. The order
// counts: Button falls back on the first row, and Refresh takes the last row's window as the sign
// that the whole panel exists. A textId of 0 means the english text is used without a language
// lookup.
const CMapEditorPlayerTools::SButtonLayout CMapEditorPlayerTools::kButtons[] = {
    {kMapRadio, CRect(6, 5, 56, 25), 862, L"Map", false, false, false},
    {kScenarioRadio, CRect(56, 5, 127, 25), 863, L"Scenario", false, false, false},
    {kMapDetails, CRect(6, 33, 127, 59), 864, L"Map Details/Players", true, false, false},
    {kClipMap, CRect(6, 63, 127, 89), 2249, L"Clip Map", true, false, false},
    {kPopups, CRect(6, 98, 127, 124), 2416, L"Popup Windows", true, true, false},
    {kRelations, CRect(6, 128, 127, 154), 251, L"Foreign Relations", true, true, false},
    {kTeams, CRect(6, 158, 127, 184), 257, L"Teams", true, true, false},
    {kRestrictions, CRect(6, 188, 127, 214), 857, L"Player Restrictions", true, true, false},
    {kFreeTechnology, CRect(6, 218, 127, 244), 865, L"Free Technology: -", true, true, false},
    {kStartingResources, CRect(6, 248, 127, 274), 866, L"Starting Resources", true, true, false},
    {kCreateMilitia, CRect(6, 278, 127, 304), 867, L"Create Militia in Cities", true, true, false},
    {kViewAs, CRect(6, 318, 156, 338), 870, L"View As: Omniscient", false, true, false},
    {kMarkDiscovered, CRect(86, 345, 102, 361), 0, L"+", false, false, true},
    {kClearDiscovered, CRect(106, 345, 122, 361), 0, L"-", false, false, true},
    {kAddAll, CRect(6, 368, 76, 393), 2240, L"Add All", false, false, true},
    {kRemoveAll, CRect(76, 368, 146, 393), 2241, L"Remove All", false, false, true},
};

CMapEditorPlayerTools::CMapEditorPlayerTools() = default;

// The window goes while the buttons and pictures are still alive; members are destroyed after this
// body, and a base destructor would run later still.
CMapEditorPlayerTools::~CMapEditorPlayerTools() {
    if (m_hWnd) DestroyWindow();
}

// An id that is in no row gives the Map radio rather than a failure, so a mistyped id would change
// that button.
CBCButton& CMapEditorPlayerTools::Button(UINT id) {
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (kButtons[i].id == id) return m_Buttons[i];
    return m_Buttons[0];
}

// Null for no world and for a world that is not a server world. Viewing as a player and the
// discovered area depend on it, so callers test the result before use.
CWorldDescServer* CMapEditorPlayerTools::ServerWorld() const {
    return m_pWorld && m_pWorld->IsServerWorld() ? dynamic_cast<CWorldDescServer*>(m_pWorld) : nullptr;
}

BOOL CMapEditorPlayerTools::OnCreated() {
    m_bmpWide.LoadImageFile(L"Data\\Skins\\Default\\Button-White-120.png", kEditorWhite, FALSE);
    // The skin's check pictures stand in for the radio pictures.
    m_bmpRadioOn.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpRadioOff.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const SButtonLayout& layout = kButtons[i];
        CBCButton& button = m_Buttons[i];
        const CString caption = layout.textId ? GetLanguageText(layout.textId, layout.english) : CString(layout.english);
        CreateEditorButton(button, caption, layout.rect, this, layout.id);
        if (layout.wide) {
            button.AddImage(&m_bmpWide, 0, 0, kMagenta, FALSE);
            button.SetTextOffsetX(7);
        } else if (layout.id == kMapRadio || layout.id == kScenarioRadio) {
            button.SetTextOffsetX(17);
        } else if (layout.id == kMarkDiscovered || layout.id == kClearDiscovered) {
            button.m_nAlignment = 6;
        }
    }
    m_lblDiscovered.CreateStatic(GetLanguageText(869, L"Discovered:"), WS_CHILD, CRect(6, 343, 86, 363), this);
    m_lblDiscovered.m_crBackground = kEditorWhite;
    SetContentSize(100, 100);
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    // Any kind but 2, and a missing world or settings, opens the panel as a map.
    m_nKindMode = settings && settings->m_iMapKind == 2 ? 2 : 1;
    UpdateKindButtons();
    Refresh();
    return TRUE;
}

void CMapEditorPlayerTools::OnKindRadio(int kind) {
    auto* settings = m_pWorld ? const_cast<CWorldBuildDesc*>(m_pWorld->GetSettings()) : nullptr;
    if (!settings) return;
    // Ignored only when settings and panel both hold the kind already. If the settings say 2 while
    // the panel still shows 1, a click on Scenario goes through and redraws the panel.
    if (settings->m_iMapKind == kind && m_nKindMode == kind) return;
    m_nKindMode = kind;
    settings->m_iMapKind = kind;
    // The editor screen hears of the change before the panel redraws itself, and the host callback
    // comes last, when the settings and buttons have been switched.
    if (m_pEditor) m_pEditor->SetScenarioMode(kind == 2);
    UpdateKindButtons();
    if (m_OnKindChanged) m_OnKindChanged(kind);
}

// Shows the panel for m_nKindMode without touching the settings, so the caller sets the mode
// first. For a scenario it ends in Refresh, which decides about the discovered-area controls from
// the viewed player.
void CMapEditorPlayerTools::UpdateKindButtons() {
    CBCButton& map = Button(kMapRadio);
    CBCButton& scenario = Button(kScenarioRadio);
    map.ClearImages();
    scenario.ClearImages();
    map.AddImage(m_nKindMode == 1 ? &m_bmpRadioOn : &m_bmpRadioOff, 3, 5, kMagenta, FALSE);
    scenario.AddImage(m_nKindMode == 2 ? &m_bmpRadioOn : &m_bmpRadioOff, 3, 5, kMagenta, FALSE);
    map.Invalidate();
    scenario.Invalidate();
    Button(kMapDetails).ShowWindow(SW_SHOW);
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (kButtons[i].scenario) m_Buttons[i].ShowWindow(m_nKindMode == 2 ? SW_SHOW : SW_HIDE);
    // The discovered-area controls belong to the scenario's View As.
    if (m_nKindMode != 2) ShowDiscoveredControls(false);
    else Refresh();
}

// Picks up a kind that was changed in the settings while another panel was in front. Values other
// than 1 and 2 are ignored and leave the mode as it was.
void CMapEditorPlayerTools::OnShow() {
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    if (settings && (settings->m_iMapKind == 1 || settings->m_iMapKind == 2) && settings->m_iMapKind != m_nKindMode) {
        m_nKindMode = settings->m_iMapKind;
        UpdateKindButtons();
    }
    Refresh();
}

// Leaving the panel ends the view as one player and returns to 0, the omniscient view. When that
// is already in force, nothing is redrawn.
void CMapEditorPlayerTools::OnHide() {
    CWorldDescServer* server = ServerWorld();
    if (!server || GetViewedPlayer(*server) <= 0) return;
    SetViewedPlayer(*server, 0);
    RebuildVisibility();
    Refresh();
}

void CMapEditorPlayerTools::ShowDiscoveredControls(bool show) {
    const int cmd = show ? SW_SHOW : SW_HIDE;
    m_lblDiscovered.ShowWindow(cmd);
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (kButtons[i].discovered) m_Buttons[i].ShowWindow(cmd);
}

void CMapEditorPlayerTools::Refresh() {
    CGeneralSubWindow::Refresh();
    // The sub-window may refresh while it is being made, before the controls.
    if (!m_hWnd || !m_Buttons[std::size(kButtons) - 1].m_hWnd) return;
    CWorldDescServer* server = ServerWorld();
    const int viewed = server ? GetViewedPlayer(*server) : 0;
    CBCButton& viewAs = Button(kViewAs);
    if (viewed == 0) {
        viewAs.SetWindowText(GetLanguageText(870, L"View As: Omniscient"));
        ShowDiscoveredControls(false);
        Invalidate();
    } else if (CPlayer* player = EditedPlayer(viewed)) {
        viewAs.SetWindowText(FormatString(GetLanguageText(872, L"View As: %s"), player->GetFlagDisplayName().GetString()));
        // Switching to a map leaves the viewed player set, so the kind is tested here too, or the
        // controls would come back in map mode.
        ShowDiscoveredControls(m_nKindMode == 2);
    }
    // The lit button follows m_pEditor even if m_OnToolMode does the switching. Without an editor
    // the mode is 0, which matches neither 20 nor 21, and both stay white.
    const int mode = m_pEditor ? m_pEditor->GetToolMode() : 0;
    CBCButton& mark = Button(kMarkDiscovered);
    CBCButton& clear = Button(kClearDiscovered);
    // Another tool chosen since (a tool-set switch ends it) shows neither on.
    mark.m_crBackground = mode == kMarkToolMode ? RGB(210, 210, 210) : kEditorWhite;
    clear.m_crBackground = mode == kClearToolMode ? RGB(210, 210, 210) : kEditorWhite;
    mark.Invalidate();
    clear.Invalidate();
    const int techs = server ? CountScenarioTechnologies(*server) : 0;
    Button(kFreeTechnology).SetWindowText(FormatString(GetLanguageText(873, L"Free Technology: %d"), techs));
    const int teams = m_pWorld ? m_pWorld->GetRelations().GetFormedTeamCount() : 0;
    Button(kTeams).SetWindowText(FormatString(GetLanguageText(874, L"Teams: %d"), teams));
    viewAs.Invalidate();
}

void CMapEditorPlayerTools::SetToolMode(int mode) {
    if (m_OnToolMode) m_OnToolMode(mode);
    else if (m_pEditor) m_pEditor->SetToolMode(mode);
}

// Only raises the two requests and marks the window for repainting; no visibility is computed in
// this call.
void CMapEditorPlayerTools::RebuildVisibility() {
    if (!m_pMapWindow) return;
    m_pMapWindow->m_bVisibilityRecomputeRequest = true;
    m_pMapWindow->m_bVisibilityRefreshRequest = true;
    m_pMapWindow->Invalidate();
}

// Works on the record of the viewed player alone, and does nothing in the omniscient view or when
// the server has no record for him.
void CMapEditorPlayerTools::FillDiscoveredArea(bool discovered) {
    CWorldDescServer* server = ServerWorld();
    if (!server || GetViewedPlayer(*server) <= 0) return;
    if (CPlayerDiscoveredMap* record = server->GetPlayerDiscoveredMap(GetViewedPlayer(*server))) {
        record->m_Map.Fill(discovered);
        RefreshViewedArea(*server);
        RebuildVisibility();
    }
}

void CMapEditorPlayerTools::OnMapDetails() {
    if (m_OnMapSettings) {
        m_OnMapSettings();
    } else if (m_pWorld) {
        CMapEditorMapSettingsSteps steps(m_pEditor, m_pMapWindow, this);
        RunMapSettings(*m_pWorld, steps);
    }
    Refresh();
}

void CMapEditorPlayerTools::OnClipMap() {
    CMapEditorMapClippingDialog dialog(nullptr);
    // m_pWorld stays the same pointer across the clip, so the map window is given it again and
    // told to redraw in full.
    if (dialog.DoModal() == IDOK && m_pMapWindow && m_pWorld) {
        m_pMapWindow->SetWorld(m_pWorld);
        m_pMapWindow->m_bFullRedrawRequest = true;
        m_pMapWindow->Invalidate();
    }
}

void CMapEditorPlayerTools::OnCreateMilitia() {
    if (!m_pWorld || !g_pCommonState || !g_pCommonState->GetUnitset()) return;
    CWorldBuilder builder;
    builder.SetWorld(m_pWorld);
    builder.SetUnitset(g_pCommonState->GetUnitset());
    // Held until the function returns, so other holders of this mutex cannot change the world
    // while the militia is added.
    std::lock_guard<qel::RecursiveMutex> lock(m_pWorld->GetMutex());
    builder.AddMilitiaToNeutralCities();
}

// Item values are what SetViewedPlayer will get: 0 for omniscient, otherwise the player's
// m_iNumber. The answer arrives as a WM_POPUP_CHOSEN message carrying kViewAs, which OnPopupNotify
// handles.
void CMapEditorPlayerTools::OnViewAsButton() {
    CRect r;
    Button(kViewAs).GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nTextMargin = 4;
    popup->AddItem(CString(), GetLanguageText(870, L"View As: Omniscient"), 0, 0, CString());
    if (const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr)
        for (const auto& player : settings->m_Players)
            popup->AddItem(CString(),
                           GetLanguageText(871, L"View As:") + L" " + player->GetFlagDisplayName(),
                           player->m_iNumber, 0, CString());
    popup->ShowAt(r.left + 33, r.top - 4, 200, this, static_cast<int>(kViewAs));
}

// The chosen value sits in a static that does not tell which popup set it, so the id is checked
// before it is read. The result is 1 on every path.
LRESULT CMapEditorPlayerTools::OnPopupNotify(WPARAM notifyId) {
    if (notifyId != kViewAs) return 1;
    CWorldDescServer* server = ServerWorld();
    if (!server) return 1;
    SetViewedPlayer(*server, CGeneralPopup2::m_nChosenValue);
    Refresh();
    RebuildVisibility();
    return 1;
}

LRESULT CMapEditorPlayerTools::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupNotify(wParam);
    return CGeneralSubWindow::WindowProc(message, wParam, lParam);
}

// Of the dialogs opened directly in this switch, Refresh follows the two whose result shows in a
// caption: the team count and the technology count.
void CMapEditorPlayerTools::OnChildCommand(UINT id) {
    switch (id) {
        case kMapRadio: OnKindRadio(1); return;
        case kScenarioRadio: OnKindRadio(2); return;
        case kMapDetails: OnMapDetails(); return;
        case kClipMap: OnClipMap(); return;
        case kPopups: {
            CScenarioPopupListDialog dialog(nullptr);
            dialog.DoModal();
            return;
        }
        case kRelations: {
            CForeignRelationsDialog2 dialog(nullptr);
            dialog.DoModal();
            return;
        }
        case kTeams: {
            CMapEditorTeamsDialog dialog(nullptr);
            dialog.DoModal();
            Refresh();
            return;
        }
        case kRestrictions: {
            CMapEditorPlayerLimitationsDialog dialog(nullptr);
            dialog.DoModal();
            return;
        }
        case kFreeTechnology: {
            CTechnologyComparisonDialog dialog(nullptr);
            dialog.DoModal();
            Refresh();
            return;
        }
        case kStartingResources: {
            CStartingResourcesDialog dialog(nullptr);
            dialog.DoModal();
            return;
        }
        case kCreateMilitia: OnCreateMilitia(); return;
        case kViewAs: OnViewAsButton(); return;
        case kMarkDiscovered:
        case kClearDiscovered:
            SetToolMode(id == kMarkDiscovered ? kMarkToolMode : kClearToolMode);
            Refresh();
            return;
        case kAddAll: FillDiscoveredArea(true); return;
        case kRemoveAll: FillDiscoveredArea(false); return;
        default: CGeneralSubWindow::OnChildCommand(id);
    }
}
