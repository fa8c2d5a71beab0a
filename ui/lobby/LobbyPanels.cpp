/*
 * Connects the setup screens with the network, the game state and the lobby client. The setup
 * panel calls an actions object, which turns each request into a network message, a call on the
 * common state, a dialog or a lobby update. A second class builds the child windows of one
 * multiplayer screen: a chat that depends on the mode, and a setup panel that starts hidden. The
 * install function registers a maker, and the screen later gets its panels through it. Managers
 * are looked up at the moment of a call, and a send is dropped quietly when its manager does not
 * exist.
 */
#include "ui/lobby/LobbyPanels.h"
#include "ui/lobby/LobbyScreenDialogs.h"

#include <memory>

#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/DocumentFileName.h"
#include "core/DocumentFolders.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForGame.h"
#include "core/IntList.h"
#include "core/LanguageTable.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "net/QelInternetServer.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "toolkit/MessageDialogs.h"
#include "ui/lobby/ChatWindow2.h"
#include "ui/lobby/InternetChatSubWindow.h"
#include "ui/lobby/LANChatSubWindow.h"
#include "ui/lobby/LoginDialogChatroom.h"
#include "ui/lobby/MultiplayerGameSettingsSubWindow.h"
#include "ui/lobby/MultiplayerSetupSeam.h"
#include "world/WorldBuildDesc.h"

// Mode 1 opens the local-network login and any other value the Internet one. Cancel returns false
// and leaves both outputs untouched, so callers must look at the result before they read userName.
bool CLobbySetupDialogs::RunChatLogin(int mode, CString& userName, int& lanChoice) {
    CLoginDialog_Chatroom2 dialog(g_pMainDlg);
    dialog.m_nMode = mode == 1 ? CLoginDialog_Chatroom2::kModeLAN : CLoginDialog_Chatroom2::kModeInternet;
    if (dialog.DoModal() != IDOK) return false;
    userName = dialog.m_strName;
    lanChoice = 0;
    // The chosen rank is stored on the own target, under the manager's lock. Without a manager or
    // an own target the rank is dropped, and the login still counts as done.
    if (CMessageTargetManager* targets = GetMessageTargetManager(); targets && targets->GetOwnTarget()) {
        auto lock = targets->Lock();
        targets->GetOwnTarget()->m_iSkill = dialog.m_nSkill;
    }
    return true;
}

namespace {

// Null while there is no application object or no client in it, so callers test the result before
// use.
CQelInternetServer* ProgramLobby() { return g_pApp ? g_pApp->m_pLobbyClient : nullptr; }

// 0 stands for "no own id" when the target manager does not exist.
int OwnTargetId() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets ? targets->GetOwnId() : 0;
}

// The program's side of the setup panel.
class CProgramSetupActions : public ISetupPanelActions {
public:
    void SendGameSettings(int recipient, const CWorldBuildDesc& settings) override {
        // The panel passes recipient 0 when it means no single peer, and a target id when one
        // newcomer needs the settings.
        if (CMessageManager* m = GetMessageManager()) m->SendGameSettings(OwnTargetId(), recipient, settings);
    }
    void SendHostAccepted(const CIntList& recipients) override {
        if (CMessageManager* m = GetMessageManager()) m->SendSetupSignal9(recipients);
    }
    void SendHostWithdrew() override {
        if (CMessageManager* m = GetMessageManager()) m->SendSetupSignal10();
    }
    void SendConfirmed() override {
        if (CMessageManager* m = GetMessageManager()) m->SendSetupSignal11();
    }
    void SendWithdrew() override {
        if (CMessageManager* m = GetMessageManager()) m->SendSetupSignal12();
    }
    void SendLoadedGameClaim(const CString& gameName, int player, const CString& userName, int turn) override {
        if (CMessageManager* m = GetMessageManager())
            m->SendSetupGameReply(OwnTargetId(), 0, gameName, player, userName, turn);
    }
    void SendRulesRequest(int hostId, const CString& fileName) override {
        CMessageManager* m = GetMessageManager();
        if (!m) return;
        // The request goes to the host alone. The answer comes back later through
        // OnUnitsetReceived or OnUnitsetTransferError of the panels.
        CMessage2_RequestUnitsetP2P request;
        request.m_strFileName = fileName;
        request.SetSender(OwnTargetId());
        request.AddTarget(hostId);
        m->SendMessage2(request);
    }
    void SendGameServerUsers(int target) override {
        if (CMessageManager* m = GetMessageManager()) m->SendGameServerUsers(target);
    }
    void CloseMultiplayerConnections() override {
        if (CQelInternetServer* lobby = ProgramLobby()) lobby->CloseMultiplayerConnections();
    }
    void StartNewGame(std::unique_ptr<CWorldBuildDesc> settings) override {
        // Ownership of the record moves on to the common state. Without one, the record is freed
        // on return and no game starts.
        if (g_pCommonState) g_pCommonState->NewGame(std::move(settings));
    }
    void LoadHostGame(const CString& file, std::unique_ptr<CWorldBuildDesc> settings) override {
        // Unlike StartNewGame, this lends a plain pointer: the record stays owned here and is
        // freed when the call returns.
        if (g_pCommonState) g_pCommonState->LoadGame(file, true, settings.get());
    }
    void OpenClientWorld(std::unique_ptr<CWorldBuildDesc> settings) override {
        if (g_pCommonState) g_pCommonState->OpenClientWorld(std::move(settings));
    }
    void LoadClientGame(const CString& saveName, const std::vector<CPlayerTargetMatch>& matches) override {
        if (g_pCommonState) g_pCommonState->LoadGame_Client(saveName, &matches);
    }
    bool ReadSavedGame(const CString& path, CWorldBuildDesc& settings, CString& title, int& turn,
                       CString& gameId) override {
        CHeaderInformationForGame header;
        // On failure title, turn and gameId keep the caller's values. On success the id is taken
        // from the settings record, while title and turn come from the header.
        if (!g_pCommonState || !g_pCommonState->ReadHostGameHeader(path, &header, &settings)) return false;
        title = header.m_strTitle;
        turn = header.m_iCurrentTurn;
        gameId = settings.m_strGameId;
        return true;
    }
    bool HasRulesSet(const CString& fileName) override {
        // A rules set named without a version (the shipped one) is found by
        // its file; the catalogue matches only versioned names.
        if (IsValidFileName(fileName) && qel::FileExists(qel::JoinPath(GetUnitsetsFolder(), fileName))) return true;
        // The catalogue is built anew at each call, so a rules file that has arrived since the
        // last check is found. The flag is set before Build because it decides what the scan takes
        // in.
        CFileCatalog catalog;
        catalog.m_bIncludeUnitsets = true;
        catalog.Build();
        return catalog.FindByFileName(fileName) != nullptr;
    }
    void ShowError(const CString& title, const CString& text) override {
        CWarningDialog box(0, title, text, false, g_pMainDlg);
        box.DoModal();
    }
    bool AskSinglePlayer() override {
        CWarningDialog box(0, GetLanguageText(99, L"Warning"),
                           GetLanguageText(1025, L"You are attempting to start a single-player game.  Continue?"),
                           true, g_pMainDlg);
        // Blocks until the user answers. Anything but OK counts as a refusal, and the caller then
        // gives up the start.
        return box.DoModal() == IDOK;
    }
    void UpdateLobbyGame(const CString& description, const CString& id, const CString& prefix) override {
        if (CQelInternetServer* lobby = ProgramLobby()) lobby->UpdateGame(description, id, prefix);
    }
    void LoadingLobbyGame(const CString& description, const CString& id, const CString& prefix) override {
        if (CQelInternetServer* lobby = ProgramLobby()) lobby->LoadingGame(description, id, prefix);
    }
};

