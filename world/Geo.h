// CGeo: one connected region of the path grid's cells (land, water, road,
// impassable or unknown), built by the world's geography pass. Land regions
// also know which columns and rows they cover, for the random walks that
// place cities.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/IntList.h"

class CBaseObject;
class CWorldDescBase;

enum EGeoType : int {
    enumGeoUnknown = 0,
    enumGeoLand = 1,
    enumGeoWater = 2,
    enumGeoImpassible = 3,
    enumGeoRoad = 4,
};

class CGeo {
public:
    CGeo(CWorldDescBase* world, int id) : m_iId(id), m_pWorld(world) {}
    virtual ~CGeo() = default;
    CGeo(const CGeo&) = delete;
    CGeo& operator=(const CGeo&) = delete;

    virtual int GetType() const = 0;
    // Counts the contact on both sides by the other's type and, the first
    // time, enters each id in the other's neighbour list.
    void AddNeighbour(CGeo& other);
    // More than 2000 cells.
    bool IsLarge() const { return m_iCellCount > 2000; }

    int m_iSeedX = -1;               // the first cell found
    int m_iSeedY = -1;
    int m_iId = 0;                   // 1 and up
    CIntList m_Neighbours;           // ids of touching regions, ascending
    CWorldDescBase* m_pWorld;        // the world that built it
    int m_iCellCount = 0;
    int m_iUnknownNeighbourCount = 0;  // contacts with regions of unknown type
    int m_iKnownNeighbourCount = 0;    // contacts with regions of a known type
};

class CGeoUnknown : public CGeo {
public:
    using CGeo::CGeo;
    int GetType() const override { return enumGeoUnknown; }
};

class CGeoImpassible : public CGeo {
public:
    using CGeo::CGeo;
    int GetType() const override { return enumGeoImpassible; }
};

class CGeoRoad : public CGeo {
public:
    using CGeo::CGeo;
    int GetType() const override { return enumGeoRoad; }
};

class CGeoLand : public CGeo {
public:
    // Random walks give up after this many steps (or draws) and fail.
    static constexpr int kMaxWalkSteps = 1000000;

    CGeoLand(CWorldDescBase* world, int id, int cellsX, int cellsY);
    int GetType() const override { return enumGeoLand; }

    void MarkCell(int x, int y);
    // A random cell whose nearest land region is this one; false when none
    // was found within the bound.
    bool GetRandomCell(int& x, int& y) const;
    // Random steps over land from (x, y); (x, y) becomes the last land cell
    // before water. False, with (x, y) unchanged, when no coast was met within
    // the bound; a start cell that is not land is kept and true is returned.
    bool WalkToCoast(int& x, int& y) const;
    // The land cell nearest to (x, y), by steps over land, that borders
    // water; false, with (x, y) unchanged, when (x, y) is not land or no
    // water borders the land it reaches.
    bool FindNearestCoast(int& x, int& y) const;
    // City placements of the world builder (CityPlacement.cpp): a new unowned,
    // unattached city named "X1" / "X2", or null when none fits in the bound.
    std::unique_ptr<CBaseObject> CreateCity(bool needBigSea) const;
    std::unique_ptr<CBaseObject> CreateCityAt(int cx, int cy, float minDistance) const;

    int m_iStartPlayer = 0;               // 0 none
    std::vector<uint8_t> m_ColumnMarks;   // 1 for every column the land covers
    std::vector<uint8_t> m_RowMarks;      // 1 for every row
};

class CGeoWater : public CGeo {
public:
    using CGeo::CGeo;
    int GetType() const override { return enumGeoWater; }
    // Random steps over water from (x, y); (x, y) becomes the first land
    // cell. False, with (x, y) unchanged, when no land was met within the bound.
    bool WalkToLand(int& x, int& y) const;
    // A new unowned, unattached city "X3" on the land the walk from the cell
    // meets, or null when none is met.
    std::unique_ptr<CBaseObject> CreateCityNear(int cx, int cy) const;
};
