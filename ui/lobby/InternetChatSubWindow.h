// CInternetChatSubWindow: the "Internet Chat" tab. Shows the lobby's current
// room (and changes rooms), the room's users with their rank, a version
// warning and a game button beside each host, the room's chat, and the
// "Leave Note", "Find Games" and "Host Game" buttons. A click on a host (or
// on a chat line announcing a game) connects to it through the NAT
// facilitator, or asks the host through the lobby to connect back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/GeneralSubWindow.h"
#include "ui/lobby/ChatWindow2.h"
#include "ui/lobby/FindGamesDialog.h"
#include "ui/lobby/FriendList.h"

class CBCButton;
class CBCStatic2;
class CMaskedBitmap;
class CMessageTarget_InternetChatUser;
class IMultiplayerSetupScreen;
class CQelInternetServer;

class CInternetChatSubWindow : public CGeneralSubWindow, public IInternetGameJoiner {
public:
    static constexpr UINT kRoomButton = 8223, kNewRoomCommand = 8224, kLockedRoomCommand = 8280,
                          kLeaveNoteCommand = 8860, kFindGamesCommand = 8638, kHostGameCommand = 8225,
                          kOwnSetupCommand = 8398, kJoinedSetupCommand = 8402;
    static constexpr UINT kJoinTimer = 1020;
    static constexpr uint32_t kJoinTimerMs = 5000;
    static constexpr int kRoomsNotify = 1, kFriendNotify = 2;

    // lobby: the lobby client shown (the program's when null).
    explicit CInternetChatSubWindow(CQelInternetServer* lobby = nullptr);
    ~CInternetChatSubWindow() override;

    using CGeneralSubWindow::Create;
    BOOL Create(const CRect& rect, CWnd* parent) override;
    // The lobby client has news (command 8626).
    void RefreshLobby();
    // Rebuilds the users list when its users or their hosting changed.
    void RefreshUsersList();

    // IInternetGameJoiner
    void JoinGame(int32_t hostUserId, const CString& hostName, const CString& guid, const CString& address) override;
    void RejoinGame(int32_t hostUserId, const CString& hostName, int playerNumber, const CString& guid,
                    const CString& address, const CString& filenamePrefix) override;
    void JoinLobbyUser(const CMessageTarget_InternetChatUser& user);

    // Owner (null: commands go to the parent window).
    IMultiplayerSetupScreen* m_pOwner = nullptr;

    CString m_strPendingRoom;
    CString m_strCurrentRoom;
    CString m_strUsersSignature;
    int m_nShownUserCount = 0;
    int m_nUsersListBuilds = 0;  // how often the list was rebuilt
    std::unique_ptr<CBCStatic2> m_pSeparator, m_pUsersLabel, m_pCountLabel, m_pGamesLabel;
    std::unique_ptr<CBCButton> m_pRoomButton, m_pLeaveNoteButton, m_pFindGamesButton, m_pHostGameButton;
    CGeneralSubWindow m_UsersList;
    // A user button (kind 0) or game button (kind 1) and the user it names.
    struct UserButton {
        std::unique_ptr<CBCButton> button;
        int kind = 0;
        CString name;
    };
    std::vector<UserButton> m_UserButtons;
    CChatWindow2 m_Chat;
    // The local account's friends, and the user the friend menu was opened on.
    CFriendList m_Friends;
    CString m_strFriendMenuUser;

    CQelInternetServer* Lobby() const;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // What a connection attempt does outside the panel (tests record them).
    virtual void SendOwnerCommand(UINT command);
    virtual bool IsFacilitatorConnected() const;
    virtual void OpenRouteTo(const CString& guid);
    virtual void AskHostToConnectBack(int32_t hostUserId, const CString& address);
    virtual void WaitForHost(int kind, const CString& hostName, const std::string& address);
    // The local user's game-setup name (empty: nobody took him in).
    virtual CString OwnSetupName() const;
    // The room password, asked in a masked one-line dialog; false on Cancel.
    virtual bool AskRoomPassword(CString& password);
    virtual void RunNewRoomDialog();
    virtual void RunLeaveNoteDialog();

private:
    void Connect(int kind, int32_t hostUserId, const CString& hostName, const CString& guid, const CString& address);
    void LayoutControls(int width, int height);
    void OpenRoomsPopup();
    void OnRoomChosen(int value, const CString& room);
    void OnUserButton(UINT id);
    void OpenFriendMenu(UINT userButtonId);
    void OnFriendChosen(int value);
    void OnChatLine(UINT id);
    const CMessageTarget_InternetChatUser* LastUserNamed(const CString& name) const;
    CMaskedBitmap* Picture(const wchar_t* file);

    CQelInternetServer* m_pLobby;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    CMaskedBitmap* m_pGameImage = nullptr;
    CMaskedBitmap* m_pRankImages[5] = {};
    CMaskedBitmap* m_pAlertImage = nullptr;
};
