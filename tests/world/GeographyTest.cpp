// Geography, regions and the terrain queries of a painted world.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "world/Geo.h"
#include "world/RoadChunk.h"
#include "world/SemiGeoMap.h"
#include "world/WorldTestKit.h"

using qel::test::TestPoi;
using qel::test::TestWorld;

TEST(Geography, PlainsAndCityCellsFormOneLandGeoAndWaterSeparates) {
    TestWorld t;
    // Both corners are included, so this paints 5 by 5 cells, 25 in all.
    t.Paint(10, 10, 14, 14);
    t.Paint(20, 10, 22, 12);  // an island across the water
    t.AddCity(15, 12, 0);     // a city cell touching the first land
    t.Paint(15, 12, 15, 12);
    t.Refresh();
    EXPECT_EQ(t.GeoAt(10, 10), t.GeoAt(15, 12));
    EXPECT_NE(t.GeoAt(10, 10), t.GeoAt(20, 10));
    EXPECT_NE(t.GeoAt(10, 10), t.GeoAt(17, 12));
    CGeoLand* land = t.world->GetGeoLand(t.GeoAt(10, 10));
    ASSERT_NE(land, nullptr);
    // The 25 painted cells plus the city cell at (15, 12). The island is not counted.
    EXPECT_EQ(land->m_iCellCount, 26);
    // Column 15 is occupied through the city cell alone, so its mark shows that city cells are
    // entered too.
    EXPECT_TRUE(land->m_ColumnMarks[15] && !land->m_ColumnMarks[16]);
    EXPECT_NE(t.world->GetGeoWater(t.GeoAt(17, 12)), nullptr);
    EXPECT_TRUE(t.world->IsGeoReachable(t.GeoAt(10, 10), t.GeoAt(10, 10), true));
    EXPECT_FALSE(t.world->IsGeoReachable(t.GeoAt(10, 10), t.GeoAt(20, 10), true));
    // Cell (0, 0) lies in the same open water as (17, 12); the last argument is false when asking
    // for water.
    EXPECT_TRUE(t.world->IsGeoReachable(t.GeoAt(17, 12), t.GeoAt(0, 0), false));
    // Ids outside the table answer null rather than reading past it.
    EXPECT_EQ(t.world->GetGeo(100000), nullptr);
    EXPECT_EQ(t.world->GetGeo(-1), nullptr);
}

TEST(Geography, LandAtBothEdgesJoinsOnlyWhenXWraps) {
    for (bool wrap : {false, true}) {
        TestWorld t(1000, wrap);
        t.Paint(0, 50, 2, 60);
        // The world is 250 cells wide, so this is the last three columns, and the other strip is
        // the first three.
        t.Paint(247, 50, 249, 60);
        t.Refresh();
        EXPECT_EQ(t.GeoAt(0, 55) == t.GeoAt(249, 55), wrap) << "wrap " << wrap;
        CSemiGeoMap* regions = t.world->GetSemiGeoMap();
        EXPECT_EQ(regions->GetRegionAtCell(0, 55) == regions->GetRegionAtCell(249, 55), wrap);
        // Looking up column -1 gives the region of column 249 in both passes, so the lookup itself
        // wraps even on a map that does not.
        EXPECT_EQ(regions->GetRegionAtCell(-1, 55), regions->GetRegionAtCell(249, 55));
    }
}

TEST(Geography, RoadChunksFormARoadGeoTouchingTheirLand) {
    TestWorld t;
    t.Paint(10, 10, 20, 12);
    // At 4 units a cell, the two chunks stand in cells (10, 10) and (12, 10), both on the painted
    // land.
    const int a = t.world->AddRoadChunk(42.0f, 42.0f);
    const int b = t.world->AddRoadChunk(50.0f, 42.0f);
    // A link is stored on one chunk at a time, so each end is told about the other. This is done
    // before Refresh, after which the road geo ids are read.
    t.world->GetRoadChunk(a)->AddLink(b);
    t.world->GetRoadChunk(b)->AddLink(a);
    t.Refresh();
    const int roadGeo = t.world->GetRoadChunk(a)->m_iRoadGeoId;
    EXPECT_EQ(roadGeo, t.world->GetRoadChunk(b)->m_iRoadGeoId);
    ASSERT_NE(t.world->GetGeo(roadGeo), nullptr);
    EXPECT_EQ(t.world->GetGeo(roadGeo)->GetType(), enumGeoRoad);
    EXPECT_TRUE(t.world->GetGeo(roadGeo)->m_Neighbours.Contains(t.GeoAt(10, 10)));
    EXPECT_EQ(t.world->FindRoadChunkAt(50.0f, 42.0f), t.world->GetRoadChunk(b));
    // Half a unit off the chunk's position is already a miss.
    EXPECT_EQ(t.world->FindRoadChunkAt(50.5f, 42.0f), nullptr);
}

