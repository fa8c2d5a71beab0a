/*
 * Runs the screen where players chat, host or join a multiplayer game, as up to four tabs over a
 * shared set of panels. Commands, network notices and the frame timer change the tab flags and the
 * name of the connected game server, and UpdateTabs then brings the windows in line. That name
 * also tells the roles apart: equal to the own name means hosting, another name means being a
 * client. Create must run before the other window methods, because it makes the panels they use.
 * When no tab is left the main menu replaces the state, so code after such a call must first check
 * the global pointer.
 */
#include "states/MultiplayerGameSetupAppState.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/ShellUtilities.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/FileHelpers.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "net/QelInternetServer.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/MessageDialogs.h"
#include "ui/ingame/StateSeams.h"

// Set by the constructor and cleared by the destructor. Methods also read it after LeaveGameSetup
// to learn whether this object still exists.
CMultiplayerGameSetupAppState* g_pMultiplayerGameSetupAppState = nullptr;

namespace {

constexpr COLORREF kMultiplayerGameSetupAppStateWhite = RGB(255, 255, 255);

// The two command numbers are the ids of the tab's button and its close button, and OnCommand
// switches on the same numbers. A null icon means the button gets no picture.
struct STab {
    int textId;
    const wchar_t* text;
    int command;
    int closeCommand;
    const wchar_t* icon;
};
// By tab number: Internet chat, host setup, client setup, LAN chat.
const STab kTabs[4] = {
    {1033, L"Internet Chat", 8400, 8550, L"Data\\Images\\Servers-Internet.bmp"},
    {1035, L"Game Setup (Host)", 8398, 8399, L"Data\\Images\\UI-TankIcon.bmp"},
    {1036, L"Game Setup (Client)", 8402, 8403, nullptr},
    {1034, L"LAN Chat", 8623, 8624, nullptr},
};

// A name that stays inside the folder it is joined to.
bool IsBareName(const CString& name) {
    // Refuses an empty name, either kind of slash and two dots anywhere, so even a harmless "a..b"
    // is turned down.
    return !name.IsEmpty() && name.FindOneOf(L"/\\") < 0 && name.Find(L"..") < 0;
}

// Gives null without the application object, so callers test the result before use.
CQelInternetServer* MultiplayerGameSetupAppStateLobbyClient() { return g_pApp ? g_pApp->m_pLobbyClient : nullptr; }

}  // namespace

// Until the lobby library installs its panels: plain empty ones.
class CMultiplayerGameSetupAppState::CStandInPanels : public IMultiplayerSetupPanels {
public:
    // Creates the chat window of the given mode only, and the setup window in both modes. The
    // other chat button stays without a window, which its getter reports as null.
    CStandInPanels(int mode, CWnd* parent, const CRect& rect) {
        auto make = [&](CBCButton& w) {
            w.Create(L"", WS_CHILD, rect, parent, 0xFFFF);
            w.m_crBackground = kMultiplayerGameSetupAppStateWhite;
        };
        if (mode == kModeInternet) make(m_InternetChat);
        if (mode == kModeLAN) make(m_LANChat);
        make(m_Setup);
    }
    ~CStandInPanels() override {
        // The chat that was not created has no window handle and is passed over.
        for (CBCButton* w : {&m_InternetChat, &m_LANChat, &m_Setup})
            if (w->m_hWnd) w->DestroyWindow();
    }
    CWnd* GetInternetChat() override { return m_InternetChat.m_hWnd ? &m_InternetChat : nullptr; }
    CWnd* GetLANChat() override { return m_LANChat.m_hWnd ? &m_LANChat : nullptr; }
    CWnd* GetSetup() override { return &m_Setup; }
    void ResetSetup(bool) override {}
    // The one panel action that does real work here: push-to-talk reaches the network even with
    // the plain panels.
    void SetVoiceTransmit(bool on) override {
        if (CNetworkBaseObject* network = GetNetworkObject()) network->SetVoiceTransmit(on);
    }

private:
    CBCButton m_InternetChat, m_LANChat, m_Setup;
};

