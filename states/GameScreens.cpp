/*
 * Joins the layers below the screens to the screens themselves. The methods look up a global such
 * as g_pGameScreen or the multiplayer setup state, test it and forward the call, so a call made
 * while that screen is absent does nothing or returns a neutral value. InstallScreens hooks these
 * objects into the common state and the order choices, and UninstallScreens takes them out again.
 * A game screen is made by CreateGameScreen, given its world by SetViewedWorld and shown by
 * SwitchToGameScreen. Autosave progress and turn notices may come from another thread, so they are
 * stored or posted to the main window instead of being drawn at once.
 */
#include "states/GameScreens.h"
#include "ui/ingame/ReportSeams.h"

#include <thread>

#include "app/AppCommonStateUI.h"
#include "app/VrelDlg.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/Minimap.h"
#include "mapview/ViewBuilder.h"
#include "net/MessageManager.h"
#include "platform/MainWindowPost.h"
#include "states/GameAppState.h"
#include "states/InitialAppState.h"
#include "states/MapEditorAppState.h"
#include "states/MultiplayerGameSetupAppState.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/StateSeams.h"
#include "ui/diplomacy/TradeDesiresSlot.h"
#include "app/TutorialWindow.h"
#include "core/DocumentFolders.h"
#include "core/LanguageTable.h"
#include "toolkit/BCSuperScroll.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MessageDialogs.h"
#include "objects/City.h"
#include "objects/PoiMobile.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/UnitTemplate.h"
#include "mapview/images/AppImages.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/ChatRecords.h"
#include "world/WorldDescPlayer.h"

CGameScreenUI* g_pGameScreenUI = nullptr;

namespace {
// The autosave label calls compare their own thread with this one to choose between drawing and
// posting.
std::thread::id g_UiThread;
}  // namespace

void CAppMapGameState::RedrawUnitBar() {
    if (g_pGameScreen) g_pGameScreen->RedrawUnitBar();
}

IMapReplayControl* CAppMapGameState::GetReplayControl() { return GetMapReplayControl(); }

CGameScreenUI::CGameScreenUI() {
    g_pGameScreenUI = this;
    // Whichever thread constructs this object counts as the interface thread from here on, so it
    // has to be made there.
    g_UiThread = std::this_thread::get_id();
}

CGameScreenUI::~CGameScreenUI() {
    // A second instance may have taken the global over in the meantime; destroying the first must
    // not clear the second's pointer.
    if (g_pGameScreenUI == this) g_pGameScreenUI = nullptr;
}

void CGameScreenUI::RepaintNow() {
    if (g_pMainDlg && g_pMainDlg->GetCurrentState()) g_pMainDlg->GetCurrentState()->RepaintNow();
}

bool CGameScreenUI::HasGameScreen() const { return GameScreenExists(); }

void CGameScreenUI::CreateGameScreen() {
    if (g_pGameScreen) return;
    // Without this, a number left from an earlier game screen would be reported by GetViewedPlayer
    // as soon as the new screen exists.
    m_nViewed = -1;
    new CGameAppState;  // the main window owns it once switched to
}

void CGameScreenUI::SetViewedWorld(int player) {
    // The number is stored even with no game screen standing, but CreateGameScreen resets it to
    // -1, so this call has to come after the creation to last.
    m_nViewed = player;
    if (g_pGameScreen)
        g_pGameScreen->SetViewedWorld(g_pCommonState ? g_pCommonState->GetWorldForPlayer(player) : nullptr);
}

int CGameScreenUI::GetViewedPlayer() const { return GameScreenExists() ? m_nViewed.load() : -1; }

void CGameScreenUI::SwitchToGameScreen() {
    if (!g_pGameScreen || !g_pMainDlg) return;
    // Asking again for the screen already on display must not leave and re-enter it.
    if (g_pMainDlg->GetCurrentState() != g_pGameScreen) g_pMainDlg->SwitchState(g_pGameScreen);
}

void CGameScreenUI::SetGameRunning(bool running) {
    if (g_pGameScreen) g_pGameScreen->SetGameRunning(running);
}

