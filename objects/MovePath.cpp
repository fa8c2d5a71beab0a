#include "objects/MovePath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "core/ByteStream.h"
#include "objects/NearbyObjects.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/UnitOrder.h"
#include "rules/MovementRates.h"
#include "world/MapNodeGrid.h"
#include "world/PoiNearbyIndex.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"

namespace {

IPathRegionMap* g_pRegionMap = nullptr;

constexpr int kMaxStamp = 2000000000;
// Bytes of one saved point.
constexpr int kPointBytes = 8;

// The eight neighbours tried, in order, when the mover cannot stand where it is.
constexpr float kNeighbours[8][2] = {{4, 0}, {-4, 0}, {0, 4}, {0, -4}, {4, -4}, {-4, -4}, {4, 4}, {-4, 4}};

}  // namespace

IPathRegionMap* GetPathRegionMap() { return g_pRegionMap; }
void SetPathRegionMap(IPathRegionMap* map) { g_pRegionMap = map; }

CMovePath::CMovePath() = default;
CMovePath::~CMovePath() = default;

void CMovePath::AttachToWorld(CWorldDescBase* world) {
    if (world == m_pWorld) return;
    m_pWorld = world;
    if (auto* full = dynamic_cast<CWorldDesc*>(world)) m_hMover.SetTable(&full->GetObjectTable());
}

void CMovePath::SetMover(int id) { m_hMover.SetId(id); }

CPoiObject* CMovePath::GetMover() const { return m_hMover.Get(); }

void CMovePath::Serialize(CByteStream& stream) const {
    stream.WriteByte(kVersion);
    stream.WriteFloat(m_ptPosition.m_fX);
    stream.WriteFloat(m_ptPosition.m_fY);
    stream.WriteFloat(m_ptDestination.m_fX);
    stream.WriteFloat(m_ptDestination.m_fY);
    stream.WriteFloat(m_fArrivalRange);
    m_hMover.Serialize(stream);
    stream.WriteBool(m_bMarkEnemyZones);
    stream.WriteInt32(static_cast<int32_t>(m_lstPoints.size()));
    for (const CLocation& p : m_lstPoints) {
        stream.WriteFloat(p.m_fX);
        stream.WriteFloat(p.m_fY);
    }
}

void CMovePath::Deserialize(CByteStream& stream) {
    const int version = stream.GetByte();
    if (version < 1 || version > kVersion) {
        qel::save::Fail(stream);
        return;
    }
    m_ptPosition.m_fX = stream.GetFloat();
    m_ptPosition.m_fY = stream.GetFloat();
    m_ptDestination.m_fX = stream.GetFloat();
    m_ptDestination.m_fY = stream.GetFloat();
    m_fArrivalRange = version >= 2 ? stream.GetFloat() : 0.0f;
    m_hMover.Deserialize(stream);
    m_bMarkEnemyZones = stream.GetBool();
    m_lstPoints.clear();
    int32_t count = 0;
    if (!qel::save::ReadCount(stream, kPointBytes, count)) return;
    m_lstPoints.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const float x = stream.GetFloat();
        const float y = stream.GetFloat();
        m_lstPoints.emplace_back(x, y);
    }
}

void CMovePath::CopyFrom(const CMovePath& other) {
    m_ptPosition = other.m_ptPosition;
    m_ptDestination = other.m_ptDestination;
    m_fArrivalRange = other.m_fArrivalRange;
    m_hMover.SetId(other.m_hMover.GetId());
    m_bMarkEnemyZones = other.m_bMarkEnemyZones;
    m_lstPoints = other.m_lstPoints;
}

float CMovePath::Distance(float x0, float y0, float x1, float y1) const {
    if (m_pWorld) return m_pWorld->GetDistance(x0, y0, x1, y1);
    return std::hypot(x1 - x0, y1 - y0);
}

void CMovePath::Delta(float x0, float y0, float x1, float y1, float& dx, float& dy) const {
    if (m_pWorld) {
        // The world's delta runs from its second point to its first.
        m_pWorld->GetDelta(x1, y1, x0, y0, dx, dy);
    } else {
        dx = x1 - x0;
        dy = y1 - y0;
    }
}

float CMovePath::GetRemainingLength() const {
    float length = 0.0f;
    CLocation from = m_ptPosition;
    for (const CLocation& p : m_lstPoints) {
        length += Distance(from.m_fX, from.m_fY, p.m_fX, p.m_fY);
        from = p;
    }
    return length;
}

float CMovePath::GetPolylineLength(const CWorldDescBase* world, const std::vector<CLocation>& points) {
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
        const CLocation& a = points[i - 1];
        const CLocation& b = points[i];
        length += world ? world->GetDistance(a.m_fX, a.m_fY, b.m_fX, b.m_fY) : std::hypot(b.m_fX - a.m_fX, b.m_fY - a.m_fY);
    }
    return length;
}

