// CAICityBuildPlanner: decides what a computer player's cities produce. It
// weighs the enemy strength the player faces (hostile units plus what its
// best tactical projects must beat) against what it has and is building,
// ranks its cities by urgency and gives every city with an empty build queue
// the build option that scores best.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ai/AIBrainMembers.h"

class CAIBrain;
class CAICapabilityVector;
class CAICity;
class CAIPlayer;

// A build need of the pass (none is made yet; the brain frees them).
struct CAIBuildNeed {
    CAICity* m_pCity = nullptr;
    float m_fValue = 0.0f;
};

// What the planner reads of one tactical project.
struct CAIProjectDemand {
    const CAICapabilityVector* m_pPrimaryForce = nullptr;
    const CAICapabilityVector* m_pLocalForce = nullptr;
    int m_nMyCitiesInTargetGeo = 0;
};
// Fills the list with the pass's projects in descending score 2.
using AIProjectDemandSource = std::function<void(std::vector<CAIProjectDemand>& out)>;

class CAICityBuildPlanner : public IAICityBuildPlanner {
public:
    CAICityBuildPlanner() = default;
    ~CAICityBuildPlanner() override;

    void SetBrain(CAIBrain* brain) override { m_pBrain = brain; }
    // The tactical projects' demand; without a source no project adds to the threat.
    void SetProjectDemandSource(AIProjectDemandSource source) { m_ProjectDemand = std::move(source); }

    // Sets each own city's defence and land needs from its danger and turns an
    // almost finished unit into a hypothetical AI unit (one per pass at most).
    void ResetBuildNeeds() override;
    void ClearBuildNeeds() override { m_BuildNeeds.clear(); }
    // One build order for every city with an empty build queue.
    void PlanProduction() override;

    int GetCitiesPassedOver() const { return m_nCitiesPassedOver; }
    const std::vector<std::unique_ptr<CAIBuildNeed>>& GetBuildNeeds() const { return m_BuildNeeds; }

    // The city's closeness (0..1) to the players it distrusts, from their
    // nationwide pathways; a player with no reach to the city's
    // multi-region counts as far away.
    float GetEnemyCloseness(const CAICity& city) const;

private:
    CAIPlayer* GetPlayer() const;

    CAIBrain* m_pBrain = nullptr;
    std::vector<std::unique_ptr<CAIBuildNeed>> m_BuildNeeds;
    int m_nCitiesPassedOver = 0;
    AIProjectDemandSource m_ProjectDemand;
};
