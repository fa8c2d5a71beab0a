// CAITacticalProject2: one military undertaking a computer player weighs
// during a planning pass (take an area, damage a city, destroy enemy units,
// fight at sea). It starts from one desire, collects the goals it is for and
// the enemy units that stand near them or on the way, rates itself with five
// scores for the project manager, and owns up to six strategies and the unit
// action ideas of the player's units that could take part. Projects live for
// one planning pass.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ai/AIEvaluation.h"
#include "ai/AITacticalLinks.h"
#include "platform/String.h"
#include "world/Location.h"

class CAIBrain;
class CAIDesireSpatial;
struct CAIPoiObjectProximity;
class CAITacticalProject2Plan;
class CAITacticalProject2Strategy;
class CAIThoughtDatabase;
class CAIUnitActionIdea;
class CAIUnitPathwayResultStep;
class CMultiRegion;
class CUnitTemplate;

class CAITacticalProject2 : public IAITacticalProject {
public:
    enum EPrimaryAction {
        kUndefined = 0,
        kCaptureArea = 1,
        kDegradeCity = 2,
        kDestroyUnits = 3,
        kSubmarineWarzone = 4,
        kShipWarzone = 5,
        kProtectArea = 6,
    };
    enum EAllocation { kNotAllocated = 0, kFirstChoice = 1, kSecondChoice = 2, kGoalTaken = 5 };
    static constexpr int kScores = 5;
    static constexpr int kStrategySlots = 6;
    static constexpr float kNone = 1000000.0f;

    explicit CAITacticalProject2(CAIBrain* brain);
    virtual ~CAITacticalProject2();
    CAITacticalProject2(const CAITacticalProject2&) = delete;
    CAITacticalProject2& operator=(const CAITacticalProject2&) = delete;

    // Seeding
    // The primary action a desire of the kind seeds (0 for kinds that seed
    // none). Destroy-unit desires on unowned units, and desires that already
    // belong to a project, seed nothing.
    static int PrimaryActionForDesire(const CAIDesireSpatial* desire);
    void SetPrimaryAction(int code) { PrimaryAction = code; }
    void AddPrimaryGoal(CAIDesireSpatial* desire);
    void AddLocalResistance(CAIDesireSpatial* desire);
    void AddPathwayResistance(CAIDesireSpatial* desire);
    void AddOnTheWayOpportunity(CAIDesireSpatial* desire);
    // Joins the seed's connected goals (capture area only) and the enemy units near the targets.
    void AddNearbyGoalsAndResistance(CAIDesireSpatial* seed);

    // Rating
    void Evaluate();
    void CalculateDistances();
    void CalculatePathwayResistance();
    // The factors of the player's presence in the target geo: f for goals on
    // land (0.6 when none is), g for own cities, sites and land units there.
    void GetPresenceFactors(float& f, float& g) const;

    // Allocation
    void CreateStrategiesAndUnitActionIdeas();
    // Empties the list, then appends the strategies in slot order.
    void GetStrategies(std::vector<CAITacticalProject2Strategy*>& out) const;
    void CreateBestCaseActionIdeas();
    CAITacticalProject2Strategy* GetFirstViableStrategy();
    bool HasViableStrategy() { return GetFirstViableStrategy() != nullptr; }

    // Queries
    // Empties the list; the Primary Goals of kind 7, then Local and Pathway Resistance.
    void GetEnemyUnitDesires(std::vector<CAIDesireSpatial*>& out) const;
    bool HasForbiddenGoal() const;
    bool HasOwnedGoal() const;
    bool HasLandGoal() const;
    bool TargetsPlayer(int player) const;
    // Some score rank r with 1 <= r <= n.
    bool IsAmongTopRanks(int n) const;
    bool IsPrimaryGoal(const CAIDesireSpatial* desire) const;
    bool IsLocalResistance(const CAIDesireSpatial* desire) const;
    bool IsPathwayResistance(const CAIDesireSpatial* desire) const;
    // Owners (0 for none) of the targets of the goals and the resistance, ascending, without repeats.
    void GetHostilePlayers(std::vector<int>& out) const;
    float GetDistanceToTargets(float x, float y) const;
    // Appends the readable text of the project; not for a project without targets.
    virtual void GetDebugText(CString& text) const;

