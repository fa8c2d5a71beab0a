// The map window in a real window under the display: tiles painted by the
// test, frames driven by timer 1014 on the virtual clock, probes of the
// composed picture, the neighbours' calls recorded, the custom scroll bar
// dragged by input, and screenshots at several scrolls and zooms.
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdlib>
#include <thread>
#include <vector>

#include "mapview/MapWindowTestKit.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "platform/ProfileIni.h"
#include "platform/gui/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/BCSuperScroll.h"
#include "toolkit/ImageFile.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "toolkit/ToolkitPicturesFake.h"

namespace qel::mapview::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::Probe;
using qel::gui::test::Pump;

constexpr COLORREF kGrey = RGB(178, 178, 178);
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kYellow = RGB(255, 255, 0);

bool Near(COLORREF a, COLORREF b) {
    // Two steps in each channel leave room for rounding on the way to the screen. The texel tests
    // further down do not use this; they compare exactly.
    return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 2;
}

std::string Rgb(COLORREF c) {
    return "(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

::testing::AssertionResult ColourIs(int x, int y, COLORREF colour) {
    // The result is returned instead of checked here, so that a failure carries both colours.
    const COLORREF got = Probe(x, y);
    if (Near(got, colour)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << x << ", " << y << "): " << Rgb(got) << " wanted " << Rgb(colour);
}
// A macro, so that the test framework reports the line of the probe and not one line inside a
// helper; a message can still be added with <<.
#define EXPECT_COLOUR(x, y, colour) EXPECT_TRUE(ColourIs(x, y, colour))

// Drives a real map window, child of a 640 x 480 frame, one timer period at a time. The window is
// not created in SetUp but by Create(), so a test can first set the game state, the builders or
// the picture loader. The usual order is Create, Show, PaintTiles, then Tick and probes.
class MapWindowFrameTest : public qel::gui::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A fatal failure in the base SetUp leaves just that function, so it has to be asked for
        // here before windows are made.
        if (HasFatalFailure()) return;
        qel::SetProfileIniPath(m_dir.File(L"Profile.ini"));
        m_frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        m_map.m_pApplication = &m_app;
        m_map.m_bNoScrollBars = true;
    }
    void TearDown() override {
        // The map window is the frame's child, so it goes first; the base class, set up first, is
        // torn down last.
        m_map.DestroyWindow();
        m_frame.DestroyWindow();
        qel::SetProfileIniPath(CString());
        GuiTest::TearDown();
    }
    void Create(int height = 480) {
        // A height below 480 leaves a strip of the frame free under the map, which the scroll bar
        // test uses.
        m_map.Create(CRect(0, 0, 640, height), &m_frame);
        Pump();
    }
    // One timer period: timer 1014 draws a frame.
    int Tick() { return TickMapWindow(m_map); }
    // Shows the world and lets the first (warm-up) frame pass.
    void Show(CTestWorld& w) {
        // The first frame after a new world is set draws nothing, so without this tick a test's
        // first expected frame would be missing.
        m_map.SetWorld(w.world.get());
        Tick();
    }
    // Every map texel of the tiles gets the colour of its column, or of the function.
    void PaintTiles(std::function<COLORREF(int worldX, int worldY)> colour) {
        // The tiles have to exist before they can be painted, so a world must be set already when
        // this is called.
        m_map.EnsureTextureGrid();
        const CTextureTileGrid& grid = m_map.GetTiles();
        for (int ty = 0; ty < grid.GetRows(); ++ty)
            for (int tx = 0; tx < grid.GetColumns(); ++tx) {
                CGLTexture* tile = grid.GetTile(tx, ty);
                for (int j = 0; j < 256; ++j)
                    for (int i = 0; i < 256; ++i) {
                        // Texels beyond the world's edge have alpha 0 and must keep it, or the
                        // ground would run on into the margin. In a world of 1000 the last tile
                        // covers 768 .. 1023, and its texels from 232 on are left alone.
                        if (tile->PixelAt(i, j)[3] == 0) continue;
                        const COLORREF c = colour(tx * 256 + i, ty * 256 + j);
                        // SetPixel takes blue first, while a COLORREF is taken apart by channel.
                        const uint8_t bgr[3] = {static_cast<uint8_t>(GetBValue(c)), static_cast<uint8_t>(GetGValue(c)),
                                                static_cast<uint8_t>(GetRValue(c))};
                        tile->SetPixel(i, j, bgr);
                    }
            }
    }
    // The 640 x 480 frame just drawn, RGBA, top row first: GL's row 0 is the
    // picture's top.
    bool ReadFrame(std::vector<uint8_t>& picture) {
        if (!m_map.MakeCurrent()) return false;
        picture.assign(640u * 480u * 4, 0);
        // Rows are read without padding to match the buffer's size; 4 is GL's default and is put
        // back so that later reads find the usual state.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_map.SwapBuffers();
        return true;
    }
    void PaintColumns() {
        PaintTiles([](int x, int) {
            // In a world of 1000 red covers x 0 .. 255, green 256 .. 511, blue 512 .. 767 and
            // yellow the rest. The fifth entry serves x from 1024; a world wider than 1280 would
            // read past the array.
            const COLORREF byColumn[] = {kRed, kGreen, kBlue, kYellow, kRed};
            return byColumn[x / 256];
        });
    }

    qel::test::TempDir m_dir;
    qel::gui::test::CRecorder m_frame;
    CTestApplication m_app;
    CGLMapWindow2 m_map;
    CImageFilePictureLoader m_loader;
};

