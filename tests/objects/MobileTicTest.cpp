// Whole turns of mobiles on the headless turn harness: movement along paths,
// order endings, fuel, oil grounding, movement records, entrenchment,
// upgrading, the replay a player sees and the lock order against a second
// thread that edits orders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "ObjectsTestKit.h"
#include "core/ByteMap.h"
#include "objects/GameEvent.h"
#include "objects/PoiMobile.h"
#include "objects/PoiPD.h"
#include "objects/SimulationLock.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "support/TurnHarness.h"
#include "world/MapNodeGrid.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayerProxy.h"

using qel::harness::CTurnHarness;
using qel::harness::EHarnessStep;
using qel::harness::SHarnessOptions;

namespace {

float DistanceTo(const CPoiObject& object, float x, float y) {
    const SMapPoint p = object.GetMapPosition();
    return std::hypot(p.x - x, p.y - y);
}

// A fresh order of the unit, appended with its path; null when refused.
CUnitOrder* Give(CUnit& unit, void (*set)(CUnitOrder&)) {
    auto* order = new CUnitOrder;
    order->AttachToWorld(unit.GetWorld());
    order->SetPoiMobile(unit.GetId());
    set(*order);
    if (!unit.AppendOrder(order)) return nullptr;
    order->RecomputePath();
    return order;
}

CUnitOrder* MoveTo(CUnit& unit, float x, float y) {
    auto* order = new CUnitOrder;
    order->AttachToWorld(unit.GetWorld());
    order->SetPoiMobile(unit.GetId());
    order->SetTypeMoveTo(x, y);
    if (!unit.AppendOrder(order)) return nullptr;
    return order->RecomputePath() ? order : nullptr;
}

// Runs tics until the unit has no orders; the tics it took (limit + 1 when it never finished).
int TicsUntilIdle(CTurnHarness& h, CUnit& unit, int limit) {
    for (int i = 1; i <= limit; ++i) {
        h.RunTics(1);
        if (unit.GetOrderCount() == 0) return i;
    }
    return limit + 1;
}

int CountEvents(CTurnHarness& h, int id, EGameEventKind kind) {
    int n = 0;
    for (const CGameEvent* e : h.GetEvents(id))
        if (e->GetKind() == kind) ++n;
    return n;
}

}  // namespace

TEST(MobileTicTest, TankGoesRoundALakeAndAlongARoadAndArrives) {
    CTurnHarness h;
    h.PaintTerrain(30, 0, 40, 65, 3);  // a lake from the north edge across the straight line
    h.PaintRoad(20, 67, 60, 67);       // the way round it to the south
    h.Refresh();
    CUnit* tank = h.AddUnit(L"Light Tank", 1, 80.0f, 200.0f);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(MoveTo(*tank, 240.0f, 200.0f), nullptr);
    bool wet = false, road = false;
    h.AddStep(EHarnessStep::PostTic, [&](CTurnHarness& harness, int, float) {
        const SMapPoint p = tank->GetMapPosition();
        CByteMap* map = harness.GetWorld().GetTerrainMap();
        if (map->GetCell(static_cast<int>(p.x / 4.0f), static_cast<int>(p.y / 4.0f)) <= 7) wet = true;
        if (harness.GetWorld().GetMapNodeGrid()->IsOnRoad(enumMoverLand, p.x, p.y)) road = true;
    });
    EXPECT_LE(TicsUntilIdle(h, *tank, 1500), 1500);
    EXPECT_LT(DistanceTo(*tank, 240.0f, 200.0f), 4.0f);  // the cell of the aim
    EXPECT_FALSE(wet);
    EXPECT_TRUE(road);
    EXPECT_GT(CountEvents(h, tank->GetId(), EGameEventKind::LocationAndMovement), 1);
}

