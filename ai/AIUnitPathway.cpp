/*
 * Keeps one unit's route as a chained list of steps and derives distances, transport legs, timed
 * points and arrival times from it. A step put into a finder takes its start from the target of
 * the step before it, then gets its distances from a region search run backwards from its own
 * target, and from those its embark and disembark regions. A passenger's step and the pickup and
 * drop-off steps on its transport's finder point at each other, and arrival times are found by
 * following those links both ways. Inserting or removing a step drops the finished result. Path
 * and leg times must be computed before a timeline or an arrival time is read, because both use
 * the stored figures.
 */
#include "ai/AIUnitPathway.h"

#include <algorithm>
#include <cmath>

#include "ai/AIAirPathway.h"
#include "ai/AIBrain.h"
#include "ai/AIGroundSeaPathway.h"
#include "ai/AIPathwayLinks.h"
#include "ai/AIRegions.h"
#include "rules/TerrainMultipliers.h"
#include "rules/UnitTemplate.h"

namespace {

constexpr float kPathwayNone = CAIUnitPathwayFinder::kNone;

// Guards the arrival times of steps that wait for each other's finders; per
// thread, as players' plans run side by side.
thread_local int t_iArrivalDepth = 0;
// Each nested GetArrivalTime call adds one to the depth. At 64 a call answers with its finder's
// start time instead of following more links, so a ring of waiting units ends with a finite time.
constexpr int kMaxArrivalDepth = 64;

// A step without a search (no regions or no unit type) reads this.
const CRegionPathwaySet& PredefinedStepNoSet() {
    // Static because SetHolding hands out a reference, which has to outlive the call.
    static const CRegionPathwaySet none;
    return none;
}

// A missing type gives rate 0, which TravelTime turns into kPathwayNone. At rate 100 a distance of
// 300 takes 3 turns; at rate 0 it takes 1000000.
float PathwayTypeRate(const CUnitTemplate* type) { return type ? type->GetMovementRates().GetRateFactor() : 0.0f; }

// Turns for a distance at a rate; a unit that cannot move never arrives.
float TravelTime(float distance, float rate) { return rate > 0.0f ? distance / rate : kPathwayNone; }

}  // namespace

// Steps

CAIUnitPathwayPredefinedStep::CAIUnitPathwayPredefinedStep(CAIUnitPathwayFinder* finder) : m_pFinder(finder) {}

// Writes the target directly, without SetTarget's updates: no distances are computed and no
// following step is moved. InsertStep does both once the step joins a list.
void CAIUnitPathwayPredefinedStep::SetMoveTarget(float x, float y) {
    m_iType = kMoveTo;
    m_fTargetX = x;
    m_fTargetY = y;
    ClearPathwaySets();
}

// The target coordinates keep their earlier values, 0, 0 in a new step, so distances run to that
// point until another target is set.
void CAIUnitPathwayPredefinedStep::SetReturnToBase() {
    m_iType = kReturnToBase;
    m_pTargetObject = nullptr;
    ClearPathwaySets();
}

void CAIUnitPathwayPredefinedStep::SetObjectTarget(int type, CAIObject* object) {
    m_iType = type;
    m_pTargetObject = object;
    // Without an object the old target point stays, though the type and the object pointer have
    // already changed.
    if (object) aipath::GetAIPosition(*object, m_fTargetX, m_fTargetY);
    ClearPathwaySets();
}

void CAIUnitPathwayPredefinedStep::SetAttackTarget(int type, CAIObject* object) {
    m_iType = type;
    m_pTargetObject = object;
    if (object) aipath::GetWorldPosition(*object, m_fTargetX, m_fTargetY);
    ClearPathwaySets();
}

// Links both steps to each other and aims the transport. A water unit goes to the centre of the
// passenger's embark water region, which exists only after ComputeTransportLegs has found one;
// until then the target point is left alone. Other transports go to where the passenger's step
// starts.
void CAIUnitPathwayPredefinedStep::SetPickup(CAIUnitPathwayPredefinedStep* passengerStep) {
    m_iType = kPickup;
    m_pLinkedStep = passengerStep;
    if (passengerStep) {
        m_pTargetObject = aipath::AsObject(passengerStep->m_pFinder->GetUnit());
        // The back link lets the passenger's GetArrivalTime wait for this step. RemoveStep clears
        // it again, so it does not outlive the pickup.
        passengerStep->m_pPickupStep = this;
        if (!m_pFinder->IsWaterUnit()) {
            m_fTargetX = passengerStep->m_fStartX;
            m_fTargetY = passengerStep->m_fStartY;
        } else if (passengerStep->m_iEmbarkLandRegion >= 1 && passengerStep->m_iEmbarkWaterRegion >= 1) {
            passengerStep->GetEmbarkPoint(m_fTargetX, m_fTargetY);
        }
    }
    ClearPathwaySets();
}

void CAIUnitPathwayPredefinedStep::SetDropOff(CAIUnitPathwayPredefinedStep* passengerStep) {
    m_iType = kDropOff;
    m_pLinkedStep = passengerStep;
    if (passengerStep) {
        m_pTargetObject = aipath::AsObject(passengerStep->m_pFinder->GetUnit());
        passengerStep->m_pDropOffStep = this;
        // The passenger's own target is the default. For a water unit the disembark water region
        // replaces it if the passenger's way came ashore; if that region has no centre to give,
        // the default stands.
        m_fTargetX = passengerStep->m_fTargetX;
        m_fTargetY = passengerStep->m_fTargetY;
        if (m_pFinder->IsWaterUnit() && passengerStep->m_iDisembarkLandRegion >= 1)
            passengerStep->GetDisembarkPoint(m_fTargetX, m_fTargetY);
    }
    ClearPathwaySets();
}

