/*
 * Checks units from their stored bytes up to what combat and repair read of them. Save sections
 * and network records are written by hand or by the objects, read back and compared, with old
 * versions expected to fall back on defaults. The order tests then follow ownership and clearing
 * of a unit's order list, and the ability tests compare results with values worked out from the
 * rule templates. The last group runs against a player proxy that holds the iron store, and there
 * repair depends on the order of calls and on rising times.
 */
#include <gtest/gtest.h>

#include <memory>

#include "../world/FakeWorldServices.h"
#include "UnitsTestKit.h"
#include "core/ByteMap.h"
#include "core/ObjectReader.h"
#include "objects/GameEventsUnit.h"
#include "objects/ObjectClasses.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"
#include "rules/AttackVs.h"
#include "rules/UnitTemplateAIData.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldServices.h"

namespace {

using namespace qel::unittest;
using qel::objtest::ObjectWorld;

using qel::objtest::RepairYard;

// The owner's store on the server comes from his proxy.
class ProxyServices : public qel::test::FakeWorldServices {
public:
    // Only player 1 has a proxy; asking for another player gives null. The pointer is borrowed
    // from the fixture, which owns the proxy.
    CWorldDescPlayerProxy* GetPlayerProxy(int player) override { return player == 1 ? m_pProxy : nullptr; }
    CWorldDescPlayerProxy* m_pProxy = nullptr;
};

std::vector<int> Ids(const CIntList& list) { return std::vector<int>(list.begin(), list.end()); }

// Save form

// A "Y2" section of an old version by hand, then the object's own section.
CByteStream OldMobileSection(int version, const CUnit& unit) {
    CByteStream s;
    s.WriteTag("Y2");
    s.WriteInt32(version);
    for (int i = 0; i < 7; ++i) s.WriteFloat(2.0f);  // tic start, movement record
    if (version >= 3) s.WriteFloat(7.5f);
    s.WriteBool(true);  // repeat orders
    // Up to version 4 there is one more bool here, and version 4 alone adds an int and a second
    // bool. The test does not compare them, but a reader that takes the wrong number of bytes
    // would get field order 9 and what follows it wrong.
    if (version <= 4) {
        s.WriteBool(true);
        if (version == 4) {
            s.WriteInt32(99);
            s.WriteBool(true);
        }
    }
    // Up to version 5 the custom text that follows is narrow, with the accented letter as the
    // single byte e9; from version 6 it is Unicode. Both have to read back as the same text.
    s.WriteInt32(9);  // field order
    if (version <= 5)
        s.WriteAnsiString(CString("Caf\xe9"));
    else
        s.WriteUnicodeString(L"Caf\u00e9");
    s.WriteBool(true);   // entrenched
    s.WriteBool(false);  // building airfield
    s.WriteFloat(0.0f);
    if (version >= 2) s.WriteInt32(44);
    s.WriteInt32(0);  // no orders
    // The qualified call writes the CPoiObject section alone. A virtual call would start again
    // with the unit's own section.
    unit.CPoiObject::Serialize(s);
    s.SetPosition(0);
    return s;
}

TEST_F(UnitsTest, OldMobileSectionsReadTheirFieldsAndKeepDefaultsForTheRest) {
    struct Case {
        int version;
        float lastOrderTime;
        int lastBase;
    };
    // Version 1 has neither a last order time nor a last base, so the defaults 1 and 0 are
    // expected. The seven leading floats are all 2, so a time taken from one of them by mistake
    // would differ from 1. Version 5 checks the missing extra fields and version 6 the Unicode
    // text.
    for (const Case& c : {Case{1, 1.0f, 0}, Case{4, 7.5f, 44}, Case{5, 7.5f, 44}, Case{6, 7.5f, 44}}) {
        CUnit source;
        source.SetOwner(3);
        CByteStream s = OldMobileSection(c.version, source);
        CUnit unit;
        unit.CPoiMobile::Deserialize(s);
        ASSERT_FALSE(s.HasOverrun()) << c.version;
        EXPECT_EQ(s.GetRemaining(), 0) << c.version;
        EXPECT_FLOAT_EQ(unit.GetLastOrderTime(), c.lastOrderTime) << c.version;
        EXPECT_EQ(unit.GetLastBase(), c.lastBase) << c.version;
        EXPECT_EQ(unit.GetFieldOrder(), 9) << c.version;
        EXPECT_EQ(unit.GetCustomFieldOrder(), CString(L"Caf\u00e9")) << c.version;
        EXPECT_TRUE(unit.IsEntrenched()) << c.version;
        EXPECT_EQ(unit.GetOwner(), 3) << c.version;
    }
}

TEST_F(UnitsTest, UnitSaveRoundTripsAndOldVersionsKeepWhatTheyLack) {
    ObjectWorld w;
    CUnit* unit = AddUnit(w, "Rifle10", 2);
    unit->SetName(L"Alpha");
    unit->SetExperience(3.5f);
    unit->AddDistanceFlown(12.0f);
    unit->m_bArmed = false;
    unit->m_fCargoValue = 8.0f;
    unit->m_nCargoSource = 77;
    unit->SetUpgradeProgress(0.25f);
    unit->SetFieldOrder(10, L"List");
    unit->SetMotion(2.0f, 10.0f, 20.0f, 1.0f, -1.0f);
    CByteStream s;
    unit->Serialize(s);
    s.SetPosition(0);
    EXPECT_EQ(s.PeekStringA(), "Y4");
    CUnit copy;
    copy.SetWorld(w.world.get());
    copy.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(copy.GetName(), CString(L"Alpha"));
    EXPECT_EQ(copy.GetTemplateName(), CString(L"Rifle10"));
    EXPECT_FLOAT_EQ(copy.GetExperience(), 3.5f);
    EXPECT_FLOAT_EQ(copy.GetDistanceFlown(), 12.0f);
    EXPECT_FALSE(copy.IsArmed());
    EXPECT_EQ(copy.m_nCargoSource, 77);
    EXPECT_FLOAT_EQ(copy.GetUpgradeProgress(), 0.25f);
    EXPECT_EQ(copy.GetCustomFieldOrder(), CString(L"List"));
    EXPECT_EQ(copy.GetHitPoints(), 10);

    // Older versions: written by hand, each field only from its version.
    struct Case {
        int version;
        float experience;
        bool armed;
        float upgrade;
    };
    // Version 0 lacks the armed flag and loads as armed, while the later ones read the false
    // written below. Version 2 adds the upgrade progress, 3 only the Unicode strings, and 4 the
    // experience. Experience 0 for the older ones is the default, not the 3.5 of the unit above.
    for (const Case& c : {Case{0, 0.0f, true, 0.0f}, Case{1, 0.0f, false, 0.0f}, Case{2, 0.0f, false, 0.5f},
                          Case{3, 0.0f, false, 0.5f}, Case{4, 6.0f, false, 0.5f}}) {
        CByteStream old;
        old.WriteTag("Y4");
        old.WriteByte(static_cast<uint8_t>(c.version));
        const bool narrow = c.version <= 2;
        narrow ? old.WriteAnsiString(L"Bravo") : old.WriteUnicodeString(L"Bravo");
        if (c.version >= 4) old.WriteFloat(6.0f);
        old.WriteFloat(1.0f);
        if (c.version >= 1) old.WriteBool(false);
        old.WriteFloat(2.0f);
        old.WriteInt32(5);
        narrow ? old.WriteAnsiString(L"Tank") : old.WriteUnicodeString(L"Tank");
        if (c.version >= 2) old.WriteFloat(0.5f);
        unit->CPoiMobile::Serialize(old);
        old.SetPosition(0);
        CUnit read;
        read.SetWorld(w.world.get());
        read.Deserialize(old);
        ASSERT_FALSE(old.HasOverrun()) << c.version;
        EXPECT_EQ(old.GetRemaining(), 0) << c.version;
        EXPECT_EQ(read.GetName(), CString(L"Bravo")) << c.version;
        EXPECT_EQ(read.GetTemplateName(), CString(L"Tank")) << c.version;
        EXPECT_FLOAT_EQ(read.GetExperience(), c.experience) << c.version;
        EXPECT_EQ(read.IsArmed(), c.armed) << c.version;
        EXPECT_FLOAT_EQ(read.GetUpgradeProgress(), c.upgrade) << c.version;
    }
}

TEST_F(UnitsTest, ALoadNamingATemplateTheRulesLackFails) {
    ObjectWorld w;
    CUnit* unit = AddUnit(w, "Tank");
    CByteStream s;
    unit->Serialize(s);
    // The unit was created and saved while the template was still known; only the load meets rules
    // without it.
    m_Services.m_pSet = nullptr;  // the rules no longer know "Tank"
    s.SetPosition(0);
    EObjectRead status{};
    RegisterObjectClasses();
    EXPECT_EQ(s.ReadObjectByTag(w.world.get(), &status), nullptr);
}

TEST_F(UnitsTest, CountsBeyondTheBytesLeftFailTheRead) {
    CByteStream s;
    s.WriteInt32(2);
    // A million ids would need four million bytes, and four are left. The count has to be checked
    // before the list is filled, so the list stays empty.
    s.WriteInt32(1000000);  // orders the record cannot hold
    s.WriteInt32(1);
    s.SetPosition(0);
    CPoiMobile_ServerToPlayerFlat flat;
    flat.Deserialize(s);
    EXPECT_TRUE(s.HasOverrun());
    EXPECT_TRUE(flat.m_lstOrderIds.empty());
}

// Network records

TEST_F(UnitsTest, ForeignUnitRecordHidesDistanceCargoAndUpgradeButNotExperience) {
    ObjectWorld server;
    CUnit* unit = AddUnit(server, "Fighter", 2);
    unit->SetExperience(4.0f);
    unit->AddDistanceFlown(30.0f);
    unit->m_fCargoValue = 9.0f;
    unit->SetUpgradeProgress(0.5f);
    for (int mode : {enumDetailOwnTurn, enumDetailForeign}) {
        CUnit_ServerToPlayerFlat flat;
        unit->FillServerToPlayerFlat(flat, mode == enumDetailForeign ? 1 : 2, mode);
        CByteStream s;
        // The record goes through the stream first, so the test sees what would really be sent and
        // not merely what was filled in.
        flat.Serialize(s);
        s.SetPosition(0);
        CUnit_ServerToPlayerFlat read;
        read.Deserialize(s);
        ASSERT_FALSE(s.HasOverrun());
        ObjectWorld player(false, 1);
        CUnit copy;
        copy.SetWorld(player.world.get());
        ASSERT_TRUE(copy.ApplyRecord(read));
        const bool foreign = mode == enumDetailForeign;
        EXPECT_FLOAT_EQ(copy.GetExperience(), 4.0f) << mode;
        EXPECT_FLOAT_EQ(copy.GetDistanceFlown(), foreign ? 0.0f : 30.0f) << mode;
        EXPECT_FLOAT_EQ(copy.m_fCargoValue, foreign ? 0.0f : 9.0f) << mode;
        EXPECT_FLOAT_EQ(copy.GetUpgradeProgress(), foreign ? 0.0f : 0.5f) << mode;
        EXPECT_EQ(copy.GetTemplateName(), CString(L"Fighter")) << mode;
    }
}

TEST_F(UnitsTest, ARecordNamingAnUnknownTemplateMakesNoUnit) {
    CUnit_ServerToPlayerFlat flat;
    flat.m_strTemplateName = L"Zeppelin";
    flat.m_nDetail = enumDetailForeign;
    CUnit unit;
    // The name is not in the rule set. The return value is what tells the caller that the unit
    // cannot be used, since it is left without a template.
    EXPECT_FALSE(unit.ApplyRecord(flat));
    EXPECT_EQ(unit.GetTemplate(), nullptr);
}

TEST_F(UnitsTest, MobileRecordModesDecideWhatHappensToTheOrders) {
    ObjectWorld w(false, 1);
    CUnit* unit = AddUnit(w, "Tank", 1);
    for (int id : {501, 502}) unit->AppendOrderId(id);
    unit->SetRepeatOrders(true);
    unit->SetLastOrderTime(4.0f);

    // This record carries an empty order list, and yet 501 and 502 stay: in this mode the list is
    // not applied.
    CPoiMobile_ServerToPlayerFlat own;  // mode 2: orders and times stay
    own.m_nDetail = enumDetailOwnOther;
    own.m_iId = unit->GetId();
    unit->ReadFlat(own);
    EXPECT_EQ(Ids(unit->GetOrderIds()), (std::vector<int>{501, 502}));
    EXPECT_TRUE(unit->GetRepeatOrders());

    // 502 stands in both lists, 501 only in the old and 503 only in the new one. The result is the
    // record's 502 and 503, without a doubled 502.
    CPoiMobile_ServerToPlayerFlat turn;  // mode 1: overlapping ids end as the record's list
    turn.m_nDetail = enumDetailOwnTurn;
    turn.m_iId = unit->GetId();
    turn.m_lstOrderIds.assign({502, 503});
    turn.m_fLastOrderTime = 6.0f;
    unit->ReadFlat(turn);
    EXPECT_EQ(Ids(unit->GetOrderIds()), (std::vector<int>{502, 503}));
    EXPECT_FLOAT_EQ(unit->GetLastOrderTime(), 6.0f);

    CPoiMobile_ServerToPlayerFlat foreign;  // mode 3: a foreign mobile keeps nothing
    foreign.m_nDetail = enumDetailForeign;
    foreign.m_iId = unit->GetId();
    CByteStream s;
    foreign.Serialize(s);
    s.SetPosition(0);
    CPoiMobile_ServerToPlayerFlat read;
    read.Deserialize(s);
    read.m_nDetail = enumDetailForeign;
    unit->ReadFlat(read);
    EXPECT_TRUE(unit->GetOrderIds().empty());
    EXPECT_FALSE(unit->GetRepeatOrders());
    EXPECT_FLOAT_EQ(unit->GetLastOrderTime(), 0.0f);
}

TEST_F(UnitsTest, AnOrderNamedAgainInARecordSurvivesTheExchange) {
    ObjectWorld w(false, 1);
    CUnit* unit = AddUnit(w, "Tank", 1);
    auto* order = new CUnitOrder;
    order->AttachToWorld(w.world.get());
    order->SetPoiMobile(unit->GetId());
    order->SetTypeSentry(3, false);
    unit->AppendOrder(order);
    const int id = order->GetId();
    CPoiMobile_ServerToPlayerFlat turn;
    turn.m_nDetail = enumDetailOwnTurn;
    // The same id is in the old list and in the new one. If the exchange let go of the old orders
    // before taking up the new, this order would be deleted in between, so both the pointer and
    // the world's entry are checked.
    turn.m_lstOrderIds.assign({id});
    unit->ReadFlat(turn);
    EXPECT_EQ(unit->GetCurrentUnitOrder(), order);
    EXPECT_EQ(w.world->GetObject(id), order);
}

TEST_F(UnitsTest, PlayerRecordCarriesTheNameAndOnlyThisMobilesOrders) {
    ObjectWorld player(false, 1);
    CUnit* mine = AddUnit(player, "Tank", 1);
    mine->SetName(L"Renamed");
    mine->SetFieldOrder(3, L"");
    mine->AppendOrderId(900);
    EObjectClass listClass = EObjectClass::Other;
    auto flat = mine->MakePlayerToServerFlat(1, listClass);
    ASSERT_TRUE(flat);
    EXPECT_EQ(listClass, EObjectClass::Unit);
    EXPECT_EQ(mine->MakePlayerToServerFlat(2, listClass), nullptr);
    CByteStream s;
    flat->Serialize(s);
    s.SetPosition(0);
    EXPECT_EQ(s.PeekStringA(), "X7");
    CUnit_PlayerToServerFlat read;
    read.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());

