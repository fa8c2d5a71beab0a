/*
 * Splits the world's cells into connected regions of one class and answers reachability by
 * searching the regions instead of the cells. Build hands out ids from 1, lets Fill spread each id
 * over its cells, and then records which regions touch. A cell value of 0 means "no region yet",
 * which both steps of the fill rely on. CanReach asks the world for city owners and relations at
 * the time of the call, so a change of owner needs no rebuild, but the world must outlive its use
 * here.
 */
#include "world/SemiGeoMap.h"

#include <deque>

#include "core/ByteMap.h"
#include "world/MapNodeGrid.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescBase.h"

namespace {
constexpr size_t kTableGrowth = 1000;
}

bool CIntGrid2D::SetSize(int columns, int rows) {
    m_Cells.clear();
    m_Cells.shrink_to_fit();
    m_iColumns = 0;
    m_iRows = 0;
    // A zero on either axis is a valid way to empty the grid and returns true; a negative size
    // without a zero beside it is a failure.
    if (columns <= 0 || rows <= 0) return columns == 0 || rows == 0;
    // Multiplied in 64 bits, because 65536 x 65536 would overflow an int before the limit could
    // reject it.
    const long long count = static_cast<long long>(columns) * rows;
    if (count >= (1LL << 30)) return false;
    try {
        m_Cells.resize(static_cast<size_t>(count));
    } catch (...) {
        return false;
    }
    // The sizes are set last, so a failed allocation leaves an empty grid of 0 x 0.
    m_iColumns = columns;
    m_iRows = rows;
    return true;
}

void CIntGrid2D::Fill(int32_t value) { std::fill(m_Cells.begin(), m_Cells.end(), value); }

CSemiGeoMap::CSemiGeoMap() : m_Regions(kTableGrowth) {}

CSemiGeoMap::~CSemiGeoMap() = default;

void CSemiGeoMap::Clear() {
    m_pWorld = nullptr;
    m_iNextRegionId = 1;
    m_Cells.SetSize(0, 0);
    for (auto& region : m_Regions) region.reset();
}

int CSemiGeoMap::ClassOfTerrainCode(int code) {
    switch (code) {
        case 0: return enumSemiGeoNoTerrain;
        case 1:
        case 2: return enumSemiGeoWater;
        case kTerrainCodeCity: return enumSemiGeoCity;
        case 3:
        case 4:
        case 5:
        case 6:
        case 9:
        case 11: return enumSemiGeoLand;
        // A code without a case above ends up impassable, so a new passable code has to be listed
        // here.
        default: return enumSemiGeoBlocked;
    }
}

// Good for steps of less than one grid width: with 80 columns, -1 becomes 79 and 80 becomes 0. x
// may already be changed when y fails, so callers pass copies.
bool CSemiGeoMap::WrapCell(int& x, int& y) const {
    const int w = m_Cells.GetColumns();
    const int h = m_Cells.GetRows();
    if (x < 0 || x >= w) {
        if (!m_bWrapX || w == 0) return false;
        x = (x + w) % w;
    }
    if (y < 0 || y >= h) {
        if (!m_bWrapY || h == 0) return false;
        y = (y + h) % h;
    }
    return true;
}

void CSemiGeoMap::Build(CWorldDescBase* world) {
    for (auto& region : m_Regions) region.reset();
    m_pWorld = world;
    m_iNextRegionId = 1;
    if (!world || !world->GetSettings()) return;
    const CWorldBuildDesc& settings = *world->GetSettings();
    const int w = settings.m_iCellsX;
    const int h = settings.m_iCellsY;
    m_bWrapX = settings.m_bWrapX;
    m_bWrapY = settings.m_bWrapY;
    if (w != m_Cells.GetColumns() || h != m_Cells.GetRows()) {
        if (!m_Cells.SetSize(w, h)) return;
    }
    // SetSize runs only when the size changes; without this, ids from the last build would make
    // the loop below skip their cells.
    m_Cells.Fill(0);
    const CByteMap* codes = world->GetTerrainCodeMap();
    if (!codes || codes->GetWidth() < w || codes->GetHeight() < h) return;
    const CMapNodeGrid* grid = world->GetMapNodeGrid();

    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            if (m_Cells.Get(x, y) != 0) continue;
            auto region = std::make_unique<CSemiGeo>();
            region->m_pMap = this;
            region->m_iId = m_iNextRegionId;
            region->m_iClass = ClassOfTerrainCode(codes->GetCell(x, y));
            if (region->m_iClass == enumSemiGeoCity && grid) {
                // The city id is read at the region's first scanned cell and stands for the whole
                // region.
                if (const CTerrainNode* node = grid->GetNode(x, y)) region->m_iValue = node->m_uCityId;
            }
            // The region lives on the heap, so this reference holds after the move into the table
            // and when the table grows.
            CSemiGeo& stored = *region;
            SetRegion(m_iNextRegionId, std::move(region));
            m_Cells.Set(x, y, stored.m_iId);
            Fill(x, y, stored);
            ++m_iNextRegionId;
        }
    }

    // Half of the eight directions is enough: the other four are met from the neighbouring cell,
    // and each meeting is recorded on both sides.
    static const int kHalf[4][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const int id = m_Cells.Get(x, y);
            for (const auto& step : kHalf) {
                int nx = x + step[0];
                int ny = y + step[1];
                if (!WrapCell(nx, ny)) continue;
                const int other = m_Cells.Get(nx, ny);
                if (other == id) continue;
                CSemiGeo* a = GetRegion(id);
                CSemiGeo* b = GetRegion(other);
                if (!a || !b) continue;
                if (!a->m_Neighbours.Contains(other)) a->m_Neighbours.AddSorted(other);
                if (!b->m_Neighbours.Contains(id)) b->m_Neighbours.AddSorted(id);
            }
        }
    }
}

