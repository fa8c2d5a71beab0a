/*
 * Implements the part of a world that works on map cells and road pieces. A world position becomes
 * a cell at 4 units per cell, and terrain values 0 to 7 count as water, 8 and up as land.
 * Geography flows one way: RefreshNodeClasses turns terrain codes into node classes, BuildGeoMap
 * floods equal classes into numbered regions and writes the ids back into the nodes, and the geo
 * queries read those ids. CreateGrids or ShareMainWorldGrids has to run before any of that has an
 * effect. A sharing world looks regions up in the world that owns the grid.
 */
#include "world/WorldDescBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "core/BitGrid.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "world/FloatToInt.h"
#include "world/Geo.h"
#include "world/MapNodeGrid.h"
#include "world/RoadChunk.h"
#include "world/SemiGeoMap.h"
#include "world/WorldBuildDesc.h"

namespace {

// The tables are indexed by id and grow in steps, so that consecutive new ids do not resize them
// one by one.
constexpr int kRoadTableGrowth = 100;
constexpr int kGeoTableGrowth = 20;
constexpr int kSectionMarker = 10101;
// One counter for all worlds of the process, atomic because they may rebuild on different threads.
std::atomic<int> g_iGeographyGeneration{0};

// Multiplying by 0.25 divides by the cell size of 4 units: 11 units give 2.75 and so cell 2.
int BaseCellOf(float units) { return TruncateToInt(units * 0.25f); }

// The 7 x 7 window without its four corners.
bool IsWindowCorner(int i, int j) { return std::abs(i) == 3 && std::abs(j) == 3; }

// The box's cells, wrapped as WrapCell does, lose no time on calls per cell:
// a new world asks this for every water cell. A cell on the map but off the
// terrain map reads as terrain 0 (water), as GetTerrainAtCell has it.
struct STerrainBox {
    // May be null. Width and height then count as 0, so each cell on the map reads as 0.
    const CByteMap* m_pTerrain;
    int m_iCellsX, m_iCellsY;
    const CWorldBuildDesc* m_pSettings;

    // The test is a template parameter so that the compiler can inline it. The scan stops at the
    // first cell that passes; radii of 0 test the centre cell alone.
    template <class Test>
    bool Any(int cx, int cy, int rx, int ry, Test test) const {
        const int tw = m_pTerrain ? m_pTerrain->GetWidth() : 0;
        const int th = m_pTerrain ? m_pTerrain->GetHeight() : 0;
        for (int i = cx - rx; i <= cx + rx; ++i) {
            int x = i;
            if (x < 0 || x >= m_iCellsX) {
                // The size check also keeps the remainder below from dividing by zero.
                if (!m_pSettings || !m_pSettings->m_bWrapX || m_iCellsX <= 0) continue;
                // C++ gives a negative remainder for a negative x, hence the added width: on 100
                // columns, -1 becomes -1, then 99, and stays 99. The second remainder brings
                // results of 100 and more back into range.
                x = ((x % m_iCellsX) + m_iCellsX) % m_iCellsX;
            }
            for (int j = cy - ry; j <= cy + ry; ++j) {
                int y = j;
                if (y < 0 || y >= m_iCellsY) {
                    if (!m_pSettings || !m_pSettings->m_bWrapY || m_iCellsY <= 0) continue;
                    y = ((y % m_iCellsY) + m_iCellsY) % m_iCellsY;
                }
                // With a null map tw and th are 0, so the pointer is not followed.
                if (test(x < tw && y < th ? static_cast<int>(m_pTerrain->GetCell(x, y)) : 0)) return true;
            }
        }
        return false;
    }
};

}  // namespace

int GetGeographyGeneration() { return g_iGeographyGeneration.load(); }

// The road table starts with 100 empty slots. Both grid pointers stay null until one of the two
// grid methods sets them, and the methods that use the path grid test for that.
CWorldDescBase::CWorldDescBase(const CWorldBuildDesc* settings, bool computerPlayer)
    : m_pSettings(settings), m_bComputerPlayer(computerPlayer), m_RoadChunks(kRoadTableGrowth) {}

CWorldDescBase::~CWorldDescBase() {
    m_Geos.clear();
    m_GeoTable.clear();
    // Road nodes point at their chunks, so they must go before the chunks do. Only an own grid is
    // emptied; a shared one still serves the main world.
    if (m_pOwnGrid) m_pOwnGrid->ClearRoadNodes();
    m_RoadChunks.clear();
}

// Saving

void CWorldDescBase::Serialize(CByteStream& stream) const {
    stream.WriteTag("Xg");
    stream.WriteInt32(1);
    SerializeRoadChunks(stream);
    stream.WriteInt32(kSectionMarker);
}

bool CWorldDescBase::Deserialize(CByteStream& stream) {
    (void)stream.GetStringA();
    (void)stream.GetInt32();
    if (!DeserializeRoadChunks(stream)) return false;
    (void)stream.GetInt32();
    // Tested last, so that a stream which ends after the chunks fails as well.
    return !stream.HasOverrun();
}

