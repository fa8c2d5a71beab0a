// The game screen's commands beyond the turn and the selection: the map's
// arrows and drag handles, the dialogs around the map, research funding,
// leaving, loading and saving, the play-by-email buttons, and the hot keys.
#include <algorithm>
#include <utility>

#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/ShellUtilities.h"
#include "app/TutorialWindow.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "net/MessageManager.h"
#include "net/PBEMMessageManager.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "platform/MainWindowPost.h"
#include "platform/Mutex.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Edit.h"
#include "platform/gui/WindowSystem.h"
#include "rules/ResearchPoints.h"
#include "server/WorldDescServer.h"
#include "states/GameAppState.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "ui/ingame/StateSeams.h"
#include "toolkit/BCButton.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MessageDialogs.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

// The left column's width stays between these two values while it is dragged; DragLeftColumn
// clamps to them.
constexpr int kMinLeftColumn = 205;
constexpr int kMaxLeftColumn = 300;
// Least gap in Now() between two play-by-email checks by command 8936. With the last check at
// 10.0, a command at 13.5 is dropped and one at 14.0 goes through.
constexpr double kPBEMCheckGap = 4.0;

// Null when there is no common state, so callers test the pointer before they read a setting.
const CWorldBuildDesc* Settings() { return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr; }

// Missing settings count as "not play-by-email", so a true answer also means that Settings() had
// something to give.
bool IsPBEM() {
    const CWorldBuildDesc* settings = Settings();
    return settings && settings->IsPBEMGame();
}

bool IsMultiplayer() { return g_pCommonState && g_pCommonState->GetNumberOfHumanPlayers() > 1; }

// The cast gives null when there is no client or it is of another type. Callers have to allow for
// that even in a play-by-email game.
CPBEMMessageManager* PBEMManager() {
    CMessageManager* messages = GetMessageManager();
    return messages ? dynamic_cast<CPBEMMessageManager*>(messages->GetPBEMClient()) : nullptr;
}

// True only when the box is closed with OK; Cancel and closing it any other way are both false.
// Callers that pass false for okCancel only inform, and ignore the result.
bool Warn(int titleId, const wchar_t* title, int textId, const wchar_t* text, bool okCancel) {
    CWarningDialog box(0, GetLanguageText(titleId, title), GetLanguageText(textId, text), okCancel, g_pMainDlg);
    return box.DoModal() == IDOK;
}

// Hands the command to the main window instead of calling its handler from here, so the caller can
// finish its own work first.
void PostTo(int command) { qel::PostMainWindowCommand(command); }

}  // namespace

// Without a common state the answer is false, so LoadGameFromScreen and SaveGameFromScreen still
// test g_pCommonState themselves after asking this.
bool CGameAppState::IsTurnBeingProcessed() const {
    return g_pCommonState && g_pCommonState->GetTurnProcessing() == 1;
}

// The sum is clamped, not the step, so movement past a limit is lost: from 290 a drag of 25 gives
// 300, and a drag of -10 after it gives 290 again.
void CGameAppState::DragLeftColumn(int dx) {
    m_nLeftColumnWidth = std::clamp(m_nLeftColumnWidth + dx, kMinLeftColumn, kMaxLeftColumn);
    LayoutWindows();
    if (g_pMainDlg) g_pMainDlg->Invalidate(FALSE);
}

// dy is added as it comes; unlike the column's width, the splitter's position is not limited here.
void CGameAppState::DragSplitter(int dy) {
    m_nSplitterY += dy;
    LayoutWindows();
    if (g_pMainDlg) g_pMainDlg->Invalidate(FALSE);
}

