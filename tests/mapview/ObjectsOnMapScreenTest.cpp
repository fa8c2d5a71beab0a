// The game's own objects in a real map window: a city drawn from the bundle's
// picture with its name, and a selected tank with its move order drawn as a
// chain of dots to the order's marker; pixel probes and a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/ByteMap.h"
#include "mapview/MapWindowTestKit.h"
#include "mapview/TerrainTextures.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLTexture.h"
#include "mapview/images/AppImages.h"
#include "objects/City.h"
#include "objects/UnitOrder.h"
#include "objects/UnitsTestKit.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/gui/GuiTestSupport.h"
#include "rules/PictureLoader.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "world/Player.h"

namespace qel::mapview::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::Probe;
using qel::gui::test::Pump;

std::string DataFolder() {
    return (std::filesystem::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data").string();
}

class ObjectsOnMapScreenTest : public qel::unittest::UnitsTest {
protected:
    ObjectsOnMapScreenTest() : w(false, 1, 2, 1000) {}
    void SetUp() override {
        UnitsTest::SetUp();
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        qel::gui::test::SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<qel::gui::test::Session>(640, 480);
        ASSERT_TRUE(m_session->Ok());
        qel::SetHostServices(&m_host);
        qel::SetDataFolder(CString(DataFolder().c_str()));
        qel::SetPictureLoader(&m_loader);
        for (int number : {1, 2}) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = number;
            player->SetFlagFile(number == 1 ? L"Brazil.bmp" : L"Canada.bmp");
            w.settings.AddPlayer(std::move(player));
        }
        w.world->GetTerrainMap()->Fill(10);
        w.world->GetLandTypeMap()->Fill(3);
        w.world->GetVisibleAreaMap().Fill(true);
        CreateMapInFrame(m_frame, m_map, m_app, m_Builders);
        Pump();
    }
    void TearDown() override {
        m_map.SetWorld(nullptr);
        m_map.DestroyWindow();
        m_frame.DestroyWindow();
        TerrainTextures().Unload();
        qel::SetPictureLoader(nullptr);
        qel::SetDataFolder(CString());
        qel::SetHostServices(nullptr);
        m_session.reset();
        qel::gui::test::SetFailureHandler(nullptr);
        UnitsTest::TearDown();
    }
    int Tick() { return TickMapWindow(m_map); }

    qel::objtest::ObjectWorld w;
    std::unique_ptr<qel::gui::test::Session> m_session;
    qel::CRecordingHostServices m_host;
    CImageFilePictureLoader m_loader;
    qel::gui::test::CRecorder m_frame;
    CTestApplication m_app;
    CViewBuilderFactory m_Builders;
    CGLMapWindow2 m_map;
};

TEST_F(ObjectsOnMapScreenTest, ACityAndASelectedTankWithItsOrderDrawThemselves) {
    CAppImages images;
    images.LoadGameImages();
    CCity* city = w.Add<CCity>();
    city->SetOwner(1);
    city->SetPosition(400.0f, 150.0f);
    city->SetPopulation(14.0f);
    city->SetName(L"Qelburg");
    CUnit* tank = AddUnit(w, "Tank", 1);
    ASSERT_NE(tank, nullptr);
    tank->SetPosition(150.0f, 150.0f);
    tank->SetShown(true);
    tank->SetSelected(true);
    auto* order = new CUnitOrder;
    order->AttachToWorld(w.world.get());
    order->SetPoiMobile(tank->GetId());
    order->SetType(enumType_MoveTo);
    order->m_fAimX = 250.0f;
    order->m_fAimY = 350.0f;
    ASSERT_TRUE(tank->AppendOrder(order));

    FillTerrainTextures(40, 110, 40);
    w.world->m_iView = 1;
    m_map.SetWorld(w.world.get());
    m_map.m_nScrollX = 0;
    m_map.m_nScrollY = 0;
    Tick();
    ASSERT_EQ(Tick(), 1);
    SaveScreenshot("objects-city-and-tank-with-order");
    // World (0, 0) shows at (30, 30): the margin of a world that does not wrap.
    auto at = [](float world) { return static_cast<int>(world) + 30; };
    // Grass in the tank's sight, and shrouded beyond it (the city sees nothing).
    const COLORREF grass = Probe(at(150) + 40, at(150) - 40);
    const COLORREF shrouded = Probe(at(400) + 60, at(150) + 60);
    EXPECT_LT(GetGValue(shrouded), GetGValue(grass));
    // The city's picture stands over the grass round its anchor.
    int cityPixels = 0;
    for (int y = -20; y < 20; y += 2)
        for (int x = -20; x < 20; x += 2) cityPixels += Probe(at(400) + x, at(150) + y) != shrouded;
    EXPECT_GT(cityPixels, 100) << "city picture";
    // The order's dots lie on the way from the tank to its aim.
    int dots = 0;
    for (int k = 4; k < 16; ++k) {
        const int x = at(150 + (250 - 150) * k / 20.0f), y = at(150 + (350 - 150) * k / 20.0f);
        for (int d = -2; d <= 2; ++d) dots += Probe(x + d, y) != grass;
    }
    EXPECT_GT(dots, 4) << "path dots";
    // Nothing stray beside the path.
    EXPECT_EQ(Probe(at(150) - 40, at(150) + 20), grass);
    EXPECT_EQ(Probe(at(100), at(300)), shrouded);
    EXPECT_TRUE(m_host.Boxes().empty());
    // The frames keyed the game's objects for drawing: by row, 200 on.
    EXPECT_EQ(city->GetDrawKey(), 150 + 200);
    EXPECT_EQ(city->GetSortedKey(), city->GetDrawKey());
    EXPECT_NE(tank->GetDrawKey(), CMapObject::kNoKey);
}

}  // namespace
}  // namespace qel::mapview::test
