// The game screen over a real new game, in a real main window: laid out for
// two window sizes with and without the tutorial, the tutorial left, the
// map showing the player's land and city, the overlay hook in every frame.
#include <fstream>

#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/MapWindowTestKit.h"
#include "mapview/Minimap.h"
#include "objects/PoiObject.h"
#include "server/WorldDescServer.h"
#include "states/GameAppState.h"
#include "states/GameScreens.h"
#include "states/StatesTestKit.h"
#include "mapview/images/AppImages.h"
#include "rules/PictureLoader.h"
#include "toolkit/BCButton.h"
#include "toolkit/ImageFilePictureLoader.h"

namespace qel::states::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::Probe;
using qel::gui::test::Pump;

// Runs one scenario over a new three-player game for each window size, with and without the
// tutorial. The fixture passes the size to the base and resets the shared flags and textures
// afterwards. The scenario builds the world first, shows it in the screen, compares the control
// rectangles with sums worked out from the client size, then scrolls to the player's city and
// samples drawn pixels. Last it leaves the tutorial and closes the screen, checking that the map
// window outlives it.
struct SCase {
    int width, height;
    bool tutorial;
};

class GameAppStateTest : public ScreenTest, public ::testing::WithParamInterface<SCase> {
protected:
    // The size and the folder flag come from the parameter before the base's SetUp runs, so it
    // finds them already in place.
    void SetUp() override {
        CGameAppState::s_bTipShownThisRun = true;  // no tip over the screen
        m_nWidth = GetParam().width;
        m_nHeight = GetParam().height;
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
    }
    // The tutorial flag is global and would otherwise carry over into the next case in the same
    // process.
    void TearDown() override {
        g_bTutorialActive = false;
        ScreenTest::TearDown();
        TerrainTextures().Unload();
    }
    static void TearDownTestSuite() { FreeSuiteGameImages(); }
};

// Gives screen coordinates, as GetWindowRect does; expected rectangles therefore need the client's
// origin added.
CRect Rect(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r;
}

