#include "mapview/GLMapWindow2.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "mapview/GLMapDrawing.h"
#include "mapview/TurnSummaryIconDrawing.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "platform/Number.h"
#include "platform/Mutex.h"
#include "platform/ProfileIni.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BCTooltipOwner.h"
#include "world/WorldBuildDesc.h"
#include "world/MapDrawing.h"
#include "world/WorldDesc.h"

namespace {

constexpr float kBackgrounds[3][3] = {{0.7f, 0.7f, 0.7f}, {0.0824f, 0.2275f, 0.6510f}, {0.2588f, 0.5686f, 0.1804f}};

}  // namespace

// The application's part when no application object is installed: the
// running time follows the window layer's clock.
class CGLMapWindow2::CBuiltInApplication : public IMapApplication {
public:
    double UpdateRunningTime() override {
        const uint32_t now = qel::gui::GetTickCount();
        if (!m_bStarted) {
            m_uStart = now;
            m_bStarted = true;
        }
        return static_cast<uint32_t>(now - m_uStart) / 1000.0;
    }
    bool& SuspendMapDrawingFlag() override { return m_bSuspend; }
    int& MapFramesToSkip() override { return m_nSkip; }

private:
    bool m_bStarted = false;
    uint32_t m_uStart = 0;
    bool m_bSuspend = false;
    int m_nSkip = 0;
};

float CGLMapWindow2::ZoomFromProfileText(const CString& text) {
    const double value = qel::Wtof(text.GetString());
    if (!std::isfinite(value)) return 1.0f;
    // Out-of-range values would make a view of nothing or of the whole world
    // many times over; the wheel keeps to this range too.
    return static_cast<float>(std::clamp(value, 0.5, 2.0));
}

CGLMapWindow2::CGLMapWindow2() {
    m_bCenterContent = true;
    m_fZoom = ZoomFromProfileText(qel::GetProfileString(L"Zoom", L"NormalZoom", L"1.0"));
    m_fNormalZoom = m_fZoomTarget = m_fZoom;
}

CGLMapWindow2::~CGLMapWindow2() {
    m_Tiles.Free();
    m_OverlayImages.clear();
}

IMapApplication& CGLMapWindow2::Application() {
    if (m_pApplication) return *m_pApplication;
    if (!m_pBuiltInApplication) m_pBuiltInApplication = std::make_unique<CBuiltInApplication>();
    return *m_pBuiltInApplication;
}

const CWorldBuildDesc* CGLMapWindow2::Settings() const {
    if (m_pGameState) return m_pGameState->GetSettings();
    return m_pWorld ? m_pWorld->GetSettings() : nullptr;
}

int CGLMapWindow2::WorldWidth() const {
    const CWorldBuildDesc* s = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    return s ? s->m_iWorldWidth : 0;
}

int CGLMapWindow2::WorldHeight() const {
    const CWorldBuildDesc* s = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    return s ? s->m_iWorldHeight : 0;
}

void CGLMapWindow2::SetWorld(CWorldDesc* world) {
    m_pWorld = world;
    if (!world) return;
    m_bVisibilityRecomputeRequest = true;
    m_bVisibilityRefreshRequest = true;
    m_bWrapX = world->WrapsX();
    m_bWrapY = world->WrapsY();
    m_nWrapPeriodX = WorldWidth();
    m_nWrapPeriodY = WorldHeight();
    // Known at once, not only at the first paint: a screen centres the view
    // on its world before anything is drawn, and the clamp needs the size.
    SetContentSize(WorldWidth() + 2 * GetMarginX(), WorldHeight() + 2 * GetMarginY());
}

BOOL CGLMapWindow2::OnCreated() {
    // The hover text; the window leaves the manager when it is destroyed.
    if (g_pBCTooltip2) g_pBCTooltip2->SetTooltipOwner(this, this);
    m_bCustomTooltip = true;
    EnsureTextureGrid();
    if (m_pMessageLines) m_pMessageLines->Init(this, 12.0f);
    if (m_pNoticeLines) m_pNoticeLines->Init(this, 4.0f);
    SetTimer(kFrameTimer, kFramePeriodMs);
    return TRUE;
}

void CGLMapWindow2::SetContentSize(int width, int height) {
    m_nContentWidth = width;
    m_nContentHeight = height;
}

