// The computer players plan over regions, not cells. CPathfinderPoint is a
// node of their pathway graph (a region or an AI road) and carries the
// working state of the region pathway search; CGenericRegion adds what every
// region knows (neighbours, roads, the objects filed under it this turn and
// the per-player values the search costs are made of); a region manager owns
// the regions of one kind and numbers them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ai/AIEvaluation.h"

class CAIRoad;
class CGenericRegionManager;
class CPoiObject;
class IWorldPoi;
class CWorldDesc;

// One map object as the regions see it this turn. The AI common data fills
// these from the server world; the regions keep pointers to them.
struct CAIRegionObject {
    CAIObjectFacts m_Facts;              // kind, owner, position, production, good, unit type
    CPoiObject* m_pObject = nullptr;     // the world's object; null in fixtures built in code
    bool m_bAirfield = false;
    bool m_bMobile = false;
    float m_fView = 0.0f;
    float m_fAttackRange = 0.0f;         // the longest
    float m_fCombatValue = 0.0f;
    float m_fMovementRate = 0.0f;
    bool m_bMovementLimit = false;
    float m_fReturnHome = 0.0f;
    float m_fHitPoints = 0.0f;

    bool IsCity() const { return m_Facts.m_iKind == CAIObjectFacts::kCity; }
    bool IsResource() const { return m_Facts.m_iKind == CAIObjectFacts::kResource; }
    bool IsUnit() const { return m_Facts.m_iKind == CAIObjectFacts::kUnit; }
    int GetOwner() const { return m_Facts.m_iOwner; }
};

class CPathfinderPoint {
public:
    enum EClass { kClassNone = 0, kClassWater = 1, kClassLand = 5, kClassCity = 8 };
    static constexpr float kNone = 1000000.0f;

    virtual ~CPathfinderPoint() = default;
    virtual bool IsRoad() const { return false; }
    // Region class of a terrain kind: 1, 2 water; 0 none; 8 city; else land.
    static int ClassOfKind(int kind);

    CGenericRegionManager* m_pOwner = nullptr;
    int m_iIndex = 0;
    float m_fX = 0.0f, m_fY = 0.0f;
    int m_iClass = kClassNone;
    int m_iKind = 0;
};

struct CAdjacentRegionDesc {
    float m_fX = 0.0f, m_fY = 0.0f;  // where one crosses, wrapped into the map
    class CGenericRegion* m_pRegion = nullptr;
    // The pathway search's centre-to-centre distance, kept with the centres it
    // was measured between (NaN until measured, so it never matches). Searches
    // that run side by side read it only: MeasureCentreDistances fills it first.
    mutable float m_fFromX = NAN, m_fFromY = NAN, m_fToX = NAN, m_fToY = NAN, m_fCentreDistance = 0.0f;
};

struct CAIPoiObjectProximity {
    const CAIRegionObject* m_pObject = nullptr;
    float m_fWeight = 0.0f;   // 0.3 .. 1
    float m_fDistance = 0.0f; // from the region's edge
};

class CGenericRegion : public CPathfinderPoint {
public:
    CGenericRegion(CGenericRegionManager* owner, int index);
    // Empties this turn's objects, proximities, tallies and values.
    virtual void Clear();

    void AddAdjacentRegion(CGenericRegion* region, float x, float y);
    bool IsAdjacentTo(const CGenericRegion* region) const;
    // Its own index answers its centre.
    bool GetCrossingPoint(int index, float& x, float& y) const;
    // Unless the road, or one on the same road chunk, is listed.
    void AddRoad(CAIRoad* road);
    // Files the object here and spreads its presence and proximity over the
    // regions its reach touches.
    void AddObject(const CAIRegionObject& object);
    void AddProximity(const CAIRegionObject& object, float weight, float distance);

    int CountObjectsOf(int player) const;
    int CountCitiesAndResourceSitesOf(int player) const;
    float HasObjectsOf(int player) const { return CountObjectsOf(player) >= 1 ? 1.0f : 0.0f; }
    float GetStrengthOf(int player) const;
    float GetPresence(int player) const { return ValueAt(m_Presence, player); }
    float GetOwnershipInfluence(int player) const { return ValueAt(m_OwnershipInfluence, player); }
    void ClearPlayerValues();
    float GetSharedOwnership(int a, int b) const;
    int GetGeoId() const { return m_iGeoId; }
    float GetRadius() const { return m_fRadius; }
    IWorldPoi* GetCity() const { return m_pCity; }
    // Regions whose edge lies within 420 units of this one's (itself included).
    const std::vector<CGenericRegion*>& GetNearbyRegions();

