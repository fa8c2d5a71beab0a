/*
 * Both getters find or add the entry for a point and type under the slot mutex, then fill it
 * outside that lock through the entry's once flag. The extended map is grown from the plain one,
 * so the plain one has to be complete first. The returned pointers reach into the entries and stop
 * being valid at ClearCachedMaps.
 */
#include "ai/AICachedMap.h"

#include "ai/AIRegions.h"

std::atomic<long long>& CAICachedMaps::Hits() {
    static std::atomic<long long> hits{0};
    return hits;
}

CAICachedMap* CAICachedMaps::Find(int i, const CUnitTemplate* type) {
    std::lock_guard<std::mutex> lock(m_SlotsMutex);
    // Sized on first use, because the region manager can also be set after construction.
    if (m_Slots.empty() && m_pRegions) m_Slots.resize(static_cast<size_t>(m_pRegions->GetPointCount()));
    if (i < 0 || static_cast<size_t>(i) >= m_Slots.size()) return nullptr;
    auto& slot = m_Slots[i];
    if (!slot) {
        slot = std::make_unique<CAICachedMapSlot>();
        slot->m_nPointIndex = i;
    }
    for (auto& map : slot->m_Maps)
        if (map->m_pUnitType == type) return map.get();
    auto map = std::make_unique<CAICachedMap>();
    map->m_nPointIndex = i;
    map->m_pUnitType = type;
    slot->m_Maps.push_back(std::move(map));
    return slot->m_Maps.back().get();
}

void CAICachedMaps::Compute(CAICachedMap& map) {
    bool searched = false;
    // Threads asking for the same map wait here until its search is done; for them searched stays
    // false, so the answer counts as a hit.
    std::call_once(map.m_MapDone, [&] {
        searched = true;
        Search(map);
    });
    if (!searched) ++Hits();
}

void CAICachedMaps::Search(CAICachedMap& map) {
    CRegionPathwaySearch& search = m_pRegions->GetSearch();
    search.Reset();
    search.SetPerspective(0);
    // A null type is a key of its own; its map is searched without type speeds.
    if (map.m_pUnitType) search.SetSpeedsFromUnitType(*map.m_pUnitType);
    search.SetDistanceFactors(1.0f, 1.0f);
    search.ApplyNoThreatPreset(0);
    search.AddStartPoint(map.m_nPointIndex);
    search.Search();
    search.Export(1, map.m_Map);
}

const CRegionPathwaySet* CAICachedMaps::GetCachedMap(int i, const CUnitTemplate* type) {
    CAICachedMap* map = m_pRegions ? Find(i, type) : nullptr;
    if (!map) return nullptr;
    Compute(*map);
    return &map->m_Map;
}

const CRegionPathwaySet* CAICachedMaps::GetCachedMapExtended(int i, const CUnitTemplate* type) {
    if (!GetCachedMap(i, type)) return nullptr;
    CAICachedMap* map = Find(i, type);
    // GetCachedMap has already filled m_Map, and Find returns that same entry.
    std::call_once(map->m_ExtendedDone,
                   [map] { CRegionPathwaySet::ExtendByOneRing(map->m_Map, map->m_ExtendedMap, 1.0f); });
    return &map->m_ExtendedMap;
}

void CAICachedMaps::ClearCachedMaps() {
    std::lock_guard<std::mutex> lock(m_SlotsMutex);
    for (auto& slot : m_Slots) slot.reset();
}
