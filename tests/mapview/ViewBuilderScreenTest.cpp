// The view builder in a real map window under the display: region redraws
// across the seam, the sight shroud probed, and the world builder's default
// world shown god's-eye and as one player sees it, with screenshots.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "mapview/MapWindowTestKit.h"
#include "mapview/ViewBuilderTestKit.h"
#include "mapview/TerrainTextures.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLTexture.h"
#include "mapview/gl/KeptPicture.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/Random.h"
#include "platform/gui/GuiTestSupport.h"
#include "rules/PictureLoader.h"
#include "rules/Unitset.h"
#include "support/TestSupport.h"
#include "mapview/images/AppImages.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "world/BuilderTestKit.h"
#include "world/MapDrawing.h"
#include "world/MapLabel.h"
#include "world/MovementRatePresets.h"
#include "world/WorldBuilder.h"

namespace qel::mapview::test {
namespace {

// The repository's data folder.
std::string ViewBuilderScreenDataFolder() {
    return (std::filesystem::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data").string();
}

using qel::gui::test::AdvanceClock;
using qel::gui::test::Probe;
using qel::gui::test::Pump;

// Flat arctic ground of 1000 x 1000 that player 1 sees whole, for the shroud tests.
struct SeenGround {
    explicit SeenGround(bool wrapX) : b(1000, 1000, wrapX, false), world(&b.settings, false) {
        world.CreateGrids();
        world.GetTerrainMap()->Fill(10);
        world.GetLandTypeMap()->Fill(3);
        b.settings.m_iVisibilityMode = 1;
        world.SetViewer(1);
        world.GetVisibleAreaMap().Fill(true);
    }
    qel::test::BuilderWorld b;
    CShownWorld world;
};

class ViewBuilderScreenTest : public qel::gui::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (HasFatalFailure()) return;
        qel::SetProfileIniPath(m_dir.File(L"Profile.ini"));
        qel::SetDataFolder(CString(ViewBuilderScreenDataFolder().c_str()));
        qel::SetPictureLoader(&m_loader);
        CreateMapInFrame(m_frame, m_map, m_app, m_Builders);
        Pump();
    }
    void TearDown() override {
        m_map.DestroyWindow();
        m_frame.DestroyWindow();
        TerrainTextures().Unload();
        qel::SetPictureLoader(nullptr);
        g_nViewer = 0;
        qel::SetProfileIniPath(CString());
        GuiTest::TearDown();
    }
    int Tick() { return TickMapWindow(m_map); }
    // White arctic ground under one own unit at world (300, 300), shown at
    // screen (320, 240) once the next frame is presented.
    CShownPoi* ShowOneUnit(CShownWorld& world) {
        auto own = std::make_unique<CShownPoi>(enumPoiUnit, 1, 300.0f, 300.0f);
        CShownPoi* unit = own.get();
        world.AttachObject(std::move(own), 0);
        FillTerrainTextures(255, 255, 255);
        m_map.SetWorld(&world);
        m_map.m_nScrollX = 30 + 300 - 320;
        m_map.m_nScrollY = 30 + 300 - 240;
        Tick();
        return unit;
    }

