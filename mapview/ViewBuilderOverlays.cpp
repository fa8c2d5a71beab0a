// The per-frame overlay pass: seams, mountains, map lines, borders, labels,
// bridges, the sight shroud, the band and the objects with their paths and
// radar rings.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mapview/GLMapDrawing.h"
#include "mapview/ShroudMask.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "mapview/gl/KeptPicture.h"
#include "objects/City.h"
#include "objects/FixedObjectDrawing.h"
#include "objects/InfoLines.h"
#include "objects/MapObject.h"
#include "objects/OrderMarkers.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/PoiPD.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitDrawing.h"
#include "objects/UnitOrder.h"
#include "mapview/images/AppImages.h"
#include "platform/Mutex.h"
#include "platform/String.h"
#include "platform/gui/Compositor.h"
#include "world/MapDrawing.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/MapNodeGrid.h"
#include "world/RoadChunk.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Runs from 0 to 19 and round again, one step per UpdateDrawKeys call. UpdateDrawKeys hands it to
// each object's UpdateDrawOrder, and GetFramePhase gives it to other callers.
int g_nFramePhase = 0;
// The shroud key the sight shroud's mask was last worked out for.
std::vector<double> g_ShroudMaskKey;
// From this zoom on the cities show their close-up.
constexpr float kCloseUpPixelsPerUnit = 1.5f;
// Counts GatherUnderlay calls. At 500 it returns to 0 and the bridge classes are thrown away, so a
// chunk's class is worked out again from the terrain now and then instead of standing for good.
int g_nBridgeCounter = 0;
// Road chunk classification by id: 0 not yet, 1 road, 2 bridge.
std::vector<uint8_t> g_BridgeClasses;

// Owner colours of the object markers (player 0: no owner).
constexpr float kOwnerColours[11][3] = {{0.55f, 0.55f, 0.55f}, {0.95f, 0.95f, 0.95f}, {0.9f, 0.1f, 0.1f},
                                        {0.15f, 0.2f, 0.75f},   {0.1f, 0.8f, 0.1f},    {0.95f, 0.9f, 0.1f},
                                        {0.9f, 0.2f, 0.9f},     {0.1f, 0.85f, 0.9f},   {1.0f, 0.6f, 0.2f},
                                        {0.6f, 0.35f, 0.15f},   {0.5f, 0.9f, 0.6f}};

// Any owner outside 0 to 10 falls back to entry 0, the grey of objects without an owner, so -1 or
// 11 can be passed without reading past the table.
const float* OwnerColour(int owner) { return kOwnerColours[owner >= 0 && owner <= 10 ? owner : 0]; }

// Sprites of the pass, loaded at their first draw.
struct SOverlaySprites {
    // Indexed by object id modulo 5, while the file names count from 1: index 0 holds
    // Terrain-Mountain1 and index 4 holds Terrain-Mountain5.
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

// Built on the first call and not deleted, so no sprite destructor runs at program exit. Later
// calls return the same set.
SOverlaySprites& Sprites() {
    static SOverlaySprites* sprites = new SOverlaySprites;
    return *sprites;
}

// A square of the half size at every wrapped copy in view, inside a
// glBegin(GL_QUADS) block.
void QuadAt(float x, float y, float half) {
    // The size handed on is the full side, twice the half size, so a square whose centre is just
    // outside the view can still be found by its edge. The callback takes whole units, so
    // fractions of the position are dropped here.
    qel::mapgl::ForEachWrappedPosition(x, y, static_cast<int>(half * 2), static_cast<int>(half * 2),
                                       [&](int px, int py) {
                                           glVertex2f(px - half, py - half);
                                           glVertex2f(px - half, py + half);
                                           glVertex2f(px + half, py + half);
                                           glVertex2f(px + half, py - half);
                                       });
}

// A marker at every wrapped copy in view.
void AddMarkerAt(std::vector<qel::mapgl::RimmedSquare>& out, float x, float y, int half, const float (&rgb)[3]) {
    // Two more than the square's own side, which leaves one unit on either side for the rim: a
    // city marker with half size 6 is 12 wide and is looked up as 14.
    const int size = 2 * half + 2;
    qel::mapgl::ForEachWrappedPosition(x, y, size, size, [&](int px, int py) {
        out.push_back({static_cast<float>(px), static_cast<float>(py), half, rgb[0], rgb[1], rgb[2]});
    });
}

}  // namespace

float IViewObjectRanges::GetSightRange(const IWorldPoi& poi) const { return poi.GetMaxViewRange(); }

// An object that is not a CPoiObject has no radar as far as the default ranges go. The 0 returned
// for it fails the "greater than 0" test in DrawThePoi, so it gets no ring.
float IViewObjectRanges::GetRadarRange(const IWorldPoi& poi) const {
    const auto* object = dynamic_cast<const CPoiObject*>(&poi);
    return object ? object->GetRadarRange() : 0.0f;
}

// The shared fallback for a builder whose m_pRanges is null; GatherShroud and DrawThePoi both
// resolve their ranges this way, so sight circles and radar rings come from the same source.
IViewObjectRanges& DefaultObjectRanges() {
    static IViewObjectRanges ranges;
    return ranges;
}

int CViewBuilder::GetFramePhase() { return g_nFramePhase; }

void CViewBuilder::UpdateDrawKeys() {
    // The phase moves on before the world is checked, so it keeps running while no world is set.
    // After 19 comes 0.
    g_nFramePhase = (g_nFramePhase + 1) % 20;
    if (!m_pWorld) return;
    // Walks a local copy of the list, because MoveToDrawBucket changes the world's own bookkeeping
    // while the loop is running. UpdateDrawOrder comes before the key comparison so that a key it
    // changes is acted on in the same frame.
    const std::vector<IMapObject*> objects = m_pWorld->GetRegisteredMapObjects();
    for (IMapObject* object : objects) {
        if (CMapObject* drawable = object->AsDrawnObject()) drawable->UpdateDrawOrder(g_nFramePhase);
        if (object->GetWantedDrawKey() != object->GetCurrentDrawKey()) m_pWorld->MoveToDrawBucket(object);
    }
}

// Tells whether a point lies within the view widened by 100 units on each side, so that pictures
// whose centre is just outside still get drawn. Each axis is tested against the view and against
// the view moved one world back and one forward. In a world 1000 wide, a view centred on 50 and
// 200 wide spans -150 to 250; an object at 950 misses that but falls in 850 to 1250, so it passes
// as a wrapped copy.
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

// Takes or releases one hold on the world's objects. m_bHolding makes repeated calls harmless:
// GatherUnderlay and DrawOverlays may both ask for the hold in one frame, the count goes up once,
// and the single release at the end of DrawOverlays balances it.
void CViewBuilder::HoldObjects(bool hold) {
    if (hold == m_bHolding || !m_pWorld) return;
    m_pWorld->HoldAllObjects(1, hold ? +1 : -1);
    m_bHolding = hold;
}

namespace {

// Hands the border marks the borders draw to the callback instead of drawing them.
class CBorderMarkRecorder : public CGLMapDrawing {
public:
    using Take = std::function<void(float, float, const CDrawColour&, float)>;
    explicit CBorderMarkRecorder(Take take) : m_Take(std::move(take)) {}
    void DrawBorderMark(float x, float y, const CDrawColour& c, float alpha) override { m_Take(x, y, c, alpha); }

private:
    Take m_Take;
};

}  // namespace

