// A computer player's unit orders, made from the unit's pathway result: the
// only place where its plans become orders on the server world's units.
#include <vector>

#include "ai/AIObjects.h"
#include "ai/AITacticalLinks.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/AIUnitPathway.h"
#include "objects/PoiMobile.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"
#include "world/WorldDesc.h"

namespace {

using Step = CAIUnitPathwayPredefinedStep;

constexpr float kWaitBeforeStart = 0.5f;
// A transport that may not sail to a meeting point (an enemy stands by it)
// but is this near it meets its passengers where it stands instead.
constexpr float kMeetWhereItStands = 20.0f;
// Below this a synchronised arrival is not worth holding back for.
constexpr float kLeastArrivalWait = 0.1f;

CPoiObject* WorldObjectOf(CAIObject* object) { return object ? object->GetWorldObject() : nullptr; }

int IdOfPoint(const CUnitOrder* order) {
    const CPoiPD* point = order ? order->GetPoiPD() : nullptr;
    return point ? point->GetId() : 0;
}

// Counts what was added and refused while one result is turned into orders.
class COrderIssue {
public:
    explicit COrderIssue(CPoiMobile& mobile) : m_Mobile(mobile) {}

    // A fresh order of the mobile, bound to its world.
    CUnitOrder* NewOrder() {
        auto* order = new CUnitOrder;
        order->AttachToWorld(m_Mobile.GetWorld());
        order->SetPoiMobile(m_Mobile.GetId());
        return order;
    }

    // Adds the order; a valid one counts as added (and is kept on the step
    // when given), an invalid one is taken off again and counts as refused.
    bool AddChecked(CUnitOrder* order, CAIUnitPathwayResultStep* step) {
        if (!TryAdd(order)) {
            ++m_iRefused;
            return false;
        }
        if (step) step->m_Orders.push_back(order);
        ++m_iAdded;
        return true;
    }
    void CountAdded() { ++m_iAdded; }
    // Adds the order when valid, else takes it off again; counts nothing.
    bool TryAdd(CUnitOrder* order) {
        order->GetPath().m_bMarkEnemyZones = true;
        if (!m_Mobile.AddOrder(order)) return false;
        if (!order->ValidateAndUpdateMovementPath()) {
            m_Mobile.RemoveOrder(*order);
            return false;
        }
        return true;
    }
    // Adds an order that is not counted (the wait, the upgrade).
    bool AddUncounted(CUnitOrder* order) { return m_Mobile.AddOrder(order); }
    // A step that makes no order it should have made.
    void Refuse() { ++m_iRefused; }

    bool Succeeded() const { return m_iAdded > 0 && m_iRefused == 0; }

private:
    CPoiMobile& m_Mobile;
    int m_iAdded = 0;
    int m_iRefused = 0;
};

// The step's own order, by its type; null for a type that makes none.
CUnitOrder* MakeStepOrder(COrderIssue& issue, const CAIUnitPathwayResultStep& step, CPoiMobile& mobile) {
    CPoiObject* target = WorldObjectOf(step.m_pTargetObject);
    const int type = step.m_iType;
    CUnitOrder* order = nullptr;
    switch (type) {
    case Step::kMoveTo:
        order = issue.NewOrder();
        order->SetTypeMoveTo(step.m_fTargetX, step.m_fTargetY);
        break;
    case Step::kReturnToBase:
    case Step::kEnter:
    case Step::kEnterAndUpgrade:
        if (!target) return nullptr;
        order = issue.NewOrder();
        order->SetTypeEnter(target->GetId());
        break;
    case Step::kBuildAirfield:
        order = issue.NewOrder();
        order->SetTypeBuildAirfield(step.m_fTargetX, step.m_fTargetY);
        break;
    case Step::kAttackCapture:
    case Step::kAttackNoCapture:
    case Step::kAttackThird: {
        if (!target) return nullptr;
        order = issue.NewOrder();
        // The attack captures whenever the unit can take the target, as a
        // person's attack does; damage to a city bombards when it cannot.
        order->SetTypeAttack(target->GetId(), CString());
        if (mobile.CanCaptureObject(*target))
            order->m_iAttackMode = enumAttackMode_Capture;
        else if (type == Step::kAttackThird)
            order->m_iAttackMode = enumAttackMode_CityOrAirfield;
        break;
    }
    case Step::kPickup:
    case Step::kDropOff:
        order = issue.NewOrder();
        order->SetTypeMoveTo(step.m_fTargetX, step.m_fTargetY);
        // Where the passengers meet the transport.
        order->CreatePoiPD(0);
        break;
    default:
        return nullptr;
    }
    return order;
}

// A pickup or drop-off whose meeting point is refused (enemy zones close
// round it) is met where the transport stands when that is near: else the
// same plan is refused turn after turn and the transport never moves again.
CUnitOrder* MakeMeetingHere(COrderIssue& issue, const CAIUnitPathwayResultStep& step, CPoiMobile& mobile) {
    if (step.m_iType != Step::kPickup && step.m_iType != Step::kDropOff) return nullptr;
    const CWorldDesc* world = mobile.GetWorld();
    if (!world || world->GetDistance(step.m_fStartX, step.m_fStartY, step.m_fTargetX, step.m_fTargetY) >
                      kMeetWhereItStands)
        return nullptr;
    CUnitOrder* order = issue.NewOrder();
    order->SetTypeMoveTo(step.m_fStartX, step.m_fStartY);
    order->CreatePoiPD(0);
    return order;
}

enum class ETransportLeg { kOrdered, kSkipStep, kStop };

// The passenger's orders for a step carried by a transport: Enter at the
// meeting point and Exit at the drop-off when the transport's own orders are
// complete, else a last walk to the meeting point.
ETransportLeg IssueTransportOrders(COrderIssue& issue, CAIUnitPathwayResultStep& step, Step& passengerStep) {
    CAIUnitPathwayFinder* transportFinder = CAIUnitPathwayFinder::FinderOf(passengerStep.m_pTransport);
    if (!transportFinder) return ETransportLeg::kSkipStep;
    transportFinder->EnsureResultAndOrders();
    const Step* pickupStep = transportFinder->FindPickupStep(passengerStep);
    const Step* dropOffStep = transportFinder->FindDropOffStep(passengerStep);
    CAIUnitPathwayResultStep* pickup = pickupStep ? pickupStep->GetResultStep() : nullptr;
    CAIUnitPathwayResultStep* dropOff = dropOffStep ? dropOffStep->GetResultStep() : nullptr;
    bool haveMeetingPoint = false;
    float meetX = 0.0f, meetY = 0.0f;
    if (pickup && !pickup->m_pMainOrder) haveMeetingPoint = pickup->GetPickupPoint(meetX, meetY);
    if (!dropOff) return ETransportLeg::kSkipStep;
    if (!dropOff->m_pMainOrder || (pickup && !pickup->m_pMainOrder)) {
        // Walking to (0, 0) would send the unit across the map: without a
        // meeting point it gets no orders at all.
        if (!haveMeetingPoint) return ETransportLeg::kStop;
        CUnitOrder* walk = issue.NewOrder();
        walk->SetTypeMoveTo(meetX, meetY);
        issue.AddChecked(walk, &step);
        return ETransportLeg::kStop;
    }
    if (pickup) {
        const int boardAt = IdOfPoint(pickup->m_pMainOrder);
        if (boardAt == 0) return ETransportLeg::kStop;
        CUnitOrder* enter = issue.NewOrder();
        enter->SetTypeEnter(boardAt);
        if (!issue.AddChecked(enter, &step)) return ETransportLeg::kStop;
    }
    const int leaveAt = IdOfPoint(dropOff->m_pMainOrder);
    if (leaveAt == 0) return ETransportLeg::kStop;
    CUnitOrder* exit = issue.NewOrder();
    exit->SetTypeExit(leaveAt);
    if (!issue.AddChecked(exit, &step)) return ETransportLeg::kStop;
    return ETransportLeg::kOrdered;
}

}  // namespace