    ObjectWorld server;
    CUnit* target = AddUnit(server, "Tank", 1);
    CUnit* other = AddUnit(server, "Tank", 2);
    auto* foreignOrder = new CUnitOrder;
    foreignOrder->AttachToWorld(server.world.get());
    foreignOrder->SetPoiMobile(other->GetId());
    other->AppendOrder(foreignOrder);
    // The two worlds hold separate objects, so the record has to be pointed at the id of the
    // server's unit.
    read.m_iId = target->GetId();
    read.m_lstOrderIds.push_back(foreignOrder->GetId());  // another player's order
    ASSERT_TRUE(server.world->ApplyUnitOrders(1, read));
    EXPECT_EQ(target->GetName(), CString(L"Renamed"));
    EXPECT_EQ(target->GetFieldOrder(), 3);
    // 900 was never created on the server and is kept, while the order that belongs to player 2's
    // unit is dropped from the list.
    EXPECT_EQ(Ids(target->GetOrderIds()), (std::vector<int>{900}));
    EXPECT_FALSE(server.world->ApplyUnitOrders(2, read));  // not his unit
}

// Orders

TEST_F(UnitsTest, AddOrderDropsAnIndefiniteSentryButNotATimedOne) {
    ObjectWorld w;
    CUnit* unit = AddUnit(w, "Tank");
    // Each call makes a new order that nothing owns yet; AddOrder or AttachObject has to take it
    // over.
    auto sentry = [&](int turns) {
        auto* order = new CUnitOrder;
        order->AttachToWorld(w.world.get());
        order->SetPoiMobile(unit->GetId());
        order->SetTypeSentry(turns, false);
        return order;
    };
    unit->AddOrder(sentry(CUnitOrder::kSentryIndefinitely));
    EXPECT_TRUE(unit->IsSentryIndefinitely());
    CUnitOrder* timed = sentry(4);
    // An indefinite sentry would never end and would block what comes after it, so adding an order
    // replaces it and the count stays 1. The timed sentry ends by itself, so the next order is
    // queued behind it and the count becomes 2.
    unit->AddOrder(timed);
    EXPECT_EQ(unit->GetOrderCount(), 1);
    EXPECT_EQ(unit->GetCurrentUnitOrder(), timed);
    EXPECT_TRUE(unit->IsSentryForTurns());
    unit->AddOrder(sentry(2));
    EXPECT_EQ(unit->GetOrderCount(), 2);

    CUnitOrder* stranger = sentry(1);
    w.world->AttachObject(std::unique_ptr<CBaseObject>(stranger), 0);
    unit->RemoveOrdersThrough(*stranger);  // not in the list: nothing
    EXPECT_EQ(unit->GetOrderCount(), 2);
    unit->SetRemoved(true);
    EXPECT_EQ(unit->GetOrderCount(), 0);
}

