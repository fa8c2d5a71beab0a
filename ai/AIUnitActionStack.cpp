/*
 * Keeps the candidates of one plan in a time-ordered list and turns choosing one into matching
 * changes elsewhere. An idea enters through AddIdea, may be given a transport with SetTarget, and
 * is engaged by SetActive, which updates the plan's capability, the transport's load and, for a
 * task force, the reservation. What counts as engaged depends on the plan kind: a best-case plan
 * keeps a flag in the item, while a task force reads the reservation held by the unit or city
 * itself. Set the target before activating, since SetTarget registers nothing.
 */
#include "ai/AIUnitActionStack.h"

#include <algorithm>

#include "ai/AIEvaluation.h"
#include "ai/AIObjects.h"
#include "ai/AITacticalLinks.h"
#include "ai/AIUnitActionIdea.h"

namespace {

CAIPoiObject* ReservableObject(const CAIUnitActionIdea* idea) {
    return dynamic_cast<CAIPoiObject*>(idea ? idea->GetAIObject() : nullptr);
}

}  // namespace

// Item

CAIUnitActionStackItem::CAIUnitActionStackItem(CAIUnitActionStack* stack, CAIUnitActionIdea* idea)
    : m_pStack(stack), m_pIdea(idea) {
    // The better of the two ways counts: an own time of 1,000,000 (cannot get there) and a
    // transport time of 6 give 6.
    if (idea) m_fTime = std::min(idea->m_fTimeToTarget, idea->m_fTransportTime);
}

IAIActionPlan* CAIUnitActionStackItem::GetPlan() const { return m_pStack ? m_pStack->GetPlan() : nullptr; }

// An idea's AI object is its unit, or a city that would build one.
CUnit* CAIUnitActionStackItem::GetUnit() const {
    const CAIUnit* unit = m_pIdea ? m_pIdea->m_pUnit : nullptr;
    return unit ? unit->m_pUnit : nullptr;
}

const CUnitTemplate* CAIUnitActionStackItem::GetUnitType() const { return m_pIdea ? m_pIdea->m_pUnitType : nullptr; }

bool CAIUnitActionStackItem::IsEngaged() const {
    IAIActionPlan* plan = GetPlan();
    if (!plan) return false;
    if (plan->GetPlanKind() == IAIActionPlan::kBestCase) return m_bActive;
    if (plan->GetPlanKind() == IAIActionPlan::kTaskForce) {
        CAIPoiObject* object = ReservableObject(m_pIdea);
        // m_bActive plays no part here, so the answer follows the reservation even when it changes
        // outside this item.
        return object && object->GetReservingIdea() == m_pIdea;
    }
    return false;
}

bool CAIUnitActionStackItem::IsTakenByOther() const {
    IAIActionPlan* plan = GetPlan();
    if (!plan || plan->GetPlanKind() != IAIActionPlan::kTaskForce) return false;
    CAIPoiObject* object = ReservableObject(m_pIdea);
    return object && object->GetReservingIdea() && object->GetReservingIdea() != m_pIdea;
}

// The current state is not checked, so call this only on a real change, as DeactivateAll does by
// testing IsEngaged first.
void CAIUnitActionStackItem::SetActive(bool active) {
    IAIActionPlan* plan = GetPlan();
    if (!plan) return;
    const CUnitTemplate* type = GetUnitType();
    if (active) {
        plan->GetCapability().AddUnitType(type);
        if (m_pTarget) RegisterWithTarget();
    } else {
        plan->GetCapability().RemoveUnitType(type);
        if (m_pTarget) UnregisterFromTarget();
    }
    if (plan->GetPlanKind() == IAIActionPlan::kBestCase) {
        m_bActive = active;
    } else if (plan->GetPlanKind() == IAIActionPlan::kTaskForce) {
        if (CAIPoiObject* object = ReservableObject(m_pIdea)) {
            if (active)
                object->ReserveFor(m_pIdea);
            else
                object->ReleaseReservation(m_pIdea);
        }
    }
}

void CAIUnitActionStackItem::SetTarget(CAIUnitTransportMovementDesc* target) {
    if (target == m_pTarget) return;
    m_pTarget = target;
    // The item keeps its place in the stack: with times 3 and 5, raising the first to 8 leaves it
    // in front.
    if (target && target->m_fTime != m_fTime) m_fTime = target->m_fTime;
}

void CAIUnitActionStackItem::DropTarget() {
    if (!m_pTarget) return;
    m_pTarget = nullptr;
    // Falls back to the idea's own time, not the constructor's minimum: with own time 9 and
    // transport time 6, the item starts at 6 and returns to 9.
    if (m_pIdea) m_fTime = m_pIdea->m_fTimeToTarget;
}

void CAIUnitActionStackItem::RegisterWithTarget() {
    if (m_pTarget && m_pTarget->m_pTransport) m_pTarget->m_pTransport->AddIdeaToLoad(GetPlan(), m_pIdea);
}

void CAIUnitActionStackItem::UnregisterFromTarget() {
    IAIActionPlan* plan = GetPlan();
    if (!plan || plan->IsBeingDestroyed() || !m_pTarget || !m_pTarget->m_pTransport) return;
    m_pTarget->m_pTransport->RemoveIdeaFromLoad(plan, m_pIdea);
}

void CAIUnitActionStackItem::HandTargetToIdea() {
    IAIActionPlan* plan = GetPlan();
    if (!plan || plan->GetPlanKind() != IAIActionPlan::kTaskForce || !m_pTarget || !m_pIdea) return;
    // The desc owns the new idea and the item's idea only points to it, so the desc must outlive
    // that use.
    m_pIdea->SetTransportIdea(m_pTarget->CreateTransportIdea(plan->GetProject()));
}

// Stack

CAIUnitActionStackItem* CAIUnitActionStack::AddIdea(CAIUnitActionIdea* idea) {
    auto item = std::make_unique<CAIUnitActionStackItem>(this, idea);
    // Taken before the move below, which leaves the local pointer empty.
    auto* raw = item.get();
    // After every item whose time is at most the new one's: equal times keep
    // the order in which they came.
    auto at = m_Items.begin();
    while (at != m_Items.end() && (*at)->m_fTime <= raw->m_fTime) ++at;
    m_Items.insert(at, std::move(item));
    return raw;
}

void CAIUnitActionStack::RemoveItem(CAIUnitActionStackItem* item) {
    for (auto it = m_Items.begin(); it != m_Items.end(); ++it)
        if (it->get() == item) {
            // Destroys the item without deactivating it; capability, load and reservation stay as
            // they are.
            m_Items.erase(it);
            return;
        }
}

void CAIUnitActionStack::Clear() { m_Items.clear(); }

void CAIUnitActionStack::DeactivateAll() {
    if (m_pPlan && m_pPlan->IsBeingDestroyed()) return;
    for (auto& item : m_Items)
        if (item->IsEngaged()) item->SetActive(false);
}

int CAIUnitActionStack::CountEngaged() const {
    int n = 0;
    for (const auto& item : m_Items)
        if (item->IsEngaged()) ++n;
    return n;
}

CAIUnitActionStackItem* CAIUnitActionStack::GetFirstEngaged() const {
    // First in stored order, which need not be the smallest current time once SetTarget has
    // changed one.
    for (const auto& item : m_Items)
        if (item->IsEngaged()) return item.get();
    return nullptr;
}

float CAIUnitActionStack::GetFirstEngagedTime() const {
    const CAIUnitActionStackItem* item = GetFirstEngaged();
    return item ? item->m_fTime : CAIUnitActionIdea::kNone;
}
