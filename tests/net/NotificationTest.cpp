// Peer notifications on their way to the observers.
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/Notification.h"

namespace qel::test {
namespace {

// Turns each notification into a word and a target id, so one list shows both which callbacks ran
// and in what order.
struct PeerObserver : CMessageManagerObserver {
    void OnUserDisconnected(CUserDisconnectedNotification* n) override { calls.push_back(Call("Gone", n->m_iTargetId)); }
    void OnUserConnectionLost(CUserConnectionLostNotification* n) override {
        calls.push_back(Call("Lost", n->m_iTargetId));
    }
    void OnNewMessageTarget(CNewMessageTargetConnectNotification* n) override {
        calls.push_back(Call("New", n->m_iTargetId));
    }
    std::vector<std::string> calls;
};

class NotificationTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // The manager exists only after the base SetUp, hence the order. The observer is a member
        // and is still alive when TearDown destroys the manager.
        manager->AddObserver(&observer);
    }
    // Queues a notification for a target and drains at once, so its effects can be checked as soon
    // as the call returns.
    template <class T>
    void Raise(int targetId) {
        // This local n hides the fixture's recorder of the same name inside the function.
        auto n = std::make_unique<T>();
        n->m_iTargetId = targetId;
        manager->QueueNotification(std::move(n));
        Drain();
    }
    // The same for connection attempts, which carry an address and the facilitator flag instead of
    // a target id.
    template <class T>
    void Attempt(bool facilitator, const char* address) {
        auto n = std::make_unique<T>();
        n->m_bFacilitator = facilitator;
        n->m_SystemAddress = Address(address);
        manager->QueueNotification(std::move(n));
        Drain();
    }
    PeerObserver observer;
};

TEST_F(NotificationTest, HostTellsItsDirectPeersWhoLeft) {
    directory->GetOwnTarget()->m_strConnectedToGameServer = L"Other";  // not hosting
    Raise<CUserDisconnectedNotification>(400);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"Gone 400"}));
    EXPECT_TRUE(network.calls.empty());

    // Hosting means that the own target's server name equals its own name, "Me". Of the targets,
    // Bob (300) alone is Direct, so one block goes out; the local server and Carol, reached by
    // proxy, get none.
    directory->GetOwnTarget()->m_strConnectedToGameServer = L"Me";  // hosting
    Raise<CUserDisconnectedNotification>(400);
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300"}));
}

TEST_F(NotificationTest, OnlyALostDirectConnectionIsRetried) {
    Raise<CUserConnectionLostNotification>(400);  // Proxy
    Raise<CUserConnectionLostNotification>(200);  // Local
    EXPECT_TRUE(network.calls.empty());
    Raise<CUserConnectionLostNotification>(300);  // Direct
    EXPECT_EQ(network.calls, (std::vector<std::string>{"ConnectTo 10.0.0.2:60062"}));
    // The observer hears of the three losses alike; the connection type decides just whether Bob's
    // stored address is tried again.
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"Lost 400", "Lost 200", "Lost 300"}));
}

TEST_F(NotificationTest, ConnectionOutcomesReachTheSetupScreen) {
    Attempt<CConnectAttemptSuccessNotification>(true, "7.7.7.7:60481");
    EXPECT_TRUE(network.calls.empty());  // no voice with the facilitator
    // The trailing blank is the empty text argument of the chat event.
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"Chat 7 "}));
    Attempt<CConnectAttemptSuccessNotification>(false, "8.8.8.8:60062");
    EXPECT_EQ(network.calls, (std::vector<std::string>{"Voice 8.8.8.8:60062", "LocalDetails 8.8.8.8:60062"}));

    n.joining = "9.9.9.9:60062";
    Attempt<CConnectAttemptFailedNotification>(false, "1.2.3.4:60062");
    // The log was last taken before the successful peer connection, so this also shows that such a
    // success adds nothing to the setup screen.
    EXPECT_TRUE(n.Take().empty());  // not an address the screen is joining
    Attempt<CConnectAttemptFailedNotification>(false, "9.9.9.9:60062");
    Attempt<CConnectAttemptFailedNotification>(true, "7.7.7.7:60481");
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"Chat 9 Host", "Troubleshooting", "Chat 6 "}));
    // Without a setup screen, the same facilitator failure that was reported above leaves no
    // trace.
    n.setupState = false;
    Attempt<CConnectAttemptFailedNotification>(true, "7.7.7.7:60481");
    EXPECT_TRUE(n.Take().empty());
}

TEST_F(NotificationTest, NewTargetsReachTheObservers) {
    Raise<CNewMessageTargetConnectNotification>(300);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"New 300"}));
}

}  // namespace
}  // namespace qel::test
