// Meeting points, reinforcement points and scheduled reinforcements.
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "objects/OrdersTestKit.h"

using namespace qel::ordertest;

// Checks when a CPoiPD meeting point exists, which units its lists accept, and how it hands units
// over on release. Its data is saved in two ways, as a section of its own and through a flat
// record that is then applied to another point. The last tests do the same round trips for
// CReinforcementsPoint and CReinforcementUnit. Points hold ids and look them up in the world, so
// each test adds its units to its own TestMap before naming them.
TEST(PoiPD, ExistsOnlyInItsTimeWindow) {
    TestMap map;
    auto* point = map.AddPoint();
    point->SetTimes(3.0f, 0.0f);
    struct Case {
        float now;
        bool removed;
    };
    // The start time itself is inside the window: removed at 2.9, present at 3.0. An end time of 0
    // means no end, so the point is still there at 50.
    for (const Case c : {Case{2.9f, true}, Case{3.0f, false}, Case{50.0f, false}}) {
        map.world->SetCurrentTime(c.now);
        EXPECT_EQ(point->IsRemoved(), c.removed) << c.now;
    }
    point->SetTimes(3.0f, 4.0f);
    map.world->SetCurrentTime(4.5f);
    EXPECT_TRUE(point->IsRemoved());
}

TEST(PoiPD, ListsTakeOnlyMobilesAndForgetThemWhenTheyGo) {
    TestMap map;
    auto* transport = map.Add(std::make_unique<TestMobile>(1));
    auto* soldier = map.Add(std::make_unique<TestMobile>(1));
    auto* city = map.Add(std::make_unique<TestObject>(enumPoiCity, 1));
    auto* point = map.AddPoint();
    point->SetTransport(transport->GetId());
    // Neither id may enter the list: the city is on the map but is not a mobile, and no object was
    // added under 9999.
    point->AddBoarding(city->GetId());
    point->AddBoarding(9999);
    EXPECT_TRUE(point->GetBoardingIds().empty());
    point->AddBoarding(soldier->GetId());
    point->AddDropOff(soldier->GetId());
    // The point was given no owner of its own; it takes the transport's, which is why the owner
    // falls back to 0 below once the transport has left the world.
    EXPECT_EQ(point->GetOwner(), 1);
    EXPECT_EQ(point->GetPickRadius(), 7.0f);
    // Only the boarding list is touched. The soldier is in both lists and must stay in the
    // drop-off one.
    point->RemoveBoarding(*soldier);
    EXPECT_TRUE(point->GetBoardingIds().empty());
    EXPECT_EQ(point->GetDropOffIds().size(), 1u);
    map.world->RemoveObject(transport->GetId());
    EXPECT_EQ(point->GetTransport(), nullptr);
    EXPECT_EQ(point->GetOwner(), 0);
}

TEST(PoiPD, SectionAndRecordRoundTrip) {
    TestMap map;
    auto* a = map.Add(std::make_unique<TestMobile>(1));
    auto* b = map.Add(std::make_unique<TestMobile>(1));
    auto* point = map.AddPoint();
    point->SetTransport(a->GetId());
    point->SetPosition(30.0f, 40.0f);
    point->SetTimes(1.0f, 5.0f);
    point->AddBoarding(b->GetId());
    point->AddDropOff(a->GetId());
    point->AddDropOff(b->GetId());

    CByteStream s;
    point->Serialize(s);
    // No version after the tag: the transport id follows at once.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetData())), "XR");
    // The tag is two letters and a closing zero, so the next field begins at byte 3.
    s.SetPosition(3);
    EXPECT_EQ(s.GetInt32(), a->GetId());
    s.SetPosition(0);
    CPoiPD back;
    back.SetWorld(map.world.get());
    back.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(back.GetTransportId(), a->GetId());
    EXPECT_EQ(back.GetEndTime(), 5.0f);
    EXPECT_EQ(back.GetBoardingIds(), std::vector<int>{b->GetId()});
    EXPECT_EQ(back.GetDropOffIds(), (std::vector<int>{a->GetId(), b->GetId()}));
    EXPECT_EQ(back.GetMapPosition().x, 30.0f);

    CPoiPD_Flat flat;
    point->FillFlat(flat);
    CByteStream r;
    flat.Serialize(r);
    r.SetPosition(0);
    CPoiPD_Flat flatBack;
    flatBack.Deserialize(r);
    ASSERT_FALSE(r.HasOverrun());
    EXPECT_EQ(r.GetRemaining(), 0);
    // The record goes onto a new point in the same world, where the saved ids still name the same
    // units.
    auto* applied = map.AddPoint();
    applied->ApplyFlat(flatBack);
    EXPECT_EQ(applied->GetTransportId(), a->GetId());
    EXPECT_EQ(applied->GetStartTime(), 1.0f);
    EXPECT_EQ(applied->GetDropOffIds().size(), 2u);
    EXPECT_EQ(applied->GetMapPosition().y, 40.0f);

    // A count beyond the bytes left fails the record.
    CByteStream bad;
    CPoiPD_Flat big;
    big.m_lstBoarding = {1};
    big.Serialize(bad);
    // The last eight bytes hold one list entry and one list count, so the ninth from the end is
    // the top byte of a count. Setting it to 0x40 raises that count above a billion, far more than
    // the record can hold.
    bad.GetData()[bad.GetLength() - 8 - 1] = 0x40;
    bad.SetPosition(0);
    CPoiPD_Flat badBack;
    badBack.Deserialize(bad);
    EXPECT_TRUE(bad.HasOverrun());
}

