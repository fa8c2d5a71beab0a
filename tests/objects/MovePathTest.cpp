// Movement paths: their save form, walking them by distance and by time,
// solving on small painted worlds and the ground around enemies.
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "objects/OrdersTestKit.h"
#include "objects/Unit.h"
#include "support/TurnHarness.h"
#include "world/MapNodeGrid.h"
#include "world/WorldDesc.h"

using namespace qel::ordertest;

TEST(MovePathSave, RoundTripsAndReadsVersionOneWithoutArrivalRange) {
    CMovePath path;
    path.m_ptPosition = CLocation(1, 2);
    path.m_ptDestination = CLocation(9, 8);
    path.m_fArrivalRange = 4.5f;
    path.SetMover(33);
    path.m_bMarkEnemyZones = false;
    path.m_lstPoints = {CLocation(3, 3), CLocation(9, 8)};
    CByteStream s;
    path.Serialize(s);
    s.SetPosition(0);
    CMovePath back;
    back.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(back.m_ptDestination, CLocation(9, 8));
    EXPECT_EQ(back.m_fArrivalRange, 4.5f);
    EXPECT_EQ(back.GetMoverId(), 33);
    EXPECT_FALSE(back.m_bMarkEnemyZones);
    EXPECT_EQ(back.m_lstPoints, path.m_lstPoints);

    CByteStream v1;
    v1.WriteByte(1);
    for (float f : {1.0f, 2.0f, 9.0f, 8.0f}) v1.WriteFloat(f);
    v1.WriteInt32(33);
    v1.WriteBool(true);
    v1.WriteInt32(1);
    v1.WriteFloat(5.0f);
    v1.WriteFloat(6.0f);
    v1.SetPosition(0);
    CMovePath old;
    old.m_fArrivalRange = 3.0f;
    old.Deserialize(v1);
    ASSERT_FALSE(v1.HasOverrun());
    EXPECT_EQ(v1.GetRemaining(), 0);
    EXPECT_EQ(old.m_fArrivalRange, 0.0f);
    EXPECT_EQ(old.m_lstPoints, std::vector<CLocation>{CLocation(5, 6)});
}

TEST(MovePathSave, PointCountBeyondTheBytesLeftFails) {
    CByteStream s;
    s.WriteByte(2);
    for (int i = 0; i < 5; ++i) s.WriteFloat(0.0f);
    s.WriteInt32(0);
    s.WriteBool(true);
    s.WriteInt32(1000000);
    s.WriteFloat(1.0f);
    s.SetPosition(0);
    CMovePath path;
    path.Deserialize(s);
    EXPECT_TRUE(s.HasOverrun());
    EXPECT_TRUE(path.m_lstPoints.empty());
}

TEST(MovePathWalk, BudgetEqualToTheDistanceConsumesThatPoint) {
    CMovePath path;
    path.m_lstPoints = {CLocation(10, 0), CLocation(20, 0)};
    float x = 0.0f, y = 0.0f, budget = 10.0f;
    path.Advance(x, y, budget, true);
    EXPECT_EQ(budget, 0.0f);
    EXPECT_EQ(CLocation(x, y), CLocation(10, 0));
    EXPECT_EQ(path.m_lstPoints, std::vector<CLocation>{CLocation(20, 0)});
    EXPECT_EQ(path.m_ptPosition, CLocation(10, 0));

    // Part way, then running out with budget left; not consuming keeps the list.
    float x2 = 10.0f, y2 = 0.0f, b2 = 4.0f;
    path.Advance(x2, y2, b2, false);
    EXPECT_FLOAT_EQ(x2, 14.0f);
    EXPECT_EQ(path.m_lstPoints.size(), 1u);
    float x3 = 10.0f, y3 = 0.0f, b3 = 25.0f;
    path.Advance(x3, y3, b3, true);
    EXPECT_FLOAT_EQ(b3, 15.0f);
    EXPECT_TRUE(path.m_lstPoints.empty());
    EXPECT_FLOAT_EQ(path.GetRemainingLength(), 0.0f);
}

