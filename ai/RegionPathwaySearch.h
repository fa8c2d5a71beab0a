// The computer players' path questions, answered over regions: how far, how
// long and how risky every region is from a set of starts. A search keeps
// its working state itself, by point index, and only reads the regions, so
// searches over one manager may run side by side on several threads once
// MeasureCentreDistances has run; its result is exported into a pathway set,
// a copy that stays.
#pragma once

#include <array>
#include <atomic>
#include <initializer_list>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "rules/TerrainMultipliers.h"

class CGenericRegion;
class CGenericRegionManager;
class CPathfinderPoint;
struct CAdjacentRegionDesc;
class CRegionPathwaySet;
class CUnitTemplate;
struct CAIRegionObject;

// Sets hold items by the million: an item is the way's figures alone, 48
// bytes; the few object lists asked for are kept by the set.
class CRegionPathwayItem {
public:
    CRegionPathwaySet* m_pSet = nullptr;
    CPathfinderPoint* m_pPoint = nullptr;
    float m_fCost = 0.0f;
    float m_fDistance = 0.0f;
    float m_fTime = 0.0f;
    float m_fTerm4 = 0.0f, m_fTerm3 = 0.0f;
    int m_iTransitions = 0;
    float m_fTerm5 = 0.0f;
    int m_iPredecessor = 0;  // point index, 0 at a start

    // Null at a start.
    CRegionPathwayItem* GetPredecessor() const;
    // Objects within 200 units of the way back to the start, found once
    // (under one lock: plans on several threads read the shared sets).
    const std::vector<const CAIRegionObject*>& GetPathwayObjects();
    // The list's filling, under that lock.
    const std::vector<const CAIRegionObject*>& FillPathwayObjects();
    // The same objects found by walking the item's whole way, one object at a time.
    static std::vector<const CAIRegionObject*> FindObjectsAlongWay(const CRegionPathwayItem& item);
    // Halves of each step shared between the classes at its ends.
    void SumClassDistances(float& city, float& land, float& water) const;

private:
    // The finished list, or null while it is not made.
    const std::vector<const CAIRegionObject*>* DoneList() const;
    const std::vector<const CAIRegionObject*>& ObjectList() const;
    // Under the lock: the list being made, then made the finished one.
    std::vector<const CAIRegionObject*>& ListToFill();
    void MarkObjectsDone();
};
static_assert(sizeof(CRegionPathwayItem) == 48, "items stay small");
static_assert(std::is_trivially_destructible_v<CRegionPathwayItem>, "a set's blocks hold items made in raw memory");

class CRegionPathwaySet {
public:
    static constexpr float kNone = 1000000.0f;
    CRegionPathwaySet() = default;
    CRegionPathwaySet(const CRegionPathwaySet&) = delete;
    CRegionPathwaySet& operator=(const CRegionPathwaySet&) = delete;
    // The items move along and name their new set.
    CRegionPathwaySet(CRegionPathwaySet&& other) noexcept { *this = std::move(other); }
    CRegionPathwaySet& operator=(CRegionPathwaySet&& other) noexcept;
    ~CRegionPathwaySet() { Clear(); }

    void Clear();
    void Resize(int n);
    // A blank item at the point's index (replacing any there), kept by the set.
    CRegionPathwayItem& NewItemAt(int index);
    // The item at the point's index goes (its memory stays with the set).
    void DropItem(int index) {
        const size_t at = static_cast<size_t>(index) - m_uFirst;
        if (index >= 0 && at < m_Slots.size()) m_Slots[at] = 0;
    }
    // Room for this many more new items in one allocation.
    void ReserveItems(size_t count);
    bool IsEmpty() const { return m_pManager == nullptr || m_uCount == 0; }
    // One past the highest point index the set can hold.
    int GetItemCount() const { return static_cast<int>(m_uCount); }
    // Null where the search did not get, or out of range.
    CRegionPathwayItem* GetItem(int index) const {
        // Below the first slot (or below 0) wraps round to far above the last.
        const size_t at = static_cast<size_t>(static_cast<ptrdiff_t>(index) - static_cast<ptrdiff_t>(m_uFirst));
        if (at >= m_Slots.size()) return nullptr;
        const uint32_t slot = m_Slots[at];
        return slot ? m_Blocks[slot >> kPlaceBits].m_pItems + ((slot & kPlaceMask) - 1) : nullptr;
    }
    CRegionPathwayItem* GetItemAt(float x, float y) const;
    // Distance of the item at the index; kNone without one.
    float GetDistance(int index) const;
    // A copy of the source, with every region next to it added one step further.
    static void ExtendByOneRing(const CRegionPathwaySet& source, CRegionPathwaySet& destination, float speed);
    // The objects near the way of every item, in index order.
    void CalculatePathwayObjects();

