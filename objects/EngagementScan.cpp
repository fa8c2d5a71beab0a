#include "objects/EngagementScan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <unordered_map>

#include "core/ParallelFor.h"
#include "objects/NearbyObjects.h"
#include "objects/PoiMobile.h"
#include "rules/AttackVs.h"
#include "rules/RecordReading.h"
#include "world/PoiNearbyIndex.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace qel {

namespace {

// A search that meets a stale carried entry drops it, which another search
// may see: such a tic is scanned one mobile after another.
bool AnyStaleCarried(const CWorldDesc& world) {
    auto stale = [](const CPoiObject& object) {
        if (!object.HasCarriedEntries()) return false;  // most carry nothing: no list to make
        for (const CPoiObject* carried : object.GetCarried())
            if (!carried->IsRemoved() && carried->GetContainerId() != object.GetId()) return true;
        return false;
    };
    // While the index stands it holds the world's objects, already cast.
    if (const CPoiNearbyIndex* index = world.GetNearbyIndex(); index && index->IsUsable()) {
        for (const CPoiObject* object : GetIndexedObjects(*index))
            if (object && stale(*object)) return true;
        return false;
    }
    for (IWorldPoi* poi : world.GetAllObjects())
        if (const CPoiObject* object = poi->AsPoiObject(); object && stale(*object)) return true;
    return false;
}

constexpr size_t kGrain = 32;

// The row whose piece of the table throws when filled next (tests).
constexpr size_t kNoFailingRow = ~size_t{0};
std::atomic<size_t> g_uFailingRow{kNoFailingRow};

bool ShouldFailRows(size_t begin, size_t end) {
    size_t row = g_uFailingRow.load(std::memory_order_relaxed);
    return row >= begin && row < end && g_uFailingRow.compare_exchange_strong(row, kNoFailingRow);
}

// The workers share a scan only where the last one of this thread made at
// least this many searches: about 0.3 us each alone, so some 300 us of work,
// well over the cost of waking them.
constexpr uint64_t kSearchesWorthSharing = 1024;

constexpr int kWar = 1;
constexpr float kCaptureReach = 5.0f;  // CAttackVs::IsInRange, mode 2
constexpr int kNeutral = 2;

// Each mobile keeps the objects of other owners that stood within its radius
// plus a margin, and tests only those from tic to tic. The lists stand while
// every object stays within kDrift on each axis of where it stood when they
// fell last (its anchor), and no object of the index appeared, left or
// changed owner. Two objects so placed are at most 2 sqrt 2 kDrift nearer
// than their anchors; one unit more covers the rounding of the distances.
constexpr float kDrift = 2.0f;
constexpr double kRootTwo = 1.4142135623730951;
constexpr double kListMargin = 2.0 * kRootTwo * kDrift + 1.0;

// What the scan asks of each object of the index, once per tic, so that most
// of the objects a search meets are passed over without a call. By entry; a
// search reads one of these per object it meets (the object and its id stand
// apart, read only for what it finds).
struct SScanObject {
    float x = 0.0f;  // as the index noted
    float y = 0.0f;
    int owner = 0;
    uint32_t seenBy = 0;  // as the index noted, players below its mask count
    // The cell it stands in; of a city or resource site, the cell of its map
    // position as the rules' distance takes it.
    int cellX = 0;
    int cellY = 0;
    int moveClass = 0;
    int16_t kind = 0;
    uint8_t flags = 0;  // kLooked, kBlocker, kCarries
    uint8_t spare = 0;  // every byte set, so rows compare as bytes
    static constexpr uint8_t kLooked = 1;   // not removed, of a kind the search looks at
    static constexpr uint8_t kBlocker = 2;  // a blocking mover, of class moveClass
    static constexpr uint8_t kCarries = 4;  // a city or site that carries objects
    bool Looked() const { return (flags & kLooked) != 0; }
    bool Blocker() const { return (flags & kBlocker) != 0; }
    bool Carries() const { return (flags & kCarries) != 0; }
    // Every byte: a kept finding stands only while the rows it read are as
    // they were (a float's bits alike give the same findings).
    bool operator==(const SScanObject& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};
static_assert(sizeof(SScanObject) == 32, "no padding: rows compare as bytes");

bool IsPlace(int kind) { return kind == enumPoiCity || kind == enumPoiResourceSource; }

// A rules' cell coordinate, as the rules' distance takes a world coordinate:
// the same as CWorldDescBase::UnitsToCell, worked out here without a call.
int RulesCellOf(float units) {
    const float cells = units * 0.25f;
    // rules::TruncateToInt, whose ends and NaN only the rare case meets.
    if (cells > -2.0e9f && cells < 2.0e9f) return static_cast<int>(cells);
    return rules::TruncateToInt(cells);
}

// Where an object of the index stood when the kept lists fell last.
struct SAnchor {
    const IWorldPoi* poi = nullptr;
    int owner = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// How far apart two points are along an axis, the short way round where it wraps.
inline double AxisGap(double a, double b, double size, bool wraps) {
    double d = std::fabs(a - b);
    if (wraps && d > size / 2.0) d = size - d;
    return d;
}

class CScanTables {
public:
    // Made by the first mobile that searches, in two steps: Begin on one
    // thread (false when the index cannot serve the scan), then the rows of
    // the table by FillRows, in pieces on every thread that searches.
    // entryOf[i] becomes the entry of objects[i] (-1 where none, or where the
    // object is listed twice).
    bool Begin(const CWorldDesc& world, const std::vector<CPoiObject*>& callers) {
        m_pWorld = &world;
        m_pIndex = world.GetNearbyIndex();
        if (!m_pIndex || !m_pIndex->IsUsable()) return false;
        const CWorldBuildDesc* settings = world.GetSettings();
        if (!settings) return false;
        m_iCellsX = settings->m_iCellsX;
        m_iCellsY = settings->m_iCellsY;
        m_ReachTest.Begin();
        m_iCaptureSteps = CUnitReachTest::FindMaxSteps(kCaptureReach);
        m_bCellWrapX = settings->m_bWrapX;
        m_bCellWrapY = settings->m_bWrapY;
        m_iPlayers = m_pIndex->GetMaskPlayers();
        const size_t count = static_cast<size_t>(m_pIndex->GetCount());
        m_bIdentical = HoldsAnchoredObjects(world, count);
        // Which objects carry anything is read anew only where some carried
        // list changed since the last scan: the lists lie far from what a row reads.
        const uint64_t carriedChanges = CPoiObject::GetCarriedListChanges();
        m_bCarriersKnown = m_bIdentical && carriedChanges == m_uCarriedChanges;
        m_uCarriedChanges = carriedChanges;
        PrepareAnchors(count);
        NoteMeasures();
        m_Objects.resize(count);
        m_RowChanged.resize(count);
        m_CarriesAt.resize(count);
        m_IdAt.resize(count);
        m_LinkAt.resize(count);
        // Cast here, once: each thread's own casts of the index would be made
        // anew. The same objects as in the last scan are cast already.
        if (!m_bIdentical) {
            const std::vector<CPoiObject*>& objects = GetIndexedObjects(*m_pIndex);
            m_ObjectAt.assign(objects.begin(), objects.end());
        }
        m_Relations.resize(static_cast<size_t>(m_iPlayers) * static_cast<size_t>(m_iPlayers));
        for (int a = 0; a < m_iPlayers; ++a)
            for (int b = 0; b < m_iPlayers; ++b)
                m_Relations[static_cast<size_t>(a * m_iPlayers + b)] = world.GetRelation(a, b);
        // Each owner's relations as masks of the others, for the list search.
        m_BlockedBy.assign(static_cast<size_t>(m_iPlayers), 0u);
        m_Fought.assign(static_cast<size_t>(m_iPlayers), 0u);
        if (m_iPlayers <= 32)
            for (int a = 0; a < m_iPlayers; ++a)
                for (int p = 0; p < m_iPlayers; ++p) {
                    const int in = m_Relations[static_cast<size_t>(p * m_iPlayers + a)];
                    if (in == kWar || in == kNeutral) m_BlockedBy[static_cast<size_t>(a)] |= 1u << p;
                    if (m_Relations[static_cast<size_t>(a * m_iPlayers + p)] == kWar)
                        m_Fought[static_cast<size_t>(a)] |= 1u << p;
                }
        MapCallers(callers, m_ObjectAt, m_bIdentical);
        return true;
    }

