// What the map window asks of its neighbours, as small interfaces: the
// application (running time, suspend flag and frame-skip count), the game
// state and its screens (settings record, minimaps, replay control, unit
// bar, per-object ticks), the view builder that draws terrain and overlays,
// and the text lines. Owners install real ones; tests install recording ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/gui/WinDefs.h"

class CKeptPicture;
class CBoolMap;
class CMaskedBitmap;
class CGLSprite;
class CGLMapWindow2;
class CTextureTileGrid;
class CWorldBuildDesc;
class CWorldDesc;
class IWorldPoi;

// The application object's part in drawing the map.
class IMapApplication {
public:
    virtual ~IMapApplication() = default;
    // Brings the running time up to date and returns it (seconds).
    virtual double UpdateRunningTime() = 0;
    // The suspend flag and frame-skip count a modal run sets.
    virtual bool& SuspendMapDrawingFlag() = 0;
    virtual int& MapFramesToSkip() = 0;
    // [Debug] "ShowFramerate".
    virtual bool ShowFrameRate() const { return false; }
    // The preferences and hot key the map's input reads.
    virtual bool AllowMouseWheelZoom() const { return true; }
    virtual bool ReverseMousePanning() const { return false; }
    virtual bool IsPanKeyHeld() const { return false; }
    // One of the program's cursors by its resource id; null when missing.
    virtual HCURSOR GetResourceCursor(int) const { return nullptr; }
    // The hover text's preferences.
    virtual bool ShowTerrainUnderTheCursor() const { return true; }
    virtual bool ShowMapCoordinatesOfTheCursor() const { return false; }
};

// A screen that shows the map and takes its pointer input: the game screen
// or the map editor. Points of a mouse move are world units, unwrapped.
class IMapScreen {
public:
    virtual ~IMapScreen() = default;
    virtual void OnMapMouseMove(bool leftDown, float pressX, float pressY, float x, float y) = 0;
    virtual void OnMapLButtonDown(UINT flags, int x, int y) = 0;
    virtual void AfterMapLButtonDown() {}
    virtual void OnMapLButtonUp(UINT flags, int x, int y) = 0;
    virtual void OnMapDoubleClick(IWorldPoi& object) = 0;
    virtual void OnMapKeyDown(UINT) {}
    // What the game screen tells the cursor: 1-3 rally points, 4 objects
    // under the cursor ignored, 5 measuring.
    virtual int GetMapMode() const { return 0; }
    // The screen's player number (the selection flags) and the shown world's.
    virtual int GetPlayerNumber() const { return 0; }
    virtual int GetLocalPlayerNumber() const { return 0; }
    virtual int GetViewingPlayer() const { return 0; }
    // The order a selected mobile would take against a target or a point:
    // 0 none, 1 none possible, other values a cursor mode.
    virtual int EvaluateTarget(IWorldPoi&, IWorldPoi&, bool) { return 0; }
    virtual int EvaluatePoint(IWorldPoi&, float, float, bool) { return 0; }

    // Right-click orders
    // False once the game is over or while the screen's map orders are off.
    virtual bool AcceptsMapOrders() const { return true; }
    // Whether the mobile takes further orders after its own (Ctrl held).
    virtual bool CanQueueOrders(IWorldPoi&) { return false; }
    virtual void ClearOrders(IWorldPoi&) {}
    // The object an order is really given against (a meeting point's own).
    virtual IWorldPoi* ResolveOrderTarget(IWorldPoi& target) { return &target; }
    // Before the mobile's orders change: a target whose owner is at peace asks
    // whether to go to war; false keeps the old orders and gives none.
    virtual bool SettleOrderTarget(IWorldPoi& /*mobile*/, IWorldPoi& /*target*/) { return true; }
    // The mobile's order against the target; number counts the mobiles
    // ordered against a target in one click (1, 2, ...).
    virtual void IssueOrderAgainst(IWorldPoi&, IWorldPoi&, int /*screenX*/, int /*screenY*/, int /*number*/) {}
    virtual void IssueMoveTo(IWorldPoi&, float, float) {}
    // A selected city's rally point of the map mode (1 ground, 2 sea, 3 air):
    // the target's id and position, or id 0 and a point; cleared.
    virtual void SetRallyPoint(IWorldPoi&, int /*mapMode*/, int /*targetId*/, float, float) {}
    virtual void ClearRallyPoint(IWorldPoi&, int /*mapMode*/) {}
    // After a right click gave its orders (the orders panel, the editor's panel).
    virtual void AfterMapOrders() {}
    // Measuring mode (5): from where the measuring started to the mouse.
    virtual float GetMeasuredDistance() const { return 0.0f; }
};

// A minimap of a screen (game screen or map editor).
class IMapMinimap {
public:
    virtual ~IMapMinimap() = default;
    virtual void SetView(int worldWidth, int worldHeight, bool wrapX, bool wrapY, float centreX, float centreY,
                         float viewWidth, float viewHeight) = 0;
    virtual void Refresh(bool bitmapChanged) = 0;
    // The 104 x 104 picture the view builder redraws; null: none yet.
    virtual CMaskedBitmap* GetPicture() { return nullptr; }
};

class IMapReplayControl {
public:
    virtual ~IMapReplayControl() = default;
    virtual float GetSpeedFactor() const = 0;
    virtual void RefreshDisplay() = 0;
};

