// The object world: time and replay, viewer groups, start cities, server
// records and the checks on a player's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Random.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldTestKit.h"

using qel::test::TestEvent;
using qel::test::TestFactory;
using qel::test::TestFlat;
using qel::test::TestPoi;
using qel::test::TestWorld;

// The span leaves out its start and takes in its end: from 1.2 to 1.5, a stamp of 1.2 stays silent
// and 1.5 fires. A start at 1.0 is different, since an event stamped 1.0 does fire.
TEST(WorldTime, AdvanceTimeFiresEventsInTheSpan) {
    struct Case {
        float from;
        float stamp;
        bool fired;
    };
    const Case cases[] = {{1.0f, 1.0f, true}, {1.2f, 1.2f, false}, {1.2f, 1.5f, true}, {1.2f, 1.6f, false}};
    for (const Case& c : cases) {
        TestWorld t;
        auto event = std::make_unique<TestEvent>(c.stamp);
        // The world takes ownership of the event on the next line, so the plain pointer must be
        // taken before the move.
        TestEvent* raw = event.get();
        t.world->AddNationalEvent(std::move(event));
        t.world->AdvanceTime(true, c.from);
        t.world->AdvanceTime(false, 1.5f);
        EXPECT_EQ(raw->m_iFired == 1, c.fired) << c.from << " " << c.stamp;
        t.world->AdvanceTime(false, 1.5f);  // not later: nothing more
        EXPECT_LE(raw->m_iFired, 1);
    }
}

// This is neither truncation nor rounding to the nearest turn: 2.995 is close enough to count as
// turn 3, while 2.98 still belongs to turn 2.
TEST(WorldTime, SetCurrentTimeRoundsTheTurn) {
    TestWorld t;
    t.world->SetCurrentTime(2.995f);
    EXPECT_EQ(t.world->GetCurrentTurn(), 3);
    t.world->SetCurrentTime(2.98f);
    EXPECT_EQ(t.world->GetCurrentTurn(), 2);
}

// The limit is strict: 99 units apart share a group, exactly 100 do not.
TEST(WorldSight, ViewersWithinOneHundredUnitsShareAGroup) {
    TestWorld t;
    for (float gap : {99.0f, 100.0f}) {
        TestPoi a(enumPoiUnit, 1, 100.0f, 100.0f);
        TestPoi b(enumPoiUnit, 1, 100.0f + gap, 100.0f);
        const auto groups = CWorldDesc::GroupViewers(*t.world, {&a, &b});
        EXPECT_EQ(groups.size(), gap < 100.0f ? 1u : 2u) << gap;
        if (groups.size() == 1) {
            // The second viewer sets the radius: 99 from the centre, plus its view range of 10,
            // plus a margin of 50. The first alone would give 10 + 50 = 60.
            EXPECT_FLOAT_EQ(groups[0].m_fRadius, 99.0f + 10.0f + 50.0f);
        }
    }
}

// Groups made by the plain rule: each viewer joins the first group whose
// centre lies less than 100 units away.
std::vector<CPoiObjectViewerGroup> PlainGroups(const CWorldDesc& world, const std::vector<IWorldPoi*>& viewers) {
    std::vector<CPoiObjectViewerGroup> groups;
    for (IWorldPoi* viewer : viewers) {
        float px = 0.0f;
        float py = 0.0f;
        viewer->GetPosition(px, py);
        const float r = viewer->GetMaxViewRange();
        const CPoiObjectViewer member{viewer, px, py, viewer->GetSightReach(), viewer->GetOwner()};
        // The search runs in order of creation, so a viewer near two centres joins the older
        // group, even if the newer one is closer. A NaN distance compares false, which makes such
        // a viewer open a group of its own.
        auto near = std::find_if(groups.begin(), groups.end(), [&](const CPoiObjectViewerGroup& g) {
            return world.GetDistance(g.m_fX, g.m_fY, px, py) < 100.0f;
        });
        if (near == groups.end()) {
            // The centre stays where the first viewer stood; later members widen the radius but do
            // not move it. The outcome therefore depends on the order of the viewers.
            groups.push_back({px, py, r + 50.0f, {member}});
            continue;
        }
        // The radius never shrinks. With a first view range of 20 it starts at 70; a member 40
        // away with range 30 raises it to 40 + 30 + 50 = 120, and a nearer one then leaves it at
        // 120.
        near->m_fRadius = std::max(near->m_fRadius, world.GetDistance(near->m_fX, near->m_fY, px, py) + r + 50.0f);
        near->m_Members.push_back(member);
    }
    return groups;
}

