// The reports panel's commands: tools and dialogs, the rows of the turn
// summary, the map pings and the three popups.
#include <algorithm>

#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/VrelDlg.h"
#include "core/ByteMap.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "net/MessageManager.h"
#include "objects/City.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "platform/Mutex.h"
#include "platform/gui/WindowSystem.h"
#include "server/GameEventsMail.h"
#include "server/WorldDescServer.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/ProgressDialog.h"
#include "ui/ingame/CityListDialog.h"
#include "ui/ingame/CombatReport.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/IdleUnitsDialog.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/ReplayLastTurn.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/ingame/ReportsTexts.h"
#include "ui/ingame/ReportsWindow.h"
#include "ui/ingame/StateSeams.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

// The popups report a choice with this message and their notify id in wParam; the chosen value is
// fetched from the popup class.
constexpr UINT kPopupChosen = 0x1F50;
// Only the range popup has a notify id of its own. The other two reuse their command ids, 8723 and
// 8728.
constexpr int kNotifyRange = 10;

// Gives null for a missing world, an id the world does not know and a point of interest that is
// not an object. The lists hold ids rather than pointers, so callers must expect that an object is
// gone.
CPoiObject* FindObject(CWorldDesc* world, int id) {
    IWorldPoi* poi = world ? world->GetPoi(id) : nullptr;
    return poi ? poi->AsPoiObject() : nullptr;
}

// The high bit tells that the key is down; the low bit is only its toggle state.
bool CtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

}  // namespace

// Message routing

LRESULT CReportsWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPopupChosen) {
        const int notify = static_cast<int>(wParam);
        // The two popup classes each keep their last choice in a static of their own, so the id
        // decides which one to read. A popup moved to the other class needs a change here too.
        const int value = notify == 8723 ? CGeneralPopup3::m_nChosenValue : CGeneralPopup2::m_nChosenValue;
        ApplyPopupChoice(notify, value);
        return 0;
    }
    return CGeneralWindow::WindowProc(message, wParam, lParam);
}

BOOL CReportsWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    CWorldDesc* world = ShownWorld();
    // Player numbers start at 1. Commands that act in a player's name check this flag and do
    // nothing in a view without a player, yet still return TRUE so that the base class does not
    // see them.
    const bool player = ShownPlayer() >= 1;
    switch (id) {
        // Swallowed on purpose of the return value: the base class never gets this command.
        case 8013: return TRUE;
        case 8889: SelectView(1); return TRUE;
        case 8890: SelectView(2); return TRUE;
        case 8948: OnTurnSummary(); return TRUE;
        case 8978: OnCityNeedsOrders(); return TRUE;
        case 8979: OnIdleUnits(); return TRUE;
        case 8135: OnUpgradeAll(); return TRUE;
        case 8529: OnUnitAnalysis(); return TRUE;
        case 8786: OnCombatSimulator(); return TRUE;
        case 8938:
            if (m_pScreen) m_pScreen->SetClickMode(5);
            return TRUE;
        case 8648: OnZoomMap(); return TRUE;
        case 8143: OnResign(); return TRUE;
        case 8723: OnViewAs(); return TRUE;
        case 8246: OnReplayRange(); return TRUE;
        case 8728: OnReplaySpeed(); return TRUE;
        case 8940:
            if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->OpenPBEMSettings();
            return TRUE;
        // Dialogs of other parts of the program: opened when they are installed.
        case 8144:
            if (player) GetDiplomacyDialogs().OpenCommunication(this, 2);
            return TRUE;
        case 8772:
        case 8171:  // the Open Market Trade key
            if (player) GetDiplomacyDialogs().OpenNewTradeAgreement(this);
            return TRUE;
        case 8771:
            if (player) GetDiplomacyDialogs().WriteNewMail(this);
            return TRUE;
        case 8628:
        case 8191:
            if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->OpenGameHostManagement();
            return TRUE;
        case 8936:  // the game screen keeps the time of the last check
            if (m_pScreen) m_pScreen->OnCommand(8936);
            return TRUE;
        case 8141:
            GetDiplomacyDialogs().OpenForeignRelations(this);
            return TRUE;
        case 8532:
            if (IInGameDialogs* dialogs = GetInGameDialogs(); dialogs && player) dialogs->OpenNationalSummary();
            return TRUE;
        case 8127:  // Research
            // Unlike the national summary, this needs only a shown world and not a player's view.
            if (IInGameDialogs* dialogs = GetInGameDialogs(); dialogs && world) dialogs->OpenResearch();
            return TRUE;
        case 8205:
            if (player) {
                GetDiplomacyDialogs().OpenCommunication(this, 0);
                // The connection display is brought up to date after the communication dialog call
                // has returned.
                UpdatePlayersConnected();
            }
            return TRUE;
        default: break;
    }
    return CGeneralWindow::OnCommand(wParam, lParam);
}

