/*
 * Finds the owned objects within a radius of a point, through the world's position index if it
 * answers and by scanning every object otherwise. Both ways fill the same list, but only the index
 * records entries and a serial, which later let sight be asked of that index. Casts and scratch
 * lists are kept per thread for reuse.
 */
#include "objects/NearbyObjects.h"

#include <memory>

#include "objects/PoiObject.h"
#include "world/PoiNearbyIndex.h"
#include "world/WorldDesc.h"

namespace {

// The casts of the last index this thread asked about.
struct SIndexCasts {
    uint64_t serial = 0;
    std::vector<CPoiObject*> objects;
    std::vector<int> mobiles;
};

// The reference is to per-thread storage, refilled once this thread asks about an index with
// another serial.
const SIndexCasts& CastsOf(const CPoiNearbyIndex& index) {
    thread_local SIndexCasts casts;
    if (casts.serial != index.GetSerial()) {
        casts.objects.clear();
        casts.mobiles.clear();
        for (int i = 0; i < index.GetCount(); ++i) {
            CPoiObject* object = index.GetObject(i)->AsPoiObject();
            // Nulls are stored too, so that objects[i] stays the cast of entry i.
            casts.objects.push_back(object);
            if (object && object->IsMobileKind()) casts.mobiles.push_back(i);
        }
        casts.serial = index.GetSerial();
    }
    return casts;
}

}  // namespace

const std::vector<CPoiObject*>& GetIndexedObjects(const CPoiNearbyIndex& index) { return CastsOf(index).objects; }

const std::vector<int>& GetIndexedMobiles(const CPoiNearbyIndex& index) { return CastsOf(index).mobiles; }

namespace {

// Owner < 0: every owner.
void CollectNear(const CWorldDesc& world, float x, float y, float r, int skipOwner, SNearObjects& out) {
    out.objects.clear();
    out.entries.clear();
    out.serial = 0;
    thread_local std::vector<int> entries;
    const CPoiNearbyIndex* index = world.GetNearbyIndex();
    const bool answered = index && (skipOwner < 0 ? index->Collect(x, y, r, entries)
                                                  : index->CollectOthers(x, y, r, skipOwner, entries));
    if (answered) {
        const std::vector<CPoiObject*>& objects = GetIndexedObjects(*index);
        for (int entry : entries) {
            // Dropping a null from both lists keeps them parallel: entries 2, 5, 7 with a null at
            // 5 leave 2, 7.
            if (CPoiObject* object = objects[static_cast<size_t>(entry)]) {
                out.objects.push_back(object);
                out.entries.push_back(entry);
            }
        }
        out.serial = index->GetSerial();
        return;
    }
    for (IWorldPoi* poi : world.GetAllObjects()) {
        CPoiObject* object = poi->AsPoiObject();
        if (!object || (skipOwner >= 0 && object->GetOwner() == skipOwner)) continue;
        float ox = 0.0f;
        float oy = 0.0f;
        object->GetPosition(ox, oy);
        if (world.GetDistance(x, y, ox, oy) <= r) out.objects.push_back(object);
    }
}

}  // namespace

void CollectObjectsNear(const CWorldDesc& world, float x, float y, float r, SNearObjects& out) {
    CollectNear(world, x, y, r, -1, out);
}

void CollectOthersNear(const CWorldDesc& world, float x, float y, float r, int owner, SNearObjects& out) {
    CollectNear(world, x, y, r, owner < 0 ? -1 : owner, out);
}

namespace {

struct SNearPool {
    // Held by pointer, since a nested scan may grow the vector while an outer scratch still uses
    // its list.
    std::vector<std::unique_ptr<SNearObjects>> lists;
    size_t inUse = 0;
};

thread_local SNearPool g_NearPool;

}  // namespace

CNearObjectsScratch::CNearObjectsScratch() {
    SNearPool& pool = g_NearPool;
    // With one list in use out of one, a nested scratch adds a second and takes lists[1].
    if (pool.inUse == pool.lists.size()) pool.lists.push_back(std::make_unique<SNearObjects>());
    m_pNear = pool.lists[pool.inUse++].get();
}

// Frees the topmost slot, so scratches must end in reverse order of creation, on their own thread.
CNearObjectsScratch::~CNearObjectsScratch() { --g_NearPool.inUse; }

bool IsNearObjectSeenBy(const CWorldDesc& world, const SNearObjects& near, size_t i, int player) {
    const CPoiNearbyIndex* index = world.GetNearbyIndex();
    // Entry numbers hold only for the index that gave them; under another serial the object itself
    // is asked.
    if (index && !near.entries.empty() && index->GetSerial() == near.serial)
        return index->IsSeenBy(near.entries[i], player);
    return near.objects[i]->IsSeenBy(player);
}