// The cached sets survive a new start because they are searched from the target outwards. At most
// they have to be searched further to reach the new start.
void CAIUnitPathwayPredefinedStep::SetStart(float x, float y) {
    if (x == m_fStartX && y == m_fStartY) return;
    m_fStartX = x;
    m_fStartY = y;
    ComputeDistances();
}

void CAIUnitPathwayPredefinedStep::SetTarget(float x, float y) {
    const CAIRegionManager* regions = m_pFinder->GetRegionManager();
    // The comparison needs the old target, so it comes before the assignment. Within one AI region
    // the sets stay usable; without a region manager they are dropped each time.
    if (!regions || regions->GetAIRegionAt(x, y) != regions->GetAIRegionAt(m_fTargetX, m_fTargetY))
        ClearPathwaySets();
    m_fTargetX = x;
    m_fTargetY = y;
    ComputeDistances();
    // The update stops at the next step, since its start moves but its target, where the step
    // after it begins, does not.
    if (CAIUnitPathwayPredefinedStep* next = GetNextStep()) next->SetStart(x, y);
}

void CAIUnitPathwayPredefinedStep::SetTransport(CAIUnit* transport) {
    if (transport == m_pTransport) return;
    // The old transport's steps are removed while m_pTransport still leads to its finder. A null
    // transport just ends the carriage, as FinderOf then gives null and nothing is added.
    if (CAIUnitPathwayFinder* old = CAIUnitPathwayFinder::FinderOf(m_pTransport)) old->RemoveStepsLinkedTo(*this);
    m_pTransport = transport;
    if (CAIUnitPathwayFinder* finder = CAIUnitPathwayFinder::FinderOf(transport)) finder->AddTransportSteps(*this);
}

// Searches from the step's target, so one set answers for whichever start lies inside it. Without
// regions or a unit type the answer is null, which SetHolding replaces with the shared empty set.
std::shared_ptr<CRegionPathwaySet> CAIUnitPathwayPredefinedStep::RunSearch(bool transport,
                                                                          const CPathfinderPoint* until) {
    CAIRegionManager* regions = m_pFinder->GetRegionManager();
    const CUnitTemplate* type = m_pFinder->GetUnitType();
    if (!regions || !type) return nullptr;
    CRegionPathwaySearch& search = regions->GetSearch();
    // The search object is the region manager's and is used by one step after another, so it is
    // reset before this step's settings go in.
    search.Reset();
    search.SetPerspective(m_pFinder->GetPlayer());
    if (transport) {
        // Carried over water at the fastest transport's rate, walking twice as fast.
        const float t = aipath::FastestSeaTransportRate(m_pFinder->GetBrain(), type);
        CTerrainMultipliers speeds;
        for (int kind = 0; kind < CTerrainMultipliers::kCount; ++kind)
            speeds.Set(kind, kind <= 2 || kind == 10 ? t : 2.0f * t);
        search.SetCityAsLand(true);
        search.SetMaxTransitions(2);
        search.SetSpeeds(speeds);
        if (m_bNeutralAware) search.CopyRelations(m_pFinder->m_Relations);
    } else {
        search.SetSpeedsFromUnitType(*type);
        search.SetCityAsWater(!m_pFinder->IsLandUnit());
        search.CopyRelations(m_pFinder->m_Relations);
    }
    // Unless the step is neutral-aware, neutral mode 2 is used whatever the finder's own mode
    // says.
    search.ApplyRiskPreset(m_bNeutralAware ? m_pFinder->m_iNeutralMode : 2, m_pFinder->m_iEnemyMode, 1.0f);
    search.AddStartAt(m_fTargetX, m_fTargetY);
    // Steps of one pass often search alike (units of a type bound for one region).
    CAIBrain* brain = m_pFinder->GetBrain();
    // The key is taken after the settings and the start point but before the stop point, so
    // searches that differ only in how far they run share one kept set. Without a brain or with an
    // empty key nothing is shared.
    const std::string key = brain ? search.GetSettingsKey() : std::string();
    std::shared_ptr<CRegionPathwaySet>* kept = key.empty() ? nullptr : &brain->KeptPathwaySet(key);
    if (kept && *kept && (*kept)->Holds(until ? until->m_iIndex : -1)) return *kept;
    // A fresh set is filled instead of the kept one, because other steps may hold that one through
    // their shared pointers and may be reading items from it.
    auto set = std::make_shared<CRegionPathwaySet>();
    // Searched further, the same search settles the same points first: the
    // new set holds the kept one's items and more.
    search.SetStopAt(until);
    search.Search();
    search.Export(1, *set);
    if (kept) *kept = set;
    return set;
}

