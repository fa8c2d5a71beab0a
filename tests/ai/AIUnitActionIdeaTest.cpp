// Unit action ideas and the unit action stack: the unit's own way to a
// target, transport ideas, target values, and the stack's order,
// activation, reservations and transport loads.
#include <gtest/gtest.h>

#include <cmath>

#include "AITestUnitset.h"
#include "ai/AIBrain.h"
#include "ai/AIDesires.h"
#include "ai/AIEvaluation.h"
#include "ai/AIObjects.h"
#include "ai/AIQuickCombat.h"
#include "ai/AITacticalLinks.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/AIUnitActionStack.h"

using namespace qel::test;

namespace {

// The value that stands for no time or no distance. An empty stack, an unreachable target and an
// idea without a transport time report it, so the tests compare against it instead of a negative
// number or NaN.
constexpr float kIdeaTestNone = CAIUnitActionIdea::kNone;

// A project with no goals and one target point set by the test. It holds plain pointers to the
// brain, desires and tasks and frees none of them, so they must outlive their use here.
class FakeProject : public IAITacticalProject {
public:
    explicit FakeProject(CAIBrain* brain) : m_pBrain(brain) {}
    CAIBrain* GetBrain() const override { return m_pBrain; }
    // The goal pointer is optional, so it is checked before it is cleared. Clearing it keeps a
    // caller from reading a stale goal next to the "none" distance.
    float GetNearestGoal(float, float, CAIDesireSpatial** goal) const override {
        if (goal) *goal = nullptr;
        return kIdeaTestNone;
    }
    void GetNearestTarget(float, float, float& tx, float& ty) const override {
        tx = m_fTargetX;
        ty = m_fTargetY;
    }
    // Appends to the caller's list and leaves what is already in it.
    void GetFirstViableStrategyDesires(std::vector<CAIDesireSpatial*>& desires) override {
        desires.insert(desires.end(), m_Desires.begin(), m_Desires.end());
    }
    void AddTask(CAIUnitPathwayResultStep* step) override { m_Tasks.push_back(step); }

    CAIBrain* m_pBrain;
    float m_fTargetX = 0.0f, m_fTargetY = 0.0f;
    std::vector<CAIDesireSpatial*> m_Desires;
    std::vector<CAIUnitPathwayResultStep*> m_Tasks;
};

// A plan whose kind picks how an item's activation is recorded: a best case plan counts capability
// and transport loads, a task force plan reserves the unit itself. Tests raise m_bDestroying by
// hand to reach the teardown behaviour without deleting the plan.
class FakeIdeaPlan : public IAIActionPlan {
public:
    FakeIdeaPlan(int kind, IAITacticalProject* project) : m_iKind(kind), m_pProject(project) {}
    int GetPlanKind() const override { return m_iKind; }
    bool IsBeingDestroyed() const override { return m_bDestroying; }
    CAICapabilityProfile& GetCapability() override { return m_Capability; }
    IAITacticalProject* GetProject() const override { return m_pProject; }

    int m_iKind;
    bool m_bDestroying = false;
    CAICapabilityProfile m_Capability;
    IAITacticalProject* m_pProject;
};

// A desire at a fixed place with a fixed interest.
class FakeDesire : public CAIDesireSpatial {
public:
    FakeDesire(float x, float y, float interest) : m_At(x, y), m_fInterest(interest) {}
    float GetSimpleInterest() const override { return m_fInterest; }
    CLocation GetPosition() const override { return m_At; }

    CLocation m_At;
    float m_fInterest;
};

class IdeaTest : public ::testing::Test {
protected:
    IdeaTest()
        : m_pSet(MakeAIUnitset(Types(), Traits())), m_Project(&m_Brain) {}

    // Land, water and air, each of its own speed; the ship holds land units.
    static std::vector<AIType> Types() {
        std::vector<AIType> types(3);
        types[0].name = "Tank";
        types[1].name = "Ship";
        types[1].element = "Water";
        types[1].movementRate = 20.0f;
        types[2].name = "Plane";
        types[2].element = "Air";
        types[2].movementRate = 40.0f;
        return types;
    }
    static std::vector<AITraits> Traits() {
        // The entries follow the order of Types(): tank, ship, plane. A type added or moved there
        // needs the same change here.
        std::vector<AITraits> traits(3);
        traits[0].tags = {"Ground"};
        traits[0].mySize = 1;
        traits[1].numberOfUnits = 4;
        // Matches the tank's "Ground" tag above; without the shared tag the ship would have
        // nothing it may hold.
        traits[1].canContainTags = {"Ground"};
        traits[2].movementLimit = 400.0f;
        return traits;
    }

