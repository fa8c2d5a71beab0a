// The turn server's cycle: when a turn is due, which updates count, the turn
// timer on a fake clock, and the real thread's start and release.
#include "ServerTestKit.h"

#include <chrono>

using namespace qel::servertest;

namespace {
// Counts how often each unit's record was applied, to tell updates apart.
int Applied(ServerObject* unit) { return unit->m_iApplied; }

std::unique_ptr<ServerFlat> UnitFlat(int id) {
    auto flat = std::make_unique<ServerFlat>();
    flat->m_iId = id;
    return flat;
}
}  // namespace

class TurnCycleTest : public ::testing::Test {
protected:
    ServerGame game;
    CWorldDescServer& world = game.World();
};

TEST_F(TurnCycleTest, TurnRunsOnlyWhenBothPlayersSubmitted) {
    world.IncomingPlayerUpdate(game.MakeUpdate(1, 1));
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 1);
    CIntList waiting;
    world.GetPlayersNotSubmitted(waiting);
    ASSERT_EQ(waiting.GetCount(), 1);
    EXPECT_EQ(waiting.front(), 2);
    world.IncomingPlayerUpdate(game.MakeUpdate(2, 1));
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 2);
    EXPECT_EQ(game.m_Host.m_TurnsBegun, std::vector<int>{1});
    EXPECT_EQ(game.m_Host.m_UpdateTypes, std::vector<int>{3});
    EXPECT_TRUE(game.m_Host.m_bHoldSeenInTurn);
    EXPECT_FALSE(game.m_Host.m_bHold);
}

TEST_F(TurnCycleTest, LaterOfTwoUpdatesIsAppliedAndOldOrFutureTurnsAreDropped) {
    ServerObject* first = game.Add(enumPoiUnit, 1);
    ServerObject* second = game.Add(enumPoiUnit, 1);
    ServerObject* stale = game.Add(enumPoiUnit, 1);
    auto a = game.MakeUpdate(1, 1);
    a->Flats(EObjectClass::Unit).push_back(UnitFlat(first->GetId()));
    auto b = game.MakeUpdate(1, 1);
    b->Flats(EObjectClass::Unit).push_back(UnitFlat(second->GetId()));
    for (int turn : {0, 2}) {
        auto wrongTurn = game.MakeUpdate(1, turn);
        wrongTurn->Flats(EObjectClass::Unit).push_back(UnitFlat(stale->GetId()));
        world.IncomingPlayerUpdate(std::move(wrongTurn));
    }
    world.IncomingPlayerUpdate(std::move(a));
    world.IncomingPlayerUpdate(std::move(b));
    world.IncomingPlayerUpdate(game.MakeUpdate(2, 1));
    // An update from a machine that holds no seat is dropped too.
    world.IncomingPlayerUpdate(game.MakeUpdate(1, 1, 999));
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 2);
    EXPECT_EQ(Applied(first), 0);
    EXPECT_EQ(Applied(second), 1);
    EXPECT_EQ(Applied(stale), 0);
    EXPECT_EQ(world.GetAcceptedCount(), 0);
}

TEST_F(TurnCycleTest, ForcedTurnRunsWithoutEveryone) {
    world.m_nForcedTurn = 1;
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 2);
    // A forced number of an earlier turn forces nothing later.
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 2);
}

TEST(TurnSubmissions, WithdrawnSubmissionHoldsTheTurnAgain) {
    ServerGame game({enumLocalPlayer, enumNoviceAI});
    CWorldDescServer& world = game.World();
    game.SubmitComputerPlayers();
    EXPECT_FALSE(world.HaveAllHumanPlayersSubmitted(1));
    EXPECT_TRUE(world.HaveAllAIPlayersSubmitted());
    world.WithdrawSubmission(2, 1);
    EXPECT_FALSE(world.HaveAllAIPlayersSubmitted());
    world.IncomingPlayerUpdate(game.MakeUpdate(1, 1));
    world.RunCycle();
    EXPECT_TRUE(world.HaveAllHumanPlayersSubmitted(1));
    EXPECT_EQ(world.GetCurrentTurn(), 1);
    world.WithdrawSubmission(2, 0);  // only the current turn can be withdrawn
    game.SubmitComputerPlayers();
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 2);
}

// Who is still in is read under the world lock its writers take: while
// another thread holds the world (here resigning the last player who had not
// submitted) the cycle runs no turn and does not wait for it; the next cycle
// sees the resignation and runs the turn.
TEST(TurnSubmissions, WhoIsStillInIsJudgedUnderTheWorldLock) {
    ServerGame game({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer});
    CWorldDescServer& world = game.World();
    world.IncomingPlayerUpdate(game.MakeUpdate(1, 1));
    world.IncomingPlayerUpdate(game.MakeUpdate(2, 1));
    std::atomic<bool> held{false}, cycled{false};
    std::thread holder([&] {
        qel::ScopedLock lock(world.GetMutex());
        game.m_Settings.FindPlayer(3)->m_bResigned = true;  // as a resignation writes it
        held = true;
        // Bounded, so a cycle that waits for the lock still ends the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!cycled && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::yield();
    world.RunCycle();
    cycled = true;
    holder.join();
    EXPECT_EQ(world.GetCurrentTurn(), 1) << "the cycle went ahead while the world was held";
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 2);
}

TEST(PlayByEmailTurn, RunsOnlyWhenForced) {
    ServerGame game({enumLocalPlayer, enumPBEMPlayer});
    CWorldDescServer& world = game.World();
    world.IncomingPlayerUpdate(game.MakeUpdate(1, 1));
    world.IncomingPlayerUpdate(game.MakeUpdate(2, 1));
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 1);
    world.m_nForcedTurn = 1;
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 2);
    EXPECT_TRUE(game.m_Host.m_TurnsBegun.empty());  // no turn-begun notice by mail
}

