// What the lobby's chat and setup panels ask of the multiplayer setup screen,
// which sits above them and implements this, and the panels as the screen
// holds them: the program installs their maker.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/String.h"

class CWnd;
struct CRect;

// The chat and setup panels of the lobby library, as the screen holds them.
class IMultiplayerSetupPanels {
public:
    virtual ~IMultiplayerSetupPanels() = default;
    // Null when the mode has no such panel.
    virtual CWnd* GetInternetChat() = 0;
    virtual CWnd* GetLANChat() = 0;
    virtual CWnd* GetSetup() = 0;
    // The setup panel reset and put in its host (or client) role.
    virtual void ResetSetup(bool host) = 0;
    // Push-to-talk: the setup panel's microphone.
    virtual void SetVoiceTransmit(bool on) = 0;
    // Command 8626 (lobby notes arrived) for the Internet chat.
    virtual void OnLobbyRefresh() {}
    // A rules download: whether the setup panel asked for it, and its end.
    virtual bool IsRulesRequested(const CString& name) { (void)name; return false; }
    virtual void OnUnitsetReceived(const CString& name, int size) { (void)name; (void)size; }
    virtual void OnUnitsetTransferError(const CString& name, const CString& text) { (void)name; (void)text; }
};

class IMultiplayerSetupScreen {
public:
    enum { kModeInternet = 1, kModeLAN = 2 };

    virtual ~IMultiplayerSetupScreen() = default;
    virtual int GetMode() const = 0;
    virtual IMultiplayerSetupPanels* GetPanels() const = 0;
    virtual void OnCommand(int id) = 0;
    virtual void JoinGameSetup(const CString& host) = 0;
    virtual void LAN_JoinGameSetup(const CString& host) = 0;
    // Connects to an Internet host and returns at once; the join finishes on
    // a later tick or when the host's user arrives.
    virtual void InternetChat_WaitForRemoteGameServerConnection(const CString& user, const std::string& address) = 0;

    // Joining from the Internet lobby: the host whose setup is joined once
    // his connection arrives (through the facilitator or by connecting back).
    CString m_strJoinHost;
    CString m_strJoinAddress;
    // Rejoining: the host, its game's name and the local player number.
    CString m_strRejoinHost;
    CString m_strRejoinGameName;
    int m_nRejoinPlayer = 0;
};

// The multiplayer setup screen while it lives, or null.
extern IMultiplayerSetupScreen* g_pMultiplayerSetupScreen;

// The local machine's joined host ("" none).
CString GetConnectedGameServer();
void SetConnectedGameServer(const CString& host);

using MultiplayerPanelsMaker = std::function<std::unique_ptr<IMultiplayerSetupPanels>(
    IMultiplayerSetupScreen& owner, int mode, CWnd* parent, const CRect& rect)>;
// An empty maker uninstalls; without one the tabs hold empty panels.
void SetMultiplayerPanelsMaker(MultiplayerPanelsMaker maker);
const MultiplayerPanelsMaker& GetMultiplayerPanelsMaker();