    const CUnitTemplate* TypeOf(const char* name) const { return Type(*m_pSet, name); }
    // An unbound unit of the type standing at the point.
    CAIUnit* MakeUnit(const char* type, float x = 0.0f, float y = 0.0f) {
        // The type and position are written straight into the unit, as no world object is behind
        // it. m_Units owns the unit through a pointer, so the address handed out stays valid when
        // the vector grows.
        auto unit = std::make_unique<CAIUnit>(&m_Brain);
        unit->m_pUnitType = TypeOf(type);
        unit->m_State.m_fX = x;
        unit->m_State.m_fY = y;
        m_Units.push_back(std::move(unit));
        return m_Units.back().get();
    }
    std::unique_ptr<CAIUnitActionIdea> MakeIdea(CAIUnit* unit, float time) {
        auto idea = std::make_unique<CAIUnitActionIdea>(&m_Project, unit);
        // An idea made for a unit starts at time 0, so the wanted time has to be written after
        // construction. With the transport time at none, the stack sorts the idea by this time
        // alone.
        idea->m_fTimeToTarget = time;
        idea->m_fTransportTime = kIdeaTestNone;
        return idea;
    }

    // Members are destroyed in reverse order, so the units go first, while the brain and the unit
    // types they point to still exist. Keep m_Units last and m_Brain ahead of m_Project, which is
    // built with its address.
    std::unique_ptr<CUnitset> m_pSet;
    CAIBrain m_Brain;
    FakeProject m_Project;
    std::vector<std::unique_ptr<CAIUnit>> m_Units;
};

}  // namespace

TEST_F(IdeaTest, OwnReachGivesDistanceTimeAndTransportNeed) {
    struct Case {
        const char* type;
        bool reached;
        float itemDistance, straight;
        // Expected results. The reached rows fit distance / 10 - 2.5, floored at 0: 80 gives 8 -
        // 2.5 = 5.5, 100 gives 7.5, and 20 would give -0.5 and so becomes 0.
        float distance, time;
        bool needsTransport;
    } cases[] = {
        // Close ways take the straight line; from 100 on the map's way counts.
        {"Tank", true, 99.0f, 80.0f, 80.0f, 5.5f, false},
        {"Tank", true, 100.0f, 80.0f, 100.0f, 7.5f, false},
        // Time never goes below 0.
        {"Tank", true, 20.0f, 20.0f, 20.0f, 0.0f, false},
        {"Tank", false, 0.0f, 300.0f, kIdeaTestNone, kIdeaTestNone, true},
        {"Ship", false, 0.0f, 300.0f, kIdeaTestNone, kIdeaTestNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.itemDistance));
        CAIUnitActionIdea idea(&m_Project, MakeUnit(c.type));
        CRegionPathwayItem item;
        item.m_fDistance = c.itemDistance;
        // A null item means the region map found no way. The straight distance of 300 is then
        // ignored: distance and time become none and the idea asks for a transport.
        idea.ApplyOwnReach(c.reached ? &item : nullptr, c.straight, 10.0f);
        EXPECT_FLOAT_EQ(idea.m_fDistanceToTarget, c.distance);
        EXPECT_FLOAT_EQ(idea.m_fTimeToTarget, c.time);
        EXPECT_EQ(idea.m_bNeedsTransport, c.needsTransport);
        // Working out the unit's own way leaves the transport time alone, even when a transport is
        // needed.
        EXPECT_FLOAT_EQ(idea.m_fTransportTime, kIdeaTestNone);
    }
}

