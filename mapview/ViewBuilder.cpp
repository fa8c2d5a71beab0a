/*
 * Paints the map's terrain texels and roads into the window's tiles. Constructing a builder fills
 * the relief table and the drawing pass's view state, both shared, so the latest builder's
 * settings hold for them. The redraw routines pick visible, known or unknown drawing from the
 * window's own sight copies, while ApplyVisibilityChanges compares those copies with the world's
 * maps, paints the differences and brings the copies up to date. Roads go on after the terrain,
 * because repainting a texel covers the road on it.
 */
#include "mapview/ViewBuilder.h"

#include <algorithm>
#include <cmath>

#include "core/BoolMap.h"
#include "mapview/GLMapDrawing.h"
#include "mapview/Minimap.h"
#include "mapview/TerrainTextures.h"
#include "mapview/TextureTileGrid.h"
#include "mapview/gl/GLDraw.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Relief factors by ground code (row) and relief level (column 0 well below
// the north-west neighbour .. 4 well above).
float g_ReliefFactors[12][5];

// Scales the relief contrast by d; 0 makes the map flat. Column 2 and the rows not listed stay at
// 1. With d = 1, row 5 becomes 0.85, 0.92, 1, 1.05, 1.09.
void FillReliefFactors(float d) {
    for (auto& row : g_ReliefFactors)
        for (float& f : row) f = 1.0f;
    struct SRow {
        int row;
        float k0, k1, k3, k4;
    };
    const SRow rows[] = {{3, 0.10f, 0.06f, 0.08f, 0.15f}, {4, 0.10f, 0.05f, 0.05f, 0.10f},
                         {5, 0.15f, 0.08f, 0.05f, 0.09f}, {6, 0.25f, 0.12f, 0.08f, 0.15f},
                         {8, 0.10f, 0.05f, 0.08f, 0.15f}, {9, 0.10f, 0.05f, 0.08f, 0.15f}};
    for (const SRow& r : rows) {
        float* f = g_ReliefFactors[r.row];
        f[0] = 1 - r.k0 * d;
        f[1] = 1 - r.k1 * d;
        f[3] = 1 + r.k3 * d;
        f[4] = 1 + r.k4 * d;
    }
}

}  // namespace

CViewBuilder::CViewBuilder(CWorldDesc* world, CTextureTileGrid* tiles, int left, int right, int top, int bottom,
                           CBoolMap* visibleCopy, CBoolMap* knownCopy)
    : m_pWorld(world), m_pTiles(tiles), m_pVisibleCopy(visibleCopy), m_pKnownCopy(knownCopy) {
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    FillReliefFactors(settings ? settings->m_fElevationBrightness : 1.0f);
    CGLViewState& v = GLViewState();
    v.m_bWrapX = settings && settings->m_bWrapX;
    v.m_bWrapY = settings && settings->m_bWrapY;
    v.m_iWorldWidth = settings ? settings->m_iWorldWidth : 0;
    v.m_iWorldHeight = settings ? settings->m_iWorldHeight : 0;
    v.m_iLeft = left;
    v.m_iRight = right;
    v.m_iTop = top;
    v.m_iBottom = bottom;
    // The frame's rectangle is the view until SetView says otherwise.
    SetView((left + right) / 2, (top + bottom) / 2, static_cast<float>(right - left), static_cast<float>(bottom - top));
}

CViewBuilder::~CViewBuilder() {
    HoldObjects(false);
    m_RadarRanges.clear();
}

// A code outside the table reads row 0 or 11, which hold only 1, so it gets no relief.
const float* CViewBuilder::ReliefRow(int ground) { return g_ReliefFactors[std::clamp(ground, 0, 11)]; }

void CViewBuilder::SetView(int centreX, int centreY, float width, float height) {
    m_fViewCentreX = static_cast<float>(centreX);
    m_fViewCentreY = static_cast<float>(centreY);
    m_fViewWidth = width;
    m_fViewHeight = height;
}

IMapDrawing& CViewBuilder::MapDrawing() {
    if (!m_pMapDrawing) {
        auto drawing = std::make_unique<CGLMapDrawing>();
        drawing->m_pSettings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
        m_pMapDrawing = std::move(drawing);
    }
    return *m_pMapDrawing;
}

// Needs a world; the redraw routines test for one before they get here. Without settings the mode
// is 0 and the sight copies decide.
bool CViewBuilder::ShowsEverything() const {
    const CWorldBuildDesc* s = m_pWorld->GetSettings();
    const int mode = s ? s->m_iVisibilityMode : 0;
    return mode == 1 || mode == 2;
}