TEST_P(GameAppStateTest, ANewGameIsLaidOutAroundTheMapAndShowsThePlayersCity) {
    const SCase c = GetParam();
    qel::test::CommonStateKit kit;
    auto settings = kit.Settings({enumLocalPlayer, enumNoviceAI, enumNoviceAI}, 1000);
    // Flag files must be named before LoadPlayerFlags below, which loads the pictures for them.
    for (const auto& player : settings->m_Players)
        player->SetFlagFile(player->m_iNumber == 1 ? L"Brazil.bmp" : L"Canada.bmp");
    ASSERT_TRUE(kit.NewGame(std::move(settings), 5));
    kit.state.StopAIThread();
    kit.state.LoadPlayerFlags();
    CWorldDescPlayer& world = *kit.state.GetPlayerWorld(1);
    qel::test::DeliverLastUpdate(*kit.state.GetServerWorld(), world);

    CImageFilePictureLoader loader;
    qel::SetPictureLoader(&loader);
    SuiteGameImages();
    qel::mapview::test::FillTerrainTextures(40, 110, 40);
    CVrelDlg& dlg = MainWindow();
    g_bTutorialActive = c.tutorial;
    auto* screen = new CGameAppState;
    screen->SetViewedWorld(&world);
    dlg.SwitchState(screen);
    Pump();
    ASSERT_EQ(g_pGameAppState, screen);
    EXPECT_EQ(screen->GetTutorialPanel() != nullptr, c.tutorial);

    // The layout's rectangles for this size.
    CRect client;
    dlg.GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    CPoint origin(0, 0);
    dlg.ClientToScreen(&origin);
    // Width of the map's container: what remains beside the 205 left column, a 15 margin and, with
    // the tutorial, its 240. A client 1024 wide gives 804, or 564 with the tutorial.
    const int A = W - 205 - 15 - (c.tutorial ? 240 : 0);
    // Turns a place and size in the client area into a screen rectangle, to compare with Rect().
    auto at = [&](int x, int y, int w, int h) { return CRect(origin.x + x, origin.y + y, origin.x + x + w, origin.y + y + h); };
    EXPECT_EQ(Rect(screen->GetMapContainer()), at(205, 160, A, H - 175));
    CGLMapWindow2* map = screen->GetMapWindow();
    ASSERT_EQ(map, dlg.m_pMapWindow);
    EXPECT_TRUE(map->IsWindowVisible());
    EXPECT_EQ(map->GetParent(), screen->GetMapContainer());
    const CRect mapRect = Rect(map);
    // The map sits 2 inside the container and is 20 smaller each way. Its right edge, 205 + A -
    // 18, is where the scroll button 8739 begins.
    EXPECT_EQ(mapRect, at(205 + 2, 160 + 2, A - 20, H - 195));
    EXPECT_EQ(Rect(screen->FindControl(8009)), at(W - 125, 35, 90, 25));
    EXPECT_EQ(Rect(screen->FindControl(8739)), at(205 + A - 18, 162, 17, 17));
    // A quarter of the top bar's free width, but at least 80: a client 1024 wide gives 679 / 4 =
    // 169, so control 8075 starts at 185 + 338 = 523.
    const int Q = std::max(80, (W - 160 - 185) / 4);
    EXPECT_EQ(Rect(screen->FindControl(8075)), at(185 + 2 * Q, 32, Q - 2, 29));
    EXPECT_EQ(Rect(screen->FindControl(8088)), at(43, 137, 24, 21));
    EXPECT_EQ(Rect(screen->GetMinimap()), at(44, 31, 104, 104));
    EXPECT_FALSE(screen->FindControl(8583)->IsWindowVisible());  // nothing selected
    EXPECT_EQ(screen->FindControl(8842), nullptr);                // a person plays
    if (c.tutorial) {
        // The container ends at W - 255 with the tutorial on, which leaves 5 between it and this
        // panel.
        EXPECT_EQ(Rect(screen->GetTutorialPanel()), at(W - 250, 160, 234, H - 210));
    }

    // Centred on the player's city: his land and his city's walls in the map.
    IWorldPoi* city = nullptr;
    for (IWorldPoi* poi : world.GetAllObjects())
        if (poi->GetKind() == enumPoiCity && poi->GetOwner() == 1) city = poi;
    ASSERT_NE(city, nullptr);
    float cx = 0, cy = 0;
    city->GetPosition(cx, cy);
    const int vw = mapRect.Width(), vh = mapRect.Height();
    // Puts the city in the middle of the view: its position less half the view, shifted by the
    // map's margin. The pixel samples below rely on it being there.
    map->m_nScrollX = static_cast<int>(cx) - vw / 2 + map->GetMarginX();
    map->m_nScrollY = static_cast<int>(cy) - vh / 2 + map->GetMarginY();
    map->m_bVisibilityRefreshRequest = true;
    // Both counters are read before the clock moves, so that the comparison covers the same
    // stretch of frames.
    const int overlaysBefore = screen->GetOverlayCount();
    const int framesBefore = map->m_nFramesPresented;
    // A still view draws at the idle rate: long enough for a frame after the refresh.
    for (UINT t = 0; t < CGLMapWindow2::kIdleFramePeriodMs + 4 * CGLMapWindow2::kFramePeriodMs; t += CGLMapWindow2::kFramePeriodMs)
        AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    const int frames = map->m_nFramesPresented - framesBefore;
    EXPECT_GT(frames, 0);
    EXPECT_EQ(screen->GetOverlayCount() - overlaysBefore, frames) << "the overlay hook once per frame";
    Shot(FormatStringA("game-screen-%dx%d-%s", m_nWidth, m_nHeight, c.tutorial ? "tutorial" : "plain"));
    if (const char* dir = std::getenv("QEL_SCREENSHOT_DIR"))
        std::ofstream(std::string(dir) + "/" +
                      FormatStringA("game-screen-%dx%d-%s.txt", m_nWidth, m_nHeight, c.tutorial ? "tutorial" : "plain"))
            << qel::gui::test::DumpTree();

    const CPoint centre = map->ScreenToWorldWrapped(vw / 2, vh / 2);
    // Three units of slack take up the rounding of the city's position and of half the view to
    // whole numbers.
    EXPECT_NEAR(centre.x, cx, 3);
    EXPECT_NEAR(centre.y, cy, 3);
    int walls = 0, land = 0;
    // Samples 12 by 12 points, 2 pixels apart, around the centre and counts the bright ones. The
    // terrain was filled with 40, 110, 40, which is too dark to count as wall.
    for (int y = -12; y < 12; y += 2)
        for (int x = -12; x < 12; x += 2) {
            const COLORREF p = Probe(mapRect.left + vw / 2 + x, mapRect.top + vh / 2 + y);
            walls += GetRValue(p) > 180 && GetGValue(p) > 160;
        }
    // Sixteen points in four rows, 30 to 39 pixels below the centre and from 24 left to 12 right
    // of it. Anything but black counts as ground.
    for (int a = 0; a < 16; ++a) {
        const COLORREF p = Probe(mapRect.left + vw / 2 + (a % 4 - 2) * 12, mapRect.top + vh / 2 + 30 + (a / 4) * 3);
        land += p != RGB(0, 0, 0);
    }
    EXPECT_GT(walls, 10) << "the city's picture";
    EXPECT_GT(land, 8) << "ground in his city's sight";

    // Leaving the tutorial widens the map by 240.
    if (c.tutorial) {
        // Measured before the command, since the panel's 240 must go to the container and to the
        // map alike.
        const int before = Rect(screen->GetMapContainer()).Width();
        dlg.SendMessage(WM_COMMAND, CGameAppState::kCommandExitTutorial, 0);
        Pump();
        EXPECT_EQ(screen->GetTutorialPanel(), nullptr);
        EXPECT_FALSE(g_bTutorialActive);
        EXPECT_EQ(Rect(screen->GetMapContainer()).Width(), before + 240);
        EXPECT_EQ(Rect(map).Width(), A - 20 + 240);
    }

    // Leaving the screen gives the map window back hidden.
    dlg.SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(map->GetParent(), &dlg);
    EXPECT_FALSE(map->IsWindowVisible());
    EXPECT_EQ(map->GetWorld(), nullptr);
    // The loader is a local of this test, so the global pointer to it must go before it does.
    qel::SetPictureLoader(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GameAppStateTest,
                         ::testing::Values(SCase{1024, 768, false}, SCase{1024, 768, true}, SCase{1280, 1024, false},
                                           SCase{1280, 1024, true}));

}  // namespace
}  // namespace qel::states::test
