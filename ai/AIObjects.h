// The computer player's view of the world's objects for one planning pass:
// one AI object per city, airfield, resource site and unit, bound to its
// world object, plus the hypothetical units a city could build. AI objects
// carry what the planners work out about their object during the pass
// (reach maps, threat, danger, needs) and are what desires, ideas and loads
// point at. The brain frees them all at the end of the pass.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ai/AIBrainMembers.h"
#include "ai/AIObject.h"
#include "ai/RegionPathwaySearch.h"

class CAIBrain;
class CAICity;
class CAIDesireSpatial;
class CAIPlayer;
class CAIUnit;
class CAIUnitActionIdea;
class CAIUnitPathwayFinder;
class CAirfield;
class CBuildOption;
class CBuildingDescription;
class CCity;
class CMultiRegion;
class CPoiMobile;
class CPoiObject;
class CResourceSource;
class CUnit;
class CUnitTemplate;
class CWorldDescServer;
class IAIActionPlan;
class IAITacticalProject;

class CAIPoiObject : public CAIObject {
public:
    explicit CAIPoiObject(CAIBrain* brain);
    ~CAIPoiObject() override;

    bool IsPoiObject() const override { return true; }
    CAIPoiObject* AsPoiObject() override { return this; }
    CPoiObject* GetWorldObject() const override { return m_pPoiObject; }
    int GetObjectId() const override;
    // Called once by the brain right after construction.
    virtual void Bind(CPoiObject* object);
    virtual bool CanHold(const CAIObject* object) const { (void)object; return false; }
    virtual void ConsiderOpportunities() {}
    virtual void PrepareMaps() {}

    // The reservation an active unit action stack item takes.
    void ReserveFor(CAIUnitActionIdea* idea) { m_pReservingIdea = idea; }
    // Clears only when that idea holds it.
    void ReleaseReservation(const CAIUnitActionIdea* idea);
    CAIUnitActionIdea* GetReservingIdea() const { return m_pReservingIdea; }
    bool IsReserved() const { return m_pReservingIdea != nullptr; }

    // A null destination leaves the old one.
    void SetDestinationObject(CAIObject* object);
    // Also appends this mobile to the container's carried list.
    void SetContainer(CAIObject* container);
    // The first desire targeting this object whose kind is that; null when none.
    CAIDesireSpatial* FindTargetingDesireOfKind(int kind) const;
    // 0 when unbound; else the world object's rate for the type's element.
    float GetRepairRateFor(const CUnitTemplate* type) const;
    // How soon a transport that can carry the type could stand here; 1,000,000 when none.
    float GetTransportAvailabilityTime(const CUnitTemplate* type) const;
    CMultiRegion* GetMultiRegion() const { return m_State.m_pMultiRegion; }

    CPoiObject* m_pPoiObject = nullptr;
    CAIPlayer* m_pAIPlayer = nullptr;
    int m_nBorderMovement = 0;  // 1 crossed, 2 withdrawing, 3 holding, 4 advancing
    CAIUnitActionIdea* m_pReservingIdea = nullptr;
    std::vector<CAIDesireSpatial*> m_TargetingDesires;  // not owned
};

class CAIAirfield : public CAIPoiObject {
public:
    using CAIPoiObject::CAIPoiObject;
    void Bind(CPoiObject* object) override;
    CPoiObject* GetWorldObject() const override;
    // An AI mobile whose world object the airfield can contain.
    bool CanHold(const CAIObject* object) const override;

    CAirfield* m_pAirfield = nullptr;
};

class CAIResource : public CAIPoiObject {
public:
    using CAIPoiObject::CAIPoiObject;
    const CAIResource* AsResource() const override { return this; }
    void Bind(CPoiObject* object) override;
    CPoiObject* GetWorldObject() const override;
    float GetAmount() const;

    CResourceSource* m_pResourceSource = nullptr;
};

