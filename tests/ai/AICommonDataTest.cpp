// The shared AI data rebuilt through the computer players' turn cycle on a
// server world drawn in code.
#include <gtest/gtest.h>

#include "AIGeoTestKit.h"
#include "AIPlayerFakes.h"
#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "ai/StrategicAIPlanner.h"
#include "core/ParallelFor.h"
#include "objects/MovePath.h"
#include "server/ServerHost.h"

using namespace qel::test;

namespace {

// The fake game with the real shared data and each brain's geography.
class GeoGame : public FakeAIGame {
public:
    // The world is held by address inside common, so it has to outlive the game.
    GeoGame(CWorldDescServer& world, int players) : FakeAIGame(players), common(&world) {}
    void RebuildCommonDataIfNeeded() override {
        log.Add("RebuildCommonData");
        // Waits requested during the rebuild go through the fake's Pause, where the test can read
        // their sum from pausedMs.
        common.RebuildDataIfNeeded([this](int ms) { Pause(ms); });
    }
    void InvalidateCommonData() override { common.Invalidate(); }
    const IAICommonData& GetCommonData() override { return common; }
    CAIBrainMembers CreateBrainMembers(int player) override {
        // Only the geography is real and the other helpers stay unset, so a pass here exercises
        // the shared data and the geo records without desires, projects or production.
        CAIBrainMembers m;
        m.m_pGeography = std::make_unique<CAIGeography>(common, player);
        return m;
    }
    CAICommonData common;
};

// Draws 24 rows of 60 cells, '#' for land and '.' for sea. The shores fill columns 3 to 23 and 36
// to 56, which leaves a strait 12 cells wide and a rim of sea 3 cells wide around the map.
std::vector<std::string> TwoShores() {
    std::vector<std::string> rows(24, std::string(60, '.'));
    for (int y = 3; y < 21; ++y) {
        for (int x = 3; x < 24; ++x) rows[y][x] = '#';
        for (int x = 36; x < 57; ++x) rows[y][x] = '#';
    }
    return rows;
}

}  // namespace