// Copies what lies beneath the veil into m_Underlay and appends to the key every value that
// picture is made from, so equal keys mean an equal picture. The sight circles go to the separate
// veil key. Each list is preceded by its length, which keeps a value from passing for one of the
// next list. Returns false, with both keys untouched, when there is no world or the view has no
// size.
bool CViewBuilder::GatherUnderlay(std::vector<double>& key, std::vector<double>& veil) {
    if (!m_pWorld || (m_fViewWidth == 0 && m_fViewHeight == 0)) return false;
    SUnderlay& u = m_Underlay;
    const CGLViewState& v = GLViewState();
    // The view leads the key, so scrolling, zooming or a change of wrapping alters it even when
    // the lists gathered below come out the same.
    for (const double value : {double(v.m_bWrapX), double(v.m_bWrapY), double(v.m_iWorldWidth),
                               double(v.m_iWorldHeight), double(v.m_iLeft), double(v.m_iTop), double(v.m_iRight),
                               double(v.m_iBottom), double(m_fViewCentreX), double(m_fViewCentreY),
                               double(m_fViewWidth), double(m_fViewHeight)})
        key.push_back(value);

    // Mountains: one list per picture.
    for (auto& list : u.mountains) list.clear();
    // Sorts the mountains in view by picture so that DrawMountains can issue one draw per picture.
    // The id picks the picture for good: id 7 goes to list 2, whose own sprite is
    // Terrain-Mountain3.
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        if (poi->GetKind() != enumPoiMountain) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        if (!PassesCull(x, y)) continue;
        u.mountains[poi->GetId() % 5].push_back(CPoint(static_cast<int>(x), static_cast<int>(y)));
    }
    // DrawMountains chooses between the bundle's sprites and its own by this same test. Having it
    // in the key makes the picture be redrawn once the bundle has loaded, though no mountain
    // moved.
    const bool bundle = g_pAppImages && g_pAppImages->AreGameImagesLoaded();
    key.push_back(bundle);
    for (const auto& list : u.mountains) {
        key.push_back(static_cast<double>(list.size()));
        for (const CPoint& p : list) {
            key.push_back(p.x);
            key.push_back(p.y);
        }
    }

    u.linePoints.clear();
    {
        // The lock is held only while the points are copied, their colour bytes scaled to 0 to 1.
        // DrawMapLines later works from the copy and needs no lock.
        qel::ScopedLock lock(m_pWorld->GetLinePointMutex());
        for (const auto& point : m_pWorld->GetMapLinePoints())
            u.linePoints.push_back({static_cast<float>(point->m_iX), static_cast<float>(point->m_iY),
                                    point->m_byRed / 255.0f, point->m_byGreen / 255.0f, point->m_byBlue / 255.0f});
    }
    key.push_back(static_cast<double>(u.linePoints.size()));
    for (const auto& p : u.linePoints)
        for (const float value : {p.x, p.y, p.r, p.g, p.b}) key.push_back(value);

    u.borderMarks.clear();
    {
        // Held until the borders have finished drawing into the recorder, since the pointer for
        // the turn belongs to the world.
        qel::ScopedLock lock(m_pWorld->GetBordersMutex());
        int turn = m_pWorld->GetCurrentTurn();
        // A replay shows the borders of the turn its clock has reached. The small addition makes
        // up for rounding: 11.9998 becomes 12.0003 and counts as turn 12, where plain truncation
        // would give 11.
        if (m_pWorld->m_bReplayMode) turn = static_cast<int>(m_pWorld->GetReplayTime() + 0.0005f);
        if (const CTurnBasedNationalBorders* borders = m_pWorld->GetNationalBordersOfTurn(turn)) {
            // The borders run their normal Draw, but each mark lands in the list. That way the
            // marks can go into the key now and be drawn later by DrawBorders, or not at all if
            // the kept picture still holds.
            CBorderMarkRecorder recorder([&](float x, float y, const CDrawColour& c, float alpha) {
                u.borderMarks.push_back({x, y, c.m_fRed, c.m_fGreen, c.m_fBlue, alpha});
            });
            borders->Draw(recorder, m_pWorld->GetViewPlayer(), 1.0f);
        }
    }
    key.push_back(static_cast<double>(u.borderMarks.size()));
    for (const auto& m : u.borderMarks)
        for (const float value : {m.x, m.y, m.r, m.g, m.b, m.alpha}) key.push_back(value);

    {
        // Labels are not copied into m_Underlay: only their values enter the key, and DrawLabels
        // takes this lock again to draw the world's labels. The text length goes before the
        // characters so that texts of different lengths cannot run into each other.
        qel::ScopedLock lock(m_pWorld->GetLabelMutex());
        const auto& labels = m_pWorld->GetMapLabels();
        key.push_back(static_cast<double>(labels.size()));
        for (const auto& label : labels) {
            const CString& text = label->m_strText;
            key.push_back(text.GetLength());
            for (int i = 0; i < text.GetLength(); ++i) key.push_back(text[i]);
            for (const double value : {double(label->m_iSize), double(label->m_Location.m_fX),
                                       double(label->m_Location.m_fY), double(label->GetRed()),
                                       double(label->GetGreen()), double(label->GetBlue()), double(label->m_fAlpha)})
                key.push_back(value);
        }
    }

    // Bridges: road chunks over water, classified once by id.
    if (++g_nBridgeCounter >= 500) {
        // Emptying the list is enough: the resize below fills it with zeros, which stand for "not
        // classified yet".
        g_nBridgeCounter = 0;
        g_BridgeClasses.clear();
    }
    u.bridges.clear();
    const int count = m_pWorld->GetNextRoadChunkId();
    // The list only grows here, so ids classified earlier keep their class and new ids start at 0.
    // It must have its full length before the loop, which holds references into it.
    if (static_cast<int>(g_BridgeClasses.size()) < count) g_BridgeClasses.resize(static_cast<size_t>(count), 0);
    const CMapNodeGrid* grid = m_pWorld->GetMapNodeGrid();
    for (int id = 0; id < count; ++id) {
        const CRoadChunk* chunk = m_pWorld->GetRoadChunk(id);
        if (!chunk) continue;
        const float x = chunk->m_Location.m_fX, y = chunk->m_Location.m_fY;
        uint8_t& cls = g_BridgeClasses[static_cast<size_t>(id)];
        if (cls == 0) {
            // The node grid has one node per four world units, so x = 10 falls in column 2. A
            // chunk with no grid or no node beneath it counts as road, and keeps that class until
            // the list is next emptied.
            const CTerrainNode* node =
                grid ? grid->GetNode(static_cast<int>(x * 0.25f), static_cast<int>(y * 0.25f)) : nullptr;
            cls = node && node->m_iNodeClass == enumNodeWater ? 2 : 1;
        }
        if (cls == 2 && PassesCull(x, y)) u.bridges.push_back({x, y});
    }
    key.push_back(static_cast<double>(u.bridges.size()));
    for (const auto& b : u.bridges) {
        key.push_back(b.x);
        key.push_back(b.y);
    }

    // This hold outlasts the function: the objects stay held through the veil and are released at
    // the end of DrawOverlays.
    HoldObjects(true);
    GatherShroud(veil);
    u.gathered = true;
    return true;
}

