// Path finding over terrain cells and road nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "core/ParallelFor.h"
#include "rules/MovementRates.h"
#include "rules/MovementUnitType.h"
#include "world/BucketQueue.h"
#include "world/FloatToInt.h"
#include "world/MapNodeGrid.h"
#include "world/RoadChunk.h"
#include "world/WorldTestKit.h"

using qel::test::TestWorld;

namespace {

CMovementRates Land() {
    CMovementRates rates;
    rates.SetPresetLand();
    return rates;
}

CMovementRates Sea() {
    CMovementRates rates;
    rates.SetPresetWater();
    return rates;
}

std::vector<CLocation> Path(TestWorld& t, const CMovementRates& rates, float x0, float y0, float x1, float y1,
                            float range = 0.0f, int player = 0, bool restricted = false) {
    std::vector<CLocation> out;
    t.world->FindPath(player, rates, 1e9f, x0, y0, x1, y1, range, restricted, out);
    return out;
}

bool PassesCell(const std::vector<CLocation>& path, int cx, int cy) {
    for (const CLocation& p : path)
        if (static_cast<int>(p.m_fX / 4) == cx && static_cast<int>(p.m_fY / 4) == cy) return true;
    return false;
}

// 100 x 100 cells of mixed land with seeded lakes and a road, for the seeded searches.
void PaintSeededLand(TestWorld& t, std::mt19937& random) {
    auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
    t.Paint(0, 0, 99, 99);
    for (int i = 0; i < 150; ++i) {
        // One draw a statement: the order a call's arguments are worked out in differs between compilers.
        const int x = below(100), y = below(100);
        const int x1 = std::min(99, x + below(20)), y1 = std::min(99, y + below(20));
        const int terrain = below(5) == 0 ? 5 : 10 + below(20);
        t.Paint(x, y, x1, y1, terrain, 1 + below(8));
    }
    int previous = 0;
    for (int i = 0; i < 30; ++i) {
        const int id = t.world->AddRoadChunk(60.0f + i * 7.0f, 200.0f + i * 3.0f);
        if (previous) {
            t.world->GetRoadChunk(id)->AddLink(previous);
            t.world->GetRoadChunk(previous)->AddLink(id);
        }
        previous = id;
    }
    t.Refresh();
}

}  // namespace

TEST(PathFinding, SameCellGivesStartAndCellCentre) {
    TestWorld t;
    t.Paint(0, 0, 30, 30);
    t.Refresh();
    const auto path = Path(t, Land(), 41.0f, 41.0f, 42.5f, 43.0f);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0], CLocation(41.0f, 41.0f));
    EXPECT_EQ(path[1], CLocation(42.0f, 42.0f));
}

TEST(PathFinding, UnenterableGoalIsReachedOnlyWithinRange) {
    TestWorld t;
    t.Paint(0, 0, 30, 30);
    t.world->SetImpassable(20, 10, true);
    t.Refresh();
    EXPECT_TRUE(Path(t, Land(), 42.0f, 42.0f, 82.0f, 42.0f, 3.8f).empty());
    const auto path = Path(t, Land(), 42.0f, 42.0f, 82.0f, 42.0f, 3.9f);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), CLocation(78.0f, 42.0f));
}

TEST(PathFinding, AirPathOfTenHasFourPoints) {
    TestWorld t;
    // A binary air type: version 2, name, kind 1, version-2 rates (12 floats).
    CByteStream s;
    s.WriteByte(2);
    s.WriteUnicodeString(CString(L"Air"));
    s.WriteByte(1);
    s.WriteByte(2);
    for (int i = 0; i < 12; ++i) s.WriteFloat(1.0f);
    s.SetPosition(0);
    CMovementUnitType type;
    type.Deserialize(s);
    CMovementRates air;
    air.SetType(&type);
    const auto path = Path(t, air, 100.0f, 100.0f, 110.0f, 100.0f);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path.front(), CLocation(100.0f, 100.0f));
    EXPECT_NEAR(path.back().m_fX, 110.0f, 1e-4);
}

TEST(PathFinding, GoesRoundALake) {
    TestWorld t;
    t.Paint(0, 0, 60, 60);
    t.Paint(20, 10, 24, 50, 5);  // water: terrain below 8
    t.Refresh();
    const auto path = Path(t, Land(), 42.0f, 122.0f, 122.0f, 122.0f);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.back(), CLocation(122.0f, 122.0f));
    for (const CLocation& p : path) EXPECT_FALSE(t.world->GetTerrainAtCell(int(p.m_fX / 4), int(p.m_fY / 4)) < 8);
    EXPECT_TRUE(PassesCell(path, 22, 51) || PassesCell(path, 22, 9) || path.size() > 2);
}

TEST(PathFinding, CrossesTheSeamAndStaysInsideTheWorld) {
    TestWorld t(1000, true);
    t.Paint(0, 0, 249, 20);
    t.Paint(120, 0, 130, 20, 5);  // water in the middle: the short way is across the seam
    t.Refresh();
    const auto path = Path(t, Land(), 10.0f, 40.0f, 990.0f, 40.0f);
    ASSERT_FALSE(path.empty());
    EXPECT_LT(path.size(), 12u);
    for (const CLocation& p : path) {
        EXPECT_GE(p.m_fX, 0.0f);
        EXPECT_LT(p.m_fX, 1000.0f);
    }
}

TEST(PathFinding, RoadPointsStayWhereTheyAre) {
    TestWorld t;
    t.Paint(0, 0, 60, 60);
    int previous = 0;
    for (int i = 0; i <= 10; ++i) {
        const int id = t.world->AddRoadChunk(40.0f + i * 8.0f, 41.0f);
        if (previous) {
            t.world->GetRoadChunk(id)->AddLink(previous);
            t.world->GetRoadChunk(previous)->AddLink(id);
        }
        previous = id;
    }
    t.Refresh();
    const auto path = Path(t, Land(), 38.0f, 42.0f, 122.0f, 42.0f);
    ASSERT_FALSE(path.empty());
    int onRoad = 0;
    for (const CLocation& p : path)
        if (t.world->FindRoadChunkAt(p.m_fX, p.m_fY)) ++onRoad;
    EXPECT_GE(onRoad, 5);  // the road is twice as fast, so the path keeps to it
    EXPECT_TRUE(t.world->GetMapNodeGrid()->IsOnRoad(enumMoverLand, 44.0f, 41.2f));
    EXPECT_FALSE(t.world->GetMapNodeGrid()->IsOnRoad(enumMoverSea, 44.0f, 41.2f));
}