TEST(MovePathWalk, MoveForOnImpassableGroundTakesTheFirstPassableNeighbour) {
    TestMap map;
    auto* mobile = map.Add(std::make_unique<TestMobile>(1, 50.0f, 50.0f));
    // Impassable where it stands and at (+4, 0); (-4, 0) is the first with speed.
    mobile->m_Speed = [](float x, float) { return x < 50.0f ? 20.0f : x > 50.0f ? 0.0f : 0.0f; };
    CMovePath path;
    path.AttachToWorld(map.world.get());
    path.SetMover(mobile->GetId());
    path.m_lstPoints = {CLocation(50, 150)};
    float x = 50.0f, y = 50.0f, time = 1.0f;
    path.MoveFor(x, y, time, true);
    EXPECT_NEAR(y, 50.0f + 20.0f * 1.01f, 1e-3);
    EXPECT_EQ(time, 0.0f);

    // Stuck everywhere: all the time goes, no movement.
    mobile->m_Speed = [](float, float) { return 0.0f; };
    float sx = 50.0f, sy = 50.0f, st = 1.0f;
    path.MoveFor(sx, sy, st, true);
    EXPECT_EQ(CLocation(sx, sy), CLocation(50, 50));
    EXPECT_EQ(st, 0.0f);

    // Arriving early gives back the unused share of the time.
    mobile->m_Speed = [](float, float) { return 100.0f / 1.01f; };
    CMovePath shortPath;
    shortPath.AttachToWorld(map.world.get());
    shortPath.SetMover(mobile->GetId());
    shortPath.m_lstPoints = {CLocation(50, 75)};
    float ax = 50.0f, ay = 50.0f, at = 1.0f;
    shortPath.MoveFor(ax, ay, at, true);
    EXPECT_NEAR(at, 0.75f, 1e-5);
}

TEST(MovePathSolve, SolvesOnAPaintedWorldAndStopsAtTheStart) {
    TestMap map;
    // A wall of water with one gap at cell row 30.
    for (int y = 0; y < 100; ++y)
        if (y != 30) map.world->SetTerrain(25, y, 3);
    map.Refresh();
    auto* mobile = map.Add(std::make_unique<TestMobile>(1, 50.0f, 50.0f));
    CMovePath path;
    path.AttachToWorld(map.world.get());
    path.SetMover(mobile->GetId());
    path.m_bMarkEnemyZones = false;
    path.m_fMaxLength = 1e6f;
    path.m_ptPosition = CLocation(50, 50);
    path.m_ptDestination = CLocation(150, 50);
    ASSERT_TRUE(path.Solve());
    EXPECT_EQ(path.m_ptPosition, path.m_lstPoints.front());
    EXPECT_EQ(path.m_ptEnd, path.m_lstPoints.back());
    EXPECT_GT(path.GetRemainingLength(), 100.0f);
    bool throughGap = false;
    for (const CLocation& p : path.m_lstPoints)
        if (static_cast<int>(p.m_fX / 4) == 25) throughGap = static_cast<int>(p.m_fY / 4) == 30;
    EXPECT_TRUE(throughGap);
    CMovementRates rates;
    rates.SetPresetLand();
    EXPECT_GT(path.GetTravelTime(rates), 0.0f);

    path.m_ptPosition = CLocation(70, 70);
    path.m_ptDestination = CLocation(70, 70);
    EXPECT_TRUE(path.Solve());
    EXPECT_TRUE(path.m_lstPoints.empty());
    EXPECT_EQ(path.m_ptEnd, CLocation(70, 70));

    // Nothing reaches the far side of a closed wall.
    map.world->SetTerrain(25, 30, 3);
    map.Refresh();
    path.m_ptPosition = CLocation(50, 50);
    path.m_ptDestination = CLocation(150, 50);
    EXPECT_FALSE(path.Solve());
}

