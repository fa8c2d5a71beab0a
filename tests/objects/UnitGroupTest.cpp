// Unit groups: how members' answers combine, the lead unit, the saved
// section and the two records.
#include <gtest/gtest.h>

#include "UnitsTestKit.h"
#include "core/ByteStream.h"
#include "objects/UnitGroup.h"
#include "world/WorldDesc.h"

using namespace qel::unittest;
using qel::objtest::ObjectWorld;

namespace {

// Gives the tests templates whose speed and cost they choose themselves, and groups attached to a
// world. Members are put into a group by its id, as into any other container.
class UnitGroupTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        // Land types of other speeds and costs beside the kit's set.
        AddTemplate("Slow", "Armor", "Foot", 20, "10", "5");
        // Two templates of equal cost, ten times that of Slow, give the lead unit test both a
        // clear winner and a tie.
        AddTemplate("Pricey", "Armor", "Foot", 20, "40", "50");
        AddTemplate("Pricey2", "Armor", "Foot", 20, "40", "50");
    }

    // Takes rate and cost, unlike the kit's method of the same name, which it hides: inside this
    // class the kit's form can be called only with its class name in front.
    void AddTemplate(const std::string& name, const std::string& combat, const std::string& move, int hp,
                     const std::string& rate, const std::string& cost) {
        CBCXMLDocument doc;
        auto t = std::make_unique<CUnitTemplate>(m_Set.get());
        t->ReadXML(Parse(doc, El("Unit", El("InternalName", name) + El("CombatType", combat) +
                                             El("MovementType", move) + El("MaxHP", std::to_string(hp)) +
                                             El("MovementRate", rate) + El("ProductionCost", cost) +
                                             El("MyTags", El("Tag", "Ground")))),
                   m_Set.get());
        // The set owns the template from here on; units are then made from it by name.
        m_Set->AddUnitTemplate(std::move(t));
    }

    // Returns null when the world refuses the group, since the object is then gone and the plain
    // pointer would dangle. The owner is set before attaching, and 0 leaves the group ownerless.
    CUnitGroup* AddGroup(ObjectWorld& w, int owner = 1, int id = 0) {
        auto group = std::make_unique<CUnitGroup>();
        group->SetOwner(owner);
        CUnitGroup* raw = group.get();
        return w.world->AttachObject(std::move(group), id) != 0 ? raw : nullptr;
    }
};

TEST_F(UnitGroupTest, MembersMoveAtTheSlowestSpeedAndTheGroupGoesWithThem) {
    ObjectWorld w;
    CUnitGroup* group = AddGroup(w);
    CUnit* tank = AddUnit(w, "Tank");
    CUnit* slow = AddUnit(w, "Slow");
    ASSERT_TRUE(group->CanContain(*tank));
    tank->MoveIntoContainer(group->GetId());
    slow->MoveIntoContainer(group->GetId());
    ASSERT_EQ(group->GetCarried().size(), 2u);

    EXPECT_FLOAT_EQ(group->GetMovementRate(), slow->GetMovementRate());
    // The tank joined first, so a group that simply answered with its first member's speed would
    // fail here.
    EXPECT_LT(group->GetMovementRate(), tank->GetMovementRate());
    // The slowest member is looked for on each terrain separately, as a unit that is slow on one
    // need not be the slowest on another.
    for (int terrain : {3, 5, 8})
        EXPECT_FLOAT_EQ(group->GetSpeedOnTerrain(terrain),
                        std::min(tank->GetSpeedOnTerrain(terrain), slow->GetSpeedOnTerrain(terrain)));
    EXPECT_TRUE(group->IsGroundUnit());
    EXPECT_FALSE(group->IsAirUnit());
    EXPECT_EQ(group->GetMovementClass(), 2);
    EXPECT_EQ(group->GetSizeInContainer(), tank->GetSizeInContainer() + slow->GetSizeInContainer());
    // Aircraft do not join ground groups.
    CUnit* fighter = AddUnit(w, "Fighter");
    EXPECT_FALSE(group->CanContain(*fighter));

    // The test does not touch the group's own removed flag here: the answer follows the members
    // and turns true with the loss of the last living one.
    EXPECT_FALSE(group->IsRemoved());
    tank->SetRemoved(true);
    EXPECT_FALSE(group->IsRemoved());
    slow->SetRemoved(true);
    EXPECT_TRUE(group->IsRemoved());
    EXPECT_EQ(group->GetLeadUnit(), nullptr);
}

TEST_F(UnitGroupTest, EmptyGroup) {
    ObjectWorld w;
    CUnitGroup* group = AddGroup(w);
    EXPECT_TRUE(group->IsRemoved());
    EXPECT_FALSE(group->ShouldDraw());
    // All three hold at once for a group without members, so a caller cannot take one of them as
    // ruling out the others, or as proof that there is a unit of that kind.
    EXPECT_TRUE(group->IsAirUnit());
    EXPECT_TRUE(group->IsGroundUnit());
    EXPECT_TRUE(group->IsSeaUnit());
    EXPECT_FALSE(group->LaunchesIntoSpace());
    // With no member to ask, the time to build an airfield is -1 while the movement limit is 0, so
    // the two need different tests for "none".
    EXPECT_FLOAT_EQ(group->GetTimeToBuildAirfield(), -1.0f);
    EXPECT_FLOAT_EQ(group->GetMovementLimit(), 0.0f);
    EXPECT_EQ(group->GetName(), CString(L"Group"));
    EXPECT_EQ(group->GetLeadUnit(), nullptr);
}