void CGameScreenUI::DetachWorlds() {
    if (g_pGameScreen) g_pGameScreen->DetachWorlds();
}

bool CGameScreenUI::IsAutosaveTwice() const { return g_pGameScreen && g_pGameScreen->IsAutosaveTwice(); }

void CGameScreenUI::ShowAutosaveLabel(bool show) {
    // Stored before the command is posted, so the handler finds the value. Further calls before
    // the handler runs overwrite it, and only the last one is shown.
    m_nLabelShown = show ? 1 : 0;
    if (std::this_thread::get_id() == g_UiThread) ApplyAutosaveLabel();
    else qel::PostMainWindowCommand(kCommandAutosaveLabel);
}

void CGameScreenUI::SetAutosaveProgress(int percent) {
    m_nLabelPercent = percent;
    if (std::this_thread::get_id() == g_UiThread) ApplyAutosaveLabel();
    else qel::PostMainWindowCommand(kCommandAutosaveLabel);
}

// Takes each waiting value by swapping in -1, so it is used once. If another thread sends 40 and
// then 60 percent before the first command is handled, the first run applies 60 and the second
// finds -1 and does nothing. A value stored after the swap waits for the command posted with it.
void CGameScreenUI::ApplyAutosaveLabel() {
    const int shown = m_nLabelShown.exchange(-1);
    const int percent = m_nLabelPercent.exchange(-1);
    // The values were already taken above, so with no game screen they are dropped and cannot turn
    // up on a later one.
    if (!g_pGameScreen) return;
    // The percentage goes first, so a label that is also waiting to be shown appears with its
    // number already set.
    if (percent >= 0) g_pGameScreen->SetAutosaveProgress(percent);
    if (shown >= 0) g_pGameScreen->ShowAutosaveLabel(shown == 1);
}

void CGameScreenUI::BeginNewTurn() {
    if (g_pGameScreen) g_pGameScreen->BeginNewTurn(nullptr);
}

// Only the very world object on display is stepped through by the screen. Any other player world
// has nothing to show and goes straight to the start of its turn.
void CGameScreenUI::BeginTurnUpdate(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) {
    if (g_pGameScreen && g_pGameScreen->GetWorldDesc() == &world) g_pGameScreen->BeginNewTurnInSteps(update);
    else world.SeekToTurnStart();
}

void CGameScreenUI::OnPlayerSubmitted(int player, int turn) {
    if (g_pGameScreen) g_pGameScreen->OnPlayerSubmittedTurnConfirmed(player, turn);
}

bool CGameScreenUI::IsAutosaveOn() const { return g_pGameScreen && g_pGameScreen->IsAutosave(); }

void CGameScreenUI::ShowMessageLine(const CInstantMessageLine& line) {
    if (g_pGameScreen) g_pGameScreen->AddMessageLine(line);
}

void CGameScreenUI::UpdateSubmittedTurnsDisplay() {
    if (g_pGameScreen) g_pGameScreen->UpdateSubmittedPlayersIndicator();
}

void CGameScreenUI::RefreshGameScreen() {
    if (g_pGameScreen) g_pGameScreen->UpdateUnitOrdersPanel();
}

void CGameScreenUI::RefreshMailAndTradeEntries() { RequestMailAndTradeRefresh(); }

// Two modal steps, the question and then the file dialog. An empty string means the user cancelled
// at either one; otherwise the rules file name is preferred and the plain file name with extension
// is the fallback.
CString CGameScreenUI::ChooseMissingUnitset(const CString& title, const CString& question) {
    CWarningDialog ask(0, title, question, true, g_pMainDlg);
    if (ask.DoModal() != IDOK) return CString();
    CLoadSaveDialog2 dialog(g_pMainDlg);
    dialog.m_bRules = true;
    if (dialog.DoModal() != IDOK) return CString();
    return dialog.m_strRulesFileName.IsEmpty() ? dialog.m_strFileNameExt : dialog.m_strRulesFileName;
}

void CGameScreenUI::TurnProcessingBegun() {
    // The server's thread: the screen only takes note and posts.
    if (GameScreenExists()) CGameAppState::SetTurnProcessing(0);
}

