// The Internet lobby panel: its users list (built again only when the users
// or their hosting change), the count and room captions, the rooms popup and
// the password it asks for, and connecting to a host through the facilitator
// or by the host's connect-back, with the help shown when nobody answers.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "net/QelInternetServer.h"
#include "platform/gui/Edit.h"
#include "tests/ui/lobby/LobbyTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralPopup2.h"
#include "ui/lobby/InternetChatSubWindow.h"

namespace qel::gui::test {
namespace {

// Exercises the Internet lobby panel against a lobby object that the tests fill by hand. The panel
// reads users, rooms and captions from that object when it is opened or when RefreshLobby is
// called, so a change made in between stays unseen until then. Whatever the panel would do outside
// itself is caught by overrides and collected as text in done, while routes opened through the
// facilitator are collected by the network object. Users and rooms are therefore added first, the
// panel opened next, and the records compared after a click.
class FacilitatorNetwork : public LobbyNetwork {
public:
    bool IsConnectedToFacilitator() const override { return facilitator; }
    // Reports success for every guid, so the panel goes on as if the route had been started. The
    // guid is kept as text for comparison.
    bool OpenNAT(const RakNetGUID& guid) override {
        routes.push_back(guid.ToString());
        return true;
    }
    // Off by default, so clicking a host takes the connect-back way unless a test switches this
    // on.
    bool facilitator = false;
    std::vector<std::string> routes;
};

// The panel with what it does outside itself recorded.
class RecordingInternetPanel : public CInternetChatSubWindow {
public:
    using CInternetChatSubWindow::CInternetChatSubWindow;
    // Outward calls in the order they happen, so a comparison also checks that the host is asked
    // to connect back before the wait begins.
    std::vector<std::string> done;
    CString setupName;
    // False acts like a user who cancels the password box, so the attempt to enter a room stops at
    // the question.
    bool passwordAnswered = false;
    bool useRealPasswordBox = false;

protected:
    void SendOwnerCommand(UINT command) override { done.push_back("command " + std::to_string(command)); }
    void AskHostToConnectBack(int32_t id, const CString& address) override {
        done.push_back("connect-back " + std::to_string(id) + " " + WideToUtf8(address));
    }
    void WaitForHost(int kind, const CString& host, const std::string& address) override {
        done.push_back("wait " + std::to_string(kind) + " " + WideToUtf8(host) + " " + address);
    }
    CString OwnSetupName() const override { return setupName; }
    bool AskRoomPassword(CString& password) override {
        // Shows the panel's own modal box and records nothing, so a script must be waiting to
        // close it.
        if (useRealPasswordBox) return CInternetChatSubWindow::AskRoomPassword(password);
        // Records the room as it stands at the moment of the question, which shows that the
        // pending room was set beforehand.
        done.push_back("password for " + WideToUtf8(m_strPendingRoom));
        return passwordAnswered;
    }
};

class InternetChatTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        // Set after the base SetUp, so that nothing done there can replace it, and before any
        // panel exists.
        SetNetworkObject(&facilitatorNetwork);
        // The name by which the panel recognises the local user's own entry. The friend list is
        // kept under it as well.
        lobby.m_strUserName = L"Me";
    }
    void TearDown() override {
        // The panel was given a pointer to lobby and created inside frame, so it goes before
        // either of them.
        panel.reset();
        LobbyTest::TearDown();
    }
    void AddUser(const wchar_t* name, bool hosting, int id = 7, const wchar_t* version = nullptr) {
        auto u = std::make_unique<CMessageTarget_InternetChatUser>();
        u->m_strName = name;
        u->m_bHosting = hosting;
        u->m_iUserId = id;
        u->m_iLevel = 3;
        // Without an explicit version the user gets this program's own, and so no version alert
        // appears beside his rank.
        u->m_strThirdText = version ? CString(version) : OwnVersion();
        u->m_strAddress = L"127.0.0.1:60063";
        u->m_strGUID = L"123456789";
        lobby.m_users.push_back(std::move(u));
    }
    void AddRoom(const wchar_t* name, bool locked) {
        auto r = std::make_unique<CQelInternetRoom>();
        r->m_strName = name;
        r->m_bLocked = locked;
        lobby.m_rooms.push_back(std::move(r));
    }
    static CString OwnVersion() {
        CMessageTargetManager* targets = GetMessageTargetManager();
        auto lock = targets->Lock();
        // The returned string is built before the lock is released, because locals are destroyed
        // after the return value has been made.
        return targets->GetOwnTarget()->m_strApplicationVersion;
    }
    RecordingInternetPanel& Open() {
        // When called again, the new panel is constructed before the assignment destroys the old
        // one. The new one starts with empty records.
        panel = std::make_unique<RecordingInternetPanel>(&lobby);
        panel->Create(CRect(0, 0, 800, 600), frame.get());
        Pump();
        return *panel;
    }
    // Caption and width of each button of the users list.
    std::vector<std::pair<std::string, int>> Buttons() const {
        std::vector<std::pair<std::string, int>> list;
        // A user who hosts contributes two entries, his name and a game button without a caption;
        // any other user contributes one.
        for (const auto& b : panel->m_UserButtons) {
            CRect r;
            b.button->GetWindowRect(&r);
            list.emplace_back(WideToUtf8(b.button->WindowText()), r.Width());
        }
        return list;
    }