// A walking step that found its point off the road reads the speed there
// without the road test: it must be the speed the full look-up gives.
TEST(MobileTicTest, SpeedOffTheRoadIsTheSpeedWhereNoRoadIs) {
    CTurnHarness h;
    h.PaintTerrain(30, 0, 40, 65, 3);
    h.PaintRoad(20, 67, 60, 67);
    h.Refresh();
    CUnit* tank = h.AddUnit(L"Light Tank", 1, 80.0f, 200.0f);
    ASSERT_NE(tank, nullptr);
    const CMapNodeGrid* grid = h.GetWorld().GetMapNodeGrid();
    int offRoad = 0, onRoad = 0, stopped = 0;
    for (float y = 230.0f; y < 290.0f; y += 1.7f)
        for (float x = 100.0f; x < 180.0f; x += 2.3f) {
            if (grid->IsOnRoad(enumMoverLand, x, y)) {
                ++onRoad;
                continue;
            }
            ++offRoad;
            const float speed = tank->GetSpeedAt(x, y);
            if (speed == 0.0f) ++stopped;
            EXPECT_EQ(tank->GetSpeedOffRoadAt(x, y), speed) << x << ", " << y;
        }
    // The points cover the lake, the dry land and the road.
    EXPECT_GT(onRoad, 0);
    EXPECT_GT(stopped, 0);
    EXPECT_GT(offRoad - stopped, 0);
}

// The path-ahead test keeps the legs it found open only while the terrain
// stays as it was: a cell on a kept leg turned impassable is seen at once.
TEST(MobileTicTest, PathAheadSeesACellTurnedImpassableOnALegFoundOpen) {
    CTurnHarness h;
    h.Refresh();
    CUnit* tank = h.AddUnit(L"Light Tank", 1, 82.0f, 202.0f);
    ASSERT_NE(tank, nullptr);
    CUnitOrder* order = MoveTo(*tank, 240.0f, 202.0f);
    ASSERT_NE(order, nullptr);
    order->GetPath().m_lstPoints = {{90.0f, 202.0f}, {98.0f, 202.0f}, {106.0f, 202.0f}};
    EXPECT_FALSE(tank->IsPathAheadBlocked());
    EXPECT_FALSE(tank->IsPathAheadBlocked());
    CWorldDesc& world = h.GetWorld();
    world.GetTerrainCodeMap()->SetCell(25, 50, kTerrainCodeImpassable);  // on the leg 98 -> 106
    world.SetNodeTerrainAt(25, 50);
    EXPECT_TRUE(tank->IsPathAheadBlocked());
    order->GetPath().m_lstPoints = {{90.0f, 202.0f}, {98.0f, 202.0f}};
    EXPECT_FALSE(tank->IsPathAheadBlocked());
}

// The cells round the first leg, once found open, answer for the legs from
// later places on it; a leg from a place they do not hold is walked again,
// and a closed cell among them but off the leg does not close it.
TEST(MobileTicTest, PathAheadFirstLegKeptCellsAnswerOnlyForLegsTheyHold) {
    CTurnHarness h;
    h.Refresh();
    CWorldDesc& world = h.GetWorld();
    auto close = [&world](int cx, int cy) {
        world.GetTerrainCodeMap()->SetCell(cx, cy, kTerrainCodeImpassable);
        world.SetNodeTerrainAt(cx, cy);
    };
    close(22, 53);
    CUnit* tank = h.AddUnit(L"Light Tank", 1, 98.0f, 206.0f);
    ASSERT_NE(tank, nullptr);
    CUnitOrder* order = MoveTo(*tank, 240.0f, 202.0f);
    ASSERT_NE(order, nullptr);
    order->GetPath().m_lstPoints = {{106.0f, 214.0f}};
    EXPECT_FALSE(tank->IsPathAheadBlocked());
    tank->SetPosition(102.0f, 210.0f);  // further along the leg
    EXPECT_FALSE(tank->IsPathAheadBlocked());
    tank->SetPosition(88.0f, 216.0f);  // off it: the way to the point crosses (22, 53)
    EXPECT_TRUE(tank->IsPathAheadBlocked());
    close(26, 51);  // beside the leg from (98, 206)
    tank->SetPosition(98.0f, 206.0f);
    EXPECT_FALSE(tank->IsPathAheadBlocked());
}