// Nearness to roads is counted per cell as chunks come and go; it must answer
// as a look at the nine cells around would, on the edges and across the seam.
TEST(PathFinding, RoadNearnessFollowsChunksAddedAndTaken) {
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrapping" : "flat");
        TestWorld t(40, wrap, wrap);  // 10 x 10 cells
        t.Paint(0, 0, 9, 9);
        t.Refresh();
        const CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        auto check = [&](const char* when) {
            for (int y = -1; y <= 10; ++y)
                for (int x = -1; x <= 10; ++x) {
                    bool any = false;
                    for (int i = x - 1; i <= x + 1; ++i)
                        for (int j = y - 1; j <= y + 1; ++j)
                            if (const CTerrainNode* n = grid->GetNode(i, j); n && !n->m_RoadNodes.empty()) any = true;
                    EXPECT_EQ(grid->IsRoadNear(x, y), any) << when << " at " << x << "," << y;
                }
        };
        const int corner = t.world->AddRoadChunk(1.0f, 1.0f);
        t.world->AddRoadChunk(39.0f, 22.0f);
        const int first = t.world->AddRoadChunk(16.5f, 18.0f);
        t.world->AddRoadChunk(19.0f, 17.0f);  // a second in the same cell
        check("added");
        // Within a unit of a chunk but in the next cell.
        EXPECT_TRUE(grid->IsOnRoad(enumMoverLand, 15.8f, 18.0f));
        EXPECT_FALSE(grid->IsOnRoad(enumMoverLand, 30.0f, 30.0f));
        t.world->DeleteRoadChunk(t.world->GetRoadChunk(first));
        check("one of two taken");
        EXPECT_FALSE(grid->IsOnRoad(enumMoverLand, 15.8f, 18.0f));
        EXPECT_TRUE(grid->IsOnRoad(enumMoverLand, 19.5f, 17.0f));
        t.world->DeleteRoadChunk(t.world->GetRoadChunk(corner));
        check("corner taken");
    }
}

TEST(PathFinding, BlockedPenalisedAndRestrictedCells) {
    TestWorld t;
    t.Paint(0, 0, 40, 40);
    t.Refresh();
    CMapNodeGrid* grid = t.world->GetMapNodeGrid();
    // A wall of cells x = 20, y = 5..35 blocked for the coming search.
    auto mark = [&](auto how) {
        const int key = grid->GetSearchKey() + 1;
        for (int y = 5; y <= 35; ++y) how(grid->GetNode(20, y), key);
    };
    CPathSearchState& state = grid->GetSearchState();
    mark([&](CTerrainNode* n, int key) { state.MarkBlocked(*n, key); });
    auto path = Path(t, Land(), 42.0f, 82.0f, 122.0f, 82.0f);
    ASSERT_FALSE(path.empty());
    for (int y = 5; y <= 35; ++y) EXPECT_FALSE(PassesCell(path, 20, y));
    // Marks are for one search only.
    path = Path(t, Land(), 42.0f, 82.0f, 122.0f, 82.0f);
    EXPECT_TRUE(PassesCell(path, 20, 20));

    mark([&](CTerrainNode* n, int key) { state.MarkPenalised(*n, key); });
    path = Path(t, Land(), 42.0f, 82.0f, 122.0f, 82.0f);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(PassesCell(path, 20, 20));  // five times dearer still beats the way round

    // Restricted: cells outside the allowed marks cost ten times as much but stay usable.
    path = Path(t, Land(), 42.0f, 82.0f, 122.0f, 82.0f, 0.0f, 0, true);
    EXPECT_FALSE(path.empty());
}

// Marks are told apart by the key they were set for. When the keys run out
// they start again with every mark cleared: a wall marked for an early key
// must not come back for the search that meets that key again. Marks set
// before road nodes are added go with the search state as it grows.
TEST(PathFinding, MarksHoldForTheirKeyOnlyThroughTheKeysEndAndTheStatesGrowth) {
    TestWorld t;
    t.Paint(0, 0, 40, 100);
    t.Refresh();
    CMapNodeGrid* grid = t.world->GetMapNodeGrid();
    CPathSearchState& state = grid->GetSearchState();
    // A wall of 31 cells down from (x, y0), for the coming search.
    auto wall = [&](int x, int y0) {
        const int key = grid->GetSearchKey() + 1;
        for (int y = y0; y <= y0 + 30; ++y) state.MarkBlocked(*grid->GetNode(x, y), key);
        return key;
    };
    // Whether the way along row y from cell 10 to cell 30 goes through cell (x, y).
    auto crosses = [&](int x, int y) {
        const float at = static_cast<float>(y * 4 + 2);
        const auto path = Path(t, Land(), 42.0f, at, 122.0f, at);
        EXPECT_FALSE(path.empty());
        return PassesCell(path, x, y);
    };
    const int early = wall(20, 5);
    // More road nodes than the state has room for, away from the ways.
    for (int i = 0; i < 120; ++i) t.world->AddRoadChunk(600.0f + static_cast<float>(i), 600.0f);
    EXPECT_FALSE(crosses(20, 20));

    // The last key holds marks; then the keys start again. The searches until
    // the early key comes round keep far from its wall, which is gone by then.
    state.SkipKeysTo(CPathSearchState::kMaxKey - 1);
    EXPECT_EQ(wall(24, 55), CPathSearchState::kMaxKey);
    EXPECT_FALSE(crosses(24, 70));
    EXPECT_EQ(grid->GetSearchKey(), 0);
    for (int key = 1; key < early; ++key) EXPECT_TRUE(crosses(24, 70));
    EXPECT_EQ(grid->GetSearchKey() + 1, early);
    EXPECT_TRUE(crosses(20, 20));
}

TEST(PathFinding, RoadsAddedAfterTheStateWasFetchedAreMarkedInsideIt) {
    TestWorld t;
    t.Paint(0, 0, 40, 40);
    t.Refresh();
    CMapNodeGrid* grid = t.world->GetMapNodeGrid();
    CPathSearchState& state = grid->GetSearchState();
    const int key = grid->GetSearchKey() + 1;
    // More roads in one cell than the state has entries to spare, added while
    // it is held: marking the cell marks them all, in memory of the state's own.
    for (int i = 0; i < 200; ++i) t.world->AddRoadChunk(82.0f, 82.0f);
    const CTerrainNode& cell = *grid->GetNode(20, 20);
    ASSERT_EQ(cell.m_RoadNodes.size(), 200u);
    EXPECT_FALSE(state.IsBlocked(*cell.m_RoadNodes.back(), key));
    state.MarkBlocked(cell, key);
    for (const auto& road : cell.m_RoadNodes) EXPECT_TRUE(state.IsBlocked(*road, key));
    EXPECT_FALSE(state.IsBlocked(*grid->GetNode(21, 20), key));
}

