// A real new game's world as its one person sees it, in a real map window:
// the common state builds the default world, player 1's world takes the
// server's first update and goes to the turn's start, and the map shows his
// start city with his flag where the server has it, his units in it, and
// land he never saw shrouded; probes and a screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/CommonStateTestKit.h"
#include "core/ByteStream.h"
#include "mapview/MapWindowTestKit.h"
#include "mapview/TerrainTextures.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLTexture.h"
#include "mapview/images/AppImages.h"
#include "objects/PoiObject.h"
#include "platform/TextCodec.h"
#include "platform/gui/GuiTestSupport.h"
#include "rules/PictureLoader.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/WorldDescServer.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "world/WorldDescPlayer.h"

namespace qel::mapview::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::Probe;
using qel::gui::test::Pump;

class NewGamePlayerViewScreenTest : public qel::gui::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (HasFatalFailure()) return;
        qel::SetPictureLoader(&m_loader);
        CreateMapInFrame(m_frame, m_map, m_app, m_Builders);
        Pump();
    }
    void TearDown() override {
        m_map.SetWorld(nullptr);
        m_map.DestroyWindow();
        m_frame.DestroyWindow();
        TerrainTextures().Unload();
        qel::SetPictureLoader(nullptr);
        GuiTest::TearDown();
    }
    int Tick() { return TickMapWindow(m_map); }

    qel::test::CommonStateKit kit;
    CImageFilePictureLoader m_loader;
    qel::gui::test::CRecorder m_frame;
    CTestApplication m_app;
    CViewBuilderFactory m_Builders;
    CGLMapWindow2 m_map;
};

TEST_F(NewGamePlayerViewScreenTest, PlayerOneSeesHisStartCitiesAndUnitsAndNothingElseOfTheWorld) {
    // The world builder's default world: 10 players on 1000 x 1000 units,
    // each with a flag as the new-game screen gives them.
    std::vector<int> kinds{enumLocalPlayer};
    kinds.resize(10, enumNoviceAI);
    auto settings = kit.Settings(kinds, 1000);
    settings->m_bWrapX = true;
    for (const auto& player : settings->m_Players)
        player->SetFlagFile(player->m_iNumber == 1 ? L"Brazil.bmp" : L"Canada.bmp");
    ASSERT_TRUE(kit.NewGame(std::move(settings), 1));
    kit.state.StopAIThread();
    kit.state.LoadPlayerFlags();
    CWorldDescServer& server = *kit.state.GetServerWorld();
    CWorldDescPlayer& world = *kit.state.GetPlayerWorld(1);

    // The first update as it travels, then the turn's start as the game
    // screen shows it.
    qel::test::DeliverLastUpdate(server, world);

    // His cities and units as the server has them; his units in the city
    // they were given in.
    IWorldPoi* garrisoned = nullptr;
    {
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        for (int kind : {enumPoiCity, enumPoiUnit}) {
            EXPECT_GT(qel::test::CountKind(server, kind, 1), 0) << kind;
            EXPECT_EQ(qel::test::CountKind(world, kind, 1), qel::test::CountKind(server, kind, 1)) << kind;
        }
        for (IWorldPoi* poi : server.GetAllObjects()) {
            if (poi->GetOwner() != 1 || (poi->GetKind() != enumPoiCity && poi->GetKind() != enumPoiUnit)) continue;
            IWorldPoi* mine = world.GetPoi(poi->GetId());
            ASSERT_NE(mine, nullptr) << poi->GetId();
            EXPECT_EQ(mine->GetOwner(), 1) << poi->GetId();
            EXPECT_TRUE(mine->AsPoiObject()->IsShown()) << poi->GetId();
            float x = 0, y = 0, mx = 0, my = 0;
            poi->GetPosition(x, y);
            mine->GetPosition(mx, my);
            EXPECT_EQ(mx, x) << poi->GetId();
            EXPECT_EQ(my, y) << poi->GetId();
            if (poi->GetKind() != enumPoiUnit || !poi->GetContainer()) continue;
            ASSERT_NE(mine->GetContainer(), nullptr) << poi->GetId();
            EXPECT_EQ(mine->GetContainer()->GetId(), poi->GetContainer()->GetId()) << poi->GetId();
            garrisoned = mine->GetContainer();
        }
    }
    ASSERT_NE(garrisoned, nullptr);
    EXPECT_EQ(qel::test::CountKind(world, enumPoiCity, 0) + qel::test::CountKind(world, enumPoiCity, 1),
              qel::test::CountKind(world, enumPoiCity))
        << "no other player's city is known to him";

    CAppImages images;
    images.LoadGameImages();
    FillTerrainTextures(40, 110, 40);
    m_map.SetWorld(&world);
    float cx = 0, cy = 0;
    garrisoned->GetPosition(cx, cy);
    m_map.m_nScrollX = static_cast<int>(cx) - 320;
    m_map.m_nScrollY = 30 + static_cast<int>(cy) - 240;
    Tick();
    m_map.m_bVisibilityRefreshRequest = true;
    ASSERT_EQ(Tick(), 1);
    SaveScreenshot("newgame-player1-start");

    // The garrisoned city at the view's centre: its picture (light walls)
    // over the ground its sight uncovers.
    const CPoint centre = m_map.ScreenToWorldWrapped(320, 240);
    EXPECT_NEAR(centre.x, cx, 2);
    EXPECT_NEAR(centre.y, cy, 2);
    int walls = 0, uncovered = 0;
    for (int y = -12; y < 12; y += 2)
        for (int x = -12; x < 12; x += 2) {
            const COLORREF c = Probe(320 + x, 240 + y);
            walls += GetRValue(c) > 180 && GetGValue(c) > 160;
        }
    for (int a = 0; a < 16; ++a) {
        const double angle = a * 3.14159265 / 8;
        const int x = 320 + static_cast<int>(35 * std::cos(angle)), y = 240 + static_cast<int>(35 * std::sin(angle));
        uncovered += Probe(x, y) != RGB(0, 0, 0);
    }
    EXPECT_GT(walls, 20) << "the city's picture";
    EXPECT_GE(uncovered, 14) << "ground in his city's sight";
    // His flag beside it, in its own colours (the stripes of his flag file).
    CPicturePixels flag;
    const std::filesystem::path flagFile =
        std::filesystem::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data" / "Images" /
        "Flags" / "Brazil.bmp";
    ASSERT_TRUE(m_loader.LoadPicture(CString(qel::Utf8ToWide(flagFile.string()).c_str()), flag));
    auto colourAt = [&](int y) {
        const uint8_t* p = flag.PixelAt(flag.m_iWidth / 2, y);
        return RGB(p[0], p[1], p[2]);
    };
    const COLORREF stripes[2] = {colourAt(0), colourAt(flag.m_iHeight / 2)};
    int flagPixels[2] = {};
    for (int y = -30; y < 20; y += 2)
        for (int x = 0; x < 70; x += 2) {
            const COLORREF c = Probe(320 + x, 240 + y);
            for (int k = 0; k < 2; ++k) flagPixels[k] += c == stripes[k];
        }
    EXPECT_GT(flagPixels[0], 12) << "his flag's outer stripes";
    EXPECT_GT(flagPixels[1], 12) << "his flag's middle stripe";
    // Land he never saw: black across the view's far corner.
    int unseen = 0;
    for (int y = 20; y < 120; y += 10)
        for (int x = 520; x < 620; x += 10) unseen += Probe(x, y) == RGB(0, 0, 0);
    EXPECT_EQ(unseen, 100) << "never seen";
    m_map.SetWorld(nullptr);
}

}  // namespace
}  // namespace qel::mapview::test
