// The per-frame overlay pass: seams, mountains, map lines, borders, labels,
// bridges, the sight shroud, the band and the objects with their paths and
// radar rings.
#include <GL/gl.h>

#include <cmath>
#include <utility>
#include <vector>

#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "objects/PoiObject.h"
#include "platform/Mutex.h"
#include "platform/String.h"
#include "world/MapDrawing.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/MapNodeGrid.h"
#include "world/RoadChunk.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

int g_nFramePhase = 0;
int g_nBridgeCounter = 0;
// Road chunk classification by id: 0 not yet, 1 road, 2 bridge.
std::vector<uint8_t> g_BridgeClasses;

// Owner colours of the object markers (player 0: no owner).
constexpr float kOwnerColours[11][3] = {{0.55f, 0.55f, 0.55f}, {0.95f, 0.95f, 0.95f}, {0.9f, 0.1f, 0.1f},
                                        {0.15f, 0.2f, 0.75f},   {0.1f, 0.8f, 0.1f},    {0.95f, 0.9f, 0.1f},
                                        {0.9f, 0.2f, 0.9f},     {0.1f, 0.85f, 0.9f},   {1.0f, 0.6f, 0.2f},
                                        {0.6f, 0.35f, 0.15f},   {0.5f, 0.9f, 0.6f}};

const float* OwnerColour(int owner) { return kOwnerColours[owner >= 0 && owner <= 10 ? owner : 0]; }

// Sprites of the pass, loaded at their first draw.
struct SOverlaySprites {
    CGLSprite mountains[5];
    CGLSprite selection;
    CGLSprite movementNode;
    CGLSprite checkpoint;
    CGLSprite white;
    SOverlaySprites() {
        for (int i = 0; i < 5; ++i)
            mountains[i].LoadPng(FormatString(L"Data\\Images\\Terrain-Mountain%d", i + 1), CGLSprite::kCentre,
                                 CGLSprite::kCentre);
        selection.LoadBlackAndMask(CString(L"Data\\Images\\Selection-0000"), 24, 18);
        movementNode.Load(CString(L"Data\\Images\\MI-MovementNode-White.bmp"), 0xFF00FF, 0, 0);
        checkpoint.LoadBlackAndMask(CString(L"Data\\Images\\Checkpoint"), CGLSprite::kCentre, CGLSprite::kCentre);
    }
};

SOverlaySprites& Sprites() {
    static SOverlaySprites* sprites = new SOverlaySprites;
    return *sprites;
}

// A square of the half size at every wrapped copy in view, inside a
// glBegin(GL_QUADS) block.
void QuadAt(float x, float y, float half) {
    qel::mapgl::ForEachWrappedPosition(x, y, static_cast<int>(half * 2), static_cast<int>(half * 2),
                                       [&](int px, int py) {
                                           glVertex2f(px - half, py - half);
                                           glVertex2f(px - half, py + half);
                                           glVertex2f(px + half, py + half);
                                           glVertex2f(px + half, py - half);
                                       });
}

struct SPathRecord {
    float x0, y0, x1, y1;
};

}  // namespace

float IViewObjectRanges::GetSightRange(const IWorldPoi& poi) const { return poi.GetMaxViewRange(); }

float IViewObjectRanges::GetRadarRange(const IWorldPoi& poi) const {
    const auto* object = dynamic_cast<const CPoiObject*>(&poi);
    return object ? object->GetRadarRange() : 0.0f;
}

IViewObjectRanges& DefaultObjectRanges() {
    static IViewObjectRanges ranges;
    return ranges;
}

int CViewBuilder::GetFramePhase() { return g_nFramePhase; }

void CViewBuilder::UpdateDrawKeys() {
    g_nFramePhase = (g_nFramePhase + 1) % 20;
    if (!m_pWorld) return;
    const std::vector<IMapObject*> objects = m_pWorld->GetRegisteredMapObjects();
    for (IMapObject* object : objects)
        if (object->GetWantedDrawKey() != object->GetCurrentDrawKey()) m_pWorld->MoveToDrawBucket(object);
}

bool CViewBuilder::PassesCull(float x, float y) const {
    const CGLViewState& v = GLViewState();
    const float x0 = m_fViewCentreX - m_fViewWidth / 2 - 100, x1 = m_fViewCentreX + m_fViewWidth / 2 + 100;
    const float y0 = m_fViewCentreY - m_fViewHeight / 2 - 100, y1 = m_fViewCentreY + m_fViewHeight / 2 + 100;
    const float w = static_cast<float>(v.m_iWorldWidth), h = static_cast<float>(v.m_iWorldHeight);
    auto inside = [](float p, float lo, float hi, float period) {
        return (p > lo && p < hi) || (p > lo - period && p < hi - period) || (p > lo + period && p < hi + period);
    };
    return inside(x, x0, x1, w) && inside(y, y0, y1, h);
}