// The groups are found through squares of the world; they must be the plain
// rule's, across the seams of a wrapping world, off the edges of a flat one
// and for viewers far off the map.
TEST(WorldSight, FilingGroupCentresBySquareMakesThePlainGroups) {
    for (const bool wrap : {false, true}) {
        TestWorld t(1000, wrap, wrap);
        // Seeding inside the loop gives the flat and the wrapping world the same viewers.
        qel::SRand(3);
        std::vector<std::unique_ptr<TestPoi>> made;
        std::vector<IWorldPoi*> viewers;
        for (int i = 0; i < 900; ++i) {
            // The remainder is 0 to 12999, so positions run from -150.0 to 1149.9, past both edges
            // of the 1000-unit world. The cast comes before the subtraction to keep it in signed
            // arithmetic.
            const float x = static_cast<float>(static_cast<int>(qel::Rand() % 13000) - 1500) / 10.0f;
            const float y = static_cast<float>(static_cast<int>(qel::Rand() % 13000) - 1500) / 10.0f;
            made.push_back(std::make_unique<TestPoi>(enumPoiUnit, 1 + i % 4, x, y));
            made.back()->m_fView = static_cast<float>(qel::Rand() % 120);
        }
        // Hand-placed hard cases replace five random viewers. Two stand far off the map but 50
        // units apart, a gap a float still holds at 3 million. One has no valid x. The last two
        // sit in opposite corners: far apart on the flat world, but 0.15 units apart along each
        // axis across the seams.
        made[10]->SetPosition(3.0e6f, 40.0f);
        made[11]->SetPosition(3.0e6f + 50.0f, 40.0f);
        made[12]->SetPosition(std::numeric_limits<float>::quiet_NaN(), 10.0f);
        made[13]->SetPosition(999.9f, 999.9f);
        made[14]->SetPosition(0.05f, 0.05f);
        for (const auto& poi : made) viewers.push_back(poi.get());
        const auto groups = CWorldDesc::GroupViewers(*t.world, viewers);
        const auto plain = PlainGroups(*t.world, viewers);
        // The loop below indexes both lists by the same number, so a difference in size has to end
        // the test here.
        ASSERT_EQ(groups.size(), plain.size()) << wrap;
        for (size_t g = 0; g < plain.size(); ++g) {
            // NaN does not equal itself, so where the plain centre has a NaN x, the groups are
            // matched by y alone.
            const bool sameCentre = (groups[g].m_fX == plain[g].m_fX || std::isnan(plain[g].m_fX)) &&
                                    groups[g].m_fY == plain[g].m_fY;
            ASSERT_TRUE(sameCentre) << wrap << " group " << g;
            // The floats are compared exactly, so a faster grouping must also do the same sums for
            // the same centre, not merely come close.
            ASSERT_EQ(groups[g].m_fRadius, plain[g].m_fRadius) << wrap << " group " << g;
            ASSERT_EQ(groups[g].m_Members.size(), plain[g].m_Members.size()) << wrap << " group " << g;
            // Members must match in order as well, which means they are filed in the order the
            // viewers were passed.
            for (size_t m = 0; m < plain[g].m_Members.size(); ++m)
                ASSERT_EQ(groups[g].m_Members[m].m_pPoi, plain[g].m_Members[m].m_pPoi) << wrap << " group " << g;
        }
        // Guards against a comparison that proves little because nearly all viewers fell into a
        // few groups.
        EXPECT_GT(plain.size(), 60u);
    }
}

// Assignment is all or nothing: with four players, three start cities leave every city unowned,
// while four give each city an owner.
TEST(StartCities, TooFewStartCitiesAssignNone) {
    for (int cities : {3, 4}) {
        TestWorld t;
        t.settings.m_iPlayerCount = 4;
        std::vector<TestPoi*> made;
        for (int i = 0; i < cities; ++i) {
            made.push_back(t.AddCity(10 + i, 10, 0));
            made.back()->m_bStart = true;
        }
        qel::SRand(7);
        t.world->AssignStartCities();
        int owned = 0;
        for (TestPoi* city : made) owned += city->GetOwner() != 0;
        EXPECT_EQ(owned, cities == 3 ? 0 : 4) << cities;
    }
}