void CReportsWindow::OnChildCommand(UINT id) {
    CWorldDesc* world = ShownWorld();
    // Rewrites the caption of a switch button. Callers flip the world's flag first and pass its
    // new value, so the text shows the state after the click; a button that is not there is
    // skipped.
    auto toggle = [&](int command, bool on, int onId, const wchar_t* onText, int offId, const wchar_t* offText) {
        if (CBCButton* b = FindFixed(command)) {
            b->SetWindowText(on ? GetLanguageText(onId, onText) : GetLanguageText(offId, offText));
            b->Invalidate();
        }
    };
    switch (id) {
        case 8799:
            if (m_pScreen) {
                m_pScreen->QueueCitiesNeedingOrders();
                // Posted rather than sent, so the main dialog handles it after this click has been
                // dealt with and the cities have been queued.
                if (g_pMainDlg) g_pMainDlg->PostMessage(WM_COMMAND, 8711, 0);
            }
            return;
        case 8785:
            if (!world) return;
            world->ToggleShowPatrols();
            toggle(8785, world->m_bShowPatrols, 1217, L"Show Patrols (On)", 1203, L"Show Patrols (Off)");
            return;
        case 8833:
            if (!world) return;
            world->ToggleShowAllOrders();
            toggle(8833, world->m_bShowAllOrders, 1218, L"Show All Orders (On)", 1204, L"Show All Orders (Off)");
            return;
        case 8014:
            if (!world) return;
            world->ToggleCityView();
            toggle(8014, world->m_bCityView, 1219, L"City View (On)", 1205, L"City View (Off)");
            return;
        case 8734: OnCityList(); return;
        default: break;
    }
    // The rows of the turn summary; the warning rows do nothing.
    if (id >= 19000 && id < 20000) {
        // Trade offers take the ids 19000 to 19999 and must be tested before the wider range
        // below, which would swallow them.
        OnTradeOfferRow(id);
        return;
    }
    if (id >= 18000 && id <= 40000) {
        // Ids from 18000 to 18999 end here without effect, while 20000 to 40000 name object rows.
        // For example, 18500 is dropped and 20010 is looked up.
        if (id >= 20000) HandleObjectRow(id);
        return;
    }
    // These ids are also taken without any action, and kept from the base class.
    if (id >= 8176 && id <= 8183) return;
    CGeneralWindow::OnChildCommand(id);
}

void CReportsWindow::OnTradeOfferRow(UINT id) {
    for (const auto& row : m_SummaryRows) {
        // The id alone is not enough: the row must also carry the trade offer tag before its user
        // data is read as an event pointer.
        if (!row || row->GetDlgCtrlID() != static_cast<int>(id) || row->m_strName != kTagTradeOffer) continue;
        auto* offer = reinterpret_cast<CGameEvent_TradeAgreement*>(row->m_nUserData3);
        // The row may outlive a rebuild of the world's lists: only a listed offer opens.
        CWorldDescPlayer* world = PlayerWorld();
        if (!offer || !world) return;
        bool listed = false;
        // Only the pointers are compared, so an offer that has gone is never followed. The
        // agreement is read from it after it has been found in the current list.
        for (INationalGameEvent* event : world->GetForeignTradeEvents()) listed |= event == offer;
        if (listed) GetDiplomacyDialogs().OpenTradeOffer(this, offer->GetAgreement());
        return;
    }
}

