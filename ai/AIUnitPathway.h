// A computer player's route for one unit: the planners hand the finder a
// list of predefined steps (move, go to an object, attack, return to a base,
// and for a transport: pick a passenger up, set him down); the finder keeps
// them chained, gives each its distances, times and region path, and turns
// them into a pathway result from which the unit's orders are issued. Land
// units that cannot walk to a target get transport legs; the transport's
// finder plans where to meet them. Ground, sea and air finders share this
// and differ in planning. Everything here runs on the AI thread.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "ai/RegionPathwaySearch.h"

class CAIBrain;
class CAIObject;
class CAIRegion;
class CAIRegionManager;
class CAIUnit;
class CAIUnitActionIdea;
class CAIUnitPathwayFinder;
class CAIUnitPathwayResult;
class CAIUnitPathwayResultStep;
class CPathfinderPoint;
class CUnitOrder;
class CUnitTemplate;

// One timed point of a route: the point and the cumulative turns to it.
struct CAIUnitPathwayPredefinedStepPathStep {
    CPathfinderPoint* m_pPoint = nullptr;
    float m_fTime = 0.0f;
};

class CAIUnitPathwayPredefinedStep {
public:
    static constexpr float kNone = 1000000.0f;
    enum EType {
        kNoType = 0,
        kMoveTo = 1,
        kReturnToBase = 2,
        kBuildAirfield = 3,
        kEnter = 4,
        kEnterAndUpgrade = 5,
        kAttackCapture = 6,
        kAttackNoCapture = 7,
        kAttackThird = 8,
        kPickup = 9,
        kDropOff = 10
    };

    explicit CAIUnitPathwayPredefinedStep(CAIUnitPathwayFinder* finder);
    CAIUnitPathwayPredefinedStep(const CAIUnitPathwayPredefinedStep&) = delete;
    CAIUnitPathwayPredefinedStep& operator=(const CAIUnitPathwayPredefinedStep&) = delete;

    // What the step does
    void SetMoveTarget(float x, float y);
    void SetReturnToBase();
    // Type 4 or 5: into the object, at the AI object's position.
    void SetObjectTarget(int type, CAIObject* object);
    // Type 6, 7 or 8: at the position of the AI object's world object.
    void SetAttackTarget(int type, CAIObject* object);
    // On a transport's finder: meet the passenger of that step, set him down.
    void SetPickup(CAIUnitPathwayPredefinedStep* passengerStep);
    void SetDropOff(CAIUnitPathwayPredefinedStep* passengerStep);
    // Nothing when unchanged; else the distances again.
    void SetStart(float x, float y);
    // The next step then starts here.
    void SetTarget(float x, float y);
    // Hands the step from the old transport's finder to the new one's.
    void SetTransport(CAIUnit* transport);

    // Pathway sets, cached until the target moves to another region
    // The whole set, for readers that go through every region.
    const CRegionPathwaySet& GetPathwaySet();
    // The item at the step's start (null where the unit cannot get), its way
    // back to the target included: the search goes only as far as the start.
    const CRegionPathwayItem* GetPathwayItemAtStart();
    // The same with the transport's speeds.
    const CRegionPathwayItem* GetTransportItemAtStart();
    // The pathway set extended by one ring.
    const CRegionPathwaySet& GetRingPathwaySet();
    // With the speeds of the fastest sea transport that can carry the unit.
    const CRegionPathwaySet& GetTransportPathwaySet();
    void ClearPathwaySets();

