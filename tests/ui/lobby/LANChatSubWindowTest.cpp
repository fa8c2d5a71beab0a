// The local-network lobby: two discovery pings, the local user in his own
// list, hosts with a game button that follows their setup's start and end,
// and the local user's own game button leading to his setup.
#include "net/Notification.h"
#include "tests/ui/lobby/LobbyTestSupport.h"
#include "toolkit/BCButton.h"
#include "ui/lobby/LANChatSubWindow.h"

namespace qel::gui::test {
namespace {

class LANChatTest : public LobbyTest {
protected:
    void TearDown() override {
        panel.reset();
        LobbyTest::TearDown();
    }
    CLANChatSubWindow& Open() {
        panel = std::make_unique<CLANChatSubWindow>();
        panel->Create(CRect(0, 0, 700, 500), frame.get());
        Pump();
        return *panel;
    }
    MessageTargetPtr AddLANPeer(const wchar_t* name, const char* address) {
        MessageTargetPtr peer = AddPeer(name, address);
        auto lock = kit->targets.Lock();
        peer->m_bInTheLANChat = true;
        return peer;
    }
    // Caption and width of each listed button.
    std::vector<std::pair<std::string, int>> Buttons() const {
        std::vector<std::pair<std::string, int>> list;
        for (const auto& b : panel->m_UserButtons) {
            CString caption;
            b->GetWindowText(caption);
            CRect r;
            b->GetWindowRect(&r);
            list.emplace_back(WideToUtf8(caption), r.Width());
        }
        return list;
    }
    std::unique_ptr<CLANChatSubWindow> panel;
};

TEST_F(LANChatTest, TwoDiscoveryPingsAndTheLocalUserListed) {
    CLANChatSubWindow& p = Open();
    EXPECT_TRUE(kit->targets.GetOwnTarget()->m_bInTheLANChat);
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Me", 150}}));
    EXPECT_EQ(p.m_Chat.LineText(*p.m_Chat.m_Lines.front()), CString(L"Me has entered the room."));
    AdvanceClock(100);
    EXPECT_EQ(network.pings, 1);
    AdvanceClock(5000);
    EXPECT_EQ(network.pings, 2);
    AdvanceClock(20000);
    EXPECT_EQ(network.pings, 2);
    panel.reset();
    EXPECT_FALSE(kit->targets.GetOwnTarget()->m_bInTheLANChat);
}

TEST_F(LANChatTest, AHostGetsAGameButtonUntilItsSetupEnds) {
    MessageTargetPtr bob = AddLANPeer(L"Bob", "10.0.0.2:60062");
    AddPeer(L"Elsewhere", "10.0.0.3:60062");  // not in the local-network chat
    CLANChatSubWindow& p = Open();  // it and its chat observe the manager
    CMessage2_CreatingGameSetup creating;
    creating.SetSender(bob->GetId());
    for (CMessageManagerObserver* o : manager.GetObservers()) o->OnCreatingGameSetup(&creating);
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Me", 150}, {"Bob", 110}, {"", 40}}));
    EXPECT_EQ(p.m_UserButtons[2]->m_nUserData1, bob->GetId());
    // The chat's announcement is a link that carries the host.
    ASSERT_EQ(p.m_Chat.m_Lines.size(), 2u);
    const CChatMessageObject* line = p.m_Chat.m_Lines.back().get();
    EXPECT_EQ(line->m_nKind, 21);
    EXPECT_EQ(line->m_nGameId, bob->GetId());
    Screenshot("lan_chat_with_host");

    CMessage2_EndedGameSetup ended;
    ended.SetSender(bob->GetId());
    for (CMessageManagerObserver* o : manager.GetObservers()) o->OnEndedGameSetup(&ended);
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Me", 150}, {"Bob", 150}}));
}

TEST_F(LANChatTest, TheLocalUsersOwnGameButtonOpensHisSetup) {
    {
        auto lock = kit->targets.Lock();
        kit->targets.GetOwnTarget()->SetConnectedToGameServer(L"Me");
    }
    CLANChatSubWindow& p = Open();
    ASSERT_EQ(p.m_UserButtons.size(), 2u);
    ClickWindow(p.m_UserButtons[1].get());
    Pump();
    const std::vector<int> commands = frame->Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), static_cast<int>(CLANChatSubWindow::kOwnSetupCommand)),
              commands.end());
}