// Publishes the object and starts observing messages before any window exists; the panels come
// only with Create.
CMultiplayerGameSetupAppState::CMultiplayerGameSetupAppState(int mode, const CString& serverName,
                                                             const CString& userName)
    : m_nMode(mode), m_strServerName(serverName), m_strUserName(userName) {
    g_pMultiplayerGameSetupAppState = this;
    g_pMultiplayerSetupScreen = this;
    if (CMessageManager* messages = GetMessageManager()) messages->AddObserver(this);
}

CMultiplayerGameSetupAppState::~CMultiplayerGameSetupAppState() {
    // Observing ends first, so no notice reaches the object while its parts are being taken down.
    if (CMessageManager* messages = GetMessageManager()) messages->RemoveObserver(this);
    // Cleared only if it still points here, so a newer state that has already registered itself
    // keeps its entry.
    if (g_pMultiplayerGameSetupAppState == this) g_pMultiplayerGameSetupAppState = nullptr;
    if (g_pMultiplayerSetupScreen == this) g_pMultiplayerSetupScreen = nullptr;
    // Transmission must stop while the panels still exist, since the switch goes through them.
    if (m_bVoiceOn && m_pPanels) m_pPanels->SetVoiceTransmit(false);
    m_pPanels.reset();
    for (auto* list : {&m_pTabButtons, &m_pCloseButtons})
        for (auto& button : *list)
            if (button && button->m_hWnd) button->DestroyWindow();
    // The error label is a child of the main dialog, not of m_wndMain, so it needs its own
    // destruction; destroying the main panel would not remove it.
    for (auto* button : {&m_pOutline, &m_pSeparator, &m_pErrorLabel})
        if (*button && (*button)->m_hWnd) (*button)->DestroyWindow();
    if (m_wndMain.m_hWnd) m_wndMain.DestroyWindow();
}

// Prefers the name of the own message target and falls back to the one given at construction.
// LeaveGameSetup compares it with the connected server to tell a host from a client.
CString CMultiplayerGameSetupAppState::OwnName() const {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets && targets->GetOwnTarget() ? targets->GetOwnTarget()->GetName() : m_strUserName;
}

bool CMultiplayerGameSetupAppState::HasTab(int tab) const { return tab >= 0 && tab < 4 && m_bTabs[tab]; }

CBCButton* CMultiplayerGameSetupAppState::GetTabButton(int tab) const {
    return tab >= 0 && tab < 4 ? m_pTabButtons[tab].get() : nullptr;
}

CBCButton* CMultiplayerGameSetupAppState::GetCloseButton(int tab) const {
    return tab >= 0 && tab < 4 ? m_pCloseButtons[tab].get() : nullptr;
}

