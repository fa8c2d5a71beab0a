// A computer player's brain: the order of the planning pass, the geo table
// and its classification, and the multi-region plans.
#include <gtest/gtest.h>

#include <cmath>

#include "AIPlayerFakes.h"
#include "ai/AIBrain.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "world/Geo.h"

namespace {

using namespace qel::test;

// Stands in for the transport queries. It logs the request for unit types and returns none, so the
// reach step leaves its mark in the call log while the brain's reach maps stay empty.
struct RecordingTransports : IAITransportSources {
    explicit RecordingTransports(CallLog& l) : log(l) {}
    std::vector<const CUnitTemplate*> GetBuildableOrFieldedUnitTypes() const override {
        log.Add("CalculateTransportReach");
        return {};
    }
    std::vector<CAIPathwayTable> GetUnitTables(const CUnitTemplate*) const override { return {}; }
    std::vector<CityTable> GetCityTables(const CUnitTemplate*) const override { return {}; }
    CallLog& log;
};

// Who holds objects in a geo.
struct Holders {
    // The order must match the owner classes that index m_Counts, because Fill copies these by
    // position. The cases below rely on it too: {1, 0, 0, 0, 1} is one unowned and one neutral
    // object.
    int unowned = 0, own = 0, team = 0, allies = 0, neutral = 0, enemies = 0;
};

// Drives player 1 of a faked three-player game. A test adds geos and their holders, runs Classify
// and reads the results through Geo or the brain's tables. The geography fake is the shared store:
// AddGeo and Fill write to it and the brain reads from it.
class AIBrainTest : public ::testing::Test {
protected:
    AIBrainTest() : game(3), manager(game) {
        // Runs while Player() builds the CAIPlayer, and that is where geo gets its value. The
        // brain's members own the fake and geo only borrows it, so the pointer must not be used
        // once the player is gone.
        game.makeMembers = [this](int) {
            CAIBrainMembers m;
            auto geography = std::make_unique<FakeGeography>();
            geo = geography.get();
            m.m_pGeography = std::move(geography);
            // The flag is read while the members are made, so a test has to set it before its
            // first call to Player() or AddGeo. When it is off, the brain gets a geography and no
            // other helpers.
            if (recordAll) {
                geo->log = &game.log;
                m.m_pObjects = std::make_unique<RecordingObjects>(game.log);
                m.m_pThoughts = std::make_unique<RecordingThoughts>(game.log);
                m.m_pProjects = std::make_unique<RecordingProjects>(game.log);
                m.m_pBuildPlanner = std::make_unique<RecordingBuildPlanner>(game.log);
                m.m_pBorderWatch = std::make_unique<RecordingBorderWatch>(game.log);
                m.m_pMarket = std::make_unique<RecordingMarket>(game.log);
                m.m_pTransports = std::make_unique<RecordingTransports>(game.log);
            }
            return m;
        };
    }
    CAIPlayer& Player() {
        if (!player) player = std::make_unique<CAIPlayer>(game, manager, 1, 2);
        return *player;
    }
    // A geo whose one multi-region (same index as the geo id) brings these
    // holders, city production and nearest own distance.
    template <typename G, typename... Args>
    G& AddGeo(int id, Args... args) {
        // geo is null until the player exists, so the player is made before anything is added.
        Player();
        auto g = std::make_unique<G>(nullptr, id, args...);
        G& ref = *g;
        geo->geos.push_back(g.get());
        owned.push_back(std::move(g));
        // Geos may be added in any order. Missing slots are created as 0 and those already there
        // are kept, so adding id 3 first gives {0, 0, 0, 3}.
        if (static_cast<int>(geo->regionGeo.size()) <= id) geo->regionGeo.resize(static_cast<size_t>(id) + 1, 0);
        geo->regionGeo[id] = id;
        return ref;
    }
    void Fill(int id, Holders h, float production, float nearest, int unownedSites = 0) {
        // The figures are kept by geo id as a function that runs later on the brain's own CAIGeo,
        // so Fill has to come before Classify. The capture is by value because the arguments are
        // gone by then.
        geo->fill[id] = [=](CAIGeo& g) {
            int counts[] = {h.unowned, h.own, h.team, h.allies, h.neutral, h.enemies};
            // A new owner class needs a new entry in Holders and in counts, or this loop reads
            // past the end of the array.
            for (int c = 0; c < CAIGeo::kOwnerClasses; ++c) g.m_Counts[c] += counts[c];
            g.m_iObjectCount += h.unowned + h.own + h.team + h.allies + h.neutral + h.enemies;
            g.m_Total.m_fCityProduction += production;
            g.m_fNearestOwnDistance = nearest;
            // Slot 0 is for unowned objects and slots 1 to 3 are for the three players. The tally
            // is set apart from h.unowned, so a geo can hold an unowned object and still report no
            // unowned site.
            g.m_PlayerTallies.resize(4);
            g.m_PlayerTallies[0].m_iCount += unownedSites;
        };
    }
    // Runs three steps of the pass without the rest of it. Their order matters: the records come
    // first, then their situations and plans, then the multi-region plans that follow from the geo
    // plans. A test may call it again after adding geos or changing relations.
    void Classify() {
        CAIBrain& b = Player().GetBrain();
        b.CreateAIGeos();
        b.ClassifyGeoTable();
        b.CreateMultiRegionPlans();
    }
    const CAIGeo& Geo(int id) { return *Player().GetBrain().GetGeo(id); }