TEST_F(UnitsTest, PlayerOrdersGoToTheLocalPlayersOwnMobilesOnly) {
    ObjectWorld w(false, 1);
    CUnit* mine = AddUnit(w, "Tank", 1);
    CUnit* theirs = AddUnit(w, "Tank", 2);
    theirs->OrderDisband();
    EXPECT_FALSE(theirs->HasDisbandOrder());
    mine->OrderSentryForTurns(3);
    EXPECT_FLOAT_EQ(mine->GetSentryEndTurn(), 3.0f + static_cast<float>(w.world->GetCurrentTurn()));
    mine->OrderDisband();  // clears what was there
    EXPECT_EQ(mine->GetOrderCount(), 1);
    EXPECT_TRUE(mine->HasDisbandOrder());
    mine->RemoveDisbandOrders();
    EXPECT_EQ(mine->GetOrderCount(), 0);
    mine->OrderSentryUntilRepaired();
    EXPECT_TRUE(mine->IsSentryUntilRepaired());
    EXPECT_FALSE(mine->IsSentryIndefinitely());
}

TEST_F(UnitsTest, ClearingOrdersRetiresTheirMeetingPointsEvenWhenAnOrderIsStillHeld) {
    ObjectWorld w;
    CUnit* ship = AddUnit(w, "Transport");
    CResourceTable& table = w.world->GetObjectTable();
    // These holders keep the orders alive past ClearOrders. The meeting points therefore cannot
    // wait for the orders' destructors and have to be retired by the clearing itself.
    std::vector<CResourceOPtr<CUnitOrder>> held;  // as a window holding an order would
    std::vector<std::unique_ptr<CResourceUPtr<CPoiPD>>> points;
    for (float x : {60.0f, 70.0f, 80.0f}) {
        auto* order = new CUnitOrder;
        order->AttachToWorld(w.world.get());
        order->SetPoiMobile(ship->GetId());
        order->SetTypeMoveTo(x, 50.0f);
        ASSERT_TRUE(ship->AddOrder(order));
        held.emplace_back(&table, order->GetId());
        if (x == 70.0f) continue;  // one order without a meeting point
        CPoiPD* point = order->CreatePoiPD(0);
        ASSERT_NE(point, nullptr);
        points.push_back(std::make_unique<CResourceUPtr<CPoiPD>>(&table, point->GetId()));
    }
    ship->ClearOrders();
    EXPECT_EQ(ship->GetOrderCount(), 0);
    for (auto& order : held) {
        ASSERT_NE(order.Get(), nullptr);
        EXPECT_EQ(order->GetPoiPD(), nullptr);
        EXPECT_FALSE(order->HasDestinationMarker());
    }
    for (auto& point : points) EXPECT_EQ(point->Get(), nullptr);
}

