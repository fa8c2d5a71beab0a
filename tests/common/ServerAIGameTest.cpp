// The computer players' view of a real hosted game: a new random-map game of
// computer players through the common state, answered from its server world.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ai/AICommonData.h"
#include "ai/AIPlayerManager.h"
#include "ai/ServerAIGame.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "core/DocumentFolders.h"
#include "net/MessageTarget.h"
#include "objects/City.h"
#include "objects/PoiPD.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "rules/UnitTemplate.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

// A common state over the real AI game, its computer players stopped after
// the new game so the test alone touches the world.
class ServerAIGameTest : public ::testing::Test {
protected:
    ServerAIGameTest() : state(ai, ui) {
        folder = std::filesystem::temp_directory_path() / ("qel-aigame-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Unitsets");
        std::filesystem::create_directories(folder / "SavedGames");
        const std::filesystem::path data =
            std::filesystem::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data";
        std::filesystem::copy_file(data / "Unitsets" / "Official 1900-2030.Pellwick.unitset",
                                   folder / "Unitsets" / "Official 1900-2030.Pellwick.unitset",
                                   std::filesystem::copy_options::overwrite_existing);
        qel::SetDataFolder(Wide(data));
        qel::SetUserDataFolder(Wide(folder));
        SetUnitsetsFolder(Wide(folder / "Unitsets") + L"/");
        SetSavedGamesFolder(Wide(folder / "SavedGames") + L"/");
        previousTargets = GetMessageTargetManager();
        SetMessageTargetManager(&targets);
        services.Install();
    }
    ~ServerAIGameTest() override {
        state.Clear();
        services.Uninstall();
        SetMessageTargetManager(previousTargets);
        SetUnitsetsFolder(CString());
        SetSavedGamesFolder(CString());
        qel::SetUserDataFolder(CString());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static CString Wide(const std::filesystem::path& p) { return CString(qel::Utf8ToWide(p.string())); }

    // Three Elite computer players on 400 x 400 units.
    CWorldDescServer& NewGame() {
        auto settings = std::make_unique<CWorldBuildDesc>();
        settings->SetWorldSize(400, 400);
        settings->m_strUnitsetFileName = L"Official 1900-2030.Pellwick.unitset";
        settings->m_iLandForm = 2;
        for (int p = 1; p <= 3; ++p) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = p;
            player->m_iKind = enumEliteAI;
            player->m_strName.Format(L"Player %d", p);
            settings->AddPlayer(std::move(player));
        }
        settings->m_iPlayerCount = 3;
        ai.GetPacing().SetNoSleeps(true);
        qel::SRand(5);
        EXPECT_TRUE(state.NewGame(std::move(settings)));
        state.StopAIThread();
        return *state.GetServerWorld();
    }

    template <typename T>
    T* FirstOf(CWorldDescServer& server, int owner) {
        for (IWorldPoi* poi : server.GetAllObjects())
            if (auto* object = dynamic_cast<T*>(poi); object && !poi->IsRemoved() && poi->GetOwner() == owner)
                return object;
        return nullptr;
    }

    CServerAIGame ai;
    ICommonStateUI ui;
    CMessageTargetManager targets;
    CCommonStateServices services;
    CCommonState state;
    std::filesystem::path folder;
    CMessageTargetManager* previousTargets = nullptr;
};

