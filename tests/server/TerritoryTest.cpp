// Territory: who holds which 8 x 8-unit cell after the influence of cities,
// airfields and resource sites, the turn's maps and the borders people know.
#include "ServerTestKit.h"

#include <set>

#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/ParallelFor.h"
#include "world/Geo.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldDescPlayerProxy.h"

using namespace qel::servertest;

namespace {
// World position of a territory cell's centre.
float Centre(int cell) { return static_cast<float>(cell * 8 + 4); }

int OwnerAt(CWorldDescServer& world, int x, int y) { return world.GetTerritory().m_Owner.GetCell(x, y); }

const std::vector<int> kComputers = {enumNoviceAI, enumNoviceAI};
}  // namespace

TEST(Territory, EqualInfluenceGoesToNeither) {
    ServerGame game(kComputers);
    game.Add(enumPoiCity, 1, Centre(20), Centre(20));
    game.Add(enumPoiCity, 2, Centre(20), Centre(20));
    game.World().CalculateTerritory();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(OwnerAt(game.World(), x, y), 0) << x << "," << y;
}

TEST(Territory, CellsAroundACityAreItsOwnersHoweverStrongANeighbour) {
    ServerGame game({enumNoviceAI, enumNoviceAI, enumNoviceAI});
    game.Add(enumPoiCity, 1, Centre(20), Centre(20));
    game.Add(enumPoiCity, 0, Centre(35), Centre(35));  // unowned
    for (auto [x, y] : {std::pair{23, 20}, {23, 17}, {23, 23}, {17, 23}, {17, 17}, {20, 23}, {20, 17}, {17, 20}})
        game.Add(enumPoiCity, 2, Centre(x), Centre(y));
    game.World().CalculateTerritory();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            EXPECT_EQ(OwnerAt(game.World(), 20 + dx, 20 + dy), 1);
            EXPECT_EQ(OwnerAt(game.World(), 35 + dx, 35 + dy), 0);
        }
    EXPECT_EQ(OwnerAt(game.World(), 23, 20), 2);
}

TEST(Territory, InfluenceStopsAtTheEdgeUnlessTheAxisWraps) {
    for (bool wrap : {false, true}) {
        ServerGame game(kComputers, 400, 0, wrap);
        game.Add(enumPoiCity, 1, Centre(1), Centre(20));
        game.World().CalculateTerritory();
        EXPECT_EQ(OwnerAt(game.World(), 3, 20), 1);
        EXPECT_EQ(OwnerAt(game.World(), 48, 20), wrap ? 1 : 0) << "wrap " << wrap;
    }
}

TEST(Territory, PeopleHoldNothingTheyHaveNotExplored) {
    ServerGame game({enumLocalPlayer, enumNoviceAI});
    game.Add(enumPoiCity, 1, Centre(20), Centre(20));
    game.World().CalculateTerritory();
    EXPECT_EQ(OwnerAt(game.World(), 20, 20), 0);
    CBoolMap explored;
    explored.Create(400, 400);
    explored.FillCircle(Centre(20), Centre(20), 20.0f, true);
    game.Proxy(1).RevealMapArea(explored);
    game.World().CalculateTerritory();
    EXPECT_EQ(OwnerAt(game.World(), 20, 20), 1);
    EXPECT_EQ(OwnerAt(game.World(), 25, 20), 0);
    // The player knows his own border in full.
    const CTurnBasedNationalBorders_Player* own = game.Proxy(1).m_pBorders->FindPlayer(1);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->GetArray().empty());
    CTurnBasedNationalBorders* borders = game.World().GetNationalBordersOfTurn(1);
    ASSERT_NE(borders, nullptr);
    EXPECT_EQ(borders->FindPlayer(1)->GetArray().size(), own->GetArray().size());
}