// fx and fy are fractions of the visible view, and dividing by the zoom makes the step smaller as
// the map is magnified. With a view 1000 wide, fx of 0.2 scrolls by 200 at zoom 1 and by 100 at
// zoom 2.
void CGameAppState::ScrollMap(float fx, float fy) {
    if (!m_pMapWindow || !m_pMapWindow->m_hWnd) return;
    // A zoom of zero or less is read as 1, which keeps the divisions below from dividing by zero.
    const float zoom = m_pMapWindow->GetZoom() > 0 ? m_pMapWindow->GetZoom() : 1.0f;
    m_pMapWindow->ScrollBy(static_cast<int>(fx * m_pMapWindow->GetViewWidth() / zoom),
                           static_cast<int>(fy * m_pMapWindow->GetViewHeight() / zoom));
}

// Ids without a case of their own fall through to OnHotKey, so a hot key's number also works as a
// command. The dialogs interface may be null, hence the test in each case that uses it.
void CGameAppState::OnMoreCommand(int id) {
    IInGameDialogs* dialogs = GetInGameDialogs();
    switch (id) {
        // The distance is taken and set to zero in one step, so a second command without a new
        // drag moves nothing.
        case 8003: DragLeftColumn(std::exchange(m_nDragDistance, 0)); break;
        case 8004: DragSplitter(std::exchange(m_nDragDistance, 0)); break;
        case 8027:
            if (dialogs) dialogs->OpenPreferences();
            // The keys may have changed.
            UpdateSentryTooltips();
            if (m_pReports) m_pReports->UpdateHotKeyTooltips();
            break;
        case 8028:
            if (dialogs) dialogs->OpenGameSettings();
            break;
        case 8032: ::OpenRulesBrowser(L"page:Contents.html"); break;
        case 8040:
        case 8074:
        case 8075:
        case 8076: {
            static const int kResource[] = {98, 2, 4, 3};
            // 8040 takes the first entry, and 8074 to 8076 take entries 1 to 3. For example 8075
            // gives index 2, which opens resource 4.
            const int index = id == 8040 ? 0 : id - 8073;
            if (dialogs && m_pPlayerWorld) dialogs->OpenResources(kResource[index]);
            break;
        }
        case 8087: LoadGameFromScreen(); break;
        case 8088: SaveGameFromScreen(); break;
        case 8098:
            if (dialogs) dialogs->OpenBugReport();
            break;
        case 8127:
            // Research needs at least one player world to show; with none the command does
            // nothing.
            if (dialogs && g_pCommonState && !g_pCommonState->GetPlayerWorlds().empty()) dialogs->OpenResearch();
            break;
        case 8136:
        case 8746:
        case 8750: ApplyCityOrUpgradeCommand(id); break;
        case 8532:
            if (dialogs && g_pCommonState && g_pCommonState->GetNumberOfHumanPlayers() > 0)
                dialogs->OpenNationalSummary();
            break;
        case 8584:
            if (dialogs) dialogs->OpenFieldOrderEditor();
            break;
        case 8662:
            m_bAllowTurnProcessing = !m_bAllowTurnProcessing;
            // The button's check mark follows the flag, so both have to change together.
            if (CBCButton* b = FindControl(8662)) b->SetCheck(m_bAllowTurnProcessing ? 1 : 0, TRUE);
            break;
        case 8673:
        case 8674:
            if (m_pPlayerWorld) {
                // The funding curve ends at 999.
                const int level = m_pPlayerWorld->m_iResearchLevel + (id == 8673 ? 1 : -1);
                // At level 0 command 8674 asks for -1 and gets 0; at the top level 8673 changes
                // nothing in the same way.
                m_pPlayerWorld->SetResearchLevel(std::clamp(level, 0, kMaxResearchLevel));
                RefreshResourceBar();
            }
            break;
        case 8739: ScrollMap(0.0f, -0.2f); break;
        case 8740: ScrollMap(0.0f, 0.2f); break;
        case 8741: ScrollMap(-0.2f, 0.0f); break;
        case 8742: ScrollMap(0.2f, 0.0f); break;
        case 8842:
            if (g_pCommonState) {
                CAIPlayerManager& ai = g_pCommonState->GetAIPlayerManager();
                ai.SetPaused(!ai.IsPaused());
                // The check mark means the computer players are running, so it is the reverse of
                // IsPaused().
                if (CBCButton* b = FindControl(8842)) b->SetCheck(ai.IsPaused() ? 0 : 1, TRUE);
            }
            break;
        case 8873: ProcessTurnNow(); break;
        case 8936: {
            if (!IsPBEM()) break;
            const double now = Now();
            // Commands that come too soon are dropped, not delayed. The time is stored before the
            // manager is looked up, so an attempt that finds no manager also starts a new gap.
            if (now - m_dLastPBEMCheck < kPBEMCheckGap) break;
            m_dLastPBEMCheck = now;
            ++m_nPBEMChecks;
            if (CPBEMMessageManager* pbem = PBEMManager()) {
                pbem->CheckPBEMEvents(GetMessageManager());
                pbem->UploadEvent();
            }
            break;
        }
        case 8939:
            Warn(53, L"Error", 2319,
                 L"Error: You need to update your application before you can process the latest game events.\nYou "
                 L"should immediately exit the game and update your application.",
                 false);
            break;
        case 8626: ProcessQelInternetMessages(); break;
        default: OnHotKey(id); break;
    }
}

