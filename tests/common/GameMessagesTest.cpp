// The game's messages through a real message manager on a hosted hot-seat
// game: what players send reaches the server world and changes it, and
// nobody's message acts for another player.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <typeindex>

#include "CommonStateTestKit.h"
#include "app/GameMessageServices.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/NetworkBaseObject.h"
#include "platform/MainWindowPost.h"
#include "platform/Mutex.h"
#include "server/InternalMail.h"
#include "server/PlayerInteraction.h"
#include "server/PlayerToServerUpdate.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "world/PlayerRelations.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::test {
namespace {

// Keeps what leaves for a peer: the target and the message's kind.
class PeerNetwork : public CNetworkBaseObject {
public:
    void SendDataBlock(const CMessageTarget_NetworkPeer& target, const CMessage2& message, const CByteStream&) override {
        sent.emplace_back(target.m_iId, std::type_index(typeid(message)));
    }
    void Shutdown() override {}
    std::vector<std::pair<int, std::type_index>> sent;
};

class GameMessages : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainWindowPost(&window);
        SetMessageManager(&manager);
        SetNetworkObject(&network);
        services = std::make_unique<CGameMessageServices>(kit.state);
        // Two people at this machine; player 2's machine is then made a peer.
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumLocalPlayer})));
        server = kit.state.GetServerWorld();
        ASSERT_TRUE(server);
        serverTarget = kit.targets.GetServerId();
        for (int p : {1, 2}) target[p] = kit.state.GetPlayer(p)->m_iMessageTargetId;
        kit.targets.FindMessageTarget(target[2])->m_iConnectionType = enumConnectionDirect;
    }
    void TearDown() override {
        kit.state.Clear();
        services.reset();
        SetNetworkObject(nullptr);
        SetMessageManager(nullptr);
        SetMainWindowPost(nullptr);
    }
    // Runs receive actions until nothing more is queued.
    void Drain() {
        for (int i = 0; i < 10 && !manager.AreQueuesEmpty(); ++i) manager.ProcessIncoming();
    }
    void SendToServer(CMessage2& message, int player) {
        message.SetSender(target[player]);
        message.AddServerTarget();
        manager.SendMessage2(message);
        Drain();
    }
    // Waits for the turn server's thread (it looks at its queue every 200 ms).
    template <class Pred>
    bool WaitFor(Pred done) {
        for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
    template <class Kind>
    int Sent(int to) const {
        return static_cast<int>(std::count(network.sent.begin(), network.sent.end(),
                                           std::make_pair(to, std::type_index(typeid(Kind)))));
    }
    CTradeAgreement& Waiting(const wchar_t* name) {
        auto agreement = std::make_unique<CTradeAgreement>();
        agreement->m_strName = name;
        agreement->m_nState = CTradeAgreement::enumWaiting;
        agreement->m_nOfferTurn = server->GetCurrentTurn();
        agreement->m_nPartyA = 1;
        agreement->m_nPartyB = 2;
        agreement->m_nResponse[0] = CTradeAgreement::enumAccept;
        agreement->OneTime(CTradeAgreement::enumMoney, 0) = 30;
        CTradeAgreement& raw = *agreement;
        qel::ScopedLock lock(server->GetMutex());
        server->AddTradeAgreement(std::move(agreement));
        return raw;
    }

    CommonStateKit kit;
    CMainWindowCommandQueue window;
    CMessageManager manager;
    PeerNetwork network;
    std::unique_ptr<CGameMessageServices> services;
    CWorldDescServer* server = nullptr;
    int serverTarget = 0;
    int target[3] = {};
};

TEST_F(GameMessages, WarDeclaredReachesTheServerAndEveryPlayer) {
    CMessage2_DeclareWarMessage war;
    war.m_iTargetPlayer = 2;
    SendToServer(war, 1);
    EXPECT_EQ(server->GetRelation(1, 2), enumRelationWar);
    EXPECT_EQ(server->GetRelation(2, 1), enumRelationWar);
    ASSERT_FALSE(server->GetInteractions().empty());
    EXPECT_TRUE(dynamic_cast<const CPlayerInteraction_DeclaredWar*>(server->GetInteractions().back().get()));
    // Player 1's world here took the server's announcement; player 2's machine was sent it.
    EXPECT_EQ(kit.state.GetPlayerWorld(1)->GetRelation(1, 2), enumRelationWar);
    EXPECT_EQ(Sent<CMessage2_NationalGameEvent>(target[2]), 1);

    // Already at war both ways: a person's second declaration adds nothing.
    const size_t interactions = server->GetInteractions().size();
    SendToServer(war, 1);
    EXPECT_EQ(server->GetInteractions().size(), interactions);
}