TEST(PathFinding, MarksMadeOnOneGridNeverReachAnothersSearchesOnTheSameThread) {
    // Two worlds of the same size, so their cells share slot numbers; the
    // thread's one search state serves both.
    TestWorld a(400), b(400);
    for (TestWorld* t : {&a, &b}) {
        t->Paint(0, 0, 99, 99);
        t->Refresh();
    }
    CMapNodeGrid* ga = a.world->GetMapNodeGrid();
    CMapNodeGrid* gb = b.world->GetMapNodeGrid();
    const float at = 42.0f;
    const auto open = Path(b, Land(), 42.0f, at, 362.0f, at);
    ASSERT_FALSE(open.empty());
    const float openCost = gb->GetStraightCost(Land(), 42.0f, at, 362.0f, at);
    ASSERT_GT(openCost, 0.0f);
    // A wall down the whole of a's column 50, marked for a's coming search.
    auto wallOnA = [&] {
        CPathSearchState& state = ga->GetSearchState();
        const int key = ga->GetSearchKey() + 1;
        for (int y = 0; y <= 99; ++y) state.MarkBlocked(*ga->GetNode(50, y), key);
    };
    wallOnA();
    EXPECT_EQ(Path(b, Land(), 42.0f, at, 362.0f, at), open);
    EXPECT_EQ(gb->GetStraightCost(Land(), 42.0f, at, 362.0f, at), openCost);
    // a's own search still meets its wall.
    wallOnA();
    EXPECT_TRUE(Path(a, Land(), 42.0f, at, 362.0f, at).empty());
    // Rebuilt, a's grid forgets the marks of its last search.
    EXPECT_EQ(ga->GetStraightCost(Land(), 42.0f, at, 362.0f, at), -1.0f);
    ga->Build(a.world.get(), &a.settings);
    a.Refresh();
    EXPECT_EQ(ga->GetStraightCost(Land(), 42.0f, at, 362.0f, at), openCost);
}

TEST(PathFinding, AGoalWhoseCellsAreAllBlockedIsReachedOnlyFromInside) {
    TestWorld t;
    t.Paint(0, 0, 40, 40);
    t.Refresh();
    CMapNodeGrid* grid = t.world->GetMapNodeGrid();
    // The 5 x 5 cells round cell (30, 20) blocked for the coming search.
    auto block = [&] {
        const int key = grid->GetSearchKey() + 1;
        for (int y = 18; y <= 22; ++y)
            for (int x = 28; x <= 32; ++x) grid->GetSearchState().MarkBlocked(*grid->GetNode(x, y), key);
    };
    struct Case {
        float x0, y0, x1, y1, range;
        bool found;
    };
    const Case cases[] = {
        {42, 82, 122, 82, 0, false},   // goal cell blocked
        {42, 82, 122, 82, 8, false},   // every cell within range blocked
        {42, 82, 122, 82, 12, true},   // the range reaches open cells
        {42, 82, 114, 82, 0, false},   // the edge of the block
        {118, 78, 122, 82, 0, true},   // the mover stands in the block
        {42, 82, 134, 82, 0, true},    // just beside it
    };
    for (const Case& c : cases) {
        block();
        const auto path = Path(t, Land(), c.x0, c.y0, c.x1, c.y1, c.range);
        EXPECT_EQ(!path.empty(), c.found) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " range " << c.range;
    }
}

TEST(PathFinding, ShipsPassOnlyFriendlyCities) {
    TestWorld t;
    // A land bar across the sea with one city cell as the only gap.
    t.Paint(20, 0, 20, 249);
    t.AddCity(20, 30, 2);
    t.Refresh();
    struct Case {
        int player;
        int relation;
        bool through;
    };
    const Case cases[] = {{0, enumRelationNeutral, true},
                          {2, enumRelationNeutral, true},
                          {1, enumRelationNeutral, false},
                          {1, enumRelationAlliance, true},
                          {1, enumRelationTeammate, true}};
    for (const Case& c : cases) {
        t.world->GetRelations().SetRelation(2, 1, c.relation);
        const auto path = Path(t, Sea(), 42.0f, 122.0f, 122.0f, 122.0f, 0.0f, c.player);
        EXPECT_EQ(!path.empty(), c.through) << "player " << c.player << " relation " << c.relation;
    }
    // A land mover walks through any city.
    EXPECT_FALSE(Path(t, Land(), 82.0f, 122.0f, 82.0f, 82.0f, 0.0f, 1).empty());
}

TEST(PathFinding, UnreachableGoalGivesNoPath) {
    TestWorld t;
    t.Paint(0, 0, 10, 10);
    t.Paint(50, 50, 60, 60);
    t.Refresh();
    EXPECT_TRUE(Path(t, Land(), 20.0f, 20.0f, 220.0f, 220.0f).empty());
}

namespace {

// Lazy marks that block a set of cells and count the cells asked for.
class CWallMarks : public IPathLazyMarks {
public:
    explicit CWallMarks(std::vector<std::pair<int, int>> wall) : m_Wall(std::move(wall)) {}
    void MarkCell(CPathSearchState& state, const CTerrainNode& node, int key) override {
        ++m_iAsked;
        for (const auto& [x, y] : m_Wall)
            if (node.m_iCellX == x && node.m_iCellY == y) state.MarkBlocked(node, key);
    }
    std::vector<std::pair<int, int>> m_Wall;
    int m_iAsked = 0;
};

}  // namespace

