// CGLMapWindow2: the OpenGL view of the world map. Inside this window the
// sub-window's content and scroll fields hold content units (world units
// shifted by the margin of a non-wrapping axis); the projection divides by
// the zoom. Timer 1014 draws a frame every 25 ms after a zero-wait try on the
// world's mutex: the terrain from a grid of 256 x 256 textures, then the
// view builder's overlays. Input and hover text belong to other files.
#pragma once

#include <list>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/BoolMap.h"
#include "mapview/MapCursor.h"
#include "mapview/MapTextLines.h"
#include "mapview/MapWindowSeams.h"
#include "mapview/TextureTileGrid.h"
#include "mapview/gl/GLWindow.h"
#include "mapview/gl/KeptPicture.h"
#include "toolkit/BCSuperScroll.h"
#include "toolkit/BCTooltipOwner.h"

class CBCSuperScroll;

class CGLMapWindow2 : public CGLWindow, public ISuperScrollTarget, public CBCTooltip2Owner {
public:
    static constexpr UINT kFrameTimer = 1014;
    static constexpr UINT kFramePeriodMs = 25;
    // The game's idle rate: enough for the blinking and walking it shows
    // while nothing else happens.
    static constexpr UINT kIdleFramePeriodMs = 125;
    // Hidden, the window's timer sleeps: it looks this often (and after each
    // input or posted message) whether it is shown again.
    static constexpr UINT kHiddenFramePeriodMs = 1000;
    // Every tick draws for this long after the last key or pointer message.
    static constexpr UINT kAwakeAfterInputMs = 1000;
    // Idle frames that all show the same picture for this long (nothing on
    // the map animates) slow down to kStillFramePeriodMs, until the picture,
    // input or a posted message changes something.
    static constexpr UINT kStillAfterMs = 2000;
    static constexpr UINT kStillFramePeriodMs = 1000;
    static constexpr int kMargin = 30;  // world units beside a non-wrapping axis

    // Reads the normal zoom from Profile.ini.
    CGLMapWindow2();
    ~CGLMapWindow2() override;

    // Neighbours (not owned; null: none)
    IMapApplication* m_pApplication = nullptr;  // null: a built-in one on the layer's clock
    IMapGameState* m_pGameState = nullptr;
    IViewBuilderFactory* m_pViewBuilders = nullptr;
    IMapTextLines* m_pMessageLines = &m_MessageLineList;  // top left
    IMapTextLines* m_pNoticeLines = &m_NoticeLineList;    // top right
    // The window's own two lists (the defaults above).
    CMapTextLineList m_MessageLineList, m_NoticeLineList;

    // World and set-up
    // Null detaches the old world: nothing of it is kept.
    void SetWorld(CWorldDesc* world);
    CWorldDesc* GetWorld() const { return m_pWorld; }
    BOOL OnCreated() override;
    void SetContentSize(int width, int height) override;
    void OnViewSizeChanged(int width, int height) override;
    void OnChildCommand(UINT) override {}

    // Tiles, clock and requests
    CGLTexture* GetTile(int tx, int ty) const { return m_Tiles.GetTile(tx, ty); }
    const CTextureTileGrid& GetTiles() const { return m_Tiles; }
    void EnsureTextureGrid();
    void SyncVisibilityMaps();
    void ResetFrameClock();
    void RedrawRegion(int x0, int x1, int y0, int y1);
    void RefreshVisibilityNow();
    void AddOverlayImage(CGLSprite* image) { m_OverlayImages.push_back(image); }
    void ClearOverlayImages() { m_OverlayImages.clear(); }

    // The frame
    void Render();

