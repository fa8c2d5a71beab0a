// Right-clicks on a small painted world: what a click on a point or an object
// means for a selected mobile, and the orders, dialogs and declarations of war
// it gives.
#include <gtest/gtest.h>

#include "UnitsTestKit.h"
#include "objects/OrderTargetChoice.h"
#include "objects/PoiObjectState.h"
#include "objects/PoiObserver.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"
#include "platform/TextCodec.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/PlayerUpdates.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldServices.h"

namespace {

using qel::unittest::El;

// A unit whose combat abilities the test sets.
class ScriptedUnit : public CUnit {
public:
    // Ownership alone decides, not the relation, so a neutral player's unit can be a target too.
    // That is what lets the test of neutral targets get as far as the question about war.
    bool CanTarget(CPoiObject& object) override { return targets && object.GetOwner() != GetOwner(); }
    bool CanAttackUnits() const override { return attacksUnits; }
    bool CanCaptureCities() const override { return captures; }
    bool CanDamageCities() const override { return bombards; }
    bool CanBuildAirfields() const override { return builds; }
    bool HasAttackRecords() const override { return targets; }
    // The switch only adds the ability; when it is off, the template's own answer counts.
    bool CanPickUpGroundUnitsAnywhere() const override { return anywhere || CUnit::CanPickUpGroundUnitsAnywhere(); }
    bool CanDropOffGroundUnitsAnywhere() const override { return anywhere || CUnit::CanDropOffGroundUnitsAnywhere(); }
    // Without movement rates no route can be planned, so a test can make the path fail on ground
    // that is otherwise open. It can be switched on after a first order was given, which then
    // keeps its path.
    const CMovementRates* GetMovementUnitType() const override {
        return noPath ? nullptr : CUnit::GetMovementUnitType();
    }
    bool targets = true;
    bool attacksUnits = false;
    bool captures = false;
    bool bombards = false;
    bool noPath = false;
    bool builds = false;
    bool anywhere = false;  // picks up and drops off ground units anywhere
};

// Answers the click code from plain fields and records what it was asked, so a test can check both
// the orders given and the dialogs that led to them.
class ScriptedHost : public IOrderChoiceHost {
public:
    bool IsInputLocked() override { return locked; }
    bool IsAirfieldPlacementMode() override { return airfieldMode; }
    void LeaveAirfieldPlacementMode() override { airfieldMode = false; }
    bool IsCtrlHeld() override { return ctrl; }
    std::vector<CPoiMobile*> GetSelectedMobiles() override { return selected; }
    // The question is recorded before it is answered. With the default answer, cancel, a question
    // that a test didn't expect gives no order and still shows up in the list.
    int AskWarOrSneakAttack(int player) override {
        asked.push_back(player);
        return warChoice;
    }
    // The arguments are ignored and the answer is fixed; the tests care only whether the dialog
    // was opened.
    CString ChooseAttackType(bool, bool, bool, int, int) override {
        ++attackDialogs;
        return CString(L"Attack");
    }
    void SendDeclarationOfWar(int player) override { declared.push_back(player); }
    void ExplainRefusal(const CString& reason) override { refusals.push_back(reason); }
    std::vector<CString> refusals;
    bool locked = false;
    bool airfieldMode = false;
    bool ctrl = false;
    std::vector<CPoiMobile*> selected;
    int warChoice = enumWarCancel;
    std::vector<int> asked, declared;
    int attackDialogs = 0;
};

// A player's world of 100 x 100 cells: land west of cell column 60, sea east of it.
class OrderChoiceTest : public qel::unittest::UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        // The two limits put targets within and out of reach: 40 units cover a flight of 20 but
        // not one of 100, and 400 are enough for any click the missile gets here. The blast radius
        // is what makes the second plane a missile for the click.
        AddTemplate("ShortJet", "Plane", "Jet", 10, El("MovementLimit", "40"));
        AddTemplate("Cruise", "Plane", "Jet", 10, El("MovementLimit", "400") + El("SelfDestructBlastRadius", "6"));
        settings.SetWorldSize(400, 400);
        for (int number : {1, 2, 3}) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = number;
            settings.AddPlayer(std::move(player));
        }
        world = std::make_unique<CWorldDescPlayer>(&settings, 1, false);
        world->CreateGrids();
        world->GetTerrainMap()->Fill(10);
        world->GetLandTypeMap()->Fill(5);
        // Cells are 4 units wide, 400 / 100, so the sea starts at x 60 * 4 = 240. Points in the
        // tests are chosen against that line.
        for (int x = 60; x < 100; ++x)
            for (int y = 0; y < 100; ++y) world->SetTerrain(x, y, 3);
        // The derived maps and the geography come from the terrain, so they are rebuilt after the
        // last cell is painted; otherwise routes would be judged by the land that was there
        // before.
        world->RefreshDerivedMaps(true, true);
        world->RebuildGeography();
        // A relation is kept for each direction, so war between 1 and 2 takes two calls. Player 3
        // is left out, and the tests that need it neutral set that themselves.
        world->SetRelation(1, 2, enumRelationWar);
        world->SetRelation(2, 1, enumRelationWar);
        SetOrderChoiceHost(&host);
    }
    void TearDown() override {
        // The host is a member of the fixture, so the global pointer goes first. The world and its
        // units are then destroyed while the base fixture's set-up still stands.
        SetOrderChoiceHost(nullptr);
        world.reset();
        UnitsTest::TearDown();
    }
    // The template comes before the hit points, which are raised to the maximum that it gives.
    // Returns nullptr when the world doesn't take the unit.
    ScriptedUnit* Add(const char* templateName, int owner, float x, float y) {
        auto unit = std::make_unique<ScriptedUnit>();
        unit->SetTemplateByName(CString(templateName));
        unit->SetHitPointsToMax();
        unit->SetOwner(owner);
        unit->SetPosition(x, y);
        ScriptedUnit* raw = unit.get();
        if (world->AttachObject(std::move(unit), 0) == 0) return nullptr;
        // The player sees it where it stands.
        CPoiObjectState& seen = raw->GetOrAddObserver(1)->GetState();
        // Done for units of every owner, so player 1 also sees the enemies. A test that needs a
        // unit its player has not seen must reset this state afterwards.
        seen.m_bShown = true;
        seen.SetStill(x, y);
        return raw;
    }
    // A fresh choice for each call keeps one classification from leaning on another. The third
    // argument is false, so the point is judged from where the mobile is now, not from where its
    // orders end.
    int PointCode(CPoiMobile* mobile, float x, float y) {
        COrderTargetChoice choice(world.get(), mobile);
        bool warning = false;
        return choice.ClassifyPoint(x, y, false, warning);
    }

    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDescPlayer> world;
    ScriptedHost host;
};