TEST_F(MapWindowFrameTest, TileGridCoversTheWorldAndLeavesTheRestTransparent) {
    Create();
    const struct {
        int size, tiles;
    } cases[] = {{1000, 4}, {1024, 5}, {256, 2}, {255, 1}};
    // The count is size / 256 + 1, so an exact multiple gets one more tile: 1000 gives 4, but 1024
    // gives 5 and 256 gives 2. That way the texel just past the edge exists and can be
    // transparent.
    for (const auto& c : cases) {
        CTestWorld w(c.size, c.size, false, false);
        m_map.SetWorld(w.world.get());
        m_map.EnsureTextureGrid();
        const CTextureTileGrid& grid = m_map.GetTiles();
        ASSERT_EQ(grid.GetColumns(), c.tiles) << c.size;
        ASSERT_EQ(grid.GetRows(), c.tiles);
        const int last = c.size - 1;
        EXPECT_EQ(grid.GetTile(last / 256, last / 256)->PixelAt(last % 256, last % 256)[3], 255) << c.size;
        EXPECT_EQ(grid.GetTile(c.size / 256, 0)->PixelAt(c.size % 256, 0)[3], 0) << c.size;
        EXPECT_EQ(grid.GetTile(0, c.size / 256)->PixelAt(0, c.size % 256)[3], 0) << c.size;
        // Tile indices wrap: -1 is the last column and the count itself is the first again.
        // Drawing across a seam relies on such indices.
        EXPECT_EQ(grid.GetTile(-1, 0), grid.GetTile(c.tiles - 1, 0));
        EXPECT_EQ(grid.GetTile(0, c.tiles), grid.GetTile(0, 0));
        // This world ends with the loop's pass, so the map lets go of it first.
        m_map.SetWorld(nullptr);
    }
}

TEST_F(MapWindowFrameTest, FirstLockedFrameShowsNothingThenTerrainAndGreyBeyondTheMap) {
    Create();
    CTestWorld w(1000, 1000, false, false);
    m_map.SetWorld(w.world.get());
    PaintColumns();
    // The scroll includes the margin of 30, so the left edge is 420 - 30 = 390 and screen x is
    // world x - 390.
    m_map.m_nScrollX = 420;  // world x 390 .. 1030
    EXPECT_EQ(Tick(), 0) << "the first frame with the world locked draws nothing";
    EXPECT_EQ(Tick(), 1);
    EXPECT_COLOUR(990 - 390, 200, kYellow);
    EXPECT_COLOUR(1010 - 390, 200, kGrey);
    EXPECT_COLOUR(600 - 390, 200, kBlue);
    // Screen row 10 is world y 10 - 30 = -20.
    EXPECT_COLOUR(300, 10, kGrey) << "above the map";
    SaveScreenshot("mapwindow-flat-edge");
}

TEST_F(MapWindowFrameTest, WrappedCopiesStartExactlyOneWorldApart) {
    Create();
    CTestWorld w(1000, 1000, true, false);
    Show(w);
    PaintColumns();
    // Column 4 (tile 0 again) lies at x 1000, not 1024.
    m_map.m_nScrollX = 900;
    EXPECT_EQ(Tick(), 1);
    // There is no x margin when x wraps, so screen x is world x - 900. World 1003 is x 3 of the
    // next copy, red; placed at the tile pitch, that copy would not start before 1024.
    EXPECT_COLOUR(995 - 900, 200, kYellow);
    EXPECT_COLOUR(1003 - 900, 200, kRed);
    EXPECT_COLOUR(1260 - 900, 200, kGreen);
    EXPECT_COLOUR(110, 10, kGrey) << "y does not wrap";
    SaveScreenshot("mapwindow-wrap-seam");
    // Column -1 (tile 3) at -232, column -2 (tile 2) before it.
    m_map.m_nScrollX = -300;
    EXPECT_EQ(Tick(), 1);
    // World -100 is 900, yellow, and -240 is 760, which falls in the blue column; the copy of tile
    // 3 starts at 768 - 1000 = -232.
    EXPECT_COLOUR(-100 + 300, 200, kYellow);
    EXPECT_COLOUR(-5 + 300, 200, kYellow);
    EXPECT_COLOUR(-240 + 300, 200, kBlue);
    EXPECT_COLOUR(5 + 300, 200, kRed);
}

