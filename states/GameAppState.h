// CGameAppState: the game screen. It borrows the main window's map window
// for the map area, puts the minimap, the resource bar, End Turn, the file
// buttons, the unit-command buttons (hidden until something is selected) and
// the research bar around it, and while the tutorial runs a tutorial panel
// at the right. LayoutWindows places everything for the window's size.
#pragma once

#include <memory>
#include <vector>

#include "app/AppState.h"
#include "app/TutorialWindow.h"
#include "mapview/ObjectMapScreen.h"
#include "platform/String.h"
#include "ui/toolkit/GeneralWindow.h"

class CBCButton;
class CBCSuperScroll;
class CGLMapWindow2;
class CMaskedBitmap;
class CMinimap;
class CWorldDesc;
class CWorldDescPlayer;

class CGameAppState : public CAppState, public CObjectMapScreen, public ITutorialPanel {
public:
    static constexpr int kMapTop = 160;
    static constexpr int kTutorialWidth = 240;
    static constexpr int kCommandExitTutorial = 8523;

    CGameAppState();
    ~CGameAppState() override;

    // CAppState
    void SetClosing(bool closing) override;
    bool SetActive(bool active) override;
    void Create() override;
    void OnSize(int width, int height) override;
    void OnCommand(int id) override;
    CGLMapWindow2* GetMapWindow() override { return m_pMapWindow; }
    void DeselectAllObjects() override;
    void ClearSelectionList() override;
    CWorldDesc* GetWorldDesc() override { return m_pWorld; }
    void DrawMapOverlay() override;
    bool IsGameScreen() const override { return true; }

    // IMapScreen (selection and the pointer tools come with the orders panel)
    void OnMapMouseMove(bool, float, float, float, float) override {}
    void OnMapLButtonDown(UINT flags, int x, int y) override { OnLButtonDown(flags, x, y); }
    void OnMapLButtonUp(UINT flags, int x, int y) override { OnLButtonUp(flags, x, y); }
    // A double click on a map object opens its dialog.
    void OnMapDoubleClick(IWorldPoi& object) override;
    int GetMapMode() const override { return m_nClickMode; }
    int GetPlayerNumber() const override;
    int GetLocalPlayerNumber() const override { return GetPlayerNumber(); }
    int GetViewingPlayer() const override { return GetPlayerNumber(); }
    float GetMeasuredDistance() const override { return GetDistanceToolLength(); }
    void OnLButtonDown(UINT flags, int x, int y);
    void OnLButtonUp(UINT flags, int x, int y);
    float GetDistanceToolLength() const { return 0.0f; }

    // ITutorialPanel
    CTutorialWindow* GetTutorialWindow() override { return m_pTutorialView.get(); }
    CWnd* GetNextButton() override;
    CWnd* GetPrevButton() override;

    // The shown world: a player's world, or the server world (0).
    void SetViewedWorld(CWorldDesc* world, CWorldDesc* second = nullptr);
    CWorldDescPlayer* GetPlayerWorld() const { return m_pPlayerWorld; }
    // The local player's number (0 when the shown world is no player's).
    int GetLocalPlayer() const { return GetPlayerNumber(); }
    void LayoutWindows();
    void ExitTutorial();
    void SetAutosave(bool on);
    void SetAutosaveTwice(bool on);
    void SetCityDialogAutoSwitchTab(bool on);
    bool IsAutosave() const { return m_bAutosave; }
    bool IsAutosaveTwice() const { return m_bAutosaveTwice; }
    bool IsCityDialogAutoSwitchTab() const { return m_bCityDialogAutoSwitchTab; }
    void ShowAutosaveLabel(bool show);
    void SetAutosaveProgress(int percent);
    void SetGameRunning(bool running) { m_bGameRunning = running; }
    bool IsGameRunning() const { return m_bGameRunning; }
    // Detaches the map and forgets the worlds (they are about to go).
    void DetachWorlds();

    // A control by its command id, or null.
    CBCButton* FindControl(int id) const;
    CMinimap* GetMinimap() const { return m_pMinimap.get(); }
    CGeneralWindow* GetMapContainer() { return &m_wndMapContainer; }
    CGeneralWindow* GetTutorialPanel() const { return m_pTutorialPanel.get(); }
    // The overlay hook's calls since construction.
    int GetOverlayCount() const { return m_nOverlayCalls; }

    int m_nWidth = 0, m_nHeight = 0;
    int m_nLeftColumnWidth = 205;
    int m_nSplitterY = 240;
    bool m_bTutorial = false;
    bool m_bInstantMessengerRoom = true;  // the left column leaves room for the message panel
    int m_nTurnState = 0;
    int m_nClickMode = 0;

private:
    CBCButton* AddControl(const CString& caption, const CRect& rect, int id, CWnd* parent, bool visible);
    CMaskedBitmap* Picture(const CString& file);
    void CreateMapArea();
    void CreateControls();
    void CreateTutorialPanel();
    void PlaceMapArea(int mapWidth);
    bool IsPBEMGame() const { return false; }
    bool IsPBEMHost() const { return false; }

    CWorldDesc* m_pWorld = nullptr;
    CWorldDesc* m_pSecondWorld = nullptr;
    CWorldDescPlayer* m_pPlayerWorld = nullptr;
    CGLMapWindow2* m_pMapWindow = nullptr;  // the main window's, lent while the screen exists
    CGeneralWindow m_wndMapContainer;
    std::unique_ptr<CMaskedBitmap> m_pMinimapPicture;
    std::unique_ptr<CMinimap> m_pMinimap;
    std::unique_ptr<CBCSuperScroll> m_pVerticalScroll, m_pHorizontalScroll;
    std::unique_ptr<CBCButton> m_pReportsPanel;  // the reports panel's place until it comes
    std::unique_ptr<CBCButton> m_pMessengerPanel;
    std::vector<std::unique_ptr<CBCButton>> m_Controls;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    std::unique_ptr<CGeneralWindow> m_pTutorialPanel;
    std::unique_ptr<CTutorialWindow> m_pTutorialView;
    std::unique_ptr<CBCButton> m_pTutorialTitle, m_pTutorialPrev, m_pTutorialNext, m_pTutorialExit;
    CBCButton* m_pDragHandleV = nullptr;
    CBCButton* m_pDragHandleH = nullptr;
    CBCButton* m_pAutosaveLabel = nullptr;
    bool m_bAutosave = true;
    bool m_bAutosaveTwice = false;
    bool m_bCityDialogAutoSwitchTab = true;
    bool m_bGameRunning = true;
    int m_nOverlayCalls = 0;
};

// The game screen from its construction to its deletion (g_pGameAppState
// names it only while it is active).
extern CGameAppState* g_pGameScreen;
// The same as a flag other threads may read.
bool GameScreenExists();