TEST_F(ServerAIGameTest, AnswersFromTheServerWorldOfTheGame) {
    EXPECT_FALSE(ai.HasGameScreen());
    CWorldDescServer& server = NewGame();
    ASSERT_EQ(ai.GetServerWorld(), &server);
    EXPECT_TRUE(ai.HasGameScreen());
    EXPECT_TRUE(ai.IsTurnProcessingAllowed());
    EXPECT_FALSE(ai.IsShownWorldReplaying());
    EXPECT_EQ(ai.GetNumberOfPlayers(), 3);
    EXPECT_EQ(ai.GetNumberOfPlayersInGame(), 3);
    EXPECT_EQ(ai.GetNumberOfHumanPlayers(), 0);
    EXPECT_TRUE(ai.HasPlayer(3));
    EXPECT_FALSE(ai.HasPlayer(4));
    EXPECT_EQ(ai.GetCurrentTurn(), server.GetCurrentTurn());
    EXPECT_EQ(&ai.GetWorldMutex(), &server.GetMutex());
    for (int p = 1; p <= 3; ++p) EXPECT_TRUE(ai.OwnsCity(p)) << p;
    EXPECT_FALSE(ai.OwnsCity(7));

    // The shared data is over this world, and the brain's geography over it.
    EXPECT_EQ(ai.GetAICommonData().GetWorld(), &server);
    EXPECT_NE(ai.CreateBrainMembers(2).m_pGeography, nullptr);

    // A submission lands in the player's proxy, where the turn server counts it.
    ai.SetSubmittedTurn(2, server.GetCurrentTurn());
    EXPECT_EQ(server.GetPlayerProxy(2)->m_iLastSubmittedTurn, server.GetCurrentTurn());
    EXPECT_EQ(server.GetPlayerProxy(1)->m_iLastSubmittedTurn, -1);

    // The planners' view: relations, players, stores.
    IAIPlannerGame& planner = ai.GetPlannerGame(1);
    EXPECT_EQ(&planner, &ai.GetPlannerGame(1));
    EXPECT_EQ(planner.GetRelation(1, 2), server.GetRelation(1, 2));
    planner.SetRelation(1, 2, kRelationWar);
    EXPECT_EQ(server.GetRelation(1, 2), kRelationWar);
    EXPECT_TRUE(planner.IsComputerPlayer(2));
    EXPECT_FALSE(planner.IsHuman(2));
    EXPECT_EQ(planner.GetPlayersInListOrder(), (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(planner.GetMoney(1), server.GetPlayerProxy(1)->GetStore(L"Money"));

    // Ending the game drops the world: no screen, no stale data.
    state.Clear();
    EXPECT_EQ(ai.GetServerWorld(), nullptr);
    EXPECT_FALSE(ai.HasGameScreen());
    EXPECT_TRUE(ai.IsGameOver());
    EXPECT_EQ(ai.GetAICommonData().GetWorld(), nullptr);
}

TEST_F(ServerAIGameTest, ResettingOrdersTouchesOnlyThePlayersOwnObjects) {
    CWorldDescServer& server = NewGame();
    CUnit* mine = FirstOf<CUnit>(server, 1);
    CUnit* theirs = FirstOf<CUnit>(server, 2);
    CCity* myCity = FirstOf<CCity>(server, 1);
    CCity* theirCity = FirstOf<CCity>(server, 2);
    ASSERT_TRUE(mine && theirs && myCity && theirCity);
    for (CUnit* unit : {mine, theirs}) {
        auto* order = new CUnitOrder;
        order->AttachToWorld(&server);
        order->SetPoiMobile(unit->GetId());
        order->SetType(enumType_MoveTo);
        ASSERT_TRUE(unit->AddOrder(order));
        unit->SetFieldOrder(5, L"Custom");
    }
    myCity->AddBuildOrder(L"Infantry");
    theirCity->AddBuildOrder(L"Infantry");
    const int theirQueue = theirCity->GetBuildQueueCount();
    ASSERT_GT(myCity->GetBuildQueueCount(), 0);

    ai.ResetOrders(1);
    EXPECT_EQ(mine->GetOrderCount(), 0);
    EXPECT_EQ(mine->GetFieldOrder(), mine->GetTemplate()->m_bCombatUnit ? 2 : 0);
    EXPECT_TRUE(mine->GetCustomFieldOrder().IsEmpty());
    EXPECT_EQ(myCity->GetBuildQueueCount(), 0);
    EXPECT_EQ(theirs->GetOrderCount(), 1);
    EXPECT_EQ(theirs->GetFieldOrder(), 5);
    EXPECT_EQ(theirCity->GetBuildQueueCount(), theirQueue);
}

TEST_F(ServerAIGameTest, ResettingATransportsOrdersFreesItsMeetingPointsSafely) {
    CWorldDescServer& server = NewGame();
    CUnit* ship = nullptr;
    for (IWorldPoi* poi : server.GetAllObjects())
        if (auto* unit = dynamic_cast<CUnit*>(poi); unit && unit->GetOwner() == 1 && unit->GetTemplate() &&
                                                    unit->GetTemplate()->CanCarryLandUnits())
            ship = unit;
    ASSERT_NE(ship, nullptr) << "a harbour city starts with a transport";
    float x = 0.0f, y = 0.0f;
    ship->GetPosition(x, y);
    // A pickup and a drop-off: each order makes a meeting point, an object
    // of the world that clearing the order frees.
    std::vector<int> points;
    for (int i = 0; i < 2; ++i) {
        auto* order = new CUnitOrder;
        order->AttachToWorld(&server);
        order->SetPoiMobile(ship->GetId());
        order->SetTypeMoveTo(x + 8.0f * i, y);
        ASSERT_TRUE(ship->AddOrder(order));
        CPoiPD* point = order->CreatePoiPD(0);
        ASSERT_NE(point, nullptr);
        points.push_back(point->GetId());
    }
    ai.ResetOrders(1);
    EXPECT_EQ(ship->GetOrderCount(), 0);
    for (int id : points) {
        const IWorldPoi* left = server.GetPoi(id);
        EXPECT_TRUE(left == nullptr || left->IsRemoved()) << id;
    }
}

TEST(GamePacing, PausesAreCountedOrSkippedAndWaitsEndOnAChange) {
    CGamePacing pacing;
    pacing.Pause(3, CGamePacing::kServer);
    pacing.Pause(2, CGamePacing::kComputerPlayers);
    EXPECT_GE(pacing.GetPausedSeconds(CGamePacing::kServer), 0.003);
    EXPECT_GE(pacing.GetTotalPausedSeconds(), 0.005);

    CGamePacing quick;
    quick.SetNoSleeps(true);
    quick.Pause(1000, CGamePacing::kComputerPlayers);
    quick.Sleep(1000);  // the server's pauses go the same way
    EXPECT_EQ(quick.GetTotalPausedSeconds(), 0.0);

    // A poll without sleeps ends as soon as another thread changes a flag.
    quick.Wait(1);  // takes up any earlier change
    const auto start = std::chrono::steady_clock::now();
    std::thread changer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        quick.Notify();
    });
    quick.Poll(20000);
    changer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // A change made while the thread was busy ends its next wait at once.
    quick.Notify();
    const auto again = std::chrono::steady_clock::now();
    quick.Wait(20000);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(10));

    // With sleeps too: a poll ends on the change it waits for, not its period.
    pacing.Wait(1);
    pacing.Notify();
    const auto paced = std::chrono::steady_clock::now();
    pacing.Wait(20000);
    EXPECT_LT(std::chrono::steady_clock::now() - paced, std::chrono::seconds(10));
}

