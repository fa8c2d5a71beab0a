/*
 * Rates how well one AI unit, or a city that could build a unit type, suits a tactical project:
 * how long it takes to reach the target, which transports could carry it and what each of the
 * project's desires is worth to it. CalculateTimeToTarget comes first, because it sets the
 * needs-transport flag that InvokeTransportMovementDescs tests before listing carriers, and
 * GetPreferredTransport then picks from that list. CalculateTargetValues scores desires
 * independently of those steps, and CreatePredefinedStep turns the first assigned desire into an
 * attack step in the unit's pathway finder. kNone runs through all of it as the time or distance
 * of something out of reach.
 */
#include "ai/AIUnitActionIdea.h"

#include <algorithm>
#include <cmath>

#include "ai/AIBrain.h"
#include "ai/AIObjectWorld.h"
#include "ai/AIRegions.h"
#include "ai/MultiRegion.h"
#include "ai/AIDesires.h"
#include "ai/AIObjects.h"
#include "ai/AIQuickCombat.h"
#include "ai/AITacticalLinks.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitPathway.h"
#include "core/IntList.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"
#include "world/Geo.h"
#include "server/WorldDescServer.h"

namespace {

constexpr float kIdeaNone = CAIUnitActionIdea::kNone;

// Indexes into the brain's stopwatches, handed to GetStopwatch as they are, so each number has to
// match the slot it is meant to time.
enum {
    kWatchInvokePathwaysToEverywhere = 7,
    kWatchTargetDesireInvokePathToEverywhere = 8,
    kWatchInvokePath2 = 9,
    kWatchTransportComboAssistedMovementTime = 10,
    kWatchTransportCalculationsTime = 13,
};

// Runs one of the brain's stopwatches over a scope.
class CWatchScope {
public:
    // Without a brain the scope does nothing, so callers need no check of their own.
    CWatchScope(CAIBrain* brain, int index) : m_pWatch(brain ? &brain->GetStopwatch(index) : nullptr) {
        if (m_pWatch) m_pWatch->Resume();
    }
    ~CWatchScope() {
        if (m_pWatch) m_pWatch->Stop();
    }
    // A copy would stop the same stopwatch a second time when it is destroyed.
    CWatchScope(const CWatchScope&) = delete;
    CWatchScope& operator=(const CWatchScope&) = delete;

private:
    CStopwatch* m_pWatch;
};

CAIThoughtDatabase* ThoughtsOf(CAIBrain* brain) { return brain ? brain->GetThoughtDatabase() : nullptr; }

// Wrap-aware when the brain's regions know the world.
float WorldDistance(CAIBrain* brain, float x1, float y1, float x2, float y2) {
    if (const CAIRegionManager* regions = GetAIObjectWorld(brain).m_pRegions)
        return regions->GetDistance(x1, y1, x2, y2);
    return std::hypot(x2 - x1, y2 - y1);
}

CMultiRegion* MultiRegionAt(CAIBrain* brain, float x, float y) {
    const CMultiRegionManager* regions = GetAIObjectWorld(brain).m_pMultiRegions;
    return regions ? regions->GetMultiRegionAt(x, y) : nullptr;
}

bool IsWaterMultiRegion(const CMultiRegion* region) {
    return region && region->m_iClass == CPathfinderPoint::kClassWater;
}

float IdeaMovementRate(const CUnitTemplate* type) { return type ? type->GetMovementRates().GetRateFactor() : 0.0f; }

float WeightedValue(const CUnitTemplate* type) {
    const CAIQuickCombatData* data = CAIQuickCombatData::Of(type);
    return data ? data->GetWeightedValue() : 0.0f;
}

// Gives 0 for an object without maximum hit points, which avoids the division and makes it count
// for nothing in the strength sums.
float HitPointFraction(const CPoiObject& object) {
    const int most = object.GetMaxHitPoints();
    return most > 0 ? static_cast<float>(object.GetHitPoints()) / static_cast<float>(most) : 0.0f;
}

// The geos a water transport standing in that region can serve: its own sea
// (or the seas next to its land region), widened once by the land touching them.
CIntList SeaSetOf(const CAIRegion* region, const CWorldDescBase* world) {
    CIntList geos;
    if (!region || !world) return geos;
    auto addWater = [&](int id) {
        const CGeo* geo = world->GetGeo(id);
        if (geo && geo->GetType() == enumGeoWater && !geos.Contains(id)) geos.AddSorted(id);
    };
    const CGeo* own = world->GetGeo(region->GetGeoId());
    if (own && own->GetType() == enumGeoWater) {
        addWater(region->GetGeoId());
    } else {
        // On land the region itself adds nothing here; only adjacent regions whose geo is water
        // do, and duplicates are dropped by addWater.
        for (const CAdjacentRegionDesc& next : region->m_Adjacency)
            if (next.m_pRegion) addWater(next.m_pRegion->GetGeoId());
    }
    world->AddLandNeighbours(geos);
    return geos;
}

// SeaSetOf the transport's region, kept on the transport: every idea of the
// pass asks it of every transport.
bool SailsBoth(CAIUnit& transport, const CWorldDescBase* world, int a, int b) {
    const CAIRegion* region = transport.m_State.m_pRegionAtPosition;
    // The flag is needed besides the region pointer because a null region is a valid key too:
    // without it, a transport with no region would match a null cache key before anything was
    // computed. The set is rebuilt only when the transport changes region.
    if (!transport.m_bSeaGeosKnown || transport.m_pSeaGeosRegion != region) {
        const CIntList sea = SeaSetOf(region, world);
        transport.m_SeaGeos.assign(sea.begin(), sea.end());
        transport.m_pSeaGeosRegion = region;
        transport.m_bSeaGeosKnown = true;
    }
    const std::vector<int>& geos = transport.m_SeaGeos;
    return std::find(geos.begin(), geos.end(), a) != geos.end() && std::find(geos.begin(), geos.end(), b) != geos.end();
}

}  // namespace

