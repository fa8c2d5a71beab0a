// The game's own objects behind the map's right click: orders given through
// the order choice, queued orders, meeting points and city rally points.
#include <gtest/gtest.h>

#include "mapview/ObjectMapScreen.h"
#include "objects/City.h"
#include "objects/UnitsTestKit.h"
#include "objects/UnitOrder.h"
#include "world/Player.h"
#include "world/WorldDescPlayer.h"

namespace {

// The game screen's part that the map's right click does not use.
class TestScreen : public CObjectMapScreen {
public:
    void OnMapMouseMove(bool, float, float, float, float) override {}
    void OnMapLButtonDown(UINT, int, int) override {}
    void OnMapLButtonUp(UINT, int, int) override {}
    void OnMapDoubleClick(IWorldPoi&) override {}
};

// Each test gets a fresh 400 x 400 world of player 1, with two players and flat, uniform land, so
// nothing but the orders under test differs between points.
class ObjectMapScreenTest : public qel::unittest::UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        settings.SetWorldSize(400, 400);
        for (int number : {1, 2}) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = number;
            settings.AddPlayer(std::move(player));
        }
        // The players and the size go into the settings first, because the world is built on the
        // address of those settings.
        world = std::make_unique<CWorldDescPlayer>(&settings, 1, false);
        world->CreateGrids();
        world->GetTerrainMap()->Fill(10);
        world->GetLandTypeMap()->Fill(5);
        // Runs after both fills, so that what is worked out from terrain and land type starts from
        // the final values.
        world->RefreshDerivedMaps(true, true);
        world->RebuildGeography();
        screen.m_pOrderWorld = world.get();
    }
    // The world and the units it owns go before the base class takes down what its own SetUp
    // prepared.
    void TearDown() override {
        world.reset();
        UnitsTest::TearDown();
    }
    // The world owns the unit; the caller gets a plain pointer, good while the world keeps the
    // unit, or null when AttachObject returns 0. Callers must check it before use.
    CUnit* Add(int owner, float x, float y) {
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplateByName(CString("Tank"));
        unit->SetHitPointsToMax();
        unit->SetOwner(owner);
        unit->SetPosition(x, y);
        CUnit* raw = unit.get();
        return world->AttachObject(std::move(unit), 0) != 0 ? raw : nullptr;
    }

    // Declared before the world so that it is destroyed after it.
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDescPlayer> world;
    TestScreen screen;
};

TEST_F(ObjectMapScreenTest, MovesAreGivenAndClearedThroughTheOrderChoice) {
    CUnit* tank = Add(1, 100.0f, 100.0f);
    ASSERT_NE(tank, nullptr);
    // For a tank without orders the last argument makes no difference to the rating.
    EXPECT_EQ(screen.EvaluatePoint(*tank, 150.0f, 150.0f, false), screen.EvaluatePoint(*tank, 150.0f, 150.0f, true));
    EXPECT_NE(screen.EvaluatePoint(*tank, 150.0f, 150.0f, false), 0);
    screen.IssueMoveTo(*tank, 150.0f, 150.0f);
    ASSERT_EQ(tank->GetOrderCount(), 1);
    EXPECT_EQ(tank->GetOrderAt(0)->GetType(), enumType_MoveTo);
    // Orders not cleared first: the second move follows the first.
    screen.IssueMoveTo(*tank, 200.0f, 150.0f);
    EXPECT_EQ(tank->GetOrderCount(), 2);
    screen.ClearOrders(*tank);
    EXPECT_EQ(tank->GetOrderCount(), 0);
    // Not a mobile: nothing is rated or ordered.
    qel::objtest::TestObject city(enumPoiCity, 1, 10.0f, 10.0f);
    EXPECT_EQ(screen.EvaluatePoint(city, 1.0f, 1.0f, false), 0);
    EXPECT_EQ(screen.ResolveOrderTarget(*tank), tank);
}

TEST_F(ObjectMapScreenTest, RallyPointsOfEachKind) {
    CCity city;
    // The second argument picks the kind: 1 is read back as ground, 2 as sea, 3 as air. Then come
    // the target's id and the position.
    screen.SetRallyPoint(city, 1, 7, 10.0f, 20.0f);
    screen.SetRallyPoint(city, 2, 0, 30.0f, 40.0f);
    screen.SetRallyPoint(city, 3, 9, 0.0f, 0.0f);
    int id = 0;
    SMapPoint at;
    city.GetGroundRallyPoint(id, at);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(at.x, 10.0f);
    city.GetSeaRallyPoint(id, at);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(at.y, 40.0f);
    city.GetAirRallyTarget(id);
    EXPECT_EQ(id, 9);
    // Clearing puts id and position back to 0. The sea point had id 0 all along, so its y going
    // from 40 to 0 is what shows the clearing.
    for (int mode : {1, 2, 3}) screen.ClearRallyPoint(city, mode);
    city.GetGroundRallyPoint(id, at);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(at.x, 0.0f);
    city.GetSeaRallyPoint(id, at);
    EXPECT_EQ(at.y, 0.0f);
    city.GetAirRallyTarget(id);
    EXPECT_EQ(id, 0);
}

}  // namespace
