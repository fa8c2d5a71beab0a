/*
 * Plans how land units and ships travel over regions and roads, and where they meet when a land
 * unit must be carried. Both finders chain the step starts first, then follow predecessors from
 * the item at a step's start to fill paths or results. A ground step that needs a transport is
 * handed to the carrying unit's finder, which plans the pickup and drop-off steps linked to it.
 * The ship chooses a meeting region by comparing pathway sets index by index, so an index must
 * mean the same region in each set.
 */
#include "ai/AIGroundSeaPathway.h"

#include <algorithm>

#include "ai/AIPathwayLinks.h"
#include "ai/AIRegions.h"
#include "world/WorldObjects.h"

namespace {

// Puts a pathway item's region, or both regions of a road, in front of the step's list.
void PushFrontRegions(CAIUnitPathwayPredefinedStep& step, const CAIRegionManager& regions,
                      const CPathfinderPoint& p) {
    if (p.IsRoad()) {
        const auto& road = static_cast<const CAIRoad&>(p);
        for (int index : {road.GetRegionA(), road.GetRegionB()})
            if (CAIRegion* r = regions.GetAIRegion(index)) step.PushFrontRegion(r);
    } else if (CAIRegion* r = regions.GetAIRegion(p.m_iIndex)) {
        step.PushFrontRegion(r);
    }
}

// Finding an item is what proves the step reachable, so callers test for null before calling this.
void FillResultFromItem(CAIUnitPathwayResultStep& rs, const CRegionPathwayItem& item) {
    rs.m_iReachable = 1;
    rs.m_fDistance = item.m_fDistance;
    rs.m_fDanger = item.m_fTerm4;
    rs.m_fRisk = item.m_fTerm5;
    rs.m_fTime = item.m_fTime;
}

}  // namespace

// Ground

void CAIGroundUnitPathwayFinder::RefreshStepStarts() { ChainStepStarts(); }

void CAIGroundUnitPathwayFinder::RefreshTransport(Step& step) {
    CAIUnitPathwayFinder* transport = FinderOf(step.m_pTransport);
    if (!transport) return;
    // The transport's steps for this one stay and are planned again; they
    // are made afresh only when it has none left.
    if (!transport->FindPickupStep(step) && !transport->FindDropOffStep(step))
        transport->AddTransportSteps(step);
    else
        transport->ValidateLinkedSteps(step);
}

void CAIGroundUnitPathwayFinder::BuildStepPaths() {
    RefreshStepStarts();
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        Step& step = *m_Steps[i];
        // Clearing comes before the transport branch because planning the transport appends to
        // this step's region list; clearing afterwards would wipe the new legs.
        step.ClearPath();
        step.m_Regions.clear();
        if (step.NeedsTransport()) {
            RefreshTransport(step);
            continue;
        }
        // Tested only after the transport branch, so carried steps are still refreshed when there
        // is no region manager.
        if (!m_pRegions) continue;
        for (const CRegionPathwayItem* item = step.GetPathwayItemAtStart(); item;
             item = item->GetPredecessor()) {
            if (!item->m_pPoint) continue;
            step.AddPathPoint(item->m_pPoint);
            // Points are appended but regions go in front, so the region list runs opposite to the
            // walk from the step's start.
            PushFrontRegions(step, *m_pRegions, *item->m_pPoint);
        }
    }
}

// The result is marked valid even if a step found no item; such a step just keeps what SetFromStep
// gave it. The sea finder is stricter and gives up there.
void CAIGroundUnitPathwayFinder::CalculateResult() {
    RefreshStepStarts();
    m_pResult = std::make_unique<CAIUnitPathwayResult>(this);
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        Step& step = *m_Steps[i];
        CAIUnitPathwayResultStep* rs = m_pResult->AddStep();
        rs->SetFromStep(&step);
        if (step.NeedsTransport()) {
            rs->m_iNeedsTransport = 1;
            rs->m_fDistance = step.m_fStraightDistance;
            // A carried step is estimated along the straight line. The added 0.1 keeps the
            // division defined for a unit that cannot move: distance 100 at rate 9.9 gives a time
            // of 10.
            rs->m_fTime = step.m_fStraightDistance / (GetMovementRate() + 0.1f);
            RefreshTransport(step);
        } else if (const CRegionPathwayItem* item = step.GetPathwayItemAtStart()) {
            FillResultFromItem(*rs, *item);
        }
    }
    m_pResult->m_bValid = true;
}

