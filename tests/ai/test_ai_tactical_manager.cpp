// The tactical-project manager: which projects are evaluated, how first and
// second choices are budgeted, the thought database's score lists, and a
// whole planning pass in a small world ending with real unit orders.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AIScenarioKit.h"
#include "ai/AIBrain.h"
#include "ai/AIDesires.h"
#include "ai/AITacticalProject.h"
#include "ai/AITacticalProjectManager.h"
#include "ai/AITacticalStrategy.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitPathway.h"
#include "objects/PoiMobile.h"

namespace {

using namespace qel::test;

// Rank of a project in each of the five score lists; 0 = not placed.
using Ranks = std::vector<int>;

// A brain with a thought database and a manager, without a world.
struct ProjectBook {
    ProjectBook() : brain(MakeMembers()) {}
    static CAIBrainMembers MakeMembers() {
        CAIBrainMembers members;
        members.m_pThoughts = std::make_unique<CAIThoughtDatabase>();
        members.m_pProjects = std::make_unique<CAITacticalProjectManager>();
        return members;
    }
    CAIThoughtDatabase& Thoughts() { return *brain.GetThoughtDatabase(); }
    CAITacticalProjectManager& Manager() {
        return static_cast<CAITacticalProjectManager&>(*brain.Members().m_pProjects);
    }
    CAITacticalProject2* Add(const Ranks& ranks, float order = 1.0f, float score0 = 0.0f) {
        auto project = std::make_unique<CAITacticalProject2>(&brain);
        project->m_nId = static_cast<int>(Thoughts().m_AllProjects.size()) + 1;
        for (size_t k = 0; k < ranks.size(); ++k) project->m_nScoreRank[k] = ranks[k];
        project->OrderOfProcessing = order;
        project->InitialEvaluationScore[0] = score0;
        CAITacticalProject2* raw = project.get();
        Thoughts().AddProject(std::move(project));
        return raw;
    }
    std::vector<int> EvaluationIds() {
        Manager().ChooseEvaluationList();
        std::vector<int> ids;
        for (const CAITacticalProject2* p : Manager().GetEvaluationList()) {
            EXPECT_TRUE(p->m_bOnEvaluationList);
            ids.push_back(p->m_nId);
        }
        return ids;
    }