// First of the three stages of the pass, followed by DrawVeil and DrawOverlays; each later stage
// runs the one before it if the caller has not. With kept set, the picture is already on the
// target, so the lists are gathered if needed and the stage is marked done, but nothing is drawn.
void CViewBuilder::DrawBeneathVeil(bool kept) {
    if (!m_Underlay.gathered) {
        // Reached when the caller did not gather first. The keys are of no use then and are
        // dropped; what counts is the filled m_Underlay. Without a world or a view the stage stays
        // undone.
        std::vector<double> beneathVeil, veil;
        if (!CViewBuilder::GatherUnderlay(beneathVeil, veil)) return;
    }
    m_Underlay.beneathVeilDone = true;
    if (kept) return;
    const CGLViewState& v = GLViewState();
    const int w = v.m_iWorldWidth, h = v.m_iWorldHeight;
    // Pictures go to the driver in batches; every other draw of the pass
    // flushes what was gathered before it.
    qel::mapgl::CQuadBatch batch;
    // The seam lines below are plain colour. Each is a rectangle with no width, thus a line,
    // running 2000 units past the world at both ends.
    glDisable(GL_TEXTURE_2D);
    if (v.m_bWrapX) {
        // Each seam is a faint dark line with a faint light one a unit beside it, so it shows on
        // both bright and dark ground. It is drawn at 0 and at the world's width, the two places
        // where the map joins itself.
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
    // The order is the stacking: later calls cover earlier ones, so mountains lie lowest and
    // bridges on top.
    DrawMountains();
    DrawMapLines();
    DrawBorders();
    DrawLabels();
    DrawBridges();
}

// Second stage. With kept set, it marks the veil as done without drawing it, since the picture on
// the target already has it. If nothing could be gathered, it leaves without marking anything.
void CViewBuilder::DrawVeil(bool kept) {
    if (!m_Underlay.beneathVeilDone) DrawBeneathVeil(false);
    if (!m_Underlay.gathered) return;
    m_Underlay.veilDone = true;
    if (kept) return;
    DrawSightShroud();
    // The picture so far goes to the renderer's threads now, which draw it
    // while this thread gathers the objects.
    glFlush();
}

// Puts off drawing the underlay and veil until the copy is paid for, and may spare it altogether:
// DrawThePoi drops the owed copy when its kept picture still holds. The stage beneath is only
// gathered, because the beneath callback supplies its picture. With nothing gathered there is no
// veil to owe, and beneath runs at once.
void CViewBuilder::OweVeil(std::function<void()> beneath, std::function<void()> drawnWhole) {
    if (!m_Underlay.beneathVeilDone) DrawBeneathVeil(true);
    if (!m_Underlay.gathered) {
        beneath();
        return;
    }
    // Marked done although nothing is drawn yet, so that DrawOverlays does not draw the veil a
    // second time.
    m_Underlay.veilDone = true;
    // The closure keeps this builder's pointer and DrawSightShroud reads m_Underlay when it runs,
    // so the builder must live, and its gathered shroud key stay as it is, until the copy is paid
    // or dropped.
    qel::mapgl::OweCopy([this, beneath = std::move(beneath), drawnWhole = std::move(drawnWhole)] {
        beneath();
        DrawSightShroud();
        // A payment within a box has drawn just that part, so drawnWhole is told only when the
        // full picture is there.
        if (!qel::mapgl::IsPayingWithinABox()) drawnWhole();
    });
}

// With an empty last key, the next DrawSightShroud finds no matching view and works the whole mask
// out afresh instead of mending rows of the old one.
void CViewBuilder::ForgetShroudMask() { g_ShroudMaskKey.clear(); }

// Takes a world point through the gathered matrices to window pixels, as GL would. Key layout: 0
// to 15 projection, 16 to 31 model-view, both column by column as GL returns them, 32 to 35 the
// viewport, 36 and 37 the world's size. The key must hold at least the first 36 values.
void CViewBuilder::ShroudToWindow(const std::vector<double>& key, double x, double y, double& wx, double& wy) {
    const double* projection = key.data();
    const double* modelView = key.data() + 16;
    const double width = key[34], height = key[35];
    const double z = 0.5;
    const double ex = modelView[0] * x + modelView[4] * y + modelView[8] * z + modelView[12];
    const double ey = modelView[1] * x + modelView[5] * y + modelView[9] * z + modelView[13];
    const double ez = modelView[2] * x + modelView[6] * y + modelView[10] * z + modelView[14];
    const double ew = modelView[3] * x + modelView[7] * y + modelView[11] * z + modelView[15];
    const double cx = projection[0] * ex + projection[4] * ey + projection[8] * ez + projection[12] * ew;
    const double cy = projection[1] * ex + projection[5] * ey + projection[9] * ez + projection[13] * ew;
    const double cw = projection[3] * ex + projection[7] * ey + projection[11] * ez + projection[15] * ew;
    // Maps -1 to 1 onto the viewport: with a width of 800, -1 gives 0, 0.5 gives 600 and 1 gives
    // 800. The viewport's own corner is left out, so pixels count from that corner, which matches
    // the projection DrawSightShroud sets up.
    wx = (cx / cw + 1) * 0.5 * width;
    wy = (cy / cw + 1) * 0.5 * height;
}

// Finds the pixel box in which two sets of sight circles can differ. True with a box of zeros
// means no difference; false means no usable box, and the caller must redo everything. Used both
// for mending the mask and for redrawing part of the kept picture.
bool CViewBuilder::SightCirclesDamage(const double* before, size_t beforeCount, const double* after,
                                      size_t afterCount, int& x0, int& y0, int& x1, int& y1) const {
    const std::vector<double>& key = m_Underlay.shroudKey;
    if (key.size() < m_Underlay.circlesAt || m_Underlay.circlesAt < 38 || beforeCount % 3 != 0 ||
        afterCount % 3 != 0)
        return false;
    using SCircle = std::array<double, 3>;
    // Sorted because set_symmetric_difference needs it, and so that the same circles listed in
    // another order count as unchanged.
    auto circles = [](const double* values, size_t count) {
        std::vector<SCircle> list(count / 3);
        for (size_t i = 0; i < list.size(); ++i) list[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
        std::sort(list.begin(), list.end());
        return list;
    };
    const std::vector<SCircle> old = circles(before, beforeCount), now = circles(after, afterCount);
    std::vector<SCircle> changed;
    // A circle that moved appears twice in the result, once at its old place and once at its new
    // one, so the box covers both what must be veiled again and what must be cleared.
    std::set_symmetric_difference(old.begin(), old.end(), now.begin(), now.end(), std::back_inserter(changed));
    double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
    for (const SCircle& c : changed)
        for (const double dx : {-c[2], c[2]})
            for (const double dy : {-c[2], c[2]}) {
                double wx = 0, wy = 0;
                ShroudToWindow(key, c[0] + dx, c[1] + dy, wx, wy);
                lowX = std::min(lowX, wx), lowY = std::min(lowY, wy);
                highX = std::max(highX, wx), highY = std::max(highY, wy);
            }
    // Must come before the casts below: with no circle the bounds are still at their starting
    // 1e300, far beyond an int.
    if (changed.empty()) {
        x0 = y0 = x1 = y1 = 0;
        return true;
    }
    // A box this large is of no use for mending part of a picture, so it is turned down and the
    // caller redoes the whole.
    if (!(highX - lowX < 1e6 && highY - lowY < 1e6)) return false;
    // A pixel whose centre the rim's polygon covers lies within a pixel of its box.
    x0 = static_cast<int>(std::floor(lowX)) - 1, y0 = static_cast<int>(std::floor(lowY)) - 1;
    // The upper bounds are exclusive. Edges at 40.3 and 80.2 give 39 and 82, so the rows touched
    // are 39 to 81.
    x1 = static_cast<int>(std::ceil(highX)) + 1, y1 = static_cast<int>(std::ceil(highY)) + 1;
    return true;
}

// Last stage of the pass: draws the veil if that is still due, then the selection band and the
// objects above it. The band may be given from any corner; it is put in order first. A band of
// four zeros means there is none.
void CViewBuilder::DrawOverlays(const CRect& bandIn) {
    if (!m_pWorld || (m_fViewWidth == 0 && m_fViewHeight == 0)) return;
    CRect band = bandIn;
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    if (!m_Underlay.veilDone) DrawVeil(false);
    qel::mapgl::CQuadBatch batch;
    glDisable(GL_TEXTURE_2D);
    // Before the drawing, so that the animations are sorted by this frame's keys.
    UpdateDrawKeys();
    HoldObjects(true);
    if (band.left != 0 || band.top != 0 || band.right != 0 || band.bottom != 0) {
        DrawBandBox(band.left, band.top, band.right, band.bottom);
        // The band lies beneath the objects and in no key.
        m_Kept.picture = nullptr;
    }
    DrawThePoi();
    HoldObjects(false);
}

void CViewBuilder::DrawMountains() {
    const bool bundle = g_pAppImages && g_pAppImages->AreGameImagesLoaded();
    // One draw per picture, however many mountains there are.
    for (int i = 0; i < 5; ++i)
        (bundle ? g_pAppImages->MountainSprite(i) : Sprites().mountains[i]).DrawWrappedMany(m_Underlay.mountains[i]);
}

// Quads gathered so far are flushed first; otherwise the mountains would reach the target after
// these squares and cover them. Each point is a square two units wide.
void CViewBuilder::DrawMapLines() {
    const auto& points = m_Underlay.linePoints;
    if (points.empty()) return;
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (const auto& point : points) {
        glColor4f(point.r, point.g, point.b, 1);
        QuadAt(point.x, point.y, 1);
    }
    glEnd();
    // The current colour tints textured draws, so it goes back to white before the next picture.
    glColor4f(1, 1, 1, 1);
}

void CViewBuilder::DrawBorders() {
    IMapDrawing& drawing = MapDrawing();
    for (const auto& m : m_Underlay.borderMarks) drawing.DrawBorderMark(m.x, m.y, CDrawColour{m.r, m.g, m.b}, m.alpha);
}

// Reads the world's labels themselves, under their lock, since gathering put only their values in
// the key.
void CViewBuilder::DrawLabels() {
    qel::ScopedLock lock(m_pWorld->GetLabelMutex());
    for (const auto& label : m_pWorld->GetMapLabels()) label->Draw(MapDrawing(), false);
}

// A dark square four units wide, the size of one terrain node, for each chunk over water. Flushing
// first and setting the colour back to white matter here as in DrawMapLines.
void CViewBuilder::DrawBridges() {
    if (m_Underlay.bridges.empty()) return;
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.1f, 0.1f, 0.1f, 1);
    glBegin(GL_QUADS);
    for (const auto& b : m_Underlay.bridges) QuadAt(b.x, b.y, 2);
    glEnd();
    glColor4f(1, 1, 1, 1);
}

// Fills m_Underlay.shroudKey, from which the whole shroud can be worked out, and appends a copy to
// the caller's key. The matrices and viewport are read from GL, so the pass's own projection must
// already be set when this is called.
void CViewBuilder::GatherShroud(std::vector<double>& out) {
    // Window pixels of the world: the projection and viewport the pass draws with.
    GLdouble projection[16], modelView[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const CGLViewState& v = GLViewState();
    std::vector<double>& key = m_Underlay.shroudKey;
    key.assign(projection, projection + 16);
    key.insert(key.end(), modelView, modelView + 16);
    key.insert(key.end(), viewport, viewport + 4);
    key.push_back(v.m_iWorldWidth);
    key.push_back(v.m_iWorldHeight);
    // Comes to 38: two matrices of 16, four viewport values and two world sizes. From here on the
    // key holds nothing but circles, three values each: centre x, centre y and radius.
    m_Underlay.circlesAt = key.size();
    const IViewObjectRanges& ranges = m_pRanges ? *m_pRanges : DefaultObjectRanges();
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        switch (poi->GetKind()) {
            case enumPoiCity: case enumPoiAirfield: case enumPoiFortification: case enumPoiResourceSource:
            case enumPoiUnit: case enumPoiUnitGroup: break;
            default: continue;
        }
        // Only the viewer's own objects that still exist lift the shroud.
        if (!IsOwnedByViewer(*poi) || poi->IsRemoved()) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        const float r = ranges.GetSightRange(*poi);
        if (r <= 0) continue;
        // A circle can appear at more than one place in a wrapping world; each copy becomes a
        // triple of its own, so later steps need to know nothing of wrapping.
        ForEachCircleCopy(x, y, r, [&](float cx, float cy, float radius) {
            key.push_back(cx);
            key.push_back(cy);
            key.push_back(radius);
        });
    }
    // Appended whole, so the circles are the last values added here. DrawThePoi relies on their
    // standing at the end of the underlay key when it looks for them there.
    out.insert(out.end(), key.begin(), key.end());
}

// Works in three steps: bring the CPU mask up to date with the gathered key, cover the fully
// veiled blocks, then draw the blocks a circle's rim crosses through a texture of the mask. Mask,
// key and texture are shared by all builders; what tells one view from another is the key.
void CViewBuilder::DrawSightShroud() {
    qel::mapgl::FlushQuads();
    // The matrices and viewport as gathered: projection, model-view, viewport.
    const std::vector<double>& key = m_Underlay.shroudKey;
    // Fewer values than this means GatherShroud has not filled the key.
    if (key.size() < 38) return;
    const int width = static_cast<int>(key[34]), height = static_cast<int>(key[35]);
    if (width <= 0 || height <= 0) return;
    auto toWindow = [&](double x, double y) {
        CShroudMask::SPoint p{0, 0};
        ShroudToWindow(key, x, y, p.x, p.y);
        return p;
    };

    // The veil: (-W, -H) to (2W, 2H), less every sight circle of the viewer's own objects.
    const double w = key[36], h = key[37];
    const size_t circlesAt = m_Underlay.circlesAt;
    // The mask follows from the key alone. While it stays as it was, last
    // frame's mask (and its texture) still hold: a player's own objects
    // mostly stand.
    std::vector<double>& lastKey = g_ShroudMaskKey;
    // Raised with each change of the mask and compared with the version the texture last took, so
    // an unchanged mask is not uploaded again.
    static unsigned maskVersion = 0;
    static CShroudMask mask;
    // Pixel rows the mask texture has yet to take (first > last: none).
    static int stale[2] = {0, -1};
    if (key != lastKey) {
        // Only circles moved, came or went (the same view): the block rows
        // round them are worked out again, the rest of the mask stands.
        int blockRows[2] = {0, -1};
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The same view means the first 38 values agree and the mask still has the window's size.
        // An emptied last key fails the length test and leads to the full rework.
        const bool sameView = lastKey.size() >= circlesAt && mask.GetWidth() == width && mask.GetHeight() == height &&
                              std::equal(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(circlesAt), lastKey.begin());
        if (sameView && SightCirclesDamage(lastKey.data() + circlesAt, lastKey.size() - circlesAt, key.data() + circlesAt,
                                           key.size() - circlesAt, x0, y0, x1, y1)) {
            // An empty box means the circles just changed places in the list: the row range stays
            // empty and nothing is reworked.
            if (y1 > y0) {
                // Turns pixel rows into block rows, cut to the window. Were a block 16 pixels
                // high, rows 39 to 81 would give block rows 2 to 5. A box wholly past the window's
                // last row gives a first row beyond the last, and nothing is redone.
                blockRows[0] = std::max(y0, 0) / CShroudMask::kBlock;
                blockRows[1] = (std::min(y1, height) - 1) / CShroudMask::kBlock;
            }
        } else {
            // The corners are sorted after projecting, because a projection that turns y over
            // swaps which of them is lower. A reset mask has no circles in it yet, so every block
            // row is then redone.
            const CShroudMask::SPoint a = toWindow(-w, -h), b = toWindow(2 * w, 2 * h);
            mask.Reset(width, height, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            blockRows[1] = mask.GetBlockRows() - 1;
        }
        if (blockRows[0] <= blockRows[1]) {
            // Every circle's polygon first; the rows are then cleared and sorted in bands across threads.
            static std::vector<CShroudMask::SPoint> rims;
            static std::vector<int> counts;
            // All circles are collected, not just the changed ones: the redone rows are cleared
            // first, so a circle that stood still but reaches into them has to be cut out again.
            rims.clear();
            counts.clear();
            for (size_t i = circlesAt; i + 2 < key.size(); i += 3) {
                const size_t before = rims.size();
                ForEachFilledCircleRimPoint(static_cast<float>(key[i]), static_cast<float>(key[i + 1]),
                                            static_cast<float>(key[i + 2]),
                                            [&](float px, float py) { rims.push_back(toWindow(px, py)); });
                // The rims lie end to end in one list; the counts say where each circle's polygon
                // ends.
                counts.push_back(static_cast<int>(rims.size() - before));
            }
            mask.RedoBlockRows(blockRows[0], blockRows[1], rims, counts);
            const int first = blockRows[0] * CShroudMask::kBlock;
            const int last = std::min((blockRows[1] + 1) * CShroudMask::kBlock, height) - 1;
            // Adds the redone rows to those still waiting. The texture is written only in frames
            // with mixed blocks, so rows can wait through several changes: 32 to 63 waiting and 16
            // to 47 new leaves 16 to 63.
            stale[0] = stale[0] <= stale[1] ? std::min(stale[0], first) : first;
            stale[1] = std::max(stale[1], last);
            ++maskVersion;
        }
        // Saved last, once the mask matches it.
        lastKey = key;
    }

    // Veiled blocks as plain quads, mixed ones through the mask; clear ones
    // are left alone. GL's window pixels.
    glMatrixMode(GL_PROJECTION);
    // Both matrices are saved here and restored at the end, since the objects drawn next need the
    // map's own projection.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(0, 0, 0, 0.35f);
    // Joins neighbouring blocks of one kind in a row into a single quad, which keeps the vertex
    // count low: columns 3 to 5 become one quad from 3n to 6n. The last row and column are cut to
    // the window. Texture coordinates are pixel over window size, so one texel meets one pixel.
    auto quads = [&](CShroudMask::Block kind, bool textured) {
        glBegin(GL_QUADS);
        constexpr int n = CShroudMask::kBlock;
        for (int row = 0; row < mask.GetBlockRows(); ++row) {
            const float y0 = static_cast<float>(row * n), y1 = static_cast<float>(std::min((row + 1) * n, height));
            for (int column = 0; column < mask.GetBlockColumns();) {
                if (mask.GetBlock(column, row) != kind) {
                    ++column;
                    continue;
                }
                const int first = column;
                while (column < mask.GetBlockColumns() && mask.GetBlock(column, row) == kind) ++column;
                const float x0 = static_cast<float>(first * n), x1 = static_cast<float>(std::min(column * n, width));
                const float s0 = x0 / width, s1 = x1 / width, t0 = y0 / height, t1 = y1 / height;
                if (textured) glTexCoord2f(s0, t0);
                glVertex2f(x0, y0);
                if (textured) glTexCoord2f(s1, t0);
                glVertex2f(x1, y0);
                if (textured) glTexCoord2f(s1, t1);
                glVertex2f(x1, y1);
                if (textured) glTexCoord2f(s0, t1);
                glVertex2f(x0, y1);
            }
        }
        glEnd();
    };
    glDisable(GL_TEXTURE_2D);
    // The veil's colour is black: added as it is, it is already weighted by
    // its alpha, and the renderer skips that product for every pixel.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (m_pKeptBeneathVeil) {
        // Over the kept picture beneath the veil the veiled blocks are
        // copied from a veiled copy of it, each block veiled there once:
        // memory copies in place of a blend of every pixel, frame after
        // frame while the viewer's objects move.
        static std::vector<CKeptPicture::SArea> runs;
        runs.clear();
        constexpr int n = CShroudMask::kBlock;
        for (int row = 0; row < mask.GetBlockRows(); ++row)
            for (int column = 0; column < mask.GetBlockColumns();) {
                if (mask.GetBlock(column, row) != CShroudMask::Block::Veiled) {
                    ++column;
                    continue;
                }
                const int first = column;
                while (column < mask.GetBlockColumns() && mask.GetBlock(column, row) == CShroudMask::Block::Veiled)
                    ++column;
                // The same joining as in the quads helper, but as pixel areas with exclusive upper
                // bounds, to be copied rather than drawn.
                runs.push_back({first * n, row * n, std::min(column * n, width), std::min((row + 1) * n, height)});
            }
        // The callback veils the blocks it is handed, using the black, the alpha and the blending
        // set above, so those must be in place before this call.
        const unsigned veiled = m_pKeptBeneathVeil->CoveredTexture(runs, [](const auto& blocks) {
            glBegin(GL_QUADS);
            for (const CKeptPicture::SArea& b : blocks) {
                glVertex2f(static_cast<float>(b.x0), static_cast<float>(b.y0));
                glVertex2f(static_cast<float>(b.x1), static_cast<float>(b.y0));
                glVertex2f(static_cast<float>(b.x1), static_cast<float>(b.y1));
                glVertex2f(static_cast<float>(b.x0), static_cast<float>(b.y1));
            }
            glEnd();
        });
        qel::mapgl::CTextureCopier copier(width, height);
        // Without a veiled texture or a working copier, the blocks are blended over the picture
        // directly; the result is the same, at the cost of a blend per pixel.
        if (veiled && copier.Ok())
            for (const CKeptPicture::SArea& r : runs)
                copier.Copy(veiled, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0);
        else
            quads(CShroudMask::Block::Veiled, false);
    } else {
        quads(CShroudMask::Block::Veiled, false);
    }
    // Stops at the first mixed block. With none, the texture is left as it is and its pending rows
    // wait for a later frame.
    bool mixed = false;
    for (int row = 0; row < mask.GetBlockRows() && !mixed; ++row)
        for (int column = 0; column < mask.GetBlockColumns() && !mixed; ++column)
            mixed = mask.GetBlock(column, row) == CShroudMask::Block::Mixed;
    if (mixed) {
        // The mask's alpha (1 veiled, 0 clear) times the veil's 0.35. The
        // texture is kept for the context's life and written over: a fresh
        // one each frame cost the driver a new megabyte and its page faults.
        static GLuint texture = 0;
        static unsigned generation = 0, textureVersion = 0;
        static int textureWidth = 0, textureHeight = 0;
        // A texture name means nothing in a new context, so it is forgotten rather than deleted,
        // and the code below makes a new texture and fills it whole.
        if (generation != qel::gui::Gl().contextGeneration) {
            // The old context took the name with it.
            generation = qel::gui::Gl().contextGeneration;
            texture = 0;
        }
        const bool fresh = texture == 0;
        if (fresh) glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Mask rows follow each other without padding. At GL's default alignment of 4, a window
        // 801 pixels wide would be read with each row shifted further. The default is restored
        // after the upload.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (fresh || textureWidth != width || textureHeight != height) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, mask.Pixels());
            textureWidth = width;
            textureHeight = height;
        } else if (textureVersion != maskVersion && stale[0] <= stale[1]) {
            // Only the waiting rows are sent. For rows 16 to 63 of an 800 pixel wide window that
            // is 48 rows, starting at byte 12800 of the mask.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, stale[0], width, stale[1] - stale[0] + 1, GL_ALPHA, GL_UNSIGNED_BYTE,
                            mask.Pixels() + static_cast<size_t>(stale[0]) * static_cast<size_t>(width));
        }
        textureVersion = maskVersion;
        // The texture now equals the mask, so no rows are waiting; this also holds after a full
        // upload.
        stale[0] = 0, stale[1] = -1;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glEnable(GL_TEXTURE_2D);
        quads(CShroudMask::Block::Mixed, true);
        glDisable(GL_TEXTURE_2D);
    }
    // Back to ordinary alpha blending, which the draws that follow expect.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_COLOR_MATERIAL);
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// ---------------------------------------------------------------- objects