// Serves three commands on the selection: 8750 opens a city's dialog, 8746 clears rally points,
// and 8136 orders upgrades. Only objects owned by the local player are acted on.
void CGameAppState::ApplyCityOrUpgradeCommand(int id) {
    if (!m_pWorld) return;
    const int player = GetPlayerNumber();
    std::vector<IWorldPoi*> selected = CollectSelectedObjects();
    if (id == 8750) {
        UpdateUnitOrdersPanel();
        // Only the first of the player's cities in the selection is opened; the return skips the
        // rest.
        for (IWorldPoi* poi : selected)
            if (poi->GetKind() == enumPoiCity && poi->GetOwner() == player) {
                if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->OpenCityDialog(*poi, false);
                return;
            }
        return;
    }
    // The high bit of GetKeyState is set while the key is down. It is read once, so every unit in
    // the selection gets the same kind of upgrade order.
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    {
        // The world's mutex is held only while cities and units are changed. The inner block ends
        // before the panel is refreshed, so that work runs without this lock.
        qel::ScopedLock lock(m_pWorld->GetMutex());
        for (IWorldPoi* poi : selected) {
            if (poi->GetOwner() != player) continue;
            if (id == 8746) {
                auto* city = dynamic_cast<CCity*>(poi);
                if (!city) continue;
                // The mode of the rally buttons: 1 ground, 2 sea, 3 air.
                if (m_nClickMode == 2) city->ClearSeaRallyPoint();
                else if (m_nClickMode == 3) city->ClearAirRallyTarget();
                else city->ClearGroundRallyPoint();
                continue;
            }
            std::vector<CUnit*> units;
            // A single unit and a group end up in the same list. A group gives only member ids,
            // which are looked up in the world; an id that no longer leads to a unit is left out.
            if (auto* unit = dynamic_cast<CUnit*>(poi)) units.push_back(unit);
            else if (auto* group = dynamic_cast<CUnitGroup*>(poi)) {
                std::vector<int> ids;
                group->CollectMemberIds(ids);
                for (int member : ids)
                    if (auto* u = dynamic_cast<CUnit*>(m_pWorld->GetPoi(member))) units.push_back(u);
            }
            for (CUnit* unit : units)
                if (unit->CanUpgrade()) unit->OrderUpgrade(ctrl);
        }
    }
    m_pWorld->m_bRedrawRequest = true;
    UpdateUnitOrdersPanel();
}

// The answer is true whether or not the exit questions were asked, and also when the user
// cancelled them.
bool CGameAppState::OnCloseRequest() {
    // Over a box still open the close waits for the user to close the box.
    if (!IsModalUIOpen()) LeaveGame(true);
    return true;
}