    qel::test::TempDir m_dir;
    qel::gui::test::CRecorder m_frame;
    CTestApplication m_app;
    CViewBuilderFactory m_Builders;
    CGLMapWindow2 m_map;
    CImageFilePictureLoader m_loader;
};

TEST_F(ViewBuilderScreenTest, RegionRedrawAcrossTheSeamTouchesBothEdges) {
    CTestWorld w(1000, 500, true, false);
    FillTerrainTextures(255, 255, 255);
    w.world->GetTerrainMap()->Fill(10);
    w.world->GetLandTypeMap()->Fill(3);
    w.settings.m_iVisibilityMode = 1;
    m_map.SetWorld(w.world.get());
    m_map.EnsureTextureGrid();
    m_map.SyncVisibilityMaps();
    m_map.RedrawRegion(990, 1010, 0, 10);
    auto white = [&](int x, int y) { return m_map.GetTile(x / 256, y / 256)->PixelAt(x % 256, y % 256)[0] == 255; };
    for (int x : {990, 999, 0, 10}) EXPECT_TRUE(white(x, 5)) << x;
    for (int x : {989, 11}) EXPECT_FALSE(white(x, 5)) << x;
    EXPECT_FALSE(white(995, 11));
}

// The editor's world is the server's: a painted region must draw as a whole
// redraw does, though no sight was ever worked out for it.
TEST_F(ViewBuilderScreenTest, ARegionOfTheServersWorldDrawsLikeTheWholeMap) {
    struct CServerSideWorld : CWorldDesc {
        using CWorldDesc::CWorldDesc;
        bool IsServerWorld() const override { return true; }
    };
    CWorldBuildDesc settings;
    settings.SetWorldSize(600, 400);
    CServerSideWorld world(&settings, false);
    world.CreateGrids();
    world.GetTerrainMap()->Fill(10);
    world.GetLandTypeMap()->Fill(3);
    FillTerrainTextures(255, 255, 255);
    m_map.SetWorld(&world);
    m_map.EnsureTextureGrid();
    m_map.SyncVisibilityMaps();
    m_map.RedrawRegion(100, 140, 100, 140);
    auto red = [&](int x, int y) { return m_map.GetTile(x / 256, y / 256)->PixelAt(x % 256, y % 256)[0]; };
    EXPECT_EQ(red(120, 120), 255) << "the painted region";
    EXPECT_EQ(red(300, 300), 0) << "nothing drawn outside it yet";
    m_map.SetWorld(nullptr);
}

TEST_F(ViewBuilderScreenTest, OutsideSightAWhiteTexelReadsAThirdDarker) {
    SeenGround g(false);
    CShownWorld& world = g.world;
    ShowOneUnit(world);
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Probe(320 + 20, 240), RGB(255, 255, 255)) << "in sight";
    EXPECT_EQ(Probe(320 + 200, 240), RGB(166, 166, 166)) << "outside sight";
    EXPECT_EQ(Probe(320, 240 - 180), RGB(166, 166, 166));
    SaveScreenshot("viewbuilder-shroud");
    m_map.SetWorld(nullptr);
}

// The veil is kept from frame to frame while the sight circles and the view
// stay; a unit that moves, a scroll and a unit that is given away each show
// at the next frame.
TEST_F(ViewBuilderScreenTest, TheVeilFollowsAMoveAScrollAndALostUnitAtOnce) {
    SeenGround g(false);
    CShownWorld& world = g.world;
    CShownPoi* unit = ShowOneUnit(world);
    constexpr COLORREF kSeen = RGB(255, 255, 255), kVeiled = RGB(166, 166, 166);
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Probe(320 + 20, 240), kSeen);
    EXPECT_EQ(Probe(320 + 120, 240), kVeiled);
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Probe(320 + 20, 240), kSeen) << "the kept veil";

    unit->SetPosition(400.0f, 300.0f);  // 100 units to the right
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Probe(320 + 20, 240), kVeiled) << "where it stood";
    EXPECT_EQ(Probe(320 + 120, 240), kSeen) << "where it went";

    m_map.m_nScrollX += 50;  // the view 50 units to the right: the unit shows at x 370
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Probe(320 + 120, 240), kVeiled);
    EXPECT_EQ(Probe(370 + 20, 240), kSeen);

    unit->SetOwner(2);
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Probe(370 + 20, 240), kVeiled) << "no sight of the viewer's left";
    m_map.SetWorld(nullptr);
}

// Builders that tell how each frame's underlay came about; with keep off
// they cannot name what it is drawn from, so the window draws it every frame.
struct SUnderlayLog {
    bool keep = true;
    int kept = 0, drawn = 0;  // underlays from kept pictures, and drawn whole
    int keptBeneathVeil = 0;  // veils owed over the kept picture beneath them
};

class CLoggingBuilder : public CViewBuilder {
public:
    CLoggingBuilder(const SViewBuilderArgs& a, SUnderlayLog& log)
        : CViewBuilder(a.world, a.tiles, a.view.left, a.view.right, a.view.top, a.view.bottom, a.visible, a.known),
          m_Log(log) {}
    bool GatherUnderlay(std::vector<double>& beneathVeil, std::vector<double>& veil) override {
        return m_Log.keep && CViewBuilder::GatherUnderlay(beneathVeil, veil);
    }
    void DrawVeil(bool kept) override {
        ++(kept ? m_Log.kept : m_Log.drawn);
        CViewBuilder::DrawVeil(kept);
    }
    void OweVeil(std::function<void()> beneath, std::function<void()> drawnWhole) override {
        ++m_Log.kept;
        ++m_Log.keptBeneathVeil;
        CViewBuilder::OweVeil(std::move(beneath), std::move(drawnWhole));
    }

private:
    SUnderlayLog& m_Log;
};