void CWorldDescBase::SerializeRoadChunks(CByteStream& stream) const {
    // The counter is saved because it can lie above the highest id in use. Without it, ids of
    // deleted chunks would be handed out again after loading.
    stream.WriteInt32(m_iNextRoadChunkId);
    stream.WriteInt32(GetRoadChunkCount());
    // Empty slots are skipped, which matches the count written above.
    for (const auto& chunk : m_RoadChunks)
        if (chunk) chunk->Serialize(stream);
}

// Reads what SerializeRoadChunks wrote. Chunks stored before a failure stay in the table, so after
// false the world holds a partial set.
bool CWorldDescBase::DeserializeRoadChunks(CByteStream& stream) {
    const int nextId = stream.GetInt32();
    // The limit on the count stops a damaged stream from starting a huge loop: with 160 bytes
    // left, at most 10 chunks are accepted. A next id of kMaxId + 1 is valid and means that all
    // ids are used up.
    const int count = stream.GetInt32();
    // A chunk takes at least 16 bytes (id, position, link count).
    if (stream.HasOverrun() || nextId < 1 || nextId > CRoadChunk::kMaxId + 1 || count < 0 ||
        count > stream.GetRemaining() / 16) {
        stream.SetOverrun();
        return false;
    }
    m_iNextRoadChunkId = nextId;
    for (int i = 0; i < count; ++i) {
        auto chunk = std::make_unique<CRoadChunk>();
        if (!chunk->Deserialize(stream)) {
            stream.SetOverrun();
            return false;
        }
        // Replaces a chunk already filed under the same id. A sharing world drops the chunk here,
        // but its bytes have been read, so the stream stays in step.
        StoreRoadChunk(std::move(chunk));
    }
    // Links can name chunks that come later in the stream, so they can be checked only once all
    // chunks are in. A link to an empty slot is removed.
    const int size = static_cast<int>(m_RoadChunks.size());
    for (auto& chunk : m_RoadChunks) {
        if (!chunk) continue;
        auto& links = chunk->m_Links;
        for (auto it = links.begin(); it != links.end();) {
            if (*it >= 0 && *it < size && !m_RoadChunks[*it]) {
                // Erasing returns the element after the removed one, so this branch must not
                // advance the iterator too.
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
    return true;
}

bool CWorldDescBase::GetCityOwnerForGrid(int cityId, int viewer, int& owner) {
    (void)viewer;
    // The base world keeps no view per player, so each viewer gets the answer of GetObjectOwner,
    // which a derived world supplies.
    return cityId > 0 && GetObjectOwner(cityId, owner);
}

// Geometry

float CWorldDescBase::GetCellDistance(int cx1, int cy1, int cx2, int cy2) const {
    return m_pSettings->GetCellDistance(cx1, cy1, cx2, cy2);
}

float CWorldDescBase::GetDistance(float x1, float y1, float x2, float y2) const {
    return m_pSettings->GetDistance(x1, y1, x2, y2);
}

void CWorldDescBase::GetDelta(float x1, float y1, float x2, float y2, float& dx, float& dy) const {
    m_pSettings->GetDelta(x1, y1, x2, y2, dx, dy);
}

float CWorldDescBase::GetDeltaLength(float x1, float y1, float x2, float y2) const {
    float dx = 0.0f;
    float dy = 0.0f;
    GetDelta(x1, y1, x2, y2, dx, dy);
    return std::sqrt(dx * dx + dy * dy);
}

bool CWorldDescBase::IsWithinFourCells(float x1, float y1, float x2, float y2) const {
    return AreCellsWithinFour(BaseCellOf(x1), BaseCellOf(y1), BaseCellOf(x2), BaseCellOf(y2));
}

bool CWorldDescBase::AreCellsWithinFour(int cx1, int cy1, int cx2, int cy2) const {
    // Strictly less than four cells: a distance of 3.9 gives 15.6 and passes, while exactly 4
    // gives 16 and fails.
    return GetCellDistance(cx1, cy1, cx2, cy2) * 4.0f < 16.0f;
}

int CWorldDescBase::UnitsToCell(float units) { return BaseCellOf(units); }

bool CWorldDescBase::IsWithinThreeCells(float x1, float y1, float x2, float y2) const {
    // Separation on one axis, taking the shorter way round when it wraps. On 100 columns, cells 1
    // and 98 differ by 97, and 100 - 97 = 3 is used.
    auto axis = [](int a, int b, int n, bool wraps) {
        int d = std::abs(a - b);
        if (wraps && n - d < d) d = n - d;
        return d;
    };
    // Each axis is tested by itself, so the area is a square of 7 x 7 cells, corners included.
    return axis(BaseCellOf(x1), BaseCellOf(x2), GetCellsX(), m_pSettings->m_bWrapX) <= 3 &&
           axis(BaseCellOf(y1), BaseCellOf(y2), GetCellsY(), m_pSettings->m_bWrapY) <= 3;
}

int CWorldDescBase::GetCellsX() const { return m_pSettings ? m_pSettings->m_iCellsX : 0; }
int CWorldDescBase::GetCellsY() const { return m_pSettings ? m_pSettings->m_iCellsY : 0; }

bool CWorldDescBase::WrapCell(int& x, int& y) const {
    const int w = GetCellsX();
    const int h = GetCellsY();
    // A cell already on the map passes unchanged. When the result is false, x may have been
    // wrapped although y failed, so callers must drop the pair.
    if (x < 0 || x >= w) {
        if (!m_pSettings->m_bWrapX || w <= 0) return false;
        x = ((x % w) + w) % w;
    }
    if (y < 0 || y >= h) {
        if (!m_pSettings->m_bWrapY || h <= 0) return false;
        y = ((y % h) + h) % h;
    }
    return true;
}

int CWorldDescBase::GetTerrainAtCell(int x, int y) const {
    const CByteMap* terrain = GetTerrainMap();
    // WrapCell changes x and y, so it must run before the comparison with the map size. The 0 for
    // a cell off the map also reads as water; searches that must tell the two apart call WrapCell
    // themselves first.
    if (!terrain || !WrapCell(x, y) || x >= terrain->GetWidth() || y >= terrain->GetHeight()) return 0;
    return terrain->GetCell(x, y);
}

// Terrain tests

bool CWorldDescBase::IsLandNear(int cx, int cy, int rx, int ry) const {
    // Cells off a non-wrapping edge are skipped, so a window wholly outside the map holds neither
    // land nor water.
    const STerrainBox box{GetTerrainMap(), GetCellsX(), GetCellsY(), m_pSettings};
    return box.Any(cx, cy, rx, ry, [](int terrain) { return terrain > 7; });
}

bool CWorldDescBase::IsWaterNear(int cx, int cy, int rx, int ry) const {
    // A window along a coast holds both kinds, so this is not the opposite of IsLandNear.
    const STerrainBox box{GetTerrainMap(), GetCellsX(), GetCellsY(), m_pSettings};
    return box.Any(cx, cy, rx, ry, [](int terrain) { return terrain < 8; });
}

bool CWorldDescBase::IsWaterAtPoint(float x, float y) const {
    // Radii of 0 reduce the window to the point's own cell.
    return IsWaterNear(static_cast<int>(x * 0.25f), static_cast<int>(y * 0.25f), 0, 0);
}

bool CWorldDescBase::IsLandAtPoint(float x, float y) const {
    return IsLandNear(static_cast<int>(x * 0.25f), static_cast<int>(y * 0.25f), 0, 0);
}

void CWorldDescBase::CollectWaterGeoIdsNear(int cx, int cy, int rx, int ry, CIntList& ids) const {
    for (int i = cx - rx; i <= cx + rx; ++i) {
        for (int j = cy - ry; j <= cy + ry; ++j) {
            int x = i;
            int y = j;
            if (!WrapCell(x, y) || GetTerrainAtCell(x, y) >= 8) continue;
            const CTerrainNode* node = m_pGrid ? m_pGrid->GetNode(x, y) : nullptr;
            // A water cell without a node, or one not yet given a region, yields 0, so the list
            // can contain 0. The Contains test keeps each id single.
            const int id = node ? node->m_uGeoId : 0;
            if (!ids.Contains(id)) ids.AddSorted(id);
        }
    }
}

// Nearest-cell searches

bool CWorldDescBase::FindNearestCellOfKind(float x, float y, int n, int kind, CLocation& out) const {
    // Kind 3 asks for water and kind 2 for land; with another kind nothing matches and out keeps
    // its old value. Distances run to the cell's origin corner, not its centre.
    const int cx = BaseCellOf(x);
    const int cy = BaseCellOf(y);
    float best = 1000000.0f;
    bool found = false;
    for (int i = cx - n; i <= cx + n; ++i) {
        for (int j = cy - n; j <= cy + n; ++j) {
            // Measured before wrapping, so that a cell across the map seam counts as near.
            const float d = std::sqrt((4.0f * i - x) * (4.0f * i - x) + (4.0f * j - y) * (4.0f * j - y));
            // Equal distances pass, so the later cell wins. From (10, 10) the corners (8, 8) and
            // (12, 12) are equally far, and if both cells match, (12, 12) replaces the first.
            if (d > best) continue;
            int wx = i;
            int wy = j;
            if (!WrapCell(wx, wy)) continue;
            const int terrain = GetTerrainAtCell(wx, wy);
            if ((kind == 3 && terrain < 8) || (kind == 2 && terrain > 7)) {
                best = d;
                found = true;
                // In its own cell the point itself is returned, so an object that already stands
                // right does not jump to the corner.
                out = (i == cx && j == cy) ? CLocation(x, y)
                                           : CLocation(static_cast<float>(wx * 4), static_cast<float>(wy * 4));
            }
        }
    }
    return found;
}

CLocation CWorldDescBase::NearestLandCell(float x, float y) const {
    const int cx = BaseCellOf(x);
    const int cy = BaseCellOf(y);
    float best = 0.0f;
    bool found = false;
    // The result (-2, -2) tells the caller that the window holds no land.
    CLocation result(-2.0f, -2.0f);
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            if (IsWindowCorner(i, j)) continue;
            const float px = 4.0f * (cx + i);
            const float py = 4.0f * (cy + j);
            const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            int wx = cx + i;
            int wy = cy + j;
            if (!WrapCell(wx, wy) || GetTerrainAtCell(wx, wy) <= 7) continue;
            if (!found || d <= best) {
                best = d;
                found = true;
                // The wrapped cell is returned though the unwrapped one was measured. On 100
                // wrapping columns, the cell left of column 0 is measured at x = -4 and returned
                // as 396.
                result = CLocation(static_cast<float>(wx * 4), static_cast<float>(wy * 4));
            }
        }
    }
    return result;
}

CLocation CWorldDescBase::NearestWaterCell(float x, float y) const {
    const int cx = BaseCellOf(x);
    const int cy = BaseCellOf(y);
    CLocation result(-2.0f, -2.0f);
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            if (IsWindowCorner(i, j)) continue;
            int wx = cx + i;
            int wy = cy + j;
            if (WrapCell(wx, wy) && GetTerrainAtCell(wx, wy) < 8)
                result = CLocation(static_cast<float>(wx * 4), static_cast<float>(wy * 4));
        }
    }
    return result;
}

