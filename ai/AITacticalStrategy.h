// The strategies of a tactical project: the alternative ways of carrying it
// out. A strategy says which of the project's desire lists it takes on and
// holds two plans: a best-case plan that may count on units the cities could
// still build, and a task-force plan that counts only on the player's real
// units and becomes task forces when the strategy is chosen. A plan picks
// participants among the project's unit action ideas, checks with a quick
// battle whether they would beat the enemy units in the way, and computes a
// value; a plan with a value above 0 is viable. Everything here lives for one
// planning pass, with its project.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ai/AIEvaluation.h"
#include "ai/AIQuickCombat.h"
#include "ai/AITacticalLinks.h"
#include "ai/AIUnitActionStack.h"
#include "core/PiecewiseLinearFunction.h"

class CAICity;
class CAIDesireSpatial;
class CAITacticalProject2;
class CAITacticalProject2Strategy;
class CAIThoughtDatabase;
class CAIUnitActionIdea;
class CUnitTemplate;

class CAITacticalProject2Plan : public IAIActionPlan {
public:
    static constexpr float kNone = 1000000.0f;
    static constexpr int kPlayerSlots = 11;
    enum { kResults = 6 };
    enum { kOutcome = 0, kLossShare, kSide1LostCost, kSide2LostCost, kSide2LostWeighted, kSide2RemainingWeighted };

    CAITacticalProject2Plan(CAITacticalProject2* project, CAITacticalProject2Strategy* strategy, int planKind);
    ~CAITacticalProject2Plan() override;
    CAITacticalProject2Plan(const CAITacticalProject2Plan&) = delete;
    CAITacticalProject2Plan& operator=(const CAITacticalProject2Plan&) = delete;

    // IAIActionPlan
    int GetPlanKind() const override { return m_nPlanKind; }
    bool IsBeingDestroyed() const override { return m_bBeingDestroyed; }
    CAICapabilityProfile& GetCapability() override { return m_Capability; }
    IAITacticalProject* GetProject() const override;

    // Planning
    // Builds the requirement and targets, gathers the project's ideas (first
    // call only), picks participants, tries builds and computes the value.
    void CreateActionIdeas();
    // Engages the items in time order while they add capability or fighting power.
    void SelectParticipants();
    // Tries one hypothetical unit per buildable type in the quickest city
    // that fewer than two items rely on; keeps the best. True when one was kept.
    bool AddBestBuild();
    // Recomputes the value when it is out of date.
    void UpdateValue();
    // Recomputes the value whatever the dirty flag says.
    void UpdateValueInFull();
    void RunBattle();
    // The brain's kept battle results; null without a brain.
    CAIQuickCombatMemo* BattleMemo() const;
    // Has units of the target geo's task force wait so that all arrive together.
    void SynchroniseArrival();
    // Hands engaged items their desires, orders what must be built and aims
    // the units' first steps.
    void CreateTaskForces();

    // Queries
    bool IsViable() const { return m_fValue > 0.0f; }
    // Engaged participants plus the distinct transports they ride.
    int CountParticipants() const;
    // One entry per own AI city.
    void GetCityTimes(const CUnitTemplate* type, std::vector<CCityAndTime>& out) const;
    // The same, kept by the project while a round of its plans is open.
    const std::vector<CCityAndTime>& KeptCityTimes(const CUnitTemplate* type);
    void SaveValue();
    void RestoreValue();

    CAITacticalProject2* m_pProject;
    CAITacticalProject2Strategy* m_pStrategy;
    int m_nPlanKind;
    bool m_bHostileTo[kPlayerSlots] = {};
    int m_nUnownedTargets = 0;
    int m_nHostileTargets = 0;
    std::vector<const IAIQuickCombatObject*> m_FightTargets;  // not owned
    CAIUnitActionStack m_Participants;
    CPiecewiseLinearFunction m_TimeCurve;
    CAICapabilityVector m_Requirement;
    CAICapabilityProfile m_Capability;
    bool m_bDirty = true;
    float m_fBestTime = kNone;
    float m_fRawValue = 0.0f;
    float m_fValue = 0.0f;
    float m_fBestValue = 0.0f;
    CAIQuickCombat m_Battle;
    float m_Results[kResults] = {};
    // Battles fought since the targets were collected, by side 1 (types and
    // hit points, in order): the plan tries the same sets of participants
    // again and again, and the targets do not change within the pass.
    float m_fCaptureCoverage = 0.0f;
    float m_fCaptureSatisfaction = 0.0f;
    struct Saved {
        float m_fRawValue = 0.0f;
        float m_fValue = 0.0f;
        float m_Results[kResults] = {};
    } m_Saved;

private:
    CAIThoughtDatabase* GetThoughts() const;
    void BuildRequirement();
    void MarkHostilePlayers();
    void CollectFightTargets();
    void GatherIdeas();
    // Whether the item's type adds capability or fighting power to the plan.
    bool AddsCapability(const CUnitTemplate* type);
    bool AddsFightingPower(const CUnitTemplate* type);
    // Raw value with the build idea engaged, the plan left as it was.
    float TryBuildIdea(CAIUnitActionIdea* idea, float& without);

    bool m_bBeingDestroyed = false;
    std::vector<CCityAndTime> m_CityTimes;  // KeptCityTimes' answer outside a round
    // Build ideas kept by AddBestBuild; the stack only points at them.
    std::vector<std::unique_ptr<CAIUnitActionIdea>> m_BuildIdeas;
};

class CAITacticalProject2Strategy {
public:
    enum { kNoDecision = 0, kFirstChoice = 1, kSecondChoice = 2, kGoalTaken = 5 };

    CAITacticalProject2Strategy(CAITacticalProject2* project, int kind);
    ~CAITacticalProject2Strategy();
    CAITacticalProject2Strategy(const CAITacticalProject2Strategy&) = delete;
    CAITacticalProject2Strategy& operator=(const CAITacticalProject2Strategy&) = delete;

    // Which desire lists the kind takes on (kinds 0 to 6).
    bool IncludesLocalResistance() const;
    bool IncludesPathwayResistance() const;
    bool IncludesOnTheWay() const;
    bool IsAirOnly() const;

    // Appends the Primary Goals, then the included lists: Local, Pathway, On The Way.
    void GetDesires(std::vector<CAIDesireSpatial*>& out) const;
    // The best-case step of the project's CreateBestCaseActionIdeas.
    void CreateBestCaseActionIdeas() { m_BestCasePlan.CreateActionIdeas(); }
    // The best-case plan's value, brought up to date.
    float GetBestCaseValue();
    CAITacticalProject2* GetProject() const { return m_pProject; }
    // Brings the task-force plan's value up to date; true when above 0.
    bool IsViable();
    void CreateTaskForcesAndPredefinedSteps();

    CAITacticalProject2* m_pProject;
    int m_nKind;
    int m_nDecision = kNoDecision;
    CAITacticalProject2Plan m_BestCasePlan;
    CAITacticalProject2Plan m_TaskForcePlan;
};