class CLoggingBuilders : public IViewBuilderFactory {
public:
    std::unique_ptr<IViewBuilder> MakeViewBuilder(const SViewBuilderArgs& a) override {
        return std::make_unique<CLoggingBuilder>(a, log);
    }
    SUnderlayLog log;
};

// The map's picture as the last frame left it.
std::vector<uint8_t> MapPicture(CGLMapWindow2& map) {
    std::vector<uint8_t> picture(640u * 480u * 4);
    if (!map.MakeCurrent()) return {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    map.SwapBuffers();
    return picture;
}

// A steady frame copies the terrain and the overlays beneath the objects
// from the picture kept of them; after any change to what they are drawn
// from, the frame must be the one drawn afresh.
TEST_F(ViewBuilderScreenTest, TheKeptPictureBeneathTheObjectsFollowsEveryChange) {
    SeenGround g(false);
    CShownWorld& world = g.world;
    auto mountainOwned = std::make_unique<CShownPoi>(enumPoiMountain, 0, 250.0f, 250.0f);
    CShownPoi* mountain = mountainOwned.get();
    world.AttachObject(std::move(mountainOwned), 0);
    world.CreateMapLinePoint(340, 280, 1, 0, 0);
    auto labelOwned = std::make_unique<CMapLabel>();
    CMapLabel* label = labelOwned.get();
    label->m_strText = L"Qel";
    label->m_fAlpha = 1;
    label->m_Location.m_fX = 300;
    label->m_Location.m_fY = 200;
    label->SetColour(255, 0, 0);
    world.AddMapLabel(std::move(labelOwned));
    CLoggingBuilders builders;
    m_map.m_pViewBuilders = &builders;
    CShownPoi* unit = ShowOneUnit(world);
    SUnderlayLog& log = builders.log;

    // Which changes leave the picture beneath the veil as it was.
    const struct {
        const char* what;
        std::function<void()> change;
        bool onlyTheVeil = false;
    } changes[] = {
        {"a terrain texel",
         [&] {
             const uint8_t blue[3] = {255, 0, 0};
             for (int y = 70; y < 80; ++y)
                 for (int x = 20; x < 30; ++x) m_map.GetTile(1, 1)->SetPixel(x, y, blue);
         }},
        {"a mountain moved", [&] { mountain->SetPosition(270.0f, 240.0f); }},
        {"a map line point added", [&] { world.CreateMapLinePoint(350, 320, 0, 0, 1); }},
        {"a label's text", [&] { label->m_strText = L"Leq"; }},
        {"a label's colour", [&] { label->SetColour(0, 255, 0); }},
        {"the viewer's unit moved", [&] { unit->SetPosition(330.0f, 300.0f); }, true},
        {"the view scrolled", [&] { m_map.m_nScrollX += 7; }},
        // Over a picture kept anew since the unit last moved.
        {"the viewer's unit moved back", [&] { unit->SetPosition(300.0f, 300.0f); }, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        log = SUnderlayLog{};
        // Drawn, drawn again and kept, then copied from what was kept (a
        // frame more while uploaded tiles settle).
        for (int i = 0; i < 5 && log.kept == 0; ++i) ASSERT_EQ(Tick(), 1);
        ASSERT_EQ(log.kept, 1);
        const std::vector<uint8_t> before = MapPicture(m_map);

        const int drawn = log.drawn, keptBeneathVeil = log.keptBeneathVeil;
        c.change();
        ASSERT_EQ(Tick(), 1);
        EXPECT_EQ(log.drawn - drawn, c.onlyTheVeil ? 0 : 1) << "drawn anew after the change";
        EXPECT_EQ(log.keptBeneathVeil - keptBeneathVeil, c.onlyTheVeil ? 1 : 0)
            << "the veil owed over the kept picture";
        const std::vector<uint8_t> after = MapPicture(m_map);
        log.keep = false;
        ASSERT_EQ(Tick(), 1);
        const std::vector<uint8_t> fresh = MapPicture(m_map);
        ASSERT_EQ(fresh.size(), after.size());
        EXPECT_NE(before, fresh) << "the change shows";
        EXPECT_TRUE(after == fresh) << "the frame after the change is the one drawn afresh";
    }
    SaveScreenshot("viewbuilder-kept-underlay");
    m_map.SetWorld(nullptr);
}

// Markers of strangers' objects that move, come or go over the kept picture
// are drawn again only round where they were and are (the zoomed-in view
// draws some as quads); the frame must be the one drawn afresh.
TEST_F(ViewBuilderScreenTest, MarkersRedrawnWhereTheyChangedGiveTheFrameDrawnAfresh) {
    SeenGround g(false);
    CShownWorld& world = g.world;
    CLoggingBuilders builders;
    m_map.m_pViewBuilders = &builders;
    ShowOneUnit(world);
    std::vector<CShownPoi*> strangers;
    for (const auto& [kind, x, y] : {std::tuple{enumPoiCity, 250.0f, 260.0f}, std::tuple{enumPoiUnit, 350.0f, 330.0f},
                                     std::tuple{enumPoiUnit, 356.0f, 333.0f}}) {
        auto poi = std::make_unique<CShownPoi>(kind, 2, x, y);
        strangers.push_back(poi.get());
        world.AttachObject(std::move(poi), 0);
    }
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a city marker moved", [&] { strangers[0]->SetPosition(strangers[0]->m_fX + 12, strangers[0]->m_fY - 9); }},
        {"a unit marker moved under another", [&] { strangers[1]->SetPosition(strangers[1]->m_fX + 2, 331.0f); }},
        {"a marker came", [&] {
             auto poi = std::make_unique<CShownPoi>(enumPoiUnit, 3, 280.0f, 350.0f);
             world.AttachObject(std::move(poi), 0);
         }},
        {"a marker went or came back", [&] {
             const bool away = strangers[2]->m_fX > 1000;
             strangers[2]->SetPosition(away ? 356.0f : 5000.0f, away ? 333.0f : 5000.0f);
         }},
    };
    for (const float zoom : {1.0f, 2.0f}) {
        m_map.m_fZoom = m_map.m_fZoomTarget = zoom;
        m_map.ScrollTo(300, 300);
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.what) + " at zoom " + std::to_string(zoom));
            for (int i = 0; i < 4; ++i) ASSERT_EQ(Tick(), 1);
            const std::vector<uint8_t> before = MapPicture(m_map);
            const long long parts = CKeptPicture::PartRedrawCount();
            c.change();
            ASSERT_EQ(Tick(), 1);
            const std::vector<uint8_t> after = MapPicture(m_map);
            EXPECT_EQ(CKeptPicture::PartRedrawCount() - parts, 1) << "drawn only where it changed";
            builders.log.keep = false;
            ASSERT_EQ(Tick(), 1);
            const std::vector<uint8_t> fresh = MapPicture(m_map);
            builders.log.keep = true;
            EXPECT_TRUE(before != fresh) << "the change shows";
            EXPECT_TRUE(after == fresh) << "the frame after the change is the one drawn afresh";
            ASSERT_EQ(Tick(), 1);
            EXPECT_TRUE(MapPicture(m_map) == fresh) << "the picture kept since is the one drawn afresh";
        }
    }
    m_map.SetWorld(nullptr);
}

