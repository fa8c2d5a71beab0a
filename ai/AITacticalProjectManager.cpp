/*
 * Carries a computer player's planning pass from its desires to unit orders.
 * CreateTacticalProjects fills the thought database with rated and ranked projects,
 * AllocateTacticalProjects lists the best of them, lets their strategies plan and works out
 * routes, and IssueTacticalOrders comes last. The stages share the thought database, the
 * allocation mark on each project and the steps queued on each unit's pathway finder. A queued
 * step marks a unit as taken, so the strike and idle stages pass it over. The owner's deletion is
 * polled between stages, and a stopped pass is left as it stands.
 */
#include "ai/AITacticalProjectManager.h"

#include <algorithm>
#include <memory>

#include "ai/AIBrain.h"
#include "ai/AICityBuildPlanner.h"
#include "ai/AIDesires.h"
#include "ai/AIObjects.h"
#include "ai/AIPlayer.h"
#include "ai/AIQuickCombat.h"
#include "ai/AITacticalProject.h"
#include "ai/AITacticalStrategy.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitPathway.h"
#include "core/Log.h"
#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "world/WorldObjects.h"

namespace {

constexpr float kManagerNone = 1000000.0f;
// Projects beyond this many in the evaluation list get no best-case ideas, though their strategies
// still go through the best-case value test.
constexpr int kBestCaseProjects = 40;
constexpr float kUpgradeCostLimit = 100.0f;

// A unit without a pathway finder counts as having no steps, so callers that go on to queue one
// must still test the finder.
bool HasSteps(const CAIUnit* unit) {
    const CAIUnitPathwayFinder* finder = unit->GetPathwayFinder();
    return finder && !finder->GetSteps().empty();
}

// The own units of the player's objects, in list order.
std::vector<CAIUnit*> OwnUnits(const CAIThoughtDatabase& thoughts) {
    // The pointers are copied so that callers loop over a fixed list, not over m_MyObjects itself,
    // while steps and decisions are being made.
    std::vector<CAIUnit*> units;
    for (CAIPoiObject* object : thoughts.m_MyObjects)
        if (object->IsUnit()) units.push_back(static_cast<CAIUnit*>(object));
    return units;
}

}  // namespace

// The budgets are tried in a fixed order and only the first that fits is spent. With a free share
// of 0.25 and one participant, the strategy draws on the small budget, then on the single one once
// ten small ones are gone, and only then on second choices. At that share, a plan with no
// participants or more than three can only become a second choice.
int CAIAllocationCounters::Decide(float freeShare, int participants) {
    // The participant count plays no part here: while more than 0.3 of the objects are free, a
    // plan of any size is a first choice.
    if (m_nFirst < kFirstLimit && freeShare > 0.3f) {
        ++m_nFirst;
        return 1;
    }
    if (m_nSmall < kSmallLimit && participants >= 1 && participants <= 3) {
        ++m_nSmall;
        return 1;
    }
    if (m_nSingle < kSingleLimit && participants == 1) {
        ++m_nSingle;
        return 1;
    }
    if (m_nSecond < kSecondLimit) {
        ++m_nSecond;
        return 2;
    }
    return 0;
}

CAIThoughtDatabase* CAITacticalProjectManager::Thoughts() const {
    return m_pBrain ? m_pBrain->GetThoughtDatabase() : nullptr;
}

// Without a brain or an owner this answers false, so callers need their own check for a missing
// thought database.
bool CAITacticalProjectManager::Stopping() const {
    const CAIPlayer* owner = m_pBrain ? m_pBrain->GetOwner() : nullptr;
    return owner && owner->IsMarkedForDeletion();
}

void CAITacticalProjectManager::CreateTacticalProjects() {
    CAIThoughtDatabase* thoughts = Thoughts();
    if (!thoughts) return;
    DebugLogBool(true);
    int counter = 1;
    // A desire taken as a goal by an earlier project of the walk seeds none.
    for (CAIDesireSpatial* desire : thoughts->m_SortedDesires) {
        const int action = CAITacticalProject2::PrimaryActionForDesire(desire);
        if (action == 0) continue;
        auto project = std::make_unique<CAITacticalProject2>(m_pBrain);
        // Numbers are given only to desires that seed a project, so they run from 1 without gaps.
        project->m_nId = counter++;
        project->SetPrimaryAction(action);
        project->AddPrimaryGoal(desire);
        if (action == 1) project->AddNearbyGoalsAndResistance(desire);
        // Rating comes after the goals and resistance are collected and before the project is
        // moved into the database, after which the local pointer is empty.
        project->Evaluate();
        thoughts->AddProject(std::move(project));
    }
    // Ranks compare projects with each other, so they are numbered once all are in.
    // ChooseEvaluationList reads them through IsAmongTopRanks.
    thoughts->NumberScoreOrders();
}