// The done flag tells a search that gave null from one not yet run, so a step without regions does
// not try again until ClearPathwaySets. A set that ends short of the wanted point is replaced by a
// longer one. References and items taken from the old set may die with it, so fetch them again
// after another request.
const CRegionPathwaySet& CAIUnitPathwayPredefinedStep::SetHolding(bool transport, const CPathfinderPoint* until) {
    std::shared_ptr<CRegionPathwaySet>& set = transport ? m_pTransportSet : m_pPathwaySet;
    bool& done = transport ? m_bTransportSetDone : m_bPathwaySetDone;
    if (!done || (set && !set->Holds(until ? until->m_iIndex : -1))) {
        set = RunSearch(transport, until);
        done = true;
    }
    return set ? *set : PredefinedStepNoSet();
}

// Null has two causes: the start lies in no region, or the search did not reach it.
// ComputeDistances treats both as no way by land.
const CRegionPathwayItem* CAIUnitPathwayPredefinedStep::ItemAtStart(bool transport) {
    const CAIRegionManager* regions = m_pFinder->GetRegionManager();
    const CGenericRegion* start = regions ? regions->GetRegionAt(m_fStartX, m_fStartY) : nullptr;
    if (!start) return nullptr;
    return SetHolding(transport, start).GetItem(start->m_iIndex);
}

const CRegionPathwaySet& CAIUnitPathwayPredefinedStep::GetPathwaySet() { return SetHolding(false, nullptr); }

const CRegionPathwayItem* CAIUnitPathwayPredefinedStep::GetPathwayItemAtStart() { return ItemAtStart(false); }

const CRegionPathwayItem* CAIUnitPathwayPredefinedStep::GetTransportItemAtStart() { return ItemAtStart(true); }

const CRegionPathwaySet& CAIUnitPathwayPredefinedStep::GetRingPathwaySet() {
    const CRegionPathwaySet& set = GetPathwaySet();
    // Built from the whole set on first use and kept while it has items; ClearPathwaySets empties
    // it along with its source.
    if (m_RingSet.IsEmpty()) CRegionPathwaySet::ExtendByOneRing(set, m_RingSet, m_pFinder->GetMovementRate());
    return m_RingSet;
}

const CRegionPathwaySet& CAIUnitPathwayPredefinedStep::GetTransportPathwaySet() { return SetHolding(true, nullptr); }

// Sets and flags must go together. A set dropped with its flag still up would read as a search
// that found nothing, and the step would seem unreachable.
void CAIUnitPathwayPredefinedStep::ClearPathwaySets() {
    m_pPathwaySet.reset();
    m_RingSet.Clear();
    m_pTransportSet.reset();
    m_bPathwaySetDone = m_bTransportSetDone = false;
}

// Fills in the straight distance, the path distance for land units and an estimated time in turns.
// The estimate works from the straight distance alone; the exact times come later from the planned
// points.
void CAIUnitPathwayPredefinedStep::ComputeDistances() {
    const CAIRegionManager* regions = m_pFinder->GetRegionManager();
    m_fStraightDistance = regions ? regions->GetDistance(m_fStartX, m_fStartY, m_fTargetX, m_fTargetY)
                                  : std::hypot(m_fTargetX - m_fStartX, m_fTargetY - m_fStartY);
    // The 0.1 keeps the division finite for a unit with rate 0: a distance of 100 then gives 1000
    // turns.
    const float rate = m_pFinder->GetMovementRate() + 0.1f;
    if (!m_pFinder->IsLandUnit()) {
        m_fTime = m_fStraightDistance / rate;
        return;
    }
    const CRegionPathwayItem* item = GetPathwayItemAtStart();
    // An unreachable start gives 1000000, which passes the NeedsTransport test at ordinary
    // distances. With a straight distance of 200 the limit is 700, so a way of 650 is walked and
    // one of 750 calls for a transport.
    m_fPathDistance = item ? item->m_fDistance : kPathwayNone;
    // A long way is assumed to be partly carried.
    const float t = m_fStraightDistance / rate;
    if (t <= 2.0f) {
        m_fTime = t;
        return;
    }
    // The carried share grows from 0 at 2 turns to 0.7 at 3, so the estimate does not jump at
    // either end; at 2.5 turns it is 0.35. Example, leaving out the 0.1: distance 400, rate 100
    // and carrier 300 give t = 4, a mixed speed of 100 * 0.3 + 300 * 0.7 = 240 and about 1.67
    // turns. A carrier slower than the unit counts at the unit's own rate.
    const float f = t < 3.0f ? (t - 2.0f) * 0.7f : 0.7f;
    const float carrier = aipath::FastestCarrierRate(m_pFinder->GetBrain(), m_pFinder->GetUnitType());
    m_fTime = m_fStraightDistance / (rate * (1.0f - f) + std::max(carrier, rate) * f);
}

// Follows the predecessors from the start to the target, which is travel order because the search
// began at the target. For land 1, land 2, water 3, water 4, land 5, land 6 it finds embarkation
// from 2 into 3 and disembarkation from 4 onto 5. A disembark land region already found is kept
// and the work is not repeated.
void CAIUnitPathwayPredefinedStep::ComputeTransportLegs() {
    if (!m_pFinder->IsLandUnit() || !NeedsTransport() || m_iDisembarkLandRegion != 0) return;
    const CRegionPathwayItem* item = GetTransportItemAtStart();
    bool water = false;
    for (; item; item = item->GetPredecessor()) {
        const CPathfinderPoint* p = item->m_pPoint;
        if (!p) continue;
        const bool isWater = p->m_iClass == CPathfinderPoint::kClassWater;
        if (!water) {
            if (isWater) {
                water = true;
                m_iEmbarkWaterRegion = m_iDisembarkWaterRegion = p->m_iIndex;
            } else {
                // Overwritten with each region before the first water, so the last one, at the
                // shore, remains. It stays 0 when the way begins on water.
                m_iEmbarkLandRegion = p->m_iIndex;
            }
        } else if (isWater) {
            m_iDisembarkWaterRegion = p->m_iIndex;
            // More water after a landfall cancels that landfall, so the disembark regions belong
            // to the last crossing. For water 3, land 4, water 5, land 6 they end as 5 and 6.
            m_iDisembarkLandRegion = 0;
        } else if (m_iDisembarkLandRegion == 0) {
            m_iDisembarkLandRegion = p->m_iIndex;
        }
    }
}

