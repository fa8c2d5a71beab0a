// CQelMessengerDlg: the messenger's one window. It lists the tracked
// play-by-email games, shows one game's recent events, adds and removes
// games, sets how often the server is asked, asks at once, and starts the
// game on a chosen seat. Its two timers drive the watch of the web server,
// whose requests report to it; it owns the tray icon.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "messenger/SystemTray.h"
#include "net/BCCurl.h"
#include "platform/gui/Edit.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CPBEMGameEvent;
class CPBEMGameState;
class CPBEMMessageManager;

class CQelMessengerDlg : public CCustomDialog, public CBCCurlObserver {
public:
    // Timers and commands
    static constexpr uintptr_t kCheckTimer = 1029;
    static constexpr uintptr_t kCountdownTimer = 1030;
    enum Command : UINT {
        kShowMainMenu = 2001,
        kShowMainList = 2002,
        kPreferences = 2004,
        kAbout = 2005,
        kEnterGame = 2011,
        kGameMenu = 2012,
        kCheckEventsFinished = 2013,
        kLookForGames = 2014,
        kCheckNow = 2015,
        kDownloadEvents = 2016,
        kEventsDownloaded = 2017,
        kAlertIcon = 1100,
        kNormalIcon = 1101,
        kSetCheckInterval = 1300,
        kMinimizeToTray = 991,
        kRestoreFromTray = 2000,
        kFirstGameButton = 9000,
        kLastGameButton = 9100,
    };
    static constexpr UINT kPopupChosen = 0x1F50;
    static constexpr UINT kFreeRetired = WM_APP + 0x51;

    explicit CQelMessengerDlg(CPBEMMessageManager& client);
    ~CQelMessengerDlg() override;

    // Pages: 0 the games, 1 preferences, 3 one game.
    void ShowPage(int page);
    void BuildPage();
    void LayoutControls();
    // Hands the client's new events to their games, with a balloon.
    void ProcessNewEvents();

    // What tests read
    int GetPage() const { return m_iPage; }
    int GetInterval() const { return m_iInterval; }
    bool IsChecking() const { return m_iChecking == 1; }
    const CString& GetSelectedKey() const { return m_strSelectedKey; }
    CSystemTray& Tray() { return m_Tray; }
    // Event ids listed under a seat, newest first.
    std::vector<int32_t> EventIdsOf(const CString& key) const;
    CBCButton m_btnBack, m_btnMenu, m_btnCheck, m_btnOptions, m_btnEnter;
    CBCStatic2 m_lblTurn, m_lineUpper, m_lineLower;
    CGeneralWindow m_Frame;
    CGeneralSubWindow m_ListArea;
    std::vector<std::unique_ptr<CBCButton>> m_PageButtons;
    std::vector<std::unique_ptr<CEdit>> m_PageEdits;
    CEdit* m_pIntervalEdit = nullptr;

    // CBCCurlObserver: called on the request's thread; posts 2013 or 2017.
    void OnDataReceived(CBCCurl*) override {}
    void OnRequestFinished(CBCCurl* request) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    struct GameEvents {
        std::vector<std::shared_ptr<CPBEMGameEvent>> events;  // newest first, each id once
        bool newEvents = false;
    };

    void LoadImages();
    void CreateFixedControls();
    void ReadProfile();
    void SavePlacement();
    void StartCheck(bool fromTimer);
    void OnCheckNow();
    void OnSetCheckInterval();
    void OnPopupItemChosen(int notifyId);
    void OnEnterGame();
    void OnAddGame();
    void OnRemoveGame();
    void OnSelectGame(UINT id);
    void UpdateTrayIcon();
    void BuildMainList(std::vector<CPBEMGameState>& games);
    void BuildPreferences();
    void BuildGamePage(std::vector<CPBEMGameState>& games);
    CBCButton* AddRow(const CString& text, UINT id, const CRect& rect);
    CMaskedBitmap* FlagImage(const CString& flagName);
    void RestartCheckTimer();

    CPBEMMessageManager& m_Client;
    CSystemTray m_Tray;
    CMaskedBitmap m_bmpBack, m_bmpGlobe, m_bmpNeutralFlag, m_bmpNewEvents, m_bmpChat, m_bmpMail, m_bmpTarget,
        m_bmpClock, m_bmpHelp, m_bmpDropdown, m_bmpCheck1;
    std::map<CString, std::unique_ptr<CMaskedBitmap>> m_Flags;  // by flag name, loaded on first use
    std::map<CString, GameEvents> m_GameEvents;                 // by seat key
    std::vector<std::unique_ptr<CBCButton>> m_RetiredButtons;   // destroyed, freed by kFreeRetired
    std::vector<std::unique_ptr<CEdit>> m_RetiredEdits;
    int m_iInterval = 15;
    uint32_t m_uLastCheck = 0;
    int m_iChecking = 0;
    int m_iPage = 0;
    CString m_strSelectedKey;
};

extern CQelMessengerDlg* g_pMessengerDlg;