    // View, zoom and scrolling (world units unless said)
    int GetMarginX() const;
    int GetMarginY() const;
    CPoint GetViewCentre() const;
    CPoint ScreenToWorld(int x, int y) const;
    CPoint ScreenToWorldWrapped(int x, int y) const;
    CRect GetVisibleWorldRect() const;
    // Whether the projection puts whole world units on pixel edges (the
    // view's top-left corner at a whole world position).
    bool IsViewPixelAligned() const;
    CRect GetViewRectAt(float zoom, int centreX, int centreY) const;
    // Content units.
    CPoint ClampCentre(float zoom, int x, int y) const;
    CPoint GetTopLeftForCentre(float zoom, int x, int y) const;
    float GetFitZoom() const;
    // dx, dy in content units.
    void ScrollBy(int dx, int dy) override;
    void ScrollTo(int x, int y) override;
    void SetupProjection() override;
    void SetupPixelProjection();
    void SetZoomTarget(int x, int y, float zoom);
    void StepZoomAnimation();
    void ZoomToPoint(int x, int y);
    void EnterOverview();
    void LeaveOverview();
    void SaveZoom(float zoom);
    void CentreOnSelection();
    // Brings the world point into view (centred, kept inside the map).
    void ShowMapPoint(int x, int y);
    // Talking marks, top right: the speaker's flag, a speaker and his name,
    // one per player; shown again, a mark stays its time from then.
    static constexpr int kTalkingMarkMs = 1500;
    void ShowTalkingMark(int player, const CString& name) {
        m_NoticeLineList.ShowPlayerLine(player, kTalkingIcon, name, kTalkingMarkMs);
    }
    void RemoveTalkingMark(int player) { m_NoticeLineList.ExpirePlayerLines(player); }
    static constexpr int kTalkingIcon = 10;

    // The custom scroll bars' view of the window
    int GetContentWidth() const override { return m_nContentWidth; }
    int GetContentHeight() const override { return m_nContentHeight; }
    int GetScrollX() const override { return m_nScrollX; }
    int GetScrollY() const override { return m_nScrollY; }
    int GetViewWidth() const override { return m_nViewWidth; }
    int GetViewHeight() const override { return m_nViewHeight; }
    // The viewer's sight as the terrain was last drawn from it.
    const CBoolMap& GetDrawnSight() const { return m_VisibleCopy; }
    float GetZoom() const override { return m_fZoom; }
    bool WrapsX() const override { return m_bWrapX; }
    bool WrapsY() const override { return m_bWrapY; }

    // State read by the screens and tests
    int m_nBackgroundStyle = 0;  // no world: 0 grey, 1 blue, 2 green
    bool m_bShowBand = false;
    int m_nLeftScrollLimit = 0;
    bool m_bFullRedrawRequest = false;
    bool m_bVisibilityRefreshRequest = false;
    bool m_bVisibilityRecomputeRequest = false;
    bool m_bMinimapChanged = false;
    CBCSuperScroll* m_pHorizontalScroll = nullptr;
    CBCSuperScroll* m_pVerticalScroll = nullptr;
    bool m_bOverviewActive = false;
    float m_fZoom = 1.0f;
    float m_fNormalZoom = 1.0f;
    float m_fZoomStart = 1.0f;
    CPoint m_StartCentre;
    float m_fZoomTarget = 1.0f;
    CPoint m_TargetCentre;
    CPoint m_SavedCentre;
    bool m_bOverviewHover = false;
    CPoint m_LastMouse;
    bool m_bLeftButtonDown = false;
    CPoint m_LeftPress;
    // Frames presented since creation (each SwapBuffers of Render).
    int m_nFramesPresented = 0;
    // 0: the timer draws a frame every tick. Otherwise a frame at most this
    // often while the view is still: no input, zoom, replay, message line
    // or redraw asked for (a software renderer draws the same picture at
    // full cost).
    UINT m_nIdleFramePeriodMs = 0;
    // Idle frames in a row that showed the same picture as the one before.
    int m_nStillFrames = 0;

    // The zoom a Profile.ini text gives: 0.5 to 2.0, 1.0 when not a number.
    static float ZoomFromProfileText(const CString& text);