TEST_F(IdeaTest, IdeasStartWithTheirKindsOfTimes) {
    CAIUnitActionIdea idle;
    EXPECT_FLOAT_EQ(idle.m_fTimeToTarget, kIdeaTestNone);
    EXPECT_EQ(idle.GetAIObject(), nullptr);
    CAIUnit* tank = MakeUnit("Tank");
    CAIUnitActionIdea own(&m_Project, tank);
    EXPECT_EQ(own.m_pBrain, &m_Brain);
    EXPECT_EQ(own.m_pUnitType, TypeOf("Tank"));
    EXPECT_FLOAT_EQ(own.m_fTimeToTarget, 0.0f);
    EXPECT_FLOAT_EQ(own.m_fBestTime, kIdeaTestNone);
    // With a type but no unit the idea is about something still to be built, so its time starts at
    // none, whereas the idea for the standing tank above starts at 0.
    CAIUnitActionIdea build(&m_Project, nullptr, TypeOf("Ship"));
    EXPECT_FLOAT_EQ(build.m_fTimeToTarget, kIdeaTestNone);
    EXPECT_FLOAT_EQ(build.m_fTransportTime, kIdeaTestNone);

    // A city in place of the unit drops the unit's type; other objects change nothing.
    CAICity city(&m_Brain);
    own.SetAIObject(&city);
    EXPECT_EQ(own.GetAIObject(), &city);
    EXPECT_EQ(own.m_pUnitType, nullptr);
    CAIResource site(&m_Brain);
    own.SetAIObject(&site);
    EXPECT_EQ(own.GetAIObject(), &city);
}

TEST_F(IdeaTest, ASecondTransportIdeaReplacesTheFirst) {
    CAIUnit* tank = MakeUnit("Tank");
    CAIUnit* ship = MakeUnit("Ship");
    auto idea = MakeIdea(tank, 3.0f);
    CAIUnitTransportMovementDesc desc(tank, idea.get());
    // Without a chosen transport there is nobody to make an idea for, so the result is null and
    // callers have to check it.
    EXPECT_EQ(desc.CreateTransportIdea(&m_Project), nullptr);

    desc.m_pTransport = ship;
    CAIUnitActionIdea* first = desc.CreateTransportIdea(&m_Project);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_nKind, CAIUnitActionIdea::kKindTransport);
    EXPECT_EQ(first->m_pUnit, ship);
    EXPECT_EQ(first->m_pPassenger, tank);
    EXPECT_EQ(first->m_pPassengerIdea, idea.get());
    // The first is freed (the leak checker would tell), the second kept.
    CAIUnitActionIdea* second = desc.CreateTransportIdea(&m_Project);
    // The description owns its transport idea, and the second call has destroyed the one "first"
    // points to. From here on "first" must not be read, which is why only the new pointer is
    // compared.
    EXPECT_EQ(desc.m_pTransportIdea.get(), second);
}

TEST_F(IdeaTest, TargetValuesWeighTimeAndStrength) {
    const float own = CAIQuickCombatData::Of(TypeOf("Tank"))->GetWeightedValue();
    // The strength factor is capped at 1: a weighted value of 2 would give 0.4, while 5 or more
    // gives 1. Reading the tank's value from its combat record keeps the test valid if the unit
    // set changes.
    const float ratio = std::min(1.0f, own / 5.0f);
    CAIUnitActionIdea idea(&m_Project, nullptr, TypeOf("Tank"));
    // A desire where the unit stands is the quickest there is: factor 1, never NaN.
    FakeDesire here(0.0f, 0.0f, 10.0f);
    // Best time and travel time are both 0 here, so a plain quotient of the two would be 0 / 0,
    // which is NaN.
    idea.m_fBestTime = 0.0f;
    CAIUnitActionIdeaTargetValue atPlace(&idea, &here, 0.0f);
    atPlace.CalculateValue();
    EXPECT_FALSE(std::isnan(atPlace.m_fValue));
    EXPECT_FLOAT_EQ(atPlace.m_fValue, 10.0f * ratio);

    FakeDesire far(0.0f, 0.0f, 10.0f);
    idea.m_fBestTime = 1.0f;
    CAIUnitActionIdeaTargetValue away(&idea, &far, 2.0f);
    away.CalculateValue();
    // Twice the best time costs two factors of one half, so a quarter of the value at the place
    // itself is left: 2.5 x ratio instead of 10 x ratio.
    EXPECT_FLOAT_EQ(away.m_fValue, 10.0f * ratio * 0.5f * 0.5f);
}

