// The program's one top-level window: it owns the current application state
// and hands it every command, key, pointer move, wheel turn and timer tick.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/MainWindowPost.h"
#include "toolkit/CustomDialog.h"

class CAppState;
class CBCTooltip2;
class CGLMapWindow2;
class CQelInternetServer;
class CVrelDlg;

extern CVrelDlg* g_pMainDlg;
extern CWnd* g_pTextMetricsWnd;
// Commands held back while a modal element of the game screen is open,
// oldest first; touched on the interface thread only.
extern std::deque<long> g_DeferredCommands;

// True while the game screen's modal step, a warning box, a city dialog, a
// popup edit box or list, or the tip of the day is open.
bool IsModalUIOpen();
bool IsMainWindowReady();
// The lobby client whose replies the one-second timer polls (null: none).
void SetMainWindowLobbyClient(CQelInternetServer* client);

// Timers of the main window.
constexpr UINT kTimerStateFrame = 20;
constexpr UINT kStateFramePeriodMs = 30;
constexpr UINT kTimerOneSecond = 1010;
constexpr UINT kTimerKeepAlive = 1018;
constexpr UINT kTimerFiveSeconds = 1019;
// Commands.
constexpr UINT kCommandDrainMessages = 8185;
constexpr UINT kMessagePopupNotify = 0x1F50;
// The system menu's item for the about box (id IDM_ABOUTBOX).
inline constexpr wchar_t kAboutMenuText[] = L"&About Qel...";
constexpr int kMainMinWidth = 790;
constexpr int kMainMinHeight = 560;

class CVrelDlg : public CCustomDialog, public qel::IMainWindowPost {
public:
    explicit CVrelDlg(CWnd* parent = nullptr);
    ~CVrelDlg() override;

    bool SwitchState(CAppState* state);
    void ShowMainMenu();
    void SetCaptionText(const CString& text);
    CAppState* GetCurrentState() const { return m_pCurrentState; }

    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Posting from any thread.
    bool MainWindowExists() const override;
    bool IsSwitchingState() const override { return m_bSwitchingState; }
    void PostCommand(int commandId) override;

    bool m_bSwitchingState = false;
    CAppState* m_pCurrentState = nullptr;
    // The program's one map window, made hidden at start; the game screen and
    // the editors re-parent it into their layouts. Owned.
    CGLMapWindow2* m_pMapWindow = nullptr;
    // The program's tooltips, made with the window when none exist; they go with it.
    std::unique_ptr<CBCTooltip2> m_pTooltips;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCloseButton() override;

private:
    void RestorePlacement();
    void SavePlacement();
    void HandleTimer(UINT id);
    // A replaced state is deleted from the message loop once the message
    // that replaced it is handled, so that its own handler (and the window
    // chain that called it) may still run after the switch.
    void DeleteReplacedStates();
    void PostDeleteReplacedStates();
    static constexpr UINT kMessageDeleteStates = WM_APP + 0x103;
    bool m_bDeletePosted = false;
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    class CDispatchScope;  // counts the depth of message handling
    int m_nDispatchDepth = 0;
    std::vector<CAppState*> m_ReplacedStates;
    static constexpr UINT kMessageReady = WM_APP + 0x102;
    long m_nReplayedCommand = -1;  // the deferred command posted last, until it comes back
};
