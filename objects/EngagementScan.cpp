#include "objects/EngagementScan.h"

#include <chrono>

#include "core/ParallelFor.h"
#include "objects/PoiMobile.h"
#include "world/WorldDesc.h"

namespace qel {

namespace {

// A search that meets a stale carried entry drops it, which another search
// may see: such a tic is scanned one mobile after another.
bool AnyStaleCarried(const CWorldDesc& world) {
    for (IWorldPoi* poi : world.GetAllObjects()) {
        const CPoiObject* object = poi->AsPoiObject();
        if (!object) continue;
        for (const CPoiObject* carried : object->GetCarried())
            if (!carried->IsRemoved() && carried->GetContainerId() != object->GetId()) return true;
    }
    return false;
}

constexpr size_t kGrain = 32;

// The workers share only scans that take longer than this alone.
constexpr std::chrono::microseconds kWorthSharing{400};

}  // namespace

void UpdateCombatAndBlockingFlags(CWorldDesc& world, const std::vector<CPoiObject*>& objects, float time,
                                  EScanSharing sharing) {
    if (AnyStaleCarried(world)) {
        for (CPoiObject* object : objects)
            if (object->GetOwner() > 0) object->UpdateCombatAndBlockingFlags(time);
        return;
    }
    // Kept from tic to tic, so the findings' lists keep their room; named
    // through references, as the workers' own thread_locals are other lists.
    thread_local std::vector<CPoiMobile*> mobileList;
    thread_local std::vector<SEngagementFindings> foundList;
    std::vector<CPoiMobile*>& mobiles = mobileList;
    std::vector<SEngagementFindings>& found = foundList;
    mobiles.assign(objects.size(), nullptr);
    if (found.size() < objects.size()) found.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->GetOwner() > 0) mobiles[i] = objects[i]->AsPoiMobile();
    auto find = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (mobiles[i]) mobiles[i]->FindCombatAndBlocking(found[i]);
    };
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    if (sharing == EScanSharing::Always)
        ParallelFor(objects.size(), kGrain, find);
    else
        gauge.Run(objects.size(), kGrain, find);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (mobiles[i])
            mobiles[i]->ApplyCombatAndBlocking(found[i]);
        else if (objects[i]->GetOwner() > 0)
            objects[i]->UpdateCombatAndBlockingFlags(time);
    }
}

}  // namespace qel