TEST(Territory, PreviousMapMovesOnOnlyFromTheTurnBefore) {
    ServerGame game(kComputers);
    ServerObject* city = game.Add(enumPoiCity, 1, Centre(20), Centre(20));
    CWorldDescServer& world = game.World();
    world.CalculateTerritory();
    EXPECT_EQ(world.GetTerritory().m_iTurn, 1);
    city->SetOwner(2);
    world.m_Calendar.m_iCurrentTurn = 2;
    world.CalculateTerritory();
    EXPECT_EQ(world.GetPreviousTerritory().m_iTurn, 1);
    EXPECT_EQ(world.GetPreviousTerritory().m_Owner.GetCell(20, 20), 1);
    EXPECT_EQ(OwnerAt(world, 20, 20), 2);
    // As after loading an older game: the turn jumps, the previous map stays.
    world.m_Calendar.m_iCurrentTurn = 5;
    world.CalculateTerritory();
    EXPECT_EQ(world.GetPreviousTerritory().m_iTurn, 1);
    EXPECT_EQ(world.GetTerritory().m_iTurn, 5);
}

namespace {
// An object at a drawn spot, x drawn first: compilers work out a call's
// arguments in different orders, so the draws go in statements of their own.
template <class Spot>
ServerObject* AddAtSpot(ServerGame& game, int kind, int owner, Spot& spot) {
    const float x = spot();
    const float y = spot();
    return game.Add(kind, owner, x, y);
}

// FNV-1a over the turn's territory: owners, strengths, the previous map, the
// borders of the turn and what each person knows of every nation's border.
class CTerritoryDigest {
public:
    void Add(int64_t value) {
        for (int i = 0; i < 8; ++i) {
            m_uHash ^= static_cast<uint64_t>(value >> (8 * i)) & 0xffu;
            m_uHash *= 1099511628211ull;
        }
    }
    void AddBorders(const CTurnBasedNationalBorders& borders) {
        Add(borders.GetPlayerCount());
        for (int i = 0; i < borders.GetPlayerCount(); ++i) {
            const CTurnBasedNationalBorders_Player& player = borders.GetPlayerAt(i);
            Add(player.GetPlayer());
            Add(static_cast<int64_t>(player.GetArray().size()));
            for (const auto& point : player.GetArray()) Add(point.m_iX * 65536 + point.m_iY);
        }
    }
    uint64_t Value() const { return m_uHash; }

private:
    uint64_t m_uHash = 14695981039346656037ull;
};

// Three people and two computer players on a wrapping map with sea in its
// east: seeded cities, airfields and sites, the people's explored circles, a
// second turn after some cities change hands.
uint64_t SeededTerritoryDigest(int threads) {
    qel::SetParallelThreadCount(threads);
    ServerGame game({enumLocalPlayer, enumEliteAI, enumRemotePlayer, enumNoviceAI, enumRemotePlayer}, 800, 560, true);
    CWorldDescServer& world = game.World();
    qel::SRand(17);
    auto spot = [] { return static_cast<float>(qel::Rand() % 800); };
    auto add = [&](int kind, int owner) { return AddAtSpot(game, kind, owner, spot); };
    std::vector<ServerObject*> cities;
    for (int i = 0; i < 60; ++i) cities.push_back(add(enumPoiCity, i % 6));
    for (int i = 0; i < 15; ++i) add(enumPoiAirfield, 1 + i % 5);
    for (int i = 0; i < 30; ++i) add(enumPoiResourceSource, i % 6);
    for (int p : {1, 3, 5}) {
        CBoolMap explored;
        explored.Create(800, 800);
        explored.SetWrap(true, true);
        for (int i = 0; i < 12; ++i) {
            const float x = spot();
            const float y = spot();
            explored.FillCircle(x, y, 40.0f + static_cast<float>(qel::Rand() % 120), true);
        }
        game.Proxy(p).RevealMapArea(explored);
    }
    CTerritoryDigest digest;
    for (int turn = 1; turn <= 2; ++turn) {
        world.m_Calendar.m_iCurrentTurn = turn;
        world.CalculateTerritory();
        for (const CByteMap* map : {&world.GetTerritory().m_Owner, &world.GetTerritory().m_Strength,
                                    &world.GetPreviousTerritory().m_Owner})
            for (int y = 0; y < map->GetHeight(); ++y)
                for (int x = 0; x < map->GetWidth(); ++x) digest.Add(map->GetCell(x, y));
        const CByteMap& owners = world.GetTerritory().m_Owner;
        int held = 0;
        for (int y = 0; y < owners.GetHeight(); ++y)
            for (int x = 0; x < owners.GetWidth(); ++x) held += owners.GetCell(x, y) > 0 ? 1 : 0;
        EXPECT_GT(held, 2000) << "turn " << turn;
        digest.AddBorders(*world.GetNationalBordersOfTurn(turn));
        for (int p : {1, 3, 5}) digest.AddBorders(*game.Proxy(p).m_pBorders);
        for (size_t i = 0; i < cities.size(); i += 4) cities[i]->SetOwner(1 + static_cast<int>(i / 4) % 5);
    }
    qel::SetParallelThreadCount(0);
    return digest.Value();
}
}  // namespace