bool CAIUnitPathwayPredefinedStep::GetRegionCentre(int index, float& x, float& y) const {
    const CAIRegionManager* regions = m_pFinder->GetRegionManager();
    const CAIRegion* r = regions ? regions->GetAIRegion(index) : nullptr;
    if (!r) return false;
    x = r->m_fX;
    y = r->m_fY;
    return true;
}

void CAIUnitPathwayPredefinedStep::ClearPath() {
    m_Path.clear();
    // The flag must fall with each change to the points, or ComputePathTimes returns at once and
    // leaves the old times standing. The two legs follow the same rule with their own flags.
    m_bPathTimed = false;
}

void CAIUnitPathwayPredefinedStep::ClearLeg1Path() {
    m_Leg1.clear();
    m_bLeg1Timed = false;
}

void CAIUnitPathwayPredefinedStep::ClearLeg2Path() {
    m_Leg2.clear();
    m_bLeg2Timed = false;
}

void CAIUnitPathwayPredefinedStep::AddPathPoint(CPathfinderPoint* point) {
    m_Path.push_back(point);
    m_bPathTimed = false;
}

void CAIUnitPathwayPredefinedStep::AddLeg1Point(CPathfinderPoint* point) {
    // Points have to be handed in from the pickup backwards, since timing takes the front of the
    // list as the start of the walk.
    m_Leg1.push_front(point);
    m_bLeg1Timed = false;
}

void CAIUnitPathwayPredefinedStep::AddLeg2Point(CPathfinderPoint* point) {
    m_Leg2.push_back(point);
    m_bLeg2Timed = false;
}

namespace {

// Gives each point its cumulative time and returns the last one. Hops of 100 and 50 at rate 100
// give 0, 1 and 1.5. The first point costs nothing, an empty list gives 0, and each hop of a unit
// that cannot move adds 1000000. The points must not be null.
template <typename Points>
float TimePoints(const Points& points, const CAIUnitPathwayFinder& finder,
                 std::vector<CAIUnitPathwayPredefinedStepPathStep>& times) {
    times.clear();
    float t = 0.0f;
    const CPathfinderPoint* previous = nullptr;
    for (CPathfinderPoint* p : points) {
        if (previous) t += TravelTime(finder.Distance(*previous, *p), finder.GetMovementRate());
        times.push_back({p, t});
        previous = p;
    }
    return t;
}

}  // namespace

void CAIUnitPathwayPredefinedStep::ComputePathTimes() {
    if (m_bPathTimed) return;
    m_fPathTime = TimePoints(m_Path, *m_pFinder, m_PathTimes);
    // On a transport's step this field is the trip to the meeting place; on a passenger's step
    // ComputeLeg1Times stores the walk there in it. GetArrivalTime reads both and takes the later
    // arrival.
    if (m_iType == kPickup) m_fPickupLegTime = m_fPathTime;
    if (m_iType == kDropOff) m_fDropOffLegTime = m_fPathTime;
    m_bPathTimed = true;
}

void CAIUnitPathwayPredefinedStep::ComputeLeg1Times() {
    if (m_bLeg1Timed) return;
    m_fLeg1Time = m_fPickupLegTime = TimePoints(m_Leg1, *m_pFinder, m_Leg1Times);
    m_bLeg1Timed = true;
}

void CAIUnitPathwayPredefinedStep::ComputeLeg2Times() {
    if (m_bLeg2Timed) return;
    m_fLeg2Time = m_fDropOffLegTime = TimePoints(m_Leg2, *m_pFinder, m_Leg2Times);
    m_bLeg2Timed = true;
}

void CAIUnitPathwayPredefinedStep::ComputeTimes() {
    if (!m_pTransport) {
        ComputePathTimes();
    } else {
        ComputeLeg1Times();
        ComputeLeg2Times();
    }
}

// Adds stored times shifted by the start, so ComputeTimes must have run. A carried step gives its
// walk to the pickup, then the transport's points, then the walk from the drop-off.
void CAIUnitPathwayPredefinedStep::AppendTimeline(float start,
                                                  std::vector<CAIUnitPathwayPredefinedStepPathStep>& timeline) {
    if (!m_pTransport) {
        for (const auto& e : m_PathTimes) timeline.push_back({e.m_pPoint, e.m_fTime + start});
        return;
    }
    for (const auto& e : m_Leg1Times) timeline.push_back({e.m_pPoint, e.m_fTime + start});
    float time = start + m_fPickupLegTime;
    // The transport's finder moves time forward by reference to the moment of setting down, from
    // which leg 2 counts. Without a finder, leg 2 follows leg 1 directly.
    if (CAIUnitPathwayFinder* transport = CAIUnitPathwayFinder::FinderOf(m_pTransport))
        transport->GetTransportTimeline(*this, time, timeline);
    for (const auto& e : m_Leg2Times) timeline.push_back({e.m_pPoint, e.m_fTime + time});
}

