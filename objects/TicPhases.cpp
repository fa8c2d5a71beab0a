#include "objects/TicPhases.h"

#include <chrono>
#include <functional>

#include "core/ParallelFor.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"

namespace qel {

namespace {

// Waking the workers costs about a tenth of a millisecond; these steps take
// a few tenths over 2,000 objects.
constexpr std::chrono::microseconds kWorthSharing{150};
constexpr size_t kGrain = 128;

// The gauges are per step and per calling thread: the harness and the
// server each keep their own measure.
void Share(CShareWhenWorthIt& gauge, size_t count, EScanSharing sharing,
           const std::function<void(size_t, size_t)>& work) {
    if (sharing == EScanSharing::Always)
        ParallelFor(count, kGrain, work);
    else
        gauge.Run(count, kGrain, work);
}

}  // namespace

void StartTicObjects(const std::vector<CPoiObject*>& objects, float time, EScanSharing sharing) {
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    Share(gauge, objects.size(), sharing, [&objects, time](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            CPoiObject* object = objects[i];
            if (CPoiMobile* mobile = object->AsPoiMobile()) {
                const SMapPoint p = mobile->GetMapPosition();
                mobile->SetTicStartPosition(p.x, p.y);
            }
            object->RepairTic(time);
        }
    });
}

void RotateCombatLists(const std::vector<CPoiObject*>& objects, EScanSharing sharing) {
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    Share(gauge, objects.size(), sharing, [&objects](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) objects[i]->RotateCombatLists();
    });
}

void RecordTicLocations(const std::vector<CPoiObject*>& objects, EScanSharing sharing) {
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    Share(gauge, objects.size(), sharing, [&objects](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            CPoiObject* object = objects[i];
            if (!object->IsRemoved()) {
                object->RecordLocation(false, false);
                continue;
            }
            float start = 0.0f, vx = 0.0f, vy = 0.0f;
            object->GetMotion(start, vx, vy);
            if (object->IsMobileKind() && (vx != 0.0f || vy != 0.0f)) object->RecordLocation(true, false);
        }
    });
}

}  // namespace qel