// Answers with a flight time only if some base for this type lies closer to the target than the
// aircraft's reach; the start position affects the time but not that test. With reach 300, a base
// 200 from the target, distance 100 and rate 10 the result is 100 / 10 + 2 = 12. If the nearest
// base were 300 away the strict comparison would fail and kNone come back.
float EstimateAirTravelTime(int player, CAIBrain* brain, const CUnitTemplate* type, float startX, float startY,
                            float targetX, float targetY, int rangeMode) {
    if (!type || !type->IsAirUnit()) return kIdeaNone;
    const float distance = WorldDistance(brain, startX, startY, targetX, targetY);
    const float rate = IdeaMovementRate(type);
    if (rate <= 0.0f) return 0.0f;
    // Stays 0 for any other mode, or in mode 1 for a type without a movement limit; no base can be
    // nearer than 0, so the target then counts as out of reach.
    float reach = 0.0f;
    if (rangeMode == 0)
        reach = type->GetReturnHomeRange();
    else if (rangeMode == 1 && type->m_bHasMovementLimit)
        reach = type->m_fMovementLimit / 2.0f;
    float nearestBase = kIdeaNone;
    if (CAIThoughtDatabase* thoughts = ThoughtsOf(brain)) {
        std::vector<CPoiObject*> bases;
        thoughts->CollectBasesForType(player, type, bases);
        for (const CPoiObject* base : bases) {
            const SMapPoint at = base->GetMapPosition();
            nearestBase = std::min(nearestBase, WorldDistance(brain, at.x, at.y, targetX, targetY));
        }
    }
    return reach > nearestBase ? distance / rate + 2.0f : kIdeaNone;
}

// Transport movement descs

CAIUnitTransportMovementDesc::CAIUnitTransportMovementDesc(CAIUnit* passenger, CAIUnitActionIdea* idea)
    : m_pPassenger(passenger), m_pIdea(idea) {}

CAIUnitTransportMovementDesc::~CAIUnitTransportMovementDesc() = default;