namespace {

bool IsMobile(const IWorldPoi& poi) { return poi.GetKind() == enumPoiUnit || poi.GetKind() == enumPoiUnitGroup; }

// The mobile that carries the units of a meeting point, or null.
IWorldPoi* PointOwner(IWorldPoi& point) {
    // Null both for a point of another class and for one that has no transport; callers test for
    // it.
    auto* pd = dynamic_cast<CPoiPD*>(&point);
    return pd ? pd->GetTransport() : nullptr;
}

// A mobile's orders in list order: the game's mobiles keep them themselves.
std::vector<IWorldOrder*> OrdersOf(const IWorldPoi& mobile) {
    std::vector<IWorldOrder*> orders;
    // Empty slots are left out, so the callers may use each pointer without a test.
    if (const auto* game = dynamic_cast<const CPoiMobile*>(&mobile)) {
        const int count = game->GetOrderCount();
        for (int i = 0; i < count; ++i)
            if (CUnitOrder* order = game->GetOrderAt(i)) orders.push_back(order);
    } else {
        mobile.CollectOrders(orders);
    }
    return orders;
}

// Null until the bundle has loaded; callers then fall back to the pass's own sprites or leave the
// picture out.
CGLSprite* BundleSprite(EBundleSprite which) {
    return g_pAppImages && g_pAppImages->AreGameImagesLoaded() ? &g_pAppImages->Sprite(which) : nullptr;
}

// Whether the bundle's pictures are there for the game's objects to draw with.
bool GameImagesLoaded() { return g_pAppImages && g_pAppImages->AreGameImagesLoaded(); }

// Window pixels per world unit of the frame (its zoom).
float PixelsPerUnit(float viewWidth) {
    // A viewport 800 pixels wide showing 400 units gives 2, which is past the close-up limit of
    // 1.5. A view without width gives 1 instead of a division by zero.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return viewWidth > 0 ? static_cast<float>(viewport[2]) / viewWidth : 1.0f;
}

}  // namespace