// Abilities

TEST_F(UnitsTest, LandSpeedFallsWithHitPointsButAircraftKeepFullSpeed) {
    ObjectWorld w;
    CUnit* tank = AddUnit(w, "Tank");
    CUnit* fighter = AddUnit(w, "Fighter");
    struct Case {
        CUnit* unit;
        int hp;
        float speed;
    };
    // Full speed is 40. At 15 hit points it is halved to 20, at 49 it is 26.8, and 50 already
    // gives full speed, so 49 and 50 pin down the border. The fighter keeps 40 even with 1 hit
    // point.
    for (const Case& c : {Case{tank, 15, 20.0f}, Case{tank, 49, 40.0f * 0.67f}, Case{tank, 50, 40.0f},
                          Case{tank, 100, 40.0f}, Case{fighter, 1, 40.0f}}) {
        c.unit->SetHitPoints(c.hp);
        EXPECT_FLOAT_EQ(c.unit->GetSpeedOnTerrain(5), c.speed) << c.hp;
    }
    tank->SetHitPoints(10);
    EXPECT_FLOAT_EQ(tank->GetRoadSpeed(), 40.0f);
}

// The orders pass's one-call test of a unit without orders: a movement limit
// (aircraft only) or a launch into space under way.
TEST_F(UnitsTest, MayActWithoutOrdersIsALimitedAircraftOrASpaceLaunchUnderWay) {
    ObjectWorld w;
    for (const char* name : {"Tank", "Fighter", "Transport"})
        for (const float limit : {0.0f, 5.0f})
            for (const bool space : {false, true})
                for (const bool launched : {false, true}) {
                    // The template belongs to the rule set and is changed in place, so its values
                    // would carry over to the next round. Both are therefore set anew before each
                    // unit is made.
                    auto* t = const_cast<CUnitTemplate*>(m_Set->FindUnitTemplate(CString(name)));
                    ASSERT_NE(t, nullptr) << name;
                    t->m_fMovementLimit = limit;
                    t->m_bLaunchesIntoSpace = space;
                    CUnit* unit = AddUnit(w, name);
                    unit->SetLaunch(launched, 0.0f, 0.0f);
                    // A tank with limit 5 does not qualify, as the limit counts for aircraft; the
                    // fighter with 5 does. Any of the three qualifies when its template launches
                    // into space and the unit is launched, but neither of these alone will do.
                    const bool expected = (std::string(name) == "Fighter" && limit > 0.0f) || (space && launched);
                    EXPECT_EQ(unit->MayActWithoutOrders(), expected) << name << limit << space << launched;
                    EXPECT_EQ(unit->HasMovementLimit() || (unit->LaunchesIntoSpace() && unit->IsLaunched()), expected)
                        << name << limit << space << launched;
                }
    EXPECT_FALSE(CUnit().MayActWithoutOrders());
}