// Region map: cities pass only for the friends of their owner.
class RegionReach : public ::testing::Test {
protected:
    // Columns 10 to 12 are land, 13 and 14 are cities of player 2, and 15 to 17 are land again.
    // With water all round, the only land route between the two ends runs through the cities, so
    // reaching (16, 10) from (10, 10) tests whether the cities let a player pass.
    void SetUp() override {
        // Land, then two touching city cells, then land again, in one row.
        t.Paint(10, 10, 12, 10);
        t.Paint(13, 10, 14, 10);
        t.Paint(15, 10, 17, 10);
        city = t.AddCity(13, 10, 2);
        t.AddCity(14, 10, 2);
        t.Refresh();
        regions = t.world->GetSemiGeoMap();
    }
    // Dereferences the lookup without a check, so ask only about cells that have a region.
    int RegionAt(int cx, int cy) { return regions->GetRegionAtCell(cx, cy)->m_iId; }

    TestWorld t;
    TestPoi* city = nullptr;
    CSemiGeoMap* regions = nullptr;
};

TEST_F(RegionReach, TouchingCitiesFormOneRegion) {
    EXPECT_EQ(RegionAt(13, 10), RegionAt(14, 10));
    EXPECT_EQ(regions->GetRegionAtCell(13, 10)->m_iClass, enumSemiGeoCity);
    EXPECT_NE(RegionAt(10, 10), RegionAt(16, 10));
}

TEST_F(RegionReach, CityPassesByRelation) {
    CPlayerRelations& relations = t.world->GetRelations();
    struct Case {
        int relation;
        int player;
        bool reach;
    };
    const Case cases[] = {
        {enumRelationNeutral, 1, false},
        {enumRelationAlliance, 1, true},
        {enumRelationTeammate, 1, true},
        {enumRelationWar, 1, false},
        {enumRelationAlliance, 0, false},  // player 0 passes no city
    };
    for (const Case& c : cases) {
        // Refresh is not called after the change: CanReach must take relations into account at the
        // time of the call, not when the regions were built.
        relations.SetRelation(1, 2, c.relation);
        EXPECT_EQ(regions->CanReach(RegionAt(10, 10), RegionAt(16, 10), c.player, true), c.reach)
            << "relation " << c.relation << " player " << c.player;
    }
    // The city's own owner passes; sea movers never use land.
    EXPECT_TRUE(regions->CanReach(RegionAt(10, 10), RegionAt(16, 10), 2, true));
    // Start and target are the same land region, and a sea mover is still refused.
    EXPECT_FALSE(regions->CanReach(RegionAt(10, 10), RegionAt(10, 10), 2, false));
    EXPECT_TRUE(regions->CanReach(RegionAt(10, 10), RegionAt(10, 10), 2, true));
}

TEST_F(RegionReach, StartRegionOfACityAtWarIsClosed) {
    t.world->GetRelations().SetRelation(1, 2, enumRelationWar);
    // Start and target are the same here as well, so no step is needed; the refusal comes from the
    // start region's own owner.
    EXPECT_FALSE(regions->CanReach(RegionAt(13, 10), RegionAt(13, 10), 1, true));
    city->SetOwner(0);  // an unowned city counts as war
    // Player 1 is now allied with the former owner. Were the old owner still consulted, the next
    // check would answer true.
    t.world->GetRelations().SetRelation(1, 2, enumRelationAlliance);
    EXPECT_FALSE(regions->CanReach(RegionAt(13, 10), RegionAt(13, 10), 1, true));
}

