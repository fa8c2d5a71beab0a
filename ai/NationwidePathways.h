// One player's view of the whole map for a turn: seven pathway searches over
// the multi-regions from his objects, cities and sites (plain, around
// threats, by sea, by risk) and, per multi-region, how far his reach and his
// aircraft get there.
#pragma once

#include <vector>

#include "ai/RegionPathwaySearch.h"

class CAIGeo;
class CMultiRegion;
class CMultiRegionManager;

struct CMultiRegionReach {
    float m_fDistanceWeight = -1.0f;
    float m_fNavalReachWeight = -1.0f;
    float m_fAirCover = 0.0f;
};

class CMultiRegionNationwidePathways {
public:
    static constexpr int kSets = 7;

    CMultiRegionNationwidePathways(int player = 0, CMultiRegionManager* manager = nullptr)
        : m_iPlayer(player), m_pManager(manager) {}

    // With the manager's own search, or with one of the caller's (pathways of
    // several players worked out side by side each take their own).
    void Calculate();
    void Calculate(CRegionPathwaySearch& search);
    void CalculatePathways();
    void CalculatePathways(CRegionPathwaySearch& search);
    void CalculatePathwayPoiObjectsForEachMultiRegion();

    const CRegionPathwaySet& GetSet(int i) const { return m_Sets[i]; }
    // Null for an index without a record.
    const CMultiRegionReach* GetReach(int index) const {
        return index >= 1 && static_cast<size_t>(index) < m_Records.size() ? &m_Records[index] : nullptr;
    }
    int GetRecordCount() const { return static_cast<int>(m_Records.size()); }
    // The distance weight of a way given as the classes of its multi-regions
    // (start first), their distances and the foreign asset value gathered
    // before each position: the medium-change table of the pathways.
    static float WeightOfWay(const std::vector<int>& classes, const std::vector<float>& distances,
                             const std::vector<float>& assetsBefore);

    int m_iPlayer = 0;
    CMultiRegionManager* m_pManager = nullptr;
    CRegionPathwaySet m_Sets[kSets];
    std::vector<CMultiRegionReach> m_Records;

private:
    void CalculateAirCover();
    void CalculateDistanceWeights();
    void CalculateNavalReach();
};

// Adds a multi-region (already listed by the geo) to a computer player's geo record with the nationwide
// pathways of every player (entry 0 unused, null where none).
void AddMultiRegionToGeo(CAIGeo& geo, const CMultiRegion& region,
                         const std::vector<const CMultiRegionNationwidePathways*>& pathways);
