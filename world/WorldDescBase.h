// CWorldDescBase: the root of every world of a game. It owns what each world
// needs whatever it knows of the objects: the world mutex, the map geometry of
// the settings, the path grid, the road chunks, the geography (connected
// regions called geos) and the region map, and answers the terrain queries of
// a map position. The terrain maps themselves belong to the derived worlds.
//
// A world builds its own grids (CreateGrids) or shares those of the main
// world (ShareMainWorldGrids); a sharing world never changes them, and its
// searches on the shared grid run under the main world's mutex.
#pragma once

#include <memory>
#include <vector>

#include "core/IntList.h"
#include "core/ResourcePtr.h"
#include "platform/Mutex.h"
#include "world/Location.h"

class CBitGrid;
class CByteMap;
class CByteStream;
class CGeo;
class CGeoLand;
class CGeoWater;
class CMapNodeGrid;
class CMovementRates;
class CRoadChunk;
class CSemiGeoMap;
class CWorldBuildDesc;

class CWorldDescBase : public CResourcePtrEventHandler {
public:
    // The settings record is not owned and must outlive the world.
    CWorldDescBase(const CWorldBuildDesc* settings, bool computerPlayer);
    ~CWorldDescBase() override;
    CWorldDescBase(const CWorldDescBase&) = delete;
    CWorldDescBase& operator=(const CWorldDescBase&) = delete;

    // Saving: tag "Xg", int32 1, the road chunks, int32 10101. The reader
    // fails on bad chunk data (the stream is then marked overrun).
    virtual void Serialize(CByteStream& stream) const;
    virtual bool Deserialize(CByteStream& stream);
    void SerializeRoadChunks(CByteStream& stream) const;
    bool DeserializeRoadChunks(CByteStream& stream);

    // What the derived worlds answer
    virtual CByteMap* GetTerrainMap() const = 0;
    virtual CByteMap* GetTerrainCodeMap() const = 0;
    virtual CByteMap* GetLandTypeMap() const = 0;
    virtual const CBitGrid* GetImpassableMask() const { return nullptr; }
    // The owner of the object of the id; false when there is no such object.
    virtual bool GetObjectOwner(int id, int& owner) { (void)id; (void)owner; return false; }
    // The owner of a city as the viewing player knows it (a proxy answers from
    // its player's observer record); false when it is no city or unknown.
    virtual bool GetCityOwnerForGrid(int cityId, int viewer, int& owner);
    // Relation of a towards b (2 neutral where the world keeps none).
    virtual int GetRelation(int a, int b) const { (void)a; (void)b; return 2; }
    virtual bool IsServerWorld() const { return false; }
    virtual int GetOwnPlayer() const { return 0; }
    virtual void SetViewPlayer(int player) { (void)player; }
    virtual int GetViewPlayer() const { return 0; }
    virtual bool TestPlayerBit(int bit, int player) const { (void)bit; (void)player; return false; }
    // Node codes and classes from the terrain-code map and the impassable mask.
    virtual void RefreshNodeClasses();
    virtual void DeleteAllRoadChunks();

    // Settings, mutex and flags
    const CWorldBuildDesc* GetSettings() const { return m_pSettings; }
    qel::RecursiveMutex& GetMutex() const { return m_Mutex; }
    bool IsComputerPlayerWorld() const { return m_bComputerPlayer; }
    bool SharesMainGrids() const { return m_bSharesMainGrids; }

    // Geometry and distances (wrap-aware)
    float GetCellDistance(int cx1, int cy1, int cx2, int cy2) const;
    float GetDistance(float x1, float y1, float x2, float y2) const;
    void GetDelta(float x1, float y1, float x2, float y2, float& dx, float& dy) const;
    float GetDeltaLength(float x1, float y1, float x2, float y2) const;
    bool IsWithinFourCells(float x1, float y1, float x2, float y2) const;
    // The same of the cells the points stand in (UnitsToCell).
    bool AreCellsWithinFour(int cx1, int cy1, int cx2, int cy2) const;
    // The cell of a coordinate in world units, truncated as the rules take it.
    static int UnitsToCell(float units);
    bool IsWithinThreeCells(float x1, float y1, float x2, float y2) const;
    // Brings a cell into the map on a wrapping axis; false when it lies off a
    // non-wrapping edge.
    bool WrapCell(int& x, int& y) const;
    int GetCellsX() const;
    int GetCellsY() const;
    // Terrain of a cell (wrapped); 0 off the map.
    int GetTerrainAtCell(int x, int y) const;
    bool IsLandCell(int x, int y) const { return GetTerrainAtCell(x, y) > 7; }

    // Terrain tests around a cell (window cx +- rx, cy +- ry)
    bool IsLandNear(int cx, int cy, int rx, int ry) const;
    bool IsWaterNear(int cx, int cy, int rx, int ry) const;
    // The one cell under a world point; off a non-wrapping edge neither.
    bool IsWaterAtPoint(float x, float y) const;
    bool IsLandAtPoint(float x, float y) const;
    void CollectWaterGeoIdsNear(int cx, int cy, int rx, int ry, CIntList& ids) const;