// Builds all windows once. All four tab buttons are made whatever the mode, without the visible
// style, and UpdateTabs shows those whose flag is set.
void CMultiplayerGameSetupAppState::Create() {
    // 1. The chat tab of the mode.
    if (m_nMode == kModeInternet) {
        m_bTabs[kTabInternetChat] = true;
        m_nCurrentTab = kTabInternetChat;
    } else {
        m_bTabs[kTabLANChat] = true;
        m_nCurrentTab = kTabLANChat;
    }
    // 2.
    g_pMainDlg->ShowHelpButton(true);
    g_pMainDlg->ShowMinimizeButton(true);
    g_pMainDlg->ShowMaximizeButton(true);
    g_pMainDlg->ShowCloseButton(true);
    g_pMainDlg->m_nMinWidth = 780;
    g_pMainDlg->m_nMinHeight = 580;
    g_pMainDlg->SetCaption(CString());
    // 3. The main panel, hidden until built.
    m_wndMain.m_bVisible = false;
    m_wndMain.Create(CRect(25, 45, 755, 535), g_pMainDlg);
    // The content window comes from this call, and the tabs, separator and panels are all created
    // as its children, so it has to come first.
    m_wndMain.CreateSubWindow();
    CWnd* content = m_wndMain.m_pContent;
    m_pOutline = std::make_unique<CBCButton>();
    m_pOutline->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 50, 2000, 55), content, 0xFFFF);
    m_pOutline->m_crBackground = kMultiplayerGameSetupAppStateWhite;
    // 4. Tab buttons and their close buttons.
    auto picture = [&](const wchar_t* file) {
        auto bitmap = std::make_unique<CMaskedBitmap>();
        bitmap->LoadImageFile(file, kMagenta, FALSE);
        // m_Pictures owns each bitmap through its own pointer, so the raw pointers handed to the
        // buttons stay valid while the list grows.
        m_Pictures.push_back(std::move(bitmap));
        return m_Pictures.back().get();
    };
    // Loaded once and shared by the four close buttons.
    CMaskedBitmap* close = picture(L"Data\\Images\\Close.bmp");
    for (int tab = 0; tab < 4; ++tab) {
        const STab& t = kTabs[tab];
        m_pTabButtons[tab] = std::make_unique<CBCButton>();
        m_pTabButtons[tab]->Create(GetLanguageText(t.textId, t.text), WS_CHILD, CRect(0, 7, 150, 42), content,
                                   static_cast<UINT>(t.command));
        m_pTabButtons[tab]->m_crBackground = kMultiplayerGameSetupAppStateWhite;
        m_pTabButtons[tab]->m_nCaptionX = 60;
        if (t.icon) m_pTabButtons[tab]->AddImage(picture(t.icon), 10, 2, kMagenta, FALSE);
        m_pCloseButtons[tab] = std::make_unique<CBCButton>();
        m_pCloseButtons[tab]->Create(L"", WS_CHILD, CRect(0, 8, 16, 24), content, static_cast<UINT>(t.closeCommand));
        m_pCloseButtons[tab]->m_crBackground = kMultiplayerGameSetupAppStateWhite;
        m_pCloseButtons[tab]->AddImage(close, 0, 0, kMagenta, FALSE);
    }
    // 5. The panels' marks and the hidden error label.
    for (const wchar_t* nip : {L"Data\\Images\\Nip-Yellow.png", L"Data\\Images\\Nip-Orange.png",
                               L"Data\\Images\\Nip-Red.png"})
        picture(nip);
    m_pErrorLabel = std::make_unique<CBCButton>();
    m_pErrorLabel->Create(GetLanguageText(1037, L"Server Communication Error"), WS_CHILD, CRect(500, 16, 700, 34),
                          g_pMainDlg, 0xFFFF);
    // 6. The chat panel of the mode and the setup panel.
    const CRect place(0, 55, 700, 500);
    // The maker may be unset or may return nothing; the plain panels fill in for both. From here
    // on m_pPanels is set, and the other methods use it without a test.
    if (const MultiplayerPanelsMaker& maker = GetMultiplayerPanelsMaker()) m_pPanels = maker(*this, m_nMode, content, place);
    if (!m_pPanels) m_pPanels = std::make_unique<CStandInPanels>(m_nMode, content, place);
    // LAN mode skips this; there the panel is reset when a game is hosted or joined.
    if (m_nMode == kModeInternet) m_pPanels->ResetSetup(true);
    // 7. The separator, then the panel is shown.
    m_pSeparator = std::make_unique<CBCButton>();
    m_pSeparator->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 54, 2000, 55), content, 0xFFFF);
    m_pSeparator->m_crBackground = 0xBEAFAA;
    m_wndMain.ShowWindow(SW_SHOW);
    UpdateTabs();
}

