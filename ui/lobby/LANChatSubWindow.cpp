/*
 * Builds the local-network chat tab and keeps its users list in step with the message manager. The
 * constructor marks the own target as being in the chat, Create registers the tab and its chat as
 * observers and announces the details, and the destructor takes all of this back. Observer calls
 * add chat lines or change a sender's host state, then have RefreshUsersList rebuild the list from
 * the targets. Clicks on a game button or a chat line end in JoinHost, which hands over to the
 * owner screen. The fields of the shared targets are read and written under the manager's lock,
 * held for short blocks.
 */
#include "ui/lobby/LANChatSubWindow.h"

#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "core/VersionNumber.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "net/Notification.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/lobby/LoginDialogChatroom.h"
#include "ui/lobby/MultiplayerSetupSeam.h"

namespace {

constexpr COLORREF kLanWhite = RGB(255, 255, 255);
constexpr COLORREF kLanGrey = RGB(205, 205, 205);
constexpr UINT kLanVisible = WS_CHILD | WS_VISIBLE;

// The application object is asked first. Without one the version comes from the own target, and
// without that the text is empty.
CString LANChatSubWindowProgramVersionText() {
    if (g_pApp) return g_pApp->GetVersionString();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets || !targets->GetOwnTarget()) return CString();
    auto lock = targets->Lock();
    return targets->GetOwnTarget()->m_strApplicationVersion;
}

// Changes only the local flag. Other machines hear of it through AnnounceLocalDetails, so a caller
// has to set the flag before announcing.
void SetOwnInLANChat(bool on) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets || !targets->GetOwnTarget()) return;
    auto lock = targets->Lock();
    targets->GetOwnTarget()->m_bInTheLANChat = on;
}


}  // namespace

// A button caption takes a single "&" as the mark of a shortcut letter, so "Tom & Ann" has to be
// passed as "Tom && Ann" to show one "&".
CString CaptionOfName(const CString& name) {
    CString caption = name;
    caption.Replace(L"&", L"&&");
    return caption;
}

CString VersionWarningText(const CString& theirVersion) {
    const CString own = LANChatSubWindowProgramVersionText();
    // Equal texts leave before any parsing, and this is the one way to an empty result, which
    // RefreshUsersList takes as "no alert picture".
    if (theirVersion == own) return CString();
    CVersionNumber theirs, ours;
    theirs.Parse(theirVersion);
    ours.Parse(own);
    if (theirs.IsLessThan(ours))
        return FormatString(GetLanguageText(756, L"Potential Problem:\nThis user is running an older version (%s)\n"
                                                 L"You are running version %s")
                                .GetString(),
                            theirVersion, ours.ToString());
    return FormatString(GetLanguageText(757, L"Potential Problem:\nThis user is running a newer version (%s)\n"
                                             L"You are running version %s")
                            .GetString(),
                        theirVersion, ours.ToString());
}

CLANChatSubWindow::CLANChatSubWindow() {
    m_bNoScrollBars = true;
    // Set here and not in Create, so that the first announcement Create makes already counts this
    // user as in the chat.
    SetOwnInLANChat(true);
}

// The observers go first, so no notification reaches a half-destroyed tab. The flag is cleared
// before the announcement, which would otherwise still report the user as present. The message
// manager may be missing, so it is tested each time.
CLANChatSubWindow::~CLANChatSubWindow() {
    if (CMessageManager* messages = GetMessageManager()) {
        messages->RemoveObserver(this);
        messages->RemoveObserver(&m_Chat);
    }
    SetOwnInLANChat(false);
    if (CMessageManager* messages = GetMessageManager()) messages->AnnounceLocalDetails();
    // The game buttons borrow the picture kept in m_Pictures, and that member is destroyed before
    // m_UserButtons. Emptying the list here removes the buttons while their picture still exists.
    m_UserButtons.clear();
}