// An object may claim the viewer's ownership itself. Failing that, a CPoiObject belongs to the
// viewer if its owner is the world's viewing player; this second way is closed in a server world,
// for removed objects and when there is no viewing player.
bool CViewBuilder::IsOwnedByViewer(const IWorldPoi& poi) const {
    if (poi.IsOwnedByViewer()) return true;
    // The game's objects leave it to the world: its viewing player's own.
    const int viewer = m_pWorld->GetViewPlayer();
    return viewer > 0 && !m_pWorld->IsServerWorld() && !poi.IsRemoved() && poi.GetOwner() == viewer &&
           dynamic_cast<const CPoiObject*>(&poi);
}

// Collects a mobile's orders for drawing and follows its boardings to the mobiles that carry it.
// Bits add up in m_OrderDrawFlags: 1 for a chain drawn in full, 2 for a carrier's orders collected
// because someone rides with it. An order reached twice is listed once, with both bits.
void CViewBuilder::AddOrdersToDraw(IWorldPoi& mobile, int bits, bool skipFirst) {
    const std::vector<IWorldOrder*> orders = OrdersOf(mobile);
    IWorldPoi* remembered = nullptr;
    // Orders a chain depends on are added once per frame: joins and
    // boardings may point back round to where they started.
    auto addOwner = [&](IWorldPoi* owner) {
        // The insert succeeds once per owner and frame, which is what ends the recursion when two
        // mobiles wait for each other.
        if (owner && m_DependentMobiles.insert(owner).second) AddOrdersToDraw(*owner, 2, false);
    };
    for (size_t i = skipFirst ? 1 : 0; i < orders.size(); ++i) {
        IWorldOrder* order = orders[i];
        // The entry is made even when bits is 0, so a collected order without bits differs from
        // one not collected, for which GetOrderDrawFlags returns -1.
        auto [entry, added] = m_OrderDrawFlags.try_emplace(order, 0);
        if (added) m_OrdersToDraw.push_back({order, &mobile});
        entry->second |= bits;
        IWorldPoi* target = order->GetTargetId() ? m_pWorld->GetPoi(order->GetTargetId()) : nullptr;
        if (!target) continue;
        if (order->GetType() == enumType_Enter && target->GetKind() == enumPoiDestination) {
            addOwner(PointOwner(*target));
            remembered = target;
        } else if (order->GetType() == kOrderExit) {
            if (target->GetKind() == enumPoiDestination) {
                IWorldPoi* owner = PointOwner(*target);
                addOwner(owner);
                // The carrier's stretch between boarding and leaving belongs to this mobile's own
                // route. If a unit enters at D1 and exits at D2, and the carrier's orders lead to
                // A, D1, D2 and B, all four get bit 2, and D1 and D2 also bit 1, so just that
                // stretch is drawn in the main style.
                if (owner && remembered) MarkOrderRange(*owner, remembered, target);
            } else if (IsMobile(*target)) {
                // Leaving at a mobile rather than a point: its orders are marked from the boarding
                // point to their end, or all of them if no boarding came before.
                MarkOrderRange(*target, remembered, nullptr);
            }
            remembered = nullptr;
        }
    }
    // What follows handles a boarding with no exit after it: the mobile stays aboard, so the
    // carrier's orders are marked from the meeting point to the end.
    if (!remembered) return;
    IWorldPoi* owner = remembered->GetKind() == enumPoiDestination ? PointOwner(*remembered) : remembered;
    addOwner(owner);
    if (owner) MarkOrderRange(*owner, remembered, nullptr);
}

