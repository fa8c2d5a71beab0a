// Field orders: which enemies a mobile takes on by itself, what blocks its
// way, and the ad-hoc attack it starts.
#include <gtest/gtest.h>

#include "UnitsTestKit.h"
#include "objects/UnitGroup.h"
#include "world/WorldDesc.h"

using namespace qel::unittest;
using qel::objtest::ObjectWorld;

namespace {

// Places units of two warring players at chosen distances and checks whom a mobile engages under
// each field order. Unit templates are built from small XML texts, so the weapons, ranges and unit
// categories are visible in the fixture. Most tests either run the scan in ScanTargets or ask the
// unit directly about one enemy. The last ones go on to the orders that follow: the ad-hoc attack
// and the interception of aircraft. An enemy counts only if it has been recorded as visible to
// player 1, which Place takes care of.
std::string Attack(const std::string& target, const std::string& range) {
    return El("AttackVs", El("CombatUnitType", target) + El("ToHit", "1") + El("Damage", "2") + El("Range", range));
}

class FieldOrdersTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        AddTemplate("Gunner", "Armor", "Foot", Attack("Armor", "30") + Attack("Plane", "30"));
        // Armed like the Gunner against armor but marked as no combat unit, so that mark is what
        // the default field order is tested on.
        AddTemplate("Porter", "Armor", "Foot", El("CombatUnit", "0") + Attack("Armor", "30"));
        AddTemplate("Heavy", "Armor", "Foot", El("UnitCat", "Heavy"));
        AddTemplate("Interceptor", "Plane", "Jet", El("MovementLimit", "1000") + Attack("Plane", "20"));
        // Relation 1 is war here, and it is set from each side separately.
        w.world->SetRelation(1, 2, 1);
        w.world->SetRelation(2, 1, 1);
    }

    void AddTemplate(const std::string& name, const std::string& combat, const std::string& move,
                     const std::string& extra) {
        CBCXMLDocument doc;
        auto t = std::make_unique<CUnitTemplate>(m_Set.get());
        // The template is read against the set before the set takes it over.
        t->ReadXML(Parse(doc, El("Unit", El("InternalName", name) + El("CombatType", combat) +
                                             El("MovementType", move) + El("MaxHP", "10") +
                                             El("MovementRate", "40") + extra)),
                   m_Set.get());
        m_Set->AddUnitTemplate(std::move(t));
    }

    // A unit placed at (x, y) that player 1 sees.
    CUnit* Place(const char* name, int owner, float x, float y) {
        CUnit* unit = AddUnit(w, name, owner);
        unit->PlaceAt(x, y);
        // Sight is recorded at 1.5, the time the scan uses. A unit added without this call stays
        // unseen by player 1.
        unit->RecordVisibleTo(1, 1.5f);
        return unit;
    }

    // The combat targets the scan adds, in id order.
    std::vector<int> ScanTargets(CUnit& mobile) {
        // Rotating comes first so that each scan starts without the opponents of the one before.
        // The order test scans the same gunner eight times, and a target left over from an earlier
        // order would spoil a case that expects none.
        mobile.RotateCombatLists();
        mobile.UpdateCombatAndBlockingFlags(1.5f);
        mobile.UpdateCombatPartners(1.5f);
        const CIntList& ids = mobile.GetCombatOpponents();
        return std::vector<int>(ids.begin(), ids.end());
    }

    ObjectWorld w;
};

TEST_F(FieldOrdersTest, EachFieldOrderTakesItsKindOfEnemy) {
    CUnit* gunner = Place("Gunner", 1, 100, 100);
    CUnit* tank = Place("Heavy", 2, 110, 100);
    // About 6.4 away from the gunner, with the tank at 10, so both are well inside its range of 30
    // and the field order alone decides.
    CUnit* fighter = Place("Fighter", 2, 105, 104);
    const int t = tank->GetId();
    const int f = fighter->GetId();
    struct Case {
        int order;
        const wchar_t* custom;
        std::vector<int> expected;
    } cases[] = {
        {0, L"", {t, f}},       // outranges both
        {2, L"", {t, f}},
        {3, L"", {t}},          // land only: the aircraft beside it is left alone
        {4, L"", {f}},
        {6, L"", {}},
        {9, L"Heavy", {t}},
        {9, L"Light", {}},
        {7, L"", {}},
    };
    for (const Case& c : cases) {
        gunner->SetFieldOrder(c.order, CString(c.custom));
        std::vector<int> expected = c.expected;
        // The scan reports ids in rising order, while the table lists them as tank and fighter.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ScanTargets(*gunner), expected) << c.order;
        // Only the tank shares the gunner's movement class and blocks its way.
        EXPECT_EQ(gunner->GetBlockingThisTic(), std::vector<int>{t}) << c.order;
    }
}

TEST_F(FieldOrdersTest, NothingIsTakenOnWithoutWarOrSight) {
    CUnit* gunner = Place("Gunner", 1, 100, 100);
    gunner->SetFieldOrder(2, CString());
    CUnit* tank = Place("Heavy", 2, 110, 100);
    // Just as near as the tank, 10 away, but added without Place, so sight is the only difference.
    CUnit* hidden = AddUnit(w, "Heavy", 2);
    hidden->PlaceAt(100, 110);
    EXPECT_EQ(ScanTargets(*gunner), std::vector<int>{tank->GetId()});
    EXPECT_FALSE(gunner->ShouldAutoAttack(*hidden, false));
    // Only player 1's side is changed. That is enough to end the targeting, though the tank is
    // still seen and in range.
    w.world->SetRelation(1, 2, 2);
    EXPECT_TRUE(ScanTargets(*gunner).empty());
    EXPECT_FALSE(gunner->IsFieldOrderTarget(*tank, false));
}