    size_t GetRows() const { return m_Objects.size(); }

    // The rows are filled in pieces of this many.
    static constexpr size_t kRowPiece = 128;

    // The kept lists made ready for the searches, once every row is filled
    // (each piece of rows checked its anchors on the way).
    void Anchor(const CWorldDesc& world) { KeepAnchors(world); }

    // The rows [begin, end) of the table; true when an object there carries
    // an entry that has left it (AnyStaleCarried).
    bool FillRows(size_t begin, size_t end) {
        if (ShouldFailRows(begin, end)) throw std::bad_alloc();
        if (m_bCheckAnchors) CheckAnchors(begin, end);
        const bool identical = m_bIdentical;
        bool stale = false;
        for (size_t entry = begin; entry < end; ++entry) {
            const SScanObject before = m_Objects[entry];
            if (FillRow(entry, identical)) stale = true;
            if (!identical || !(before == m_Objects[entry])) m_RowChanged[entry] = m_uScans;
        }
        return stale;
    }

    // One row of FillRows; true where its object carries an entry that has left it.
    bool FillRow(size_t entry, bool identical) {
        bool stale = false;
        CPoiObject* object = m_ObjectAt[entry];
        SScanObject& to = m_Objects[entry];
        // The same object as in the last scan keeps its kind.
        if (!identical) {
            to = SScanObject();
            if (object) to.kind = static_cast<int16_t>(object->GetKind());
            m_LinkAt[entry] = nullptr;
        }
        const int e = static_cast<int>(entry);
        to.x = m_pIndex->GetX(e);
        to.y = m_pIndex->GetY(e);
        to.owner = m_pIndex->GetOwner(e);
        to.flags = 0;
        if (!object) return stale;
        if (const CResourceLink* link = object->GetLink(); !link || link != m_LinkAt[entry]) {
            m_LinkAt[entry] = link;
            m_IdAt[entry] = object->GetId();
        }
        to.cellX = RulesCellOf(to.x);
        to.cellY = RulesCellOf(to.y);
        const int kind = to.kind;
        // Most carry nothing: no list to copy.
        const bool carries = m_bCarriersKnown ? m_CarriesAt[entry] != 0 : object->HasCarriedEntries();
        m_CarriesAt[entry] = carries;
        std::vector<CPoiObject*> carried;
        if (carries) {
            carried = object->GetCarried();
            const int id = object->GetId();
            for (const CPoiObject* in : carried)
                if (!in->IsRemoved() && in->GetContainerId() != id) stale = true;
        }
        const bool looked = !object->IsRemoved() && kind != enumPoiAirfield && kind != enumPoiFortification &&
                            kind != enumPoiMountain;
        if (!looked) return stale;
        to.flags = SScanObject::kLooked;
        to.seenBy = m_pIndex->GetSeenMask(e);
        if (IsPlace(kind)) {
            // Its capture reach (CanReachTarget, mode 2) is met from its
            // map position, or through what it carries.
            const SMapPoint at = object->GetMapPosition();
            to.cellX = RulesCellOf(at.x);
            to.cellY = RulesCellOf(at.y);
            if (!carried.empty()) to.flags |= SScanObject::kCarries;
        }
        if (kind == enumPoiUnit || kind == enumPoiUnitGroup)
            if (const CPoiMobile* mobile = object->AsPoiMobile(); mobile && mobile->IsBlocking()) {
                to.flags |= SScanObject::kBlocker;
                to.moveClass = mobile->GetMovementClass();
            }
        return stale;
    }

    // After a scan that failed half way: its rows, objects and callers are
    // not what the anchors say, so the next scan makes all anew.
    void Forget() {
        ++m_uEpoch;
        m_pAnchorWorld = nullptr;
        m_Anchors.clear();
        m_Callers.clear();
    }

    int EntryOf(size_t caller) const { return m_EntryOf[caller]; }

    // The kept lists are read in two steps ahead of their searches: the
    // list itself, then the table rows it names. Only the thread that
    // searches for the callers asks for theirs, so no list is being made
    // meanwhile.
    void AskList(size_t caller) const {
        const int entry = m_EntryOf[caller];
        if (entry < 0) return;
        const std::vector<int>& list = m_Lists[static_cast<size_t>(entry)];
        if (!list.empty()) __builtin_prefetch(list.data());
    }
    void AskRows(size_t caller) const {
        const int entry = m_EntryOf[caller];
        if (entry < 0) return;
        // A memo that stood last scan most likely stands again: its rows go unread.
        if (m_Memos[static_cast<size_t>(entry)].stood + 1 == m_uScans) return;
        const SScanObject* rows = m_Objects.data();
        for (int other : m_Lists[static_cast<size_t>(entry)]) __builtin_prefetch(rows + other);
    }

    int IdOf(int entry) const { return m_IdAt[static_cast<size_t>(entry)]; }
    // Whether the callers list some object twice.
    bool CallersRepeat() const { return m_bRepeats; }
    SEngagementScanCounts GetCounts() const { return {m_uListsFell, m_uKeptSearches.load()}; }
    void AddSearches(uint64_t searches, uint64_t kept) {
        m_uSearches += searches;
        m_uKeptSearches += kept;
    }