void CViewBuilder::DrawOverlays(const CRect& bandIn) {
    if (!m_pWorld || (m_fViewWidth == 0 && m_fViewHeight == 0)) return;
    CRect band = bandIn;
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    const CGLViewState& v = GLViewState();
    const int w = v.m_iWorldWidth, h = v.m_iWorldHeight;
    glDisable(GL_TEXTURE_2D);
    if (v.m_bWrapX) {
        DrawRectOutline(0, -2000, 0, h + 2000, 0, 0, 0, 0.08f);
        DrawRectOutline(w, -2000, w, h + 2000, 0, 0, 0, 0.08f);
        DrawRectOutline(1, -2000, 1, h + 2000, 1, 1, 1, 0.08f);
        DrawRectOutline(w + 1, -2000, w + 1, h + 2000, 1, 1, 1, 0.08f);
    }
    if (v.m_bWrapY) {
        DrawRectOutline(-2000, 0, w + 2000, 0, 0, 0, 0, 0.08f);
        DrawRectOutline(-2000, h, w + 2000, h, 0, 0, 0, 0.08f);
        DrawRectOutline(-2000, 1, w + 2000, 1, 1, 1, 1, 0.08f);
        DrawRectOutline(-2000, h + 1, w + 2000, h + 1, 1, 1, 1, 0.08f);
    }
    UpdateDrawKeys();
    DrawMountains();
    DrawMapLines();
    DrawBorders();
    DrawLabels();
    DrawBridges();
    m_pWorld->HoldAllObjects(1, +1);
    DrawSightShroud();
    if (band.left != 0 || band.top != 0 || band.right != 0 || band.bottom != 0)
        DrawBandBox(band.left, band.top, band.right, band.bottom);
    DrawThePoi();
    m_pWorld->HoldAllObjects(1, -1);
}

void CViewBuilder::DrawMountains() {
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        if (poi->GetKind() != enumPoiMountain) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        if (!PassesCull(x, y)) continue;
        Sprites().mountains[poi->GetId() % 5].DrawWrapped(static_cast<int>(x), static_cast<int>(y));
    }
}

void CViewBuilder::DrawMapLines() {
    qel::ScopedLock lock(m_pWorld->GetLinePointMutex());
    const auto& points = m_pWorld->GetMapLinePoints();
    if (points.empty()) return;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (const auto& point : points) {
        glColor4f(point->m_byRed / 255.0f, point->m_byGreen / 255.0f, point->m_byBlue / 255.0f, 1);
        QuadAt(point->m_iX, point->m_iY, 1);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
}

void CViewBuilder::DrawBorders() {
    qel::ScopedLock lock(m_pWorld->GetBordersMutex());
    int turn = m_pWorld->GetCurrentTurn();
    if (m_pWorld->m_bReplayMode) turn = static_cast<int>(m_pWorld->GetReplayTime() + 0.0005f);
    if (const CTurnBasedNationalBorders* borders = m_pWorld->GetNationalBordersOfTurn(turn))
        borders->Draw(MapDrawing(), m_pWorld->GetViewPlayer(), 1.0f);
}

void CViewBuilder::DrawLabels() {
    qel::ScopedLock lock(m_pWorld->GetLabelMutex());
    for (const auto& label : m_pWorld->GetMapLabels()) label->Draw(MapDrawing(), false);
}

void CViewBuilder::DrawBridges() {
    if (++g_nBridgeCounter >= 500) {
        g_nBridgeCounter = 0;
        g_BridgeClasses.clear();
    }
    const int count = m_pWorld->GetNextRoadChunkId();
    if (static_cast<int>(g_BridgeClasses.size()) < count) g_BridgeClasses.resize(static_cast<size_t>(count), 0);
    const CMapNodeGrid* grid = m_pWorld->GetMapNodeGrid();
    bool started = false;
    for (int id = 0; id < count; ++id) {
        const CRoadChunk* chunk = m_pWorld->GetRoadChunk(id);
        if (!chunk) continue;
        const float x = chunk->m_Location.m_fX, y = chunk->m_Location.m_fY;
        uint8_t& cls = g_BridgeClasses[static_cast<size_t>(id)];
        if (cls == 0) {
            const CTerrainNode* node =
                grid ? grid->GetNode(static_cast<int>(x * 0.25f), static_cast<int>(y * 0.25f)) : nullptr;
            cls = node && node->m_iNodeClass == enumNodeWater ? 2 : 1;
        }
        if (cls != 2 || !PassesCull(x, y)) continue;
        if (!started) {
            glDisable(GL_TEXTURE_2D);
            glColor4f(0.1f, 0.1f, 0.1f, 1);
            glBegin(GL_QUADS);
            started = true;
        }
        QuadAt(x, y, 2);
    }
    if (started) {
        glEnd();
        glColor4f(1, 1, 1, 1);
    }
}

void CViewBuilder::DrawSightShroud() {
    glClearStencil(1);
    glClear(GL_STENCIL_BUFFER_BIT);
    glColorMask(0, 0, 0, 0);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFF);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    glDisable(GL_TEXTURE_2D);
    const IViewObjectRanges& ranges = m_pRanges ? *m_pRanges : DefaultObjectRanges();
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        switch (poi->GetKind()) {
            case enumPoiCity: case enumPoiAirfield: case enumPoiFortification: case enumPoiResourceSource:
            case enumPoiUnit: case enumPoiUnitGroup: break;
            default: continue;
        }
        if (!poi->IsOwnedByViewer() || poi->IsRemoved()) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        const float r = ranges.GetSightRange(*poi);
        if (r > 0) DrawFilledCircleWrapped(x, y, r);
    }
    glColorMask(1, 1, 1, 1);
    glStencilFunc(GL_EQUAL, 1, 0xFFFFFFFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(0, 0, 0, 0.35f);
    const CGLViewState& v = GLViewState();
    const float w = static_cast<float>(v.m_iWorldWidth), h = static_cast<float>(v.m_iWorldHeight);
    glBegin(GL_QUADS);
    glVertex3f(-w, -h, 0.5f);
    glVertex3f(-w, 2 * h, 0.5f);
    glVertex3f(2 * w, 2 * h, 0.5f);
    glVertex3f(2 * w, -h, 0.5f);
    glEnd();
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_STENCIL_TEST);
    glColor4f(1, 1, 1, 1);
}