// With orders 9, 7, 7, 4 in the list, a new 7 goes in just before the 4.
void CAITacticalProjectManager::InsertIntoEvaluationList(CAITacticalProject2* project) {
    project->m_bOnEvaluationList = true;
    // After every project of equal or higher order: ties keep their order.
    auto at = std::find_if(m_EvaluationList.begin(), m_EvaluationList.end(), [&](const CAITacticalProject2* p) {
        return p->OrderOfProcessing < project->OrderOfProcessing;
    });
    m_EvaluationList.insert(at, project);
}

// Clearing the list leaves m_bOnEvaluationList set on the projects, so this is meant to run once
// for each set of projects. If rank 5 yields 7 projects and rank 6 brings that to 11, the loop
// ends before rank 7.
void CAITacticalProjectManager::ChooseEvaluationList() {
    m_EvaluationList.clear();
    CAIThoughtDatabase* thoughts = Thoughts();
    if (!thoughts) return;
    for (int n = 5; n <= 8; ++n) {
        // Widening looks at the count only before each step.
        if (n > 5 && m_EvaluationList.size() >= 10) break;
        for (const auto& project : thoughts->m_AllProjects)
            if (!project->m_bOnEvaluationList && project->IsAmongTopRanks(n)) InsertIntoEvaluationList(project.get());
    }
}

void CAITacticalProjectManager::AllocateTacticalProjects() {
    CAIThoughtDatabase* thoughts = Thoughts();
    if (!thoughts || Stopping()) return;
    ChooseEvaluationList();
    if (Stopping()) return;
    for (CAITacticalProject2* project : m_EvaluationList) {
        project->CreateStrategiesAndUnitActionIdeas();
        if (Stopping()) return;
    }
    const size_t bestCase = std::min<size_t>(m_EvaluationList.size(), kBestCaseProjects);
    for (size_t i = 0; i < bestCase; ++i) {
        m_EvaluationList[i]->CreateBestCaseActionIdeas();
        if (Stopping()) return;
    }
    // GetStrategies empties this vector on each call, so one buffer serves all projects.
    // Strategies whose best case is worth nothing never reach the database list that the later
    // stages walk.
    std::vector<CAITacticalProject2Strategy*> strategies;
    for (CAITacticalProject2* project : m_EvaluationList) {
        project->GetStrategies(strategies);
        for (CAITacticalProject2Strategy* strategy : strategies)
            if (strategy->GetBestCaseValue() > 0.0f) thoughts->AddStrategy(strategy);
    }
    if (Stopping()) return;
    // Runs before any allocation, so units sent to upgrade already hold a step when strikes and
    // idle decisions look for free units.
    SendUnitsToUpgrade();
    if (Stopping()) return;
    DecideAllocations();
    if (Stopping()) return;
    OfferStrikeTargets();
    if (Stopping()) return;
    PlanSecondChoices();
    if (Stopping()) return;
    for (CAITacticalProject2Strategy* strategy : thoughts->m_Strategies)
        if (strategy->IsViable()) strategy->CreateTaskForcesAndPredefinedSteps();
    if (Stopping()) return;
    // One snapshot serves the three loops below and the opportunity loop. Each loop finishes its
    // stage for all units before the next begins: paths, then times, then timelines.
    const std::vector<CAIUnit*> units = OwnUnits(*thoughts);
    for (CAIUnit* unit : units)
        if (CAIUnitPathwayFinder* finder = unit->GetPathwayFinder()) finder->BuildStepPaths();
    for (CAIUnit* unit : units)
        if (CAIUnitPathwayFinder* finder = unit->GetPathwayFinder()) finder->ComputeAllTimes();
    for (CAIUnit* unit : units)
        if (CAIUnitPathwayFinder* finder = unit->GetPathwayFinder()) finder->BuildTimeline();
    if (Stopping()) return;
    for (CAITacticalProject2Strategy* strategy : thoughts->m_Strategies)
        if (strategy->IsViable() && strategy->GetProject()->m_bInterestingGeo)
            strategy->m_TaskForcePlan.SynchroniseArrival();
    if (Stopping()) return;
    // Strikes go before the idle decisions because the attack step they queue keeps an aircraft
    // off the idle list.
    LaunchStrikes();
    if (Stopping()) return;
    for (CAIUnit* unit : units)
        if (!unit->IsAir()) unit->ConsiderOpportunities();
    if (Stopping()) return;
    RunIdleUnitDecisions();
    if (Stopping()) return;
    CalculateRoutes();
    if (Stopping()) return;
    DebugLogBool(true);
}