TEST_F(MapWindowFrameTest, SkippedFramesAndSuspendFlagHoldTheMapBack) {
    Create();
    CTestWorld w(1000, 1000, false, false);
    Show(w);
    // The count holds back two ticks. The flag stays set through the first and is cleared by the
    // second, so the third can draw.
    m_app.m_nSkip = 2;
    m_app.m_bSuspend = true;
    EXPECT_EQ(Tick(), 0);
    EXPECT_TRUE(m_app.m_bSuspend);
    EXPECT_EQ(Tick(), 0);
    EXPECT_FALSE(m_app.m_bSuspend) << "the last skipped frame clears the suspend flag";
    EXPECT_EQ(Tick(), 1);
    // Without a count nothing clears the flag, so it blocks both the timer and a paint until
    // someone resets it.
    m_app.m_bSuspend = true;
    EXPECT_EQ(Tick(), 0);
    const int before = m_map.m_nFramesPresented;
    m_map.Invalidate();
    Pump();
    EXPECT_EQ(m_map.m_nFramesPresented, before) << "a paint while suspended draws nothing";
}

// With an idle rate the still view draws at that rate, its timer sleeping in
// between; input, a zoom, the replay, a message line or a redraw asked for
// by a handler draw every tick again. Idle frames that keep showing the same
// picture slow to the still rate until the picture or a message changes.
TEST_F(MapWindowFrameTest, AStillViewDrawsAtTheIdleRateAndWakesForWhatMoves) {
    Create();
    CTestWorld w(1000, 1000, false, false);
    Show(w);
    Tick();
    m_map.m_nIdleFramePeriodMs = CGLMapWindow2::kIdleFramePeriodMs;
    // Past the wake of any input before.
    for (UINT ms = 0; ms < CGLMapWindow2::kAwakeAfterInputMs; ms += CGLMapWindow2::kFramePeriodMs) Tick();
    auto framesOver = [&](UINT ms) {
        int frames = 0;
        for (UINT t = 0; t < ms; t += CGLMapWindow2::kFramePeriodMs) frames += Tick();
        return frames;
    };
    auto post = [&] {
        // WM_NULL asks for nothing, so any effect comes from the mere arrival of a message.
        m_map.PostMessage(WM_NULL);
        Pump();
    };
    constexpr UINT kSpan = 1000;
    const int idle = framesOver(kSpan);
    // One frame either way, as the span may begin anywhere within an idle period.
    EXPECT_GE(idle, static_cast<int>(kSpan / CGLMapWindow2::kIdleFramePeriodMs) - 1);
    EXPECT_LE(idle, static_cast<int>(kSpan / CGLMapWindow2::kIdleFramePeriodMs) + 1);
    EXPECT_TRUE(qel::gui::IsTimerDozing(&m_map, CGLMapWindow2::kFrameTimer)) << "no tick between idle frames";
    const int every = static_cast<int>(kSpan / CGLMapWindow2::kFramePeriodMs);

    // Nothing on this map moves: the same picture slows to the still rate.
    framesOver(CGLMapWindow2::kStillAfterMs);
    EXPECT_LE(framesOver(3 * kSpan), 3 * static_cast<int>(kSpan / CGLMapWindow2::kStillFramePeriodMs) + 1);
    // A posted message may have changed anything: the idle rate again.
    post();
    EXPECT_GE(framesOver(kSpan), idle - 1);
    // So does a picture that changed with no message.
    framesOver(CGLMapWindow2::kStillAfterMs + kSpan);
    // The tiles change without a message, so the map can notice it only by comparing the picture
    // at its next still frame; one still period is waited for that frame.
    PaintTiles([](int, int) { return kRed; });
    framesOver(CGLMapWindow2::kStillFramePeriodMs);
    EXPECT_COLOUR(300, 200, kRed);
    EXPECT_GE(framesOver(kSpan), idle - 1) << "the new picture is not the still one";

    qel::gui::test::MouseMove(100, 100);
    Pump();
    EXPECT_GE(framesOver(kSpan - 50), every - 3) << "input wakes it";
    framesOver(CGLMapWindow2::kAwakeAfterInputMs);
    EXPECT_LE(framesOver(kSpan), idle + 1) << "and it settles again";

    m_map.m_MessageLineList.AddLine(0, 0, L"A line", 600);
    post();
    EXPECT_GE(framesOver(500), 500 / static_cast<int>(CGLMapWindow2::kFramePeriodMs) - 1) << "a line slides and fades";
    framesOver(kSpan);

    w.world->m_bReplayMode = true;
    w.world->m_bReplayPaused = true;
    post();
    EXPECT_LE(framesOver(kSpan), idle + 1) << "a paused replay is still";
    w.world->m_bReplayMode = false;
    w.world->m_bReplayPaused = false;

    // Just after an idle frame a request draws at the next tick, once.
    for (int i = 0; i < 60 && Tick() == 0; ++i) {}
    EXPECT_EQ(Tick(), 0);
    m_map.m_bVisibilityRefreshRequest = true;
    const int before = m_map.m_nFramesPresented;
    post();
    // No Tick() lies between the request and this count, so the frame comes from handling the
    // message. The tick after it draws nothing: the request was used up.
    EXPECT_EQ(m_map.m_nFramesPresented - before, 1) << "at once after the handler that asked";
    EXPECT_EQ(Tick(), 0);

    m_map.m_nIdleFramePeriodMs = 0;
    // The timer may still be dozing from the idle rate, so it is set anew; the count below is
    // exact and allows no late first tick.
    m_map.SetTimer(CGLMapWindow2::kFrameTimer, CGLMapWindow2::kFramePeriodMs);
    // This needs a frame period that divides 1000: the loop rounds the number of ticks up and the
    // division rounds it down. A period of 30 would give 34 against 33.
    EXPECT_EQ(framesOver(kSpan), every) << "without an idle rate every tick draws";
}