void CMultiplayerGameSetupAppState::Repaint() {
    if (m_wndMain.m_hWnd) m_wndMain.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Keeps fixed margins around the panels. A client area of 1000 by 700 gives panels of 948 by 572,
// a main panel of 950 by 630 and the error label at x 760.
void CMultiplayerGameSetupAppState::OnSize(int cx, int cy) {
    if (!m_wndMain.m_hWnd) return;
    for (CWnd* panel : {m_pPanels->GetInternetChat(), m_pPanels->GetLANChat(), m_pPanels->GetSetup()})
        if (panel && panel->m_hWnd) panel->SetWindowPos(nullptr, 0, 0, cx - 52, cy - 128, SWP_NOMOVE | SWP_NOZORDER);
    m_pErrorLabel->SetWindowPos(nullptr, cx - 240, 16, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_wndMain.MoveWindow(25, 45, cx - 50, cy - 70, TRUE);
    // Comes after the move, because the content has to be fitted to the new size.
    m_wndMain.FitSubWindow();
}

// Brings every window in line with the tab flags and the current tab. It may end the life of this
// object, so callers must return at once or check the global pointer before touching members.
void CMultiplayerGameSetupAppState::UpdateTabs() {
    // 1. No tab left: the main menu replaces this state, which must not be
    // touched after the switch.
    if (!std::any_of(std::begin(m_bTabs), std::end(m_bTabs), [](bool b) { return b; })) {
        if (CNetworkBaseObject* network = GetNetworkObject()) network->DisconnectAll();
        g_pMainDlg->ShowMainMenu();
        return;
    }
    // 2. The current tab names an existing one.
    if (m_nCurrentTab == kTabClientSetup && !m_bTabs[kTabClientSetup]) m_nCurrentTab = kTabHostSetup;
    if (m_nCurrentTab == kTabHostSetup && !m_bTabs[kTabHostSetup]) {
        if (m_bTabs[kTabInternetChat]) m_nCurrentTab = kTabInternetChat;
        if (m_bTabs[kTabLANChat]) m_nCurrentTab = kTabLANChat;
    }
    // 3. Panels.
    const bool anySetup = m_bTabs[kTabHostSetup] || m_bTabs[kTabClientSetup];
    auto show = [](CWnd* w, bool on) {
        if (w && w->m_hWnd) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    const bool setupTab = m_nCurrentTab == kTabHostSetup || m_nCurrentTab == kTabClientSetup;
    show(m_pPanels->GetInternetChat(), m_nCurrentTab == kTabInternetChat);
    show(m_pPanels->GetLANChat(), m_nCurrentTab == kTabLANChat);
    // Host and client setup share one panel, so either tab shows it.
    show(m_pPanels->GetSetup(), setupTab);
    // A chat cannot be closed from its tab while a game setup is open. This matters because the
    // fallback above covers only closed setup tabs, not a closed chat.
    show(m_pCloseButtons[kTabInternetChat].get(), m_nCurrentTab == kTabInternetChat && !anySetup);
    show(m_pCloseButtons[kTabLANChat].get(), m_nCurrentTab == kTabLANChat && !anySetup);
    show(m_pCloseButtons[kTabHostSetup].get(), m_nCurrentTab == kTabHostSetup);
    show(m_pCloseButtons[kTabClientSetup].get(), m_nCurrentTab == kTabClientSetup);
    // 4. The strip, from x 10.
    static constexpr int kOrder[] = {kTabInternetChat, kTabLANChat, kTabHostSetup, kTabClientSetup};
    // With LAN chat and host setup open, the chat button starts at 10 with its close button at
    // 140. The host button follows at 170 with its close button at 330, and when it is current the
    // outline starts at 165 and is 185 wide.
    int x = 10;
    for (int tab : kOrder) {
        if (!m_bTabs[tab]) {
            show(m_pTabButtons[tab].get(), false);
            continue;
        }
        const bool chat = tab == kTabInternetChat || tab == kTabLANChat;
        m_pTabButtons[tab]->MoveWindow(x, 7, chat ? 150 : 175, 35, TRUE);
        m_pTabButtons[tab]->ShowWindow(SW_SHOW);
        m_pCloseButtons[tab]->SetWindowPos(nullptr, x + (chat ? 130 : 160), 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        if (tab == m_nCurrentTab) m_pOutline->MoveWindow(x - 5, 50, (chat ? 155 : 185), 5, TRUE);
        x += chat ? 160 : 185;
    }
}

// Tells the human players that a game setup was opened or has ended. Both messages are
// constructed, but only the one chosen through the reference gets a sender, targets and is sent.
void CMultiplayerGameSetupAppState::SendToHumans(bool creating) {
    CMessageManager* messages = GetMessageManager();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!messages || !targets) return;
    CMessage2_CreatingGameSetup created;
    CMessage2_EndedGameSetup ended;
    CMessage2& message = creating ? static_cast<CMessage2&>(created) : static_cast<CMessage2&>(ended);
    message.SetSender(targets->GetOwnId());
    message.AddHumanTargets();
    messages->SendMessage2(message);
}

// Cases that break change tab state and share the UpdateTabs at the end. Those that return either
// leave the tabs alone or have had them updated by the method they call.
void CMultiplayerGameSetupAppState::OnCommand(int id) {
    switch (id) {
        case 8400: m_nCurrentTab = kTabInternetChat; break;
        case 8623:
            m_nCurrentTab = kTabLANChat;
            if (IsCheckpointLogOn()) WriteDebugDump();
            break;
        case 8398: m_nCurrentTab = kTabHostSetup; break;
        case 8402: m_nCurrentTab = kTabClientSetup; break;
        case kCommandHostGame: HostGame(); break;
        case 8399: CloseHostSetup(); break;
        // LeaveGameSetup ends with UpdateTabs, which may already have replaced this state, so
        // nothing may follow.
        case 8403: LeaveGameSetup(); return;
        case 8550: CloseInternetChat(); break;
        // Only the flag changes; if this was the last tab, UpdateTabs closes the connections and
        // goes to the main menu.
        case 8624: m_bTabs[kTabLANChat] = false; break;
        case 8626:
            m_pPanels->OnLobbyRefresh();
            return;
        case kCommandRejoin: Rejoin(); return;
        case 8638:
            if (IGameSetupDialogs* dialogs = GetGameSetupDialogs()) dialogs->RunFindGames();
            return;
        case ID_CAPTION_CLOSE: Leave(); return;
        default: return;
    }
    UpdateTabs();
}

// A second request while hosting only brings the tab forward, so the setup in progress is not
// reset. Showing the new tab is left to the UpdateTabs in OnCommand.
void CMultiplayerGameSetupAppState::HostGame() {
    if (m_bTabs[kTabHostSetup]) {
        m_nCurrentTab = kTabHostSetup;
        return;
    }
    m_pPanels->ResetSetup(true);
    const CString own = OwnName();
    // Recording the own name as the server is what marks this machine as the host.
    SetConnectedGameServer(own);
    // Announced to the human targets directly in LAN mode only.
    if (m_nMode == kModeLAN) SendToHumans(true);
    if (CMessageManager* messages = GetMessageManager()) messages->SendConnectedToGameServer(own);
    m_bTabs[kTabHostSetup] = true;
    m_nCurrentTab = kTabHostSetup;
}

void CMultiplayerGameSetupAppState::CloseHostSetup() {
    // The lobby entry is removed while the setup is still in place, before LeaveGameSetup clears
    // the server name.
    if (m_bTabs[kTabInternetChat])
        if (CQelInternetServer* lobby = MultiplayerGameSetupAppStateLobbyClient()) lobby->RemoveGame();
    LeaveGameSetup();
    if (!g_pMultiplayerGameSetupAppState) return;  // the last tab went with it
    if (m_bTabs[kTabLANChat]) {
        SendToHumans(false);
        SetConnectedGameServer(CString());
    }
    // LeaveGameSetup clears this flag only when the recorded server is the own name. Clearing it
    // here also covers an empty or different name.
    m_bTabs[kTabHostSetup] = false;
}

// Logs out before the connections are closed. Returning to the main menu is left to UpdateTabs,
// once no tab remains.
void CMultiplayerGameSetupAppState::CloseInternetChat() {
    if (CQelInternetServer* lobby = MultiplayerGameSetupAppStateLobbyClient()) {
        lobby->UserLogout();
        lobby->CloseMultiplayerConnections();
    }
    m_bTabs[kTabInternetChat] = false;
}

// Acts by role: a client tells its server and forgets its rejoin data, a host tells the human
// players. With no server recorded it only refreshes the tabs.
void CMultiplayerGameSetupAppState::LeaveGameSetup() {
    const CString server = GetConnectedGameServer();
    if (!server.IsEmpty()) {
        if (server != OwnName()) {
            if (CMessageManager* messages = GetMessageManager()) messages->SendDisconnectedFromGameServer(server);
            m_strRejoinHost.Empty();
            m_strRejoinGameName.Empty();
            m_nRejoinPlayer = 0;
            SetConnectedGameServer(CString());
            m_bTabs[kTabClientSetup] = false;
        } else {
            SendToHumans(false);
            SetConnectedGameServer(CString());
            m_bTabs[kTabHostSetup] = false;
        }
    }
    // Must stay last, since it can replace this state. Callers that go on afterwards test
    // g_pMultiplayerGameSetupAppState first.
    UpdateTabs();
}

// Leaves a different server first, then resets the panel and asks the host for its users. Joining
// the same host again repeats the reset and the request but not the connection message.
void CMultiplayerGameSetupAppState::JoinGameSetup(const CString& host) {
    const CString server = GetConnectedGameServer();
    if (!server.IsEmpty() && server != host) {
        LeaveGameSetup();
        if (!g_pMultiplayerGameSetupAppState) return;
    }
    m_pPanels->ResetSetup(false);
    CMessageManager* messages = GetMessageManager();
    // Compared before the new name is stored; after SetConnectedGameServer the names would match
    // and the message would not go out.
    if (GetConnectedGameServer() != host && messages) messages->SendConnectedToGameServer(host);
    SetConnectedGameServer(host);
    m_bTabs[kTabClientSetup] = true;
    m_nCurrentTab = kTabClientSetup;
    // The client flag was just set, so this call cannot take the main menu branch and the code
    // after it may run.
    UpdateTabs();
    if (messages) messages->SendRequestGameSetupUsers(host);
}

// Unlike JoinGameSetup, a repeated call for the current host only brings the tab forward, and no
// user list is requested here.
void CMultiplayerGameSetupAppState::LAN_JoinGameSetup(const CString& host) {
    if (GetConnectedGameServer() != host) {
        LeaveGameSetup();
        if (!g_pMultiplayerGameSetupAppState) return;
        m_pPanels->ResetSetup(false);
        if (CMessageManager* messages = GetMessageManager()) messages->SendConnectedToGameServer(host);
    }
    SetConnectedGameServer(host);
    m_bTabs[kTabClientSetup] = true;
    m_nCurrentTab = kTabClientSetup;
    UpdateTabs();
}

// Joins at once when the host is already connected. Otherwise it starts the connection and records
// the wait, which ContinueWaitForHost completes or gives up.
void CMultiplayerGameSetupAppState::InternetChat_WaitForRemoteGameServerConnection(const CString& user,
                                                                                  const std::string& address) {
    SystemAddress remote;
    remote.SetBinaryAddress(address.c_str());
    CNetworkBaseObject* network = GetNetworkObject();
    // Without a port the host listens on the game port, as this machine does.
    if (remote.port == 0) remote.port = 0xFFFF;
    if (network) remote = network->WithGamePort(remote);
    DebugLog(FormatString(L"CMultiplayerGameSetupAppState::InternetChat_WaitForRemoteGameServerConnection - "
                          L"strUser[%s] strIPAddress[%s]",
                          user.GetString(), CString(qel::Utf8ToWide(remote.ToString(true))).GetString()));
    const bool connected = network && network->IsConnected(remote);
    DebugLog(FormatString(L"CMultiplayerGameSetupAppState::InternetChat_WaitForRemoteGameServerConnection - "
                          L"bConnected == %s",
                          connected ? L"true" : L"false"));
    const CString server = GetConnectedGameServer();
    // Another game is left before the new one is prepared; the same host keeps its connection.
    if (!server.IsEmpty() && server != user) {
        LeaveGameSetup();
        if (!g_pMultiplayerGameSetupAppState) return;
    }
    m_pPanels->ResetSetup(false);
    if (connected) {
        JoinGameSetup(user);
        return;
    }
    if (network) {
        network->PingAddress(remote);
        network->ConnectTo(remote);
    }
    // No sleeping here: the timer ticks and the connection notice finish it.
    m_strWaitAddress = remote.ToString(true);
    m_strWaitUser = user;
    m_uWaitStarted = qel::gui::GetTickCount();
}

// Joins only when the address is connected and a human target is known for it, as the join needs
// that target's name. Until both hold, each call just checks the time limit.
void CMultiplayerGameSetupAppState::ContinueWaitForHost() {
    if (m_strWaitAddress.empty()) return;
    SystemAddress remote;
    remote.SetBinaryAddress(m_strWaitAddress.c_str());
    CNetworkBaseObject* network = GetNetworkObject();
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr target = targets ? targets->FindHumanTargetByAddress(remote) : nullptr;
    if (network && network->IsConnected(remote) && target) {
        const CString user = target->GetName();
        // The wait is cleared before joining, so a later tick cannot join a second time.
        // JoinGameSetup may also replace this state, which is why nothing but the return follows
        // it.
        m_strWaitAddress.clear();
        m_strWaitUser.Empty();
        m_strJoinHost.Empty();
        m_strJoinAddress.Empty();
        JoinGameSetup(user);
        return;
    }
    // The unsigned difference stays right when the tick counter wraps: a start at 0xFFFFFFF0 and a
    // present value of 0x10 give 32 ms. After the limit the wait is dropped without a message.
    if (static_cast<uint32_t>(qel::gui::GetTickCount() - m_uWaitStarted) > kJoinWaitMs) {
        m_strWaitAddress.clear();
        m_strWaitUser.Empty();
    }
}

// Compares text, so the address must be written just as ToString(true) wrote it when the wait
// began. connectionText is left alone on false.
bool CMultiplayerGameSetupAppState::IsJoiningAddress(const std::string& address, CString& connectionText) const {
    if (m_strWaitAddress.empty() || address != m_strWaitAddress) return false;
    connectionText = CString(qel::Utf8ToWide(address));
    return true;
}

// Checks right away when a new target connects, instead of waiting for the next timer tick.
void CMultiplayerGameSetupAppState::OnNewMessageTarget(CNewMessageTargetConnectNotification*) { ContinueWaitForHost(); }

// Needs the former host among the message targets. The saved game is loaded first, and only if
// that succeeds is the host asked for its users and told which player is coming back.
void CMultiplayerGameSetupAppState::Rejoin() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr host = targets ? targets->FindMessageTargetByName(m_strRejoinHost) : nullptr;
    if (!host) return;
    const CString hostName = host->GetName();
    const int hostId = host->GetId();
    if (!RejoinSavedGame()) return;
    SetConnectedGameServer(hostName);
    CMessageManager* messages = GetMessageManager();
    if (!messages) return;
    messages->SendRequestGameSetupUsers(hostName);
    CMessage2_ReJoiningGame rejoining;
    rejoining.SetSender(targets->GetOwnId());
    rejoining.m_iPlayer = m_nRejoinPlayer;
    rejoining.AddTarget(hostId);
    messages->SendMessage2(rejoining);
}

bool CMultiplayerGameSetupAppState::RejoinSavedGame() {
    // The game name comes from a peer: only a bare file name of the saved
    // games folder may be opened.
    const CString save = GetClientSaveGameName(false, m_strRejoinGameName, m_nRejoinPlayer);
    // Both the received name and the file name built from it are checked, before any connection
    // state changes.
    if (!IsBareName(m_strRejoinGameName) || !IsBareName(save)) {
        DebugLog(L"   RejoinSavedGame - refused save name " + save);
        return false;
    }
    SetConnectedGameServer(m_strRejoinHost);
    if (CMessageTargetManager* targets = GetMessageTargetManager()) {
        // The lock covers only the change to the own target and is released before the message
        // below is sent.
        auto lock = targets->Lock();
        targets->GetOwnTarget()->SetConnectedToGameServer(m_strRejoinHost);
    }
    if (CMessageManager* messages = GetMessageManager()) messages->SendConnectedToGameServer(m_strRejoinHost);
    DebugLog(L"   OnNewMessageTargetConnect - LoadGame_Client " + save);
    for (const CPlayerTargetMatch& m : m_RejoinMatches)
        DebugLog(FormatString(L"    Match: Player %d, Message Id %d, %s", m.m_iPlayer, m.m_iTargetId,
                              m.m_strTargetName.GetString()));
    // Reports failure when there is no common state. The matches link saved players to the message
    // targets now present.
    return g_pCommonState && g_pCommonState->LoadGame_Client(save, &m_RejoinMatches);
}

// Transfer notices are passed straight to the panels, so they may arrive only after Create.
void CMultiplayerGameSetupAppState::OnUnitsetReceived(const CString& name, int size) {
    m_pPanels->OnUnitsetReceived(name, size);
}

void CMultiplayerGameSetupAppState::OnUnitsetTransferError(const CString& name, const CString& text) {
    m_pPanels->OnUnitsetTransferError(name, text);
}

// Cancelling the dialog changes nothing. Otherwise all connections are closed first, then the
// choice decides between closing the program and going to the main menu.
void CMultiplayerGameSetupAppState::Leave() {
    CExitGameDialog exit(GetLanguageText(1040, L"Warning: This action will disconnect from the server."),
                         g_pMainDlg);
    if (exit.DoModal() != IDOK) return;
    if (CNetworkBaseObject* network = GetNetworkObject()) network->DisconnectAll();
    if (CQelInternetServer* lobby = MultiplayerGameSetupAppStateLobbyClient()) {
        lobby->UserLogout();
        lobby->CloseMultiplayerConnections();
    }
    if (exit.m_nChoice == 1) {
        // Posted rather than sent, so the window closes after this method has returned.
        g_pMainDlg->PostMessage(WM_CLOSE);
        return;
    }
    g_pMainDlg->ShowMainMenu();
}

// Push-to-talk

bool CMultiplayerGameSetupAppState::IsShiftHeldInMainWindow() const {
    // The high bit of the key state is set while the key is down.
    if ((GetKeyState(VK_SHIFT) & 0x8000) == 0) return false;
    // Typing in an edit box or a dialog is no talking.
    for (CWnd* w = CWnd::GetFocus(); w; w = w->GetParent()) {
        // The main dialog is exempt from the dialog test, as it could otherwise rule itself out.
        if (dynamic_cast<CEdit*>(w) || (w != g_pMainDlg && dynamic_cast<CDialog*>(w))) return false;
        if (w == g_pMainDlg) return true;
    }
    return false;
}

void CMultiplayerGameSetupAppState::PushToTalk() {
    const bool setupTab = m_nCurrentTab == kTabHostSetup || m_nCurrentTab == kTabClientSetup;
    if (!setupTab) return;
    if (IsShiftHeldInMainWindow()) {
        // Only the first tick with the key down switches transmission on; later ticks find the
        // time set and do nothing.
        if (m_uTalkPressed == 0) {
            // Zero means the key is not held, so a tick count of 0 is stored as 1.
            m_uTalkPressed = std::max<uint32_t>(1, qel::gui::GetTickCount());
            m_bVoiceOn = true;
            m_pPanels->SetVoiceTransmit(true);
        }
        return;
    }
    m_uTalkPressed = 0;
    if (m_bVoiceOn) {
        m_bVoiceOn = false;
        m_pPanels->SetVoiceTransmit(false);
    }
}

// Each frame tick moves a pending join forward and then samples the talk key.
void CMultiplayerGameSetupAppState::OnTimer(UINT id) {
    if (id != kTimerStateFrame) return;
    ContinueWaitForHost();
    // The wait may have ended in a join that replaced this state, so the pointer is checked before
    // members are used again.
    if (g_pMultiplayerGameSetupAppState == this) PushToTalk();
}

// Writes the message targets and the players of the common state's world settings to a text file.
// OnCommand calls it when the LAN tab is chosen with the checkpoint log on.
void CMultiplayerGameSetupAppState::WriteDebugDump() {
    const CString separator = L"-----------------\n";
    CString text;
    if (CMessageTargetManager* targets = GetMessageTargetManager()) {
        // Held only while the targets are listed, not during the file write.
        auto lock = targets->Lock();
        for (const MessageTargetPtr& t : targets->GetTargets()) text += t->Dump() + L"\n" + separator;
    }
    text += separator + separator + L"CommonState WorldBuildDesc Players:\n";
    if (const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr)
        for (const auto& p : settings->m_Players)
            text += FormatString(L"Name: %s\nMessageTargetId: %d\nMessageTargetName: %s\n", p->m_strName.GetString(),
                                 p->m_iMessageTargetId, p->m_strMessageTargetName.GetString()) +
                    separator;
    text += separator + L"SuggestedWorldBuildDesc Player:\n" + separator + L"MapSettingsPlayer:\n";
    WriteAnsiTextFile(qel::JoinPath(qel::GetUserDataFolder(), L"MessageTargets-MultiplayerGameSetup.txt"), text);
}