TEST_F(GameMessages, QueuedOrdersAreCheckedUnsubmittedAndAppliedWithTheTurn) {
    const int turn = server->GetCurrentTurn();
    // Each update names the players its sender allows sneak attacks on.
    auto update = [&](int player, int allowed) {
        auto u = std::make_unique<CPlayerToServerUpdate>();
        u->m_iPlayer = player;
        u->m_iTurn = turn;
        u->m_SneakAttacks.AddTail(allowed);
        return u;
    };
    CWorldDescPlayerProxy* first = server->GetPlayerProxy(1);
    CWorldDescPlayerProxy* second = server->GetPlayerProxy(2);
    ASSERT_TRUE(first && second);

    // From player 2's machine in player 1's name: dropped.
    manager.SendPlayerToServerUpdate(target[2], *update(1, 4));
    Drain();
    manager.SendPlayerToServerUpdate(target[1], *update(1, 3));
    Drain();
    ASSERT_TRUE(WaitFor([&] { return first->m_iLastSubmittedTurn == turn; }));
    EXPECT_LT(second->m_iLastSubmittedTurn, turn);

    // Taken back by its own player only.
    CMessage2_PlayerUnSubmittedTurn unsubmit;
    unsubmit.m_iPlayer = 1;
    unsubmit.m_iTurn = turn;
    SendToServer(unsubmit, 2);
    EXPECT_EQ(first->m_iLastSubmittedTurn, turn);
    SendToServer(unsubmit, 1);
    EXPECT_EQ(first->m_iLastSubmittedTurn, turn - 1);

    // Both submit: the turn runs with player 1's orders.
    manager.SendPlayerToServerUpdate(target[1], *update(1, 3));
    manager.SendPlayerToServerUpdate(target[2], *update(2, 1));
    Drain();
    ASSERT_TRUE(WaitFor([&] { return server->GetCurrentTurn() == turn + 1 && kit.state.GetTurnProcessing() == 2; }));
    qel::ScopedLock lock(server->GetMutex());
    EXPECT_TRUE(first->m_SneakAttacks.Contains(3));
    EXPECT_FALSE(first->m_SneakAttacks.Contains(4));
    EXPECT_TRUE(second->m_SneakAttacks.Contains(1));
}

TEST_F(GameMessages, TradeAnswersComeOnlyFromTheAnsweringParty) {
    CTradeAgreement& deal = Waiting(L"deal");
    const float money = server->GetPlayerProxy(2)->GetStore(L"Money");
    CMessage2_TradeAgreementResponse answer;
    answer.m_iResponder = 2;
    answer.m_iResponse = CTradeAgreement::enumAccept;
    answer.m_strAgreementId = L"deal";
    SendToServer(answer, 1);  // player 1 answering for player 2
    EXPECT_EQ(deal.m_nState, CTradeAgreement::enumWaiting);

    SendToServer(answer, 2);
    EXPECT_EQ(deal.m_nState, CTradeAgreement::enumComplete);
    EXPECT_FLOAT_EQ(server->GetPlayerProxy(2)->GetStore(L"Money"), money + 30.0f);
    EXPECT_EQ(Sent<CMessage2_TradeAgreementResponse>(target[2]), 1);

    // The older form: the proposer may not accept his own offer.
    CTradeAgreement& older = Waiting(L"older");
    CMessage legacy(8);
    legacy.m_Payload.WriteInt32(target[2]);
    legacy.m_Payload.WriteStringA("older");
    legacy.m_Payload.WriteInt32(CTradeAgreement::enumAccept);
    legacy.m_Payload.WriteInt32(CTradeAgreement::enumComplete);
    legacy.m_iSender = target[1];
    legacy.m_iRecipient = serverTarget;
    manager.SendLegacyMessage(legacy);
    Drain();
    EXPECT_EQ(older.m_nState, CTradeAgreement::enumWaiting);
    legacy.m_iSender = target[2];
    manager.SendLegacyMessage(legacy);
    Drain();
    EXPECT_EQ(older.m_nState, CTradeAgreement::enumComplete);
}

TEST_F(GameMessages, MailIsRelayedOnlyInItsWritersName) {
    // Player 1's machine hands the server a mail written in the writer's name.
    auto send = [&](int writer) {
        CMessage2_InternalMail message;
        auto record = std::make_unique<CInternalMail>();
        record->m_nSender = writer;
        record->m_Recipients.AddTail(2);
        record->m_Recipients.AddTail(5);  // no such player
        message.m_pRecord = std::move(record);
        SendToServer(message, 1);
    };
    send(2);
    EXPECT_EQ(Sent<CMessage2_InternalMail>(target[2]), 0);
    send(1);
    EXPECT_EQ(Sent<CMessage2_InternalMail>(target[2]), 1);
}

}  // namespace
}  // namespace qel::test