// Sets bit 1 on the orders from the one aimed at from up to and including the one aimed at to. A
// null from starts at the first order, a null to runs to the last. If from is no target of this
// mobile, nothing is marked. Orders that were not collected are passed over, not added.
void CViewBuilder::MarkOrderRange(IWorldPoi& mobile, const IWorldPoi* from, const IWorldPoi* to) {
    const std::vector<IWorldOrder*> orders = OrdersOf(mobile);
    bool marking = from == nullptr;
    for (IWorldOrder* order : orders) {
        const int target = order->GetTargetId();
        if (!marking && from && target == from->GetId()) marking = true;
        if (!marking) continue;
        auto found = m_OrderDrawFlags.find(order);
        if (found != m_OrderDrawFlags.end()) found->second |= 1;
        if (to && target == to->GetId()) break;
    }
}

int CViewBuilder::GetOrderDrawFlags(const IWorldOrder& order) const {
    auto found = m_OrderDrawFlags.find(const_cast<IWorldOrder*>(&order));
    return found == m_OrderDrawFlags.end() ? -1 : found->second;
}

// The lists hold plain pointers to orders and mobiles. DrawThePoi empties them before it collects
// and again before finished objects are deleted, so none is carried into the next frame.
void CViewBuilder::ClearOrdersToDraw() {
    m_OrdersToDraw.clear();
    m_OrderDrawFlags.clear();
    m_DependentMobiles.clear();
}