bool CAIUnitPathwayResult::IssueUnitOrders() {
    CAIUnit* unit = m_pFinder ? m_pFinder->GetUnit() : nullptr;
    auto* mobile = dynamic_cast<CPoiMobile*>(unit ? unit->GetWorldObject() : nullptr);
    if (!mobile || unit->m_bHypothetical) return false;
    mobile->ClearOrders();
    m_bOrdersIssued = false;
    COrderIssue issue(*mobile);
    if (unit->m_fArrivalWait > kLeastArrivalWait) {
        CUnitOrder* wait = issue.NewOrder();
        wait->SetTypeWait(kWaitBeforeStart);
        issue.AddUncounted(wait);
    }
    for (const auto& owned : m_Steps) {
        CAIUnitPathwayResultStep& step = *owned;
        step.m_Orders.clear();
        step.m_pMainOrder = nullptr;
        Step* predefined = step.m_pStep;
        if (predefined && predefined->m_pTransport) {
            const ETransportLeg leg = IssueTransportOrders(issue, step, *predefined);
            if (leg == ETransportLeg::kSkipStep) continue;
            if (leg == ETransportLeg::kStop) break;
        }
        CUnitOrder* order = MakeStepOrder(issue, step, *mobile);
        if (!order) {
            issue.Refuse();
            break;
        }
        bool added = issue.TryAdd(order);
        if (!added) {
            order = MakeMeetingHere(issue, step, *mobile);
            added = order && issue.TryAdd(order);
        }
        if (!added) {
            issue.Refuse();
            break;
        }
        issue.CountAdded();
        step.m_Orders.push_back(order);
        step.m_pMainOrder = order;
        if (step.m_iType == Step::kEnterAndUpgrade)
            if (CPoiObject* target = WorldObjectOf(step.m_pTargetObject)) {
                CUnitOrder* upgrade = issue.NewOrder();
                upgrade->SetTypeUpgrade(target->GetId());
                if (issue.AddUncounted(upgrade)) step.m_Orders.push_back(upgrade);
            }
        if (predefined && predefined->m_pIdea && predefined->m_pIdea->m_pProject)
            predefined->m_pIdea->m_pProject->AddTask(&step);
    }
    m_bOrdersIssued = issue.Succeeded();
    return m_bOrdersIssued;
}

bool CAIUnitPathwayResultStep::GetPickupPoint(float& x, float& y) const {
    x = 0.0f;
    y = 0.0f;
    const CAIUnitPathwayFinder* finder = m_pResult ? m_pResult->GetFinder() : nullptr;
    if (!m_pStep || !finder) return false;
    float waterX = 0.0f, waterY = 0.0f;
    if (!finder->GetCrossingPoints(m_pStep->m_iPickupLandRegion, m_pStep->m_iPickupWaterRegion, x, y, waterX,
                                   waterY)) {
        x = 0.0f;
        y = 0.0f;
        return false;
    }
    return true;
}
