/*
 * Builds small random worlds and checks the land that results: form, density, start cells,
 * deserts, tiny lakes and city names. A full run fills in the settings, seeds the random generator
 * and then calls Build, in that order, since Build depends on both. The remaining tests skip Build
 * and call single steps, some on a world painted by hand. Map sizes are in world units and a cell
 * is 4 units wide, so an 800-unit map has 200 cells a side.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/ByteStream.h"
#include "platform/HostServices.h"
#include "platform/Random.h"
#include "world/BuilderTestKit.h"
#include "world/MovementRatePresets.h"
#include "world/WorldBuilder.h"

using qel::test::BuilderWorld;
using qel::test::TestBuiltPoi;

namespace {

struct Built {
    explicit Built(int width = 400, int height = 400, int players = 2) : w(width, height) {
        InitMovementRatePresets();
        w.AddPlayers(players);
        builder.SetWorld(w.world.get());
    }
    // The builder is given a raw pointer to this world. Members are destroyed in reverse order, so
    // declaring w first lets the world outlive the builder.
    BuilderWorld w;
    CWorldBuilder builder;
};

TEST(WorldBuilderLand, RandomFormAndDensityStayInRange) {
    std::set<int> densities;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Built b(200, 200);
        // Form 5 and density -1 ask for a random pick, so the values really used are read back
        // from the builder after Build.
        b.w.settings.m_iLandForm = 5;
        b.w.settings.m_iLandDensity = -1;
        qel::SRand(seed);
        b.builder.Build(false, true, false);
        EXPECT_GE(b.builder.GetUsedLandForm(), 0);
        EXPECT_LT(b.builder.GetUsedLandForm(), 5);
        densities.insert(b.builder.GetUsedLandDensity());
    }
    for (int d : densities) EXPECT_TRUE(d == 30 || d == 40 || d == 50 || d == 60 || d == 70) << d;
}

TEST(WorldBuilderLand, FewPlayersStartOutsideTheMiddleThird) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        Built b(800, 800, 2);
        b.w.settings.m_iLandForm = 0;
        qel::SRand(seed);
        b.builder.Build(false, true, false);
        for (int player = 1; player <= 2; ++player) {
            int x = 0, y = 0;
            b.builder.GetStartCell(player, x, y);
            // A negative cell would slip through the next check, so it is ruled out first. Integer
            // division makes the bounds 66 and 133: cells 67 to 132 both ways are the forbidden
            // middle.
            ASSERT_GE(x, 0);
            EXPECT_FALSE(x > 200 / 3 && x < 400 / 3 && y > 200 / 3 && y < 400 / 3) << x << "," << y;
        }
    }
}

TEST(WorldBuilderLand, EightRaisesMakeLand) {
    BuilderWorld w;
    w.world->ClearMaps();
    for (int i = 0; i < 7; ++i) PaintTerrainCircle(*w.world, 10, 10, 1, 0, -1);
    EXPECT_FALSE(w.world->IsLandCell(10, 10));
    PaintTerrainCircle(*w.world, 10, 10, 1, 0, -1);
    EXPECT_TRUE(w.world->IsLandCell(10, 10));
}

TEST(WorldBuilderLand, TinyLakesAndIslandsFlip) {
    BuilderWorld w;
    w.Paint(10, 10, 60, 60);
    w.Paint(30, 30, 31, 31, 3);  // a 4-cell lake
    w.Paint(100, 100, 101, 101);  // a 4-cell island
    CWorldBuilder builder;
    builder.SetWorld(w.world.get());
    builder.FinishTerrain();
    EXPECT_EQ(w.world->GetTerrainMap()->GetCell(30, 31), 9);
    EXPECT_EQ(w.world->GetTerrainMap()->GetCell(101, 100), 7);
    EXPECT_EQ(w.world->GetTerrainMap()->GetCell(20, 20), 10);
    EXPECT_FALSE(w.world->IsLandCell(100, 100));
}

TEST(WorldBuilderLand, DesertBandsFollowRainfall) {
    BuilderWorld w;  // 250 x 250 cells: rows 12, 237, 37, 212
    CWorldBuilder builder;
    builder.SetWorld(w.world.get());
    auto count = [&](int row) {
        int n = 0;
        for (int x = 0; x < 250; ++x) n += w.world->GetLandTypeMap()->GetCell(x, row) == 4;
        return n;
    };
    w.world->FillMaps(5);
    builder.PaintDesertBands(0.9f);
    EXPECT_EQ(count(12) + count(237), 0);
    builder.PaintDesertBands(0.1f);
    // Columns 0, 3, ... 249 make 84 cells; a step of 12 ends at column 240 and makes 21. Rows 237
    // and 212 mirror 12 and 37, as 249 - 12 = 237.
    EXPECT_EQ(count(12), 84);  // every 3 cells
    EXPECT_EQ(count(237), 84);
    EXPECT_EQ(count(37), 21);  // the second band, every 12 cells
    EXPECT_EQ(w.world->GetLandTypeMap()->GetCell(3, 12), 4);
    EXPECT_EQ(w.world->GetLandTypeMap()->GetCell(4, 12), 5);
}

TEST(WorldBuilderLand, CityNamesNeedALineEnd) {
    CWorldBuilder builder;
    // Names are trimmed and blank lines skipped. Delta has no line end after it, so it is dropped.
    builder.LoadCityNamesFromText(L"  Alpha \r\nBeta\n   \n\nGamma\r\nDelta");
    EXPECT_EQ(builder.GetCityNames(), (std::vector<CString>{L"Alpha", L"Beta", L"Gamma"}));
    // Once the list is empty, cities are numbered.
    for (int i = 0; i < 3; ++i) builder.TakeCityName();
    EXPECT_EQ(builder.TakeCityName().Left(5), CString(L"City "));
}

TEST(WorldBuilderLand, ShapesEndOnACrowdedMap) {
    Built b(400, 400);
    // Every cell lies near a committed seed: no search can succeed.
    for (int x = 0; x < 100; x += 25)
        for (int y = 0; y < 100; y += 25) b.builder.AddTwinIsland(x, y), b.builder.CommitPendingSeeds();
    // Read after the loop, so the test does not depend on how many seeds the 16 twin islands left.
    const size_t before = b.builder.GetLandSeeds().size();
    b.builder.AddLargeIsland(50, 50);
    b.builder.AddIslandChain(50, 50);
    b.builder.AddLandArm(50, 50, true);
    b.builder.AddTwinIsland(50, 50);
    b.builder.CommitPendingSeeds();
    EXPECT_EQ(b.builder.GetLandSeeds().size(), before + 4);  // only the given first cells
}

}  // namespace