    // Members are destroyed in reverse order, so the player goes first, while the geos, the
    // manager and the game it was built on still exist. Keep it declared last.
    FakeAIGame game;
    CAIPlayerManager manager;
    FakeGeography* geo = nullptr;
    bool recordAll = false;
    std::vector<std::unique_ptr<CGeo>> owned;
    std::unique_ptr<CAIPlayer> player;
};

TEST_F(AIBrainTest, PassRunsItsStepsInOrder) {
    recordAll = true;
    CAIPlayer& p = Player();
    manager.SetHold(false);
    manager.RunOnce();  // the thread's first sweep clears its idle flag
    game.log.Clear();
    p.Process();
    const std::vector<std::string> clear = {"Reset", "ClearBuildNeeds", "ClearCachedMaps"};
    std::vector<std::string> expected = clear;
    for (const char* step :
         {"RebuildCommonData", "ResetOrders 1", "CollectUnitTypes", "CollectForeignUnitTypes", "CreateAIObjects",
          "CollectMyObjects", "ClassifyForeignUnits", "SendBorderNotes", "CalculateResourceWeights",
          "CalculateEconomicPressure", "ResetBuildNeeds", "ClearWarzones", "CreateWarzones", "CreateDesires",
          "CalculateTransportReach", "CreateTacticalProjects", "AllocateTacticalProjects", "IssueTacticalOrders",
          "PlanProduction",
          "BalanceStockpiles", "Ready 1"})
        expected.push_back(step);
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), clear.begin(), clear.end());  // after planning, at submit
    // The whole list is compared, so a step that is missing, repeated or swapped fails the test. A
    // new step in the pass has to be added to the expected list at its place.
    EXPECT_EQ(game.log.Calls(), expected);
    EXPECT_TRUE(p.GetBrain().GetTransportReachMaps().empty());  // no transports

    // The once-per-turn steps do not run again until the next pass marks them due.
    game.log.Clear();
    p.GetBrain().PreProcess();
    p.GetBrain().Process();
    EXPECT_TRUE(game.log.Calls().empty());
}