// Waiting and guarding end on the right tic; what is left of the tic goes on.
TEST(MobileTicTest, SentryAndWaitEndOnTheirTic) {
    struct Case {
        const char* name;
        void (*set)(CUnitOrder&);
        int endTic;  // 1-based tic of the turn on which the order ends
    };
    const Case cases[] = {
        {"sentry one turn", [](CUnitOrder& o) { o.SetTypeSentry(1, false); }, 100},
        {"wait half a turn", [](CUnitOrder& o) { o.SetTypeWait(0.5f); }, 50},
    };
    for (const Case& c : cases) {
        CTurnHarness h;
        CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 100.0f, 100.0f);
        ASSERT_NE(Give(*unit, c.set), nullptr) << c.name;
        EXPECT_EQ(TicsUntilIdle(h, *unit, 300), c.endTic) << c.name;
    }
    // The rest of the Wait's last tic moves the unit on at once.
    CTurnHarness h;
    CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 100.0f, 100.0f);
    Give(*unit, [](CUnitOrder& o) { o.SetTypeWait(0.505f); });
    ASSERT_NE(MoveTo(*unit, 200.0f, 100.0f), nullptr);
    h.RunTics(51);
    EXPECT_GT(unit->GetMapPosition().x, 100.05f);
    EXPECT_LT(unit->GetMapPosition().x, 100.0f + 25.0f * 0.01f);
}

// Out of fuel: home when the base is within this tic's flight, else destroyed
// with cause 1 (also without any base).
TEST(MobileTicTest, AircraftOutOfFuelGoesHomeOrDies) {
    const float bases[] = {1.0f, 50.0f, -1.0f};  // distance to the base; -1 none
    for (const float away : bases) {
        CTurnHarness h;
        CUnit* plane = h.AddUnit(L"Biplane Fighter", 1, 200.0f, 200.0f);
        ASSERT_NE(plane, nullptr);
        int baseId = 0;
        if (away >= 0.0f) {
            auto base = std::make_unique<qel::objtest::TestObject>(enumPoiAirfield, 1, 200.0f + away, 200.0f);
            baseId = h.AddObject(std::move(base));
            plane->SetLastBase(baseId);
        }
        const float limit = plane->GetMovementLimit();
        ASSERT_GT(limit, 0.0f);
        plane->AddDistanceFlown(limit * 0.996f);
        h.RunTics(1);
        if (away == 1.0f) {
            EXPECT_FALSE(plane->IsRemoved());
            EXPECT_EQ(plane->GetContainerId(), baseId);
            EXPECT_EQ(plane->GetDistanceFlown(), 0.0f);
        } else {
            EXPECT_TRUE(plane->IsRemoved()) << away;
            EXPECT_EQ(plane->GetDeathCause(), 1) << away;
        }
    }
}

// With no oil a based aircraft is grounded every tic; with full supply never.
TEST(MobileTicTest, OilShortageGroundsBasedAircraft) {
    for (const float ratio : {0.0f, 1.0f}) {
        CTurnHarness h;
        auto base = std::make_unique<qel::objtest::TestObject>(enumPoiAirfield, 1, 100.0f, 100.0f);
        const int baseId = h.AddObject(std::move(base));
        CUnit* plane = h.AddUnit(L"Biplane Fighter", 1, 100.0f, 100.0f);
        plane->SetContainer(baseId, true);
        ASSERT_TRUE(plane->IsLanded());
        h.SetSupply(1, 1.0f, 1.0f, ratio);
        int cleared = 0;
        for (int tic = 0; tic < 10; ++tic) {
            Give(*plane, [](CUnitOrder& o) { o.SetTypeSentry(5, false); });
            h.RunTics(1);
            if (plane->GetOrderCount() == 0) ++cleared;
        }
        EXPECT_EQ(cleared, ratio == 0.0f ? 10 : 0) << "ratio " << ratio;
    }
}

// A ground unit that burns oil as it moves walks as far as its owner's oil
// supply allows; one that burns none walks on at full pace.
TEST(MobileTicTest, OilShortageSlowsOnlyTheUnitsThatBurnOil) {
    int burners = 0;
    int others = 0;
    for (const wchar_t* kind : {L"Light Tank", L"Rifle Infantry", L"Battle Tank", L"Mechanised Infantry"}) {
        float walked[2] = {};
        bool burns = false;
        for (int i = 0; i < 2; ++i) {
            CTurnHarness h;
            h.SetSupply(1, 1.0f, 1.0f, i == 0 ? 1.0f : 0.5f);
            CUnit* unit = h.AddUnit(kind, 1, 100.0f, 100.0f);
            ASSERT_NE(unit, nullptr) << kind;
            burns = unit->GetMovingConsumption(L"Oil") > 0.0f;
            ASSERT_NE(MoveTo(*unit, 300.0f, 100.0f), nullptr) << kind;
            h.RunTics(3);
            walked[i] = 200.0f - DistanceTo(*unit, 300.0f, 100.0f);
        }
        ASSERT_GT(walked[0], 0.0f) << kind;
        EXPECT_NEAR(walked[1] / walked[0], burns ? 0.5f : 1.0f, 0.01f) << kind;
        ++(burns ? burners : others);
    }
    EXPECT_GT(burners, 0);
    EXPECT_GT(others, 0);
}

