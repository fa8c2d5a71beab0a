/*
 * Builds whole generated worlds and checks what was placed on them: cities and their owners,
 * resource sites, forts, roads, starting units and the preview image. The World helper joins a
 * test map to a CWorldBuilder; a test changes the settings after constructing it and then calls
 * Build, which seeds the random generator, runs the builder and hands out the free units. Two
 * tests skip it and place cities by hand to check roads and free units alone. Results depend on
 * the seed and on the order of the random draws, so tests with exact numbers also pin that order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "rules/Unitset.h"
#include "toolkit/ImageFile.h"
#include "world/BuilderTestKit.h"
#include "world/MovementRatePresets.h"
#include "world/RoadChunk.h"
#include "world/WorldBuilder.h"
#include "world/WorldBuilderObjects.h"

using qel::test::BuilderWorld;
using qel::test::TestBuiltPoi;

namespace {

// The repository's data folder, from this suite's (absent) fixtures folder.
CString RepoData() {
    // Cuts the suite's own folder off the fixtures path: a path ending in tests/world/fixtures
    // becomes tests, and tests/../data is the data folder beside it.
    std::string tests = QEL_TEST_FIXTURES;
    tests = tests.substr(0, tests.rfind("/world/fixtures"));
    return CString(tests + "/../data");
}

const CUnitset& DefaultUnitset() {
    // Loaded once on first use and kept until the process ends, so the many builds share one set
    // and the builders' pointers to it stay valid. A test that changes a unit set has to load its
    // own.
    static CUnitset* set = [] {
        auto* s = new CUnitset;
        EXPECT_TRUE(s->Load(RepoData() + L"/Unitsets/Official 1900-2030.Pellwick.unitset"));
        return s;
    }();
    return *set;
}

// The map w is declared before the builder and so outlives it, which matters because the builder
// is given a pointer into w.
struct World {
    World(int width, int height, int players, int landForm = 2) : w(width, height) {
        InitMovementRatePresets();
        qel::SetDataFolder(RepoData());
        w.AddPlayers(players);
        w.settings.m_iLandForm = landForm;
        builder.SetWorld(w.world.get());
        builder.SetUnitset(&DefaultUnitset());
    }
    void Build(unsigned seed, bool militia = true) {
        // Seeding belongs directly in front of the build: a random draw in between would change
        // the whole world. The free units come last because they are put into cities that must
        // already have owners.
        qel::SRand(seed);
        builder.Build(true, true, militia);
        builder.GiveFreeStartingUnits();
    }
    int OwnedCities(int player) {
        int n = 0;
        for (TestBuiltPoi* city : w.Objects(enumPoiCity)) n += city->GetOwner() == player;
        return n;
    }
    BuilderWorld w;
    CWorldBuilder builder;
};

TEST(WorldBuilderObjects, MapKindOneMarksStartLocations) {
    World one(1000, 1000, 3);
    one.w.settings.m_iMapKind = 1;
    one.Build(7);
    int marked = 0;
    // With this map kind the start cities are marked but stay neutral, so the marks have to match
    // the three players while no city is owned.
    for (TestBuiltPoi* city : one.w.Objects(enumPoiCity)) {
        EXPECT_EQ(city->GetOwner(), 0);
        marked += city->IsStartCity();
    }
    EXPECT_EQ(marked, 3);

    World zero(1000, 1000, 3);
    zero.Build(7);
    // The contrasting build, with the same seed and size, gives the cities away at once, two to
    // each player.
    for (int player = 1; player <= 3; ++player) EXPECT_EQ(zero.OwnedCities(player), 2) << player;
}

TEST(WorldBuilderObjects, RandomCityLocationsGiveGeneratedCities) {
    World b(1000, 1000, 3);
    b.w.settings.m_bRandomCityLocations = true;
    b.Build(11);
    for (int player = 1; player <= 3; ++player) {
        int x = 0, y = 0;
        b.builder.GetStartCell(player, x, y);
        // -1 means no start cell was chosen: the players received cities that were generated
        // anyway.
        EXPECT_EQ(x, -1);
        EXPECT_EQ(b.OwnedCities(player), 2);
    }
    for (TestBuiltPoi* city : b.w.Objects(enumPoiCity))
        if (city->GetOwner() != 0) {
            EXPECT_EQ(city->GetPopulation(), 10.0f);
        }
}

TEST(WorldBuilderObjects, ResourcesOffLeavesFortsOnly) {
    World b(1000, 1000, 3);
    b.w.settings.m_bResources = false;
    b.Build(3);
    // Switching resources off must not take the forts away with the resource sites.
    EXPECT_TRUE(b.w.Objects(enumPoiResourceSource).empty());
    EXPECT_GE(b.w.Objects(enumPoiFortification).size(), 7u);
    for (TestBuiltPoi* fort : b.w.Objects(enumPoiFortification)) EXPECT_EQ(fort->GetName().Left(5), CString(L"Fort "));
}

TEST(WorldBuilderObjects, RoadsJoinNearObjectsAndDropDetours) {
    InitMovementRatePresets();
    BuilderWorld w;
    w.Paint(10, 10, 240, 20);  // a long strip of land
    w.Refresh();
    // The cities stand 80 apart in a row, so a to c is 160, still near enough for a road of its
    // own, while the 250 from c to the last city is too far.
    TestBuiltPoi* a = w.Add(enumPoiCity, 100.0f, 60.0f);
    TestBuiltPoi* b = w.Add(enumPoiCity, 180.0f, 60.0f);
    TestBuiltPoi* c = w.Add(enumPoiCity, 260.0f, 60.0f);
    TestBuiltPoi* far = w.Add(enumPoiCity, 510.0f, 60.0f);  // 250 from c
    CWorldBuilder builder;
    builder.SetWorld(w.world.get());
    builder.BuildRoads();
    // a-c was added before b-c existed and is removed as a detour of a-b-c.
    std::set<std::pair<IWorldPoi*, IWorldPoi*>> roads;
    // The pairs keep the direction from first to second end, so the comparison below also fixes
    // which city a road starts from.
    for (const auto& road : builder.GetRoads()) roads.insert({road->m_pFrom, road->m_pTo});
    EXPECT_EQ(roads, (std::set<std::pair<IWorldPoi*, IWorldPoi*>>{{a, b}, {b, c}}));
    EXPECT_FALSE(roads.count({c, far}));
    EXPECT_GT(w.world->GetRoadChunkCount(), 30);
    auto chunkNear = [&](float x) {
        for (int id = 1; id < w.world->GetNextRoadChunkId(); ++id)
            if (const CRoadChunk* chunk = w.world->GetRoadChunk(id); chunk && std::abs(chunk->m_Location.m_fX - x) < 6.0f)
                return true;
        return false;
    };
    // 140 lies between a and b, where a road was laid; 400 lies in the gap between c and the last
    // city.
    EXPECT_TRUE(chunkNear(140.0f));
    EXPECT_FALSE(chunkNear(400.0f));
    // The network distance follows the roads.
    EXPECT_NEAR(builder.GetRoadNetworkDistance(a, c), 160.0f, 8.0f);
    // The value returned when no chain of roads joins the two.
    EXPECT_EQ(builder.GetRoadNetworkDistance(a, far), 1000000.0f);
}

TEST(WorldBuilderObjects, FreeUnitsFollowTheUnitsubset) {
    InitMovementRatePresets();
    CUnitset set;
    ASSERT_TRUE(set.Load(RepoData() + L"/Unitsets/Official 1900-2030.Pellwick.unitset"));
    // Each row pairs a unit subset with a unit name. The last row names a unit the set does not
    // have and must be passed over without giving anything.
    set.GetFreeLandlockedUnits() = {{L"", L"Engineers"}, {L"Standard", L"Field Gun"}, {L"", L"No Such Unit"}};
    BuilderWorld w;
    w.Paint(10, 10, 60, 60);
    w.Refresh();
    w.AddPlayers(3);
    // Index 1 is player 2. That player gets the row for this subset and not the row with the empty
    // one as well.
    w.settings.m_Players[1]->m_strUnitsubset = L"Standard";
    TestBuiltPoi* city1 = w.Add(enumPoiCity, 100.0f, 100.0f, 1);
    TestBuiltPoi* city2 = w.Add(enumPoiCity, 200.0f, 200.0f, 2);
    CWorldBuilder builder;
    builder.SetWorld(w.world.get());
    builder.SetUnitset(&set);
    builder.GiveFreeStartingUnits();
    std::vector<std::pair<int, CString>> given;
    for (TestBuiltPoi* unit : w.Objects(enumPoiUnit)) {
        given.push_back({unit->GetOwner(), unit->m_strTemplate});
        // The unit is put inside its owner's city, so the container must hold that city's id.
        EXPECT_EQ(unit->m_iContainer, unit->GetOwner() == 1 ? city1->GetId() : city2->GetId());
    }
    // Player 3 owns no city and gets nothing.
    EXPECT_EQ(given, (std::vector<std::pair<int, CString>>{{1, L"Engineers"}, {2, L"Field Gun"}}));
}

// Every land form and density mode, and the smallest and largest setup sizes,
// build for 10 players to the end.
struct WholeBuildCase {
    int width, height, landForm, densityMode, landDensity;
};

// Prints the two values the test name leaves out; googletest calls this when it reports a case.
void PrintTo(const WholeBuildCase& c, std::ostream* os) {
    *os << "density mode " << c.densityMode << ", land " << c.landDensity;
}

// One test per land form, so the big builds spread over the test workers.
class WholeBuildsEnd : public testing::TestWithParam<WholeBuildCase> {};

TEST_P(WholeBuildsEnd, WithCitiesSitesMountainsRoadsAndUnits) {
    const WholeBuildCase& c = GetParam();
    World b(c.width, c.height, 10, c.landForm);
    b.w.settings.m_iDensityMode = c.densityMode;
    b.w.settings.m_iLandDensity = c.landDensity;
    // The seed comes from the land form, so cases of different forms do not share a random
    // sequence, while a rerun of a case builds the same world.
    b.Build(static_cast<unsigned>(c.landForm + 1));
    int owned = 0;
    for (int player = 1; player <= 10; ++player) owned += b.OwnedCities(player) > 0;
    // Ten players may be too many for some of these maps, so a single player with a city is enough
    // here; the small-map test further down is the strict one.
    EXPECT_GE(owned, 1);
    // Neutral cities come while the wanted count is above two per player.
    int neutral = 0;
    for (TestBuiltPoi* city : b.w.Objects(enumPoiCity)) neutral += city->GetOwner() == 0;
    // Two cities for ten players make 20; the threshold of 24 leaves a margin before neutral
    // cities are demanded.
    if (b.builder.GetTargetCityCount() > 24) {
        EXPECT_GT(neutral, 0);
    }
    EXPECT_FALSE(b.w.Objects(enumPoiResourceSource).empty());
    EXPECT_FALSE(b.w.Objects(enumPoiMountain).empty());
    EXPECT_GT(b.w.world->GetRoadChunkCount(), 0);
    int freeUnits = 0, militia = 0;
    // The conditional picks which counter is increased: a unit with an owner is a free unit, one
    // without is militia.
    for (TestBuiltPoi* unit : b.w.Objects(enumPoiUnit)) (unit->GetOwner() ? freeUnits : militia)++;
    EXPECT_GT(freeUnits, 0);
    // Militia guard the neutral cities, so either both are present or neither is.
    EXPECT_EQ(militia > 0, neutral > 0);
}

INSTANTIATE_TEST_SUITE_P(WorldBuilderObjects, WholeBuildsEnd,
                         testing::Values(WholeBuildCase{1000, 1000, 0, 0, 50}, WholeBuildCase{1000, 1000, 1, 1, 50},
                                         WholeBuildCase{1000, 1000, 2, 2, -1}, WholeBuildCase{1000, 1000, 3, 0, 70},
                                         WholeBuildCase{1000, 1000, 4, 1, 50}, WholeBuildCase{1000, 1000, 5, 0, 30},
                                         WholeBuildCase{1000, 1000, 6, 0, 50}, WholeBuildCase{800, 800, 2, 0, 50},
                                         WholeBuildCase{4000, 3200, 2, 0, 50}),
                         [](const testing::TestParamInfo<WholeBuildCase>& info) {
                             // Test names have to be unique and made of letters, digits and
                             // underscores. Size and land form are enough to separate these cases;
                             // a second case with the same three values would clash, and a density
                             // of -1 could not be part of the name because of its sign.
                             const WholeBuildCase& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "Form" +
                                    std::to_string(c.landForm);
                         });

// Small maps: every player starts with a city, whether the land is all one
// mass, has only small seas or is broken into islands, and when the usual
// start spacing leaves no room.
TEST(WorldBuilderObjects, EveryPlayerOfASmallMapGetsAStartCity) {
    struct Case {
        int landForm, cells, players;
    };
    std::vector<Case> cases;
    // 2 land forms x 4 sizes x 2 player counts give 16 cases; with the two crowded ones below and
    // two seeds each, 36 worlds are built.
    for (int landForm : {2, 6})
        for (int cells : {32, 40, 48, 64})
            for (int players : {2, 4}) cases.push_back({landForm, cells, players});
    cases.push_back({2, 40, 6});
    cases.push_back({0, 32, 6});
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u}) {
            // Sizes are listed in cells and the world takes units, four to a cell: 32 cells are
            // 128 units.
            World b(c.cells * 4, c.cells * 4, c.players, c.landForm);
            b.Build(seed, false);
            const std::string where = "land form " + std::to_string(c.landForm) + ", " + std::to_string(c.cells) +
                                      " cells, " + std::to_string(c.players) + " players, seed " + std::to_string(seed);
            // The builder's own count and the cities actually on the map are checked separately,
            // so a count that wrongly says 0 does not hide a player left out.
            EXPECT_EQ(b.builder.CountPlayersWithoutCity(), 0) << where;
            for (int player = 1; player <= c.players; ++player)
                ASSERT_GE(b.OwnedCities(player), 1) << where << ", player " << player;
        }
}

// A map with no room for every player says so rather than leaving one out.
TEST(WorldBuilderObjects, PlayersWithoutRoomAreCounted) {
    // 64 units are 16 cells a side, too little for ten players.
    World crowded(64, 64, 10);
    crowded.Build(1, false);
    int homeless = 0;
    for (int player = 1; player <= 10; ++player) homeless += crowded.OwnedCities(player) == 0;
    EXPECT_GT(homeless, 0);
    // Comparing with a count taken from the map keeps the test free of the exact number, which
    // depends on the seed.
    EXPECT_EQ(crowded.builder.CountPlayersWithoutCity(), homeless);

    // With random city locations a player asking for no city lacks none.
    World random(400, 400, 2);
    random.w.settings.m_bRandomCityLocations = true;
    // Index 1 is player 2, who asks for no city at all.
    random.w.settings.m_Players[1]->m_iStartingCities = 0;
    random.Build(3, false);
    EXPECT_EQ(random.OwnedCities(2), 0);
    // Player 1 still wants cities and may be the one left without; player 2 must not be counted in
    // either case.
    EXPECT_EQ(random.builder.CountPlayersWithoutCity(), random.OwnedCities(1) == 0 ? 1 : 0);
}

// Without start cities the cities to draw from are made for the players too:
// ten players want more than the map's own count of cities.
TEST(WorldBuilderObjects, RandomCityLocationsServeTenPlayers) {
    World b(1000, 1000, 10);
    b.w.settings.m_bRandomCityLocations = true;
    b.Build(5, false);
    // Confirms the premise: ten players with two cities each need 20, more than the map's own
    // target, so the build has to go beyond that target.
    ASSERT_LT(b.builder.GetTargetCityCount(), 20);
    for (int player = 1; player <= 10; ++player) EXPECT_EQ(b.OwnedCities(player), 2) << player;
}

TEST(WorldBuilderObjects, SameSeedGivesTheSameWorld) {
    std::vector<std::string> saves;
    // The name counters are static and run on from one build to the next. Both builds start from
    // this same copy, or the second world would get other names and its save would differ despite
    // the equal seed.
    const CBuilderNameCounters counters = CWorldBuilder::GetNameCounters();
    for (int i = 0; i < 2; ++i) {
        CWorldBuilder::SetNameCounters(counters);
        World b(1000, 1000, 4);
        b.Build(99);
        CByteStream stream;
        b.w.world->Serialize(stream);
        saves.emplace_back(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(stream.GetLength()));
    }
    // Rules out that two nearly empty saves pass as equal.
    EXPECT_GT(saves[0].size(), 100000u);
    // Compared as a plain condition, so a mismatch does not print two long binary strings.
    EXPECT_TRUE(saves[0] == saves[1]);
}

// The sites a seed places stay what they were when the placement factors
// became shared constants (the map editor's balance report reads them too).
TEST(WorldBuilderObjects, PlacementFactorsPlaceTheSameSitesForASeed) {
    // The sums below depend on these exact factors, so a changed factor is reported by name before
    // the sites differ.
    EXPECT_EQ(kGoldPlacementFactor, 0.15f);
    EXPECT_EQ(kIronPlacementFactor, 0.30f);
    EXPECT_EQ(kOilPlacementFactor, 0.27f);
    EXPECT_EQ(kFoodPlacementFactor, 0.39f);
    World b(1000, 1000, 3);
    b.Build(3);
    std::map<std::string, std::pair<int, int>> sites;  // resource: count, amount
    for (TestBuiltPoi* site : b.w.Objects(enumPoiResourceSource)) {
        // The first site of a resource creates its entry with both numbers at 0, so the two
        // additions need no special case.
        auto& s = sites[qel::WideToUtf8(site->GetResourceName())];
        ++s.first;
        s.second += site->m_iAmount;
    }
    // Recorded for seed 3 on this size with three players. A random draw added, removed or moved
    // ahead of the site placement would shift these numbers even with the factors unchanged.
    const std::map<std::string, std::pair<int, int>> before = {
        {"Food", {10, 62}}, {"Gold", {4, 29}}, {"Iron", {9, 50}}, {"Oil", {9, 42}}};
    EXPECT_EQ(sites, before);
}

// Writes the preview of a built world for a person to look at, and checks colours.
TEST(WorldBuilderObjects, PreviewOfABuiltWorld) {
    World b(1000, 1000, 4);
    b.w.world->m_iOwnPlayer = 1;
    b.Build(5);
    // Done before drawing, so that visibility does not decide what the preview shows at the
    // sampled points.
    b.w.world->GetVisibleAreaMap().Fill(true);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    b.w.world->DrawMapPreview(400, 400, width, height, rgb);
    ASSERT_EQ(width, 400);
    auto pixel = [&](float x, float y) {
        // 400 pixels for 1000 units is a factor of 0.4, and a pixel takes three bytes: the point
        // (100, 50) is column 40 of row 20, so its red byte is at (20 x 400 + 40) x 3 = 24120.
        const size_t i = (static_cast<size_t>(y * 0.4f) * width + static_cast<size_t>(x * 0.4f)) * 3;
        return std::array<int, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    int water = 0, plains = 0;
    // Every fifth cell both ways gives 50 x 50 = 2500 samples, taken at the cell centres. Roads
    // and objects may cover some of them, so the checks ask for a minimum of matches and not for
    // all.
    for (int cy = 0; cy < 250; cy += 5) {
        for (int cx = 0; cx < 250; cx += 5) {
            const bool land = b.w.world->IsLandCell(cx, cy);
            const auto p = pixel(cx * 4 + 2.0f, cy * 4 + 2.0f);
            if (!land) water += p == std::array<int, 3>{15, 65, 155};
            if (land && b.w.world->GetTerrainCodeMap()->GetCell(cx, cy) == 5) plains += p == std::array<int, 3>{60, 200, 40};
        }
    }
    EXPECT_GT(water, 500);
    EXPECT_GT(plains, 50);
    for (TestBuiltPoi* city : b.w.Objects(enumPoiCity)) {
        float x = 0.0f, y = 0.0f;
        city->GetPosition(x, y);
        // Near the border the ring may be cut off or the sampled point may fall outside the image,
        // so those cities are left out.
        if (x < 10 || y < 10 || x > 990 || y > 990) continue;
        EXPECT_EQ(pixel(x + 5.0f, y), (std::array<int, 3>{255, 255, 255}));  // 2 pixels right: the ring
    }
    std::vector<uint8_t> png;
    ASSERT_GT(WritePngToMemory(rgb.data(), width, height, 24, png), 0);
    std::ofstream(std::string(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp") + "/qel_world_preview.png",
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

}  // namespace