void CGLMapWindow2::OnViewSizeChanged(int width, int height) {
    m_nViewWidth = width;
    m_nViewHeight = height;
}

void CGLMapWindow2::ResetFrameClock() { m_dLastFrameClock = Application().UpdateRunningTime(); }

std::unique_ptr<IViewBuilder> CGLMapWindow2::MakeViewBuilder(const CRect& view) {
    SViewBuilderArgs args{m_pWorld, &m_Tiles, view, &m_VisibleCopy, &m_KnownCopy};
    std::unique_ptr<IViewBuilder> builder;
    if (m_pViewBuilders) builder = m_pViewBuilders->MakeViewBuilder(args);
    if (!builder) builder = std::make_unique<IViewBuilder>();
    return builder;
}

void CGLMapWindow2::RedrawRegion(int x0, int x1, int y0, int y1) {
    if (!m_pWorld) return;
    auto builder = MakeViewBuilder(CRect());
    const int w = WorldWidth(), h = WorldHeight();
    if (x0 == 0 && y0 == 0 && x1 == w && y1 == h) {
        builder->RedrawCells(0, w, 0, h);
        return;
    }
    for (int i = -1; i <= 1; ++i) {
        if (i != 0 && !m_pWorld->WrapsX()) continue;
        for (int j = -1; j <= 1; ++j) {
            if (j != 0 && !m_pWorld->WrapsY()) continue;
            builder->RedrawCells(x0 + i * w, x1 + i * w, y0 + j * h, y1 + j * h);
        }
    }
}

void CGLMapWindow2::RefreshVisibilityNow() {
    if (!m_pWorld) return;
    if (!(m_bVisibilityRecomputeRequest || m_pWorld->m_bRedrawRequest) || m_Tiles.GetRows() == 0) return;
    auto builder = MakeViewBuilder(CRect());
    SyncVisibilityMaps();
    builder->RecalculateAndRedrawVisibility(false);
    if (m_pGameState) {
        if (IMapMinimap* minimap = m_pGameState->GetGameScreenMinimap()) builder->DrawMinimapBitmap(*minimap);
        if (IMapMinimap* minimap = m_pGameState->GetMapEditorMinimap()) builder->DrawMinimapBitmap(*minimap);
    }
    m_bVisibilityRecomputeRequest = false;
    m_bVisibilityRefreshRequest = false;
    m_pWorld->m_bRedrawRequest = false;
}

void CGLMapWindow2::EnsureTextureGrid() {
    if (!m_pWorld) return;
    m_bTileGridReady = false;
    const int w = WorldWidth(), h = WorldHeight();
    if (w != m_nCachedWorldWidth || h != m_nCachedWorldHeight) {
        m_nCachedWorldWidth = w;
        m_nCachedWorldHeight = h;
        const int columns = std::max(w, 0) / CTextureTileGrid::kTileSize + 1;
        const int rows = std::max(h, 0) / CTextureTileGrid::kTileSize + 1;
        if (columns != m_Tiles.GetColumns() || rows != m_Tiles.GetRows()) m_Tiles.Create(columns, rows);
        constexpr int n = CTextureTileGrid::kTileSize;
        for (int ty = 0; ty < m_Tiles.GetRows(); ++ty) {
            for (int tx = 0; tx < m_Tiles.GetColumns(); ++tx) {
                CGLTexture* tile = m_Tiles.GetTile(tx, ty);
                tile->Init(n, n);
                tile->Fill(0, 0, 0, 255);
                // The grid's part beyond the map stays transparent.
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i)
                        if (tx * n + i >= w || ty * n + j >= h) tile->SetAlpha(i, j, 0);
            }
        }
    }
    m_bTileGridReady = true;
}

void CGLMapWindow2::SyncVisibilityMaps() {
    if (!m_pWorld) return;
    CBoolMap& visible = m_pWorld->GetVisibleAreaMap();
    if (visible.GetWidth() == m_VisibleCopy.GetWidth() && visible.GetHeight() == m_VisibleCopy.GetHeight()) return;
    m_bFullRedrawRequest = true;
    m_bVisibilityRecomputeRequest = true;
    m_VisibleCopy.CopyFrom(visible);
    m_KnownCopy.CopyFrom(m_pWorld->GetShownAreaMap());
    m_bMinimapChanged = true;
}