void CViewBuilder::DrawThePoi() {
    // The objects' own draw calls reach the window through the current drawing.
    CMapDrawingScope scope(MapDrawing());
    const IViewObjectRanges& ranges = m_pRanges ? *m_pRanges : DefaultObjectRanges();
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    const bool everything = settings && settings->m_iVisibilityMode == 2;
    const bool server = m_pWorld->IsServerWorld();
    const int viewer = m_pWorld->GetViewPlayer();
    std::vector<IWorldPoi*> drawn, radar;
    std::vector<SPathRecord> paths;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        const int kind = poi->GetKind();
        if (kind == enumPoiMountain) continue;
        const bool listed = poi->IsSelected() || poi->IsShownOnMap() || everything;
        if (!listed) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        const bool culled = PassesCull(x, y);
        if (culled) drawn.push_back(poi);
        const bool mobile = kind == enumPoiUnit || kind == enumPoiUnitGroup;
        if (mobile && culled && !m_pWorld->m_bReplayMode && !poi->IsRemoved() &&
            (poi->IsOwnedByViewer() || server) && (poi->IsSelected() || m_pWorld->m_bShowAllOrders)) {
            if (const IWorldOrder* order = poi->GetCurrentOrder()) {
                SPathRecord path{x, y, 0, 0};
                order->GetTargetPoint(path.x1, path.y1);
                if (path.x1 != 0 || path.y1 != 0) paths.push_back(path);
            }
        }
        if ((kind == enumPoiCity || kind == enumPoiAirfield || mobile) && !poi->GetContainingUnit() &&
            !poi->IsRemoved() && ranges.GetRadarRange(*poi) > 0)
            radar.push_back(poi);
    }
    // Markers: cities as framed squares, other fixed objects smaller, units
    // as dots, each in its owner's colour.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (IWorldPoi* poi : drawn) {
        if (poi->IsRemoved() || poi->GetContainer()) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        const int kind = poi->GetKind();
        const float half = kind == enumPoiCity ? 6.0f : kind == enumPoiUnit || kind == enumPoiUnitGroup ? 3.0f : 4.0f;
        glColor4f(0, 0, 0, 0.9f);
        QuadAt(x, y, half + 1);
        const float* c = OwnerColour(poi->GetOwner());
        const float bright = poi == m_pHovered ? 1.3f : 1.0f;
        if (kind == enumPoiResourceSource)
            glColor4f(0.95f, 0.8f, 0.2f, 1);
        else
            glColor4f(c[0] * bright, c[1] * bright, c[2] * bright, 1);
        QuadAt(x, y, half);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
    for (IWorldPoi* poi : drawn) {
        if (!poi->IsSelected()) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        Sprites().selection.DrawWrapped(static_cast<int>(x), static_cast<int>(y));
    }
    float phase = 0;
    for (const SPathRecord& path : paths) {
        phase = DrawDottedPath(path.x0, path.y0, path.x1, path.y1, phase, &Sprites().movementNode);
        Sprites().checkpoint.DrawWrapped(static_cast<int>(path.x1), static_cast<int>(path.y1));
    }
    for (IWorldPoi* poi : radar) {
        // A player's world rings the viewer's own radars.
        if (server || viewer == 0 || !poi->IsOwnedByViewer()) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        AddRadarRange(x, y, ranges.GetRadarRange(*poi));
    }
    DrawRadarRanges();
    m_RadarRanges.clear();
    m_pWorld->DeleteFinishedMapObjects();
}