float CMovePath::GetTravelTime(const CMovementRates& rates) const {
    const CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    const int kind = rates.GetMovementKind();
    const float minSpeed = rates.GetMinRate();
    float time = 0.0f;
    CLocation from = m_ptPosition;
    for (const CLocation& p : m_lstPoints) {
        const float length = Distance(from.m_fX, from.m_fY, p.m_fX, p.m_fY);
        from = p;
        const CTerrainNode* node =
            grid ? grid->GetNode(static_cast<int>(std::floor(p.m_fX / 4.0f)), static_cast<int>(std::floor(p.m_fY / 4.0f)))
                 : nullptr;
        float speed = 0.0f;
        if (kind == enumMoverAir) {
            speed = rates.GetRateFactor();
        } else if (kind == enumMoverLand) {
            const int terrain = !node ? 0 : !node->m_RoadNodes.empty() ? kTerrainCodeRoad : node->m_uTerrainCode;
            speed = rates.GetRateFactor() * rates.GetRate(terrain);
        } else if (kind == enumMoverSea) {
            speed = rates.GetRateFactor() * rates.GetRate(node ? node->m_uTerrainCode : 0);
        }
        if (kind >= enumMoverAir && kind <= enumMoverSea && speed < minSpeed) speed = minSpeed;
        if (speed > 0.0f) time += length / speed;
    }
    return time;
}

void CMovePath::Advance(float& x, float& y, float& budget, bool consume) {
    size_t i = 0;
    while (i < m_lstPoints.size()) {
        const CLocation p = m_lstPoints[i];
        const float d = Distance(x, y, p.m_fX, p.m_fY);
        if (budget >= d) {
            budget -= d;
            x = p.m_fX;
            y = p.m_fY;
            if (consume) {
                m_ptPosition = p;
                m_lstPoints.erase(m_lstPoints.begin());
            } else {
                ++i;
            }
            continue;
        }
        float dx = 0.0f;
        float dy = 0.0f;
        Delta(x, y, p.m_fX, p.m_fY, dx, dy);
        x += dx * budget / d;
        y += dy * budget / d;
        budget = 0.0f;
        if (consume) m_ptPosition = CLocation(x, y);
        return;
    }
}

void CMovePath::MoveFor(float& x, float& y, float& time, bool consume) {
    CPoiObject* mover = GetMover();
    IOrderMobile* mobile = AsOrderMobile(mover);
    float speed = mobile ? mobile->GetSpeedAt(x, y) * 1.01f : 0.0f;
    for (int i = 0; mobile && speed == 0.0f && i < 8; ++i)
        speed = mobile->GetSpeedAt(x + kNeighbours[i][0], y + kNeighbours[i][1]) * 1.01f;
    const float initial = time * speed;
    if (initial <= 0.0f) {
        time = 0.0f;
        return;
    }
    float budget = initial;
    Advance(x, y, budget, consume);
    time = budget > 0.0f ? time * budget / initial : 0.0f;
}

int CMovePath::NextStamp() const {
    const CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    const int key = grid ? grid->GetSearchKey() : 0;
    return key >= kMaxStamp ? 1 : key + 1;
}

bool CMovePath::Solve() {
    DeletePoints();
    const int stamp = NextStamp();
    if (m_bMarkEnemyZones) ArmEnemyZones(stamp, true);
    // Whatever way Solve leaves, the zones armed for its search are settled,
    // and marks made for a search that did not run are left to none.
    struct SSettle {
        CMovePath& path;
        const CMapNodeGrid* grid;
        int stamp;
        bool armed;
        ~SSettle() {
            if (grid) grid->ForgoSearch(stamp);
            if (armed) path.SettleEnemyZones(stamp);
        }
    } settle{*this, m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr, stamp, m_bMarkEnemyZones};
    if (m_ptPosition == m_ptDestination) {
        m_ptEnd = m_ptDestination;
        return true;
    }
    CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    bool restricted = false;
    const IPathRegionMap* regions = GetPathRegionMap();
    if (grid && m_pRegions && !m_pRegions->empty() && regions) {
        CPathSearchState& state = grid->GetSearchState();
        for (int region : *m_pRegions) {
            int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
            if (!regions->GetRegionCellBounds(region, x0, y0, x1, y1)) continue;
            for (int cy = y0; cy <= y1; ++cy)
                for (int cx = x0; cx <= x1; ++cx)
                    if (regions->GetRegionAtCell(cx, cy) == region)
                        if (CTerrainNode* node = grid->GetNode(cx, cy)) state.MarkAllowed(*node, stamp);
        }
        restricted = true;
    }
    CPoiObject* mover = GetMover();
    IOrderMobile* mobile = AsOrderMobile(mover);
    const CMovementRates* rates = mobile ? mobile->GetMovementUnitType() : nullptr;
    if (!m_pWorld || !rates) return false;
    std::vector<CLocation> points;
    m_pWorld->FindPath(mover->GetOwner(), *rates, m_fMaxLength, m_ptPosition.m_fX, m_ptPosition.m_fY,
                       m_ptDestination.m_fX, m_ptDestination.m_fY, m_fArrivalRange, restricted, points);
    if (points.empty()) return false;
    m_lstPoints = std::move(points);
    m_ptPosition = m_lstPoints.front();
    m_ptEnd = m_lstPoints.back();
    return true;
}