    // Whether the set can answer for the point: a set searched only until
    // one point holds the points settled before it, and no others.
    bool Holds(int index) const { return !m_bPartial || GetItem(index) != nullptr; }

    CGenericRegionManager* m_pManager = nullptr;
    float m_fBestTargetDistance = kNone;
    float m_fBestTargetTime = kNone;
    bool m_bPartial = false;  // searched until a point: a point missing may still be reachable

private:
    friend class CRegionPathwayItem;
    friend class CRegionPathwaySearch;  // Export covers the slots of the points it reached
    // Object lists by point index, made when the first is asked for: a slot
    // holds the finished list (published for readers without the lock).
    struct SObjectLists {
        explicit SObjectLists(size_t n) : m_Done(n), m_Owned(n) {}
        std::vector<std::atomic<const std::vector<const CAIRegionObject*>*>> m_Done;
        std::vector<std::unique_ptr<std::vector<const CAIRegionObject*>>> m_Owned;
    };
    std::unique_ptr<SObjectLists> m_pObjectLists;
    std::atomic<SObjectLists*> m_pPublishedLists{nullptr};  // m_pObjectLists, for readers without the lock
    std::vector<std::unique_ptr<SObjectLists>> m_RetiredLists;  // outgrown, still read by slower readers
    // A set holds thousands of items: they are made in blocks, not one by one,
    // each item when it is asked for (a block is raw memory till then).
    struct SBlock {
        CRegionPathwayItem* m_pItems = nullptr;  // owned
        size_t m_uSize = 0;
    };
    std::vector<SBlock> m_Blocks;
    // By point index from m_uFirst on, over the indices that hold items
    // (a set searched part of the way holds a few regions of thousands):
    // 0 for no item, else the item's block (the top bits) and its place in
    // the block + 1.
    static constexpr int kPlaceBits = 24;
    static constexpr uint32_t kPlaceMask = (1u << kPlaceBits) - 1u;
    static constexpr size_t kMaxBlocks = size_t{1} << (32 - kPlaceBits);
    std::vector<uint32_t> m_Slots;
    size_t m_uFirst = 0;
    size_t m_uCount = 0;  // the points the set answers for (Resize)
    // Slots from first to last at least, blank where new.
    void CoverSlots(size_t first, size_t last);
    static void FreeBlock(CRegionPathwayItem* items);
    // The blocks and tables of sets gone, for the sets made next (a turn
    // makes thousands of sets, each of thousands of items): shared by all
    // threads, and held to a bound.
    struct SMemoryPool;
    static SMemoryPool& MemoryPool();
    // Gives the blocks and the table back to the pool.
    void GiveBackMemory();
    size_t m_uBlockUsed = 0, m_uBlockSize = 0;  // of the last block
    size_t m_uItemsMade = 0;
};

// A region's cost terms under one pathway search's factors.
struct CRegionSearchTerms {
    int m_iStamp = 0;  // the search they were worked out for
    float m_fStrengthCost = 0.0f, m_fPresenceCost = 0.0f, m_fInfluenceCost = 0.0f;
    float m_fStrengthDanger = 0.0f, m_fPresenceRisk = 0.0f, m_fInfluenceRisk = 0.0f;
};

// Counters of the searches, for the benchmark.
struct CRegionSearchCounters {
    long long m_iSearches = 0;
    long long m_iPops = 0;
    long long m_iRequeues = 0;
};

class CRegionPathwaySearch {
public:
    static constexpr float kNone = 1000000.0f;
    enum ERelation { kWar = 1, kNeutral = 2 };

    explicit CRegionPathwaySearch(CGenericRegionManager* manager = nullptr);
    void SetManager(CGenericRegionManager* manager) { m_pManager = manager; }

    // Set-up
    void Reset();
    void SetPerspective(int player);
    void CopyRelations(const std::vector<int>& relations);
    void SetSpeedsFromUnitType(const CUnitTemplate& type);
    void SetSpeeds(const CTerrainMultipliers& speeds) { m_Speeds = speeds; }
    void ClearFactors();
    // Factor f (0..5) of every player at war (relation 1) or neutral (2).
    void SetFactorForRelation(int factor, int relation, float value);
    // Factor f of every player but p: allied or closer, neutral, war.
    void SetFactorByRelation(int factor, int player, float allied, float neutral, float war);
    void ApplyNoThreatPreset(int player);
    void ApplyThreatAvoidancePreset(int player);
    void ApplyRiskPreset(int neutralMode, int enemyMode, float strength);
    float GetFactor(int player, int factor) const;

