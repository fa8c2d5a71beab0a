// One turn of the server world: its times and order, the early end of a game,
// reinforcements, banked points and replayable randomness.
#include "ServerTestKit.h"

#include "core/Log.h"
#include "core/ResourceTable.h"
#include "objects/PoiPD.h"
#include "support/TestSupport.h"

using namespace qel::servertest;

namespace {
// Steps that record what the turn asked of them.
class RecordingSteps : public CTurnSteps {
public:
    void InitialTic(CWorldDescServer&, const std::vector<IWorldPoi*>&, int tic, float time) override {
        // One entry is added per tic, so the length of this list is also the number of tics that
        // ran; the early-end tests count on that.
        m_TicTimes.push_back(time);
        (void)tic;
    }
    // These turns run without cities: nobody is put out for lacking one.
    void CheckEliminations(CWorldDescServer&) override {}
    // The count goes up before it is compared, so m_iEndAtCheck is one-based: 1 ends the game at
    // the very first check, 6 at the sixth. Zero never ends it. The count runs on across turns
    // within one test.
    void CheckForGameEnd(CWorldDescServer& world) override {
        ++m_iEndChecks;
        if (m_iEndAtCheck > 0 && m_iEndChecks == m_iEndAtCheck) world.SetGameOver(CEndGameState());
    }
    // Only the arrival turn is noted; returning null means that no object is made for the record.
    IWorldPoi* CreateReinforcement(CWorldDescServer&, const CReinforcementUnit& record) override {
        m_Arrived.push_back(record.m_iArrivalTurn);
        return nullptr;
    }
    float AdvanceProduction(IWorldPoi&, float) override { return m_fProduction; }

    std::vector<float> m_TicTimes;
    int m_iEndChecks = 0;
    int m_iEndAtCheck = 0;
    std::vector<int> m_Arrived;
    float m_fProduction = 0.0f;
};

// An id without a link yields all bits set, so a missing link cannot pass for a released hold,
// which the tests expect as 0.
uint32_t HoldOf(CWorldDescServer& world, int id) {
    CResourceLink* link = world.GetObjectTable().FindLink(id);
    return link ? link->GetHoldMask() : 0xffffffffu;
}
}  // namespace

class TurnProcessingTest : public ::testing::Test {
protected:
    void SetUp() override { game.World().SetTurnSteps(&steps); }
    ServerGame game;
    RecordingSteps steps;
};

TEST_F(TurnProcessingTest, HundredTicsAtTheirTimesThenTheTurnAdvances) {
    ServerObject* unit = game.Add(enumPoiUnit, 1, 100.0f, 100.0f);
    unit->SetHitPoints(15);  // above its maximum of 10
    game.World().ProcessTurn();
    ASSERT_EQ(steps.m_TicTimes.size(), 100u);
    EXPECT_FLOAT_EQ(steps.m_TicTimes[0], 1.009f);
    // The sum is formed in double and rounded to float once, because this comparison is exact: 1.0
    // + 0.99 + 0.009 gives about 1.999. Summing in float could land on a neighbouring value.
    EXPECT_EQ(steps.m_TicTimes[99], static_cast<float>(1.0 + 99 * static_cast<double>(0.01f) + static_cast<double>(0.009f)));
    EXPECT_EQ(unit->m_iTics, 100);
    EXPECT_EQ(unit->GetHitPoints(), 10);
    EXPECT_EQ(game.World().GetCurrentTurn(), 2);
    EXPECT_EQ(HoldOf(game.World(), unit->GetId()), 0u);
    // Each tic paused 1 ms, counted apart from the compute timers.
    EXPECT_NEAR(game.World().GetLastTurnTiming().m_dPaused, 0.1, 1e-9);
    // One seed serves the whole turn, not one for each tic.
    EXPECT_EQ(game.m_Host.m_iSeedsRandomized, 1);
}

TEST_F(TurnProcessingTest, GameOverAtTheStartSendsTheEndAndReleasesTheHold) {
    ServerObject* unit = game.Add(enumPoiUnit, 1);
    steps.m_iEndAtCheck = 1;
    game.World().ProcessTurn();
    EXPECT_EQ(game.World().GetCurrentTurn(), 1);
    // The whole list is compared, so a second update of whatever type would fail as well.
    EXPECT_EQ(game.m_Host.m_UpdateTypes, std::vector<int>{4});
    EXPECT_TRUE(steps.m_TicTimes.empty());
    EXPECT_EQ(HoldOf(game.World(), unit->GetId()), 0u);
}

TEST_F(TurnProcessingTest, GameEndingInATicStopsThereButTheTurnStillCloses) {
    steps.m_iEndAtCheck = 1 + 5;  // the pre-loop check, then tics 0..4
    game.World().ProcessTurn();
    EXPECT_EQ(steps.m_TicTimes.size(), 5u);
    // Unlike a game that is over before the first tic, one that ends inside the loop still moves
    // on from turn 1 to 2.
    EXPECT_EQ(game.World().GetCurrentTurn(), 2);
}

