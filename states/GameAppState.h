// CGameAppState: the game screen. It borrows the main window's map window
// for the map area, puts the minimap, the resource bar, End Turn, the file
// buttons, the unit-command buttons (hidden until something is selected) and
// the research bar around it, and while the tutorial runs a tutorial panel
// at the right. LayoutWindows places everything for the window's size.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "app/AppState.h"
#include "app/TutorialWindow.h"
#include "mapview/ObjectMapScreen.h"
#include "net/MessageManagerObserver.h"
#include "net/PlayerPeerIds.h"
#include "platform/String.h"
#include "toolkit/GeneralWindow.h"
#include "ui/ingame/GameScreenSeam.h"

class CBCButton;
class CBCSuperScroll;
class CInstantMessageLine;
class CMessageRecord;
class CGLMapWindow2;
class CMaskedBitmap;
class CMinimap;
class CPlayer;
class CServerToPlayerUpdateContent;
class CWorldDesc;
class CWorldDescPlayer;
class CWorldDescServer;
class IInstantMessengerBar;
class IReportsPanel;
class IGameUnitBar;
class CSubmittedPlayersTooltip;
struct SSubmittedPlayersContent;

class CGameAppState : public CAppState,
                      public CObjectMapScreen,
                      public ITutorialPanel,
                      public CMessageManagerObserver,
                      public IGameScreen {
public:
    static constexpr int kMapTop = 160;
    static constexpr int kTutorialWidth = 240;
    static constexpr int kCommandExitTutorial = 8523;

    CGameAppState();
    ~CGameAppState() override;

    // CAppState
    void SetClosing(bool closing) override;
    // The in-game music in (a new turn, when it is not playing) or out (the
    // screen closing), while music is on.
    void FadeInGameMusic(bool in);
    bool SetActive(bool active) override;
    void Create() override;
    void OnSize(int width, int height) override;
    void OnCommand(int id) override;
    void OnTimer(UINT id) override;
    CGLMapWindow2* GetMapWindow() override { return m_pMapWindow; }
    void DeselectAllObjects() override;
    void ClearSelectionList() override;
    CWorldDesc* GetWorldDesc() override { return m_pWorld; }
    void DrawMapOverlay() override;
    bool IsGameScreen() const override { return true; }
    bool IsUndeferredCommand(int id) const override { return id == kCommandNewTurnStep; }
    // Push-to-talk, the frame's only work, waits on a key: a key is input.
    bool RestsBetweenStateFrames() const override { return !m_bPushToTalkHeld; }

    // IMapScreen
    void OnMapMouseMove(bool leftDown, float pressX, float pressY, float x, float y) override;
    void OnMapLButtonDown(UINT flags, int x, int y) override { OnLButtonDown(flags, x, y); }
    void OnMapLButtonUp(UINT flags, int x, int y) override { OnLButtonUp(flags, x, y); }
    // A double click on a map object selects it and opens its dialog.
    void OnMapDoubleClick(IWorldPoi& object) override;
    bool AcceptsMapOrders() const override;
    void AfterMapOrders() override { UpdateUnitOrdersPanel(); }
    int GetMapMode() const override { return m_nClickMode; }
    int GetPlayerNumber() const override;
    int GetLocalPlayerNumber() const override { return GetPlayerNumber(); }
    int GetViewingPlayer() const override { return GetPlayerNumber(); }
    float GetMeasuredDistance() const override { return GetDistanceToolLength(); }
    void OnLButtonDown(UINT flags, int x, int y);
    void OnLButtonUp(UINT flags, int x, int y);
    float GetDistanceToolLength() const;

    // Turn cycle. States: 0 none begun, 1 giving orders, 2 sending,
    // 3 submitted, 4 processing.
    static constexpr int kCommandEndTurn = 8009;
    static constexpr int kCommandPBEMNewEvents = 9003;
    static constexpr int kCommandPBEMNoNewEvents = 9004;
    static constexpr int kCommandTurnProcessing = 8181;
    static constexpr int kCommandServerTurnBegun = 8182;
    void OnSubmitTurn(int id);
    void SubmitTurn(int id);
    void StartPBEMSubmitCheck();
    // Play-by-email: the seats this program plays are tracked, their files
    // read and a check started, then polled by timers 1029 and 1031.
    void StartPBEMGame();
    // The client forgets the game's seats and no world is served any more:
    // a later game of the run is no play-by-email game.
    static void EndPBEMGame();
    // The network of a game left behind: lobby login, connections, and the
    // computer, server and play-by-email targets.
    static void EndGameNetworking();
    // End Turn's check again when none runs (a download held it up, or the
    // server did not answer); the press is given up after a few.
    void RetryPBEMSubmitCheck();
    // The host: the turn is processed once nobody but the player owes orders.
    static void ProcessPBEMTurnWhenAllSubmitted(CWorldDescServer& server, int player, int turn);
    // A client: the web server hears once per turn that all have submitted.
    void ReportPBEMTurnsSubmitted(int turn);
    // Every second: the host processes the turn once the last orders came in by mail.
    void ProcessPBEMTurnWhenDue();
    void UpdateSubmitButton();
    // Any thread: the processing of the turn has begun (the interface
    // thread shows it when the posted command arrives).
    static void SetTurnProcessing(int turn);
    void OnPlayerSubmittedTurnConfirmed(int player, int turn);
    void RestartGameTimer();
    void SetGameTimerPaused(bool paused);
    // After an update was applied (null: a load or another shown world).
    void BeginNewTurn(CServerToPlayerUpdateContent* update);
    // The same over a few frames (the update's own step being one): the
    // screen holds its picture, the old turn, until the last step is done
    // and draws the new turn. A later turn or a load first finishes it.
    static constexpr int kCommandNewTurnStep = 8180;
    void BeginNewTurnInSteps(CServerToPlayerUpdateContent& update);
    void ContinueNewTurn();
    bool IsBeginningNewTurn() const { return m_nNewTurnStep > 0; }
    // The game history, the end-of-game and player-lost notices and the
    // scenario texts of the update of a turn (-1: none, only the count of
    // news seen); true when the update ended the game.
    bool ShowNewTurnNews(int updateTurn, int seconds);
    bool IsGameOver() const override;
    const CString& GetSubmitCaption() const { return m_strSubmitCaption; }
    // The game timer as the game settings give it (tests set it directly).
    void SetGameTimer(bool use, int secondsPerTurn);

    // Commands and keys.
    bool OnKeyDown(UINT virtualKey) override;
    // The command of a hot-key command id (9900-9928): true when it is one.
    bool OnHotKey(int hotKey);
    // Asks before leaving; `quitting` (the window's close) offers to exit
    // the program rather than return to the menu.
    void LeaveGame(bool quitting = false);
    bool OnCloseRequest() override;
    void LoadGameFromScreen();
    void SaveGameFromScreen();
    void ProcessTurnNow();
    bool IsTurnBeingProcessed() const;
    // The drag handles' moves (8003 the left column, kept 205-300; 8004 the splitter).
    void DragLeftColumn(int dx);
    void DragSplitter(int dy);
    int m_nDragDistance = 0;
    bool m_bAllowTurnProcessing = true;
    bool m_bEndGameSaved = false;
    double m_dLastPBEMCheck = -1.0e9;
    int m_nPBEMChecks = 0;

    // Timers and notifications.
    void AddMessageLine(const CInstantMessageLine& line);
    void ShowTip();
    // The tip of the day opens on the first timer of a program run.
    static bool s_bTipShownThisRun;
    void StatusRefresh();
    void UpdatePushToTalk();
    void OnNewTarget(const CString& name, int targetId);
    void OnTradeOfferReceived(const CMessageRecord& offer);
    void LoginForReconnection(bool disconnection);
    void ProcessQelInternetMessages();
    // CMessageManagerObserver
    void OnNewMessageTarget(CNewMessageTargetConnectNotification* n) override;
    void OnTextNotice(const CString& text) override;
    void OnUserDisconnected(CUserDisconnectedNotification* n) override;
    void OnUserConnectionLost(CUserConnectionLostNotification* n) override;
    void OnTextMessage(CMessage_TextMessage* message) override;
    // Who is talking: a mark on the map at the speaker while his voice comes in.
    void OnPlayerVoiceStart(CMessage2* message) override;
    void OnLocalVoiceStart(CMessage2* message) override;
    void OnPlayerVoiceStop(int targetId) override;
    void OnLocalVoiceStop(CMessage2* message) override;
    void ShowTalkingMark(const CPlayer* player, bool show);
    const CPlayer* LocalSpeaker() const;
    bool m_bCityPopupPending = false;
    bool m_bVoiceOn = false;
    bool m_bPushToTalkHeld = false;  // at the last state frame
    double m_dVoicePressTime = -1.0;
    int m_nMessageLineBeeps = 0;
    int m_nReportRefreshes = 0;
    CString m_strAIStateText;
    CPlayerPeerIds m_PeerIds;
    std::vector<std::unique_ptr<CMessageRecord>> m_ReceivedOffers;

    // Indicators.
    void RefreshResourceBar() override;
    void UpdateResearchBar();
    void UpdateSubmittedPlayersIndicator();
    // What the submission indicator's tooltip shows now.
    SSubmittedPlayersContent SubmittedPlayersTooltipContent() const;
    void UpdatePBEMCounters();
    void UpdatePlayersConnectedLine();
    void UpdateUpgradeTooltip();
    CString m_strResourceText[4];
    CString m_strResourceTooltip[4];
    CString m_strResearchKey;
    CString m_strSubmittedText;
    int m_nSubmittedFillY = 1;
    bool m_bSubmittedAlert = false;
    CString m_strUploadsTooltip, m_strDownloadsTooltip;
    CString m_strPlayersConnected;
    CString m_strUpgradeTooltip;
    CString m_strAirfieldTooltip;
    int m_nIndicatorRedraws = 0;

    // The unit bar below the resource bar (null until the in-game windows are installed).
    IGameUnitBar* GetUnitBar() const { return m_pUnitBar.get(); }
    void RedrawUnitBar();

    // IGameScreen
    void CentreMapOn(CCity& city) override;
    CCity* TakeNextCityNeedingOrders() override;
    void OpenRulesBrowser(const CString& address) override;

    // Selection and the unit orders panel.
    void UpdateUnitOrdersPanel() override;
    void OnDisband();
    void SelectNextIdleUnit();
    void QueueCitiesNeedingOrders() override;
    void AddCityNeedingOrders(IWorldPoi* city);
    void OnOpenCityNeedingOrders();
    void RefreshViewsForNewTurn(CServerToPlayerUpdateContent* update);
    void CentreOnOwnCities();
    void SetClickMode(int mode) override;
    void SetMapHighlight(float x, float y, int lifetime) override;
    std::vector<IWorldPoi*> CollectSelectedObjects() const;
    // The field-orders menu's entries: (text, value, name).
    struct SFieldOrderItem {
        CString text;
        int value;
        CString name;
        bool separatorBefore;
    };
    std::vector<SFieldOrderItem> GetFieldOrderItems() const;
    void ApplyFieldOrder(int value, const CString& name);
    void OpenFieldOrdersMenu();
    int OnPopupNotify(WPARAM wParam, LPARAM lParam) override;
    int m_nPanelRightEdge = 0;
    bool m_bFieldOrdersEnabled = false;
    size_t GetCitiesNeedingOrdersCount() const { return m_CitiesNeedingOrders.size(); }

    // ITutorialPanel
    CTutorialWindow* GetTutorialWindow() override { return m_pTutorialView.get(); }
    CWnd* GetNextButton() override;
    CWnd* GetPrevButton() override;

    // The shown world: a player's world, or the server world (0).
    void SetViewedWorld(CWorldDesc* world, CWorldDesc* second = nullptr) override;
    CWorldDescPlayer* GetPlayerWorld() const override { return m_pPlayerWorld; }
    // The local player's number (0 when the shown world is no player's).
    int GetLocalPlayer() const override { return GetPlayerNumber(); }
    void LayoutWindows();
    // Sentry, Sentry for one turn and Sentry until repaired name the keys
    // now bound to them.
    void UpdateSentryTooltips();
    void ExitTutorial();
    void SetAutosave(bool on) override;
    void SetAutosaveTwice(bool on) override;
    void SetCityDialogAutoSwitchTab(bool on) override;
    bool IsAutosave() const override { return m_bAutosave; }
    bool IsAutosaveTwice() const override { return m_bAutosaveTwice; }
    bool IsCityDialogAutoSwitchTab() const override { return m_bCityDialogAutoSwitchTab; }
    void ShowAutosaveLabel(bool show);
    void SetAutosaveProgress(int percent);
    void SetGameRunning(bool running) { m_bGameRunning = running; }
    bool IsGameRunning() const override { return m_bGameRunning; }
    int GetScreenHeight() const override { return m_nHeight; }
    int GetPanelRightEdge() const override { return m_nPanelRightEdge; }
    // Detaches the map and forgets the worlds (they are about to go).
    void DetachWorlds();

    // A control by its command id, or null.
    CBCButton* FindControl(int id) const;
    CMinimap* GetMinimap() const { return m_pMinimap.get(); }
    CGeneralWindow* GetMapContainer() { return &m_wndMapContainer; }
    CGeneralWindow* GetTutorialPanel() const { return m_pTutorialPanel.get(); }
    // The reports panel (null until the program installs its maker).
    IReportsPanel* GetReportsPanel() const { return m_pReports.get(); }
    // The instant-message bar (null until the program installs its maker).
    IInstantMessengerBar* GetInstantMessengerBar() const { return m_pMessenger.get(); }
    // The overlay hook's calls since construction.
    int GetOverlayCount() const { return m_nOverlayCalls; }
    size_t GetHighlightCount() const { return m_Highlights.size(); }

    int m_nWidth = 0, m_nHeight = 0;
    int m_nLeftColumnWidth = 205;
    int m_nSplitterY = 240;
    bool m_bTutorial = false;
    bool m_bInstantMessengerRoom = true;  // the left column leaves room for the message panel
    int m_nTurnState = 0;
    int m_nClickMode = 0;

private:
    class CUnitBarHost;
    void CreateUnitBar();
    void PlaceUnitBar();
    void DestroyUnitBar();
    std::unique_ptr<CUnitBarHost> m_pUnitBarHost;
    std::unique_ptr<IGameUnitBar> m_pUnitBar;
    std::vector<int> m_UnitBarIds;  // what the bar lists
    bool m_bUnitBarChanging = false;  // the bar itself changes the selection
    // A key typed now belongs to a text field or a dialog, not to the map.
    static bool FocusTakesKeys();
    void OnMoreCommand(int id);
    void ApplyCityOrUpgradeCommand(int id);
    void ScrollMap(float fx, float fy);
    struct SMapHighlight {
        float x, y, size = 100.0f;
        int age = 0, lifetime = 0;
    };
    void ApplyTurnProcessing();
    void ApplyCommandToSelection(int id);
    void ShowUnitControls(bool show);
    void ShowCityControls(bool show);
    double Now() const;
    CBCButton* AddControl(const CString& caption, const CRect& rect, int id, CWnd* parent, bool visible);
    CMaskedBitmap* Picture(const CString& file);
    void CreateMapArea();
    void CreateControls();
    void CreateTutorialPanel();
    void PlaceMapArea(int mapWidth);
    bool IsPBEMGame() const;
    bool IsPBEMHost() const;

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
    std::unique_ptr<IReportsPanel> m_pReports;
    std::unique_ptr<CSubmittedPlayersTooltip> m_pSubmittedTooltip;
    std::unique_ptr<IInstantMessengerBar> m_pMessenger;
    std::vector<std::unique_ptr<CBCButton>> m_Controls;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    std::vector<CString> m_PictureNames;
    std::unique_ptr<CGeneralWindow> m_pTutorialPanel;
    std::unique_ptr<CTutorialWindow> m_pTutorialView;
    std::unique_ptr<CBCButton> m_pTutorialTitle, m_pTutorialPrev, m_pTutorialNext, m_pTutorialExit;
    // The tutorial's windows once Exit Tutorial took them down: the click that
    // did it is still inside them, so they are freed with the screen.
    std::vector<std::unique_ptr<CWnd>> m_RetiredTutorialWindows;
    CBCButton* m_pDragHandleV = nullptr;
    CBCButton* m_pDragHandleH = nullptr;
    CBCButton* m_pAutosaveLabel = nullptr;
    CBCButton* m_pAirfieldDisband = nullptr;
    CBCButton* m_pBuildLabel = nullptr;
    std::vector<CBCButton*> m_Separators;
    bool m_bAutosave = true;
    bool m_bAutosaveTwice = false;
    bool m_bCityDialogAutoSwitchTab = true;
    bool m_bGameRunning = true;
    int m_nOverlayCalls = 0;

    // Turn cycle
    double m_dLastSubmitPress = 0.0;
    bool m_bSubmitAfterPBEMCheck = false;
    int m_nPBEMSubmitChecks = 0;  // checks started for the End Turn that waits
    int m_nAllSubmittedReported = 0;  // the last turn the web server heard all had submitted
    bool m_bAutoSubmitArmed = true;
    CString m_strSubmitCaption;
    bool m_bUseGameTimer = false;
    int m_nSecondsPerTurn = 0;
    double m_dTimerStart = 0.0;
    bool m_bTimerPaused = false;
    double m_dPausedTotal = 0.0;
    double m_dLastNewTurnMs = -1.0;  // the game history's time played; -1 before the first turn
    // The new turn being begun: what its steps need of the update.
    struct SNewTurn {
        bool hasUpdate = false;
        bool turnUpdate = false;
        int newsTurn = -1;  // the update's turn when it brings news
        int seconds = 0;    // played since the last new turn
        bool over = false;
    };
    static constexpr int kNewTurnSteps = 3;
    static constexpr int kNewTurnShowTries = 4;  // frames the map may skip before the picture is let go
    SNewTurn m_NewTurn;
    int m_nNewTurnStep = 0;  // the next step of a new turn begun in steps; 0 none
    void StartNewTurn(CServerToPlayerUpdateContent* update);
    void RunNewTurnStep(int step);
    void FinishNewTurnSteps();
    // Lets go of the held picture and draws the new turn; false when the
    // map could not draw and `mayWait`: the picture stays held meanwhile.
    bool ShowNewTurn(bool mayWait);
    size_t m_nEventsSeen = 0, m_nPopupTextsSeen = 0;  // the world's national events and scenario texts shown

    // Selection
    bool m_bDistanceDrag = false;
    bool m_bCentrePending = false;
    float m_fDistanceStartX = 0, m_fDistanceStartY = 0, m_fPointerX = 0, m_fPointerY = 0;
    std::vector<int> m_CitiesNeedingOrders;  // ids, without duplicates
    std::vector<std::pair<int, int>> m_IdleVisits;  // (unit id, turn last visited)
    std::vector<std::pair<int, int>> m_CityVisits;
    std::vector<SMapHighlight> m_Highlights;
};

// A map highlight's size factor and opacity at an age (frames drawn) of its lifetime.
float MapHighlightScale(int age, int lifetime);
float MapHighlightAlpha(int age, int lifetime);

// What End Turn warns of: research without orders, and oil, iron or food
// that would run out next turn.
struct SSubmitWarnings {
    bool research = false, oil = false, iron = false, food = false;
    bool Any() const { return research || oil || iron || food; }
};
SSubmitWarnings CheckSubmitWarnings(CWorldDescPlayer& world);

// The game screen from its construction to its deletion (g_pGameAppState
// names it only while it is active).
extern CGameAppState* g_pGameScreen;
// The same as a flag other threads may read.
bool GameScreenExists();
// End Turn of a play-by-email game waits for a check's answer (the client posts it then).
void SetPBEMCheckAwaited(bool waiting);
