// A brain's cached reach maps: per start point of the AI regions and unit
// type, how far a unit of that type gets, searched on first use and kept
// for the planning pass. Plans on several threads share the maps: each is
// searched once, by whichever asks first, and is the same whoever that is.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "ai/RegionPathwaySearch.h"

class CAIRegionManager;
class CUnitTemplate;

class CAICachedMap {
public:
    int m_nPointIndex = 0;
    const CUnitTemplate* m_pUnitType = nullptr;
    CRegionPathwaySet m_Map;
    CRegionPathwaySet m_ExtendedMap;
    std::once_flag m_MapDone, m_ExtendedDone;
};

struct CAICachedMapSlot {
    int m_nPointIndex = 0;
    std::vector<std::unique_ptr<CAICachedMap>> m_Maps;  // in the order first asked
};

class CAICachedMaps {
public:
    explicit CAICachedMaps(CAIRegionManager* regions = nullptr) : m_pRegions(regions) {}
    void SetRegionManager(CAIRegionManager* regions) { m_pRegions = regions; }

    // Null for a point index outside the AI region manager's points.
    const CRegionPathwaySet* GetCachedMap(int pointIndex, const CUnitTemplate* type);
    const CRegionPathwaySet* GetCachedMapExtended(int pointIndex, const CUnitTemplate* type);
    // Frees every slot; the table keeps its size.
    void ClearCachedMaps();
    int GetCount() const { return static_cast<int>(m_Slots.size()); }

    // Answers served without a search, for the benchmark.
    static std::atomic<long long>& Hits();

private:
    CAICachedMap* Find(int pointIndex, const CUnitTemplate* type);
    // The map's search, once.
    void Compute(CAICachedMap& map);
    void Search(CAICachedMap& map);

    CAIRegionManager* m_pRegions = nullptr;
    std::mutex m_SlotsMutex;  // finding or adding a map; its search runs outside
    std::vector<std::unique_ptr<CAICachedMapSlot>> m_Slots;  // by point index
};