// The seam of a wrapping world is marked by a faint line: black at 8 % on
// its one pixel column, not twice over (which showed as a plain grey line).
TEST_F(ViewBuilderScreenTest, WrapSeamIsMarkedOnceAtItsFaintStrength) {
    SeenGround g(true);
    CShownWorld& world = g.world;
    world.AttachObject(std::make_unique<CShownPoi>(enumPoiCity, 1, 10.0f, 300.0f), 0);
    FillTerrainTextures(255, 255, 255);
    m_map.SetWorld(&world);
    m_map.m_nScrollX = 1000 - 320;
    m_map.m_nScrollY = 30 + 300 - 240;
    Tick();
    ASSERT_EQ(Tick(), 1);
    // Row 280 lies in the city's sight, below its picture.
    std::vector<int> reds;
    for (int x = 310; x <= 330; ++x) reds.push_back(GetRValue(Probe(x, 280)));
    EXPECT_EQ(std::count(reds.begin(), reds.end(), 255), 20) << "one column marked";
    EXPECT_NEAR(*std::min_element(reds.begin(), reds.end()), 235, 1) << "255 under black at 8 %";
    m_map.SetWorld(nullptr);
}

// The shroud is worked out per pixel instead of through the stencil; it must
// veil the pixels the stencil's circles leave, zoomed and across the seam.
TEST_F(ViewBuilderScreenTest, ShroudVeilsWhatTheStencilCirclesLeave) {
    SeenGround g(true);
    CShownWorld& world = g.world;
    // Fractional places, overlapping and apart, one beside the seam, and a
    // city (a larger circle) reaching past the window's edge.
    const struct {
        int kind;
        float x, y;
    } own[] = {{enumPoiUnit, 300.3f, 300.7f}, {enumPoiUnit, 330.55f, 310.2f}, {enumPoiUnit, 420.8f, 240.4f},
               {enumPoiUnit, 995.6f, 330.1f}, {enumPoiCity, 150.2f, 210.9f}, {enumPoiUnit, 200.0f, 400.0f}};
    for (const auto& o : own) world.AttachObject(std::make_unique<CShownPoi>(o.kind, 1, o.x, o.y), 0);
    FillTerrainTextures(255, 255, 255);
    m_map.SetWorld(&world);
    for (const float zoom : {1.0f, 1.37f}) {
        SCOPED_TRACE(zoom);
        m_map.m_fZoom = m_map.m_fZoomTarget = m_map.m_fZoomStart = zoom;
        m_map.m_nScrollX = 30 + 260 - static_cast<int>(320 / zoom);
        m_map.m_nScrollY = 30 + 300 - static_cast<int>(240 / zoom);
        Tick();
        ASSERT_EQ(Tick(), 1);
        // The map's picture as the frame left it (top row first), then the
        // stencil's way in the same projection: circles clear it, the rest
        // stays 1.
        ASSERT_TRUE(m_map.MakeCurrent());
        std::vector<uint8_t> picture(640u * 480u * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        glClearStencil(1);
        glClear(GL_STENCIL_BUFFER_BIT);
        glColorMask(0, 0, 0, 0);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        for (const auto& o : own)
            for (const float shift : {-1000.0f, 0.0f, 1000.0f})
                CViewBuilder::DrawFilledCircle(o.x + shift, o.y, o.kind == enumPoiCity ? 70.0f : 35.0f);
        glDisable(GL_STENCIL_TEST);
        glColorMask(1, 1, 1, 1);
        std::vector<uint8_t> stencil(640u * 480u);
        glReadPixels(0, 0, 640, 480, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_map.SwapBuffers();

        // White ground reads 255 in sight and 166 veiled; the seam's faint
        // lines and the units' own pictures are told apart by staying clear
        // of them.
        int veiled = 0, clear = 0, differing = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const CPoint world0 = m_map.ScreenToWorldWrapped(x, y);
                bool nearObject = std::abs(world0.x - 1000) < 3 || std::abs(world0.x) < 3;
                for (const auto& o : own)
                    nearObject |= std::abs(world0.x - o.x) < 24 && std::abs(world0.y - o.y) < 24;
                if (nearObject) continue;
                const size_t at = static_cast<size_t>(y) * 640 + x;
                const bool shownVeiled = picture[at * 4] < 210;
                const bool stencilVeiled = stencil[at] == 1;
                veiled += stencilVeiled;
                clear += !stencilVeiled;
                differing += shownVeiled != stencilVeiled;
            }
        EXPECT_GT(veiled, 10000);
        EXPECT_GT(clear, 10000);
        // Only pixels whose centres lie on a circle's edge, within the
        // rasteriser's sub-pixel rounding, may fall the other way.
        EXPECT_LE(differing, 12) << veiled << " veiled, " << clear << " in sight";
    }
    SaveScreenshot("viewbuilder-shroud-zoomed");
    m_map.SetWorld(nullptr);
}

// Every other pixel of a box round a screen point, row by row.
std::vector<COLORREF> Capture(int cx, int cy, int half) {
    std::vector<COLORREF> pixels;
    for (int y = cy - half; y <= cy + half; y += 2)
        for (int x = cx - half; x <= cx + half; x += 2) pixels.push_back(Probe(x, y));
    return pixels;
}

TEST_F(ViewBuilderScreenTest, BandMarkedObjectsWearTheSelectionRing) {
    // The bundle's ring, held at one step of its turn.
    CAppImages images;
    images.LoadGameImages();
    images.m_pfnRunningTime = [] { return 1.0; };
    qel::test::BuilderWorld b(1000, 1000);
    CShownWorld world(&b.settings, false);
    world.CreateGrids();
    world.GetTerrainMap()->Fill(10);
    world.GetLandTypeMap()->Fill(3);
    b.settings.m_iVisibilityMode = 2;
    CShownPoi* unit = ShowOneUnit(world);
    ASSERT_EQ(Tick(), 1);
    const std::vector<COLORREF> plain = Capture(320, 240, 16);

    m_map.MarkObjectsInRect(290, 290, 310, 310);
    ASSERT_TRUE(m_map.IsBandMarked(unit));
    ASSERT_EQ(Tick(), 1);
    const std::vector<COLORREF> marked = Capture(320, 240, 16);
    EXPECT_GT(std::count_if(marked.begin(), marked.end(),
                            [&, i = size_t{0}](COLORREF c) mutable { return c != plain[i++]; }),
              10)
        << "a ring round the marked unit";
    SaveScreenshot("viewbuilder-band-marked");

    // The same ring as a selected unit's; cleared marks leave the unit plain.
    m_map.ClearBandMarks();
    unit->m_bSelected = true;
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Capture(320, 240, 16), marked);
    unit->m_bSelected = false;
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Capture(320, 240, 16), plain);
    m_map.SetWorld(nullptr);
}