TEST_F(LANChatTest, OnlyLeavingLANUsersAreAnnounced) {
    CLANChatSubWindow& p = Open();
    const size_t lines = p.m_Chat.m_Lines.size();
    CUserDisconnectedNotification away;
    away.m_strName = L"Elsewhere";
    p.OnUserDisconnected(&away);
    EXPECT_EQ(p.m_Chat.m_Lines.size(), lines);
    CUserConnectionLostNotification lost;
    lost.m_strName = L"Bob";
    lost.m_bInTheLANChat = true;
    p.OnUserConnectionLost(&lost);
    EXPECT_EQ(p.m_Chat.LineText(*p.m_Chat.m_Lines.back()), CString(L"Bob connection lost (timed-out)."));
}

// Two machines meet before one of the users signs in (his copy answers the
// other's discovery ping from the sign-in box): the connection already stands
// when he enters, so his name and chat reach the other side only because the
// panel announces them again, and the other side's list follows.
TEST_F(LANChatTest, APeerMetBeforeItsUserSignedInIsListedOnceHeEnters) {
    MessageTargetPtr early = AddPeer(L"Player", "10.0.0.2:60062");  // connected, not in the chat
    AddPeer(L"Relayed", "10.0.0.3:60062")->m_iConnectionType = enumConnectionProxy;
    CLANChatSubWindow& p = Open();
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Me", 150}}));
    // Our own entry is announced once to the one machine we reach directly.
    EXPECT_EQ(network.announced, std::vector<std::string>{"10.0.0.2:60062"});

    CMessageTarget_NetworkPeer entered(L"Bob", enumTargetHuman, enumConnectionLocal);
    entered.m_iId = early->GetId();
    entered.m_bInTheLANChat = true;
    entered.m_strRakNetGUID = "997";  // the sending machine's
    const SystemAddress from = early->m_SystemAddress;
    // A machine first met while its user signs in is neither listed nor announced.
    const size_t before = p.m_Chat.m_Lines.size();
    CMessageTarget_NetworkPeer signingIn(L"Player", enumTargetHuman, enumConnectionLocal);
    signingIn.m_strRakNetGUID = "998";
    SystemAddress elsewhere;
    elsewhere.SetBinaryAddress("10.0.0.4:60062");
    ASSERT_TRUE(kit->targets.MergeRemoteTarget(signingIn, elsewhere));
    Drain();
    EXPECT_EQ(p.m_Chat.m_Lines.size(), before);
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Me", 150}}));

    ASSERT_TRUE(kit->targets.MergeRemoteTarget(entered, from));
    Drain();
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Me", 150}, {"Bob", 150}}));
    EXPECT_EQ(p.m_Chat.LineText(*p.m_Chat.m_Lines.back()), CString(L"Bob has entered the room."));
    // The same details again change nothing and announce nobody twice.
    const size_t lines = p.m_Chat.m_Lines.size();
    ASSERT_TRUE(kit->targets.MergeRemoteTarget(entered, from));
    Drain();
    EXPECT_EQ(p.m_Chat.m_Lines.size(), lines);
    // Leaving the chat takes him off the list without a line.
    entered.m_bInTheLANChat = false;
    ASSERT_TRUE(kit->targets.MergeRemoteTarget(entered, from));
    Drain();
    EXPECT_EQ(Buttons(), (std::vector<std::pair<std::string, int>>{{"Me", 150}}));
    EXPECT_EQ(p.m_Chat.m_Lines.size(), lines);

    // Closing the panel tells the peers we left.
    network.announced.clear();
    panel.reset();
    EXPECT_EQ(network.announced, (std::vector<std::string>{"10.0.0.2:60062", "10.0.0.4:60062"}));
}

}  // namespace
}  // namespace qel::gui::test
