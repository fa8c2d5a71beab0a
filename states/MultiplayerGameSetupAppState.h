// CMultiplayerGameSetupAppState: where players meet and prepare a multiplayer
// game. One panel holds, as tabs, the Internet or local-network chat and the
// game setup as host or client. The state keeps the local machine's joined
// host in step with the tabs, tells peers when a setup starts or ends, waits
// for a remote host without blocking, reopens a client's saved game on a
// rejoin and switches voice on while Shift is held on a setup tab.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "net/MessageManagerObserver.h"
#include "platform/String.h"
#include "toolkit/GeneralWindow.h"
#include "ui/lobby/MultiplayerSetupSeam.h"
#include "world/WorldBuildDesc.h"

class CBCButton;
class CMaskedBitmap;
class CMultiplayerGameSetupAppState;

class CMultiplayerGameSetupAppState : public CAppState, public CMessageManagerObserver, public IMultiplayerSetupScreen {
public:
    enum { kTabInternetChat = 0, kTabHostSetup = 1, kTabClientSetup = 2, kTabLANChat = 3 };
    static constexpr int kCommandHostGame = 8225;
    static constexpr int kCommandRejoin = 8718;
    // How long the wait for a remote host keeps looking for its user.
    static constexpr uint32_t kJoinWaitMs = 10000;

    explicit CMultiplayerGameSetupAppState(int mode, const CString& serverName = CString(),
                                           const CString& userName = CString());
    ~CMultiplayerGameSetupAppState() override;

    // CAppState
    void Create() override;
    void Repaint() override;
    void OnSize(int width, int height) override;
    void OnCommand(int id) override;
    void OnTimer(UINT id) override;

    // What the panels and the message handlers call
    // Corrects the current tab and lays out the strip; with no tab left the
    // main menu replaces this state and nothing else runs.
    void UpdateTabs();
    void LeaveGameSetup();
    void JoinGameSetup(const CString& host) override;
    void LAN_JoinGameSetup(const CString& host) override;
    // Connects to an Internet host and returns at once; the join finishes on
    // a later tick or when the host's user arrives.
    void InternetChat_WaitForRemoteGameServerConnection(const CString& user, const std::string& address) override;
    // False (nothing loaded) when the save name made from the host's game
    // name is no bare file name.
    bool RejoinSavedGame();
    bool IsRulesRequested(const CString& name) const { return m_pPanels && m_pPanels->IsRulesRequested(name); }
    void OnUnitsetReceived(const CString& name, int size);
    void OnUnitsetTransferError(const CString& name, const CString& text);
    // The setup part of the message screens: the address being joined.
    bool IsJoiningAddress(const std::string& address, CString& connectionText) const;

    // CMessageManagerObserver
    void OnNewMessageTarget(CNewMessageTargetConnectNotification* n) override;

    // State
    int GetMode() const override { return m_nMode; }
    int GetCurrentTab() const { return m_nCurrentTab; }
    bool HasTab(int tab) const;
    bool IsWaitingForHost() const { return !m_strWaitAddress.empty(); }
    bool IsTransmittingVoice() const { return m_bVoiceOn; }
    CBCButton* GetTabButton(int tab) const;
    CBCButton* GetCloseButton(int tab) const;
    IMultiplayerSetupPanels* GetPanels() const override { return m_pPanels.get(); }
    // The local machine's joined host ("" none).
    static CString GetConnectedGameServer() { return ::GetConnectedGameServer(); }

    // Rejoining: the matches (the host, game and player are the seam's).
    std::vector<CPlayerTargetMatch> m_RejoinMatches;

private:
    class CStandInPanels;
    static void SetConnectedGameServer(const CString& host) { ::SetConnectedGameServer(host); }
    CString OwnName() const;
    void SendToHumans(bool creating);
    void HostGame();
    void CloseHostSetup();
    void CloseInternetChat();
    void Rejoin();
    void Leave();
    void WriteDebugDump();
    void PushToTalk();
    void ContinueWaitForHost();
    bool IsShiftHeldInMainWindow() const;

    int m_nMode;
    CString m_strServerName;
    CString m_strUserName;
    bool m_bTabs[4] = {false, false, false, false};  // by tab number
    int m_nCurrentTab = kTabInternetChat;
    uint32_t m_uTalkPressed = 0;
    bool m_bVoiceOn = false;
    // The wait for a remote host: its address, the user expected, when it began.
    std::string m_strWaitAddress;
    CString m_strWaitUser;
    uint32_t m_uWaitStarted = 0;

    CGeneralWindow m_wndMain;
    std::unique_ptr<CBCButton> m_pOutline;
    std::unique_ptr<CBCButton> m_pTabButtons[4];
    std::unique_ptr<CBCButton> m_pCloseButtons[4];
    std::unique_ptr<CBCButton> m_pSeparator;
    std::unique_ptr<CBCButton> m_pErrorLabel;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    std::unique_ptr<IMultiplayerSetupPanels> m_pPanels;
};

extern CMultiplayerGameSetupAppState* g_pMultiplayerGameSetupAppState;