// A solve that needs no search (the mover stands at its goal) arms its enemy
// zones all the same; they must not carry over to whatever search the thread
// runs next, which depends on how the re-plans are spread over the threads.
TEST(MovePathSolve, ASolveThatSearchesNothingLeavesNoMarksToTheNextSearch) {
    TestMap map(false);
    map.world->GetRelations().SetAllAtWar();
    map.Refresh();
    auto* mobile = map.Add(std::make_unique<TestMobile>(1, 102.0f, 102.0f));
    auto* enemy = map.Add(std::make_unique<TestMobile>(2, 142.0f, 102.0f));
    enemy->SetShown(true);
    CPoiObjectState& seen = enemy->GetOrAddObserver(1)->GetState();
    seen.m_bShown = true;
    seen.SetStill(142.0f, 102.0f);
    CMapNodeGrid* grid = map.world->GetMapNodeGrid();
    CPathSearchState& state = grid->GetSearchState();
    CMovePath path;
    path.AttachToWorld(map.world.get());
    path.SetMover(mobile->GetId());
    path.m_ptPosition = CLocation(102, 102);
    path.m_ptDestination = CLocation(102, 102);
    const int armed = grid->GetSearchKey() + 1;
    ASSERT_TRUE(path.Solve());
    EXPECT_TRUE(path.m_lstPoints.empty());
    // The next search takes a key of its own, on which nothing is marked.
    const int coming = grid->GetSearchKey() + 1;
    EXPECT_NE(coming, armed);
    state.FillLazyMarks(*grid->GetNode(35, 25), coming);
    EXPECT_FALSE(state.IsBlocked(*grid->GetNode(35, 25), coming));
    EXPECT_FALSE(state.IsPenalised(*grid->GetNode(30, 25), coming));
}

// Keys a test marked with beyond the next one are used up at its end: the
// thread's search state is shared by every grid, so marks left under a key
// still to come would reach the next test's searches.
static void UseUpKeysTo(const CMapNodeGrid& grid, int last) {
    for (int key = grid.GetSearchKey() + 1; key <= last; key = grid.GetSearchKey() + 1) grid.ForgoSearch(key);
}

TEST(MovePathSolve, NearEnemyLeavesTheWayOutOpenAndAFarOneBlocksItsDisc) {
    TestMap map;
    map.Refresh();
    auto* mobile = map.Add(std::make_unique<TestMobile>(1, 102.0f, 102.0f));
    CMovePath path;
    path.AttachToWorld(map.world.get());
    path.SetMover(mobile->GetId());
    path.m_ptPosition = CLocation(102, 102);
    CMapNodeGrid* grid = map.world->GetMapNodeGrid();
    CPathSearchState& state = grid->GetSearchState();
    auto blocked = [&](int cx, int cy, int stamp) { return state.IsBlocked(*grid->GetNode(cx, cy), stamp); };

    // Enemy 40 units east: its whole disc (4 cells around its cell) is blocked.
    const int far = grid->GetSearchKey() + 1;
    path.MarkEnemyZone(142.0f, 102.0f, far);
    EXPECT_TRUE(blocked(35, 25, far));
    EXPECT_TRUE(blocked(31, 25, far));
    EXPECT_TRUE(blocked(35, 21, far));
    EXPECT_FALSE(blocked(30, 25, far));
    EXPECT_TRUE(state.IsPenalised(*grid->GetNode(30, 25), far));

    // Enemy 10 units east of the mover: the cells between the mover and the
    // open west side stay free, the far side is blocked.
    const int near = far + 1;
    path.MarkEnemyZone(112.0f, 102.0f, near);
    EXPECT_FALSE(blocked(25, 25, near));
    EXPECT_FALSE(blocked(24, 25, near));
    EXPECT_FALSE(blocked(23, 25, near));
    EXPECT_TRUE(blocked(28, 25, near));
    EXPECT_TRUE(blocked(30, 25, near));
    UseUpKeysTo(*grid, near);
}

TEST(MovePathSolve, OnlyShownEnemiesMarkTheGroundInAPlayersWorld) {
    TestMap map(false);
    map.world->GetRelations().SetAllAtWar();
    map.Refresh();
    auto* mobile = map.Add(std::make_unique<TestMobile>(1, 102.0f, 102.0f));
    auto* shown = map.Add(std::make_unique<TestMobile>(2, 142.0f, 102.0f));
    shown->SetShown(true);
    // Player 1 sees it where it stands.
    CPoiObjectState& seen = shown->GetOrAddObserver(1)->GetState();
    seen.m_bShown = true;
    seen.SetStill(142.0f, 102.0f);
    map.Add(std::make_unique<TestMobile>(2, 102.0f, 182.0f));  // not shown
    CMovePath path;
    path.AttachToWorld(map.world.get());
    path.SetMover(mobile->GetId());
    path.m_ptPosition = CLocation(102, 102);
    CMapNodeGrid* grid = map.world->GetMapNodeGrid();
    const int stamp = grid->GetSearchKey() + 1;
    path.MarkEnemyZones(stamp);
    EXPECT_TRUE(grid->GetSearchState().IsBlocked(*grid->GetNode(35, 25), stamp));
    EXPECT_FALSE(grid->GetSearchState().IsBlocked(*grid->GetNode(25, 45), stamp));
}