class CAIPoiMobile : public CAIPoiObject {
public:
    using CAIPoiObject::CAIPoiObject;
    void Bind(CPoiObject* object) override;
    CPoiObject* GetWorldObject() const override { return nullptr; }
    int GetObjectId() const override;
    // Asked of the mobile's own world object.
    bool CanHold(const CAIObject* object) const override;

    // A plain mobile answers these from its members (the carried mobiles
    // of its projected state); a unit from its type.
    virtual bool CanContainType(const CUnitTemplate* type) const;
    virtual int GetLandUnitCapacity() const;
    virtual int GetAirUnitCapacity() const;
    virtual bool CanCaptureCities() const;
    virtual float GetMovementRate() const;
    virtual float GetMovementLimit() const;
    // 1 air, 2 land, 3 water.
    virtual int GetMovementCategory() const;
    bool IsAir() const { return GetMovementCategory() == 1; }
    bool IsLand() const { return GetMovementCategory() == 2; }
    bool IsWater() const { return GetMovementCategory() == 3; }
    virtual float GetDistanceSinceLanding() const;
    virtual bool HasMovementLimit() const;
    // No limit, or the limit exceeds the way there and back (back to the
    // destination object, or to where the mobile stands when it has none).
    bool CanReachAndReturn(float x, float y) const;

    CPoiMobile* m_pPoiMobile = nullptr;

protected:
    const std::vector<CAIPoiMobile*>& Members() const;
};

// How a city's reach maps are searched.
enum EAICityReach {
    kSeaReachByRegion,
    kSeaReachByMultiRegion,
    kLandReachByRegion,
    kLandReachByMultiRegion,
    kMixedReach,
    kMixedReachCheapSea,
    kFreeReach,
    kCityReachMaps
};

class CAICity : public CAIPoiObject {
public:
    using CAIPoiObject::CAIPoiObject;
    const CAICity* AsCity() const override { return this; }
    void Bind(CPoiObject* object) override;
    CPoiObject* GetWorldObject() const override;
    int GetObjectId() const override;
    bool CanHold(const CAIObject* object) const override { (void)object; return true; }
    // Land and multi-region maps the planners always use.
    void PrepareMaps() override;

    // Production points per turn.
    float GetProduction() const;
    // Only on the brain's own cities.
    void OrderBuildOption(const CBuildOption* option);
    void OrderUnit(const CUnitTemplate* type);
    int CountGarrisonLandUnits() const;

    // The cached reach map, searched on first use.
    const CRegionPathwaySet& GetReachMap(EAICityReach which);
    const CRegionPathwaySet& GetSeaReachByRegion() { return GetReachMap(kSeaReachByRegion); }
    const CRegionPathwaySet& GetSeaReachByMultiRegion() { return GetReachMap(kSeaReachByMultiRegion); }
    const CRegionPathwaySet& GetLandReachByRegion() { return GetReachMap(kLandReachByRegion); }
    const CRegionPathwaySet& GetLandReachByMultiRegion() { return GetReachMap(kLandReachByMultiRegion); }
    const CRegionPathwaySet& GetMixedReach() { return GetReachMap(kMixedReach); }
    const CRegionPathwaySet& GetMixedReachCheapSea() { return GetReachMap(kMixedReachCheapSea); }
    const CRegionPathwaySet& GetFreeReach() { return GetReachMap(kFreeReach); }

    // Turns to build one of the type here, less what was already paid.
    float GetBuildTime(const CUnitTemplate* type) const;
    // Turns for a unit of the type built here to reach the point / the project.
    float EstimateArrivalTimeTo(float x, float y, const CUnitTemplate* type);
    float EstimateArrivalTime(IAITacticalProject* project, const CUnitTemplate* type);
    // A build idea for the project; the caller owns it.
    CAIUnitActionIdea* CreateBuildIdea(IAITacticalProject* project, const CUnitTemplate* type);
    float GetThreat();
    // 0..1
    float GetDanger();
    float GetBuildingValue(const CBuildingDescription* building);