BOOL CLANChatSubWindow::Create(const CRect& rect, CWnd* parent) {
    // On failure nothing has been registered yet, and no child window made.
    if (!CGeneralSubWindow::Create(rect, parent)) return FALSE;
    auto label = [&](std::unique_ptr<CBCStatic2>& w, const CString& text, const CRect& r, DWORD style) {
        w = std::make_unique<CBCStatic2>();
        w->CreateStatic(text, style, r, this);
        w->m_crBackground = kLanGrey;
    };
    // LayoutControls leaves this line alone; its height of 2000 lets it cross taller windows
    // without being resized.
    label(m_pSeparator, L"", CRect(151, 0, 152, 2000), kLanVisible);
    m_pSeparator->m_crBackground = RGB(170, 175, 190);
    label(m_pUsersLabel, GetLanguageText(745, L"Users"), CRect(0, 0, 151, 23), kLanVisible);
    m_UsersList.m_crBackground = kLanGrey;
    m_UsersList.m_bNoScrollBars = true;
    m_UsersList.Create(CRect(0, 24, 150, 376), this);
    m_UsersList.SetContentSize(100, 500);
    // Made without WS_VISIBLE, so it does not show, but LayoutControls moves it and needs it to
    // exist.
    label(m_pHiddenLine, L"", CRect(0, 33, 151, 34), WS_CHILD);
    label(m_pGamesLabel, GetLanguageText(747, L"Games"), CRect(0, 34, 151, 57), kLanVisible);
    auto tank = std::make_unique<CMaskedBitmap>();
    tank->LoadImageFile(L"Data\\Images\\UI-TankIcon.bmp", kMagenta, FALSE);
    m_pHostGameButton = std::make_unique<CBCButton>();
    m_pHostGameButton->Create(GetLanguageText(748, L"Host Game"), kLanVisible, CRect(10, 70, 125, 104), this,
                              kHostGameCommand);
    m_pHostGameButton->m_crBackground = kLanWhite;
    m_pHostGameButton->SetTextOffsetX(32);
    // Centres the picture in the 34 pixel high button: a picture 24 high starts at (34 - 24) / 2 =
    // 5. The button only borrows it, as m_Pictures takes ownership on the next line.
    m_pHostGameButton->AddImage(tank.get(), 5, (34 - tank->GetHeight()) / 2, kMagenta, FALSE);
    m_Pictures.push_back(std::move(tank));
    auto game = std::make_unique<CMaskedBitmap>();
    game->LoadImageFile(L"Data\\Images\\GameSetup.png", kMagenta, FALSE);
    // One picture serves every game button. The plain pointer stays valid after the move below,
    // which hands over ownership without moving the bitmap itself.
    m_pGameImage = game.get();
    m_Pictures.push_back(std::move(game));
    m_Chat.m_nMode = CChatWindow2::kModeLAN;
    m_Chat.m_bVoiceShown = true;
    m_Chat.Create(CRect(153, 0, 347, 500), this);
    m_Chat.SetVoiceAvailable(true);
    if (CMessageManager* messages = GetMessageManager()) {
        messages->AddObserver(this);
        messages->AddObserver(&m_Chat);
        // Peers met before the sign-in know neither the name nor the chat.
        messages->AnnounceLocalDetails();
    }
    CRect client;
    GetClientRect(&client);
    // The rectangles used above are provisional; the real sizes come from the client area.
    LayoutControls(client.Width(), client.Height());
    RefreshUsersList();
    CString own;
    if (CMessageTargetManager* targets = GetMessageTargetManager(); targets && targets->GetOwnTarget()) {
        auto lock = targets->Lock();
        own = targets->GetOwnTarget()->GetName();
    }
    // Announces the user to himself with the same line kind, 15, that marks others coming in. The
    // name was copied first, so the lock is no longer held here.
    m_Chat.AddLine(15, own, CString(), CString());
    // Two single pings, after 0.1 and 5 seconds; OnTimer stops each timer when it first fires.
    SetTimer(kFirstPingTimer, 100);
    SetTimer(kSecondPingTimer, 5000);
    return TRUE;
}

void CLANChatSubWindow::OnSize(UINT type, int cx, int cy) {
    CGeneralSubWindow::OnSize(type, cx, cy);
    // A size message can come before the children exist. The button is the last of the pointers
    // LayoutControls uses to be set, so once it is there the others are too.
    if (m_pHostGameButton) LayoutControls(cx, cy);
}

