#include "objects/MovePath.h"

#include <cmath>
#include <vector>

#include "core/ByteStream.h"
#include "objects/NearbyObjects.h"
#include "objects/PoiObject.h"
#include "objects/UnitOrder.h"
#include "rules/MovementRates.h"
#include "world/MapNodeGrid.h"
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
    auto* mobile = dynamic_cast<IOrderMobile*>(mover);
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
    if (m_bMarkEnemyZones) MarkEnemyZones(stamp);
    if (m_ptPosition == m_ptDestination) {
        m_ptEnd = m_ptDestination;
        return true;
    }
    CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    bool restricted = false;
    const IPathRegionMap* regions = GetPathRegionMap();
    if (grid && m_pRegions && !m_pRegions->empty() && regions) {
        for (int region : *m_pRegions) {
            int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
            if (!regions->GetRegionCellBounds(region, x0, y0, x1, y1)) continue;
            for (int cy = y0; cy <= y1; ++cy)
                for (int cx = x0; cx <= x1; ++cx)
                    if (regions->GetRegionAtCell(cx, cy) == region)
                        if (CTerrainNode* node = grid->GetNode(cx, cy)) node->m_iAllowedMark = stamp;
        }
        restricted = true;
    }
    CPoiObject* mover = GetMover();
    auto* mobile = dynamic_cast<IOrderMobile*>(mover);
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

void CMovePath::MarkEnemyZones(int stamp) {
    CPoiObject* mover = GetMover();
    if (!mover || !mover->IsBlocking()) return;
    auto* mobile = dynamic_cast<IOrderMobile*>(mover);
    CWorldDesc* objects = mover->GetWorld();
    if (!objects) return;
    const bool playerWorld = objects->IsPlayerWorld();
    const int viewer = playerWorld ? objects->GetOwnPlayer() : mover->GetOwner();
    // While the turn loop's index stands, its mobiles and sight notes serve.
    if (const CPoiNearbyIndex* index = objects->GetNearbyIndex(); index && index->IsUsable() && !playerWorld) {
        const std::vector<CPoiObject*>& indexed = GetIndexedObjects(*index);
        for (int entry : GetIndexedMobiles(*index)) {
            CPoiObject* other = indexed[static_cast<size_t>(entry)];
            if (other == mover || other->IsRemoved()) continue;
            // The relation first: the cheapest test, and it turns away most.
            if (objects->GetRelation(viewer, other->GetOwner()) > 2) continue;
            // An event can show an object to its owner meanwhile: his own are asked afresh.
            const bool seen = other->GetOwner() == viewer ? other->IsSeenBy(viewer) : index->IsSeenBy(entry, viewer);
            if (!seen) continue;
            const SMapPoint at = other->GetMapPosition();
            if (!other->Blocks(*mover)) continue;
            if (mobile && mobile->WouldFieldOrdersAttack(*other)) continue;
            MarkEnemyZone(at.x, at.y, stamp);
        }
        return;
    }
    for (IWorldPoi* poi : objects->GetAllObjects()) {
        // Asked first as the cheaper test: the same as the object's own IsMobileKind and IsRemoved.
        if (!poi->IsMobile() || poi->IsRemoved()) continue;
        auto* other = dynamic_cast<CPoiObject*>(poi);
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
        if (!other->Blocks(*mover)) continue;
        if (mobile && mobile->WouldFieldOrdersAttack(*other)) continue;
        MarkEnemyZone(at.x, at.y, stamp);
    }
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

}  // namespace

void CMovePath::MarkEnemyZone(float x, float y, int stamp) {
    CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    if (!grid || grid->IsEmpty()) return;
    static const std::vector<SZoneCell> kDisc = ZoneDisc(kNearRadius, kBlockedRadius);
    const int pcx = static_cast<int>(std::floor(x / 4.0f));
    const int pcy = static_cast<int>(std::floor(y / 4.0f));
    const int scx = static_cast<int>(std::floor(m_ptPosition.m_fX / 4.0f));
    const int scy = static_cast<int>(std::floor(m_ptPosition.m_fY / 4.0f));
    const float m = m_pWorld->GetCellDistance(pcx, pcy, scx, scy);
    const bool inside = m * 4.0f < kBlockedRadius;
    // Marks are stamps: the order in which the cells take them does not matter.
    auto mark = [&](CTerrainNode& node, const SZoneCell& cell) {
        node.MarkPenalised(stamp);
        if (!(inside ? cell.blockedInside : cell.blocked)) return;
        if (inside) {
            // Leave the mover a way out of the zone it stands in.
            const float fromStart = m_pWorld->GetCellDistance(pcx + cell.dx, pcy + cell.dy, scx, scy);
            if (!(m > cell.offset - 0.5f * fromStart)) return;
        }
        node.MarkBlocked(stamp);
    };
    const int width = grid->GetWidth();
    const int cellsX = std::min(width, m_pWorld->GetCellsX());
    const int cellsY = std::min(grid->GetHeight(), m_pWorld->GetCellsY());
    if (pcx - kNearReach >= 0 && pcy - kNearReach >= 0 && pcx + kNearReach < cellsX && pcy + kNearReach < cellsY) {
        // Away from the edges: no cell needs wrapping, the rows are at fixed strides.
        CTerrainNode* centre = grid->GetNode(pcx, pcy);
        for (const SZoneCell& cell : kDisc) mark(centre[static_cast<ptrdiff_t>(cell.dy) * width + cell.dx], cell);
        return;
    }
    for (const SZoneCell& cell : kDisc) {
        int cx = pcx + cell.dx;
        int cy = pcy + cell.dy;
        if (!m_pWorld->WrapCell(cx, cy)) continue;
        if (CTerrainNode* node = grid->GetNode(cx, cy)) mark(*node, cell);
    }
}
