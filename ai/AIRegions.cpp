/*
 * Divides the map's cells into numbered regions by flood fill from seed cells, then places road
 * points where linked road chunks lie in different regions. GenerateAIRegions drives it: it resets
 * all state, grows regions in three passes, settles their centres, creates roads, measures
 * distances between them and lists where land meets water. Later steps read what earlier ones
 * left, so their order matters. The grid holds a region index per cell, with 0 meaning unclaimed,
 * and the position lookups go through it. A cell is 4 world units wide, hence the divisions by 4
 * and the cell middles at x * 4 + 2.
 */
#include "ai/AIRegions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>

#include "core/ByteMap.h"
#include "world/FloatToInt.h"
#include "world/MapNodeGrid.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Kinds 1 and 2 count as one, so a region may mix them; any other kind matches itself alone. (1,
// 2) matches, (3, 3) matches, (1, 3) does not.
bool KindsMatch(int a, int b) {
    const bool wa = a == 1 || a == 2, wb = b == 1 || b == 2;
    return wa || wb ? wa && wb : a == b;
}

// The % operator keeps the sign of v, so a negative remainder is lifted by n: -3 modulo 100 gives
// 97. An n of 0 or less gives 0 instead of a division by zero.
int PositiveModulo(int v, int n) {
    if (n <= 0) return 0;
    const int m = v % n;
    return m < 0 ? m + n : m;
}

}  // namespace

// Regions and roads

CAIRegion::CAIRegion(CAIRegionManager* manager, float x, float y, int index) : CGenericRegion(manager, index) {
    m_fRadius = 50.0f;
    SetCentre(x, y);
}

// The geo id is cleared before the lookup, so a centre without a terrain node ends with 0 and not
// with the id of its former place. The owner is told of each move because the geometry has
// changed.
void CAIRegion::SetCentre(float x, float y) {
    m_fX = x;
    m_fY = y;
    if (m_pOwner) m_pOwner->NoteGeometryChanged();
    m_iGeoId = 0;
    const CWorldDesc* world = m_pOwner ? m_pOwner->GetWorld() : nullptr;
    const CMapNodeGrid* grid = world ? world->GetMapNodeGrid() : nullptr;
    if (const CTerrainNode* node = grid ? grid->GetNode(TruncateToInt(x / 4.0f), TruncateToInt(y / 4.0f)) : nullptr)
        m_iGeoId = node->m_uGeoId;
}

// The index comes from the same number range as the regions' (see CreateRoads), so one number
// names either a region or a road.
CAIRoad::CAIRoad(CAIRegionManager* manager, int index, int regionA, int regionB, int chunkId, float x, float y)
    : m_iRegionA(regionA), m_iRegionB(regionB), m_iChunkId(chunkId) {
    m_pOwner = manager;
    m_iIndex = index;
    m_fX = x;
    m_fY = y;
    m_iClass = kClassLand;
    m_iKind = 7;
}

// Linear search; a road reached through both of its regions can be listed twice, and the first
// entry is returned.
const CAdjacentAIRoadDistance* CAIRoad::FindLink(const CAIRoad* road) const {
    for (const auto& link : m_Links)
        if (link.m_pRoad == road) return &link;
    return nullptr;
}

// Manager

CAIRegionManager::CAIRegionManager() : m_Table(1, nullptr) { m_Search.SetManager(this); }

// The path region map is global, so it is unset first if it is this manager; otherwise it would
// point at a destroyed object. Regions are raw pointers owned by m_Table and are deleted by hand,
// while roads free themselves.
CAIRegionManager::~CAIRegionManager() {
    if (GetPathRegionMap() == this) SetPathRegionMap(nullptr);
    for (CAIRegion* r : m_Table) delete r;
}

// Wraps only the axes on which the world wraps, then tells whether the cell is on the map. x and y
// may have been changed even when the result is false.
bool CAIRegionManager::WrapCell(int& x, int& y) const {
    if (m_bWrapX) x = PositiveModulo(x, m_iWidth);
    if (m_bWrapY) y = PositiveModulo(y, m_iHeight);
    return x >= 0 && x < m_iWidth && y >= 0 && y < m_iHeight;
}

int CAIRegionManager::GetKindAtCell(int x, int y) const {
    const CByteMap* codes = m_pWorld ? m_pWorld->GetTerrainCodeMap() : nullptr;
    if (!codes || x < 0 || y < 0 || x >= codes->GetWidth() || y >= codes->GetHeight()) return 0;
    return codes->GetCell(x, y);
}