TEST_F(ViewBuilderScreenTest, DefaultWorldGodsEyeAndAsOnePlayerSeesIt) {
    static CUnitset* unitset = [] {
        auto* s = new CUnitset;
        s->Load(CString((ViewBuilderScreenDataFolder() + "/Unitsets/Official 1900-2030.Pellwick.unitset").c_str()));
        return s;
    }();
    CShownDefaultWorld shown(*unitset);
    CShownWorld& world = *shown.world;
    CShownPoi* home = shown.home;
    ASSERT_NE(home, nullptr);
    CCityRadars radars;
    m_Builders.m_pRanges = &radars;

    m_map.SetWorld(&world);
    m_map.m_nScrollX = static_cast<int>(home->m_fX) - 320;
    m_map.m_nScrollY = 30 + static_cast<int>(home->m_fY) - 240;
    Tick();
    ASSERT_EQ(Tick(), 1);
    SaveScreenshot("viewbuilder-default-world-godseye");

    // As player 1: the whole map redrawn from what he knows (nothing); then,
    // as when a turn's update arrives (the world asks for a redraw), what his
    // units see is drawn in the very next frame, with no input between.
    shown.ShowAsPlayer(1);
    world.GetVisibleAreaMap().Fill(false);
    m_map.m_bFullRedrawRequest = true;
    world.m_bRedrawRequest = true;
    ASSERT_EQ(Tick(), 1);
    // Ground round the city, within its sight.
    const CPoint ring[] = {{290, 240}, {350, 240}, {320, 210}, {320, 270}, {300, 220}, {340, 260}};
    std::vector<COLORREF> before;
    for (const CPoint& p : ring) before.push_back(Probe(p.x, p.y));
    shown.ShowAsPlayer(1);
    world.m_bRedrawRequest = true;
    ASSERT_EQ(Tick(), 1);
    int redrawn = 0;
    for (size_t i = 0; i < std::size(ring); ++i) {
        const COLORREF now = Probe(ring[i].x, ring[i].y);
        EXPECT_NE(now, RGB(0, 0, 0)) << "ground in sight is drawn: " << ring[i].x << "," << ring[i].y;
        redrawn += now != before[i];
    }
    EXPECT_GE(redrawn, 4) << "the ground round the city was first seen in this update";
    EXPECT_EQ(Probe(320 + 300, 240 - 200), RGB(0, 0, 0)) << "never seen";
    // Inside the city's square, clear of its units' marks and paths.
    const COLORREF city = Probe(320 - 5, 240 - 5);
    EXPECT_NEAR(GetRValue(city), 242, 2) << "player 1's city in its own colour, not shrouded";
    EXPECT_NEAR(GetBValue(city), 242, 2);
    // A refresh (an order given) changes nothing of what is drawn.
    m_map.m_bVisibilityRefreshRequest = true;
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(Probe(320 - 5, 240 - 5), city);
    SaveScreenshot("viewbuilder-default-world-player1");
    m_map.SetWorld(nullptr);
}

}  // namespace
}  // namespace qel::mapview::test