// Enemies of player 2 at the places, each seen standing there by player 1.
static void AddSeenEnemies(TestMap& map, const std::vector<SMapPoint>& at) {
    for (const SMapPoint& p : at) {
        auto* enemy = map.Add(std::make_unique<TestMobile>(2, p.x, p.y));
        enemy->SetShown(true);
        CPoiObjectState& seen = enemy->GetOrAddObserver(1)->GetState();
        seen.m_bShown = true;
        seen.SetStill(p.x, p.y);
    }
}

// Blocked and penalised, row by row, as the zones marked at once under key left them.
static std::vector<std::pair<bool, bool>> ZoneMarks(CMapNodeGrid& grid, int key, int width, int height) {
    CPathSearchState& state = grid.GetSearchState();
    std::vector<std::pair<bool, bool>> marks;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            marks.emplace_back(state.IsBlocked(*grid.GetNode(x, y), key), state.IsPenalised(*grid.GetNode(x, y), key));
    return marks;
}

// Fills every cell's lazy marks under key and checks them against the marks
// made at once; the count of blocked cells.
static int ExpectLazyMarks(CMapNodeGrid& grid, int key, const std::vector<std::pair<bool, bool>>& expected, int width,
                           int height) {
    CPathSearchState& state = grid.GetSearchState();
    int blockedCells = 0;
    size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, ++i) {
            CTerrainNode* node = grid.GetNode(x, y);
            state.FillLazyMarks(*node, key);
            EXPECT_EQ(expected[i].first, state.IsBlocked(*node, key)) << x << "," << y;
            EXPECT_EQ(expected[i].second, state.IsPenalised(*node, key)) << x << "," << y;
            if (expected[i] != std::make_pair(state.IsBlocked(*node, key), state.IsPenalised(*node, key)))
                return blockedCells;
            blockedCells += state.IsBlocked(*node, key);
        }
    }
    return blockedCells;
}

// The zones a search fills in lazily are the zones marked at once, cell for
// cell, on a crowded map with zones over the edges, and the paths found over
// them are the same.
TEST(MovePathSolve, LazyEnemyZonesMatchTheMarkedOnesOnACrowdedMap) {
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrapping" : "plain");
        TestMap map(false);
        map.settings.m_bWrapX = wrap;
        map.settings.m_bWrapY = wrap;
        map.world->CreateGrids();
        map.world->GetTerrainMap()->Fill(10);
        map.world->GetLandTypeMap()->Fill(5);
        map.world->GetRelations().SetAllAtWar();
        map.Refresh();
        auto* mobile = map.Add(std::make_unique<TestMobile>(1, 202.0f, 202.0f));
        unsigned seed = 7;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<float>((seed >> 8) % static_cast<unsigned>(range));
        };
        // Sixty enemies: one beside the mover (its way-out rule), the rest
        // anywhere, including within a zone's reach of every edge.
        std::vector<SMapPoint> at = {{212.0f, 206.0f}, {1.0f, 1.0f}, {398.0f, 200.0f}, {200.0f, 399.0f}};
        while (at.size() < 60) at.push_back({next(400), next(400)});
        AddSeenEnemies(map, at);
        CMovePath path;
        path.AttachToWorld(map.world.get());
        path.SetMover(mobile->GetId());
        path.m_ptPosition = CLocation(202, 202);
        CMapNodeGrid* grid = map.world->GetMapNodeGrid();

        const int marked = grid->GetSearchKey() + 1;
        path.MarkEnemyZones(marked);
        const auto expected = ZoneMarks(*grid, marked, grid->GetWidth(), grid->GetHeight());
        // Armed at once, or for one search from the index, which looks for
        // the zones of each bucket of cells only as they are asked for.
        for (const bool fromIndex : {false, true}) {
            SCOPED_TRACE(fromIndex ? "zones from the index" : "zones at once");
            if (fromIndex) map.world->BuildNearbyIndex();
            const int lazy = marked + (fromIndex ? 2 : 1);
            path.ArmEnemyZones(lazy, fromIndex);
            EXPECT_GT(ExpectLazyMarks(*grid, lazy, expected, grid->GetWidth(), grid->GetHeight()), 1000);
            path.SettleEnemyZones(lazy);
            map.world->DropNearbyIndex();
        }

        // Solving (lazy zones) finds what a search over marked zones finds;
        // so does a search that looks for zones only near the cells it reaches
        // while the turn loop's index stands. Goals on enemies find nothing.
        std::vector<CLocation> goals = {{20, 380}, {390, 30}, {150, 260}, {330, 330}};
        for (size_t k = 4; k < 10; ++k) goals.emplace_back(at[k].x, at[k].y);
        int found = 0;
        for (const CLocation& goal : goals) {
            for (const bool indexed : {false, true}) {
                SCOPED_TRACE(indexed ? "indexed" : "not indexed");
                if (indexed) map.world->BuildNearbyIndex();
                path.m_ptPosition = CLocation(202, 202);
                path.m_ptDestination = goal;
                path.m_fMaxLength = 1000000.0f;
                const bool solved = path.Solve();
                map.world->DropNearbyIndex();
                const std::vector<CLocation> lazyPoints = path.m_lstPoints;

                path.MarkEnemyZones(grid->GetSearchKey() + 1);
                std::vector<CLocation> points;
                map.world->FindPath(1, *mobile->GetMovementUnitType(), 1000000.0f, 202, 202, goal.m_fX, goal.m_fY,
                                    0.0f, false, points);
                EXPECT_EQ(solved, !points.empty());
                EXPECT_EQ(lazyPoints, points);
                found += solved;
            }
        }
        EXPECT_GE(found, 4);
        EXPECT_LT(found, static_cast<int>(2 * goals.size()));
    }
}

