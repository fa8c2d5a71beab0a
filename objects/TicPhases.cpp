#include "objects/TicPhases.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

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

void RunTicCombat(const std::vector<CPoiObject*>& objects, float time, float dt, EScanSharing sharing) {
    const size_t count = objects.size();
    // Per object: kFights (its CombatTic has work), kPartners (its
    // UpdateCombatPartners has), kQueued (it joined the pass late).
    constexpr char kFights = 1, kPartners = 2, kQueued = 4;
    // Kept from tic to tic for their room; named through references, as a
    // worker's own thread_locals are other lists.
    thread_local std::vector<char> markStore;
    thread_local std::vector<int> idStore;
    std::vector<char>& marks = markStore;
    std::vector<int>& ids = idStore;
    marks.assign(count, 0);
    ids.resize(count);
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    Share(gauge, count, sharing, [&objects, &marks, &ids](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            CPoiObject* object = objects[i];
            const CPoiMobile* mobile = object->AsPoiMobile();
            const bool fights = mobile && mobile->MayFightThisTic();
            marks[i] = static_cast<char>((fights ? kFights : 0) |
                                         (fights || object->HasCombatPartnersToUpdate() ? kPartners : 0));
            ids[i] = object->GetId();
        }
    });
    // Where an object that gains its first partner stands in the list.
    thread_local std::vector<std::pair<int, size_t>> byId;
    const bool ascending = std::is_sorted(ids.begin(), ids.end());
    if (!ascending) {
        byId.clear();
        for (size_t i = 0; i < count; ++i) byId.emplace_back(ids[i], i);
        std::sort(byId.begin(), byId.end());
    }
    auto placeOf = [&](int id) -> size_t {
        if (ascending) {
            const auto it = std::lower_bound(ids.begin(), ids.end(), id);
            return it != ids.end() && *it == id ? static_cast<size_t>(it - ids.begin()) : count;
        }
        const auto it = std::lower_bound(byId.begin(), byId.end(), std::make_pair(id, size_t{0}));
        return it != byId.end() && it->first == id ? it->second : count;
    };

    thread_local std::vector<CPoiObject*> firsts;
    thread_local std::vector<size_t> late;  // a min-heap of places
    firsts.clear();
    late.clear();
    CPoiObject::WatchFirstCombatPartners(&firsts);
    try {
        size_t i = 0;
        for (;;) {
            while (i < count && !(marks[i] & kFights)) {
                if (!late.empty() && late.front() <= i) break;
                ++i;
            }
            if (!late.empty() && late.front() <= i) {
                i = late.front();
                std::pop_heap(late.begin(), late.end(), std::greater<>());
                late.pop_back();
            } else if (i >= count) {
                break;
            }
            CPoiObject* object = objects[i];
            if (!object->IsRemoved()) object->CombatTic(time, dt);
            for (CPoiObject* gained : firsts) {
                const size_t place = placeOf(gained->GetId());
                if (place >= count || objects[place] != gained) continue;
                marks[place] |= kPartners;
                if (place > i && !(marks[place] & (kFights | kQueued))) {
                    marks[place] |= kQueued;
                    late.push_back(place);
                    std::push_heap(late.begin(), late.end(), std::greater<>());
                }
            }
            firsts.clear();
            ++i;
        }
    } catch (...) {
        CPoiObject::WatchFirstCombatPartners(nullptr);
        throw;
    }
    CPoiObject::WatchFirstCombatPartners(nullptr);
    for (size_t k = 0; k < count; ++k)
        if (marks[k] & kPartners) objects[k]->UpdateCombatPartners(time);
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