    // The mobile's search with the index and these tables, as the plain
    // search finds: what blocks it is decided here, and only the objects it
    // may take on are asked about. entry: the mobile's own (-1 unknown).
    // Returns whether a list kept from an earlier scan answered.
    // met, when given: the entries of the other owners' objects within the radius, ascending.
    // key: the mobile's GetEngagementReachKey.
    bool Find(CPoiMobile& mobile, int entry, const SEngagementSearch& search, const void* key,
              SEngagementFindings& found, std::vector<int>* met) {
        const int owner = mobile.GetOwner();
        if (met) met->clear();
        if (!m_pIndex->CanAnswer(search.x, search.y, search.radius)) {
            mobile.FindCombatAndBlocking(found);
            return false;
        }
        bool old = false;
        const std::vector<int>* list = KeptList(entry, owner, search, old);
        // Nobody of another owner near: nothing blocks it or is fought.
        if (list && list->empty()) return old;
        // What the table noted of the mobile itself where it stands as noted.
        const SScanObject* self = nullptr;
        if (entry >= 0 && search.x == m_pIndex->GetX(entry) && search.y == m_pIndex->GetY(entry)) {
            const SScanObject& noted = m_Objects[static_cast<size_t>(entry)];
            if (m_ObjectAt[static_cast<size_t>(entry)] == &mobile && noted.Looked() && (noted.kind == enumPoiUnit || noted.kind == enumPoiUnitGroup))
                self = &noted;
        }
        const bool blocking = self ? self->Blocker() : mobile.IsBlocking();
        const int moveClass = !blocking ? 0 : self ? self->moveClass : mobile.GetMovementClass();
        const int cellX = self ? self->cellX : RulesCellOf(search.x);
        const int cellY = self ? self->cellY : RulesCellOf(search.y);
        const bool fromHere = self && search.from.x == search.x && search.from.y == search.y;
        const int fromX = fromHere ? cellX : RulesCellOf(search.from.x);
        const int fromY = fromHere ? cellY : RulesCellOf(search.from.y);
        thread_local std::vector<int> blockList;
        thread_local std::vector<int> fightList;
        std::vector<int>& blocks = blockList;
        std::vector<int>& fights = fightList;
        // How many of each list hold what was found (a list search leaves
        // room beyond them).
        size_t blockCount = 0;
        size_t fightCount = 0;
        const SListMemo* kept = nullptr;  // the memo that stands or was made: read in their place
        bool listed = false;  // ScanList filled them

        const bool ownerListed = owner >= 0 && owner < m_iPlayers;
        const uint32_t ownerBit = ownerListed ? 1u << owner : 0u;
        const float unitLimit = search.longest + 5.0f;
        const long long unitSteps = search.unitReach ? CUnitReachTest::MaxSteps(unitLimit) : -1;
        if (list && !met && ownerListed && m_iPlayers <= 32) {
            // In entry order already.
            SListScan scan;
            scan.owner = owner;
            scan.ownerBit = ownerBit;
            scan.blockedBy = blocking ? m_BlockedBy[static_cast<size_t>(owner)] : 0u;
            scan.fought = m_Fought[static_cast<size_t>(owner)];
            scan.moveClass = moveClass;
            scan.cellX = cellX;
            scan.cellY = cellY;
            scan.fromX = fromX;
            scan.fromY = fromY;
            scan.unitReach = search.unitReach;
            scan.unitLimit = unitLimit;
            scan.unitSteps = unitSteps;
            SListMemo& memo = m_Memos[static_cast<size_t>(entry)];
            if (MemoStands(memo, entry, *list, scan, search)) {
                memo.stood = m_uScans;
                kept = &memo;
                listed = true;
            } else {
                // Scanned straight into the memo, which is then read as a standing one.
                const CPoiNearbyIndex::CWithin within(*m_pIndex, search.x, search.y, search.radius);
                memo.scan = 0;
                listed = ScanList(*list, within, scan, memo.blocks, memo.fights, memo.blockCount, memo.fightCount);
                if (listed) {
                    memo.scan = m_uScans;
                    memo.epoch = m_uEpoch;
                    memo.of = scan;
                    memo.x = search.x;
                    memo.y = search.y;
                    memo.radius = search.radius;
                    // Read from its own row, where it stands, of a reach its key tells.
                    memo.standing = self && fromHere && key;
                    memo.key = key;
                    kept = &memo;
                }
            }
            if (kept) {
                blockCount = kept->blockCount;
                fightCount = kept->fightCount;
            }
        }
        if (!listed) {
            // The general way: where met is asked for, there is no list, or an
            // owner lies beyond the relations' masks. The owner's relations both
            // ways are read flat where the table holds them.
            const int* relationsOut =
                ownerListed ? m_Relations.data() + static_cast<size_t>(owner) * m_iPlayers : nullptr;
            const int* relationsIn = ownerListed ? m_Relations.data() + owner : nullptr;
            auto visit = [&](int other, const SScanObject& it) {
                if (met) met->push_back(other);
                if (!it.Looked()) return;
                const int otherOwner = it.owner;
                const bool otherListed = ownerListed && otherOwner >= 0 && otherOwner < m_iPlayers;
                // CPoiMobile::Blocks, of the flags noted for the tic.
                if (blocking && it.Blocker() && it.moveClass == moveClass) {
                    const int in = otherListed ? relationsIn[static_cast<size_t>(otherOwner) * m_iPlayers]
                                               : Relation(otherOwner, owner);
                    if ((in == kWar || in == kNeutral) && CellsWithinFour(cellX, cellY, it.cellX, it.cellY))
                        blocks.push_back(other);
                }
                const int out = otherListed ? relationsOut[otherOwner] : Relation(owner, otherOwner);
                if (out != kWar || !(ownerListed ? (it.seenBy & ownerBit) != 0 : SeenBy(other, owner))) return;
                if (search.unitReach && it.kind == enumPoiUnit &&
                    !m_ReachTest(fromX, fromY, it.cellX, it.cellY, unitLimit, unitSteps))
                    return;
                // A unit reaches a place that carries nothing only where the
                // rules' distance is within capture reach; elsewhere
                // TestEngagementPartner takes nothing.
                if (search.unitReach && IsPlace(it.kind) && !it.Carries() &&
                    !m_ReachTest(fromX, fromY, it.cellX, it.cellY, kCaptureReach, m_iCaptureSteps))
                    return;
                fights.push_back(other);
            };
            blocks.clear();
            fights.clear();
            if (list) {
                const CPoiNearbyIndex::CWithin within(*m_pIndex, search.x, search.y, search.radius);
                for (int other : *list) {
                    const SScanObject& it = m_Objects[static_cast<size_t>(other)];
                    if (it.owner != owner && within(it.x, it.y)) visit(other, it);
                }
            } else {
                m_pIndex->ForEachWithin(
                    search.x, search.y, search.radius, [owner](int other) { return other != owner; },
                    [&](int, int other, int, float, float) { visit(other, m_Objects[static_cast<size_t>(other)]); });
                // In object order, as the plain search finds them.
                CPoiNearbyIndex::SortEntries(blocks);
                CPoiNearbyIndex::SortEntries(fights);
                if (met) CPoiNearbyIndex::SortEntries(*met);
            }
            blockCount = blocks.size();
            fightCount = fights.size();
        }
        const int* blockAt = kept ? kept->blocks.data() : blocks.data();
        const int* fightAt = kept ? kept->fights.data() : fights.data();
        TakeFound(mobile, blockAt, blockCount, fightAt, fightCount, found);
        return old;
    }

    // A mobile whose last list search stands as it was made: the same object
    // at its entry, its row, its list and the rows the list names unchanged
    // since, standing where it stood, searching with the same reach (its
    // key), under the same relations and measures (the epoch). Then it finds
    // what that search found, and the search is not made again: true, with
    // found filled. False where anything may differ; the full search follows.
    bool FindStanding(CPoiMobile& mobile, int entry, SEngagementFindings& found) {
        if (entry < 0) return false;
        const size_t at = static_cast<size_t>(entry);
        SListMemo& memo = m_Memos[at];
        if (memo.scan == 0 || !memo.standing) return false;
        // The table first, the mobile after: a memo that fell here stays
        // fallen, and is dropped so that the search made next need not ask.
        const uint64_t since = memo.scan;
        if (memo.epoch != m_uEpoch || m_ListChanged[at] > since) {
            memo.scan = 0;
            return false;
        }
        // Its own row before the rows of its list: a mobile that moved (most
        // walkers) fails here, and the search's own memo test turns it down
        // by its place before reading the list.
        if (m_ObjectAt[at] != &mobile || m_RowChanged[at] > since || !(m_ListRadius[at] >= memo.radius))
            return false;
        bool same = true;
        const uint64_t* changed = m_RowChanged.data();
        for (const int other : m_Lists[at]) same &= changed[static_cast<size_t>(other)] <= since;
        if (!same) {
            memo.scan = 0;
            return false;
        }
        const SListScan& of = memo.of;
        const int owner = of.owner;
        if (mobile.GetOwner() != owner) return false;
        const size_t ownerAt = static_cast<size_t>(owner);
        const uint32_t blockedBy = m_Objects[at].Blocker() ? m_BlockedBy[ownerAt] : 0u;
        if (blockedBy != of.blockedBy || m_Fought[ownerAt] != of.fought) return false;
        if (!mobile.SearchesForEngagement() || mobile.GetEngagementReachKey() != memo.key) return false;
        // Where the search would stand (a mobile's GetPosition is its map position).
        const SMapPoint here = mobile.GetMapPosition();
        if (here.x != memo.x || here.y != memo.y) return false;
        memo.stood = m_uScans;
        found.blocking.clear();
        found.partners.clear();
        TakeFound(mobile, memo.blocks.data(), memo.blockCount, memo.fights.data(), memo.fightCount, found);
        return true;
    }

private:
    // A moved entry that joins another's list.
    struct SJoin {
        int list;
        int entry;
    };
    // What each piece of rows found of its anchors (CheckAnchors), while
    // m_bCheckAnchors: they may stand.
    struct SAnchorPiece {
        std::vector<int> moved;
        double drift = 0.0;
        std::vector<SJoin> joins;
        bool unanswered = false;  // a join query went unanswered: the lists fall
        bool deferred = false;    // its joins are left to Reanchor
    };