// Object rows

void CReportsWindow::SelectObjectFromRow(CPoiObject& object, bool clearList, bool keepSelection) {
    float x = 0, y = 0;
    object.GetPosition(x, y);
    if (CGLMapWindow2* map = m_pScreen ? m_pScreen->GetMapWindow() : nullptr)
        map->ShowMapPoint(static_cast<int>(x), static_cast<int>(y));
    // With keepSelection the object joins what is already selected; otherwise the selection is
    // emptied first. This has to come before SetSelected, or the new object would be deselected
    // again.
    if (CWorldDescPlayer* pw = PlayerWorld(); pw && !keepSelection) {
        pw->DeselectAllObjects();
        if (clearList) pw->ClearSelectionList();
    }
    object.SetSelected(true);
    if (m_pScreen) {
        // The orders panel and the row highlights show the selection, so both are updated after it
        // has changed.
        m_pScreen->UpdateUnitOrdersPanel();
        if (g_pPreferences && g_pPreferences->GetShowYellowHighlightCircle()) m_pScreen->SetMapHighlight(x, y, 60);
    }
    RefreshRowHighlights();
}

void CReportsWindow::OpenObjectDialog(CPoiObject& object) {
    // Only a city opens a dialog of its own from here.
    if (auto* city = dynamic_cast<CCity*>(&object)) RunCityDialog(*city);
}

// A row answers to two ids: its own selects the object and that id plus 10000 opens its dialog, so
// for row 20005 the second is 30005. The lists are searched in a fixed order and the first match
// ends the search. The result tells whether a row was recognised, not whether something opened.
bool CReportsWindow::HandleObjectRow(UINT id) {
    CWorldDesc* world = ShownWorld();
    const int c = static_cast<int>(id);
    const bool ctrl = CtrlHeld();
    for (const auto& sighting : m_Sightings) {
        CPoiObject* object = FindObject(world, sighting->m_nObjectId);
        // A sighting whose object has gone is passed over before its ids are compared, so the
        // search goes on in the other lists.
        if (!object) continue;
        if (sighting->m_nRowId == c) {
            SelectObjectFromRow(*object, false, ctrl);
            return true;
        }
        if (sighting->m_nRowId + 10000 == c) {
            OpenObjectDialog(*object);
            return true;
        }
    }
    for (const auto& report : m_CombatReports) {
        if (report->m_nRowId == c) {
            // Here the row is matched first, so the click counts as handled even if the object no
            // longer exists.
            if (CPoiObject* object = FindObject(world, report->GetObjectId())) SelectObjectFromRow(*object, false, ctrl);
            return true;
        }
        if (report->m_nRowId + 10000 == c) {
            // The dialog takes its object from the player's world, whereas selecting uses the
            // shown world; the two can differ when another view is on.
            if (CPoiObject* object = FindObject(PlayerWorld(), report->GetObjectId())) OpenObjectDialog(*object);
            return true;
        }
    }
    for (const auto& row : m_SummaryRows) {
        // Summary rows carry their kind in the first user value and the object's id in the second.
        // Rows of other kinds are skipped, as their second value need not be an object id.
        const int kind = static_cast<int>(row->m_nUserData1);
        if (kind != kRowKindCity && kind != kRowKindMobile) continue;
        const int rowId = row->GetDlgCtrlID();
        if (rowId != c && rowId + 10000 != c) continue;
        CPoiObject* object = FindObject(world, static_cast<int>(row->m_nUserData2));
        if (!object) return true;
        if (rowId == c)
            SelectObjectFromRow(*object, true, ctrl);
        else
            OpenObjectDialog(*object);
        return true;
    }
    for (const auto& report : m_NewBuilds) {
        if (report->m_nRowId != c && report->m_nRowId + 10000 != c) continue;
        CPoiObject* object = FindObject(PlayerWorld(), report->m_nObjectId);
        if (!object) return true;
        if (report->m_nRowId == c) {
            // A new build always replaces the selection: Ctrl is not passed on here, unlike in the
            // other lists. The map is also drawn at once.
            SelectObjectFromRow(*object, false, false);
            if (CGLMapWindow2* map = m_pScreen ? m_pScreen->GetMapWindow() : nullptr) map->Render();
        } else {
            OpenObjectDialog(*object);
        }
        return true;
    }
    return false;
}