// The desc owns the new idea and the caller only borrows it, so the returned pointer is good until
// the next call or the end of the desc. The idea carries the transport as its unit and links back
// to the passenger and the passenger's idea.
CAIUnitActionIdea* CAIUnitTransportMovementDesc::CreateTransportIdea(IAITacticalProject* project) {
    if (!m_pTransport) return nullptr;
    auto idea = std::make_unique<CAIUnitActionIdea>(project, m_pTransport);
    idea->m_nKind = CAIUnitActionIdea::kKindTransport;
    idea->m_pPassenger = m_pPassenger;
    idea->m_pPassengerIdea = m_pIdea;
    m_pTransportIdea = std::move(idea);  // frees the one of an earlier call
    return m_pTransportIdea.get();
}

// Target values

void CAIUnitActionIdeaTargetValue::CalculateValue() {
    m_fValue = 0.0f;
    if (!m_pIdea || !m_pDesire) return;
    float enemy = 0.0f;
    std::vector<CUnit*> enemies;
    m_pDesire->CollectNearbyEnemyUnits(enemies);
    // Each enemy counts by its remaining health: a unit worth 10 at half its hit points adds 5.
    for (const CUnit* unit : enemies)
        if (unit) enemy += HitPointFraction(*unit) * WeightedValue(unit->GetTemplate());
    float own = WeightedValue(m_pIdea->m_pUnitType);
    // Only an existing unit is scaled by health; a type that a city would still have to build
    // counts at full value.
    if (m_pIdea->m_pUnit && m_pIdea->m_pUnit->m_pUnit) own *= HitPointFraction(*m_pIdea->m_pUnit->m_pUnit);
    // Full marks need twice the enemy's strength plus 5. An own value of 10 against enemies worth
    // 10 gives 10 / 25 = 0.4, and against none 10 / 5 is capped at 1. The 5 also keeps the divisor
    // above zero when no enemy is near.
    const float ratio = std::min(1.0f, own / (2.0f * enemy + 5.0f));
    // At the unit's own place the desire is as quick as any: factor 1.
    const float timeFactor = m_fTime > 0.0f ? m_pIdea->m_fBestTime / m_fTime : 1.0f;
    // The last factor fades with travel time: 1 at time 0, 0.5 at time 2 and 0.2 at time 8.
    m_fValue = m_pDesire->GetSimpleInterest() * ratio * timeFactor * 2.0f / (m_fTime + 2.0f);
}

// Ideas

CAIUnitActionIdea::CAIUnitActionIdea() = default;

CAIUnitActionIdea::CAIUnitActionIdea(IAITacticalProject* project, CAIUnit* unit)
    : m_pBrain(project ? project->GetBrain() : nullptr),
      m_pProject(project),
      m_pUnit(unit),
      m_pUnitType(unit ? unit->m_pUnitType : nullptr),
      m_fTimeToTarget(0.0f),
      m_fTransportTime(0.0f) {}

CAIUnitActionIdea::CAIUnitActionIdea(IAITacticalProject* project, CAICity* city, const CUnitTemplate* type)
    : m_pBrain(project ? project->GetBrain() : nullptr), m_pProject(project), m_pCity(city), m_pUnitType(type) {}

CAIUnitActionIdea::~CAIUnitActionIdea() = default;

// Keeps unit and city exclusive by clearing the other one. A city also clears the unit type, so a
// caller has to set the type afterwards. Null, or an object of another kind, leaves the idea as it
// was.
void CAIUnitActionIdea::SetAIObject(CAIObject* object) {
    if (auto* unit = dynamic_cast<CAIUnit*>(object)) {
        m_pUnit = unit;
        m_pUnitType = unit->m_pUnitType;
        m_pCity = nullptr;
    } else if (auto* city = dynamic_cast<CAICity*>(object)) {
        m_pCity = city;
        m_pUnit = nullptr;
        m_pUnitType = nullptr;
    }
}

CAIObject* CAIUnitActionIdea::GetAIObject() const {
    if (m_pUnit) return m_pUnit;
    return m_pCity;
}