CLocation CWorldDescBase::NearestCellOfKind(float x, float y, int kind) const {
    if (kind == 3) return NearestWaterCell(x, y);
    if (kind == 2) return NearestLandCell(x, y);
    // Another kind sets no demand on the terrain. For kinds 2 and 3 the caller must expect (-2,
    // -2) when nothing was found.
    return CLocation(x, y);
}

int CWorldDescBase::FindNearestLandGeoId(int cx, int cy, int rx, int ry) const {
    // Larger than any window distance, so the first matching cell is accepted.
    int best = 1 << 30;
    int result = NearestGeoIdOfKind(cx, cy, rx, ry, true, best);
    if (result != 0) return result;
    // No land region was found, so cells that carry road nodes are tried, whatever their terrain.
    // The id returned here is that of a road region. If the first pass met a land cell without a
    // region, best holds its distance and a road must be nearer than that.
    for (int i = -rx; i <= rx; ++i) {
        for (int j = -ry; j <= ry; ++j) {
            int x = cx + i;
            int y = cy + j;
            const int d = std::abs(i) + std::abs(j);
            if (!WrapCell(x, y) || d >= best) continue;
            const CTerrainNode* node = m_pGrid ? m_pGrid->GetNode(x, y) : nullptr;
            if (!node || node->m_RoadNodes.empty()) continue;
            best = d;
            result = node->m_RoadNodes.back()->m_uGeoId;
        }
    }
    return result;
}

