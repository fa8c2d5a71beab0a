// Strategies of tactical projects and their plans: the value of a plan from
// its battle and participants, the choice of participants and of units to
// build, and the task forces made from a chosen plan.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "AIScenarioKit.h"
#include "ai/AIDesires.h"
#include "ai/AIQuickCombat.h"
#include "ai/AITacticalProject.h"
#include "ai/AITacticalStrategy.h"
#include "ai/AIRegions.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/AIUnitPathway.h"

using namespace qel::test;

namespace {

// An enemy unit as a requirement lists it.
struct EnemyUnit : IAIQuickCombatObject {
    EnemyUnit(const CUnitTemplate* t, int o) : type(t), owner(o) {}
    const CUnitTemplate* GetQuickCombatTemplate() const override { return type; }
    float GetHitPoints() const override { return static_cast<float>(type->m_iMaxHP); }
    float GetCurrentDefense() const override { return 0; }
    int GetOwnerNumber() const override { return owner; }
    int GetMemberCount() const override { return 0; }
    const IAIQuickCombatObject* GetMember(int) const override { return nullptr; }
    const CUnitTemplate* type;
    int owner;
};

// A goal at a fixed place with a fixed interest.
class FakeGoal : public CAIDesireSpatial {
public:
    FakeGoal(CLocation at, float interest) : m_At(at), m_fInterest(interest) {}
    float GetSimpleInterest() const override { return m_fInterest; }
    CLocation GetPosition() const override { return m_At; }
    CLocation m_At;
    float m_fInterest;
};

// A goal to capture a world object.
class FakeCapture : public FakeGoal {
public:
    FakeCapture(CPoiObject* target, CLocation at) : FakeGoal(at, 50.0f), m_pObject(target) {}
    int GetKind() const override { return kCaptureCity; }
    CPoiObject* GetTargetWorldObject() const override { return m_pObject; }
    CPoiObject* m_pObject;
};

// Player 1 (city in the west, infantry next to the enemy) against player 2's
// city with two tanks; a capture project on that city.
class StrategyTest : public ::testing::Test {
protected:
    StrategyTest() : m_Project(&m_World.Brain()) {}

    void SetUp() override {
        m_World.Build();
        float x = 0, y = 0;
        m_World.AI(m_World.m_pEnemyCity)->GetPosition(x, y);
        m_Project.m_Targets.push_back(CLocation(x, y));
        m_Project.SetPrimaryAction(CAITacticalProject2::kCaptureArea);
        m_Project.m_PrimaryForce.Set(10, 1.0f);  // one city to capture
    }

    const CUnitTemplate* T(const char* name) const { return m_World.TypeNamed(name); }

    // An idea of a unit of the type that reaches the target in that time.
    CAIUnitActionIdea* AddIdea(const char* type, float time, CAICity* city = nullptr) {
        auto idea = std::make_unique<CAIUnitActionIdea>(&m_Project, city, T(type));
        idea->m_fTimeToTarget = time;
        m_Project.m_UnitActionIdeas.push_back(std::move(idea));
        return m_Project.m_UnitActionIdeas.back().get();
    }

    void AddEnemies(const char* type, int owner, int n) {
        for (int i = 0; i < n; ++i) {
            m_Enemies.push_back(std::make_unique<EnemyUnit>(T(type), owner));
            m_Project.m_LocalForce.AddUnit(m_Enemies.back().get());
        }
    }

    // v of the plan's value with score 2, interest and enemy power at 0.
    float V(float bestTime) const {
        CPiecewiseLinearFunction curve;
        for (auto [x, y] : {std::pair{0.0f, 1.0f}, {5.0f, 0.4f}, {10.0f, 0.15f}, {20.0f, 0.1f}, {50.0f, 0.05f},
                            {100.0f, 0.0f}})
            curve.SetPoint(x, y);
        return curve.GetValue(bestTime);
    }
    static float Q(const CUnitTemplate* type) { return 0.1f * qel::ai::Quality(type) + 0.9f; }

