// The multiplayer setup screen with its empty stand-in panels: the tabs and
// the last one closing, Host Game twice, joining a second host, the wait for
// a remote host while the clock runs, push-to-talk and a refused rejoin.
#include <SDL.h>

#include "common/CommonStateTestKit.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "platform/gui/Edit.h"
#include "states/MultiplayerGameSetupAppState.h"
#include "states/StatesTestKit.h"

namespace qel::states::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::Pump;

// The network as the setup screen sees it: what reaches each peer, which
// addresses are connected, the microphone.
class SetupNetwork : public CNetworkBaseObject {
public:
    void Shutdown() override {}
    // Turns a message into one line of text, "kind host to peer", so tests can compare whole
    // sequences. The host is filled in for the connected and disconnected kinds; otherwise it
    // stays empty and two spaces remain, as in "creating  to Other". An unrecognised message is
    // still logged, as "other".
    void SendDataBlock(const CMessageTarget_NetworkPeer& target, const CMessage2& message,
                       const CByteStream&) override {
        std::string kind = "other";
        CString host;
        if (auto* m = dynamic_cast<const CMessage2_ConnectedToGameServer*>(&message)) kind = "connected", host = m->m_strHostName;
        if (auto* m = dynamic_cast<const CMessage2_DisconnectedFromGameServer*>(&message))
            kind = "disconnected", host = m->m_strHostName;
        if (dynamic_cast<const CMessage2_CreatingGameSetup*>(&message)) kind = "creating";
        if (dynamic_cast<const CMessage2_EndedGameSetup*>(&message)) kind = "ended";
        sent.push_back(kind + " " + WideToUtf8(host) + " to " + WideToUtf8(target.GetName()));
    }
    // Records the dialled address and reports success, but leaves connectedAddress alone. Dialling
    // and being connected are thus separate steps, and a test decides when the connection comes
    // up.
    bool ConnectTo(const SystemAddress& address) override {
        connecting.push_back(address.ToString(true));
        return true;
    }
    // Compares text including the port, so the same machine on another port does not count as
    // connected.
    bool IsConnected(const SystemAddress& address) const override {
        return address.ToString(true) == connectedAddress;
    }
    SystemAddress WithGamePort(const SystemAddress& address) const override {
        SystemAddress a = address;
        if (a.port == 0xFFFF) a.port = gamePort;
        return a;
    }
    void SetVoiceTransmit(bool on) override { transmitting = on; }
    void DisconnectAll() override { ++disconnects; }

    std::vector<std::string> sent;
    std::vector<std::string> connecting;
    std::string connectedAddress;
    unsigned short gamePort = 6001;
    bool transmitting = false;
    int disconnects = 0;
};

class MultiplayerSetupTest : public ScreenTest {
protected:
    void SetUp() override {
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        kit = std::make_unique<qel::test::CommonStateKit>();
        // The manager and the network are registered by address and before the main window is
        // made, so they are in place for every state a test opens.
        SetMessageManager(&manager);
        SetNetworkObject(&network);
        SetInitialAppStateMaker([]() -> CAppState* { return new CAppState; });
        MainWindow();
    }
    // The base class tears down first, while the manager and network are still registered. The
    // global pointers are then cleared before the fixture's members are destroyed, so they never
    // point at dead objects.
    void TearDown() override {
        ScreenTest::TearDown();
        SetNetworkObject(nullptr);
        SetMessageManager(nullptr);
        kit.reset();
    }
    // The window takes the new state over and the fixture never deletes it. The returned reference
    // holds only until the window switches to another state.
    CMultiplayerGameSetupAppState& Open(int mode) {
        auto* state = new CMultiplayerGameSetupAppState(mode, L"", L"Me");
        m_dlg->SwitchState(state);
        Pump();
        return *state;
    }
    // Without an address the peer can be found by name only; a test that matches a host by its
    // address must pass one.
    MessageTargetPtr AddPeer(const wchar_t* name, const char* address = nullptr) {
        auto target = std::make_shared<CMessageTarget_NetworkPeer>(name, enumTargetHuman, enumConnectionDirect);
        target->AssignRandomId();
        if (address) target->m_SystemAddress.SetBinaryAddress(address);
        kit->targets.AddMessageTarget(target);
        return target;
    }
    // Handling a message may queue further ones, so the queues are worked through repeatedly. The
    // limit of ten rounds keeps messages that go on producing others from hanging the test.
    void Drain() {
        for (int i = 0; i < 10 && !manager.AreQueuesEmpty(); ++i) manager.ProcessIncoming();
        Pump();
    }

    std::unique_ptr<qel::test::CommonStateKit> kit;
    CMessageManager manager;
    SetupNetwork network;
};