// Adds up the finder's steps from the first to this one, waiting wherever two units meet. Say a
// passenger walks 2 turns to the pickup, the ship needs 3 to get there and 4 more to the drop-off,
// and the last walk takes 1. The pickup is at max(3, 2) = 3, the drop-off at 7 and the passenger's
// arrival at 8.
float CAIUnitPathwayPredefinedStep::GetArrivalTime(int flag) {
    float t = m_pFinder->m_fStartTime;
    // Transports and passengers wait for each other; a cycle of them must end.
    if (t_iArrivalDepth >= kMaxArrivalDepth) return t;
    ++t_iArrivalDepth;
    for (const auto& owned : m_pFinder->GetSteps()) {
        CAIUnitPathwayPredefinedStep* s = owned.get();
        // The pickup step asks with flag 1 and gets only the walk to the meeting place. A full
        // answer would ask the pickup step in turn, and the two would call each other until the
        // depth limit.
        if (s == this && flag == 1) {
            t += m_fPickupLegTime;
            break;
        }
        if (s->m_iType == kPickup) {
            const float passenger = s->m_pLinkedStep ? s->m_pLinkedStep->GetArrivalTime(1) : 0.0f;
            t = std::max(t + s->m_fPickupLegTime, passenger);
        } else if (s->m_pTransport) {
            if (s->m_pPickupStep) t = std::max(s->m_fLeg1Time + t, s->m_pPickupStep->GetArrivalTime(0));
            // Replaces the time instead of taking the later one, because the drop-off's arrival
            // already contains the trip and the wait at the pickup.
            if (s->m_pDropOffStep) t = s->m_pDropOffStep->GetArrivalTime(0);
            t += s->m_fLeg2Time;
        } else {
            t += s->m_fPathTime;
        }
        if (s == this) break;
    }
    // Both ways out of the loop pass here, and the early return comes before the increment, so the
    // depth is back at its old value after the call.
    --t_iArrivalDepth;
    return t;
}

float CAIUnitPathwayPredefinedStep::GetStartTime() {
    CAIUnitPathwayPredefinedStep* previous = GetPreviousStep();
    return previous ? previous->GetArrivalTime(0) : m_pFinder->m_fStartTime;
}

CAIUnitPathwayPredefinedStep* CAIUnitPathwayPredefinedStep::GetPreviousStep() const {
    const int i = m_pFinder->GetStepIndex(this);
    return i >= 1 ? m_pFinder->GetStepAt(i - 1) : nullptr;
}

CAIUnitPathwayPredefinedStep* CAIUnitPathwayPredefinedStep::GetNextStep() const {
    const int i = m_pFinder->GetStepIndex(this);
    // The test on i matters: a step outside the list has index -1, and -1 + 1 would wrongly name
    // the first step as its neighbour.
    return i >= 0 ? m_pFinder->GetStepAt(i + 1) : nullptr;
}

CAIUnitPathwayResultStep* CAIUnitPathwayPredefinedStep::GetResultStep() const {
    const CAIUnitPathwayResult* result = m_pFinder->GetResult();
    if (!result) return nullptr;
    for (const auto& s : result->m_Steps)
        if (s->m_pStep == this) return s.get();
    return nullptr;
}

// Results

CAIUnitPathwayResultStep::CAIUnitPathwayResultStep(CAIUnitPathwayResult* result) : m_pResult(result) {}

void CAIUnitPathwayResultStep::SetFromStep(CAIUnitPathwayPredefinedStep* step) {
    // Not owned. RemoveStep discards the finder's result when it deletes a step, so this pointer
    // does not stay behind in it.
    m_pStep = step;
    if (!step) return;
    m_fStartX = step->m_fStartX;
    m_fStartY = step->m_fStartY;
    m_fTargetX = step->m_fTargetX;
    m_fTargetY = step->m_fTargetY;
    if (step->m_iType >= 1 && step->m_iType <= 10) m_iType = step->m_iType;
    m_pTargetObject = step->m_pTargetObject;
}

CAIUnitPathwayResult::CAIUnitPathwayResult(CAIUnitPathwayFinder* finder) : m_pFinder(finder) { Reset(); }

CAIUnitPathwayResult::~CAIUnitPathwayResult() { Reset(); }

void CAIUnitPathwayResult::Reset() {
    m_fArrivalTime = m_fSecondTime = m_fAttackTime = kPathwayNone;
    m_bValid = false;
    m_bStrike = false;
    // Clearing both order flags lets EnsureResultAndOrders issue orders again once the result is
    // valid.
    m_bOrdersIssued = false;
    m_bOrdersTried = false;
    m_fFactor = 1.0f;
    m_Steps.clear();
}

CAIUnitPathwayResultStep* CAIUnitPathwayResult::AddStep() {
    // Each result step is its own allocation, so the returned pointer survives later additions at
    // either end, until Reset.
    m_Steps.push_back(std::make_unique<CAIUnitPathwayResultStep>(this));
    return m_Steps.back().get();
}

CAIUnitPathwayResultStep* CAIUnitPathwayResult::AddStepInFront() {
    m_Steps.push_front(std::make_unique<CAIUnitPathwayResultStep>(this));
    return m_Steps.front().get();
}