// Fills in time, distance, the transport flag and the transport time for the project's nearest
// target. Aircraft are settled by the range estimate alone; other units go through their cached
// reach map, and land units that cannot get there themselves also get a best transport time.
void CAIUnitActionIdea::CalculateTimeToTarget() {
    if (!m_pUnit) return;
    CAIBrain* brain = m_pBrain ? m_pBrain : m_pUnit->m_pBrain;
    {
        CWatchScope watch(brain, kWatchInvokePathwaysToEverywhere);
        // Comes before the reach map look-up further down, which reads the unit's cached maps.
        m_pUnit->PrepareMaps();
    }
    const float px = m_pUnit->m_State.m_fX, py = m_pUnit->m_State.m_fY;
    float tx = 0.0f, ty = 0.0f;
    CAIDesireSpatial* goal = nullptr;
    if (m_pProject) {
        m_pProject->GetNearestGoal(px, py, &goal);
        m_pProject->GetNearestTarget(px, py, tx, ty);
    }
    const float straight = WorldDistance(brain, px, py, tx, ty);
    CMultiRegion* targetRegion = MultiRegionAt(brain, tx, ty);
    {
        // Only fills the target multi-region's cache for later look-ups.
        CWatchScope watch(brain, kWatchTargetDesireInvokePathToEverywhere);
        float distance = 0.0f;
        int transitions = 0;
        if (targetRegion) targetRegion->GetNeutralPathways(px, py, distance, transitions);
    }
    if (m_pUnit->IsAir()) {
        // A goal that is an object on the map is judged by the type's return-home range, anything
        // else, or no goal at all, by half its movement limit.
        const int mode = goal && goal->IsPoiObjectDesire() ? 0 : 1;
        m_fTimeToTarget = EstimateAirTravelTime(m_pUnit->m_State.m_nOwner, brain, m_pUnitType, px, py, tx, ty, mode);
        // The straight distance is kept even when the time came out as kNone, so the time is what
        // tells whether the aircraft can get there.
        m_fDistanceToTarget = straight;
        m_bNeedsTransport = false;
        m_fTransportTime = kIdeaNone;
        return;
    }
    {
        CWatchScope watch(brain, kWatchInvokePath2);
        ApplyOwnReach(m_pUnit->GetCachedReachMap().GetItemAt(tx, ty), straight, m_pUnit->GetMovementRate());
    }
    // The flag was set just above by ApplyOwnReach. A target in water is left out because a land
    // unit could not be put down there.
    if (m_pUnitType && m_pUnitType->IsLandUnit() && m_bNeedsTransport && !IsWaterMultiRegion(targetRegion)) {
        CWatchScope watch(brain, kWatchTransportComboAssistedMovementTime);
        m_fTransportTime = m_pUnit->GetBestTransportTime(tx, ty);
    }
}

// Turns the reach map's entry for the target into the idea's numbers; a null item means the unit
// has no way of its own. It also resets the transport time to kNone, so a transport estimate has
// to be written after this call, as CalculateTimeToTarget does.
void CAIUnitActionIdea::ApplyOwnReach(const CRegionPathwayItem* item, float straight, float speed) {
    if (item) {
        m_bNeedsTransport = false;
        // Within a region or two the way is the straight line.
        m_fDistanceToTarget = item->m_fDistance < 100.0f ? straight : item->m_fDistance;
    } else {
        m_fDistanceToTarget = kIdeaNone;
        m_bNeedsTransport = true;
    }
    m_fTransportTime = kIdeaNone;
    // The last 25 units of distance are not charged: 225 at speed 10 takes 20, and anything up to
    // 25 takes 0. A unit with no speed gets kNone although the flag says it needs no transport.
    if (m_bNeedsTransport)
        m_fTimeToTarget = kIdeaNone;
    else
        m_fTimeToTarget = speed > 0.0f ? std::max(0.0f, (m_fDistanceToTarget - 25.0f) / speed) : kIdeaNone;
    // A ship that cannot sail there has no way at all.
    if (m_bNeedsTransport && m_pUnitType && m_pUnitType->IsWaterUnit()) m_fDistanceToTarget = kIdeaNone;
}