// Asks up to three questions, and every early return leaves the game running. quitting only
// preselects the choice in the last dialog; the user's final choice there decides between closing
// the program and the main menu.
void CGameAppState::LeaveGame(bool quitting) {
    // 1. A finished game not saved since its end may be wanted for viewing.
    const bool over = IsGameOver() || (m_pWorld && m_pWorld->IsGameOver());
    if (over && !m_bEndGameSaved) {
        if (Warn(99, L"Warning", 592,
                 L"Warning: You haven't saved the end-game\nif you want to re-view the game, you'll need to save "
                 L"it.\nDo you want to save this game?",
                 true)) {
            // OK means save: the save is posted and this attempt to leave ends, so the user has to
            // ask to leave again. Cancel goes on without saving.
            PostTo(8088);
            return;
        }
    }
    const CPlayer* local = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr;
    // False as well when there is no local player, which skips both the upload warning and the
    // multiplayer save.
    const bool localInGame = local && !local->IsEliminatedOrResigned();
    // 2. Play-by-email events still waiting to go out.
    if (IsPBEM() && localInGame) {
        CPBEMMessageManager* pbem = PBEMManager();
        if (pbem && pbem->GetCounters().queuedUploads > 0 &&
            !Warn(99, L"Warning", 2323,
                  L"Warning: There are some game events that still need to be uploaded.\nYou will need to be "
                  L"connected to the internet to upload them.\n\nPress OK to exit the game, Cancel to return to "
                  L"the game.",
                  true))
            return;
    }
    // 3. A multiplayer game is saved under its title first.
    if (IsMultiplayer() && localInGame && !over) SaveGameFromScreen();
    // 4. The last word.
    CExitGameDialog exit(GetLanguageText(594, L"Warning: This action will exit the game."), g_pMainDlg);
    if (quitting) exit.m_nChoice = 1;
    if (exit.DoModal() != IDOK) return;
    // Reached only after OK, so cancelling the dialog leaves the AI thread running. It is stopped
    // for both ways out.
    if (g_pCommonState) g_pCommonState->StopAIThread();
    if (exit.m_nChoice == 1) {
        // Posted, not sent, so this method has returned before the window handles the close.
        g_pMainDlg->PostMessage(WM_CLOSE);
        return;
    }
    // The switch deletes this screen once the command is handled: nothing after it.
    g_pMainDlg->ShowMainMenu();
}

void CGameAppState::LoadGameFromScreen() {
    if (IsTurnBeingProcessed()) {
        Warn(99, L"Warning", 598, L"Error: The turn is being processed", false);
        return;
    }
    // A multiplayer game is not loaded from this screen; the command ends without a message.
    if (IsMultiplayer() || !g_pCommonState) return;
    CLoadSaveDialog2 dialog(g_pMainDlg);
    dialog.m_abGameKinds[0] = true;
    if (dialog.DoModal() != IDOK || dialog.m_strFileNameExt.IsEmpty()) return;
    // The common state reads the file's header before it lets the running
    // game go; a file that does not read keeps it.
    g_pCommonState->LoadGame(dialog.m_strFileNameExt, true, nullptr);
}