TEST_F(UnitGroupTest, LeadUnitIsTheMostExpensiveLivingUnitThroughNestedGroups) {
    ObjectWorld w;
    CUnitGroup* outer = AddGroup(w);
    CUnitGroup* inner = AddGroup(w);
    CUnit* slow = AddUnit(w, "Slow");
    CUnit* dead = AddUnit(w, "Pricey");
    CUnit* first = AddUnit(w, "Pricey");
    CUnit* second = AddUnit(w, "Pricey2");
    slow->MoveIntoContainer(outer->GetId());
    inner->MoveIntoContainer(outer->GetId());
    // The three units of cost 50 sit one level below the unit of cost 5, so the outer group finds
    // them only by looking into the inner one.
    for (CUnit* u : {dead, first, second}) u->MoveIntoContainer(inner->GetId());
    ASSERT_EQ(inner->GetContainerId(), outer->GetId());
    // This unit is still alive here. All three cost 50, so it leads because it joined first.
    EXPECT_EQ(outer->GetLeadUnit(), dead);
    dead->SetRemoved(true);
    // Equal costs: the earlier member wins.
    EXPECT_EQ(outer->GetLeadUnit(), inner->GetLeadUnit());
    // Either of the two passes; the rule that the earlier member wins a tie is pinned by the check
    // made before the removal.
    EXPECT_TRUE(outer->GetLeadUnit() == first || outer->GetLeadUnit() == second);
    first->SetRemoved(true);
    second->SetRemoved(true);
    // With the inner group's members all gone, the search must not stop at that group but come
    // back to the cheap unit beside it.
    EXPECT_EQ(outer->GetLeadUnit(), slow);
}

TEST_F(UnitGroupTest, DamagedUnitsAreFoundInNestedGroups) {
    ObjectWorld w;
    CUnitGroup* outer = AddGroup(w);
    CUnitGroup* inner = AddGroup(w);
    CUnit* tank = AddUnit(w, "Tank");
    inner->MoveIntoContainer(outer->GetId());
    tank->MoveIntoContainer(inner->GetId());
    EXPECT_FALSE(HasDamagedUnits(*outer));
    // One point below the maximum already counts as damage, and it must be found two containers
    // down.
    tank->SetHitPoints(tank->GetMaxHitPoints() - 1);
    EXPECT_TRUE(HasDamagedUnits(*outer));
    // The world holds nothing but the two groups and the tank, so there is damage but nothing to
    // repair it here.
    EXPECT_FALSE(HasDamagedUnitsRepairableHere(*outer));
}

TEST_F(UnitGroupTest, SavedSectionRoundTripsAndReadsOlderForms) {
    ObjectWorld w;
    CUnitGroup* group = AddGroup(w, 2);
    group->SetName(L"Rangers");
    group->SetDisplayMode(CUnitGroup::enumSummary);
    CByteStream s;
    group->Serialize(s);
    s.SetPosition(0);
    // Peeking leaves the position where it was, so Deserialize still finds the tag that it expects
    // first.
    EXPECT_EQ(s.PeekStringA(), "Y6");
    CUnitGroup copy;
    copy.SetWorld(w.world.get());
    copy.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    // The section must be read to its last byte, or whatever follows it in a longer stream would
    // be read from the wrong place.
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(copy.GetName(), CString(L"Rangers"));
    EXPECT_EQ(copy.GetDisplayMode(), CUnitGroup::enumSummary);
    EXPECT_EQ(copy.GetOwner(), 2);

    // Before version 100 the first int is the display mode and no name
    // follows; an unknown mode falls back to showing all.
    struct Case {
        int first;
        const wchar_t* narrowName;  // version 100: an 8-bit name after the mode
        int mode;
        // 0 is below 100 and so is itself the mode. 99 is also taken as a mode, an unknown one,
        // and becomes 2. 100 is taken as a version, so the mode 1 and the name are read after it.
        const wchar_t* name;
    } cases[] = {{0, nullptr, 0, L"Group"}, {99, nullptr, 2, L"Group"}, {100, L"Old", 1, L"Old"}};
    for (const Case& c : cases) {
        CByteStream old;
        old.WriteTag("Y6");
        old.WriteInt32(c.first);
        if (c.narrowName) {
            old.WriteInt32(c.mode);
            old.WriteAnsiString(CString(c.narrowName));
        }
        // The qualified call skips the group's own Serialize and writes just the base part behind
        // the header made by hand. The source is named Rangers, yet the older forms must give the
        // default name, so the name does not travel in this part.
        group->CPoiMobile::Serialize(old);
        old.SetPosition(0);
        CUnitGroup read;
        read.SetWorld(w.world.get());
        read.Deserialize(old);
        EXPECT_FALSE(old.HasOverrun()) << c.first;
        EXPECT_EQ(old.GetRemaining(), 0) << c.first;
        EXPECT_EQ(read.GetDisplayMode(), c.mode) << c.first;
        EXPECT_EQ(read.GetName(), CString(c.name)) << c.first;
    }
}

