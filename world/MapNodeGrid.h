// CMapNodeGrid: the path grid of a world. One terrain node per map cell and
// one road node per road chunk; FindPath turns a mover's rates, a start, an
// end, an arrival range and a cost limit into a list of world points. The
// nodes hold only the map; each thread that searches a grid keeps its own
// marks, costs and open list (CPathSearchState) and tells stale marks by its
// own key, so several threads may search one grid at once while nobody
// changes its terrain or roads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "world/BucketQueue.h"
#include "world/CellBox.h"
#include "world/Location.h"

class CMapLabel;
class CMapLinePoint;
class CMapNodeGrid;
class CMovementRates;
class CRoadChunk;
class CWorldBuildDesc;
class CWorldDescBase;

// Node classes.
enum ENodeClass : int32_t {
    enumNodeImpassable = 0,
    enumNodeUnknown = 1,
    enumNodeLand = 2,
    enumNodeWater = 3,
    enumNodeCity = 4,
};

// Mover kinds of CMovementRates.
enum EMoverKind : int { enumMoverAir = 1, enumMoverLand = 2, enumMoverSea = 3 };

inline constexpr uint8_t kTerrainCodeRoad = 7;
inline constexpr uint8_t kTerrainCodeCity = 8;
inline constexpr uint8_t kTerrainCodeImpassable = 100;

// The node class of a terrain code.
int NodeClassOfTerrainCode(int code);

// Plain records, no virtual table: a large world holds a million cells, and
// a cell with its road list fills one cache line.
class CMapNode {
public:
    bool IsRoadNode() const { return m_bRoad; }
    // A ship of the player may enter the city of this cell (its own, an
    // ally's or a teammate's; any city when the search runs for no player).
    bool CanShipEnter(int player) const;

    CMapNodeGrid* m_pGrid = nullptr;
    float m_fX = 0.0f;            // world units: a cell's centre or a road chunk's point
    float m_fY = 0.0f;
    int16_t m_iCellX = 0;
    int16_t m_iCellY = 0;
    uint16_t m_uGeoId = 0;        // geography region
    uint16_t m_uCityId = 0;       // city occupying the cell
    int32_t m_iNodeClass = enumNodeUnknown;
    int32_t m_iSlot = 0;          // the node's entry in a search state: cells first, then road chunks
    uint8_t m_uTerrainCode = 0;   // index into the mover's multipliers; 100 impassable
    uint16_t m_uFillGeo = 0;      // scratch of the geography fill (cells only)

protected:
    bool m_bRoad = false;
};

class CRoadNode : public CMapNode {
public:
    CRoadNode() { m_bRoad = true; }
    CRoadChunk* m_pChunk = nullptr;  // not owned
};

// One cache line a cell: a search reads the cell's class, terrain, slot and
// road nodes from it. The line points and labels registered at a cell are
// few on any map, so the grid keeps them aside.
class alignas(64) CTerrainNode : public CMapNode {
public:
    std::vector<std::unique_ptr<CRoadNode>> m_RoadNodes; // owned
};
static_assert(sizeof(CTerrainNode) == 64, "a cell fills one cache line");

class CPathSearchState;

// Frees a grid's node array: its nodes, then its memory.
struct STerrainNodesDeleter {
    size_t m_nCount = 0;
    void operator()(CTerrainNode* nodes) const;
};

// Marks that a search fills in only for the cells it reaches (the enemy zones
// around a mover): asked at most once per terrain node and key, before the
// node's marks (or those of its road nodes) are read. They only ever add
// marks, to the state of the search asking, and only to the node asked for
// and its road nodes: so when each node is asked for does not matter.
class IPathLazyMarks {
public:
    virtual ~IPathLazyMarks() = default;
    virtual void MarkCell(CPathSearchState& state, const CTerrainNode& node, int key) = 0;
    // The same for a cell asked for before the search reaches round it (a
    // lone destination): it may look round that cell alone.
    virtual void MarkLoneCell(CPathSearchState& state, const CTerrainNode& node, int key) { MarkCell(state, node, key); }
};

