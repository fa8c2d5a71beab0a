// The map editor's road tool and what it draws over the map.
#include <cmath>

#include "mapview/GLMapWindow2.h"
#include "mapview/gl/GLSprite.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "world/MapDrawing.h"
#include "world/MapNodeGrid.h"
#include "world/MovementRatePresets.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"

namespace {
// The search starts from this value and accepts only smaller distances, so an object exactly 15
// units away is not a target.
constexpr float kSnapDistance = 15.0f;
constexpr float kSnapIgnoredNearNode = 8.0f;
constexpr float kRoadPathCostLimit = 1000000.0f;
constexpr int kCellUnits = 4;
constexpr uint8_t kFirstLandTerrain = 8;

bool IsFixedSnapKind(int kind) {
    return kind == enumPoiCity || kind == enumPoiAirfield || kind == enumPoiResourceSource ||
           kind == enumPoiFortification;
}
}  // namespace

// A wrapped axis accepts any coordinate. An unwrapped one accepts 0 up to but not including the
// world size, so x equal to m_iWorldWidth is off the map. Without a world or its settings every
// point is off.
bool CMapEditorAppState::IsOnMap(float x, float y) const {
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    if (!settings) return false;
    const bool insideX = settings->m_bWrapX || (x >= 0.0f && x < static_cast<float>(settings->m_iWorldWidth));
    const bool insideY = settings->m_bWrapY || (y >= 0.0f && y < static_cast<float>(settings->m_iWorldHeight));
    return insideX && insideY;
}

// tx and ty are written only when something is found; on false the caller's values stay as they
// were.
bool CMapEditorAppState::FindSnapTarget(float x, float y, float& tx, float& ty) const {
    if (!m_pWorld) return false;
    // Starting at the limit lets one comparison serve both the range check and the search for the
    // nearest.
    float best = kSnapDistance;
    bool found = false;
    // Fixed objects first; a unit only when none is near.
    for (int pass = 0; pass < 2 && !found; ++pass) {
        for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
            const int kind = poi->GetKind();
            if (pass == 0 ? !IsFixedSnapKind(kind) : kind != enumPoiUnit) continue;
            if (poi->IsRemoved()) continue;
            float px = 0.0f, py = 0.0f;
            poi->GetPosition(px, py);
            const float d = m_pWorld->GetDistance(x, y, px, py);
            if (d < best) {
                best = d;
                tx = px;
                ty = py;
                found = true;
            }
        }
    }
    return found;
}

// Reuses the first road node of the cell, so repeated calls on one cell give the same chunk id
// instead of stacking chunks.
int CMapEditorAppState::RoadNodeAt(float x, float y) {
    if (!m_pWorld || !IsOnMap(x, y)) return 0;
    int cx = CWorldDescBase::UnitsToCell(x), cy = CWorldDescBase::UnitsToCell(y);
    // IsOnMap lets any coordinate through on a wrapped axis, so the cell must still pass WrapCell
    // before it is used on the grid.
    if (!m_pWorld->WrapCell(cx, cy)) return 0;
    if (CMapNodeGrid* grid = m_pWorld->GetMapNodeGrid())
        if (CTerrainNode* node = grid->GetNode(cx, cy); node && !node->m_RoadNodes.empty())
            return node->m_RoadNodes.front()->m_pChunk->m_iId;
    // A new chunk sits at the middle of its cell, not at the point asked for: cell 3 gives 3 * 4 +
    // 2 = 14.
    const float half = kCellUnits / 2.0f;
    return m_pWorld->AddRoadChunk(static_cast<float>(cx * kCellUnits) + half, static_cast<float>(cy * kCellUnits) + half);
}

// Turns the path into road nodes and links each to the one before. The world must exist, as it is
// not checked here; RunRoadTool does that first.
void CMapEditorAppState::LayRoadChain(float fromX, float fromY, float toX, float toY) {
    std::vector<CLocation> path;
    m_pWorld->FindPath(0, GetLandAndWaterMovementRates(), kRoadPathCostLimit, fromX, fromY, toX, toY, 0.0f, false,
                       path);
    // Without a path the chain is just its two ends, which get one direct link. A path of one
    // point gets the end added, and the last point is then set to the exact end.
    if (path.empty()) path.push_back(CLocation(fromX, fromY));
    if (path.size() < 2) path.push_back(CLocation(toX, toY));
    path.back() = CLocation(toX, toY);
    // The chain starts at its start's node.
    int previous = RoadNodeAt(fromX, fromY);
    for (const CLocation& point : path) {
        const int node = RoadNodeAt(point.m_fX, point.m_fY);
        // A point without a node is skipped but previous is kept, so the chain bridges the gap to
        // the next valid point.
        if (node == 0) continue;
        // Neighbouring path points can share a cell and so a node; the test keeps a node from
        // being linked to itself.
        if (previous != 0 && node != previous) {
            m_pWorld->GetRoadChunk(previous)->AddLink(node);
            m_pWorld->GetRoadChunk(node)->AddLink(previous);
        }
        previous = node;
    }
}