    CQelInternetServer lobby;
    FacilitatorNetwork facilitatorNetwork;
    std::unique_ptr<RecordingInternetPanel> panel;
};

TEST_F(InternetChatTest, TheUsersListFollowsUsersAndHostingButNotVersionsOrRanks) {
    AddUser(L"Ann & Co", true);
    AddUser(L"Bob", false, 8, L"0.0.1");
    RecordingInternetPanel& p = Open();
    // The ampersand is doubled because a single one in a button caption marks a shortcut key.
    // Ann's two buttons, 110 and 40 wide, together fill the 150 that Bob's single button takes.
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Ann && Co", 110}, {"", 40}, {"Bob", 150}}));
    std::vector<int> ids;
    for (const auto& b : p.m_UserButtons) ids.push_back(b.button->GetDlgCtrlID());
    // The ids count buttons rather than users: Ann's game button takes 10001, so Bob gets 10002.
    EXPECT_EQ(ids, (std::vector<int>{10000, 10001, 10002}));
    // Bob's other version adds the alert beside his rank; Ann's equal one does not.
    EXPECT_EQ(p.m_UserButtons[0].button->Images().size(), 1u);
    EXPECT_EQ(p.m_UserButtons[2].button->Images().size(), 2u);
    Screenshot("internet_chat_users");

    // Bob's rank and version change here without a new build, even though his version now equals
    // the own one. The counter shows this directly, as the captions would look the same either
    // way.
    const int builds = p.m_nUsersListBuilds;
    lobby.m_users[1]->m_iLevel = 5;
    lobby.m_users[1]->m_strThirdText = OwnVersion();
    p.RefreshLobby();
    EXPECT_EQ(p.m_nUsersListBuilds, builds);
    // Ending the hosting removes the game button, so the list has to be built again, and exactly
    // once. Ann's name then widens from 110 to 150.
    lobby.m_users[0]->m_bHosting = false;
    p.RefreshLobby();
    EXPECT_EQ(p.m_nUsersListBuilds, builds + 1);
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Ann && Co", 150}, {"Bob", 150}}));
}