TEST_F(UnitGroupTest, RecordsCarryNameContainerAndFormerContainer) {
    ObjectWorld w;
    CUnitGroup* group = AddGroup(w, 3, 30000005);
    CUnit* transport = AddUnit(w, "Transport", 3);
    group->SetName(L"Fleet");
    group->MoveIntoContainer(transport->GetId());
    CUnitGroup_PlayerToServerFlat flat;
    group->FillPlayerToServerFlat(flat);
    CByteStream s;
    flat.Serialize(s);
    s.SetPosition(0);
    CUnitGroup_PlayerToServerFlat read;
    read.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(read.m_strName, CString(L"Fleet"));
    // The container travels as the record's linked object id, not in a field of the group's own.
    EXPECT_EQ(read.GetLinkedObjectId(), transport->GetId());

    // The transport itself is not touched: the group's removal turns it into the former container,
    // which the server's record must still name.
    group->SetRemoved(true);
    CUnitGroup_ServerToPlayerFlat server;
    group->FillServerToPlayerFlat(server, 3, 1);
    CByteStream t;
    server.Serialize(t);
    t.SetPosition(0);
    CUnitGroup_ServerToPlayerFlat back;
    back.Deserialize(t);
    ASSERT_FALSE(t.HasOverrun());
    EXPECT_EQ(back.m_nFormerContainer, transport->GetId());
}

TEST_F(UnitGroupTest, OwnerlessGroupTakesOnlyTheOwnerOfItsIdBlock) {
    ObjectWorld w;
    struct Case {
        int id;
        // The owner is (id - 1) / 10000000 in whole numbers: 40000000 gives 3 and 40000001 gives
        // 4, so a block ends on the round number. Id 5 gives 0, and the group stays without an
        // owner although the record is accepted.
        int owner;
    } cases[] = {{30000001, 3}, {39999999, 3}, {40000000, 3}, {40000001, 4}, {5, 0}};
    for (const Case& c : cases) {
        CUnitGroup* group = AddGroup(w, 0, c.id);
        ASSERT_NE(group, nullptr) << c.id;
        CUnitGroup_PlayerToServerFlat flat;
        flat.m_iId = c.id;
        flat.m_strName = L"New";
        EXPECT_TRUE(group->ApplyRecord(flat));
        EXPECT_EQ(group->GetOwner(), c.owner) << c.id;
    }
    // A record from a player for a group in another player's block is refused.
    CUnitGroup* foreign = AddGroup(w, 0, 50000001);
    CUnitGroup_PlayerToServerFlat flat;
    flat.m_iId = 50000001;
    // The id lies in player 5's block and the sender is player 3. ApplyRecord takes no sender, so
    // this refusal can be tested only through the world's method, which does.
    EXPECT_FALSE(w.world->ApplyUnitGroupOrders(3, flat));
    EXPECT_EQ(foreign->GetOwner(), 0);
}

TEST_F(UnitGroupTest, JoiningMakesAGroupThatTakesOverTheOnlyPlan) {
    ObjectWorld w;
    CUnit* mover = AddUnit(w, "Tank");
    CUnit* target = AddUnit(w, "Slow");
    mover->PlaceAt(100, 100);
    target->PlaceAt(102, 100);
    // Ties the order to the world and to its unit by id before the caller gives it a type.
    auto order = [&](CUnit& unit) {
        auto* o = new CUnitOrder;
        o->AttachToWorld(w.world.get());
        o->SetPoiMobile(unit.GetId());
        return o;
    };
    CUnitOrder* join = order(*mover);
    join->SetTypeJoin(target->GetId());
    ASSERT_TRUE(mover->AddOrder(join));
    CUnitOrder* then = order(*mover);
    then->SetTypeMoveTo(150, 100);
    ASSERT_TRUE(mover->AddOrder(then));

    // Called straight on the order, without running a tic, so the join is still the mover's first
    // order when its later ones are handed over.
    auto* group = dynamic_cast<CUnitGroup*>(join->CreateGroupForJoin(*target));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetOwner(), 1);
    // The new group stands where the target is, at 102, and not at the mover's 100.
    EXPECT_EQ(group->GetMapPosition().x, 102.0f);
    // The move after the join is now the group's; the join stays with its unit.
    ASSERT_EQ(group->GetOrderCount(), 1);
    EXPECT_EQ(group->GetOrderAt(0)->GetType(), enumType_MoveTo);
    EXPECT_EQ(mover->GetOrderCount(), 1);
    mover->MoveIntoContainer(group->GetId());
    target->MoveIntoContainer(group->GetId());
    // The target is of the Slow template, so the new group follows the same rule of the slowest
    // member as one made by hand.
    EXPECT_FLOAT_EQ(group->GetMovementRate(), target->GetMovementRate());
}

}  // namespace
