// AI regions: compact groups of cells of one terrain class grown from seed
// cells, the finest division the computer players plan over, with the AI
// roads where a road leaves one region for another. Generated once per game
// from the server world; afterwards the manager answers the region of any
// position (also for the game objects' path restriction).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/GenericRegion.h"
#include "ai/RegionPathwaySearch.h"
#include "objects/MovePath.h"

class CAIRegionManager;
class CWorldDesc;

class CAIRegion : public CGenericRegion {
public:
    CAIRegion(CAIRegionManager* manager, float x, float y, int index);
    // Sets the centre and the geo id of the node under it.
    void SetCentre(float x, float y);
    void ClearCachedPathways() { m_CachedPathways.Clear(); }

    CRegionPathwaySet m_CachedPathways;
    int m_iCellCount = 0;
    int m_iMultiRegion = 0;
    int m_iMinX = 0, m_iMaxX = 0, m_iMinY = 0, m_iMaxY = 0;  // cells, as claimed
};

class CAIRoad;

struct CAdjacentAIRoadDistance {
    CGenericRegion* m_pRegion = nullptr;  // the link runs through it
    CAIRoad* m_pRoad = nullptr;
    float m_fDistance = 0.0f;             // along the road network
};

class CAIRoad : public CPathfinderPoint {
public:
    CAIRoad(CAIRegionManager* manager, int index, int regionA, int regionB, int chunkId, float x, float y);
    bool IsRoad() const override { return true; }
    int GetRegionA() const { return m_iRegionA; }
    int GetRegionB() const { return m_iRegionB; }
    // The link to that road, or null.
    const CAdjacentAIRoadDistance* FindLink(const CAIRoad* road) const;

    int m_iRegionA = 0;
    int m_iRegionB = 0;
    int m_iChunkId = 0;
    std::vector<CAdjacentAIRoadDistance> m_Links;
};

struct CGeoSwitchItem {
    int m_iLandRegion = 0;
    int m_iWaterRegion = 0;
};

struct CGeoCoastalData {
    int m_iGeoId = 0;
    std::vector<CGeoSwitchItem> m_Items;
};

class CAIRegionManager : public CGenericRegionManager, public IPathRegionMap {
public:
    CAIRegionManager();
    ~CAIRegionManager() override;

    void GenerateAIRegions(CWorldDesc& world);
    // A region of the kind centred there, numbered next (fixtures built in code).
    CAIRegion* AddRegion(int kind, float x, float y);
    bool HasRegions() const { return m_Table.size() > 1; }

    CGenericRegion* GetRegion(int index) const override { return GetAIRegion(index); }
    CGenericRegion* GetRegionAt(float x, float y) const override { return GetAIRegionAt(x, y); }
    CAIRegion* GetAIRegion(int index) const {
        return index >= 1 && static_cast<size_t>(index) < m_Table.size() ? m_Table[index] : nullptr;
    }
    CAIRegion* GetAIRegionAt(float x, float y) const;
    int GetRegionIndexAtCell(int x, int y) const;
    // The region there; for a ground unit on water (with the flag) the AI
    // road of a road node in or around the cell, when there is one.
    CPathfinderPoint* GetPointForGroundUnitAt(bool flag, float x, float y) const;
    // Null for a geo id without land meeting water.
    const CGeoCoastalData* FindCoastalData(int geoId) const;
    CGeoCoastalData& GetCoastalData(int geoId);
    const std::vector<std::unique_ptr<CAIRoad>>& GetRoads() const { return m_Roads; }
    // The calling thread's own search when it has one (CThreadOwnSearches), else the manager's.
    CRegionPathwaySearch& GetSearch() {
        CRegionPathwaySearch* own = CThreadOwnSearches::Find(this);
        return own ? *own : m_Search;
    }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    // Terrain kind of a cell of the generation's world (0 off the map).
    int GetKindAtCell(int x, int y) const;

    // The path restriction's view.
    bool GetRegionCellBounds(int region, int& x0, int& y0, int& x1, int& y1) const override;
    int GetRegionAtCell(int x, int y) const override { return GetRegionIndexAtCell(x, y); }

private:
    struct Seed {
        int m_iIndex, m_iKind, m_iX, m_iY;
    };
    void AddSeed(int index, int x, int y, std::vector<Seed>& seeds);
    void CreateRegion(int index, int x, int y);
    void GrowRegions(std::vector<Seed>& seeds);
    void AdjustCentres();
    void CreateRoads();
    void ComputeRoadDistances(CAIRegion& region, CAIRoad& road);
    void CollectCoastalData();
    int32_t& Cell(int x, int y) { return m_Grid[static_cast<size_t>(y) * m_iWidth + x]; }
    bool WrapCell(int& x, int& y) const;

    std::vector<std::unique_ptr<CGeoCoastalData>> m_Coastal;  // by geo id
    CRegionPathwaySearch m_Search;
    std::vector<CAIRegion*> m_Table;  // owned; index 0 empty
    std::vector<int32_t> m_Grid;
    std::vector<uint8_t> m_GrowKinds;  // cell kinds while regions are grown
    int m_iWidth = 0, m_iHeight = 0;
    bool m_bWrapX = false, m_bWrapY = false;
    std::vector<std::unique_ptr<CAIRoad>> m_Roads;
    // Scratch of the road distances, by road chunk id.
    std::vector<int> m_ChunkStamps;
    std::vector<float> m_ChunkDistances;
    std::vector<int> m_ChunkLastRoad;
    int m_iChunkStamp = 0;
};
