/*
 * Runs a chat tab around a lobby client that may be missing, so the methods look it up through
 * Lobby() when they need it. Create builds the child controls, then RefreshLobby pulls lobby state
 * into the chat, the user rows, the total and the room name. Clicks come back through OnCommand,
 * which sorts them by control id into joining a host, a friend menu, a room change or a command
 * for the owner. Joins and rejoins meet in Connect, which picks the route to the host and starts a
 * timer that offers help if no game takes the user in. Popup choices arrive later through
 * WindowProc, so the room or user concerned is kept in a member until then.
 */
#include "ui/lobby/InternetChatSubWindow.h"

#include <algorithm>

#include "app/VrelApp.h"
#include "core/BCString.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "net/MessageTarget.h"
#include "net/MessageTarget_InternetChatUser.h"
#include "net/NetworkBaseObject.h"
#include "net/QelInternetServer.h"
#include "platform/TextCodec.h"
#include "platform/raknet/RakNetTypes.h"
#include "ui/lobby/MultiplayerSetupSeam.h"
#include "app/ShellUtilities.h"
#include "ui/lobby/AddChatRoomDialog.h"
#include "ui/lobby/LANChatSubWindow.h"
#include "ui/lobby/LeaveNoteDialog.h"
#include "ui/lobby/LoginDialogChatroom.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/TextEntryDialogs.h"

namespace {

constexpr COLORREF kInternetChatWhite = RGB(255, 255, 255);
constexpr COLORREF kInternetChatGrey = RGB(205, 205, 205);
constexpr UINT kInternetChatVisible = WS_CHILD | WS_VISIBLE;
// User and game buttons share this id range. A right click on a user button sends its id plus
// 2000, which lands in the friend range below: 10003 becomes 12003. The two ranges must keep that
// distance, because RefreshUsersList adds 2000 and OnCommand subtracts it.
constexpr UINT kInternetChatFirstUserId = 10000, kInternetChatLastUserId = 10999;
constexpr UINT kInternetChatFirstFriendId = 12000, kInternetChatLastFriendId = 12999;

// The room password box: the text shows as dots.
class CRoomPasswordDialog : public CGenericDialog {
public:
    using CGenericDialog::CGenericDialog;
    BOOL OnInitDialog() override {
        const BOOL result = CGenericDialog::OnInitDialog();
        m_edit.ModifyStyle(0, ES_PASSWORD);
        return result;
    }
};

}  // namespace

CInternetChatSubWindow::CInternetChatSubWindow(CQelInternetServer* lobby) : m_pLobby(lobby) {
    m_bNoScrollBars = true;
    // Registers the panel with the lobby client; the destructor takes it out again, so the client
    // is not left with a pointer to a destroyed panel.
    if (CQelInternetServer* client = Lobby()) client->AddPanel(this);
}

CInternetChatSubWindow::~CInternetChatSubWindow() {
    if (CQelInternetServer* client = Lobby()) client->RemovePanel(this);
    // Members are destroyed in reverse order of declaration, which would free m_Pictures before
    // m_UserButtons. Clearing here drops the row buttons while the pictures handed to them still
    // exist.
    m_UserButtons.clear();
}

// The client given to the constructor wins; otherwise the program's client is read afresh on each
// call. The result can be null, so callers must check it.
CQelInternetServer* CInternetChatSubWindow::Lobby() const {
    if (m_pLobby) return m_pLobby;
    return g_pApp ? g_pApp->m_pLobbyClient : nullptr;
}

// The panel owns the picture until it is destroyed, and callers get a plain pointer. The vector
// holds unique_ptrs, so pointers returned earlier stay valid when it grows.
CMaskedBitmap* CInternetChatSubWindow::Picture(const wchar_t* file) {
    auto picture = std::make_unique<CMaskedBitmap>();
    picture->LoadImageFile(file, kMagenta, FALSE);
    m_Pictures.push_back(std::move(picture));
    return m_Pictures.back().get();
}

