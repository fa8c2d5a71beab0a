// CViewBuilder: the drawing work of one map frame or one redraw request. Its
// terrain job rasterises the world's byte maps into the map window's 256 x 256
// tiles (one texel per world unit) with relief, tint, hatching, fog of war and
// roads, only where visibility, an edit or a redraw request touched them. Its
// overlay job draws the seams, mountains, map lines, borders, labels,
// bridges and the sight shroud (each frame, unless the window kept their
// picture), then the band and the objects with their orders and radar ranges.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mapview/MapWindowSeams.h"
#include "mapview/RadarRange.h"

class CBoolMap;
class CGLSprite;
class CGLTexture;
class CTextureTileGrid;
class CWorldDesc;
class IMapDrawing;
class IWorldOrder;
class IWorldPoi;

// The table value at trunc(angle x 100) modulo the 629-step period.
float FastSin(float angle);
float FastCos(float angle);

// What the pass reads of an object's ranges (world units). The default
// takes the sight range of the object's view and the radar range of a game
// object; tests and editors may install their own.
class IViewObjectRanges {
public:
    virtual ~IViewObjectRanges() = default;
    virtual float GetSightRange(const IWorldPoi& poi) const;
    virtual float GetRadarRange(const IWorldPoi& poi) const;
};

class CViewBuilder : public IViewBuilder {
public:
    // The view rectangle is the frame's visible world rectangle; all 0 for a
    // redraw request. The tables and the drawing pass's view state are set here.
    CViewBuilder(CWorldDesc* world, CTextureTileGrid* tiles, int left, int right, int top, int bottom,
                 CBoolMap* visibleCopy, CBoolMap* knownCopy);
    ~CViewBuilder() override;
    CViewBuilder(const CViewBuilder&) = delete;
    CViewBuilder& operator=(const CViewBuilder&) = delete;

    // IViewBuilder
    void RedrawAll() override;
    void RedrawCells(int x0, int x1, int y0, int y1) override;
    void RecalculateAndRedrawVisibility(bool incremental) override;
    // The minimap's picture, redrawn from the world.
    void DrawMinimapBitmap(IMapMinimap& minimap) override;
    void SetView(int centreX, int centreY, float width, float height) override;
    void SetHoveredObject(IWorldPoi* object) override { m_pHovered = object; }
    void SetBandMarked(const std::unordered_set<const IWorldPoi*>* marked) override { m_pBandMarked = marked; }
    bool GatherUnderlay(std::vector<double>& beneathVeil, std::vector<double>& veil) override;
    void DrawBeneathVeil(bool kept) override;
    void DrawVeil(bool kept) override;
    void OweVeil(std::function<void()> beneath, std::function<void()> drawnWhole) override;
    // The next frame works the sight shroud's mask out whole, not only
    // round the circles that changed (tests hold the two to each other).
    static void ForgetShroudMask();
    void SetKeptBeneathVeil(CKeptPicture* picture) override { m_pKeptBeneathVeil = picture; }
    void SetKeptObjects(CKeptPicture* picture, const std::vector<double>* underlayKey, int width,
                        int height) override {
        m_Kept = {picture, underlayKey, width, height};
    }
    void DrawOverlays(const CRect& band) override;

    // Terrain (world units; every texel lands in tile (x / 256, y / 256))
    // Redraws the texels whose state differs from the window's copies; true
    // when anything differed.
    bool ApplyVisibilityChanges(const CBoolMap& visible, const CBoolMap& known, bool hiddenAsKnown, bool full);
    void DrawRoads();
    void DrawRoadSegment(float x0, float y0, float x1, float y1);
    void DrawTerrainTexel(int x, int y, float brightness);
    void DrawVisibleTexel(int x, int y);
    void DrawKnownTexel(int x, int y);
    void DrawUnknownTexel(int x, int y);
    void DrawRoadTexel(int x, int y, float strength);
    // No debug overlay is offered: false, nothing drawn.
    bool DrawDebugOverlayTexel(int x, int y);