// The first click selects a node, and later clicks extend the road from it and move the selection
// along. A snap target either starts the road, when nothing is selected, or ends it.
void CMapEditorAppState::RunRoadTool(float x, float y) {
    if (!m_pWorld) return;
    // Roads go on land only.
    if (m_pWorld->GetTerrainAtCell(CWorldDescBase::UnitsToCell(x), CWorldDescBase::UnitsToCell(y)) <
        kFirstLandTerrain)
        return;
    float tx = 0.0f, ty = 0.0f;
    bool target = FindSnapTarget(x, y, tx, ty);
    CRoadChunk* selected = m_nSelectedRoadNode ? m_pWorld->GetRoadChunk(m_nSelectedRoadNode) : nullptr;
    // The id may no longer name a chunk; it is then dropped and the click starts a new road.
    if (!selected) m_nSelectedRoadNode = 0;
    // A road leaving a city would otherwise snap straight back. With the selected node 5 units
    // from the city and a click 10 units from it, the city is ignored and the road runs on to the
    // click.
    if (selected && target &&
        m_pWorld->GetDistance(tx, ty, selected->m_Location.m_fX, selected->m_Location.m_fY) < kSnapIgnoredNearNode)
        target = false;
    if (!selected && !target) {
        if (IsOnMap(x, y)) m_nSelectedRoadNode = RoadNodeAt(x, y);
    } else {
        if (selected) {
            LayRoadChain(selected->m_Location.m_fX, selected->m_Location.m_fY, x, y);
            m_nSelectedRoadNode = RoadNodeAt(x, y);
        }
        if (target) {
            if (selected) {
                LayRoadChain(x, y, tx, ty);
                // The road has arrived at its target, so the next click begins a separate one.
                m_nSelectedRoadNode = 0;
            } else {
                LayRoadChain(tx, ty, x, y);
                m_nSelectedRoadNode = RoadNodeAt(x, y);
            }
        }
    }
    if (CGLMapWindow2* map = m_pMapWindow; map && map->m_hWnd) map->Invalidate(FALSE);
}

// Brush sizes count from 1: mode 1 with size 5 gives 80. A size outside the table takes the
// fallback, so the initial brush size 5 gives 24 in mode 24.
float CMapEditorAppState::GetToolCircleRadius(int toolMode, int brushSize) {
    switch (toolMode) {
        case 1: {
            static const float kBrush[] = {12.0f, 22.0f, 38.0f, 60.0f, 80.0f};
            return brushSize >= 1 && brushSize <= 5 ? kBrush[brushSize - 1] : 10.0f;
        }
        case 5: return 5.0f;
        case 7:
        case 8: return 10.0f;
        case 24: {
            static const float kBrush[] = {24.0f, 40.0f, 72.0f, 144.0f};
            return brushSize >= 1 && brushSize <= 4 ? kBrush[brushSize - 1] : 24.0f;
        }
        case 20:
        case 21: return 60.0f;
        default: return 0.0f;
    }
}

void CMapEditorAppState::DrawMapOverlay() {
    IMapDrawing* drawing = GetCurrentMapDrawing();
    // The tool's outline follows the pointer only while it is over the map:
    // once it leaves, no circle stays behind at the map's edge.
    const bool pointerOnMap = m_bMouseOnMap && m_pMapWindow && m_pMapWindow->m_bMouseTracked;
    if (drawing && pointerOnMap) {
        const CDrawColour white{1.0f, 1.0f, 1.0f};
        constexpr float kHalf = 128.0f / 255.0f;  // 0x80FFFFFF
        if (m_nToolMode == kRoadToolMode) {
            CRoadChunk* node = m_pWorld && m_nSelectedRoadNode ? m_pWorld->GetRoadChunk(m_nSelectedRoadNode) : nullptr;
            if (node) {
                drawing->DrawCircle(node->m_Location.m_fX, node->m_Location.m_fY, 100.0f, white, kHalf, 2.0f);
                CMapSprite marker;
                marker.m_kind = EMapSprite::MoveMarker;
                drawing->DrawSprite(marker, node->m_Location.m_fX, node->m_Location.m_fY, CSpriteStyle{});
            }
            float tx = 0.0f, ty = 0.0f;
            if (FindSnapTarget(m_fMouseX, m_fMouseY, tx, ty)) {
                CMapSprite marker;
                marker.m_kind = EMapSprite::TargetMarker;
                drawing->DrawSprite(marker, tx, ty, CSpriteStyle{});
            }
        } else if (const float radius = GetToolCircleRadius(m_nToolMode, m_nBrushSize); radius > 0.0f) {
            drawing->DrawCircle(m_fMouseX, m_fMouseY, radius, white, kHalf, 2.0f);
        }
    }
    // Drawn whether or not the pointer is over the map, since the image does not depend on the
    // tool.
    DrawTracingImage();
}

void CMapEditorAppState::DrawTracingImage() {
    if (m_strTracingRequested != m_strTracingLoaded) {
        // Noted before loading, so a file that fails to load is not tried again at each frame. The
        // same name must change before another attempt is made.
        m_strTracingLoaded = m_strTracingRequested;
        m_pTracingImage.reset();
        if (!m_strTracingLoaded.IsEmpty()) {
            m_pTracingImage = std::make_unique<CGLSprite>();
            if (m_pTracingImage->LoadNow(m_strTracingLoaded, 0, 0, 0)) {
                m_nTracingWidth = m_pTracingImage->GetImageWidth();
                m_nTracingHeight = m_pTracingImage->GetImageHeight();
            } else {
                m_pTracingImage.reset();
            }
        }
    }
    if (!m_bShowTracing || !m_pTracingImage) return;
    const int width = static_cast<int>(m_nTracingWidth * m_fTracingScaleX);
    const int height = static_cast<int>(m_nTracingHeight * m_fTracingScaleY);
    // Small scales can truncate to nothing: 256 * 0.003 is 0.768, which becomes 0, and the image
    // is skipped.
    if (m_nTracingWidth <= 0 || m_nTracingHeight <= 0 || width <= 0 || height <= 0) return;
    m_pTracingImage->DrawTintedSized(static_cast<int>(m_fTracingLeft), static_cast<int>(m_fTracingTop), width, height,
                                     qel::mapgl::Tint{}, m_fTracingOpacity);
}