void CViewBuilder::DrawOrders() {
    IMapDrawing& drawing = MapDrawing();
    const double seconds = drawing.GetClockSeconds();
    // Steps from 0 to 7, one step per 100 milliseconds, so the dots repeat every 0.8 seconds: at
    // 12345 ms the remainder is 345 and the phase 3.
    const float phase = static_cast<float>(static_cast<int64_t>(seconds * 1000) % 800 / 100);
    CGLSprite* node = BundleSprite(EBundleSprite::MovementNode);
    CGLSprite* checkpoint = BundleSprite(EBundleSprite::Checkpoint);
    if (!node) node = &Sprites().movementNode;
    if (!checkpoint) checkpoint = &Sprites().checkpoint;
    // Each mobile's chain runs from its position through its orders in turn.
    std::unordered_set<IWorldPoi*> walked;
    for (const SOrderToDraw& entry : m_OrdersToDraw) {
        // The list has an entry per order, but the whole chain is walked at a mobile's first
        // entry; its other entries are skipped.
        if (!walked.insert(entry.m_pMobile).second) continue;
        float x = 0, y = 0;
        entry.m_pMobile->GetPosition(x, y);
        for (IWorldOrder* order : OrdersOf(*entry.m_pMobile)) {
            const int flags = GetOrderDrawFlags(*order);
            float tx = 0, ty = 0;
            order->GetTargetPoint(tx, ty);
            // An order that was not collected is not drawn, yet the chain moves on to its target,
            // so that the next path starts from there and not from the mobile.
            if (flags < 0) {
                x = tx;
                y = ty;
                continue;
            }
            // Bit 1 wins: flags of 3, a carrier's order on a passenger's route, give style 1.
            const int style = flags & 1 ? 1 : flags & 2 ? 2 : 0;
            if (auto* unitOrder = dynamic_cast<CUnitOrder*>(order)) {
                DrawPath(*unitOrder, drawing, style, x, y);
                DrawMarker(*unitOrder, drawing);
                if (order->GetType() == kOrderAttack) DrawRangeMarker(*unitOrder, drawing);
            } else if (tx != 0 || ty != 0) {
                // A target of exactly (0, 0) counts as none: nothing is drawn and the chain's
                // start stays where it was.
                DrawDottedPath(x, y, tx, ty, phase, node);
                checkpoint->DrawWrapped(static_cast<int>(tx), static_cast<int>(ty));
                x = tx;
                y = ty;
            }
        }
    }
}

// Draws the running animations near the view in key order. The sort is stable, so animations with
// equal keys keep their order from frame to frame instead of swapping places.
void CViewBuilder::DrawAnimations() {
    std::vector<CMapObject*> live;
    for (const auto& animation : m_pWorld->GetAnimations()) {
        CMapObject* object = animation->AsDrawnObject();
        if (!object || animation->IsFinished()) continue;
        const SMapPoint p = object->GetMapPosition();
        if (PassesCull(p.x, p.y)) live.push_back(object);
    }
    // Lower rows and layers first: a later key draws over an earlier one.
    std::stable_sort(live.begin(), live.end(),
                     [](const CMapObject* a, const CMapObject* b) { return a->GetSortedKey() < b->GetSortedKey(); });
    for (CMapObject* object : live) object->Draw();
    glColor4f(1, 1, 1, 1);
}