    // What a search found, from the entries that block the mobile and those it may fight.
    void TakeFound(CPoiMobile& mobile, const int* blockAt, size_t blockCount, const int* fightAt, size_t fightCount,
                   SEngagementFindings& found) const {
        for (size_t i = 0; i < blockCount; ++i) found.blocking.push_back(IdOf(blockAt[i]));
        // A partner is taken on only where ShouldAutoAttack says so.
        if (fightCount != 0 && !mobile.StaysEntrenched())
            for (size_t i = 0; i < fightCount; ++i)
                mobile.TestEngagementPartner(*m_ObjectAt[static_cast<size_t>(fightAt[i])], found);
    }

    // What a list search holds of its mobile.
    struct SListScan {
        long long unitSteps = -1;
        int owner = 0;
        uint32_t ownerBit = 0;
        uint32_t blockedBy = 0;  // 0 where the mobile does not block
        uint32_t fought = 0;
        int moveClass = 0;
        int cellX = 0;
        int cellY = 0;
        int fromX = 0;
        int fromY = 0;
        float unitLimit = 0.0f;
        uint32_t unitReach = 0;  // a bool, full width: no padding
        uint32_t spare = 0;
        // As bytes, as the rows.
        bool operator==(const SListScan& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
    };
    static_assert(sizeof(SListScan) == 56, "no padding: scans compare as bytes");

    // What a mobile's last list scan found (entries, in list order), and
    // for what: it stands while the search, the list and the rows it names
    // are as they were.
    struct SListMemo {
        uint64_t scan = 0;  // that made it, 0 none
        uint64_t stood = 0;  // the last scan it stood in
        uint64_t epoch = 0;
        SListScan of;
        float x = 0.0f;
        float y = 0.0f;
        float radius = 0.0f;
        // Found: the first blockCount and fightCount entries (room lies beyond).
        std::vector<int> blocks;
        std::vector<int> fights;
        size_t blockCount = 0;
        size_t fightCount = 0;
        const void* key = nullptr;  // the mobile's reach key
        bool standing = false;      // FindStanding may read it
    };

    bool MemoStands(const SListMemo& memo, int entry, const std::vector<int>& list, const SListScan& scan,
                    const SEngagementSearch& search) const {
        if (memo.scan == 0 || memo.epoch != m_uEpoch || m_ListChanged[static_cast<size_t>(entry)] > memo.scan ||
            !(memo.of == scan) || memo.x != search.x || memo.y != search.y || memo.radius != search.radius)
            return false;
        const uint64_t* changed = m_RowChanged.data();
        const uint64_t since = memo.scan;
        bool same = true;
        for (const int other : list) same &= changed[static_cast<size_t>(other)] <= since;
        return same;
    }

    // What every list scan reads besides its own search, rows and list: a
    // change drops every memo.
    void NoteMeasures() {
        const bool same = m_iPlayers == m_iMeasuredPlayers && m_iCellsX == m_iMeasuredCellsX &&
                          m_iCellsY == m_iMeasuredCellsY && m_bCellWrapX == m_bMeasuredWrapX &&
                          m_bCellWrapY == m_bMeasuredWrapY && m_ReachTest == m_MeasuredReach &&
                          m_iCaptureSteps == m_iMeasuredCaptureSteps;
        if (same) return;
        ++m_uEpoch;
        m_iMeasuredPlayers = m_iPlayers;
        m_iMeasuredCellsX = m_iCellsX;
        m_iMeasuredCellsY = m_iCellsY;
        m_bMeasuredWrapX = m_bCellWrapX;
        m_bMeasuredWrapY = m_bCellWrapY;
        m_MeasuredReach = m_ReachTest;
        m_iMeasuredCaptureSteps = m_iCaptureSteps;
    }

    // Find's tests over a kept list, with the owner's relations as masks (at
    // most 32 players, the owner among them): the entries that block it and
    // those it may fight, in list order, the first blockCount and fightCount
    // of the lists. False, with them unfinished, where an object's owner lies
    // beyond the masks.
    bool ScanList(const std::vector<int>& list, const CPoiNearbyIndex::CWithin& within, const SListScan& scan,
                  std::vector<int>& blocks, std::vector<int>& fights, size_t& blockCount, size_t& fightCount) const {
        // Written through pointers into room made beforehand: a list search
        // finds at most one of each per entry.
        const size_t most = list.size();
        if (blocks.size() < most) blocks.resize(most);
        if (fights.size() < most) fights.resize(most);
        int* blockAt = blocks.data();
        int* fightAt = fights.data();
        size_t blocked = 0;
        size_t fought = 0;
        const SScanObject* rows = m_Objects.data();
        const unsigned players = static_cast<unsigned>(m_iPlayers);
        const int owner = scan.owner;
        const uint32_t blockedBy = scan.blockedBy;
        const uint32_t foughtBy = scan.fought;
        const uint32_t ownerBit = scan.ownerBit;
        const int moveClass = scan.moveClass;
        const long long cellsX = m_iCellsX;
        const long long cellsY = m_iCellsY;
        const bool wrapX = m_bCellWrapX;
        const bool wrapY = m_bCellWrapY;
        const CUnitReachTest& reach = m_ReachTest;
        for (const int other : list) {
            const SScanObject& it = rows[static_cast<size_t>(other)];
            const int otherOwner = it.owner;
            if (otherOwner == owner || !it.Looked() || !within(it.x, it.y)) continue;
            if (static_cast<unsigned>(otherOwner) >= players) return false;
            const uint32_t bit = 1u << otherOwner;
            if ((blockedBy & bit) != 0 && it.Blocker() && it.moveClass == moveClass) {
                // CellsWithinFour from the cell the mobile stands in.
                long long dx = std::llabs(static_cast<long long>(it.cellX) - scan.cellX);
                long long dy = std::llabs(static_cast<long long>(it.cellY) - scan.cellY);
                if (wrapX && cellsX - dx < dx) dx = cellsX - dx;
                if (wrapY && cellsY - dy < dy) dy = cellsY - dy;
                if (dx < 4 && dy < 4 && dx * dx + dy * dy < 16) blockAt[blocked++] = other;
            }
            if ((foughtBy & bit) == 0 || (it.seenBy & ownerBit) == 0) continue;
            if (scan.unitReach) {
                if (it.kind == enumPoiUnit) {
                    if (!reach(scan.fromX, scan.fromY, it.cellX, it.cellY, scan.unitLimit, scan.unitSteps)) continue;
                } else if (IsPlace(it.kind) && !it.Carries() &&
                           !reach(scan.fromX, scan.fromY, it.cellX, it.cellY, kCaptureReach, m_iCaptureSteps)) {
                    continue;
                }
            }
            fightAt[fought++] = other;
        }
        blockCount = blocked;
        fightCount = fought;
        return true;
    }