namespace {

// The test of the turn loop's index: the indexed mobile is an enemy zone for
// the mover, standing at the point given back.
bool IsIndexedEnemyZone(const CMovePath& path, const CPoiNearbyIndex& index, int entry, CPoiObject* other,
                        const CWorldDesc& objects, CPoiObject& mover, IOrderMobile* mobile, int viewer, SMapPoint& at) {
    if (other == &mover || other->IsRemoved()) return false;
    // The relation first: the cheapest test, and it turns away most.
    if (objects.GetRelation(viewer, other->GetOwner()) > 2) return false;
    // An event can show an object to its owner meanwhile: his own are asked afresh.
    const bool seen = other->GetOwner() == viewer ? other->IsSeenBy(viewer) : index.IsSeenBy(entry, viewer);
    if (!seen) return false;
    at = other->GetMapPosition();
    if (!other->Blocks(mover) || path.IsSpared(*other)) return false;
    return !(mobile && mobile->WouldFieldOrdersAttack(*other));
}

}  // namespace

bool CMovePath::IsSpared(const CPoiObject& object) const {
    if (m_iSparedTarget == 0) return false;
    for (const CPoiObject* at = &object; at; at = at->GetContainer()) {
        const int id = at->GetId();
        if (id == m_iSparedTarget) return true;
        if (m_pSparedCandidates &&
            std::find(m_pSparedCandidates->begin(), m_pSparedCandidates->end(), id) != m_pSparedCandidates->end())
            return true;
    }
    return false;
}

template <class Zone>
void CMovePath::ForEachEnemyZone(Zone zone) {
    CPoiObject* mover = GetMover();
    if (!mover || !mover->IsBlocking()) return;
    IOrderMobile* mobile = AsOrderMobile(mover);
    CWorldDesc* objects = mover->GetWorld();
    if (!objects) return;
    const bool playerWorld = objects->IsPlayerWorld();
    const int viewer = playerWorld ? objects->GetOwnPlayer() : mover->GetOwner();
    // While the turn loop's index stands, its mobiles and sight notes serve.
    if (const CPoiNearbyIndex* index = objects->GetNearbyIndex(); index && index->IsUsable() && !playerWorld) {
        const std::vector<CPoiObject*>& indexed = GetIndexedObjects(*index);
        for (int entry : GetIndexedMobiles(*index)) {
            SMapPoint at;
            if (IsIndexedEnemyZone(*this, *index, entry, indexed[static_cast<size_t>(entry)], *objects, *mover, mobile, viewer,
                                   at))
                zone(at.x, at.y);
        }
        return;
    }
    for (IWorldPoi* poi : objects->GetAllObjects()) {
        // Asked first as the cheaper test: the same as the object's own IsMobileKind and IsRemoved.
        if (!poi->IsMobile() || poi->IsRemoved()) continue;
        CPoiObject* other = poi->AsPoiObject();
        if (!other || other == mover) continue;
        SMapPoint at;
        if (playerWorld) {
            if (!other->IsShown()) continue;
            if (objects->GetRelation(viewer, other->GetViewStateOwner()) > 2) continue;
            at = other->GetDisplayPosition();
        } else {
            if (!other->IsSeenBy(viewer)) continue;
            if (objects->GetRelation(viewer, other->GetOwner()) > 2) continue;
            at = other->GetMapPosition();
        }
        if (!other->Blocks(*mover) || IsSpared(*other)) continue;
        if (mobile && mobile->WouldFieldOrdersAttack(*other)) continue;
        zone(at.x, at.y);
    }
}

void CMovePath::MarkEnemyZones(int stamp) {
    ForEachEnemyZone([&](float x, float y) { MarkEnemyZone(x, y, stamp); });
}