// Pings

void CReportsWindow::OnTurnSummary() {
    CWorldDesc* world = ShownWorld();
    if (!world) return;
    const unsigned now = s_NowMs();
    // The command works as a switch: while pings are still live a second click removes them, and
    // only a click without live pings places new ones.
    if (!world->GetLiveTurnSummaryIcons(now).empty()) {
        world->ClearTurnSummaryIcons();
        return;
    }
    std::vector<std::pair<int, std::pair<float, float>>> pings;
    for (const auto& sighting : m_Sightings)
        if (CPoiObject* object = FindObject(world, sighting->m_nObjectId)) {
            float x = 0, y = 0;
            object->GetPosition(x, y);
            // The first number is the ping's kind: 1 for a sighted object with owner 0, 0 for one
            // with any other owner. Combat reports below use 2.
            pings.push_back({object->GetOwner() == 0 ? 1 : 0, {x, y}});
        }
    for (const auto& report : m_CombatReports)
        if (CPoiObject* object = FindObject(world, report->GetObjectId())) {
            float x = 0, y = 0;
            object->GetPosition(x, y);
            pings.push_back({2, {x, y}});
        }
    AddPings(pings);
}

void CReportsWindow::AddPings(const std::vector<std::pair<int, std::pair<float, float>>>& pings) {
    CWorldDesc* world = ShownWorld();
    if (!world) return;
    // One time stamp serves the whole batch, so all its pings have the same age.
    const unsigned now = s_NowMs();
    for (const auto& ping : pings) world->AddTurnSummaryIcon(ping.first, ping.second.first, ping.second.second, now);
    CGLMapWindow2* map = m_pScreen ? m_pScreen->GetMapWindow() : nullptr;
    // The pings are placed by now; what follows only decides whether the map must zoom out to show
    // them. An open overview or an empty batch needs nothing more.
    if (!map || map->m_bOverviewActive || pings.empty()) return;
    const CRect visible = map->GetVisibleWorldRect();
    const CWorldBuildDesc* settings = world->GetSettings();
    const int ww = settings ? settings->m_iWorldWidth : 0, wh = settings ? settings->m_iWorldHeight : 0;
    const bool wrapX = settings && settings->m_bWrapX, wrapY = settings && settings->m_bWrapY;
    // On a wrapping map the visible area may reach past the edge, so shifted copies of the point
    // are tested as well. With a world 1000 wide and 900 to 1100 in view, a ping at x = 50 is
    // found at 1050.
    auto inside = [&](float x, float y) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                // A shift along an axis that does not wrap would find a copy that is not on the
                // map, so it is left out. Without settings only the point itself is tested.
                if ((dx && !wrapX) || (dy && !wrapY)) continue;
                const float px = x + dx * ww, py = y + dy * wh;
                if (px >= visible.left && px <= visible.right && py >= visible.top && py <= visible.bottom)
                    return true;
            }
        return false;
    };
    // One ping out of sight is enough to switch to the overview, and the rest need no test.
    for (const auto& ping : pings)
        if (!inside(ping.second.first, ping.second.second)) {
            map->EnterOverview();
            return;
        }
}

