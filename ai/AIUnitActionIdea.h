// A unit action idea: one way in which one unit of a computer player, real
// or still to be built in one of its cities, could take part in a tactical
// project. The idea works out its time to the project's target, whether and
// how fast a transport would bring it, which transports could carry it and
// what each desire of the project is worth to it; once chosen it aims a
// predefined step of the unit's pathway finder. Ideas live for one planning
// pass.
#pragma once

#include <memory>
#include <vector>

class CAIBrain;
class CAICity;
class CAIDesireSpatial;
class CAIObject;
class CAIUnit;
class CAIUnitActionIdea;
class CAIUnitPathwayPredefinedStep;
class CRegionPathwayItem;
class CUnitTemplate;
class IAIActionPlan;
class IAITacticalProject;

// Turns an air unit needs from start to target over its landing bases;
// range mode 0 uses the return-home range, 1 half the movement limit.
// 1,000,000 when no base lies within reach of the target.
float EstimateAirTravelTime(int player, CAIBrain* brain, const CUnitTemplate* type, float startX, float startY,
                            float targetX, float targetY, int rangeMode);

// One transport that could carry an idea's unit.
class CAIUnitTransportMovementDesc {
public:
    CAIUnitTransportMovementDesc(CAIUnit* passenger, CAIUnitActionIdea* idea);
    ~CAIUnitTransportMovementDesc();
    CAIUnitTransportMovementDesc(const CAIUnitTransportMovementDesc&) = delete;
    CAIUnitTransportMovementDesc& operator=(const CAIUnitTransportMovementDesc&) = delete;

    // The transport's own idea for the project (kind 1), kept by this desc;
    // a second call replaces (and frees) the first. Null without a transport.
    CAIUnitActionIdea* CreateTransportIdea(IAITacticalProject* project);

    CAIUnit* m_pPassenger = nullptr;
    CAIUnitActionIdea* m_pIdea = nullptr;  // the passenger's idea
    std::unique_ptr<CAIUnitActionIdea> m_pTransportIdea;
    CAIUnit* m_pTransport = nullptr;
    const CUnitTemplate* m_pTransportType = nullptr;
    float m_fTime = 0.0f;  // the passenger's time to the target with this transport
};

// What one desire is worth to one idea.
class CAIUnitActionIdeaTargetValue {
public:
    CAIUnitActionIdeaTargetValue(CAIUnitActionIdea* idea, CAIDesireSpatial* desire, float time)
        : m_pIdea(idea), m_pDesire(desire), m_fTime(time) {}
    // Interest scaled by own against enemy strength and by time; a desire
    // at the unit's own place (time 0) counts as the quickest.
    void CalculateValue();

    CAIUnitActionIdea* m_pIdea = nullptr;
    CAIDesireSpatial* m_pDesire = nullptr;
    float m_fTime = 0.0f;  // straight-line travel time to the desire
    float m_fValue = 0.0f;
};

class CAIUnitActionIdea {
public:
    static constexpr float kNone = 1000000.0f;
    enum { kKindUnit = 0, kKindTransport = 1 };

    // An idea without project (the idle decision of a unit).
    CAIUnitActionIdea();
    // A real unit's idea for the project.
    CAIUnitActionIdea(IAITacticalProject* project, CAIUnit* unit);
    // The idea of a unit of the type that the city would build.
    CAIUnitActionIdea(IAITacticalProject* project, CAICity* city, const CUnitTemplate* type);
    // Does not delete m_pStep: a step belongs to its finder.
    ~CAIUnitActionIdea();
    CAIUnitActionIdea(const CAIUnitActionIdea&) = delete;
    CAIUnitActionIdea& operator=(const CAIUnitActionIdea&) = delete;

    // Units and cities only; any other object changes nothing.
    void SetAIObject(CAIObject* object);
    // m_pUnit, else m_pCity.
    CAIObject* GetAIObject() const;
    void SetTransportIdea(CAIUnitActionIdea* idea) { m_pTransportIdea = idea; }

    // Own time (and, for a land unit that needs one, the transport time) to
    // the project's nearest target.
    void CalculateTimeToTarget();
    // The unit's own way from its reach-map item at the target (null: it
    // cannot get there by itself), the straight distance and its speed.
    void ApplyOwnReach(const CRegionPathwayItem* item, float straight, float speed);
    // The transports that could carry a land unit that needs one; runs once.
    void InvokeTransportMovementDescs();
    // The quickest desc whose transport is free and has room for this idea
    // in the plan; the desc of the unit's own container when aboard one.
    CAIUnitTransportMovementDesc* GetPreferredTransport(IAIActionPlan* plan) const;
    // One target value per desire of the project's first viable strategy
    // that the unit's type would help with.
    void CalculateTargetValues();
    // Aims a new step of the unit's finder at the first desire's target.
    // No step when the target object is not found or the desire's kind
    // names no attack.
    void CreatePredefinedStep();

    CAIBrain* m_pBrain = nullptr;
    IAITacticalProject* m_pProject = nullptr;
    int m_nKind = kKindUnit;
    CAIUnit* m_pUnit = nullptr;
    CAICity* m_pCity = nullptr;
    const CUnitTemplate* m_pUnitType = nullptr;
    CAIUnitPathwayPredefinedStep* m_pStep = nullptr;
    float m_fDistanceToTarget = 0.0f;
    float m_fBuildTime = 0.0f;
    float m_fTimeToTarget = kNone;
    bool m_bNeedsTransport = false;
    float m_fTransportTime = kNone;
    bool m_bTransportDescsBuilt = false;
    std::vector<std::unique_ptr<CAIUnitTransportMovementDesc>> m_TransportMovementDescs;
    CAIUnitActionIdea* m_pTransportIdea = nullptr;
    bool m_bCanFight = false;
    CAIUnit* m_pPassenger = nullptr;              // kind 1
    CAIUnitActionIdea* m_pPassengerIdea = nullptr;  // kind 1
    float m_fBestTime = kNone;
    std::vector<std::unique_ptr<CAIUnitActionIdeaTargetValue>> m_TargetValues;
    std::vector<CAIDesireSpatial*> m_Desires;  // not owned
};