    CCity* m_pCity = nullptr;
    float m_fThreat = -1.0f;
    float m_fDanger = -1.0f;
    float m_fPriority = 0.0f, m_fDefenceNeed = 0.0f, m_fLandNeed = 0.0f, m_fAirNeed = 0.0f, m_fSeaNeed = 0.0f;
    int m_nSeaArea = 0;

private:
    CRegionPathwaySet m_Maps[kCityReachMaps];
};

class CAIUnitLoad {
public:
    CAIUnitLoad(CAIUnit* transport, IAIActionPlan* plan) : m_pTransport(transport), m_pPlan(plan) {}
    // The idea's unit already rides in the transport.
    bool IsAboard(const CAIUnitActionIdea* idea) const;
    void CountSizeAboard();

    CAIUnit* m_pTransport = nullptr;
    IAIActionPlan* m_pPlan = nullptr;
    bool m_bSizeAboardCounted = false;
    int m_nSizeAboard = 0;
    int m_nAssignedSize = 0;
    std::vector<CAIUnitActionIdea*> m_Ideas;  // not owned
};

// The ways a transport estimate went (region indices).
struct CAIUnitRouteRecord {
    static constexpr int kLists = 8;
    std::vector<int> m_Lists[kLists];
    int m_Values[kLists] = {};
    void Clear();
    // Lists and values 5 to 8 only.
    void ClearSecondHalf();
};

class CAIUnit : public CAIPoiMobile {
public:
    static constexpr float kNone = 1000000.0f;
    explicit CAIUnit(CAIBrain* brain);
    ~CAIUnit() override;

    bool IsUnit() const override { return true; }
    CAIUnit* AsUnit() override { return this; }
    // Binds a CUnit; anything else stays unbound.
    void Bind(CPoiObject* object) override;
    CPoiObject* GetWorldObject() const override;
    int GetObjectId() const override;
    void InitHypothetical(CAICity* city, const CUnitTemplate* type, float startTime);
    void PrepareMaps() override;
    void ConsiderOpportunities() override;

    const CUnitTemplate* GetUnitType() const { return m_pUnitType; }
    bool CanContainType(const CUnitTemplate* type) const override;
    int GetLandUnitCapacity() const override;
    int GetAirUnitCapacity() const override;
    bool CanCaptureCities() const override;
    float GetMovementRate() const override;
    float GetMovementLimit() const override;
    int GetMovementCategory() const override;
    float GetDistanceSinceLanding() const override;
    bool HasMovementLimit() const override;
    bool CanCaptureResources() const;
    float GetReturnHomeRange() const;
    bool IsLandTransport() const;
    int GetCapacity() const;

    // Reach maps. The cached ones come from the brain and are empty when
    // it has none for the unit's region and type.
    const CRegionPathwaySet& GetCachedReachMap();
    const CRegionPathwaySet& GetCachedReachMapExtended();
    // Forgets the cached map so the next call fetches it again.
    void RefreshCachedReachMap();
    const CRegionPathwaySet& GetOwnReachMap();
    // Land units only; null otherwise.
    const CRegionPathwaySet* GetOwnReachMapExtended();
    // The indices of the items that map holds, in order (readers that go
    // through it for a few hundred items skip the thousands of empty ones).
    const std::vector<int>& GetOwnReachMapExtendedIndices();

    CAIObject* GetContainerAI() const;
    // The first container up the chain that is not a land object for a land
    // unit, else the first container.
    bool HasCarrierContainer() const { return GetCarrierAI() != nullptr; }
    CAIObject* GetCarrierAI() const;

    // Strike targets offered this turn.
    void AddStrikeTarget(CAIPoiObject* target) { m_StrikeTargets.push_back(target); }
    void ClearStrikeTargets() { m_StrikeTargets.clear(); }
    bool HasStrikeTargets() const { return !m_StrikeTargets.empty(); }
    // A random one of the nearest band of return-home ranges; null beyond four.
    CAIPoiObject* PickStrikeTarget() const;

