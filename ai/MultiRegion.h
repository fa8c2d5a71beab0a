// Multi-regions: groups of neighbouring AI regions of one area and one
// terrain class within 125 units of their seed, the unit of the computer
// players' strategic geography. Each city region is one of its own; the rest
// grow from a coarse lattice and then from every region left over.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "ai/GenericRegion.h"
#include "ai/RegionPathwaySearch.h"

class CAIRegion;
class CAIRegionManager;
class CMovementRates;
class CMultiRegionManager;

class CMultiRegion : public CGenericRegion {
public:
    static constexpr int kOwnershipSlots = 11;
    CMultiRegion(CMultiRegionManager* manager, CAIRegion* seed, int index);

    // With a search of its own for the distances from the seed, searched once.
    void Grow(CRegionPathwaySearch* fromSeed = nullptr);
    void ComputeCentre();
    void RemoveMember(const CAIRegion* region);
    float GetFriendlyShare(int player) const;
    float GetHostileShare(int player) const;
    // The way from here at plain speeds, for nobody's side, to the
    // multi-region at the point: its distance and transitions, as the
    // search's item there holds them; false where no way goes. Searched once
    // for every multi-region and kept for the game, those two figures alone
    // (every multi-region keeps one: a whole pathway set each was tens of MB
    // on the largest maps).
    bool GetNeutralPathways(float x, float y, float& distance, int& transitions);
    // At one player's average land and sea-transport speeds; kept per player
    // until the turn's caches are emptied.
    const CRegionPathwaySet& GetPathwaysForBrain(int player, const CMovementRates& land, const CMovementRates& sea);
    void ClearTurnCaches() { m_BrainPathways.clear(); }
    CAIRegion* GetCentreRegion() const { return m_pCentreRegion; }
    float GetOwnershipValue(int player) const {
        return player >= 0 && player < kOwnershipSlots ? m_fOwnership[player] : 0.0f;
    }

    CMultiRegionManager* m_pManager = nullptr;
    CAIRegion* m_pCentreRegion = nullptr;
    std::vector<CAIRegion*> m_Members;
    float m_fOwnership[kOwnershipSlots] = {};
    std::map<int, CRegionPathwaySet> m_BrainPathways;

private:
    struct SNeutralWay {
        float m_fDistance = 0.0f;
        int m_iTransitions = -1;  // -1: not reached
    };
    std::vector<SNeutralWay> m_NeutralWays;  // by multi-region index, once searched
    bool m_bNeutralWaysSearched = false;

    // Guards the two kept pathways, which plans on several threads fill on
    // first use; one per multi-region, so plans wanting different ones do not wait.
    std::mutex m_CacheMutex;
};

class CMultiRegionManager : public CGenericRegionManager {
public:
    CMultiRegionManager();
    ~CMultiRegionManager() override;

    void GenerateMultiRegions(CAIRegionManager& regions);
    CGenericRegion* GetRegion(int index) const override { return GetMultiRegion(index); }
    CGenericRegion* GetRegionAt(float x, float y) const override { return GetMultiRegionAt(x, y); }
    CMultiRegion* GetMultiRegion(int index) const {
        return index >= 1 && static_cast<size_t>(index) < m_Table.size() ? m_Table[index] : nullptr;
    }
    CMultiRegion* GetMultiRegionAt(float x, float y) const;
    int GetCount() const { return m_iCount; }
    CAIRegionManager* GetAIRegionManager() const { return m_pAIRegions; }
    // The calling thread's own search when it has one (CThreadOwnSearches), else the manager's.
    CRegionPathwaySearch& GetSearch() {
        CRegionPathwaySearch* own = CThreadOwnSearches::Find(this);
        return own ? *own : m_Search;
    }
    void ClearTurnCaches();

private:
    CMultiRegion* Create(CAIRegion* seed);

    CAIRegionManager* m_pAIRegions = nullptr;
    CRegionPathwaySearch m_Search;
    std::vector<CMultiRegion*> m_Table;  // owned; index 0 empty
    int m_iCount = 0;
};