// Follows two players through two turns. Both plan in each turn, yet the shared data is rebuilt
// once a turn, and the regions, counted by m_iGenerations, are generated in the first turn alone.
TEST(AICommonData, RebuiltOncePerTurnByTheFirstPlannerWithRegionsOnlyTheFirstTime) {
    GeoWorld g(TwoShores(), false, {enumNoviceAI, enumNoviceAI});
    g.AddAtCell(enumPoiCity, 1, 10, 10);
    g.AddAtCell(enumPoiUnit, 1, 14, 12);
    g.AddAtCell(enumPoiCity, 2, 45, 10);
    GeoGame game(g.World(), 2);
    IServerHost host;
    CAIPlayerManager manager(game, &host);
    // Constructing the shared data is enough to make it the global one, but it is not ready until
    // the first planning pass has rebuilt it.
    EXPECT_EQ(CAICommonData::GetGlobal(), &game.common);
    EXPECT_FALSE(game.common.IsReady());
    manager.AddAIPlayer(std::make_unique<CAIPlayer>(game, manager, 1, 2));
    manager.AddAIPlayer(std::make_unique<CAIPlayer>(game, manager, 2, 2));
    manager.SetHold(false);
    ASSERT_TRUE(manager.RunOnce());
    EXPECT_EQ(game.common.m_iRebuilds, 1);
    EXPECT_EQ(game.common.m_iGenerations, 1);
    EXPECT_TRUE(game.common.IsReady());
    EXPECT_GE(game.pausedMs.load(), 1000);
    // The rebuild also hands its regions to the path code, so both work on the same region map.
    EXPECT_EQ(GetPathRegionMap(), &game.common.GetAIRegionManager());

    // What the players read of it: pathways, summaries, the brain's geos.
    const CMultiRegionNationwidePathways* own = game.common.GetNationalData(1);
    ASSERT_NE(own, nullptr);
    // Positions are cell centres at 4 units a cell: cell 10 lies at 10 x 4 + 2 = 42 and cell 45 at
    // 45 x 4 + 2 = 182. These are the columns of the two cities.
    CMultiRegion* home = game.common.GetMultiRegionManager().GetMultiRegionAt(42.0f, 42.0f);
    CMultiRegion* across = game.common.GetMultiRegionManager().GetMultiRegionAt(182.0f, 42.0f);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(across, nullptr);
    EXPECT_FLOAT_EQ(own->GetSet(2).GetDistance(home->m_iIndex), 0.0f);
    // A distance below 1000000 means that a way over the strait was found.
    EXPECT_LT(own->GetSet(2).GetDistance(across->m_iIndex), 1000000.0f);
    EXPECT_EQ(own->GetSet(4).GetItem(across->m_iIndex), nullptr);  // by sea, no landing on the far shore
    ASSERT_NE(game.common.GetNationalSummary(2), nullptr);
    // One entry for each of the two players, plus the unused slot 0.
    EXPECT_EQ(game.common.GetNationalSummary(2)->m_Accessibility.size(), 3u);
    EXPECT_GT(manager.GetAIPlayer(1)->GetPlanner().GetAccessibility(1, 2), 0.0f);
    EXPECT_GT(home->GetOwnershipValue(1), 0.0f);
    const CAIRegion* cityRegion = game.common.GetAIRegionManager().GetAIRegionAt(42.0f, 42.0f);
    EXPECT_EQ(cityRegion->m_iOwnerPlayer, 1);
    EXPECT_EQ(cityRegion->CountObjectsOf(1), 2);  // the city and the unit beside it
    EXPECT_EQ(game.common.GetAIRegionManager().GetAIRegionAt(182.0f, 42.0f)->m_iOwnerPlayer, 2);

    // The brain's geo records: its own shore near, the other shore hostile (neutral) and farther.
    CAIBrain& brain = manager.GetAIPlayer(1)->GetBrain();
    const CAIGeo* shore = brain.GetGeo(cityRegion->m_iGeoId);
    const CAIGeo* far = brain.GetGeo(game.common.GetAIRegionManager().GetAIRegionAt(182.0f, 42.0f)->m_iGeoId);
    ASSERT_NE(shore, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(shore->Count(CAIGeo::kOwn), 2);
    // No relation was set between the two players, so the other city counts as neutral and not as
    // an enemy.
    EXPECT_EQ(far->Count(CAIGeo::kNeutral), 1);
    EXPECT_FLOAT_EQ(shore->m_fNearestOwnDistance, 0.0f);
    EXPECT_FLOAT_EQ(far->m_fHostileDistance, 0.0f);
    EXPECT_GT(far->m_fNearestOwnDistance, 0.0f);
    EXPECT_FLOAT_EQ(shore->GetDistanceScore(), shore->ComputeDistanceScore());

    // The next turn: stale again, rebuilt once more, the regions kept.
    game.common.Invalidate();
    EXPECT_FALSE(game.common.IsReady());
    game.turn = 2;
    // Both players must be told that the new turn's update has arrived before the sweep, or they
    // would have nothing new to plan.
    manager.GetAIPlayer(1)->Incoming_ServerToPlayerUpdateWasProcessed();
    manager.GetAIPlayer(2)->Incoming_ServerToPlayerUpdateWasProcessed();
    manager.RunOnce();
    EXPECT_EQ(game.Submitted(1), 2);
    EXPECT_EQ(game.common.m_iRebuilds, 2);
    EXPECT_EQ(game.common.m_iGenerations, 1);
}

// With no computer player in the game the rebuild skips the work but still marks the data fresh.
// Ready therefore does not mean filled: there are no regions, and the national data of a player is
// null.
TEST(AICommonData, WithoutComputerPlayersARebuildOnlyClearsTheStaleFlag) {
    GeoWorld g(TwoShores(), false, {enumLocalPlayer, enumRemotePlayer});
    {
        // The object constructed last becomes the global one. The inner block destroys both before
        // the final check, and the global pointer must not be left pointing at either of them.
        CAICommonData second(&g.World());
        CAICommonData data(&g.World());
        EXPECT_EQ(CAICommonData::GetGlobal(), &data);
        data.RebuildData();
        EXPECT_FALSE(data.IsRebuildNeeded());
        EXPECT_TRUE(data.IsReady());
        EXPECT_FALSE(data.GetAIRegionManager().HasRegions());
        EXPECT_EQ(data.m_iRebuilds, 0);
        EXPECT_EQ(data.GetNationalData(1), nullptr);
    }
    EXPECT_EQ(CAICommonData::GetGlobal(), nullptr);
}

// A reach map is searched from no player's view over the shared data alone:
// one map serves every brain until the next rebuild, and equals the same
// search made afresh after others have run on the regions.
TEST(AICommonData, OneReachMapServesEveryBrainUntilTheNextRebuild) {
    GeoWorld g(TwoShores(), false, {enumNoviceAI, enumNoviceAI});
    g.AddAtCell(enumPoiCity, 1, 10, 10);
    g.AddAtCell(enumPoiUnit, 1, 14, 12);
    g.AddAtCell(enumPoiCity, 2, 45, 10);
    CAICommonData data(&g.World());
    data.RebuildData();
    CAIRegionManager& regions = data.GetAIRegionManager();
    ASSERT_TRUE(regions.HasRegions());
    const int home = regions.GetAIRegionAt(42.0f, 42.0f)->m_iIndex;
    const int across = regions.GetAIRegionAt(182.0f, 42.0f)->m_iIndex;
    CAIGeography one(data, 1), two(data, 2);
    // A reference to the live counter, so later reads see new searches. The copies in before and
    // rebuilt are what the differences are taken from.
    auto& searches = CRegionPathwaySearch::Counters().m_iSearches;
    const long long before = searches;
    const CRegionPathwaySet* map = one.GetCachedMaps().GetCachedMap(home, nullptr);
    ASSERT_NE(map, nullptr);
    // Clearing one brain's maps must leave the shared ones alone. The other brain then gets the
    // very same pointer, and the counter shows a single search for both.
    one.ClearCachedMaps();  // the end of a brain's pass
    EXPECT_EQ(two.GetCachedMaps().GetCachedMap(home, nullptr), map);
    EXPECT_EQ(searches - before, 1);

    CAICachedMaps own(&regions);
    // A cache of its own forces new searches. The one from the far shore runs first so that
    // anything it leaves behind on the shared regions would show up in the search from home.
    own.GetCachedMap(across, nullptr);
    const CRegionPathwaySet* fresh = own.GetCachedMap(home, nullptr);
    ASSERT_EQ(fresh->GetItemCount(), map->GetItemCount());
    int reached = 0;
    for (int i = 0; i < map->GetItemCount(); ++i) {
        const CRegionPathwayItem* a = map->GetItem(i);
        const CRegionPathwayItem* b = fresh->GetItem(i);
        // Regions without a way have no item, and both maps must agree on which those are. The
        // values below are compared exactly, since the same search has to repeat without any
        // rounding difference.
        ASSERT_EQ(a == nullptr, b == nullptr) << i;
        if (!a) continue;
        ++reached;
        EXPECT_EQ(a->m_fCost, b->m_fCost) << i;
        EXPECT_EQ(a->m_fDistance, b->m_fDistance) << i;
        EXPECT_EQ(a->m_fTime, b->m_fTime) << i;
        EXPECT_EQ(a->m_iPredecessor, b->m_iPredecessor) << i;
    }
    // Guards against an empty comparison: with no items, or just the start region, the loop above
    // would prove nothing.
    EXPECT_GT(reached, 1);

    data.Invalidate();
    data.RebuildData();
    const long long rebuilt = searches;
    // The index in home is still good because a later rebuild keeps the regions. The pointers in
    // map and a come from before the rebuild and must not be read any more.
    two.GetCachedMaps().GetCachedMap(home, nullptr);
    EXPECT_EQ(searches - rebuilt, 1) << "a rebuild empties the shared maps";
}

// Each player's nationwide pathways are searched on a worker thread of its
// own: every set and record must come out as on one thread.
TEST(AICommonData, NationwidePathwaysAreTheSameOnOneAndFourThreads) {
    GeoWorld g(TwoShores(), false, {enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI});
    g.AddAtCell(enumPoiCity, 1, 10, 10);
    g.AddAtCell(enumPoiUnit, 1, 14, 12);
    g.AddAtCell(enumPoiCity, 2, 45, 10);
    g.AddAtCell(enumPoiUnit, 2, 30, 12);  // at sea between the shores
    g.AddAtCell(enumPoiCity, 3, 18, 18);
    g.AddAtCell(enumPoiCity, 4, 50, 18);
    g.AddAtCell(enumPoiUnit, 4, 20, 16);  // on the first player's shore
    // Puts the thread count back to 0 however the test ends, even when an exception leaves it
    // early, so the tests that run afterwards do not inherit four threads.
    struct ThreadCountReset {
        ~ThreadCountReset() { qel::SetParallelThreadCount(0); }
    } reset;
    // Every item of every set and every record, as numbers.
    auto pathways = [&](int threads) {
        qel::SetParallelThreadCount(threads);
        // New shared data for each run, so the second run cannot pass by reading results left over
        // from the first.
        CAICommonData data(&g.World());
        data.RebuildData();
        std::vector<double> out;
        for (int p = 1; p <= 4; ++p) {
            const CMultiRegionNationwidePathways* n = data.GetNationalData(p);
            // EXPECT with a continue replaces ASSERT here, because a gtest ASSERT returns without
            // a value and cannot be used in a lambda that returns one.
            EXPECT_NE(n, nullptr) << p;
            if (!n) continue;
            for (int s = 0; s < CMultiRegionNationwidePathways::kSets; ++s) {
                const CRegionPathwaySet& set = n->GetSet(s);
                // The item count, and the index written with each item, keep the flat list
                // unambiguous: an item missing from one run changes the numbers instead of going
                // unnoticed.
                out.push_back(set.GetItemCount());
                for (int i = 0; i < set.GetItemCount(); ++i)
                    if (const CRegionPathwayItem* item = set.GetItem(i))
                        out.insert(out.end(), {double(i), item->m_fCost, item->m_fDistance, item->m_fTime,
                                               item->m_fTerm3, item->m_fTerm4, item->m_fTerm5,
                                               double(item->m_iTransitions), double(item->m_iPredecessor)});
            }
            // Records are counted from 1, as the multi-regions are.
            for (int i = 1; i < n->GetRecordCount(); ++i) {
                const CMultiRegionReach* r = n->GetReach(i);
                out.insert(out.end(), {r->m_fDistanceWeight, r->m_fNavalReachWeight, r->m_fAirCover});
            }
        }
        return out;
    };
    const std::vector<double> one = pathways(1);
    EXPECT_GT(one.size(), 100u);
    // The comparison is exact, with no tolerance. Widening a float or an int to double loses
    // nothing, so a difference here means that the number of threads changed a result.
    EXPECT_EQ(pathways(4), one);
}