TEST(TerrainQueries, NoTerrainCountsAsWater) {
    // The last argument is the terrain the whole map starts with; 0 leaves every cell without any.
    TestWorld t(1000, false, false, 0);
    t.Paint(10, 10, 12, 12);
    t.Refresh();
    EXPECT_TRUE(t.world->IsWaterNear(20, 20, 0, 0));
    // The box spans cells 19 to 21 both ways, far from the paint, while a box of one round (13,
    // 13) takes in the corner cell (12, 12).
    EXPECT_FALSE(t.world->IsLandNear(20, 20, 1, 1));
    EXPECT_TRUE(t.world->IsLandNear(13, 13, 1, 1));
    // The point is in cell (11, 11), the middle of the land. Column 13 is the first without land
    // and starts at 52; the answer is 56, one cell size further.
    EXPECT_EQ(t.world->NearestWaterCell(46.0f, 46.0f).m_fX, 13 * 4.0f + 4.0f);
    EXPECT_NE(t.world->FindNearestWaterGeoId(20, 20, 0, 0), 0);
    CLocation at;
    // The point itself comes back, not the corner of cell (20, 20), which would be (80, 80).
    EXPECT_TRUE(t.world->FindNearestCellOfKind(80.5f, 80.5f, 1, 3, at));
    EXPECT_EQ(at, CLocation(80.5f, 80.5f));  // the point's own cell is nearest
}

// The box round a cell takes the cells across the map's edge only where the
// map wraps that way; a water cell's code says whether land is within two.
TEST(TerrainQueries, NearLandAndWaterLookAcrossOnlyTheSeamsThatWrap) {
    struct Case {
        bool wrapX, wrapY;
        bool landAcrossX, landAcrossY;
    };
    for (const Case& c : {Case{false, false, false, false}, Case{true, false, true, false},
                          Case{false, true, false, true}, Case{true, true, true, true}}) {
        TestWorld t(1000, c.wrapX, c.wrapY);  // 250 cells a side
        t.Paint(0, 100, 0, 100);
        t.Paint(100, 0, 100, 0);
        t.Refresh();
        const std::string wraps = std::to_string(c.wrapX) + std::to_string(c.wrapY);
        // A reach of 2 from column 248 covers 246 to 250, and 250 is column 0 once x wraps, where
        // the land cell is. The next check does the same for y with row 249 and a reach of 1.
        EXPECT_EQ(t.world->IsLandNear(248, 100, 2, 0), c.landAcrossX) << wraps;
        EXPECT_EQ(t.world->IsLandNear(100, 249, 0, 1), c.landAcrossY) << wraps;
        // One column further away, the reach ends at 249 and misses the land under either setting.
        EXPECT_FALSE(t.world->IsLandNear(247, 100, 2, 2)) << wraps;
        const CByteMap& codes = *t.world->GetTerrainCodeMap();
        // Code 2 marks water with land within two cells, code 1 water without. From 248 the land
        // is exactly two cells off across the seam.
        EXPECT_EQ(codes.GetCell(248, 100), c.landAcrossX ? 2 : 1) << wraps;
        EXPECT_EQ(codes.GetCell(100, 248), c.landAcrossY ? 2 : 1) << wraps;
        // Off the map on a side that does not wrap is no cell at all, not water.
        t.Paint(0, 99, 1, 101);
        // Painted after the last Refresh, so the checks below need IsWaterNear to see new paint at
        // once.
        t.Paint(249, 99, 249, 101);
        // The box takes columns -1 to 1. Columns 0 and 1 are land, and -1 is either the land at
        // 249 or no cell, so water is found in none of the four cases.
        EXPECT_FALSE(t.world->IsWaterNear(0, 100, 1, 1)) << wraps;
        // One more column brings in column 2, which is still water whatever the wrapping.
        EXPECT_TRUE(t.world->IsWaterNear(0, 100, 2, 1)) << wraps;
    }
}