// Asking for turn 25 grows the table to 25 + 10 = 35 entries. A turn below zero or above kMaxTurn
// gives null and leaves the size alone.
TEST(NationalBorders, GrowToTheTurnPlusTenAndRefuseBadTurns) {
    TestWorld t;
    ASSERT_NE(t.world->GetOrCreateNationalBordersOfTurn(25), nullptr);
    EXPECT_EQ(t.world->GetNationalBordersSize(), 35);
    EXPECT_EQ(t.world->GetNationalBordersOfTurn(25)->GetTurn(), 25);
    EXPECT_EQ(t.world->GetOrCreateNationalBordersOfTurn(CTurnBasedNationalBorders::kMaxTurn + 1), nullptr);
    EXPECT_EQ(t.world->GetOrCreateNationalBordersOfTurn(-1), nullptr);
    EXPECT_EQ(t.world->GetNationalBordersSize(), 35);
}

class PlayerRecords : public ::testing::Test {
protected:
    void SetUp() override { SetWorldFactory(&factory); }
    // The factory is registered through a plain pointer, and the fixture's members are destroyed
    // after TearDown, so the pointer is cleared while the factory still exists.
    void TearDown() override { SetWorldFactory(nullptr); }

    TestFactory factory;
    TestWorld t;
};

// The first record for an unknown id creates the object and later ones update it in place, so the
// pointer fetched once stays good. A record of another class is refused without touching the city:
// its count is 2, from the creation and the one update.
TEST_F(PlayerRecords, ServerRecordsCreateOrUpdateObjectsOfTheirClass) {
    TestFlat flat;
    flat.m_iId = 77;
    flat.m_iOwner = 3;
    EXPECT_TRUE(t.world->ApplyCityRecord(flat));
    auto* city = dynamic_cast<TestPoi*>(t.world->GetPoi(77));
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->GetOwner(), 3);
    EXPECT_FALSE(t.world->ApplyUnitRecord(flat));  // the id holds a city
    flat.m_iOwner = 4;
    EXPECT_TRUE(t.world->ApplyCityRecord(flat));
    EXPECT_EQ(city->m_iApplied, 2);
    EXPECT_EQ(t.world->GetAllObjects().size(), 1u);
}

TEST_F(PlayerRecords, OwnershipIdBlockAndMembersAreChecked) {
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiCity, 1, 40, 40), 5);
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, 1, 40, 40), 6);
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, 2, 40, 40), 7);
    struct Case {
        int player;
        EObjectClass cls;
        int id;
        std::vector<int> members;
        EPlayerRecordCheck expected;
    };
    // A player's new ids run from player * 10000000 + 1 to (player + 1) * 10000000, both included.
    // For player 1 that allows 10000001 and 20000000 and refuses 10000000 and 20000001. Only the
    // unit group rows may bring a new id, and their members must belong to the player. Player 11
    // is turned away as NotOwner although 110000001 would fit the same formula.
    const Case cases[] = {
        {1, EObjectClass::City, 5, {}, EPlayerRecordCheck::Allowed},
        {2, EObjectClass::City, 5, {}, EPlayerRecordCheck::NotOwner},
        {1, EObjectClass::Unit, 5, {}, EPlayerRecordCheck::WrongClass},
        {1, EObjectClass::City, 10000001, {}, EPlayerRecordCheck::NotOwner},  // no new cities
        {1, EObjectClass::UnitGroup, 10000001, {6}, EPlayerRecordCheck::Allowed},
        {1, EObjectClass::UnitGroup, 20000000, {6}, EPlayerRecordCheck::Allowed},
        {1, EObjectClass::UnitGroup, 20000001, {6}, EPlayerRecordCheck::IdOutsideBlock},
        {1, EObjectClass::UnitGroup, 10000000, {6}, EPlayerRecordCheck::IdOutsideBlock},
        {1, EObjectClass::UnitGroup, 10000002, {6, 7}, EPlayerRecordCheck::ForeignMember},
        {11, EObjectClass::UnitGroup, 110000001, {}, EPlayerRecordCheck::NotOwner},
    };
    for (const Case& c : cases) {
        TestFlat flat;
        flat.m_iId = c.id;
        flat.m_Members = c.members;
        EXPECT_EQ(t.world->CheckPlayerRecord(c.player, c.cls, flat), c.expected) << c.player << " " << c.id;
    }
}