    // True when the kept lists of the last tics still stand for this index:
    // an object that drifted past kDrift or changed owner is anchored where
    // it stands now, its own list dropped and it is added to every list that
    // must now hold it. Otherwise (objects came or went, or too many moved)
    // all anchors are set anew, with every list dropped.
    // Begin found whether each entry holds the object it held in the last
    // scan (m_bIdentical).
    bool KeepAnchors(const CWorldDesc& world) {
        const size_t count = static_cast<size_t>(m_pIndex->GetCount());
        const float width = m_pIndex->GetWidth();
        const float height = m_pIndex->GetHeight();
        const bool wrapX = m_pIndex->WrapsX();
        const bool wrapY = m_pIndex->WrapsY();
        if (m_bCheckAnchors && Reanchor()) return true;
        m_pAnchorWorld = &world;
        m_fAnchorWidth = width;
        m_fAnchorHeight = height;
        m_bAnchorWrapX = wrapX;
        m_bAnchorWrapY = wrapY;
        m_Anchors.resize(count);
        for (size_t entry = 0; entry < count; ++entry) {
            const int e = static_cast<int>(entry);
            m_Anchors[entry] = {m_pIndex->GetObject(e), m_pIndex->GetOwner(e), m_pIndex->GetX(e), m_pIndex->GetY(e)};
        }
        if (m_Lists.size() < count) {
            m_Lists.resize(count);
            m_ListChanged.resize(count);
            m_Memos.resize(count);
        }
        ++m_uEpoch;
        m_ListRadius.assign(count, -1.0f);
        m_fWidestBound.store(-1.0f, std::memory_order_relaxed);
        m_ListScan.assign(count, 0);
        m_dDrift = 0.0;
        ++m_uListsFell;
        return false;
    }

    // Whether every entry of the index holds the object anchored there in
    // the last scan, of the same world.
    bool HoldsAnchoredObjects(const CWorldDesc& world, size_t count) const {
        if (&world != m_pAnchorWorld || count != m_Anchors.size()) return false;
        const SAnchor* anchors = m_Anchors.data();
        for (size_t entry = 0; entry < count; ++entry)
            if (anchors[entry].poi != m_pIndex->GetObject(static_cast<int>(entry))) return false;
        return true;
    }

    // Begin's part of the anchors: whether the pieces of rows check them
    // (every entry holds its anchor's object, on a world of the same size),
    // with room for what each piece finds.
    void PrepareAnchors(size_t count) {
        ++m_uScans;
        // The searches of the last scan, all added by now: a scan's first
        // search makes the tables before any adds its count.
        m_uLastSearches = m_uSearches.exchange(0);
        m_bCheckAnchors = m_bIdentical && m_pIndex->GetWidth() == m_fAnchorWidth &&
                          m_pIndex->GetHeight() == m_fAnchorHeight && m_pIndex->WrapsX() == m_bAnchorWrapX &&
                          m_pIndex->WrapsY() == m_bAnchorWrapY;
        if (!m_bCheckAnchors) return;
        // Where few search (the turn server), the lists are cheaper made anew.
        m_uMostMoved = std::min<uint64_t>(count / 4, m_uLastSearches);
        const size_t pieces = (count + kRowPiece - 1) / kRowPiece;
        if (m_Pieces.size() < pieces) m_Pieces.resize(pieces);
        m_iPieces = pieces;
        // Each piece looks for the lists its moved objects join as far out as
        // the widest list may need them.
        m_fWidest = m_fWidestBound.load(std::memory_order_relaxed);
        m_uMovedSoFar.store(0);
    }

    // The anchors of the entries [begin, end), a piece of rows: those that
    // drifted too far or changed owner, the largest drift of the others, and
    // the lists the moved ones join. Reads only what no piece writes.
    void CheckAnchors(size_t begin, size_t end) {
        SAnchorPiece& piece = m_Pieces[begin / kRowPiece];
        piece.moved.clear();
        piece.joins.clear();
        piece.unanswered = false;
        double drift = 0.0;
        const CPoiNearbyIndex& index = *m_pIndex;
        const SAnchor* anchors = m_Anchors.data();
        const double width = m_fAnchorWidth;
        const double height = m_fAnchorHeight;
        const bool wrapX = m_bAnchorWrapX;
        const bool wrapY = m_bAnchorWrapY;
        for (size_t entry = begin; entry < end; ++entry) {
            const SAnchor& anchor = anchors[entry];
            const int e = static_cast<int>(entry);
            const double gap = std::max(AxisGap(index.GetX(e), anchor.x, width, wrapX),
                                        AxisGap(index.GetY(e), anchor.y, height, wrapY));
            if (anchor.owner != index.GetOwner(e) || !(gap <= kDrift)) {
                piece.moved.push_back(e);
                // The lists fall: the rest need not be looked at.
                if (piece.moved.size() > m_uMostMoved) break;
            } else {
                drift = std::max(drift, gap);
            }
        }
        piece.drift = drift;
        // Where the pieces so far moved too many, the lists fall: no joins to
        // find. A piece where so many moved that the lists most likely fall
        // leaves its joins to Reanchor, found only where they stand.
        const size_t movedSoFar = m_uMovedSoFar.fetch_add(piece.moved.size()) + piece.moved.size();
        piece.deferred = piece.moved.size() * m_iPieces > 2 * m_uMostMoved;
        if (m_fWidest >= 0.0f && movedSoFar <= m_uMostMoved && !piece.deferred) FindJoins(piece);
    }

    // The lists the moved entries of a piece join, by entry. A moved entry is
    // tested where it stands now, against the anchors as they were: the lists
    // of moved entries are dropped before the joins are made, and passed over.
    void FindJoins(SAnchorPiece& piece) {
        std::vector<SJoin>& joins = piece.joins;
        const float* radii = m_ListRadius.data();
        const SAnchor* anchors = m_Anchors.data();
        // A list of radius r holds every object whose anchor lies within r
        // plus the margin of its own; its mobile stands within kDrift of that.
        const double reach = static_cast<double>(m_fWidest) + kListMargin + kRootTwo * kDrift + 1.0;
        for (const int e : piece.moved) {
            const float x = m_pIndex->GetX(e);
            const float y = m_pIndex->GetY(e);
            const int owner = m_pIndex->GetOwner(e);
            const bool answered = m_pIndex->ForEachWithin(
                x, y, static_cast<float>(reach), [owner](int other) { return other != owner; },
                [&](int, int other, int, float, float) {
                    const float radius = radii[other];
                    if (radius < 0.0f || other == e) return;
                    const SAnchor& at = anchors[other];
                    const double dx = AxisGap(x, at.x, m_fAnchorWidth, m_bAnchorWrapX);
                    const double dy = AxisGap(y, at.y, m_fAnchorHeight, m_bAnchorWrapY);
                    const double keep = static_cast<double>(radius) + kListMargin;
                    if (dx * dx + dy * dy <= keep * keep) joins.push_back({other, e});
                });
            if (!answered) {
                piece.unanswered = true;
                return;
            }
        }
    }