TEST_F(UnitsTest, CanTakeAboardTestsASingleUnitBySizeOnly) {
    ObjectWorld w;
    CUnit* ship = AddUnit(w, "Transport");
    CUnit* tank = AddUnit(w, "Tank");        // size 2
    CUnit* fighter = AddUnit(w, "Fighter");  // size 1, not containable
    EXPECT_TRUE(ship->CanTakeAboard(*tank));
    // Size decides here, not the class: the fighter of size 1 fits into the 3 places although
    // CanContain refuses it.
    EXPECT_TRUE(ship->CanTakeAboard(*fighter));
    EXPECT_FALSE(ship->CanContain(*fighter));
    tank->EnterContainer(ship->GetId());
    EXPECT_EQ(ship->GetUsedCapacity(), 2);
    CUnit* second = AddUnit(w, "Tank");
    EXPECT_FALSE(ship->CanTakeAboard(*second));  // 2 + 2 > 3
    // 2 used plus 1 is 3, which just fills the ship, so the limit itself is allowed.
    EXPECT_TRUE(ship->CanTakeAboard(*fighter));
}

TEST_F(UnitsTest, DescriptionNamesTheUnitAndItsStrength) {
    ObjectWorld w;
    CUnit* unit = AddUnit(w, "Rifle10");
    unit->SetHitPoints(3);
    EXPECT_EQ(unit->GetDescription(), CString(L"Rifle10 Ext (3/10)"));
    unit->SetName(L"Alpha");
    EXPECT_EQ(unit->GetDescription(), CString(L"\"Alpha\", Rifle10 Ext (3/10)"));
    unit->SetBuildingAirfield(true, 12.5f);
    EXPECT_EQ(unit->GetDescription(),
              CString(L"\"Alpha\", Rifle10 Ext (3/10)\n   Building Airfield (Complete on turn 12.5)"));
}