// A goal in a pocket walled off by blocked cells is reached only through a
// way into it: a gap, a road over the wall, the seam of a wrapping world or a
// start inside. Walled off, the search gives up without asking for the marks
// of all the open land round the start.
TEST(PathFinding, GoalsInWalledPocketsAreReachedOnlyThroughAWayIn) {
    struct Case {
        const char* what;
        bool wrap;
        bool ring;  // a ring round cells 41..49 (else walls down columns 3 and 96)
        bool gap;   // the ring open at (50, 45); column 96 open at row 50
        bool road;  // a road from cell (38, 45) straight to (44, 45)
        int sx, sy, gx, gy;
        bool found;
    };
    const Case cases[] = {
        {"walled off", false, true, false, false, 10, 10, 45, 45, false},
        {"through a gap", false, true, true, false, 10, 10, 45, 45, true},
        {"over a road", false, true, false, true, 10, 10, 45, 45, true},
        {"start inside, goal out", false, true, false, false, 45, 45, 10, 10, false},
        {"start and goal inside", false, true, false, false, 42, 42, 48, 47, true},
        {"band at the edge", false, false, true, false, 50, 50, 1, 50, false},
        {"band over the seam", true, false, true, false, 50, 50, 1, 50, true},
        {"band over the seam, no gap", true, false, false, false, 50, 50, 1, 50, false},
    };
    for (const Case& c : cases) {
        TestWorld t(400, c.wrap, false);
        t.Paint(0, 0, 99, 99);
        if (c.road) {
            const int a = t.world->AddRoadChunk(38 * 4 + 2.0f, 45 * 4 + 2.0f);
            const int b = t.world->AddRoadChunk(44 * 4 + 2.0f, 45 * 4 + 2.0f);
            t.world->GetRoadChunk(a)->AddLink(b);
            t.world->GetRoadChunk(b)->AddLink(a);
        }
        t.Refresh();
        std::vector<std::pair<int, int>> wall;
        if (c.ring) {
            for (int i = 40; i <= 50; ++i)
                for (const auto& cell : {std::pair{i, 40}, std::pair{i, 50}, std::pair{40, i}, std::pair{50, i}})
                    if (!(c.gap && cell == std::pair{50, 45})) wall.push_back(cell);
        } else {
            for (int y = 0; y < 100; ++y) {
                wall.emplace_back(3, y);
                if (!(c.gap && y == 50)) wall.emplace_back(96, y);
            }
        }
        CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        CPathSearchState& state = grid->GetSearchState();
        auto marks = std::make_unique<CWallMarks>(wall);
        CWallMarks& asked = *marks;
        state.SetLazyMarks(std::move(marks));
        state.ArmLazyMarks(grid->GetSearchKey() + 1);
        const auto path =
            Path(t, Land(), c.sx * 4 + 2.0f, c.sy * 4 + 2.0f, c.gx * 4 + 2.0f, c.gy * 4 + 2.0f);
        EXPECT_EQ(!path.empty(), c.found) << c.what;
        for (const CLocation& p : path)
            EXPECT_EQ(std::count(wall.begin(), wall.end(), std::pair{int(p.m_fX / 4), int(p.m_fY / 4)}), 0) << c.what;
        if (!c.found && c.sx == 10) {
            EXPECT_LT(asked.m_iAsked, 5000) << c.what;  // of some 10,000 open cells
        }
    }
}

TEST(PathFinding, StraightPathChecksAndCosts) {
    TestWorld t;
    t.Paint(0, 0, 40, 40);
    t.Paint(20, 0, 20, 40, 5);
    t.Refresh();
    CMapNodeGrid* grid = t.world->GetMapNodeGrid();
    EXPECT_TRUE(grid->CheckStraightPath(false, Land(), {CLocation(10, 10), CLocation(70, 10)}));
    EXPECT_FALSE(grid->CheckStraightPath(false, Land(), {CLocation(10, 10), CLocation(100, 10)}));
    // A repeated point is a leg of no length: the legs after it are still tested.
    EXPECT_TRUE(grid->CheckStraightPath(false, Land(), {CLocation(10, 10), CLocation(10, 10), CLocation(70, 10)}));
    EXPECT_FALSE(grid->CheckStraightPath(
        false, Land(), {CLocation(10, 10), CLocation(70, 10), CLocation(70, 10), CLocation(100, 10)}));
    EXPECT_FLOAT_EQ(grid->GetStraightCost(Land(), 10, 10, 30, 10), 20.0f);
    EXPECT_EQ(grid->GetStraightCost(Land(), 10, 10, 100, 10), -1.0f);
    std::vector<float> crossings;
    grid->GetCellCrossings(2, 2, 10, 2, crossings);
    ASSERT_EQ(crossings.size(), 3u);
    EXPECT_FLOAT_EQ(crossings[0], 0.25f);
    EXPECT_FLOAT_EQ(crossings[2], 1.0f);
}

// Cells found open round a leg vouch for the leg: on seeded land with lakes,
// every short leg whose cells are all open passes the straight test, a leg
// off the map's edge gets no cells (wrapping or not), and both answers occur.
TEST(PathFinding, OpenLegCellsVouchForTheStraightTest) {
    for (const bool wraps : {false, true}) {
        TestWorld t(400, wraps, wraps);
        std::mt19937 random(11);
        PaintSeededLand(t, random);
        const CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        std::uniform_real_distribution<float> place(-8.0f, 408.0f), reach(-14.0f, 14.0f);
        int vouched = 0, refused = 0;
        for (int i = 0; i < 20000; ++i) {
            const CLocation a(place(random), place(random));
            // A quarter of the legs end on a cell border, where rounding counts.
            CLocation b(a.m_fX + reach(random), a.m_fY + reach(random));
            if (i % 4 == 0) b.m_fX = std::round(b.m_fX / 4.0f) * 4.0f;
            const std::string leg = std::to_string(a.m_fX) + "," + std::to_string(a.m_fY) + " " +
                                    std::to_string(b.m_fX) + "," + std::to_string(b.m_fY);
            const SCellBox box = grid->GetLegCells(a.m_fX, a.m_fY, b.m_fX, b.m_fY);
            if (std::min({a.m_fX, a.m_fY, b.m_fX, b.m_fY}) < 0.0f || std::max({a.m_fX, a.m_fY, b.m_fX, b.m_fY}) >= 400.0f) {
                EXPECT_TRUE(box.IsEmpty()) << leg;
            }
            if (!grid->AreCellsOpen(Land(), box)) {
                ++refused;
                continue;
            }
            ++vouched;
            EXPECT_TRUE(grid->IsStraightPathOpen(Land(), {a, b})) << leg << (wraps ? " wrapping" : "");
        }
        EXPECT_GT(vouched, 1000);
        EXPECT_GT(refused, 1000);
    }
}