int CWorldDescBase::FindNearestWaterGeoId(int cx, int cy, int rx, int ry) const {
    int best = 1 << 30;
    return NearestGeoIdOfKind(cx, cy, rx, ry, false, best);
}

int CWorldDescBase::NearestGeoIdOfKind(int cx, int cy, int rx, int ry, bool land, int& best) const {
    int result = 0;
    for (int i = -rx; i <= rx; ++i) {
        for (int j = -ry; j <= ry; ++j) {
            int x = cx + i;
            int y = cy + j;
            const int d = std::abs(i) + std::abs(j);
            if (!WrapCell(x, y) || (GetTerrainAtCell(x, y) > 7) != land || d >= best) continue;
            const CTerrainNode* node = m_pGrid ? m_pGrid->GetNode(x, y) : nullptr;
            best = d;
            // Can be 0 for a matching cell without a region; best has still dropped to that cell's
            // distance.
            result = node ? node->m_uGeoId : 0;
        }
    }
    return result;
}

// The radii of 1 accept a neighbouring cell too, so a point just off the shore still finds its
// land.
int CWorldDescBase::FindLandGeoIdAt(float x, float y) const { return FindNearestLandGeoId(BaseCellOf(x), BaseCellOf(y), 1, 1); }
int CWorldDescBase::FindWaterGeoIdAt(float x, float y) const {
    return FindNearestWaterGeoId(BaseCellOf(x), BaseCellOf(y), 1, 1);
}

bool CWorldDescBase::FindNearestMajorLand(float x, float y, CLocation& out, int& geoId) const {
    out = CLocation(-4.0f, -4.0f);
    geoId = 0;
    const int cx = BaseCellOf(x);
    const int cy = BaseCellOf(y);
    // The first pass picks the region by size, the second finds its nearest cell. With regions of
    // 6, 12 and 40 cells in the window, the one of 40 is chosen even if the 12 lies closer.
    const CGeo* chosen = nullptr;
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            int wx = cx + i;
            int wy = cy + j;
            if (IsWindowCorner(i, j) || !WrapCell(wx, wy) || GetTerrainAtCell(wx, wy) <= 7) continue;
            const CTerrainNode* node = m_pGrid ? m_pGrid->GetNode(wx, wy) : nullptr;
            const CGeo* geo = node ? GetGeo(node->m_uGeoId) : nullptr;
            if (!geo || geo->GetType() != enumGeoLand || geo->m_iCellCount <= 6) continue;
            // On equal size the region met first stays.
            if (!chosen || geo->m_iCellCount > chosen->m_iCellCount) chosen = geo;
        }
    }
    if (!chosen) return false;
    float best = 0.0f;
    bool found = false;
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            int wx = cx + i;
            int wy = cy + j;
            if (IsWindowCorner(i, j) || !WrapCell(wx, wy)) continue;
            // The grid needs no null test here, since a chosen region came from one of its nodes.
            const CTerrainNode* node = m_pGrid->GetNode(wx, wy);
            if (!node || node->m_uGeoId != chosen->m_iId) continue;
            // Counted in cells from the point's cell, so the place within that cell has no
            // influence.
            const float d = std::sqrt(static_cast<float>(i * i + j * j));
            if (!found || d <= best) {
                best = d;
                found = true;
                out = CLocation(static_cast<float>(wx * 4), static_cast<float>(wy * 4));
            }
        }
    }
    if (!found) return false;
    geoId = chosen->m_iId;
    return true;
}