// Needs a thought database, which AllocateTacticalProjects checks before calling.
void CAITacticalProjectManager::DecideAllocations() {
    CAIThoughtDatabase* thoughts = Thoughts();
    const int objects = thoughts->CountMyCities() + thoughts->CountMyUnits();
    CAIAllocationCounters counters;
    for (CAITacticalProject2Strategy* strategy : thoughts->m_Strategies) {
        CAITacticalProject2* project = strategy->GetProject();
        // Asked anew for each strategy: once one strategy of a project is viable, its remaining
        // ones are skipped and spend no budget.
        if (project->HasViableStrategy()) continue;
        if (project->HasForbiddenGoal()) {
            project->m_nAllocation = 5;
            strategy->m_nDecision = 5;
            continue;
        }
        // Worked out again on each turn. With 20 objects, 7 unreserved give 0.35 and allow a first
        // choice by share, while 6 give 0.3 and do not. A player with no objects gets 0, which
        // avoids dividing by zero.
        const float freeShare =
            objects > 0 ? static_cast<float>(thoughts->CountUnreservedObjects()) / static_cast<float>(objects) : 0.0f;
        const int decision = counters.Decide(freeShare, strategy->m_BestCasePlan.CountParticipants());
        if (decision != 0) {
            project->m_nAllocation = decision;
            strategy->m_nDecision = decision;
        }
        // The plan reserves what it takes, so the free share falls as decisions are made.
        if (project->m_nAllocation == 1) {
            strategy->m_TaskForcePlan.CreateActionIdeas();
            strategy->m_TaskForcePlan.CountParticipants();
            strategy->m_TaskForcePlan.UpdateValue();
        }
        if (Stopping()) return;
    }
}

void CAITacticalProjectManager::OfferStrikeTargets() {
    CAIThoughtDatabase* thoughts = Thoughts();
    if (thoughts->m_MyAirUnits.empty()) return;
    std::vector<CPoiObject*> bases;
    thoughts->CollectAirBases(thoughts->GetPlayer(), bases);
    std::vector<CAIDesireSpatial*> desires;
    for (CAITacticalProject2Strategy* strategy : thoughts->m_Strategies) {
        CAITacticalProject2* project = strategy->GetProject();
        if (!project->HasViableStrategy() || project->m_fEnemyAIPower <= 20.0f ||
            project->NationalPathwayTimeToTarget >= 2.0f)
            continue;
        project->GetEnemyUnitDesires(desires);
        // Shortest way from any air base to any enemy unit of the project. With no base or no
        // enemy it keeps its huge starting value, which rules aircraft out below.
        float nearest = kManagerNone;
        for (CAIDesireSpatial* desire : desires) {
            const CLocation at = desire->GetPosition();
            for (CPoiObject* base : bases) {
                float bx = 0.0f, by = 0.0f;
                base->GetPosition(bx, by);
                nearest = std::min(nearest, thoughts->GetDistance(at.m_fX, at.m_fY, bx, by));
            }
        }
        for (CAIUnit* unit : thoughts->m_MyAirUnits) {
            const float range = unit->GetReturnHomeRange();
            // A cheap first test for damage, reach and existing steps. If the nearest target lies
            // 6 from a base, a range of 5 or 6 is dropped, while a range of 8 goes on to the test
            // of each target from the aircraft's own position.
            if (unit->m_fRepairNeed > 0.0f || range <= nearest || HasSteps(unit)) continue;
            CAIQuickCombatData* data = CAIQuickCombatData::Of(unit->GetUnitType());
            float ux = 0.0f, uy = 0.0f;
            unit->GetPosition(ux, uy);
            for (CAIDesireSpatial* desire : desires) {
                const CLocation at = desire->GetPosition();
                const auto* target = dynamic_cast<const CUnit*>(desire->GetTargetWorldObject());
                if (!target || !data || thoughts->GetDistance(ux, uy, at.m_fX, at.m_fY) >= range) continue;
                const CAIQuickCombatPair* pair = data->GetPair(target->GetTemplate());
                // Only noted as a candidate here; LaunchStrikes later picks at most one for each
                // aircraft.
                if (pair && pair->CanFight()) unit->AddStrikeTarget(desire->GetTarget());
            }
        }
    }
}