TEST_F(FieldOrdersTest, DefaultFieldOrderNeedsACombatUnit) {
    CUnit* porter = Place("Porter", 1, 100, 100);
    // An enemy within range and in sight, so the empty result comes from the porter itself.
    Place("Heavy", 2, 110, 100);
    porter->SetFieldOrder(0, CString());
    EXPECT_TRUE(ScanTargets(*porter).empty());
    porter->MakeAdHocOrder();
    EXPECT_FALSE(porter->HasAdHocOrder());
}

TEST_F(FieldOrdersTest, FarEnemiesAreEngagedOnlyWithinReach) {
    CUnit* gunner = Place("Gunner", 1, 100, 100);
    gunner->SetFieldOrder(2, CString());
    CUnit* near = Place("Heavy", 2, 130, 100);  // inside range 30 + 5
    CUnit* far = Place("Heavy", 2, 190, 100);   // 90 away, out of range
    EXPECT_TRUE(gunner->ShouldAutoAttack(*near, true));
    EXPECT_FALSE(gunner->ShouldAutoAttack(*far, false));
    // Strict checks keep entrenched units where they are.
    gunner->SetEntrenched(true);
    EXPECT_FALSE(gunner->IsFieldOrderTarget(*near, true));
    EXPECT_TRUE(gunner->IsFieldOrderTarget(*near, false));
}

TEST_F(FieldOrdersTest, UnitsInGroupsNeitherEngageNorAreEngaged) {
    CUnit* gunner = Place("Gunner", 1, 100, 100);
    gunner->SetFieldOrder(2, CString());
    CUnit* tank = Place("Heavy", 2, 110, 100);
    auto owned = std::make_unique<CUnitGroup>();
    owned->SetOwner(2);
    CUnitGroup* group = owned.get();
    // The group must be in the world before the tank can enter it by id. The raw pointer was taken
    // before ownership moved.
    ASSERT_NE(w.world->AttachObject(std::move(owned), 0), 0);
    group->PlaceAt(110, 100);
    // War, sight and a distance of 10 still hold, so only the container keeps the tank from being
    // engaged.
    tank->MoveIntoContainer(group->GetId());
    EXPECT_FALSE(gunner->ShouldAutoAttack(*tank, false));
}

TEST_F(FieldOrdersTest, AdHocAttackGoesToTheNearestEnemyAndIsReplacedNotRepeated) {
    CUnit* gunner = Place("Gunner", 1, 100, 100);
    gunner->SetFieldOrder(2, CString());
    Place("Heavy", 2, 128, 100);
    // At 20 away it beats the first tank at 28, although it was added later, so the choice cannot
    // come from the order of adding.
    CUnit* nearest = Place("Heavy", 2, 100, 120);
    gunner->MakeAdHocOrder();
    ASSERT_TRUE(gunner->HasAdHocOrder());
    const CUnitOrder* order = gunner->GetAdHocOrder();
    EXPECT_EQ(order->GetType(), enumType_Attack);
    EXPECT_EQ(order->GetTargetId(), nearest->GetId());
    EXPECT_TRUE(gunner->HasAdHocMarker(1));
    // The same target is found again, and the count must stay at one.
    gunner->MakeAdHocOrder();
    EXPECT_EQ(gunner->GetOrderCount(), 1);

    // A newer ad-hoc attack replaces the old one at the end of the list.
    CUnit* other = Place("Heavy", 2, 90, 100);
    gunner->AddAdHocAttackOrder(*other);
    EXPECT_EQ(gunner->GetOrderCount(), 1);
    EXPECT_EQ(gunner->GetAdHocOrder()->GetTargetId(), other->GetId());
}

TEST_F(FieldOrdersTest, AircraftInterceptionPicksTheLastQualifyingAircraftInObjectOrder) {
    CUnit* base = Place("Transport", 1, 100, 100);
    CUnit* interceptor = Place("Interceptor", 1, 100, 100);
    interceptor->SetLastBase(base->GetId());
    Place("Fighter", 2, 120, 100);
    // The distances are 20 and 200, so a search for the nearest would pick the other fighter.
    CUnit* last = Place("Fighter", 2, 300, 100);  // farther, but later in the world's list
    // Added last of all, so a search that ignored the unit type would end on this one.
    Place("Heavy", 2, 110, 100);                  // not an aircraft
    auto* order = new CUnitOrder;
    order->AttachToWorld(w.world.get());
    order->SetPoiMobile(interceptor->GetId());
    order->SetType(enumType_AutoAttackEnemyAircraft);
    ASSERT_TRUE(interceptor->AddOrder(order));
    float timeLeft = 0.01f;
    // The order has no target until this call. Even a slice of 0.01 is enough to choose one, and
    // the order is not finished by it.
    EXPECT_FALSE(order->UpdateTime(timeLeft));
    EXPECT_EQ(order->GetTargetId(), last->GetId());
}

}  // namespace
