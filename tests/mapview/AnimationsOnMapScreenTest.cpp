// Live weapon animations of the world drawn by a real map window: a laser
// beam, a gun burst, a shell arc and a missile over grass, timed on the
// animation clock; pixel probes and a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/ByteMap.h"
#include "mapview/MapWindowTestKit.h"
#include "mapview/TerrainTextures.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLTexture.h"
#include "objects/ObjectsTestKit.h"
#include "objects/WeaponAnimations.h"
#include "platform/gui/GuiTestSupport.h"

namespace qel::mapview::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::Probe;
using qel::gui::test::Pump;

class Clock : public IAnimationServices {
public:
    Clock() { SetAnimationServices(this); }
    ~Clock() override { SetAnimationServices(nullptr); }
    double GetClockSeconds() override { return now; }
    double now = 10.0;
};

class AnimationsOnMapScreenTest : public ::testing::Test {
protected:
    AnimationsOnMapScreenTest() : w(false, 1, 2, 1000) {}
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        qel::gui::test::SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<qel::gui::test::Session>(640, 480);
        ASSERT_TRUE(m_session->Ok());
        w.world->GetLandTypeMap()->Fill(3);
        w.world->GetVisibleAreaMap().Fill(true);
        CreateMapInFrame(m_frame, m_map, m_app, m_Builders);
        Pump();
        m_flat.Init(256, 256);
        m_flat.Fill(40, 110, 40, 255);
        for (int k = 0; k < CTerrainTextures::kCount; ++k)
            TerrainTextures().Set(static_cast<CTerrainTextures::EKind>(k), &m_flat);
    }
    void TearDown() override {
        m_map.SetWorld(nullptr);
        m_map.DestroyWindow();
        m_frame.DestroyWindow();
        TerrainTextures().Unload();
        m_session.reset();
        qel::gui::test::SetFailureHandler(nullptr);
    }
    int Tick() { return TickMapWindow(m_map); }
    template <class T>
    T* Add(float x0, float y0, float x1, float y1) {
        auto animation = std::make_unique<T>();
        animation->m_ptLaunch = {x0, y0};
        animation->m_ptTarget = {x1, y1};
        animation->SetPosition((x0 + x1) / 2, (y0 + y1) / 2);
        T* raw = animation.get();
        w.world->AddAnimation(std::move(animation));
        raw->Start();
        return raw;
    }

    Clock m_clock;
    qel::objtest::ObjectWorld w;
    std::unique_ptr<qel::gui::test::Session> m_session;
    qel::gui::test::CRecorder m_frame;
    CTestApplication m_app;
    CViewBuilderFactory m_Builders;
    CGLMapWindow2 m_map;
    CGLTexture m_flat;
};

TEST_F(AnimationsOnMapScreenTest, WeaponsDrawWhileTheyPlayAndVanishAfterwards) {
    Add<CLaserAnimation>(100, 200, 400, 200);
    Add<CGunAnimation>(100, 300, 400, 300);
    Add<CArtilleryAnimation>(100, 100, 200, 100);
    auto* missile = Add<CMissileAnimation>(100, 400, 500, 400);
    missile->SetFlightFromDistance();
    m_clock.now = 10.15;

    w.world->m_iView = 1;
    m_map.SetWorld(w.world.get());
    m_map.m_nScrollX = 0;
    m_map.m_nScrollY = 0;
    Tick();
    ASSERT_EQ(Tick(), 1);
    if (const char* dir = std::getenv("QEL_SCREENSHOT_DIR")) {
        EXPECT_TRUE(qel::gui::test::SaveFramePng(std::string(dir) + "/animations-weapons.png"));
    }
    // World (0, 0) shows at (30, 30): the margin of a world that does not wrap.
    auto at = [](float world) { return static_cast<int>(world) + 30; };
    const COLORREF grass = Probe(at(600), at(250));
    // The beam's front is 225 units out at 0.15 s: red between 235 and 325.
    const COLORREF beam = Probe(at(280), at(200));
    EXPECT_GT(GetRValue(beam), GetRValue(grass) + 60);
    EXPECT_EQ(Probe(at(360), at(200)), grass);
    // The first tracer of the burst, 120 units out at 0.15 s (black), nudged 2 down.
    EXPECT_LT(GetGValue(Probe(at(216), at(302))), GetGValue(grass) - 30);
    // The missile's marker is on its way: 161 units along, 54 high.
    int marker = 0;
    for (int y = -8; y <= 8; ++y)
        for (int x = -8; x <= 8; ++x) marker += Probe(at(261) + x, at(346) + y) != grass;
    EXPECT_GT(marker, 3);
    EXPECT_EQ(Probe(at(261), at(400)), grass);

    // Over: nothing is left of them.
    m_clock.now = 30.0;
    ASSERT_EQ(Tick(), 1);
    for (int x : {150, 250, 350}) {
        EXPECT_EQ(Probe(at(x), at(200)), grass) << x;
        EXPECT_EQ(Probe(at(x), at(302)), grass) << x;
    }
}

}  // namespace
}  // namespace qel::mapview::test