TEST_F(IdeaTest, AirTravelNeedsAnAirTypeAndABaseInReach) {
    EXPECT_FLOAT_EQ(EstimateAirTravelTime(1, &m_Brain, TypeOf("Tank"), 0, 0, 100, 0, 0), kIdeaTestNone);
    // No base at all: out of reach whatever the range.
    EXPECT_FLOAT_EQ(EstimateAirTravelTime(1, &m_Brain, TypeOf("Plane"), 0, 0, 100, 0, 0), kIdeaTestNone);
    // Range mode 1 can reach a target when a base is near it. The plane's limit of 400 is ample
    // for a way of 100, even halved, so the missing base alone makes this fail.
    EXPECT_FLOAT_EQ(EstimateAirTravelTime(1, &m_Brain, TypeOf("Plane"), 0, 0, 100, 0, 1), kIdeaTestNone);
}

TEST_F(IdeaTest, PreferredTransportIsTheQuickestFreeOneFirstOnTies) {
    CAIUnit* tank = MakeUnit("Tank");
    CAIUnit* shipA = MakeUnit("Ship");
    CAIUnit* shipB = MakeUnit("Ship");
    CAIUnit* shipC = MakeUnit("Ship");
    auto idea = MakeIdea(tank, kIdeaTestNone);
    FakeIdeaPlan plan(IAIActionPlan::kBestCase, &m_Project);
    // The times 4, 2, 2 put a tie between the second and third ship, so the result shows both that
    // the quickest wins and that the earlier entry wins a tie.
    for (auto [ship, time] : {std::pair{shipA, 4.0f}, {shipB, 2.0f}, {shipC, 2.0f}}) {
        auto desc = std::make_unique<CAIUnitTransportMovementDesc>(tank, idea.get());
        desc->m_pTransport = ship;
        desc->m_fTime = time;
        idea->m_TransportMovementDescs.push_back(std::move(desc));
    }
    CAIUnitTransportMovementDesc* best = idea->GetPreferredTransport(&plan);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->m_pTransport, shipB);
    // A reserved transport is passed over.
    CAIUnitActionIdea other(&m_Project, shipB);
    // The reservation is held by an idea other than the passenger's. The choice then falls to
    // shipC at time 2, not back to shipA at 4, so the remaining ships are still compared by time.
    shipB->ReserveFor(&other);
    EXPECT_EQ(idea->GetPreferredTransport(&plan)->m_pTransport, shipC);
}

// Stack

TEST_F(IdeaTest, StackKeepsAscendingTimesAndTheOrderOfEqualOnes) {
    FakeIdeaPlan plan(IAIActionPlan::kBestCase, &m_Project);
    CAIUnitActionStack stack(&plan);
    EXPECT_FLOAT_EQ(stack.GetFirstEngagedTime(), kIdeaTestNone);
    std::vector<std::unique_ptr<CAIUnitActionIdea>> ideas;
    // Ideas 0 and 2 share the time 5, to show that a later equal idea goes in behind the earlier
    // one. The expected order is 3, 1, 0, 2.
    for (float t : {5.0f, 3.0f, 5.0f, 1.0f}) ideas.push_back(MakeIdea(MakeUnit("Tank"), t));
    // The smaller of the own and the transport time.
    ideas[3]->m_fTimeToTarget = kIdeaTestNone;
    ideas[3]->m_fTransportTime = 1.0f;
    for (auto& idea : ideas) stack.AddIdea(idea.get());
    const auto& items = stack.GetItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]->m_pIdea, ideas[3].get());
    EXPECT_EQ(items[1]->m_pIdea, ideas[1].get());
    EXPECT_EQ(items[2]->m_pIdea, ideas[0].get());
    EXPECT_EQ(items[3]->m_pIdea, ideas[2].get());
    EXPECT_EQ(items[0]->m_nCheck, CAIUnitActionStackItem::kCheck);

    // A target of another time changes the time, not the place.
    CAIUnitTransportMovementDesc quick(nullptr, ideas[2].get());
    quick.m_fTime = 0.5f;
    // At 0.5 the item is now quicker than the front one at 1, yet it stays last. The list is
    // sorted when ideas are added, so once targets are set its times need not ascend.
    items[3]->SetTarget(&quick);
    EXPECT_FLOAT_EQ(items[3]->m_fTime, 0.5f);
    EXPECT_EQ(stack.GetItems()[3]->m_pIdea, ideas[2].get());
    // Without a target the time comes from the idea again: the smaller of 5 and none, so 5.
    items[3]->DropTarget();
    EXPECT_FLOAT_EQ(items[3]->m_fTime, 5.0f);
}