TEST(PoiPD, ReleasingDropOffsEndsTheirExitOrdersAndPutsThemAshore) {
    TestMap map;
    auto* ship = map.Add(std::make_unique<TestMobile>(1, 100.0f, 100.0f));
    auto* soldier = map.Add(std::make_unique<TestMobile>(1, 100.0f, 100.0f));
    soldier->SetContainer(ship->GetId(), true);
    ASSERT_TRUE(soldier->IsInside(*ship));
    CUnitOrder shipOrder;
    shipOrder.AttachToWorld(map.world.get());
    shipOrder.SetPoiMobile(ship->GetId());
    shipOrder.SetTypeMoveTo(100.0f, 100.0f);
    CPoiPD* point = shipOrder.CreatePoiPD(0);
    ASSERT_NE(point, nullptr);
    EXPECT_FALSE(point->IsAtSea());
    auto exit = std::make_unique<CUnitOrder>();
    exit->AttachToWorld(map.world.get());
    exit->SetPoiMobile(soldier->GetId());
    // No AddDropOff call is made here: the exit order naming the point is what ties the soldier to
    // it.
    exit->SetTypeExit(point->GetId());
    // The list gets a plain pointer while the local unique_ptr still owns the order, so the order
    // outlives its removal from the list.
    soldier->m_Orders.push_back(exit.get());
    point->ReleaseDropOffs();
    EXPECT_TRUE(soldier->m_Orders.empty());
    EXPECT_FALSE(soldier->IsInside(*ship));
    const CLocation landing = point->GetLandingPoint();
    EXPECT_EQ(soldier->GetMapPosition().x, landing.m_fX);
}

TEST(ReinforcementsPoint, SectionKeepsTheNumberAndLabel) {
    CReinforcementsPoint point;
    point.m_iNumber = 12;
    point.SetPosition(5.0f, 6.0f);
    EXPECT_EQ(point.GetLabelText(), CString(L"12"));
    CByteStream s;
    point.Serialize(s);
    s.SetPosition(0);
    CReinforcementsPoint back;
    back.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(back.m_iNumber, 12);
    EXPECT_EQ(back.GetMapPosition().y, 6.0f);
    EXPECT_EQ(back.GetKind(), enumPoiPlain);
}

TEST(ReinforcementUnit, RecordRoundTripsAndRefusesBadData) {
    CReinforcementUnit unit;
    unit.m_iLocationId = 4;
    unit.m_iPlayer = 2;
    unit.m_strUnitName = L"First Guard";
    unit.m_strUnitType = L"Infantry";
    unit.m_iArrivalTurn = 9;
    CByteStream s;
    unit.Write(s);
    s.SetPosition(0);
    CReinforcementUnit back;
    ASSERT_TRUE(back.Read(s));
    EXPECT_EQ(back.m_strUnitName, CString(L"First Guard"));
    EXPECT_EQ(back.m_strUnitType, CString(L"Infantry"));
    EXPECT_EQ(back.m_iArrivalTurn, 9);

    // Tries both ends: a record with just its first byte, and one that lacks only its last.
    for (int cut : {1, s.GetLength() - 1}) {
        CByteStream shortened = s;
        shortened.SetLength(cut);
        shortened.SetPosition(0);
        CReinforcementUnit partial;
        EXPECT_FALSE(partial.Read(shortened)) << cut;
    }
    CByteStream wrong;
    wrong.WriteByte(2);
    wrong.SetPosition(0);
    EXPECT_FALSE(CReinforcementUnit().Read(wrong));
}