// Sea

void CAISeaUnitPathwayFinder::RefreshSeaSteps() {
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        Step& step = *m_Steps[i];
        float x, y;
        StartOfPosition(i, x, y);
        // The start must be set before the item is looked up, since the lookup depends on it.
        // Without an item the path distance becomes kNone.
        step.SetStart(x, y);
        const CRegionPathwayItem* item = step.GetPathwayItemAtStart();
        step.m_fPathDistance = item ? item->m_fDistance : kNone;
        step.m_fStraightDistance = Distance(x, y, step.m_fTargetX, step.m_fTargetY);
    }
}

void CAISeaUnitPathwayFinder::BuildStepPaths() {
    RefreshSeaSteps();
    if (!m_pRegions) return;
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        Step& step = *m_Steps[i];
        step.ClearPath();
        step.m_Regions.clear();
        bool first = true;
        for (const CRegionPathwayItem* item = step.GetPathwayItemAtStart(); item;
             item = item->GetPredecessor()) {
            CAIRegion* region = item->m_pPoint ? m_pRegions->GetAIRegion(item->m_pPoint->m_iIndex) : nullptr;
            if (!region) continue;
            step.AddPathPoint(region);
            step.PushFrontRegion(region);
            // The region where the step starts also brings in its neighbours. The flag falls only
            // after a region was found, so leading items without one do not use up this turn.
            if (first)
                for (const CAdjacentRegionDesc& a : region->m_Adjacency)
                    if (CAIRegion* r = m_pRegions->GetAIRegion(a.m_pRegion->m_iIndex)) step.PushFrontRegion(r);
            first = false;
        }
    }
}

void CAISeaUnitPathwayFinder::CalculateResult() {
    RefreshSeaSteps();
    m_pResult = std::make_unique<CAIUnitPathwayResult>(this);
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        Step& step = *m_Steps[i];
        CAIUnitPathwayResultStep* rs = m_pResult->AddStep();
        rs->SetFromStep(&step);
        const CRegionPathwayItem* item = step.GetPathwayItemAtStart();
        if (!item) return;  // the ship cannot get there: the result stays invalid
        FillResultFromItem(*rs, *item);
    }
    m_pResult->m_bValid = true;
}

// Steps other than pickups and drop-offs have no meeting place to choose and count as planned.
bool CAISeaUnitPathwayFinder::PlanTransportStep(Step& step) {
    if (step.m_iType == Step::kPickup) return PlanPickup(step);
    if (step.m_iType == Step::kDropOff) return PlanDropOff(step);
    return true;
}

// Roads, missing points and regions that are not cities pass. A city region passes only if its
// city belongs to this player, so allied and unowned cities are refused too, as is a city region
// without a city. The cast relies on the class test before it.
bool CAISeaUnitPathwayFinder::IsRegionAllowed(const CPathfinderPoint* point) const {
    if (!point || point->IsRoad() || point->m_iClass != CPathfinderPoint::kClassCity) return true;
    const IWorldPoi* city = static_cast<const CGenericRegion*>(point)->GetCity();
    return city && city->GetOwner() == m_iPlayer;
}

const CRegionPathwaySet& CAISeaUnitPathwayFinder::ShipSetBefore(Step& step) {
    if (Step* previous = step.GetPreviousStep()) return previous->GetPathwaySet();
    return aipath::CachedReachMap(*m_pUnit);
}

namespace {

// Index 0 is skipped because the planners use it to mean that no region won.
bool HasAnyItem(const CRegionPathwaySet& set) {
    for (int i = 1; i < set.GetItemCount(); ++i)
        if (set.GetItem(i)) return true;
    return false;
}

bool IsLandPoint(const CPathfinderPoint* p) {
    return p && (p->IsRoad() || p->m_iClass == CPathfinderPoint::kClassLand || p->m_iClass == CPathfinderPoint::kClassCity);
}

}  // namespace