TEST_F(MultiplayerSetupTest, HostGameTwiceOnlySwitchesToTheHostTab) {
    // Someone has to be there to be told about the new setup, or the sent log would have no line
    // to check.
    AddPeer(L"Other");
    CMultiplayerGameSetupAppState& setup = Open(CMultiplayerGameSetupAppState::kModeLAN);
    EXPECT_EQ(setup.GetCurrentTab(), CMultiplayerGameSetupAppState::kTabLANChat);
    EXPECT_TRUE(setup.GetCloseButton(CMultiplayerGameSetupAppState::kTabLANChat)->IsWindowVisible());
    m_dlg->SendMessage(WM_COMMAND, CMultiplayerGameSetupAppState::kCommandHostGame, 0);
    Drain();
    EXPECT_EQ(setup.GetCurrentTab(), CMultiplayerGameSetupAppState::kTabHostSetup);
    EXPECT_EQ(CMultiplayerGameSetupAppState::GetConnectedGameServer(), CString(L"Me"));
    // The host tab follows the chat tab; the chat's close button goes while a setup exists.
    EXPECT_EQ(PlaceOf(setup.GetTabButton(CMultiplayerGameSetupAppState::kTabHostSetup)).left, 170);
    EXPECT_FALSE(setup.GetCloseButton(CMultiplayerGameSetupAppState::kTabLANChat)->IsWindowVisible());
    // A copy, not a reference: it is compared with the live log after the second Host Game, where
    // one extra message of any kind, even "other", makes the test fail.
    const std::vector<std::string> once = network.sent;
    EXPECT_NE(std::find(once.begin(), once.end(), "creating  to Other"), once.end());
    Shot("multiplayer-host-setup");

    m_dlg->SendMessage(WM_COMMAND, 8623, 0);  // back to the chat
    EXPECT_EQ(setup.GetCurrentTab(), CMultiplayerGameSetupAppState::kTabLANChat);
    m_dlg->SendMessage(WM_COMMAND, CMultiplayerGameSetupAppState::kCommandHostGame, 0);
    Drain();
    EXPECT_EQ(setup.GetCurrentTab(), CMultiplayerGameSetupAppState::kTabHostSetup);
    EXPECT_EQ(network.sent, once);  // nothing told twice
}

TEST_F(MultiplayerSetupTest, ClosingTheLastTabReturnsToTheMenuAndNothingRunsAfter) {
    // The returned reference is dropped on purpose, as the state is gone once its last tab closes.
    Open(CMultiplayerGameSetupAppState::kModeInternet);
    m_dlg->SendMessage(WM_COMMAND, 8550, 0);
    Pump();
    EXPECT_EQ(g_pMultiplayerGameSetupAppState, nullptr);
    ASSERT_NE(m_dlg->GetCurrentState(), nullptr);
    EXPECT_EQ(network.disconnects, 1);
}

TEST_F(MultiplayerSetupTest, JoiningASecondHostFirstTellsTheFirst) {
    AddPeer(L"HostA");
    AddPeer(L"HostB");
    CMultiplayerGameSetupAppState& setup = Open(CMultiplayerGameSetupAppState::kModeInternet);
    setup.JoinGameSetup(L"HostA");
    Drain();
    EXPECT_EQ(setup.GetCurrentTab(), CMultiplayerGameSetupAppState::kTabClientSetup);
    // Drops the messages of the first join, so the positions below refer to the switch to HostB
    // alone.
    network.sent.clear();
    setup.JoinGameSetup(L"HostB");
    Drain();
    EXPECT_EQ(CMultiplayerGameSetupAppState::GetConnectedGameServer(), CString(L"HostB"));
    const auto& sent = network.sent;
    // Gives the position of the first match, or sent.size() if there is none. Both lines must
    // therefore be shown to be present before their order is compared: with only the disconnect
    // logged, 0 < 1 would pass although HostB was never told.
    auto at = [&](const std::string& what) { return std::find(sent.begin(), sent.end(), what) - sent.begin(); };
    ASSERT_LT(at("disconnected HostA to HostA"), static_cast<std::ptrdiff_t>(sent.size()));
    ASSERT_LT(at("connected HostB to HostB"), static_cast<std::ptrdiff_t>(sent.size()));
    EXPECT_LT(at("disconnected HostA to HostA"), at("connected HostB to HostB"));
}