namespace {

// A cell of a zone's near disc: its offset from the centre cell, that offset's
// length, and whether it also lies in the blocked disc (kept whole, or round a
// zone that the mover stands in).
struct SZoneCell {
    int dx;
    int dy;
    float offset;
    bool blocked;
    bool blockedInside;
};

constexpr int kNearReach = 6;
constexpr int kBlockedReach = 5;
constexpr int kNearSpan = 2 * kNearReach + 1;

// The cells within kNearReach cells of the centre whose offset x 4 stays below
// the near radius, rows first. The blocked discs lie inside it.
std::vector<SZoneCell> ZoneDisc(float nearRadius, float blockedRadius) {
    std::vector<SZoneCell> cells;
    for (int dy = -kNearReach; dy <= kNearReach; ++dy) {
        for (int dx = -kNearReach; dx <= kNearReach; ++dx) {
            const float offset = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            if (offset * 4.0f >= nearRadius) continue;
            const bool within = std::abs(dx) <= kBlockedReach && std::abs(dy) <= kBlockedReach;
            cells.push_back({dx, dy, offset, within && offset * 4.0f < blockedRadius,
                             within && offset * 4.0f < blockedRadius + 0.1f});
        }
    }
    return cells;
}

const std::vector<SZoneCell>& Disc() {
    static const std::vector<SZoneCell> kDisc = ZoneDisc(CMovePath::kNearRadius, CMovePath::kBlockedRadius);
    return kDisc;
}

// The disc by offset: index (dy + reach) x span + dx + reach; null outside it.
const SZoneCell* const* DiscTable() {
    static const std::vector<const SZoneCell*> kTable = [] {
        std::vector<const SZoneCell*> table(kNearSpan * kNearSpan, nullptr);
        for (const SZoneCell& cell : Disc())
            table[static_cast<size_t>((cell.dy + kNearReach) * kNearSpan + cell.dx + kNearReach)] = &cell;
        return table;
    }();
    return kTable.data();
}

// Per row offset dy + reach: the largest |dx| of the disc's cells in that row
// (its near and its blocked cells, kept whole), or -1. Each row of a disc is
// one run of cells, even about the centre.
struct SDiscRows {
    int near[kNearSpan];
    int blocked[kNearSpan];
};

const SDiscRows& DiscRows() {
    static const SDiscRows kRows = [] {
        SDiscRows rows;
        std::fill(std::begin(rows.near), std::end(rows.near), -1);
        std::fill(std::begin(rows.blocked), std::end(rows.blocked), -1);
        for (const SZoneCell& cell : Disc()) {
            int& near = rows.near[cell.dy + kNearReach];
            near = std::max(near, std::abs(cell.dx));
            if (cell.blocked) {
                int& blocked = rows.blocked[cell.dy + kNearReach];
                blocked = std::max(blocked, std::abs(cell.dx));
            }
        }
        return rows;
    }();
    return kRows;
}

const SZoneCell* DiscCell(int dx, int dy) {
    if (dx < -kNearReach || dx > kNearReach || dy < -kNearReach || dy > kNearReach) return nullptr;
    return DiscTable()[(dy + kNearReach) * kNearSpan + dx + kNearReach];
}

// One zone: the world measuring it, its centre cell, the mover's start cell
// when it was added and the cell distance between the two.
struct SZone {
    SZone(const CWorldDescBase* w, int px, int py, int sx, int sy)
        : world(w), pcx(px), pcy(py), scx(sx), scy(sy), m(w->GetCellDistance(px, py, sx, sy)) {}
    const CWorldDescBase* world;
    int pcx;
    int pcy;
    int scx;
    int scy;
    float m;
    bool plain = false;  // filed: each axis gives a cell at most one offset, the plain difference (wrapped once)
};

// Whether a zone marks the cell at the offset (from its centre), and how.
// Both marking forms ask this, so they cannot drift apart.
void ZoneMarksAt(const SZone& zone, const SZoneCell& cell, bool& penalised, bool& blocked) {
    const CWorldDescBase& world = *zone.world;
    penalised = true;
    const float m = zone.m;
    const bool inside = m * 4.0f < CMovePath::kBlockedRadius;
    blocked = inside ? cell.blockedInside : cell.blocked;
    if (!blocked || !inside) return;
    // Leave the mover a way out of the zone it stands in.
    const float fromStart = world.GetCellDistance(zone.pcx + cell.dx, zone.pcy + cell.dy, zone.scx, zone.scy);
    blocked = m > cell.offset - 0.5f * fromStart;
}

int MovePathCellOf(float units) { return static_cast<int>(std::floor(units / 4.0f)); }

// The offsets d in [-reach, reach] at which centre + d reaches the cell on an
// axis of the given size: one at most on a plain axis, every wrap on a wrapping one.
int AxisOffsets(int cell, int centre, int size, bool wraps, int (&out)[kNearSpan]) {
    int count = 0;
    if (!wraps || size <= 0) {
        const int d = cell - centre;
        if (d >= -kNearReach && d <= kNearReach) out[count++] = d;
        return count;
    }
    if (size > 2 * kNearReach && centre >= 0 && centre < size && cell >= 0 && cell < size) {
        // Wider than a zone: at most one wrap of the offset lies within reach.
        int d = cell - centre;
        if (d > kNearReach)
            d -= size;
        else if (d < -kNearReach)
            d += size;
        if (d >= -kNearReach && d <= kNearReach) out[count++] = d;
        return count;
    }
    int d = ((cell - centre) % size + size) % size;
    while (d - size >= -kNearReach) d -= size;
    for (; d <= kNearReach && count < kNearSpan; d += size)
        if (d >= -kNearReach) out[count++] = d;
    return count;
}

// The zones of one search, filed in buckets of cells so that a cell asks only
// the zones near it.
class CEnemyZoneMarks final : public IPathLazyMarks {
public:
    static constexpr int kBucket = 8;
    static_assert(kBucket * kBucket == 64, "a bucket's cells are the bits of one word");
    // How far from a cell's centre a mobile may stand and still mark it: a
    // zone marks cells less than its near radius from its centre cell, which
    // lies within a cell's half diagonal of its mobile; and a cell more.
    static constexpr float kZoneLookReach = CMovePath::kNearRadius + 1.5f * 4.0f * 1.415f;

    // The indexed mobiles that may be zones of one search: each is tested when
    // a cell near it is first asked for, and the zones it makes are filed then.
    struct SLazySource {
        const CPoiNearbyIndex* index = nullptr;
        std::function<bool(int entry, SMapPoint& at)> isZone;  // the entry is a zone, standing at the point
        const CWorldDescBase* world = nullptr;
        int scx = 0;
        int scy = 0;
        std::vector<int> zoneOf;  // per entry: -2 not tested yet, -1 no zone, else its zone
    };

