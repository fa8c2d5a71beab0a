/*
 * Plans routes for aircraft as hops between the bases they may land on and the targets of their
 * steps. CalculateResult gathers the bases, checks the steps against them, appends a return to
 * base where one is needed, and runs a label search in which a label stands for one arrival with
 * its own time and range used. Labels point back to their predecessors, so the route is read from
 * the last arrival to the start. Map points own the labels; only bases are kept from one call to
 * the next.
 */
#include "ai/AIAirPathway.h"

#include <algorithm>
#include <cmath>

#include "ai/AIPathwayLinks.h"
#include "ai/AIRegions.h"
#include "objects/PoiObject.h"
#include "rules/UnitTemplate.h"

namespace {

bool IsAttackType(int type) { return type >= 6 && type <= 8; }

}  // namespace

// Map points

void CAirPathfinderMapPoint::ResizeStepLists(int n) {
    // Clearing first matters because resize alone would keep labels of an earlier search. Pointers
    // to this point's labels are invalid afterwards.
    m_Labels.clear();
    m_Labels.resize(static_cast<size_t>(std::max(n, 0)));
}

// The list holds the label by pointer, so its address stays good while the list grows. An index
// outside the range set by ResizeStepLists gives null.
CAirPathfinderSubPoint* CAirPathfinderMapPoint::NewLabel(int stepIndex) {
    if (stepIndex < 0 || static_cast<size_t>(stepIndex) >= m_Labels.size()) return nullptr;
    auto label = std::make_unique<CAirPathfinderSubPoint>();
    label->m_pMapPoint = this;
    label->m_iStepIndex = stepIndex;
    m_Labels[stepIndex].push_back(std::move(label));
    return m_Labels[stepIndex].back().get();
}

bool CAirPathfinderMapPoint::Serves(int stepIndex) const {
    return std::find(m_ServedSteps.begin(), m_ServedSteps.end(), stepIndex) != m_ServedSteps.end();
}

// Finder

CAIAirUnitPathwayFinder::CAIAirUnitPathwayFinder(CAIUnit& unit) : CAIUnitPathwayFinder(unit) {
    // A unit already in the air starts with the distance flown since its last landing, so the
    // first hop has only the rest of the limit.
    if (m_pUnitType && m_pUnitType->IsAirUnit()) m_fRangeUsed = aipath::DistanceSinceLanding(unit);
}

CAIAirUnitPathwayFinder::~CAIAirUnitPathwayFinder() = default;

float CAIAirUnitPathwayFinder::Limit() const { return m_pUnitType ? m_pUnitType->m_fMovementLimit : 0.0f; }

void CAIAirUnitPathwayFinder::CollectBases() {
    if (m_bBasesCollected) return;
    m_bBasesCollected = true;
    if (!m_pUnitType || !m_pUnitType->m_bUnitCanLandAfterLaunch) return;
    std::vector<CPoiObject*> bases;
    aipath::CollectBases(m_pBrain, m_iPlayer, m_pUnitType, bases);
    std::vector<CAirPathfinderMapPoint*> found;
    for (CPoiObject* base : bases) {
        CAIObject* object = base ? aipath::FindAIObject(m_pBrain, base->GetId()) : nullptr;
        if (!object) continue;
        auto point = std::make_unique<CAirPathfinderMapPoint>();
        point->m_pObject = object;
        point->m_bBase = true;
        base->GetPosition(point->m_fX, point->m_fY);
        found.push_back(point.get());
        m_MapPoints.push_back(std::move(point));
    }
    // Which bases the unit can get to, and in which turn.
    const float limit = Limit();
    const float rate = GetMovementRate();
    if (rate <= 0.0f) return;
    std::vector<CAirPathfinderMapPoint*> queue;
    for (CAirPathfinderMapPoint* b : found) {
        const float d = Distance(m_fX, m_fY, b->m_fX, b->m_fY);
        if (d + m_fRangeUsed < limit) {
            b->m_iReached = 1;
            // Landing takes up the rest of the turn, hence the added 1 before truncation: start 3,
            // distance 30 and rate 20 give 3 + 1.5 + 1 = 5.5, so turn 5.
            b->m_iArrivalTurn = static_cast<int>(m_fStartTime + d / rate + 1.0f);
            queue.push_back(b);
        }
    }
    // Breadth-first from the bases within the remaining range. A landing restores the full limit,
    // so later hops are compared with the limit alone, and m_iReached keeps a base from being
    // queued twice.
    for (size_t head = 0; head < queue.size(); ++head) {
        const CAirPathfinderMapPoint* from = queue[head];
        for (CAirPathfinderMapPoint* b : found) {
            if (b->m_iReached) continue;
            const float d = Distance(from->m_fX, from->m_fY, b->m_fX, b->m_fY);
            if (d < limit) {
                b->m_iReached = 1;
                b->m_iArrivalTurn = static_cast<int>(static_cast<float>(from->m_iArrivalTurn) + d / rate + 1.0f);
                queue.push_back(b);
            }
        }
    }
}