// Lists every carrier that could bring this land unit to the target, each with its estimated time.
// It relies on m_bNeedsTransport, so CalculateTimeToTarget has to run before it.
void CAIUnitActionIdea::InvokeTransportMovementDescs() {
    if (m_bTransportDescsBuilt) return;
    // Set before any of the early exits, so the first call is the only one that does work, even if
    // it ends with an empty list.
    m_bTransportDescsBuilt = true;
    CAIObject* object = GetAIObject();
    if (!object) return;
    CAIBrain* brain = m_pBrain ? m_pBrain : object->m_pBrain;
    if (auto* poi = dynamic_cast<CAIPoiObject*>(object)) poi->PrepareMaps();
    const float px = object->m_State.m_fX, py = object->m_State.m_fY;
    float tx = 0.0f, ty = 0.0f;
    if (m_pProject) m_pProject->GetNearestTarget(px, py, tx, ty);
    CMultiRegion* targetRegion = MultiRegionAt(brain, tx, ty);
    const CWorldDescBase* world = GetAIObjectWorld(brain).m_pWorld;
    int targetGeo = 0;
    if (world) world->GetGeoAt(tx, ty, targetGeo);
    if (!m_pUnitType || !m_pUnitType->IsLandUnit() || !m_bNeedsTransport || IsWaterMultiRegion(targetRegion)) return;
    if (!m_pUnit || !brain) return;

    CWatchScope watch(brain, kWatchTransportCalculationsTime);
    std::vector<CAIUnit*> candidates;
    // A unit already aboard a carrier can only travel with that one, so no others are considered.
    if (m_pUnit->HasCarrierContainer()) {
        if (auto* carrier = dynamic_cast<CAIUnit*>(m_pUnit->GetCarrierAI())) candidates.push_back(carrier);
    } else {
        const int owner = m_pUnit->m_State.m_nOwner;
        // Reserved transports are listed as well; GetPreferredTransport passes over them when it
        // chooses.
        for (CAIUnit* unit : brain->GetAIUnits())
            if (unit != m_pUnit && unit->m_State.m_nOwner == owner && unit->CanContainType(m_pUnitType))
                candidates.push_back(unit);
    }
    const int passengerGeo = m_pUnit->m_State.GetGeoId();
    for (CAIUnit* transport : candidates) {
        const CUnitTemplate* type = transport->m_pUnitType;
        if (!type) continue;
        bool usable = type->IsAirUnit();
        // Aircraft are usable wherever they stand, while a ship must be able to serve both the
        // passenger's geo and the target's. Other types are never usable.
        if (!usable && type->IsWaterUnit()) usable = SailsBoth(*transport, world, passengerGeo, targetGeo);
        if (!usable) continue;
        // The way itself is not kept: only its time.
        const float time = m_pUnit->EstimateOwnTransportTime(transport, tx, ty, nullptr);
        // Kept even if the time is kNone. GetPreferredTransport skips such an entry unless the
        // passenger is already inside that transport.
        auto desc = std::make_unique<CAIUnitTransportMovementDesc>(m_pUnit, this);
        desc->m_pTransport = transport;
        desc->m_pTransportType = type;
        desc->m_fTime = time;
        m_TransportMovementDescs.push_back(std::move(desc));
    }
}

// Returns the transport the unit already sits in if it is listed, whatever its time or
// reservation; otherwise the quickest free one that can load under this plan. Null means none
// fits. The result still belongs to the idea.
CAIUnitTransportMovementDesc* CAIUnitActionIdea::GetPreferredTransport(IAIActionPlan* plan) const {
    if (m_pUnit)
        if (CAIObject* container = m_pUnit->GetContainerAI())
            for (const auto& desc : m_TransportMovementDescs)
                if (desc->m_pTransport == container) return desc.get();
    CAIUnitTransportMovementDesc* best = nullptr;
    float bestTime = kIdeaNone;
    for (const auto& desc : m_TransportMovementDescs) {
        // Starting from kNone, this comparison also drops transports that cannot make the trip,
        // and on equal times the earlier entry stays. The cheap tests come first, so CanLoad is
        // asked only of a transport that would improve the choice.
        if (desc->m_fTime >= bestTime || !desc->m_pTransport || desc->m_pTransport->IsReserved()) continue;
        if (!desc->m_pTransport->CanLoad(plan, const_cast<CAIUnitActionIdea*>(this))) continue;
        best = desc.get();
        bestTime = desc->m_fTime;
    }
    return best;
}