void CGameScreenUI::ServerTurnBegun() {
    if (GameScreenExists()) qel::PostMainWindowCommand(CGameAppState::kCommandServerTurnBegun);
}

// The time argument is written only when true is returned; outside a replay the caller's value
// stays as it was.
bool CGameScreenUI::GetReplayTime(float& time) const {
    CWorldDesc* world = g_pGameScreen ? g_pGameScreen->GetWorldDesc() : nullptr;
    if (!world || !world->m_bReplayMode) return false;
    time = world->GetReplayTime();
    return true;
}

namespace {

// What the tutorial's steps ask of the world the game screen shows.
class CGameTutorialSteps : public ITutorialGame {
public:
    CString GetUnitTemplateName(int objectId, bool ownOnly) override {
        const CUnit* unit = dynamic_cast<const CUnit*>(Find(objectId));
        if (!unit || !unit->GetTemplate()) return CString();
        // g_pGameScreen needs no test here, because Find returns an object only when the game
        // screen exists.
        if (ownOnly && unit->GetOwner() != g_pGameScreen->GetLocalPlayerNumber()) return CString();
        return unit->GetTemplate()->GetInternalName();
    }
    bool HasAttackOrderOnResource(int unitId) override {
        return AnyOrder(unitId, [](const CUnitOrder& order) {
            CWorldDesc* world = g_pGameScreen->GetWorldDesc();
            // The target is looked up afresh by id, so an attack order whose target is no longer
            // in the world does not count.
            IWorldPoi* target = world ? world->GetPoi(order.GetTargetId()) : nullptr;
            return order.GetType() == enumType_Attack && target &&
                   target->GetKind() == enumPoiResourceSource;
        });
    }
    bool HasOrderWithDestination(int unitId) override {
        return AnyOrder(unitId, [](const CUnitOrder& order) { return order.HasDestinationMarker(); });
    }
    bool ResearchQueueHolds(const CString& name) override {
        // The research queue is read from a player world; with any other kind of world on display
        // the answer is false.
        auto* world = g_pGameScreen ? dynamic_cast<CWorldDescPlayer*>(g_pGameScreen->GetWorldDesc()) : nullptr;
        return world && world->IsInResearchQueue(name);
    }
    bool BuildQueueHolds(int cityId, const CString& name) override {
        const CCity* city = dynamic_cast<const CCity*>(Find(cityId));
        if (!city) return false;
        for (int i = 0; i < city->GetBuildQueueCount(); ++i)
            if (city->GetBuildQueueItem(i) == name) return true;
        return false;
    }

private:
    static IWorldPoi* Find(int id) {
        CWorldDesc* world = g_pGameScreen ? g_pGameScreen->GetWorldDesc() : nullptr;
        return world ? world->GetPoi(id) : nullptr;
    }
    // Runs the test over the object's orders and stops at the first match. An unknown id, or an
    // object that cannot move, simply gives false, and empty order slots are passed over. The
    // tests may use g_pGameScreen unchecked, since they run only after Find has succeeded.
    template <typename Test>
    static bool AnyOrder(int unitId, Test test) {
        IWorldPoi* poi = Find(unitId);
        const CPoiMobile* mobile = poi ? poi->AsPoiMobile() : nullptr;
        if (!mobile) return false;
        for (int i = 0; i < mobile->GetOrderCount(); ++i)
            if (const CUnitOrder* order = mobile->GetOrderAt(i); order && test(*order)) return true;
        return false;
    }
};
// Holds no data of its own, so one object serves every game screen that comes and goes.
CGameTutorialSteps g_GameTutorialSteps;

}  // namespace

ITutorialGame* GameTutorialSteps() { return &g_GameTutorialSteps; }

void CGameScreenUI::OnSelectionChanged(int id, bool selected) {
    if (g_pGameScreen) Tutorial_SelectAInfantry(id, selected);
}

// A missing game screen counts as locked, which keeps orders from being given when no screen is
// there to take them.
bool CGameOrderChoiceHost::IsInputLocked() { return g_bBusy || !g_pGameScreen || g_pGameScreen->IsGameOver(); }