    void Reset(const CMapNodeGrid& grid) {
        const int bucketsX = (grid.GetWidth() + kBucket - 1) / kBucket;
        const int bucketsY = (grid.GetHeight() + kBucket - 1) / kBucket;
        const size_t buckets = static_cast<size_t>(bucketsX) * static_cast<size_t>(bucketsY);
        const bool sameGrid = grid.GetWidth() == m_iWidth && grid.GetHeight() == m_iHeight &&
                              buckets == m_Buckets.size() && buckets == m_Masks.size();
        m_iWidth = grid.GetWidth();
        m_iHeight = grid.GetHeight();
        m_bWrapX = grid.WrapsX();
        m_bWrapY = grid.WrapsY();
        m_iBucketsX = bucketsX;
        m_iBucketsY = bucketsY;
        if (sameGrid) {
            // A search mostly asks round its start and way only: the buckets
            // it filed in are emptied, not the whole map's.
            for (int b : m_Touched) ClearBucket(b);
        } else {
            m_Buckets.resize(buckets);
            m_Masks.resize(buckets);
            m_BucketSources.assign(buckets, 0);
            for (size_t b = 0; b < buckets; ++b) ClearBucket(static_cast<int>(b));
        }
        m_Touched.clear();
        m_Zones.clear();
        m_Spans.clear();
        m_Sources.clear();
    }

    void Add(const SZone& zone) {
        const int index = NewZone(zone);
        const SSpan& span = m_Spans[static_cast<size_t>(index)];
        const SZone& filed = m_Zones[static_cast<size_t>(index)];
        for (int j = 0; j < span.ny; ++j)
            for (int i = 0; i < span.nx; ++i) {
                const int b = span.by[j] * m_iBucketsX + span.bx[i];
                Touch(b);
                m_Buckets[static_cast<size_t>(b)].push_back(filed);
            }
    }

    void AddLazy(SLazySource source) {
        source.zoneOf.assign(static_cast<size_t>(source.index->GetCount()), -2);
        m_Sources.push_back(std::move(source));
    }

    // The search took the stamp: no cell will ask for these sources again.
    void DropLazy() {
        m_Sources.clear();
        for (int b : m_Touched) m_BucketSources[static_cast<size_t>(b)] = 0;
    }

    // Files the zones of every source still pending, in every bucket: what
    // Add would have filed, for marks that must outlive the search.
    void LoadAll() {
        for (size_t b = 0; b < m_Buckets.size(); ++b) Load(static_cast<int>(b));
        m_Sources.clear();
        for (int b : m_Touched) m_BucketSources[static_cast<size_t>(b)] = 0;
    }

    void MarkCell(CPathSearchState& state, const CTerrainNode& node, int key) override {
        const int cx = node.m_iCellX;
        const int cy = node.m_iCellY;
        if (cx < 0 || cy < 0 || cx >= m_iWidth || cy >= m_iHeight) return;
        const int bucket = BucketOf(cx, cy);
        if (m_BucketSources[static_cast<size_t>(bucket)] < m_Sources.size()) Load(bucket);
        bool penalised = false;
        bool blocked = false;
        FiledMarksAt(bucket, cx, cy, penalised, blocked);
        if (penalised) state.MarkPenalised(node, key);
        if (blocked) state.MarkBlocked(node, key);
    }

    void MarkLoneCell(CPathSearchState& state, const CTerrainNode& node, int key) override {
        const int cx = node.m_iCellX;
        const int cy = node.m_iCellY;
        if (cx < 0 || cy < 0 || cx >= m_iWidth || cy >= m_iHeight) return;
        const int bucket = BucketOf(cx, cy);
        const size_t pending = m_BucketSources[static_cast<size_t>(bucket)];
        bool penalised = false;
        bool blocked = false;
        // The sources' zones are looked for round the cell alone, not round
        // its whole bucket: most searches that ask for a lone cell end at once.
        const float x = static_cast<float>(cx) * 4.0f + 2.0f;
        const float y = static_cast<float>(cy) * 4.0f + 2.0f;
        const float reach = kZoneLookReach;
        for (size_t k = pending; k < m_Sources.size(); ++k) {
            SLazySource& source = m_Sources[k];
            const bool near = source.index->ForEachWithin(
                x, y, reach, [](int) { return true; },
                [&](int, int entry, int, float, float) {
                    // A zone that blocks the cell penalises it too: the rest can
                    // add nothing, and are tested only if a search asks round here.
                    if (blocked) return;
                    const int zone = ZoneOf(source, entry);
                    if (zone >= 0) ZoneMarks(m_Zones[static_cast<size_t>(zone)], cx, cy, penalised, blocked);
                });
            if (!near) {
                MarkCell(state, node, key);
                return;
            }
        }
        FiledMarksAt(bucket, cx, cy, penalised, blocked);
        if (penalised) state.MarkPenalised(node, key);
        if (blocked) state.MarkBlocked(node, key);
    }

private:
    int BucketOf(int cx, int cy) const {
        // On the map the cell's coordinates are not negative.
        const auto ux = static_cast<unsigned>(cx);
        const auto uy = static_cast<unsigned>(cy);
        return static_cast<int>((uy / kBucket) * static_cast<unsigned>(m_iBucketsX) + ux / kBucket);
    }