void CAIUnitActionIdea::CalculateTargetValues() {
    std::vector<CAIDesireSpatial*> desires;
    if (m_pProject) m_pProject->GetFirstViableStrategyDesires(desires);
    m_fBestTime = kIdeaNone;
    CAIObject* object = GetAIObject();
    if (!object) return;
    // The added 1 keeps the division below valid for a type with rate 0 or no type at all.
    const float speed = IdeaMovementRate(m_pUnitType) + 1.0f;
    for (CAIDesireSpatial* desire : desires) {
        // Desires that this type would not help with, or whose target is off limits, get no entry
        // and do not affect the best time.
        if (!desire || !WouldHelp(desire->m_Requirement, m_pUnitType) || desire->IsTargetOffLimits()) continue;
        const CLocation at = desire->GetPosition();
        const float time =
            WorldDistance(m_pBrain ? m_pBrain : object->m_pBrain, object->m_State.m_fX, object->m_State.m_fY,
                          at.m_fX, at.m_fY) /
            speed;
        // Has to come before CalculateValue, which divides m_fBestTime by this desire's time; with
        // the desire itself already counted in, that factor cannot exceed 1.
        m_fBestTime = std::min(m_fBestTime, time);
        auto value = std::make_unique<CAIUnitActionIdeaTargetValue>(this, desire, time);
        value->CalculateValue();
        m_TargetValues.push_back(std::move(value));
    }
}

// Only the first desire is used. Nothing happens without a unit, a pathway finder, a brain, a
// desire of one of the kinds below, or an AI object matching the desire's target.
void CAIUnitActionIdea::CreatePredefinedStep() {
    if (!m_pUnit || m_Desires.empty() || !m_Desires.front()) return;
    CAIUnitPathwayFinder* finder = m_pUnit->GetPathwayFinder();
    CAIBrain* brain = m_pBrain ? m_pBrain : m_pUnit->m_pBrain;
    if (!finder || !brain) return;
    CAIDesireSpatial* desire = m_Desires.front();
    const CPoiObject* world = desire->GetTargetWorldObject();
    // The desire names an object of the game world, while the step needs the AI's counterpart,
    // which is looked up by id.
    CAIObject* target = world ? FindAIPoiObject(brain, world->GetId()) : nullptr;
    // Captures go as plain attacks (the attack order itself captures when the
    // unit can), damage as the third kind, a unit to destroy as the first.
    int type = 0;
    switch (desire->GetKind()) {
    case CAIDesire2::kCaptureAirfield:
    case CAIDesire2::kCaptureCity:
    case CAIDesire2::kCaptureResource:
        type = CAIUnitPathwayPredefinedStep::kAttackNoCapture;
        break;
    case CAIDesire2::kDamageCity:
        type = CAIUnitPathwayPredefinedStep::kAttackThird;
        break;
    case CAIDesire2::kDestroyUnit:
        type = CAIUnitPathwayPredefinedStep::kAttackCapture;
        // A target that is not a unit is dropped, and the check after the switch then leaves
        // without making a step.
        if (!dynamic_cast<CAIUnit*>(target)) target = nullptr;
        break;
    default:
        break;
    }
    // A step that could not be aimed is never made: nothing to leak.
    if (type == 0 || !target) return;
    auto step = std::make_unique<CAIUnitPathwayPredefinedStep>(finder);
    step->m_pIdea = this;
    step->SetAttackTarget(type, target);
    // The finder takes ownership, and m_pStep is only a borrowed pointer to what AddStep returned,
    // which may be null.
    m_pStep = finder->AddStep(std::move(step));
    // A transport is attached only when the unit's own path is a long detour. For a straight
    // distance of 100 the limit is 3 * 100 + 100 = 400, so a path of 450 rides and one of 350 does
    // not; the fixed 100 keeps very short trips from qualifying on the ratio alone.
    if (m_pStep && m_pStep->m_fPathDistance > 3.0f * m_pStep->m_fStraightDistance + 100.0f && m_pTransportIdea &&
        m_pTransportIdea->m_pUnit)
        m_pStep->SetTransport(m_pTransportIdea->m_pUnit);
}