TEST_F(MultiplayerSetupTest, TheWaitForAHostLetsTheClockRunAndJoinsOnTheNotice) {
    CMultiplayerGameSetupAppState& setup = Open(CMultiplayerGameSetupAppState::kModeInternet);
    setup.InternetChat_WaitForRemoteGameServerConnection(L"Faraway", "10.0.0.5:6001");
    EXPECT_TRUE(setup.IsWaitingForHost());
    EXPECT_EQ(network.connecting, std::vector<std::string>{"10.0.0.5:6001"});
    CString text;
    EXPECT_TRUE(setup.IsJoiningAddress("10.0.0.5:6001", text));
    EXPECT_FALSE(setup.IsJoiningAddress("10.0.0.6:6001", text));
    // The screen's timers go on while nothing has answered.
    AdvanceClock(3000);
    EXPECT_TRUE(setup.IsWaitingForHost());
    EXPECT_FALSE(setup.HasTab(CMultiplayerGameSetupAppState::kTabClientSetup));
    // The host's user arrives: the notice finishes the join under its own name.
    network.connectedAddress = "10.0.0.5:6001";
    AddPeer(L"HostFar", "10.0.0.5:6001");
    // The notice carries no target, so the screen has to find the host itself. The name it ends up
    // with is HostFar, from the peer at the dialled address, not the Faraway given when the wait
    // began.
    setup.OnNewMessageTarget(nullptr);
    Drain();
    EXPECT_FALSE(setup.IsWaitingForHost());
    EXPECT_EQ(setup.GetCurrentTab(), CMultiplayerGameSetupAppState::kTabClientSetup);
    EXPECT_EQ(CMultiplayerGameSetupAppState::GetConnectedGameServer(), CString(L"HostFar"));
}

// A host's address from the lobby names no port: he listens on the game port
// this machine is set to, not on a built-in one.
TEST_F(MultiplayerSetupTest, TheWaitForAHostWithoutAPortDialsTheConfiguredGamePort) {
    CMultiplayerGameSetupAppState& setup = Open(CMultiplayerGameSetupAppState::kModeInternet);
    // Differs from the fake's default of 6001, so a port fixed elsewhere would show up in the
    // dialled address.
    network.gamePort = 6123;
    setup.InternetChat_WaitForRemoteGameServerConnection(L"Faraway", "10.0.0.5");
    EXPECT_EQ(network.connecting, std::vector<std::string>{"10.0.0.5:6123"});
    CString text;
    EXPECT_TRUE(setup.IsJoiningAddress("10.0.0.5:6123", text));
}

TEST_F(MultiplayerSetupTest, ShiftTalksOnlyWithTheFocusOutsideAnEditBox) {
    CMultiplayerGameSetupAppState& setup = Open(CMultiplayerGameSetupAppState::kModeLAN);
    m_dlg->SendMessage(WM_COMMAND, CMultiplayerGameSetupAppState::kCommandHostGame, 0);
    CEdit edit;
    edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 30), setup.GetPanels()->GetSetup(), 4711);
    edit.SetFocus();
    Pump();
    qel::gui::test::KeyDown(SDLK_LSHIFT);
    AdvanceClock(90);
    EXPECT_FALSE(setup.IsTransmittingVoice());
    EXPECT_FALSE(network.transmitting);
    // Shift stays down while the focus moves, so talking has to start from the focus change alone,
    // without a new key press.
    m_dlg->SetFocus();
    AdvanceClock(90);
    EXPECT_TRUE(setup.IsTransmittingVoice());
    EXPECT_TRUE(network.transmitting);
    qel::gui::test::KeyUp(SDLK_LSHIFT);
    AdvanceClock(90);
    EXPECT_FALSE(network.transmitting);
    // Ends the child window while both its parent panel and this local object still exist.
    edit.DestroyWindow();
}

TEST_F(MultiplayerSetupTest, ARejoinWhoseSaveNameIsNoBareFileNameIsRefused) {
    AddPeer(L"Peer");
    CMultiplayerGameSetupAppState& setup = Open(CMultiplayerGameSetupAppState::kModeInternet);
    // A step up with a separator, a plain subfolder, the parent folder with no separator at all,
    // and an empty name: each has to be caught.
    for (const wchar_t* name : {L"../x", L"a/b", L"..", L""}) {
        setup.m_strRejoinHost = L"Peer";
        setup.m_strRejoinGameName = name;
        setup.m_nRejoinPlayer = 2;
        m_dlg->SendMessage(WM_COMMAND, CMultiplayerGameSetupAppState::kCommandRejoin, 0);
        Drain();
        // The refusal must come before anything happens: no host is set as connected and no peer
        // is sent a message.
        EXPECT_TRUE(CMultiplayerGameSetupAppState::GetConnectedGameServer().IsEmpty()) << WideToUtf8(CString(name));
        EXPECT_TRUE(network.sent.empty()) << WideToUtf8(CString(name));
    }
    // A bare name goes ahead (the save itself is missing here).
    setup.m_strRejoinGameName = L"Campaign";
    // The result is false here too, so it cannot show that the name was accepted; the connected
    // host on the next line does. Peer is still the rejoin host set in the loop's last pass.
    EXPECT_FALSE(setup.RejoinSavedGame());
    EXPECT_EQ(CMultiplayerGameSetupAppState::GetConnectedGameServer(), CString(L"Peer"));
}

}  // namespace
}  // namespace qel::states::test