// One thread's searches, on whatever grid: per node the marks for the coming search
// and what the search found, the current key, whom the search runs for, the
// lazy marks and the open list. Marks are the key they were set for, so a
// new key leaves every older mark stale without clearing anything; near the
// end of the key range the marks are cleared and the keys start again.
class CPathSearchState {
public:
    CPathSearchState() = default;
    ~CPathSearchState();
    CPathSearchState(const CPathSearchState&) = delete;
    CPathSearchState& operator=(const CPathSearchState&) = delete;

    // Keys run from 1 to this.
    static constexpr int kMaxKey = static_cast<int>((~0u) >> 6);

    // The current key; marks for the coming search take GetKey() + 1.
    int GetKey() const { return m_iKey; }
    // Moves the key on to a later one, as searches that marked nothing would
    // (for trying the end of the key range).
    void SkipKeysTo(int key) {
        if (key > m_iKey && key <= kMaxKey) m_iKey = key;
    }
    int GetPlayer() const { return m_iPlayer; }
    // Searches this state gave up at once, having seen them fail whatever the
    // marks or finding start and destination in pieces of the map no way joins.
    int64_t GetNoWayAnswers() const { return m_nNoWayAnswers; }
    // A cell's blocked and penalised marks hold for its road nodes too.
    void MarkBlocked(const CTerrainNode& node, int key) {
        Mark(node, key, kBlocked);
        for (const auto& road : node.m_RoadNodes) Mark(*road, key, kBlocked);
    }
    void MarkPenalised(const CTerrainNode& node, int key) {
        Mark(node, key, kPenalised);
        for (const auto& road : node.m_RoadNodes) Mark(*road, key, kPenalised);
    }
    void MarkAllowed(const CMapNode& node, int key) { Mark(node, key, kAllowed); }
    bool IsBlocked(const CMapNode& node, int key) const { return Has(MarksOf(node), Keyed(key), kBlocked); }
    bool IsPenalised(const CMapNode& node, int key) const { return Has(MarksOf(node), Keyed(key), kPenalised); }

    // Lazy marks: one set, armed for one key (the coming search's).
    IPathLazyMarks* GetLazyMarks() const { return m_pLazyMarks.get(); }
    void SetLazyMarks(std::unique_ptr<IPathLazyMarks> marks) {
        m_pLazyMarks = std::move(marks);
        m_iLazyKey = 0;
    }
    void ArmLazyMarks(int key) { m_iLazyKey = key; }
    int GetLazyKey() const { return m_iLazyKey; }
    // Fills in the armed lazy marks of a cell when the key is the armed one.
    void FillLazyMarks(const CTerrainNode& node, int key) { FillLazyMarks(node, key, false); }
    // The same for a cell asked for before the search reaches round it.
    void FillLoneLazyMarks(const CTerrainNode& node, int key) { FillLazyMarks(node, key, true); }

private:
    friend class CMapNodeGrid;
    void FillLazyMarks(const CTerrainNode& node, int key, bool lone) {
        if (key != m_iLazyKey || !m_pLazyMarks) return;
        uint32_t& marks = MarksOf(node);
        if (Has(marks, Keyed(key), kLazyFilled)) return;
        Set(marks, Keyed(key), kLazyFilled);
        if (lone)
            m_pLazyMarks->MarkLoneCell(*this, node, key);
        else
            m_pLazyMarks->MarkCell(*this, node, key);
    }
    // A node's marks are one word: the key they hold for above these flags.
    // Setting a mark of another key first drops the word's older marks.
    enum : uint32_t {
        kSeen = 1u,          // the search reached the node: its costs hold
        kDestination = 2u,
        kBlocked = 4u,
        kPenalised = 8u,
        kAllowed = 16u,
        kLazyFilled = 32u,   // the lazy marks of the cell are filled in
    };
    static constexpr int kFlagBits = 6;
    static constexpr uint32_t kFlagMask = (1u << kFlagBits) - 1u;
    static_assert(kMaxKey == static_cast<int>((~0u) >> kFlagBits), "keys fill the word above the flags");
    static uint32_t Keyed(int key) { return static_cast<uint32_t>(key) << kFlagBits; }
    static bool Has(uint32_t marks, uint32_t keyed, uint32_t flag) {
        return (marks & ~kFlagMask) == keyed && (marks & flag) != 0;
    }
    static void Set(uint32_t& marks, uint32_t keyed, uint32_t flag) {
        if ((marks & ~kFlagMask) != keyed) marks = keyed;
        marks |= flag;
    }
    // A road node added since the state was last fetched has no entry yet:
    // marking it makes room, and it reads as unmarked till then.
    uint32_t& MarksOf(const CMapNode& node) {
        const size_t slot = static_cast<size_t>(node.m_iSlot);
        if (slot >= m_uSlots) Reserve(slot + 1);
        return m_pMarks[slot];
    }
    uint32_t MarksOf(const CMapNode& node) const {
        const size_t slot = static_cast<size_t>(node.m_iSlot);
        return slot < m_uSlots ? m_pMarks[slot] : 0u;
    }
    void Mark(const CMapNode& node, int key, uint32_t flag) { Set(MarksOf(node), Keyed(key), flag); }