TEST_F(UnitsTest, UpkeepValueIsTheTemplatesQuickCombatValue) {
    struct FixedAIData : IUnitTemplateAIData {
        float GetWeightedValue() const override { return 7.5f; }
        float GetSecondValue() const override { return 0.5f; }
    };
    m_Set->FindUnitTemplate(L"Tank")->SetAIQuickCombatData(std::make_unique<FixedAIData>());
    ObjectWorld w;
    EXPECT_FLOAT_EQ(AddUnit(w, "Tank")->GetUpkeepValue(), 7.5f);
    EXPECT_FLOAT_EQ(AddUnit(w, "Rifle10")->GetUpkeepValue(), 0.0f);  // no record attached
    EXPECT_FLOAT_EQ(CUnit().GetUpkeepValue(), 0.0f);
}

TEST_F(UnitsTest, AttackVsObjectPicksTheRecordByWhatTheTargetIs) {
    // A landed aircraft is fought as a ship.
    CCombatUnitType* plane = m_Set->FindCombatUnitType(L"Plane");
    // The link goes by id: when the target is landed, the record is looked up for the ship's type
    // in place of the plane's.
    plane->SetLandedOrDockedId(m_Set->FindCombatUnitType(L"Ship")->GetId());
    ObjectWorld w;
    CUnit* tank = AddUnit(w, "Tank");
    CUnit* fighter = AddUnit(w, "Fighter");
    const CUnitTemplate& t = *tank->GetTemplate();
    const CAttackVs* vsPlane = t.FindAttackVs(plane->GetId());
    const CAttackVs* vsShip = t.FindAttackVs(m_Set->FindCombatUnitType(L"Ship")->GetId());
    ASSERT_TRUE(vsPlane && vsShip && vsPlane != vsShip);
    const CAttackVs* installations = &t.GetCitResFortAttack();
    // Cities, resource sources, fortifications and airfields share one record, and the
    // fortification shows that the landed flag does not matter there. Mountain, unit group and
    // plain have no record, so null is expected.
    struct Case {
        int kind;
        bool landed;
        const CAttackVs* record;
    } cases[] = {
        {enumPoiCity, false, installations},       {enumPoiResourceSource, false, installations},
        {enumPoiFortification, true, installations}, {enumPoiAirfield, false, installations},
        {enumPoiMountain, false, nullptr},         {enumPoiUnitGroup, false, nullptr},
        {enumPoiPlain, false, nullptr},
    };
    for (const Case& c : cases) {
        qel::objtest::TestObject target(c.kind, 2);
        EXPECT_EQ(tank->GetAttackVsObject(target, c.landed), c.record) << c.kind;
    }
    EXPECT_EQ(tank->GetAttackVsObject(*fighter, false), vsPlane);
    EXPECT_EQ(tank->GetAttackVsObject(*fighter, true), vsShip);
    EXPECT_EQ(CUnit().GetAttackVsObject(*fighter, false), nullptr);
}

TEST_F(UnitsTest, DefenceSlotsAnswerForTheirOwnTerrainKinds) {
    CCombatUnitType* armor = m_Set->FindCombatUnitType(L"Armor");
    // Each kind gets its own multiplier, 1 plus a quarter of its number, so a slot that reads its
    // neighbour's value fails. Kind 9 gives 1 + 2.25 = 3.25, and times the base 2 that is 6.5.
    for (int k = 0; k <= 11; ++k) armor->GetDefenseMult().Set(k, 1.0f + 0.25f * static_cast<float>(k));
    CUnitTemplate* gunner = AddTemplate("Gunner", "Armor", "Foot", 10, El("DefenseLOD", "3.5"));
    ObjectWorld w;
    CUnit* unit = AddUnit(w, "Gunner");
    ASSERT_EQ(unit->GetTemplate(), gunner);
    // DefenseBase 2 times the kind's multiplier.
    EXPECT_FLOAT_EQ(unit->GetDefenseOnTerrain3(), 3.5f);
    EXPECT_FLOAT_EQ(unit->GetDefenseOnTerrain4(), 4.0f);
    EXPECT_FLOAT_EQ(unit->GetDefenseOnTerrain6(), 5.0f);
    EXPECT_FLOAT_EQ(unit->GetDefenseOnTerrain9(), 6.5f);
    EXPECT_FLOAT_EQ(unit->GetDefenseOnTerrain8(), 6.0f);
    EXPECT_FLOAT_EQ(unit->GetEntrenchedDefense(), 1.0f);  // "Entrenched" 0.5
    EXPECT_FLOAT_EQ(unit->GetDefenseLOD(), 3.5f);
    const CUnit bare;
    EXPECT_FLOAT_EQ(bare.GetDefenseOnTerrain9(), 0.0f);
    EXPECT_FLOAT_EQ(bare.GetEntrenchedDefense(), 0.0f);
}