// Geo regions

const CWorldDescBase* CWorldDescBase::GetGridOwner() const {
    const CWorldDescBase* world = this;
    // The limit of 16 steps ends the walk even if worlds were linked in a circle.
    for (int guard = 0; guard < 16 && world->m_bSharesMainGrids && world->m_pMainWorld; ++guard)
        world = world->m_pMainWorld;
    return world;
}

const std::vector<std::unique_ptr<CGeo>>& CWorldDescBase::GetGeoList() const { return GetGridOwner()->m_Geos; }
const std::vector<CGeo*>& CWorldDescBase::GetGeoTable() const { return GetGridOwner()->m_GeoTable; }

void CWorldDescBase::DeleteAllGeos() {
    // The table holds plain pointers to the geos owned by the list, so it is emptied first. Region
    // ids in the nodes remain until the next build, and GetGeo answers null for them.
    m_GeoTable.clear();
    m_Geos.clear();
}

void CWorldDescBase::AddGeo(std::unique_ptr<CGeo> geo) {
    // A null geo or one without a positive id is destroyed here.
    if (!geo || geo->m_iId <= 0) return;
    const size_t id = static_cast<size_t>(geo->m_iId);
    if (id >= m_GeoTable.size())
        m_GeoTable.resize(std::max(m_GeoTable.size() + kGeoTableGrowth, id + 1), nullptr);
    // The table must be set before the move empties the pointer. Growth takes the larger need:
    // from 20 slots, id 20 gives 40 slots and id 75 gives 76.
    m_GeoTable[id] = geo.get();
    m_Geos.push_back(std::move(geo));
}

CGeo* CWorldDescBase::GetGeo(int id) const {
    const auto& table = GetGeoTable();
    if (id <= 0 || id >= static_cast<int>(table.size())) return nullptr;
    return table[id];
}

CGeoLand* CWorldDescBase::GetGeoLand(int id) const {
    CGeo* geo = GetGeo(id);
    // The type test is what makes the downcast valid.
    return geo && geo->GetType() == enumGeoLand ? static_cast<CGeoLand*>(geo) : nullptr;
}

CGeoWater* CWorldDescBase::GetGeoWater(int id) const {
    CGeo* geo = GetGeo(id);
    return geo && geo->GetType() == enumGeoWater ? static_cast<CGeoWater*>(geo) : nullptr;
}

int CWorldDescBase::GetGeoIdAt(float x, float y) const {
    const CTerrainNode* node = m_pGrid ? m_pGrid->GetNode(BaseCellOf(x), BaseCellOf(y)) : nullptr;
    return node ? node->m_uGeoId : 0;
}

CGeo* CWorldDescBase::GetGeoAt(float x, float y, int& geoId) const {
    geoId = GetGeoIdAt(x, y);
    return GetGeo(geoId);
}

CGeo* CWorldDescBase::GetGeoAtCell(int cx, int cy) const {
    const CTerrainNode* node = m_pGrid ? m_pGrid->GetNode(cx, cy) : nullptr;
    return node ? GetGeo(node->m_uGeoId) : nullptr;
}

void CWorldDescBase::EnsureGridSize() {
    if (m_bSharesMainGrids || !m_pGrid) return;
    if (m_pGrid->GetWidth() == GetCellsX() && m_pGrid->GetHeight() == GetCellsY()) return;
    m_pGrid->Build(this, m_pSettings);
    // The rebuilt grid needs a road node for each chunk again.
    for (auto& chunk : m_RoadChunks)
        if (chunk) m_pGrid->AddRoadNode(chunk.get());
}

