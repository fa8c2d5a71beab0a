// Nearby-object searches of the simulation steps that only look round: they
// use the world's index of positions while the turn loop has one built, and
// ask every object otherwise, with the same answers in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPoiNearbyIndex;
class CPoiObject;
class CWorldDesc;

// Objects near a point; where the index found them, also their entries there,
// so that what the index noted is asked of it.
struct SNearObjects {
    std::vector<CPoiObject*> objects;
    std::vector<int> entries;  // parallel to objects; empty when every object was asked
    uint64_t serial = 0;       // of the index that answered
};

// The index's objects as owned objects (null where not one), cast once per index.
const std::vector<CPoiObject*>& GetIndexedObjects(const CPoiNearbyIndex& index);
// Entries of the index's mobile objects, ascending.
const std::vector<int>& GetIndexedMobiles(const CPoiNearbyIndex& index);

// Owned objects of the world within r of the point (wrap-aware), in object
// order, into near (emptied first).
void CollectObjectsNear(const CWorldDesc& world, float x, float y, float r, SNearObjects& near);
// The same, less the objects of the given owner.
void CollectOthersNear(const CWorldDesc& world, float x, float y, float r, int owner, SNearObjects& near);

// A list for CollectObjectsNear that keeps its room from one scan of this
// thread to the next (a scan inside a scan gets another).
class CNearObjectsScratch {
public:
    CNearObjectsScratch();
    ~CNearObjectsScratch();
    CNearObjectsScratch(const CNearObjectsScratch&) = delete;
    CNearObjectsScratch& operator=(const CNearObjectsScratch&) = delete;
    SNearObjects& Get() { return *m_pNear; }

private:
    SNearObjects* m_pNear;
};

// Whether the player sees the i-th object found: the index's note while that
// index still stands, else the object's answer. Meanwhile only an event can
// change sight, and only its owner's: ask for another player's objects.
bool IsNearObjectSeenBy(const CWorldDesc& world, const SNearObjects& near, size_t i, int player);