    // Adds what one zone marks at the cell (on the map) to penalised and blocked.
    void ZoneMarks(const SZone& zone, int cx, int cy, bool& penalised, bool& blocked) const {
        // A zone's cell sets what it marks; a cell stays blocked once one blocks it.
        auto take = [&](const SZoneCell& cell) {
            bool p = false;
            bool b = false;
            ZoneMarksAt(zone, cell, p, b);
            penalised = penalised || p;
            blocked = blocked || b;
        };
        if (zone.plain) {
            // At most one offset on each axis: the zone's cell, if any, is found at once.
            int dx = cx - zone.pcx;
            int dy = cy - zone.pcy;
            if (m_bWrapX) dx = dx > kNearReach ? dx - m_iWidth : dx < -kNearReach ? dx + m_iWidth : dx;
            if (m_bWrapY) dy = dy > kNearReach ? dy - m_iHeight : dy < -kNearReach ? dy + m_iHeight : dy;
            if (dx < -kNearReach || dx > kNearReach || dy < -kNearReach || dy > kNearReach) return;
            if (const SZoneCell* cell = DiscTable()[(dy + kNearReach) * kNearSpan + dx + kNearReach]) take(*cell);
            return;
        }
        int ox[kNearSpan];
        int oy[kNearSpan];
        const int nx = AxisOffsets(cx, zone.pcx, m_iWidth, m_bWrapX, ox);
        const int ny = AxisOffsets(cy, zone.pcy, m_iHeight, m_bWrapY, oy);
        for (int j = 0; j < ny && !blocked; ++j) {
            for (int i = 0; i < nx && !blocked; ++i) {
                const SZoneCell* cell = DiscCell(ox[i], oy[j]);
                if (cell) take(*cell);
            }
        }
    }

    // Adds what the zones filed in the cell's bucket mark at the cell.
    void FiledMarksAt(int bucket, int cx, int cy, bool& penalised, bool& blocked) {
        SBucketMasks& masks = m_Masks[static_cast<size_t>(bucket)];
        if (masks.folded < m_Buckets[static_cast<size_t>(bucket)].size()) Fold(bucket);
        const auto ux = static_cast<unsigned>(cx);
        const auto uy = static_cast<unsigned>(cy);
        const uint64_t bit = uint64_t{1} << ((uy % kBucket) * kBucket + ux % kBucket);
        penalised = penalised || (masks.near & bit) != 0;
        blocked = blocked || (masks.blocked & bit) != 0;
        // Most cells have no zone to ask one by one.
        const std::vector<SZone>& zones = m_Buckets[static_cast<size_t>(bucket)];
        for (size_t k = 0; k < masks.oneByOne.size() && !blocked; ++k)
            ZoneMarks(zones[masks.oneByOne[k]], cx, cy, penalised, blocked);
    }

    // The zone an entry of the source makes (tested the first time it is
    // asked for), or -1.
    int ZoneOf(SLazySource& source, int entry) {
        int& zone = source.zoneOf[static_cast<size_t>(entry)];
        if (zone == -2) {
            zone = -1;
            SMapPoint at;
            if (source.isZone(entry, at))
                zone = NewZone(SZone(source.world, MovePathCellOf(at.x), MovePathCellOf(at.y), source.scx, source.scy));
        }
        return zone;
    }

    // What the zones filed in a bucket mark, a bit per cell (row by row): the
    // zones whose marks are the same whatever the cell are folded into the
    // words; the rest (round the mover's start, or on a map too small for
    // one wrap) are asked cell by cell.
    struct SBucketMasks {
        uint64_t near = 0;
        uint64_t blocked = 0;
        size_t folded = 0;               // the bucket's zones taken in so far
        std::vector<uint32_t> oneByOne;  // the bucket's zones asked cell by cell
        bool touched = false;            // listed in m_Touched
    };

    // Notes a bucket that zones or sources are filed in, to be emptied by the next Reset.
    void Touch(int bucket) {
        SBucketMasks& masks = m_Masks[static_cast<size_t>(bucket)];
        if (masks.touched) return;
        masks.touched = true;
        m_Touched.push_back(bucket);
    }

    void ClearBucket(int bucket) {
        const size_t b = static_cast<size_t>(bucket);
        m_Buckets[b].clear();
        SBucketMasks& masks = m_Masks[b];
        masks.near = 0;
        masks.blocked = 0;
        masks.folded = 0;
        masks.oneByOne.clear();
        masks.touched = false;
        m_BucketSources[b] = 0;
    }

    // The cells c of the run of kBucket cells from first (one axis) that a
    // zone at centre marks, when it marks |offset| <= half: the offset is
    // c - centre, moved by the size once when it wraps past the reach. For a
    // plain zone that is the run about the centre, and about the centre
    // shifted by the size each way.
    static uint64_t RowBits(int first, int centre, int half, bool wraps, int size) {
        if (half < 0) return 0;
        auto run = [first, centre](int low, int high) -> uint64_t {
            const int a = std::max(low + centre - first, 0);
            const int b = std::min(high + centre - first, kBucket - 1);
            return a > b ? 0 : ((uint64_t{2} << (b - a)) - 1) << a;
        };
        uint64_t bits = run(-half, half);
        if (wraps) bits |= run(size - half, size + half) | run(-size - half, -size + half);
        return bits;
    }