// Finder

std::unique_ptr<CAIUnitPathwayFinder> CAIUnitPathwayFinder::Create(CAIUnit& unit) {
    const CUnitTemplate* type = aipath::UnitTypeOf(unit);
    if (!type) return nullptr;
    if (type->IsAirUnit()) return std::make_unique<CAIAirUnitPathwayFinder>(unit);
    if (type->IsLandUnit()) return std::make_unique<CAIGroundUnitPathwayFinder>(unit);
    if (type->IsWaterUnit()) return std::make_unique<CAISeaUnitPathwayFinder>(unit);
    return nullptr;
}

// m_pRegions is initialised from m_pBrain, so m_pBrain must stay declared before it in the class.
// The position is read once, here, and serves as the start of the first step.
CAIUnitPathwayFinder::CAIUnitPathwayFinder(CAIUnit& unit)
    : m_pBrain(aipath::BrainOf(unit)),
      m_iPlayer(aipath::OwnerOf(unit)),
      m_pUnit(&unit),
      m_pUnitType(aipath::UnitTypeOf(unit)),
      m_pRegions(aipath::RegionsOf(m_pBrain)) {
    aipath::GetAIPosition(*aipath::AsObject(&unit), m_fX, m_fY);
    const int players = m_pRegions ? m_pRegions->GetPlayerCount() : 0;
    // One entry more than there are players, so that a player number is its own index: 4 players
    // give entries 0 to 4. Without regions a single entry of 2 remains.
    m_Relations.assign(static_cast<size_t>(players) + 1, 2);
    for (int p = 0; p <= players && m_pRegions; ++p) m_Relations[p] = m_pRegions->GetRelation(m_iPlayer, p);
}

CAIUnitPathwayFinder::~CAIUnitPathwayFinder() = default;

// A finder that does not override this can serve no passenger: ValidateLinkedSteps then removes
// each step linked to the passenger.
bool CAIUnitPathwayFinder::PlanTransportStep(Step&) { return false; }

bool CAIUnitPathwayFinder::ValidateLinkedSteps(Step& passengerStep) {
    bool all = true;
    for (size_t i = 0; i < m_Steps.size();) {
        Step* s = m_Steps[i].get();
        if (s->m_pLinkedStep == &passengerStep && !PlanTransportStep(*s)) {
            // Removal moves the next step into place i, so the index advances only when the step
            // stays.
            RemoveStep(s);
            all = false;
        } else {
            ++i;
        }
    }
    return all;
}

void CAIUnitPathwayFinder::EnsureResultAndOrders() {
    if (m_Steps.empty()) return;
    if (!m_pResult) CalculateResult();
    if (m_pResult && !m_pResult->m_bOrdersIssued && !m_pResult->m_bOrdersTried && m_pResult->m_bValid) {
        // Set before the call, so that a nested call for this finder cannot issue the orders a
        // second time.
        m_pResult->m_bOrdersTried = true;
        m_pResult->m_bOrdersIssued = m_pResult->IssueUnitOrders();
    }
}

// Steps go one by one through RemoveStep, as clearing the list outright would leave other finders'
// steps pointing at deleted ones.
void CAIUnitPathwayFinder::DiscardStepsAndResult() {
    while (!m_Steps.empty()) RemoveStep(m_Steps.back().get());
    m_pResult.reset();
}

void CAIUnitPathwayFinder::DiscardResult() { m_pResult.reset(); }

bool CAIUnitPathwayFinder::IsResultValid() const { return m_pResult && m_pResult->m_bValid; }

void CAIUnitPathwayFinder::StartOfPosition(size_t position, float& x, float& y) const {
    if (position == 0 || m_Steps.empty()) {
        x = m_fX;
        y = m_fY;
        return;
    }
    // Position 2 begins at the target of step 1. A position past the end counts as the end and
    // begins at the last step's target.
    const Step& s = *m_Steps[std::min(position, m_Steps.size()) - 1];
    x = s.m_fTargetX;
    y = s.m_fTargetY;
}

void CAIUnitPathwayFinder::ChainStepStarts() {
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        float x, y;
        StartOfPosition(i, x, y);
        m_Steps[i]->SetStart(x, y);
    }
}

CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::AddStep(std::unique_ptr<Step> step) {
    return InsertStep(std::move(step), nullptr);
}

// Takes ownership and makes this finder the step's finder, whichever one built it. A before step
// that is not in this list has index -1, so the new step is appended.
CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::InsertStep(std::unique_ptr<Step> step, Step* before) {
    if (!step) return nullptr;
    step->m_pFinder = this;
    int index = before ? GetStepIndex(before) : -1;
    const size_t position = index >= 0 ? static_cast<size_t>(index) : m_Steps.size();
    StartOfPosition(position, step->m_fStartX, step->m_fStartY);
    Step* raw = step.get();
    m_Steps.insert(m_Steps.begin() + static_cast<std::ptrdiff_t>(position), std::move(step));
    // The following step now begins where the new one ends. SetStart recomputes its distances if
    // that moved it.
    if (Step* next = GetStepAt(static_cast<int>(position) + 1)) next->SetStart(raw->m_fTargetX, raw->m_fTargetY);
    DiscardResult();
    raw->ComputeDistances();
    // Needs the path distance from the line above, since NeedsTransport decides by it whether
    // there are legs to find.
    raw->ComputeTransportLegs();
    return raw;
}