// The crossings as two whole lists, one per axis, merged: how they were
// worked out before they were walked one at a time.
std::vector<float> CrossingsAsLists(float x0, float y0, float dx, float dy) {
    auto walk = [](float start, float d, float ahead, float back, std::vector<float>& seq) {
        if (d == 0.0f) {
            seq.push_back(2.0f);
            return;
        }
        float c = start;
        for (int guard = 0; guard < 100000; ++guard) {
            float border;
            if (d > 0.0f) {
                border = static_cast<float>(TruncateToInt((c + ahead) / 4.0f) * 4);
            } else {
                int i = TruncateToInt((c - back) / 4.0f);
                if (c <= 0.00001f) --i;
                border = static_cast<float>(i * 4);
            }
            const float t = std::fabs((border - start) / d);
            seq.push_back(t);
            c = t * d + start;
            if (!(t < 1.0f)) return;
        }
        seq.push_back(1.0f);
    };
    std::vector<float> xs, ys, out;
    walk(x0, dx, 4.001f, 0.001f, xs);
    walk(y0, dy, 4.01f, 0.01f, ys);
    size_t i = 0, j = 0;
    while (i < xs.size() && j < ys.size()) {
        float v;
        if (xs[i] < ys[j]) {
            v = xs[i++];
        } else if (ys[j] < xs[i]) {
            v = ys[j++];
        } else {
            v = xs[i];
            ++i;
            ++j;
        }
        if (v >= 1.0f) break;
        out.push_back(v);
    }
    out.push_back(1.0f);
    return out;
}

TEST(PathFinding, CrossingsWalkedOneAtATimeAreThoseOfTheListForm) {
    for (const bool wrap : {false, true}) {
        TestWorld t(400, wrap, wrap);
        CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        std::mt19937 random(3);
        auto coordinate = [&] {
            switch (random() % 4) {
                case 0: return static_cast<float>(random() % 400);                       // on a border or a unit
                case 1: return static_cast<float>(random() % 4000) / 10.0f;              // anywhere
                case 2: return static_cast<float>(random() % 100) / 10000.0f;            // by 0
                default: {
                    const float unit = 4.0f * static_cast<float>(random() % 100);
                    return unit + 0.001f * static_cast<float>(random() % 20);
                }
            }
        };
        int lengthy = 0;
        for (int i = 0; i < 4000; ++i) {
            const float x0 = coordinate(), y0 = coordinate();
            float x1 = coordinate(), y1 = coordinate();
            if (i % 5 == 0) x1 = x0;  // along an axis
            if (i % 7 == 0) y1 = y0;
            std::vector<float> walked;
            grid->GetCellCrossings(x0, y0, x1, y1, walked);
            float dx = 0.0f, dy = 0.0f;
            t.world->GetSettings()->GetDelta(x1, y1, x0, y0, dx, dy);
            const std::vector<float> listed =
                x0 == x1 && y0 == y1 ? std::vector<float>{1.0f} : CrossingsAsLists(x0, y0, dx, dy);
            ASSERT_EQ(walked.size(), listed.size()) << x0 << "," << y0 << " to " << x1 << "," << y1;
            for (size_t k = 0; k < walked.size(); ++k)
                ASSERT_EQ(std::memcmp(&walked[k], &listed[k], sizeof(float)), 0) << k << " of " << x0 << "," << y0;
            lengthy += walked.size() > 20;
        }
        EXPECT_GE(lengthy, 500);
    }
}

TEST(PathFinding, NodesAnyCoordinateWhenWrapping) {
    TestWorld wrapped(100, true, true);
    CMapNodeGrid* grid = wrapped.world->GetMapNodeGrid();
    EXPECT_EQ(grid->GetNode(-26, 51), grid->GetNode(24, 1));
    EXPECT_EQ(grid->GetNode(-75, -75), grid->GetNode(0, 0));
    TestWorld flat(100);
    EXPECT_EQ(flat.world->GetMapNodeGrid()->GetNode(-1, 0), nullptr);
}

namespace {

constexpr uint64_t kDigestStart = 1469598103934665603ull;

// Folds a path's length and the exact bits of its points into the digest.
void MixPath(uint64_t& digest, const std::vector<CLocation>& path) {
    auto mix = [&](uint32_t v) { digest = (digest ^ v) * 1099511628211ull; };
    mix(static_cast<uint32_t>(path.size()));
    for (const CLocation& p : path) {
        uint32_t bits[2];
        std::memcpy(&bits[0], &p.m_fX, 4);
        std::memcpy(&bits[1], &p.m_fY, 4);
        mix(bits[0]);
        mix(bits[1]);
    }
}

}  // namespace

// Many seeded searches over a patchwork of land kinds, water and roads, flat
// and wrapping; the digest of every point was recorded from the search before
// its inner loop was made cheaper. Any change to any path changes it.
TEST(PathFinding, SeededSearchesKeepTheirExactPoints) {
    struct Case {
        bool wrap;
        uint64_t digest;
    };
    for (const Case& c : {Case{false, 0xbc416c7001532026ull}, Case{true, 0xd37f4698fcbb853aull}}) {
        TestWorld t(400, c.wrap, c.wrap);
        std::mt19937 random(11);
        auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
        PaintSeededLand(t, random);
        uint64_t digest = kDigestStart;
        int found = 0;
        for (int i = 0; i < 80; ++i) {
            const float x0 = static_cast<float>(below(4000)) / 10.0f, y0 = static_cast<float>(below(4000)) / 10.0f;
            const float x1 = static_cast<float>(below(4000)) / 10.0f, y1 = static_cast<float>(below(4000)) / 10.0f;
            const auto path = Path(t, i % 4 == 3 ? Sea() : Land(), x0, y0, x1, y1, i % 3 == 0 ? 10.0f : 0.0f);
            found += path.empty() ? 0 : 1;
            MixPath(digest, path);
        }
        EXPECT_GE(found, 30);  // most searches find a way, so the digest covers real paths
        EXPECT_EQ(digest, c.digest) << std::hex << "wrap " << c.wrap << ": 0x" << digest;
    }
}

namespace {

// Lazy marks of enemy-like zones: discs of blocked cells, each in a ring of
// penalised ones.
class CDiscMarks : public IPathLazyMarks {
public:
    explicit CDiscMarks(std::vector<std::pair<int, int>> centres) : m_Centres(std::move(centres)) {}
    void MarkCell(CPathSearchState& state, const CTerrainNode& node, int key) override {
        for (const auto& [x, y] : m_Centres) {
            const int dx = node.m_iCellX - x;
            const int dy = node.m_iCellY - y;
            if (dx * dx + dy * dy <= 20) state.MarkBlocked(node, key);
            if (dx * dx + dy * dy <= 36) state.MarkPenalised(node, key);
        }
    }

private:
    std::vector<std::pair<int, int>> m_Centres;
};

}  // namespace