// The order matters near the end: the pictures and child controls must exist before LayoutControls
// and RefreshUsersList use them. If the base window cannot be created, it returns FALSE with no
// child built.
BOOL CInternetChatSubWindow::Create(const CRect& rect, CWnd* parent) {
    DebugLog(L"CInternetChatSubWindow::Create");
    if (!CGeneralSubWindow::Create(rect, parent)) return FALSE;
    // Creates a label as a child of this panel and hands ownership to the member passed in. The
    // background is set afterwards, on the finished control.
    auto label = [&](std::unique_ptr<CBCStatic2>& w, const CString& text, const CRect& r, COLORREF background) {
        w = std::make_unique<CBCStatic2>();
        w->CreateStatic(text, kInternetChatVisible, r, this);
        w->m_crBackground = background;
    };
    label(m_pSeparator, L"", CRect(151, 0, 152, 2000), RGB(170, 175, 190));
    m_pRoomButton = std::make_unique<CBCButton>();
    m_pRoomButton->Create(GetLanguageText(743, L"Room: Lobby"), kInternetChatVisible, CRect(5, 7, 150, 27), this,
                          kRoomButton);
    m_pRoomButton->m_crBackground = kInternetChatWhite;
    // Stands in until the lobby reports a room name; RefreshLobby then replaces both this string
    // and the button text.
    m_strCurrentRoom = GetLanguageText(744, L"Lobby");
    label(m_pUsersLabel, GetLanguageText(745, L"Users"), CRect(0, 34, 151, 57), kInternetChatGrey);
    m_UsersList.m_crBackground = kInternetChatGrey;
    m_UsersList.m_bNoScrollBars = true;
    m_UsersList.Create(CRect(0, 58, 151, 342), this);
    m_UsersList.SetContentSize(100, 100);
    // This label, the games label and the three buttons below start on top of one another.
    // LayoutControls gives them their real vertical places and keeps the sizes set here.
    label(m_pCountLabel, FormatString(GetLanguageText(746, L"Total Users Online: %d"), 0), CRect(0, 34, 151, 57),
          kInternetChatWhite);
    label(m_pGamesLabel, GetLanguageText(747, L"Games"), CRect(0, 34, 151, 57), kInternetChatGrey);
    auto button = [&](std::unique_ptr<CBCButton>& b, const CString& text, UINT id) {
        b = std::make_unique<CBCButton>();
        b->Create(text, kInternetChatVisible, CRect(10, 70, 125, 104), this, id);
        b->m_crBackground = kInternetChatWhite;
    };
    button(m_pLeaveNoteButton, GetLanguageText(2100, L"Leave Note"), kLeaveNoteCommand);
    m_pLeaveNoteButton->AddImage(Picture(L"Data\\Images\\LeaveNote.bmp"), 17, 2, kMagenta, FALSE);
    m_pLeaveNoteButton->SetTextOffsetX(55);
    button(m_pFindGamesButton, GetLanguageText(530, L"Find Games"), kFindGamesCommand);
    m_pFindGamesButton->AddImage(Picture(L"Data\\Images\\Servers-Internet.bmp"), 5, 0, kMagenta, FALSE);
    m_pFindGamesButton->SetTextOffsetX(55);
    button(m_pHostGameButton, GetLanguageText(748, L"Host Game"), kHostGameCommand);
    CMaskedBitmap* tank = Picture(L"Data\\Images\\UI-TankIcon.bmp");
    // Centres the icon in the 34 pixel high button: a picture 24 pixels high is drawn at y = 5.
    m_pHostGameButton->AddImage(tank, 5, (34 - tank->GetHeight()) / 2, kMagenta, FALSE);
    m_pHostGameButton->SetTextOffsetX(32);
    // Shared by the game buttons of hosting users, so it has to be loaded before the first
    // RefreshUsersList.
    m_pGameImage = Picture(L"Data\\Images\\GameSetup.png");
    m_Chat.m_nMode = CChatWindow2::kModeInternet;
    m_Chat.m_bVoiceShown = false;
    m_Chat.m_pLobby = m_pLobby;
    m_Chat.Create(CRect(153, 0, 347, 500), this);
    m_Chat.ProcessQelInternetMessages();
    CRect client;
    GetClientRect(&client);
    LayoutControls(client.Width(), client.Height());
    RefreshUsersList();
    return TRUE;
}

