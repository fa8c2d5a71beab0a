// A computer player's unit orders on the shared scenario worlds: the step an
// idea aims at its desire's target, then the orders issued from a pathway
// result (the wait before a synchronised start, each step type's order,
// refused orders, attacks on an enemy city, passengers carried by a ship).
#include <gtest/gtest.h>

#include "AIScenarioKit.h"
#include "ai/AIDesires.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AITacticalLinks.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/AIUnitPathway.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"

using namespace qel::test;
using Step = CAIUnitPathwayPredefinedStep;

namespace {

float At(int cell) { return cell * 4.0f + 2.0f; }

// A finder whose result is its steps as they stand: only the orders are tested.
class ScriptedFinder : public CAIUnitPathwayFinder {
public:
    using CAIUnitPathwayFinder::CAIUnitPathwayFinder;
    void CalculateResult() override {
        m_pResult = std::make_unique<CAIUnitPathwayResult>(this);
        for (const auto& step : m_Steps) m_pResult->AddStep()->SetFromStep(step.get());
        m_pResult->m_bValid = true;
    }
    Step* Push(int type, float x, float y, CAIObject* target = nullptr) {
        auto step = std::make_unique<Step>(this);
        step->m_iType = type;
        step->m_fTargetX = x;
        step->m_fTargetY = y;
        step->m_pTargetObject = target;
        m_Steps.push_back(std::move(step));
        return m_Steps.back().get();
    }
};

class RecordingProject : public IAITacticalProject {
public:
    explicit RecordingProject(CAIBrain* brain = nullptr, float x = 0.0f, float y = 0.0f)
        : m_pBrain(brain), m_fX(x), m_fY(y) {}
    CAIBrain* GetBrain() const override { return m_pBrain; }
    float GetNearestGoal(float, float, CAIDesireSpatial** goal) const override {
        if (goal) *goal = nullptr;
        return 1000000.0f;
    }
    void GetNearestTarget(float, float, float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
    }
    void GetFirstViableStrategyDesires(std::vector<CAIDesireSpatial*>&) override {}
    void AddTask(CAIUnitPathwayResultStep* step) override { m_Tasks.push_back(step); }
    CAIBrain* m_pBrain;
    float m_fX, m_fY;
    std::vector<CAIUnitPathwayResultStep*> m_Tasks;
};

// A desire of a chosen kind aimed at a world object.
class AimedDesire : public CAIDesireSpatial {
public:
    AimedDesire(int kind, CPoiObject* target) : m_iKind(kind), m_pWorldTarget(target) {}
    int GetKind() const override { return m_iKind; }
    CPoiObject* GetTargetWorldObject() const override { return m_pWorldTarget; }
    int m_iKind;
    CPoiObject* m_pWorldTarget;
};

// The scenario's AI units order through scripted finders; every target is
// in sight, as after a turn of looking.
template <class Scenario>
class OrdersOn : public ::testing::Test {
protected:
    OrdersOn() { m_World.m_Geo.m_Settings.m_iVisibilityMode = 1; }
    // The world's teardown deletes targets before the units whose orders aim
    // at them: the orders are left standing on purpose, so the teardown is
    // tested with them.
    CAIUnit* Scripted(CUnit* unit) {
        CAIUnit* ai = m_World.template AI<CAIUnit>(unit);
        if (ai) ai->m_pPathwayFinder = std::make_unique<ScriptedFinder>(*ai);
        return ai;
    }
    static ScriptedFinder& FinderOf(CAIUnit* unit) { return static_cast<ScriptedFinder&>(*unit->GetPathwayFinder()); }
    static std::vector<int> TypesOf(const CUnit* unit) {
        std::vector<int> types;
        for (int i = 0; i < unit->GetOrderCount(); ++i) types.push_back(unit->GetOrderAt(i)->GetType());
        return types;
    }
    // The orders-issued flag after the finder made sure of its orders.
    static bool Issue(CAIUnit* unit) {
        unit->GetPathwayFinder()->EnsureResultAndOrders();
        const CAIUnitPathwayResult* result = unit->GetPathwayFinder()->GetResult();
        return result && result->m_bOrdersIssued;
    }