    // Transport loads per plan.
    CAIUnitLoad& GetLoad(IAIActionPlan* plan);
    void AddIdeaToLoad(IAIActionPlan* plan, CAIUnitActionIdea* idea);
    void RemoveIdeaFromLoad(IAIActionPlan* plan, CAIUnitActionIdea* idea);
    bool CanLoad(IAIActionPlan* plan, CAIUnitActionIdea* idea);

    // Repair and upgrade needs and urgencies, and the availability.
    void UpdateNeeds();
    // The same from the costs to the nearest repair and upgrade bases
    // (negative: no base) and the number of open upgrade steps.
    void UpdateNeedsFrom(float repairBaseCost, int upgradeSteps, float upgradeBaseCost);
    void MakeIdleDecision();

    // Turns for this (land) unit to reach the point with transports of type
    // T whose reach is the map; 1,000,000 when there is no way.
    float EstimateTransportTime(const CRegionPathwaySet& map, const CUnitTemplate* type, float startTime, float x,
                                float y, CAIUnitRouteRecord* route = nullptr);
    float GetBestTransportTime(float x, float y);
    float EstimateOwnTransportTime(CAIUnit* transport, float x, float y, CAIUnitRouteRecord* route);

    CAIUnitPathwayFinder* GetPathwayFinder() const { return m_pPathwayFinder.get(); }

    CAICity* m_pBuildingCity = nullptr;
    CUnit* m_pUnit = nullptr;
    const CUnitTemplate* m_pUnitType = nullptr;
    // As a transport: the water geos it sails from the region it stands in
    // and the land geos beside them, found once for that region.
    const CAIRegion* m_pSeaGeosRegion = nullptr;
    bool m_bSeaGeosKnown = false;
    std::vector<int> m_SeaGeos;
    std::vector<CAIPoiObject*> m_StrikeTargets;  // not owned
    float m_fRepairNeed = 0.0f;
    float m_fRepairUrgency = 0.0f;
    float m_fUpgradeNeed = 0.0f;
    float m_fUpgradeUrgency = 0.0f;
    float m_fAvailability = 1.0f;
    std::vector<std::unique_ptr<CAIUnitLoad>> m_TransportLoads;
    CAIUnitLoad m_TaskForceLoad;
    std::unique_ptr<CAIUnitPathwayFinder> m_pPathwayFinder;
    float m_fArrivalWait = 0.0f;

private:
    void CreatePathwayFinder();
    const CRegionPathwaySet& CachedMap(const CRegionPathwaySet*& slot, bool extended);

    std::unique_ptr<CAIUnitActionIdea> m_pIdleIdea;  // the idle attack's idea
    const CRegionPathwaySet* m_pCachedReachMap = nullptr;
    const CRegionPathwaySet* m_pCachedReachMapExtended = nullptr;
    CRegionPathwaySet m_OwnReachMap;
    CRegionPathwaySet m_OwnReachMapExtended;
    bool m_bOwnReachMapExtendedDone = false;
    std::vector<int> m_OwnReachMapExtendedIndices;
    // GetBestTransportTime by the multi-region of the point, the only thing
    // of the point it reads: the unit's ideas ask it for target after target
    // of the pass, many in one multi-region.
    std::vector<std::pair<const CMultiRegion*, float>> m_BestTransportTimes;
    // EstimateOwnTransportTime without a route, likewise, by transport and multi-region.
    struct SOwnTransportTime {
        const CAIUnit* m_pTransport;
        const CMultiRegion* m_pTarget;
        float m_fTime;
    };
    std::vector<SOwnTransportTime> m_OwnTransportTimes;
};

// Makes the brain's AI objects from the server world each pass.
class CAIObjectMaker : public IAIObjectMaker {
public:
    void CreateAIObjects(CAIBrain& brain) override;
};

// The brain's world view; the objects' helpers.
const CAIObjectWorld& GetAIObjectWorld(const CAIBrain* brain);
// The brain's AI object of the world object; null when none.
CAIPoiObject* FindAIPoiObject(const CAIBrain* brain, int objectId);
// Hit points over maximum hit points.
float GetHitPointFraction(const CUnit& unit);