// A right click on another user offers to add him as a friend of the local
// account, or to remove him once he is one; the choice is kept.
TEST_F(InternetChatTest, TheFriendMenuAddsAndRemovesAFriendOfTheAccount) {
    // Neither user hosts, so each has one button and the row number equals the button's index: 0
    // is the own entry, 1 is Bob.
    AddUser(L"Me", false, 6);
    AddUser(L"Bob", false, 8);
    RecordingInternetPanel& p = Open();
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    // Any leftover is deleted so that the list starts empty.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qel_lobby_friends_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(file);
    // Replaces the panel's own list, so that the clicks below change the temporary file instead.
    p.m_Friends = CFriendList(CString(Utf8ToWide(file.string()).c_str()));
    auto rightClick = [&](int row) {
        CRect r;
        p.m_UserButtons[row].button->GetWindowRect(&r);
        // Clicks the middle of the button; the last argument, 3, is the right mouse button.
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2, 3);
        Pump();
    };
    auto menuItems = [&](const wchar_t* shown) {
        std::vector<std::string> items;
        CPopupList* popup = nullptr;
        // Climbs from the window showing the text to the popup that contains it. Without such a
        // window or popup the result is an empty list, which fails the comparison instead of
        // crashing.
        for (CWnd* w = FindWindowByText(shown); w && !popup; w = w->GetParent()) popup = dynamic_cast<CPopupList*>(w);
        if (popup)
            for (const auto& item : popup->m_Items)
                items.push_back(WideToUtf8(item->m_strItemText) + "/" + std::to_string(item->m_nValue));
        return items;
    };
    rightClick(0);  // the account's own name: no menu
    EXPECT_EQ(FindWindowByText(L"Add Me As Friend"), nullptr);
    rightClick(1);
    // The number after the slash is the item's value: 1 for adding, 2 for removing. The menu
    // offers one of the two, depending on the list at that moment.
    EXPECT_EQ(menuItems(L"Add Bob As Friend"), std::vector<std::string>{"Add Bob As Friend/1"});
    Screenshot("internet_chat_friend_menu");
    ClickWindow(FindWindowByText(L"Add Bob As Friend"));
    Pump();
    // Read back under the account's name, so this checks both the stored friend and the account he
    // is stored for.
    EXPECT_EQ(p.m_Friends.Read(L"Me"), std::vector<CString>{L"Bob"});
    rightClick(1);
    EXPECT_EQ(menuItems(L"Remove Bob As Friend"), std::vector<std::string>{"Remove Bob As Friend/2"});
    ClickWindow(FindWindowByText(L"Remove Bob As Friend"));
    Pump();
    EXPECT_TRUE(p.m_Friends.Read(L"Me").empty());
    std::filesystem::remove(file);
}

TEST_F(InternetChatTest, TheCountAndTheRoomFollowTheLobby) {
    RecordingInternetPanel& p = Open();
    EXPECT_EQ(p.m_pRoomButton->WindowText(), CString(L"Room: Lobby"));
    EXPECT_EQ(p.m_pCountLabel->WindowText(), CString(L"Total Users Online: 0"));
    // Changing the lobby alone does not touch the captions; RefreshLobby carries both values over.
    lobby.m_iTotalUsers = 2;
    lobby.m_strCurrentRoom = L"War2";
    p.RefreshLobby();
    EXPECT_EQ(p.m_pCountLabel->WindowText(), CString(L"Total Users Online: 2"));
    EXPECT_EQ(p.m_pRoomButton->WindowText(), CString(L"Room: War2"));
    // An empty room (the stream not yet there) keeps the last one.
    lobby.m_strCurrentRoom.Empty();
    p.RefreshLobby();
    EXPECT_EQ(p.m_pRoomButton->WindowText(), CString(L"Room: War2"));
}

