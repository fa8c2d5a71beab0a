// Mail and a trade offer between two people of one hosted game, through the
// real message manager, the server world and the turn server: what each
// player's world lists and what the server carries out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CommonStateTestKit.h"
#include "app/GameMessageServices.h"
#include "net/MessageManager.h"
#include "platform/MainWindowPost.h"
#include "platform/Mutex.h"
#include "server/GameEventsMail.h"
#include "server/PlayerToServerUpdate.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::test {
namespace {

// Hosts one game for two local players and pumps its messages by hand: nothing sent through the
// manager is taken to have arrived until Drain has run. The turn server works on a thread of its
// own, so tests take the server world's mutex before they read or change its contents.
class MailRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // The window queue and the manager are registered before the services and the game are
        // made, so that they are in place for whatever a new game posts or sends.
        SetMainWindowPost(&window);
        SetMessageManager(&manager);
        services = std::make_unique<CGameMessageServices>(kit.state);
        // Ann (1) and Bob (2), both at this machine.
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumLocalPlayer})));
        server = kit.state.GetServerWorld();
        ann = kit.state.GetPlayerWorld(1);
        bob = kit.state.GetPlayerWorld(2);
        ASSERT_TRUE(server && ann && bob);
    }
    void TearDown() override {
        // The game goes first, while its services and the manager are still there. The two global
        // pointers are reset last, since they point at members of this fixture, which dies after
        // each test.
        kit.state.Clear();
        services.reset();
        SetMessageManager(nullptr);
        SetMainWindowPost(nullptr);
    }
    // As the program's frame timer does: what waited for a busy server world
    // is queued again, then the queues are drained.
    void Drain() {
        manager.RetryDeferred();
        // The limit of 10 passes keeps messages that bring forth new ones from holding the test
        // forever, so the queues may still hold something on return.
        for (int i = 0; i < 10 && !manager.AreQueuesEmpty(); ++i) manager.ProcessIncoming();
    }
    template <class Pred>
    bool WaitFor(Pred done) {
        // Sleeps 3000 times 10 ms at most, about 30 seconds, and drains before each sleep because
        // the other thread's results arrive through the queues.
        for (int i = 0; i < 3000 && !done(); ++i) {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Asks once more, so that what the last pass delivered still counts.
        return done();
    }
    CGameEvent_IMail& Mail(int from, int to, const wchar_t* subject) {
        CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
        auto& mail = static_cast<CGameEvent_IMail&>(*ref);
        mail.m_nSender = from;
        mail.m_Addressees.AddTail(to);
        mail.SetSubject(subject);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and need a
        // void function.
        EXPECT_TRUE(mail.Send(*kit.state.GetPlayerWorld(from)));
        Drain();
        return mail;
    }
    // The national events hold other kinds too, so the cast picks out the mails. The caller holds
    // the server's mutex.
    static int ServerMails(CWorldDesc& world) {
        int n = 0;
        for (const auto& event : world.GetNationalEvents()) n += dynamic_cast<const CGameEvent_IMail*>(event.get()) != nullptr;
        return n;
    }
    CTradeAgreement* Agreement(CWorldDesc& world, const CString& id) {
        // Gives null both for an unknown name and for an agreement of another type.
        return dynamic_cast<CTradeAgreement*>(world.FindTradeAgreement(id));
    }

    // Declared first, so it is made before the services built over its state and destroyed after
    // them.
    CommonStateKit kit;
    CMainWindowCommandQueue window;
    CMessageManager manager;
    std::unique_ptr<CGameMessageServices> services;
    CWorldDescServer* server = nullptr;
    CWorldDescPlayer* ann = nullptr;
    CWorldDescPlayer* bob = nullptr;
};

TEST_F(MailRoundTrip, AMailAndItsReplyReachTheirAddresseesAndTheServerOnce) {
    Mail(1, 2, L"Hello Bob");
    ASSERT_EQ(bob->GetReceivedMails().size(), 1u);
    EXPECT_FALSE(dynamic_cast<CGameEvent_IMail*>(bob->GetReceivedMails().front())->m_bRead);
    EXPECT_EQ(ann->GetSentMails().size(), 1u);
    EXPECT_TRUE(ann->GetReceivedMails().empty());

    Mail(2, 1, L"Re: Hello Bob");
    ASSERT_EQ(ann->GetReceivedMails().size(), 1u);
    EXPECT_EQ(dynamic_cast<CGameEvent_IMail*>(ann->GetReceivedMails().front())->m_strSubject, CString(L"Re: Hello Bob"));
    // Still one: Bob's own reply must not turn up among the mails he received.
    EXPECT_EQ(bob->GetReceivedMails().size(), 1u);
    qel::ScopedLock lock(server->GetMutex());
    // One event for each mail sent; a mail stored again on delivery would raise the count.
    EXPECT_EQ(ServerMails(*server), 2);
}