// Filled in lazily, most zones mark a bucket of cells at once, and the rest
// (the one the mover stands in, and any on a map too narrow for one wrap)
// cell by cell. On wrapping maps from below a zone's width to a few cells
// wider, where a bucket meets a zone across the seam, every cell must get
// what marking the zones at once gives it, whatever an earlier search filed.
TEST(MovePathSolve, LazyZonesOnNarrowWrappingMapsMatchTheMarkedOnes) {
    for (const int cells : {10, 14, 18, 21}) {
        SCOPED_TRACE(cells);
        TestMap map(false, cells * 4);
        map.settings.m_bWrapX = true;
        map.settings.m_bWrapY = true;
        map.world->CreateGrids();
        map.world->GetTerrainMap()->Fill(10);
        map.world->GetLandTypeMap()->Fill(5);
        map.world->GetRelations().SetAllAtWar();
        map.Refresh();
        const float size = static_cast<float>(cells * 4);
        auto* mobile = map.Add(std::make_unique<TestMobile>(1, 10.0f, 6.0f));
        // Beside the mover, on the seams, in the corners and off the axes.
        const std::vector<SMapPoint> at = {{18.0f, 10.0f}, {1.0f, 1.0f}, {size - 1.0f, size - 1.0f},
                                           {size - 2.0f, 20.0f}, {26.0f, size - 3.0f}, {size / 2.0f, size / 2.0f + 5.0f}};
        AddSeenEnemies(map, at);
        CMovePath path;
        path.AttachToWorld(map.world.get());
        path.SetMover(mobile->GetId());
        path.m_ptPosition = CLocation(10, 6);
        CMapNodeGrid* grid = map.world->GetMapNodeGrid();
        CPathSearchState& state = grid->GetSearchState();
        const int marked = grid->GetSearchKey() + 1;
        path.MarkEnemyZones(marked);
        const auto expected = ZoneMarks(*grid, marked, cells, cells);
        // Zones armed first for a start elsewhere, beside another enemy, and
        // asked everywhere: none of them may reach the zones armed next.
        const int elsewhere = marked + 1;
        path.m_ptPosition = CLocation(size - 6.0f, 20.0f);
        path.ArmEnemyZones(elsewhere, false);
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x) state.FillLazyMarks(*grid->GetNode(x, y), elsewhere);
        path.SettleEnemyZones(elsewhere);
        path.m_ptPosition = CLocation(10, 6);
        const int lazy = marked + 2;
        path.ArmEnemyZones(lazy, false);
        const int blockedCells = ExpectLazyMarks(*grid, lazy, expected, cells, cells);
        EXPECT_GT(blockedCells, 0);
        EXPECT_LT(blockedCells, cells * cells);
        path.SettleEnemyZones(lazy);
        UseUpKeysTo(*grid, lazy);
    }
}

