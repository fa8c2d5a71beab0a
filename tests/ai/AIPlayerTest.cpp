// The AI thread, the computer-player manager and a computer player's turn cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AIPlayerFakes.h"
#include "ai/AIBrain.h"
#include "ai/AIMessageRouting.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "ai/AIServerHost.h"
#include "ai/StrategicAIPlanner.h"
#include "core/ByteStream.h"
#include "core/ParallelFor.h"
#include "net/MessageRecord.h"
#include "platform/Random.h"
#include "server/ServerHost.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

using namespace qel::test;

template <typename Cond>
bool WaitFor(Cond cond, int ms = 5000) {
    for (int i = 0; i < ms && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
}

class AIPlayerTest : public ::testing::Test {
protected:
    AIPlayerTest() : game(3), manager(game, &host) {
        game.makeMembers = [this](int) {
            CAIBrainMembers m;
            auto market = std::make_unique<RecordingMarket>(game.log);
            market->hold = [this] {
                if (hold) hold();
            };
            m.m_pMarket = std::move(market);
            m.m_pProjects = std::make_unique<RecordingProjects>(game.log);
            return m;
        };
    }
    CAIPlayer* Add(int player, int level = 2) {
        int n = manager.AddAIPlayer(std::make_unique<CAIPlayer>(game, manager, player, level));
        return manager.GetAIPlayer(n);
    }

    FakeAIGame game;
    IServerHost host;
    CAIPlayerManager manager;
    std::function<void()> hold;
};

TEST_F(AIPlayerTest, ManagerStartsHeldAndKeepsPlayerNumbersInRange) {
    EXPECT_TRUE(manager.IsOnHold());
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_EQ(g_pAIPlayerManager.load(), &manager);
    EXPECT_EQ(manager.AddAIPlayer(std::make_unique<CAIPlayer>(game, manager, 11, 2)), 0);
    EXPECT_EQ(manager.AddAIPlayer(std::make_unique<CAIPlayer>(game, manager, 0, 2)), 0);
    for (int n : {-1, 0, 11, 1000}) {
        EXPECT_EQ(manager.GetAIPlayer(n), nullptr);
        manager.RemoveAIPlayer(n);
        EXPECT_TRUE(manager.WaitUntilRemoved(n));
    }
    ASSERT_NE(Add(2), nullptr);
    EXPECT_EQ(manager.GetAIPlayer(2)->GetPlayerNumber(), 2);

    // The turn server's hold goes through the host it shares with the manager.
    host.m_bHold = false;
    EXPECT_FALSE(manager.IsOnHold());
    manager.SetSaveHold(true);
    EXPECT_TRUE(manager.IsOnHold());
}

TEST_F(AIPlayerTest, PlansSubmitsAndWaitsForItsUpdate) {
    CAIPlayer* p = Add(1);
    Add(2);
    manager.SetHold(false);
    game.turn = 4;
    ASSERT_TRUE(manager.RunOnce());
    // No human player: both planned and submitted in the same sweep.
    EXPECT_EQ(p->GetState(), CAIPlayer::enumWaitingForServerToPlayerUpdate);
    EXPECT_EQ(game.Submitted(1), 4);
    EXPECT_EQ(game.Submitted(2), 4);
    EXPECT_TRUE(game.log.Has("Ready 1"));
    EXPECT_EQ(manager.GetPlanningPlayer(), 0);

    game.log.Clear();
    const long pausedBefore = game.pausedMs;
    manager.RunOnce();  // state 1 costs nothing, not even the pause before the slot
    EXPECT_TRUE(game.log.Calls().empty());
    EXPECT_EQ(game.pausedMs, pausedBefore);
    p->Incoming_ServerToPlayerUpdateWasProcessed();
    EXPECT_EQ(p->GetState(), CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);

    // With a human player who has not submitted, the computer players wait planned.
    game.human[3] = true;
    game.turn = 5;
    manager.GetAIPlayer(2)->Incoming_ServerToPlayerUpdateWasProcessed();
    manager.RunOnce();
    EXPECT_EQ(p->GetState(), CAIPlayer::enumReadyToSubmit);
    EXPECT_EQ(game.Submitted(1), 4);
    game.SetSubmittedTurn(3, 5);
    manager.RunOnce();
    EXPECT_EQ(game.Submitted(1), 5);
    EXPECT_EQ(game.Submitted(2), 5);
}

// Players due in one sweep begin one after another, plan side by side and
// finish one after another: every write to the world (the orders' reset,
// the orders, the readiness) keeps player order on any number of threads.
TEST_F(AIPlayerTest, PlayersDueTogetherPlanSideBySideAndWriteInPlayerOrder) {
    struct Reset {
        bool sideBySide = CAIPlayerManager::ArePlansSideBySide();
        ~Reset() {
            qel::SetParallelThreadCount(0);
            CAIPlayerManager::SetPlansSideBySide(sideBySide);
        }
    } reset;
    CAIPlayerManager::SetPlansSideBySide(true);
    const std::vector<std::string> expected = {
        "ResetOrders 1", "ResetOrders 2", "ResetOrders 3", "AllocateTacticalProjects", "AllocateTacticalProjects",
        "AllocateTacticalProjects", "IssueTacticalOrders", "Ready 1", "IssueTacticalOrders", "Ready 2",
        "IssueTacticalOrders", "Ready 3"};
    manager.SetHold(false);
    for (int threads : {1, 8}) {
        qel::SetParallelThreadCount(threads);
        for (int n : {1, 2, 3})
            if (CAIPlayer* p = manager.GetAIPlayer(n))
                p->Incoming_ServerToPlayerUpdateWasProcessed();
            else
                Add(n);
        game.turn = 4 + threads;
        game.log.Clear();
        ASSERT_TRUE(manager.RunOnce());
        std::vector<std::string> writes;
        for (const std::string& call : game.log.Calls())
            if (call.rfind("ResetOrders", 0) == 0 || call.rfind("Ready", 0) == 0 ||
                call == "AllocateTacticalProjects" || call == "IssueTacticalOrders")
                writes.push_back(call);
        EXPECT_EQ(writes, expected) << threads << " threads";
        for (int n : {1, 2, 3}) EXPECT_EQ(game.Submitted(n), game.turn) << "player " << n;
        EXPECT_EQ(manager.GetPlanningPlayer(), 0);
        EXPECT_EQ(manager.GetCurrentSlot(), 0);
    }
}

// The players' updates are applied one by one, at moments the machine's
// load decides: a player whose update has come waits for the others', so the
// plans of a turn are always made together, in player order. A player out of
// the game gets no update and holds nobody back.
TEST_F(AIPlayerTest, APlayerWhoseUpdateHasComeWaitsForTheOthers) {
    CAIPlayer* first = Add(1);
    CAIPlayer* second = Add(2);
    manager.SetHold(false);
    game.turn = 4;
    ASSERT_TRUE(manager.RunOnce());
    ASSERT_EQ(game.Submitted(1), 4);
    ASSERT_EQ(game.Submitted(2), 4);

    game.turn = 5;  // the server has played turn 4; only player 2's update is in
    second->Incoming_ServerToPlayerUpdateWasProcessed();
    game.log.Clear();
    manager.RunOnce();
    EXPECT_FALSE(game.log.Has("ResetOrders 2")) << "player 2 planned before player 1's update came";
    EXPECT_EQ(second->GetState(), CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);

    first->Incoming_ServerToPlayerUpdateWasProcessed();
    manager.RunOnce();
    std::vector<std::string> writes;
    for (const std::string& call : game.log.Calls())
        if (call.rfind("ResetOrders", 0) == 0 || call.rfind("Ready", 0) == 0) writes.push_back(call);
    EXPECT_EQ(writes, (std::vector<std::string>{"ResetOrders 1", "ResetOrders 2", "Ready 1", "Ready 2"}));
    EXPECT_EQ(game.Submitted(1), 5);
    EXPECT_EQ(game.Submitted(2), 5);

    game.turn = 6;
    game.out[1] = true;
    second->Incoming_ServerToPlayerUpdateWasProcessed();
    manager.RunOnce();
    EXPECT_EQ(game.Submitted(2), 6) << "a player out of the game held player 2 back";
}

TEST_F(AIPlayerTest, HoldsPausesAndBusyLocksEndThePassQuietly) {
    manager.SetHold(false);
    manager.RunOnce();  // the thread's first sweep clears its idle flag
    CAIPlayer* p = Add(1);
    Add(2);
    struct Case {
        const char* name;
        std::function<void()> set, reset;
    } cases[] = {
        {"paused", [&] { manager.SetPaused(true); }, [&] { manager.SetPaused(false); }},
        {"suspended", [&] { manager.SetSuspended(true); }, [&] { manager.SetSuspended(false); }},
        {"one player left", [&] { game.out[2] = game.out[3] = true; }, [&] { game.out[2] = game.out[3] = false; }},
        {"server replay", [&] { game.replaying = true; }, [&] { game.replaying = false; }},
    };
    for (const Case& c : cases) {
        c.set();
        p->Process();
        EXPECT_EQ(p->GetState(), CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd) << c.name;
        EXPECT_FALSE(game.log.Has("Ready 1")) << c.name;
        c.reset();
    }
    // A busy world lock: the pass tries again on the next sweep, and the
    // world's objects are not read meanwhile (a cityless player stays put).
    std::atomic<bool> locked{false}, done{false};
    std::thread holder([&] {
        qel::ScopedLock lock(game.mutex);
        locked = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(WaitFor([&] { return locked.load(); }));
    game.turnAllowed = false;
    p->SetState(CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);
    game.log.Clear();
    game.cityless = 1;
    p->Process();
    EXPECT_FALSE(game.log.Has("Ready 1"));
    EXPECT_EQ(p->GetState(), CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);
    done = true;
    holder.join();
    // A player without cities never plans: it goes straight to submitting.
    game.turnAllowed = true;
    p->Process();
    EXPECT_FALSE(game.log.Has("Ready 1"));
    EXPECT_EQ(p->GetState(), CAIPlayer::enumWaitingForServerToPlayerUpdate);
}

TEST_F(AIPlayerTest, ReplayIsWaitedOutBeforeTheWorldLock) {
    CAIPlayer* p = Add(1);
    Add(2);
    manager.SetHold(false);
    game.shownReplay = true;
    // Another thread takes the world lock while the replay runs (as the
    // screen's own handlers do); it must never find the lock taken.
    std::atomic<bool> lockFree{true}, stop{false};
    std::thread ui([&] {
        while (!stop) {
            qel::ScopedLock lock(game.mutex, 0);
            if (!lock.IsLocked()) lockFree = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread ai([&] { p->Process(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    ui.join();
    game.shownReplay = false;
    ai.join();
    EXPECT_TRUE(lockFree);
    EXPECT_TRUE(game.log.Has("Ready 1"));
}

TEST_F(AIPlayerTest, StopThreadMidPassDeletesThePlayerAndEndsTheThread) {
    Add(1);
    Add(2);
    std::atomic<bool> inPass{false};
    hold = [&] {
        CAIPlayer* self = manager.GetAIPlayer(manager.GetPlanningPlayer());
        inPass = true;
        while (self && !self->IsMarkedForDeletion()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    manager.StartThread();
    manager.StartThread();  // a second start does nothing
    manager.SetHold(false);
    ASSERT_TRUE(WaitFor([&] { return inPass.load(); }));
    manager.StopThread();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(manager.GetAIPlayer(1), nullptr);
    EXPECT_FALSE(game.log.Has("CreateTacticalProjects"));  // the pass ended at its next check
    EXPECT_EQ(game.Submitted(1), -1);
    EXPECT_EQ(manager.GetPlanningPlayer(), 0);
}

TEST_F(AIPlayerTest, RemovingThePlayerTheThreadIsAtLeavesItToTheThread) {
    Add(1);
    Add(2);
    std::atomic<bool> inPass{false}, removed{false};
    hold = [&] {
        if (manager.GetPlanningPlayer() != 1) return;
        inPass = true;
        WaitFor([&] { return removed.load(); });
    };
    manager.StartThread();
    manager.SetHold(false);
    ASSERT_TRUE(WaitFor([&] { return inPass.load(); }));
    EXPECT_EQ(manager.GetCurrentSlot(), 1);
    manager.RemoveAIPlayer(1);
    ASSERT_NE(manager.GetAIPlayer(1), nullptr);  // the thread is inside it
    EXPECT_TRUE(manager.GetAIPlayer(1)->IsMarkedForDeletion());
    // While the thread stays inside, the wait gives up at its bound and says so.
    const int pausedBefore = game.pausedMs;
    EXPECT_FALSE(manager.WaitUntilRemoved(1, 50));
    EXPECT_GE(game.pausedMs - pausedBefore, 50);
    ASSERT_NE(manager.GetAIPlayer(1), nullptr);
    EXPECT_FALSE(manager.GetAIPlayer(1)->IsMarkedForDeletion());  // the slot stays as it was
    manager.RemoveAIPlayer(1);
    removed = true;
    EXPECT_TRUE(manager.WaitUntilRemoved(1));
    EXPECT_EQ(manager.GetAIPlayer(1), nullptr);
    manager.StopThread();
}

// Two saves at once (the turn server's on its thread, an autosave on the
// main one): the first to end must not let the thread run under the other.
TEST_F(AIPlayerTest, OverlappingSaveHoldsKeepTheThreadAtRestUntilTheLastEnds) {
    Add(1);
    manager.StartThread();
    manager.SetHold(false);
    ASSERT_TRUE(WaitFor([&] { return !manager.IsIdle(); }));
    manager.SetSaveHold(true);
    manager.SetSaveHold(true);
    EXPECT_TRUE(manager.WaitUntilIdle(5000));
    manager.SetSaveHold(false);
    EXPECT_TRUE(manager.IsSaveHold());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a few of the thread's sweeps
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_TRUE(manager.WaitUntilIdle(0));
    manager.SetSaveHold(false);
    manager.SetSaveHold(false);  // one release too many is no hold owed
    EXPECT_FALSE(manager.IsSaveHold());
    EXPECT_TRUE(WaitFor([&] { return !manager.IsIdle(); }));
    manager.SetSaveHold(true);
    EXPECT_TRUE(manager.WaitUntilIdle(5000));
    manager.SetSaveHold(false);
    manager.StopThread();
}

// A thread that does not come to rest (stuck inside a player) makes the
// wait give up at its bound instead of hanging the thread that saves.
TEST_F(AIPlayerTest, WaitingForRestGivesUpAtItsBound) {
    Add(1);
    Add(2);
    std::atomic<bool> inPass{false}, release{false};
    hold = [&] {
        inPass = true;
        WaitFor([&] { return release.load(); }, 20000);
    };
    EXPECT_TRUE(manager.WaitUntilIdle(0));  // no thread: nothing to wait for
    manager.StartThread();
    manager.SetHold(false);
    ASSERT_TRUE(WaitFor([&] { return inPass.load(); }));
    manager.SetSaveHold(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager.WaitUntilIdle(100));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    release = true;
    EXPECT_TRUE(manager.WaitUntilIdle(5000));
    manager.SetSaveHold(false);
    manager.StopThread();
}

TEST_F(AIPlayerTest, ThreadEndsByItselfWhenTheGameIsOver) {
    Add(1);
    manager.StartThread();
    manager.SetHold(false);
    game.gameOver = true;
    EXPECT_TRUE(WaitFor([&] { return !manager.IsRunning(); }));
    EXPECT_NE(manager.GetAIPlayer(1), nullptr);  // only a stop deletes players
    manager.StartThread();                       // a later start runs a fresh thread
    EXPECT_TRUE(manager.IsRunning());
    manager.StopThread();
}

TEST_F(AIPlayerTest, LateTradeOfferReplansTheTurn) {
    CAIPlayer* p = Add(1);
    Add(2);
    manager.SetHold(false);
    game.turnAllowed = false;  // planned players wait
    manager.RunOnce();
    ASSERT_EQ(p->GetState(), CAIPlayer::enumReadyToSubmit);
    game.log.Clear();

    CAITradeOffer offer;
    offer.m_strName = L"T9";
    offer.m_nPartyA = 2;
    offer.m_nPartyB = 1;
    p->QueueTradeOffer(offer);
    manager.RunOnce();
    EXPECT_TRUE(game.log.Has("NotReady 1"));
    EXPECT_EQ(p->GetState(), CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);
    ASSERT_EQ(game.outbox.responses.size(), 1u);
    EXPECT_EQ(game.outbox.responses[0].second, CString(L"T9"));

    manager.RunOnce();  // plans again
    EXPECT_TRUE(game.log.Has("Ready 1"));
    EXPECT_EQ(p->GetState(), CAIPlayer::enumReadyToSubmit);

    manager.SetPaused(true);  // SubmitTurn while paused keeps state 5
    p->SubmitTurn();
    EXPECT_EQ(p->GetState(), CAIPlayer::enumReadyToSubmit);
    manager.SetPaused(false);
    game.turnAllowed = true;
    manager.RunOnce();
    EXPECT_EQ(p->GetState(), CAIPlayer::enumWaitingForServerToPlayerUpdate);
}

TEST_F(AIPlayerTest, QueuedDiplomacyReachesThePlanner) {
    CAIPlayer* p = Add(1);
    CStrategicAIPlanner& planner = p->GetPlanner();
    // A peace offer to a planner that wants peace is accepted.
    game.planner.SetBoth(1, 2, kRelationWar);
    planner.RelationsPlan.Set(1, 2, kPlanMakePeace);
    CAITradeOffer peace;
    peace.m_strName = L"P1";
    peace.m_nPartyA = 2;
    peace.m_nPartyB = 1;
    peace.m_bPeaceTreaty = true;
    p->QueueTradeOffer(peace);
    EXPECT_TRUE(p->ProcessUnprocessedEvents());
    ASSERT_EQ(game.outbox.responses.size(), 1u);
    EXPECT_EQ(game.outbox.responses[0].first, 1);

    // An accepted concession resigns.
    planner.ConcedeDesire = 1.0f;
    game.planner.turn = 50;
    planner.IssueDiplomaticOrders();
    ASSERT_FALSE(game.outbox.mails.empty());
    const CAIMail& mail = game.outbox.mails.back();
    ASSERT_EQ(mail.m_iKind, 7);
    p->QueueMailResponse({1, mail.m_iRequestId, mail.m_iTo});
    EXPECT_FALSE(p->ProcessUnprocessedEvents());  // replies are never significant
    ASSERT_EQ(game.outbox.resigns.size(), 1u);
    EXPECT_EQ(game.outbox.resigns[0].second, 1);
    EXPECT_FALSE(p->ProcessUnprocessedEvents());  // the queues were emptied
}

TEST_F(AIPlayerTest, SaveRecordReadsEveryVersion) {
    CAIPlayer* p = Add(1, 3);
    p->NextProposalId();
    CByteStream s;
    p->Write(s);
    s.SetPosition(0);
    CAIPlayer copy(game, manager, 1, 0);
    ASSERT_TRUE(copy.Read(s));
    EXPECT_EQ(copy.GetLevel(), 3);
    EXPECT_EQ(copy.GetProposalCounter(), 1);
    for (int i = 1; i <= CAIPlayer::kPersonalityValues; ++i)
        EXPECT_EQ(copy.GetPersonalityValue(i), p->GetPersonalityValue(i)) << i;

    // Version 3: twelve floats, the seventh standing for values 7 to 9.
    CByteStream v3;
    v3.WriteByte(3);
    v3.WriteInt32(9);
    v3.WriteInt32(2);
    const float stored[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.25f, 0.10f, 0.11f, 0.12f, 0.13f, 0.14f};
    for (float f : stored) v3.WriteFloat(f);
    v3.SetPosition(0);
    copy.SetState(CAIPlayer::enumReadyToSubmit);
    ASSERT_TRUE(copy.Read(v3));
    EXPECT_EQ(copy.GetState(), CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);
    EXPECT_EQ(copy.GetProposalCounter(), 9);
    EXPECT_FLOAT_EQ(copy.GetPersonalityValue(7), 0.25f);
    EXPECT_FLOAT_EQ(copy.GetPersonalityValue(8), 0.75f);
    EXPECT_FLOAT_EQ(copy.GetPersonalityValue(9), 0.75f);
    EXPECT_FLOAT_EQ(copy.GetPersonalityValue(10), 0.10f);
    EXPECT_FLOAT_EQ(copy.GetPersonalityValue(14), 0.14f);

    // Version 2 ends after the integers and keeps the drawn personality.
    CByteStream v2;
    v2.WriteByte(2);
    v2.WriteInt32(4);
    v2.WriteInt32(1);
    v2.SetPosition(0);
    const float drawn = copy.GetPersonalityValue(1);
    ASSERT_TRUE(copy.Read(v2));
    EXPECT_EQ(copy.GetLevel(), 1);
    EXPECT_EQ(copy.GetPersonalityValue(1), drawn);

    // A cut record fails and changes nothing.
    CByteStream cut;
    cut.WriteByte(4);
    cut.WriteInt32(77);
    cut.WriteInt32(3);
    cut.WriteFloat(0.9f);
    cut.SetPosition(0);
    EXPECT_FALSE(copy.Read(cut));
    EXPECT_EQ(copy.GetProposalCounter(), 4);
    EXPECT_EQ(copy.GetPersonalityValue(1), drawn);
}

TEST(AIPlayerLevels, FactorsByLevel) {
    struct Row {
        int level;
        float turn, production, attack, adjust1, adjust2;
    } rows[] = {{1, -2.0f, 0.7f, 1.0f, -0.03f, 0.0f},
                {2, 0.0f, 1.0f, 1.4f, 0.0f, -0.03f},
                {3, 2.5f, 1.3f, 2.0f, 0.0f, -0.06f},
                {0, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}};
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(CAIPlayer::GetLevelTurnAdjustment(r.level), r.turn) << r.level;
        EXPECT_FLOAT_EQ(CAIPlayer::GetLevelProductionFactor(r.level), r.production) << r.level;
        EXPECT_FLOAT_EQ(CAIPlayer::GetLevelAttackFactor(r.level), r.attack) << r.level;
        EXPECT_FLOAT_EQ(CAIPlayer::GetLevelAdjustment1(r.level), r.adjust1) << r.level;
        EXPECT_FLOAT_EQ(CAIPlayer::GetLevelAdjustment2(r.level), r.adjust2) << r.level;
    }
}

TEST(AIServerHost, TheTurnServerDrivesTheComputerPlayersThroughIt) {
    FakeAIGame game(2);
    CAIServerHost host(game);
    CAIPlayerManager& manager = host.GetManager();
    manager.AddAIPlayer(std::make_unique<CAIPlayer>(game, manager, 1, 3));
    CWorldBuildDesc settings;
    CWorldDescServer server(&settings, &host);
    EXPECT_TRUE(manager.IsOnHold());
    server.ReleaseAIThread();
    EXPECT_FALSE(manager.IsOnHold());
    server.InvalidateAICommonData();
    EXPECT_TRUE(game.log.Has("InvalidateCommonData"));

    qel::SRand(5);
    const int expected = qel::Rand();
    qel::SRand(5);
    host.RandomizeSeeds();
    EXPECT_EQ(manager.GetAIPlayer(1)->GetSeed(), expected);

    const std::pair<int, float> kinds[] = {
        {enumNoviceAI, -2.0f}, {enumVeteranAI, 0.0f}, {enumEliteAI, 2.5f}, {0, 0.0f}, {6, 0.0f}};
    for (const auto& [kind, adjustment] : kinds)
        EXPECT_FLOAT_EQ(host.GetLevelTurnAdjustment(kind), adjustment) << kind;

    const long before = game.pausedMs;
    host.Pause(3);
    EXPECT_EQ(game.pausedMs - before, 3);  // through the game's one pause function

    // Computer players have no player world: the server moves them on itself.
    manager.GetAIPlayer(1)->SetState(CAIPlayer::enumWaitingForServerToPlayerUpdate);
    host.SetComputerPlayerState(1, CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);
    EXPECT_EQ(manager.GetAIPlayer(1)->GetState(), CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);
    host.SetComputerPlayerState(7, 3);  // no computer player there: nothing happens

    // A headless game's fixed points: the turn due, then done.
    std::vector<std::string> hooks;
    host.SetTurnHooks({[&](int turn) { hooks.push_back("due " + std::to_string(turn)); },
                       [&] { hooks.push_back("done"); }});
    host.SendTurnBegun(4);
    host.SetTurnProcessing(1);
    host.SetTurnProcessing(2);
    EXPECT_EQ(hooks, (std::vector<std::string>{"due 4", "done"}));
}

// An agreement record as a message carries it.
struct FakeAgreement : CMessageRecord {
    void Write(CByteStream&) const override {}
    bool Read(CByteStream&) override { return true; }
    std::unique_ptr<CMessageRecord> Duplicate() const override { return std::make_unique<FakeAgreement>(*this); }
    CAITradeOffer offer;
};

struct OtherRecord : FakeAgreement {};

TEST_F(AIPlayerTest, MessagesReachTheComputerPlayersQueues) {
    CAIPlayer* p = Add(1);
    CAIMessageRouting routing(manager, [](const CMessageRecord& r, CAITradeOffer& out) {
        auto* a = dynamic_cast<const FakeAgreement*>(&r);
        if (!a || dynamic_cast<const OtherRecord*>(&r)) return false;
        out = a->offer;
        return true;
    });
    EXPECT_TRUE(routing.HasComputerPlayer(1));
    for (int n : {0, 2, 11, -3}) {
        EXPECT_FALSE(routing.HasComputerPlayer(n));
        routing.QueueXMLMessageEvent(n, 1, 2, 1);  // nobody to queue for
    }
    FakeAgreement agreement;
    agreement.offer.m_strName = L"A1";
    agreement.offer.m_nPartyA = 2;
    agreement.offer.m_nPartyB = 1;
    routing.QueueTradeOffer(1, OtherRecord());  // unreadable: dropped
    EXPECT_FALSE(p->ProcessUnprocessedEvents());
    routing.QueueTradeOffer(1, agreement);
    EXPECT_TRUE(p->ProcessUnprocessedEvents());

    CString opinion;
    int value = 0;
    EXPECT_TRUE(routing.RespondToTradeOffer(agreement, opinion, value));  // party B is the computer player
    EXPECT_FALSE(opinion.IsEmpty());
    agreement.offer.m_nPartyB = 3;
    EXPECT_FALSE(routing.RespondToTradeOffer(agreement, opinion, value));
}

}  // namespace
