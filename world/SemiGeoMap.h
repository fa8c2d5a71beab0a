// CSemiGeoMap: the region map, a second partition of the cells into connected
// regions of one movement class (land, city, water, no terrain) with their
// adjacency. It answers whether a mover of a player can get from one region
// to another, cities passing only for the player's friends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/IntList.h"

class CWorldDescBase;

// A grid of int32 cells, stored row by row.
class CIntGrid2D {
public:
    // Frees the old cells and allocates columns x rows unset cells; false
    // (sizes 0) when that fails or the count reaches 2^30.
    bool SetSize(int columns, int rows);
    void Fill(int32_t value);
    int GetColumns() const { return m_iColumns; }
    int GetRows() const { return m_iRows; }
    int32_t Get(int x, int y) const { return m_Cells[static_cast<size_t>(y) * m_iColumns + x]; }
    void Set(int x, int y, int32_t value) { m_Cells[static_cast<size_t>(y) * m_iColumns + x] = value; }

private:
    std::vector<int32_t> m_Cells;
    int m_iColumns = 0;
    int m_iRows = 0;
};

// Region classes.
enum ESemiGeoClass : int32_t {
    enumSemiGeoLand = 1,
    enumSemiGeoCity = 2,
    enumSemiGeoWater = 3,
    enumSemiGeoNoTerrain = 4,
    // Cells of codes that name no movement class (the impassable code among
    // them): nothing passes them.
    enumSemiGeoBlocked = 5,
};

class CSemiGeoMap;

class CSemiGeo {
public:
    CSemiGeoMap* m_pMap = nullptr;  // owning map
    int32_t m_iId = 0;
    int32_t m_iClass = 0;
    int32_t m_iValue = 0;           // a city region's city id, else 0
    CIntList m_Neighbours;          // region ids, ascending
};

class CSemiGeoMap {
public:
    CSemiGeoMap();
    ~CSemiGeoMap();
    CSemiGeoMap(const CSemiGeoMap&) = delete;
    CSemiGeoMap& operator=(const CSemiGeoMap&) = delete;

    // Forgets the world, the cells and the regions.
    void Clear();
    // Rebuilds the regions from the world's terrain-code map.
    void Build(CWorldDescBase* world);

    // Lookups (each coordinate wrapped once: -1 is the last column)
    CSemiGeo* GetRegionAtCell(int x, int y) const;
    CSemiGeo* GetRegionAt(float x, float y) const;
    int GetRegionIdAt(float x, float y) const;
    CSemiGeo* GetRegion(int id) const;
    // Stores a region under its id, growing the table.
    void SetRegion(int id, std::unique_ptr<CSemiGeo> region);
    int GetRegionCount() const { return m_iNextRegionId - 1; }

    // Whether a mover (land or sea) of the player gets from one region to the
    // other; city regions pass only for allies and teammates of their owner.
    bool CanReach(int fromId, int toId, int player, bool landMover) const;

    // The class of a terrain code.
    static int ClassOfTerrainCode(int code);

private:
    void Fill(int x, int y, CSemiGeo& region);
    bool WrapCell(int& x, int& y) const;

    CWorldDescBase* m_pWorld = nullptr;
    int m_iNextRegionId = 1;
    CIntGrid2D m_Cells;                               // region id per cell, 0 = not yet
    std::vector<std::unique_ptr<CSemiGeo>> m_Regions; // by id (grows by 1000)
    bool m_bWrapX = false;
    bool m_bWrapY = false;
};