// Wraps both axes whatever the world's wrap flags say, which keeps the grid index in range for any
// cell. 0 stands for an unclaimed cell or for no grid at all.
int CAIRegionManager::GetRegionIndexAtCell(int x, int y) const {
    if (m_Grid.empty()) return 0;
    x = PositiveModulo(x, m_iWidth);
    y = PositiveModulo(y, m_iHeight);
    return m_Grid[static_cast<size_t>(y) * m_iWidth + x];
}

CAIRegion* CAIRegionManager::GetAIRegionAt(float x, float y) const {
    if (m_Grid.empty()) return nullptr;
    return GetAIRegion(GetRegionIndexAtCell(TruncateToInt(x / 4.0f), TruncateToInt(y / 4.0f)));
}

// The bounds are those recorded during growth and are not wrapped, so on a wrapping map they can
// be negative or reach past the width. On false the outputs are left untouched.
bool CAIRegionManager::GetRegionCellBounds(int region, int& x0, int& y0, int& x1, int& y1) const {
    const CAIRegion* r = GetAIRegion(region);
    if (!r) return false;
    x0 = r->m_iMinX;
    x1 = r->m_iMaxX;
    y0 = r->m_iMinY;
    y1 = r->m_iMaxY;
    return true;
}

// The cell is marked at once, before any growing, so that no other region can claim it as free
// ground.
void CAIRegionManager::AddSeed(int index, int x, int y, std::vector<Seed>& seeds) {
    seeds.push_back({index, GetKindAtCell(x, y), x, y});
    int wx = x, wy = y;
    if (WrapCell(wx, wy)) Cell(wx, wy) = index;
}

void CAIRegionManager::CreateRegion(int index, int x, int y) {
    auto* region = new CAIRegion(this, x * 4.0f + 2.0f, y * 4.0f + 2.0f, index);
    region->m_iKind = GetKindAtCell(x, y);
    region->m_iClass = CPathfinderPoint::ClassOfKind(region->m_iKind);
    if (region->m_iKind == 8 && m_pWorld) {
        // The nearest city; a city cell without one gives a region without a city.
        float best = 1000000.0f;
        for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
            if (poi->GetKind() != enumPoiCity) continue;
            float cx = 0.0f, cy = 0.0f;
            poi->GetPosition(cx, cy);
            const float d = GetDistance(cx, cy, region->m_fX, region->m_fY);
            if (d < best) {
                best = d;
                region->m_pCity = poi;
            }
        }
        // The centre moves from the seed cell onto the city itself. Since GrowRegions measures its
        // distance limit from the centre, this also decides how far the region reaches.
        if (region->m_pCity) {
            float cx = 0.0f, cy = 0.0f;
            region->m_pCity->GetPosition(cx, cy);
            region->SetCentre(cx, cy);
        }
    }
    region->m_iCellCount = 1;
    region->m_iMinX = region->m_iMaxX = x;
    region->m_iMinY = region->m_iMaxY = y;
    if (static_cast<size_t>(index) >= m_Table.size()) m_Table.resize(static_cast<size_t>(index) + 1, nullptr);
    // Generation hands out a fresh index for each region, so the slot is null here and the delete
    // does nothing. m_Table is the owner; m_Regions keeps the same pointer without owning it.
    delete m_Table[index];
    m_Table[index] = region;
    StorePoint(region);
    m_Regions.push_back(region);
}