    // Overlay routines (world units, the window's projection)
    void DrawSelectionFrame(int x1, int y1, int x2, int y2);
    void DrawBandBox(int x1, int y1, int x2, int y2);
    static void DrawRectOutline(int x1, int y1, int x2, int y2, float red, float green, float blue, float alpha);
    static void DrawFilledCircle(float x, float y, float radius);
    void DrawFilledCircleWrapped(float x, float y, float radius);
    // The rim of a filled circle: radius / 5 + 14 steps from angle 0 to 6.3,
    // a little past a full turn, so that a fan round the centre closes.
    template <class Point>
    static void ForEachFilledCircleRimPoint(float x, float y, float radius, Point point) {
        const int n = static_cast<int>(radius / 5 + 14);
        for (int i = 0; i <= n; ++i) {
            const float a = i * 6.3f / n;
            point(x + radius * FastCos(a), y + radius * FastSin(a));
        }
    }
    static void DrawEllipse(bool wrap, float x, float y, float ax, float ay, float bx, float by, uint32_t argb,
                            float lineWidth);
    // Dots every 8 units from the phase on; the phase left for the next segment.
    float DrawDottedPath(float fromX, float fromY, float toX, float toY, float phase, CGLSprite* dot);
    void DrawRadarRanges();
    void UpdateDrawKeys();

    // Objects and radar
    void DrawThePoi();
    // The world's live animations in their drawing order (in view only).
    void DrawAnimations();
    // Collects the mobile's orders for this frame (the first skipped on
    // request), or-ing the bits into each one's draw flags (1 selected, 2 a
    // chain another depends on), and the orders of the carriers that its
    // boardings and drop-offs depend on, each carrier once.
    void AddOrdersToDraw(IWorldPoi& mobile, int bits, bool skipFirst);
    // Or-s bit 1 into the collected orders of the mobile from the first one
    // aimed at `from` (null: the first) through the one aimed at `to` (null:
    // the last).
    void MarkOrderRange(IWorldPoi& mobile, const IWorldPoi* from, const IWorldPoi* to);
    // The order's draw flags this frame; -1 when it is not collected.
    int GetOrderDrawFlags(const IWorldOrder& order) const;
    int GetOrdersToDrawCount() const { return static_cast<int>(m_OrdersToDraw.size()); }
    void ClearOrdersToDraw();
    // Keeps only the parts of the circles that no other range covers.
    void AddRadarRange(float x, float y, float radius);
    const std::vector<std::unique_ptr<CRadarRange>>& GetRadarRanges() const { return m_RadarRanges; }
    void ClearRadarRanges() { m_RadarRanges.clear(); }
    // The area a unit reaches from (x0, y0) and returns to (x1, y1) within
    // the range; a circle when the points are the same. False when the range
    // is too short to reach and nothing was drawn.
    bool DrawRangeEllipse(uint32_t argb, float x0, float y0, float x1, float y1, float range, float alpha);

    CWorldDesc* GetWorld() const { return m_pWorld; }
    // Null: the default ranges.
    void SetObjectRanges(const IViewObjectRanges* ranges) { m_pRanges = ranges; }
    // The drawing of world records (labels, borders) over this window.
    IMapDrawing& MapDrawing();

    // Tables
    static const float* ReliefRow(int ground);
    // The frame phase (0..19), advanced by UpdateDrawKeys.
    static int GetFramePhase();

private:
    void WriteTexel(int x, int y, const uint8_t bgr[3]);
    // Signed samples: bytes above 127 read as 0.
    int SampleElevation(int x, int y) const;
    int SampleGround(int x, int y) const;
    bool IsCellFlagged(int x, int y) const;
    bool ShowsEverything() const;
    void DrawTexelFor(int x, int y);
    // Each copy of a circle that may show: the position, and its wrap copies.
    static void ForEachCircleCopy(float x, float y, float radius, const std::function<void(float, float, float)>& draw);
    // The underlay's passes draw what GatherUnderlay collected.
    void DrawSightShroud();
    void DrawMapLines();
    void DrawBorders();
    void DrawLabels();
    void DrawBridges();
    void DrawMountains();
    // The shroud's key: the projection, viewport, world size and the sight
    // circles, from which its mask follows.
    void GatherShroud(std::vector<double>& key);
    // Window pixels (GL's) of a world point, as the shroud's key projects it.
    static void ShroudToWindow(const std::vector<double>& key, double x, double y, double& wx, double& wy);
    // The pixels the veil may differ on between two lists of sight circles
    // (x, y, radius each) under this frame's shroud projection.
    bool SightCirclesDamage(const double* before, size_t beforeCount, const double* after, size_t afterCount,
                            int& x0, int& y0, int& x1, int& y1) const;
    void HoldObjects(bool hold);
    bool PassesCull(float x, float y) const;
    // Not removed and the viewing player's own, in a player's world.
    bool IsOwnedByViewer(const IWorldPoi& poi) const;
    // The collected orders' paths and markers, each mobile's chain from its position.
    void DrawOrders();