TEST_F(PlayerRecords, NewGroupInAFarContainerDies) {
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, 1, 40, 40), 6);
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiCity, 1, 80, 80), 8);
    TestFlat flat;
    flat.m_iId = 10000005;
    flat.m_iOwner = 1;
    flat.m_Members = {6};
    flat.m_fX = 40;
    flat.m_fY = 40;
    ASSERT_TRUE(t.world->ApplyUnitGroupOrders(1, flat));
    EXPECT_FALSE(t.world->GetPoi(10000005)->IsRemoved());
    // Same unit and position, but now linked to the city at (80, 80) while the group stands at
    // (40, 40). The record is still accepted and the group can be looked up, but it is already
    // marked removed.
    flat.m_iId = 10000006;
    flat.m_iLinked = 8;
    ASSERT_TRUE(t.world->ApplyUnitGroupOrders(1, flat));
    EXPECT_TRUE(t.world->GetPoi(10000006)->IsRemoved());
    EXPECT_FALSE(t.world->ApplyUnitGroupOrders(2, flat));
}

TEST_F(PlayerRecords, NewOrdersAreBoundToTheirOwnExecutorOnly) {
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, 1, 40, 40), 6);
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, 2, 40, 40), 7);
    TestFlat flat;
    flat.m_iId = 10000009;
    // For an order record the linked id names the executor, the unit that is to carry the order
    // out.
    flat.m_iLinked = 6;
    ASSERT_TRUE(t.world->ApplyPlayerUnitOrderRecord(1, flat));
    auto* order = dynamic_cast<qel::test::TestOrder*>(t.world->GetObject(10000009));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetExecutorId(), 6);
    EXPECT_EQ(order->m_iApplied, 1);
    flat.m_iId = 10000010;
    flat.m_iLinked = 7;  // another player's unit
    EXPECT_FALSE(t.world->ApplyPlayerUnitOrderRecord(1, flat));
    EXPECT_EQ(t.world->GetObject(10000010), nullptr);
    // The existing order is his, so a later record for it is taken, unless
    // it hands the order to another player's unit.
    flat.m_iId = 10000009;
    EXPECT_FALSE(t.world->ApplyPlayerUnitOrderRecord(1, flat));
    flat.m_iLinked = 6;
    EXPECT_TRUE(t.world->ApplyPlayerUnitOrderRecord(1, flat));
    EXPECT_FALSE(t.world->ApplyPlayerUnitOrderRecord(2, flat));
    // Creation and the one accepted update make 2; the refused records were not applied.
    EXPECT_EQ(order->m_iApplied, 2);
}

TEST(OrdersTargeting, OrdersFollowWhatHappensToTheirTarget) {
    TestWorld t;
    auto unit = std::make_unique<TestPoi>(enumPoiUnit, 1, 40, 40);
    auto target = std::make_unique<TestPoi>(enumPoiCity, 2, 80, 80);
    TestPoi* u = unit.get();
    TestPoi* city = target.get();
    const int unitId = t.world->AttachObject(std::move(unit), 0);
    const int cityId = t.world->AttachObject(std::move(target), 0);
    qel::test::TestOrder order;
    order.m_iTarget = cityId;
    order.m_iExecutor = unitId;
    order.m_iType = 4;
    // The unit holds a plain pointer to an order on the stack. The order is destroyed before the
    // world, so the list is emptied at the end of the test.
    u->m_Orders = {&order};

    t.world->UpdateOrdersTargeting(cityId);  // player 1 does not see the city: nothing
    EXPECT_EQ(order.m_iType, 4);
    city->m_iSeenBy = 1;
    city->SetOwner(1);  // captured by the executor's owner: the unit now enters it
    t.world->UpdateOrdersTargeting(cityId);
    EXPECT_EQ(order.m_iType, enumType_Enter);
    EXPECT_EQ(order.m_iRecomputed, 1);
    city->SetRemoved(true);
    t.world->UpdateOrdersTargeting(cityId);
    EXPECT_TRUE(order.m_bTargetGone);
    u->m_Orders.clear();
}

// A removed order can no longer be found by its id, unlike a unit group that dies on arrival,
// which is still found but flagged.
TEST_F(PlayerRecords, RemovedOrdersLeaveTheTable) {
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, 1, 40, 40), 6);
    TestFlat flat;
    flat.m_iId = 10000011;
    flat.m_iLinked = 6;
    ASSERT_TRUE(t.world->ApplyPlayerUnitOrderRecord(1, flat));
    t.world->RemoveObject(10000011);
    EXPECT_EQ(t.world->GetObject(10000011), nullptr);
}
