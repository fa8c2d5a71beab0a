// Territory: who holds which 8 x 8-unit cell after the influence of cities,
// airfields and resource sites, the turn's maps and the borders people know.
#include "ServerTestKit.h"

#include "world/TurnBasedNationalBorders.h"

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