    // Takes in the zones filed in the bucket since it was last asked.
    void Fold(int bucket) {
        SBucketMasks& masks = m_Masks[static_cast<size_t>(bucket)];
        const std::vector<SZone>& zones = m_Buckets[static_cast<size_t>(bucket)];
        const int x0 = (bucket % m_iBucketsX) * kBucket;
        const int y0 = (bucket / m_iBucketsX) * kBucket;
        const SDiscRows& rows = DiscRows();
        for (; masks.folded < zones.size(); ++masks.folded) {
            const SZone& zone = zones[masks.folded];
            // Round the mover's start the way out decides cell by cell.
            if (!zone.plain || zone.m * 4.0f < CMovePath::kBlockedRadius) {
                masks.oneByOne.push_back(static_cast<uint32_t>(masks.folded));
                continue;
            }
            for (int r = 0; r < kBucket && y0 + r < m_iHeight; ++r) {
                int dy = y0 + r - zone.pcy;
                if (m_bWrapY) dy = dy > kNearReach ? dy - m_iHeight : dy < -kNearReach ? dy + m_iHeight : dy;
                if (dy < -kNearReach || dy > kNearReach) continue;
                const int shift = r * kBucket;
                masks.near |= RowBits(x0, zone.pcx, rows.near[dy + kNearReach], m_bWrapX, m_iWidth) << shift;
                masks.blocked |= RowBits(x0, zone.pcx, rows.blocked[dy + kNearReach], m_bWrapX, m_iWidth) << shift;
            }
        }
    }

    // Files in the bucket the zones of the sources it has not asked yet.
    void Load(int bucket) {
        const size_t b = static_cast<size_t>(bucket);
        if (m_BucketSources[b] >= m_Sources.size()) return;
        Touch(bucket);
        const int bxAt = bucket % m_iBucketsX;
        const int byAt = bucket / m_iBucketsX;
        // The bucket's cell centres lie within 3.5 cells of its centre on each axis.
        const float reach = (kBucket / 2.0f - 0.5f) * 4.0f * 1.415f + kZoneLookReach;
        const float x = std::min((static_cast<float>(bxAt * kBucket) + kBucket / 2.0f) * 4.0f, m_iWidth * 4.0f);
        const float y = std::min((static_cast<float>(byAt * kBucket) + kBucket / 2.0f) * 4.0f, m_iHeight * 4.0f);
        for (size_t k = m_BucketSources[b]; k < m_Sources.size(); ++k) {
            SLazySource& source = m_Sources[k];
            auto file = [&](int entry) {
                const int zone = ZoneOf(source, entry);
                if (zone < 0) return;
                const SSpan& span = m_Spans[static_cast<size_t>(zone)];
                if (std::find(span.bx, span.bx + span.nx, bxAt) != span.bx + span.nx &&
                    std::find(span.by, span.by + span.ny, byAt) != span.by + span.ny)
                    m_Buckets[b].push_back(m_Zones[static_cast<size_t>(zone)]);
            };
            // In the index's own order: a cell's marks do not depend on the
            // order its zones were filed in.
            const bool near = source.index->ForEachWithin(
                x, y, reach, [](int) { return true; }, [&](int, int entry, int, float, float) { file(entry); });
            if (!near)
                for (int entry : GetIndexedMobiles(*source.index)) file(entry);
        }
        m_BucketSources[b] = m_Sources.size();
    }

    // The buckets that the cells centre - reach .. centre + reach fall in, once each.
    static int Buckets(int centre, int size, bool wraps, int (&out)[kNearSpan]) {
        int count = 0;
        if (centre - kNearReach >= 0 && centre + kNearReach < size) {
            // Clear of the edges: the buckets are one run.
            for (int b = (centre - kNearReach) / kBucket; b <= (centre + kNearReach) / kBucket; ++b) out[count++] = b;
            return count;
        }
        for (int d = -kNearReach; d <= kNearReach; ++d) {
            int c = centre + d;
            if (c < 0 || c >= size) {
                if (!wraps || size <= 0) continue;
                c = ((c % size) + size) % size;
            }
            const int b = c / kBucket;
            bool known = false;
            for (int k = 0; k < count && !known; ++k) known = out[k] == b;
            if (!known) out[count++] = b;
        }
        return count;
    }

    // The buckets a zone's cells fall in, worked out once per zone.
    struct SSpan {
        int bx[kNearSpan];
        int by[kNearSpan];
        int nx = 0;
        int ny = 0;
    };

    int NewZone(const SZone& zone) {
        const int index = static_cast<int>(m_Zones.size());
        m_Zones.push_back(zone);
        SSpan& span = m_Spans.emplace_back();
        span.nx = Buckets(zone.pcx, m_iWidth, m_bWrapX, span.bx);
        span.ny = Buckets(zone.pcy, m_iHeight, m_bWrapY, span.by);
        // As AxisOffsets finds for a cell on the map.
        auto plainAxis = [](int centre, int size, bool wraps) {
            return !wraps || size <= 0 || (size > 2 * kNearReach && centre >= 0 && centre < size);
        };
        m_Zones.back().plain = plainAxis(zone.pcx, m_iWidth, m_bWrapX) && plainAxis(zone.pcy, m_iHeight, m_bWrapY);
        return index;
    }

