// CAIObject: the root of a computer player's objects for one planning pass
// (cities, airfields, resource sites and units, real or hypothetical). Each
// carries its state record and its queued activities.
#pragma once

#include "ai/AIPoiObjectState.h"

class CAIBrain;
class CAICity;
class CAIPoiObject;
class CAIResource;
class CAIUnit;
class CPoiObject;

class CAIObject {
public:
    explicit CAIObject(CAIBrain* brain = nullptr);
    virtual ~CAIObject();
    CAIObject(const CAIObject&) = delete;
    CAIObject& operator=(const CAIObject&) = delete;

    // The world object that stands behind it; null for none.
    virtual CPoiObject* GetWorldObject() const { return nullptr; }
    // The bound world object's id; 0 when none.
    virtual int GetObjectId() const { return 0; }
    // Cities, resource sites, airfields and units.
    virtual bool IsPoiObject() const { return false; }
    virtual bool IsUnit() const { return false; }
    // The object as a map object or a unit; null when it is none. Cheaper than
    // a cast in the loops over every object near a project's way.
    virtual CAIPoiObject* AsPoiObject() { return nullptr; }
    virtual CAIUnit* AsUnit() { return nullptr; }
    virtual const CAICity* AsCity() const { return nullptr; }
    virtual const CAIResource* AsResource() const { return nullptr; }

    // The brain's player towards the owner: 1 war, 2 neutral, 3 alliance,
    // 4 teammate, 5 self; 2 for an unowned object.
    int GetRelationToOwner() const;
    bool IsMine() const;
    bool IsOwnerNeutral() const;
    int GetOwner() const { return m_State.m_nOwner; }
    void GetPosition(float& x, float& y) const {
        x = m_State.m_fX;
        y = m_State.m_fY;
    }
    // The brain's player number; 0 without a brain.
    int GetBrainPlayer() const;

    CAIBrain* m_pBrain;
    CAIPoiObjectState m_State;
    CAIObjectActivities m_Activities;
    bool m_bHypothetical = false;
};