TEST_F(TurnProcessingTest, ReinforcementsArriveForTheComingTurnOnly) {
    // Turn 1 is the one processed, so only the record for turn 2 is due; those for 1 and 3 must
    // stay out.
    for (int turn : {1, 2, 3}) {
        auto record = std::make_unique<CReinforcementUnit>();
        record->m_iArrivalTurn = turn;
        game.World().AddReinforcementUnit(std::move(record));
    }
    game.World().ProcessTurn();
    EXPECT_EQ(steps.m_Arrived, std::vector<int>{2});
}

TEST_F(TurnProcessingTest, UnitsAboveTheirMaximumHitPointsAreClampedAtTheStart) {
    struct Case {
        int kind;
        int hitPoints;
        int after;
    };
    // A unit above the limit drops to 10, one exactly at it is untouched, and a city keeps its 15.
    // All cases share one world, so objects of earlier cases remain and the third case runs in
    // turn 3.
    for (Case c : {Case{enumPoiUnit, 15, 10}, Case{enumPoiUnit, 10, 10}, Case{enumPoiCity, 15, 15}}) {
        ServerObject* object = game.Add(c.kind, 1, 100.0f, 100.0f);
        object->SetHitPoints(c.hitPoints);
        game.World().ProcessTurn();
        EXPECT_EQ(object->GetHitPoints(), c.after) << c.kind << " " << c.hitPoints;
    }
}

TEST_F(TurnProcessingTest, BankedProductionStaysWhenNoCityBuilds) {
    game.Add(enumPoiCity, 1);
    game.Proxy(1).m_iFreeProduction = 30;
    // m_fProduction is still 0 in this first turn, so nothing may draw on the bank.
    game.World().ProcessTurn();
    EXPECT_EQ(game.Proxy(1).m_iFreeProduction, 30);
    steps.m_fProduction = 100.0f;  // one pass of 0.01 spends 1 point
    game.World().ProcessTurn();
    EXPECT_EQ(game.Proxy(1).m_iFreeProduction, 0);
}

TEST(TurnSeeds, TwoRunsWithOneSeedOverrideEndEqual) {
    // Each call builds its own game, so the second run inherits no objects or turn count from the
    // first.
    auto run = [] {
        ServerGame game;
        game.World().SetSeedOverride(77);
        std::vector<ServerObject*> units;
        for (int i = 0; i < 5; ++i) units.push_back(game.Add(enumPoiUnit, 1, 10.0f, 20.0f * i));
        for (int turn = 0; turn < 3; ++turn) game.World().ProcessTurn();
        std::vector<float> xs;
        for (ServerObject* unit : units) {
            float x = 0.0f, y = 0.0f;
            unit->GetPosition(x, y);
            xs.push_back(x);
        }
        return std::make_pair(xs, game.World().GetLastSeed());
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first, second);
    // The seed used is the override plus the turn number: turns 1, 2 and 3 give 78, 79 and 80, and
    // the last one is kept.
    EXPECT_EQ(first.second, 77u + 3u);
}

TEST_F(TurnProcessingTest, DebugLogHoldsTheSeedAndEveryStepTimer) {
    qel::test::TempDir dir;
    const CString path = dir.File(L"Debug.txt");
    SetCheckpointLogOn(true);
    DebugLogOpen(path);
    game.World().SetSeedOverride(40);
    game.World().ProcessTurn();
    // The log is closed before it is read back, and the checkpoint switch is turned off again so
    // that later tests do not run with it on.
    DebugLogClose();
    SetCheckpointLogOn(false);
    const std::string log = qel::test::ReadAll(path);
    EXPECT_NE(log.find("CWorldDescServer::ProcessTurn() - Turn 1 Seed 41\r\n"), std::string::npos);
    // The leading newline pins the match to the start of a line, so the indent is tested too: none
    // for the whole method, two spaces for the loop's neighbours, four for the steps.
    EXPECT_NE(log.find("\nCWorldDescServer::ProcessTurn() - EntireMethodTimer - "), std::string::npos);
    EXPECT_NE(log.find("\n  CWorldDescServer::ProcessTurn() - PreLoopTimer - "), std::string::npos);
    // The names come from the server's own table, so a timer added there must also appear in the
    // log.
    for (const char* name : CWorldDescServer::kStepTimerNames)
        EXPECT_NE(log.find(std::string("\n    CWorldDescServer::ProcessTurn() - ") + name + " - "), std::string::npos)
            << name;
    EXPECT_NE(log.find("\n  CWorldDescServer::ProcessTurn() - PostLoopTimer - "), std::string::npos);
}