    std::vector<CAdjacentRegionDesc> m_Adjacency;
    std::vector<CAIRoad*> m_Roads;
    // By player, 0 unowned, made up to the highest owner of an object added:
    // most regions hold nothing, and a tally past the end reads as empty.
    std::vector<CAIAssetTally> m_PlayerTallies;
    CAIAssetTally m_Total;                        // without units
    std::vector<float> m_Presence;
    std::vector<float> m_WeightedStrength;
    std::vector<float> m_OwnershipInfluence;
    int m_iOwnerPlayer = 0;
    float m_fOwnerMargin = 0.0f;
    std::vector<const CAIRegionObject*> m_Objects;
    std::vector<CAIPoiObjectProximity> m_Proximities;
    std::vector<CGenericRegion*> m_NearbyRegions;

    int m_iGeoId = 0;
    float m_fRadius = 0.0f;
    IWorldPoi* m_pCity = nullptr;  // a city region's city

protected:
    int m_iPlayerSlots = 1;  // players + 1: owners at or past it count as unowned
    void Reset();

private:
    static float ValueAt(const std::vector<float>& values, int player) {
        return player >= 0 && static_cast<size_t>(player) < values.size() ? values[player] : 0.0f;
    }
};

// The filed objects by square of the map, so that the objects near a point
// are found without a walk over all of them.
class CFiledObjectSquares {
public:
    // Empty (not usable) without a map size, or when an object is filed twice.
    void Build(const std::vector<const CAIRegionObject*>& filed, float width, float height, bool wrapX, bool wrapY);
    bool IsUsable() const { return m_bUsable; }
    // Filed positions, ascending, of every object within `reach` of (x, y) on
    // both axes (the short way round where the map wraps), and of some farther.
    void Collect(float x, float y, float reach, std::vector<int>& out) const;
    // -1 for an object not filed.
    int PositionOf(const CAIRegionObject* object) const;

private:
    // The squares of one axis within reach of a coordinate, each once.
    void SquaresAlong(float c, float reach, int count, float size, bool wrap, std::vector<int>& out) const;

    bool m_bUsable = false;
    int m_nX = 0, m_nY = 0;
    float m_fSizeX = 0.0f, m_fSizeY = 0.0f;
    bool m_bWrapX = false, m_bWrapY = false;
    std::vector<std::vector<int>> m_Squares;  // by y * m_nX + x: filed positions, ascending
    std::vector<int> m_Off;                   // objects off the map: always collected
    // Objects filed as one array in order (as the common data files them) are
    // placed by their address; others through the table.
    const CAIRegionObject* m_pFirst = nullptr;
    size_t m_nFiled = 0;
    bool m_bArray = false;
    std::unordered_map<const CAIRegionObject*, int> m_Positions;
};

class CGenericRegionManager {
public:
    CGenericRegionManager() : m_Points(1, nullptr) {}
    virtual ~CGenericRegionManager() = default;
    CGenericRegionManager(const CGenericRegionManager&) = delete;
    CGenericRegionManager& operator=(const CGenericRegionManager&) = delete;

    // Null for an index out of range.
    virtual CGenericRegion* GetRegion(int index) const = 0;
    // Null off the grid or before generation.
    virtual CGenericRegion* GetRegionAt(float x, float y) const = 0;

    CPathfinderPoint* GetPoint(int index) const {
        return index >= 0 && static_cast<size_t>(index) < m_Points.size() ? m_Points[index] : nullptr;
    }
    int GetPointCount() const { return static_cast<int>(m_Points.size()); }
    const std::vector<CGenericRegion*>& GetRegions() const { return m_Regions; }

    // The world the regions were made from (relations, distances); may be null.
    CWorldDesc* GetWorld() const { return m_pWorld; }
    void SetWorld(CWorldDesc* world) {
        m_pWorld = world;
        m_bSquaresStale = true;
    }
    int GetPlayerCount() const { return m_iPlayers; }
    void SetPlayerCount(int players) { m_iPlayers = players; }
    // Changes whenever a region's objects, tallies or presence may have
    // changed: a search keeps the regions' cost terms while it stays.
    unsigned GetRegionsRevision() const { return m_uRegionsRevision; }
    void NoteRegionsChanged() { ++m_uRegionsRevision; }
    // Changes whenever a point, a centre or an adjacency changes: the
    // searches' edge table below is good only while it stays.
    void NoteGeometryChanged() { ++m_uGeometryRevision; }