void CReportsWindow::OnCityNeedsOrders() {
    CWorldDesc* world = ShownWorld();
    if (!world || world->IsGameOver()) return;
    // The same switch as in the turn summary. Both commands share the world's icons, so either one
    // clears the pings of the other.
    if (!world->GetLiveTurnSummaryIcons(s_NowMs()).empty()) {
        world->ClearTurnSummaryIcons();
        return;
    }
    std::vector<std::pair<int, std::pair<float, float>>> pings;
    for (IWorldPoi* poi : world->GetAllObjects()) {
        auto* city = dynamic_cast<CCity*>(poi);
        // Ownership is taken from the view state and compared with the shown player, so the pings
        // follow the chosen view.
        if (city && city->GetViewStateOwner() == ShownPlayer() && city->NeedsBuildOrders()) {
            float x = 0, y = 0;
            city->GetPosition(x, y);
            pings.push_back({0, {x, y}});
        }
    }
    AddPings(pings);
}

void CReportsWindow::OnIdleUnits() {
    CWorldDesc* world = ShownWorld();
    if (!world || world->IsGameOver() || !PlayerWorld()) return;
    // Old pings go before the picker opens, and they go even if no unit turns out to be idle.
    world->ClearTurnSummaryIcons();
    std::vector<IWorldPoi*> idle;
    world->CollectIdleUnits(idle);
    if (idle.empty()) return;
    CIdleUnitsDialog dialog(this);
    for (IWorldPoi* poi : idle)
        if (auto* unit = dynamic_cast<CUnit*>(poi); unit && unit->GetTemplate()) dialog.AddUnit(unit->GetTemplate());
    // Each entry takes 40 pixels plus 5 for the whole list: 3 entries make 125. On a screen 768
    // high the limit is 593, so 20 entries, which would need 805, are cut to that. The floor of 45
    // always leaves room for one entry.
    const int limit = std::max(45, (m_pScreen ? m_pScreen->GetScreenHeight() : 768) - 175);
    dialog.m_nHeight = std::min(limit, 40 * static_cast<int>(dialog.GetEntries().size()) + 5);
    // The point is in the main dialog's client coordinates, 5 pixels inside the panel's right
    // edge, and is turned into screen coordinates for the popup.
    CPoint corner(m_pScreen ? m_pScreen->GetPanelRightEdge() - 5 : 0, 160);
    if (g_pMainDlg) g_pMainDlg->ClientToScreen(&corner);
    // The fallback centre puts the popup's top at the corner. If the summary has the idle units
    // row, the centre of that row replaces it, so the popup opens beside the row.
    int centreY = corner.y + dialog.m_nHeight / 2;
    for (const auto& row : m_SummaryRows)
        if (row->GetDlgCtrlID() == 8979) {
            CRect r;
            row->GetWindowRect(&r);
            centreY = r.CenterPoint().y;
        }
    // With the corner at y = 160, the row's centre at 400 and a height of 125, the top is 400 - 62
    // = 338. A row near the top would give a smaller value and is held at 160.
    dialog.m_ptPosition = CPoint(corner.x, std::clamp(centreY - dialog.m_nHeight / 2, corner.y, corner.y + limit));
    // A click outside the picker also closes it with OK, so the result alone does not prove a
    // choice; the chosen template must be set as well.
    if (dialog.DoModal() != IDOK || !dialog.m_pChosen) return;
    std::vector<std::pair<int, std::pair<float, float>>> pings;
    // The picker offers unit types and not single units, so every idle unit with the chosen
    // template gets a ping.
    for (IWorldPoi* poi : idle)
        if (auto* unit = dynamic_cast<CUnit*>(poi); unit && unit->GetTemplate() == dialog.m_pChosen) {
            float x = 0, y = 0;
            unit->GetPosition(x, y);
            pings.push_back({0, {x, y}});
        }
    world->ClearTurnSummaryIcons();
    AddPings(pings);
}

// Tools and orders

