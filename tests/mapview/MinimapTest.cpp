// The minimap picture drawn from a small world, its view outline (also on a
// wrapping world), and clicks in a real minimap window moving the map.
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "mapview/MapWindowTestKit.h"
#include "mapview/Minimap.h"
#include "platform/ProfileIni.h"
#include "platform/gui/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/MaskedBitmap.h"

namespace qel::mapview::test {
namespace {

using qel::gui::test::Click;
using qel::gui::test::MouseDown;
using qel::gui::test::MouseMove;
using qel::gui::test::MouseUp;
using qel::gui::test::Probe;
using qel::gui::test::Pump;

class MinimapCity : public IWorldPoi {
public:
    MinimapCity(float x, float y, int owner, bool ours) : m_fX(x), m_fY(y), m_nOwner(owner), m_bOurs(ours) {}
    int GetKind() const override { return enumPoiCity; }
    void GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
    }
    int GetOwner() const override { return m_nOwner; }
    bool IsOwnedByViewer() const override { return m_bOurs; }

private:
    float m_fX, m_fY;
    int m_nOwner;
    bool m_bOurs;
};

TEST(MinimapPicture, AreaRowsTerrainColoursUnknownAndCities) {
    CTestWorld w(1000, 500, false, false);
    // Water left of x 300, plains right of it; the top half known.
    CByteMap* elevation = w.world->GetTerrainMap();
    for (int y = 0; y < elevation->GetHeight(); ++y)
        for (int x = 0; x < elevation->GetWidth(); ++x) elevation->SetCell(x, y, x * 4 < 300 ? 3 : 12);
    w.world->GetLandTypeMap()->Fill(5);
    CBoolMap& known = w.world->GetShownAreaMap();
    for (int y = 0; y < 250; ++y) known.SetRange(y, 0, 1000);
    w.world->AttachObject(std::make_unique<MinimapCity>(500, 100, 1, true), 0);
    w.world->AttachObject(std::make_unique<MinimapCity>(800, 100, 2, false), 0);
    w.world->AttachObject(std::make_unique<MinimapCity>(0, 0, 0, false), 0);

    CMaskedBitmap picture;
    picture.CreateCompatibleBitmap(nullptr, 104, 104);
    DrawMinimapBitmap(*w.world, picture);
    const struct {
        int x, y;
        COLORREF colour;
        const char* what;
    } probes[] = {
        {50, 24, RGB(70, 70, 70), "above the area"},
        {10, 26, RGB(15, 65, 155), "first area row, water"},
        {60, 40, RGB(60, 200, 40), "plains"},
        {60, 75, RGB(0, 0, 0), "last area row, unknown"},
        {60, 76, RGB(70, 70, 70), "below the area"},
        {51, 36, RGB(255, 0, 0), "our city"},
        {81, 36, RGB(0, 0, 255), "another player's city"},
        {51, 34, RGB(255, 255, 255), "the diamond's tip"},
        {1, 26, RGB(100, 100, 100), "an unowned city's centre"},
        {0, 0, RGB(0, 0, 0), "frame"},
        {103, 103, RGB(130, 130, 130), "shadow"},
        {103, 0, RGB(170, 170, 170), "shadow corner"},
    };
    for (const auto& p : probes) EXPECT_EQ(picture.GetPixel(p.x, p.y), p.colour) << p.what;

    // Everything revealed: the unknown half shows its terrain.
    w.settings.m_iVisibilityMode = 1;
    DrawMinimapBitmap(*w.world, picture);
    EXPECT_EQ(picture.GetPixel(60, 75), RGB(60, 200, 40));
}

TEST(MinimapOutline, ViewRectangleAndClampedWrappedCopies) {
    CMinimap minimap;
    minimap.SetView(1000, 500, false, false, 0.5f, 0.5f, 0.4f, 0.6f);
    CRect r[9];
    ASSERT_EQ(minimap.GetViewOutlines(r), 1);
    EXPECT_EQ(r[0], CRect(30, 35, 70, 65));  // drawn one pixel in: (31, 36)-(71, 66)

    // Hanging over the left edge of a world wrapping in x: clamped there,
    // and again shifted a map width right, clamped at the right edge.
    minimap.SetView(1000, 1000, true, false, 0.05f, 0.5f, 0.2f, 0.2f);
    ASSERT_EQ(minimap.GetViewOutlines(r), 2);
    EXPECT_EQ(r[0], CRect(0, 40, 15, 60));
    EXPECT_EQ(r[1], CRect(95, 40, 100, 60));

    // A view over the whole map area on both sides is not drawn.
    minimap.SetView(1000, 1000, false, false, 0.5f, 0.5f, 1.2f, 0.2f);
    EXPECT_EQ(minimap.GetViewOutlines(r), 0);
}

class MinimapWindowTest : public qel::gui::test::GuiTest {};

TEST_F(MinimapWindowTest, ClickCentresTheMapAndPaintShowsTheOutline) {
    qel::test::TempDir dir;
    qel::SetProfileIniPath(dir.File(L"Profile.ini"));
    qel::gui::test::CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CTestApplication app;
    CGLMapWindow2 map;
    map.m_pApplication = &app;
    map.m_bNoScrollBars = true;
    map.Create(CRect(200, 0, 600, 300), &frame);
    map.SetContentSize(1000, 500);

    CTestWorld w(1000, 500, false, false);
    w.world->GetTerrainMap()->Fill(12);
    w.world->GetLandTypeMap()->Fill(5);
    w.settings.m_iVisibilityMode = 1;
    CMaskedBitmap picture;
    picture.CreateCompatibleBitmap(nullptr, 104, 104);
    DrawMinimapBitmap(*w.world, picture);

    CMinimap minimap;
    ASSERT_TRUE(minimap.Create(CRect(10, 10, 114, 114), &frame));
    minimap.m_pPicture = &picture;
    minimap.m_pMapWindow = &map;
    minimap.SetView(1000, 500, false, false, 0.5f, 0.5f, 0.4f, 0.6f);
    minimap.Refresh(true);
    Pump();
    EXPECT_EQ(Probe(10 + 31, 10 + 50), RGB(255, 255, 255));  // left edge of the outline
    EXPECT_EQ(Probe(10 + 50, 10 + 36), RGB(255, 255, 255));  // top edge
    EXPECT_EQ(Probe(10 + 71, 10 + 66), RGB(255, 255, 255));  // bottom right corner
    EXPECT_EQ(Probe(10 + 50, 10 + 50), RGB(60, 200, 40));    // inside: plains
    EXPECT_EQ(Probe(10 + 50, 10 + 20), RGB(70, 70, 70));     // beside the area
    qel::gui::test::Screenshot("minimap");

    Click(10 + 50, 10 + 50);
    EXPECT_FALSE(minimap.m_bDragging);
    // The view is centred on (500, 250): its top left is half a view before.
    EXPECT_EQ(map.GetScrollX(), map.GetTopLeftForCentre(map.m_fZoom, 500, 250).x);
    EXPECT_EQ(map.GetScrollY(), map.GetTopLeftForCentre(map.m_fZoom, 500, 250).y);

    // A drag follows the pointer (10 units a pixel; the map area starts at
    // row 25) until the button is let go.
    auto centredOn = [&](int x, int y) {
        return CPoint(map.GetScrollX(), map.GetScrollY()) == map.GetTopLeftForCentre(map.m_fZoom, x, y);
    };
    MouseDown(10 + 30, 10 + 50);
    EXPECT_TRUE(minimap.m_bDragging);
    EXPECT_TRUE(centredOn(300, 250));
    MouseMove(10 + 45, 10 + 50);
    EXPECT_TRUE(centredOn(450, 250));
    MouseUp(10 + 45, 10 + 55);
    EXPECT_FALSE(minimap.m_bDragging);
    EXPECT_TRUE(centredOn(450, 300));
    MouseMove(10 + 80, 10 + 80);
    EXPECT_TRUE(centredOn(450, 300)) << "no drag after the release";
    minimap.DestroyWindow();
    map.DestroyWindow();
    frame.DestroyWindow();
    qel::SetProfileIniPath(CString());
}

}  // namespace
}  // namespace qel::mapview::test