// Hidden, the window's timer sleeps; shown, it draws at once.
TEST_F(MapWindowFrameTest, AHiddenMapSleepsUntilShown) {
    Create();
    CTestWorld w(1000, 1000, false, false);
    Show(w);
    m_map.ShowWindow(SW_HIDE);
    // The tick lets the map notice that it is hidden; the timer is asked after it, not straight
    // after ShowWindow.
    Tick();
    EXPECT_TRUE(qel::gui::IsTimerDozing(&m_map, CGLMapWindow2::kFrameTimer));
    EXPECT_EQ(Tick(), 0);
    m_map.ShowWindow(SW_SHOW);
    // No tick has passed since the window was shown, so showing it wakes the timer directly.
    EXPECT_FALSE(qel::gui::IsTimerDozing(&m_map, CGLMapWindow2::kFrameTimer));
    // At least one and not exactly one, since the paint of the shown window may add a frame.
    EXPECT_GE(Tick(), 1);
}

TEST_F(MapWindowFrameTest, WhileAnotherThreadHoldsTheWorldThePictureStays) {
    Create();
    CTestWorld w(1000, 1000, false, false);
    Show(w);
    PaintTiles([](int, int) { return kRed; });
    ASSERT_EQ(Tick(), 1);
    EXPECT_COLOUR(300, 200, kRed);
    // The tiles turn green before the lock is taken, so red on the screen later shows that no
    // frame was drawn meanwhile.
    PaintTiles([](int, int) { return kGreen; });

    std::atomic<bool> held{false}, release{false};
    // The thread gives the lock back only when told to, after the ticks, so a frame that waited
    // for the lock would hang here. Up to the join the checks must be EXPECT: an ASSERT would
    // return with the thread still joinable, and its destructor would end the program.
    std::thread holder([&] {
        qel::ScopedLock lock(w.world->GetMutex());
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(Tick(), 0);
    // A paint request must not wait for the lock either.
    m_map.Invalidate();
    Pump();
    EXPECT_COLOUR(300, 200, kRed) << "the previous picture stays";
    release = true;
    holder.join();
    EXPECT_EQ(Tick(), 1);
    EXPECT_COLOUR(300, 200, kGreen);
}

TEST_F(MapWindowFrameTest, WithoutAWorldTheBackgroundAndOverlayImagesShow) {
    qel::SetPictureLoader(&m_loader);
    Create();
    const struct {
        int style;
        COLORREF colour;
    } cases[] = {{0, kGrey}, {1, RGB(21, 58, 166)}, {2, RGB(66, 145, 46)}};
    for (const auto& c : cases) {
        m_map.m_nBackgroundStyle = c.style;
        // Without a world there is no warm-up frame, so the first tick already draws.
        EXPECT_EQ(Tick(), 1);
        EXPECT_COLOUR(600, 400, c.colour);
    }
    std::vector<uint8_t> px(10 * 10 * 4);
    // First and last byte of each pixel: opaque red.
    for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 3] = 255;
    std::vector<uint8_t> png;
    ASSERT_GT(WritePngToMemory(px.data(), 10, 10, 32, png), 0);
    const CString path = m_dir.File(L"overlay.png");
    qel::test::WriteAll(path, std::string(png.begin(), png.end()));
    CGLSprite image;
    ASSERT_TRUE(image.LoadNow(path, 0, 0, 0));
    m_map.AddOverlayImage(&image);
    EXPECT_EQ(Tick(), 1);
    EXPECT_COLOUR(45, 45, kRed);
    // Ten pixels to the left is outside the image. The style from the loop's last pass is still
    // set, so that background shows here.
    EXPECT_COLOUR(35, 45, RGB(66, 145, 46));
    SaveScreenshot("mapwindow-no-world");
    // The map was given a pointer to a local sprite, so it is taken out before the sprite goes.
    m_map.ClearOverlayImages();
    EXPECT_EQ(Tick(), 1);
    EXPECT_COLOUR(45, 45, RGB(66, 145, 46));
    qel::SetPictureLoader(nullptr);
}

TEST_F(MapWindowFrameTest, FramePassesRunInOrder) {
    CLog log;
    CTestWorld w(1000, 1000, false, false);
    CRecordingGameState state(log, &w.settings);
    CRecordingBuilders builders(log);
    state.m_bScreens = true;
    m_map.m_pGameState = &state;
    m_map.m_pViewBuilders = &builders;
    Create();
    Show(w);
    EXPECT_EQ(log, CLog{}) << "nothing reaches the neighbours in the warm-up frame";
    // The application's clock is in seconds and the pass gets milliseconds: 2.5 is logged as 2500.
    m_app.m_dTime = 2.5;
    // The band is drawn from the press to the last mouse point, in world units: less the margins
    // of 30, (10, 10) and (110, 60) become (-20, -20) and (80, 30).
    m_map.m_bShowBand = true;
    m_map.m_bLeftButtonDown = true;
    m_map.m_LeftPress = CPoint(10, 10);
    m_map.m_LastMouse = CPoint(110, 60);
    EXPECT_EQ(Tick(), 1);
    // The builder gets the visible rectangle, -30 to 640 - 30 and 480 - 30, and the minimaps its
    // centre (290, 210). The world has not been drawn yet, so this frame redraws everything,
    // computes the visibility in full and makes both minimap bitmaps.
    const CLog first = {"Tick 2500",
                        "Builder -30,-30,610,450",
                        "RedrawAll",
                        "TurnButton",
                        "Visibility full",
                        "MinimapBitmap",
                        "MinimapBitmap",
                        "SetView 290,210",
                        "GameMinimap.SetView 1000x1000 290,210",
                        "GameMinimap.Refresh changed",
                        "SetView 290,210",
                        "EditorMinimap.SetView 1000x1000 290,210",
                        "EditorMinimap.Refresh changed",
                        "Hover none",
                        "Overlays -20,-20,80,30",
                        "Builder.End"};
    EXPECT_EQ(log, first);
    log.clear();
    m_map.m_bLeftButtonDown = false;
    m_map.m_bVisibilityRefreshRequest = true;
    EXPECT_EQ(Tick(), 1);
    // Asked for a refresh alone, the second frame does it incrementally: no full redraw, no new
    // bitmaps, and the minimaps are told that nothing changed. With the button up the band is an
    // empty rectangle, although m_bShowBand is still set.
    const CLog second = {"Tick 2500",
                         "Builder -30,-30,610,450",
                         "TurnButton",
                         "Visibility incremental",
                         "SetView 290,210",
                         "GameMinimap.SetView 1000x1000 290,210",
                         "GameMinimap.Refresh same",
                         "SetView 290,210",
                         "EditorMinimap.SetView 1000x1000 290,210",
                         "EditorMinimap.Refresh same",
                         "Hover none",
                         "Overlays 0,0,0,0",
                         "Builder.End"};
    EXPECT_EQ(log, second);

    // Region redraws: the whole map once; a rectangle with its wrapped copies.
    log.clear();
    m_map.RedrawRegion(0, 1000, 0, 1000);
    EXPECT_EQ(log, (CLog{"Builder 0,0,0,0", "RedrawCells 0 1000 0 1000", "Builder.End"}));
    CTestWorld round(1000, 1000, true, false);
    m_map.SetWorld(round.world.get());
    log.clear();
    // The rectangle crosses the seam, so it is redrawn three times, shifted by -1000, 0 and 1000,
    // and cells on both sides are reached. On the flat world above one call was enough. Outside a
    // frame the builder is opened with an empty rectangle.
    m_map.RedrawRegion(990, 1010, 0, 10);
    EXPECT_EQ(log, (CLog{"Builder 0,0,0,0", "RedrawCells -10 10 0 10", "RedrawCells 990 1010 0 10",
                         "RedrawCells 1990 2010 0 10", "Builder.End"}));
    // A visibility refresh now, when one was asked for.
    log.clear();
    // The new world has not been computed yet, so its first refresh is a full one. It clears the
    // requests in the map and in the world, which is why the second call does nothing.
    m_map.RefreshVisibilityNow();
    EXPECT_EQ(log, (CLog{"Builder 0,0,0,0", "Visibility full", "MinimapBitmap", "MinimapBitmap", "Builder.End"}));
    EXPECT_FALSE(m_map.m_bVisibilityRecomputeRequest);
    EXPECT_FALSE(round.world->m_bRedrawRequest);
    log.clear();
    m_map.RefreshVisibilityNow();
    EXPECT_EQ(log, CLog{}) << "nothing asked: nothing done";
    m_map.SetWorld(nullptr);
}

TEST_F(MapWindowFrameTest, ReplayStepsAFifthOfTheFrameTimeTimesTheSpeed) {
    CLog log;
    CTestWorld w(1000, 1000, false, false);
    CRecordingGameState state(log, &w.settings);
    state.m_bReplayControl = true;
    state.m_Replay.m_fFactor = 2.0f;
    m_map.m_pGameState = &state;
    Create();
    Show(w);
    // Replay time counts in turns: in turn 5 it runs from 4 to 5.
    w.world->m_Calendar.m_iCurrentTurn = 5;
    w.world->AdvanceTime(true, 4.0f);
    w.world->m_bReplayMode = true;
    // Time that passed before the replay must not count as the first frame's length.
    m_map.ResetFrameClock();
    m_app.m_dTime += 0.05;
    EXPECT_EQ(Tick(), 1);
    // 0.05 s / 5 * 2.0 = 0.02 on top of 4.0.
    EXPECT_NEAR(w.world->GetReplayTime(), 4.02f, 1e-4);
    EXPECT_NE(std::find(log.begin(), log.end(), "Replay.Refresh"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "ReplayPositions"), log.end());
    // A long stall counts as a tenth of a second.
    m_app.m_dTime += 3.0;
    Tick();
    // The 3 seconds are cut to 0.1: 0.1 / 5 * 2.0 = 0.04, so 4.02 becomes 4.06.
    EXPECT_NEAR(w.world->GetReplayTime(), 4.06f, 1e-4);
    // Paused: the time stands.
    w.world->m_bReplayPaused = true;
    m_app.m_dTime += 0.05;
    Tick();
    EXPECT_NEAR(w.world->GetReplayTime(), 4.06f, 1e-4);
    w.world->m_bReplayPaused = false;
    // Past the turn, or past the player's end time, the replay ends.
    const struct {
        float from, endTime;
        bool ends;
    } cases[] = {{4.99f, -1.0f, true}, {4.90f, -1.0f, false}, {4.40f, 4.41f, true}, {4.40f, 4.5f, false}};
    // Each frame adds 0.02. 4.99 becomes 5.01 and passes turn 5; 4.40 becomes 4.42, past an end of
    // 4.41 but not of 4.5. An end time of -1 sets no limit.
    for (const auto& c : cases) {
        // An earlier case may have ended the replay, so it is switched on again.
        w.world->m_bReplayMode = true;
        w.world->AdvanceTime(true, c.from);
        state.m_fReplayEnd = c.endTime;
        log.clear();
        m_app.m_dTime += 0.05;
        Tick();
        EXPECT_EQ(w.world->m_bReplayMode, !c.ends) << c.from << " " << c.endTime;
        // The end of a replay refreshes the unit bar once; a replay that goes on leaves it alone.
        EXPECT_EQ(std::count(log.begin(), log.end(), "UnitBar"), c.ends ? 1 : 0);
    }
}

TEST_F(MapWindowFrameTest, NotReadyWorldPaintsNothingAndIsValidated) {
    CLog log;
    CTestWorld w(1000, 1000, false, false);
    CRecordingGameState state(log, &w.settings);
    m_map.m_pGameState = &state;
    Create();
    Show(w);
    PaintTiles([](int, int) { return kBlue; });
    ASSERT_EQ(Tick(), 1);
    state.m_bNotReady = true;
    // Red waits in the tiles while blue is on the screen, so a frame drawn too early would show.
    PaintTiles([](int, int) { return kRed; });
    const int before = m_map.m_nFramesPresented;
    m_map.Invalidate();
    Pump();  // returns: the paint was validated, not posted again forever
    EXPECT_EQ(m_map.m_nFramesPresented, before);
    EXPECT_COLOUR(300, 200, kBlue);
    state.m_bNotReady = false;
    // The same kind of paint request now draws, so the state alone had held it back.
    m_map.Invalidate();
    Pump();
    EXPECT_EQ(m_map.m_nFramesPresented, before + 1);
    EXPECT_COLOUR(300, 200, kRed);
}

TEST_F(MapWindowFrameTest, DetachedWorldCanGoAtOnce) {
    Create();
    auto w = std::make_unique<CTestWorld>(1000, 1000, true, true);
    Show(*w);
    ASSERT_EQ(Tick(), 1);
    // No frame runs between letting go and destroying the world. The tick and the conversion that
    // follow would reach a dead world if the map had kept anything of it.
    m_map.SetWorld(nullptr);
    w.reset();
    EXPECT_EQ(Tick(), 1);
    EXPECT_COLOUR(300, 200, kGrey);
    EXPECT_EQ(m_map.ScreenToWorldWrapped(-5, 7), CPoint(-5, 7));
}

TEST_F(MapWindowFrameTest, DraggingTheCustomScrollBarScrollsTheMap) {
    qel::gui::test::CFakeToolkitPictures pictures;
    for (const wchar_t* name : {L"ScrollbarLeftEdge", L"ScrollbarRightEdge", L"ScrollbarLeftRight80",
                                L"ScrollbarLeftRight20", L"ScrollbarLeftRight8", L"ScrollbarLeftRight2"})
        pictures.Add(CString(L"Data\\Images\\") + name + L".png", 2, 18, RGB(40, 60, 200));
    Create(440);
    CTestWorld w(1000, 1000, true, false);
    Show(w);
    PaintColumns();
    m_map.Invalidate();
    Pump();  // the paint sets the content size
    CBCSuperScroll bar;
    bar.m_pTarget = &m_map;
    bar.m_nOrientation = CBCSuperScroll::kHorizontal;
    bar.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 450, 640, 468), &m_frame, 77);
    m_map.m_pHorizontalScroll = &bar;
    // The thumb is worked out from the map's content size, so this comes after the paint above.
    bar.UpdateThumb();
    Pump();
    ASSERT_EQ(m_map.m_nScrollX, 0);
    EXPECT_EQ(bar.m_nLastThumbStart, 0);
    // y 459 is the middle of the bar, and x 100 lies on the thumb, which starts at 0.
    qel::gui::test::MouseDown(100, 459);
    qel::gui::test::MouseMove(150, 459);
    qel::gui::test::MouseMove(200, 459);
    qel::gui::test::MouseUp(200, 459);
    // A content of 1000 runs along a bar of 640, so the map moves further than the 100 pixels of
    // the drag.
    EXPECT_GT(m_map.m_nScrollX, 100);
    EXPECT_GT(bar.m_nLastThumbStart, 50) << "the thumb follows the map";
    Tick();
    const int worldX = m_map.ScreenToWorldWrapped(320, 200).x;
    const COLORREF byColumn[] = {kRed, kGreen, kBlue, kYellow};
    // The colour is looked up for wherever the drag ended, not for a fixed scroll. The modulo
    // matters at the seam: a wrapped x may be 1000, which is red like 0, while 1000 / 256 would
    // pick yellow.
    EXPECT_COLOUR(320, 200, byColumn[(worldX % 1000) / 256]);
    SaveScreenshot("mapwindow-scrollbar-dragged");
    bar.DestroyWindow();
}