    // Distances, legs and times
    void ComputeDistances();
    // Embark and disembark regions of a land step that needs a transport.
    void ComputeTransportLegs();
    // A path longer than 3 x straight + 100 means a transport.
    bool NeedsTransport() const { return m_fPathDistance > 3.0f * m_fStraightDistance + 100.0f; }
    // Centre of the embark or disembark water region; false without one.
    bool GetEmbarkPoint(float& x, float& y) const { return GetRegionCentre(m_iEmbarkWaterRegion, x, y); }
    bool GetDisembarkPoint(float& x, float& y) const { return GetRegionCentre(m_iDisembarkWaterRegion, x, y); }
    void ClearPath();
    void ClearLeg1Path();
    void ClearLeg2Path();
    void AddPathPoint(CPathfinderPoint* point);
    void AddLeg1Point(CPathfinderPoint* point);  // in front
    void AddLeg2Point(CPathfinderPoint* point);
    void ComputePathTimes();
    void ComputeLeg1Times();
    void ComputeLeg2Times();
    void ComputeTimes();
    void AppendTimeline(float start, std::vector<CAIUnitPathwayPredefinedStepPathStep>& timeline);
    // Flag 1: the time the unit reaches the pickup (this step's leg 1 done).
    float GetArrivalTime(int flag);
    float GetStartTime();
    float GetPickupLegTime() const { return m_fPickupLegTime; }

    // Neighbours and results
    CAIUnitPathwayPredefinedStep* GetPreviousStep() const;
    CAIUnitPathwayPredefinedStep* GetNextStep() const;
    CAIUnitPathwayResultStep* GetResultStep() const;
    CAIUnitPathwayFinder* GetFinder() const { return m_pFinder; }
    // Puts a region in front of the regions list (the list runs backwards).
    void PushFrontRegion(CAIRegion* region) { m_Regions.push_front(region); }

    CAIUnitPathwayFinder* m_pFinder;
    CAIUnitActionIdea* m_pIdea = nullptr;  // the idea that made the step, if any
    int m_iType = kNoType;
    float m_fStartX = 0.0f, m_fStartY = 0.0f;
    CAIObject* m_pTargetObject = nullptr;  // types 2, 4-8; the passenger unit for 9, 10
    float m_fTargetX = 0.0f, m_fTargetY = 0.0f;
    float m_fPathDistance = kNone;      // land units: along the pathway set from the start
    float m_fStraightDistance = kNone;
    float m_fTime = 0.0f;               // turns
    int m_bNeutralAware = 0;
    int m_iEmbarkLandRegion = 0, m_iEmbarkWaterRegion = 0;
    int m_iDisembarkLandRegion = 0, m_iDisembarkWaterRegion = 0;
    CAIUnit* m_pTransport = nullptr;
    CAIUnitPathwayPredefinedStep* m_pLinkedStep = nullptr;  // 9, 10: the passenger's step
    int m_iPickupLandRegion = 0, m_iPickupWaterRegion = 0;
    int m_iDropOffLandRegion = 0, m_iDropOffWaterRegion = 0;
    CAIUnitPathwayPredefinedStep* m_pPickupStep = nullptr;   // the transport's steps serving this one
    CAIUnitPathwayPredefinedStep* m_pDropOffStep = nullptr;
    std::vector<CPathfinderPoint*> m_Path;  // travel order
    std::deque<CPathfinderPoint*> m_Leg1;   // walked to the pickup
    std::vector<CPathfinderPoint*> m_Leg2;  // walked from the drop-off
    bool m_bPathTimed = false, m_bLeg1Timed = false, m_bLeg2Timed = false;
    float m_fPathTime = 0.0f, m_fLeg1Time = 0.0f, m_fLeg2Time = 0.0f;
    float m_fPickupLegTime = 0.0f, m_fDropOffLegTime = 0.0f;
    std::vector<CAIUnitPathwayPredefinedStepPathStep> m_PathTimes, m_Leg1Times, m_Leg2Times;
    std::deque<CAIRegion*> m_Regions;  // reverse travel order; a road gives both its regions
    CRegionPathwaySet m_RingSet;

private:
    // The step's search, or the brain's kept set of the same search, holding
    // the point until (the whole set for none).
    std::shared_ptr<CRegionPathwaySet> RunSearch(bool transport, const CPathfinderPoint* until);
    // The step's kept set, searched again where it does not hold the point.
    const CRegionPathwaySet& SetHolding(bool transport, const CPathfinderPoint* until);
    const CRegionPathwayItem* ItemAtStart(bool transport);
    std::shared_ptr<CRegionPathwaySet> m_pPathwaySet, m_pTransportSet;
    bool GetRegionCentre(int index, float& x, float& y) const;
    bool m_bPathwaySetDone = false, m_bTransportSetDone = false;
};