bool CGLMapWindow2::SkipThisFrame() {
    IMapApplication& app = Application();
    int& skip = app.MapFramesToSkip();
    if (skip <= 0) return false;
    if (--skip == 0) app.SuspendMapDrawingFlag() = false;
    return true;
}

void CGLMapWindow2::OnTimer(uintptr_t id) {
    if (id != kFrameTimer) {
        CGLWindow::OnTimer(id);
        return;
    }
    // Hidden (the main window keeps it so until a screen takes it), it draws
    // nothing anyone could see: no frames, which cost a software renderer
    // dear, and its timer sleeps so that an idle menu sleeps. Showing it is
    // a screen's change, and OnShowWindow wakes it; a parent shown without
    // one is seen at the loop's next message or after kHiddenFramePeriodMs.
    if (!IsWindowVisible()) {
        qel::gui::DozeTimer(this, kFrameTimer, kHiddenFramePeriodMs);
    } else {
        // A posted message may have changed what is drawn without a request:
        // idle frames come at their usual rate again.
        const uint32_t posts = qel::gui::PostedMessageCount();
        const bool awake = IsAwake();
        if (awake || posts != m_uPostsSeen) m_nStillFrames = 0;
        m_uPostsSeen = posts;
        if (FrameDue() && !SkipThisFrame() && !Application().SuspendMapDrawingFlag()) {
            m_bIdleFrame = !awake && m_nIdleFramePeriodMs != 0;
            Render();
            m_bIdleFrame = false;
        }
        DozeUntilIdleFrame();
    }
    CGLWindow::OnTimer(id);
}

void CGLMapWindow2::OnShowWindow(BOOL show, UINT status) {
    if (show && qel::gui::IsTimerDozing(this, kFrameTimer)) SetTimer(kFrameTimer, kFramePeriodMs);
    CGLWindow::OnShowWindow(show, status);
}

UINT CGLMapWindow2::IdlePeriod() const {
    const int still = static_cast<int>(kStillAfterMs / std::max<UINT>(m_nIdleFramePeriodMs, 1));
    return m_nStillFrames >= still ? std::max(kStillFramePeriodMs, m_nIdleFramePeriodMs) : m_nIdleFramePeriodMs;
}

bool CGLMapWindow2::FrameDue() {
    if (m_nIdleFramePeriodMs == 0) return true;
    const uint32_t now = qel::gui::GetTickCount();
    return static_cast<uint32_t>(now - m_uLastFrameTick) >= IdlePeriod() || IsAwake();
}

bool CGLMapWindow2::IsAwake() {
    const uint32_t now = qel::gui::GetTickCount();
    if (static_cast<uint32_t>(now - qel::gui::LastInputTick()) < kAwakeAfterInputMs || m_bLeftButtonDown) return true;
    if (m_fZoom != m_fZoomTarget || m_bFullRedrawRequest || m_bVisibilityRecomputeRequest || m_bVisibilityRefreshRequest)
        return true;
    if (m_pWorld && (m_pWorld->m_bRedrawRequest || m_pWorld->m_bRedrawRequest2 ||
                     (m_pWorld->m_bReplayMode && !m_pWorld->m_bReplayPaused)))
        return true;
    return (m_pMessageLines && m_pMessageLines->HasLines()) || (m_pNoticeLines && m_pNoticeLines->HasLines());
}

void CGLMapWindow2::DozeUntilIdleFrame() {
    // Between idle frames no tick would draw: the timer sleeps until the
    // next one is due, or until the loop handles anything else (whatever
    // asks for a frame is set by such a handler).
    if (m_nIdleFramePeriodMs == 0 || IsAwake()) return;
    const uint32_t since = qel::gui::GetTickCount() - m_uLastFrameTick, period = IdlePeriod();
    const uint32_t left = since < period ? period - since : 0;
    qel::gui::DozeTimer(this, kFrameTimer, std::max<uint32_t>(left, kFramePeriodMs));
}

