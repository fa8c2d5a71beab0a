// The unit group a Join order makes of two plain units.
#include <memory>
#include <vector>

#include "objects/UnitGroup.h"
#include "objects/UnitOrder.h"
#include "world/WorldDesc.h"

namespace {

// When exactly one of the two has orders, what it planned after its current
// order becomes the group's plan.
void CarryOverOrders(CPoiMobile& a, CPoiMobile* b, CUnitGroup& group) {
    const bool aBusy = a.GetCurrentUnitOrder() != nullptr;
    const bool bBusy = b && b->GetCurrentUnitOrder() != nullptr;
    if (aBusy == bBusy) return;
    CPoiMobile& from = aBusy ? a : *b;
    std::vector<CUnitOrder*> later;
    for (int i = 1; i < from.GetOrderCount(); ++i)
        if (CUnitOrder* order = from.GetOrderAt(i)) later.push_back(order);
    for (CUnitOrder* order : later) {
        auto* copy = new CUnitOrder;
        copy->SetWorld(group.GetWorld());
        copy->AttachToWorld(group.GetWorld());
        copy->SetPoiMobile(group.GetId());
        copy->CopyFrom(*order);
        if (group.AppendOrder(copy) && !copy->RecomputePath()) group.RemoveOrder(*copy);
        from.RemoveOrder(*order);
    }
    group.RevalidateOrders();
}

}  // namespace

CPoiObject* CUnitOrder::CreateGroupForJoin(CPoiObject& target) {
    auto* mobile = dynamic_cast<CPoiMobile*>(GetPoiMobile());
    CWorldDesc* world = GetWorld();
    if (!mobile || !world) return nullptr;
    auto made = std::make_unique<CUnitGroup>();
    CUnitGroup* group = made.get();
    group->SetOwner(mobile->GetOwner());
    if (world->AttachObject(std::move(made), 0) == 0) return nullptr;
    const SMapPoint at = target.GetMapPosition();
    group->PlaceAt(at.x, at.y);
    CarryOverOrders(*mobile, dynamic_cast<CPoiMobile*>(&target), *group);
    return group;
}