    // IAITacticalProject
    CAIBrain* GetBrain() const override { return m_pBrain; }
    float GetNearestGoal(float x, float y, CAIDesireSpatial** goal) const override;
    void GetNearestTarget(float x, float y, float& tx, float& ty) const override;
    void GetFirstViableStrategyDesires(std::vector<CAIDesireSpatial*>& desires) override;
    void AddTask(CAIUnitPathwayResultStep* step) override { m_Tasks.push_back(step); }

    // The brain's thought database; null when it has none.
    CAIThoughtDatabase* GetThoughtDatabase() const;
    int GetPlayer() const;

    int32_t m_nId = 0;
    CAIBrain* m_pBrain = nullptr;
    int32_t PrimaryAction = kUndefined;
    int32_t m_nAllocation = kNotAllocated;
    bool m_bInterestingGeo = false;
    std::vector<CLocation> m_Targets;
    std::vector<CAIDesireSpatial*> m_PrimaryGoals;  // not owned
    std::vector<CAIDesireSpatial*> m_LocalResistance;
    std::vector<CAIDesireSpatial*> m_PathwayResistance;
    std::vector<CAIDesireSpatial*> m_OnTheWayOpportunities;
    CAICapabilityVector m_PrimaryForce;
    CAICapabilityVector m_LocalForce;
    CAICapabilityVector m_PathwayForce;
    CAICapabilityVector m_OnTheWayForce;
    bool m_bEvaluated = false;
    float SimpleInterest = 0.0f;
    float m_fDestroyUnitsBonus = 0.0f;
    float OrderOfProcessing = 0.0f;
    int32_t m_nTargetGeo = 0;
    float m_fDistanceWeight = 0.0f;
    float m_fAirCover = 0.0f;
    float DistanceFromMyCitResToPrimaryGoals = 0.0f;
    float DistanceFromMyCitResUnitsToPrimaryGoals = 0.0f;
    float DistanceFromNeutralPlayerCitResToPrimaryGoals = 0.0f;
    float DistanceFromEnemyPlayerCitResToPrimaryGoals = 0.0f;
    float NationalPathwayTimeToTarget = 0.0f;
    int32_t m_nMyCitiesInTargetGeo = 0;
    bool m_bMyResourceInTargetGeo = false;
    bool m_bMyLandUnitInTargetGeo = false;
    std::vector<CMultiRegion*> m_PathwayRegions;  // not owned
    std::vector<CAIPoiObjectProximity*> m_PathwayObjects;
    std::vector<const CUnitTemplate*> m_SuitableTemplates;
    std::vector<const CUnitTemplate*> m_SuitableBuildableTemplates;
    float m_fEnemyAIPower = 0.0f;
    float InitialEvaluationScore[kScores] = {};
    int32_t m_nScoreRank[kScores] = {};
    std::vector<std::unique_ptr<CAIUnitActionIdea>> m_UnitActionIdeas;
    std::unique_ptr<CAITacticalProject2Strategy> m_StrategySlots[kStrategySlots];
    bool m_bOnEvaluationList = false;
    std::vector<CAIUnitPathwayResultStep*> m_Tasks;  // not owned
    CAITacticalProject2Plan* m_pTaskForcePlan = nullptr;  // a strategy's plan

    // Arrival times of each type built in each own city, kept while a round
    // of the project's plans is open: nothing a plan does while it is made
    // moves a city's builds or a unit, and every plan asks for every type
    // up to seven times. Rounds nest; the times go when the last closes.
    void OpenCityTimesRound();
    void CloseCityTimesRound();
    std::vector<std::pair<const CUnitTemplate*, std::vector<CCityAndTime>>> m_KeptCityTimes;
    int m_iCityTimesRounds = 0;

private:
    static void AddDesire(std::vector<CAIDesireSpatial*>& list, CAICapabilityVector& force,
                          CAIDesireSpatial* desire);
};