// The x values are read against the coast at 240: 150 is land and 300 sea for the tank, and for
// the ship it is the other way round. The jet is held by its range of 40 instead, so 20 units away
// is a move and 100 is nothing.
TEST_F(OrderChoiceTest, PointCodesByMovementClassAndReach) {
    ScriptedUnit* tank = Add("Tank", 1, 100.0f, 100.0f);
    ScriptedUnit* ship = Add("Transport", 1, 300.0f, 100.0f);
    ScriptedUnit* jet = Add("ShortJet", 1, 100.0f, 100.0f);
    ASSERT_TRUE(tank && ship && jet);
    struct Case {
        CPoiMobile* mobile;
        float x, y;
        int code;
    } cases[] = {
        {tank, 150.0f, 150.0f, enumTargetMove},  {tank, 300.0f, 150.0f, enumTargetNothing},
        {tank, -10.0f, 150.0f, enumTargetOffMap}, {ship, 350.0f, 300.0f, enumTargetMove},
        {ship, 100.0f, 300.0f, enumTargetNothing}, {jet, 120.0f, 100.0f, enumTargetMove},
        {jet, 200.0f, 100.0f, enumTargetNothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointCode(c.mobile, c.x, c.y), c.code) << c.mobile->GetTemplateName().Str() << " " << c.x;
    }
}