// Visible wins over known. It reads the window's copies, not the world's maps, so a redraw repeats
// the state last applied.
void CViewBuilder::DrawTexelFor(int x, int y) {
    if (ShowsEverything() || m_pVisibleCopy->IsSet(x, y))
        DrawVisibleTexel(x, y);
    else if (m_pKnownCopy->IsSet(x, y))
        DrawKnownTexel(x, y);
    else
        DrawUnknownTexel(x, y);
}

void CViewBuilder::RedrawAll() {
    if (!m_pWorld || !m_pTiles || !m_pVisibleCopy || !m_pKnownCopy) return;
    const bool everything = m_pWorld->IsServerWorld() || ShowsEverything();
    const CGLViewState& v = GLViewState();
    const int w = std::min(m_pVisibleCopy->GetWidth(), v.m_iWorldWidth);
    const int h = std::min(m_pVisibleCopy->GetHeight(), v.m_iWorldHeight);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            if (everything)
                DrawVisibleTexel(x, y);
            else
                DrawTexelFor(x, y);
        }
    DrawRoads();
}

// Both ends are included and clamped, not wrapped: in a world 512 wide, -3..600 becomes 0..511,
// and 600..700 shrinks to column 511.
void CViewBuilder::RedrawCells(int x0, int x1, int y0, int y1) {
    if (!m_pWorld || !m_pTiles || !m_pVisibleCopy || !m_pKnownCopy) return;
    const CGLViewState& v = GLViewState();
    const int w = v.m_iWorldWidth, h = v.m_iWorldHeight;
    if (w <= 0 || h <= 0) return;
    auto clampTo = [](int value, int last) { return std::min(std::max(value, 0), last); };
    x0 = clampTo(x0, w - 1);
    x1 = clampTo(x1, w - 1);
    y0 = clampTo(y0, h - 1);
    y1 = clampTo(y1, h - 1);
    // The same rule as a whole redraw, so a region painted in the editor
    // (a server world, whose sight copies stay empty) does not turn black.
    const bool everything = m_pWorld->IsServerWorld() || ShowsEverything();
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            if (everything)
                DrawVisibleTexel(x, y);
            else
                DrawTexelFor(x, y);
        }
    // Goes over all roads, since the cells just painted may have covered parts of any of them.
    DrawRoads();
}

void CViewBuilder::RecalculateAndRedrawVisibility(bool incremental) {
    if (!m_pWorld || !m_pTiles || !m_pVisibleCopy || !m_pKnownCopy) return;
    const int player = m_pWorld->GetViewPlayer();
    CBoolMap& visible = m_pWorld->GetVisibleAreaMap();
    CBoolMap& known = m_pWorld->GetShownAreaMap();
    if (player != 0) {
        // Cleared first, so that nothing from the previous collection stays marked.
        known.Fill(false);
        m_pWorld->CollectShownArea(known);
        ApplyVisibilityChanges(visible, known, true, !incremental);
        if (!incremental) DrawRoads();
        return;
    }
    // View player 0 sees the whole map. No DrawRoads follows here because ApplyVisibilityChanges
    // draws them itself for that player.
    visible.Fill(true);
    ApplyVisibilityChanges(visible, known, true, !incremental);
}

void CViewBuilder::DrawMinimapBitmap(IMapMinimap& minimap) {
    if (!m_pWorld) return;
    if (CMaskedBitmap* picture = minimap.GetPicture()) ::DrawMinimapBitmap(*m_pWorld, *picture);
}