    int m_iWidth = 0;
    int m_iHeight = 0;
    bool m_bWrapX = false;
    bool m_bWrapY = false;
    int m_iBucketsX = 0;
    int m_iBucketsY = 0;
    std::vector<SZone> m_Zones;
    std::vector<SSpan> m_Spans;  // parallel to m_Zones
    // Copies of the zones meeting each bucket: a cell reads its bucket's in one run.
    std::vector<std::vector<SZone>> m_Buckets;
    std::vector<SBucketMasks> m_Masks;  // parallel to m_Buckets
    std::vector<int> m_Touched;         // buckets filed in since the last Reset
    std::vector<SLazySource> m_Sources;
    std::vector<size_t> m_BucketSources;  // per bucket: sources filed in it so far
};

}  // namespace

void CMovePath::MarkEnemyZone(float x, float y, int stamp) {
    CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    if (!grid || grid->IsEmpty()) return;
    const SZone zone(m_pWorld, MovePathCellOf(x), MovePathCellOf(y), MovePathCellOf(m_ptPosition.m_fX), MovePathCellOf(m_ptPosition.m_fY));
    CPathSearchState& state = grid->GetSearchState();
    // Marks are stamps: the order in which the cells take them does not matter.
    auto mark = [&](const CTerrainNode& node, const SZoneCell& cell) {
        bool penalised = false;
        bool blocked = false;
        ZoneMarksAt(zone, cell, penalised, blocked);
        state.MarkPenalised(node, stamp);
        if (blocked) state.MarkBlocked(node, stamp);
    };
    const int pcx = zone.pcx;
    const int pcy = zone.pcy;
    const int width = grid->GetWidth();
    const int cellsX = std::min(width, m_pWorld->GetCellsX());
    const int cellsY = std::min(grid->GetHeight(), m_pWorld->GetCellsY());
    if (pcx - kNearReach >= 0 && pcy - kNearReach >= 0 && pcx + kNearReach < cellsX && pcy + kNearReach < cellsY) {
        // Away from the edges: no cell needs wrapping, the rows are at fixed strides.
        CTerrainNode* centre = grid->GetNode(pcx, pcy);
        for (const SZoneCell& cell : Disc()) mark(centre[static_cast<ptrdiff_t>(cell.dy) * width + cell.dx], cell);
        return;
    }
    for (const SZoneCell& cell : Disc()) {
        int cx = pcx + cell.dx;
        int cy = pcy + cell.dy;
        if (!m_pWorld->WrapCell(cx, cy)) continue;
        if (CTerrainNode* node = grid->GetNode(cx, cy)) mark(*node, cell);
    }
}

void CMovePath::ArmEnemyZones(int stamp, bool forOneSearch) {
    CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    if (!grid || grid->IsEmpty()) return;
    CPathSearchState& state = grid->GetSearchState();
    auto* marks = dynamic_cast<CEnemyZoneMarks*>(state.GetLazyMarks());
    if (!marks) {
        auto made = std::make_unique<CEnemyZoneMarks>();
        marks = made.get();
        state.SetLazyMarks(std::move(made));
    }
    // Zones armed for the same stamp (no search ran between) add up, as marks do.
    if (state.GetLazyKey() != stamp) marks->Reset(*grid);
    const int scx = MovePathCellOf(m_ptPosition.m_fX);
    const int scy = MovePathCellOf(m_ptPosition.m_fY);
    state.ArmLazyMarks(stamp);
    // While the turn loop's index stands, a search that follows at once tests
    // only the mobiles near the cells it reaches: most end within a few.
    CPoiObject* mover = GetMover();
    CWorldDesc* objects = mover ? mover->GetWorld() : nullptr;
    const CPoiNearbyIndex* index = objects ? objects->GetNearbyIndex() : nullptr;
    if (forOneSearch && index && index->IsUsable() && !objects->IsPlayerWorld() && mover->IsBlocking()) {
        IOrderMobile* mobile = AsOrderMobile(mover);
        const int viewer = mover->GetOwner();
        CEnemyZoneMarks::SLazySource source;
        source.index = index;
        source.world = m_pWorld;
        source.scx = scx;
        source.scy = scy;
        source.isZone = [=, this](int entry, SMapPoint& at) {
            CPoiObject* other = GetIndexedObjects(*index)[static_cast<size_t>(entry)];
            return other && other->IsMobileKind() &&
                   IsIndexedEnemyZone(*this, *index, entry, other, *objects, *mover, mobile, viewer, at);
        };
        marks->AddLazy(std::move(source));
        return;
    }
    ForEachEnemyZone([&](float x, float y) { marks->Add(SZone(m_pWorld, MovePathCellOf(x), MovePathCellOf(y), scx, scy)); });
}

void CMovePath::SettleEnemyZones(int stamp) {
    CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    if (!grid) return;
    CPathSearchState& state = grid->GetSearchState();
    auto* marks = dynamic_cast<CEnemyZoneMarks*>(state.GetLazyMarks());
    if (!marks || state.GetLazyKey() != stamp) return;
    // A search that took the stamp leaves no cell to ask for it; otherwise the
    // zones are filed now, while the mobiles stand where they were tested.
    if (state.GetKey() == stamp) {
        marks->DropLazy();
        return;
    }
    marks->LoadAll();
}