// A first pass over the world's objects sorts them into what is drawn, whose orders are shown and
// whose radar is ringed. Zones, pictures and markers then go through the kept picture if there is
// one. Whatever follows is drawn anew each frame on top: animations, selection rings, orders,
// names, ranges and radar.
void CViewBuilder::DrawThePoi() {
    // The objects' own draw calls reach the window through the current drawing.
    IMapDrawing& drawing = MapDrawing();
    CMapDrawingScope scope(drawing);
    const IViewObjectRanges& ranges = m_pRanges ? *m_pRanges : DefaultObjectRanges();
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    const bool everything = settings && settings->m_iVisibilityMode == 2;
    const bool server = m_pWorld->IsServerWorld();
    const int viewer = m_pWorld->GetViewPlayer();
    ClearOrdersToDraw();
    std::vector<IWorldPoi*> drawn, radar;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        const int kind = poi->GetKind();
        // Mountains were drawn beneath the veil, and meeting points have no picture of their own
        // here.
        if (kind == enumPoiMountain || kind == enumPoiDestination) continue;
        const bool listed = poi->IsSelected() || poi->IsShownOnMap() || everything;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        const bool inView = PassesCull(x, y);
        if (listed && inView) drawn.push_back(poi);
        const bool mobile = IsMobile(*poi);
        // The view is not asked here: a mobile out of sight may have a path that crosses the view.
        // A selected mobile's orders get bit 1; those shown just because all orders are on start
        // with none.
        if (mobile && (listed || m_pWorld->m_bShowAllOrders) && !m_pWorld->m_bReplayMode && !poi->IsRemoved() &&
            (IsOwnedByViewer(*poi) || server) && (poi->IsSelected() || m_pWorld->m_bShowAllOrders) &&
            poi->GetCurrentOrder())
            AddOrdersToDraw(*poi, poi->IsSelected() ? 1 : 0, false);
        // Also taken without regard to the view, as a ring can reach into it from outside. A unit
        // inside another has no ring of its own.
        if (listed && (kind == enumPoiCity || kind == enumPoiAirfield || mobile) && !poi->GetContainingUnit() &&
            !poi->IsRemoved() && ranges.GetRadarRange(*poi) > 0)
            radar.push_back(poi);
    }
    // Targets of the collected attacks draw reddish.
    std::unordered_set<IWorldPoi*> attackTargets;
    for (const SOrderToDraw& entry : m_OrdersToDraw)
        if (entry.m_pOrder->GetType() == kOrderAttack && entry.m_pOrder->GetTargetId())
            if (IWorldPoi* target = m_pWorld->GetPoi(entry.m_pOrder->GetTargetId())) attackTargets.insert(target);
    // From the zones to the markers everything is gathered quads and one
    // list of markers, summed up in a key: while it and the underlay stay
    // as they were, the kept picture of them stands in for the lot.
    const bool keying = m_Kept.picture && m_Kept.underlayKey;
    if (keying) qel::mapgl::BeginQuadKey();
    // Zones of control under the game's cities and units.
    if (CGLSprite* zone = BundleSprite(EBundleSprite::ZoneOfControl))
        for (IWorldPoi* poi : drawn) {
            if (!poi->AsPoiObject() || poi->IsRemoved() || poi->GetContainer() ||
                (poi->GetKind() != enumPoiCity && poi->GetKind() != enumPoiUnit))
                continue;
            float x = 0, y = 0;
            poi->GetPosition(x, y);
            zone->DrawTintedWrapped(static_cast<int>(x), static_cast<int>(y), qel::mapgl::Tint{1, 1, 1}, 0.5f);
        }
    // The game's objects draw their pictures; anything else is a marker in
    // its owner's colour.
    std::vector<IWorldPoi*> markers;
    const bool images = GameImagesLoaded();
    // Close up, cities show their buildings and what they build.
    const bool closeUp = images && PixelsPerUnit(m_fViewWidth) >= kCloseUpPixelsPerUnit;
    for (IWorldPoi* poi : drawn) {
        // Kinds by the objects' own accessors: a cast per object costs more
        // than the rest of this loop in a frame of thousands.
        CPoiObject* object = poi->AsPoiObject();
        CUnit* unit = object ? object->AsUnit() : nullptr;
        // A removed unit still goes to the unit drawing: it shows its death.
        if (poi->GetContainer() || (poi->IsRemoved() && !unit)) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        // Bit 2 marks the hovered object and bit 1 the target of an attack; a hovered target has
        // both, 3.
        const int tint = (poi == m_pHovered ? 2 : 0) | (attackTargets.count(poi) ? 1 : 0);
        if (unit) {
            // The tint is for this one drawing, so the unit's own flags are put back after it:
            // with flags 4 and tint 1 it is drawn with 5 and left at 4. If the tint adds no new
            // bit, there is nothing to restore.
            const int before = unit->GetDrawFlags();
            unit->AddDrawFlags(tint);
            DrawUnitOnMap(*unit, drawing);
            if ((before | tint) != before) {
                unit->ClearDrawFlags();
                unit->AddDrawFlags(before);
            }
        } else if (object && images && DrawFixedObjectOnMap(*object, drawing, tint, closeUp)) {
        } else {
            // Objects of other classes land here, as do the game's fixed objects while the
            // pictures are not loaded or when their drawing declines.
            markers.push_back(poi);
        }
    }
    if (!markers.empty()) {
        static std::vector<qel::mapgl::RimmedSquare> squares;
        squares.clear();
        for (IWorldPoi* poi : markers) {
            float x = 0, y = 0;
            poi->GetPosition(x, y);
            const int kind = poi->GetKind();
            const int half = kind == enumPoiCity ? 6 : IsMobile(*poi) ? 3 : 4;
            const float* c = OwnerColour(poi->GetOwner());
            // Lifts the owner's colour by a third or so under the pointer: grey 0.55 becomes
            // 0.715. Resource sources keep one fixed colour whatever their owner.
            const float bright = poi == m_pHovered ? 1.3f : 1.0f;
            if (kind == enumPoiResourceSource)
                AddMarkerAt(squares, x, y, half, {0.95f, 0.8f, 0.2f});
            else
                AddMarkerAt(squares, x, y, half, {c[0] * bright, c[1] * bright, c[2] * bright});
        }
        qel::mapgl::DrawRimmedSquares(squares);
    }
    if (keying) {
        static std::vector<double> key;
        static std::vector<qel::mapgl::KeyRecord> records;
        // The combined key starts with the underlay's values, and the quads' values follow, so a
        // change in either shows.
        key = *m_Kept.underlayKey;
        // The underlay key ends with the veil's, whose sight circles come
        // last: a picture kept over other circles is redrawn where they
        // differ, as where the objects do.
        CKeptPicture::SLoosePart circles;
        // The smaller of the two is subtracted because these are unsigned sizes and a key shorter
        // than circlesAt would wrap round. A shroud key of 47 values with circles from 38 has 9
        // left, three circles.
        const size_t circleValues = m_Underlay.shroudKey.size() - std::min(m_Underlay.circlesAt, m_Underlay.shroudKey.size());
        if (m_Underlay.circlesAt >= 38 && m_Kept.underlayKey->size() >= circleValues) {
            // Marks off the circles' stretch of the combined key, whose differences are judged by
            // area instead of ruling out the whole picture. With 500 underlay values and 9 for
            // circles it starts at 491; fromEnd, set below, is the number of quad values after it.
            circles.from = m_Kept.underlayKey->size() - circleValues;
            circles.damage = [this](const double* before, size_t beforeCount, const double* after, size_t afterCount,
                                    CKeptPicture::SArea& area) {
                return SightCirclesDamage(before, beforeCount, after, afterCount, area.x0, area.y0, area.x1, area.y1);
            };
        }
        if (qel::mapgl::TakeQuadKey(key, &records)) {
            circles.fromEnd = key.size() - m_Kept.underlayKey->size();
            // Three outcomes, cheapest first: the picture holds and is restored, a few records
            // changed and just their areas are redrawn, or all is drawn and offered as the new
            // picture. In the first case the gathered quads and the owed copy are dropped, since
            // the restored picture already contains them.
            if (m_Kept.picture->Holds(key, m_Kept.width, m_Kept.height)) {
                qel::mapgl::DropQuads();
                qel::mapgl::DropOwedCopy();
                m_Kept.picture->Restore(key, m_Kept.width, m_Kept.height);
            } else if (m_Kept.picture->RedrawChanged(key, m_Kept.width, m_Kept.height, records, &circles)) {
                // A few objects changed: drawn again only where they were and are.
            } else {
                // Flushed before the offer so that the picture being offered has these quads in
                // it.
                qel::mapgl::FlushQuads();
                m_Kept.picture->Offer(key, m_Kept.width, m_Kept.height, records);
            }
        }
    }
    // From here on nothing enters the key, so things that change with the clock or the selection
    // do not spoil the kept picture.
    DrawAnimations();
    // Selection rings on the selected and band-marked objects, then the
    // collected orders.
    CGLSprite* ring = g_pAppImages && g_pAppImages->AreGameImagesLoaded() ? g_pAppImages->GetSelectionSprite()
                                                                          : &Sprites().selection;
    for (IWorldPoi* poi : drawn) {
        // Objects within the band being dragged get the ring before they are actually selected.
        if (!poi->IsSelected() && !(m_pBandMarked && m_pBandMarked->count(poi))) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        ring->DrawWrapped(static_cast<int>(x), static_cast<int>(y));
    }
    DrawOrders();
    // Names of cities (white) and groups (their owner's colour) under their
    // pictures; the rally lines of the viewer's selected city.
    for (IWorldPoi* poi : drawn) {
        const int kind = poi->GetKind();
        if (poi->IsRemoved() || poi->GetContainer() || (kind != enumPoiCity && kind != enumPoiUnitGroup)) continue;
        CPoiObject* object = poi->AsPoiObject();
        if (!object) continue;
        const float* c = OwnerColour(poi->GetOwner());
        DrawNameLabel(*object, drawing,
                      kind == enumPoiCity ? DrawColourOf(255, 255, 255) : CDrawColour{c[0], c[1], c[2]});
        // The cast is tried just for a selected city, which keeps it out of the loop for the rest.
        if (auto* city = kind == enumPoiCity && poi->IsSelected() ? dynamic_cast<CCity*>(poi) : nullptr)
            DrawCityRallyLines(*city, drawing);
    }
    // A selected mobile of the player's world shows its ranges.
    if (!server)
        for (IWorldPoi* poi : drawn)
            if (poi->IsSelected() && !poi->IsRemoved())
                if (CPoiMobile* mobile = poi->AsPoiMobile()) DrawMovementRanges(*mobile, drawing, true);
    for (IWorldPoi* poi : radar) {
        // A player's world rings the viewer's own radars.
        if (server || viewer == 0 || !IsOwnedByViewer(*poi)) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        // Ranges are collected first and drawn together by DrawRadarRanges, then cleared so they
        // do not add up over frames.
        AddRadarRange(x, y, ranges.GetRadarRange(*poi));
    }
    DrawRadarRanges();
    m_RadarRanges.clear();
    ClearOrdersToDraw();
    // Last, after the order lists are cleared, since objects deleted here may have been used by
    // the drawing above.
    m_pWorld->DeleteFinishedMapObjects();
}