    CAIBrain brain;
};

struct ManagerLists : ::testing::Test, ProjectBook {};

TEST_F(ManagerLists, EvaluationListTakesTheTopFiveAndWidensOnlyWhileShort) {
    // Three ranked first to third, the rest below eighth everywhere: three.
    Add({0, 0, 0, 0, 0});
    Add({1, 0, 0, 0, 0}, 2.0f);
    Add({2, 9, 0, 0, 0}, 5.0f);
    Add({3, 0, 0, 0, 12}, 3.0f);
    Add({9, 10, 11, 12, 13});
    EXPECT_EQ(EvaluationIds(), (std::vector<int>{3, 4, 2}));  // descending order of processing
    for (const auto& p : Thoughts().m_AllProjects)
        EXPECT_EQ(p->m_bOnEvaluationList, p->m_nId >= 2 && p->m_nId <= 4) << p->m_nId;
}

TEST_F(ManagerLists, WideningStopsOnceTenAreListedButOneStepMayPassTen) {
    struct Case {
        const char* name;
        std::vector<Ranks> ranks;
        size_t expected;
    };
    const std::vector<Case> cases = {
        // Ranks 1 to 12 in one score: 5, then 6, 7, 8 (each step starts below 10).
        {"one score", [] {
             std::vector<Ranks> r;
             for (int i = 1; i <= 12; ++i) r.push_back({i, 0, 0, 0, 0});
             return r;
         }(), 8},
        // Two scores' top five are ten projects already: no widening.
        {"ten at once", [] {
             std::vector<Ranks> r;
             for (int i = 1; i <= 6; ++i) r.push_back({i, 0, 0, 0, 0});
             for (int i = 1; i <= 6; ++i) r.push_back({0, i, 0, 0, 0});
             return r;
         }(), 10},
        // Nine at first; the sixth places of three scores carry it to 12.
        {"past ten", [] {
             std::vector<Ranks> r;
             for (int i = 1; i <= 6; ++i) r.push_back({i, 0, 0, 0, 0});
             for (int i = 1; i <= 6; ++i) r.push_back({0, i, 0, 0, 0});
             r[4] = {0, 0, 0, 0, 0};
             r.push_back({0, 0, 6, 0, 0});
             r.push_back({0, 0, 0, 0, 7});
             return r;
         }(), 12},
    };
    for (const Case& c : cases) {
        ProjectBook fresh;
        for (const Ranks& r : c.ranks) fresh.Add(r);
        EXPECT_EQ(fresh.EvaluationIds().size(), c.expected) << c.name;
    }
}

TEST_F(ManagerLists, ScoreListsHoldPositiveScoresInOrderAndTiesKeepInsertionOrder) {
    CAITacticalProject2* a = Add({}, 1.0f, 5.0f);
    CAITacticalProject2* b = Add({}, 1.0f, 0.0f);
    CAITacticalProject2* c = Add({}, 1.0f, 7.0f);
    CAITacticalProject2* d = Add({}, 1.0f, 5.0f);
    const std::vector<CAITacticalProject2*> list0(Thoughts().m_ScoreLists[0].begin(), Thoughts().m_ScoreLists[0].end());
    EXPECT_EQ(list0, (std::vector<CAITacticalProject2*>{c, a, d}));
    EXPECT_TRUE(Thoughts().m_ScoreLists[1].IsEmpty());
    // Without forbidden goals every listed project is ranked down the list.
    Thoughts().NumberScoreOrders();
    EXPECT_EQ(c->m_nScoreRank[0], 1);
    EXPECT_EQ(a->m_nScoreRank[0], 2);
    EXPECT_EQ(d->m_nScoreRank[0], 3);
    EXPECT_EQ(b->m_nScoreRank[0], 0);
    Thoughts().Reset();
    EXPECT_TRUE(Thoughts().m_AllProjects.empty());
    EXPECT_TRUE(Thoughts().m_ScoreLists[0].IsEmpty());
}

TEST(AllocationCounters, FirstChoicesAreBudgetedAndFallToTheOtherRules) {
    struct Case {
        const char* name;
        float freeShare;
        int participants;
        std::vector<int> decisions;  // of strategies in a row
    };
    auto run = [](std::vector<std::pair<int, int>> blocks) {
        std::vector<int> out;
        for (auto [decision, count] : blocks) out.insert(out.end(), static_cast<size_t>(count), decision);
        return out;
    };
    const std::vector<Case> cases = {
        // Sixteen strategies while the free share stays above 0.3: the 16th
        // is a second choice for a big plan ...
        {"big plans", 0.5f, 5, run({{1, 15}, {2, 10}, {0, 2}})},
        // ... and a first choice again for a small one.
        {"small plans", 0.5f, 2, run({{1, 15}, {1, 10}, {2, 10}, {0, 1}})},
        // Few free objects: small, then single-unit, then second choices.
        {"single units", 0.3f, 1, run({{1, 10}, {1, 10}, {2, 10}, {0, 1}})},
        {"no participants", 0.1f, 0, run({{2, 10}, {0, 1}})},
    };
    for (const Case& c : cases) {
        CAIAllocationCounters counters;
        std::vector<int> got;
        for (size_t i = 0; i < c.decisions.size(); ++i) got.push_back(counters.Decide(c.freeShare, c.participants));
        EXPECT_EQ(got, c.decisions) << c.name;
    }
}

// A whole planning pass of player 1 beside an enemy city; every target is
// in sight, as after a turn of looking.
struct ManagerPass : ::testing::Test {
    static void AddManager(CAIBrainMembers& members) {
        members.m_pProjects = std::make_unique<CAITacticalProjectManager>();
    }
    ManagerPass() { world.m_Geo.m_Settings.m_iVisibilityMode = 1; }
    EnemyCityScenario world{AddManager};
};

TEST_F(ManagerPass, AtWarTheCityIsAProjectAndTheUnitsGetOrders) {
    world.Build();
    world.Brain().Process();
    CAIThoughtDatabase& thoughts = *world.Brain().GetThoughtDatabase();
    ASSERT_FALSE(thoughts.m_AllProjects.empty());
    bool captureEnemyCity = false;
    for (const auto& p : thoughts.m_AllProjects) {
        EXPECT_GT(p->m_nId, 0);
        for (CAIDesireSpatial* goal : p->m_PrimaryGoals)
            captureEnemyCity |= p->PrimaryAction == CAITacticalProject2::kCaptureArea &&
                                goal->GetTargetWorldObject() == world.m_pEnemyCity;
    }
    EXPECT_TRUE(captureEnemyCity);
    // The infantry was planned for and its orders reached the world unit.
    CAIUnit* infantry = world.AI<CAIUnit>(world.m_pInfantry);
    ASSERT_NE(infantry, nullptr);
    ASSERT_NE(infantry->GetPathwayFinder(), nullptr);
    EXPECT_FALSE(infantry->GetPathwayFinder()->GetSteps().empty());
    EXPECT_GT(world.m_pInfantry->GetOrderCount(), 0);
}

TEST_F(ManagerPass, AtPeaceTheCityIsOffLimitsAndItsStrategiesGetDecisionFive) {
    world.SetRelation(1, 2, 2);
    world.Build();
    CAIBrain& brain = world.Brain();
    brain.Process();
    CAIThoughtDatabase& thoughts = *brain.GetThoughtDatabase();
    auto& manager = static_cast<CAITacticalProjectManager&>(*brain.Members().m_pProjects);
    CAITacticalProject2* project = nullptr;
    for (const auto& p : thoughts.m_AllProjects)
        if (p->m_PrimaryGoals.size() == 1 && p->m_PrimaryGoals[0]->GetTargetWorldObject() == world.m_pEnemyCity)
            project = p.get();
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(project->HasForbiddenGoal());
    // Never ranked, so never chosen for evaluation ...
    EXPECT_FALSE(project->IsAmongTopRanks(8));
    EXPECT_FALSE(project->m_bOnEvaluationList);
    // ... and should its strategies come up for a decision, they get none but 5.
    thoughts.m_Strategies.RemoveAll();
    project->CreateStrategiesAndUnitActionIdeas();
    std::vector<CAITacticalProject2Strategy*> strategies;
    project->GetStrategies(strategies);
    ASSERT_FALSE(strategies.empty());
    for (CAITacticalProject2Strategy* s : strategies) thoughts.m_Strategies.AddTail(s);
    manager.DecideAllocations();
    EXPECT_EQ(project->m_nAllocation, CAITacticalProject2::kGoalTaken);
    for (CAITacticalProject2Strategy* s : strategies) EXPECT_EQ(s->m_nDecision, CAITacticalProject2::kGoalTaken);
    EXPECT_EQ(thoughts.CountUnreservedObjects(), thoughts.CountMyCities() + thoughts.CountMyUnits());
}

}  // namespace