bool CGameOrderChoiceHost::IsAirfieldPlacementMode() { return g_pGameScreen && g_pGameScreen->m_nClickMode == 4; }

// The high bit of GetKeyState tells whether the key is down; the low bit is only its toggle state.
bool CGameOrderChoiceHost::IsCtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

void CGameOrderChoiceHost::LeaveAirfieldPlacementMode() {
    // Only mode 4 is reset, so another click mode, such as the distance tool's 5, is not cut short
    // by this call.
    if (g_pGameScreen && g_pGameScreen->m_nClickMode == 4) g_pGameScreen->SetClickMode(0);
}

// CollectSelectedObjects has already left out removed objects and, for a numbered player, those of
// other owners, so only the test for being mobile remains.
std::vector<CPoiMobile*> CGameOrderChoiceHost::GetSelectedMobiles() {
    std::vector<CPoiMobile*> out;
    if (!g_pGameScreen) return out;
    for (IWorldPoi* poi : g_pGameScreen->CollectSelectedObjects())
        if (CPoiMobile* mobile = poi->AsPoiMobile()) out.push_back(mobile);
    return out;
}

// The first selected mobile stands for the whole selection in the dialog and may be null when none
// is selected. Without installed dialogs the result is -1.
int CGameOrderChoiceHost::ChooseOrderEntry(const std::vector<SOrderMenuEntry>& entries, int extra, int screenX,
                                           int screenY) {
    IInGameDialogs* dialogs = GetInGameDialogs();
    if (!dialogs) return -1;
    std::vector<CPoiMobile*> selected = GetSelectedMobiles();
    CPoiObject* unit = selected.empty() ? nullptr : selected.front();
    return dialogs->ChooseOrderEntry(unit, entries, extra, screenX, screenY);
}

CString CGameOrderChoiceHost::ChooseAttackType(bool capture, bool bombard, bool garrison, int screenX, int screenY) {
    IInGameDialogs* dialogs = GetInGameDialogs();
    return dialogs ? dialogs->ChooseAttackType(capture, bombard, garrison, screenX, screenY) : CString();
}

// Each lookup depends on the one before, and a break anywhere, including an unknown player number,
// ends in enumWarCancel. War is therefore not chosen without the question having been put.
int CGameOrderChoiceHost::AskWarOrSneakAttack(int player) {
    IInGameDialogs* dialogs = GetInGameDialogs();
    CWorldDesc* world = g_pGameScreen ? g_pGameScreen->GetWorldDesc() : nullptr;
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    const CPlayer* attacked = settings ? settings->FindPlayer(player) : nullptr;
    if (!dialogs || !attacked) return enumWarCancel;
    return dialogs->AskWarOrSneakAttack(attacked->GetName());
}

void CGameOrderChoiceHost::SendDeclarationOfWar(int player) {
    CWorldDesc* world = g_pGameScreen ? g_pGameScreen->GetWorldDesc() : nullptr;
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    // The sender is the player whose game is shown, and the message goes out under that player's
    // message target id rather than the player number.
    const CPlayer* own = settings && g_pGameScreen ? settings->FindPlayer(g_pGameScreen->GetPlayerNumber()) : nullptr;
    CMessageManager* manager = GetMessageManager();
    if (own && manager) manager->SendDeclarationOfWar(own->m_iMessageTargetId, player);
}

void CGameOrderChoiceHost::ExplainRefusal(const CString& reason) {
    CGLMapWindow2* map = g_pGameScreen ? g_pGameScreen->GetMapWindow() : nullptr;
    if (!map || !map->m_hWnd) return;
    // One line for the click, however many of the selected units it refused.
    constexpr int kRefusalLine = -105;
    CMapTextLine* shown = map->m_MessageLineList.FindLine(kRefusalLine);
    // Several units refused for the same reason by one click would each come here. While the
    // line's start time is still 0 the repeat is dropped; a different reason, or a line already
    // started, gets a fresh line.
    if (shown && shown->m_strText == reason && shown->m_uStartTime == 0) return;
    auto* line = new CMapTextLine;
    line->m_nId = kRefusalLine;
    line->m_strText = reason;
    line->m_nDuration = 4000;
    map->m_MessageLineList.AddLineObject(line);
}