    EnemyCityScenario m_World;
    CAITacticalProject2 m_Project;
    std::vector<std::unique_ptr<EnemyUnit>> m_Enemies;
};

TEST_F(StrategyTest, PlanWithoutEnemyUnitsIsAnOutrightWin) {
    AddIdea("Infantry", 2.0f);
    CAITacticalProject2Strategy strategy(&m_Project, 5);
    CAITacticalProject2Plan& plan = strategy.m_BestCasePlan;
    plan.CreateActionIdeas();

    EXPECT_FLOAT_EQ(plan.m_Results[CAITacticalProject2Plan::kOutcome], 2.0f);
    EXPECT_FLOAT_EQ(plan.m_Results[CAITacticalProject2Plan::kLossShare], 1.0f);
    EXPECT_EQ(plan.m_Participants.CountEngaged(), 1);
    EXPECT_FLOAT_EQ(plan.m_fBestTime, 2.0f);
    // u = 2 x loss share x outcome = 4, full coverage and satisfaction.
    const float expected = Q(T("Infantry")) * V(2.0f) * 4.0f;
    EXPECT_NEAR(plan.m_fValue, expected, 1e-5f);
    EXPECT_NEAR(plan.m_fRawValue, expected, 1e-5f);
    EXPECT_TRUE(plan.IsViable());
    EXPECT_EQ(plan.CountParticipants(), 1);
}

TEST_F(StrategyTest, EnemyFightersLeftStandingMakeThePlanWorthNothing) {
    m_World.SetRelation(1, 2, 1);
    AddEnemies("Tank", 2, 2);
    AddIdea("Infantry", 1.0f);
    CAITacticalProject2Strategy strategy(&m_Project, 0);
    CAITacticalProject2Plan& plan = strategy.m_BestCasePlan;
    plan.CreateActionIdeas();

    EXPECT_EQ(plan.m_nHostileTargets, 2);
    EXPECT_EQ(plan.m_FightTargets.size(), 2u);
    // The battle was fought and lost: value 0, nobody stays engaged, the
    // items stay for the next call.
    EXPECT_LT(plan.m_Results[CAITacticalProject2Plan::kOutcome], 1.0f);
    EXPECT_EQ(plan.m_fValue, 0.0f);
    EXPECT_FALSE(plan.IsViable());
    EXPECT_EQ(plan.m_Participants.GetItems().size(), 1u);
    EXPECT_EQ(plan.m_Participants.CountEngaged(), 0);
}

TEST_F(StrategyTest, TargetsCountOneUnownedUnitAndOnlyHostileOwners) {
    // Player 3 is at peace and targets nobody: its unit is no target.
    AddEnemies("Tank", 0, 2);
    AddEnemies("Tank", 2, 1);
    AddEnemies("Tank", 3, 1);
    m_World.SetRelation(1, 2, 1);
    CAITacticalProject2Strategy strategy(&m_Project, 0);
    CAITacticalProject2Plan& plan = strategy.m_BestCasePlan;
    plan.CreateActionIdeas();
    EXPECT_EQ(plan.m_nUnownedTargets, 2);
    EXPECT_EQ(plan.m_nHostileTargets, 1);
    ASSERT_EQ(plan.m_FightTargets.size(), 2u);
    EXPECT_EQ(plan.m_FightTargets[0], m_Enemies[0].get());
    EXPECT_EQ(plan.m_FightTargets[1], m_Enemies[2].get());
    // A strategy of kind 5 takes on the goals alone: no resistance, no targets.
    CAITacticalProject2Strategy goalsOnly(&m_Project, 5);
    goalsOnly.m_BestCasePlan.CreateActionIdeas();
    EXPECT_TRUE(goalsOnly.m_BestCasePlan.m_FightTargets.empty());
}

// The brain remembers the battles its plans fought: asking again gives bit
// for bit what fighting again gives, with the sides still set up for the
// trial battles; new targets are fought afresh.
TEST_F(StrategyTest, RememberedBattlesGiveWhatFightingAgainGives) {
    m_World.SetRelation(1, 2, 1);
    AddEnemies("Tank", 2, 1);
    for (const char* type : {"Infantry", "Tank", "Infantry", "Fighter", "Tank"}) AddIdea(type, 1.0f);
    CAITacticalProject2Strategy strategy(&m_Project, 0);
    CAITacticalProject2Plan& plan = strategy.m_BestCasePlan;
    CAIQuickCombatMemo& memo = m_World.Brain().GetBattleMemo();
    auto results = [&plan] {
        return std::vector<float>(std::begin(plan.m_Results), std::end(plan.m_Results));
    };
    auto foughtAfresh = [&plan, &results, &memo] {
        CAIQuickCombatMemo kept = std::move(memo);
        memo.Clear();
        plan.UpdateValueInFull();
        memo = std::move(kept);
        return results();
    };
    for (int enemies : {1, 3}) {
        SCOPED_TRACE(enemies);
        if (enemies == 3) AddEnemies("Tank", 2, 2);
        plan.CreateActionIdeas();
        ASSERT_GT(memo.GetCount(), 0u);
        // Every idea engaged: the battle the last round ended with, so a
        // battle kept from the old targets would be taken here.
        for (const auto& item : plan.m_Participants.GetItems()) item->SetActive(true);
        plan.UpdateValueInFull();
        const std::vector<float> first = results();
        const size_t side1 = plan.m_Battle.m_Side1.size(), side2 = plan.m_Battle.m_Side2.size();
        ASSERT_GE(side1, 2u);
        EXPECT_EQ(side2, plan.m_FightTargets.size());
        const std::vector<float> fresh = foughtAfresh();
        EXPECT_EQ(first, fresh);
        plan.UpdateValueInFull();  // remembered
        EXPECT_EQ(results(), fresh);
        EXPECT_EQ(plan.m_Battle.m_Side1.size(), side1);
        EXPECT_EQ(plan.m_Battle.m_Side2.size(), side2);
        for (const auto& item : plan.m_Participants.GetItems()) item->SetActive(false);
    }
}

TEST_F(StrategyTest, ParticipantFactorsScaleThePlansValue) {
    CAIUnit* infantry = m_World.AI<CAIUnit>(m_World.m_pInfantry);
    ASSERT_NE(infantry, nullptr);
    struct Case {
        const char* name;
        const char* second;     // a second engaged type, or null
        float repair, upgrade;  // of the real infantry unit
        float factor;           // t over the infantry's own quality term
    };
    const float transport = 0.01f * Q(T("Transport"));
    const Case cases[] = {
        {"infantry alone", nullptr, 0, 0, 1.0f},
        {"transport among the participants", "Transport", 0, 0, transport},
        {"repair and upgrade needs", nullptr, 0.5f, 0.25f, 1.0f - (0.6f * 0.5f + 0.4f * 0.25f) / Q(T("Infantry"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAITacticalProject2 project(&m_World.Brain());
        project.m_Targets = m_Project.m_Targets;
        infantry->m_fRepairUrgency = c.repair;
        infantry->m_fUpgradeNeed = c.upgrade;
        project.m_UnitActionIdeas.push_back(std::make_unique<CAIUnitActionIdea>(&project, infantry));
        project.m_UnitActionIdeas.back()->m_fTimeToTarget = 0.0f;
        if (c.second) {
            project.m_UnitActionIdeas.push_back(std::make_unique<CAIUnitActionIdea>(&project, nullptr, T(c.second)));
            project.m_UnitActionIdeas.back()->m_fTimeToTarget = 0.0f;
        }
        CAITacticalProject2Strategy strategy(&project, 5);
        CAITacticalProject2Plan& plan = strategy.m_BestCasePlan;
        plan.CreateActionIdeas();  // nothing to fight or capture: nobody engages
        for (const auto& item : plan.m_Participants.GetItems()) item->SetActive(true);
        plan.UpdateValueInFull();
        EXPECT_NEAR(plan.m_fValue, 4.0f * Q(T("Infantry")) * c.factor, 1e-5f);
    }
}

TEST_F(StrategyTest, ItemsOfEqualTimeKeepTheProjectsOrder) {
    CAIUnitActionIdea* a = AddIdea("Infantry", 5.0f);
    CAIUnitActionIdea* b = AddIdea("Tank", 3.0f);
    CAIUnitActionIdea* c = AddIdea("Tank", 5.0f);
    CAIUnitActionIdea* d = AddIdea("Infantry", 5.0f);
    CAITacticalProject2Strategy strategy(&m_Project, 5);
    strategy.m_BestCasePlan.CreateActionIdeas();
    const auto& items = strategy.m_BestCasePlan.m_Participants.GetItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]->m_pIdea, b);
    EXPECT_EQ(items[1]->m_pIdea, a);
    EXPECT_EQ(items[2]->m_pIdea, c);
    EXPECT_EQ(items[3]->m_pIdea, d);
    // The quickest that captures is engaged first; tanks bring nothing here.
    EXPECT_EQ(strategy.m_BestCasePlan.m_Participants.GetFirstEngaged(), items[1].get());
    EXPECT_FALSE(items[0]->IsEngaged());
    EXPECT_FALSE(items[2]->IsEngaged());
}

TEST_F(StrategyTest, UnitSharedByTwoViableStrategiesGetsOneStep) {
    CAITacticalProject2 project(&m_World.Brain());
    FakeCapture goal(m_World.m_pEnemyCity, m_Project.m_Targets[0]);
    goal.m_Requirement.Set(10, 1.0f);
    project.AddPrimaryGoal(&goal);
    CAIUnit* infantry = m_World.AI<CAIUnit>(m_World.m_pInfantry);
    project.m_UnitActionIdeas.push_back(std::make_unique<CAIUnitActionIdea>(&project, infantry));
    for (int slot : {0, 1}) project.m_StrategySlots[slot] = std::make_unique<CAITacticalProject2Strategy>(&project, 5);
    for (int slot : {0, 1}) project.m_StrategySlots[slot]->m_TaskForcePlan.CreateActionIdeas();
    for (int slot : {0, 1}) {
        ASSERT_TRUE(project.m_StrategySlots[slot]->IsViable());
        project.m_StrategySlots[slot]->CreateTaskForcesAndPredefinedSteps();
    }
    const auto& steps = infantry->GetPathwayFinder()->GetSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->m_iType, CAIUnitPathwayPredefinedStep::kAttackNoCapture);
    EXPECT_EQ(steps[0]->m_pIdea, project.m_UnitActionIdeas[0].get());
    EXPECT_EQ(project.m_pTaskForcePlan, &project.m_StrategySlots[1]->m_TaskForcePlan);
}

TEST(StrategyBuildTest, BuildGoesToTheQuickestCityThatFewerThanTwoItemsRelyOn) {
    // Player 1's western shore: the harbour city, a second city nearer to a
    // goal further west, the transport off the coast.
    SeaCrossingScenario world;
    CCity* nearCity = world.AddCity(1, 10, 10);
    world.Build();
    CAICity* near = world.AI<CAICity>(nearCity);
    CAICity* far = world.AI<CAICity>(world.m_pOwnCity);
    ASSERT_TRUE(near && far);
    const CUnitTemplate* infantry = world.TypeNamed("Infantry");

    for (int relying : {0, 1, 2}) {
        SCOPED_TRACE(relying);
        CAITacticalProject2 project(&world.Brain());
        project.m_Targets.push_back(CLocation(5 * 4.0f + 2.0f, 10 * 4.0f + 2.0f));
        project.m_PrimaryForce.Set(10, 1.0f);
        project.m_SuitableBuildableTemplates = {infantry};
        if (relying == 0) {
            ASSERT_LT(near->EstimateArrivalTime(&project, infantry), far->EstimateArrivalTime(&project, infantry));
            ASSERT_LT(far->EstimateArrivalTime(&project, infantry), CAIUnitActionIdea::kNone);
        }
        // Ideas built in the near city that never reach the goal.
        for (int i = 0; i < relying; ++i)
            project.m_UnitActionIdeas.push_back(std::make_unique<CAIUnitActionIdea>(&project, near, infantry));
        CAITacticalProject2Strategy strategy(&project, 5);
        CAITacticalProject2Plan& plan = strategy.m_BestCasePlan;
        plan.CreateActionIdeas();
        const CAIUnitActionStackItem* engaged = plan.m_Participants.GetFirstEngaged();
        ASSERT_NE(engaged, nullptr);
        EXPECT_EQ(engaged->m_pIdea->m_pCity, relying < 2 ? near : far);
        EXPECT_EQ(plan.m_Participants.GetItems().size(), static_cast<size_t>(relying) + 1);
        EXPECT_TRUE(plan.IsViable());
    }
}

TEST_F(StrategyTest, StrategyKindsTakeOnTheirDesireLists) {
    CAIDesireSpatial goal, local, pathway, opportunity;
    m_Project.m_PrimaryGoals = {&goal};
    m_Project.m_LocalResistance = {&local};
    m_Project.m_PathwayResistance = {&pathway};
    m_Project.m_OnTheWayOpportunities = {&opportunity};
    using List = std::vector<CAIDesireSpatial*>;
    const List all = {&goal, &local, &pathway, &opportunity}, noOpportunity = {&goal, &local, &pathway};
    const List expected[] = {all, noOpportunity, noOpportunity, all, noOpportunity, {&goal}, all};
    const bool airOnly[] = {false, false, true, false, true, false, false};
    for (int kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        CAITacticalProject2Strategy strategy(&m_Project, kind);
        List desires;
        strategy.GetDesires(desires);
        EXPECT_EQ(desires, expected[kind]);
        EXPECT_EQ(strategy.IsAirOnly(), airOnly[kind]);
    }
}

TEST_F(StrategyTest, ChosenTaskForceTakesItsGoalAndOrdersItsBuild) {
    CAITacticalProject2 project(&m_World.Brain());
    FakeGoal goal(m_Project.m_Targets[0], 50.0f);
    goal.m_Requirement.Set(10, 1.0f);
    project.AddPrimaryGoal(&goal);
    CAICity* city = m_World.AI<CAICity>(m_World.m_pOwnCity);
    project.m_UnitActionIdeas.push_back(std::make_unique<CAIUnitActionIdea>(&project, city, T("Infantry")));
    CAIUnitActionIdea* idea = project.m_UnitActionIdeas.back().get();
    idea->m_fTimeToTarget = 3.0f;
    project.m_StrategySlots[0] = std::make_unique<CAITacticalProject2Strategy>(&project, 5);
    CAITacticalProject2Strategy& strategy = *project.m_StrategySlots[0];
    CAITacticalProject2Plan& plan = strategy.m_TaskForcePlan;

    plan.CreateActionIdeas();
    ASSERT_TRUE(strategy.IsViable());
    // The task force holds the city: another project's task force cannot take it.
    EXPECT_EQ(city->GetReservingIdea(), idea);
    CAITacticalProject2 rival(&m_World.Brain());
    rival.AddPrimaryGoal(&goal);
    rival.m_UnitActionIdeas.push_back(std::make_unique<CAIUnitActionIdea>(&rival, city, T("Infantry")));
    rival.m_UnitActionIdeas.back()->m_fTimeToTarget = 3.0f;
    CAITacticalProject2Strategy other(&rival, 5);
    other.m_TaskForcePlan.CreateActionIdeas();
    EXPECT_TRUE(other.m_TaskForcePlan.m_Participants.GetItems()[0]->IsTakenByOther());
    EXPECT_FALSE(other.IsViable());

    ASSERT_EQ(m_World.m_pOwnCity->GetBuildQueueCount(), 0);
    strategy.CreateTaskForcesAndPredefinedSteps();
    EXPECT_EQ(project.m_pTaskForcePlan, &plan);
    ASSERT_EQ(idea->m_Desires.size(), 1u);
    EXPECT_EQ(idea->m_Desires[0], &goal);
    ASSERT_EQ(goal.m_UnitActionIdeas.size(), 1u);
    EXPECT_EQ(goal.m_UnitActionIdeas[0], idea);
    EXPECT_EQ(m_World.m_pOwnCity->GetBuildQueueCount(), 1);
}

TEST(StrategyArrivalTest, TransportOfALaterForceWaitsForTheForceInTheTargetGeo) {
    // Ground units walk land only, ships sail water only.
    SeaCrossingScenario world;
    for (const auto& t : world.m_pSet->GetUnitTemplates()) {
        auto& rates = const_cast<CMovementRates&>(t->GetMovementRates());
        const float rate = rates.GetRateFactor();
        if (t->IsLandUnit()) rates.SetPresetLand();
        if (t->IsWaterUnit()) rates.SetPresetWater();
        rates.SetRateFactor(rate);
    }
    CUnit* tankUnit = world.AddUnit("Tank", 1, 40, 10);  // already on the enemy's shore
    world.Build();
    auto* infantry = world.AI<CAIUnit>(world.m_pInfantry);
    auto* transport = world.AI<CAIUnit>(world.m_pTransport);
    auto* tank = world.AI<CAIUnit>(tankUnit);
    ASSERT_TRUE(infantry && transport && tank);
    const CAIRegion* east = world.m_Common.GetAIRegionManager().GetAIRegionAt(45 * 4.0f + 2, 10 * 4.0f + 2);
    ASSERT_NE(east, nullptr);

    CAITacticalProject2 project(&world.Brain());
    project.m_nTargetGeo = east->GetGeoId();
    CAIDesireSpatial goal;
    CAITacticalProject2Strategy strategy(&project, 5);
    CAITacticalProject2Plan& plan = strategy.m_TaskForcePlan;
    for (CAIUnit* unit : {infantry, tank}) {
        project.m_UnitActionIdeas.push_back(std::make_unique<CAIUnitActionIdea>(&project, unit));
        project.m_UnitActionIdeas.back()->m_Desires.push_back(&goal);
        plan.m_Participants.AddIdea(project.m_UnitActionIdeas.back().get())->SetActive(true);
    }

    // The tank attacks late; the infantry crosses on the transport.
    CAIUnitPathwayFinder& tankFinder = *tank->GetPathwayFinder();
    tankFinder.m_fStartTime = 30.0f;
    CAIUnitPathwayPredefinedStep* attack = tankFinder.AddStep(tankFinder.NewAttackStep(world.AI(world.m_pEnemyCity)));
    attack->m_pIdea = project.m_UnitActionIdeas[1].get();
    CAIUnitPathwayFinder& walker = *infantry->GetPathwayFinder();
    CAIUnitPathwayPredefinedStep* move = walker.AddMoveStep(50 * 4.0f + 2, 15 * 4.0f + 2);
    move->m_pIdea = project.m_UnitActionIdeas[0].get();
    move->SetTransport(transport);
    transport->GetPathwayFinder()->BuildStepPaths();

    const float landing = walker.GetTimeToGeo(project.m_nTargetGeo);
    const float strike = attack->GetArrivalTime(0);
    ASSERT_GT(landing, 0.0f);
    ASSERT_LT(landing, strike - 0.8f);
    plan.SynchroniseArrival();
    // The wait goes to the transport that carries the early arrival; units
    // already in the target geo never wait.
    EXPECT_NEAR(transport->m_fArrivalWait, strike - landing - 0.8f, 1e-4f);
    EXPECT_EQ(infantry->m_fArrivalWait, 0.0f);
    EXPECT_EQ(tank->m_fArrivalWait, 0.0f);
}

}  // namespace