// The next turn is saved twice at once: by the turn server on its thread and
// by the host's autosave while the test drains the queue.
TEST_F(MailRoundTrip, AnAcceptedOfferIsCarriedOutAndBothListItCompletedAfterTheTurn) {
    // Locks for a single read and lets go, so the turn server can get at the world between two
    // calls.
    auto stock = [&](int player, const wchar_t* good) {
        qel::ScopedLock lock(server->GetMutex());
        return server->GetPlayerProxy(player)->GetStore(good);
    };
    {
        qel::ScopedLock lock(server->GetMutex());
        // Both sides get more than they will owe, 50 Iron and 100 Money, so the trade cannot fail
        // for lack of stock. The figures below are read after this gift.
        server->GetPlayerProxy(1)->AddResource(L"Iron", 200.0f);
        server->GetPlayerProxy(2)->AddResource(L"Money", 500.0f);
    }
    const float annIron = stock(1, L"Iron"), annMoney = stock(1, L"Money");
    const float bobIron = stock(2, L"Iron"), bobMoney = stock(2, L"Money");

    // Ann: 50 Iron for 100 Money, once.
    CGameEventRef ref = MakeGameEvent<CGameEvent_TradeAgreement>();
    auto& offer = static_cast<CGameEvent_TradeAgreement&>(*ref);
    offer.m_nProposer = 1;
    offer.m_nPartner = 2;
    CTradeAgreement& terms = offer.GetAgreement();
    terms.m_strName = L"iron-for-money";
    terms.m_nState = CTradeAgreement::enumWaiting;
    terms.m_nOfferTurn = server->GetCurrentTurn();
    terms.m_nPartyA = 1;
    terms.m_nPartyB = 2;
    terms.m_nAuthor = 1;
    // Index 0 is party A (Ann) and index 1 party B (Bob), here and in OneTime, where the index
    // names the giver. Ann's offer counts as her acceptance, so only Bob's answer is open.
    terms.m_nResponse[0] = CTradeAgreement::enumAccept;
    terms.OneTime(CTradeAgreement::enumIron, 0) = 50;
    terms.OneTime(CTradeAgreement::enumMoney, 1) = 100;
    ASSERT_TRUE(offer.Send(*ann));
    Drain();
    // The same offer is foreign to Bob and own to Ann.
    ASSERT_EQ(bob->GetForeignTradeEvents().size(), 1u);
    EXPECT_EQ(ann->GetOwnTradeEvents().size(), 1u);
    {
        qel::ScopedLock lock(server->GetMutex());
        ASSERT_NE(Agreement(*server, terms.m_strName), nullptr);
        EXPECT_EQ(Agreement(*server, terms.m_strName)->m_nState, CTradeAgreement::enumWaiting);
    }

    // Bob accepts from his machine.
    manager.SendTradeAgreementResponseToServer(kit.state.GetPlayer(2)->m_iMessageTargetId, CTradeAgreement::enumAccept,
                                               terms.m_strName);
    Drain();
    {
        qel::ScopedLock lock(server->GetMutex());
        // Complete before any turn has passed: the acceptance itself carries out the trade, as the
        // stocks below show.
        EXPECT_EQ(Agreement(*server, terms.m_strName)->m_nState, CTradeAgreement::enumComplete);
    }
    EXPECT_FLOAT_EQ(stock(1, L"Iron"), annIron - 50.0f);
    EXPECT_FLOAT_EQ(stock(1, L"Money"), annMoney + 100.0f);
    EXPECT_FLOAT_EQ(stock(2, L"Iron"), bobIron + 50.0f);
    EXPECT_FLOAT_EQ(stock(2, L"Money"), bobMoney - 100.0f);

    // The next turn tells both players.
    const int turn = server->GetCurrentTurn();
    for (int p : {1, 2}) {
        CPlayerToServerUpdate update;
        update.m_iPlayer = p;
        update.m_iTurn = turn;
        manager.SendPlayerToServerUpdate(kit.state.GetPlayer(p)->m_iMessageTargetId, update);
    }
    ASSERT_TRUE(WaitFor([&] { return ann->GetCurrentTurn() == turn + 1 && bob->GetCurrentTurn() == turn + 1; }));
    for (CWorldDescPlayer* world : {ann, bob}) {
        CTradeAgreement* seen = Agreement(*world, terms.m_strName);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->m_nState, CTradeAgreement::enumComplete);
    }
    // Both figures are read after the turn, so what the turn itself added or used up does not
    // upset the comparison.
    EXPECT_NEAR(ann->m_fMoney, stock(1, L"Money"), 0.5f);
    EXPECT_NEAR(bob->m_fIron, stock(2, L"Iron"), 0.5f);
}

}  // namespace
}  // namespace qel::test
