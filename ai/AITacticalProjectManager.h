// CAITacticalProjectManager: turns a computer player's desires into tactical
// projects each planning pass, picks the projects worth working on, lets
// their strategies plan with the player's units, hands the chosen strategies
// the units they need, offers air units targets of opportunity, and finally
// has every unit's route worked out and its orders issued.
#pragma once

#include <vector>

#include "ai/AIBrainMembers.h"

class CAIBrain;
class CAITacticalProject2;
struct CAIProjectDemand;
class CAIThoughtDatabase;

// The four budgets of first and second choices of one pass.
struct CAIAllocationCounters {
    static constexpr int kFirstLimit = 15, kSmallLimit = 10, kSingleLimit = 10, kSecondLimit = 10;
    int m_nFirst = 0, m_nSmall = 0, m_nSingle = 0, m_nSecond = 0;

    // The decision for a strategy (1 first choice, 2 second choice, 0 none)
    // from the player's share of free objects and the strategy's best-case
    // participant count; the budget used goes down by one.
    int Decide(float freeShare, int participants);
};

class CAITacticalProjectManager : public IAITacticalProjectManager {
public:
    explicit CAITacticalProjectManager(CAIBrain* brain = nullptr) : m_pBrain(brain) {}

    void SetBrain(CAIBrain* brain) override { m_pBrain = brain; }
    void CreateTacticalProjects() override;
    void AllocateTacticalProjects() override;
    void IssueTacticalOrders() override;
    // Units that can upgrade go to the cheapest base that is close enough.
    void SendUnitsToUpgrade();
    // Every free real unit of the player makes its idle decision.
    void RunIdleUnitDecisions();
    // What the pass's projects ask of the cities, in descending score 2.
    void CollectProjectDemand(std::vector<CAIProjectDemand>& out) const;

    // Marks and lists the projects among the top five of a score, widened
    // to the top six, seven and eight while fewer than ten are listed.
    void ChooseEvaluationList();
    // Descending OrderOfProcessing.
    // Valid until the thought database frees the projects.
    const std::vector<CAITacticalProject2*>& GetEvaluationList() const { return m_EvaluationList; }
    // First and second choices down the strategies; an off-limits goal gets 5.
    void DecideAllocations();

private:
    CAIThoughtDatabase* Thoughts() const;
    // The computer player is being deleted: the pass stops.
    bool Stopping() const;
    void InsertIntoEvaluationList(CAITacticalProject2* project);
    void OfferStrikeTargets();
    void PlanSecondChoices();
    void LaunchStrikes();
    // Every unit's route, worked out before any order is given.
    void CalculateRoutes();

    CAIBrain* m_pBrain;
    std::vector<CAITacticalProject2*> m_EvaluationList;  // not owned
};
