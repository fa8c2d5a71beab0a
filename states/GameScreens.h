// The screens' side of the seams below them: the common state's game-screen
// calls (made, shown, given its world) and the map window's view of the
// game and its screens. The program installs both (InstallScreens); tests
// may use them alone.
#pragma once

#include <atomic>

#include "app/CommonState.h"
#include "mapview/MapWindowSeams.h"
#include "net/MessageServices.h"
#include "objects/OrderTargetChoice.h"

#include <memory>

class CAppCommonStateUI;
class CBCSuperScroll;
class ITutorialGame;

// What the tutorial's steps read of the shown world; the game screen
// installs it while it stands.
ITutorialGame* GameTutorialSteps();
class CGLMapWindow2;
class CWnd;

class CGameScreenUI : public ICommonStateUI {
public:
    // Commands the main window hands to the game screen.
    static constexpr int kCommandAutosaveLabel = 8187;

    CGameScreenUI();
    ~CGameScreenUI() override;

    void RepaintNow() override;
    bool HasGameScreen() const override;
    void CreateGameScreen() override;
    void SetViewedWorld(int player) override;
    int GetViewedPlayer() const override;
    void SwitchToGameScreen() override;
    void SetGameRunning(bool running) override;
    void DetachWorlds() override;
    bool IsAutosaveTwice() const override;
    // Either thread: from another the label waits for the interface thread.
    void ShowAutosaveLabel(bool show) override;
    void SetAutosaveProgress(int percent) override;
    // On the interface thread: the label as the last calls left it.
    void ApplyAutosaveLabel();
    void BeginNewTurn() override;
    void BeginTurnUpdate(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) override;
    void OnPlayerSubmitted(int player, int turn) override;
    bool IsAutosaveOn() const override;
    void RefreshGameScreen() override;
    // Any thread: the reports panel rewrites its mail and trade buttons at its next refresh.
    void RefreshMailAndTradeEntries() override;
    void TurnProcessingBegun() override;
    void ServerTurnBegun() override;
    bool GetReplayTime(float& time) const override;
    void OnSelectionChanged(int id, bool selected) override;
    void ShowMessageLine(const CInstantMessageLine& line) override;
    void UpdateSubmittedTurnsDisplay() override;
    // Asks, then lets the user pick a rules set in the file dialog.
    CString ChooseMissingUnitset(const CString& title, const CString& question) override;

private:
    std::atomic<int> m_nViewed{-1};
    std::atomic<int> m_nLabelShown{-1};  // -1 nothing waiting, 0 hide, 1 show
    std::atomic<int> m_nLabelPercent{-1};
};

class CAppMapGameState : public IMapGameState {
public:
    const CWorldBuildDesc* GetSettings() const override;
    IMapMinimap* GetGameScreenMinimap() override;
    IMapScreen* GetGameScreen() override;
    // The map editor while it is the current screen.
    IMapScreen* GetMapEditor() override;
    IMapMinimap* GetMapEditorMinimap() override;
    CGLSprite* GetNumberImage(int n) override;
    void DrawMapOverlay() override;
    IMapReplayControl* GetReplayControl() override;
    void RedrawUnitBar() override;
};

// The right-click orders' questions, answered by the game screen.
class CGameOrderChoiceHost : public IOrderChoiceHost {
public:
    bool IsInputLocked() override;
    bool IsAirfieldPlacementMode() override;
    bool IsCtrlHeld() override;
    void LeaveAirfieldPlacementMode() override;
    std::vector<CPoiMobile*> GetSelectedMobiles() override;
    int ChooseOrderEntry(const std::vector<SOrderMenuEntry>& entries, int extra, int screenX, int screenY) override;
    CString ChooseAttackType(bool capture, bool bombard, bool garrison, int screenX, int screenY) override;
    int AskWarOrSneakAttack(int player) override;
    void SendDeclarationOfWar(int player) override;
    void ExplainRefusal(const CString& reason) override;
};
CGameOrderChoiceHost& GetGameOrderChoiceHost();

// What messages ask of the screens: the game screen's timer, processing
// notice and shown player, and the multiplayer setup's join.
class CGameMessageScreens : public IMessageScreens {
public:
    bool HasGameState() override;
    int GetShownPlayer() override;
    void RestartTurnTimer() override;
    void SetPaused(bool paused) override;
    void TurnProcessed(int turn) override;
    void ShowTradeOffer(const CMessageRecord& offer) override;
    // The local player world's chat group of that name: its members' player numbers.
    bool FindChatGroup(const CString& name, std::vector<int>& members) override;
    void ShowNotice(const CString& text, int kind) override;
    // Handed to the open new trade agreement screen.
    void SetTradeDesires(const CMessageRecord& desires) override;
    // The multiplayer setup screen while it lives.
    bool HasSetupState() override;
    void AddSetupChatEvent(int, const CString&) override {}
    bool IsJoiningAddress(const std::string& address, CString& connectionText) override;
    void ShowTroubleshootingNote() override {}
    // Rules downloads go to the setup screen's panel.
    bool RequestedUnitset(const CString& name) override;
    void UnitsetDownloadFailed(const CString& name, const CString& message) override;
    void UnitsetDownloadFinished(const CString& name, int size) override;
    CString GetUnitsetsFolder() override;
};


extern CGameScreenUI* g_pGameScreenUI;
// The map window's game state and view builders the screens install.
IMapGameState& GetAppMapGameState();
IViewBuilderFactory& GetAppViewBuilders();
// The main window's map window lent to a screen: shown in `container` over
// `world`, with two scroll bars the screen owns (made here). Null when the
// main window has no map window.
CGLMapWindow2* LendMainMapWindow(CWnd& container, CWorldDesc* world, int scrollBarId,
                                 std::unique_ptr<CBCSuperScroll>& vertical,
                                 std::unique_ptr<CBCSuperScroll>& horizontal);
// The main menu's maker, and the common state's screens through the program's UI.
void InstallScreens(CAppCommonStateUI& ui, CGameScreenUI& screens);
void UninstallScreens(CAppCommonStateUI& ui);