void CReportsWindow::OnUpgradeAll() {
    CWorldDesc* world = ShownWorld();
    if (!world) return;
    const int player = ShownPlayer();
    for (IWorldPoi* poi : world->GetAllObjects()) {
        auto* unit = dynamic_cast<CUnit*>(poi);
        // Takes only the shown player's units that can be upgraded and have no upgrade order yet,
        // so a second click does not order the same upgrade twice.
        if (!unit || unit->GetOwner() != player || !unit->CanUpgrade() || unit->HasUpgradeOrder()) continue;
        // Being able to upgrade is not enough here: the unit must also stand in a city or an
        // airfield.
        if (!(unit->IsInsideCity() || unit->IsInsideAirfield())) continue;
        // Only sentries may stand before the upgrade (the unit keeps its orders itself).
        bool onlySentries = true;
        // Any order of a type other than 11 rules the unit out. A unit without orders passes,
        // since the loop then finds nothing against it.
        for (int i = 0; i < unit->GetOrderCount(); ++i)
            if (const CUnitOrder* order = unit->GetOrderAt(i); order && order->GetType() != 11) onlySentries = false;
        if (!onlySentries) continue;
        unit->OrderUpgrade(false);
    }
    m_strFingerprint.Empty();
    Refresh();
}

void CReportsWindow::OnUnitAnalysis() {
    IReportTools* tools = GetReportTools();
    if (!tools) return;
    CWorldDesc* world = ShownWorld();
    CUnit* only = nullptr;
    int selected = 0;
    if (world)
        for (IWorldPoi* poi : world->GetAllObjects())
            if (poi->IsSelected()) {
                // Counting goes on past the first unit. The pointer holds just the last selected
                // object, or null if that is no unit, and is used only when the count is exactly
                // one.
                ++selected;
                only = dynamic_cast<CUnit*>(poi);
            }
    if (selected != 1 || !only || !only->GetTemplate()) {
        // The tool still opens when the selection does not fit, only without a preset.
        tools->RunUnitAnalysis(nullptr);
        return;
    }
    SUnitAnalysisPreset preset;
    preset.m_pUnitX = only->GetTemplate();
    preset.m_bOwnUnit = only->IsOwnedByLocalPlayer();
    // Entrenchment and landing are filled in only for a unit that is not the local player's. For
    // an own unit both stay false, whatever its real state.
    if (!preset.m_bOwnUnit) {
        preset.m_bEntrenched = only->IsEntrenched();
        preset.m_bLandedOrDocked = only->IsLanded();
    }
    float x = 0, y = 0;
    only->GetPosition(x, y);
    // The world cannot be null here, as the unit was found in it. A terrain cell covers 4 by 4 map
    // units, so (103, 58) falls in cell (25, 14). Without a terrain map, or outside it, the preset
    // keeps its default terrain.
    if (const CByteMap* codes = world->GetTerrainCodeMap()) {
        const int cx = static_cast<int>(x) / 4, cy = static_cast<int>(y) / 4;
        if (cx >= 0 && cy >= 0 && cx < codes->GetWidth() && cy < codes->GetHeight())
            preset.m_nTerrain = codes->GetCell(cx, cy);
    }
    tools->RunUnitAnalysis(&preset);
}

void CReportsWindow::OnCombatSimulator() {
    if (IReportTools* tools = GetReportTools()) tools->RunUnitCombatSimulator();
}

void CReportsWindow::OnZoomMap() {
    CGLMapWindow2* map = m_pScreen ? m_pScreen->GetMapWindow() : nullptr;
    if (!map) return;
    if (map->m_bOverviewActive)
        map->LeaveOverview();
    else
        map->EnterOverview();
}

void CReportsWindow::OnCityList() {
    CWorldDescPlayer* pw = PlayerWorld();
    if (!pw) return;
    CCityListDialog dialog(g_pMainDlg);
    dialog.m_pWorld = pw;
    dialog.m_pScreen = m_pScreen;
    dialog.DoModal();
}