TEST(TerrainQueries, WithinThreeCellsAcrossTheSeam) {
    TestWorld wrapped(1000, true);
    // The points are in columns 0 and 248. Across the seam they are 250 - 248 = 2 cells apart; on
    // the flat map below they are 248 apart.
    EXPECT_TRUE(wrapped.world->IsWithinThreeCells(1.0f, 1.0f, 248 * 4 + 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(wrapped.world->GetCellDistance(0, 0, 248, 0), 2.0f);
    TestWorld flat(1000, false);
    EXPECT_FALSE(flat.world->IsWithinThreeCells(1.0f, 1.0f, 248 * 4 + 1.0f, 1.0f));
}

TEST(TerrainQueries, NearestMajorLandNeedsMoreThanSixCells) {
    for (int cells : {6, 7}) {
        TestWorld t;
        // The far corner is included, hence the - 1: the strip has exactly 6 or 7 cells, one on
        // each side of the limit.
        t.Paint(10, 10, 10 + cells - 1, 10);
        t.Refresh();
        CLocation at;
        int geo = -1;
        // The search starts in cell (9, 10), directly left of the strip, so the strip's first cell
        // is nearest and its corner (40, 40) is the answer.
        const bool found = t.world->FindNearestMajorLand(9 * 4.0f, 10 * 4.0f, at, geo);
        EXPECT_EQ(found, cells > 6) << cells;
        if (found) {
            EXPECT_EQ(geo, t.GeoAt(10, 10));
            EXPECT_EQ(at, CLocation(40.0f, 40.0f));
        } else {
            // This is cell (-1, -1) in world units, so callers must go by the return value and not
            // use the location after a failed search.
            EXPECT_EQ(at, CLocation(-4.0f, -4.0f));
        }
    }
}

TEST(TerrainQueries, WalksStopWhenThereIsNoCoast) {
    // All land and wrapping both ways: no coast to reach.
    TestWorld t(100, true, true, 10);
    t.Refresh();
    CGeoLand* land = t.world->GetGeoLand(t.GeoAt(0, 0));
    ASSERT_NE(land, nullptr);
    int x = 5;
    int y = 5;
    // With no coast the walk has to give up by itself rather than circle the wrapped map forever,
    // and x stays at its start value.
    EXPECT_FALSE(land->WalkToCoast(x, y));
    EXPECT_EQ(x, 5);
    // Picking a random cell does not depend on a coast and still has to land inside this geo.
    EXPECT_TRUE(land->GetRandomCell(x, y));
    EXPECT_EQ(t.GeoAt(x, y), land->m_iId);
}

TEST(TerrainQueries, WalksFindTheCoast) {
    TestWorld t(200);
    t.Paint(10, 10, 20, 20);
    t.Refresh();
    int x = 15;
    int y = 15;
    // The walk moves x and y in place. It ends on a land cell that has water beside it.
    ASSERT_TRUE(t.world->GetGeoLand(t.GeoAt(15, 15))->WalkToCoast(x, y));
    EXPECT_TRUE(t.world->IsLandCell(x, y));
    EXPECT_TRUE(t.world->IsWaterNear(x, y, 1, 1));
    x = 30;
    y = 15;
    // Coming from the water, the walk ends on the land cell itself, not on the last water cell
    // before it.
    ASSERT_TRUE(t.world->GetGeoWater(t.GeoAt(30, 15))->WalkToLand(x, y));
    EXPECT_TRUE(t.world->IsLandCell(x, y));
}

TEST(Picking, TryFindObjectAtGivesUpWhileAnotherThreadHoldsTheWorld) {
    TestWorld t;
    auto city = std::make_unique<TestPoi>(enumPoiCity, 1, 100.0f, 100.0f);
    // AttachObject takes the object over, so the plain pointer is kept beforehand for comparing.
    TestPoi* raw = city.get();
    t.world->AttachObject(std::move(city), 0);
    EXPECT_EQ(t.world->TryFindObjectAt(105.0f, 95.0f, false), raw);
    // The pick radius is 14, and a distance equal to it no longer counts.
    EXPECT_EQ(t.world->TryFindObjectAt(114.0f, 100.0f, false), nullptr);  // exactly at the pick radius

    // The two flags fix the order: the query waits until the lock is really held, and the holder
    // keeps it until the query has answered. Without them the result would depend on timing.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        qel::ScopedLock lock(t.world->GetMutex());
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    // The same point found the city a moment ago, so null can only come from the lock being held.
    EXPECT_EQ(t.world->TryFindObjectAt(105.0f, 95.0f, false), nullptr);
    // Must precede join, or the holder spins forever. Nothing between the thread's start and join
    // may leave the test early, since destroying a joinable thread ends the program.
    release = true;
    holder.join();
}

TEST(Picking, TheEarlierObjectWinsATie) {
    TestWorld t;
    auto first = std::make_unique<TestPoi>(enumPoiCity, 1, 100.0f, 100.0f);
    TestPoi* raw = first.get();
    t.world->AttachObject(std::move(first), 0);
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiCity, 1, 110.0f, 100.0f), 0);
    // This mountain lies exactly at the queried point and is still passed over. The two cities are
    // each 5 units away, which makes the tie.
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiMountain, 0, 105.0f, 100.0f), 0);
    EXPECT_EQ(t.world->FindObjectAt(105.0f, 100.0f, false), raw);
}

