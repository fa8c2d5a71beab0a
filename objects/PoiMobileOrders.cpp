// Queries over a mobile's whole order list that the simulation and the
// order choice use: where the orders lead, how far, and through whom.
#include <cmath>
#include <mutex>

#include "objects/PoiMobile.h"
#include "objects/PoiPD.h"

namespace {

float Distance(SMapPoint a, SMapPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Moves along the order's path from the point by at most budget; budget
// keeps what is left.
SMapPoint AlongPath(const CUnitOrder& order, SMapPoint from, float& budget) {
    for (const CLocation& point : order.GetPathPoints()) {
        const SMapPoint next{point.m_fX, point.m_fY};
        const float d = Distance(from, next);
        // The leg on which the budget runs out is cut in proportion. With 6 left on a leg from
        // (0,0) to (8,0), f is 0.75, the result is (6,0) and budget becomes 0. A leg exactly as
        // long as the budget ends on its point, also with nothing left.
        if (d >= budget) {
            // Two equal points with a spent budget would otherwise divide zero by zero.
            if (d <= 0.0f) return next;
            const float f = budget / d;
            budget = 0.0f;
            return {from.x + (next.x - from.x) * f, from.y + (next.y - from.y) * f};
        }
        budget -= d;
        from = next;
    }
    return from;
}

float PathLength(const CUnitOrder& order, SMapPoint from) {
    float budget = 1.0e30f;
    AlongPath(order, from, budget);
    return 1.0e30f - budget;
}

// An order without path points leaves the mobile where it was, so the next order starts from the
// same place.
SMapPoint PathEnd(const CUnitOrder& order, SMapPoint from) {
    const auto& points = order.GetPathPoints();
    return points.empty() ? from : SMapPoint{points.back().m_fX, points.back().m_fY};
}

}  // namespace

// Reuses the current order's point only if it lies exactly where the mobile stands; otherwise it
// appends a move to that very spot and creates the point on it. So this const query can lengthen
// the order list, and it returns null when the order is refused or finds no path.
CPoiPD* CPoiMobile::GetMeetingPoint() const {
    CUnitOrder* current = GetCurrentUnitOrder();
    const SMapPoint here = GetMapPosition();
    if (current)
        if (CPoiPD* point = current->GetPoiPD()) {
            const SMapPoint at = point->GetMapPosition();
            if (at.x == here.x && at.y == here.y) return point;
        }
    auto* self = const_cast<CPoiMobile*>(this);
    CUnitOrder* order = NewOrder();
    order->SetTypeMoveTo(here.x, here.y);
    if (!self->AppendOrder(order)) return nullptr;
    if (!order->RecomputePath()) {
        // Takes the new order out again, so that a failed request leaves no pathless move behind.
        self->RemoveOrder(*order);
        return nullptr;
    }
    return order->CreatePoiPD(0);
}

// An empty list needs orders and a repeating one does not. Otherwise the time of the orders is
// summed in turns: a lone Wait with 0.5 left gives true, a lone Sentry of one turn gives false.
bool CPoiMobile::NeedsOrders() const {
    if (GetOrderCount() == 0) return true;
    if (m_bRepeatOrders) return false;
    const float rate = GetMovementRate();
    float time = 0.0f;
    SMapPoint from = GetMapPosition();
    for (int i = 0; i < GetOrderCount(); ++i) {
        const CUnitOrder* order = GetOrderAt(i);
        if (!order) continue;
        switch (order->GetType()) {
        case enumType_Wait:
            time += order->m_fWaitTimeLeft;
            break;
        case enumType_Sentry:
            time += static_cast<float>(order->m_iSentryTurns);
            break;
        default:
            if (rate > 0.0f) time += PathLength(*order, from) / rate;
            break;
        }
        if (order->GetType() == enumType_Attack) time += 1.0f;
        from = PathEnd(*order, from);
    }
    return time < 0.99f;
}

// All orders draw on one budget, each starting where the one before ended, so the result may lie
// in the middle of a leg. A limit of zero or less gives the present position.
SMapPoint CPoiMobile::GetPositionAfterOrders(float limit) const {
    const_cast<CPoiMobile*>(this)->UpdateAllAimPoints();
    SMapPoint at = GetMapPosition();
    float budget = limit;
    for (int i = 0; i < GetOrderCount() && budget > 0.0f; ++i)
        if (const CUnitOrder* order = GetOrderAt(i)) at = AlongPath(*order, at, budget);
    return at;
}

float CPoiMobile::GetPlannedDistance() const {
    float sum = GetDistanceFlown();
    SMapPoint from = GetMapPosition();
    for (int i = 0; i < GetOrderCount(); ++i) {
        const CUnitOrder* order = GetOrderAt(i);
        if (!order) continue;
        sum += PathLength(*order, from);
        from = PathEnd(*order, from);
        // Drops all that was summed so far, the distance already flown included; only what is
        // added after the last Enter remains.
        if (order->GetType() == enumType_Enter) sum = 0.0f;
    }
    return sum;
}

// With a limit of 100 and 70 flown, out is the point 30 along the joined paths. If the orders end
// sooner, the result is false and out stays untouched.
bool CPoiMobile::GetPointAtMovementLimit(SMapPoint& out) const {
    const float left = GetMovementLimit() - GetDistanceFlown();
    float budget = left;
    SMapPoint at = GetMapPosition();
    for (int i = 0; i < GetOrderCount(); ++i) {
        const CUnitOrder* order = GetOrderAt(i);
        if (!order) continue;
        at = AlongPath(*order, at, budget);
        if (budget <= 0.0f) {
            out = at;
            return true;
        }
    }
    return false;
}

// Entries already in out count towards the ten and towards the loop test, since the list is not
// cleared here.
void CPoiMobile::CollectOrderChain(std::vector<std::pair<CPoiMobile*, CUnitOrder*>>& out) {
    CPoiMobile* mobile = this;
    while (mobile && out.size() < 10) {
        CPoiMobile* next = nullptr;
        for (int i = 0; i < mobile->GetOrderCount() && out.size() < 10; ++i) {
            CUnitOrder* order = mobile->GetOrderAt(i);
            if (!order) continue;
            out.emplace_back(mobile, order);
            if (order->GetType() != enumType_Enter) continue;
            CPoiObject* target = order->GetTargetObject();
            // For a meeting point, the chain goes on with the transport tied to it, not with the
            // point itself.
            if (auto* point = dynamic_cast<CPoiPD*>(order->GetTargetPoi())) target = point->GetTransport();
            if (auto* carrier = dynamic_cast<CPoiMobile*>(target); carrier && carrier != this) {
                next = carrier;
                // The orders after boarding a carrier are left out, as the carrier's own orders
                // come next. Entering something that is not a mobile does not end the list.
                break;
            }
        }
        for (const auto& link : out)
            if (link.first == next) next = nullptr;  // no loops
        mobile = next;
    }
}

// Whichever point turns up first decides. A null a never matches, a null b is ignored, and false
// also results when neither is found.
bool CPoiMobile::IsOrderPointBefore(const CPoiPD* a, const CPoiPD* b) const {
    for (int i = 0; i < GetOrderCount(); ++i) {
        const CUnitOrder* order = GetOrderAt(i);
        if (!order) continue;
        if (a && order->GetPoiPD() == a) return true;
        if (b && order->GetPoiPD() == b) return false;
    }
    return false;
}

void CPoiMobile::RevalidateOrders() {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    for (size_t i = 0; i < m_lstOrders.size();) {
        CUnitOrder* order = m_lstOrders[i]->Get();
        if (!order || !order->ValidateAndUpdateMovementPath()) {
            // The handle is held until the end of this pass, so the order is destroyed only after
            // the list has closed up. The index stays, because the next order has moved into this
            // place.
            std::unique_ptr<OrderHandle> handle = std::move(m_lstOrders[i]);
            m_lstOrders.erase(m_lstOrders.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}