// The answer a thread that never searched before gives, with the discs as
// its marks when given.
std::vector<CLocation> FreshPath(TestWorld& t, const CMovementRates& rates, float limit, float x0, float y0, float x1,
                                 float y1, float range, const std::vector<std::pair<int, int>>* discs) {
    std::vector<CLocation> path;
    std::thread([&] {
        CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        CPathSearchState& state = grid->GetSearchState();
        if (discs) {
            state.SetLazyMarks(std::make_unique<CDiscMarks>(*discs));
            state.ArmLazyMarks(grid->GetSearchKey() + 1);
        }
        t.world->FindPath(0, rates, limit, x0, y0, x1, y1, range, false, path);
    }).join();
    return path;
}

// Searches that wind between blocked discs and fail in walled pockets, over
// land, lakes and a road: smoothing legs that run into the discs and giving
// up on goals that cannot be reached keep the exact points found before.
TEST(PathFinding, SeededSearchesAmongBlockedDiscsKeepTheirExactPoints) {
    struct Case {
        bool wrap;
        uint64_t digest;
    };
    for (const Case& c : {Case{false, 0x2dc0194b49875b00ull}, Case{true, 0x73d89eac1b7a4c18ull}}) {
        TestWorld t(400, c.wrap, c.wrap);
        std::mt19937 random(23);
        auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
        PaintSeededLand(t, random);
        std::vector<std::pair<int, int>> centres;
        for (int i = 0; i < 45; ++i) {
            const int x = below(100);
            centres.emplace_back(x, below(100));
        }
        CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        CPathSearchState& state = grid->GetSearchState();
        state.SetLazyMarks(std::make_unique<CDiscMarks>(centres));
        uint64_t digest = kDigestStart;
        int found = 0;
        for (int i = 0; i < 120; ++i) {
            const float x0 = static_cast<float>(below(4000)) / 10.0f, y0 = static_cast<float>(below(4000)) / 10.0f;
            const float x1 = static_cast<float>(below(4000)) / 10.0f, y1 = static_cast<float>(below(4000)) / 10.0f;
            state.ArmLazyMarks(grid->GetSearchKey() + 1);
            const auto path = Path(t, i % 5 == 4 ? Sea() : Land(), x0, y0, x1, y1, i % 3 == 0 ? 10.0f : 0.0f);
            found += path.empty() ? 0 : 1;
            MixPath(digest, path);
        }
        EXPECT_GE(found, 30);  // many find a way round the discs, so the digest covers real paths
        EXPECT_LE(found, 110);  // and some are walled off
        EXPECT_EQ(digest, c.digest) << std::hex << "wrap " << c.wrap << ": 0x" << digest << std::dec << ", found "
                                    << found;
    }
}

// Each search marks a wall of its own for itself, then searches. Spread over
// four threads (each marking and searching with its own state) every search
// finds the points it finds when all run in order on one thread.
TEST(PathFinding, SearchesOfOneGridOnSeveralThreadsFindWhatTheyFindInOrder) {
    struct SSearch {
        float x0, y0, x1, y1, range;
        int wallX, wallY, wallLength;
        bool sea, penalise;
    };
    for (bool wrap : {false, true}) {
        TestWorld t(400, wrap, wrap);
        std::mt19937 random(5);
        PaintSeededLand(t, random);
        auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
        std::vector<SSearch> searches(240);
        for (SSearch& s : searches) {
            s.x0 = static_cast<float>(below(4000)) / 10.0f;
            s.y0 = static_cast<float>(below(4000)) / 10.0f;
            s.x1 = std::clamp(s.x0 + static_cast<float>(below(1600)) / 10.0f - 80.0f, 0.0f, 399.0f);
            s.y1 = std::clamp(s.y0 + static_cast<float>(below(1600)) / 10.0f - 80.0f, 0.0f, 399.0f);
            s.range = below(3) == 0 ? 10.0f : 0.0f;
            // A wall across the way, half-way between the ends.
            s.wallX = static_cast<int>((s.x0 + s.x1) / 8.0f);
            s.wallY = static_cast<int>((s.y0 + s.y1) / 8.0f) - 6;
            s.wallLength = below(4) == 0 ? 0 : 13;
            s.sea = below(5) == 0;
            s.penalise = below(3) == 0;
        }
        CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        auto run = [&](const SSearch& s, bool walled, std::vector<CLocation>& out) {
            CPathSearchState& state = grid->GetSearchState();
            const int key = state.GetKey() + 1;
            for (int k = 0; walled && k < s.wallLength; ++k) {
                CTerrainNode* node = grid->GetNode(s.wallX, s.wallY + k);
                if (!node) continue;
                if (s.penalise)
                    state.MarkPenalised(*node, key);
                else
                    state.MarkBlocked(*node, key);
            }
            t.world->FindPath(0, s.sea ? Sea() : Land(), 1e9f, s.x0, s.y0, s.x1, s.y1, s.range, false, out);
        };
        const size_t n = searches.size();
        std::vector<std::vector<CLocation>> inOrder(n), spread(n), open(n);
        for (size_t i = 0; i < n; ++i) run(searches[i], true, inOrder[i]);
        for (size_t i = 0; i < n; ++i) run(searches[i], false, open[i]);
        qel::SetParallelThreadCount(4);
        qel::ParallelFor(n, 1, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) run(searches[i], true, spread[i]);
        });
        qel::SetParallelThreadCount(0);
        int found = 0;
        int turned = 0;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(spread[i], inOrder[i]) << "search " << i << (wrap ? " wrapping" : "");
            found += inOrder[i].empty() ? 0 : 1;
            turned += inOrder[i] != open[i] ? 1 : 0;
        }
        // Most find a way, and the walls turn many of them.
        EXPECT_GE(found, 120);
        EXPECT_GE(turned, 40) << turned;
    }
}

TEST(BucketQueue, LowestBucketFirstNewestFirstWithin) {
    CBucketQueue queue(1.0f);
    CTerrainNode a, b, c, d;
    queue.Push(2.5f, &a);
    queue.Push(0.2f, &b);
    queue.Push(0.7f, &c);
    queue.Push(-0.5f, &d);
    queue.Remove(2.5f, &a);
    EXPECT_EQ(queue.PopFirst(), &d);
    EXPECT_EQ(queue.PopFirst(), &c);
    EXPECT_EQ(queue.PopFirst(), &b);
    EXPECT_EQ(queue.PopFirst(), nullptr);
}