    void SetDistanceFactors(float land, float water) {
        m_fLandFactor = land;
        m_fWaterFactor = water;
    }
    void SetMaxDistance(float d) { m_fMaxDistance = d; }
    void SetCityAsLand(bool b) { m_bCityAsLand = b; }
    void SetCityAsWater(bool b) { m_bCityAsWater = b; }
    void SetTransitionPenalty(float p) { m_fTransitionPenalty = p; }
    void SetMaxTransitions(int n) { m_iMaxTransitions = n; }
    int GetGeneration() const { return m_iGeneration; }

    // Starts and targets
    void AddStartRegion(CGenericRegion* region);
    void AddStartItem(CPathfinderPoint* point);
    void AddStartAt(float x, float y);
    // Nothing for an empty entry or an index out of range.
    void AddStartPoint(int index);
    void AddStartsWithObjectsOf(int player);
    void AddStartsWithCitiesAndSitesOf(int player);
    enum EAssetFlags { kCities = 1, kAirfields = 2, kAirCarriers = 4, kLandCarriers = 8, kCaptors = 32, kAir = 64 };
    void AddStartsWithAssetsOf(int player, int flags);
    CPathfinderPoint* MarkTargetAt(float x, float y);
    void MarkTarget(CPathfinderPoint* point);

    // Searches
    // Regions only, by distance; city regions friendly to the player count as land.
    void SearchRegions(int player, bool friendlyCity);
    // Regions and roads, by travel time, cut at the best target. Points are
    // settled cheapest first (ties in the order they were queued), each
    // spreading once; with a stop point set the search ends once that point
    // is settled, and the export then holds the settled points only: the
    // same items, ways back included, that the whole search gives them.
    void Search();
    // Until Reset; null: the whole search.
    void SetStopAt(const CPathfinderPoint* point) { m_pStopAt = point; }
    void Export(int flag, CRegionPathwaySet& set) const;
    // The last search's distance to the point; kNone where it did not get.
    float GetReachedDistance(const CPathfinderPoint& point) const;
    // The same for the cost, as an export's item holds it.
    float GetReachedCost(const CPathfinderPoint& point) const;
    // The same for the transitions; -1 where it did not get.
    int GetReachedTransitions(const CPathfinderPoint& point) const;
    // Everything set since Reset that Search reads besides the regions
    // themselves: two searches over unchanged regions with the same key
    // export the same set. Empty when the starts include items or a target
    // is marked (those are not worth keeping).
    std::string GetSettingsKey() const;

    // Cost terms of a region
    float GetPresenceCost(const CGenericRegion& r) const;
    float GetStrengthCost(const CGenericRegion& r) const;
    float GetInfluenceCost(const CGenericRegion& r) const;
    float GetPresenceRisk(const CGenericRegion& r) const;
    float GetStrengthDanger(const CGenericRegion& r) const;
    float GetInfluenceRisk(const CGenericRegion& r) const;

    // Brings every adjacency's kept centre distance up to date, so that
    // searches started afterwards only read it (call before searching side by side).
    void MeasureCentreDistances() const;

    // Totals of all threads' searches, each added when it ends.
    static CRegionSearchCounters& Counters();

private:
    // What the search knows of one point, valid for the generation in m_iReachedStamp only.
    struct CPointState {
        float m_fCost = 0.0f;
        float m_fDistance = 0.0f;
        float m_fTime = 0.0f;
        float m_fTerm4 = 0.0f, m_fTerm3 = 0.0f, m_fTerm5 = 0.0f;
        int m_iReachedStamp = 0;
        int m_iTargetStamp = 0;
        // The spread round of the search that last spread from this point with
        // its present values (0 once they change): spreading again changes nothing.
        int m_iSpreadStamp = 0;
        int m_iTransitions = 0;
        int m_iArrivalClass = 0;
        CPathfinderPoint* m_pPredecessor = nullptr;
    };
    CPointState& StateOf(const CPathfinderPoint& p);
    // The same for the point's index, known beforehand.
    CPointState& StateAt(int index, const CPathfinderPoint& p);
    // Null for a point the search never held.
    const CPointState* FindState(const CPathfinderPoint& p) const;
    CPointState& GrowStatesFor(const CPathfinderPoint& p);
    int PlayerCount() const;
    bool IsCityFriendly(const CGenericRegion& region, int player) const;
    float SpeedOfStart(const CPathfinderPoint& p) const;
    void TakeStarts(bool regionsOnly);
    void StartPoint(CPathfinderPoint& p, float itemCost, float itemTime, float t4, float t3, float t5);
    bool CountsTransition(const CPathfinderPoint& from, const CPointState& state, int toClass) const;
    // Whether the point taken off the queue has values it has not spread yet
    // in this search; marks them spread.
    bool TakeSpread(CPointState& p) const;
    // Starts a new round of spreading; the cost terms worked out by the
    // searches before stay while the factors and the regions do.
    void NewTermsStamp();
    // Adds this search's counts to the shared totals.
    void FlushCounts();
    // The region's cost terms under this search's factors (the Get... terms above).
    const CRegionSearchTerms& TermsOf(const CGenericRegion& r) const;
    // The same for the region's index, known beforehand.
    const CRegionSearchTerms& TermsAt(int index, const CGenericRegion& r) const;
    // TermsOf for a region whose terms are not yet of this search.
    const CRegionSearchTerms& ComputeTermsOf(const CGenericRegion& r) const;
    // Centre to centre, as GetDistance gives it.
    float CentreDistance(const CPathfinderPoint& p, const CAdjacentRegionDesc& a) const;