// A multiplayer game is saved under a name made from its title, without a file dialog; a
// single-player game asks for a file. Neither is saved while the turn is being processed.
void CGameAppState::SaveGameFromScreen() {
    if (IsTurnBeingProcessed()) {
        Warn(99, L"Warning", 598, L"Error: The turn is being processed", false);
        return;
    }
    if (!g_pCommonState) return;
    if (IsMultiplayer()) {
        const CWorldBuildDesc* settings = Settings();
        const int local = GetPlayerNumber();
        const bool host = g_pCommonState->GetServerWorld() != nullptr;
        // A game created here has no save title yet: it is saved under its name.
        CString title = settings ? settings->m_strAuxText : CString();
        if (title.IsEmpty() && settings) title = settings->m_strGameName;
        CString name;
        // name is filled here and is used afterwards only for the message to the player;
        // SaveMultiplayerGame gets the title itself.
        if (!MakeMultiplayerSaveGameName(host, IsPBEM(), title, local, name)) {
            CWarningDialog box(0, GetLanguageText(53, L"Error"),
                               FormatString(GetLanguageText(129, L"Error: Save failed.  Could not write to %s"),
                                            title.IsEmpty() ? L"(no game name)" : title.GetString()),
                               false, g_pMainDlg);
            box.DoModal();
            return;
        }
        if (!g_pCommonState->SaveMultiplayerGame(title, local, host, IsPBEM())) return;  // it said why
        // Assigned, not just set, so a save made before the end leaves the flag false and
        // LeaveGame still asks once the game is over.
        m_bEndGameSaved = IsGameOver();
        if (m_pPlayerWorld) {
            auto line = std::make_unique<CInstantMessageLine>();
            line->m_iKind = 1;
            line->m_strText = FormatString(L"Game saved as %s.", name.GetString());
            m_pPlayerWorld->AddEventMessage(std::move(line));
        }
        return;
    }
    CLoadSaveDialog2 dialog(g_pMainDlg);
    dialog.m_abGameKinds[0] = true;
    dialog.m_bSave = true;
    if (dialog.DoModal() != IDOK || dialog.m_strFileNameExt.IsEmpty()) return;
    // The flag is set only when the save succeeded and the game had ended; a failed save leaves
    // the question in LeaveGame standing.
    if (g_pCommonState->SaveGame(dialog.m_strFileNameExt, false) && (IsGameOver() || (m_pWorld && m_pWorld->IsGameOver())))
        m_bEndGameSaved = true;
}

// Does not process the turn itself but leaves a mark on the server world. It needs a play-by-email
// game, the server world on this machine, and a local player who has already submitted the current
// turn; otherwise it does nothing.
void CGameAppState::ProcessTurnNow() {
    if (!IsPBEM() || !g_pCommonState || !m_pWorld) return;
    CWorldDescServer* server = g_pCommonState->GetServerWorld();
    const CWorldBuildDesc* settings = Settings();
    const CPlayer* host = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr;
    const int turn = m_pWorld->GetCurrentTurn();
    if (!server || !settings || !host || host->m_iLastSubmittedTurn != turn) return;
    // Set when another human still in the game has not submitted this turn. At turn 12 a player
    // whose last submitted turn is 11 is owing, and one at 12 is not.
    bool owing = false;
    for (const auto& player : settings->m_Players)
        if (player.get() != host && player->IsHuman() && !player->IsEliminatedOrResigned() &&
            player->m_iLastSubmittedTurn < turn)
            owing = true;
    if (owing && !Warn(99, L"Warning", 2120, L"Warning: Not all players have submitted their turn.  Force Turn Processing?",
                       true))
        return;
    // The turn's number is stored, not a plain yes, so the mark names one particular turn.
    server->m_nForcedTurn = turn;
}

// Tells whether typing belongs to a control instead of the hot keys. It climbs from the focused
// window through its parents until it meets an edit box, a dialog or the main window.
bool CGameAppState::FocusTakesKeys() {
    if (CEditBoxPopup::m_bOpen) return true;
    CWnd* focus = CWnd::GetFocus();
    if (!focus) return false;
    for (CWnd* w = focus; w; w = w->GetParent()) {
        // Tested before the types below, so the main window ends the climb with false whatever
        // class it has.
        if (w == g_pMainDlg) return false;
        if (dynamic_cast<CEdit*>(w) || dynamic_cast<CDialog*>(w) || dynamic_cast<CEditBoxPopup*>(w)) return true;
    }
    // Outside the main window altogether (another top-level window).
    return true;
}