void CGLMapWindow2::NoteIdlePicture() {
    // Read back as the window layer reads every frame: what the person sees.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const size_t count = static_cast<size_t>(std::max(viewport[2], 0)) * static_cast<size_t>(std::max(viewport[3], 0));
    if (count == 0) {
        m_nStillFrames = 0;
        return;
    }
    m_IdlePixels.resize(count);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, m_IdlePixels.data());
    const size_t hash = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(m_IdlePixels.data()), count * sizeof(uint32_t)));
    if (hash == m_uIdlePictureHash) {
        ++m_nStillFrames;
    } else {
        m_uIdlePictureHash = hash;
        m_nStillFrames = 0;
    }
}

void CGLMapWindow2::OnPaint() {
    if (m_pWorld) {
        const int width = WorldWidth() + 2 * GetMarginX(), height = WorldHeight() + 2 * GetMarginY();
        if (width != m_nContentWidth || height != m_nContentHeight) SetContentSize(width, height);
        // A world still being set up shows nothing new; the old picture stays.
        // Validated all the same, or the paint would come back at once forever.
        if (m_pGameState && m_pGameState->IsWorldNotReady(*m_pWorld)) {
            ValidateRect(nullptr);
            return;
        }
    }
    if (!SkipThisFrame() && !Application().SuspendMapDrawingFlag()) Render();
    ValidateRect(nullptr);
}

void CGLMapWindow2::Render() {
    // A screen changing in steps shows the picture it had until it is done.
    if (qel::gui::IsPictureHeld()) return;
    if (SkipThisFrame()) return;
    if (Application().SuspendMapDrawingFlag() || !IsCreated()) return;
    if (!m_pWorld) {
        RenderWithoutWorld();
        return;
    }
    // Never wait for the world: while the turn server or an update holds
    // it, this frame is skipped and the previous picture stays.
    qel::ScopedLock lock(m_pWorld->GetMutex(), 0);
    if (!lock.IsLocked()) return;
    RenderWorld();
}