// A click that gives no order says why, once for the click.
TEST_F(OrderChoiceTest, RefusedClicksSayWhy) {
    ScriptedUnit* tank = Add("Tank", 1, 100.0f, 100.0f);
    ScriptedUnit* ship = Add("Transport", 1, 300.0f, 100.0f);
    ScriptedUnit* jet = Add("ShortJet", 1, 100.0f, 100.0f);
    ScriptedUnit* stuck = Add("Tank", 1, 120.0f, 120.0f);
    // The point this tank gets is on its own land and within the map, so what is left to refuse it
    // is the missing route, with a reason that names neither land nor sea.
    stuck->noPath = true;
    struct Case {
        CPoiMobile* mobile;
        float x, y;
        const wchar_t* reason;
    } cases[] = {
        {tank, 300.0f, 150.0f, L"No land route to there"},
        {ship, 100.0f, 300.0f, L"No sea route to there"},
        {jet, 200.0f, 100.0f, L"Out of range"},
        {stuck, 150.0f, 150.0f, L"No route to there"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so comparing the whole list below also proves that the reason was
        // given once and not repeated.
        host.refusals.clear();
        COrderTargetChoice choice(world.get(), c.mobile);
        EXPECT_FALSE(choice.ExecuteOnPoint(c.x, c.y)) << qel::WideToUtf8(CString(c.reason));
        EXPECT_EQ(host.refusals, std::vector<CString>{c.reason});
        EXPECT_EQ(c.mobile->GetOrderCount(), 0);
    }
    host.refusals.clear();
    COrderTargetChoice fine(world.get(), tank);
    EXPECT_TRUE(fine.ExecuteOnPoint(150.0f, 150.0f));
    EXPECT_TRUE(host.refusals.empty());
}

TEST_F(OrderChoiceTest, CruiseMissileAttacksOpenGround) {
    ScriptedUnit* missile = Add("Cruise", 1, 100.0f, 100.0f);
    // Empty land in range would be a move for a tank; for a unit with a blast radius it is an
    // attack.
    EXPECT_EQ(PointCode(missile, 140.0f, 100.0f), enumTargetAttackGarrison);
    COrderTargetChoice choice(world.get(), missile);
    ASSERT_TRUE(choice.ExecuteOnPoint(140.0f, 100.0f));
    ASSERT_EQ(missile->GetOrderCount(), 1);
    const CUnitOrder* order = missile->GetOrderAt(0);
    EXPECT_EQ(order->GetType(), enumType_Attack);
    // There is no object to aim at, so the target id is 0 and the order lives from its aim point
    // alone.
    EXPECT_EQ(order->GetTargetId(), 0);
    EXPECT_FLOAT_EQ(order->m_fAimX, 140.0f);
}

TEST_F(OrderChoiceTest, EnemyCityIsCapturedWithoutADialog) {
    ScriptedUnit* attacker = Add("Tank", 1, 100.0f, 100.0f);
    // Both abilities are on and the city has a garrison, so an attack on the units inside would be
    // possible as well. Capturing is still chosen, without asking.
    attacker->captures = true;
    attacker->attacksUnits = true;
    auto city = std::make_unique<qel::objtest::TestObject>(enumPoiCity, 2, 140.0f, 100.0f);
    qel::objtest::TestObject* raw = city.get();
    ASSERT_NE(world->AttachObject(std::move(city), 0), 0);
    ScriptedUnit* garrison = Add("Rifle10", 2, 140.0f, 100.0f);
    // The garrison has to be inside and counted as carried, which is asserted next; otherwise the
    // case would test an empty city.
    garrison->SetContainer(raw->GetId(), true);
    ASSERT_EQ(raw->CountCarriedUnits(), 1);

    COrderTargetChoice choice(world.get(), attacker);
    bool warning = false;
    EXPECT_EQ(choice.ClassifyObject(*raw, false, warning), enumTargetAttackGarrison);
    ASSERT_TRUE(choice.ExecuteOnObject(*raw));
    EXPECT_EQ(host.attackDialogs, 0);
    ASSERT_EQ(attacker->GetOrderCount(), 1);
    const CUnitOrder* order = attacker->GetOrderAt(0);
    EXPECT_EQ(order->GetType(), enumType_Attack);
    EXPECT_EQ(order->m_strAttackKind, CString(L"Capture"));
    EXPECT_EQ(order->m_iAttackMode, enumAttackMode_Capture);
    EXPECT_EQ(order->GetTargetId(), raw->GetId());
}

TEST_F(OrderChoiceTest, NeutralTargetAsksForWarOrSneakAttack) {
    struct Case {
        int choice;
        bool ordered;
        size_t declarations;
        int relation;
        bool sneak;
    } cases[] = {
        {IOrderChoiceHost::enumWarCancel, false, 0, enumRelationNeutral, false},
        {IOrderChoiceHost::enumWarSneakAttack, true, 0, enumRelationNeutral, true},
        {IOrderChoiceHost::enumWarDeclare, true, 1, enumRelationWar, false},
    };
    for (const Case& c : cases) {
        // The case that declares war leaves both relations at war and the one before it allows a
        // sneak attack, so all three are put back for each case.
        world->SetRelation(1, 3, enumRelationNeutral);
        world->SetRelation(3, 1, enumRelationNeutral);
        world->SetSneakAttackAllowed(3, false);
        // The host is assigned over, not replaced, so the pointer that SetUp installed stays valid
        // while the lists and counters start empty.
        host = ScriptedHost();
        host.warChoice = c.choice;
        ScriptedUnit* attacker = Add("Tank", 1, 100.0f, 100.0f);
        ScriptedUnit* neutral = Add("Rifle10", 3, 120.0f, 100.0f);
        COrderTargetChoice choice(world.get(), attacker);
        EXPECT_EQ(choice.ExecuteOnObject(*neutral), c.ordered) << c.choice;
        // One click asks once, and it asks about player 3, the target's owner.
        EXPECT_EQ(host.asked, (std::vector<int>{3}));
        EXPECT_EQ(host.declared.size(), c.declarations);
        if (c.declarations) {
            EXPECT_EQ(host.declared[0], 3);
        }
        // Declaring war changes both directions in the world at once. A sneak attack leaves both
        // neutral and only allows attacks on that player, with nothing declared.
        EXPECT_EQ(world->GetRelation(1, 3), c.relation);
        EXPECT_EQ(world->GetRelation(3, 1), c.relation);
        EXPECT_EQ(world->IsSneakAttackAllowed(3), c.sneak);
        EXPECT_EQ(attacker->GetOrderCount(), c.ordered ? 1 : 0);
        if (c.ordered) {
            EXPECT_EQ(attacker->GetOrderAt(0)->GetType(), enumType_Attack);
        }
    }
}

// Men standing in their own city: a right click on an enemy unit, an enemy
// city or (after war is declared) a neutral player's unit gives each its
// attack; they walk out of the city as they go.
TEST_F(OrderChoiceTest, UnitsInsideACityAttackAndCapture) {
    auto home = std::make_unique<qel::objtest::TestObject>(enumPoiCity, 1, 100.0f, 100.0f);
    qel::objtest::TestObject* city = home.get();
    ASSERT_NE(world->AttachObject(std::move(home), 0), 0);
    auto theirs = std::make_unique<qel::objtest::TestObject>(enumPoiCity, 2, 160.0f, 100.0f);
    qel::objtest::TestObject* enemyCity = theirs.get();
    ASSERT_NE(world->AttachObject(std::move(theirs), 0), 0);
    // These cities were attached without the fixture's Add, so player 1's sight of them is set
    // here.
    for (qel::objtest::TestObject* place : {city, enemyCity}) {
        CPoiObjectState& seen = place->GetOrAddObserver(1)->GetState();
        seen.m_bShown = true;
        const SMapPoint at = place->GetMapPosition();
        seen.SetStill(at.x, at.y);
    }
    ScriptedUnit* enemy = Add("Rifle10", 2, 112.0f, 100.0f);
    world->SetRelation(1, 3, enumRelationNeutral);
    world->SetRelation(3, 1, enumRelationNeutral);
    ScriptedUnit* neutral = Add("Rifle10", 3, 100.0f, 116.0f);
    struct Case {
        const char* what;
        CPoi* target;
        int orderType;
        int attackMode;
    } cases[] = {
        {"enemy unit", enemy, enumType_Attack, enumAttackMode_Plain},
        {"enemy city", enemyCity, enumType_Attack, enumAttackMode_Capture},
        {"neutral unit, war declared", neutral, enumType_Attack, enumAttackMode_Plain},
    };
    // Set for all three cases, though only the neutral target leads to the question; players 1 and
    // 2 are already at war.
    host.warChoice = IOrderChoiceHost::enumWarDeclare;
    for (const Case& c : cases) {
        // Built in the city: its owner has never seen it out on the map.
        ScriptedUnit* rifle = Add("Rifle10", 1, 100.0f, 100.0f);
        // Takes back the sighting that Add recorded. It comes before the unit is put into the
        // city, so the click has no earlier position of the unit on the map to start from.
        rifle->GetOrAddObserver(1)->GetState() = CPoiObjectState();
        rifle->captures = true;
        rifle->SetContainer(city->GetId(), true);
        ASSERT_TRUE(rifle->IsInside(*city)) << c.what;
        COrderTargetChoice choice(world.get(), rifle);
        bool warning = false;
        EXPECT_NE(choice.ClassifyObject(*c.target, false, warning), enumTargetNothing) << c.what;
        EXPECT_TRUE(choice.ExecuteOnObject(*c.target)) << c.what;
        ASSERT_EQ(rifle->GetOrderCount(), 1) << c.what;
        const CUnitOrder* order = rifle->GetOrderAt(0);
        EXPECT_EQ(order->GetType(), c.orderType) << c.what;
        EXPECT_EQ(order->GetTargetId(), c.target->GetId()) << c.what;
        EXPECT_EQ(order->m_iAttackMode, c.attackMode) << c.what;
        EXPECT_FALSE(order->GetPathPoints().empty()) << c.what;
        // The way starts where the city stands.
        EXPECT_NEAR(order->GetStartingPoint().m_fX, 100.0f, 4.0f) << c.what;
        EXPECT_NEAR(order->GetStartingPoint().m_fY, 100.0f, 4.0f) << c.what;
    }
    // Checked after the loop: of the three clicks, only the one on player 3's unit asked, and it
    // declared war once.
    EXPECT_EQ(host.asked, (std::vector<int>{3}));
    EXPECT_EQ(host.declared, (std::vector<int>{3}));

    // A point order from the city walks out: no Exit order, which only a
    // transport's meeting point ends.
    ScriptedUnit* walker = Add("Rifle10", 1, 100.0f, 100.0f);
    walker->GetOrAddObserver(1)->GetState() = CPoiObjectState();
    walker->SetContainer(city->GetId(), true);
    COrderTargetChoice move(world.get(), walker);
    ASSERT_TRUE(move.ExecuteOnPoint(150.0f, 150.0f));
    ASSERT_EQ(walker->GetOrderCount(), 1);
    EXPECT_EQ(walker->GetOrderAt(0)->GetType(), enumType_MoveTo);
}

TEST_F(OrderChoiceTest, OwnPlacesAreEnteredAndOwnUnitsJoined) {
    ScriptedUnit* tank = Add("Tank", 1, 100.0f, 100.0f);
    auto city = std::make_unique<qel::objtest::TestObject>(enumPoiCity, 1, 140.0f, 100.0f);
    qel::objtest::TestObject* own = city.get();
    ASSERT_NE(world->AttachObject(std::move(city), 0), 0);
    ScriptedUnit* other = Add("Tank", 1, 100.0f, 140.0f);
    struct Case {
        CPoi* target;
        int code;
        int orderType;
    } cases[] = {{own, enumTargetEnter, enumType_Enter}, {other, enumTargetJoin, enumType_Join}};
    for (const Case& c : cases) {
        // The order from the case before would otherwise still be in the list and spoil the count
        // of one.
        tank->ClearOrders();
        COrderTargetChoice choice(world.get(), tank);
        bool warning = false;
        EXPECT_EQ(choice.ClassifyObject(*c.target, false, warning), c.code);
        ASSERT_TRUE(choice.ExecuteOnObject(*c.target)) << c.code;
        ASSERT_EQ(tank->GetOrderCount(), 1);
        EXPECT_EQ(tank->GetOrderAt(0)->GetType(), c.orderType);
        EXPECT_EQ(tank->GetOrderAt(0)->GetTargetId(), c.target->GetId());
    }
    // A click on the selected unit itself gets the code for a point off the map, so it gives no
    // order.
    COrderTargetChoice self(world.get(), tank);
    bool warning = false;
    EXPECT_EQ(self.ClassifyObject(*tank, false, warning), enumTargetOffMap);
}

TEST_F(OrderChoiceTest, AttackLeaveAndTransportCodes) {
    ScriptedUnit* tank = Add("Tank", 1, 100.0f, 100.0f);
    ScriptedUnit* enemy = Add("Rifle10", 2, 120.0f, 100.0f);
    auto made = std::make_unique<qel::objtest::TestObject>(enumPoiCity, 2, 140.0f, 140.0f);
    qel::objtest::TestObject* city = made.get();
    ASSERT_NE(world->AttachObject(std::move(made), 0), 0);
    ScriptedUnit* gunner = Add("Tank", 1, 100.0f, 120.0f);
    // Bombarding is the only ability switched on for this tank, so the same enemy city that others
    // might capture is a target to bombard.
    gunner->bombards = true;
    // A ship off the west coast with a rifleman aboard.
    ScriptedUnit* ship = Add("Transport", 1, 250.0f, 100.0f);
    // The ship is at x 250, 10 units from the coast at 240, near enough to serve the beach. With
    // this switch on it can pick up and drop off there without a port.
    ship->anywhere = true;
    ScriptedUnit* rifle = Add("Rifle10", 1, 250.0f, 100.0f);
    rifle->SetContainer(ship->GetId(), true);
    CPoiPD* point = ship->GetMeetingPoint();
    ASSERT_NE(point, nullptr);
    // x 238 lies in cell column 59, which covers 236 to 240.
    ScriptedUnit* onBeach = Add("Rifle10", 1, 238.0f, 100.0f);  // the last land cell
    struct Case {
        const char* what;
        CPoiMobile* mobile;
        CPoi* object;
        int code;
    } cases[] = {
        {"enemy unit", tank, enemy, enumTargetAttack},
        {"enemy city of a bombarding unit", gunner, city, enumTargetBombard},
        {"its carrier's meeting point", rifle, point, enumTargetLeaveAtPoint},
        {"own unit on the beach", ship, onBeach, enumTargetPickUp},
    };
    for (const Case& c : cases) {
        COrderTargetChoice choice(world.get(), c.mobile);
        bool warning = false;
        EXPECT_EQ(choice.ClassifyObject(*c.object, false, warning), c.code) << c.what;
    }
    // A ship that can drop off anywhere and is sent close to land gets a move with a meeting
    // point. The ship in the test of point codes, sent to x 350, gets a plain move.
    EXPECT_EQ(PointCode(ship, 250.0f, 150.0f), enumTargetMoveWithMeetingPoint);
    // In placement mode the click is about the airfield alone, so open sea is refused even for a
    // ship that could sail there.
    host.airfieldMode = true;
    EXPECT_EQ(PointCode(ship, 300.0f, 150.0f), enumTargetAirfieldRefused);
}

TEST_F(OrderChoiceTest, AirfieldPlacementOrdersEverySelectedBuilderOnLand) {
    ScriptedUnit* builder = Add("Tank", 1, 100.0f, 100.0f);
    builder->builds = true;
    ScriptedUnit* other = Add("Tank", 1, 110.0f, 100.0f);
    host.airfieldMode = true;
    // Both tanks are selected but only one builds, so the second shows that the order skips those
    // that cannot.
    host.selected = {builder, other};
    EXPECT_EQ(PointCode(builder, 150.0f, 150.0f), enumTargetAirfieldAllowed);

    COrderTargetChoice atSea(world.get(), builder);
    // A site at sea gives no order and leaves the mode on, so the player can click again. The
    // click on land below gives the order and ends the mode.
    EXPECT_FALSE(atSea.ExecuteOnPoint(300.0f, 150.0f));
    EXPECT_TRUE(host.airfieldMode);
    COrderTargetChoice onLand(world.get(), builder);
    EXPECT_TRUE(onLand.ExecuteOnPoint(150.0f, 150.0f));
    EXPECT_FALSE(host.airfieldMode);
    ASSERT_EQ(builder->GetOrderCount(), 1);
    EXPECT_EQ(builder->GetOrderAt(0)->GetType(), enumType_BuildAirfield);
    EXPECT_EQ(other->GetOrderCount(), 0);
}

TEST_F(OrderChoiceTest, BuildAirfieldOrderReplacesTheOrdersUnlessCtrlIsHeld) {
    struct Case {
        const char* what;
        int owner;
        bool builds, ctrl, noPath, noHost;
        float x;
        bool ordered;
        int ordersLeft;  // of the one Sentry order it had
    } cases[] = {
        {"replaces", 1, true, false, false, false, 150.0f, true, 1},
        {"ctrl appends", 1, true, true, false, false, 150.0f, true, 2},
        {"no host: ctrl not held", 1, true, true, false, true, 150.0f, true, 1},
        {"site at sea", 1, true, false, false, false, 300.0f, false, 1},
        {"not a builder", 1, false, false, false, false, 150.0f, false, 1},
        {"another player's", 2, true, false, false, false, 150.0f, false, 1},
        {"no path: the order goes again", 1, true, true, true, false, 150.0f, false, 1},
    };
    for (const Case& c : cases) {
        ScriptedUnit* unit = Add("Tank", c.owner, 100.0f, 100.0f);
        unit->builds = c.builds;
        // The sentry order is given before the path is switched off, so each case starts with
        // exactly one order in the list.
        ASSERT_TRUE(unit->OrderSentryForTurns(3)) << c.what;
        unit->noPath = c.noPath;
        host.ctrl = c.ctrl;
        // Ctrl is read through the host, so without one it counts as not held: the case sets ctrl
        // and still ends with 1 order, where the case before it ends with 2.
        SetOrderChoiceHost(c.noHost ? nullptr : &host);
        EXPECT_EQ(unit->OrderBuildAirfield(c.x, 150.0f), c.ordered) << c.what;
        SetOrderChoiceHost(&host);
        ASSERT_EQ(unit->GetOrderCount(), c.ordersLeft) << c.what;
        // When the order is refused the last one must still be the sentry, which shows that the
        // old orders are not dropped before the new one is known to work.
        const CUnitOrder* last = unit->GetOrderAt(c.ordersLeft - 1);
        EXPECT_EQ(last->GetType(), c.ordered ? enumType_BuildAirfield : enumType_Sentry) << c.what;
        if (c.ordered) {
            float x = 0.0f, y = 0.0f;
            last->GetTargetPoint(x, y);
            EXPECT_FLOAT_EQ(x, c.x) << c.what;
        }
    }
}

TEST_F(OrderChoiceTest, NothingIsOrderedUnderTheInputLockOrWithoutAPath) {
    ScriptedUnit* tank = Add("Tank", 1, 100.0f, 100.0f);
    host.locked = true;
    COrderTargetChoice locked(world.get(), tank);
    // The lock is tested with a point that works once it is lifted, so the lock alone explains the
    // refusal.
    EXPECT_FALSE(locked.ExecuteOnPoint(150.0f, 150.0f));
    EXPECT_EQ(tank->GetOrderCount(), 0);
    host.locked = false;

    // An order from before the click stays; the click's own go again.
    COrderTargetChoice first(world.get(), tank);
    ASSERT_TRUE(first.ExecuteOnPoint(150.0f, 150.0f));
    tank->noPath = true;
    COrderTargetChoice second(world.get(), tank);
    // The second click is appended to the orders instead of replacing them. It fails for want of a
    // route, and only what this click added is taken back: the count stays 1.
    second.m_bAfterOrders = true;
    EXPECT_FALSE(second.ExecuteOnPoint(160.0f, 120.0f));
    EXPECT_EQ(tank->GetOrderCount(), 1);
}

// The machine that holds the server world.
class HostServices : public CQuietWorldServices {
public:
    // Exits across the sea are offered only where the server world is at hand; the test with no
    // server world clears these services to show the difference.
    bool HasServerWorld() override { return true; }
};

// Two islands: the fixture's land west of cell column 60 and a second one
// east of column 85, with a transport between them.
class TwoIslandsTest : public OrderChoiceTest {
protected:
    // The base has already derived its maps from a single island, so painting columns 85 to 99, x
    // 340 and up, calls for deriving them again. The sea between runs from x 240 to 340.
    void SetUp() override {
        OrderChoiceTest::SetUp();
        for (int x = 85; x < 100; ++x)
            for (int y = 0; y < 100; ++y) world->SetTerrain(x, y, 10);
        world->RefreshDerivedMaps(true, true);
        world->RebuildGeography();
        SetWorldServices(&services);
    }
    void TearDown() override {
        SetWorldServices(nullptr);
        OrderChoiceTest::TearDown();
    }
    // An order of the mobile, appended without a path.
    CUnitOrder* Give(CPoiMobile* mobile, CUnitOrder* order) {
        // The world and the mobile are set before the order is added. No route is planned, so the
        // tests can lay out a ship's chain without needing a path for it.
        order->AttachToWorld(world.get());
        order->SetPoiMobile(mobile->GetId());
        return mobile->AddOrder(order) ? order : nullptr;
    }
    // The ship sails to the point and picks up or drops off there.
    CPoiPD* SailTo(CPoiMobile* ship, float x, float y) {
        // The meeting point is made only once the ship has the order, and nullptr comes back when
        // it was refused. Repeated calls append, so they build a chain of stops.
        auto* order = new CUnitOrder;
        order->SetTypeMoveTo(x, y);
        return Give(ship, order) ? order->CreatePoiPD(0) : nullptr;
    }
    ScriptedUnit* Aboard(ScriptedUnit* ship) {
        // Placed where the ship is and then put aboard, so its own position agrees with its
        // container's.
        ScriptedUnit* tank = Add("Tank", 1, ship->GetMapPosition().x, ship->GetMapPosition().y);
        tank->SetContainer(ship->GetId(), true);
        return tank;
    }

    HostServices services;
};

TEST_F(TwoIslandsTest, FarLandIsAllowedWhenTheTransportChainLandsThere) {
    // Mid-sea, no land within three cells; the east coast starts at x 340.
    ScriptedUnit* ship = Add("Transport", 1, 300.0f, 100.0f);
    ASSERT_TRUE(ship);
    ScriptedUnit* tank = Aboard(ship);
    ASSERT_TRUE(tank->IsInside(*ship));
    EXPECT_EQ(PointCode(tank, 370.0f, 100.0f), enumTargetNothing) << "the ship goes nowhere";
    // x 250 is 10 units from the west coast at 240, within the three cells, 12 units, of a
    // landing. The east coast is 90 away, so only the west island opens up.
    ASSERT_TRUE(SailTo(ship, 250.0f, 100.0f));
    EXPECT_EQ(PointCode(tank, 370.0f, 100.0f), enumTargetNothing) << "the ship lands on the west island";
    EXPECT_EQ(PointCode(tank, 200.0f, 100.0f), enumTargetMove);
    // Appended after the first stop, and 10 units short of the east coast at 340. The last stop of
    // the chain now reaches the second island.
    ASSERT_TRUE(SailTo(ship, 330.0f, 100.0f));
    EXPECT_EQ(PointCode(tank, 370.0f, 100.0f), enumTargetMove);
    EXPECT_EQ(PointCode(tank, 300.0f, 150.0f), enumTargetNothing) << "open sea stays closed";

    // A unit on the west island that boards the ship at the west coast is
    // carried on by the ship's later orders.
    ship->ClearOrders();
    ScriptedUnit* walker = Add("Tank", 1, 200.0f, 100.0f);
    CPoiPD* pickup = SailTo(ship, 250.0f, 100.0f);
    ASSERT_TRUE(pickup);
    auto* board = new CUnitOrder;
    board->SetTypeEnter(pickup->GetId());
    ASSERT_TRUE(Give(walker, board));
    COrderTargetChoice choice(world.get(), walker);
    bool warning = false;
    // The third argument is true, so the point is judged from after the boarding order. At this
    // moment the ship has only its pick-up stop and carries nobody on, so the far land stays
    // closed until the next order is added.
    EXPECT_EQ(choice.ClassifyPoint(370.0f, 100.0f, true, warning), enumTargetNothing);
    ASSERT_TRUE(SailTo(ship, 330.0f, 100.0f));
    EXPECT_EQ(choice.ClassifyPoint(370.0f, 100.0f, true, warning), enumTargetMove);
}

TEST_F(TwoIslandsTest, UnitAboardLeavesAtTheChainsMeetingPointAndWalksOnFromItsLandingPoint) {
    ScriptedUnit* ship = Add("Transport", 1, 300.0f, 100.0f);
    // The ship's order exists before the click; the click finds this meeting point and uses it
    // instead of making another.
    CPoiPD* dropOff = SailTo(ship, 330.0f, 100.0f);
    ASSERT_TRUE(dropOff);
    ScriptedUnit* tank = Aboard(ship);

    COrderTargetChoice choice(world.get(), tank);
    ASSERT_TRUE(choice.ExecuteOnPoint(370.0f, 100.0f));
    ASSERT_EQ(tank->GetOrderCount(), 2);
    // Leaving has to come first, since the walk starts from where the exit sets the unit down.
    const CUnitOrder* exit = tank->GetOrderAt(0);
    EXPECT_EQ(exit->GetType(), enumType_Exit);
    EXPECT_EQ(exit->GetTargetId(), dropOff->GetId());
    // The meeting point has its own list of who gets off there, so the exit is recorded on both
    // sides: in the unit's order and here.
    EXPECT_EQ(dropOff->GetDropOffIds(), (std::vector<int>{tank->GetId()}));
    const CUnitOrder* walk = tank->GetOrderAt(1);
    EXPECT_EQ(walk->GetType(), enumType_MoveTo);
    const CLocation landing = dropOff->GetLandingPoint();
    EXPECT_GE(landing.m_fX, 340.0f) << "lands on the east island";
    // The start is compared with the landing point and not with the ship, which is still at x 300;
    // one cell of 4 units is allowed.
    EXPECT_NEAR(walk->GetStartingPoint().m_fX, landing.m_fX, 4.0f);
    EXPECT_NEAR(walk->GetStartingPoint().m_fY, landing.m_fY, 4.0f);
    EXPECT_FALSE(walk->GetPathPoints().empty());
}

TEST_F(TwoIslandsTest, AnEnterOrderOfTheTransportGetsAMeetingPointForTheExit) {
    ScriptedUnit* ship = Add("Transport", 1, 300.0f, 100.0f);
    auto port = std::make_unique<qel::objtest::TestObject>(enumPoiCity, 1, 360.0f, 100.0f);
    qel::objtest::TestObject* city = port.get();
    ASSERT_NE(world->AttachObject(std::move(port), 0), 0);
    CPoiObjectState& seen = city->GetOrAddObserver(1)->GetState();
    seen.m_bShown = true;
    seen.SetStill(360.0f, 100.0f);
    auto* enter = new CUnitOrder;
    enter->SetTypeEnter(city->GetId());
    ASSERT_TRUE(Give(ship, enter));
    // The order starts without a meeting point, so the one found after the click was made by it.
    ASSERT_EQ(enter->GetPoiPD(), nullptr);
    ScriptedUnit* tank = Aboard(ship);

    COrderTargetChoice choice(world.get(), tank);
    ASSERT_TRUE(choice.ExecuteOnPoint(380.0f, 120.0f));
    CPoiPD* made = enter->GetPoiPD();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTransportId(), ship->GetId());
    ASSERT_EQ(tank->GetOrderCount(), 2);
    EXPECT_EQ(tank->GetOrderAt(0)->GetType(), enumType_Exit);
    EXPECT_EQ(tank->GetOrderAt(0)->GetTargetId(), made->GetId());

    // A route that cannot be found takes back the click's orders and the
    // meeting point made for them.
    tank->ClearOrders();
    // Released so that the failing click begins as the first one did. The final check then shows
    // that a meeting point made for a click is taken back with its orders.
    enter->ReleasePoiPD();
    tank->noPath = true;
    COrderTargetChoice blocked(world.get(), tank);
    EXPECT_FALSE(blocked.ExecuteOnPoint(380.0f, 120.0f));
    EXPECT_EQ(tank->GetOrderCount(), 0);
    EXPECT_EQ(enter->GetPoiPD(), nullptr);
}