float CAIAirUnitPathwayFinder::NearestBase(float x, float y, const CAIObject* except) const {
    float best = kNone;
    for (const auto& p : m_MapPoints)
        if (p->m_bBase && (!except || p->m_pObject != except)) best = std::min(best, Distance(x, y, p->m_fX, p->m_fY));
    return best;
}

bool CAIAirUnitPathwayFinder::CheckStepsInRange() {
    const float limit = Limit();
    for (const auto& s : m_Steps) {
        float bound = kNone, distance = 0.0f;
        switch (s->m_iType) {
            case Step::kMoveTo:
            case Step::kPickup:
            case Step::kDropOff:
                // Half the limit, because flying in from a base and back to it covers the distance
                // twice: with limit 100 the base may be at most 50 away, while an attack target
                // may be 100 away.
                bound = limit / 2.0f;
                distance = NearestBase(s->m_fTargetX, s->m_fTargetY, nullptr);
                break;
            case Step::kEnterAndUpgrade:
            case Step::kAttackCapture:
            case Step::kAttackNoCapture:
            case Step::kAttackThird:
                bound = limit;
                distance = NearestBase(s->m_fTargetX, s->m_fTargetY, nullptr);
                break;
            case Step::kReturnToBase:
                if (!s->m_pTargetObject) continue;
                bound = limit;
                distance = NearestBase(s->m_fTargetX, s->m_fTargetY, s->m_pTargetObject);
                break;
            default:
                continue;
        }
        if (distance > bound) return false;
    }
    return true;
}