TEST_F(IdeaTest, BestCaseActivationKeepsCapabilityAndTransportLoadInStep) {
    FakeIdeaPlan plan(IAIActionPlan::kBestCase, &m_Project);
    CAIUnitActionStack stack(&plan);
    CAIUnit* ship = MakeUnit("Ship");
    auto idea = MakeIdea(MakeUnit("Tank"), 4.0f);
    CAIUnitActionStackItem* item = stack.AddIdea(idea.get());
    CAIUnitTransportMovementDesc desc(idea->m_pUnit, idea.get());
    desc.m_pTransport = ship;
    desc.m_fTime = 6.0f;
    item->SetTarget(&desc);

    item->SetActive(true);
    EXPECT_TRUE(item->IsEngaged());
    EXPECT_EQ(stack.CountEngaged(), 1);
    EXPECT_EQ(stack.GetFirstEngaged(), item);
    // The target's time of 6 replaces the idea's own 4, although 4 is smaller: a set target
    // decides the item's time.
    EXPECT_FLOAT_EQ(stack.GetFirstEngagedTime(), 6.0f);
    EXPECT_FLOAT_EQ(plan.m_Capability.m_UnitTypes.Get(TypeOf("Tank")), 1.0f);
    // The load is kept on the ship separately for the plan, so it has to be looked up with the
    // plan that activated the item.
    ASSERT_EQ(ship->GetLoad(&plan).m_Ideas.size(), 1u);

    stack.DeactivateAll();
    EXPECT_FALSE(item->IsEngaged());
    EXPECT_FLOAT_EQ(plan.m_Capability.m_UnitTypes.Get(TypeOf("Tank")), 0.0f);
    EXPECT_TRUE(ship->GetLoad(&plan).m_Ideas.empty());

    // A plan being destroyed leaves loads alone.
    item->SetActive(true);
    // The flag must be up before DeactivateAll. The call then changes nothing: the item stays
    // engaged and the ship keeps its one idea.
    plan.m_bDestroying = true;
    stack.DeactivateAll();
    EXPECT_TRUE(item->IsEngaged());
    EXPECT_EQ(ship->GetLoad(&plan).m_Ideas.size(), 1u);
}

TEST_F(IdeaTest, TaskForceEngagementIsTheReservation) {
    FakeIdeaPlan plan(IAIActionPlan::kTaskForce, &m_Project);
    CAIUnitActionStack stack(&plan);
    CAIUnit* tank = MakeUnit("Tank");
    auto mine = MakeIdea(tank, 2.0f);
    // Two ideas compete for the same tank. The reservation is stored on the unit and names the
    // idea holding it, so both items read their state from there.
    auto theirs = MakeIdea(tank, 3.0f);
    CAIUnitActionStackItem* a = stack.AddIdea(mine.get());
    CAIUnitActionStackItem* b = stack.AddIdea(theirs.get());

    a->SetActive(true);
    EXPECT_EQ(tank->GetReservingIdea(), mine.get());
    EXPECT_TRUE(a->IsEngaged());
    EXPECT_FALSE(a->IsTakenByOther());
    EXPECT_FALSE(b->IsEngaged());
    EXPECT_TRUE(b->IsTakenByOther());
    // Releasing through the other idea does not free it.
    b->SetActive(false);
    EXPECT_EQ(tank->GetReservingIdea(), mine.get());
    // Only the holder's own item frees the tank, which leaves it unreserved for the steps below.
    a->SetActive(false);
    EXPECT_FALSE(tank->IsReserved());

    // The chosen transport makes its own idea, which the item's idea keeps.
    CAIUnit* ship = MakeUnit("Ship");
    CAIUnitTransportMovementDesc desc(tank, mine.get());
    desc.m_pTransport = ship;
    a->SetTarget(&desc);
    // Setting the target only records the choice. This step creates the ship's idea and places it
    // in the item's idea, linked back to it as the passenger's idea and filed under the same
    // project.
    a->HandTargetToIdea();
    ASSERT_NE(mine->m_pTransportIdea, nullptr);
    EXPECT_EQ(mine->m_pTransportIdea->m_pUnit, ship);
    EXPECT_EQ(mine->m_pTransportIdea->m_pPassengerIdea, mine.get());
    EXPECT_EQ(mine->m_pTransportIdea->m_pProject, &m_Project);
}