// Never filled by the finders; kept for the result's layout.
struct CAIAirResistance {};

class CAIUnitPathwayResultStep {
public:
    explicit CAIUnitPathwayResultStep(CAIUnitPathwayResult* result);
    // Keeps the step; copies its start, target, type (1 to 10) and target object.
    void SetFromStep(CAIUnitPathwayPredefinedStep* step);
    // Crossing point of the pickup land and water regions, land side; (0, 0)
    // and false when it cannot be found.
    bool GetPickupPoint(float& x, float& y) const;

    CAIUnitPathwayResult* m_pResult;
    CAIUnitPathwayPredefinedStep* m_pStep = nullptr;
    int m_iType = 0;
    float m_fStartX = 0.0f, m_fStartY = 0.0f;
    float m_fTargetX = 0.0f, m_fTargetY = 0.0f;
    int m_iReachable = 0;
    float m_fDistance = 0.0f;
    float m_fDanger = 0.0f;  // the pathway's term 4
    float m_fRisk = 0.0f;    // the pathway's term 5
    float m_fTime = 0.0f;
    CAIObject* m_pTargetObject = nullptr;
    int m_iNeedsTransport = 0;
    float m_fFactor = 1.0f;
    std::vector<CUnitOrder*> m_Orders;  // issued for this step; the unit owns them
    CUnitOrder* m_pMainOrder = nullptr;  // the last order made from the step's type
};

class CAIUnitPathwayResult {
public:
    static constexpr float kNone = 1000000.0f;
    explicit CAIUnitPathwayResult(CAIUnitPathwayFinder* finder);
    ~CAIUnitPathwayResult();
    CAIUnitPathwayResult(const CAIUnitPathwayResult&) = delete;
    CAIUnitPathwayResult& operator=(const CAIUnitPathwayResult&) = delete;

    void Reset();
    // Turns the steps into the unit's orders in the server world; the answer
    // becomes the orders-issued flag.
    bool IssueUnitOrders();
    CAIUnitPathwayResultStep* AddStep();
    CAIUnitPathwayResultStep* AddStepInFront();
    CAIUnitPathwayFinder* GetFinder() const { return m_pFinder; }

    CAIUnitPathwayFinder* m_pFinder;
    bool m_bValid = false;
    std::vector<std::unique_ptr<CAIAirResistance>> m_AirResistances;
    float m_fArrivalTime = kNone;
    float m_fSecondTime = kNone;
    float m_fAttackTime = kNone;
    bool m_bStrike = false;
    float m_fFactor = 1.0f;
    std::deque<std::unique_ptr<CAIUnitPathwayResultStep>> m_Steps;
    bool m_bOrdersIssued = false;
    // Orders are issued once per result, refused or not: issuing a
    // transport's again would replace the meeting points that its
    // passengers' orders already aim at.
    bool m_bOrdersTried = false;
};

class CAIUnitPathwayFinder {
public:
    static constexpr float kNone = 1000000.0f;
    using Step = CAIUnitPathwayPredefinedStep;

    // An air, ground or sea finder by the unit's type; null for other types.
    static std::unique_ptr<CAIUnitPathwayFinder> Create(CAIUnit& unit);
    explicit CAIUnitPathwayFinder(CAIUnit& unit);
    virtual ~CAIUnitPathwayFinder();
    CAIUnitPathwayFinder(const CAIUnitPathwayFinder&) = delete;
    CAIUnitPathwayFinder& operator=(const CAIUnitPathwayFinder&) = delete;

    // Planning, by kind of finder
    // Plans a pickup or drop-off of this finder's transport; false when it can't.
    virtual bool PlanTransportStep(Step& step);
    // Removes the steps linked to the passenger step that cannot be planned.
    virtual bool ValidateLinkedSteps(Step& passengerStep);
    virtual void BuildStepPaths() {}
    virtual void CalculateResult() {}