void CReportsWindow::OnResign() {
    if (!g_pCommonState || !g_pCommonState->GetUnitset()) return;
    CWorldDescPlayer* pw = PlayerWorld();
    // After the end of the game the same command leaves the game instead of resigning, and it does
    // so without asking.
    if (IsShownGameOver() || IsPlayerGameOver()) {
        // The main menu replaces the game screen and this panel with it, so
        // it comes after this message, the way the caption's close leaves.
        if (g_pMainDlg) g_pMainDlg->PostCommand(ID_CAPTION_CLOSE);
        return;
    }
    if (!pw) return;
    CWarningDialog ask(0, GetLanguageText(1240, L"Resign?"), GetLanguageText(1251, L"Are you sure you want to resign?"),
                       true);
    // Nothing has been sent up to this point, so any answer but OK leaves the game as it was.
    if (ask.DoModal() != IDOK) return;
    if (CMessageManager* manager = GetMessageManager()) {
        const CPlayer* player = pw->GetPlayer();
        const CWorldDescServer* server = g_pCommonState->GetServerWorld();
        // A missing player or server is sent as target id 0. The resignation is a message and does
        // not change the player's world here directly.
        manager->SendResign(player ? player->m_iMessageTargetId : 0, server ? server->GetServerTargetId() : 0,
                            pw->GetOwnPlayer());
    }
    UpdateResignButton();
}

// Popups

void CReportsWindow::OnViewAs() {
    if (!m_pViewAs) return;
    CRect r;
    m_pViewAs->GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nWidth = 150;
    popup->m_nTextMargin = 28;
    // The view of everything needs the server's world, so it is offered only where that exists.
    // Its value 0 cannot clash with a player's, since players are numbered from 1.
    if (g_pCommonState && g_pCommonState->GetServerWorld())
        popup->AddItem(CString(), GetLanguageText(1221, L"God's Eye View"), 0, 0, CString());
    if (g_pCommonState)
        for (const auto& world : g_pCommonState->GetPlayerWorlds()) {
            const CPlayer* player = world->GetPlayer();
            // A world without a player has neither a name nor a number to list and is left out.
            if (!player) continue;
            CString caption;
            caption.Format(GetLanguageText(1241, L"Player %d, %s"), player->m_iNumber, player->GetName().GetString());
            popup->AddItem(FlagPicturePath(player), caption, player->m_iNumber, 0, CString());
        }
    // The choice comes back later through WindowProc with this notify id and ends in
    // ApplyPopupChoice.
    popup->ShowAt(r.left + 46, r.top - 2, 600, this, 8723);
}

void CReportsWindow::OnReplayRange() {
    CRect r;
    m_pRangeButton->GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nWidth = 150;
    popup->m_nTextMargin = 10;
    popup->AddItem(CString(), GetLanguageText(1242, L"Last Turn"), 1, 0, CString());
    popup->AddItem(CString(), GetLanguageText(1243, L"2 Turns"), 2, 0, CString());
    popup->AddItem(CString(), GetLanguageText(1244, L"5 Turns"), 5, 0, CString());
    popup->AddItem(CString(), GetLanguageText(1245, L"10 Turns"), 10, 0, CString());
    // A number larger than any real game's length means all turns; the replay bar cuts it to the
    // turns that exist. Each value in this list must have a case in UpdateReplayRangeCaption, or
    // choosing it changes nothing.
    popup->AddItem(CString(), GetLanguageText(1246, L"Entire Game"), 1000000, 0, CString());
    popup->ShowAt(r.left + 46, r.top - 2, 600, this, kNotifyRange);
}

void CReportsWindow::OnReplaySpeed() {
    CRect r;
    m_pSpeedButton->GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nWidth = 180;
    popup->m_nTextMargin = 10;
    // The values are codes and not speeds, since an integer cannot hold 0.3 or 0.5: those are -1
    // and 0. ApplyPopupChoice turns them back into speeds, so its table must be changed together
    // with this one.
    static const struct {
        const wchar_t* text;
        int value;
    } kItems[] = {{L"x0.3", -1}, {L"x0.5", 0}, {L"x1", 1}, {L"x2", 2}, {L"x5", 5}, {L"x10", 10}, {L"x20", 20}};
    for (const auto& item : kItems) popup->AddItem(CString(), item.text, item.value, 0, CString());
    popup->ShowAt(r.left - 3, r.top - 3, 600, this, 8728);
}