    // Input and cursor: what the screens call.
    void ClearBandMarks();
    // World units; bounds exclusive, wrapped copies on a wrapping axis.
    void MarkObjectsInRect(int x0, int y0, int x1, int y1);
    bool IsBandMarked(const IWorldPoi* object) const;
    void UpdateCursorMode();
    void UpdateHoverCursor();
    void ApplyCursor() { m_Cursor.Apply(Application()); }
    // The hover text, built when the cursor has rested over the map.
    void ShowCustomTooltip(CWnd* wnd, int cursorX, int cursorY) override;
    // The wheel's zoom step without its conditions (the zoom keys).
    void ZoomStep(int delta);
    void StartMouseTracking(bool on);
    BOOL PreTranslateMessage(MSG* msg) override;
    CMapCursor m_Cursor;
    bool m_bMouseTracked = false;
    bool m_bMiddleDrag = false;
    uint32_t m_uMiddlePressTime = 0;

protected:
    void OnTimer(uintptr_t id) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnPaint() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT, CPoint) override {}
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

private:
    class CBuiltInApplication;
    IMapApplication& Application();
    const CWorldBuildDesc* Settings() const;
    int WorldWidth() const;
    int WorldHeight() const;
    // Step 1 of a frame and of the timer: true when this tick is skipped.
    bool SkipThisFrame();
    // Whether the frame timer's tick draws.
    bool FrameDue();
    // Something may change the picture before the next idle frame.
    bool IsAwake();
    void DozeUntilIdleFrame();
    UINT IdlePeriod() const;
    // Counts the idle frame just drawn as still when its picture is the last one's.
    void NoteIdlePicture();
    void RenderWithoutWorld();
    void RenderWorld();
    void DrawTerrain(const CRect& visible);
    // The terrain with the overlays beneath the objects, or their kept
    // picture when nothing they are drawn from changed.
    void DrawUnderObjects(IViewBuilder& builder, const CRect& visible);
    // Clears to the frame's grey the view's parts off a map that does not
    // wrap, the scroll's world point at the view's top-left given (unzoomed).
    void ClearBeyondTheMap(int left, int top);
    void DrawFrameRate(double runningTime);
    std::unique_ptr<IViewBuilder> MakeViewBuilder(const CRect& view);

    // One wheel step; false when the zoom would not change.
    bool StepNormalZoom(bool in);
    // target: the object under the point when it is one of ours that can take the rally point.
    int RallyPointMode(int mapMode, float x, float y, IWorldPoi** target = nullptr);
    void SetRallyPoints(IMapScreen& game, int mapMode, float x, float y);
    void GiveOrders(IMapScreen* game, float x, float y, bool append);
    std::unordered_set<const IWorldPoi*> m_BandMarked;

    std::list<CGLSprite*> m_OverlayImages;
    double m_dLastFrameClock = 0;
    uint32_t m_uLastFrameTick = 0;  // the layer's clock at the last frame presented
    bool m_bIdleFrame = false;       // the frame being drawn is only due to the idle period
    size_t m_uIdlePictureHash = 0;   // of the last idle frame's pixels
    uint32_t m_uPostsSeen = 0;       // posted messages handed on by the last tick
    std::vector<uint32_t> m_IdlePixels;
    bool m_bInFrame = false;
    int m_nWarmUpCount = 0;
    CWorldDesc* m_pWorld = nullptr;
    CBoolMap m_VisibleCopy;
    CBoolMap m_KnownCopy;
    bool m_bTileGridReady = false;
    int m_nCachedWorldWidth = 0, m_nCachedWorldHeight = 0;
    CTextureTileGrid m_Tiles;
    // The picture beneath the veil, the one beneath the objects, and that
    // one with the objects' pictures over it; the first two's keys.
    CKeptPicture m_BeneathVeil, m_Underlay, m_Objects;
    std::vector<double> m_BeneathVeilKey, m_VeilKey, m_UnderlayKey;
    std::unique_ptr<CBuiltInApplication> m_pBuiltInApplication;
    // Frame-rate display
    double m_dRateLastTime = 0;
    int m_nRateCount = 0;
    double m_dRateSum = 0;
    int m_nRateShown[2] = {0, 0};
};