// The pauses give way to a screen: one that has just drawn a frame is not
// kept waiting for a long pause (without a screen, above, a pause keeps its length).
TEST(GamePacing, APauseDoesNotOutlastAScreenThatDrawsOnTime) {
    CGamePacing pacing;
    // A screen whose last frame is this moment's.
    pacing.SetFrameSource([]() -> uint64_t { return 1; }, [] { return CGamePacing().Now(); });
    const auto start = std::chrono::steady_clock::now();
    pacing.Pause(20000, CGamePacing::kComputerPlayers);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A pause gives way to a screen drawing at its full rate until its late
// frame comes (woken by that frame, not by the end of its length); a screen
// at its idle rate is not waited for at all.
TEST(GamePacing, APauseWaitsOnlyForALateFrameOfAScreenAtFullRate) {
    using namespace std::chrono;
    auto drawTwo = [](milliseconds apart) {
        qel::NoteFramePresented();
        std::this_thread::sleep_for(apart);
        qel::NoteFramePresented();
        std::this_thread::sleep_for(milliseconds(30));  // the next frame is due now
    };
    CGamePacing pacing;
    drawTwo(milliseconds(25));
    const uint64_t before = qel::FramesPresented();
    auto start = steady_clock::now();
    std::thread screen([] {
        std::this_thread::sleep_for(milliseconds(20));
        qel::NoteFramePresented();
    });
    pacing.Pause(20000, CGamePacing::kComputerPlayers);
    const uint64_t framesDuringPause = qel::FramesPresented() - before;
    screen.join();
    EXPECT_LT(steady_clock::now() - start, seconds(10));
    EXPECT_EQ(framesDuringPause, 1u);  // it ended on the frame

    drawTwo(milliseconds(150));
    start = steady_clock::now();
    pacing.Pause(20000, CGamePacing::kComputerPlayers);
    EXPECT_LT(steady_clock::now() - start, seconds(10));
}

}  // namespace