// The movement record: no new record within 0.2 of the prediction; a standing
// unit entrenches after its time and loses it by moving.
TEST(MobileTicTest, MovementRecordsAndEntrenchment) {
    CTurnHarness h;
    CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 100.0f, 100.0f);
    h.RunTics(1);
    const int records = CountEvents(h, unit->GetId(), EGameEventKind::LocationAndMovement);
    unit->SetPosition(100.15f, 100.0f);  // within the drift
    h.RunTics(1);
    EXPECT_EQ(CountEvents(h, unit->GetId(), EGameEventKind::LocationAndMovement), records);
    unit->SetPosition(100.5f, 100.0f);   // beyond it
    h.RunTics(1);
    EXPECT_EQ(CountEvents(h, unit->GetId(), EGameEventKind::LocationAndMovement), records + 1);

    // Rifle Infantry entrench after 0.5 turn without order activity.
    EXPECT_FALSE(unit->IsEntrenched());
    h.RunTics(60);
    EXPECT_TRUE(unit->IsEntrenched());
    // Entrenched and still, it is set down elsewhere between tics: within the
    // drift nothing is recorded, beyond it the new place is, and as it did
    // not move in a tic it stays dug in.
    const int entrenchedRecords = CountEvents(h, unit->GetId(), EGameEventKind::LocationAndMovement);
    unit->SetPosition(100.65f, 100.0f);
    h.RunTics(1);
    EXPECT_EQ(CountEvents(h, unit->GetId(), EGameEventKind::LocationAndMovement), entrenchedRecords);
    unit->SetPosition(101.0f, 100.0f);
    h.RunTics(1);
    EXPECT_EQ(CountEvents(h, unit->GetId(), EGameEventKind::LocationAndMovement), entrenchedRecords + 1);
    EXPECT_TRUE(unit->IsEntrenched());
    ASSERT_NE(MoveTo(*unit, 150.0f, 100.0f), nullptr);
    h.RunTics(2);
    EXPECT_FALSE(unit->IsEntrenched());
    EXPECT_EQ(CountEvents(h, unit->GetId(), EGameEventKind::Entrenched), 2);
}

// The passes over the tic's list ask the memory for these offsets of every
// object ahead of the visit: they must name the unit's own bytes, the first
// one its start, one offset per line of memory. The fields each pass reads
// lie in few lines (the object starts a line), so that a pass over 2,000
// units waits on few: a field added among them, or one moved away, shows
// here as a line more.
TEST(MobileTicTest, TicReadsLieInFewLinesOfTheUnit) {
    CTurnHarness h;
    CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 100.0f, 100.0f);
    ASSERT_NE(unit, nullptr);
    const auto* base = reinterpret_cast<const char*>(static_cast<const CPoiObject*>(unit));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 64, 0u);
    using EPass = CPoiMobile::ETicPass;
    // The tic start's own line, where it writes where the tic began: kept out
    // of the line other threads read of every mobile.
    const struct {
        EPass pass;
        int lines;  // the vtable's, the base parts' and the mobile's
    } cases[] = {{EPass::Start, 6}, {EPass::Orders, 3}, {EPass::Combat, 4}, {EPass::Records, 5}};
    for (const auto& c : cases) {
        std::ptrdiff_t offsets[CPoiMobile::kTicReadsMax];
        const int count = unit->GetTicReads(c.pass, offsets);
        ASSERT_GE(count, 2) << static_cast<int>(c.pass);
        EXPECT_LE(count, c.lines) << static_cast<int>(c.pass);
        EXPECT_EQ(offsets[0], 0);
        for (int k = 1; k < count; ++k) {
            EXPECT_GT(offsets[k], 0) << static_cast<int>(c.pass) << " read " << k;
            EXPECT_LT(offsets[k], static_cast<std::ptrdiff_t>(sizeof(CUnit)))
                << static_cast<int>(c.pass) << " read " << k;
            for (int j = 0; j < k; ++j) EXPECT_NE(offsets[j] / 64, offsets[k] / 64) << static_cast<int>(c.pass);
        }
    }
    // Every pass reads the mobile's line, the template included.
    const std::ptrdiff_t mobileLine = (static_cast<const char*>(unit->GetTicFields()) - base) / 64;
    std::ptrdiff_t offsets[CPoiMobile::kTicReadsMax];
    const int count = unit->GetTicReads(EPass::Orders, offsets);
    EXPECT_EQ(offsets[count - 1] / 64, mobileLine);
    // The nearby index reads the first line, the position's and the owner's
    // with the sight bits.
    std::ptrdiff_t index[IWorldPoi::kIndexReadsMax];
    EXPECT_EQ(static_cast<const IWorldPoi*>(unit)->GetIndexReads(index), 3);
}