// Decides whether an arrival is worth keeping and hands back the label for the caller to fill;
// until then a new one holds zeros. Away from bases an arrival loses only to a label strictly
// better in both values. With (time 5, range 40) present, (6, 50) is refused, (6, 30) is kept
// beside it, and (4, 30) replaces it.
CAirPathfinderSubPoint* CAIAirUnitPathwayFinder::AddWindow(CAirPathfinderMapPoint& point,
                                                           std::deque<CAirPathfinderSubPoint*>& open, int stepIndex,
                                                           float time, float range) {
    if (stepIndex < 0 || static_cast<size_t>(stepIndex) >= point.m_Labels.size()) return nullptr;
    auto& labels = point.m_Labels[stepIndex];
    if (labels.empty()) {
        ++m_iLabels;
        return point.NewLabel(stepIndex);
    }
    // A base keeps one label per step index: the earliest.
    if (point.m_bBase) return time < labels.front()->m_fTime ? labels.front().get() : nullptr;
    for (const auto& l : labels)
        if (l->m_fTime < time && l->m_fRangeUsed < range) return nullptr;
    ++m_iLabels;
    CAirPathfinderSubPoint* fresh = point.NewLabel(stepIndex);
    for (size_t i = 0; i < labels.size();) {
        CAirPathfinderSubPoint* l = labels[i].get();
        if (l == fresh || !(l->m_fTime > time && l->m_fRangeUsed > range)) {
            ++i;
            continue;
        }
        // The label is deleted below, so pointers to it in the queue and in other labels have to
        // go first.
        if (l->m_bQueued) open.erase(std::remove(open.begin(), open.end(), l), open.end());
        // Whoever came from the beaten label comes from the better one now.
        for (const auto& p : m_MapPoints)
            for (const auto& list : p->m_Labels)
                for (const auto& other : list)
                    if (other->m_pPredecessor == l) other->m_pPredecessor = fresh;
        if (fresh->m_pSuccessor == nullptr) fresh->m_pSuccessor = l->m_pSuccessor;
        labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return fresh;
}

bool CAIAirUnitPathwayFinder::HasAttackStep() const {
    for (const auto& s : m_Steps)
        if (IsAttackType(s->m_iType)) return true;
    return false;
}

// A reusable aircraft whose last step is an attack needs a return; a list that already ends in a
// return does not. A unit lost in its attack, or one that cannot land, is exempt.
bool CAIAirUnitPathwayFinder::MustReturnToBase() const {
    if (!m_pUnitType || !m_pUnitType->m_bHasMovementLimit || m_Steps.empty()) return false;
    if (HasAttackStep() && m_pUnitType->m_bSelfDestructsOnAttack) return false;
    if (!m_pUnitType->m_bUnitCanLandAfterLaunch) return false;
    return m_Steps.back()->m_iType != Step::kReturnToBase;
}

// Paths and regions are cleared first, so a repeated call does not append to old ones. Road points
// join the path but add no region.
void CAIAirUnitPathwayFinder::BuildStepPaths() {
    for (const auto& owned : m_Steps) {
        Step& step = *owned;
        step.ClearPath();
        step.m_Regions.clear();
        for (const CRegionPathwayItem* item = step.GetPathwayItemAtStart(); item;
             item = item->GetPredecessor()) {
            if (!item->m_pPoint) continue;
            step.AddPathPoint(item->m_pPoint);
            if (CAIRegion* r = m_pRegions ? m_pRegions->GetAIRegion(item->m_pPoint->m_iIndex) : nullptr;
                r && !item->m_pPoint->IsRoad())
                step.PushFrontRegion(r);
        }
    }
}

void CAIAirUnitPathwayFinder::CalculateResult() {
    m_pResult = std::make_unique<CAIUnitPathwayResult>(this);
    m_iLabels = 0;
    if (m_Steps.empty()) return;
    CollectBases();
    if (!CheckStepsInRange()) return;
    // Start and step points of an earlier call go, because they describe that call's position and
    // steps. Bases stay, since CollectBases will not build them again.
    m_MapPoints.erase(std::remove_if(m_MapPoints.begin(), m_MapPoints.end(),
                                     [](const std::unique_ptr<CAirPathfinderMapPoint>& p) { return !p->m_bBase; }),
                      m_MapPoints.end());
    // Comes before the step count n is taken, so that an appended return is planned as the last
    // step.
    if (MustReturnToBase()) {
        AddReturnToBaseStep();
        DiscardResult();
        m_pResult = std::make_unique<CAIUnitPathwayResult>(this);
    }
    const float rate = GetMovementRate();
    if (rate <= 0.0f) return;  // a unit that cannot fly gets no route
    const int n = static_cast<int>(m_Steps.size());
    const float limit = Limit();

    // Bases outlive a call, so their labels and served steps must be emptied for this step list.
    for (auto& p : m_MapPoints) {
        p->ResizeStepLists(n);
        p->m_ServedSteps.clear();
    }
    auto start = std::make_unique<CAirPathfinderMapPoint>();
    CAirPathfinderMapPoint* startPoint = start.get();
    start->m_bStart = true;
    start->m_fX = m_fX;
    start->m_fY = m_fY;
    start->ResizeStepLists(n);
    std::deque<CAirPathfinderSubPoint*> open;
    CAirPathfinderSubPoint* first = start->NewLabel(0);
    ++m_iLabels;
    first->m_fRangeUsed = m_fRangeUsed;
    first->m_fTime = m_fStartTime;
    first->m_bQueued = true;
    open.push_back(first);
    m_MapPoints.push_back(std::move(start));

    for (int k = 0; k < n; ++k) {
        Step& s = *m_Steps[k];
        if (s.m_iType == Step::kReturnToBase) {
            // A return without a target may end at any base, one with a target only at that base.
            // No extra point is made: the base itself serves the step.
            for (auto& p : m_MapPoints)
                if (p->m_bBase && (!s.m_pTargetObject || p->m_pObject == s.m_pTargetObject))
                    p->m_ServedSteps.push_back(k);
            continue;
        }
        // A step of another type gets no point, and as the index only advances at a serving point,
        // no label gets past it.
        if (s.m_iType != Step::kMoveTo && (s.m_iType < Step::kEnterAndUpgrade || s.m_iType > Step::kDropOff)) continue;
        auto point = std::make_unique<CAirPathfinderMapPoint>();
        point->m_pObject = s.m_pTargetObject;
        point->m_pStep = &s;
        point->m_fX = s.m_fTargetX;
        point->m_fY = s.m_fTargetY;
        point->m_bAttackPoint = IsAttackType(s.m_iType);
        point->m_bMovePoint = s.m_iType == Step::kMoveTo;
        point->m_ServedSteps.push_back(k);
        point->ResizeStepLists(n);
        m_MapPoints.push_back(std::move(point));
    }

    // Label search, first in, first out.
    while (!open.empty()) {
        CAirPathfinderSubPoint* v = open.front();
        open.pop_front();
        v->m_bQueued = false;
        const CAirPathfinderMapPoint* w = v->m_pMapPoint;
        for (auto& owned : m_MapPoints) {
            CAirPathfinderMapPoint& b = *owned;
            if (&b == w || &b == startPoint) continue;
            const float h = Distance(w->m_fX, w->m_fY, b.m_fX, b.m_fY);
            if (!w->m_bStart && h == 0.0f) continue;
            if (limit < h + v->m_fRangeUsed) continue;
            float t = v->m_fTime + h / rate;
            // Moves on to the next whole turn: 3.2 becomes 4, and so does 3.0.
            if (b.m_bBase) t = std::trunc(t + 1.0f);  // landing costs the rest of the turn
            // Filed under the index before arrival. A label that finishes step 0 here lies in list
            // 0 but carries index 1, which decides the list its next hops use. For the same reason
            // the winner is sought in list n - 1 with index n.
            CAirPathfinderSubPoint* l = AddWindow(b, open, v->m_iStepIndex, t, h + v->m_fRangeUsed);
            if (!l) continue;
            l->m_iStepIndex = v->m_iStepIndex;
            l->m_fTime = l->m_fTimeAgain = t;
            l->m_pPredecessor = v;
            l->m_pCompletedStep = nullptr;
            l->m_fDistanceFlown = v->m_fDistanceFlown + h;
            l->m_fRangeUsed = b.m_bBase ? 0.0f : h + v->m_fRangeUsed;
            bool final = false;
            if (b.Serves(v->m_iStepIndex)) {
                l->m_pCompletedStep = m_Steps[v->m_iStepIndex].get();
                l->m_iStepIndex = v->m_iStepIndex + 1;
                final = l->m_iStepIndex == n;
            }
            // A label past the last step is not expanded. A base label improved while still queued
            // is not pushed twice, since its new values are read when its turn comes.
            if (!final && !l->m_bQueued) {
                l->m_bQueued = true;
                open.push_back(l);
            }
        }
    }

    // The best arrival at the last step.
    CAirPathfinderSubPoint* winner = nullptr;
    float best = kNone;
    for (const auto& p : m_MapPoints) {
        if (!p->Serves(n - 1)) continue;
        for (const auto& l : p->m_Labels[n - 1]) {
            if (l->m_iStepIndex != n) continue;
            const float flown =
                l->m_pPredecessor ? l->m_fDistanceFlown - l->m_pPredecessor->m_fDistanceFlown : l->m_fDistanceFlown;
            // Time decides, and the length of the last hop separates equal times: a hop of 50 at
            // rate 9 adds 5 / 100 = 0.05.
            const float score = l->m_fTime + (flown / (rate + 1.0f)) / 100.0f;
            if (score < best) {
                best = score;
                winner = l.get();
            }
        }
    }

    if (winner) {
        const bool attack = HasAttackStep();
        CAirPathfinderSubPoint* attackLabel = nullptr;
        for (CAirPathfinderSubPoint* l = winner; l && !l->m_pMapPoint->m_bStart; l = l->m_pPredecessor) {
            CAIUnitPathwayResultStep* rs = m_pResult->AddStepInFront();
            if (l->m_pCompletedStep) rs->SetFromStep(l->m_pCompletedStep);
            const CAirPathfinderSubPoint* from = l->m_pPredecessor;
            rs->m_fStartX = from ? from->m_pMapPoint->m_fX : m_fX;
            rs->m_fStartY = from ? from->m_pMapPoint->m_fY : m_fY;
            rs->m_fTargetX = l->m_pMapPoint->m_fX;
            rs->m_fTargetY = l->m_pMapPoint->m_fY;
            rs->m_iReachable = 1;
            rs->m_fDistance = Distance(rs->m_fStartX, rs->m_fStartY, rs->m_fTargetX, rs->m_fTargetY);
            rs->m_fTime = rs->m_fDistance / (rate + 0.1f);
            // A stop on the way has no completed step, so its type and target are set here. For a
            // return step with an open target this fills in the base chosen.
            if (l->m_pMapPoint->m_bBase) {
                rs->m_iType = Step::kReturnToBase;
                rs->m_pTargetObject = l->m_pMapPoint->m_pObject;
            }
            // The walk runs backwards, so the first hit is the last attack point on the route.
            if (!attackLabel && l->m_pMapPoint->m_bAttackPoint) attackLabel = l;
        }
        m_pResult->m_fArrivalTime = winner->m_fTime;
        m_pResult->m_fSecondTime = winner->m_fTimeAgain;
        if (attack && attackLabel) m_pResult->m_fAttackTime = attackLabel->m_fTimeAgain;
        if (attack && m_pUnitType->m_bSelfDestructsOnAttack) {
            m_pResult->m_bStrike = true;
            m_pResult->m_fFactor = 0.0f;
        }
    }
    m_pResult->m_bValid = true;
}