// Unzoomed, every pixel of the terrain is its texel exactly: the opaque
// tiles are copied, the edge tiles sampled unfiltered, across the seam too.
TEST_F(MapWindowFrameTest, UnzoomedTerrainShowsEachTexelOnItsPixel) {
    Create();
    CTestWorld w(1000, 1000, true, false);
    Show(w);
    // One step in x changes the channels by 7, 13 and 1, one in y by 3, 0 and 11, all modulo 256,
    // so a picture shifted by a single pixel in either direction fails.
    auto texel = [](int x, int y) { return RGB((x * 7 + y * 3) % 256, (x * 13) % 256, (y * 11 + x) % 256); };
    PaintTiles(texel);
    // Both are set together; with the zoom alone changed, the map would start a zoom movement.
    m_map.m_fZoom = m_map.m_fZoomTarget = 1.0f;
    // Across the x seam; and world (750, 600) at the top-left, where the
    // map's last tiles reach past its right and bottom edges (the bottom
    // ones into the margin).
    for (const bool corner : {false, true}) {
        if (corner) {
            m_map.m_nScrollX = m_map.GetMarginX() + 750;
            m_map.m_nScrollY = m_map.GetMarginY() + 600;
        } else {
            m_map.ScrollTo(0, 100);
        }
        ASSERT_EQ(Tick(), 1);
        std::vector<uint8_t> picture;
        ASSERT_TRUE(ReadFrame(picture));
        int compared = 0, wrong = 0, margin = 0;
        for (int sy = 0; sy < 480; ++sy)
            for (int sx = 0; sx < 640; ++sx) {
                const CPoint at = m_map.ScreenToWorldWrapped(sx, sy);
                const uint8_t* p = &picture[(static_cast<size_t>(sy) * 640 + sx) * 4];
                if (at.y < 0 || at.y >= 1000) {  // the margin: the frame's grey
                    // Counts the rows below the map that have the right grey. From world y 600 the
                    // view ends at 1079, so 400 rows show the map and 80 the margin, which gives
                    // the 640 * 80 below.
                    margin += at.y >= 1000 && RGB(p[0], p[1], p[2]) == RGB(178, 178, 178);
                    continue;
                }
                const COLORREF want = texel((at.x % 1000 + 1000) % 1000, at.y);
                ++compared;
                // The first five wrong pixels are reported one by one; the rest go into the count,
                // so a broken frame does not flood the log.
                if (RGB(p[0], p[1], p[2]) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << sx << ", " << sy << ") world (" << at.x << ", " << at.y << ")";
            }
        // Guards against passing with hardly any terrain compared.
        EXPECT_GT(compared, 640 * 200) << corner;
        EXPECT_EQ(wrong, 0) << corner;
        if (corner) {
            EXPECT_EQ(margin, 640 * 80);
        }
    }
}

// Unzoomed, the frame is not cleared where the terrain covers it: beyond a
// flat map every pixel is the frame's grey on each side, with nothing left
// of the frame before, which the terrain filled.
TEST_F(MapWindowFrameTest, UnzoomedBeyondAFlatMapIsGreyOnEverySide) {
    Create();
    CTestWorld w(1000, 1000, false, false);
    Show(w);
    auto texel = [](int x, int y) { return RGB((x * 5 + y) % 256, (y * 7) % 256, (x + y * 3) % 256); };
    PaintTiles(texel);
    m_map.m_fZoom = m_map.m_fZoomTarget = 1.0f;
    const struct {
        const char* name;
        int left, top;  // world point at the view's top-left
    } views[] = {{"inside", 300, 300}, {"top-left", -100, -50},    {"inside", 300, 300},
                 {"bottom-right", 500, 700}, {"inside", 300, 300}, {"wider than the map", -700, -600}};
    // The "inside" views lie wholly on the map and fill the frame with terrain, so whatever the
    // next view fails to overwrite stays visible. The last view ends at world (-61, -121) and
    // therefore shows no map at all.
    for (const auto& v : views) {
        // The scroll is written directly, as ScrollBy and ScrollTo would clamp these positions.
        m_map.m_nScrollX = m_map.GetMarginX() + v.left;
        m_map.m_nScrollY = m_map.GetMarginY() + v.top;
        ASSERT_EQ(Tick(), 1) << v.name;
        std::vector<uint8_t> picture;
        ASSERT_TRUE(ReadFrame(picture));
        int wrong = 0, grey = 0;
        for (int sy = 0; sy < 480; ++sy)
            for (int sx = 0; sx < 640; ++sx) {
                const int x = v.left + sx, y = v.top + sy;
                const bool onMap = x >= 0 && x < 1000 && y >= 0 && y < 1000;
                const uint8_t* p = &picture[(static_cast<size_t>(sy) * 640 + sx) * 4];
                const COLORREF want = onMap ? texel(x, y) : kGrey;
                grey += !onMap;
                if (RGB(p[0], p[1], p[2]) != want && ++wrong <= 5)
                    ADD_FAILURE() << v.name << ": pixel (" << sx << ", " << sy << ") " << Rgb(RGB(p[0], p[1], p[2]))
                                  << " wanted " << Rgb(want);
            }
        EXPECT_EQ(wrong, 0) << v.name;
        if (std::string(v.name) != "inside") {
            // Makes sure that the view really reached past the map, or the check above would prove
            // nothing about the grey.
            EXPECT_GT(grey, 0) << v.name;
        }
    }
}

TEST_F(MapWindowFrameTest, ScreenshotsAtScrollsAndZooms) {
    Create();
    CTestWorld w(1000, 1000, true, true);
    Show(w);
    // A checker of 50-unit squares, tinted by tile, so scale and seams show.
    PaintTiles([](int x, int y) {
        const COLORREF tints[] = {RGB(255, 230, 180), RGB(180, 255, 200), RGB(200, 210, 255), RGB(255, 200, 240)};
        const COLORREF tint = tints[(x / 256 + y / 256) % 4];
        // World 1000 holds 20 squares, an even number, so the checker goes on unbroken across the
        // seam.
        const double f = ((x / 50) + (y / 50)) % 2 ? 0.35 : 1.0;
        return RGB(static_cast<int>(GetRValue(tint) * f), static_cast<int>(GetGValue(tint) * f),
                   static_cast<int>(GetBValue(tint) * f));
    });
    const struct {
        const char* name;
        float zoom;
        int centreX, centreY;
        int squarePixels;
    } cases[] = {{"zoom1-centre", 1.0f, 500, 500, 50},
                 {"zoom1-corner-seam", 1.0f, 0, 0, 50},
                 {"zoom2", 2.0f, 260, 260, 100},
                 {"zoom-half", 0.5f, 500, 500, 25}};
    for (const auto& c : cases) {
        // A 50-unit square is 50 * zoom pixels wide, which is where squarePixels comes from: 100
        // at zoom 2, 25 at 0.5.
        m_map.m_fZoom = m_map.m_fZoomTarget = c.zoom;
        m_map.ScrollTo(c.centreX, c.centreY);
        const CPoint centre = m_map.GetViewCentre();
        EXPECT_EQ(centre.x % 1000, c.centreX) << c.name;
        EXPECT_EQ(centre.y % 1000, c.centreY) << c.name;
        ASSERT_EQ(Tick(), 1);
        SaveScreenshot(std::string("mapwindow-") + c.name);
        // A row of pixels crosses from light to dark squares every squarePixels.
        auto dark = [](COLORREF p) { return GetRValue(p) + GetGValue(p) + GetBValue(p) < 400; };
        int changes = 0;
        // Row 230 lies inside a row of squares in all four views. Row 240, the view's middle,
        // would run along an edge between squares wherever the centre's y is a multiple of 50.
        bool last = dark(Probe(0, 230));
        for (int x = 1; x < 640; ++x) {
            const bool now = dark(Probe(x, 230));
            changes += now != last;
            last = now;
        }
        // At zoom 1 this is 640 / 50 = 12.8 changes, at 0.5 it is 25.6; the tolerance of 2 covers
        // where the first square begins and softened edges.
        EXPECT_NEAR(changes, 640.0 / c.squarePixels, 2) << c.name;
    }
}

}  // namespace
}  // namespace qel::mapview::test
