// CLANChatSubWindow: the "LAN Chat" tab. Lists the users of the local
// network's chat (rank, a version warning, a game button beside each host),
// holds the local-network chat and the "Host Game" button, and finds the
// other machines with two discovery pings after it opens.
#pragma once

#include <memory>
#include <vector>

#include "net/MessageManagerObserver.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/lobby/ChatWindow2.h"

class CBCButton;
class CBCStatic2;
class CMaskedBitmap;
class CMessageTarget_NetworkPeer;
class IMultiplayerSetupScreen;

// The users list's version mark: empty when the versions match, else the
// older-version (756) or newer-version (757) warning.
CString VersionWarningText(const CString& theirVersion);
// A name as a button caption shows it ("&" doubled).
CString CaptionOfName(const CString& name);

class CLANChatSubWindow : public CGeneralSubWindow, public CMessageManagerObserver {
public:
    static constexpr UINT kHostGameCommand = 8225, kOwnSetupCommand = 8398;
    static constexpr UINT kFirstPingTimer = 10, kSecondPingTimer = 11;

    CLANChatSubWindow();
    ~CLANChatSubWindow() override;

    using CGeneralSubWindow::Create;
    BOOL Create(const CRect& rect, CWnd* parent) override;
    void RefreshUsersList();

    // CMessageManagerObserver
    void OnNewMessageTarget(CNewMessageTargetConnectNotification* n) override;
    void OnMessageTargetChanged(CMessageTargetChangedNotification* n) override;
    void OnUserDisconnected(CUserDisconnectedNotification* n) override;
    void OnUserConnectionLost(CUserConnectionLostNotification* n) override;
    void OnGameServerUsers() override;
    void OnCreatingGameSetup(CMessage2_CreatingGameSetup* message) override;
    void OnEndedGameSetup(CMessage2_EndedGameSetup* message) override;

    // Owner (null: commands go to the parent window, joins nowhere).
    IMultiplayerSetupScreen* m_pOwner = nullptr;
    // Joins a host's setup (a game button or a chat line).
    void JoinHost(int targetId);

    std::unique_ptr<CBCStatic2> m_pSeparator, m_pUsersLabel, m_pHiddenLine, m_pGamesLabel;
    std::unique_ptr<CBCButton> m_pHostGameButton;
    CGeneralSubWindow m_UsersList;
    std::vector<std::unique_ptr<CBCButton>> m_UserButtons;
    CChatWindow2 m_Chat;
    int m_nPingsSent = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LayoutControls(int width, int height);
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    CMaskedBitmap* m_pGameImage = nullptr;
};