// Two rounds over projects marked 2 that still have no viable strategy, both limited to best cases
// of at most two participants. The first takes only enemies with power below 40; the second drops
// that limit where the player has a city in the target geo.
void CAITacticalProjectManager::PlanSecondChoices() {
    CAIThoughtDatabase* thoughts = Thoughts();
    for (CAITacticalProject2Strategy* strategy : thoughts->m_Strategies) {
        CAITacticalProject2* project = strategy->GetProject();
        if (project->HasViableStrategy()) continue;
        if (project->m_nAllocation == 2 && strategy->m_BestCasePlan.CountParticipants() <= 2 &&
            project->m_fEnemyAIPower < 40.0f) {
            strategy->m_TaskForcePlan.CreateActionIdeas();
            strategy->m_TaskForcePlan.UpdateValue();
        }
    }
    for (CAITacticalProject2Strategy* strategy : thoughts->m_Strategies) {
        CAITacticalProject2* project = strategy->GetProject();
        if (project->m_nAllocation == 2 && !project->HasViableStrategy() && project->m_nMyCitiesInTargetGeo != 0 &&
            strategy->m_BestCasePlan.CountParticipants() <= 2)
            strategy->m_TaskForcePlan.CreateActionIdeas();
    }
}

void CAITacticalProjectManager::LaunchStrikes() {
    for (CAIUnit* unit : Thoughts()->m_MyAirUnits) {
        CAIUnitPathwayFinder* finder = unit->GetPathwayFinder();
        if (finder && unit->HasStrikeTargets() && finder->GetSteps().empty())
            if (CAIPoiObject* target = unit->PickStrikeTarget()) finder->AddStep(finder->NewAttackStep(target));
        // Cleared for busy aircraft as well, so no offer carries over into a later pass.
        unit->ClearStrikeTargets();
    }
}

void CAITacticalProjectManager::RunIdleUnitDecisions() {
    CAIThoughtDatabase* thoughts = Thoughts();
    if (!thoughts) return;
    // The list is complete before the first decision changes anything.
    std::vector<CAIUnit*> idle;
    for (CAIUnit* unit : OwnUnits(*thoughts))
        if (!unit->m_bHypothetical && !HasSteps(unit)) idle.push_back(unit);
    for (CAIUnit* unit : idle) unit->MakeIdleDecision();
}

void CAITacticalProjectManager::CalculateRoutes() {
    CAIThoughtDatabase* thoughts = Thoughts();
    const std::vector<CAIUnit*> units = OwnUnits(*thoughts);
    // Land transports plan after the units they may carry.
    for (bool landTransports : {false, true})
        for (CAIUnit* unit : units)
            if (unit->IsLandTransport() == landTransports)
                if (CAIUnitPathwayFinder* finder = unit->GetPathwayFinder()) finder->CalculateResult();
}

void CAITacticalProjectManager::IssueTacticalOrders() {
    CAIThoughtDatabase* thoughts = Thoughts();
    if (!thoughts) return;
    for (CAIUnit* unit : OwnUnits(*thoughts)) {
        if (CAIUnitPathwayFinder* finder = unit->GetPathwayFinder()) finder->EnsureResultAndOrders();
        // Orders already issued stay in force when the pass stops here; the remaining units get
        // none.
        if (Stopping()) return;
    }
}

void CAITacticalProjectManager::SendUnitsToUpgrade() {
    CAIThoughtDatabase* thoughts = Thoughts();
    if (!thoughts) return;
    for (CAIUnit* unit : OwnUnits(*thoughts)) {
        const CUnit* world = unit->m_pUnit;
        CAIUnitPathwayFinder* finder = unit->GetPathwayFinder();
        if (!world || !finder || !world->CanUpgrade()) continue;
        // A unit carried by another is left alone unless the carrier is itself in a city or
        // airfield.
        if (world->IsInsideUnit() && !world->IsInsideCity() && !world->IsInsideAirfield()) continue;
        CAIPoiObject* base = nullptr;
        float cost = 0.0f;
        if (!thoughts->FindUpgradeBase(unit, base, cost) || !base || cost >= kUpgradeCostLimit) continue;
        auto step = std::make_unique<CAIUnitPathwayPredefinedStep>(finder);
        step->SetObjectTarget(CAIUnitPathwayPredefinedStep::kEnterAndUpgrade, base);
        finder->AddStep(std::move(step));
    }
}

// The entries point into the projects' own force vectors, so they must not be used after the
// thought database frees its projects. The list is emptied even when there is no database.
void CAITacticalProjectManager::CollectProjectDemand(std::vector<CAIProjectDemand>& out) const {
    out.clear();
    CAIThoughtDatabase* thoughts = Thoughts();
    if (!thoughts) return;
    CListSort<CAITacticalProject2*> byScore2;
    thoughts->FillProjectsByScore2(byScore2);
    for (const CAITacticalProject2* project : byScore2)
        out.push_back({&project->m_PrimaryForce, &project->m_LocalForce, project->m_nMyCitiesInTargetGeo});
}
