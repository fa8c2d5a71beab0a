// The screens' side of the seams below them: the common state's game-screen
// calls (made, shown, given its world) and the map window's view of the
// game and its screens. The program installs both (InstallScreens); tests
// may use them alone.
#pragma once

#include <atomic>

#include "app/CommonState.h"
#include "mapview/MapWindowSeams.h"

class CAppCommonStateUI;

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
    CGLSprite* GetNumberImage(int n) override;
    void DrawMapOverlay() override;
    IMapReplayControl* GetReplayControl() override;
};

// The replay bar the map window plays a linked replay with; null for none.
void SetMapReplayControl(IMapReplayControl* control);

extern CGameScreenUI* g_pGameScreenUI;
// The map window's game state and view builders the screens install.
IMapGameState& GetAppMapGameState();
IViewBuilderFactory& GetAppViewBuilders();
// The main menu's maker, and the common state's screens through the program's UI.
void InstallScreens(CAppCommonStateUI& ui, CGameScreenUI& screens);
void UninstallScreens(CAppCommonStateUI& ui);