// The orders pass asks the memory for what the first order's step reads: a
// wrong address costs only time, so only this shows it.
TEST(MobileTicTest, OrderStepReadsFollowTheFirstOrder) {
    CTurnHarness h;
    CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 100.0f, 100.0f);
    ASSERT_NE(unit, nullptr);
    const void* reads[CPoiMobile::kOrderStepReads];
    unit->GetOrderStepReads(reads);
    for (const void* read : reads) EXPECT_EQ(read, nullptr);

    Give(*unit, [](CUnitOrder& o) { o.SetTypeWait(0.02f); });
    CUnitOrder* move = MoveTo(*unit, 160.0f, 100.0f);
    ASSERT_NE(move, nullptr);
    unit->GetOrderStepReads(reads);
    EXPECT_EQ(reads[2], unit->GetOrderAt(0));
    EXPECT_EQ(reads[3], nullptr) << "a Wait has no path";

    h.RunTics(3);
    ASSERT_EQ(unit->GetOrderAt(0), move);
    ASSERT_FALSE(move->GetPathPoints().empty());
    unit->GetOrderStepReads(reads);
    EXPECT_NE(reads[0], nullptr);
    EXPECT_NE(reads[1], nullptr);
    EXPECT_EQ(reads[2], move);
    EXPECT_EQ(reads[3], move->GetPathPoints().data());
    EXPECT_NE(reads[4], nullptr);
}

// An infantry unit boards a transport at its meeting point on one coast and
// is put ashore at the landing point of the meeting point on the other.
TEST(MobileTicTest, InfantryBoardsAtAMeetingPointAndIsDroppedAtTheLandingPoint) {
    CTurnHarness h;
    h.PaintTerrain(40, 0, 70, 99, 3);  // a strait between two lands
    h.Refresh();
    CUnit* ship = h.AddUnit(L"Transport Ship", 1, 166.0f, 200.0f);
    CUnit* rifle = h.AddUnit(L"Rifle Infantry", 1, 150.0f, 200.0f);
    ASSERT_NE(ship, nullptr);
    CPoiPD* pickUp = ship->GetMeetingPoint();
    ASSERT_NE(pickUp, nullptr);
    CUnitOrder* crossing = MoveTo(*ship, 278.0f, 200.0f);
    ASSERT_NE(crossing, nullptr);
    CPoiPD* dropOff = crossing->CreatePoiPD(0);
    ASSERT_NE(dropOff, nullptr);
    const CLocation landing = dropOff->GetLandingPoint();

    auto* board = new CUnitOrder;
    board->AttachToWorld(rifle->GetWorld());
    board->SetPoiMobile(rifle->GetId());
    board->SetTypeEnter(pickUp->GetId());
    ASSERT_TRUE(rifle->AppendOrder(board));
    ASSERT_TRUE(board->RecomputePath());
    auto* leave = new CUnitOrder;
    leave->AttachToWorld(rifle->GetWorld());
    leave->SetPoiMobile(rifle->GetId());
    leave->SetTypeExit(dropOff->GetId());
    ASSERT_TRUE(rifle->AppendOrder(leave));
    bool aboard = false;
    h.AddStep(EHarnessStep::PostTic, [&](CTurnHarness&, int, float) {
        if (rifle->GetContainerId() == ship->GetId()) aboard = true;
    });
    h.RunTurns(6);
    EXPECT_TRUE(aboard);
    EXPECT_EQ(rifle->GetContainerId(), 0);
    EXPECT_LT(DistanceTo(*rifle, landing.m_fX, landing.m_fY), 1.0f);
    EXPECT_GT(rifle->GetMapPosition().x, 280.0f);  // on the far land
}

