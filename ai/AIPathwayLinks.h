// What the unit pathway finders read of the AI objects, the brain and its
// thought database, kept in one place.
#pragma once

#include <vector>

class CAIBrain;
class CAIObject;
class CAIRegionManager;
class CAIUnit;
class CAIUnitPathwayFinder;
class CPoiObject;
class CRegionPathwaySet;
class CUnitTemplate;

namespace aipath {

CAIBrain* BrainOf(const CAIUnit& unit);
int OwnerOf(const CAIUnit& unit);
const CUnitTemplate* UnitTypeOf(const CAIUnit& unit);
CAIObject* AsObject(CAIUnit* unit);
CAIUnitPathwayFinder* FinderOf(const CAIUnit& unit);
// The AI unit up the world unit's chain of containers, or null.
CAIUnit* ContainingTransport(const CAIUnit& unit);
float DistanceSinceLanding(const CAIUnit& unit);
// The unit's cached reach map from its region, plain or one ring wider.
const CRegionPathwaySet& CachedReachMap(CAIUnit& unit);
const CRegionPathwaySet& CachedReachMapExtended(CAIUnit& unit);
// Empties the plain cached reach map so that the next look computes it again.
void RefreshCachedReachMap(CAIUnit& unit);

// The AI position of an object; that of its world object (the AI position without one).
void GetAIPosition(const CAIObject& object, float& x, float& y);
void GetWorldPosition(const CAIObject& object, float& x, float& y);
CAIObject* FindAIObject(CAIBrain* brain, int objectId);

CAIRegionManager* RegionsOf(CAIBrain* brain);
// Fastest sea transport among the buildable or fielded types that holds the type; 0 when none.
float FastestSeaTransportRate(CAIBrain* brain, const CUnitTemplate* type);
// The bases an air unit of the type may land at (the thought database's answer).
void CollectBases(CAIBrain* brain, int player, const CUnitTemplate* type, std::vector<CPoiObject*>& out);
// Fastest of all the brain's unit types that can carry the type; 0 when none.
float FastestCarrierRate(CAIBrain* brain, const CUnitTemplate* type);

}  // namespace aipath