namespace qel::mapview::test {
namespace {

// A builder whose overlay pass also draws through the world's drawing interface.
class CDrawingBuilder : public CViewBuilder {
public:
    using CViewBuilder::CViewBuilder;
    void DrawOverlays(const CRect& band) override {
        CViewBuilder::DrawOverlays(band);
        IMapDrawing& d = MapDrawing();
        // A line fading from opaque red to transparent, 3 pixels wide.
        d.DrawLine(CLineVertex{100, 100, DrawColourOf(255, 0, 0), 1}, CLineVertex{300, 100, DrawColourOf(255, 0, 0), 0},
                   3);
        d.DrawCircle(500, 300, 40, DrawColourOf(0, 0, 255), 1, 2);
        d.DrawSprite(CMapSprite{EMapSprite::HitPointBar, 5, 10, CString()}, 200, 300, CSpriteStyle{});
        d.DrawLabel(CString(L"Qel"), 300, 350, DrawColourOf(255, 255, 0), 1, 3);
        // Home range from one point: a circle of half the range and its label.
        DrawRangeEllipse(0xFF00FF00, 150, 200, 150, 200, 80, 1);
    }
};

class CDrawingBuilders : public IViewBuilderFactory {
public:
    std::unique_ptr<IViewBuilder> MakeViewBuilder(const SViewBuilderArgs& a) override {
        return std::make_unique<CDrawingBuilder>(a.world, a.tiles, a.view.left, a.view.right, a.view.top,
                                                 a.view.bottom, a.visible, a.known);
    }
};

TEST_F(ViewBuilderScreenTest, WorldRecordsDrawLinesEllipsesSpritesAndLabels) {
    CTestWorld w(1000, 1000, false, false);
    FillTerrainTextures(255, 255, 255);
    w.world->GetTerrainMap()->Fill(0);  // black depth 0
    w.settings.m_iVisibilityMode = 1;
    CDrawingBuilders builders;
    m_map.m_pViewBuilders = &builders;
    m_map.SetWorld(w.world.get());
    m_map.m_nScrollX = 30;  // world (0, 0) at the window's corner
    m_map.m_nScrollY = 30;
    Tick();
    ASSERT_EQ(Tick(), 1);
    // The shroud (no own objects) darkens by 35 %: the colours drawn over it are not.
    const COLORREF start = Probe(102, 100), end = Probe(296, 100);
    EXPECT_GT(GetRValue(start), 240) << "opaque at the start";
    EXPECT_LT(GetRValue(end), 20) << "faded at the end";
    // Three whole rows round y 100; which three the rasterizer takes where
    // the line's edges meet pixel centres is its own rule.
    int rows = 0, first = -1;
    for (int y = 96; y <= 104; ++y) {
        const int red = GetRValue(Probe(102, y));
        EXPECT_TRUE(red > 240 || red < 20) << y;
        if (red > 240 && rows++ == 0) first = y;
    }
    EXPECT_EQ(rows, 3) << "3 pixels wide";
    EXPECT_TRUE(first == 98 || first == 99) << first;
    int yellow = 0;
    for (int y = 352; y < 374; y += 2)
        for (int x = 300; x < 340; x += 2) {
            const COLORREF c = Probe(x, y);
            yellow += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 80;
        }
    EXPECT_GT(yellow, 10) << "the label's glyphs";
    EXPECT_GT(GetBValue(Probe(540, 300)), 200) << "on the circle";
    EXPECT_LT(GetBValue(Probe(500, 300)), 20) << "inside it";
    EXPECT_GT(GetRValue(Probe(200, 300)), 200) << "a sprite without its own picture is a white square";
    int rim = 0;
    for (int x = 186; x <= 193; ++x) rim = std::max(rim, static_cast<int>(GetGValue(Probe(x, 200))));
    EXPECT_GT(rim, 100) << "the home range circle, half the range round the point";
    EXPECT_LT(GetGValue(Probe(150, 200)), 20);
    SaveScreenshot("viewbuilder-map-drawing");
    m_map.SetWorld(nullptr);
}

}  // namespace
}  // namespace qel::mapview::test