TEST(TurnTimer, SixtySecondsForcesAtSixtySixOnceComputerPlayersSubmitted) {
    ServerGame game({enumLocalPlayer, enumNoviceAI});
    game.m_Settings.m_bUseGameTimer = true;
    game.m_Settings.m_iSecondsPerTurn = 60;
    CWorldDescServer& world = game.World();
    world.ResetTurnTimer();
    const double start = game.m_Clock.Now();
    double forcedAt = 0.0;
    for (int cycle = 0; cycle < 1000 && world.GetCurrentTurn() == 1; ++cycle) {
        // The computer player submits only after 80 seconds.
        if (game.m_Clock.Now() - start >= 80.0) game.SubmitComputerPlayers();
        world.RunCycle();
        if (world.GetCurrentTurn() == 2) forcedAt = game.m_Clock.Now() - start;
        game.m_Clock.Sleep(CWorldDescServer::kPollMs);
    }
    EXPECT_GE(forcedAt, 80.0);
    EXPECT_LT(forcedAt, 80.5);

    // With the computer player ready at once the turn comes no earlier than 66 s.
    world.ResetTurnTimer();
    const double second = game.m_Clock.Now();
    for (int cycle = 0; cycle < 1000 && world.GetCurrentTurn() == 2; ++cycle) {
        game.SubmitComputerPlayers();
        world.RunCycle();
        if (world.GetCurrentTurn() == 3) forcedAt = game.m_Clock.Now() - second;
        game.m_Clock.Sleep(CWorldDescServer::kPollMs);
    }
    EXPECT_GE(forcedAt, 66.0);
    EXPECT_LT(forcedAt, 66.5);
}

TEST(TurnTimer, PausedTimerNeverRunsOut) {
    ServerGame game({enumLocalPlayer, enumRemotePlayer});
    game.m_Settings.m_bUseGameTimer = true;
    game.m_Settings.m_iSecondsPerTurn = 60;
    CWorldDescServer& world = game.World();
    world.ResetTurnTimer();
    game.m_Clock.Sleep(30000);
    world.SetTurnTimerPaused(true);
    for (int cycle = 0; cycle < 1000; ++cycle) {
        world.RunCycle();
        game.m_Clock.Sleep(CWorldDescServer::kPollMs);
    }
    EXPECT_EQ(world.GetCurrentTurn(), 1);
    EXPECT_EQ(world.GetTurnTimerSecondsLeft(), 30);
    world.SetTurnTimerPaused(false);
    game.m_Clock.Sleep(10000);
    EXPECT_EQ(world.GetTurnTimerSecondsLeft(), 20);
}

TEST(TurnTimer, EndedGameNeitherAcceptsNorRuns) {
    ServerGame game;
    CWorldDescServer& world = game.World();
    world.SetGameOver(CEndGameState());
    world.IncomingPlayerUpdate(game.MakeUpdate(1, 1));
    world.IncomingPlayerUpdate(game.MakeUpdate(2, 1));
    world.m_nForcedTurn = 1;
    world.RunCycle();
    EXPECT_EQ(world.GetCurrentTurn(), 1);
    EXPECT_EQ(world.GetIncomingCount(), 2);
}

TEST(TurnServerThread, RunsTurnsOnItsThreadAndReleasesCleanlyMidTurn) {
    auto game = std::make_unique<ServerGame>();
    CWorldDescServer& world = game->World();
    for (int i = 0; i < 20; ++i) game->Add(enumPoiUnit, 1 + i % 2, 20.0f + 10.0f * i, 200.0f);
    world.StartThread();
    world.StartThread();  // no second thread
    EXPECT_TRUE(world.IsThreadRunning());
    world.IncomingPlayerUpdate(game->MakeUpdate(1, 1));
    world.IncomingPlayerUpdate(game->MakeUpdate(2, 1));
    // The turn moves on under the world lock, so it is read under it.
    auto turnNow = [&world] {
        qel::ScopedLock lock(world.GetMutex());
        return world.GetCurrentTurn();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (turnNow() == 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(turnNow(), 2);
    // Release while the next turn is being processed: the thread finishes it
    // and is joined before anything is freed.
    world.m_nForcedTurn = 2;
    while (world.m_nThreadStage != 10 && turnNow() == 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    game.reset();
}

TEST(TurnServerThread, NeverStartedServerIsDeletedDirectly) {
    CWorldBuildDesc settings;
    settings.SetWorldSize(100, 100);
    auto* server = new CWorldDescServer(&settings);
    CWorldDescServer::Release(server);
}

// Stopping the loop does not wait out its pause on the real clock; a clock
// that only counts still polls its whole time.
TEST(TurnServerThread, PollEndsOnceTheStopIsSet) {
    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
    });
    GetRealServerClock().PollUnlessStopped(3'600'000, stop);  // an hour unless the stop ends it
    stopper.join();
    EXPECT_TRUE(stop);

    FakeClock counting;
    const double before = counting.Now();
    counting.PollUnlessStopped(200, stop);
    EXPECT_NEAR(counting.Now() - before, 0.2, 1e-9);
}