TEST_F(InternetChatTest, ClickingAUserConnectsOnlyWhereThatMakesSense) {
    // One row per outcome of a click on a host. The name decides whether it is the own entry, and
    // setup is the name of the setup the local user is already in.
    struct Case {
        const char* name;
        const wchar_t* user;
        bool facilitator;
        const wchar_t* setup;
        std::vector<std::string> done;
        std::vector<std::string> routes;
        size_t chatLines;  // added by the click
    };
    // The first two rows send the owner a command and add no chat line. The last two differ in the
    // facilitator alone: with it a route is opened to the user's guid, without it the host is
    // asked to connect back.
    const std::vector<Case> cases = {
        {"own entry", L"Me", false, L"", {"command 8398"}, {}, 0},
        {"already in that setup", L"Ann", false, L"Ann", {"command 8402"}, {}, 0},
        {"through the facilitator", L"Ann", true, L"", {}, {"123456789"}, 1},
        {"connect-back", L"Ann", false, L"", {"connect-back 7 127.0.0.1:60063", "wait 0 Ann 127.0.0.1:60063"}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.m_users.clear();
        AddUser(c.user, true);
        facilitatorNetwork.facilitator = c.facilitator;
        // The network object lives as long as the fixture, so its record is cleared by hand. The
        // done list needs no clearing because each case opens a new panel.
        facilitatorNetwork.routes.clear();
        RecordingInternetPanel& p = Open();
        p.setupName = c.setup;
        // Lines already in the chat are counted first, so the check measures what the click adds.
        const size_t before = p.m_Chat.m_Lines.size();
        // Index 1 exists because the user was added as hosting: index 0 is his name.
        ClickWindow(p.m_UserButtons[1].button.get());  // the game button
        Pump();
        EXPECT_EQ(p.done, c.done);
        EXPECT_EQ(facilitatorNetwork.routes, c.routes);
        ASSERT_EQ(p.m_Chat.m_Lines.size(), before + c.chatLines);
        if (c.chatLines) {
            EXPECT_EQ(p.m_Chat.m_Lines.back()->m_nKind, 8);
        }
    }
}

TEST_F(InternetChatTest, NobodyTakingTheUserInWithinFiveSecondsShowsTheHelp) {
    AddUser(L"Ann", true);
    lobby.m_users[0]->m_strGUID.Empty();  // missing host data: nothing at all
    RecordingInternetPanel& p = Open();
    // Index 0 is the name button, so this test also shows that a click on a host's name connects
    // just as the game button does.
    ClickWindow(p.m_UserButtons[0].button.get());
    Pump();
    EXPECT_TRUE(p.done.empty());
    lobby.m_users[0]->m_strGUID = L"1";
    ClickWindow(p.m_UserButtons[0].button.get());
    Pump();
    // The connect-back request and the wait, as in the table of the previous test.
    ASSERT_EQ(p.done.size(), 2u);
    // Counted after the click, so the line that the click itself adds is not mistaken for the
    // help.
    const size_t lines = p.m_Chat.m_Lines.size();
    // Stops 100 ms short of the limit, and the next step reaches exactly 5000 ms. Together they
    // pin the moment from both sides.
    AdvanceClock(4900);
    EXPECT_EQ(p.m_Chat.m_Lines.size(), lines);
    AdvanceClock(100);
    ASSERT_EQ(p.m_Chat.m_Lines.size(), lines + 1);
    EXPECT_EQ(p.m_Chat.m_Lines.back()->m_nKind, 4);
    AdvanceClock(10000);  // once
    EXPECT_EQ(p.m_Chat.m_Lines.size(), lines + 1);
}

TEST_F(InternetChatTest, RoomsPopupListsOpenThenLockedRoomsAndLockedOnesAskThePassword) {
    AddRoom(L"Lobby", false);
    AddRoom(L"War2", true);
    RecordingInternetPanel& p = Open();
    ClickWindow(p.m_pRoomButton.get());
    Pump();
    CPopupList* popup = nullptr;
    // The heading of the locked rooms is looked up to find the popup, so the test stops here if
    // that heading is absent.
    for (CWnd* w = FindWindowByText(L"Password Locked Rooms"); w && !popup; w = w->GetParent())
        popup = dynamic_cast<CPopupList*>(w);
    ASSERT_NE(popup, nullptr);
    std::vector<std::string> items;
    // Writes each item as text and value, with " off" for a disabled one and " pic" for one with
    // an image; a separator is "-". The heading thus reads "Password Locked Rooms/0 off pic": it
    // is shown but cannot be chosen.
    for (const auto& item : popup->m_Items)
        items.push_back(item->m_bSeparator ? "-" : WideToUtf8(item->m_strItemText) + "/" + std::to_string(item->m_nValue) +
                                                       (item->m_bEnabled ? "" : " off") +
                                                       (item->m_strImageFile.IsEmpty() ? "" : " pic"));
    EXPECT_EQ(items, (std::vector<std::string>{"Lobby/0 pic", "-", "Password Locked Rooms/0 off pic", "War2/2", "-",
                                               "< Create a Room >/1"}));
    Screenshot("internet_chat_rooms_popup");
    // The current room does nothing.
    ClickWindow(FindWindowByText(L"Lobby", popup));
    Pump();
    EXPECT_TRUE(p.done.empty());
    // The first choice closed the popup, so it is opened again for the locked room.
    ClickWindow(p.m_pRoomButton.get());
    Pump();
    ClickWindow(FindWindowByText(L"War2"));
    Pump();
    // The question is the sole entry because the recorded answer is a refusal.
    EXPECT_EQ(p.done, std::vector<std::string>{"password for War2"});
}

TEST_F(InternetChatTest, TheRoomPasswordBoxIsMasked) {
    RecordingInternetPanel& p = Open();
    p.useRealPasswordBox = true;
    // Stays false if the box has no edit field at all, so a missing field fails the test too.
    bool masked = false;
    ScriptModal([&](CWnd* dialog) {
        // A std::function, because the lambda has to call itself by name to walk down through the
        // child windows.
        std::function<void(CWnd*)> look = [&](CWnd* w) {
            if (auto* edit = dynamic_cast<CEdit*>(w)) masked = (edit->GetStyle() & ES_PASSWORD) != 0;
            for (CWnd* kid : w->GetChildren()) look(kid);
        };
        look(dialog);
        // Cancelling ends the modal loop; without it the SendMessage below would not return.
        dialog->SendMessage(WM_COMMAND, IDCANCEL);
    });
    // Set by hand because the command is sent directly, without the popup that would otherwise
    // have chosen the room.
    p.m_strPendingRoom = L"War2";
    p.SendMessage(WM_COMMAND, CInternetChatSubWindow::kLockedRoomCommand);
    Pump();
    EXPECT_TRUE(masked);
    // The script was used up, which shows that the box really opened.
    EXPECT_EQ(PendingScripts(), 0u);
}

TEST_F(InternetChatTest, GameLinesInTheChatJoinTheirHost) {
    AddUser(L"Ann", true);
    RecordingInternetPanel& p = Open();
    // A running game without an own client save: nothing.
    p.m_Chat.AddLine(22, L"Ann", CString(),
                     L"<St>2</St><FId>x</FId><FPrefix>NoSuchGame</FPrefix><UId>7</UId><UName>Ann</UName>"
                     L"<RakNet>1</RakNet><IP>127.0.0.1</IP>");
    // This line carries a state and an id but no address. The address and user id expected at the
    // end therefore come from Ann's entry in the lobby's users.
    p.m_Chat.AddLine(22, L"Ann", CString(), L"<St>1</St><FId>x</FId>");
    Pump();
    // Walks back from the newest line, so the one added last, with state 1, comes first and the
    // one with state 2 follows.
    auto it = p.m_Chat.m_Lines.rbegin();
    CChatMessageObject* loading = it->get();
    CChatMessageObject* running = (++it)->get();
    // Both lines are clicked through their controls, so these must exist before going on.
    ASSERT_TRUE(running->m_pControl && loading->m_pControl);
    ClickWindow(running->m_pControl.get());
    Pump();
    EXPECT_TRUE(p.done.empty());
    ClickWindow(loading->m_pControl.get());
    Pump();
    // The same two steps as a click on Ann's game button without the facilitator.
    EXPECT_EQ(p.done, (std::vector<std::string>{"connect-back 7 127.0.0.1:60063", "wait 0 Ann 127.0.0.1:60063"}));
}

}  // namespace
}  // namespace qel::gui::test