void CInternetChatSubWindow::OnSize(UINT type, int cx, int cy) {
    CGeneralSubWindow::OnSize(type, cx, cy);
    // Size messages can come while the base window is being created, before the controls exist.
    // The host button is the last of the pointers LayoutControls dereferences to be set, so once
    // it is there the others are too.
    if (m_pHostGameButton) LayoutControls(cx, cy);
}

// The left column is anchored to the bottom edge and the users list takes the height that is left.
// With h = 500 the list is 282 high and spans 58 to 340, the total sits at 341, the games label at
// 366 and the buttons at 394, 429 and 464. The max calls keep the chat and the list at least one
// pixel in size when the panel is very small.
void CInternetChatSubWindow::LayoutControls(int w, int h) {
    m_Chat.SetWindowPos(nullptr, 0, 0, std::max(1, w - 153), std::max(1, h), SWP_NOMOVE | SWP_NOZORDER);
    m_UsersList.SetWindowPos(nullptr, 0, 0, 150, std::max(1, h - 218), SWP_NOMOVE | SWP_NOZORDER);
    m_UsersList.ReadViewSize();
    m_pCountLabel->SetWindowPos(nullptr, 0, h - 159, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pGamesLabel->SetWindowPos(nullptr, 0, h - 134, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pLeaveNoteButton->SetWindowPos(nullptr, 10, h - 106, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pFindGamesButton->SetWindowPos(nullptr, 10, h - 71, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pHostGameButton->SetWindowPos(nullptr, 10, h - 36, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CInternetChatSubWindow::RefreshUsersList() {
    CQelInternetServer* lobby = Lobby();
    if (!m_UsersList.m_hWnd || !lobby) return;
    CString signature;
    // Joins the names and hosting marks in list order. A hosting Ann followed by an idle Bob gives
    // "Anns-Bobo-", so a join, a leave, a reorder or a change of hosting alters the string and
    // causes a rebuild.
    for (const auto& u : lobby->m_users) signature += u->m_strName + (u->m_bHosting ? L"s" : L"o") + L"-";
    // Versions and ranks may change without a rebuild: the list keeps its
    // scroll and tooltips while the users and their hosting stay.
    if (signature == m_strUsersSignature) return;
    m_strUsersSignature = signature;
    ++m_nUsersListBuilds;
    // The old buttons go first, because the new ones start again at the same first id.
    m_UserButtons.clear();
    UINT n = kInternetChatFirstUserId;
    int row = 0;
    for (const auto& u : lobby->m_users) {
        // Child positions count from the visible top of the list, so the scroll offset is taken
        // off to keep a rebuilt list where the user had scrolled it. Scrolled by 48, the fourth
        // row (row 3) lands at 1 - 48 + 72 = 25.
        const int y = 1 - m_UsersList.m_nScrollY + 24 * row++;
        UserButton user;
        user.button = std::make_unique<CBCButton>();
        // A host's button stops at 110 to leave the last 40 pixels of the row for the game button.
        user.button->Create(CaptionOfName(u->m_strName), kInternetChatVisible,
                            CRect(0, y, u->m_bHosting ? 110 : 150, y + 24), &m_UsersList, n);
        user.button->m_crBackground = kInternetChatWhite;
        user.button->SetTextOffsetX(28);
        // OnCommand receives this id on a right click and subtracts 2000 to find the user button
        // again.
        user.button->m_nRightClickCommand = static_cast<int>(n + 2000);
        // The five rank pictures and the alert are read once and shared.
        const int skill = std::clamp(static_cast<int>(u->m_iLevel), 1, 5);
        // The clamp above keeps the index inside the five slots: level 0 uses slot 0 and level 9
        // uses slot 4.
        if (!m_pRankImages[skill - 1]) m_pRankImages[skill - 1] = Picture(RankImageFile(skill).GetString());
        user.button->AddImage(m_pRankImages[skill - 1], 10, 4, kMagenta, FALSE);
        const CString warning = VersionWarningText(u->m_strThirdText);
        if (!warning.IsEmpty()) {
            if (!m_pAlertImage) m_pAlertImage = Picture(L"Data\\Images\\Alert2.png");
            user.button->AddImage(m_pAlertImage, 92, 4, kMagenta, FALSE);
            user.button->SetTooltipText(warning);
        }
        user.name = u->m_strName;
        m_UserButtons.push_back(std::move(user));
        ++n;
        // The game button takes an id of its own, so ids do not match row numbers: a host in the
        // first row uses 10000 and 10001, and the next user gets 10002. Kind 1 keeps the friend
        // menu from opening on it, while OnUserButton treats both kinds alike.
        if (u->m_bHosting) {
            UserButton game;
            game.kind = 1;
            game.name = u->m_strName;
            game.button = std::make_unique<CBCButton>();
            game.button->Create(L"", kInternetChatVisible, CRect(110, y, 150, y + 24), &m_UsersList, n);
            game.button->m_crBackground = kInternetChatWhite;
            game.button->AddImage(m_pGameImage, 0, 2, kMagenta, FALSE);
            m_UserButtons.push_back(std::move(game));
            ++n;
        }
        DebugLog(FormatString(L"InternetUser: %s, IPAddr: %s, GUID: %s", u->m_strName, u->m_strAddress, u->m_strGUID));
    }
    // Counts rows, not buttons, since a host's two buttons share one row. Three users give a
    // height of 73.
    m_UsersList.SetContentSize(100, 1 + 24 * row);
}

void CInternetChatSubWindow::RefreshLobby() {
    // The chat and the list are refreshed before the null check because both calls come with or
    // without a client; the total and the room name below need one.
    m_Chat.ProcessQelInternetMessages();
    RefreshUsersList();
    CQelInternetServer* lobby = Lobby();
    if (!lobby) return;
    // The label is rewritten when the number changes. It was created showing 0, which matches the
    // starting value of m_nShownUserCount.
    if (m_pCountLabel && lobby->m_iTotalUsers != m_nShownUserCount) {
        m_nShownUserCount = lobby->m_iTotalUsers;
        m_pCountLabel->SetWindowText(
            FormatString(GetLanguageText(754, L"Total Users Online: %d"), m_nShownUserCount));
    }
    // An empty room name from the lobby is ignored, so the last known room stays on the button.
    if (m_pRoomButton && !lobby->m_strCurrentRoom.IsEmpty() && lobby->m_strCurrentRoom != m_strCurrentRoom) {
        m_strCurrentRoom = lobby->m_strCurrentRoom;
        m_pRoomButton->SetWindowText(GetLanguageText(755, L"Room: ") + m_strCurrentRoom);
    }
}

// ---- Connecting ----

void CInternetChatSubWindow::JoinGame(int32_t hostUserId, const CString& hostName, const CString& guid,
                                      const CString& address) {
    // Kind 0 is a fresh join; RejoinGame passes 2.
    Connect(0, hostUserId, hostName, guid, address);
}

void CInternetChatSubWindow::RejoinGame(int32_t hostUserId, const CString& hostName, int playerNumber,
                                        const CString& guid, const CString& address, const CString& filenamePrefix) {
    // The owner holds either join data or rejoin data. The join fields are emptied here and the
    // rejoin fields filled; Connect does the reverse for kind 0, so details of an earlier attempt
    // do not linger.
    if (m_pOwner) {
        m_pOwner->m_strJoinHost.Empty();
        m_pOwner->m_strJoinAddress.Empty();
        m_pOwner->m_strRejoinHost = hostName;
        m_pOwner->m_strRejoinGameName = filenamePrefix;
        m_pOwner->m_nRejoinPlayer = playerNumber;
    }
    Connect(2, hostUserId, hostName, guid, address);
}

void CInternetChatSubWindow::JoinLobbyUser(const CMessageTarget_InternetChatUser& user) {
    JoinGame(user.m_iUserId, user.m_strName, user.m_strGUID, user.m_strAddress);
}

void CInternetChatSubWindow::Connect(int kind, int32_t hostUserId, const CString& hostName, const CString& guid,
                                     const CString& address) {
    const bool facilitator = IsFacilitatorConnected();
    DebugLog(FormatString(L"CInternetChatSubWindow::JoinGame - facilitator %s, host %s, IP %s, GUID %s",
                          facilitator ? L"connected" : L"not connected", hostName, address, guid));
    // Without a host name, an address and a GUID there is nothing to connect to, so the attempt
    // ends before the timer starts or a chat line is added.
    if (hostName.IsEmpty() || address.IsEmpty() || guid.IsEmpty()) return;
    CQelInternetServer* lobby = Lobby();
    // A click on the user's own entry leads to his own setup, and a click on the host he has
    // already joined leads to that setup; neither starts a connection. An empty OwnSetupName
    // cannot match, because hostName is known to be non-empty here.
    if (lobby && hostName == lobby->m_strUserName) return SendOwnerCommand(kOwnSetupCommand);
    if (hostName == OwnSetupName()) return SendOwnerCommand(kJoinedSetupCommand);
    // Gives the attempt five seconds; OnTimer then checks whether a game has taken the user in.
    SetTimer(kJoinTimer, kJoinTimerMs);
    if (m_pOwner && kind == 0) {
        m_pOwner->m_strJoinHost = hostName;
        m_pOwner->m_strJoinAddress = address;
        m_pOwner->m_strRejoinHost.Empty();
        m_pOwner->m_strRejoinGameName.Empty();
        m_pOwner->m_nRejoinPlayer = 0;
    }
    m_Chat.AddLine(8, hostName, CString(), CString());
    // With the facilitator connected, opening a route to the GUID is the whole step and the
    // function ends here. Otherwise the lobby is asked to have the host connect back, and the
    // owner is told which host and address to wait for.
    if (facilitator) {
        DebugLog(L"Connecting to GUID through facilitator " + guid);
        OpenRouteTo(guid);
        return;
    }
    m_Chat.RedrawChat();
    AskHostToConnectBack(hostUserId, address);
    WaitForHost(kind, hostName, qel::WideToAnsi(address));
}

void CInternetChatSubWindow::SendOwnerCommand(UINT command) {
    // An owner is called directly, so the command has run when this returns. Without one it is
    // posted to the parent and runs later from the message queue.
    if (m_pOwner)
        m_pOwner->OnCommand(static_cast<int>(command));
    else if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COMMAND, command, 0);
}

bool CInternetChatSubWindow::IsFacilitatorConnected() const {
    CNetworkBaseObject* network = GetNetworkObject();
    return network && network->IsConnectedToFacilitator();
}

void CInternetChatSubWindow::OpenRouteTo(const CString& guid) {
    RakNetGUID id;
    CNetworkBaseObject* network = GetNetworkObject();
    // A GUID text that does not parse is dropped without opening a route.
    if (network && id.FromString(qel::WideToAnsi(guid).c_str())) network->OpenNAT(id);
}

void CInternetChatSubWindow::AskHostToConnectBack(int32_t hostUserId, const CString& address) {
    if (CQelInternetServer* lobby = Lobby()) lobby->RequestConnection(hostUserId, address);
}

void CInternetChatSubWindow::WaitForHost(int /*kind*/, const CString& hostName, const std::string& address) {
    // The kind is not passed on; the owner can tell a join from a rejoin by the fields filled in
    // earlier.
    if (m_pOwner) m_pOwner->InternetChat_WaitForRemoteGameServerConnection(hostName, address);
}

CString CInternetChatSubWindow::OwnSetupName() const { return GetConnectedGameServer(); }

void CInternetChatSubWindow::OnTimer(uintptr_t id) {
    if (id != kJoinTimer) return CGeneralSubWindow::OnTimer(id);
    // Stopping the timer makes it fire once per attempt. An empty setup name at this point means
    // no game has accepted the user, so the chat shows its help.
    KillTimer(kJoinTimer);
    if (OwnSetupName().IsEmpty()) m_Chat.ShowTroubleshootingHelp();
}

// ---- Clicks ----

const CMessageTarget_InternetChatUser* CInternetChatSubWindow::LastUserNamed(const CString& name) const {
    // Returns null when there is no client or no match. The scan does not stop at the first hit,
    // so of two entries with the same name the later one is returned. The pointer belongs to the
    // lobby's list and is meant for immediate use.
    CQelInternetServer* lobby = Lobby();
    if (!lobby) return nullptr;
    const CMessageTarget_InternetChatUser* found = nullptr;
    for (const auto& u : lobby->m_users)
        if (u->m_strName == name) found = u.get();
    return found;
}

void CInternetChatSubWindow::OnUserButton(UINT id) {
    for (const UserButton& b : m_UserButtons)
        if (b.button->GetDlgCtrlID() == static_cast<int>(id)) {
            // The button stores a name, not a pointer, and the user is looked up at the moment of
            // the click. If he has left since the list was built, nothing happens.
            if (const CMessageTarget_InternetChatUser* user = LastUserNamed(b.name)) JoinLobbyUser(*user);
            return;
        }
}

// Lines of kind 21 join the user who wrote them. Lines of kind 22 carry tagged fields in their
// text: state 1 joins in the same way, state 2 rejoins a saved game, and other states do nothing.
void CInternetChatSubWindow::OnChatLine(UINT id) {
    CChatMessageObject* line = m_Chat.FindChatMessageByControlId(static_cast<int>(id));
    if (!line || !line->m_pControl) return;
    if (line->m_nKind == 21) {
        if (const CMessageTarget_InternetChatUser* user = LastUserNamed(line->m_strUser)) JoinLobbyUser(*user);
        return;
    }
    if (line->m_nKind != 22) return;
    const CString& t = line->m_strText;
    const CString state = CBCString::TextBetween(t, L"<St>", L"</St>");
    if (state == L"1") {
        if (const CMessageTarget_InternetChatUser* user = LastUserNamed(line->m_strUser)) JoinLobbyUser(*user);
        return;
    }
    if (state != L"2") return;
    const CString prefix = CBCString::TextBetween(t, L"<FPrefix>", L"</FPrefix>");
    CString title;
    int player = 0;
    // A prefix that is no bare file name finds nothing.
    FindClientSaveGame(prefix, &title, &player);
    // The player number stays 0 unless a local save matches the prefix, so a user without that
    // save cannot rejoin from the line.
    if (player <= 0) return;
    // The host's details come from the line itself, not from the users list, so he need not be
    // listed in the room. With a UId field of 17 and a save found for player 3, this rejoins host
    // 17 as player 3. An id without digits becomes 0.
    RejoinGame(static_cast<int32_t>(std::wcstol(CBCString::TextBetween(t, L"<UId>", L"</UId>").GetString(), nullptr, 10)),
               CBCString::TextBetween(t, L"<UName>", L"</UName>"), player,
               CBCString::TextBetween(t, L"<RakNet>", L"</RakNet>"), CBCString::TextBetween(t, L"<IP>", L"</IP>"),
               prefix);
}

// ---- Friends ----

namespace {

CString InternetChatOwnAccount() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets || !targets->GetOwnTarget()) return CString();
    // The lock is held until the returned string has been built. An empty result means there is no
    // own target, and the friend functions then do nothing.
    auto lock = targets->Lock();
    return targets->GetOwnTarget()->GetName();
}

}  // namespace

void CInternetChatSubWindow::OpenFriendMenu(UINT userButtonId) {
    const UserButton* user = nullptr;
    // Kind 0 restricts the search to user buttons, so a game button's id finds nothing.
    for (const UserButton& b : m_UserButtons)
        if (b.kind == 0 && b.button && b.button->GetDlgCtrlID() == static_cast<int>(userButtonId)) user = &b;
    const CString account = InternetChatOwnAccount();
    if (!user || account.IsEmpty() || account == user->name) return;
    // The popup's answer carries just a number, and the list may have been rebuilt by then, so the
    // name is copied here for OnFriendChosen.
    m_strFriendMenuUser = user->name;
    const bool known = m_Friends.Contains(account, user->name);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 10;
    // The item's value tells OnFriendChosen what to do: 2 removes a user who is already a friend,
    // 1 adds one who is not.
    popup->AddItem(CString(),
                   FormatString(known ? GetLanguageText(749, L"Remove %s As Friend").GetString()
                                      : GetLanguageText(750, L"Add %s As Friend").GetString(),
                                user->name.GetString()),
                   known ? 2 : 1, 0, CString());
    popup->m_nWidth = 200;
    CRect r;
    user->button->GetWindowRect(&r);
    popup->ShowAt(r.left + 36, r.top + 4, 400, this, kFriendNotify);
}

void CInternetChatSubWindow::OnFriendChosen(int value) {
    // The account is read again because it may have changed while the menu was open.
    const CString account = InternetChatOwnAccount();
    if (account.IsEmpty() || m_strFriendMenuUser.IsEmpty()) return;
    if (value == 1) m_Friends.Add(account, m_strFriendMenuUser);
    else if (value == 2) m_Friends.Remove(account, m_strFriendMenuUser);
}

// ---- Rooms ----

void CInternetChatSubWindow::OpenRoomsPopup() {
    CQelInternetServer* lobby = Lobby();
    if (!lobby || !m_pRoomButton) return;
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 20;
    const CString arrow = L"Data\\Images\\ArrowRight.png";
    bool anyLocked = false;
    // Open rooms are listed first and locked ones are merely noted; a second pass puts them under
    // their own heading. The item values are what OnRoomChosen acts on: 0 for an open room, 2 for
    // a locked one and 1 for creating a room. The arrow marks the current room.
    for (const auto& room : lobby->m_rooms) {
        if (room->m_bLocked) {
            anyLocked = true;
            continue;
        }
        popup->AddItem(room->m_strName == m_strCurrentRoom ? arrow : CString(), room->m_strName, 0, 0, CString());
    }
    if (anyLocked) {
        popup->AddSeparator();
        popup->AddDisabledItem(L"Data\\Images\\Lock.png", GetLanguageText(752, L"Password Locked Rooms"), 0, 0,
                               CString());
        for (const auto& room : lobby->m_rooms)
            if (room->m_bLocked)
                popup->AddItem(room->m_strName == m_strCurrentRoom ? arrow : CString(), room->m_strName, 2, 0,
                               CString());
    }
    popup->AddSeparator();
    popup->AddItem(CString(), GetLanguageText(753, L"< Create a Room >"), 1, 0, CString());
    popup->m_nWidth = 200;
    CRect r;
    m_pRoomButton->GetWindowRect(&r);
    popup->ShowAt(r.left + 16, r.top - 4, 400, this, kRoomsNotify);
}

void CInternetChatSubWindow::OnRoomChosen(int value, const CString& room) {
    CQelInternetServer* lobby = Lobby();
    if (value == 0) {
        // Picking the room already shown sends no request. The button text is not touched here; it
        // follows in RefreshLobby once the lobby reports the new room.
        if (lobby && room != m_strCurrentRoom) lobby->ChangeRoom(room, CString());
    } else if (value == 2) {
        if (room == m_strCurrentRoom) return;
        // The posted command has no space for a name, so the room waits here until
        // kLockedRoomCommand is handled. Posting lets the popup's answer finish before the modal
        // password dialog opens.
        m_strPendingRoom = room;
        PostMessage(WM_COMMAND, kLockedRoomCommand, 0);
    } else if (value == 1) {
        PostMessage(WM_COMMAND, kNewRoomCommand, 0);
    }
}

bool CInternetChatSubWindow::AskRoomPassword(CString& password) {
    CRoomPasswordDialog dialog(this);
    dialog.m_strTitle = GetLanguageText(751, L"Enter Room");
    dialog.m_strPrompt = GetLanguageText(525, L"Password:");
    // On Cancel the caller's string is left untouched.
    if (dialog.DoModal() != IDOK) return false;
    password = dialog.m_strText;
    return true;
}

void CInternetChatSubWindow::RunNewRoomDialog() {
    CQelInternetServerAddChatRoomDialog dialog(this);
    dialog.m_pLobby = Lobby();  // the program's own client when none was given
    dialog.DoModal();
}

void CInternetChatSubWindow::RunLeaveNoteDialog() {
    CQelInternetServerLeaveNoteDialog dialog(this);
    dialog.m_pLobby = Lobby();  // the program's own client when none was given
    dialog.DoModal();
}

// ---- Messages ----

BOOL CInternetChatSubWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Click commands arrive with code 0; other notifications go to the base class.
    if (code != 0) return CGeneralSubWindow::OnCommand(wParam, lParam);
    switch (id) {
        case kRoomButton: OpenRoomsPopup(); return TRUE;
        case kNewRoomCommand: RunNewRoomDialog(); return TRUE;
        case kLeaveNoteCommand: RunLeaveNoteDialog(); return TRUE;
        case kLockedRoomCommand: {
            CString password;
            // Cancelling the password box leaves the user in his present room.
            if (AskRoomPassword(password))
                if (CQelInternetServer* lobby = Lobby()) lobby->ChangeRoom(m_strPendingRoom, password);
            return TRUE;
        }
        case kFindGamesCommand:
        case kHostGameCommand: SendOwnerCommand(id); return TRUE;
        default: break;
    }
    if (id >= kInternetChatFirstUserId && id <= kInternetChatLastUserId) {
        OnUserButton(id);
        return TRUE;
    }
    if (id >= CChatWindow2::kFirstLineId && id < CChatWindow2::kLastLineId) {
        OnChatLine(id);
        return TRUE;
    }
    if (id >= kInternetChatFirstFriendId && id <= kInternetChatLastFriendId) {
        // Turns the right-click id back into the id of the user button: 12003 opens the menu for
        // 10003.
        OpenFriendMenu(id - 2000);
        return TRUE;
    }
    return CGeneralSubWindow::OnCommand(wParam, lParam);
}

LRESULT CInternetChatSubWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam tells which menu answered, using the notify number given to ShowAt. The choice itself
    // is read from static members of CGeneralPopup3, which popups share, so it has to be used here
    // and not looked up later.
    if (message == CChatWindow2::kPopupAnswer) {
        if (static_cast<int>(wParam) == kRoomsNotify)
            OnRoomChosen(CGeneralPopup3::m_nChosenValue, CGeneralPopup3::m_strChosenText);
        else if (static_cast<int>(wParam) == kFriendNotify)
            OnFriendChosen(CGeneralPopup3::m_nChosenValue);
        return 1;
    }
    return CGeneralSubWindow::WindowProc(message, wParam, lParam);
}