    // What the search found at a node it reached (kSeen). Its estimate f is
    // always g + h, so it is added up where it is needed.
    struct SCosts {
        float costFactor;  // time per unit for the current mover
        float g;
        float h;
        int32_t parent;    // slot of the node it was reached from; -1 for a start
    };
    // Room for this many nodes' entries; new ones read as unmarked. Pages of
    // entries no search touches are never filled in.
    void Reserve(size_t slots);
    // Clears every mark and starts the keys again.
    void Restart();

    uint64_t m_uGridSerial = 0;    // of the grid that fetched the state last
    uint32_t* m_pMarks = nullptr;  // per slot, zeroed memory of m_uSlots entries
    SCosts* m_pCosts = nullptr;    // per slot, zeroed memory of m_uSlots entries
    // Per slot, for a node the running search reached: its one entry in the
    // open list, null for none, or kSeveralEntries.
    CBucketQueue::SEntry** m_pQueued = nullptr;
    static CBucketQueue::SEntry* const kSeveralEntries;
    size_t m_uSlots = 0;
    int m_iKey = 1;
    int m_iPlayer = 0;
    bool m_bRestricted = false;
    std::unique_ptr<IPathLazyMarks> m_pLazyMarks;
    int m_iLazyKey = 0;                  // 0: none armed
    CBucketQueue m_Queue;                // the open list
    std::vector<CMapNode*> m_StartList;  // seeded nodes, ascending f
    // Searches that failed lately, by everything the grid's own part of a
    // search reads (the grid as it stands, the mover's rates, the points,
    // range and cost limit): failed once, or shown to fail whatever the
    // marks, or not shown so. Marks only add cost or block, so a search
    // shown to fail with none fails with any.
    struct SNoWayKey {
        uint64_t gridSerial;
        int32_t gridChanges;
        int32_t kind;
        float rateFactor;
        float rates[12];
        float x0, y0, x1, y1, range, maxCost;
        int32_t unused;  // no padding: keys are compared byte for byte
    };
    static_assert(sizeof(SNoWayKey) == 96, "a key has no padding");
    enum class ENoWay : uint8_t { FailedOnce, Shown, NotShown };
    struct SNoWayRecord {
        SNoWayKey key;
        ENoWay verdict;
    };
    static constexpr size_t kNoWayRecords = 16;
    SNoWayRecord m_NoWay[kNoWayRecords] = {};
    size_t m_uNoWayCount = 0;  // records filled, then the next one to replace
    int64_t m_nNoWayAnswers = 0;  // searches given up at once (GetNoWayAnswers)
    int64_t m_nPops = 0;          // nodes the searches took, all told
    SNoWayRecord* FindNoWay(const SNoWayKey& key);
    void NoteFailure(const SNoWayKey& key);
    // The flood back from the destination that runs beside a search: cells
    // still to look round, and whether it may yet show there is no way.
    // Flooded cells hold a tag of the key in their costs' parent, which only
    // a cell the search has not reached may carry.
    std::vector<int32_t> m_BackFlood;
    bool m_bBackFlood = false;
    // The order the flood looks round a cell in: the step towards the start
    // last, so that it is taken next and a flood with a way out meets the
    // search soon.
    int8_t m_FloodSteps[8][2] = {};
    static int32_t BackFloodTag(int key) { return -2 - key; }
};