namespace {

// The open list as it was before its buckets were found by number: a list of
// buckets walked from the lowest.
class CWalkedBuckets {
public:
    explicit CWalkedBuckets(float width) : m_fWidth(width) {}
    void Push(float key, CMapNode* node) {
        auto bucket = m_Buckets.begin();
        while (bucket != m_Buckets.end() && bucket->low <= key && !(key <= bucket->high)) ++bucket;
        if (bucket != m_Buckets.end() && !(key >= bucket->low)) bucket = m_Buckets.end();
        if (bucket == m_Buckets.end()) {
            int i = static_cast<int>(key / m_fWidth);
            if (key < 0) --i;
            float low = static_cast<float>(i) * m_fWidth;
            float high = static_cast<float>(i + 1) * m_fWidth;
            if (key < low) {
                low -= m_fWidth;
                high -= m_fWidth;
            }
            auto after = m_Buckets.begin();
            while (after != m_Buckets.end() && after->low <= low) ++after;
            bucket = m_Buckets.insert(after, SBucket{low, high, {}});
        }
        bucket->nodes.insert(bucket->nodes.begin(), node);
    }
    CMapNode* PopFirst() {
        if (m_Buckets.empty()) return nullptr;
        CMapNode* node = m_Buckets.front().nodes.front();
        m_Buckets.front().nodes.erase(m_Buckets.front().nodes.begin());
        if (m_Buckets.front().nodes.empty()) m_Buckets.erase(m_Buckets.begin());
        return node;
    }
    void Remove(float key, CMapNode* node) {
        for (auto bucket = m_Buckets.begin(); bucket != m_Buckets.end() && bucket->low <= key;) {
            if (key <= bucket->high) {
                auto& nodes = bucket->nodes;
                nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
                if (nodes.empty()) {
                    bucket = m_Buckets.erase(bucket);
                    continue;
                }
            }
            ++bucket;
        }
    }
    void Clear() { m_Buckets.clear(); }
    float LowestBound() const {
        return m_Buckets.empty() ? std::numeric_limits<float>::infinity() : m_Buckets.front().low;
    }

private:
    struct SBucket {
        float low;
        float high;
        std::vector<CMapNode*> nodes;
    };
    float m_fWidth;
    std::vector<SBucket> m_Buckets;
};

}  // namespace

// Seeded runs of pushes, removes and pops, with keys on bucket borders, a
// float step either side of them, negative, spread wide and beyond the
// numbered range: the queue gives out the nodes the walked list gives. A
// node known to have one entry has it removed by the entry, as the search
// does (an entry popped since no longer holds the node); one that may have
// several, by its buckets.
TEST(BucketQueue, FindsTheBucketsTheWalkedListFinds) {
    std::vector<CTerrainNode> nodes(40);
    for (float width : {1.0f, 0.1f, 1.0f / 3.0f, 0.37f, 0.0625f}) {
        CBucketQueue queue(7.0f);
        queue.SetBucketWidth(width);
        std::mt19937 random(static_cast<uint32_t>(width * 1000.0f));
        auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
        for (int run = 0; run < 30; ++run) {
            CWalkedBuckets walked(width);
            queue.Clear();
            // Per node: its one entry, null for none, or &several.
            CBucketQueue::SEntry several{};
            std::vector<CBucketQueue::SEntry*> entryOf(nodes.size(), nullptr);
            auto indexOf = [&](CMapNode* node) { return static_cast<size_t>(static_cast<CTerrainNode*>(node) - nodes.data()); };
            std::vector<std::pair<float, CMapNode*>> pushed;
            const int spread = run % 5 == 4 ? 3000000 : run % 5 == 3 ? 60000 : 60;
            auto key = [&]() {
                const float border = static_cast<float>(below(static_cast<uint32_t>(spread)) - spread / 4) * width;
                switch (below(6)) {
                    case 0: return border;
                    case 1: return std::nextafter(border, 1.0e30f);
                    case 2: return std::nextafter(border, -1.0e30f);
                    case 3: return border - width;
                    default: return border + static_cast<float>(below(1000)) / 1000.0f * width;
                }
            };
            for (int step = 0; step < 600; ++step) {
                const int what = below(10);
                if (what < 5 || pushed.empty()) {
                    const float k = key();
                    CMapNode* node = &nodes[static_cast<size_t>(below(40))];
                    CBucketQueue::SEntry*& known = entryOf[indexOf(node)];
                    if (known && known != &several && !CBucketQueue::Holds(known, node)) known = nullptr;
                    CBucketQueue::SEntry* const entry = queue.Push(k, node);
                    known = known ? &several : entry;
                    walked.Push(k, node);
                    pushed.emplace_back(k, node);
                } else if (what < 7) {
                    const auto& [k, node] = pushed[static_cast<size_t>(below(static_cast<uint32_t>(pushed.size())))];
                    CBucketQueue::SEntry*& known = entryOf[indexOf(node)];
                    if (known && known != &several && !CBucketQueue::Holds(known, node)) known = nullptr;
                    if (known && known != &several) {
                        if (queue.RemoveEntry(known, k)) known = nullptr;
                    } else {
                        queue.Remove(k, node);
                    }
                    walked.Remove(k, node);
                } else {
                    ASSERT_EQ(queue.PopFirst(), walked.PopFirst()) << "width " << width << " run " << run << " step " << step;
                }
                // The search settles on this bound: no key below it may be left.
                ASSERT_EQ(queue.LowestBound(), walked.LowestBound()) << "width " << width << " run " << run;
            }
            for (CMapNode* node = walked.PopFirst(); node; node = walked.PopFirst())
                ASSERT_EQ(queue.PopFirst(), node) << "width " << width << " run " << run;
            EXPECT_TRUE(queue.IsEmpty());
        }
    }
}

