/*
 * Turns the reach of a player's transports into plain tables indexed by pathway point, one table
 * per source. GetBuildableOrFieldedUnitTypes names the candidate types; for one type,
 * GetUnitTables copies the maps of units that exist and GetCityTables the reach of cities that
 * could build it. Both go through ToTable, and both give an empty list without a brain or a type.
 */
#include "ai/AITransportSources.h"

#include <algorithm>

#include "ai/AIBrain.h"
#include "ai/AIObjects.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/RegionPathwaySearch.h"
#include "objects/City.h"
#include "rules/UnitTemplate.h"

std::vector<const CUnitTemplate*> CAITransportSources::GetBuildableOrFieldedUnitTypes() const {
    CAIThoughtDatabase* thoughts = m_pBrain ? m_pBrain->GetThoughtDatabase() : nullptr;
    if (!thoughts) return {};
    return thoughts->m_BuildableOrFieldedUnitTypes.GetTypes();
}

CAIPathwayTable CAITransportSources::ToTable(const CRegionPathwaySet& set) {
    // The table is as long as the set and an absent item leaves its entry not present, so index i
    // means the same point in both. The clamp keeps a negative count from turning into a huge
    // size.
    CAIPathwayTable table(static_cast<size_t>(std::max(set.GetItemCount(), 0)));
    for (int i = 0; i < set.GetItemCount(); ++i) {
        const CRegionPathwayItem* item = set.GetItem(i);
        if (!item) continue;
        CAIPathwayEntry& entry = table[i];
        entry.m_bPresent = true;
        entry.m_fMeasures[CAIPathwayEntry::kDistance] = item->m_fDistance;
        entry.m_fMeasures[CAIPathwayEntry::kTime] = item->m_fTime;
        entry.m_fMeasures[CAIPathwayEntry::kCost] = item->m_fCost;
        entry.m_fMeasures[CAIPathwayEntry::kTerm3] = item->m_fTerm3;
        entry.m_fMeasures[CAIPathwayEntry::kTerm4] = item->m_fTerm4;
        entry.m_fMeasures[CAIPathwayEntry::kTerm5] = item->m_fTerm5;
        entry.m_iTransitions = item->m_iTransitions;
    }
    return table;
}

std::vector<CAIPathwayTable> CAITransportSources::GetUnitTables(const CUnitTemplate* type) const {
    std::vector<CAIPathwayTable> out;
    if (!m_pBrain || !type) return out;
    for (CAIUnit* unit : m_pBrain->GetAIUnits()) {
        // Hypothetical units stand for what a city might build, which GetCityTables covers, so
        // they are left out here.
        if (unit->m_bHypothetical || unit->GetUnitType() != type || !unit->IsMine()) continue;
        out.push_back(ToTable(unit->GetOwnReachMap()));
    }
    return out;
}

std::vector<IAITransportSources::CityTable> CAITransportSources::GetCityTables(const CUnitTemplate* type) const {
    std::vector<CityTable> out;
    if (!m_pBrain || !type) return out;
    // Only what the nation can build now; a type it merely fields comes from its units.
    const std::vector<const CUnitTemplate*>& buildable = GetAIObjectWorld(m_pBrain).m_BuildableTypes;
    if (std::find(buildable.begin(), buildable.end(), type) == buildable.end()) return out;
    for (CAIPoiObject* object : m_pBrain->GetAIPoiObjects()) {
        auto* city = dynamic_cast<CAICity*>(object);
        if (!city || !city->m_pCity || !city->IsMine()) continue;
        // Ships are launched from a coast; aircraft rise from any city.
        if (type->IsWaterUnit() && !city->m_pCity->IsCityCoastal()) continue;
        CityTable table;
        table.m_Table = ToTable(type->IsWaterUnit() ? city->GetSeaReachByMultiRegion() : city->GetFreeReach());
        // Kept beside the table because a transport from a city has yet to be built, unlike one
        // from GetUnitTables.
        table.m_fBuildTime = city->GetBuildTime(type);
        out.push_back(std::move(table));
    }
    return out;
}