class CMapNodeGrid {
public:
    CMapNodeGrid();
    ~CMapNodeGrid();
    CMapNodeGrid(const CMapNodeGrid&) = delete;
    CMapNodeGrid& operator=(const CMapNodeGrid&) = delete;

    // Building
    // Clears, then one node per cell of the settings' size. False (empty grid)
    // when the nodes cannot be allocated.
    bool Build(CWorldDescBase* world, const CWorldBuildDesc* settings);
    // Empties the road-node array and deletes every node.
    void Clear();
    void ClearRoadNodes();
    bool IsEmpty() const { return !m_pNodes; }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    bool WrapsX() const { return m_bWrapX; }
    bool WrapsY() const { return m_bWrapY; }
    CWorldDescBase* GetWorld() const { return m_pWorld; }
    const CWorldBuildDesc* GetSettings() const { return m_pSettings; }
    // Counts the changes to the nodes' terrain and roads (so users of the grid
    // can tell it changed); whoever writes a node's terrain calls it.
    void MarkChanged() { ++m_iChangeCount; }
    int GetChangeCount() const { return m_iChangeCount; }

    // Nodes
    // Any coordinate on a wrapping axis is taken modulo the size; off a
    // non-wrapping axis null.
    CTerrainNode* GetNode(int x, int y) const;
    // GetNode with the cells on the map found by index at once; it wraps or refuses the rest.
    CTerrainNode* FastNode(int x, int y) const {
        if (static_cast<unsigned>(x) < static_cast<unsigned>(m_iWidth) &&
            static_cast<unsigned>(y) < static_cast<unsigned>(m_iHeight))
            return &m_pNodes[static_cast<size_t>(y) * static_cast<size_t>(m_iWidth) + static_cast<size_t>(x)];
        return GetNode(x, y);
    }
    // Road node of the chunk index, or null.
    CRoadNode* GetRoadNode(int index) const;
    int GetRoadNodeSlots() const { return static_cast<int>(m_RoadNodes.size()); }
    void AddRoadNode(CRoadChunk* chunk);
    void RemoveRoadNode(CRoadChunk* chunk);
    // Line points are kept only in the server world's grid.
    void AddMapLinePoint(CMapLinePoint* point);
    void RemoveMapLinePoint(CMapLinePoint* point);
    void AddMapLabel(CMapLabel* label);
    void RemoveMapLabel(CMapLabel* label);