    // With the pieces' anchors checked: anchors anew the objects that drifted
    // too far or changed owner, their own lists dropped, and adds each to
    // the other lists the pieces found it joins, true. False when that would
    // cost more than letting all lists fall.
    bool Reanchor() {
        std::vector<int>& moved = m_Moved;
        moved.clear();
        double drift = 0.0;
        for (size_t p = 0; p < m_iPieces; ++p) {
            const SAnchorPiece& piece = m_Pieces[p];
            if (moved.size() + piece.moved.size() > m_uMostMoved || piece.unanswered) return false;
            moved.insert(moved.end(), piece.moved.begin(), piece.moved.end());
            drift = std::max(drift, piece.drift);
        }
        // The joins the pieces left, against the anchors as they were.
        if (m_fWidest >= 0.0f)
            for (size_t p = 0; p < m_iPieces; ++p) {
                SAnchorPiece& piece = m_Pieces[p];
                if (!piece.deferred) continue;
                FindJoins(piece);
                if (piece.unanswered) return false;
            }
        m_dDrift = drift;
        for (int e : moved) {
            SAnchor& anchor = m_Anchors[static_cast<size_t>(e)];
            anchor.owner = m_pIndex->GetOwner(e);
            anchor.x = m_pIndex->GetX(e);
            anchor.y = m_pIndex->GetY(e);
            m_ListRadius[static_cast<size_t>(e)] = -1.0f;
        }
        for (size_t p = 0; p < m_iPieces; ++p)
            for (const SJoin& join : m_Pieces[p].joins) {
                const size_t at = static_cast<size_t>(join.list);
                if (m_ListRadius[at] < 0.0f) continue;
                std::vector<int>& list = m_Lists[at];
                const auto to = std::lower_bound(list.begin(), list.end(), join.entry);
                if (to == list.end() || *to != join.entry) {
                    list.insert(to, join.entry);
                    m_ListChanged[at] = m_uScans;
                }
            }
        return true;
    }

    // The mobile's kept list (made now when it has none or one of a smaller
    // radius), or null where the mobile cannot keep one this tic: then it
    // searches the index.
    // old: the list was made in an earlier scan.
    const std::vector<int>* KeptList(int entry, int owner, const SEngagementSearch& search, bool& old) {
        if (entry < 0 || owner != m_Anchors[static_cast<size_t>(entry)].owner) return nullptr;
        const SAnchor& self = m_Anchors[static_cast<size_t>(entry)];
        const float width = m_fAnchorWidth;
        const float height = m_fAnchorHeight;
        const double own = std::max(AxisGap(search.x, self.x, width, m_bAnchorWrapX),
                                    AxisGap(search.y, self.y, height, m_bAnchorWrapY));
        if (!(own <= kDrift)) return nullptr;
        std::vector<int>& list = m_Lists[static_cast<size_t>(entry)];
        if (m_ListRadius[static_cast<size_t>(entry)] >= search.radius) {
            old = m_ListScan[static_cast<size_t>(entry)] != m_uScans;
            return &list;
        }
        // Every object whose anchor lies within the radius plus the margin of
        // this one's: they stand now at most the two drifts farther apart.
        const double keep = static_cast<double>(search.radius) + kListMargin;
        const double query = keep + kRootTwo * (m_dDrift + own) + 1.0;
        const double keepSquared = keep * keep;
        list.clear();
        const bool answered = m_pIndex->ForEachWithin(
            search.x, search.y, static_cast<float>(query), [owner](int other) { return other != owner; },
            [&](int, int other, int, float, float) {
                const SAnchor& anchor = m_Anchors[static_cast<size_t>(other)];
                const double dx = AxisGap(anchor.x, self.x, width, m_bAnchorWrapX);
                const double dy = AxisGap(anchor.y, self.y, height, m_bAnchorWrapY);
                if (dx * dx + dy * dy <= keepSquared) list.push_back(other);
            });
        if (!answered) return nullptr;
        std::sort(list.begin(), list.end());
        m_ListRadius[static_cast<size_t>(entry)] = search.radius;
        // Most lists are no wider than the widest so far: the bound's line stays shared.
        float bound = m_fWidestBound.load(std::memory_order_relaxed);
        while (search.radius > bound &&
               !m_fWidestBound.compare_exchange_weak(bound, search.radius, std::memory_order_relaxed)) {
        }
        m_ListScan[static_cast<size_t>(entry)] = m_uScans;
        m_ListChanged[static_cast<size_t>(entry)] = m_uScans;
        return &list;
    }

    // identical: every entry holds the object it held when the callers were mapped last.
    void MapCallers(const std::vector<CPoiObject*>& callers, const std::vector<CPoiObject*>& objects,
                    bool identical) {
        if (identical && callers == m_Callers) return;
        m_Callers = callers;
        std::unordered_map<const CPoiObject*, int> entries;
        entries.reserve(objects.size());
        for (size_t entry = 0; entry < objects.size(); ++entry)
            if (objects[entry]) entries.emplace(objects[entry], static_cast<int>(entry));
        m_EntryOf.assign(callers.size(), -1);
        m_bRepeats = false;
        constexpr int kListed = -1;  // a caller met already
        for (size_t i = 0; i < callers.size(); ++i) {
            const auto at = entries.find(callers[i]);
            if (at == entries.end()) {
                // Outside the index: it searches without its entry.
                entries.emplace(callers[i], kListed);
                continue;
            }
            if (at->second == kListed) {
                // A second listing of an object would write its list beside the first.
                m_bRepeats = true;
                continue;
            }
            m_EntryOf[i] = at->second;
            at->second = kListed;
        }
    }

    // CWorldDescBase::AreCellsWithinFour: a cell distance below 4.
    bool CellsWithinFour(int x1, int y1, int x2, int y2) const {
        long long dx = std::llabs(static_cast<long long>(x2) - x1);
        long long dy = std::llabs(static_cast<long long>(y2) - y1);
        if (m_bCellWrapX && m_iCellsX - dx < dx) dx = m_iCellsX - dx;
        if (m_bCellWrapY && m_iCellsY - dy < dy) dy = m_iCellsY - dy;
        return dx < 4 && dy < 4 && dx * dx + dy * dy < 16;
    }

    bool SeenBy(int entry, int player) const {
        if (player >= 0 && player < m_iPlayers)
            return (m_Objects[static_cast<size_t>(entry)].seenBy >> player & 1u) != 0;
        return m_pIndex->IsSeenBy(entry, player);
    }

    int Relation(int a, int b) const {
        if (a >= 0 && b >= 0 && a < m_iPlayers && b < m_iPlayers)
            return m_Relations[static_cast<size_t>(a * m_iPlayers + b)];
        return m_pWorld->GetRelation(a, b);
    }

    const CWorldDesc* m_pWorld = nullptr;
    const CPoiNearbyIndex* m_pIndex = nullptr;
    bool m_bIdentical = false;  // every entry holds the object it held in the last scan
    int m_iCellsX = 0;
    int m_iCellsY = 0;
    bool m_bCellWrapX = false;
    bool m_bCellWrapY = false;
    CUnitReachTest m_ReachTest;
    long long m_iCaptureSteps = -1;  // m_ReachTest's steps of kCaptureReach
    std::vector<SScanObject> m_Objects;  // by entry
    // By entry: whether its object had carried entries when its row was filled.
    std::vector<uint8_t> m_CarriesAt;
    uint64_t m_uCarriedChanges = 0;  // CPoiObject::GetCarriedListChanges at the last Begin
    bool m_bCarriersKnown = false;   // m_CarriesAt stands: same objects, no carried list changed
    std::vector<CPoiObject*> m_ObjectAt;  // by entry
    // By entry: the object's id, and the table link it was read through. The
    // id lies in the link, apart from the object: it is read again only
    // where the object's link changed (an id stays with its link).
    std::vector<int> m_IdAt;
    std::vector<const CResourceLink*> m_LinkAt;
    int m_iPlayers = 0;
    std::vector<int> m_Relations;  // [a * m_iPlayers + b]
    // By owner, with at most 32 players: bit p where p is at war or neutral
    // towards it, and where it is at war with p.
    std::vector<uint32_t> m_BlockedBy;
    std::vector<uint32_t> m_Fought;