void CWorldDescBase::BuildGeoMap() {
    // Regions belong to the owner of the grid, so a sharing world builds none. Node classes must
    // be up to date before this runs.
    if (m_bSharesMainGrids || !m_pGrid) return;
    const int w = GetCellsX();
    const int h = GetCellsY();
    EnsureGridSize();
    DeleteAllGeos();
    m_GeoTable.assign(kGeoTableGrowth, nullptr);
    // Raised before the test for an empty grid, because the old geos are gone by then and ids held
    // elsewhere are stale either way.
    ++g_iGeographyGeneration;
    if (m_pGrid->IsEmpty()) return;

    // Ids live in a full-width scratch array so that a map of more regions
    // than a node's 16-bit field holds still fills each cell once.
    std::vector<int> cellGeo(static_cast<size_t>(w) * h, 0);
    int nextId = 1;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            // A filled cell already belongs to a region. Each cell still at 0 starts a new one, so
            // ids follow the column by column scan.
            if (cellGeo[static_cast<size_t>(y) * w + x] != 0) continue;
            const CTerrainNode* node = m_pGrid->GetNode(x, y);
            std::unique_ptr<CGeo> geo;
            switch (node->m_iNodeClass) {
                case enumNodeImpassable: geo = std::make_unique<CGeoImpassible>(this, nextId); break;
                case enumNodeUnknown: geo = std::make_unique<CGeoUnknown>(this, nextId); break;
                case enumNodeWater: geo = std::make_unique<CGeoWater>(this, nextId); break;
                default: geo = std::make_unique<CGeoLand>(this, nextId, w, h); break;
            }
            geo->m_iSeedX = x;
            geo->m_iSeedY = y;
            ++nextId;
            // The reference survives the move, since only the pointer changes hands and the geo
            // stays in place.
            CGeo& stored = *geo;
            AddGeo(std::move(geo));
            FloodFillGeo(stored, x, y, cellGeo);
        }
    }
    // Ids beyond the 16-bit field are capped at 65535. A plain cast would turn 70000 into 4464,
    // the id of an unrelated region.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m_pGrid->GetNode(x, y)->m_uGeoId = static_cast<uint16_t>(std::min(cellGeo[static_cast<size_t>(y) * w + x], 0xFFFF));

    // Road regions: each network of linked chunks.
    for (auto& chunk : m_RoadChunks)
        if (chunk) chunk->m_iRoadGeoId = 0;
    // Road ids continue after those of the cell regions, so both kinds share one table. A nonzero
    // road id on a chunk marks it as visited.
    for (auto& seed : m_RoadChunks) {
        if (!seed || seed->m_iRoadGeoId != 0) continue;
        auto road = std::make_unique<CGeoRoad>(this, nextId++);
        CGeo& geo = *road;
        AddGeo(std::move(road));
        seed->m_iRoadGeoId = geo.m_iId;
        // Makes the region beneath a chunk a neighbour of the road, once per region, which lets
        // IsGeoReachable pass between land and road.
        auto touch = [&](const CRoadChunk& chunk) {
            if (CGeo* under = GetGeoAtCell(BaseCellOf(chunk.m_Location.m_fX), BaseCellOf(chunk.m_Location.m_fY));
                under && !geo.m_Neighbours.Contains(under->m_iId))
                geo.AddNeighbour(*under);
        };
        touch(*seed);
        std::deque<CRoadChunk*> queue{seed.get()};
        while (!queue.empty()) {
            CRoadChunk* chunk = queue.front();
            queue.pop_front();
            for (int32_t link : chunk->m_Links) {
                CRoadChunk* next = GetRoadChunk(link);
                if (!next || next->m_iRoadGeoId != 0) continue;
                // Marked on entering the queue rather than on leaving it, so a chunk reached over
                // two links is queued once.
                next->m_iRoadGeoId = geo.m_iId;
                touch(*next);
                queue.push_back(next);
            }
        }
    }
    for (auto& chunk : m_RoadChunks) {
        if (!chunk) continue;
        if (CRoadNode* node = m_pGrid->GetRoadNode(chunk->m_iId))
            node->m_uGeoId = static_cast<uint16_t>(std::min(chunk->m_iRoadGeoId, 0xFFFF));
    }
}

void CWorldDescBase::FloodFillGeo(CGeo& geo, int x, int y, std::vector<int>& cellGeo) {
    const int w = GetCellsX();
    // Marks a cell as it enters the queue, so the cell is counted once however many neighbours
    // reach it.
    auto join = [&](int cx, int cy) {
        cellGeo[static_cast<size_t>(cy) * w + cx] = geo.m_iId;
        ++geo.m_iCellCount;
        if (geo.GetType() == enumGeoLand) static_cast<CGeoLand&>(geo).MarkCell(cx, cy);
    };
    // City cells count as land, so a city does not split the region around it.
    auto landLike = [](int c) { return c == enumNodeLand || c == enumNodeCity; };
    join(x, y);
    std::deque<std::pair<int, int>> queue{{x, y}};
    // Diagonal steps count, so two cells that touch only at a corner belong to one region.
    static const int kSteps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    while (!queue.empty()) {
        const auto [cx, cy] = queue.front();
        queue.pop_front();
        const int cls = m_pGrid->GetNode(cx, cy)->m_iNodeClass;
        for (const auto& step : kSteps) {
            int nx = cx + step[0];
            int ny = cy + step[1];
            if (!WrapCell(nx, ny)) continue;
            const int other = cellGeo[static_cast<size_t>(ny) * w + nx];
            if (other == 0) {
                const int ncls = m_pGrid->GetNode(nx, ny)->m_iNodeClass;
                if (ncls == cls || (landLike(ncls) && landLike(cls))) {
                    join(nx, ny);
                    queue.emplace_back(nx, ny);
                }
            } else if (other != geo.m_iId) {
                // The region filled first saw this border still at 0, so it is the later one that
                // records the contact.
                if (CGeo* neighbour = GetGeo(other)) geo.AddNeighbour(*neighbour);
            }
        }
    }
}