    // Searches
    // The calling thread's search state (made on first use), shared by every
    // grid the thread searches. Marks for a coming search must be made on the
    // grid that runs it: another grid fetching the state meanwhile moves the
    // keys past them.
    CPathSearchState& GetSearchState() const;
    // The calling thread's current key; marks for the coming search take
    // GetSearchKey() + 1. At the end of the key range the calling thread's
    // marks are cleared and the key starts again from 0.
    int GetSearchKey() const;
    // Marks were set with key for a search that then did not run: the key is
    // used up, so they reach no later search of the calling thread (which one
    // that is depends on how work is spread over the threads).
    void ForgoSearch(int key) const;
    // Appends the path points to out (nothing when there is no path).
    void FindPath(CWorldDescBase* world, int player, const CMovementRates& rates, float maxCost, float x0, float y0,
                  float x1, float y1, float range, bool restricted, std::vector<CLocation>& out);
    // Whether the legs between consecutive points are passable for the mover.
    bool CheckStraightPath(bool checkBlocked, const CMovementRates& rates, const std::vector<CLocation>& points);
    // CheckStraightPath(false, ...) without taking a search key: it only reads
    // the grid, so several threads may ask at once while no search runs.
    bool IsStraightPathOpen(const CMovementRates& rates, const std::vector<CLocation>& points) const;
    bool IsStraightPathOpen(const CMovementRates& rates, const CLocation* points, size_t count) const;
    // Every cell the straight test of the leg from a to b may look at, with
    // room for rounding; empty when the leg comes near the map's edge, where
    // wrapping plays.
    SCellBox GetLegCells(float ax, float ay, float bx, float by) const;
    // True when the straight test would find every cell of the box open to the
    // rates: then so is every leg whose cells the box holds.
    bool AreCellsOpen(const CMovementRates& rates, const SCellBox& box) const;
    // Time of a straight leg; -1 when blocked (by the calling thread's marks of its current key).
    float GetStraightCost(const CMovementRates& rates, float x0, float y0, float x1, float y1) const;
    // Segment parameters (0 < t <= 1) at which the segment crosses a cell border, ending with 1.
    void GetCellCrossings(float x0, float y0, float x1, float y1, std::vector<float>& out) const;
    bool IsRoadNear(int x, int y) const;
    CRoadNode* FindRoadNodeNear(int x, int y) const;
    // A land mover at the point stands on a road (near a chunk or between two linked ones).
    bool IsOnRoad(int moverKind, float x, float y) const;

private:
    static int NextSearchKey(CPathSearchState& state);
    // The node of a search state's slot; null for -1.
    CMapNode* NodeOfSlot(int32_t slot) const;
    bool IsOpenTo(const CPathSearchState& state, const CMapNode& node, int moverKind) const;
    static float ComputeCostFactor(const CMapNode& node, const CMovementRates& rates);
    bool SeedStartNodes(CPathSearchState& state, const CMovementRates& rates, float x0, float y0, int key, int cx,
                        int cy);
    static void InsertByCost(CPathSearchState& state, CMapNode* node);
    // Marks the open cells within range of the destination cell; reachable
    // tells whether the search could end on one of them. Those the search
    // could enter start the flood back.
    bool MarkDestinationArea(CPathSearchState& state, const CMovementRates& rates, int key, int cx, int cy,
                             float range, bool& reachable);
    CMapNode* SolvePath(CPathSearchState& state, const CMovementRates& rates, float maxCost, int key, int cx, int cy,
                        float range);
    // True when no search from the point to the destination area keeps within
    // maxCost whatever its marks and player: the search with no marks, every
    // city open to ships and every start it could have (every cost at its
    // least) takes no destination within the limit, with room for the
    // rounding. False when that is not shown within budget nodes.
    bool ShowsNoWay(const CMovementRates& rates, float maxCost, float x0, float y0, int cx, int cy, float range,
                    int budget) const;
    // The pieces of the grid that no search of a mover joins, whatever its
    // marks and player: a search steps only between nodes of one piece.
    // Made for a kind of mover and the terrain codes it may enter, once the
    // searches that failed since the grid last changed took a sixteenth as
    // many nodes as the grid has cells, and kept while it does not change.
    struct SPieces {
        uint64_t serial = 0;
        int changes = 0;
        int kind = 0;
        uint32_t codes = 0;          // the codes below 12 the mover may enter
        std::vector<int32_t> piece;  // per slot
    };
    // The codes a mover of the rates may enter, as a bit each.
    static uint32_t EnterableCodes(const CMovementRates& rates);
    std::shared_ptr<const SPieces> FindPieces(int kind, uint32_t codes) const;
    std::shared_ptr<const SPieces> MakePieces(int kind, uint32_t codes) const;
    // True when no node a search from the point may start from lies in a
    // piece with a cell of the destination area.
    bool InOtherPieces(const SPieces& pieces, float x0, float y0, int cx, int cy, float range) const;
    // Calls visit(cell) for each cell of the destination area the search
    // marks, while it returns true; false when it did not or the area is too wide.
    template <class Visit>
    bool ForEachDestinationCell(int cx, int cy, float range, Visit visit) const;
    // Calls visit(node) for every node a search from the point may start from
    // whoever it runs for (the cells within three of the start's and their
    // road nodes), while it returns true; false when it did not.
    template <class Visit>
    bool ForEachPossibleStart(float x0, float y0, Visit visit) const;
    // Notes the nodes a failed search of the kind and codes took; true when
    // their pieces should be made.
    bool NoteFailedSearch(int kind, uint32_t codes, int64_t pops) const;
    // Looks round one cell of the flood back from the destination. A flood
    // that runs dry without meeting a node the search reached shows there is
    // no way; one that meets such a node or a road is given up.
    enum class EBackFlood { Going, NoWay, GivenUp };
    EBackFlood StepBackFlood(CPathSearchState& state, const CMovementRates& rates, int key, bool lazy);
    // Orders the flood's steps so that it heads the given way (cells) first.
    void OrderFloodSteps(CPathSearchState& state, int towardsX, int towardsY) const;
    void SmoothPath(CPathSearchState& state, const CMovementRates& rates, std::vector<CLocation>& points,
                    const std::vector<bool>& fixed) const;
    // closed, when given, takes the slot of the cell that made the leg blocked (-1 otherwise).
    float StraightCost(CPathSearchState& state, const CMovementRates& rates, float x0, float y0, float x1,
                       float y1, int32_t* closed = nullptr) const;
    // A floor of StraightCost of the leg, from the quickest terrain of the
    // cells its walk may test; -1 when one of them may block it. even takes
    // their one time per unit when they share it (else -1).
    double StraightCostAtLeast(CPathSearchState& state, const CMovementRates& rates, const CLocation& from,
                               const CLocation& to, float& even) const;
    // StraightCost of a leg whose every tested cell takes the time per unit given.
    float EvenStraightCost(float x0, float y0, float x1, float y1, float time) const;
    // Whether the leg surely crosses the cell of the slot: deep enough inside
    // that the cell by cell walk of StraightCost meets it whatever its rounding.
    bool SurelyCrossesCell(float x0, float y0, float x1, float y1, int32_t slot) const;
    float Distance(float x1, float y1, float x2, float y2) const;
    void Delta(float x1, float y1, float x2, float y2, float& dx, float& dy) const;
    void Wrap(CLocation& point) const;

