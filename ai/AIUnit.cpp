/*
 * Models one unit for the computer player, either bound to a real unit by Bind or imagined in a
 * city by InitHypothetical; one of them must run first, since they set the type that the maps and
 * estimates depend on. Reach maps are worked out on first use and kept. UpdateNeeds turns damage
 * and open upgrades into urgencies, and MakeIdleDecision weighs the repair urgency against attack
 * and patrol, so needs come first. Transport estimates join the unit's, the transport's and the
 * target's maps at a meeting region and keep the times found.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "ai/AIBrain.h"
#include "ai/AICachedMap.h"
#include "ai/AICurve.h"
#include "ai/AIDesires.h"
#include "ai/AIObjects.h"
#include "ai/AIRegions.h"
#include "ai/AITacticalLinks.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/AIUnitPathway.h"
#include "ai/MultiRegion.h"
#include "objects/Unit.h"
#include "rules/MovementRates.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "platform/Random.h"

namespace {

// CachedMap returns this when no map can be had, so its callers get a valid reference and need no
// null check.
const CRegionPathwaySet& EmptySet() {
    static const CRegionPathwaySet kEmpty;
    return kEmpty;
}

CAIThoughtDatabase* Thoughts(CAIBrain* brain) {
    return brain ? brain->GetThoughtDatabase() : nullptr;
}

// Measures through the world when there is one and in a straight line otherwise.
float Distance(const CAIBrain* brain, float x1, float y1, float x2, float y2) {
    const CWorldDesc* world = GetAIObjectWorld(brain).m_pWorld;
    return world ? world->GetDistance(x1, y1, x2, y2) : std::hypot(x2 - x1, y2 - y1);
}

float UnitTypeRate(const CUnitTemplate* type) { return type ? type->GetMovementRates().GetRateFactor() : 0.0f; }

// Open upgrade steps of a unit of the owner's unit subset (a chain of
// upgrades each allowed for the subset).
int CountUpgradeSteps(const CUnit& unit) {
    const CUnitTemplate* type = unit.GetTemplate();
    const CWorldDesc* world = unit.GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    const CPlayer* player = settings ? settings->FindPlayer(unit.GetOwner()) : nullptr;
    if (!type || !player || !type->GetUnitset()) return 0;
    const CString subset = player->GetUnitsubset();
    const CUnitset& set = *type->GetUnitset();
    int steps = 0;
    // Each round looks up the upgrade's name for the subset and moves on to that template in the
    // same set. The chain ends at an empty name, a type not allowed or not found, or a type that
    // upgrades to itself; the limit of 10 ends a longer loop, such as A to B to A.
    for (; steps < 10 && type; ++steps) {
        const CString name = type->GetUpgradeTemplateName(subset);
        if (name.IsEmpty() || !set.IsUnitTemplateAllowedForUnitsubset(subset, name)) break;
        const CUnitTemplate* next = set.FindUnitTemplate(name);
        if (!next || next == type) break;
        type = next;
    }
    return steps;
}

// Walks a set's predecessor chain from the item at index, appending each
// point index; the chain is cut at the item count to survive a loop.
template <class Visit>
void WalkChain(const CRegionPathwaySet& set, int index, Visit visit) {
    // The item at the index is visited first and the one without a predecessor last. A missing
    // item at the index means no visit at all.
    int guard = set.GetItemCount();
    for (CRegionPathwayItem* item = set.GetItem(index); item && guard-- > 0; item = item->GetPredecessor())
        visit(*item);
}

// The part before the first water region goes to list 4 (value 3 its last
// index), the rest to list 3 (value 4 its first).
void SplitAtWater(const CRegionPathwaySet& set, int index, CAIUnitRouteRecord& route) {
    // Once water is met, everything after it counts as the second part, even land. For the chain
    // land 5, land 7, water 9, land 12, m_Lists[3] gets 5 and 7 with m_Values[2] = 7, and
    // m_Lists[2] gets 9 and 12 with m_Values[3] = 9. The numbers in the comment above count from
    // one, the array indices from zero.
    bool water = false;
    WalkChain(set, index, [&](const CRegionPathwayItem& item) {
        const int i = item.m_pPoint ? item.m_pPoint->m_iIndex : 0;
        if (!water && item.m_pPoint && item.m_pPoint->m_iClass == CPathfinderPoint::kClassWater) {
            water = true;
            route.m_Values[3] = i;
        }
        if (water) {
            route.m_Lists[2].push_back(i);
        } else {
            route.m_Lists[3].push_back(i);
            route.m_Values[2] = i;
        }
    });
}

}  // namespace

// CAIUnitLoad

bool CAIUnitLoad::IsAboard(const CAIUnitActionIdea* idea) const {
    // Compares with GetContainerAI, so a container set in the unit's planning state counts as well
    // as the real one.
    return idea && idea->m_pUnit && m_pTransport && idea->m_pUnit->GetContainerAI() == m_pTransport;
}

// The flag makes this a single count per load, so GetLoad can call it each time at no cost. A
// transport without a world unit, such as a hypothetical one, carries nothing and counts as 0.
void CAIUnitLoad::CountSizeAboard() {
    if (m_bSizeAboardCounted || !m_pTransport) return;
    m_bSizeAboardCounted = true;
    m_nSizeAboard = 0;
    if (CUnit* unit = m_pTransport->m_pUnit)
        for (CPoiObject* carried : unit->GetCarried()) m_nSizeAboard += carried->GetSizeInContainer();
}

void CAIUnitRouteRecord::Clear() {
    for (int i = 0; i < kLists; ++i) {
        m_Lists[i].clear();
        m_Values[i] = 0;
    }
}

// Keeps entries 0 to 3, the ones a transport estimate writes, and empties the rest.
void CAIUnitRouteRecord::ClearSecondHalf() {
    for (int i = 4; i < kLists; ++i) {
        m_Lists[i].clear();
        m_Values[i] = 0;
    }
}

// CAIUnit

CAIUnit::CAIUnit(CAIBrain* brain) : CAIPoiMobile(brain), m_TaskForceLoad(nullptr, nullptr) {}

CAIUnit::~CAIUnit() = default;

void CAIUnit::CreatePathwayFinder() { m_pPathwayFinder = CAIUnitPathwayFinder::Create(*this); }

// An object that is not a unit leaves the unit and type null, and then no pathway finder is made.
// The load gets its transport here because the constructor can only give it null.
void CAIUnit::Bind(CPoiObject* object) {
    m_pUnit = dynamic_cast<CUnit*>(object);
    CAIPoiMobile::Bind(object);
    m_bHypothetical = false;
    m_pUnitType = m_pUnit ? m_pUnit->GetTemplate() : nullptr;
    if (m_pUnit) m_State.m_fHitPoints = static_cast<float>(m_pUnit->GetHitPoints());
    m_State.m_bLandObject = m_pUnitType && m_pUnitType->IsLandUnit();
    m_TaskForceLoad.m_pTransport = this;
    if (m_pUnitType) CreatePathwayFinder();
}

// Sets up a unit that the city could build: it has no world unit, takes the city's owner and
// place, has full hit points, and its clock begins at the start time instead of now. The pathway
// finder is created last, when type and state are filled in.
void CAIUnit::InitHypothetical(CAICity* city, const CUnitTemplate* type, float startTime) {
    m_pBuildingCity = city;
    m_pUnit = nullptr;
    m_bHypothetical = true;
    m_pUnitType = type;
    m_State.m_nOwner = city ? city->GetOwner() : 0;
    m_State.m_bLandObject = type && type->IsLandUnit();
    if (city) m_State.SetPosition(city->m_State.m_fX, city->m_State.m_fY);
    m_State.SetTime(startTime);
    m_State.m_pContainer = nullptr;
    m_State.m_fHitPoints = type ? static_cast<float>(type->m_iMaxHP) : 0.0f;
    m_TaskForceLoad.m_pTransport = this;
    if (type) CreatePathwayFinder();
}

// A hypothetical unit has no object of its own, so the city that would build it stands in. Callers
// may therefore receive a city from a unit.
CPoiObject* CAIUnit::GetWorldObject() const {
    if (m_pUnit) return m_pUnit;
    return m_bHypothetical && m_pBuildingCity ? m_pBuildingCity->GetWorldObject() : nullptr;
}

int CAIUnit::GetObjectId() const { return m_pUnit ? m_pUnit->GetId() : 0; }

void CAIUnit::PrepareMaps() { GetCachedReachMap(); }

// Type answers

bool CAIUnit::CanContainType(const CUnitTemplate* type) const {
    return m_pUnitType && type && m_pUnitType->CanContain(type);
}
int CAIUnit::GetLandUnitCapacity() const { return m_pUnitType ? m_pUnitType->GetLandUnitCapacity() : 0; }
int CAIUnit::GetAirUnitCapacity() const { return m_pUnitType ? m_pUnitType->GetAirUnitCapacity() : 0; }
bool CAIUnit::CanCaptureCities() const { return m_pUnitType && m_pUnitType->m_bCanCaptureCities; }
bool CAIUnit::CanCaptureResources() const { return m_pUnitType && m_pUnitType->m_bCanCaptureResources; }
float CAIUnit::GetMovementRate() const { return UnitTypeRate(m_pUnitType); }
float CAIUnit::GetMovementLimit() const { return m_pUnitType ? m_pUnitType->m_fMovementLimit : 0.0f; }
bool CAIUnit::HasMovementLimit() const { return m_pUnitType && m_pUnitType->m_bHasMovementLimit; }
float CAIUnit::GetReturnHomeRange() const { return m_pUnitType ? m_pUnitType->GetReturnHomeRange() : 0.0f; }
bool CAIUnit::IsLandTransport() const { return GetLandUnitCapacity() > 0; }
int CAIUnit::GetCapacity() const { return m_pUnitType ? m_pUnitType->m_iNumberOfUnits : 0; }

// Gives 2 for land, 3 for water and 1 for everything else, which includes a unit whose type is not
// known.
int CAIUnit::GetMovementCategory() const {
    if (!m_pUnitType) return 1;
    return m_pUnitType->IsLandUnit() ? 2 : m_pUnitType->IsWaterUnit() ? 3 : 1;
}

float CAIUnit::GetDistanceSinceLanding() const { return m_pUnit ? m_pUnit->GetDistanceFlown() : 0.0f; }

// Reach maps

const CRegionPathwaySet& CAIUnit::CachedMap(const CRegionPathwaySet*& slot, bool extended) {
    // The slot is filled only when the shared maps, the unit's region and its type are all there.
    // Otherwise it stays null, so a later call tries again instead of keeping the empty answer.
    if (!slot) {
        CAICachedMaps* maps = GetAIObjectWorld(m_pBrain).m_pCachedMaps;
        if (maps && m_State.m_pRegion && m_pUnitType) {
            const int index = m_State.m_pRegion->m_iIndex;
            slot = extended ? maps->GetCachedMapExtended(index, m_pUnitType) : maps->GetCachedMap(index, m_pUnitType);
        }
    }
    return slot ? *slot : EmptySet();
}

const CRegionPathwaySet& CAIUnit::GetCachedReachMap() { return CachedMap(m_pCachedReachMap, false); }

const CRegionPathwaySet& CAIUnit::GetCachedReachMapExtended() { return CachedMap(m_pCachedReachMapExtended, true); }

// Forgets only the pointers to the shared maps, so the next getter looks them up for the region
// the unit is in by then. The unit's own reach map is not touched.
void CAIUnit::RefreshCachedReachMap() {
    m_pCachedReachMap = nullptr;
    m_pCachedReachMapExtended = nullptr;
}

const CRegionPathwaySet& CAIUnit::GetOwnReachMap() {
    CMultiRegionManager* manager = GetAIObjectWorld(m_pBrain).m_pMultiRegions;
    // Computed at the first call from the unit's position and owner at that moment, then kept
    // while it holds anything. An empty result is searched for again on the next call.
    if (m_OwnReachMap.IsEmpty() && manager && m_pUnitType) {
        CRegionPathwaySearch& search = manager->GetSearch();
        // The search object belongs to the manager and is used again by others, so it is reset
        // before this unit's owner, speeds and start are set. The result is exported into the
        // unit's own map, which later searches do not change.
        search.Reset();
        search.SetPerspective(m_State.m_nOwner);
        search.SetSpeedsFromUnitType(*m_pUnitType);
        search.SetDistanceFactors(1.0f, 1.0f);
        search.ApplyNoThreatPreset(m_State.m_nOwner);
        search.AddStartAt(m_State.m_fX, m_State.m_fY);
        search.Search();
        search.Export(0, m_OwnReachMap);
    }
    return m_OwnReachMap;
}

// Only land units have this map; others get null, which callers must check. The flag, not the
// content, tells whether it was built, so an empty extension is not worked out twice.
const CRegionPathwaySet* CAIUnit::GetOwnReachMapExtended() {
    if (!m_pUnitType || !m_pUnitType->IsLandUnit()) return nullptr;
    if (!m_bOwnReachMapExtendedDone) {
        m_bOwnReachMapExtendedDone = true;
        CRegionPathwaySet::ExtendByOneRing(GetOwnReachMap(), m_OwnReachMapExtended, GetMovementRate());
        // Lists the filled points in ascending order, which lets EstimateWithReach stop at the
        // first index past its table. Index 0 is left out, and the estimate uses 0 to mean that no
        // meeting region was found.
        for (int i = 1; i < m_OwnReachMapExtended.GetItemCount(); ++i)
            if (m_OwnReachMapExtended.GetItem(i)) m_OwnReachMapExtendedIndices.push_back(i);
    }
    return &m_OwnReachMapExtended;
}

const std::vector<int>& CAIUnit::GetOwnReachMapExtendedIndices() {
    // Called for its effect: it fills the index list. For a unit that is not a land unit the list
    // stays empty.
    GetOwnReachMapExtended();
    return m_OwnReachMapExtendedIndices;
}

// Containers

CAIObject* CAIUnit::GetContainerAI() const {
    // A container in the planning state goes before the real one, so planners see the unit where
    // the plan has put it.
    if (m_State.m_pContainer) return m_State.m_pContainer;
    CPoiObject* container = m_pUnit ? m_pUnit->GetContainer() : nullptr;
    return container ? FindAIPoiObject(m_pBrain, container->GetId()) : nullptr;
}

CAIObject* CAIUnit::GetCarrierAI() const {
    if (!m_pUnit) return nullptr;
    const bool land = m_pUnitType && m_pUnitType->IsLandUnit();
    int depth = 0;
    // Climbs the real containers from the inside out and ignores the planning state. A land unit
    // passes over land objects: inside a land carrier that is aboard a ship, it gets the ship.
    // Containers without an AI object are passed over too, and the depth limit ends the climb.
    for (CPoiObject* c = m_pUnit->GetContainer(); c && depth < CPoiObject::kMaxContainerDepth;
         c = c->GetContainer(), ++depth) {
        CAIPoiObject* ai = FindAIPoiObject(m_pBrain, c->GetId());
        if (!ai) continue;
        if (!land || !ai->m_State.m_bLandObject) return ai;
    }
    return nullptr;
}

// Strike targets

CAIPoiObject* CAIUnit::PickStrikeTarget() const {
    // Widens the circle in steps of the range and picks at random from the first circle that holds
    // a target. With range 50 and the nearest target at 120, circles 50 and 100 are empty and the
    // choice is among the targets closer than 150. Beyond four ranges, or with range 0, the answer
    // is null.
    const float range = GetReturnHomeRange();
    for (int k = 1; k <= 4; ++k) {
        std::vector<CAIPoiObject*> near;
        for (CAIPoiObject* target : m_StrikeTargets)
            if (target && Distance(m_pBrain, m_State.m_fX, m_State.m_fY, target->m_State.m_fX, target->m_State.m_fY) <
                              static_cast<float>(k) * range)
                near.push_back(target);
        if (!near.empty()) return near[static_cast<size_t>(qel::Rand()) % near.size()];
    }
    return nullptr;
}

// Loads

CAIUnitLoad& CAIUnit::GetLoad(IAIActionPlan* plan) {
    // Each best-case plan gets a load of its own, made on first use, so rival plans can fill the
    // same transport without seeing each other's ideas. Other plans, and a null plan, share the
    // task-force load. The loads are held by pointer, so a returned reference survives growth of
    // the list.
    if (plan && plan->GetPlanKind() == IAIActionPlan::kBestCase) {
        for (auto& load : m_TransportLoads)
            if (load->m_pPlan == plan) return *load;
        m_TransportLoads.push_back(std::make_unique<CAIUnitLoad>(this, plan));
        CAIUnitLoad& load = *m_TransportLoads.back();
        load.CountSizeAboard();
        return load;
    }
    m_TaskForceLoad.m_pTransport = this;
    m_TaskForceLoad.CountSizeAboard();
    return m_TaskForceLoad;
}

namespace {

int SizeOf(const CAIUnitActionIdea* idea) {
    return idea && idea->m_pUnitType ? idea->m_pUnitType->m_iMySizeInContainer : 0;
}

}  // namespace

// A null idea or one already in the load changes nothing, so its size is not added twice.
void CAIUnit::AddIdeaToLoad(IAIActionPlan* plan, CAIUnitActionIdea* idea) {
    CAIUnitLoad& load = GetLoad(plan);
    if (!idea || std::find(load.m_Ideas.begin(), load.m_Ideas.end(), idea) != load.m_Ideas.end()) return;
    load.m_Ideas.push_back(idea);
    // A unit already aboard is part of m_nSizeAboard; adding its size here would count it twice in
    // CanLoad.
    if (!load.IsAboard(idea)) load.m_nAssignedSize += SizeOf(idea);
    // Only a task-force plan reserves the building city; best-case plans are mere trials. A
    // reservation that exists already is left alone.
    if (plan && plan->GetPlanKind() == IAIActionPlan::kTaskForce && m_pBuildingCity &&
        !m_pBuildingCity->IsReserved())
        m_pBuildingCity->ReserveFor(idea);
}

// Undoes AddIdeaToLoad. An idea that is not in the load returns early, so neither the size nor the
// city's reservation changes.
void CAIUnit::RemoveIdeaFromLoad(IAIActionPlan* plan, CAIUnitActionIdea* idea) {
    CAIUnitLoad& load = GetLoad(plan);
    auto at = std::find(load.m_Ideas.begin(), load.m_Ideas.end(), idea);
    if (at == load.m_Ideas.end()) return;
    load.m_Ideas.erase(at);
    if (!load.IsAboard(idea)) load.m_nAssignedSize -= SizeOf(idea);
    if (plan && plan->GetPlanKind() == IAIActionPlan::kTaskForce && m_pBuildingCity)
        m_pBuildingCity->ReleaseReservation(idea);
}

bool CAIUnit::CanLoad(IAIActionPlan* plan, CAIUnitActionIdea* idea) {
    CAIUnitLoad& load = GetLoad(plan);
    // A unit aboard already has its place, so it fits even when the transport is full.
    if (load.IsAboard(idea)) return true;
    // With capacity 4, size 1 aboard and size 2 assigned, an idea of size 1 still fits and one of
    // size 2 does not.
    return GetCapacity() >= SizeOf(idea) + load.m_nAssignedSize + load.m_nSizeAboard;
}

// Needs

void CAIUnit::UpdateNeeds() {
    // A cost of -1 means that no base was found or looked for, and UpdateNeedsFrom then leaves
    // that urgency at 0. Without a world unit the hit point fraction is 1 and no upgrades are
    // open.
    float repairCost = -1.0f, upgradeCost = -1.0f;
    const float f = m_pUnit ? GetHitPointFraction(*m_pUnit) : 1.0f;
    const int steps = m_pUnit ? CountUpgradeSteps(*m_pUnit) : 0;
    // The thought database looks for a repair base only for a unit in need.
    m_fRepairNeed = AICurve({{0.0f, 1.0f}, {0.1f, 1.0f}, {0.9f, 0.0f}, {1.0f, 0.0f}}, f);
    if (CAIThoughtDatabase* thoughts = Thoughts(m_pBrain)) {
        CAIPoiObject* base = nullptr;
        float cost = 0.0f;
        if (m_fRepairNeed > 0.0f && thoughts->FindRepairBase(this, base, cost)) repairCost = cost;
        if (steps > 0 && thoughts->FindUpgradeBase(this, base, cost)) upgradeCost = cost;
    }
    UpdateNeedsFrom(repairCost, steps, upgradeCost);
}

void CAIUnit::UpdateNeedsFrom(float repairBaseCost, int upgradeSteps, float upgradeBaseCost) {
    const float f = m_pUnit ? GetHitPointFraction(*m_pUnit) : 1.0f;
    m_fRepairNeed = AICurve({{0.0f, 1.0f}, {0.1f, 1.0f}, {0.9f, 0.0f}, {1.0f, 0.0f}}, f);
    m_fRepairUrgency = 0.0f;
    const float rate = GetMovementRate();
    // Urgency needs damage, a base and a unit that can move; the rate test also guards the
    // division. The cost over the rate is the travel time, so a near base raises the urgency and a
    // far one lowers it.
    if (m_fRepairNeed > 0.0f && repairBaseCost >= 0.0f && rate > 0.0f) {
        const float t = repairBaseCost / rate;
        const float a = AICurve({{0.0f, 4.0f}, {0.5f, 2.0f}, {2.0f, 1.0f}, {10.0f, 0.2f}}, t);
        // Hit points weigh in a second time, so heavy damage outweighs a long trip. At travel time
        // 2 the first curve gives 1.0 and at 0.7 of the hit points this one gives 0.4, so the
        // urgency is 0.4.
        const float b = AICurve({{0.0f, 5.0f}, {0.5f, 1.0f}, {0.7f, 0.4f}, {1.0f, 0.0f}}, f);
        m_fRepairUrgency = std::min(a * b, 1.0f);
    }
    // One open step gives 0.7, two give 0.9 and three or more give 1, so a unit far behind is the
    // keenest to upgrade.
    m_fUpgradeNeed = upgradeSteps <= 0 ? 0.0f : upgradeSteps == 1 ? 0.7f : upgradeSteps == 2 ? 0.9f : 1.0f;
    m_fUpgradeUrgency = 0.0f;
    if (m_fUpgradeNeed > 0.0f && upgradeBaseCost >= 0.0f && rate > 0.0f) {
        const float t = upgradeBaseCost / rate;
        const float c = AICurve({{0.0f, 2.0f}, {0.5f, 2.0f}, {2.0f, 1.0f}, {10.0f, 0.2f}}, t);
        m_fUpgradeUrgency = std::min(c * m_fUpgradeNeed, 1.0f);
    }
    // Types that are not combat units stay fully available whatever their state. An undamaged
    // combat unit with one open upgrade gets 1 - 0.7 * 0.7 = 0.51, and with three or more 0.3.
    m_fAvailability = 1.0f;
    if (m_pUnitType && m_pUnitType->m_bCombatUnit)
        m_fAvailability = std::clamp(1.0f - m_fRepairNeed - 0.7f * m_fUpgradeNeed, 0.0f, 1.0f);
}

// Opportunities on the way

void CAIUnit::ConsiderOpportunities() {
    CAIThoughtDatabase* thoughts = Thoughts(m_pBrain);
    // Aircraft take no opportunities, and without a pathway finder there is no plan to add a step
    // to.
    if (!thoughts || !m_pPathwayFinder || !m_pUnitType || IsAir()) return;
    const float x = m_State.m_fX, y = m_State.m_fY;
    std::vector<CAIDesireSpatial*> near;
    thoughts->CollectDesiresNear(x, y, 150.0f, near);
    const CRegionPathwaySet& reach = GetCachedReachMap();
    // The current plan: the first step's target, or none and the unit's place.
    CAIObject* planTarget = nullptr;
    float planX = x, planY = y;
    const bool hasPlan = !m_pPathwayFinder->GetSteps().empty();
    if (hasPlan) {
        const CAIUnitPathwayPredefinedStep& first = *m_pPathwayFinder->GetSteps().front();
        planTarget = first.m_pTargetObject;
        planX = first.m_fTargetX;
        planY = first.m_fTargetY;
    }
    // Without a plan the plan's place is the unit's own, so this is 0 and the detour below is
    // simply the distance to the target.
    const float direct = Distance(m_pBrain, x, y, planX, planY);
    std::vector<CAIPoiObject*> accepted;
    for (CAIDesireSpatial* desire : near) {
        const int kind = desire->GetKind();
        if (kind != CAIDesire2::kCaptureResource && kind != CAIDesire2::kCaptureCity) continue;
        const CLocation at = desire->GetPosition();
        // The target must lie in the unit's reach and be allowed and doable for its type, and the
        // enemy value within 60 must be exactly 0, because a side trip is not meant to start a
        // fight.
        if (!reach.GetItemAt(at.m_fX, at.m_fY) || desire->IsTargetOffLimits() || !desire->CanBeDoneBy(m_pUnitType) ||
            desire->GetNearbyEnemyValue(60.0f) != 0.0f)
            continue;
        CPoiObject* world = desire->GetTargetWorldObject();
        CAIPoiObject* target = world ? FindAIPoiObject(m_pBrain, world->GetId()) : nullptr;
        // The target of the first step is skipped, as the unit is already on its way there.
        if (!target || (hasPlan && target == planTarget)) continue;
        // The detour is the extra way: to the target, on to the plan's place, less the direct way.
        // With the plan 100 away, a target 60 away and 80 from the plan's place costs 60 + 80 -
        // 100 = 40. That is under 50 and the direct way is over 60, so it is taken; on a direct
        // way of 50 it would have to be under 20.
        float detour = Distance(m_pBrain, x, y, at.m_fX, at.m_fY) - direct;
        if (hasPlan) detour += Distance(m_pBrain, at.m_fX, at.m_fY, planX, planY);
        const bool take = hasPlan ? ((detour < 50.0f && direct > 60.0f) || detour < 20.0f) : detour < 90.0f;
        if (take) accepted.push_back(target);
    }
    for (CAIPoiObject* target : accepted) {
        auto step = std::make_unique<CAIUnitPathwayPredefinedStep>(m_pPathwayFinder.get());
        step->SetAttackTarget(CAIUnitPathwayPredefinedStep::kAttackNoCapture, target);
        m_pPathwayFinder->InsertFirstStep(std::move(step));
    }
}

// Idle decision

void CAIUnit::MakeIdleDecision() {
    // Acts only for a unit with nothing to do; a single step in the finder is enough to leave the
    // plan as it is. The repair urgency read below is the one from the last update of the needs.
    if (!m_pPathwayFinder || !m_pPathwayFinder->GetSteps().empty() || !m_pUnitType) return;
    CAIThoughtDatabase* thoughts = Thoughts(m_pBrain);
    const float x = m_State.m_fX, y = m_State.m_fY;
    const CRegionPathwaySet& reach = GetCachedReachMap();
    const bool combat = m_pUnitType->m_bCombatUnit;

    // Attack: the first fitting desire in score order.
    float attack = 0.0f;
    CAIDesireSpatial* chosen = nullptr;
    const float range = IsLand() ? 150.0f : 200.0f;
    if (thoughts)
        for (CAIDesireSpatial* desire : thoughts->m_SortedDesires) {
            if (!desire || desire->IsTargetOffLimits()) continue;
            const CLocation at = desire->GetPosition();
            const float d = Distance(m_pBrain, x, y, at.m_fX, at.m_fY);
            // The map is looked up only for desires within range, and its own distance must be
            // within range too, since the way there can be longer than the direct distance.
            const CRegionPathwayItem* item = d < range ? reach.GetItemAt(at.m_fX, at.m_fY) : nullptr;
            if (!item || !(item->m_fDistance < range) || !CanReachAndReturn(at.m_fX, at.m_fY) ||
                !desire->CanBeDoneBy(m_pUnitType) || !(combat || item->m_fTerm4 == 0.0f))
                continue;
            chosen = desire;
            // Interest fades with distance: at 100 it counts half. An interest of 8 at distance
            // 100 gives 8 * 0.1 * 100 / 200 = 0.4, on the same scale as the repair urgency.
            attack = desire->GetSimpleInterest() * 0.1f * 100.0f / (d + 100.0f);
            // The list runs from the highest score down, so the first fit is taken even if a later
            // desire is nearer.
            break;
        }

    // Patrol: water combat units towards the cheapest war-zone region.
    float patrol = 0.0f;
    const CPathfinderPoint* patrolPoint = nullptr;
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    if (thoughts && combat && IsWater() && view.m_pRegions) {
        float bestCost = kNone;
        for (const auto& zone : thoughts->m_Warzones) {
            // Starts afresh for each zone, while the best cost runs on through all of them. A
            // later zone must therefore offer a cheaper region to win.
            float bestD = kNone;
            for (int index : zone->m_Regions) {
                const CRegionPathwayItem* item = reach.GetItem(index);
                const CPathfinderPoint* point = view.m_pRegions->GetPoint(index);
                if (!item || !point) continue;
                if (view.m_pWorld) {
                    const CTerritoryMap& territory = view.m_pWorld->GetTerritory();
                    // Territory cells are 8 world units wide, so x = 100 falls in column 12.
                    const int owner = territory.m_Owner.GetCell(static_cast<int>(point->m_fX / 8.0f),
                                                                static_cast<int>(point->m_fY / 8.0f));
                    // Leaves out regions owned by a nation with relation 2. Ground without an
                    // owner and the player's own stay in.
                    if (owner > 0 && owner != m_State.m_nOwner &&
                        view.m_pWorld->GetRelation(m_State.m_nOwner, owner) == 2)
                        continue;
                }
                // Regions within 100 of the zone's centre count as equally near, so cost decides
                // between them. After one at 80 with cost 30, one at 95 with cost 20 replaces it,
                // but one at 150 with cost 5 does not.
                const float d = std::max(Distance(m_pBrain, zone->x, zone->y, point->m_fX, point->m_fY), 100.0f);
                if (point->m_iClass == CPathfinderPoint::kClassCity) continue;
                if (item->m_fCost < bestCost && d <= bestD) {
                    bestCost = item->m_fCost;
                    bestD = d;
                    patrolPoint = point;
                }
            }
        }
        if (patrolPoint) patrol = 0.1f;
    }

    enum { kNothing, kRepair, kAttack } choice = kNothing;
    float best = 0.0f;
    // Repair is set first and attack must be strictly better, so a tie goes to repair.
    if (m_fRepairUrgency > 0.0f) {
        best = m_fRepairUrgency;
        choice = kRepair;
    }
    if (attack > best) {
        best = attack;
        choice = kAttack;
    }
    // Patrol has the fixed value 0.1 and wins only when the other choices are below it. It is
    // above 0 only when a patrol point was found, so the pointer is valid here.
    if (best < patrol) {
        // Within 4 of the point the unit is taken to be on station and gets no step, but the
        // decision still ends here.
        if (Distance(m_pBrain, x, y, patrolPoint->m_fX, patrolPoint->m_fY) > 4.0f)
            m_pPathwayFinder->AddMoveStep(patrolPoint->m_fX, patrolPoint->m_fY);
        return;
    }
    if (choice == kRepair) {
        CAIPoiObject* base = nullptr;
        float cost = 0.0f;
        // The base is looked up again because the needs keep only the urgency. A unit already
        // inside that base gets no step and stays there.
        if (thoughts && thoughts->FindRepairBase(this, base, cost) && base && base != GetContainerAI())
            m_pPathwayFinder->AddObjectStep(base);
    } else if (choice == kAttack) {
        // The unit owns the idea in m_pIdleIdea, and replacing it frees the one before. Unit and
        // desire must be set before the step is created from them.
        m_pIdleIdea = std::make_unique<CAIUnitActionIdea>();
        m_pIdleIdea->SetAIObject(this);
        m_pIdleIdea->m_Desires.push_back(chosen);
        m_pIdleIdea->CreatePredefinedStep();
    }
}

// Transport estimates

namespace {

// One way to look a transport's reach up by point index.
using ReachDistance = std::function<bool(int index, float& distance)>;

}  // namespace

static float EstimateWithReach(CAIUnit& unit, const ReachDistance& m0, int count, const CUnitTemplate* type,
                               float startTime, float x, float y, CAIUnitRouteRecord* route,
                               const CRegionPathwaySet* m0Set);

float CAIUnit::EstimateTransportTime(const CRegionPathwaySet& map, const CUnitTemplate* type, float startTime,
                                     float x, float y, CAIUnitRouteRecord* route) {
    // Gives the estimate the same lookup that GetBestTransportTime builds over a table, so one
    // routine serves both. It refers to the map and is used only during this call.
    ReachDistance m0 = [&map](int i, float& d) {
        const CRegionPathwayItem* item = map.GetItem(i);
        if (!item) return false;
        d = item->m_fDistance;
        return true;
    };
    return EstimateWithReach(*this, m0, map.GetItemCount(), type, startTime, x, y, route, &map);
}

float CAIUnit::GetBestTransportTime(float x, float y) {
    float best = kNone;
    if (!m_pBrain) return best;
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    const CMultiRegion* target = view.m_pMultiRegions ? view.m_pMultiRegions->GetMultiRegionAt(x, y) : nullptr;
    // Times are kept by target region, so two points in the same region get one answer, and so
    // does a target that cannot be reached. The list is searched in order without sorting.
    for (const auto& [region, time] : m_BestTransportTimes)
        if (region == target) return time;
    for (const CAITransportCombinedMap& map : m_pBrain->GetTransportReachMaps()) {
        const CAIPathwayTable& table = map.m_Entries;
        ReachDistance m0 = [&table](int i, float& d) {
            if (i < 0 || static_cast<size_t>(i) >= table.size() || !table[i].m_bPresent) return false;
            d = table[i].m_fMeasures[CAIPathwayEntry::kDistance];
            return true;
        };
        // Merged maps start at time 0 and carry no predecessor chains, so neither a route nor a
        // set is passed.
        best = std::min(best, EstimateWithReach(*this, m0, static_cast<int>(table.size()), map.m_pType, 0.0f, x, y,
                                                nullptr, nullptr));
    }
    m_BestTransportTimes.emplace_back(target, best);
    return best;
}

float CAIUnit::EstimateOwnTransportTime(CAIUnit* transport, float x, float y, CAIUnitRouteRecord* route) {
    if (!transport) return kNone;
    // A route has to be written out each time, because the kept entries hold only times; such a
    // call also leaves the list unchanged.
    if (route)
        return EstimateTransportTime(transport->GetOwnReachMap(), transport->m_pUnitType, transport->m_State.m_fTime,
                                     x, y, route);
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    const CMultiRegion* target = view.m_pMultiRegions ? view.m_pMultiRegions->GetMultiRegionAt(x, y) : nullptr;
    // The key is the transport and the target region, not the transport's start time, so a kept
    // time is used even if that start has changed.
    for (const SOwnTransportTime& kept : m_OwnTransportTimes)
        if (kept.m_pTransport == transport && kept.m_pTarget == target) return kept.m_fTime;
    const float time = EstimateTransportTime(transport->GetOwnReachMap(), transport->m_pUnitType,
                                             transport->m_State.m_fTime, x, y, nullptr);
    m_OwnTransportTimes.push_back({transport, target, time});
    return time;
}

static float EstimateWithReach(CAIUnit& unit, const ReachDistance& m0, int count, const CUnitTemplate* type,
                               float startTime, float x, float y, CAIUnitRouteRecord* route,
                               const CRegionPathwaySet* m0Set) {
    constexpr float kNone = CAIUnit::kNone;
    if (route) route->Clear();
    if (!unit.m_pUnitType || !unit.m_pUnitType->IsLandUnit()) return kNone;
    const CAIObjectWorld& view = GetAIObjectWorld(unit.m_pBrain);
    CMultiRegion* target = view.m_pMultiRegions ? view.m_pMultiRegions->GetMultiRegionAt(x, y) : nullptr;
    if (!target) return kNone;
    CMovementRates land, sea;
    // Without a thought database both movements keep their defaults. They describe average units,
    // not this one, so the onward time from the target's pathways is an estimate.
    if (CAIThoughtDatabase* thoughts = Thoughts(unit.m_pBrain)) {
        thoughts->GetAverageLandMovement(land);
        thoughts->GetAverageSeaTransportMovement(sea);
    }
    CStopwatch* watch = unit.m_pBrain ? &unit.m_pBrain->GetStopwatch(13) : nullptr;
    if (watch) watch->Start();
    const CRegionPathwaySet& p = target->GetPathwaysForBrain(unit.GetBrainPlayer(), land, sea);
    if (watch) watch->Stop();
    const float speed = UnitTypeRate(type);
    float result = kNone;
    // If the target's pathways cover the unit's own place, their time is the answer, and neither
    // the transport's start nor its speed plays a part.
    if (const CRegionPathwayItem* here = p.GetItemAt(unit.m_State.m_fX, unit.m_State.m_fY)) {
        result = here->m_fTime;
        if (route && here->m_pPoint) SplitAtWater(p, here->m_pPoint->m_iIndex, *route);
        return result;
    }
    const CRegionPathwaySet* e = unit.GetOwnReachMapExtended();
    // A transport without speed can meet nobody, and the division by speed below relies on this
    // test.
    if (!e || speed <= 0.0f) return result;
    int k = 0;
    // Only where the unit's map holds an item, in index order as before.
    for (const int i : unit.GetOwnReachMapExtendedIndices()) {
        if (i >= count) break;
        float d = 0.0f;
        const CRegionPathwayItem* ei = e->GetItem(i);
        const CRegionPathwayItem* pi = p.GetItem(i);
        // A meeting region must be in all three maps: the unit's extended one, the target's and
        // the transport's.
        if (!pi || !m0(i, d)) continue;
        const float a = startTime + d / speed;
        const float b = ei->m_fTime;
        // Whoever arrives first waits for the other, so the later arrival counts, followed by the
        // onward time.
        float g = std::max(a, b) + pi->m_fTime;
        // An early meeting saves a whole turn. With the transport at 0.4, the unit at 0.3 and 1.2
        // onward, the time is 0.4 + 1.2 - 1 = 0.6.
        if (b < 0.6f && a < 0.5f) g -= 1.0f;
        if (g < result) {
            result = g;
            k = i;
        }
    }
    if (route && k > 0) {
        bool first = true, firstGround = true;
        // Runs from the meeting region back to the unit's start, so the first value is the meeting
        // region itself.
        WalkChain(*e, k, [&](const CRegionPathwayItem& item) {
            const int i = item.m_pPoint ? item.m_pPoint->m_iIndex : 0;
            route->m_Lists[0].push_back(i);
            if (first) route->m_Values[0] = i;
            first = false;
            const int cls = item.m_pPoint ? item.m_pPoint->m_iClass : 0;
            // When the meeting region is water, this finds the last city or land region the unit
            // stands on before boarding.
            if (firstGround && (cls == CPathfinderPoint::kClassCity || cls == CPathfinderPoint::kClassLand)) {
                route->m_Values[1] = i;
                firstGround = false;
            }
        });
        if (m0Set)
            WalkChain(*m0Set, k, [&](const CRegionPathwayItem& item) {
                route->m_Lists[1].push_back(item.m_pPoint ? item.m_pPoint->m_iIndex : 0);
            });
        // The onward part starts at the meeting region, so that region appears in the unit's, the
        // transport's and this part of the route.
        SplitAtWater(p, k, *route);
    }
    return result;
}