void CWorldDescBase::RebuildGeography() {
    // The order matters: the flood fill compares the node classes that the refresh has just set.
    RefreshNodeClasses();
    BuildGeoMap();
    if (m_pSemiGeoMap && !m_bSharesMainGrids) m_pSemiGeoMap->Build(this);
}

bool CWorldDescBase::IsGeoReachable(int a, int b, bool overLand) const {
    const CGeo* from = GetGeo(a);
    const CGeo* to = GetGeo(b);
    if (!from || !to) return false;
    // An end of the wrong kind settles the answer before the search. Between two land regions, a
    // search by water fails at once.
    const int forbidden = overLand ? enumGeoWater : enumGeoLand;
    if (from->GetType() == forbidden || to->GetType() == forbidden) return false;
    if (a == b) return true;
    // Depth-first walk over the neighbour lists. Unknown regions may be crossed either way, roads
    // only over land. If land 3 lists road 9 and road 9 lists land 5, then 5 is reachable from 3
    // over land.
    std::vector<int> visited{a};
    std::vector<const CGeo*> stack{from};
    while (!stack.empty()) {
        const CGeo* current = stack.back();
        stack.pop_back();
        for (int32_t id : current->m_Neighbours) {
            if (std::find(visited.begin(), visited.end(), id) != visited.end()) continue;
            const CGeo* next = GetGeo(id);
            if (!next) continue;
            const int type = next->GetType();
            const bool enter = type == enumGeoUnknown || (overLand && (type == enumGeoLand || type == enumGeoRoad)) ||
                               (!overLand && type == enumGeoWater);
            if (!enter) continue;
            visited.push_back(id);
            if (id == b) return true;
            stack.push_back(next);
        }
    }
    return false;
}

void CWorldDescBase::AddLandNeighbours(CIntList& ids) const {
    // Works from a copy because ids grows during the loop. It also limits the result to direct
    // neighbours: from {4}, with 4 next to 6 and 6 next to 8, only 6 is added.
    const std::vector<int32_t> start(ids.begin(), ids.end());
    for (int32_t id : start) {
        const CGeo* geo = GetGeo(id);
        if (!geo) continue;
        for (int32_t n : geo->m_Neighbours)
            if (GetGeoLand(n) && !ids.Contains(n)) ids.AddSorted(n);
    }
}

// Road chunks

bool CWorldDescBase::StoreRoadChunk(std::unique_ptr<CRoadChunk> chunk) {
    if (!chunk || m_bSharesMainGrids || !CRoadChunk::IsValidId(chunk->m_iId)) return false;
    const size_t id = static_cast<size_t>(chunk->m_iId);
    if (id >= m_RoadChunks.size()) m_RoadChunks.resize(std::max(m_RoadChunks.size() + kRoadTableGrowth, id + 1));
    // Goes through DeleteRoadChunk so that the old chunk's road node leaves the grid before the
    // chunk is freed.
    if (m_RoadChunks[id]) DeleteRoadChunk(m_RoadChunks[id].get());
    CRoadChunk* stored = chunk.get();
    m_RoadChunks[id] = std::move(chunk);
    // Without a grid the chunk is only filed; CreateGrids adds its node later.
    if (m_pGrid) m_pGrid->AddRoadNode(stored);
    return true;
}

int CWorldDescBase::AddRoadChunk(float x, float y) {
    // Also returns 0 once the ids are used up. The counter only rises here, so a deleted chunk's
    // id is not given out again.
    if (m_bSharesMainGrids || !CRoadChunk::IsValidId(m_iNextRoadChunkId)) return 0;
    auto chunk = std::make_unique<CRoadChunk>();
    chunk->m_iId = m_iNextRoadChunkId++;
    chunk->m_Location = CLocation(x, y);
    const int id = chunk->m_iId;
    return StoreRoadChunk(std::move(chunk)) ? id : 0;
}

CRoadChunk* CWorldDescBase::GetRoadChunk(int id) const {
    // Id 0 is within range, but its slot stays empty, so it yields null as well.
    if (id < 0 || id >= static_cast<int>(m_RoadChunks.size())) return nullptr;
    return m_RoadChunks[id].get();
}

int CWorldDescBase::GetRoadChunkCount() const {
    return static_cast<int>(std::count_if(m_RoadChunks.begin(), m_RoadChunks.end(), [](const auto& c) { return c != nullptr; }));
}

void CWorldDescBase::DeleteRoadChunk(CRoadChunk* chunk) {
    if (!chunk || m_bSharesMainGrids) return;
    // The node points at the chunk, so it must go before the chunk is freed.
    if (m_pGrid) m_pGrid->RemoveRoadNode(chunk);
    const int id = chunk->m_iId;
    // Only the chunk filed under this id is freed; a different object with the same id leaves the
    // slot alone. The caller's pointer is dead afterwards.
    if (id >= 0 && id < static_cast<int>(m_RoadChunks.size()) && m_RoadChunks[id].get() == chunk) m_RoadChunks[id].reset();
}

void CWorldDescBase::DeleteAllRoadChunks() {
    if (m_bSharesMainGrids) return;
    for (auto& chunk : m_RoadChunks)
        if (chunk) DeleteRoadChunk(chunk.get());
    // The table keeps its size and the id counter its value; this removes road nodes that no filed
    // chunk accounted for.
    if (m_pGrid) m_pGrid->ClearRoadNodes();
}