// Starts at the winning water item and moves towards the origin of the passenger's set, so the
// first land point met is the one next to the water. It is found even when there is no region
// manager, because that test comes later. Returns null if the walk meets no land.
CPathfinderPoint* CAISeaUnitPathwayFinder::RebuildLeg(Step& passenger, const CRegionPathwayItem& winner, bool leg1) {
    if (leg1)
        passenger.ClearLeg1Path();
    else
        passenger.ClearLeg2Path();
    CPathfinderPoint* landing = nullptr;
    CAIRegionManager* regions = passenger.m_pFinder->GetRegionManager();
    for (const CRegionPathwayItem* item = &winner; item; item = item->GetPredecessor()) {
        CPathfinderPoint* p = item->m_pPoint;
        if (!p) continue;
        if (leg1)
            passenger.AddLeg1Point(p);
        else
            passenger.AddLeg2Point(p);
        if (!landing && IsLandPoint(p)) landing = p;
        if (!regions) continue;
        if (p->IsRoad()) {
            const auto* road = static_cast<const CAIRoad*>(p);
            // A road joins two regions, and the one just walked through is usually last in the
            // list already; comparing with it avoids adding it twice in a row.
            CAIRegion* last = passenger.m_Regions.empty() ? nullptr : passenger.m_Regions.back();
            for (int index : {road->GetRegionA(), road->GetRegionB()})
                if (CAIRegion* r = regions->GetAIRegion(index); r && r != last) passenger.m_Regions.push_back(r);
        } else if (CAIRegion* r = regions->GetAIRegion(p->m_iIndex)) {
            passenger.m_Regions.push_back(r);
        }
    }
    return landing;
}

void CAISeaUnitPathwayFinder::SetMeetingTarget(Step& step, int water, const CPathfinderPoint* landing) {
    // The water side of the border with the landing region; the water
    // region's centre when the landing is a road or does not touch it.
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    const bool crossing =
        landing && !landing->IsRoad() && GetCrossingPoints(water, landing->m_iIndex, x1, y1, x2, y2);
    if (!crossing) {
        const CAIRegion* r = m_pRegions ? m_pRegions->GetAIRegion(water) : nullptr;
        if (!r) return;
        x1 = r->m_fX;
        y1 = r->m_fY;
    }
    step.SetTarget(x1, y1);
    // A result step made earlier holds its own copy of the target, so it has to be moved along
    // with the step.
    if (CAIUnitPathwayResultStep* rs = step.GetResultStep()) {
        rs->m_fTargetX = x1;
        rs->m_fTargetY = y1;
    }
}

// Chooses the water region where ship and passenger can meet soonest, counting the way onward. A
// candidate needs an entry in all three sets: the passenger's way there, the ship's way there and
// the trip after it. The steps are changed only once a winner exists, so on failure they keep
// their earlier plan.
bool CAISeaUnitPathwayFinder::PlanPickup(Step& pickup) {
    Step* q = pickup.m_pLinkedStep;
    if (!q || !m_pUnit) return false;
    CAIUnitPathwayFinder* passenger = q->m_pFinder;
    const float shipRate = GetMovementRate();
    if (shipRate <= 0.0f) return false;

    const bool fromReachMap = pickup.GetPreviousStep() == nullptr;
    const CRegionPathwaySet* f = &ShipSetBefore(pickup);
    if (!HasAnyItem(*f)) {
        // A stale reach map is searched again; a step's own set stays as it is.
        aipath::RefreshCachedReachMap(*m_pUnit);
        // Fetched again after the refresh so that the search reads the renewed map.
        if (fromReachMap) f = &aipath::CachedReachMap(*m_pUnit);
    }
    Step* before = q->GetPreviousStep();
    const CRegionPathwaySet* h = before ? &before->GetRingPathwaySet()
                                 : passenger->GetUnit() ? &aipath::CachedReachMapExtended(*passenger->GetUnit())
                                                        : nullptr;
    Step* after = pickup.GetNextStep();
    // Without a later ship step, the onward time comes from the passenger's own transport set, so
    // a pickup close by but far from the destination can lose.
    const CRegionPathwaySet* j = after ? &after->GetPathwaySet() : &q->GetTransportPathwaySet();
    if (!h) return false;
    const float tQ = q->GetStartTime();
    const float tP = pickup.GetStartTime();

    float best = kNone;
    int winner = 0;
    const int count = std::min({h->GetItemCount(), f->GetItemCount(), j->GetItemCount()});
    for (int i = 1; i < count; ++i) {
        const CRegionPathwayItem* hi = h->GetItem(i);
        const CRegionPathwayItem* fi = f->GetItem(i);
        const CRegionPathwayItem* ji = j->GetItem(i);
        if (!hi || !fi || !ji || !IsRegionAllowed(fi->m_pPoint)) continue;
        const float a = hi->m_fTime + tQ;
        const float b = fi->m_fDistance / shipRate + tP;
        // Whoever comes first waits for the other. A passenger starting at 2 and walking 3 arrives
        // at 5; a ship starting at 1 with distance 60 at rate 20 arrives at 4; the meeting is at
        // 5.
        float cost = std::max(a, b) + ji->m_fTime;
        // Both nearly there: the one who arrives first should not wait.
        if (a < 0.7f && b < 0.7f) cost -= 1.0f - std::min(a, b);
        // Meeting in an own city costs one extra unit of time, unless the ship's arrival time is
        // zero.
        if (fi->m_pPoint && fi->m_pPoint->m_iClass == CPathfinderPoint::kClassCity && b > 0.0f) cost += 1.0f;
        if (cost < best) {
            best = cost;
            winner = i;
        }
    }
    if (winner == 0) return false;

    const CPathfinderPoint* landing = RebuildLeg(*q, *h->GetItem(winner), true);
    const int land = landing ? landing->m_iIndex : 0;
    // Both linked steps store the same regions, since either may be asked later. A land region of
    // 0 means the walk met no land.
    pickup.m_iPickupWaterRegion = q->m_iPickupWaterRegion = winner;
    pickup.m_iPickupLandRegion = q->m_iPickupLandRegion = land;
    SetMeetingTarget(pickup, winner, landing);
    return true;
}