TEST_F(AIBrainTest, GeoTableHasAnEntryPerIdAndRanksLandByScore) {
    // The odd ids are land and the even ones water, which gives 20 of each. Geos 1 and 3 produce
    // 50 each, while geo 5 produces 150 and geo 39 produces 490.
    for (int id = 1; id <= 40; ++id) {
        if (id % 2) {
            AddGeo<CGeoLand>(id, 1, 1);
            // Geos 1 and 3 tie; higher ids score higher.
            Fill(id, {1}, id <= 3 ? 50.0f : static_cast<float>(100 + id * 10), 500.0f);
        } else {
            AddGeo<CGeoWater>(id);
        }
    }
    Classify();
    const auto& table = Player().GetBrain().GetGeoTable();
    ASSERT_EQ(table.size(), 41u);
    EXPECT_EQ(table[0], nullptr);
    const auto& sorted = Player().GetBrain().GetSortedGeos();
    ASSERT_EQ(sorted.size(), 20u);
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(sorted[i]->GetKind(), enumGeoLand);
        EXPECT_EQ(sorted[i]->m_iRank, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(sorted[0]->GetId(), 39);
    EXPECT_EQ(sorted[18]->GetId(), 1);  // the tie keeps the order of insertion
    EXPECT_EQ(sorted[19]->GetId(), 3);
    // Score: square root of the weighted assets (city production weighs 2).
    EXPECT_FLOAT_EQ(Geo(39).m_fScore, std::sqrt(2.0f * 490.0f));
}

TEST_F(AIBrainTest, SituationsAndPlansFollowWhoHoldsTheGeo) {
    // Case i becomes geo i + 1. Situation 8, a geo with nothing but unowned objects, is left to
    // the next test because its plan depends on how the geos compare. An enemy holder gives plan
    // 16 in all three of its cases, even beside the player's own object.
    struct Case {
        Holders h;
        float nearest;
        int situation, plan;
    } cases[] = {
        {{}, 500, 7, 3},
        {{0, 1}, 500, 9, 12},
        {{1, 1}, 500, 10, 15},
        {{0, 0, 1}, 500, 11, 13},        // teammates only: kept close
        {{0, 0, 0, 1}, 5000, 11, 11},    // far and without strength
        {{1, 0, 1}, 500, 12, 13},
        {{0, 1, 1}, 500, 13, 13},
        {{1, 1, 1}, 500, 14, 13},
        {{0, 0, 0, 0, 1}, 500, 15, 9},
        {{1, 0, 0, 0, 1}, 500, 16, 9},
        {{0, 0, 0, 0, 0, 1}, 500, 17, 16},
        {{1, 0, 0, 0, 0, 1}, 500, 18, 16},
        {{0, 1, 0, 0, 0, 1}, 500, 19, 16},
    };
    int id = 0;
    for (const Case& c : cases) {
        AddGeo<CGeoLand>(++id, 1, 1);
        Fill(id, c.h, 10.0f, c.nearest);
    }
    // The 13 cases took ids 1 to 13, so the geos from here on are 14 to 19. They must be added in
    // the same order as the rows of the water table below.
    CGeoWater& lake = AddGeo<CGeoWater>(++id);
    lake.m_iCellCount = 39;
    lake.m_Neighbours.push_back(1);
    CGeoWater& ocean = AddGeo<CGeoWater>(++id);
    ocean.m_iCellCount = 15001;
    AddGeo<CGeoWater>(++id).m_iCellCount = 500;
    Fill(id, {1}, 0.0f, 500.0f);
    AddGeo<CGeoWater>(++id).m_iCellCount = 500;
    AddGeo<CGeoImpassible>(++id);
    AddGeo<CGeoRoad>(++id);
    Classify();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(Geo(i + 1).m_iSituation, cases[i].situation) << "case " << i;
        EXPECT_EQ(Geo(i + 1).m_iPlan, cases[i].plan) << "case " << i;
    }
    const int first = static_cast<int>(std::size(cases));
    // Each row is {situation, plan}: the lake, the ocean, the sea with an unowned object, the
    // empty sea, the impassible geo and the road. The road ends up in situation 7 with plan 3,
    // just like empty land.
    const int water[][2] = {{5, 3}, {6, 7}, {3, 4}, {4, 4}, {1, 3}, {7, 3}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Geo(first + 1 + i).m_iSituation, water[i][0]) << "geo " << first + 1 + i;
        EXPECT_EQ(Geo(first + 1 + i).m_iPlan, water[i][1]) << "geo " << first + 1 + i;
    }
}

// The geos differ only in production, 10 to 70, so the five richest, ids 3 to 7, get plan 14. Ids
// 1 and 2 are left with plan 9, and their multi-regions get kind 2 instead of taking over the
// geo's number.
TEST_F(AIBrainTest, SevenUnclaimedGeosFiveAreTakenTwoWait) {
    for (int id = 1; id <= 7; ++id) {
        AddGeo<CGeoLand>(id, 1, 1);
        Fill(id, {1}, static_cast<float>(id * 10), 600.0f);
    }
    Classify();
    for (int id = 1; id <= 7; ++id) {
        EXPECT_EQ(Geo(id).m_iSituation, 8);
        EXPECT_EQ(Geo(id).m_iPlan, id >= 3 ? 14 : 9) << id;
        EXPECT_EQ(Player().GetBrain().GetMultiRegionPlans()[id]->m_iPlanKind, id >= 3 ? 14 : 2) << id;
    }
    // Unowned sites beside neutral nations: the three best are taken.
    for (int id = 8; id <= 11; ++id) {
        AddGeo<CGeoLand>(id, 1, 1);
        // The last argument tallies one unowned site. In the situations test the same holders
        // without such a site keep plan 9. Here productions run from 80 to 110, so geo 8 is the
        // one left out.
        Fill(id, {1, 0, 0, 0, 1}, static_cast<float>(id * 10), 600.0f, 1);
    }
    Classify();
    for (int id = 8; id <= 11; ++id) EXPECT_EQ(Geo(id).m_iPlan, id >= 9 ? 14 : 9) << id;
}