void CReportsWindow::UpdateReplayRangeCaption(int span) {
    CString caption;
    switch (span) {
        case 1: caption = GetLanguageText(1191, L"Replay: Last Turn"); break;
        case 2: caption = GetLanguageText(1247, L"Replay: 2 Turns"); break;
        case 5: caption = GetLanguageText(1248, L"Replay: 5 Turns"); break;
        case 10: caption = GetLanguageText(1249, L"Replay: 10 Turns"); break;
        case 1000000: caption = GetLanguageText(1250, L"Replay: Entire Game"); break;
        // An unknown range leaves both the caption and the bar as they were.
        default: return;
    }
    if (m_pReplayBar) m_pReplayBar->SetTurnsToReplay(span);
    // The range button is fitted to its caption and the speed button moves along with it: a text
    // 100 pixels wide makes the first 125 wide and puts the second at x = 135.
    const int w = GetTextWidth(caption, nullptr);
    m_pRangeButton->SetWindowText(caption);
    m_pRangeButton->SetWindowPos(nullptr, 0, 0, w + 25, 23, SWP_NOMOVE | SWP_NOZORDER);
    m_pRangeButton->Invalidate();
    m_pSpeedButton->SetWindowPos(nullptr, w + 35, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CReportsWindow::ApplyPopupChoice(int notifyId, int value) {
    if (notifyId == kNotifyRange) {
        UpdateReplayRangeCaption(value);
        // The caption update has already given the bar its new range, so this redraw places the
        // knob by the new span.
        if (m_pReplayBar) m_pReplayBar->Refresh();
        return;
    }
    if (notifyId == 8728) {
        static const struct {
            int value;
            float speed;
        } kSpeeds[] = {{-1, 0.3f}, {0, 0.5f}, {1, 1.0f}, {2, 2.0f}, {5, 5.0f}, {10, 10.0f}, {20, 20.0f}};
        for (const auto& s : kSpeeds)
            if (s.value == value) {
                // The speed is stored only when there is a replay bar, but the caption changes in
                // either case.
                if (m_pReplayBar) CReplayLastTurn::StoreGameReplaySpeed(s.speed);
                UpdateSpeedCaption(s.speed);
            }
        return;
    }
    if (notifyId != 8723 || !m_pScreen || !g_pCommonState) return;
    // From here to the End call the function must not return early, or the progress window would
    // stay open.
    CProgressDialog::Begin(GetLanguageText(2299, L"Changing View"));
    CWorldDesc* shown = ShownWorld();
    // The view changes only when the shown game is over; before that the choice has no effect on
    // the shown world.
    if (shown && shown->IsGameOver()) {
        CWorldDesc* target = nullptr;
        CWorldDescServer* server = g_pCommonState->GetServerWorld();
        // Value 0 asks for the server's world. A player whose world is not kept here falls back to
        // the server's world as well, so choosing player 3 then shows the server's world with 3 as
        // its view player.
        if (value == 0) {
            target = server;
        } else if (CWorldDescPlayer* pw = g_pCommonState->GetPlayerWorld(value)) {
            target = pw;
        } else {
            target = server;
        }
        if (target && target == server) server->SetViewPlayer(value);
        if (target) {
            // The replay time moves only while nobody else holds the world.
            qel::ScopedLock lock(target->GetMutex(), 0);
            // If the world is busy, the screen, the bar and the button all stay with the old view,
            // so they never disagree; the player can choose again.
            if (lock.IsLocked()) {
                m_pScreen->SetViewedWorld(target);
                if (CGLMapWindow2* map = m_pScreen->GetMapWindow()) map->m_bFullRedrawRequest = true;
                target->AdvanceTime(false, 1000000.0f);
                if (m_pReplayBar) {
                    // The bar gets the new world before it redraws, so that its caption and knob
                    // are read from the world now on the screen.
                    m_pReplayBar->SetWorld(target);
                    m_pReplayBar->Refresh();
                }
                UpdateViewAsButton();
            }
        }
    }
    // Drawn while the progress window is still up, and also when the view was not changed.
    if (CGLMapWindow2* map = m_pScreen->GetMapWindow()) map->Render();
    CProgressDialog::End();
}