// Works row by row and skips rows equal to their copies. Without full, newly visible texels are
// neither painted nor copied, so the difference remains for a later full pass; texels out of sight
// are painted in both cases.
bool CViewBuilder::ApplyVisibilityChanges(const CBoolMap& V, const CBoolMap& K, bool hiddenAsKnown, bool full) {
    if (!m_pWorld || !m_pTiles || !m_pVisibleCopy || !m_pKnownCopy) return false;
    CBoolMap& Vc = *m_pVisibleCopy;
    CBoolMap& Kc = *m_pKnownCopy;
    const CGLViewState& v = GLViewState();
    const int w = std::min({v.m_iWorldWidth, V.GetWidth(), Vc.GetWidth(), CBoolMap::kRowBufferSize});
    const int h = std::min({v.m_iWorldHeight, V.GetHeight(), Vc.GetHeight(), K.GetHeight(), Kc.GetHeight()});
    unsigned char rowV[CBoolMap::kRowBufferSize], rowVc[CBoolMap::kRowBufferSize], rowK[CBoolMap::kRowBufferSize],
        rowKc[CBoolMap::kRowBufferSize];
    bool anyChange = false;
    for (int y = 0; y < h; ++y) {
        if (V.RowEquals(y, Vc) && K.RowEquals(y, Kc)) continue;
        // Starts as an empty range and grows to cover the spans the four maps report: 10..20 and
        // 15..30 give 10..30. If none reports one, lo stays above hi and the loop does not run.
        int lo = 5000, hi = 0;
        auto unpack = [&](const CBoolMap& map, unsigned char (&row)[CBoolMap::kRowBufferSize]) {
            int first = 0, last = 0;
            if (map.RowToBuffer(y, first, last, row)) {
                lo = std::min(lo, first);
                hi = std::max(hi, last);
            }
        };
        unpack(V, rowV);
        unpack(Vc, rowVc);
        unpack(K, rowK);
        unpack(Kc, rowKc);
        bool changedV = false, changedK = false;
        lo = std::max(lo, 0);
        hi = std::min(hi, w - 1);
        for (int x = lo; x <= hi; ++x) {
            // A texel in sight before and now looks the same whatever its known bit says.
            if (rowV[x] && rowVc[x]) continue;
            const bool dv = rowV[x] != rowVc[x], dk = rowK[x] != rowKc[x];
            if (!dv && !dk) continue;
            if (!rowV[x]) {
                // In this case the known map is ignored, and hidden ground is plain terrain at
                // 0.55 brightness.
                if (!hiddenAsKnown)
                    DrawTerrainTexel(x, y, 0.55f);
                else if (!rowK[x])
                    DrawUnknownTexel(x, y);
                else
                    DrawKnownTexel(x, y);
            } else if (full) {
                DrawVisibleTexel(x, y);
            }
            changedV = changedV || dv;
            changedK = changedK || dk;
        }
        // Copied only after the row is painted, since the copies stand for what the tiles show.
        if (changedV && full) Vc.CopyRow(y, V);
        if (changedK) Kc.CopyRow(y, K);
        anyChange = anyChange || changedV || changedK;
    }
    // Runs even when nothing changed. For other players the caller has to draw the roads.
    if (m_pWorld->GetViewPlayer() == 0) DrawRoads();
    return anyChange;
}

void CViewBuilder::DrawRoads() {
    if (!m_pWorld || !m_pTiles) return;
    const int count = m_pWorld->GetNextRoadChunkId();
    for (int id = 0; id < count; ++id) {
        const CRoadChunk* chunk = m_pWorld->GetRoadChunk(id);
        if (!chunk) continue;
        const float x = chunk->m_Location.m_fX, y = chunk->m_Location.m_fY;
        // A lone chunk still shows: a segment one unit long comes to a single texel.
        if (chunk->m_Links.empty()) {
            DrawRoadSegment(x, y, x + 1, y);
            continue;
        }
        for (int other : chunk->m_Links) {
            // Draws a link from its higher id only, so a pair listing each other is drawn once:
            // chunk 5 draws the link to 3, and chunk 3 skips 5.
            if (other >= chunk->m_iId) continue;
            if (const CRoadChunk* to = m_pWorld->GetRoadChunk(other))
                DrawRoadSegment(x, y, to->m_Location.m_fX, to->m_Location.m_fY);
        }
    }
}

// Places a texel at most 2 units apart along the longer axis, starting at the first point and
// stopping short of the second. A delta of (-10, 0) from x = 100 gives n = 6 and x = 100, 101,
// 103, 105, 106, 108. The steps subtract the delta, so it has to point from the end back to the
// start.
void CViewBuilder::DrawRoadSegment(float x0, float y0, float x1, float y1) {
    float dx = 0, dy = 0;
    m_pWorld->GetDelta(x0, y0, x1, y1, dx, dy);
    const int n = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy)) * 0.5f + 1);
    for (int i = 0; i < n; ++i)
        DrawRoadTexel(static_cast<int>(x0 - i * dx / n), static_cast<int>(y0 - i * dy / n), 1.0f);
}

std::unique_ptr<IViewBuilder> CViewBuilderFactory::MakeViewBuilder(const SViewBuilderArgs& a) {
    // Loaded before the builder exists, as its terrain drawing samples these textures; later calls
    // find them loaded.
    if (!TerrainTextures().IsLoaded()) TerrainTextures().Load();
    auto builder = std::make_unique<CViewBuilder>(a.world, a.tiles, a.view.left, a.view.right, a.view.top,
                                                  a.view.bottom, a.visible, a.known);
    builder->SetObjectRanges(m_pRanges);
    return builder;
}