CRoadChunk* CWorldDescBase::FindRoadChunkAt(float x, float y) const {
    if (!m_pGrid) return nullptr;
    // Wrapped first, so that a point past a wrapping edge is compared with the place it stands for
    // on the map.
    m_pSettings->WrapPoint(x, y);
    // Tested in world units because truncation would put x = -3 into cell 0.
    if (x < 0.0f || y < 0.0f || x >= static_cast<float>(m_pSettings->m_iWorldWidth) ||
        y >= static_cast<float>(m_pSettings->m_iWorldHeight))
        return nullptr;
    const CTerrainNode* node = m_pGrid->GetNode(BaseCellOf(x), BaseCellOf(y));
    if (!node) return nullptr;
    // A cell can hold several road nodes, so locations are compared. On a sharing world the chunk
    // found belongs to the main world.
    for (const auto& road : node->m_RoadNodes)
        if (road->m_pChunk->m_Location == CLocation(x, y)) return road->m_pChunk;
    return nullptr;
}

// Grids

void CWorldDescBase::CreateGrids() {
    m_bSharesMainGrids = false;
    m_pMainWorld = nullptr;
    m_pOwnGrid = std::make_unique<CMapNodeGrid>();
    m_pOwnGrid->Build(this, m_pSettings);
    m_pGrid = m_pOwnGrid.get();
    // Only created here; RebuildGeography fills it.
    m_pOwnSemiGeoMap = std::make_unique<CSemiGeoMap>();
    m_pSemiGeoMap = m_pOwnSemiGeoMap.get();
    // Chunks stored before the grid existed get their nodes now.
    for (auto& chunk : m_RoadChunks)
        if (chunk) m_pGrid->AddRoadNode(chunk.get());
}

void CWorldDescBase::ShareMainWorldGrids(CWorldDescBase* mainWorld) {
    m_bSharesMainGrids = true;
    m_pMainWorld = mainWorld;
    m_pOwnGrid.reset();
    m_pOwnSemiGeoMap.reset();
    // The pointers are copied as they are now. The main world needs its grids before this call,
    // and if it creates new ones later, this call must be repeated or the pointers here dangle.
    m_pGrid = mainWorld ? mainWorld->m_pGrid : nullptr;
    m_pSemiGeoMap = mainWorld ? mainWorld->m_pSemiGeoMap : nullptr;
}

void CWorldDescBase::SetNodeTerrainAt(int cx, int cy) {
    if (m_bSharesMainGrids || !m_pGrid) return;
    CTerrainNode* node = m_pGrid->GetNode(cx, cy);
    const CByteMap* codes = GetTerrainCodeMap();
    if (!node || !codes || !WrapCell(cx, cy)) return;
    // Terrain 0 forces code 0, whatever the code map holds for the cell.
    const int code = GetTerrainAtCell(cx, cy) == 0 ? 0 : codes->GetCell(cx, cy);
    node->m_uTerrainCode = static_cast<uint8_t>(code);
    node->m_iNodeClass = NodeClassOfTerrainCode(code);
    // The node's region id is untouched; regions follow at the next BuildGeoMap.
    m_pGrid->MarkChanged();
}

void CWorldDescBase::RefreshNodeClasses() {
    if (!m_pGrid || m_bSharesMainGrids) return;
    m_pGrid->MarkChanged();
    const CByteMap* codes = GetTerrainCodeMap();
    const CBitGrid* mask = GetImpassableMask();
    for (int y = 0; y < m_pGrid->GetHeight(); ++y) {
        for (int x = 0; x < m_pGrid->GetWidth(); ++x) {
            CTerrainNode* node = m_pGrid->GetNode(x, y);
            // Without a code map, or beyond its edge, a node gets code 0.
            int code = codes && x < codes->GetWidth() && y < codes->GetHeight() ? codes->GetCell(x, y) : 0;
            // The mask has the last word: a masked cell is impassable whatever its code says.
            if (mask && x < mask->GetWidth() && y < mask->GetHeight() && mask->GetCell(x, y))
                code = kTerrainCodeImpassable;
            node->m_uTerrainCode = static_cast<uint8_t>(code);
            node->m_iNodeClass = NodeClassOfTerrainCode(code);
        }
    }
}

void CWorldDescBase::FindPath(int player, const CMovementRates& rates, float maxCost, float x0, float y0, float x1,
                              float y1, float range, bool restricted, std::vector<CLocation>& out) {
    // Without a grid, out is left as the caller passed it.
    if (!m_pGrid) return;
    if (m_bSharesMainGrids && m_pMainWorld) {
        // The grid is used by more than one world, so the search holds its owner's mutex to the
        // end. An own grid is searched without taking a lock here.
        qel::ScopedLock lock(m_pMainWorld->GetMutex());
        m_pGrid->FindPath(this, player, rates, maxCost, x0, y0, x1, y1, range, restricted, out);
        return;
    }
    m_pGrid->FindPath(this, player, rates, maxCost, x0, y0, x1, y1, range, restricted, out);
}