bool CGameMessageScreens::HasGameState() { return GameScreenExists(); }

// The first group with exactly this name wins. The members argument is replaced only on a match
// and is left alone when false is returned.
bool CGameMessageScreens::FindChatGroup(const CString& name, std::vector<int>& members) {
    CWorldDescPlayer* world = g_pCommonState ? g_pCommonState->GetLocalPlayerWorld() : nullptr;
    if (!world) return false;
    for (const auto& group : world->GetChatGroups()) {
        if (group->m_strName != name) continue;
        members.assign(group->m_Players.begin(), group->m_Players.end());
        return true;
    }
    return false;
}

int CGameMessageScreens::GetShownPlayer() {
    return g_pGameScreen ? g_pGameScreen->GetPlayerNumber() : 0;
}

void CGameMessageScreens::RestartTurnTimer() {
    if (g_pGameScreen) g_pGameScreen->RestartGameTimer();
}

void CGameMessageScreens::SetPaused(bool paused) {
    if (g_pGameScreen) g_pGameScreen->SetGameTimerPaused(paused);
}

void CGameMessageScreens::TurnProcessed(int turn) {
    if (g_pGameScreen) CGameAppState::SetTurnProcessing(turn);
}

void CGameMessageScreens::SetTradeDesires(const CMessageRecord& desires) { KeepTradeDesires(desires); }

void CGameMessageScreens::ShowTradeOffer(const CMessageRecord& offer) {
    if (g_pGameScreen) g_pGameScreen->OnTradeOfferReceived(offer);
}

void CGameMessageScreens::ShowNotice(const CString& text, int kind) {
    // Any kind other than 0 is passed to the dialog as 1. The call returns only once the user has
    // closed the box.
    CWarningDialog box(kind == 0 ? 0 : 1, GetLanguageText(52, L"Notification"), text, false);
    box.DoModal();
}

bool CGameMessageScreens::HasSetupState() { return g_pMultiplayerGameSetupAppState != nullptr; }

bool CGameMessageScreens::IsJoiningAddress(const std::string& address, CString& connectionText) {
    return g_pMultiplayerGameSetupAppState &&
           g_pMultiplayerGameSetupAppState->IsJoiningAddress(address, connectionText);
}

bool CGameMessageScreens::RequestedUnitset(const CString& name) {
    return g_pMultiplayerGameSetupAppState && g_pMultiplayerGameSetupAppState->IsRulesRequested(name);
}

void CGameMessageScreens::UnitsetDownloadFailed(const CString& name, const CString& message) {
    if (g_pMultiplayerGameSetupAppState) g_pMultiplayerGameSetupAppState->OnUnitsetTransferError(name, message);
}

void CGameMessageScreens::UnitsetDownloadFinished(const CString& name, int size) {
    if (g_pMultiplayerGameSetupAppState) g_pMultiplayerGameSetupAppState->OnUnitsetReceived(name, size);
}