// Weighs the extra way before each step against appending. From 0 with targets 10 and 20, a new
// target 14 costs 14 + 4 - 10 = 8 in first place and 4 + 6 - 10 = 0 in second, so it goes before
// 20. Of equal places the earliest wins.
CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::InsertStepAtBestPlace(std::unique_ptr<Step> step) {
    if (!step) return nullptr;
    // A drop-off goes after its own pickup.
    int first = 0;
    if (step->m_iType == Step::kDropOff && step->m_pLinkedStep)
        if (Step* pickup = FindPickupStep(*step->m_pLinkedStep)) first = GetStepIndex(pickup) + 1;
    const float nx = step->m_fTargetX, ny = step->m_fTargetY;
    float px = m_fX, py = m_fY;
    float best = kPathwayNone;
    Step* bestStep = nullptr;
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        Step* s = m_Steps[i].get();
        const float detour = Distance(px, py, nx, ny) + Distance(nx, ny, s->m_fTargetX, s->m_fTargetY) -
                             Distance(px, py, s->m_fTargetX, s->m_fTargetY);
        if (static_cast<int>(i) >= first && detour < best) {
            best = detour;
            bestStep = s;
        }
        px = s->m_fTargetX;
        py = s->m_fTargetY;
    }
    // Here px, py is the last target, so this is the cost of appending; in the example it is 6 and
    // the place before 20 stands. With no eligible place best is still kPathwayNone, and the step
    // goes to the end.
    if (best > Distance(px, py, nx, ny)) bestStep = nullptr;
    return InsertStep(std::move(step), bestStep);
}

CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::InsertFirstStep(std::unique_ptr<Step> step) {
    return InsertStep(std::move(step), GetStepAt(0));
}

CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::AddMoveStep(float x, float y) {
    auto step = std::make_unique<Step>(this);
    step->SetMoveTarget(x, y);
    return AddStep(std::move(step));
}

CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::AddReturnToBaseStep() {
    auto step = std::make_unique<Step>(this);
    step->SetReturnToBase();
    return AddStep(std::move(step));
}

CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::AddObjectStep(CAIObject* object) {
    auto step = std::make_unique<Step>(this);
    step->SetObjectTarget(Step::kEnter, object);
    return AddStep(std::move(step));
}

// Returned without being inserted, so the caller chooses its place; until then it has no start and
// no distances.
std::unique_ptr<CAIUnitPathwayFinder::Step> CAIUnitPathwayFinder::NewAttackStep(CAIObject* object) {
    auto step = std::make_unique<Step>(this);
    step->SetAttackTarget(Step::kAttackCapture, object);
    return step;
}

void CAIUnitPathwayFinder::AddTransportSteps(Step& passengerStep) {
    const CAIUnitPathwayFinder* passenger = passengerStep.m_pFinder;
    // A passenger already aboard this transport needs only the drop-off.
    if (!passenger || passenger->GetContainingTransport() != m_pUnit) {
        auto pickup = std::make_unique<Step>(this);
        pickup->SetPickup(&passengerStep);
        InsertStepAtBestPlace(std::move(pickup));
    }
    // Comes after the pickup has been inserted, because InsertStepAtBestPlace looks the pickup up
    // in the list to keep the drop-off behind it.
    auto dropOff = std::make_unique<Step>(this);
    dropOff->SetDropOff(&passengerStep);
    InsertStepAtBestPlace(std::move(dropOff));
    DiscardResult();
    ValidateLinkedSteps(passengerStep);
}

void CAIUnitPathwayFinder::RemoveStepsLinkedTo(Step& passengerStep) {
    bool removed = false;
    for (size_t i = 0; i < m_Steps.size();) {
        if (m_Steps[i]->m_pLinkedStep == &passengerStep) {
            RemoveStep(m_Steps[i].get());
            removed = true;
        } else {
            ++i;
        }
    }
    if (!removed) return;
    DiscardResult();
    // RemoveStep does not join the gap: with A, B, C and B removed, C would still start at B's
    // target. This pass makes it start at A's.
    ChainStepStarts();
}

// Undoes the links in both directions, as the step may serve a passenger or be carried itself. The
// step is deleted, so the caller's pointer is dead afterwards; a step not in this list is left
// alone.
void CAIUnitPathwayFinder::RemoveStep(Step* step) {
    const int index = GetStepIndex(step);
    if (index < 0) return;
    // No step of another finder keeps pointing at this one.
    if (Step* passenger = step->m_pLinkedStep) {
        // Compared first, because the passenger's step may by now point at another pickup, and
        // that link must stay.
        if (passenger->m_pPickupStep == step) passenger->m_pPickupStep = nullptr;
        if (passenger->m_pDropOffStep == step) passenger->m_pDropOffStep = nullptr;
    }
    if (step->m_pTransport)
        if (CAIUnitPathwayFinder* transport = FinderOf(step->m_pTransport)) {
            step->m_pTransport = nullptr;
            transport->RemoveStepsLinkedTo(*step);
        }
    // Erased only now, because removing the transport's steps still writes to this step's back
    // links.
    m_Steps.erase(m_Steps.begin() + index);
    DiscardResult();
}

CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::FindPickupStep(const Step& passengerStep) const {
    for (const auto& s : m_Steps)
        if (s->m_iType == Step::kPickup && s->m_pLinkedStep == &passengerStep) return s.get();
    return nullptr;
}

CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::FindDropOffStep(const Step& passengerStep) const {
    for (const auto& s : m_Steps)
        if (s->m_iType == Step::kDropOff && s->m_pLinkedStep == &passengerStep) return s.get();
    return nullptr;
}

int CAIUnitPathwayFinder::GetStepIndex(const Step* step) const {
    for (size_t i = 0; i < m_Steps.size(); ++i)
        if (m_Steps[i].get() == step) return static_cast<int>(i);
    return -1;
}

CAIUnitPathwayFinder::Step* CAIUnitPathwayFinder::GetStepAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_Steps.size() ? m_Steps[index].get() : nullptr;
}

CAIUnit* CAIUnitPathwayFinder::GetContainingTransport() const {
    return m_pUnit ? aipath::ContainingTransport(*m_pUnit) : nullptr;
}

// Times only this finder's steps. Waits for a transport or a passenger read the times last
// computed in that unit's finder.
void CAIUnitPathwayFinder::ComputeAllTimes() {
    for (const auto& s : m_Steps) s->ComputeTimes();
}

void CAIUnitPathwayFinder::BuildTimeline() {
    m_Timeline.clear();
    for (const auto& s : m_Steps) s->AppendTimeline(s->GetStartTime(), m_Timeline);
}

// Returns the first match in travel order. If the route leaves geo 7 at 0, is on a road into geo 8
// at 0.5 and reaches the region there at 1, the answer for geo 8 is 0.5, as a road counts for both
// its regions.
float CAIUnitPathwayFinder::GetTimeToGeo(int geoId) {
    ComputeAllTimes();
    BuildTimeline();
    for (const auto& e : m_Timeline) {
        const CPathfinderPoint* p = e.m_pPoint;
        if (!p || !m_pRegions) continue;
        if (p->IsRoad()) {
            const auto* road = static_cast<const CAIRoad*>(p);
            for (int index : {road->GetRegionA(), road->GetRegionB()})
                if (const CAIRegion* r = m_pRegions->GetAIRegion(index); r && r->GetGeoId() == geoId) return e.m_fTime;
        } else if (const CAIRegion* r = m_pRegions->GetAIRegion(p->m_iIndex); r && r->GetGeoId() == geoId) {
            return e.m_fTime;
        }
    }
    return -1.0f;
}

// With a pickup in the list, time is reset to its arrival and the listing begins at the step after
// it. Without one, the caller's time stands and the listing begins at the first step. Stops made
// in between for other passengers are listed too.
void CAIUnitPathwayFinder::GetTransportTimeline(Step& passengerStep, float& time,
                                                std::vector<CAIUnitPathwayPredefinedStepPathStep>& list) {
    size_t first = 0;
    if (Step* pickup = FindPickupStep(passengerStep)) {
        time = pickup->GetArrivalTime(0);
        first = static_cast<size_t>(GetStepIndex(pickup)) + 1;
    }
    const float rate = GetMovementRate();
    for (size_t i = first; i < m_Steps.size(); ++i) {
        Step& s = *m_Steps[i];
        const CPathfinderPoint* previous = nullptr;
        for (CPathfinderPoint* p : s.m_Path) {
            if (previous) time += TravelTime(Distance(*previous, *p), rate);
            list.push_back({p, time});
            previous = p;
        }
        // Tested after the step's points are added, so time leaves here as the moment the
        // passenger is set down.
        if (s.m_iType == Step::kDropOff && s.m_pLinkedStep == &passengerStep) break;
    }
}

bool CAIUnitPathwayFinder::GetCrossingPoints(int first, int second, float& x1, float& y1, float& x2,
                                             float& y2) const {
    const CAIRegion* a = m_pRegions ? m_pRegions->GetAIRegion(first) : nullptr;
    const CAIRegion* b = m_pRegions ? m_pRegions->GetAIRegion(second) : nullptr;
    if (!a || !b) return false;
    // One region for both sides has no border to cross, so its centre serves as both points.
    if (a == b) {
        x1 = x2 = a->m_fX;
        y1 = y2 = a->m_fY;
        return true;
    }
    return a->GetCrossingPoint(second, x1, y1) && b->GetCrossingPoint(first, x2, y2);
}

float CAIUnitPathwayFinder::GetMovementRate() const { return PathwayTypeRate(m_pUnitType); }

bool CAIUnitPathwayFinder::IsLandUnit() const { return m_pUnitType && m_pUnitType->IsLandUnit(); }

bool CAIUnitPathwayFinder::IsWaterUnit() const { return m_pUnitType && m_pUnitType->IsWaterUnit(); }

float CAIUnitPathwayFinder::Distance(float x1, float y1, float x2, float y2) const {
    // Without regions this is plain distance on a flat plane, with no wrapping at the world's
    // edge.
    return m_pRegions ? m_pRegions->GetDistance(x1, y1, x2, y2) : std::hypot(x2 - x1, y2 - y1);
}

float CAIUnitPathwayFinder::Distance(const CPathfinderPoint& a, const CPathfinderPoint& b) const {
    return Distance(a.m_fX, a.m_fY, b.m_fX, b.m_fY);
}

CAIUnitPathwayFinder* CAIUnitPathwayFinder::FinderOf(CAIUnit* unit) {
    return unit ? aipath::FinderOf(*unit) : nullptr;
}
