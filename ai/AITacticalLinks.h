// What unit action ideas, unit action stacks and unit orders need of a
// tactical project and of one of its plans. The tactical planner implements
// both; tests use small fakes.
#pragma once

#include <vector>

class CAIBrain;
class CAICapabilityProfile;
class CAICity;
class CAIDesireSpatial;
class CAIUnitPathwayResultStep;

// One own city and how soon a unit of a type built there would reach a project.
struct CCityAndTime {
    CAICity* m_pCity = nullptr;
    float m_fTime = 0.0f;
};

class IAITacticalProject {
public:
    virtual ~IAITacticalProject() = default;
    virtual CAIBrain* GetBrain() const = 0;
    // The smallest distance from the point to a Primary Goal's target
    // (1,000,000 when none); goal (when given) gets that desire, the first
    // on ties.
    virtual float GetNearestGoal(float x, float y, CAIDesireSpatial** goal) const = 0;
    // The nearest of the project's targets; (0, 0) when it has none.
    virtual void GetNearestTarget(float x, float y, float& tx, float& ty) const = 0;
    // Appends the desires of the first viable strategy; nothing when none is viable.
    virtual void GetFirstViableStrategyDesires(std::vector<CAIDesireSpatial*>& desires) = 0;
    // Files a result step whose orders were issued for this project.
    virtual void AddTask(CAIUnitPathwayResultStep* step) = 0;
};

// A plan of a strategy: its participants live in a CAIUnitActionStack.
class IAIActionPlan {
public:
    enum { kBestCase = 1, kTaskForce = 2 };
    virtual ~IAIActionPlan() = default;
    virtual int GetPlanKind() const = 0;
    // Set first thing while the plan is destroyed: loads and reservations of
    // objects being freed are left alone.
    virtual bool IsBeingDestroyed() const = 0;
    // What the engaged participants bring.
    virtual CAICapabilityProfile& GetCapability() = 0;
    virtual IAITacticalProject* GetProject() const = 0;
};
