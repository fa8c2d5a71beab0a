// Cropping or enlarging the map in the map editor: every grid is rebuilt at
// the new size with the old content shifted, objects, line points and labels
// move with it, and whatever falls outside the new map is removed.
#include <memory>
#include <vector>

#include "core/BitGrid.h"
#include "core/ByteMap.h"
#include "platform/Mutex.h"
#include "server/ServerHost.h"
#include "server/WorldDescServer.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/WorldBuildDesc.h"

namespace {

// The terrain new cells get in every byte map.
constexpr uint8_t kNewCellValue = 1;
constexpr int kReplaceDrawKey = -1000;

bool Inside(float x, float y, int width, int height) {
    return x >= 0.0f && y >= 0.0f && x < static_cast<float>(width) && y < static_cast<float>(height);
}

// The old cells (i, j) land at (i - dx, j - dy) of the new map.
void ShiftBytes(const std::vector<uint8_t>& old, int oldWidth, int oldHeight, CByteMap& map, int dx, int dy) {
    for (int j = 0; j < oldHeight; ++j)
        for (int i = 0; i < oldWidth; ++i) {
            const int x = i - dx;
            const int y = j - dy;
            if (x >= 0 && y >= 0 && x < map.GetWidth() && y < map.GetHeight())
                map.GetCells()[static_cast<size_t>(y) * static_cast<size_t>(map.GetWidth()) + static_cast<size_t>(x)] =
                    old[static_cast<size_t>(j) * static_cast<size_t>(oldWidth) + static_cast<size_t>(i)];
        }
}

}  // namespace

void CWorldDescServer::ClipMap(int x0, int y0, int width, int height) {
    auto* settings = const_cast<CWorldBuildDesc*>(GetSettings());
    if (!settings || width < 4 || height < 4 || !IsReadableWorldSize(width, height)) return;
    if (x0 == 0 && y0 == 0 && width == settings->m_iWorldWidth && height == settings->m_iWorldHeight) return;
    qel::ScopedLock lock(GetMutex());
    const int dx = x0 / 4;
    const int dy = y0 / 4;

    // 1-2. The cell maps, old content aside.
    CByteMap* const byteMaps[] = {GetTerrainMap(), GetLandTypeMap(), GetTerrainCodeMap(), GetMapColoringMap()};
    struct SOld {
        std::vector<uint8_t> cells;
        int width = 0;
        int height = 0;
        int mode = 0;
    };
    std::vector<SOld> old;
    for (CByteMap* map : byteMaps) {
        SOld copy;
        copy.width = map->GetWidth();
        copy.height = map->GetHeight();
        copy.mode = map->GetSamplingMode();
        if (map->GetCells()) copy.cells.assign(map->GetCells(), map->GetCells() + copy.width * copy.height);
        old.push_back(std::move(copy));
    }
    const CBitGrid& mask = GetImpassableMaskRef();
    const int maskWidth = mask.GetWidth();
    const int maskHeight = mask.GetHeight();
    std::vector<uint8_t> oldMask(static_cast<size_t>(maskWidth) * static_cast<size_t>(maskHeight));
    for (int j = 0; j < maskHeight; ++j)
        for (int i = 0; i < maskWidth; ++i) oldMask[static_cast<size_t>(j * maskWidth + i)] = mask.GetCell(i, j) ? 1 : 0;

    settings->SetWorldSize(width, height);
    SizeMaps(width, height);
    for (size_t m = 0; m < old.size(); ++m) {
        byteMaps[m]->Fill(kNewCellValue);
        byteMaps[m]->SetSamplingMode(old[m].mode);
        if (!old[m].cells.empty()) ShiftBytes(old[m].cells, old[m].width, old[m].height, *byteMaps[m], dx, dy);
    }
    CBitGrid& newMask = GetImpassableMaskRef();
    for (int j = 0; j < maskHeight; ++j)
        for (int i = 0; i < maskWidth; ++i)
            if (oldMask[static_cast<size_t>(j * maskWidth + i)] && i - dx >= 0 && j - dy >= 0 &&
                i - dx < newMask.GetWidth() && j - dy < newMask.GetHeight())
                newMask.SetCell(i - dx, j - dy, 1);

    // 3. The area maps: all of the new map is visible.
    GetVisibleAreaMap().Fill(true);

    // 4-5. Geography, index, discovered areas and derived maps.
    CreateGrids();
    RebuildGeography();
    m_SpatialIndex.SetWorld(settings);
    m_SpatialIndex.UpdateSize();
    m_SpatialIndex.Clear();
    ResizeDiscoveredMaps(width, height);
    RefreshDerivedMaps(true, true);

    // 6. Objects move with the map; those now outside leave it.
    std::vector<int> outside;
    for (IWorldPoi* poi : GetAllObjects()) {
        float x = 0.0f, y = 0.0f;
        poi->GetPosition(x, y);
        x -= static_cast<float>(x0);
        y -= static_cast<float>(y0);
        poi->SetPosition(x, y);
        if (Inside(x, y, width, height))
            poi->SetCurrentDrawKey(kReplaceDrawKey);
        else
            outside.push_back(poi->GetId());
    }
    for (int id : outside) RemovePoi(id);

    // 7. Line points and labels.
    {
        qel::ScopedLock points(GetLinePointMutex());
        std::vector<std::unique_ptr<CMapLinePoint>> kept;
        for (const auto& point : GetMapLinePoints()) {
            const int x = point->m_iX - x0;
            const int y = point->m_iY - y0;
            if (!Inside(static_cast<float>(x), static_cast<float>(y), width, height)) continue;
            auto moved = std::make_unique<CMapLinePoint>(*point);
            moved->m_iX = static_cast<int16_t>(x);
            moved->m_iY = static_cast<int16_t>(y);
            kept.push_back(std::move(moved));
        }
        RemoveAllMapLinePoints();
        for (auto& point : kept) AddMapLinePoint(std::move(point));
    }
    {
        qel::ScopedLock labels(GetLabelMutex());
        std::vector<CMapLabel*> gone;
        for (const auto& label : GetMapLabels()) {
            label->m_Location.m_fX -= static_cast<float>(x0);
            label->m_Location.m_fY -= static_cast<float>(y0);
            if (Inside(label->m_Location.m_fX, label->m_Location.m_fY, width, height))
                MoveMapLabel(label.get());  // filed again in the new grid
            else
                gone.push_back(label.get());
        }
        for (CMapLabel* label : gone) RemoveMapLabel(label);
    }

    // 8. Derived maps again, then the map window shows the new map.
    RefreshDerivedMaps(true, true);
    m_pHost->MapClipped(*this);
}