// Everything below the users list hangs from the bottom edge. With h = 500 the list is 376 high
// and ends at 400, the hidden line is at 424, the "Games" label at 436 and the button at 464. The
// lower limit of 1 keeps a very small window from giving a zero or negative size.
void CLANChatSubWindow::LayoutControls(int w, int h) {
    m_Chat.SetWindowPos(nullptr, 0, 0, std::max(1, w - 153), std::max(1, h), SWP_NOMOVE | SWP_NOZORDER);
    m_UsersList.SetWindowPos(nullptr, 0, 0, 150, std::max(1, h - 124), SWP_NOMOVE | SWP_NOZORDER);
    m_UsersList.ReadViewSize();
    m_pHiddenLine->SetWindowPos(nullptr, 0, h - 76, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pGamesLabel->SetWindowPos(nullptr, 0, h - 64, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pHostGameButton->SetWindowPos(nullptr, 10, h - 36, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Rebuilds all rows instead of patching them, so any change of a target may simply call this.
// Pointers to the old buttons are invalid afterwards.
void CLANChatSubWindow::RefreshUsersList() {
    if (!m_UsersList.m_hWnd) return;
    m_UserButtons.clear();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return;
    // n numbers the controls and listed the rows. If the first user is a host, he takes the ids
    // 10000 and 10001 but one row, and the next user gets 10002 in the second row.
    int n = 0, listed = 0;
    for (const MessageTargetPtr& t : targets->GetTargets()) {
        CString name, version;
        int skill = 1, id = 0;
        bool hosting = false;
        {
            // The values are copied out under the lock and the windows made after it is released.
            // A target that is skipped releases it too, through the end of the block.
            auto lock = targets->Lock();
            if (!t->IsConnected() || !t->m_bInTheLANChat) continue;
            name = t->GetName();
            version = t->m_strApplicationVersion;
            skill = t->m_iSkill;
            id = t->GetId();
            hosting = t->IsOwnGameServer();
        }
        // Rows are 24 pixels high and shifted by the current scroll position, so a rebuild keeps
        // the view where it was: unscrolled, the third row starts at 1 + 48 = 49.
        const int y = 1 - m_UsersList.m_nScrollY + 24 * listed;
        auto user = std::make_unique<CBCButton>();
        user->Create(CaptionOfName(name), kLanVisible, CRect(0, y, hosting ? 110 : 150, y + 24), &m_UsersList,
                     static_cast<UINT>(10000 + n++));
        user->m_crBackground = kLanWhite;
        user->SetTextOffsetX(28);
        auto rank = std::make_unique<CMaskedBitmap>();
        rank->LoadImageFile(RankImageFile(skill), kMagenta, FALSE);
        // Each row loads its own rank picture and gives up ownership with release(), paired with
        // TRUE. The shared game picture goes in with FALSE and stays with m_Pictures.
        user->AddImage(rank.release(), 10, 4, kMagenta, TRUE);
        const CString warning = VersionWarningText(version);
        if (!warning.IsEmpty()) {
            auto alert = std::make_unique<CMaskedBitmap>();
            alert->LoadImageFile(L"Data\\Images\\Alert2.png", kMagenta, FALSE);
            user->AddImage(alert.release(), 92, 4, kMagenta, TRUE);
            user->SetTooltipText(warning);
        }
        m_UserButtons.push_back(std::move(user));
        if (hosting) {
            auto game = std::make_unique<CBCButton>();
            game->Create(L"", kLanVisible, CRect(110, y, 150, y + 24), &m_UsersList, static_cast<UINT>(10000 + n++));
            game->m_crBackground = kLanWhite;
            // The target's id marks this as a game button; OnCommand starts no join for a button
            // whose value is below 1.
            game->m_nUserData1 = id;
            game->AddImage(m_pGameImage, 0, 2, kMagenta, FALSE);
            m_UserButtons.push_back(std::move(game));
        }
        ++listed;
    }
    m_UsersList.SetContentSize(100, 1 + 24 * listed);
}

// Looks the target up again and checks that it still hosts, because the button or chat line may be
// older than the host's last change.
void CLANChatSubWindow::JoinHost(int targetId) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr host = targets ? targets->FindMessageTarget(targetId) : nullptr;
    if (!host) return;
    CString name;
    bool hosting = false, own = false;
    {
        auto lock = targets->Lock();
        name = host->GetName();
        hosting = host->IsOwnGameServer();
        own = host == targets->GetOwnTarget();
    }
    if (!hosting) return;
    // The user's own setup is opened by a command, not joined over the network. Without an owner
    // the command is posted to the parent and handled after this call has returned.
    if (own) {
        if (m_pOwner)
            m_pOwner->OnCommand(kOwnSetupCommand);
        else if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, kOwnSetupCommand, 0);
        return;
    }
    if (m_pOwner) m_pOwner->LAN_JoinGameSetup(name);
}

BOOL CLANChatSubWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Only code 0, a plain click, is handled here; other notifications go to the base class.
    if (code != 0) return CGeneralSubWindow::OnCommand(wParam, lParam);
    if (id == kHostGameCommand) {
        if (m_pOwner)
            m_pOwner->OnCommand(kHostGameCommand);
        else if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, kHostGameCommand, 0);
        return TRUE;
    }
    // The range RefreshUsersList numbers from. The command counts as handled even when no join
    // follows, as with a click on a user's name.
    if (id >= 10000 && id <= 10999) {
        for (const auto& b : m_UserButtons)
            if (b->GetDlgCtrlID() == static_cast<int>(id) && b->m_nUserData1 >= 1) {
                JoinHost(static_cast<int>(b->m_nUserData1));
                // Leaving at once matters: if the join causes a refresh, m_UserButtons is rebuilt
                // and the loop could not go on.
                break;
            }
        return TRUE;
    }
    if (id >= 11000 && id <= 11999) {
        CChatMessageObject* line = m_Chat.FindChatMessageByControlId(static_cast<int>(id));
        // A chat line's m_nGameId is used as a target id, and 0 means there is nothing to join.
        if (line && line->m_pControl && line->m_nGameId) JoinHost(line->m_nGameId);
        return TRUE;
    }
    return CGeneralSubWindow::OnCommand(wParam, lParam);
}

