#include "states/GameScreens.h"

#include <thread>

#include "app/AppCommonStateUI.h"
#include "app/VrelDlg.h"
#include "mapview/Minimap.h"
#include "mapview/ViewBuilder.h"
#include "platform/MainWindowPost.h"
#include "states/GameAppState.h"
#include "states/InitialAppState.h"
#include "ui/images/AppImages.h"

CGameScreenUI* g_pGameScreenUI = nullptr;

namespace {
std::thread::id g_UiThread;
IMapReplayControl* g_pMapReplayControl = nullptr;
}  // namespace

void SetMapReplayControl(IMapReplayControl* control) { g_pMapReplayControl = control; }

IMapReplayControl* CAppMapGameState::GetReplayControl() { return g_pMapReplayControl; }

CGameScreenUI::CGameScreenUI() {
    g_pGameScreenUI = this;
    g_UiThread = std::this_thread::get_id();
}

CGameScreenUI::~CGameScreenUI() {
    if (g_pGameScreenUI == this) g_pGameScreenUI = nullptr;
}

void CGameScreenUI::RepaintNow() {
    if (g_pMainDlg && g_pMainDlg->GetCurrentState()) g_pMainDlg->GetCurrentState()->RepaintNow();
}

bool CGameScreenUI::HasGameScreen() const { return GameScreenExists(); }

void CGameScreenUI::CreateGameScreen() {
    if (g_pGameScreen) return;
    m_nViewed = -1;
    new CGameAppState;  // the main window owns it once switched to
}

void CGameScreenUI::SetViewedWorld(int player) {
    m_nViewed = player;
    if (g_pGameScreen)
        g_pGameScreen->SetViewedWorld(g_pCommonState ? g_pCommonState->GetWorldForPlayer(player) : nullptr);
}

int CGameScreenUI::GetViewedPlayer() const { return GameScreenExists() ? m_nViewed.load() : -1; }

void CGameScreenUI::SwitchToGameScreen() {
    if (!g_pGameScreen || !g_pMainDlg) return;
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
    m_nLabelShown = show ? 1 : 0;
    if (std::this_thread::get_id() == g_UiThread) ApplyAutosaveLabel();
    else qel::PostMainWindowCommand(kCommandAutosaveLabel);
}

void CGameScreenUI::SetAutosaveProgress(int percent) {
    m_nLabelPercent = percent;
    if (std::this_thread::get_id() == g_UiThread) ApplyAutosaveLabel();
    else qel::PostMainWindowCommand(kCommandAutosaveLabel);
}

void CGameScreenUI::ApplyAutosaveLabel() {
    const int shown = m_nLabelShown.exchange(-1);
    const int percent = m_nLabelPercent.exchange(-1);
    if (!g_pGameScreen) return;
    if (percent >= 0) g_pGameScreen->SetAutosaveProgress(percent);
    if (shown >= 0) g_pGameScreen->ShowAutosaveLabel(shown == 1);
}

const CWorldBuildDesc* CAppMapGameState::GetSettings() const {
    return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
}

IMapMinimap* CAppMapGameState::GetGameScreenMinimap() { return g_pGameScreen ? g_pGameScreen->GetMinimap() : nullptr; }

IMapScreen* CAppMapGameState::GetGameScreen() {
    return g_pGameAppState == g_pGameScreen && g_pGameScreen ? static_cast<IMapScreen*>(g_pGameScreen) : nullptr;
}

CGLSprite* CAppMapGameState::GetNumberImage(int n) {
    return g_pAppImages && n >= 0 ? g_pAppImages->GetNumberImage(static_cast<unsigned>(n)) : nullptr;
}

void CAppMapGameState::DrawMapOverlay() {
    if (g_pMainDlg && g_pMainDlg->GetCurrentState()) g_pMainDlg->GetCurrentState()->DrawMapOverlay();
}

IMapGameState& GetAppMapGameState() {
    static CAppMapGameState state;
    return state;
}

IViewBuilderFactory& GetAppViewBuilders() {
    static CViewBuilderFactory builders;
    return builders;
}

void InstallScreens(CAppCommonStateUI& ui, CGameScreenUI& screens) {
    SetInitialAppStateMaker([]() -> CAppState* { return new CInitialAppState; });
    ui.SetScreens(&screens);
}

void UninstallScreens(CAppCommonStateUI& ui) {
    ui.SetScreens(nullptr);
    SetInitialAppStateMaker(nullptr);
}