// Spreads over all eight neighbours, so cells touching at a corner share a region. A cell is
// marked when queued, which keeps it from being queued twice.
void CSemiGeoMap::Fill(int x, int y, CSemiGeo& region) {
    const CByteMap* codes = m_pWorld->GetTerrainCodeMap();
    std::deque<std::pair<int, int>> queue;
    queue.emplace_back(x, y);
    while (!queue.empty()) {
        const auto [cx, cy] = queue.front();
        queue.pop_front();
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                int nx = cx + i;
                int ny = cy + j;
                if (!WrapCell(nx, ny) || m_Cells.Get(nx, ny) != 0) continue;
                if (ClassOfTerrainCode(codes->GetCell(nx, ny)) != region.m_iClass) continue;
                m_Cells.Set(nx, ny, region.m_iId);
                queue.emplace_back(nx, ny);
            }
        }
    }
}

// Wraps both axes whatever the map's wrap flags say, unlike WrapCell. With 80 columns, -81 still
// leaves -1 and gives null.
CSemiGeo* CSemiGeoMap::GetRegionAtCell(int x, int y) const {
    const int w = m_Cells.GetColumns();
    const int h = m_Cells.GetRows();
    if (w == 0 || h == 0) return nullptr;
    x = (x + w) % w;
    y = (y + h) % h;
    if (x < 0 || y < 0) return nullptr;
    return GetRegion(m_Cells.Get(x, y));
}

CSemiGeo* CSemiGeoMap::GetRegionAt(float x, float y) const {
    // A cell is 4 units wide, so x = 10 falls in column 2.
    return GetRegionAtCell(static_cast<int>(x / 4.0f), static_cast<int>(y / 4.0f));
}

int CSemiGeoMap::GetRegionIdAt(float x, float y) const {
    const CSemiGeo* region = GetRegionAt(x, y);
    return region ? region->m_iId : 0;
}

CSemiGeo* CSemiGeoMap::GetRegion(int id) const {
    if (id <= 0 || id >= static_cast<int>(m_Regions.size())) return nullptr;
    return m_Regions[id].get();
}

void CSemiGeoMap::SetRegion(int id, std::unique_ptr<CSemiGeo> region) {
    if (id < 0) return;
    // Grows by 1000 or up to the id, whichever is more: in a table of 1000, id 1000 gives 2000
    // slots and id 5000 gives 5001.
    if (id >= static_cast<int>(m_Regions.size()))
        m_Regions.resize(std::max(m_Regions.size() + kTableGrowth, static_cast<size_t>(id) + 1));
    m_Regions[id] = std::move(region);
}

// Breadth-first over the neighbour lists. The passing rules are tested when a region leaves the
// queue, so they hold for the start and the target too: a land mover that starts in a water region
// gets false.
bool CSemiGeoMap::CanReach(int fromId, int toId, int player, bool landMover) const {
    if (fromId == 0 || toId == 0 || !GetRegion(fromId)) return false;
    std::vector<uint8_t> visited(m_Regions.size(), 0);
    std::deque<int> queue;
    queue.push_back(fromId);
    visited[fromId] = 1;
    while (!queue.empty()) {
        const int id = queue.front();
        queue.pop_front();
        const CSemiGeo* region = GetRegion(id);
        if (!region) continue;
        if (region->m_iClass == enumSemiGeoBlocked) continue;
        if (region->m_iClass == enumSemiGeoWater && landMover) continue;
        if (region->m_iClass == enumSemiGeoLand && !landMover) continue;
        // A region without a city id skips the owner test. A city whose owner can't be found, or
        // whose owner's relation to the player is below 3, stops the search there.
        if (region->m_iValue > 0) {
            int owner = 0;
            if (!m_pWorld || !m_pWorld->GetObjectOwner(region->m_iValue, owner)) continue;
            if (m_pWorld->GetRelation(player, owner) < 3) continue;
        }
        if (id == toId) return true;
        for (int32_t next : region->m_Neighbours) {
            if (next > 0 && next < static_cast<int>(visited.size()) && !visited[next]) {
                visited[next] = 1;
                queue.push_back(next);
            }
        }
    }
    return false;
}