// False means the key was not used: the focus wants it, there are no preferences, no command is
// bound to it (0), or OnHotKey does not know the command.
bool CGameAppState::OnKeyDown(UINT virtualKey) {
    if (FocusTakesKeys() || !g_pPreferences) return false;
    const int hotKey = g_pPreferences->GetCommandForKey(static_cast<int>(virtualKey));
    if (hotKey == 0) return false;
    return OnHotKey(hotKey);
}

// True means the number is known, not that something happened: a zoom key without a map window
// still returns true.
bool CGameAppState::OnHotKey(int hotKey) {
    // Commands for the reports go to the panel's window when m_pReports exists, and otherwise
    // through the dialogs interface. If m_pReports has no panel window, the command is dropped.
    auto toReports = [this](int command) {
        if (m_pReports) {
            if (CWnd* panel = m_pReports->GetPanelWindow()) panel->PostMessage(WM_COMMAND, command, 0);
        } else if (IInGameDialogs* dialogs = GetInGameDialogs()) {
            dialogs->ReportsCommand(command);
        }
    };
    switch (hotKey) {
        case 9900:
            if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->CentreOnSelection();
            break;
        case 9901: PostTo(8136); break;
        case 9902: PostTo(8552); break;
        case 9903: PostTo(8777); break;
        case 9904: PostTo(8778); break;
        case 9905: PostTo(8524); break;
        case 9906: PostTo(8039); break;
        case 9907: PostTo(8733); break;
        case 9908:
            if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->BeginInstantMessage();
            break;
        case 9909: toReports(8205); break;
        case 9910: break;  // held down it is the microphone (timer 20)
        case 9911: toReports(8785); break;
        case 9912: toReports(8833); break;
        case 9913: toReports(8734); break;
        case 9914: toReports(8014); break;
        case 9915: PostTo(8127); break;
        case 9916: toReports(8171); break;
        case 9917: PostTo(8009); break;
        case 9918: toReports(8648); break;
        case 9919:
        case 9920:
            // 9919 steps the zoom by 1 and 9920 by -1.
            if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->ZoomStep(hotKey == 9919 ? 1 : -1);
            break;
        case 9921: break;
        // The keys move the map by half a view, against a fifth for the arrow commands 8739 to
        // 8742.
        case 9922: ScrollMap(0.0f, -0.5f); break;
        case 9923: ScrollMap(0.0f, 0.5f); break;
        case 9924: ScrollMap(0.5f, 0.0f); break;
        case 9925: ScrollMap(-0.5f, 0.0f); break;
        case 9926: SelectNextIdleUnit(); break;
        case 9927: toReports(8948); break;
        case 9928: OnOpenCityNeedingOrders(); break;
        default: return false;
    }
    return true;
}

void CGameAppState::CentreMapOn(CCity& city) {
    if (!m_pMapWindow || !m_pMapWindow->m_hWnd) return;
    float x = 0, y = 0;
    city.GetPosition(x, y);
    m_pMapWindow->ScrollTo(static_cast<int>(x), static_cast<int>(y));
}

// Takes ids from the front until one is a city that still exists and has an empty build queue,
// then centres the map on it. With 5, 8, 9 waiting, where 5 is gone and 8 is building, city 9 is
// returned and the list is empty.
CCity* CGameAppState::TakeNextCityNeedingOrders() {
    while (m_pWorld && !m_CitiesNeedingOrders.empty()) {
        const int id = m_CitiesNeedingOrders.front();
        // Removed before it is tested, so the loop always gets shorter and a city that is skipped
        // or returned is not offered again from the same entry.
        m_CitiesNeedingOrders.erase(m_CitiesNeedingOrders.begin());
        auto* city = dynamic_cast<CCity*>(m_pWorld->GetPoi(id));
        if (city && city->GetBuildQueueCount() == 0 && !city->IsRemoved()) {
            CentreMapOn(*city);
            return city;
        }
    }
    return nullptr;
}

// A description's link (the city dialog's and the others'): the manual, when
// the program installed it.
void CGameAppState::OpenRulesBrowser(const CString& address) { ::OpenRulesBrowser(address); }