CString CGameMessageScreens::GetUnitsetsFolder() {
    // The leading colons reach the global function; without them this method would call itself.
    CString folder = ::GetUnitsetsFolder();
    // Strips every trailing slash of either sort, so "Rules\\/" becomes "Rules". The empty test
    // comes first because a folder made only of slashes shrinks to nothing, and index -1 would
    // then be read.
    while (!folder.IsEmpty() && (folder[folder.GetLength() - 1] == L'/' || folder[folder.GetLength() - 1] == L'\\'))
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

const CWorldBuildDesc* CAppMapGameState::GetSettings() const {
    return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
}

IMapMinimap* CAppMapGameState::GetGameScreenMinimap() { return g_pGameScreen ? g_pGameScreen->GetMinimap() : nullptr; }

IMapScreen* CAppMapGameState::GetGameScreen() {
    // Two null pointers compare equal as well, hence the extra test of g_pGameScreen.
    return g_pGameAppState == g_pGameScreen && g_pGameScreen ? static_cast<IMapScreen*>(g_pGameScreen) : nullptr;
}

IMapScreen* CAppMapGameState::GetMapEditor() {
    return g_pMapEditorAppState && g_pMainDlg && g_pMainDlg->GetCurrentState() == g_pMapEditorAppState
               ? static_cast<IMapScreen*>(g_pMapEditorAppState)
               : nullptr;
}

IMapMinimap* CAppMapGameState::GetMapEditorMinimap() {
    // Unlike GetMapEditor, this asks only that the editor exists, not that it is the current
    // screen.
    return g_pMapEditorAppState ? g_pMapEditorAppState->GetMinimap() : nullptr;
}

CGLSprite* CAppMapGameState::GetNumberImage(int n) {
    // Negative numbers are turned away before the cast, since -1 would become a huge unsigned
    // index.
    return g_pAppImages && n >= 0 ? g_pAppImages->GetNumberImage(static_cast<unsigned>(n)) : nullptr;
}

void CAppMapGameState::DrawMapOverlay() {
    if (g_pMainDlg && g_pMainDlg->GetCurrentState()) g_pMainDlg->GetCurrentState()->DrawMapOverlay();
}

IMapGameState& GetAppMapGameState() {
    // Made at the first call and kept until the program ends, so the pointer stored in the map
    // window stays valid across screens.
    static CAppMapGameState state;
    return state;
}

IViewBuilderFactory& GetAppViewBuilders() {
    static CViewBuilderFactory builders;
    return builders;
}

CGLMapWindow2* LendMainMapWindow(CWnd& container, CWorldDesc* world, int scrollBarId,
                                 std::unique_ptr<CBCSuperScroll>& vertical,
                                 std::unique_ptr<CBCSuperScroll>& horizontal) {
    vertical = std::make_unique<CBCSuperScroll>();
    vertical->m_nOrientation = CBCSuperScroll::kVertical;
    horizontal = std::make_unique<CBCSuperScroll>();
    horizontal->m_nOrientation = CBCSuperScroll::kHorizontal;
    // The bars are made before the map window is looked up, so the caller owns two live bars even
    // when null is returned.
    for (CBCSuperScroll* bar : {vertical.get(), horizontal.get()}) {
        bar->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 18, 18), &container, scrollBarId);
        bar->m_crBackground = RGB(255, 255, 255);
    }
    CGLMapWindow2* map = g_pMainDlg ? g_pMainDlg->m_pMapWindow : nullptr;
    if (!map) return nullptr;
    // The map draws the game's objects and gives the screen its input.
    if (!map->m_pGameState) map->m_pGameState = &GetAppMapGameState();
    if (!map->m_pViewBuilders) map->m_pViewBuilders = &GetAppViewBuilders();
    map->SetWorld(world);
    // Map and bars point at each other with plain pointers while the caller owns the bars. The map
    // must not use them after the caller has let them go.
    map->m_pVerticalScroll = vertical.get();
    map->m_pHorizontalScroll = horizontal.get();
    vertical->m_pTarget = map;
    horizontal->m_pTarget = map;
    map->SetParent(&container);
    map->OnViewSizeChanged(200, 200);
    map->SetWindowPos(nullptr, 2, 2, 200, 200, SWP_NOZORDER);
    map->ShowWindow(SW_SHOW);
    return map;
}

CGameOrderChoiceHost& GetGameOrderChoiceHost() {
    static CGameOrderChoiceHost host;
    return host;
}

// Only the address of screens is handed over, so the object has to live until UninstallScreens has
// run.
void InstallScreens(CAppCommonStateUI& ui, CGameScreenUI& screens) {
    SetInitialAppStateMaker([]() -> CAppState* { return new CInitialAppState; });
    ui.SetScreens(&screens);
    SetOrderChoiceHost(&GetGameOrderChoiceHost());
}

void UninstallScreens(CAppCommonStateUI& ui) {
    // Another host may have been installed since; only our own is taken out.
    if (&GetOrderChoiceHost() == &GetGameOrderChoiceHost()) SetOrderChoiceHost(nullptr);
    ui.SetScreens(nullptr);
    SetInitialAppStateMaker(nullptr);
}