// Upgrading in an airfield: half the iron takes twice as long; a computer
// player's unit takes a tenth of a turn whatever the template says.
TEST(MobileTicTest, UpgradeTimeFollowsSupplyAndPlayerKind) {
    struct Case {
        float iron;
        bool computer;
    };
    int tics[3] = {};
    const Case cases[] = {{1.0f, false}, {0.5f, false}, {1.0f, true}};
    for (int i = 0; i < 3; ++i) {
        CTurnHarness h;
        h.SetSupply(1, 1.0f, cases[i].iron, 1.0f);
        h.SetComputerPlayer(1, cases[i].computer);
        const int airfield = h.AddObject(std::make_unique<qel::objtest::TestObject>(enumPoiAirfield, 1, 100.0f, 100.0f));
        CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 100.0f, 100.0f);
        unit->SetContainer(airfield, true);
        ASSERT_TRUE(unit->CanUpgrade());
        auto* order = new CUnitOrder;
        order->AttachToWorld(unit->GetWorld());
        order->SetPoiMobile(unit->GetId());
        order->SetTypeUpgrade(airfield);
        ASSERT_TRUE(unit->AppendOrder(order));
        tics[i] = TicsUntilIdle(h, *unit, 2000);
        EXPECT_EQ(unit->GetTemplateName(), CString(L"Modern Infantry")) << i;
    }
    EXPECT_GT(tics[0], 10);
    EXPECT_NEAR(tics[1], 2 * tics[0], 2);
    EXPECT_EQ(tics[2], 10);
}

// An upgrading unit's order draws money and iron from its owner's store each
// tic, in proportion to the upgrade's costs over its time; a unit without
// orders draws nothing.
TEST(MobileTicTest, AnUpgradeIsPaidTicByTicAndAnIdleUnitPaysNothing) {
    SHarnessOptions options;
    options.m_iPlayers = 2;
    CTurnHarness h(options);
    const int airfield = h.AddObject(std::make_unique<qel::objtest::TestObject>(enumPoiAirfield, 1, 100.0f, 100.0f));
    CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 100.0f, 100.0f);
    unit->SetContainer(airfield, true);
    h.AddUnit(L"Rifle Infantry", 2, 300.0f, 300.0f);
    auto* order = new CUnitOrder;
    order->AttachToWorld(unit->GetWorld());
    order->SetPoiMobile(unit->GetId());
    order->SetTypeUpgrade(airfield);
    ASSERT_TRUE(unit->AppendOrder(order));
    const float money = order->GetMoneyFlow(0.01f);
    const float iron = order->GetIronFlow(0.01f);
    ASSERT_GT(money, 0.0f);
    ASSERT_GT(iron, 0.0f);
    CWorldDescPlayerProxy* payer = h.GetProxy(1);
    // Small stores, so that each tic's charge shows whole in a float.
    for (const wchar_t* good : {L"Money", L"Iron"}) payer->AddResource(good, 10.0f - payer->GetStore(good));
    CWorldDescPlayerProxy* idle = h.GetProxy(2);
    const float moneyBefore = payer->GetStore(L"Money");
    const float ironBefore = payer->GetStore(L"Iron");
    const float idleMoney = idle->GetStore(L"Money");
    const float idleIron = idle->GetStore(L"Iron");
    h.RunTics(5);
    ASSERT_EQ(unit->GetCurrentUnitOrder(), order) << "still upgrading";
    EXPECT_NEAR(moneyBefore - payer->GetStore(L"Money"), 5.0f * money, 1e-4f);
    EXPECT_NEAR(ironBefore - payer->GetStore(L"Iron"), 5.0f * iron, 1e-4f);
    EXPECT_EQ(idle->GetStore(L"Money"), idleMoney);
    EXPECT_EQ(idle->GetStore(L"Iron"), idleIron);
}