TEST_F(AIBrainTest, MultiRegionPlansWeighForeignReachAndOwnDistance) {
    AddGeo<CGeoWater>(1).m_iCellCount = 20000;  // open sea: plan 7
    // Replaces the mapping AddGeo made: multi-regions 1 to 3 now all lie in geo 1, so differences
    // between their plans cannot come from the geo. Slot 0 stays unused.
    geo->regionGeo = {0, 1, 1, 1};
    const float distances[] = {200.0f, 500.0f, 900.0f};
    for (int i = 1; i <= 3; ++i) {
        CAIReach own;
        own.m_fDistance = distances[i - 1];
        own.m_fSecondDistance = distances[i - 1] + 1.0f;
        geo->reach[{1, i}] = own;
    }
    game.planner.SetBoth(1, 2, kRelationWar);
    game.planner.SetBoth(1, 3, kRelationTeam);
    CAIReach enemy, team;
    enemy.m_fDistanceWeight = 0.5f;
    enemy.m_fAirCover = 0.25f;
    team.m_fDistanceWeight = 1.0f;
    // The key is {player, multi-region}. Both foreign reaches touch region 1 alone.
    geo->reach[{2, 1}] = enemy;
    geo->reach[{3, 1}] = team;
    Classify();
    ASSERT_EQ(Geo(1).m_iPlan, 7);
    const auto& plans = Player().GetBrain().GetMultiRegionPlans();
    ASSERT_EQ(plans.size(), 4u);
    EXPECT_EQ(plans[0], nullptr);
    // Regions of a single plan 7 geo get different kinds: 6 at an own distance of 200, 7 at 500
    // and 2 at 900.
    const int kinds[] = {6, 7, 2};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(plans[i]->m_iPlanKind, kinds[i - 1]) << i;
        EXPECT_EQ(plans[i]->m_fOwnDistance, distances[i - 1]);
    }
    EXPECT_FLOAT_EQ(plans[1]->m_fForeignPresence, 0.5f);  // the teammate does not count
    EXPECT_FLOAT_EQ(plans[1]->m_fForeignStrength, 0.25f);

    game.planner.SetBoth(1, 3, kRelationNeutral);
    Classify();
    // The former teammate now counts as a neutral: its distance weight of 1.0 enters at 0.7, on
    // top of the 0.5 of the player at war.
    EXPECT_FLOAT_EQ(Player().GetBrain().GetMultiRegionPlans()[1]->m_fForeignPresence, 0.5f + 0.7f);
}

TEST_F(AIBrainTest, FreeingTheTurnKeepsThePlanTableSize) {
    AddGeo<CGeoLand>(1, 1, 1);
    Classify();
    CAIBrain& b = Player().GetBrain();
    // A map object reduced to its id, enough for the lookup by id without a world object behind
    // it.
    struct Site : CAIObject {
        explicit Site(int id) : m_id(id) {}
        int GetObjectId() const override { return m_id; }
        bool IsPoiObject() const override { return true; }
        int m_id;
    };
    for (int i = 1; i <= 120; ++i) b.AddAIObject(std::make_unique<Site>(i));
    b.AddAIObject(std::make_unique<CAIObject>());
    CAIObject* first77 = b.FindAIObject(77);
    ASSERT_NE(first77, nullptr);
    EXPECT_EQ(first77->GetObjectId(), 77);
    // The duplicate is still stored and has to be freed with the others. It makes 120 sites, one
    // plain object and this one, 122 in all.
    b.AddAIObject(std::make_unique<Site>(77));
    EXPECT_EQ(b.FindAIObject(77), first77);  // the first of an id wins
    EXPECT_EQ(b.FindAIObject(121), nullptr);
    EXPECT_EQ(b.FindAIObject(0), nullptr);  // plan pieces are not map objects
    const long paused = game.pausedMs;
    b.FreeTurnObjects();
    EXPECT_EQ(game.pausedMs - paused, 2);  // 1 ms after every 50 deletions (122 objects)
    EXPECT_TRUE(b.GetAIObjects().empty());
    EXPECT_EQ(b.FindAIObject(77), nullptr);
    // One slot for the unused index 0 and one for multi-region 1. The plan itself is gone, so a
    // reader of the table between turns has to expect null entries.
    ASSERT_EQ(b.GetMultiRegionPlans().size(), 2u);
    EXPECT_EQ(b.GetMultiRegionPlans()[1], nullptr);
}

}  // namespace