// Chooses the water region where the passenger leaves the ship. As with the pickup, nothing is
// written to the steps until a winner is found.
bool CAISeaUnitPathwayFinder::PlanDropOff(Step& dropOff) {
    Step* q = dropOff.m_pLinkedStep;
    if (!q || !m_pUnit) return false;
    const float shipRate = GetMovementRate();
    if (shipRate <= 0.0f) return false;
    const CRegionPathwaySet& f = ShipSetBefore(dropOff);
    const CRegionPathwaySet& e = q->GetRingPathwaySet();
    Step* after = dropOff.GetNextStep();
    const CRegionPathwaySet* o = after ? &after->GetPathwaySet() : nullptr;

    float best = kNone;
    int winner = 0;
    const int count = std::min(e.GetItemCount(), f.GetItemCount());
    for (int i = 1; i < count; ++i) {
        const CRegionPathwayItem* ei = e.GetItem(i);
        const CRegionPathwayItem* fi = f.GetItem(i);
        if (!ei || !fi) continue;
        // The predecessor is the passenger's next point after leaving the water, so testing it
        // keeps the ship from unloading straight into a city of someone else.
        const CRegionPathwayItem* predecessor = ei->GetPredecessor();
        if (!IsRegionAllowed(ei->m_pPoint) || !IsRegionAllowed(fi->m_pPoint) ||
            (predecessor && !IsRegionAllowed(predecessor->m_pPoint)))
            continue;
        float onward = 0.0f;
        if (o) {
            const CRegionPathwayItem* oi = o->GetItem(i);
            // If the ship has a later step, a region from which it cannot reach that step is no
            // candidate.
            if (!oi) continue;
            onward = oi->m_fTime;
        }
        // Sailing counts double, which favours short voyages. Sailing 1 and walking 3 costs 5,
        // while sailing 3 with no walk costs 6, so the first wins although its plain sum is
        // larger.
        const float cost = ei->m_fTime + 2.0f * fi->m_fDistance / shipRate + onward;
        if (cost < best) {
            best = cost;
            winner = i;
        }
    }
    if (winner == 0) return false;

    // RebuildLeg only appends regions, so without this a repeated plan would pile up entries.
    q->m_Regions.clear();
    const CPathfinderPoint* landing = RebuildLeg(*q, *e.GetItem(winner), false);
    const int land = landing ? landing->m_iIndex : 0;
    dropOff.m_iDropOffWaterRegion = q->m_iDropOffWaterRegion = winner;
    dropOff.m_iDropOffLandRegion = q->m_iDropOffLandRegion = land;
    SetMeetingTarget(dropOff, winner, landing);
    return true;
}
