// CMovePath: the path of an order: where it currently starts, where it leads
// and the points between, as the world's path solver made them. The mobile
// consumes it as it moves.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ResourcePtr.h"
#include "world/Location.h"

class CByteStream;
class CMovementRates;
class CPoiObject;
class CWorldDescBase;

// The computer players' region map, when the server has one: a region's
// cell bounds (inclusive) and the region of a cell.
class IPathRegionMap {
public:
    virtual ~IPathRegionMap() = default;
    virtual bool GetRegionCellBounds(int region, int& x0, int& y0, int& x1, int& y1) const = 0;
    virtual int GetRegionAtCell(int x, int y) const = 0;
};

// The installed region map, or null. The caller keeps ownership.
IPathRegionMap* GetPathRegionMap();
void SetPathRegionMap(IPathRegionMap* map);

class CMovePath {
public:
    // Ids and counts read back are checked against the bytes left.
    static constexpr int kVersion = 2;
    // Cells around an enemy: the blocked disc and the near ring (world units).
    static constexpr float kBlockedRadius = 18.0f;
    static constexpr float kNearRadius = 24.0f;

    CMovePath();
    ~CMovePath();
    CMovePath(const CMovePath&) = delete;
    CMovePath& operator=(const CMovePath&) = delete;

    // When the world differs: remembers it; a world with an object table
    // takes the mover handle.
    void AttachToWorld(CWorldDescBase* world);
    CWorldDescBase* GetWorld() const { return m_pWorld; }
    void SetMover(int id);
    int GetMoverId() const { return m_hMover.GetId(); }
    CPoiObject* GetMover() const;

    // Version byte 2, position, destination, arrival range, mover id, mark
    // flag, counted points. A version-1 form has no arrival range.
    void Serialize(CByteStream& stream) const;
    // Marks the stream bad on an unknown version or a count the bytes left
    // cannot hold.
    void Deserialize(CByteStream& stream);
    // Position, destination, arrival range, mover, mark flag and points.
    void CopyFrom(const CMovePath& other);
    void DeletePoints() { m_lstPoints.clear(); }

    // Lengths and times
    float GetRemainingLength() const;
    // Length of a point list from its first point to its last (wrap-aware
    // when a world is given).
    static float GetPolylineLength(const CWorldDescBase* world, const std::vector<CLocation>& points);
    float GetTravelTime(const CMovementRates& rates) const;

    // Walks the points from (x, y) spending budget (world units); consuming
    // moves the path's position and drops the points reached. The budget
    // left over tells that the points ran out.
    void Advance(float& x, float& y, float& budget, bool consume);
    // The same for a time (turns) at the mover's speed; the time left over
    // is the unused share.
    void MoveFor(float& x, float& y, float& time, bool consume);

    // Solves from the position to the destination; true when a path exists.
    bool Solve();
    // Marks the enemy zones on the grid at once.
    void MarkEnemyZones(int stamp);
    void MarkEnemyZone(float x, float y, int stamp);
    // The same marks, filled in only for the cells that the search of the
    // stamp reaches (the grid asks for them); what the search sees is the same.
    // For one search that follows at once, the zones themselves may be found
    // only near those cells; SettleEnemyZones (stamp) after that search.
    void ArmEnemyZones(int stamp, bool forOneSearch = false);
    void SettleEnemyZones(int stamp);
    // The object, or a container round it, is the order's target or a candidate.
    bool IsSpared(const CPoiObject& object) const;

    // Fields
    CLocation m_ptPosition;
    CLocation m_ptDestination;
    CLocation m_ptEnd;
    float m_fArrivalRange = 0.0f;
    bool m_bMarkEnemyZones = true;
    const std::vector<int32_t>* m_pRegions = nullptr;   // the order's region list; not owned
    // What the order goes for is no zone for its own way, nor is anything it
    // holds: a garrison's zone round its city would bar every way to the city.
    // Neither is stored; the order sets them before each search.
    int m_iSparedTarget = 0;
    const std::vector<int32_t>* m_pSparedCandidates = nullptr;  // the order's candidates; not owned
    float m_fMaxLength = 0.0f;
    std::vector<CLocation> m_lstPoints;     // travel order

private:
    float Distance(float x0, float y0, float x1, float y1) const;
    void Delta(float x0, float y0, float x1, float y1, float& dx, float& dy) const;
    // The stamp of the coming search on the world's grid.
    int NextStamp() const;
    // Calls zone(x, y) for every enemy zone of the mover.
    template <class Zone>
    void ForEachEnemyZone(Zone zone);

    CWorldDescBase* m_pWorld = nullptr;     // not owned
    CResourceUPtr<CPoiObject> m_hMover;
};