    CGenericRegionManager* m_pManager = nullptr;
    std::vector<int> m_Relations;  // of the perspective player, by player
    std::vector<CGenericRegion*> m_StartRegions;
    std::vector<std::unique_ptr<CRegionPathwayItem>> m_StartItems;
    bool m_bReady = false;
    bool m_bTargetMarked = false;
    int m_iGeneration = 1;
    int m_iPerspective = 0;
    CTerrainMultipliers m_Speeds;
    float m_fLandFactor = 1.0f;
    float m_fWaterFactor = 1.0f;
    float m_fMaxDistance = kNone;
    bool m_bCityAsLand = false;
    bool m_bCityAsWater = false;
    float m_fTransitionPenalty = 0.0f;
    int m_iMaxTransitions = -1;
    std::vector<CPathfinderPoint*> m_Queue;
    size_t m_iHead = 0;
    // Search's queue: a heap, cheapest first, then first queued.
    struct SQueued {
        uint64_t m_uKey;  // cost, then queue order
        CPathfinderPoint* m_pPoint;
    };
    std::vector<SQueued> m_Heap;
    uint32_t m_uQueued = 0;
    void Push(CPathfinderPoint* point, float cost);
    CPathfinderPoint* PopCheapest();
    // The starts taken, into the heap.
    void QueueStarts();
    const CPathfinderPoint* m_pStopAt = nullptr;
    bool m_bStoppedEarly = false;  // the last search ended at its stop point
    // Every point the generation reached, once each: Export walks these, not
    // every point of the map.
    std::vector<CPathfinderPoint*> m_Reached;
    std::vector<std::array<float, 6>> m_Factors;  // by player, entry 0 unused
    int m_iSpreadRound = 0;  // of this search, for TakeSpread
    std::vector<CPointState> m_States;  // by point index
    CRegionSearchCounters m_Counts;     // not yet added to the totals
    // Regions' cost terms, worked out once for a set of factors while the
    // regions stay: a region is reached over many edges and by many searches,
    // and a player's searches take turns among a few sets of factors.
    struct STermsTable {
        std::vector<std::array<float, 6>> m_Factors;
        unsigned m_uRevision = 0;  // the regions' revision the terms were worked out at
        int m_iStamp = 0;          // 0: unused
        unsigned m_uLastUse = 0;
        std::vector<int> m_Players;  // players with a factor above 0
        std::vector<CRegionSearchTerms> m_Terms;  // by point index
    };
    mutable std::array<STermsTable, 4> m_TermsTables;
    size_t m_iTermsTable = 0;  // this search's
    unsigned m_uTermsUses = 0;
};

// Searches of the calling thread's own over the given managers, for as long
// as this lives: the managers' GetSearch answers with them on this thread.
// Plans that run side by side then never share a search's working state,
// and the managers' own searches stay with the thread that made them.
class CThreadOwnSearches {
public:
    explicit CThreadOwnSearches(std::initializer_list<CGenericRegionManager*> managers);
    ~CThreadOwnSearches();
    CThreadOwnSearches(const CThreadOwnSearches&) = delete;
    CThreadOwnSearches& operator=(const CThreadOwnSearches&) = delete;
    // This thread's own search over the manager; null when it has none.
    static CRegionPathwaySearch* Find(const CGenericRegionManager* manager);

private:
    std::vector<std::pair<const CGenericRegionManager*, std::unique_ptr<CRegionPathwaySearch>>> m_Searches;
    CThreadOwnSearches* m_pOuter;  // the thread's set before this one
};
