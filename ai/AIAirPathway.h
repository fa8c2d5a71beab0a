// The finder of aircraft. An air unit with a movement limit must land at a
// base (a city, an airfield, a carrier) before it has flown its limit, and
// landing costs the rest of the turn. The route is planned as hops between
// map points (the bases and the steps' targets) with a label search that
// keeps, per point and step index, the labels (arrival time, range used)
// that no other label beats in both.
#pragma once

#include <memory>
#include <vector>

#include "ai/AIUnitPathway.h"

class CAirPathfinderMapPoint;
class CPoiObject;

// A label: one way to reach a map point with the steps before an index done.
class CAirPathfinderSubPoint {
public:
    CAIUnitPathwayPredefinedStep* m_pCompletedStep = nullptr;  // finished on arriving here
    CAirPathfinderMapPoint* m_pMapPoint = nullptr;
    int m_iStepIndex = 0;  // the next step to finish
    bool m_bQueued = false;
    float m_fRangeUsed = 0.0f;
    float m_fTime = 0.0f;
    float m_fDistanceFlown = 0.0f;
    float m_fTimeAgain = 0.0f;  // the time, except at the start
    CAirPathfinderSubPoint* m_pSuccessor = nullptr;
    CAirPathfinderSubPoint* m_pPredecessor = nullptr;
};

class CAirPathfinderMapPoint {
public:
    // Deletes the label lists and makes n empty ones.
    void ResizeStepLists(int n);
    // A zeroed label of this point, appended to that index's list.
    CAirPathfinderSubPoint* NewLabel(int stepIndex);
    bool Serves(int stepIndex) const;

    CAIObject* m_pObject = nullptr;  // the base's AI object or the step's target
    CAIUnitPathwayPredefinedStep* m_pStep = nullptr;
    float m_fX = 0.0f, m_fY = 0.0f;
    bool m_bStart = false;
    bool m_bBase = false;
    bool m_bAttackPoint = false;
    bool m_bMovePoint = false;
    std::vector<int> m_ServedSteps;
    int m_iReached = 0;
    int m_iArrivalTurn = 0;
    std::vector<std::vector<std::unique_ptr<CAirPathfinderSubPoint>>> m_Labels;  // by step index
};

class CAIAirUnitPathwayFinder : public CAIUnitPathwayFinder {
public:
    explicit CAIAirUnitPathwayFinder(CAIUnit& unit);
    ~CAIAirUnitPathwayFinder() override;
    bool PlanTransportStep(Step&) override { return true; }
    void BuildStepPaths() override;
    void CalculateResult() override;

    // The usable bases as map points, with the ones reachable in turn (once).
    void CollectBases();
    // Every step target lies within range of a base.
    bool CheckStepsInRange();
    // A label for the point and step index when none there beats it; null otherwise.
    CAirPathfinderSubPoint* AddWindow(CAirPathfinderMapPoint& point, std::deque<CAirPathfinderSubPoint*>& open,
                                      int stepIndex, float time, float range);
    bool HasAttackStep() const;
    bool MustReturnToBase() const;

    // The labels made by the last search, for the benchmark.
    long long GetLabelCount() const { return m_iLabels; }
    const std::vector<std::unique_ptr<CAirPathfinderMapPoint>>& GetMapPoints() const { return m_MapPoints; }

    float m_fRangeUsed = 0.0f;
    bool m_bBasesCollected = false;

private:
    float Limit() const;
    // Distance from a point to the nearest base other than the object; kNone without.
    float NearestBase(float x, float y, const CAIObject* except) const;

    std::vector<std::unique_ptr<CAirPathfinderMapPoint>> m_MapPoints;
    long long m_iLabels = 0;
};
