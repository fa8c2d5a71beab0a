/*
 * Checks how the planner values, answers and announces trades. Player 1 is the computer player
 * under test and player 2 is a person; a test sets relations, attitudes or stocks in the fake game
 * and then hands the planner an offer or asks for its desires. EvaluateTradeAgreement fills in an
 * opinion, RespondToTradeOffer returns a text and a score, and ProcessTradeOffer and
 * SendTradeDesires leave their results in the recording outbox. One test also fixes the byte
 * layout of the desires record.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "AIPlannerFakes.h"
#include "ai/StrategicAIPlanner.h"
#include "ai/TradeDesires.h"
#include "core/ByteStream.h"
#include "server/AITradeOffer.h"

namespace {

using namespace qel::test;

class TradeTest : public ::testing::Test {
protected:
    TradeTest() : game(3) {
        game.P(2).human = true;
        planner = std::make_unique<CStrategicAIPlanner>(game, data, outbox, 1, 7, 101);
        planner->Init(3);
    }
    // Player 2 offers the computer player 1 something.
    CAITradeOffer Offer() {
        // What player 2 gives goes into m_A and what player 1 gives into m_B, so an offer with
        // just m_A filled is a gift to the computer player.
        CAITradeOffer o;
        o.m_strName = CString("Deal");
        o.m_nPartyA = 2;
        o.m_nPartyB = 1;
        return o;
    }
    void Stock(const char* good, float stock, float status) { game.stocks[{1, CString(good).GetString()}] = {stock, status}; }
    FakePlannerGame game;
    FakeCommonData data;
    RecordingOutbox outbox;
    std::unique_ptr<CStrategicAIPlanner> planner;
};

TEST_F(TradeTest, GoodDesiresFromStockAndStatus) {
    struct Case {
        float attitude, stock, status;
        int amount;
        float factor;
    } cases[] = {
        {0.5f, 20, 0.5f, 30, 1.35f},    // short of food: buys 30
        {0.05f, 20, 0.5f, 0, 1.0f},     // ... but not from someone it dislikes
        {0.5f, 500, 5, -100, 2.18f},    // plenty of oil: sells 100
        {0.5f, 100, 3, 0, 0.0f},        // adequate: neither
    };
    for (const Case& c : cases) {
        // The sign gives the direction: 30 means buy 30, -100 means sell 100. The first two cases
        // differ in attitude alone, 0.5 against 0.05, and that is enough to stop the purchase.
        auto g = CStrategicAIPlanner::GetGoodTradeDesire(c.attitude, c.stock, c.status);
        EXPECT_EQ(g.m_nAmount, c.amount) << c.stock;
        EXPECT_NEAR(g.m_fFactor, c.factor, 0.005f) << c.stock;
    }
}

TEST_F(TradeTest, LowAttitudesAreLoweredFurther) {
    game.attitudes[{1, 2}] = 0.3f;  // neutral keeps 0.3, then 0.27, 0.24, 0.21
    CAITradeDesiresWork d;
    planner->CalculateTradeDesires(2, d);
    // The lowered attitude enters the factor: 0.4 + 0.4 * 0.21 = 0.484, where the unlowered 0.3
    // would give 0.52.
    EXPECT_NEAR(d.m_fTechnologyReceiveFactor, 0.4f + 0.4f * 0.21f, 1e-5f);
    game.SetBoth(1, 2, kRelationTeam);
    planner->CalculateTradeDesires(2, d);
    EXPECT_EQ(d.m_fTechnologyGiveFactor, 0.0f);
}

TEST_F(TradeTest, DesiresRecordBytes) {
    CTradeDesires d;
    d.m_nAIPlayer = 3;
    d.m_nAskingPlayer = 1;
    d.m_Food = {30, 1.5f};
    d.m_Oil = {-100, 2.0f};
    CByteStream s;
    d.Write(s);
    // Numbers are stored low byte first, so -100 is 9c ff ff ff. The record has 11 bytes of
    // header, three goods of 8 bytes each and 4 reserved bytes, 39 in all. Iron is not set by the
    // test and shows the defaults.
    const unsigned char golden[] = {
        1, 0,  3, 0, 0, 0,  1, 0, 0, 0,  0,                     // version, players, not at war
        0x9c, 0xff, 0xff, 0xff, 0, 0, 0, 0x40,                   // Oil -100 at 2.0
        0, 0, 0, 0, 0, 0, 0x80, 0x3f,                            // Iron 0 at 1.0
        30, 0, 0, 0, 0, 0, 0xc0, 0x3f,                           // Food 30 at 1.5
        0, 0, 0, 0};                                             // reserved
    ASSERT_EQ(s.GetLength(), static_cast<int>(sizeof golden));
    EXPECT_EQ(std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetLength()),
              std::vector<unsigned char>(std::begin(golden), std::end(golden)));

    // Writing left the position at the end, so it must go back before the record can be read.
    s.SetPosition(0);
    CTradeDesires back;
    ASSERT_TRUE(back.Read(s));
    EXPECT_EQ(back.m_Oil.m_nAmount, -100);
    EXPECT_EQ(back.m_Food.m_fFactor, 1.5f);

    CByteStream shortStream;
    // 20 bytes cover the header and Oil (11 + 8 = 19) and break off inside Iron. The player number
    // could already be read by then, yet a failed read must leave the target as it was.
    shortStream.WriteRaw(golden, 20);
    shortStream.SetPosition(0);
    CTradeDesires untouched;
    EXPECT_FALSE(untouched.Read(shortStream));
    EXPECT_EQ(untouched.m_nAIPlayer, 0);
}

TEST_F(TradeTest, GiftsPleaseEvenAtWarAndWarmFeelings) {
    game.SetBoth(1, 2, kRelationWar);
    CAITradeOffer gift = Offer();
    gift.m_A.m_fMoney = 200;
    CAITradeEvaluation e;
    planner->EvaluateTradeAgreement(gift, e);
    EXPECT_EQ(e.m_fOpinion, 1.0f);
    // This is 133.33, which the reply text below shows as +133.
    EXPECT_NEAR(e.m_fRelationsBonus, 200.0f * 20.0f / 30.0f, 1e-3f);

    planner->ProcessTradeOffer(gift);
    ASSERT_EQ(outbox.responses.size(), 1u);
    EXPECT_EQ(outbox.responses[0].first, 1);
    ASSERT_EQ(game.trades.size(), 1u);
    EXPECT_EQ(game.trades[0], (std::vector<int>{20, 2, 1, 1, 2}));  // the computer player's feelings towards 2

    CString text;
    int score = 0;
    planner->RespondToTradeOffer(gift, text, score);
    // The score is in hundredths of the opinion: 1 gives 100 here, and -1 gives -100 for the
    // refusal in the next test.
    EXPECT_EQ(score, 100);
    EXPECT_EQ(text, CString("This gift will help bring our nations and people together. (+133 Foreign Relations)"));
}

TEST_F(TradeTest, RefusalsAndOverSelling) {
    Stock("Oil", 350, 5);  // sells at most 50
    CAITradeOffer ask = Offer();
    // 60 is above the 50 on sale, so the offer counts as overselling, and the 500 in money does
    // not make up for it.
    ask.m_B.m_fOil = 60;
    ask.m_A.m_fMoney = 500;
    CAITradeEvaluation e;
    planner->EvaluateTradeAgreement(ask, e);
    EXPECT_TRUE(e.m_bOverSell);
    EXPECT_EQ(e.m_fOpinion, -1.0f);
    CString text;
    int score = 0;
    planner->RespondToTradeOffer(ask, text, score);
    EXPECT_EQ(text, CString("Sorry, that's more than I'm willing to sell."));
    EXPECT_EQ(score, -100);

    CAITradeOffer cities = Offer();
    // Asking for cities is refused outright, again whatever the 500 in money is worth.
    cities.m_B.m_bCities = true;
    cities.m_A.m_fMoney = 500;
    planner->EvaluateTradeAgreement(cities, e);
    EXPECT_EQ(e.m_fOpinion, -1.0f);

    CAITradeOffer stranger = Offer();
    stranger.m_nPartyB = 3;  // not the computer player's agreement
    stranger.m_A.m_fMoney = 5;
    planner->EvaluateTradeAgreement(stranger, e);
    EXPECT_EQ(e.m_fOpinion, -1.0f);
}

TEST_F(TradeTest, PeaceIsAcceptedOnlyWhenPlanned) {
    game.SetBoth(1, 2, kRelationWar);
    CAITradeOffer peace = Offer();
    peace.m_bPeaceTreaty = true;
    // The same treaty is offered three times. Without a plan for peace it is refused (2), with the
    // plan it is accepted (1), and once cannotMakePeace is set it is refused again.
    planner->ProcessTradeOffer(peace);
    planner->RelationsPlan.Set(1, 2, kPlanMakePeace);
    planner->ProcessTradeOffer(peace);
    game.P(1).cannotMakePeace = true;
    planner->ProcessTradeOffer(peace);
    ASSERT_EQ(outbox.responses.size(), 3u);
    EXPECT_EQ(outbox.responses[0].first, 2);
    EXPECT_EQ(outbox.responses[1].first, 1);
    EXPECT_EQ(outbox.responses[1].second, CString("Deal"));
    EXPECT_EQ(outbox.responses[2].first, 2);
}

TEST_F(TradeTest, AnswersOnTheMessageThreadHoldTheWorldLock) {
    planner->SendTradeDesires(2);
    ASSERT_EQ(outbox.desires.size(), 1u);
    EXPECT_EQ(outbox.desires[0].m_nAskingPlayer, 2);
    EXPECT_FALSE(outbox.desires[0].m_bAtWar);
    CString text;
    int score = 0;
    planner->RespondToTradeOffer(Offer(), text, score);
    // The fake notes whether attitudes were read under the lock, and a count of 0 afterwards shows
    // that the lock was released.
    EXPECT_TRUE(game.attitudeReadLocked);
    EXPECT_EQ(game.locked, 0);

    game.SetBoth(1, 2, kRelationWar);
    planner->SendTradeDesires(2);
    EXPECT_TRUE(outbox.desires.back().m_bAtWar);
    planner->SendTradeDesires(3);  // not human: nothing is sent
    EXPECT_EQ(outbox.desires.size(), 2u);
}

TEST_F(TradeTest, EvaluationDoesNotWaitForeverForTheSharedData) {
    // The shared data never becomes ready here, so the evaluation has to give up after its limit
    // of 200 ms and still form an opinion.
    data.ready = false;
    planner->m_iReadyWaitLimitMs = 200;
    CAITradeOffer gift = Offer();
    gift.m_A.m_fMoney = 10;
    CAITradeEvaluation e;
    auto start = std::chrono::steady_clock::now();
    planner->EvaluateTradeAgreement(gift, e);
    // The bound is far above the 200 ms limit, so a slow machine does not fail the test while an
    // endless wait would.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(e.m_fOpinion, 1.0f);
    EXPECT_EQ(e.m_fRelationsBonus, 0.0f);
}

}  // namespace