TEST(RoadChunks, IdsOutsideTheRangeAreRefusedBeforeTheTableGrows) {
    TestWorld t;
    // Zero, a negative id and the first id above the maximum: the valid range is 1 to kMaxId.
    for (int id : {0, -3, CRoadChunk::kMaxId + 1}) {
        auto chunk = std::make_unique<CRoadChunk>();
        chunk->m_iId = id;
        EXPECT_FALSE(t.world->StoreRoadChunk(std::move(chunk))) << id;
    }
    EXPECT_EQ(t.world->GetRoadChunkCount(), 0);
}

TEST(RoadChunks, ReadingDropsLinksToMissingChunks) {
    TestWorld t;
    const int a = t.world->AddRoadChunk(40.0f, 40.0f);
    const int b = t.world->AddRoadChunk(44.0f, 40.0f);
    const int c = t.world->AddRoadChunk(48.0f, 40.0f);
    t.world->GetRoadChunk(a)->AddLink(b);
    t.world->GetRoadChunk(a)->AddLink(c);
    t.world->GetRoadChunk(a)->AddLink(5000);  // beyond the table: kept
    t.world->DeleteRoadChunk(t.world->GetRoadChunk(b));
    CByteStream s;
    t.world->SerializeRoadChunks(s);
    s.SetPosition(0);
    TestWorld loaded;
    ASSERT_TRUE(loaded.world->DeserializeRoadChunks(s));
    const CIntList& links = loaded.world->GetRoadChunk(a)->m_Links;
    // Chunk b's id lies inside the loaded table but its place is empty, so the link goes. An id
    // past the table's end is not judged that way.
    EXPECT_FALSE(links.Contains(b));
    EXPECT_TRUE(links.Contains(c));
    EXPECT_TRUE(links.Contains(5000));
    // Three ids were given out before saving, and the next is 4 although b was deleted, so b's id
    // is not handed out next.
    EXPECT_EQ(loaded.world->GetNextRoadChunkId(), 4);
}

TEST(RoadChunks, ASharingWorldAddsNone) {
    TestWorld main;
    // Declared after main, so it is destroyed first; it uses main's settings and node grid through
    // plain pointers.
    CWorldDesc computer(&main.settings, true);
    computer.ShareMainWorldGrids(main.world.get());
    // An id of 0 means that no chunk was added; no stored chunk can have it.
    EXPECT_EQ(computer.AddRoadChunk(40.0f, 40.0f), 0);
    EXPECT_EQ(computer.GetMapNodeGrid(), main.world->GetMapNodeGrid());
    EXPECT_EQ(main.world->GetRoadChunkCount(), 0);
}

TEST(TerrainQueries, WrappedPointWrapsBothAxesWhateverTheFlags) {
    CWorldBuildDesc settings;
    settings.SetWorldSize(1000, 800);
    // In a world of 1000 by 800, -5 becomes 995 and 805 becomes 5. A coordinate equal to the size
    // becomes 0, so results run from 0 up to but not including the size.
    EXPECT_EQ(settings.GetWrappedPoint(-5.0f, 805.0f), CLocation(995.0f, 5.0f));
    EXPECT_EQ(settings.GetWrappedPoint(1000.0f, 0.0f), CLocation(0.0f, 0.0f));
    float x = -5.0f;
    float y = 805.0f;
    settings.WrapPoint(x, y);  // the flags' wrap leaves a flat map alone
    EXPECT_EQ(CLocation(x, y), CLocation(-5.0f, 805.0f));
}

TEST(TerrainQueries, GeoIdsAtAPointAreThoseOfTheCellHoldingIt) {
    TestWorld t;
    t.Paint(10, 10, 12, 12);
    t.Refresh();
    const int land = t.GeoAt(10, 10);
    const int water = t.GeoAt(20, 20);
    // Zero is the answer for a cell of the other kind, so both ids must be known to differ from it
    // before the comparisons below mean anything.
    ASSERT_NE(land, 0);
    ASSERT_NE(water, 0);
    // (43.9, 40) lies in cell (10, 10); (39.9, 40) in the water cell (9, 10).
    EXPECT_EQ(t.world->GetLandGeoIdAtPoint(43.9f, 40.0f), land);
    EXPECT_EQ(t.world->GetWaterGeoIdAtPoint(43.9f, 40.0f), 0);
    EXPECT_EQ(t.world->GetLandGeoIdAtPoint(39.9f, 40.0f), 0);
    EXPECT_EQ(t.world->GetWaterGeoIdAtPoint(39.9f, 40.0f), water);
}
