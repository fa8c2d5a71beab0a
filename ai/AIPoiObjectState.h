// The state record every AI object embeds (where it stands, on which region
// and multi-region, who owns it, what holds and what it carries) and its
// record of queued AI actions and tasks.
#pragma once

#include <memory>
#include <vector>

class CAIBrain;
class CAIObject;
class CAIPoiMobile;
class CAIRegion;
class CMultiRegion;
class CPathfinderPoint;

class CAIPoiObjectState {
public:
    CAIPoiObjectState() = default;
    virtual ~CAIPoiObjectState() = default;
    CAIPoiObjectState(const CAIPoiObjectState&) = default;
    CAIPoiObjectState& operator=(const CAIPoiObjectState&) = default;

    virtual void SetTime(float time) { m_fTime = time; }
    // Stores the position and derives the regions there from the brain's
    // region managers (none without them).
    void SetPosition(float x, float y);
    // The geo id of the multi-region; 0 without one.
    int GetGeoId() const;

    CAIBrain* m_pBrain = nullptr;
    float m_fTime = 0.0f;
    int m_nOwner = 0;
    bool m_bLandObject = false;
    float m_fHitPoints = 0.0f;
    float m_fX = 0.0f, m_fY = 0.0f;
    // Where the object counts as standing: the AI region, or for a land
    // object over water the road point the region manager gives.
    CPathfinderPoint* m_pRegion = nullptr;
    CAIRegion* m_pRegionAtPosition = nullptr;
    CMultiRegion* m_pMultiRegion = nullptr;
    std::vector<CMultiRegion*> m_MultiRegions;
    CAIObject* m_pContainer = nullptr;
    CAIObject* m_pDestination = nullptr;
    std::vector<CAIPoiMobile*> m_CarriedMobiles;
};

class CAIAction {
public:
    virtual ~CAIAction() = default;
};

class CAITask {
public:
    virtual ~CAITask() = default;
    virtual float GetTravelDistance() const { return 0.0f; }
    CAIPoiObjectState m_State;  // the object's state once the task is done
};

class CAIObjectActivities {
public:
    explicit CAIObjectActivities(CAIObject* owner) : m_pOwner(owner) {}
    ~CAIObjectActivities();
    CAIObjectActivities(const CAIObjectActivities&) = delete;
    CAIObjectActivities& operator=(const CAIObjectActivities&) = delete;

    // The last queued task's state, else the owner's own.
    const CAIPoiObjectState& GetProjectedState() const;
    float GetQueuedTasksDistance() const;

    CAIObject* m_pOwner;
    std::vector<std::unique_ptr<CAIAction>> m_Actions;
    std::vector<std::unique_ptr<CAITask>> m_Tasks;
};