// What a combat reads of a unit: it moves while its first order is a
// movement with a path ahead, or while it drifts; standing, it defends on
// the code of the cell under it, wrapped onto the map when the map wraps.
TEST_F(UnitsTest, MotionAndTheGroundUnderAUnitAreWhatCombatSeesOfIt) {
    ObjectWorld w;
    CUnit* unit = AddUnit(w, "Tank");
    // The lambda returns nothing, which ASSERT_TRUE inside it needs. It clears the list before
    // adding, so the new order is the first, the one IsMoving looks at.
    auto give = [&](bool movement, std::vector<CLocation> path) {
        auto* order = new CUnitOrder;
        order->AttachToWorld(w.world.get());
        order->SetPoiMobile(unit->GetId());
        if (movement)
            order->SetTypeMoveTo(60.0f, 40.0f);
        else
            order->SetTypeWait(5.0f);
        order->GetPath().m_lstPoints = std::move(path);
        unit->ClearOrders();
        ASSERT_TRUE(unit->AddOrder(order));
    };
    EXPECT_FALSE(unit->IsMoving()) << "no orders";
    give(false, {{60.0f, 40.0f}});
    EXPECT_FALSE(unit->IsMoving()) << "a wait";
    give(true, {});
    EXPECT_FALSE(unit->IsMoving()) << "no path";
    give(true, {{60.0f, 40.0f}});
    EXPECT_TRUE(unit->IsMoving()) << "a path";
    unit->ClearOrders();
    unit->SetMotion(1.0f, 20.0f, 40.0f, 0.0f, 0.5f);
    EXPECT_TRUE(unit->IsMoving()) << "a drift";

    struct SCase {
        float x;
        bool wrap;
        int code;
    };
    // 25 x 25 cells; codes 7 in the last column, 3 in the first, 9 in the sixth.
    for (const SCase& c : {SCase{22.0f, false, 9}, SCase{22.0f, true, 9}, SCase{-6.0f, true, 7},
                           SCase{-6.0f, false, 0}, SCase{102.0f, true, 3}, SCase{102.0f, false, 0}}) {
        ObjectWorld wrapped(true, 0, 4, 100, c.wrap);
        CByteMap& codes = *wrapped.world->GetTerrainCodeMap();
        codes.Fill(1);
        codes.SetCell(24, 2, 7);
        codes.SetCell(0, 2, 3);
        codes.SetCell(5, 2, 9);
        CUnit* standing = AddUnit(wrapped, "Tank");
        // With 4 units to a cell, 22 lies in cell 5 and y 10 in row 2. The cell index is wrapped,
        // not the position: -6 / 4 is cut to -1, which becomes 24, while wrapping -6 to 94 first
        // would give cell 23. 102 gives 25, which becomes 0.
        standing->SetPosition(c.x, 10.0f);
        EXPECT_EQ(standing->GetTerrainKindHere(), c.code) << c.x << (c.wrap ? " wrapped" : "");
    }
}

// Repair, capture and upgrade

class UnitsServerTest : public UnitsTest {
protected:
    // The proxy is built on the world and then handed to the services; without that step code
    // asking for player 1's proxy would get null.
    void SetUp() override {
        UnitsTest::SetUp();
        proxy = std::make_unique<CWorldDescPlayerProxy>(*w.world, 1, false);
        m_World.m_pProxy = proxy.get();
    }

    // Members are destroyed in reverse, so the proxy goes before the world it was built on. Keep w
    // declared first.
    ObjectWorld w;
    std::unique_ptr<CWorldDescPlayerProxy> proxy;
    ProxyServices m_World;
};

TEST_F(UnitsServerTest, RepairGainsOnePointPerIntervalWhileIronLasts) {
    auto* yard = w.Add<RepairYard>(enumPoiCity, 1, 2.0f);
    CUnit* unit = AddUnit(w, "Rifle10");  // 20 iron: 2 per hit point
    unit->EnterContainer(yard->GetId());
    unit->SetHitPoints(5);
    // The first call only notes the start; gains count from 1.0. A rate of 2 makes the interval
    // half a turn, so 1.49 gives nothing, 1.5 the first point and 2.0 the second.
    unit->RepairTic(1.0f);  // the repair starts
    unit->RepairTic(1.49f);
    EXPECT_EQ(unit->GetHitPoints(), 5);
    unit->RepairTic(1.5f);
    EXPECT_EQ(unit->GetHitPoints(), 6);
    unit->RepairTic(1.98f);
    EXPECT_EQ(unit->GetHitPoints(), 6);
    unit->RepairTic(2.0f);
    EXPECT_EQ(unit->GetHitPoints(), 7);

    // With a store of exactly 2 nothing is repaired: there has to be more than the price. With 2.5
    // the next call gains a point, and only one although three half-turn intervals have passed
    // since 2.0.
    proxy->AddResource(L"Iron", -proxy->GetStore(L"Iron") + 2.0f);  // exactly one point's cost
    unit->RepairTic(3.0f);
    EXPECT_EQ(unit->GetHitPoints(), 7);
    proxy->AddResource(L"Iron", 0.5f);
    unit->RepairTic(3.5f);
    EXPECT_EQ(unit->GetHitPoints(), 8);
}