// Recorded from the plain one-loop territory: any change to the sums, the
// smoothing order or the borders' point order shows here.
TEST(Territory, SeededTerritoryKeepsItsDigestOnOneThreadAndOnMany) {
    const uint64_t one = SeededTerritoryDigest(1);
    EXPECT_EQ(one, SeededTerritoryDigest(4));
    EXPECT_EQ(one, 0xf8721e13c7c89df2ull) << std::hex << one;
}

// Land cut by channels into many regions, sources on land and at sea: the
// terrain factor's region tests (the cell's own region and its four
// neighbours') decide many cells. Recorded from the plain form.
TEST(Territory, InfluenceAcrossChannelsAndCoastsKeepsItsDigest) {
    ServerGame game({enumNoviceAI, enumEliteAI, enumNoviceAI, enumEliteAI}, 600);
    CWorldDescServer& world = game.World();
    for (int y = 0; y < world.GetCellsY(); ++y)
        for (int x = 0; x < world.GetCellsX(); ++x) {
            const bool water = (x / 9 + y / 13) % 3 == 0 || (x % 23 == 0 && y % 2 == 0);
            world.SetTerrain(x, y, water ? 3 : 10);
            if (!water) world.SetLandType(x, y, 5);
        }
    world.RefreshDerivedMaps(true, false);
    world.RebuildGeography();
    qel::SRand(5);
    auto spot = [] { return static_cast<float>(qel::Rand() % 600); };
    for (int i = 0; i < 40; ++i) AddAtSpot(game, enumPoiCity, i % 5, spot);
    for (int i = 0; i < 20; ++i) AddAtSpot(game, enumPoiResourceSource, i % 5, spot);
    // The test means nothing unless the map has land and sea regions.
    std::set<int> land, sea;
    for (int y = 0; y < world.GetCellsY(); ++y)
        for (int x = 0; x < world.GetCellsX(); ++x)
            if (const CGeo* geo = world.GetGeoAtCell(x, y); geo && geo->GetType() == enumGeoLand)
                land.insert(geo->m_iId);
            else if (geo && geo->GetType() == enumGeoWater)
                sea.insert(geo->m_iId);
    EXPECT_FALSE(land.empty());
    EXPECT_FALSE(sea.empty());
    world.CalculateTerritory();
    CTerritoryDigest digest;
    for (const CByteMap* map : {&world.GetTerritory().m_Owner, &world.GetTerritory().m_Strength})
        for (int y = 0; y < map->GetHeight(); ++y)
            for (int x = 0; x < map->GetWidth(); ++x) digest.Add(map->GetCell(x, y));
    digest.AddBorders(*world.GetNationalBordersOfTurn(1));
    EXPECT_EQ(digest.Value(), 0xd03006497b2367a2ull) << std::hex << digest.Value();
}