// On the turn server, while the turn loop's index stands, a search's zones
// come from the index a bucket of cells at a time, each bucket asking only
// round itself: every cell must still get the marks of every zone over it,
// next to each edge and in the short last bucket of a row as well.
TEST(MovePathSolve, ZonesFromTheIndexMarkWhatAllZonesMarkedAtOnceDo) {
    qel::harness::CTurnHarness h;  // 100 x 100 cells: the last bucket of a row is half one
    CWorldDesc& world = h.GetWorld();
    CUnit* mover = h.AddUnit(L"Battle Tank", 1, 202, 202);
    ASSERT_TRUE(mover);
    // Scouts of the mover's side to see by, and enemies anywhere, edges included.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) h.AddUnit(L"Rifle Infantry", 1, 40.0f + 80.0f * i, 40.0f + 80.0f * j);
    unsigned seed = 11;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) % static_cast<unsigned>(range));
    };
    std::vector<SMapPoint> at = {{1, 1}, {398, 200}, {200, 399}, {214, 204}, {396, 396}};
    while (at.size() < 90) at.push_back({next(400), next(400)});
    for (const SMapPoint& p : at) ASSERT_TRUE(h.AddUnit(L"Rifle Infantry", 2, p.x, p.y));
    world.CalculateWhoCanSeeEachPoi();

    CMovePath path;
    path.AttachToWorld(&world);
    path.SetMover(mover->GetId());
    path.m_ptPosition = CLocation(202, 202);
    CMapNodeGrid* grid = world.GetMapNodeGrid();
    CPathSearchState& state = grid->GetSearchState();
    const int marked = grid->GetSearchKey() + 1;
    path.MarkEnemyZones(marked);
    std::vector<std::pair<bool, bool>> expected;
    int blockedCells = 0;
    for (int y = 0; y < grid->GetHeight(); ++y)
        for (int x = 0; x < grid->GetWidth(); ++x) {
            const CTerrainNode* node = grid->GetNode(x, y);
            expected.emplace_back(state.IsBlocked(*node, marked), state.IsPenalised(*node, marked));
            blockedCells += state.IsBlocked(*node, marked);
        }
    EXPECT_GT(blockedCells, 1000);

    world.BuildNearbyIndex();
    const int lazy = marked + 1;
    path.ArmEnemyZones(lazy, true);
    size_t i = 0;
    for (int y = 0; y < grid->GetHeight(); ++y)
        for (int x = 0; x < grid->GetWidth(); ++x, ++i) {
            CTerrainNode* node = grid->GetNode(x, y);
            state.FillLazyMarks(*node, lazy);
            ASSERT_EQ(expected[i].first, state.IsBlocked(*node, lazy)) << x << "," << y;
            ASSERT_EQ(expected[i].second, state.IsPenalised(*node, lazy)) << x << "," << y;
        }
    path.SettleEnemyZones(lazy);

    // A lone cell (a destination) looks for zones round itself alone: asked
    // before its bucket is filed, and after, mixed with cells asked as a
    // search does, each gets the same marks.
    const int lone = lazy + 1;
    path.ArmEnemyZones(lone, true);
    auto fill = [&](bool alone, int x, int y) {
        CTerrainNode* node = grid->GetNode(x, y);
        if (alone)
            state.FillLoneLazyMarks(*node, lone);
        else
            state.FillLazyMarks(*node, lone);
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(grid->GetWidth()) + static_cast<size_t>(x);
        ASSERT_EQ(expected[at].first, state.IsBlocked(*node, lone)) << x << "," << y << (alone ? " alone" : "");
        ASSERT_EQ(expected[at].second, state.IsPenalised(*node, lone)) << x << "," << y << (alone ? " alone" : "");
    };
    for (int y = 0; y < grid->GetHeight(); y += 3)
        for (int x = 0; x < grid->GetWidth(); x += 5) fill(true, x, y);
    for (int y = 0; y < grid->GetHeight(); ++y)
        for (int x = 0; x < grid->GetWidth(); ++x) fill((x + y) % 2 == 0, x, y);
    path.SettleEnemyZones(lone);
    world.DropNearbyIndex();
    UseUpKeysTo(*grid, lone);
}
