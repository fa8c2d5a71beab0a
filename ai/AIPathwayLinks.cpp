/*
 * Answers the pathway finders' questions by forwarding them to the AI unit, the brain and its
 * thought database, so the header gets by with forward declarations. The functions that take a
 * brain accept null and then answer null or 0, or add nothing.
 */
#include "ai/AIPathwayLinks.h"

#include "ai/AIBrain.h"
#include "ai/AIObjects.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitPathway.h"
#include "objects/PoiObject.h"
#include "rules/UnitTemplate.h"

namespace aipath {

namespace {

const CAIThoughtDatabase* ThoughtsOf(CAIBrain* brain) {
    return brain ? brain->GetThoughtDatabase() : nullptr;
}

}  // namespace

CAIBrain* BrainOf(const CAIUnit& unit) { return unit.m_pBrain; }

int OwnerOf(const CAIUnit& unit) { return unit.GetOwner(); }

const CUnitTemplate* UnitTypeOf(const CAIUnit& unit) { return unit.GetUnitType(); }

// The conversion to the base class needs the full definition of CAIUnit, which callers that see
// only the header lack.
CAIObject* AsObject(CAIUnit* unit) { return unit; }

CAIUnitPathwayFinder* FinderOf(const CAIUnit& unit) { return unit.GetPathwayFinder(); }

// Climbs past containers of other kinds and stops at the first unit. If that one has no AI unit
// the answer is null; containers further up are not tried.
CAIUnit* ContainingTransport(const CAIUnit& unit) {
    const CPoiObject* world = unit.GetWorldObject();
    for (CPoiObject* c = world ? world->GetContainer() : nullptr; c; c = c->GetContainer())
        if (c->GetKind() == enumPoiUnit) {
            CAIObject* found = FindAIObject(unit.m_pBrain, c->GetId());
            return found && found->IsUnit() ? static_cast<CAIUnit*>(found) : nullptr;
        }
    return nullptr;
}

float DistanceSinceLanding(const CAIUnit& unit) { return unit.GetDistanceSinceLanding(); }

const CRegionPathwaySet& CachedReachMap(CAIUnit& unit) { return unit.GetCachedReachMap(); }

const CRegionPathwaySet& CachedReachMapExtended(CAIUnit& unit) { return unit.GetCachedReachMapExtended(); }

void RefreshCachedReachMap(CAIUnit& unit) { unit.RefreshCachedReachMap(); }

void GetAIPosition(const CAIObject& object, float& x, float& y) { object.GetPosition(x, y); }

void GetWorldPosition(const CAIObject& object, float& x, float& y) {
    if (const CPoiObject* world = object.GetWorldObject())
        world->GetPosition(x, y);
    else
        object.GetPosition(x, y);
}

// An id of 0 counts as no object and is not looked up.
CAIObject* FindAIObject(CAIBrain* brain, int objectId) {
    return brain && objectId != 0 ? FindAIPoiObject(brain, objectId) : nullptr;
}

CAIRegionManager* RegionsOf(CAIBrain* brain) { return brain ? GetAIObjectWorld(brain).m_pRegions : nullptr; }

float FastestSeaTransportRate(CAIBrain* brain, const CUnitTemplate* type) {
    const CAIThoughtDatabase* thoughts = ThoughtsOf(brain);
    return thoughts ? CAIThoughtDatabase::GetFastestSeaTransportRate(type, thoughts->m_BuildableOrFieldedUnitTypes)
                    : 0.0f;
}

// Without a brain or thought database, out keeps whatever it held.
void CollectBases(CAIBrain* brain, int player, const CUnitTemplate* type, std::vector<CPoiObject*>& out) {
    if (const CAIThoughtDatabase* thoughts = ThoughtsOf(brain)) thoughts->CollectBasesForType(player, type, out);
}

// Looks through m_AllUnitTypes, a different list from the buildable or fielded types
// FastestSeaTransportRate uses, so the two can differ for one type.
float FastestCarrierRate(CAIBrain* brain, const CUnitTemplate* type) {
    const CAIThoughtDatabase* thoughts = ThoughtsOf(brain);
    return thoughts ? thoughts->m_AllUnitTypes.GetBestRateCarrying(type, false) : 0.0f;
}

}  // namespace aipath