// A search that failed twice the same is given up at once after only when it
// fails whatever the marks. The same searches are asked four times, with the
// discs twice, then with none (ways open) and with other discs, each answer
// the one a thread that never searched gives; many are given up at once.
TEST(PathFinding, SearchesThatFailedBeforeAnswerAsAFreshSearch) {
    for (const bool wrap : {false, true}) {
        TestWorld t(400, wrap, wrap);
        std::mt19937 random(47);
        auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
        PaintSeededLand(t, random);
        std::vector<std::pair<int, int>> discs[2];
        for (auto& set : discs)
            for (int i = 0; i < 30; ++i) {
                const int x = below(100);
                set.emplace_back(x, below(100));
            }
        CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        CPathSearchState& state = grid->GetSearchState();
        const int64_t answeredBefore = state.GetNoWayAnswers();
        const float shares[] = {0.5f, 1.0f, 1.5f, 2.5f, 4.0f, 1.0e6f};
        int failed = 0;
        int opened = 0;
        for (int i = 0; i < 90; ++i) {
            const float x0 = static_cast<float>(below(4000)) / 10.0f, y0 = static_cast<float>(below(4000)) / 10.0f;
            const float x1 = std::clamp(x0 + static_cast<float>(below(1200)) / 10.0f - 60.0f, 0.0f, 399.0f);
            const float y1 = std::clamp(y0 + static_cast<float>(below(1200)) / 10.0f - 60.0f, 0.0f, 399.0f);
            const CMovementRates rates = i % 5 == 4 ? Sea() : Land();
            const float limit = t.world->GetDistance(x0, y0, x1, y1) / rates.GetMaxRate() * shares[i % 6];
            const float range = i % 3 == 0 ? 10.0f : 0.0f;
            for (int ask = 0; ask < 4; ++ask) {
                const std::vector<std::pair<int, int>>* marks = ask < 2 ? &discs[0] : ask == 2 ? nullptr : &discs[1];
                if (marks) {
                    state.SetLazyMarks(std::make_unique<CDiscMarks>(*marks));
                    state.ArmLazyMarks(grid->GetSearchKey() + 1);
                } else {
                    state.SetLazyMarks(nullptr);
                }
                std::vector<CLocation> path;
                t.world->FindPath(0, rates, limit, x0, y0, x1, y1, range, false, path);
                uint64_t got = kDigestStart;
                uint64_t fresh = kDigestStart;
                MixPath(got, path);
                MixPath(fresh, FreshPath(t, rates, limit, x0, y0, x1, y1, range, marks));
                ASSERT_EQ(got, fresh) << "wrap " << wrap << " search " << i << " ask " << ask;
                failed += ask == 1 && path.empty() ? 1 : 0;
                opened += ask == 2 && !path.empty() && failed > 0 ? 1 : 0;
            }
        }
        state.SetLazyMarks(nullptr);
        EXPECT_GE(failed, 20) << failed;
        EXPECT_GE(opened, 3) << opened;  // some failed only for the discs
        EXPECT_GE(state.GetNoWayAnswers() - answeredBefore, 20);
    }
}

// Searches between islands: a strait parts two (no way, given up at once
// after the first failures), a road bridges two others (its way is found
// every time), and once the strait is filled the first two are joined.
TEST(PathFinding, FailuresSeenBeforeHoldOnlyForTheMapAsItStands) {
    TestWorld t(200);
    t.Paint(5, 5, 20, 20);
    t.Paint(22, 5, 40, 20);
    t.Paint(5, 25, 20, 40);
    t.Paint(22, 25, 40, 40);
    int previous = 0;
    for (float x = 76.0f; x <= 96.0f; x += 4.0f) {
        const int id = t.world->AddRoadChunk(x, 130.0f);
        if (previous) {
            t.world->GetRoadChunk(id)->AddLink(previous);
            t.world->GetRoadChunk(previous)->AddLink(id);
        }
        previous = id;
    }
    t.Refresh();
    CMapNodeGrid* grid = t.world->GetMapNodeGrid();
    CPathSearchState& state = grid->GetSearchState();
    state.SetLazyMarks(nullptr);
    const int64_t answeredBefore = state.GetNoWayAnswers();
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_TRUE(Path(t, Land(), 40.0f, 50.0f, 130.0f, 50.0f).empty()) << ask;
        EXPECT_FALSE(Path(t, Land(), 40.0f, 130.0f, 130.0f, 130.0f).empty()) << ask;
    }
    EXPECT_GE(state.GetNoWayAnswers() - answeredBefore, 2);
    // Filled as a city fills its cells: the nodes written, the grid told.
    const CTerrainNode* land = grid->GetNode(20, 10);
    for (int y = 10; y <= 12; ++y) {
        CTerrainNode* node = grid->GetNode(21, y);
        node->m_uTerrainCode = land->m_uTerrainCode;
        node->m_iNodeClass = land->m_iNodeClass;
        grid->MarkChanged();
    }
    EXPECT_FALSE(Path(t, Land(), 40.0f, 50.0f, 130.0f, 50.0f).empty());
}

// Searches held to a cost limit, among blocked discs: limits from well under
// the straight way's cost to well over it, so many give up inside the limit
// and many find their way just within it. The digest of every point was
// recorded from the search that popped its whole queue before giving up.
TEST(PathFinding, SearchesHeldToACostLimitKeepTheirExactPoints) {
    struct Case {
        bool wrap;
        uint64_t digest;
    };
    for (const Case& c : {Case{false, 0x7a88a966d311073bull}, Case{true, 0x6b10abe76c863282ull}}) {
        TestWorld t(400, c.wrap, c.wrap);
        std::mt19937 random(31);
        auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
        PaintSeededLand(t, random);
        std::vector<std::pair<int, int>> centres;
        for (int i = 0; i < 30; ++i) {
            const int x = below(100);
            centres.emplace_back(x, below(100));
        }
        CMapNodeGrid* grid = t.world->GetMapNodeGrid();
        CPathSearchState& state = grid->GetSearchState();
        state.SetLazyMarks(std::make_unique<CDiscMarks>(centres));
        const float shares[] = {0.5f, 1.0f, 1.5f, 2.5f, 4.0f, 8.0f};
        uint64_t digest = kDigestStart;
        int found = 0;
        for (int i = 0; i < 180; ++i) {
            const float x0 = static_cast<float>(below(4000)) / 10.0f, y0 = static_cast<float>(below(4000)) / 10.0f;
            const float x1 = std::clamp(x0 + static_cast<float>(below(1200)) / 10.0f - 60.0f, 0.0f, 399.0f);
            const float y1 = std::clamp(y0 + static_cast<float>(below(1200)) / 10.0f - 60.0f, 0.0f, 399.0f);
            const CMovementRates rates = i % 5 == 4 ? Sea() : Land();
            const float way = t.world->GetDistance(x0, y0, x1, y1) / rates.GetMaxRate();
            const float limit = way * shares[i % 6];
            state.ArmLazyMarks(grid->GetSearchKey() + 1);
            std::vector<CLocation> path;
            t.world->FindPath(0, rates, limit, x0, y0, x1, y1, i % 3 == 0 ? 10.0f : 0.0f, false, path);
            found += path.empty() ? 0 : 1;
            MixPath(digest, path);
        }
        EXPECT_GE(found, 40) << found;   // many find their way within the limit
        EXPECT_LE(found, 140) << found;  // and many give up
        EXPECT_EQ(digest, c.digest) << std::hex << "wrap " << c.wrap << ": 0x" << digest << std::dec << ", found "
                                    << found;
    }
}