void CGLMapWindow2::RenderWithoutWorld() {
    if (!MakeCurrent()) return;
    const float* c = kBackgrounds[std::clamp(m_nBackgroundStyle, 0, 2)];
    glClearColor(c[0], c[1], c[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SetupProjection();
    for (CGLSprite* image : m_OverlayImages) image->Draw(40, 40);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    SetupProjection();
    glFinish();
    SwapBuffers();
    ++m_nFramesPresented;
    m_uLastFrameTick = qel::gui::GetTickCount();
}

void CGLMapWindow2::RenderWorld() {
    CWorldDesc& world = *m_pWorld;
    m_bMinimapChanged = false;
    EnsureTextureGrid();
    if (m_Tiles.GetColumns() == 0 || m_Tiles.GetRows() == 0 || !m_bTileGridReady) return;
    if (world.m_bRedrawRequest2) {
        m_bMinimapChanged = true;
        world.m_bRedrawRequest2 = false;
    }
    SyncVisibilityMaps();
    // A paint dispatched from inside a frame is dropped.
    if (m_bInFrame) return;
    m_bInFrame = true;
    struct SFrameEnd {
        bool& flag;
        ~SFrameEnd() { flag = false; }
    } frameEnd{m_bInFrame};

    if (m_fZoom != m_fZoomTarget) StepZoomAnimation();
    IMapApplication& app = Application();
    const double now = app.UpdateRunningTime();
    if (m_nWarmUpCount < 1) {
        ++m_nWarmUpCount;
        return;
    }
    if (m_pGameState)
        m_pGameState->OnObjectsFrameTime(world, static_cast<uint32_t>(static_cast<int64_t>(now * 1000.0)));
    if (!MakeCurrent()) return;
    // The terrain pass clears what it leaves uncovered.
    glClearColor(0.7f, 0.7f, 0.7f, 1);
    SetupProjection();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);

    const CRect visible = GetVisibleWorldRect();
    auto builder = MakeViewBuilder(visible);
    if (m_bFullRedrawRequest) {
        builder->RedrawAll();
        m_bFullRedrawRequest = m_bVisibilityRecomputeRequest = m_bVisibilityRefreshRequest = false;
        m_bMinimapChanged = true;
    }
    if (world.m_bRedrawRequest) {
        m_bVisibilityRecomputeRequest = true;
        world.m_bRedrawRequest = false;
    }
    const double dt = std::min(now - m_dLastFrameClock, 0.1);
    m_dLastFrameClock = now;
    if (world.m_bReplayMode && !world.m_bReplayPaused) {
        IMapReplayControl* replay = m_pGameState ? m_pGameState->GetReplayControl() : nullptr;
        float step = static_cast<float>(dt / 5.0);
        if (replay) step *= replay->GetSpeedFactor();
        world.AdvanceTime(false, world.GetReplayTime() + step);
        const float endTime = m_pGameState ? m_pGameState->GetReplayEndTime(world) : -1.0f;
        const float replayTime = world.GetReplayTime();
        if (static_cast<float>(world.GetCurrentTurn()) < replayTime || (endTime >= 0 && endTime < replayTime)) {
            world.SetReplayMode(false);
            if (m_pGameState) m_pGameState->RedrawUnitBar();
        }
        if (replay) replay->RefreshDisplay();
    }
    if (m_pGameState) m_pGameState->InvalidateTurnButton();
    // A recompute (a new turn's update, a change of sight) is the full pass:
    // ground that came into sight is drawn in this frame, not at the next order.
    if (m_bVisibilityRecomputeRequest) {
        builder->RecalculateAndRedrawVisibility(false);
        m_bVisibilityRecomputeRequest = false;
        m_bMinimapChanged = true;
        m_bVisibilityRefreshRequest = false;
    } else if (m_bVisibilityRefreshRequest) {
        builder->RecalculateAndRedrawVisibility(true);
        m_bVisibilityRefreshRequest = false;
    }
    if (world.m_bReplayMode && m_pGameState) m_pGameState->UpdateReplayPositions(world);

    IMapMinimap* minimaps[2] = {m_pGameState ? m_pGameState->GetGameScreenMinimap() : nullptr,
                                m_pGameState ? m_pGameState->GetMapEditorMinimap() : nullptr};
    bool bitmapChanged = false;
    if (m_bMinimapChanged) {
        for (IMapMinimap* minimap : minimaps) {
            if (!minimap) continue;
            builder->DrawMinimapBitmap(*minimap);
            bitmapChanged = true;
        }
    }
    const int w = WorldWidth(), h = WorldHeight();
    for (IMapMinimap* minimap : minimaps) {
        if (!minimap) continue;
        const CPoint c = ScreenToWorldWrapped(static_cast<int>(m_nViewWidth * 0.5f),
                                              static_cast<int>(m_nViewHeight * 0.5f));
        const float vw = m_nViewWidth / m_fZoom, vh = m_nViewHeight / m_fZoom;
        builder->SetView(c.x, c.y, vw, vh);
        if (w > 0 && h > 0)
            minimap->SetView(w, h, world.WrapsX(), world.WrapsY(), static_cast<float>(c.x) / w,
                             static_cast<float>(c.y) / h, vw / w, vh / h);
        minimap->Refresh(bitmapChanged);
    }

    DrawUnderObjects(*builder, visible);
    const CPoint hover = ScreenToWorldWrapped(m_LastMouse.x, m_LastMouse.y);
    builder->SetHoveredObject(world.TryFindObjectAt(static_cast<float>(hover.x), static_cast<float>(hover.y), true));
    CRect band;
    if (m_bShowBand && m_bLeftButtonDown) {
        const CPoint a = ScreenToWorld(m_LeftPress.x, m_LeftPress.y), b = ScreenToWorld(m_LastMouse.x, m_LastMouse.y);
        band = CRect(a.x, a.y, b.x, b.y);
    }
    builder->SetBandMarked(&m_BandMarked);
    builder->DrawOverlays(band);
    qel::mapgl::PayOwedCopy();
    DrawTurnSummaryIcons(world, m_fZoom, qel::gui::GetTickCount());
    if (m_pGameState) {
        // The screen's tools draw through the map's drawing, as the objects do.
        CGLMapDrawing drawing;
        drawing.m_pSettings = world.GetSettings();
        CMapDrawingScope scope(drawing);
        m_pGameState->DrawMapOverlay();
    }

    SetupPixelProjection();
    if (m_pMessageLines) m_pMessageLines->Draw(20, 20);
    if (m_pNoticeLines) m_pNoticeLines->Draw(m_nViewWidth - 150, 20);
    if (app.ShowFrameRate()) DrawFrameRate(now);
    SetupProjection();
    glFinish();
    if (m_bIdleFrame) NoteIdlePicture();
    SwapBuffers();
    ++m_nFramesPresented;
    m_uLastFrameTick = qel::gui::GetTickCount();
}

void CGLMapWindow2::DrawUnderObjects(IViewBuilder& builder, const CRect& visible) {
    std::vector<double>& key = m_BeneathVeilKey;
    key.clear();
    m_VeilKey.clear();
    // A builder that cannot say what its underlay is drawn from draws it;
    // what is kept stays with its key.
    if (!builder.GatherUnderlay(key, m_VeilKey)) {
        DrawTerrain(visible);
        return;
    }
    // The terrain's part: the view and what each tile holds.
    for (const double value : {double(m_nScrollX), double(m_nScrollY), double(m_fZoom), double(m_nViewWidth),
                               double(m_nViewHeight), double(GetMarginX()), double(GetMarginY()),
                               double(m_Tiles.GetColumns()), double(m_Tiles.GetRows())})
        key.push_back(value);
    for (int row = 0; row < m_Tiles.GetRows(); ++row)
        for (int column = 0; column < m_Tiles.GetColumns(); ++column) {
            const CGLTexture* tile = m_Tiles.GetTile(column, row);
            key.push_back(tile->IsDirty());
            key.push_back(tile->GetUploadSerial());
        }
    m_UnderlayKey = key;
    m_UnderlayKey.insert(m_UnderlayKey.end(), m_VeilKey.begin(), m_VeilKey.end());
    builder.SetKeptObjects(&m_Objects, &m_UnderlayKey, m_nViewWidth, m_nViewHeight);
    if (m_Underlay.Holds(m_UnderlayKey, m_nViewWidth, m_nViewHeight)) {
        // Copied before the first draw over it; not at all where the kept
        // picture of the objects over it is copied in its place.
        qel::mapgl::OweCopy([this] { m_Underlay.Restore(m_UnderlayKey, m_nViewWidth, m_nViewHeight); });
        builder.DrawBeneathVeil(true);
        builder.DrawVeil(true);
        return;
    }
    // While the viewer's own objects move, only the veil changes: it is owed
    // over the kept picture beneath it, so that a frame redrawing the
    // objects where they and the sight circles changed draws it there only.
    if (m_BeneathVeil.Holds(key, m_nViewWidth, m_nViewHeight)) {
        builder.DrawBeneathVeil(true);
        builder.SetKeptBeneathVeil(&m_BeneathVeil);
        builder.OweVeil([this] { m_BeneathVeil.Restore(m_BeneathVeilKey, m_nViewWidth, m_nViewHeight); },
                        [this] { m_Underlay.Offer(m_UnderlayKey, m_nViewWidth, m_nViewHeight); });
        return;
    }
    DrawTerrain(visible);
    builder.DrawBeneathVeil(false);
    m_BeneathVeil.Offer(key, m_nViewWidth, m_nViewHeight);
    builder.DrawVeil(false);
    m_Underlay.Offer(m_UnderlayKey, m_nViewWidth, m_nViewHeight);
}

void CGLMapWindow2::DrawTerrain(const CRect& visible) {
    constexpr int n = CTextureTileGrid::kTileSize;
    const int columns = m_Tiles.GetColumns(), rows = m_Tiles.GetRows();
    const int w = WorldWidth(), h = WorldHeight();
    const bool wrapX = m_pWorld->WrapsX(), wrapY = m_pWorld->WrapsY();
    const int firstColumn = visible.left / n - (visible.left < 0 ? 2 : 0), lastColumn = visible.right / n + 1;
    const int firstRow = visible.top / n - (visible.top < 0 ? 2 : 0), lastRow = visible.bottom / n + 1;
    auto floorDiv = [](int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); };
    // Only the tiles reaching past the map's edge have see-through texels;
    // the others are drawn unblended, which the software renderer fills
    // much faster and which gives the same pixels.
    bool blending = true;
    // Unzoomed, a texel lies on each pixel: the tiles' parts on the map are
    // copied into the picture as they are, instead of a bilinear blend per
    // pixel. Their texels beyond the map are fully transparent, so leaving
    // them out gives the same picture.
    const bool pixelExact = m_fZoom == 1.0f && IsViewPixelAligned();
    std::optional<qel::mapgl::CTextureCopier> copier;
    if (pixelExact) copier.emplace(m_nViewWidth, m_nViewHeight);
    const bool copying = copier && copier->Ok();
    // World units are pixels here.
    const int left = m_nScrollX - GetMarginX(), top = m_nScrollY - GetMarginY();
    // Copies go first and the frame's grey only beyond the map afterwards:
    // a clear of the whole picture would be rendered before the first copy
    // and then overwritten.
    if (!copying) glClear(GL_COLOR_BUFFER_BIT);
    auto isOpaque = [&](int column, int row) {
        const int c = column - floorDiv(column, columns) * columns, r = row - floorDiv(row, rows) * rows;
        return (c + 1) * n <= w && (r + 1) * n <= h;
    };
    auto blendFor = [&](int column, int row) {
        const bool opaque = isOpaque(column, row);
        if (opaque == blending) {
            blending = !opaque;
            if (blending) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
        }
    };
    for (int column = firstColumn; column <= lastColumn; ++column) {
        if (!wrapX && (column < 0 || column >= columns)) continue;
        for (int row = firstRow; row <= lastRow; ++row) {
            if (!wrapY && (row < 0 || row >= rows)) continue;
            // Each wrapped copy of the map starts exactly W (or H) after the
            // previous one although the grid is a whole number of tiles.
            const int qx = floorDiv(column, columns), qy = floorDiv(row, rows);
            const int x = n * column - (n - w % n) * qx, y = n * row - (n - h % n) * qy;
            CGLTexture* tile = m_Tiles.GetTile(column, row);
            if (copying) {
                // The tile's texels on the map: its left columns and top
                // rows, the texture's first ones. The tile and the picture
                // both hold their top rows first: rows go over as they are.
                const int c = column - qx * columns, r = row - qy * rows;
                const int width = std::min(n, w - c * n), height = std::min(n, h - r * n);
                if (width <= 0 || height <= 0) continue;
                if (tile->IsDirty()) tile->Upload();
                copier->Copy(tile->GetTextureName(), 0, 0, width, height, x - left, y - top);
                continue;
            }
            blendFor(column, row);
            if (pixelExact) tile->DrawPixelExact(x, y);
            else tile->DrawStretched(static_cast<float>(x), static_cast<float>(y), n, n);
        }
    }
    if (!blending) glEnable(GL_BLEND);
    if (copying) ClearBeyondTheMap(left, top);
}