// What an order uses is paid once a tic by the mobile: a moving tank its oil
// (its type's need while moving), engineers the airfield's cost spread over
// the building time. The standing upkeep is the nation's (its own rate), and
// a turn's forecast of the unit holds both.
TEST(MobileTicTest, AMovingTankPaysItsOilAndEngineersTheAirfieldTicByTic) {
    CTurnHarness h;
    CUnit* tank = h.AddUnit(L"Light Tank", 1, 60.0f, 60.0f);
    CUnit* engineers = h.AddUnit(L"Engineers", 1, 120.0f, 120.0f);
    ASSERT_NE(MoveTo(*tank, 250.0f, 60.0f), nullptr);
    CUnitOrder* build = Give(*engineers, [](CUnitOrder& o) { o.SetTypeBuildAirfield(120.0f, 120.0f); });
    ASSERT_NE(build, nullptr);
    CWorldDescPlayerProxy* payer = h.GetProxy(1);
    for (const wchar_t* good : {L"Money", L"Oil"}) payer->AddResource(good, 10.0f - payer->GetStore(good));

    EXPECT_FLOAT_EQ(tank->GetOrderOilFlow(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(tank->GetOrderMoneyFlow(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(build->GetMoneyFlow(0.01f), 25.0f * 0.01f / 1.5f);
    EXPECT_FLOAT_EQ(build->GetMoneyFlow(2.0f), 25.0f) << "never more than the whole cost";
    EXPECT_FLOAT_EQ(tank->GetRateOfGood(L"Food", 1.0f), -0.1f);
    EXPECT_FLOAT_EQ(tank->GetRateOfGood(L"Oil", 1.0f), 0.0f) << "a standing tank burns no oil";
    EXPECT_FLOAT_EQ(tank->GetOilRate(1.0f), -1.0f);
    EXPECT_FLOAT_EQ(tank->GetGrossFoodRate(1.0f), 0.1f);
    float gain = 0.0f, cost = 0.0f;
    tank->GetTurnStockFlows(L"Oil", gain, cost);
    EXPECT_FLOAT_EQ(cost, 1.0f);
    tank->GetTurnStockFlows(L"Food", gain, cost);
    EXPECT_FLOAT_EQ(cost, 0.1f);
    EXPECT_FLOAT_EQ(gain, 0.0f);

    h.RunTics(5);
    ASSERT_EQ(tank->GetCurrentUnitOrder() != nullptr, true) << "still moving";
    ASSERT_EQ(engineers->GetCurrentUnitOrder(), build) << "still building";
    EXPECT_NEAR(10.0f - payer->GetStore(L"Oil"), 5.0f * 0.01f, 1e-4f);
    EXPECT_NEAR(10.0f - payer->GetStore(L"Money"), 5.0f * 25.0f * 0.01f / 1.5f, 1e-4f);

    // Arrived, the tank's order is gone and with it its oil.
    ASSERT_LE(TicsUntilIdle(h, *tank, 2000), 2000);
    const float oil = payer->GetStore(L"Oil");
    EXPECT_FLOAT_EQ(tank->GetOrderOilFlow(1.0f), 0.0f);
    h.RunTics(5);
    EXPECT_FLOAT_EQ(payer->GetStore(L"Oil"), oil);
    tank->SetRemoved(true);
    EXPECT_FLOAT_EQ(tank->GetRateOfGood(L"Food", 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(tank->GetGrossFoodRate(1.0f), 0.0f);
}

// A player world fed the recorded events puts the unit where the server has it.
TEST(MobileTicTest, ReplayedEventsReachTheServerPositions) {
    CTurnHarness h;
    CUnit* tank = h.AddUnit(L"Light Tank", 1, 60.0f, 60.0f);
    ASSERT_NE(MoveTo(*tank, 200.0f, 120.0f), nullptr);
    h.RunTurns(2);
    h.RunTics(30);
    const float now = h.GetTime();
    std::unique_ptr<CWorldDesc> player = h.ReplayForPlayer(1, now);
    auto* copy = dynamic_cast<CPoiObject*>(player->GetPoi(tank->GetId()));
    ASSERT_NE(copy, nullptr);
    const SMapPoint server = tank->GetMapPosition();
    EXPECT_LT(DistanceTo(*copy, server.x, server.y), 0.5f);
}

// The count is read without the lock: every way the list changes must set it.
TEST(MobileTicTest, TheOrderCountFollowsEveryChangeOfTheList) {
    CTurnHarness h;
    CUnit* a = h.AddUnit(L"Light Tank", 1, 100.0f, 100.0f);
    auto wait = [&] { return Give(*a, [](CUnitOrder& o) { o.SetTypeWait(5.0f); }); };
    auto expectCount = [&](int want, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(a->GetOrderCount(), want);
        EXPECT_EQ(static_cast<int>(a->GetOrderIds().size()), want);
        EXPECT_EQ(a->GetOrderAt(want), nullptr);
        if (want > 0) {
            EXPECT_NE(a->GetOrderAt(want - 1), nullptr);
        }
    };
    expectCount(0, "new");
    wait();
    CUnitOrder* second = wait();
    wait();
    CUnitOrder* fourth = wait();
    ASSERT_NE(fourth, nullptr);
    expectCount(4, "appended");
    a->RemoveOrder(*fourth);
    expectCount(3, "one removed");
    a->RemoveOrdersThrough(*second);
    expectCount(1, "through the second");
    a->RemoveFirstOrder();
    expectCount(0, "first removed");
    ASSERT_NE(Give(*a, [](CUnitOrder& o) { o.SetTypeSentry(CUnitOrder::kSentryIndefinitely, false); }), nullptr);
    expectCount(1, "sentry");
    auto* order = new CUnitOrder;
    order->AttachToWorld(a->GetWorld());
    order->SetPoiMobile(a->GetId());
    order->SetTypeWait(5.0f);
    ASSERT_TRUE(a->AddOrder(order));  // drops the standing sentry first
    expectCount(1, "sentry replaced");
    wait();
    wait();
    a->ClearOrders();
    expectCount(0, "cleared");
    // An order ending by itself in the tic.
    ASSERT_NE(Give(*a, [](CUnitOrder& o) { o.SetTypeWait(0.05f); }), nullptr);
    h.RunTurns(1);
    expectCount(0, "after a turn");
}

// A user-interface thread that edits its player world's orders under the
// simulation lock, and only tries the server world's mutex while holding it,
// never deadlocks the turn thread through 50 turns.
TEST(MobileTicTest, SecondThreadEditingOrdersNeverDeadlocks) {
    CTurnHarness h;
    CUnit* a = h.AddUnit(L"Light Tank", 1, 100.0f, 100.0f);
    h.AddUnit(L"Rifle Infantry", 2, 300.0f, 300.0f);
    ASSERT_NE(MoveTo(*a, 300.0f, 100.0f), nullptr);
    std::unique_ptr<CWorldDesc> shown = h.ReplayForPlayer(1, h.GetTime());
    auto* mine = dynamic_cast<CUnit*>(shown->GetPoi(a->GetId()));
    ASSERT_NE(mine, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> edits{0};
    // Edits as an interface does, between frames: a loop with no pause would
    // take the lock back the moment it lets go and starve the turns.
    std::thread ui([&] {
        while (!done) {
            {
                std::lock_guard<qel::RecursiveMutex> lock(qel::GetSimulationLock());
                if (mine->GetOrderCount() > 2) mine->ClearOrders();
                auto* order = new CUnitOrder;
                order->AttachToWorld(shown.get());
                order->SetPoiMobile(mine->GetId());
                order->SetTypeWait(0.05f);
                mine->AddOrder(order);
                qel::RecursiveMutex& world = h.GetWorldMutex();
                if (world.try_lock()) {
                    (void)a->GetOrderCount();
                    world.unlock();
                }
                ++edits;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // On busy processors the editing thread may start late: the turns begin only
    // once it edits, so that the two overlap.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (edits.load() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    EXPECT_GT(edits.load(), 0);
    h.RunTurns(50);
    done = true;
    ui.join();
    EXPECT_EQ(h.GetTurn(), 51);
}