    // Every region's edges in one array, with what a search reads of the
    // region at the far end, so that a search need not visit the region
    // objects themselves. Made by the pathway search (MeasureCentreDistances)
    // and only read afterwards; null once the geometry has changed since.
    struct CEdge {
        class CGenericRegion* m_pRegion;
        float m_fCentreDistance;
        int m_iIndex, m_iKind, m_iClass;
    };
    struct CEdgeTable {
        std::vector<uint32_t> m_Starts;  // by point index, and one past the last
        std::vector<CEdge> m_Edges;
        unsigned m_uGeometryRevision = 0;
    };
    const CEdgeTable* GetEdgeTable() const {
        return m_bEdgesMade && m_Edges.m_uGeometryRevision == m_uGeometryRevision ? &m_Edges : nullptr;
    }
    CEdgeTable& EdgeTableToFill() {
        m_bEdgesMade = true;
        m_Edges.m_uGeometryRevision = m_uGeometryRevision;
        return m_Edges;
    }
    // Wrap-aware through the world's settings; straight without them.
    float GetDistance(float x1, float y1, float x2, float y2) const;
    // True when one axis alone (wrap-aware) puts the points at least d + 1
    // apart, so that GetDistance is no less than d: a cheap test before it.
    bool IsClearlyFartherThan(float x1, float y1, float x2, float y2, float d) const {
        return GetFarBound().IsClearlyFartherThan(x1, y1, x2, y2, d);
    }
    // The same test with the world's size taken once, for a loop over many pairs.
    struct CFarBound {
        float m_fWidth = 0.0f, m_fHeight = 0.0f;
        bool m_bWrapX = false, m_bWrapY = false;
        bool IsClearlyFartherThan(float x1, float y1, float x2, float y2, float d) const {
            float dx = std::fabs(x2 - x1);
            float dy = std::fabs(y2 - y1);
            // The shorter way round is never longer than the one GetDistance takes.
            if (m_bWrapX) dx = std::min(dx, m_fWidth - dx);
            if (m_bWrapY) dy = std::min(dy, m_fHeight - dy);
            return std::max(dx, dy) >= d + 1.0f;
        }
    };
    CFarBound GetFarBound() const;
    void WrapPoint(float& x, float& y) const;
    // 2 (neutral) without a world.
    int GetRelation(int a, int b) const;
    // Every live map object filed this turn (for the objects near a pathway).
    const std::vector<const CAIRegionObject*>& GetFiledObjects() const { return m_FiledObjects; }
    void SetFiledObjects(std::vector<const CAIRegionObject*> objects) {
        m_FiledObjects = std::move(objects);
        m_bSquaresStale = true;
    }
    // The filed objects by square, made again after a change of objects or world.
    const CFiledObjectSquares& GetFiledSquares();
    // Filed positions, ascending, of the objects less than 200 units from a
    // point of this manager, found once per filing; null without usable squares.
    const std::vector<int>* GetFiledObjectsNear(const CPathfinderPoint& point);

    // Positions in GetRegions(), in no order, of every region whose centre
    // lies less than `reach` from (x, y) on both axes (the short way round
    // where the map wraps), and of some farther; every region for a `reach`
    // over 421 plus twice the largest region radius.
    void CollectRegionsNear(float x, float y, float reach, std::vector<int>& out);

protected:
    void StorePoint(CPathfinderPoint* point);

    std::vector<CPathfinderPoint*> m_Points;  // index 0 empty
    std::vector<CGenericRegion*> m_Regions;
    CWorldDesc* m_pWorld = nullptr;
    int m_iPlayers = 0;
    std::vector<const CAIRegionObject*> m_FiledObjects;
    CFiledObjectSquares m_FiledSquares;
    bool m_bSquaresStale = true;
    std::vector<std::vector<int>> m_FiledNear;  // by point index
    std::vector<uint8_t> m_FiledNearDone;
    unsigned m_uRegionsRevision = 0;
    unsigned m_uGeometryRevision = 0;
    CEdgeTable m_Edges;
    bool m_bEdgesMade = false;

private:
    // The regions' centres by square, made again after a change of geometry.
    struct CCentreSquares {
        bool m_bMade = false;
        unsigned m_uGeometryRevision = 0;
        size_t m_nRegions = 0;
        bool m_bUsable = false;
        float m_fReach = 0.0f;  // the largest reach the squares answer
        float m_fX0 = 0.0f, m_fY0 = 0.0f, m_fSizeX = 1.0f, m_fSizeY = 1.0f;
        int m_nX = 1, m_nY = 1;
        bool m_bWrapX = false, m_bWrapY = false;
        std::vector<std::vector<int>> m_Squares;  // by y * m_nX + x: positions
        std::vector<unsigned> m_Seen;             // by position: the last collection it joined
        unsigned m_uStamp = 0;
    };
    void MakeCentreSquares();
    CCentreSquares m_Centres;
};