    CWorldDescBase* m_pWorld = nullptr;          // owner, not owned
    const CWorldBuildDesc* m_pSettings = nullptr; // not owned
    std::unique_ptr<CTerrainNode[], STerrainNodesDeleter> m_pNodes; // width x height, row-major
    int m_iWidth = 0;
    int m_iHeight = 0;
    bool m_bWrapX = false;
    bool m_bWrapY = false;
    int m_iChangeCount = 0;
    std::vector<CRoadNode*> m_RoadNodes;         // by chunk index, not owned
    // Per cell, the road nodes in it and its eight neighbours (as GetNode
    // finds them): a mover far from roads needs no look at nine cells.
    std::vector<uint32_t> m_RoadsAround;
    // Line points and labels registered at cells, made on the first.
    struct SRegistered;
    std::unique_ptr<SRegistered> m_pRegistered;
    SRegistered& Registered();
    void CountRoadsAround(const CTerrainNode& cell, int change);
    uint64_t m_uSerial = 0;  // new whenever the grid is rebuilt
    // Pieces made, a few megabytes at most, and the nodes failed searches of
    // each kind and codes took since the grid last changed (at the change
    // count given).
    mutable std::mutex m_PiecesMutex;
    mutable std::vector<std::shared_ptr<const SPieces>> m_Pieces;
    struct SFailedPops {
        int kind;
        uint32_t codes;
        int64_t pops;
    };
    mutable std::vector<SFailedPops> m_FailedPops;
    mutable int m_iFailedPopsChanges = 0;
    // Walks the legs cell by cell; blocked(node) may refuse a cell before its terrain is tested.
    template <class Blocked>
    bool PassesStraightPath(const CMovementRates& rates, const CLocation* points, size_t count, Blocked blocked) const;
    // The straight test's verdict on one cell of the map.
    bool IsCellOpenTo(const CMovementRates& rates, bool usesRoads, int cx, int cy, const CTerrainNode& node) const;
};