// The panels of one multiplayer screen.
class CLobbyPanels : public IMultiplayerSetupPanels {
public:
    // Makes one chat window according to the mode, and the setup panel in both modes. The panels
    // keep a plain pointer to the owner, so the screen has to outlive them.
    CLobbyPanels(IMultiplayerSetupScreen& owner, int mode, CWnd* parent, const CRect& rect) {
        // The right and bottom fields carry width and height here: a rect of (10, 20, 110, 220)
        // becomes (10, 20, 100, 200).
        const CRect size(rect.left, rect.top, rect.Width(), rect.Height());
        if (mode == IMultiplayerSetupScreen::kModeInternet) {
            m_pInternetChat = std::make_unique<CInternetChatSubWindow>();
            m_pInternetChat->m_pOwner = &owner;
            m_pInternetChat->Create(size, parent);
        } else {
            m_pLAN = std::make_unique<CLANChatSubWindow>();
            m_pLAN->m_pOwner = &owner;
            m_pLAN->Create(size, parent);
        }
        m_pSetup = std::make_unique<CMultiplayerGameSettingsSubWindow>();
        m_pSetup->CreatePanel(&owner, size, parent);
        m_pSetup->ShowWindow(SW_HIDE);
    }
    // Null on a local-network screen, as GetLANChat is null on an Internet one; callers have to
    // test.
    CWnd* GetInternetChat() override { return m_pInternetChat.get(); }
    CWnd* GetLANChat() override { return m_pLAN.get(); }
    CWnd* GetSetup() override { return m_pSetup.get(); }
    void ResetSetup(bool host) override {
        // The chat is cleared first. In the other order the join hint, which is a chat line, would
        // be wiped at once.
        m_pSetup->ResetChat();
        m_pSetup->ShowHostControls(host);
        if (!host) m_pSetup->ShowJoinHint();
    }
    void SetVoiceTransmit(bool on) override { m_pSetup->SetPushToTalk(on); }
    void OnLobbyRefresh() override {
        // Does nothing on a local-network screen, which has no lobby chat.
        if (m_pInternetChat) m_pInternetChat->RefreshLobby();
    }
    bool IsRulesRequested(const CString& name) override { return m_pSetup->IsRulesRequested(name); }
    void OnUnitsetReceived(const CString& name, int size) override { m_pSetup->OnRulesDownloadComplete(name, size); }
    void OnUnitsetTransferError(const CString& name, const CString& text) override {
        m_pSetup->OnRulesDownloadFailed(name, text);
    }

private:
    std::unique_ptr<CInternetChatSubWindow> m_pInternetChat;
    std::unique_ptr<CLANChatSubWindow> m_pLAN;
    std::unique_ptr<CMultiplayerGameSettingsSubWindow> m_pSetup;
};

}  // namespace

// The setup panel calls this when it is constructed without actions of its own, so another
// implementation can be passed in there instead.
std::unique_ptr<ISetupPanelActions> MakeSetupPanelActions() { return std::make_unique<CProgramSetupActions>(); }

void InstallLobbyPanels() {
    // The maker captures nothing and takes what it needs as arguments, so it can be called long
    // after this function has returned.
    SetMultiplayerPanelsMaker([](IMultiplayerSetupScreen& owner, int mode, CWnd* parent, const CRect& rect) {
        return std::unique_ptr<IMultiplayerSetupPanels>(std::make_unique<CLobbyPanels>(owner, mode, parent, rect));
    });
}

// An empty maker replaces the one set by InstallLobbyPanels.
void UninstallLobbyPanels() { SetMultiplayerPanelsMaker({}); }
