// The orders the overlay pass collects for a frame: a selected mobile's own
// orders, and the chains of the carriers its boardings and drop-offs depend
// on, each once even when chains point back at each other.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mapview/ViewBuilder.h"
#include "objects/ObjectsTestKit.h"
#include "objects/PoiPD.h"
#include "world/WorldTestKit.h"

namespace {

using qel::objtest::ObjectWorld;
using qel::objtest::TestObject;
using qel::test::TestOrder;

// A mobile with a plain list of orders.
class COrderedMobile : public TestObject {
public:
    COrderedMobile(int owner, float x, float y) : TestObject(enumPoiUnit, owner, x, y) {}
    // Appends to the caller's list without emptying it; the pointers stay owned by m_Orders.
    void CollectOrders(std::vector<IWorldOrder*>& orders) const override {
        for (const auto& order : m_Orders) orders.push_back(order.get());
    }
    // The returned pointer stays valid while more orders are added, since each order has its own
    // allocation and only the unique_ptrs move when the vector grows.
    TestOrder* Add(int type, int target) {
        m_Orders.push_back(std::make_unique<TestOrder>());
        m_Orders.back()->m_iType = type;
        m_Orders.back()->m_iTarget = target;
        return m_Orders.back().get();
    }
    std::vector<std::unique_ptr<TestOrder>> m_Orders;
};

struct OrdersToDrawTest : ::testing::Test {
    OrdersToDrawTest() : builder(w.world.get(), nullptr, 0, 0, 0, 0, nullptr, nullptr) {}
    // Attaches a meeting point to the world and names its carrier by object id. The reference kept
    // in points goes through the world's object table, and the returned pointer is valid while
    // that reference is held.
    CPoiPD* AddPoint(int transport) {
        const int id = w.world->AttachObject(std::make_unique<CPoiPD>(), 0);
        points.push_back(std::make_unique<CResourceOPtr<CPoiPD>>(&w.world->GetObjectTable(), id));
        CPoiPD* raw = points.back()->Get();
        raw->SetTransport(transport);
        return raw;
    }
    ObjectWorld w;
    // Must follow w, whose world its constructor takes. The null tiles and maps are enough here,
    // as the tests only collect orders and draw nothing.
    CViewBuilder builder;
    std::vector<std::unique_ptr<CResourceOPtr<CPoiPD>>> points;  // held as orders hold them; let go first
};

TEST_F(OrdersToDrawTest, OwnOrdersTakeTheBitsAndTheFirstCanBeSkipped) {
    auto* unit = w.Add<COrderedMobile>(1, 10.0f, 10.0f);
    TestOrder* a = unit->Add(1, 0);
    TestOrder* b = unit->Add(1, 0);
    // With true, the unit's first order is left out: it reads -1, not listed, while the second
    // reads 0, listed without bits.
    builder.AddOrdersToDraw(*unit, 0, true);
    EXPECT_EQ(builder.GetOrderDrawFlags(*a), -1);
    EXPECT_EQ(builder.GetOrderDrawFlags(*b), 0);
    // The second call lists the first order and adds bit 1 to the one already there, so b goes
    // from 0 to 1 and the count is 2, not 3.
    builder.AddOrdersToDraw(*unit, 1, false);
    EXPECT_EQ(builder.GetOrderDrawFlags(*a), 1);
    EXPECT_EQ(builder.GetOrderDrawFlags(*b), 1);
    EXPECT_EQ(builder.GetOrdersToDrawCount(), 2) << "each order listed once";
}

TEST_F(OrdersToDrawTest, BoardingAMeetingPointDrawsTheCarriersChainOnceEvenInACycle) {
    auto* ship = w.Add<COrderedMobile>(1, 100.0f, 100.0f);
    auto* tank = w.Add<COrderedMobile>(1, 10.0f, 10.0f);
    CPoiPD* pickUp = AddPoint(ship->GetId());
    CPoiPD* dropOff = AddPoint(tank->GetId());
    TestOrder* board = tank->Add(enumType_Enter, pickUp->GetId());
    TestOrder* shipMove = ship->Add(1, 0);
    // The ship in turn waits at a point the tank carries: a cycle.
    TestOrder* shipEnter = ship->Add(enumType_Enter, dropOff->GetId());

    // The tank's boarding leads through pickUp to the ship, whose orders get bit 2. The ship's own
    // boarding leads through dropOff back to the tank, so board gets 2 on top of the 1 passed in,
    // making 3. The walk must end there.
    builder.AddOrdersToDraw(*tank, 1, false);
    EXPECT_EQ(builder.GetOrderDrawFlags(*board), 3) << "selected, and the ship's chain depends on it";
    // Masked, so the test settles only the dependency bit and leaves bit 1 open.
    EXPECT_EQ(builder.GetOrderDrawFlags(*shipMove) & 2, 2);
    EXPECT_EQ(builder.GetOrderDrawFlags(*shipEnter) & 2, 2);
    EXPECT_EQ(builder.GetOrdersToDrawCount(), 3);

    // Clearing brings back -1, not 0, so a cleared order can be told from one listed without bits.
    builder.ClearOrdersToDraw();
    EXPECT_EQ(builder.GetOrderDrawFlags(*board), -1);
    EXPECT_EQ(builder.GetOrdersToDrawCount(), 0);
}

TEST_F(OrdersToDrawTest, DroppingOffMarksTheCarriersLegBetweenTheTwoPoints) {
    auto* ship = w.Add<COrderedMobile>(1, 100.0f, 100.0f);
    auto* tank = w.Add<COrderedMobile>(1, 10.0f, 10.0f);
    CPoiPD* pickUp = AddPoint(ship->GetId());
    CPoiPD* dropOff = AddPoint(ship->GetId());
    TestOrder* before = ship->Add(1, 0);
    // The ship's orders at the two points are found by their target ids; they bound the leg the
    // tank is aboard.
    TestOrder* atPickUp = ship->Add(1, pickUp->GetId());
    TestOrder* sail = ship->Add(1, 0);
    TestOrder* atDropOff = ship->Add(1, dropOff->GetId());
    TestOrder* after = ship->Add(1, 0);
    tank->Add(enumType_Enter, pickUp->GetId());
    tank->Add(3, dropOff->GetId());

    // The call passes no bits, so the 1 in these flags comes from the leg itself. The ship's whole
    // chain gets 2, and from pick-up to drop-off, both ends included, 2 + 1 = 3; the orders before
    // and after stay at 2.
    builder.AddOrdersToDraw(*tank, 0, false);
    EXPECT_EQ(builder.GetOrderDrawFlags(*before), 2);
    EXPECT_EQ(builder.GetOrderDrawFlags(*atPickUp), 3);
    EXPECT_EQ(builder.GetOrderDrawFlags(*sail), 3);
    EXPECT_EQ(builder.GetOrderDrawFlags(*atDropOff), 3);
    EXPECT_EQ(builder.GetOrderDrawFlags(*after), 2);
}

}  // namespace
