// Mail and trade offers from a person to a computer player in a hosted game,
// through the real message manager: they reach the computer player's queue
// once, and its planner's answer settles the offer on the server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CommonStateTestKit.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "ai/StrategicAIPlanner.h"
#include "app/GameMessageServices.h"
#include "net/MessageManager.h"
#include "net/NetworkBaseObject.h"
#include "platform/MainWindowPost.h"
#include "platform/Mutex.h"
#include "server/GameEventsMail.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::test {
namespace {

class ComputerPlayerMail : public ::testing::Test {
protected:
    ComputerPlayerMail() : kit(true) {}
    void SetUp() override {
        SetMainWindowPost(&window);
        SetMessageManager(&manager);
        services = std::make_unique<CGameMessageServices>(kit.state);
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
        // The test runs the computer player's steps: its thread stays idle,
        // and a pass already under way ends with the world's lock.
        kit.state.GetAIPlayerManager().SetPaused(true);
        server = kit.state.GetServerWorld();
        ASSERT_TRUE(server);
        for (int i = 0; i < 3; ++i) {
            { qel::ScopedLock lock(server->GetMutex()); }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        person = kit.state.GetPlayerWorld(1);
        computer = kit.state.GetAIPlayerManager().GetAIPlayer(2);
        ASSERT_TRUE(person && computer);
        computer->GetPlanner().m_iReadyWaitLimitMs = 0;
    }
    void TearDown() override {
        kit.state.Clear();
        services.reset();
        SetMessageManager(nullptr);
        SetMainWindowPost(nullptr);
    }
    void Drain() {
        for (int i = 0; i < 10 && !manager.AreQueuesEmpty(); ++i) manager.ProcessIncoming();
    }
    // Player 1 offers player 2 the amounts (positive: player 1 gives Money, negative: asks for it).
    std::unique_ptr<CTradeAgreement> Agreement(const wchar_t* name, int money) {
        auto agreement = std::make_unique<CTradeAgreement>();
        agreement->m_strName = name;
        agreement->m_nState = CTradeAgreement::enumWaiting;
        agreement->m_nOfferTurn = server->GetCurrentTurn();
        agreement->m_nPartyA = 1;
        agreement->m_nPartyB = 2;
        agreement->m_nResponse[0] = CTradeAgreement::enumAccept;
        if (money > 0) agreement->OneTime(CTradeAgreement::enumMoney, 0) = money;
        else agreement->OneTime(CTradeAgreement::enumMoney, 1) = -money;
        return agreement;
    }
    int ServerState(const wchar_t* name) {
        qel::ScopedLock lock(server->GetMutex());
        auto* agreement = dynamic_cast<CTradeAgreement*>(server->FindTradeAgreement(name));
        return agreement ? agreement->m_nState : 0;
    }
    float ComputerMoney() {
        qel::ScopedLock lock(server->GetMutex());
        return server->GetPlayerProxy(2)->GetStore(L"Money");
    }

    CommonStateKit kit;
    CMainWindowCommandQueue window;
    CMessageManager manager;
    std::unique_ptr<CGameMessageServices> services;
    CWorldDescServer* server = nullptr;
    CWorldDescPlayer* person = nullptr;
    CAIPlayer* computer = nullptr;
};

TEST_F(ComputerPlayerMail, AnOfferIsQueuedOnceAndAnsweredByItsWorth) {
    struct Case {
        const wchar_t* name;
        int money;
        int settled;
    };
    // A gift is taken; a demand for nothing in return is turned down.
    for (const Case& c : {Case{L"gift", 30, CTradeAgreement::enumComplete},
                          Case{L"demand", -30, CTradeAgreement::enumDeclined}}) {
        SCOPED_TRACE(Narrow(c.name));
        const float money = ComputerMoney();
        CGameEventRef ref = MakeGameEvent<CGameEvent_TradeAgreement>();
        auto& offer = static_cast<CGameEvent_TradeAgreement&>(*ref);
        offer.m_nProposer = 1;
        offer.m_nPartner = 2;
        offer.GetAgreement().CopyFrom(*Agreement(c.name, c.money));
        ASSERT_TRUE(offer.Send(*person));
        Drain();
        // The server's copy and the computer player's own copy: queued once.
        EXPECT_EQ(computer->GetQueuedEventCount(), 1u);
        EXPECT_EQ(ServerState(c.name), CTradeAgreement::enumWaiting);

        EXPECT_TRUE(computer->ProcessUnprocessedEvents());
        Drain();
        EXPECT_EQ(ServerState(c.name), c.settled);
        EXPECT_FLOAT_EQ(ComputerMoney(), money + (c.settled == CTradeAgreement::enumComplete ? c.money : 0));
        EXPECT_EQ(computer->GetQueuedEventCount(), 0u);
    }
}

TEST_F(ComputerPlayerMail, MailReachesOnlyItsAddresseesAndAnAttachedOfferIsWeighed) {
    auto send = [&](int addressee, const wchar_t* agreement) {
        CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
        auto& mail = static_cast<CGameEvent_IMail&>(*ref);
        mail.m_nSender = 1;
        mail.m_Addressees.AddTail(addressee);
        mail.SetSubject(L"Hello");
        mail.SetText(L"A word");
        if (agreement) mail.SetAgreement(Agreement(agreement, 25));
        ASSERT_TRUE(mail.Send(*person));
        Drain();
    };
    send(1, nullptr);  // to himself: nothing for the computer player
    EXPECT_EQ(computer->GetQueuedEventCount(), 0u);
    send(2, nullptr);
    EXPECT_EQ(computer->GetQueuedEventCount(), 1u);
    EXPECT_FALSE(computer->ProcessUnprocessedEvents());  // a plain mail asks nothing

    const float money = ComputerMoney();
    send(2, L"attached");
    EXPECT_EQ(computer->GetQueuedEventCount(), 1u);
    computer->ProcessUnprocessedEvents();
    Drain();
    EXPECT_EQ(ServerState(L"attached"), CTradeAgreement::enumComplete);
    EXPECT_FLOAT_EQ(ComputerMoney(), money + 25.0f);
    // The server world filed the mail once, not again for the computer player's copy.
    qel::ScopedLock lock(server->GetMutex());
    int filed = 0;
    for (const auto& event : server->GetNationalEvents()) filed += dynamic_cast<const CGameEvent_IMail*>(event.get()) != nullptr;
    EXPECT_EQ(filed, 3);
}

}  // namespace
}  // namespace qel::test