void CGLMapWindow2::ClearBeyondTheMap(int left, int top) {
    const int w = WorldWidth(), h = WorldHeight(), vw = m_nViewWidth, vh = m_nViewHeight;
    // Bands of the view (GL's window pixels; row 0 is the top, as the
    // picture is kept) whose world point lies off a map that does not wrap
    // that way.
    CRect bands[4];
    int count = 0;
    if (!m_pWorld->WrapsX()) {
        if (left < 0) bands[count++] = CRect(0, 0, std::min(vw, -left), vh);
        if (left + vw > w) bands[count++] = CRect(std::max(0, w - left), 0, vw, vh);
    }
    if (!m_pWorld->WrapsY()) {
        if (top < 0) bands[count++] = CRect(0, 0, vw, std::min(vh, -top));
        if (top + vh > h) bands[count++] = CRect(0, std::max(0, h - top), vw, vh);
    }
    if (count == 0) return;
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < count; ++i) {
        const CRect& b = bands[i];
        if (b.Width() <= 0 || b.Height() <= 0) continue;
        glScissor(b.left, b.top, b.Width(), b.Height());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

void CGLMapWindow2::DrawFrameRate(double runningTime) {
    if (m_dRateLastTime > 0) {
        if (m_nRateCount < 5) {
            m_dRateSum += runningTime - m_dRateLastTime;
            ++m_nRateCount;
        } else {
            const int rate = m_dRateSum > 0 ? static_cast<int>(50.0 / m_dRateSum) : 0;
            m_nRateShown[0] = rate / 10;
            m_nRateShown[1] = rate % 10;
            m_nRateCount = 0;
            m_dRateSum = 0;
        }
        if (m_pGameState) {
            if (CGLSprite* first = m_pGameState->GetNumberImage(m_nRateShown[0])) first->Draw(5, 5);
            if (CGLSprite* second = m_pGameState->GetNumberImage(m_nRateShown[1])) second->Draw(17, 5);
        }
    }
    m_dRateLastTime = runningTime;
}
