// CAICommonData: what all computer players of a game share, rebuilt at most
// once per turn by the first computer player that plans: the AI regions and
// multi-regions (made once per game), the objects filed under them, every
// player's nationwide pathways, the national summaries, world totals and the
// owner of every region. CAIGeography gives one brain its view of it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "ai/AIBrainMembers.h"
#include "ai/AICachedMap.h"
#include "ai/AICommonDataInterface.h"
#include "ai/AIEvaluation.h"
#include "ai/AIRegions.h"
#include "ai/MultiRegion.h"
#include "ai/NationwidePathways.h"

class CWorldDesc;

class CAICommonData : public IAICommonData {
public:
    // The server world; it outlives the data.
    explicit CAICommonData(CWorldDesc* world);
    ~CAICommonData() override;
    CAICommonData(const CAICommonData&) = delete;
    CAICommonData& operator=(const CAICommonData&) = delete;
    // The last one made that still lives.
    static CAICommonData* GetGlobal();

    // The server world's handle: stale after a turn, a new game or a takeover.
    void Invalidate();
    bool IsRebuildNeeded() const { return m_bRebuildNeeded; }
    bool IsValid() const { return m_bValid; }
    // When stale: a second's pause (through the pause function), then RebuildData.
    void RebuildDataIfNeeded(const std::function<void(int)>& pause);
    void RebuildData();

    // IAICommonData
    const CAINationalSummary* GetNationalSummary(int player) const override;
    float GetWorldProductionValue() const override { return m_fWorldAssetValue; }
    float GetUnownedProductionValue() const override { return m_fUnownedAssetValue; }
    bool IsReady() const override { return m_bValid && !m_bRebuilding; }

    CAIRegionManager& GetAIRegionManager() { return m_AIRegions; }
    CMultiRegionManager& GetMultiRegionManager() { return m_MultiRegions; }
    // Null for a player without pathways.
    const CMultiRegionNationwidePathways* GetNationalData(int player) const;
    std::vector<const CMultiRegionNationwidePathways*> GetAllNationalData() const;
    int CountObjectsOf(int player) const;
    int CountCitiesOf(int player) const;
    CWorldDesc* GetWorld() const { return m_pWorld; }
    int GetPlayerCount() const;
    const std::vector<CAIRegionObject>& GetFiledObjects() const { return m_Objects; }
    // The reach maps every brain asks for: searched from player 0's view over
    // this data alone, so one map serves every player until the next rebuild.
    CAICachedMaps& GetCachedMaps() { return m_CachedMaps; }

    float m_fWorldCityProduction = 0.0f;
    float m_fWorldAssetValue = 0.0f;
    float m_fUnownedAssetValue = 0.0f;
    float m_fWorldResourceProduction = 0.0f;

    // Seconds of the last rebuild's steps, in the order of the log lines.
    enum { kGenerateAIRegions, kGenerateMultiRegions, kCapabilities, kSummaries, kFiling, kPathways, kOwnership,
           kTotal, kWatches };
    double m_dSeconds[kWatches] = {};
    int m_iRebuilds = 0;
    int m_iGenerations = 0;  // region generations (once per game)

    // The ownership steps, also used on their own.
    void CalculateAIRegionOwnership();
    // A region's ownership influence of a player reaching it at that search cost.
    static float InfluenceOfCost(float cost, int player);
    static void ChooseRegionOwner(CGenericRegion& region);
    static void CalculateMultiRegionOwnership(CMultiRegionManager& manager);

private:
    bool HasComputerPlayerInGame() const;
    void CalculateUnitCombatCapabilities(int turn);
    void CalculateNationalSummaries();
    void AddObjectIdsToAIRegionsAndMultiRegions();
    void CalculateNationwidePathways();

    CWorldDesc* m_pWorld;
    std::atomic<bool> m_bRebuildNeeded{true};
    std::atomic<bool> m_bValid{false};
    std::atomic<bool> m_bRebuilding{false};
    CMultiRegionManager m_MultiRegions;
    CAIRegionManager m_AIRegions;
    std::vector<std::unique_ptr<CAINationalSummary>> m_Summaries;        // by player, 0 null
    std::vector<std::unique_ptr<CMultiRegionNationwidePathways>> m_Pathways;  // by player, 0 null
    int m_iLastCapabilityTurn = -1;
    std::vector<CAIRegionObject> m_Objects;  // the turn's filed objects
    CAICachedMaps m_CachedMaps{&m_AIRegions};  // emptied by every rebuild
};

// One computer player's brain member over the shared data: its geos, its
// multi-regions and their reach, and the shared data's cached reach maps.
class CAIGeography : public IAIGeography {
public:
    CAIGeography(CAICommonData& data, int player);
    std::vector<const CGeo*> GetGeos() const override;
    int GetMultiRegionCount() const override;
    int GetMultiRegionGeoId(int index) const override;
    void AddMultiRegionToGeo(CAIGeo& geo, int index) override;
    bool GetReach(int player, int index, CAIReach& out) const override;
    // The maps stay with the shared data, which empties them as it is rebuilt.
    void ClearCachedMaps() override {}
    CAICachedMaps& GetCachedMaps() { return m_Data.GetCachedMaps(); }

private:
    CAICommonData& m_Data;
    int m_iPlayer;
};
