// CMultiplayerGameSettingsSubWindow: where the players of a network game
// agree on its settings. The host edits the embedded settings panel; clients
// see it read-only. Users list on the left, chat on the right, and the
// buttons Accept Settings, Cancel Acceptance, Load Game and Reset below.
// It runs the setup protocol (legacy types 9 to 15), fetches a missing
// rules set from the host and starts the game on every machine.
#pragma once

#include <memory>
#include <vector>

#include "net/MessageManagerObserver.h"
#include "platform/String.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/lobby/ChatWindow2.h"
#include "ui/setup/MapSettingsWindow.h"

class CBCButton;
class CBCStatic2;
class CIntList;
class CMaskedBitmap;
class IMultiplayerSetupScreen;
class CWorldBuildDesc;
struct CPlayerTargetMatch;

// What the panel does to the world outside it: messages, the game's start,
// boxes. The program's goes to the message manager, the common state and
// real boxes; tests record.
class ISetupPanelActions {
public:
    virtual ~ISetupPanelActions() = default;
    virtual void SendGameSettings(int recipient, const CWorldBuildDesc& settings) = 0;
    virtual void SendHostAccepted(const CIntList& recipients) = 0;  // type 9
    virtual void SendHostWithdrew() = 0;                            // type 10
    virtual void SendConfirmed() = 0;                               // type 11
    virtual void SendWithdrew() = 0;                                // type 12
    virtual void SendLoadedGameClaim(const CString& gameName, int player, const CString& userName, int turn) = 0;
    virtual void SendRulesRequest(int hostId, const CString& fileName) = 0;
    virtual void SendGameServerUsers(int target) = 0;
    virtual void CloseMultiplayerConnections() = 0;
    virtual void StartNewGame(std::unique_ptr<CWorldBuildDesc> settings) = 0;
    virtual void LoadHostGame(const CString& file, std::unique_ptr<CWorldBuildDesc> settings) = 0;
    virtual void OpenClientWorld(std::unique_ptr<CWorldBuildDesc> settings) = 0;
    virtual void LoadClientGame(const CString& saveName, const std::vector<CPlayerTargetMatch>& matches) = 0;
    // Reads a saved game's settings; false when it cannot be read.
    virtual bool ReadSavedGame(const CString& path, CWorldBuildDesc& settings, CString& title, int& turn,
                               CString& gameId) = 0;
    // The rules set is among the local ones.
    virtual bool HasRulesSet(const CString& fileName) = 0;
    virtual void ShowError(const CString& title, const CString& text) = 0;
    // The single-player question; true on OK.
    virtual bool AskSinglePlayer() = 0;
    virtual void UpdateLobbyGame(const CString& description, const CString& id, const CString& prefix) = 0;
    virtual void LoadingLobbyGame(const CString& description, const CString& id, const CString& prefix) = 0;
};

// The program's actions.
std::unique_ptr<ISetupPanelActions> MakeSetupPanelActions();

class CMultiplayerGameSettingsSubWindow : public CGeneralSubWindow, public CMessageManagerObserver {
public:
    static constexpr UINT kAccept = 8228, kCancelAcceptance = 8229, kReset = 8230, kLoadGame = 8231,
                          kStartGame = 8115, kJoinStartedGame = 8114, kSettingsTimer = 1003, kRejoinCommand = 8718;
    static constexpr int kUsersWidth = 150, kSettingsRight = 540;

    explicit CMultiplayerGameSettingsSubWindow(std::unique_ptr<ISetupPanelActions> actions = nullptr);
    ~CMultiplayerGameSettingsSubWindow() override;

    BOOL CreatePanel(IMultiplayerSetupScreen* owner, const CRect& rect, CWnd* parent);
    void ShowHostControls(bool host);
    // A client is told what he waits for: a player slot and the host's acceptance.
    void ShowJoinHint();
    void ResetChat();
    void SetPushToTalk(bool on);
    bool IsRulesRequested(const CString& name) const;
    void AddRequestedRules(const CString& name);
    void RemoveRequestedRules(const CString& name);
    void OnRulesDownloadComplete(const CString& name, int bytes);
    void OnRulesDownloadFailed(const CString& name, const CString& reason);
    void RefreshUsersList();
    bool HaveAllPlayersAccepted();

    // Commands
    void OnAcceptSettings();
    void OnCancelAcceptance();
    void OnReset();
    void OnLoadGame();
    // The host's Load Game once a file is chosen.
    void LoadSavedGame(const CString& path);
    void OnStartGame();
    void OnJoinStartedGame();
    void OnSettingsTimer();

    // CMessageManagerObserver
    void OnNewMessageTarget(CNewMessageTargetConnectNotification* n) override;
    void OnUserDisconnected(CUserDisconnectedNotification* n) override;
    void OnUserConnectionLost(CUserConnectionLostNotification* n) override;
    void OnGameSettings(std::shared_ptr<CWorldBuildDesc> settings, int senderId) override;
    void OnSetupGameReply(const CString& gameName, int player, const CString& userName, int senderId,
                          int turn) override;
    void OnGameServerUsers() override;
    void OnSetupSignal9(int senderId) override;
    void OnSetupSignal10(int senderId) override;
    void OnSetupSignal11(int senderId) override;
    void OnSetupSignal12(int senderId) override;
    void OnGameStarting(int senderId) override;
    void OnEndedGameSetup(CMessage2_EndedGameSetup* message) override;
    void OnConnectedToGameServer(CMessage2_ConnectedToGameServer* message) override;
    void OnDisconnectedFromGameServer(CMessage2_DisconnectedFromGameServer* message) override;

    // The local machine hosts the setup it is in.
    static bool IsHost();

    bool m_bHost = false;
    bool m_bAccepted = false;
    bool m_bPushToTalk = false;
    IMultiplayerSetupScreen* m_pOwner = nullptr;
    CString m_strLoadedGameTitle;
    std::shared_ptr<CWorldBuildDesc> m_pSettings;
    std::vector<CString> m_RequestedRules;
    // Internet mode: the lobby server hears of the game.
    bool m_bInternet = false;
    bool m_bTimerRunning = false;

    CChatWindow2 m_Chat;
    CMapSettingsWindow m_Settings;
    CGeneralSubWindow m_UsersList;
    std::vector<std::unique_ptr<CBCButton>> m_UserButtons;
    std::unique_ptr<CBCStatic2> m_pUsersLabel, m_pLeftSeparator, m_pRightSeparator;
    std::unique_ptr<CBCButton> m_pAcceptButton, m_pCancelButton, m_pLoadButton, m_pResetButton;
    std::unique_ptr<ISetupPanelActions> m_pActions;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void LayoutControls(int width, int height);
    void MarkAccepted(int senderId, bool accepted);
    void AfterAcceptance();
    bool LocalUserHasRow() const;
    void ApplyMode(int mode);
    void SendSettingsTo(int recipient);
    void TakeSettingsFromRows();
    void AddLine(int kind, const CString& user, const CString& text);
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
};

// The lobby's file prefix of a game name: cut before "-Client-", else
// before "-Server-", else whole.
CString LobbyFilePrefix(const CString& gameName);