    struct SOrderToDraw {
        IWorldOrder* m_pOrder;
        IWorldPoi* m_pMobile;
    };
    static constexpr int kOrderAttack = 4;
    static constexpr int kOrderExit = 3;

    CWorldDesc* m_pWorld;
    float m_fViewCentreX = 0, m_fViewCentreY = 0, m_fViewWidth = 0, m_fViewHeight = 0;
    CTextureTileGrid* m_pTiles;
    CBoolMap* m_pVisibleCopy;
    CBoolMap* m_pKnownCopy;
    IWorldPoi* m_pHovered = nullptr;
    const std::unordered_set<const IWorldPoi*>* m_pBandMarked = nullptr;
    std::vector<std::unique_ptr<CRadarRange>> m_RadarRanges;
    std::vector<SOrderToDraw> m_OrdersToDraw;              // in collection order
    std::unordered_map<IWorldOrder*, int> m_OrderDrawFlags;  // of the collected orders
    std::unordered_set<IWorldPoi*> m_DependentMobiles;     // chains added with bits 2
    std::unique_ptr<IMapDrawing> m_pMapDrawing;
    const IViewObjectRanges* m_pRanges = nullptr;
    bool m_bHolding = false;  // the world's objects held from deletion
    CKeptPicture* m_pKeptBeneathVeil = nullptr;
    struct SKeptObjects {
        CKeptPicture* picture = nullptr;
        const std::vector<double>* underlayKey = nullptr;
        int width = 0, height = 0;
    } m_Kept;

    // What the underlay draws, collected once per frame.
    struct SUnderlay {
        struct SLinePoint {
            float x, y, r, g, b;
        };
        struct SBorderMark {
            float x, y, r, g, b, alpha;
        };
        struct SSpot {
            float x, y;
        };
        bool gathered = false, beneathVeilDone = false, veilDone = false;
        std::vector<CPoint> mountains[5];
        std::vector<SLinePoint> linePoints;
        std::vector<SBorderMark> borderMarks;
        std::vector<SSpot> bridges;
        std::vector<double> shroudKey;
        size_t circlesAt = 0;  // where the shroud key's circles start
    };
    SUnderlay m_Underlay;
};

// Makes the builders of a map window.
class CViewBuilderFactory : public IViewBuilderFactory {
public:
    std::unique_ptr<IViewBuilder> MakeViewBuilder(const SViewBuilderArgs& args) override;
    const IViewObjectRanges* m_pRanges = nullptr;  // null: the default ranges
};

// Euclidean distance, each axis the short way round on a wrapping axis of
// the drawing pass's world.
float GetWrappedDistance(float x1, float y1, float x2, float y2);
// Each of the first three bytes times the factor, truncated, limited to 0..255.
void ScaleColour(uint8_t colour[4], float factor);
void CopyColour(uint8_t destination[4], const uint8_t source[4]);
// (0, 0, 0, 255) when the factor exceeds 1, else the scaled colour, opaque.
void ScaleColourOrBlack(uint8_t out[4], const uint8_t colour[4], float factor);
int GetTerrainTypeAt(const CWorldDesc& world, float x, float y);
// Line segments of an ellipse (or arc) outline whose first axis has that length.
int EllipseSegmentCount(float axisLength);
int EllipseArcSegmentCount(float axisLength);
void DrawEllipseArc(bool wrap, float x, float y, float ax, float ay, float bx, float by, uint32_t argb, float start,
                    float end, float lineWidth);
// Arcs as DrawEllipseArc draws them without wrapped copies, all of one width
// in one draw: each arc's segments in turn, so that later ones blend over
// earlier ones as they would drawn one by one.
struct SEllipseArc {
    float x, y, ax, ay, bx, by;
    uint32_t argb;
    float start, end;
};
void DrawEllipseArcs(const std::vector<SEllipseArc>& arcs, float lineWidth);
// Where the dots of a path go (world units) and the phase left; the
// displacement is the wrap-aware one of the drawing pass's world.
float DottedPathPoints(float fromX, float fromY, float toX, float toY, float phase, std::vector<CPoint>& dots);