    // Kept from tic to tic.
    const CWorldDesc* m_pAnchorWorld = nullptr;
    float m_fAnchorWidth = 0.0f;
    float m_fAnchorHeight = 0.0f;
    bool m_bAnchorWrapX = false;
    bool m_bAnchorWrapY = false;
    std::vector<SAnchor> m_Anchors;          // by entry
    std::vector<int> m_Moved;                // entries anchored anew this scan
    std::vector<SAnchorPiece> m_Pieces;
    size_t m_iPieces = 0;
    size_t m_uMostMoved = 0;  // more moved and the lists fall
    bool m_bCheckAnchors = false;
    double m_dDrift = 0.0;                   // the largest drift from an anchor this tic
    // At least the largest radius a list serves (-1 none), this scan's and
    // as the lists are made.
    float m_fWidest = -1.0f;
    std::atomic<float> m_fWidestBound{-1.0f};
    alignas(64) std::atomic<size_t> m_uMovedSoFar{0};  // by the pieces of rows checked so far
    std::vector<std::vector<int>> m_Lists;   // by entry: other owners' entries, ascending
    std::vector<float> m_ListRadius;         // by entry: the radius its list serves, -1 none
    std::vector<uint64_t> m_ListScan;        // by entry: the scan that made its list
    std::vector<uint64_t> m_ListChanged;     // by entry: the last scan that made its list or added to it
    std::vector<uint64_t> m_RowChanged;      // by entry: the last scan that found its row changed
    std::vector<SListMemo> m_Memos;          // by entry
    // Bumped where every memo falls: the lists fell, the tables were
    // forgotten, or the measures below changed.
    uint64_t m_uEpoch = 1;
    int m_iMeasuredPlayers = -1;
    int m_iMeasuredCellsX = 0;
    int m_iMeasuredCellsY = 0;
    bool m_bMeasuredWrapX = false;
    bool m_bMeasuredWrapY = false;
    CUnitReachTest m_MeasuredReach;
    long long m_iMeasuredCaptureSteps = -1;
    uint64_t m_uScans = 0;
    uint64_t m_uListsFell = 0;
    std::atomic<uint64_t> m_uKeptSearches{0};
    std::atomic<uint64_t> m_uSearches{0};  // of this scan
    uint64_t m_uLastSearches = 0;
    std::vector<CPoiObject*> m_Callers;
    bool m_bRepeats = false;  // m_Callers lists an object twice
    std::vector<int> m_EntryOf;
};

}  // namespace

namespace {

CScanTables& TablesOfThisThread() {
    thread_local CScanTables tables;
    return tables;
}

// The reaches of the searches one thread made in one scan, by their mobiles'
// GetEngagementReachKey: asked once per key, not once per mobile. Filed by
// the key's hash, each slot stamped with the scan that filled it.
class CReaches {
public:
    const SEngagementSearch* Find(uint64_t scan, const void* key) {
        if (scan != m_uScan) {
            m_uScan = scan;
            m_iFilled = 0;
        }
        for (size_t slot = SlotOf(key);; slot = (slot + 1) % kSlots) {
            const SSlot& at = m_Slots[slot];
            if (at.scan != scan) return nullptr;
            if (at.key == key) return &at.search;
        }
    }
    void Note(const void* key, const SEngagementSearch& search) {
        // Half the slots at most, so a probe soon meets an empty one.
        if (m_iFilled >= kSlots / 2) return;
        size_t slot = SlotOf(key);
        while (m_Slots[slot].scan == m_uScan) slot = (slot + 1) % kSlots;
        m_Slots[slot] = {m_uScan, key, search};
        ++m_iFilled;
    }

private:
    static constexpr size_t kSlots = 128;
    struct SSlot {
        uint64_t scan = 0;
        const void* key = nullptr;
        SEngagementSearch search;
    };
    static size_t SlotOf(const void* key) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull >> 57) % kSlots;
    }
    uint64_t m_uScan = 0;
    size_t m_iFilled = 0;
    SSlot m_Slots[kSlots];
};

// What the caller still does for objects[i] once the searches are done.
enum ELeft : uint8_t {
    kNothingLeft = 0,
    kOwnUpdate = 1,  // an owned object that is no mobile: its own UpdateCombatAndBlockingFlags
    kTake = 2,       // the mobile takes found[i]
};

// Whether taking what the mobile found changes it: not where nothing was
// found and nothing blocked it last.
bool ChangesIt(const CPoiMobile& mobile, const SEngagementFindings& what) {
    return !what.blocking.empty() || !what.partners.empty() || !mobile.GetBlockingThisTic().empty();
}

// The searches of the list's mobiles, found[i] for objects[i]; mobiles[i] the
// mobile searching (null where none does). False, with the searches left
// undone, where an object carries an entry that has left it (AnyStaleCarried):
// that tic's searches go one after another.
// left, when given: each mobile takes what it found on the thread that
// searched, as soon as the tables stand (no search reads what a mobile
// takes: its blocking and partner lists), and left[i] says what the caller
// still does for objects[i], in list order. Where the list names an object
// twice, every mobile is left to the caller.
bool FindAll(CWorldDesc& world, const std::vector<CPoiObject*>& objects, std::vector<CPoiMobile*>& mobiles,
             std::vector<SEngagementFindings>& found, EScanSharing sharing,
             std::vector<std::vector<int>>* met = nullptr, std::vector<uint8_t>* left = nullptr) {
    if (met) met->assign(objects.size(), {});
    // Filled by the searches' threads, each index by the one that takes it.
    mobiles.resize(objects.size());
    if (found.size() < objects.size()) found.resize(objects.size());
    if (left) left->resize(objects.size());
    // Without the index the tables are never made: its carried lists are
    // looked over first, alone.
    if (const CPoiNearbyIndex* index = world.GetNearbyIndex(); (!index || !index->IsUsable()) && AnyStaleCarried(world))
        return false;
    CScanTables& tables = TablesOfThisThread();
    // The tables are made by the first mobile that searches at all: where
    // few search, making them would cost more than the searches. One thread
    // begins them; their rows are filled in pieces by every thread that has
    // a search to make, each piece checking its anchors on the way, and the
    // thread that fills the last piece readies the kept lists. None searches
    // before that is done.
    // 0 none, 1 being begun, 2 begun. Those that come meanwhile wait
    // awake: it takes some tens of microseconds, less than a sleeper's wake.
    std::atomic<int> begun{0};
    bool flat = false;
    size_t rows = 0;
    std::atomic<size_t> nextRow{0};
    std::atomic<size_t> rowsDone{0};
    std::atomic<bool> stale{false};
    std::atomic<bool> anchored{false};  // the kept lists are ready
    // A piece of rows threw: the rest are counted unfilled, and the thread
    // that counts the last forgets the tables instead of anchoring them.
    std::atomic<bool> failed{false};
    // Readies the kept lists, on the thread that filled the last piece of rows.
    auto anchor = [&] {
        if (failed.load()) {
            tables.Forget();
            anchored.store(true);
            return;
        }
        try {
            tables.Anchor(world);
        } catch (...) {
            tables.Forget();
            stale = true;
            anchored.store(true);
            throw;
        }
        anchored.store(true);
    };
    auto makeTables = [&] {
        if (int none = 0; begun.compare_exchange_strong(none, 1)) {
            try {
                flat = tables.Begin(world, objects);
                rows = flat ? tables.GetRows() : 0;
                // The index stands but cannot serve: its objects are looked over here.
                if (!flat && AnyStaleCarried(world)) stale = true;
            } catch (...) {
                // The others give up; the error goes on to the caller.
                tables.Forget();
                stale = true;
                begun.store(2);
                anchored.store(true);
                throw;
            }
            begun.store(2);
            if (!flat)
                anchored.store(true);
            else if (rows == 0)
                anchor();
        } else {
            while (begun.load() != 2) std::this_thread::yield();
        }
        constexpr size_t kRowPiece = CScanTables::kRowPiece;
        // Caught so the piece still counts: the others wait for every row.
        // The thread that failed takes what pieces are left too, so the
        // tables are forgotten before the error reaches the caller.
        std::exception_ptr error;
        for (;;) {
            const size_t begin = nextRow.fetch_add(kRowPiece);
            if (begin >= rows) break;
            const size_t end = std::min(begin + kRowPiece, rows);
            if (!failed.load()) {
                try {
                    if (tables.FillRows(begin, end)) stale = true;
                } catch (...) {
                    error = std::current_exception();
                    stale = true;
                    failed = true;
                }
            }
            if (rowsDone.fetch_add(end - begin) + (end - begin) == rows) anchor();
        }
        while (!anchored.load()) std::this_thread::yield();
        if (error) std::rethrow_exception(error);
        return !stale.load();
    };
    static std::atomic<uint64_t> scans{0};
    const uint64_t scan = ++scans;
    std::atomic<uint64_t> searches{0};
    auto find = [&](size_t begin, size_t end) {
        thread_local CReaches reachStore;
        CReaches& reaches = reachStore;
        uint64_t kept = 0;
        uint64_t searched = 0;
        bool made = false;
        bool takeHere = false;  // the piece's mobiles take what they found at once
        auto take = [&](size_t i) {
            if (!left) return;
            CPoiMobile& mobile = *mobiles[i];
            const bool changes = ChangesIt(mobile, found[i]);
            if (changes && takeHere) mobile.ApplyCombatAndBlocking(found[i]);
            (*left)[i] = changes && !takeHere ? kTake : kNothingLeft;
        };
        // The tables made (or joined) by the piece's first search, at objects[i].
        auto ready = [&](size_t i) {
            if (!makeTables()) return false;
            made = true;
            if (flat && i + 1 < end) tables.AskList(i + 1);
            // Known only now: whether the list names an object twice.
            if (left && flat && !tables.CallersRepeat()) {
                takeHere = true;
                for (size_t j = begin; j < i; ++j)
                    if ((*left)[j] == kTake) take(j);
            }
            return true;
        };
        for (size_t i = begin; i < end; ++i) {
            if (made && flat) {
                if (i + 2 < end) tables.AskList(i + 2);
                if (i + 1 < end) tables.AskRows(i + 1);
            }
            CPoiObject* object = objects[i];
            const int owner = object->GetOwner();
            CPoiMobile* mobile = owner > 0 ? object->AsPoiMobile() : nullptr;
            mobiles[i] = mobile;
            if (!mobile) {
                found[i].blocking.clear();
                found[i].partners.clear();
                if (left) (*left)[i] = owner > 0 ? kOwnUpdate : kNothingLeft;
                continue;
            }
            // Tables another piece made already are joined at once.
            if (!made && anchored.load() && !ready(i)) return;
            // Most mobiles find what they found last scan, where nothing they read changed.
            if (made && flat && !met && tables.FindStanding(*mobile, tables.EntryOf(i), found[i])) {
                ++searched;
                ++kept;
                take(i);
                continue;
            }
            SEngagementSearch search;
            const void* key = mobile->GetEngagementReachKey();
            const SEngagementSearch* same = key ? reaches.Find(scan, key) : nullptr;
            if (!mobile->BeginEngagementSearch(search, found[i], same)) {
                take(i);
                continue;
            }
            if (key && !same) reaches.Note(key, search);
            if (!made && !ready(i)) return;
            ++searched;
            if (!flat)
                mobile->FindCombatAndBlocking(found[i]);
            else if (tables.Find(*mobile, tables.EntryOf(i), search, key, found[i], met ? &(*met)[i] : nullptr))
                ++kept;
            take(i);
        }
        if (searched) {
            tables.AddSearches(searched, kept);
            searches.fetch_add(searched, std::memory_order_relaxed);
        }
    };
    // The count of searches tells the scan's cost ahead: a scan differs
    // little from the one before (the first is judged by its list's length).
    thread_local uint64_t lastSearches = ~uint64_t{0};
    const uint64_t expected = lastSearches == ~uint64_t{0} ? objects.size() : lastSearches;
    if (sharing == EScanSharing::Always || expected >= kSearchesWorthSharing)
        ParallelFor(objects.size(), kGrain, find);
    else
        find(0, objects.size());
    lastSearches = searches.load(std::memory_order_relaxed);
    return !stale.load();
}

}  // namespace

void CUnitReachTest::Begin() {
    const IRulesContext* context = GetRulesContext();
    m_bPlain = !context;
    m_bKnown = m_bPlain || context->GetCellGrid(m_Grid);
}

long long CUnitReachTest::FindMaxSteps(float limit) {
    // As GetRulesDistanceOfCells scales the cells' distance.
    auto below = [limit](long long steps) { return std::sqrt(static_cast<float>(steps)) * 4.0f < limit; };
    constexpr long long kMost = 2 * (kExactSteps - 1) * (kExactSteps - 1);
    if (!below(0)) return -1;
    const double quarter = static_cast<double>(limit) / 4.0;
    const double guess = quarter * quarter;
    long long n = guess >= static_cast<double>(kMost) ? kMost : static_cast<long long>(guess);
    while (n > 0 && !below(n)) --n;
    while (n < kMost && below(n + 1)) ++n;
    return n;
}

SEngagementScanCounts GetEngagementScanCounts() { return TablesOfThisThread().GetCounts(); }

void FailTableRowsForTests(size_t row) { g_uFailingRow.store(row); }

bool FindCombatAndBlocking(CWorldDesc& world, const std::vector<CPoiObject*>& objects,
                           std::vector<SEngagementFindings>& found, EScanSharing sharing,
                           std::vector<std::vector<int>>* met) {
    if (AnyStaleCarried(world)) return false;
    std::vector<CPoiMobile*> mobiles;
    if (!FindAll(world, objects, mobiles, found, sharing, met)) {
        found.assign(objects.size(), {});
        if (met) met->assign(objects.size(), {});
        return false;
    }
    found.resize(objects.size());
    return true;
}

void UpdateCombatAndBlockingFlags(CWorldDesc& world, const std::vector<CPoiObject*>& objects, float time,
                                  EScanSharing sharing) {
    // Kept from tic to tic, so the findings' lists keep their room; named
    // through references, as the workers' own thread_locals are other lists.
    thread_local std::vector<CPoiMobile*> mobileList;
    thread_local std::vector<SEngagementFindings> foundList;
    thread_local std::vector<uint8_t> leftList;
    std::vector<CPoiMobile*>& mobiles = mobileList;
    std::vector<SEngagementFindings>& found = foundList;
    std::vector<uint8_t>& left = leftList;
    if (!FindAll(world, objects, mobiles, found, sharing, nullptr, &left)) {
        // Nothing was taken: a mobile takes at once only where the tables stand.
        for (CPoiObject* object : objects)
            if (object->GetOwner() > 0) object->UpdateCombatAndBlockingFlags(time);
        return;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (left[i] == kTake)
            mobiles[i]->ApplyCombatAndBlocking(found[i]);
        else if (left[i] == kOwnUpdate)
            objects[i]->UpdateCombatAndBlockingFlags(time);
    }
}

}  // namespace qel