// The game state and the screens that own the map.
class IMapGameState {
public:
    virtual ~IMapGameState() = default;
    // The common state's settings record; null: nothing is clamped.
    virtual const CWorldBuildDesc* GetSettings() const = 0;
    // A player's world that is still being set up paints nothing.
    virtual bool IsWorldNotReady(const CWorldDesc&) const { return false; }
    // The replay end time of a player's world; negative when none is set.
    virtual float GetReplayEndTime(const CWorldDesc&) const { return -1.0f; }
    // Every map object's frame tick (running time in ms, low 32 bits).
    virtual void OnObjectsFrameTime(CWorldDesc&, uint32_t) {}
    // While replaying: the mobiles follow their movement.
    virtual void UpdateReplayPositions(CWorldDesc&) {}
    // The game screen's and the map editor's minimaps; null when that screen is absent.
    virtual IMapMinimap* GetGameScreenMinimap() { return nullptr; }
    virtual IMapMinimap* GetMapEditorMinimap() { return nullptr; }
    // The game screen's turn button (command 8088) is redrawn each frame.
    virtual void InvalidateTurnButton() {}
    virtual IMapReplayControl* GetReplayControl() { return nullptr; }
    // The replay ended: the unit bar, when there is one, redraws at once.
    virtual void RedrawUnitBar() {}
    // The frame-rate digits (0..199); null when missing.
    virtual CGLSprite* GetNumberImage(int) { return nullptr; }
    // The screens that take the map's input; null when absent.
    virtual IMapScreen* GetGameScreen() { return nullptr; }
    virtual IMapScreen* GetMapEditor() { return nullptr; }
    // After the objects are drawn, with the GL context current and the
    // world projection set: the current screen's pointer tools and markers.
    virtual void DrawMapOverlay() {}
    // What the objects layer knows of a mobile (sets the flags that hold,
    // leaves the others) and of a city.
    virtual void GetUnitElements(const IWorldPoi&, bool& /*land*/, bool& /*water*/, bool& /*air*/) const {}
    virtual bool HasPort(const IWorldPoi&) const { return false; }
};

// What one view builder is made with.
struct SViewBuilderArgs {
    CWorldDesc* world = nullptr;
    CTextureTileGrid* tiles = nullptr;
    CRect view;  // visible world rectangle; empty for a region redraw
    CBoolMap* visible = nullptr;
    CBoolMap* known = nullptr;
};

// The terrain and overlay passes of one frame or one region redraw. This
// base draws nothing: the map without a builder installed.
class IViewBuilder {
public:
    virtual ~IViewBuilder() = default;
    virtual void RedrawAll() {}
    virtual void RedrawCells(int, int, int, int) {}
    // incremental: redraws what went out of sight only; the full pass also
    // draws what came into sight.
    virtual void RecalculateAndRedrawVisibility(bool incremental) { (void)incremental; }
    virtual void DrawMinimapBitmap(IMapMinimap&) {}
    virtual void SetView(int, int, float, float) {}
    virtual void SetHoveredObject(IWorldPoi*) {}
    // The objects the band marked; they get the selection ring too.
    virtual void SetBandMarked(const std::unordered_set<const IWorldPoi*>*) {}
    // The overlays beneath the objects, apart so that the window can keep
    // their picture with the terrain's: first those beneath the veil
    // (seams, mountains, map lines, borders, labels, bridges), then the
    // sight shroud's veil. GatherUnderlay appends to each key everything its
    // part is drawn from besides the view and the terrain; false when it
    // cannot say (both drawn every frame then). DrawBeneathVeil and DrawVeil
    // draw their part, or with kept true only note that its kept picture
    // lies in place.
    virtual bool GatherUnderlay(std::vector<double>&, std::vector<double>&) { return false; }
    virtual void DrawBeneathVeil(bool) {}
    virtual void DrawVeil(bool) {}
    // The veil is owed over the picture `beneath` restores, as a kept
    // underlay's copy is (qel::mapgl::OweCopy): a frame that redraws the
    // objects only where they and the sight circles changed draws it only
    // there. `drawnWhole` follows where it was drawn over the whole view.
    virtual void OweVeil(std::function<void()> beneath, std::function<void()> drawnWhole) {
        beneath();
        DrawVeil(false);
        drawnWhole();
    }
    // The kept picture beneath the veil lies in place (copied whole): the
    // veil may take its veiled blocks from a veiled copy of it.
    virtual void SetKeptBeneathVeil(CKeptPicture*) {}
    // A picture the window keeps of the underlay with the objects' pictures
    // over it, and the key the underlay was drawn from, ending with the
    // veil's key GatherUnderlay gave (it lives through the frame): where the
    // objects draw as they did over the same underlay, the kept picture is
    // copied in their place.
    virtual void SetKeptObjects(CKeptPicture*, const std::vector<double>*, int /*width*/, int /*height*/) {}
    // The objects, and first the parts beneath them not drawn or kept yet.
    virtual void DrawOverlays(const CRect&) {}
};

class IViewBuilderFactory {
public:
    virtual ~IViewBuilderFactory() = default;
    virtual std::unique_ptr<IViewBuilder> MakeViewBuilder(const SViewBuilderArgs& args) = 0;
};

// A list of timed text lines drawn over the map.
class IMapTextLines {
public:
    virtual ~IMapTextLines() = default;
    virtual void Init(CGLMapWindow2* window, float seconds) = 0;
    virtual void Draw(int x, int y) = 0;
    // Lines shown or waiting: they slide and fade frame by frame.
    virtual bool HasLines() { return false; }
};