TEST_F(TwoIslandsTest, NoExitAcrossTheSeaWithoutAServerWorldOrAChainThere) {
    struct Case {
        const char* what;
        bool serverWorld;
        float sailX;  // where the ship drops off
        float y;      // each case has its own stretch of sea
    } cases[] = {
        {"no server world", false, 330.0f, 100.0f},
        {"the chain leads to the west island", true, 250.0f, 250.0f},
    };
    for (const Case& c : cases) {
        // A new y for each case keeps the second ship away from the first, which stays in the
        // world with its stop.
        ScriptedUnit* ship = Add("Transport", 1, 300.0f, c.y);
        ASSERT_TRUE(SailTo(ship, c.sailX, c.y)) << c.what;
        ScriptedUnit* tank = Aboard(ship);
        // The first case has the same stop as the exit that works, so the missing services alone
        // make it fail. The second has the services, but its stop at x 250 lands on the wrong
        // island.
        SetWorldServices(c.serverWorld ? &services : nullptr);
        COrderTargetChoice choice(world.get(), tank);
        EXPECT_FALSE(choice.ExecuteOnPoint(370.0f, c.y)) << c.what;
        EXPECT_EQ(tank->GetOrderCount(), 0) << c.what;
    }
}

TEST_F(TwoIslandsTest, UnitAboardClickingTheNearCoastLeavesAtTheShipsMeetingPoint) {
    // The ship has no orders and lies 10 units off the coast, so the exit cannot come from a chain
    // and uses the meeting point of the ship itself.
    ScriptedUnit* ship = Add("Transport", 1, 250.0f, 100.0f);
    ScriptedUnit* tank = Aboard(ship);
    COrderTargetChoice choice(world.get(), tank);
    ASSERT_TRUE(choice.ExecuteOnPoint(200.0f, 100.0f));
    // Only the first order is fixed here; how the unit goes on after leaving is not part of this
    // test.
    ASSERT_GE(tank->GetOrderCount(), 1);
    const CUnitOrder* exit = tank->GetOrderAt(0);
    EXPECT_EQ(exit->GetType(), enumType_Exit);
    auto* point = dynamic_cast<CPoiPD*>(exit->GetTargetPoi());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetTransportId(), ship->GetId());
}

}  // namespace