    // Results and orders
    void EnsureResultAndOrders();
    void DiscardStepsAndResult();
    void DiscardResult();
    bool IsResultValid() const;
    CAIUnitPathwayResult* GetResult() const { return m_pResult.get(); }

    // Steps
    void ChainStepStarts();
    Step* AddStep(std::unique_ptr<Step> step);
    // Before the given step; appended without one.
    Step* InsertStep(std::unique_ptr<Step> step, Step* before);
    // Where the step adds the least way.
    Step* InsertStepAtBestPlace(std::unique_ptr<Step> step);
    Step* InsertFirstStep(std::unique_ptr<Step> step);
    Step* AddMoveStep(float x, float y);
    Step* AddReturnToBaseStep();
    Step* AddObjectStep(CAIObject* object);
    std::unique_ptr<Step> NewAttackStep(CAIObject* object);
    // Pickup and drop-off of a passenger's step on this transport.
    void AddTransportSteps(Step& passengerStep);
    void RemoveStepsLinkedTo(Step& passengerStep);
    // Removes and deletes a step of this finder (unlinks its passenger).
    void RemoveStep(Step* step);
    Step* FindPickupStep(const Step& passengerStep) const;
    Step* FindDropOffStep(const Step& passengerStep) const;
    int GetStepIndex(const Step* step) const;
    Step* GetStepAt(int index) const;
    const std::vector<std::unique_ptr<Step>>& GetSteps() const { return m_Steps; }

    // Times
    // The AI unit that carries this finder's unit, or null.
    CAIUnit* GetContainingTransport() const;
    void ComputeAllTimes();
    void BuildTimeline();
    // Time at which the route first enters an AI region of that geo; -1 when never.
    float GetTimeToGeo(int geoId);
    // Appends the transport's points between the passenger's pickup and drop-off.
    void GetTransportTimeline(Step& passengerStep, float& time,
                              std::vector<CAIUnitPathwayPredefinedStepPathStep>& list);
    // Crossing points between two AI regions, each on its own side; false
    // when they do not touch or either index is outside the table.
    bool GetCrossingPoints(int first, int second, float& x1, float& y1, float& x2, float& y2) const;

    // Accessors
    CAIBrain* GetBrain() const { return m_pBrain; }
    int GetPlayer() const { return m_iPlayer; }
    CAIUnit* GetUnit() const { return m_pUnit; }
    const CUnitTemplate* GetUnitType() const { return m_pUnitType; }
    CAIRegionManager* GetRegionManager() const { return m_pRegions; }
    float GetMovementRate() const;
    // World distance, wrap-aware through the regions' world.
    float Distance(float x1, float y1, float x2, float y2) const;
    float Distance(const CPathfinderPoint& a, const CPathfinderPoint& b) const;
    bool IsLandUnit() const;
    bool IsWaterUnit() const;
    // The finder of another AI unit (a transport), or null.
    static CAIUnitPathwayFinder* FinderOf(CAIUnit* unit);

    float m_fX = 0.0f, m_fY = 0.0f;
    float m_fStartTime = 0.0f;
    int m_iNeutralMode = 0;
    int m_iEnemyMode = 0;
    std::vector<int> m_Relations;  // by player, entry 0 unowned
    std::vector<CAIUnitPathwayPredefinedStepPathStep> m_Timeline;

protected:
    // Starting point of a step put at that position of the list.
    void StartOfPosition(size_t position, float& x, float& y) const;

    CAIBrain* m_pBrain = nullptr;
    int m_iPlayer = 0;
    CAIUnit* m_pUnit = nullptr;
    const CUnitTemplate* m_pUnitType = nullptr;
    CAIRegionManager* m_pRegions = nullptr;
    std::vector<std::unique_ptr<Step>> m_Steps;
    std::unique_ptr<CAIUnitPathwayResult> m_pResult;
};