TEST_F(UnitsServerTest, NestedContainersRepairAtTheBestRateForTheClass) {
    auto* city = w.Add<RepairYard>(enumPoiCity, 1, 3.0f);
    auto* carrier = w.Add<RepairYard>(enumPoiUnit, 1, 1.0f);
    carrier->EnterContainer(city->GetId());
    CUnit* unit = AddUnit(w, "Tank");
    EXPECT_FALSE(unit->CanBeRepairedHere());
    unit->EnterContainer(carrier->GetId());
    EXPECT_TRUE(unit->CanBeRepairedHere());
    // The carrier offers 1 and the city around it 3; the best rate in the chain of containers
    // counts, not the nearest.
    EXPECT_FLOAT_EQ(unit->GetRepairRate(), 3.0f);
    unit->SetHitPoints(50);
    EXPECT_FLOAT_EQ(unit->GetIronRate(1.0f), 0.0f);  // the tank costs no iron
}

TEST_F(UnitsServerTest, AUnitHeldByAnEnemyDiesWithCauseThree) {
    auto* city = w.Add<qel::objtest::TestObject>(enumPoiCity, 2);
    CUnit* unit = AddUnit(w, "Tank", 1);
    unit->EnterContainer(city->GetId());
    w.world->SetRelation(2, 1, 2);
    // With relation 2 the unit survives inside player 2's city; with relation 1 it dies.
    unit->DieIfInEnemyContainer();
    EXPECT_FALSE(unit->IsRemoved());
    w.world->SetRelation(2, 1, 1);
    unit->DieIfInEnemyContainer();
    EXPECT_TRUE(unit->IsRemoved());
    EXPECT_EQ(unit->GetDeathCause(), 3);
}

TEST_F(UnitsServerTest, UpgradeKeepsTheDamageTakenAndIgnoresUnknownTemplates) {
    CUnit* unit = AddUnit(w, "Rifle10");
    // 7 of 10 is a damage of 3, and 12 - 3 = 9 after the upgrade. Keeping the 7, or its share of
    // the maximum, would give another number.
    unit->SetHitPoints(7);
    unit->RecordUpgrade(L"Rifle12");
    EXPECT_EQ(unit->GetTemplateName(), CString(L"Rifle12"));
    EXPECT_EQ(unit->GetHitPoints(), 9);
    EXPECT_EQ(unit->GetMaxHitPoints(), 12);
    unit->RecordUpgrade(L"Rifle12");  // the same again: nothing
    unit->RecordUpgrade(L"Zeppelin");
    EXPECT_EQ(unit->GetHitPoints(), 9);
    EXPECT_EQ(unit->GetTemplateName(), CString(L"Rifle12"));

    CGameEventUpgrade event;
    event.m_strTemplateName = L"Tank";
    CPoiObjectState state;
    // The damage is worked out from the old template's maximum. With that unknown there is nothing
    // to reckon with, so the event leaves the snapshot as it was, name included.
    state.SetTemplateName(L"Gone");  // the snapshot's template is not in the rules
    state.m_nHitPoints = 4;
    event.ApplyToState(*unit, state);
    EXPECT_EQ(state.m_nHitPoints, 4);
    EXPECT_EQ(state.m_strTemplateName, CString(L"Gone"));
}

TEST_F(UnitsServerTest, UnitEventsReadBackAsWritten) {
    CGameEventRepair2 repair;
    repair.m_nStrength = 6;
    repair.m_fTime = 2.5f;
    CGameEventBeginOrEndBuildingAirfield airfield;
    airfield.m_bBuilding = true;
    airfield.m_fStart = 9.0f;
    CGameEventUpgrade upgrade;
    upgrade.m_strTemplateName = L"Rifle12";
    CUnit* unit = AddUnit(w, "Rifle10");
    // The order of the list matters for the end result. Repair sets 6 of 10, a damage of 4, and
    // the upgrade then gives 12 - 4 = 8; with the upgrade first the unit would end at 6.
    for (CGameEvent* event : std::initializer_list<CGameEvent*>{&repair, &airfield, &upgrade}) {
        CByteStream s;
        event->Write(s);
        s.SetPosition(0);
        std::unique_ptr<CStreamObject> read = s.ReadObjectByTag(w.world.get());
        auto* copy = dynamic_cast<CGameEvent*>(read.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetKind(), event->GetKind());
        EXPECT_EQ(s.GetRemaining(), 0);
        // The copy that was read is applied, not the event that was written, so the final checks
        // prove that the values came through the stream.
        copy->ApplyToObject(true, *unit);
    }
    EXPECT_EQ(unit->GetHitPoints(), 8);  // 6, then 2 more with the upgrade
    EXPECT_TRUE(unit->IsBuildingAirfield());
    EXPECT_FLOAT_EQ(unit->GetAirfieldCompletionTurn(), 9.0f);
}

}  // namespace