// On a map of a size whose path grid is freed once the orders are out, the
// next server update brings it back whole, even one that finds no new land.
TEST_F(OrderChoiceTest, AttacksFromACityStillFindTheLandAfterTheGridWasFreed) {
    settings.FindPlayer(1)->m_iKind = enumLocalPlayer;
    auto home = std::make_unique<qel::objtest::TestObject>(enumPoiCity, 1, 100.0f, 100.0f);
    qel::objtest::TestObject* city = home.get();
    ASSERT_NE(world->AttachObject(std::move(home), 0), 0);
    ScriptedUnit* enemy = Add("Rifle10", 2, 200.0f, 120.0f);
    ScriptedUnit* rifle = Add("Rifle10", 1, 100.0f, 100.0f);
    rifle->SetContainer(city->GetId(), true);

    CPlayerToServerUpdateContent orders;
    world->BuildPlayerToServerUpdate(orders);
    // Without this check the test could pass with a grid that was never freed.
    ASSERT_TRUE(world->GetMapNodeGrid()->IsEmpty());
    CServerToPlayerUpdateContent update;
    update.m_iPlayer = 1;
    update.m_iType = enumTurnUpdate;
    // The update is for the turn after the current one and carries no terrain, so the grid has to
    // come back from what the world already holds.
    update.m_iTurn = world->GetCurrentTurn() + 1;
    ASSERT_TRUE(world->ServerToPlayerUpdate(update));

    COrderTargetChoice choice(world.get(), rifle);
    bool warning = false;
    EXPECT_EQ(choice.ClassifyObject(*enemy, false, warning), enumTargetAttack);
    EXPECT_TRUE(choice.ExecuteOnObject(*enemy));
    EXPECT_TRUE(host.refusals.empty()) << (host.refusals.empty() ? "" : qel::WideToUtf8(host.refusals.front()));
    ASSERT_EQ(rifle->GetOrderCount(), 1);
    EXPECT_EQ(rifle->GetOrderAt(0)->GetType(), enumType_Attack);
    EXPECT_FALSE(rifle->GetOrderAt(0)->GetPathPoints().empty());
    // The sea is still sea: no land route onto it.
    EXPECT_EQ(PointCode(rifle, 300.0f, 100.0f), enumTargetNothing);
}