// Breadth-first fill from all seeds at once: regions take turns by queue order and so meet roughly
// halfway between their seeds. Each cell taken from the queue claims free neighbours of a matching
// kind and records a border where a neighbour belongs to another region.
void CAIRegionManager::GrowRegions(std::vector<Seed>& seeds) {
    static const int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    const int w = m_iWidth, h = m_iHeight;
    const bool wrapX = m_bWrapX, wrapY = m_bWrapY;
    // A cell's kind from the generation's copy of the terrain codes.
    auto kindAt = [&](int x, int y) {
        return m_GrowKinds.empty() ? GetKindAtCell(x, y) : static_cast<int>(m_GrowKinds[static_cast<size_t>(y) * w + x]);
    };
    // The last pair of regions made neighbours: a border is met cell after
    // cell between the same two, and a pair already listed adds nothing.
    const CAIRegion* lastFrom = nullptr;
    const CAIRegion* lastTo = nullptr;
    for (size_t head = 0; head < seeds.size(); ++head) {
        // Waiting until at least half the queue is done means no more entries are moved than
        // dropped: at head 5000 of 9000, 5000 go and 4000 shift down.
        if (head >= 4096 && head * 2 >= seeds.size()) {
            // Cells done are dropped as the queue moves on: it would otherwise
            // grow to every cell of the map.
            seeds.erase(seeds.begin(), seeds.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        // A copy, not a reference: the push_back below may reallocate the queue while this cell is
        // still being worked on.
        const Seed c = seeds[head];
        CAIRegion* region = GetAIRegion(c.m_iIndex);
        if (!region) continue;
        const int rcx = TruncateToInt(region->m_fX / 4.0f), rcy = TruncateToInt(region->m_fY / 4.0f);
        const float d = settings ? settings->GetCellDistance(c.m_iX, c.m_iY, rcx, rcy)
                                 : std::hypot(static_cast<float>(c.m_iX - rcx), static_cast<float>(c.m_iY - rcy));
        // The limit applies to the cell that spreads, not to the one claimed, so a region can
        // reach one step beyond it. A cell at distance 11.5 still claims neighbours; one at 12
        // claims none but still records borders.
        const bool grows = d < (c.m_iKind == 8 ? 24.0f : 12.0f);
        for (const auto& step : kSteps) {
            const int nx = c.m_iX + step[0], ny = c.m_iY + step[1];
            int wx = nx, wy = ny;
            if (wx < 0 || wx >= w) {
                if (!wrapX) continue;
                wx = PositiveModulo(wx, w);
            }
            if (wy < 0 || wy >= h) {
                if (!wrapY) continue;
                wy = PositiveModulo(wy, h);
            }
            int32_t& cell = Cell(wx, wy);
            if (grows && cell == 0 && KindsMatch(c.m_iKind, kindAt(wx, wy))) {
                cell = c.m_iIndex;
                // The queue keeps unwrapped coordinates so that a region crossing the map's seam
                // has one continuous box. With a width of 100, the step right from x = 99 claims
                // grid cell 0 but is queued as 100, and m_iMaxX becomes 100.
                seeds.push_back({c.m_iIndex, c.m_iKind, nx, ny});
                ++region->m_iCellCount;
                region->m_iMinX = std::min(region->m_iMinX, nx);
                region->m_iMaxX = std::max(region->m_iMaxX, nx);
                region->m_iMinY = std::min(region->m_iMinY, ny);
                region->m_iMaxY = std::max(region->m_iMaxY, ny);
            }
            const int other = cell;
            // A cell just claimed holds this region's own index and stops here, as does a free
            // cell that could not be claimed.
            if (other == 0 || other == c.m_iIndex) continue;
            if (CAIRegion* o = GetAIRegion(other)) {
                if (region == lastFrom && o == lastTo) continue;
                lastFrom = region;
                lastTo = o;
                int cx = c.m_iX, cy = c.m_iY;
                WrapCell(cx, cy);
                // Both directions are recorded at once, each with the middle of its own border
                // cell. A region grown in a later pass thereby also links to finished regions
                // whose cells are no longer in the queue.
                region->AddAdjacentRegion(o, cx * 4.0f + 2.0f, cy * 4.0f + 2.0f);
                o->AddAdjacentRegion(region, wx * 4.0f + 2.0f, wy * 4.0f + 2.0f);
            }
        }
    }
    // The caller reuses the vector, so the next pass must start with its new seeds alone.
    seeds.clear();
}

// Moves a centre that lies more than 2 cells (summed over both axes) from the middle of the
// region's box to the region's own cell nearest that middle. The middle itself may belong to a
// neighbour, as with an L-shaped region, so ownership is checked for each cell. With bounds 10 to
// 20 the middle is 15.
void CAIRegionManager::AdjustCentres() {
    for (size_t i = 1; i < m_Table.size(); ++i) {
        CAIRegion* r = m_Table[i];
        if (!r) continue;
        const int mx = r->m_iMinX + (r->m_iMaxX - r->m_iMinX) / 2;
        const int my = r->m_iMinY + (r->m_iMaxY - r->m_iMinY) / 2;
        int n = std::abs(TruncateToInt(r->m_fX / 4.0f) - mx) + std::abs(TruncateToInt(r->m_fY / 4.0f) - my);
        if (n <= 2) continue;
        for (int x = r->m_iMinX; x <= r->m_iMaxX; ++x)
            for (int y = r->m_iMinY; y <= r->m_iMaxY; ++y) {
                int wx = x, wy = y;
                if (!WrapCell(wx, wy) || Cell(wx, wy) != static_cast<int>(i)) continue;
                const int m = std::abs(x - mx) + std::abs(y - my);
                // n starts as the present centre's distance, so the centre can only move closer;
                // on a tie the first cell found stays.
                if (m < n) {
                    r->SetCentre(x * 4.0f + 2.0f, y * 4.0f + 2.0f);
                    n = m;
                }
            }
    }
}

void CAIRegionManager::CreateRoads() {
    const int chunks = m_pWorld->GetNextRoadChunkId();
    m_ChunkStamps.assign(static_cast<size_t>(std::max(chunks, 1)), 0);
    m_ChunkDistances.assign(m_ChunkStamps.size(), 0.0f);
    m_ChunkLastRoad.assign(m_ChunkStamps.size(), 0);
    // Road numbers go on where the regions end: with 40 regions the table has 41 slots and the
    // first road is 41. All regions must therefore exist before this runs.
    int u = static_cast<int>(m_Table.size());
    for (int j = 1; j < chunks; ++j) {
        const CRoadChunk* chunk = m_pWorld->GetRoadChunk(j);
        if (!chunk) continue;
        CAIRegion* s = GetAIRegionAt(chunk->m_Location.m_fX, chunk->m_Location.m_fY);
        if (!s) continue;
        for (int k : chunk->m_Links) {
            // A link is handled from its lower-numbered chunk, so one listed at both ends does not
            // give two roads.
            if (k < j || k >= chunks) continue;
            const CRoadChunk* other = m_pWorld->GetRoadChunk(k);
            if (!other) continue;
            CAIRegion* n = GetAIRegionAt(other->m_Location.m_fX, other->m_Location.m_fY);
            if (!n || n == s) continue;
            // Several links from this chunk into the same neighbouring region share one road,
            // since the road stands at this chunk's location in any case.
            const bool listed = std::any_of(s->m_Roads.begin(), s->m_Roads.end(), [&](const CAIRoad* r) {
                return r->m_iChunkId == j && r->m_iRegionA == s->m_iIndex && r->m_iRegionB == n->m_iIndex;
            });
            if (listed) continue;
            auto road = std::make_unique<CAIRoad>(this, u++, s->m_iIndex, n->m_iIndex, j, chunk->m_Location.m_fX,
                                                  chunk->m_Location.m_fY);
            s->AddRoad(road.get());
            n->AddRoad(road.get());
            StorePoint(road.get());
            m_Roads.push_back(std::move(road));
        }
    }
}

// Walks the road network breadth-first from the road's chunk and links the road to the region's
// other roads it meets. Distances add up chunk by chunk: steps of 30 and 40 give 70. They follow
// the path with the fewest chunks, which need not be the shortest one.
void CAIRegionManager::ComputeRoadDistances(CAIRegion& region, CAIRoad& road) {
    if (road.m_iChunkId < 1 || static_cast<size_t>(road.m_iChunkId) >= m_ChunkStamps.size()) return;
    // A chunk counts as visited when its stamp equals the current one, which saves clearing the
    // array for each search. Before the counter could overflow, all stamps are zeroed and it
    // restarts at 1.
    if (++m_iChunkStamp > 200000000) {
        std::fill(m_ChunkStamps.begin(), m_ChunkStamps.end(), 0);
        m_iChunkStamp = 1;
    }
    const int stamp = m_iChunkStamp;
    std::deque<int> queue{road.m_iChunkId};
    m_ChunkStamps[road.m_iChunkId] = stamp;
    m_ChunkDistances[road.m_iChunkId] = 0.0f;
    m_ChunkLastRoad[road.m_iChunkId] = road.m_iIndex;
    while (!queue.empty()) {
        const int c = queue.front();
        queue.pop_front();
        const CRoadChunk* chunk = m_pWorld->GetRoadChunk(c);
        if (!chunk) continue;
        for (int k : chunk->m_Links) {
            const CRoadChunk* next = m_pWorld->GetRoadChunk(k);
            if (!next || static_cast<size_t>(k) >= m_ChunkStamps.size() || m_ChunkStamps[k] == stamp) continue;
            m_ChunkDistances[k] = m_ChunkDistances[c] + GetDistance(chunk->m_Location.m_fX, chunk->m_Location.m_fY,
                                                                    next->m_Location.m_fX, next->m_Location.m_fY);
            m_ChunkStamps[k] = stamp;
            // Each search overwrites this, so a chunk ends up with the last road that reached it;
            // GetPointForGroundUnitAt reads it later.
            m_ChunkLastRoad[k] = road.m_iIndex;
            for (CAIRoad* q : region.m_Roads)
                if (q->m_iChunkId == k) road.m_Links.push_back({&region, q, m_ChunkDistances[k]});
            const CAIRegion* at = GetAIRegionAt(next->m_Location.m_fX, next->m_Location.m_fY);
            // A chunk outside the road's two regions still gets its distance and links, but the
            // walk does not go on from it. This keeps each search local.
            if (at && (at->m_iIndex == road.m_iRegionA || at->m_iIndex == road.m_iRegionB)) queue.push_back(k);
        }
    }
}

// Creates the record on first use; a negative id shares record 0. The 50 spare slots save resizing
// for each new id. Records are held by pointer, so a returned reference stays valid when the
// vector grows.
CGeoCoastalData& CAIRegionManager::GetCoastalData(int geoId) {
    geoId = std::max(geoId, 0);
    if (static_cast<size_t>(geoId) >= m_Coastal.size()) m_Coastal.resize(static_cast<size_t>(geoId) + 50);
    if (!m_Coastal[geoId]) {
        m_Coastal[geoId] = std::make_unique<CGeoCoastalData>();
        m_Coastal[geoId]->m_iGeoId = geoId;
    }
    return *m_Coastal[geoId];
}

const CGeoCoastalData* CAIRegionManager::FindCoastalData(int geoId) const {
    return geoId >= 0 && static_cast<size_t>(geoId) < m_Coastal.size() ? m_Coastal[geoId].get() : nullptr;
}

// Files each pair of a land or city region and an adjacent water region under the land side's geo
// id. SetCentre can change that id, so the centres must be final by now.
void CAIRegionManager::CollectCoastalData() {
    for (CGenericRegion* r : m_Regions) {
        if (r->m_iClass != CPathfinderPoint::kClassLand && r->m_iClass != CPathfinderPoint::kClassCity) continue;
        for (const CAdjacentRegionDesc& a : r->m_Adjacency)
            if (a.m_pRegion->m_iClass == CPathfinderPoint::kClassWater)
                GetCoastalData(r->m_iGeoId).m_Items.push_back({r->m_iIndex, a.m_pRegion->m_iIndex});
    }
}

void CAIRegionManager::GenerateAIRegions(CWorldDesc& world) {
    m_pWorld = &world;
    const CWorldBuildDesc* settings = world.GetSettings();
    if (settings) m_iPlayers = settings->m_iPlayerCount;
    m_Search = CRegionPathwaySearch(this);
    m_iWidth = settings ? settings->m_iCellsX : 0;
    m_iHeight = settings ? settings->m_iCellsY : 0;
    m_bWrapX = settings && settings->m_bWrapX;
    m_bWrapY = settings && settings->m_bWrapY;
    m_Grid.assign(static_cast<size_t>(std::max(m_iWidth, 0)) * std::max(m_iHeight, 0), 0);
    for (CAIRegion* r : m_Table) delete r;
    m_Table.assign(1, nullptr);
    m_Regions.clear();
    m_Points.assign(1, nullptr);
    NoteGeometryChanged();
    m_Roads.clear();
    m_Coastal.clear();
    // Without settings the size is 0 by 0 and the manager stays empty, with just the unused slot
    // 0.
    if (m_Grid.empty()) return;
    // The terrain kinds of every cell, read once for the growing.
    m_GrowKinds.resize(m_Grid.size());
    for (int y = 0; y < m_iHeight; ++y)
        for (int x = 0; x < m_iWidth; ++x)
            m_GrowKinds[static_cast<size_t>(y) * m_iWidth + x] = static_cast<uint8_t>(GetKindAtCell(x, y));

    int u = 1;
    std::vector<Seed> seeds;
    auto seedAt = [&](float x, float y) {
        const int cx = TruncateToInt(x / 4.0f), cy = TruncateToInt(y / 4.0f);
        if (cx < 0 || cy < 0 || cx >= m_iWidth || cy >= m_iHeight) return;
        AddSeed(u, cx, cy, seeds);
        CreateRegion(u, cx, cy);
        ++u;
    };
    const std::vector<IWorldPoi*> objects = world.GetAllObjects();
    // Cities and then mountains are seeded and grown before anything else, so they claim their
    // surroundings ahead of the regular pattern below.
    for (int kind : {static_cast<int>(enumPoiCity), static_cast<int>(enumPoiMountain)})
        for (IWorldPoi* poi : objects)
            if (poi->GetKind() == kind) {
                float x = 0.0f, y = 0.0f;
                poi->GetPosition(x, y);
                seedAt(x, y);
            }
    GrowRegions(seeds);
    // Two staggered seeds per block of 24 by 14 cells: the first block gives (6, 4) and (18, 10),
    // the next along x (30, 4) and (42, 10). The loops run past the map's edge so that the offset
    // seed still covers the last partial block.
    for (int x = 18; x - 18 < m_iWidth; x += 24)
        for (int y = 10; y - 10 < m_iHeight; y += 14)
            for (const auto& cell : {std::pair{x - 12, y - 6}, std::pair{x, y}}) {
                const int cx = cell.first, cy = cell.second;
                if (cx < 0 || cy < 0 || cx >= m_iWidth || cy >= m_iHeight || Cell(cx, cy) != 0) continue;
                AddSeed(u, cx, cy, seeds);
                CreateRegion(u, cx, cy);
                ++u;
            }
    GrowRegions(seeds);
    for (int x = 0; x < m_iWidth; ++x)
        for (int y = 0; y < m_iHeight; ++y)
            if (Cell(x, y) == 0) {
                AddSeed(u, x, y, seeds);
                CreateRegion(u, x, y);
                GrowRegions(seeds);
                ++u;
            }
    // Swapping with an empty vector really frees the memory, which clear() need not do.
    std::vector<uint8_t>().swap(m_GrowKinds);
    AdjustCentres();
    CreateRoads();
    for (CGenericRegion* r : m_Regions)
        if (r->m_Roads.size() >= 2)
            for (CAIRoad* road : r->m_Roads) ComputeRoadDistances(*static_cast<CAIRegion*>(r), *road);
    CollectCoastalData();
}

// Claims no cells in the grid, so the region is found by its index but not by position.
CAIRegion* CAIRegionManager::AddRegion(int kind, float x, float y) {
    const int index = static_cast<int>(m_Table.size());
    auto* region = new CAIRegion(this, x, y, index);
    region->m_iKind = kind;
    region->m_iClass = CPathfinderPoint::ClassOfKind(kind);
    m_Table.push_back(region);
    StorePoint(region);
    m_Regions.push_back(region);
    return region;
}

// Any failed step on the way to a road falls back to the region, which may itself be null. The
// unit's own cell is tried before the eight around it, so a road node right under the unit wins.
CPathfinderPoint* CAIRegionManager::GetPointForGroundUnitAt(bool flag, float x, float y) const {
    CAIRegion* region = GetAIRegionAt(x, y);
    if (!flag || !region || region->m_iClass != CPathfinderPoint::kClassWater || !m_pWorld) return region;
    const CMapNodeGrid* grid = m_pWorld->GetMapNodeGrid();
    if (!grid) return region;
    const int cx = TruncateToInt(x / 4.0f), cy = TruncateToInt(y / 4.0f);
    const CRoadNode* found = nullptr;
    if (const CTerrainNode* node = grid->GetNode(cx, cy); node && !node->m_RoadNodes.empty())
        found = node->m_RoadNodes.front().get();
    for (int dx = -1; dx <= 1 && !found; ++dx)
        for (int dy = -1; dy <= 1 && !found; ++dy)
            if (const CTerrainNode* node = grid->GetNode(cx + dx, cy + dy); node && !node->m_RoadNodes.empty())
                found = node->m_RoadNodes.front().get();
    if (!found || !found->m_pChunk) return region;
    const int id = found->m_pChunk->m_iId;
    // 0 means that no road's search reached this chunk.
    if (id >= 1 && static_cast<size_t>(id) < m_ChunkLastRoad.size() && m_ChunkLastRoad[id] > 0)
        if (CPathfinderPoint* road = GetPoint(m_ChunkLastRoad[id])) return road;
    return region;
}