LRESULT CLANChatSubWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CChatWindow2::kPopupAnswer) return 1;
    return CGeneralSubWindow::WindowProc(message, wParam, lParam);
}

void CLANChatSubWindow::OnTimer(uintptr_t id) {
    if (id != kFirstPingTimer && id != kSecondPingTimer) return CGeneralSubWindow::OnTimer(id);
    // Timers repeat until stopped, so this makes each ping a single one.
    KillTimer(id);
    ++m_nPingsSent;
    if (CNetworkBaseObject* network = GetNetworkObject()) network->PingLANBroadcast();
}

void CLANChatSubWindow::OnNewMessageTarget(CNewMessageTargetConnectNotification* n) {
    // A machine met while its user is still signing in enters the room later
    // (OnMessageTargetChanged); announcing it now would name it twice.
    if (n && n->m_bInTheLANChat) {
        m_Chat.AddLine(15, n->m_strName, CString(), CString());
        m_Chat.Beep(true);
    }
    RefreshUsersList();
}

void CLANChatSubWindow::OnMessageTargetChanged(CMessageTargetChangedNotification* n) {
    if (n && n->m_bEnteredTheLANChat) {
        m_Chat.AddLine(15, n->m_strName, CString(), CString());
        m_Chat.Beep(true);
    }
    RefreshUsersList();
}

void CLANChatSubWindow::OnUserDisconnected(CUserDisconnectedNotification* n) {
    // The list shows only users in the chat, so the loss of anyone else needs neither a line nor a
    // rebuild.
    if (!n || !n->m_bInTheLANChat) return;
    m_Chat.AddLine(18, n->m_strName, CString(), CString());
    m_Chat.Beep(false);
    RefreshUsersList();
}

void CLANChatSubWindow::OnUserConnectionLost(CUserConnectionLostNotification* n) {
    if (!n || !n->m_bInTheLANChat) return;
    m_Chat.AddLine(19, n->m_strName, CString(), CString());
    m_Chat.Beep(false);
    RefreshUsersList();
}

void CLANChatSubWindow::OnGameServerUsers() { RefreshUsersList(); }

void CLANChatSubWindow::OnCreatingGameSetup(CMessage2_CreatingGameSetup* message) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (message && targets)
        if (MessageTargetPtr sender = targets->FindMessageTarget(message->GetSender())) {
            auto lock = targets->Lock();
            // A host is recorded as connected to the game server that bears its own name. The
            // refresh below then gives it a game button if IsOwnGameServer agrees.
            sender->SetConnectedToGameServer(sender->GetName());
        }
    RefreshUsersList();
}

void CLANChatSubWindow::OnEndedGameSetup(CMessage2_EndedGameSetup* message) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (message && targets)
        if (MessageTargetPtr sender = targets->FindMessageTarget(message->GetSender())) {
            auto lock = targets->Lock();
            // Cleared only while the sender counts as its own server, so a connection to someone
            // else's game is kept.
            if (sender->IsOwnGameServer()) sender->SetConnectedToGameServer(CString());
        }
    RefreshUsersList();
}
