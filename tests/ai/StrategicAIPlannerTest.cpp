/*
 * Runs the strategic planner of a computer player against a fake game, made-up national data and
 * an outbox that records what is sent. Some tests fill the fakes and run a whole pass with
 * RunStrategicAI(), then read the matrices it leaves behind, from feelings and relations to power,
 * conquest and the plan. Others write a matrix by hand and call a single stage, so that its input
 * is known exactly. IssueDiplomaticOrders() then turns the plan into declarations of war and
 * mails, and answers come back through HandleMailResponse(). The last test reads the text a pass
 * writes to the debug log.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AIPlannerFakes.h"
#include "ai/StrategicAIOrder.h"
#include "ai/StrategicAIPlanner.h"
#include "core/Log.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace {

using namespace qel::test;

// The planner is declared last and so destroyed first, before the game, data and outbox it was
// given. Planner() replaces the one before, which ends any reference to it, and sizes the new one
// by the game's number of players, so a test that changes this number does it first.
class PlannerTest : public ::testing::Test {
protected:
    explicit PlannerTest(int n = 3) : game(n) {}
    CStrategicAIPlanner& Planner(int player = 1, int seed = 7, int target = 101) {
        planner = std::make_unique<CStrategicAIPlanner>(game, data, outbox, player, seed, target);
        planner->Init(game.GetNumberOfPlayers());
        return *planner;
    }
    FakePlannerGame game;
    FakeCommonData data;
    RecordingOutbox outbox;
    std::unique_ptr<CStrategicAIPlanner> planner;
};

TEST_F(PlannerTest, LevelsAdjustTheComputerPlayersFeelings) {
    // The numbers show what each field moves: adjust1 changes the feelings for computer players,
    // the player itself included (0.5 to 0.47 and 1 to 0.97), and adjust2 those for human players
    // (0.5 to 0.44).
    game.P(1).adjust1 = -0.03f;  // Novice
    game.P(2).adjust2 = -0.06f;  // Elite
    game.P(3).human = true;
    CStrategicAIPlanner& p = Planner();
    p.RunStrategicAI();
    EXPECT_FLOAT_EQ(p.Feelings.Get(1, 2), 0.47f);
    EXPECT_FLOAT_EQ(p.Feelings.Get(1, 3), 0.5f);
    EXPECT_FLOAT_EQ(p.Feelings.Get(1, 1), 0.97f);
    EXPECT_FLOAT_EQ(p.Feelings.Get(2, 1), 0.5f);
    EXPECT_FLOAT_EQ(p.Feelings.Get(2, 3), 0.44f);
    EXPECT_FLOAT_EQ(p.Feelings.Get(3, 1), 0.5f);  // human rows stay
}

TEST_F(PlannerTest, RelationsCountThirdParties) {
    // The game is replaced before Planner() is called, so the matrices are set up for five players
    // and not three.
    PlannerTest::game = FakePlannerGame(5);
    game.SetBoth(1, 2, kRelationAlliance);
    game.SetBoth(1, 3, kRelationAlliance);
    game.SetBoth(2, 3, kRelationAlliance);  // 3 is a common ally of 1 and 2
    game.SetBoth(4, 5, kRelationTeam);
    game.SetBoth(5, 1, kRelationWar);      // 4's teammate is at war with 1
    game.SetBoth(4, 1, kRelationAlliance);
    CStrategicAIPlanner& p = Planner();
    p.RunStrategicAI();
    // An alliance with a common ally counts 0.8. Player 4 is allied with 1 as well, but the war of
    // its teammate 5 overrides that and gives the full -1.
    EXPECT_FLOAT_EQ(p.PlayerRelationsMatrix.Get(1, 2), 0.8f);
    EXPECT_FLOAT_EQ(p.PlayerRelationsMatrix.Get(4, 1), -1.0f);
    EXPECT_FLOAT_EQ(p.PlayerRelationsMatrix.Get(5, 1), -1.0f);
    EXPECT_FLOAT_EQ(p.PlayerRelationsMatrix.Get(4, 5), 1.0f);
    // Nobody has any power: nothing is allocated and nobody expects conquest.
    EXPECT_EQ(p.PlayerPowerAllocationMatrix.Get(5, 1), 0.0f);
    EXPECT_EQ(p.ExpectedConquest.Get(1), 0.0f);
    EXPECT_EQ(p.SATGlobalPower.Get(1), 0.0f);
    EXPECT_EQ(p.GeneralWarDesire.Get(1), 0.0f);
}

TEST_F(PlannerTest, PowerGoesToTheHostileAndConquestNeedsAWar) {
    data.Nation(1, 100, 0, 3);
    data.Nation(2, 50, 0, 3);
    data.Nation(3, 50, 0, 3);
    game.SetBoth(1, 2, kRelationWar);
    CStrategicAIPlanner& p = Planner();
    p.RunStrategicAI();
    // Conquest compares the power set against a nation with its own: 100 / 50 = 2 for nation 2 and
    // 50 / 100 = 0.5 for nation 1. Nobody sets any power against nation 3, so it stays at 0.
    EXPECT_FLOAT_EQ(p.PlayerPowerAllocationMatrix.Get(1, 2), 100.0f);  // all of 1's power
    EXPECT_FLOAT_EQ(p.PlayerPowerAllocationMatrix.Get(2, 1), 50.0f);
    EXPECT_EQ(p.PlayerPowerAllocationMatrix.Get(3, 1), 0.0f);           // 3 is hostile to nobody
    EXPECT_FLOAT_EQ(p.ExpectedConquest.Get(2), -0.5f);                  // x = 2: 1/x - 1, times access 1
    EXPECT_FLOAT_EQ(p.ExpectedConquest.Get(1), 0.5f);                   // x = 0.5: 1 - x
    EXPECT_EQ(p.ExpectedConquest.Get(3), 0.0f);
    // A share of the whole: 100 / (100 + 50 + 50).
    EXPECT_FLOAT_EQ(p.SATGlobalPower.Get(1), 0.5f);
    EXPECT_EQ(p.CountTotalWars(1), 1);
}

// In peace a desire of 0.7 starts a war and 0.5 plans one; in war 0.6 keeps it going and anything
// less seeks peace. A player who may not declare war gets no plan, and a permanent war goes on
// even at 0.2. The cases sit on both sides of each limit.
TEST_F(PlannerTest, PlanFollowsTheTopTargetsDesire) {
    CStrategicAIPlanner& p = Planner();
    struct Case {
        float best;
        bool atWar, noDeclare, permanent;
        int plan;
    } cases[] = {
        {0.7f, false, false, false, kPlanStartWar},   {0.69f, false, false, false, kPlanPlanWar},
        {0.5f, false, false, false, kPlanPlanWar},    {0.49f, false, false, false, kPlanNeutral},
        {0.9f, false, true, false, kPlanNone},        {0.6f, true, false, false, kPlanContinueWar},
        {0.59f, true, false, false, kPlanMakePeace},  {0.2f, true, false, true, kPlanContinueWar},
    };
    for (const Case& c : cases) {
        // Clears the war and the desires of the case before. The two flags after it belong to the
        // game and not to the matrices, so they are set anew for every case.
        p.ResetMatrices();
        game.P(1).cannotDeclareWar = c.noDeclare;
        game.permanentWar = c.permanent;
        if (c.atWar) {
            // The planning stage runs alone here, so both matrices that an earlier stage would
            // have filled are set by hand.
            p.ForeignRelations.Set(1, 2, kRelationWar);
            p.PlayerRelationsMatrix.Set(1, 2, -1.0f);
        }
        p.FinalWarDesire.Set(1, 2, c.best);
        p.FinalWarDesire.Set(1, 3, c.best);  // a tie keeps the lower number
        p.CalculateRelationsPlan();
        EXPECT_EQ(p.GetTopTarget(1), 2);
        EXPECT_EQ(p.RelationsPlan.Get(1, 2), c.plan) << c.best << c.atWar;
    }
    p.ResetMatrices();
    // With every desire at zero there is no target, and 0 stands for none.
    EXPECT_EQ(p.GetTopTarget(1), 0);
}

TEST_F(PlannerTest, EnemiesOtherThanTheTargetGetPeaceOrNeutrality) {
    data.Nation(1, 10, 100, 3);
    data.Nation(2, 10, 10, 3);   // below a fifth of player 1's strength
    data.Nation(3, 10, 50, 3);
    CStrategicAIPlanner& p = Planner();
    // No war desire is set, so neither enemy is the top target and both fall under the rule for
    // the others. The weak player 2 is left at neutral, while player 3 is strong enough to be
    // worth a peace.
    for (int j : {2, 3}) {
        p.ForeignRelations.Set(1, j, kRelationWar);
        p.PlayerRelationsMatrix.Set(1, j, -1.0f);
    }
    p.CalculateRelationsPlan();
    EXPECT_EQ(p.RelationsPlan.Get(1, 2), kPlanNeutral);
    EXPECT_EQ(p.RelationsPlan.Get(1, 3), kPlanMakePeace);
}

TEST_F(PlannerTest, StartWarDeclaresAndTheServerRecordsIt) {
    CStrategicAIPlanner& p = Planner(1, 7, 101);
    p.RelationsPlan.Set(1, 3, kPlanStartWar);
    p.IssueDiplomaticOrders();
    // The declaration changes the relation on both sides at once, and is also sent on as a record.
    EXPECT_EQ(game.GetRelation(1, 3), kRelationWar);
    EXPECT_EQ(game.GetRelation(3, 1), kRelationWar);
    // 101 and 1 are the target and the player the planner was built with.
    auto recorded = outbox.Drain({{101, 1}});
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], std::make_pair(1, 3));
}

TEST_F(PlannerTest, PeaceOffersArePacedAndWordedByTheWarsLength) {
    CStrategicAIPlanner& p = Planner(1, 7, 101);  // seed 7: offers after 4 turns of war, 4 turns apart
    game.SetBoth(1, 2, kRelationWar);
    p.RelationsPlan.Set(1, 2, kPlanMakePeace);
    struct Step {
        int turn, turnsAtWar;
        int textId;  // 0: no offer
    } steps[] = {{20, 3, 0}, {20, 10, 83}, {23, 13, 0}, {24, 11, 84}, {28, 20, 84}, {32, 21, 85}};
    // At turn 20 the war is 3 turns old, too young for an offer; at 10 turns the first one goes
    // out. Turn 23 is only 3 turns after that, so nothing is sent until turn 24, and then again at
    // 28 and 32.
    for (const Step& s : steps) {
        game.turn = s.turn;
        game.turnsAtWar = s.turnsAtWar;
        // Emptied each round, so that the count below is for this turn alone.
        outbox.mails.clear();
        p.IssueDiplomaticOrders();
        if (!s.textId) {
            EXPECT_TRUE(outbox.mails.empty()) << s.turn;
            continue;
        }
        ASSERT_EQ(outbox.mails.size(), 1u) << s.turn;
        EXPECT_EQ(outbox.mails[0].m_strBody, DiplomaticText(s.textId));
        EXPECT_EQ(outbox.mails[0].m_iKind, 3);
        EXPECT_TRUE(outbox.mails[0].m_bPeaceTreaty);
        EXPECT_EQ(p.GetLastOfferTurn(2), s.turn);
    }
    // The wording changes after 10 and after 20 turns of war, and both limits still belong to the
    // earlier text.
    EXPECT_EQ(PeaceOfferTextId(10), 83);
    EXPECT_EQ(PeaceOfferTextId(11), 84);
    EXPECT_EQ(PeaceOfferTextId(20), 84);
    EXPECT_EQ(PeaceOfferTextId(21), 85);
}

TEST_F(PlannerTest, AcceptedConcessionResigns) {
    CStrategicAIPlanner& p = Planner(1, 7, 101);
    p.ConcedeDesire = 1.0f;
    game.turn = 50;
    p.IssueDiplomaticOrders();
    ASSERT_EQ(outbox.mails.size(), 1u);
    const CAIMail& mail = outbox.mails[0];
    EXPECT_EQ(mail.m_iTo, 3);  // the last player still in the game
    EXPECT_EQ(mail.m_iKind, 7);
    ASSERT_EQ(mail.m_Options.size(), 2u);

    // The turn is still 50, so no time has passed since the first mail.
    p.IssueDiplomaticOrders();  // not repeated before the wait has passed
    EXPECT_EQ(outbox.mails.size(), 1u);

    p.HandleMailResponse(1, 0, 3);               // mail id 0 is nobody's
    p.HandleMailResponse(1, mail.m_iRequestId, 2);  // not an addressee
    EXPECT_TRUE(outbox.resigns.empty());
    // An answer counts when its request id is that of the mail sent and the player was one of
    // those asked. The two calls above each break one of these conditions.
    p.HandleMailResponse(1, mail.m_iRequestId, 3);
    ASSERT_EQ(outbox.resigns.size(), 1u);
    EXPECT_EQ(outbox.resigns[0], std::make_pair(101, 1));
    p.HandleMailResponse(1, mail.m_iRequestId, 3);  // a second answer changes nothing
    EXPECT_EQ(outbox.resigns.size(), 1u);
}

// Player numbers outside the range are ignored when written and give a default when read: -1000
// for the last offer, which is long enough ago for no wait to hold it back, and 0 for the rest.
TEST_F(PlannerTest, OutOfRangePlayersNeverIndex) {
    CStrategicAIPlanner& p = Planner();
    p.SetLastOfferTurn(11, 5);
    p.SetLastOfferTurn(-1, 5);
    EXPECT_EQ(p.GetLastOfferTurn(11), -1000);
    EXPECT_EQ(p.Feelings.Get(11, 1), 0.0f);
    EXPECT_EQ(p.GetPower(42), 0.0f);
    EXPECT_EQ(p.GetTopTarget(-3), 0);
}

// A pass writes its three texts to the debug log, in order, only while the
// log is on.
TEST_F(PlannerTest, PassWritesItsTextsToTheDebugLog) {
    data.Nation(1, 100, 0, 3);
    data.Nation(2, 50, 0, 3);
    data.Nation(3, 50, 0, 3, 0.5f);
    game.SetBoth(1, 2, kRelationWar);
    game.turn = 6;
    CStrategicAIPlanner& p = Planner(2);
    TempDir dir;
    const CString path = dir.File(L"Debug.txt");

    p.RunStrategicAI();  // the log is off
    EXPECT_FALSE(qel::FileExists(path));

    // The switch is turned on and the file opened before the pass, and both are undone after it,
    // so the file is complete when read and later tests do not write to it.
    SetCheckpointLogOn(true);
    DebugLogOpen(path);
    p.RunStrategicAI();
    DebugLogClose();
    SetCheckpointLogOn(false);
    std::string log = ReadAll(path);
    // Carriage returns are taken out so that the expected texts can use plain line ends.
    std::erase(log, '\r');

    // These are pieces of the log, and some stop just before a value the test leaves open. The
    // power balance is a nation's own power less what is set against it: 100 - 50 = 50, 50 - 100 =
    // -50 and 50 - 0 = 50.
    const char* const kInOrder[] = {
        "StrategicAI - Player = 2, Turn 6\n",
        "\nAIPlayer = 2\nCurrentScore\n  Player: 1  PositionalScore: ",
        "  PercentageOfunownedCitRes 0.00\n",
        "NationalSummary 3\n  UnitProductionValue 0.00\n  CityProduction      50.00\n"
        "  ResourceProduction  0.00\n  MaintenanceCosts    0.00\n  Accessibility\n"
        "    Player 0: 0.50\n    Player 1: 0.50\n    Player 2: 0.50\n",
        "Player 2\nFeelings\n  1.00  0.50  0.50\n",
        "Foreign Relations\n  Self  War   Neut\n  War   Self  Neut\n  Neut  Neut  Self\n",
        "Power\n  100.00\n  50.00\n  50.00\n",
        "PlayerPowerAllocationMatrix\n  0.00  100.00  0.00\n  50.00  0.00  0.00\n  0.00  0.00  0.00\n",
        "SATEMatrixPlayerPowerBalance\n  50.00\n  -50.00\n  50.00\n",
        "ExpectedConquest\n  0.50\n  -0.50\n  0.00\n",
        "ConcernThatPlayerIsTooPowerful\n",
        "TopTarget()\n  Player 1 wants to attack Player ",
        "RelationsPlan\n None",
    };
    // Each search begins where the last match ended, so a text that is present but too early in
    // the log also fails.
    size_t at = 0;
    for (const char* text : kInOrder) {
        size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n--- log from there:\n" << log.substr(at);
        at = found + std::strlen(text);
    }
}

}  // namespace