    // Nearest-cell searches (world units in and out)
    bool FindNearestCellOfKind(float x, float y, int n, int kind, CLocation& out) const;
    CLocation NearestLandCell(float x, float y) const;
    CLocation NearestWaterCell(float x, float y) const;
    CLocation NearestCellOfKind(float x, float y, int kind) const;
    int FindNearestLandGeoId(int cx, int cy, int rx, int ry) const;
    int FindNearestWaterGeoId(int cx, int cy, int rx, int ry) const;
    // The nearest land (water) geography id around the cell holding the world
    // point, searched with the default window; 0 when none.
    int GetLandGeoIdAtPoint(float x, float y) const { return FindNearestLandGeoId(UnitsToCell(x), UnitsToCell(y), 0, 0); }
    int GetWaterGeoIdAtPoint(float x, float y) const { return FindNearestWaterGeoId(UnitsToCell(x), UnitsToCell(y), 0, 0); }
    int FindLandGeoIdAt(float x, float y) const;
    int FindWaterGeoIdAt(float x, float y) const;
    // The largest land geo of more than 6 cells near the point, and its cell
    // nearest to the point's cell.
    bool FindNearestMajorLand(float x, float y, CLocation& out, int& geoId) const;

    // Geo regions
    void BuildGeoMap();
    void RebuildGeography();
    void AddGeo(std::unique_ptr<CGeo> geo);
    // Null for ids outside the table.
    CGeo* GetGeo(int id) const;
    CGeoLand* GetGeoLand(int id) const;
    CGeoWater* GetGeoWater(int id) const;
    CGeo* GetGeoAt(float x, float y, int& geoId) const;
    CGeo* GetGeoAtCell(int cx, int cy) const;
    // Geo id of the path-grid node under a world point; 0 when there is none.
    int GetGeoIdAt(float x, float y) const;
    bool IsGeoReachable(int a, int b, bool overLand) const;
    void AddLandNeighbours(CIntList& ids) const;
    const std::vector<std::unique_ptr<CGeo>>& GetGeoList() const;
    const std::vector<CGeo*>& GetGeoTable() const;
    void DeleteAllGeos();

    // Road chunks
    // Files the chunk under its id and gives it a road node. Refused (false,
    // chunk dropped) on a sharing world or for an id outside 1..kMaxId.
    bool StoreRoadChunk(std::unique_ptr<CRoadChunk> chunk);
    // A new chunk at the point; its id, or 0 on a sharing world.
    int AddRoadChunk(float x, float y);
    CRoadChunk* GetRoadChunk(int id) const;
    void DeleteRoadChunk(CRoadChunk* chunk);
    CRoadChunk* FindRoadChunkAt(float x, float y) const;
    int GetNextRoadChunkId() const { return m_iNextRoadChunkId; }
    int GetRoadChunkCount() const;

    // Grids and sharing
    void CreateGrids();
    void ShareMainWorldGrids(CWorldDescBase* mainWorld);
    CMapNodeGrid* GetMapNodeGrid() const { return m_pGrid; }
    CSemiGeoMap* GetSemiGeoMap() const { return m_pSemiGeoMap; }
    void SetNodeTerrainAt(int cx, int cy);
    // The grid's search for this world (under the main world's mutex when shared).
    void FindPath(int player, const CMovementRates& rates, float maxCost, float x0, float y0, float x1, float y1,
                  float range, bool restricted, std::vector<CLocation>& out);

protected:
    // Rebuilds an own grid whose size differs from the settings (its road nodes with it).
    void EnsureGridSize();
    // The world that owns the shared grids and geos (this one when it does not share).
    const CWorldDescBase* GetGridOwner() const;

    const CWorldBuildDesc* m_pSettings;

private:
    // Geo id of the land (or water) cell of the window nearest by |dx| + |dy|
    // below best (the first wins a tie); best takes its distance.
    int NearestGeoIdOfKind(int cx, int cy, int rx, int ry, bool land, int& best) const;
    void FloodFillGeo(CGeo& geo, int x, int y, std::vector<int>& cellGeo);

    mutable qel::RecursiveMutex m_Mutex;               // the world mutex
    bool m_bComputerPlayer;                            // skips the rebuild after loading
    bool m_bSharesMainGrids = false;
    CWorldDescBase* m_pMainWorld = nullptr;            // whose grids are shared
    CMapNodeGrid* m_pGrid = nullptr;                   // own or shared
    std::unique_ptr<CMapNodeGrid> m_pOwnGrid;
    CSemiGeoMap* m_pSemiGeoMap = nullptr;              // own or shared
    std::unique_ptr<CSemiGeoMap> m_pOwnSemiGeoMap;
    int m_iNextRoadChunkId = 1;
    std::vector<std::unique_ptr<CRoadChunk>> m_RoadChunks;  // by id (grows by 100)
    std::vector<std::unique_ptr<CGeo>> m_Geos;         // every geo, owned
    std::vector<CGeo*> m_GeoTable;                     // by id; 0 stays null
};

// Counts geography rebuilds in the process (users of geo ids can tell they changed).
int GetGeographyGeneration();