    Scenario m_World;
};

class EnemyCityOrders : public OrdersOn<EnemyCityScenario> {
protected:
    EnemyCityOrders() {
        m_pTank = m_World.AddUnit("Tank", 1, 24, 12);
        m_World.Build();
    }
    CUnit* m_pTank;
};

}  // namespace

TEST_F(EnemyCityOrders, IdeaAimsAStepOnlyAtAKnownTargetOfAnAttackKind) {
    CAIUnit* infantry = m_World.AI<CAIUnit>(m_World.m_pInfantry);
    ASSERT_NE(infantry, nullptr);
    CCity* unknown = m_World.AddCity(2, 20, 5);  // made after the AI objects
    struct Case {
        int kind;
        CPoiObject* target;
        int stepType;  // 0: no step
    } cases[] = {
        {CAIDesire2::kCaptureCity, m_World.m_pEnemyCity, 7},
        {CAIDesire2::kDamageCity, m_World.m_pEnemyCity, 8},
        {CAIDesire2::kDestroyUnit, m_World.m_pGarrison[0], 6},
        {CAIDesire2::kDestroyUnit, m_World.m_pEnemyCity, 0},  // not a unit
        {CAIDesire2::kCaptureCity, unknown, 0},
        {CAIDesire2::kSpatial, m_World.m_pEnemyCity, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CAIUnitPathwayFinder* finder = infantry->GetPathwayFinder();
        finder->DiscardStepsAndResult();
        AimedDesire desire(c.kind, c.target);
        CAIUnitActionIdea idea;
        idea.SetAIObject(infantry);
        idea.m_Desires.push_back(&desire);
        idea.CreatePredefinedStep();
        if (c.stepType == 0) {
            EXPECT_EQ(idea.m_pStep, nullptr);
            EXPECT_TRUE(finder->GetSteps().empty());
            continue;
        }
        ASSERT_EQ(finder->GetSteps().size(), 1u);
        EXPECT_EQ(idea.m_pStep, finder->GetSteps().front().get());
        EXPECT_EQ(idea.m_pStep->m_iType, c.stepType);
        EXPECT_EQ(idea.m_pStep->m_pIdea, &idea);
        EXPECT_EQ(idea.m_pStep->m_pTargetObject, m_World.AI(c.target));
    }
}

TEST_F(EnemyCityOrders, ArrivalWaitPutsAShortWaitFirst) {
    struct Case {
        float wait;
        std::vector<int> types;
    } cases[] = {
        {0.05f, {enumType_MoveTo}},
        {2.0f, {enumType_Wait, enumType_MoveTo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        CAIUnit* ai = Scripted(m_pTank);
        ai->m_fArrivalWait = c.wait;
        FinderOf(ai).Push(Step::kMoveTo, At(20), At(12));
        EXPECT_TRUE(Issue(ai));
        EXPECT_EQ(TypesOf(m_pTank), c.types);
        if (c.types.front() == enumType_Wait) {
            EXPECT_FLOAT_EQ(m_pTank->GetOrderAt(0)->m_fWaitTimeLeft, 0.5f);
        }
        const CUnitOrder* move = m_pTank->GetOrderAt(m_pTank->GetOrderCount() - 1);
        EXPECT_FLOAT_EQ(move->m_fAimX, At(20));
        EXPECT_EQ(FinderOf(ai).GetResult()->m_Steps.front()->m_pMainOrder, move);
    }
}

TEST_F(EnemyCityOrders, UpgradeStepEntersThenUpgradesAndFilesTheTaskWithTheProject) {
    CAIUnit* ai = Scripted(m_pTank);
    RecordingProject project;
    CAIUnitActionIdea idea(&project, ai);
    Step* step = FinderOf(ai).Push(Step::kEnterAndUpgrade, At(6), At(10), m_World.AI(m_World.m_pOwnCity));
    step->m_pIdea = &idea;
    EXPECT_TRUE(Issue(ai));
    EXPECT_EQ(TypesOf(m_pTank), (std::vector<int>{enumType_Enter, enumType_Upgrade}));
    EXPECT_EQ(m_pTank->GetOrderAt(0)->GetTargetId(), m_World.m_pOwnCity->GetId());
    EXPECT_EQ(m_pTank->GetOrderAt(1)->GetTargetId(), m_World.m_pOwnCity->GetId());
    ASSERT_EQ(project.m_Tasks.size(), 1u);
    EXPECT_EQ(project.m_Tasks[0]->m_pStep, step);
}

TEST_F(EnemyCityOrders, ARefusedOrderKeepsTheEarlierOnesAndIsNotIssuedAgain) {
    CAIUnit* ai = Scripted(m_pTank);
    FinderOf(ai).Push(Step::kMoveTo, At(20), At(12));
    FinderOf(ai).Push(Step::kMoveTo, At(1), At(12));  // out at sea
    FinderOf(ai).Push(Step::kMoveTo, At(10), At(12));
    EXPECT_FALSE(Issue(ai));
    EXPECT_EQ(TypesOf(m_pTank), (std::vector<int>{enumType_MoveTo}));
    const CUnitOrder* first = m_pTank->GetOrderAt(0);
    const auto firstId = first->GetId();
    // The flag stays down, and the orders stand as they were.
    EXPECT_FALSE(Issue(ai));
    ASSERT_EQ(m_pTank->GetOrderCount(), 1);
    EXPECT_EQ(m_pTank->GetOrderAt(0), first);
    // A new route is issued afresh: a new order, wherever the allocator puts it.
    FinderOf(ai).DiscardResult();
    EXPECT_FALSE(Issue(ai));
    ASSERT_EQ(m_pTank->GetOrderCount(), 1);
    EXPECT_NE(m_pTank->GetOrderAt(0)->GetId(), firstId);
}

TEST_F(EnemyCityOrders, AttackOnTheCityCapturesOnlyWithACapturingType) {
    struct Case {
        bool infantry;  // captures cities; the tank does not
        int stepType;
        int attackMode;
    } cases[] = {
        {true, Step::kAttackCapture, enumAttackMode_Capture},
        {true, Step::kAttackNoCapture, enumAttackMode_Capture},
        {false, Step::kAttackCapture, enumAttackMode_CityOrAirfield},
        {false, Step::kAttackThird, enumAttackMode_CityOrAirfield},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepType);
        CUnit* unit = c.infantry ? m_World.m_pInfantry : m_pTank;
        CAIUnit* ai = Scripted(unit);
        FinderOf(ai).Push(c.stepType, At(30), At(10), m_World.AI(m_World.m_pEnemyCity));
        EXPECT_TRUE(Issue(ai));
        ASSERT_EQ(TypesOf(unit), (std::vector<int>{enumType_Attack}));
        const CUnitOrder* attack = unit->GetOrderAt(0);
        EXPECT_EQ(attack->GetTargetId(), m_World.m_pEnemyCity->GetId());
        EXPECT_EQ(attack->m_iAttackMode, c.attackMode);
    }
}

namespace {

// The sea crossing with the western land reaching the map's corner, so a
// walk to (0, 0) would be a valid order.
struct CornerCrossingScenario : AIScenario {
    CornerCrossingScenario() : AIScenario(Shores()) {
        m_pInfantry = AddUnit("Infantry", 1, 14, 10);
        m_pTransport = AddUnit("Transport", 1, 27, 10);
    }
    static std::vector<std::string> Shores() {
        std::vector<std::string> rows = SeaCrossingScenario::Shores();
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 24; ++x) rows[y][x] = '#';
        return rows;
    }
    CUnit* m_pInfantry = nullptr;
    CUnit* m_pTransport = nullptr;
};

// The corner crossing's infantry and ship, each with a scripted finder.
class CornerCrossingOrders : public OrdersOn<CornerCrossingScenario> {
protected:
    // Once the world is built.
    void ScriptBoth() {
        m_pInfantryAI = Scripted(m_World.m_pInfantry);
        m_pShipAI = Scripted(m_World.m_pTransport);
    }
    CUnit* Ship() const { return m_World.m_pTransport; }
    CUnit* Infantry() const { return m_World.m_pInfantry; }

    CAIUnit* m_pInfantryAI = nullptr;
    CAIUnit* m_pShipAI = nullptr;
};

class SeaCrossingOrders : public CornerCrossingOrders {
protected:
    explicit SeaCrossingOrders(bool secondPassenger = false) {
        if (secondPassenger) m_pSecond = m_World.AddUnit("Infantry", 1, 14, 12);
        m_World.Build();
        ScriptBoth();
        // Across the strait and on inland.
        m_pCrossing = FinderOf(m_pInfantryAI).Push(Step::kMoveTo, At(40), At(10));
        m_pCrossing->m_pTransport = m_pShipAI;
    }
    // The ship's pickup (at sea, or at the given column) and drop-off.
    Step* PlanShip(int pickupColumn) {
        Step* pickup = FinderOf(m_pShipAI).Push(Step::kPickup, At(pickupColumn), At(10), m_pInfantryAI);
        pickup->m_pLinkedStep = m_pCrossing;
        m_pCrossing->m_pPickupStep = pickup;
        Step* dropOff = FinderOf(m_pShipAI).Push(Step::kDropOff, At(35), At(10), m_pInfantryAI);
        dropOff->m_pLinkedStep = m_pCrossing;
        m_pCrossing->m_pDropOffStep = dropOff;
        return pickup;
    }

    Step* m_pCrossing = nullptr;
    CUnit* m_pSecond = nullptr;
};

class TwoPassengerCrossing : public SeaCrossingOrders {
protected:
    TwoPassengerCrossing() : SeaCrossingOrders(true) {}
};

}  // namespace

TEST_F(SeaCrossingOrders, PassengerBoardsAtTheMeetingPointLeavesAtTheDropOffThenGoesOn) {
    PlanShip(24);
    EXPECT_TRUE(Issue(m_pInfantryAI));
    // The ship was given its orders first, each with its meeting point.
    ASSERT_EQ(TypesOf(Ship()), (std::vector<int>{enumType_MoveTo, enumType_MoveTo}));
    const CPoiPD* boardAt = Ship()->GetOrderAt(0)->GetPoiPD();
    const CPoiPD* leaveAt = Ship()->GetOrderAt(1)->GetPoiPD();
    ASSERT_NE(boardAt, nullptr);
    ASSERT_NE(leaveAt, nullptr);
    ASSERT_EQ(TypesOf(Infantry()), (std::vector<int>{enumType_Enter, enumType_Exit, enumType_MoveTo}));
    EXPECT_EQ(Infantry()->GetOrderAt(0)->GetTargetId(), boardAt->GetId());
    EXPECT_EQ(Infantry()->GetOrderAt(1)->GetTargetId(), leaveAt->GetId());
    EXPECT_FLOAT_EQ(Infantry()->GetOrderAt(2)->m_fAimX, At(40));
}

TEST_F(SeaCrossingOrders, PassengerOfAnUnorderedPickupOnlyWalksToTheMeetingPoint) {
    Step* pickup = PlanShip(5);  // inland: the ship's order there is refused
    CAIRegionManager& regions = m_World.m_Common.GetAIRegionManager();
    pickup->m_iPickupLandRegion = regions.GetRegionIndexAtCell(23, 10);
    pickup->m_iPickupWaterRegion = regions.GetRegionIndexAtCell(24, 10);
    float x = 0.0f, y = 0.0f, wx = 0.0f, wy = 0.0f;
    ASSERT_TRUE(FinderOf(m_pShipAI).GetCrossingPoints(pickup->m_iPickupLandRegion, pickup->m_iPickupWaterRegion, x,
                                                      y, wx, wy));
    EXPECT_TRUE(Issue(m_pInfantryAI));
    EXPECT_EQ(Ship()->GetOrderCount(), 0);
    ASSERT_EQ(TypesOf(Infantry()), (std::vector<int>{enumType_MoveTo}));
    EXPECT_FLOAT_EQ(Infantry()->GetOrderAt(0)->m_fAimX, x);
    EXPECT_FLOAT_EQ(Infantry()->GetOrderAt(0)->m_fAimY, y);
}

TEST_F(TwoPassengerCrossing, ARefusedLaterStepLeavesTheMeetingPointsOfEarlierPassengersStanding) {
    PlanShip(24);
    // The second passenger's drop-off lies inland: the ship's orders stop
    // there, incomplete.
    CAIUnit* secondAI = Scripted(m_pSecond);
    Step* crossing = FinderOf(secondAI).Push(Step::kMoveTo, At(40), At(12));
    crossing->m_pTransport = m_pShipAI;
    Step* dropOff = FinderOf(m_pShipAI).Push(Step::kDropOff, At(50), At(12), secondAI);
    dropOff->m_pLinkedStep = crossing;
    crossing->m_pDropOffStep = dropOff;

    EXPECT_TRUE(Issue(m_pInfantryAI));
    ASSERT_EQ(TypesOf(Infantry()), (std::vector<int>{enumType_Enter, enumType_Exit, enumType_MoveTo}));
    ASSERT_GE(Ship()->GetOrderCount(), 2);
    const int boardAt = Ship()->GetOrderAt(0)->GetPoiPD()->GetId();
    const int leaveAt = Ship()->GetOrderAt(1)->GetPoiPD()->GetId();
    EXPECT_EQ(Infantry()->GetOrderAt(0)->GetTargetId(), boardAt);
    // The second passenger asks the ship again: its meeting points stay.
    Issue(secondAI);
    ASSERT_GE(Ship()->GetOrderCount(), 2);
    EXPECT_EQ(Ship()->GetOrderAt(0)->GetPoiPD()->GetId(), boardAt);
    EXPECT_EQ(Ship()->GetOrderAt(1)->GetPoiPD()->GetId(), leaveAt);
    EXPECT_TRUE(Infantry()->GetOrderAt(0)->ValidateAndUpdateMovementPath());
}

TEST_F(SeaCrossingOrders, PassengerWithoutAMeetingPointGetsNoOrders) {
    PlanShip(5);  // refused, and no pickup regions to meet at
    EXPECT_FALSE(Issue(m_pInfantryAI));
    EXPECT_EQ(Infantry()->GetOrderCount(), 0);
}

TEST(AIAirTravel, TakesStraightTimeWhenABaseLiesWithinReachOfTheTarget) {
    AirBasesScenario world([](CAIBrainMembers& m) { m.m_pThoughts = std::make_unique<CAIThoughtDatabase>(); });
    const CUnitTemplate* fighter = world.TypeNamed("Fighter");
    const float startX = At(5), y = At(5);
    struct Case {
        float targetX;
        int rangeMode;
        float time;
    } cases[] = {
        // The enemy city lies 140 from the last base; half the limit (200) reaches it.
        {At(120), 1, (At(120) - At(5)) / 100.0f + 2.0f},
        // 218 from the last base: out of reach.
        {At(85) + 218.0f, 1, 1000000.0f},
        // No other range mode reaches anything.
        {At(120), 2, 1000000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetX);
        EXPECT_FLOAT_EQ(EstimateAirTravelTime(1, &world.Brain(), fighter, startX, y, c.targetX, y, c.rangeMode), c.time);
    }
}

TEST(AITransportDescs, ALandUnitAcrossTheSeaListsTheShipsThatServeBothShores) {
    for (bool aboard : {false, true}) {
        SCOPED_TRACE(aboard);
        SeaCrossingScenario world;
        CUnit* second = world.AddUnit("Transport", 1, 30, 12);
        CUnit* walker = aboard ? world.AddUnit("Infantry", 1, 27, 10, world.m_pTransport) : world.m_pInfantry;
        world.Build();
        CAIUnit* infantry = world.AI<CAIUnit>(walker);
        ASSERT_NE(infantry, nullptr);
        const SMapPoint target = world.m_pEnemyCity->GetMapPosition();
        RecordingProject project(&world.Brain(), target.x, target.y);
        CAIUnitActionIdea idea(&project, infantry);
        idea.m_bNeedsTransport = true;  // its own way does not get there
        idea.InvokeTransportMovementDescs();
        EXPECT_TRUE(idea.m_bTransportDescsBuilt);
        std::vector<CAIUnit*> ships;
        for (const auto& desc : idea.m_TransportMovementDescs) {
            EXPECT_EQ(desc->m_pPassenger, infantry);
            EXPECT_EQ(desc->m_pIdea, &idea);
            ships.push_back(desc->m_pTransport);
        }
        // Aboard a ship, only that ship is asked.
        if (aboard) {
            EXPECT_EQ(ships, (std::vector<CAIUnit*>{world.AI<CAIUnit>(world.m_pTransport)}));
        } else {
            EXPECT_EQ(ships, (std::vector<CAIUnit*>{world.AI<CAIUnit>(world.m_pTransport), world.AI<CAIUnit>(second)}));
        }
        // Built once only.
        idea.InvokeTransportMovementDescs();
        EXPECT_EQ(idea.m_TransportMovementDescs.size(), ships.size());
    }
}

namespace {

// The infantry already rides in the ship, which is to set it down on the
// eastern shore; player 2's warship lies off that shore.
class BlockedShoreOrders : public CornerCrossingOrders {
protected:
    explicit BlockedShoreOrders(int dropOffColumn, int warshipColumn) {
        m_World.m_pInfantry = m_World.AddUnit("Infantry", 1, 27, 10, m_World.m_pTransport);
        CUnit* warship = m_World.AddUnit("Warship", 2, warshipColumn, 10);
        m_World.SetRelation(1, 2, 1);
        m_World.Build();
        warship->RecordVisibleTo(1, 0.0f);
        ScriptBoth();
        m_pLanding = FinderOf(m_pInfantryAI).Push(Step::kMoveTo, At(40), At(10));
        m_pLanding->m_pTransport = m_pShipAI;
        m_pDropOff = FinderOf(m_pShipAI).Push(Step::kDropOff, At(dropOffColumn), At(10), m_pInfantryAI);
        m_pDropOff->m_fStartX = m_World.m_pTransport->GetMapPosition().x;
        m_pDropOff->m_fStartY = m_World.m_pTransport->GetMapPosition().y;
        m_pDropOff->m_pLinkedStep = m_pLanding;
        m_pLanding->m_pDropOffStep = m_pDropOff;
    }

    Step* m_pLanding = nullptr;
    Step* m_pDropOff = nullptr;
};

// The drop-off 16 from the ship, the warship 8 beyond it: the enemy's zone
// covers the drop-off but not the ship.
class NearBlockedShore : public BlockedShoreOrders {
protected:
    NearBlockedShore() : BlockedShoreOrders(31, 33) {}
};

// The drop-off 28 from the ship: too far to set the passenger down here.
class FarBlockedShore : public BlockedShoreOrders {
protected:
    FarBlockedShore() : BlockedShoreOrders(34, 36) {}
};

}  // namespace

TEST_F(NearBlockedShore, ARefusedDropOffNearTheShipIsMadeWhereItStands) {
    // The way to the planned point is closed by the warship's zone.
    CUnitOrder* direct = new CUnitOrder;
    direct->AttachToWorld(Ship()->GetWorld());
    direct->SetPoiMobile(Ship()->GetId());
    direct->SetTypeMoveTo(At(31), At(10));
    ASSERT_TRUE(Ship()->AddOrder(direct));
    EXPECT_FALSE(direct->ValidateAndUpdateMovementPath());
    Ship()->ClearOrders();

    EXPECT_TRUE(Issue(m_pInfantryAI));
    ASSERT_EQ(TypesOf(Ship()), (std::vector<int>{enumType_MoveTo}));
    const CUnitOrder* meet = Ship()->GetOrderAt(0);
    EXPECT_FLOAT_EQ(meet->m_fAimX, m_pDropOff->m_fStartX);
    EXPECT_FLOAT_EQ(meet->m_fAimY, m_pDropOff->m_fStartY);
    ASSERT_NE(meet->GetPoiPD(), nullptr);
    // The passenger leaves the ship there and goes on by land.
    ASSERT_EQ(TypesOf(Infantry()), (std::vector<int>{enumType_Exit, enumType_MoveTo}));
    EXPECT_EQ(Infantry()->GetOrderAt(0)->GetTargetId(), meet->GetPoiPD()->GetId());
}

TEST_F(FarBlockedShore, ARefusedDropOffFarFromTheShipStaysRefused) {
    EXPECT_FALSE(Issue(m_pShipAI));
    EXPECT_EQ(Ship()->GetOrderCount(), 0);
    EXPECT_FALSE(Issue(m_pInfantryAI));
    EXPECT_EQ(Infantry()->GetOrderCount(), 0);
}
