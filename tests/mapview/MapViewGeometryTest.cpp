// The map window's geometry without a window: conversions, scrolling with
// clamping, centring and wrap-around, the zoom movement, the overview, the
// normal zoom in Profile.ini and centring on the selection.
#include <gtest/gtest.h>

#include <cmath>

#include "mapview/MapWindowTestKit.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace qel::mapview::test {
namespace {

// Holds what the tests share: a temporary directory with its own Profile.ini. A map reads its zoom
// from that file while it is constructed, so the path has to be set before Window() or a test
// makes one.
class MapViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { qel::SetProfileIniPath(m_dir.File(L"Profile.ini")); }
    void TearDown() override { qel::SetProfileIniPath(CString()); }
    // A window on the world with the client size; content as the paint sets it.
    std::unique_ptr<CGLMapWindow2> Window(CTestWorld& w, int clientW, int clientH) {
        // The order counts: the content size is built from the margins, and those depend on which
        // axes of the world wrap. A flat 1000 x 1000 world has margins of 30 and so a content of
        // 1060; a wrapping axis has none and stays at 1000. The map is given a plain pointer, so
        // the tests declare the world before the map and it is destroyed after it.
        auto map = std::make_unique<CGLMapWindow2>();
        map->SetWorld(w.world.get());
        map->OnViewSizeChanged(clientW, clientH);
        map->SetContentSize(w.settings.m_iWorldWidth + 2 * map->GetMarginX(),
                            w.settings.m_iWorldHeight + 2 * map->GetMarginY());
        return map;
    }
    qel::test::TempDir m_dir;
};

TEST_F(MapViewGeometryTest, NormalZoomIsReadInRangeAndSavedAsText) {
    const struct {
        const wchar_t* text;
        float zoom;
    } cases[] = {{L"1.5", 1.5f}, {L"0", 0.5f}, {L"-3", 0.5f}, {L"0.25", 0.5f}, {L"7", 2.0f},
                 {L"nan", 1.0f}, {L"inf", 1.0f}, {L"abc", 0.5f}, {L"2.0", 2.0f}};
    // The range is 0.5 to 2.0: numbers outside it go to the nearer end, so "7" becomes 2.0 and
    // "-3" becomes 0.5. Text without a number ends where "0" does, at 0.5, while "nan" and "inf"
    // fall back to 1.0.
    for (const auto& c : cases) {
        qel::WriteProfileString(L"Zoom", L"NormalZoom", c.text);
        CGLMapWindow2 map;
        EXPECT_EQ(map.m_fZoom, c.zoom) << WideToUtf8(std::wstring(c.text));
        EXPECT_EQ(map.m_fNormalZoom, c.zoom);
        EXPECT_EQ(map.m_fZoomTarget, c.zoom);
    }
    // This map reads the "2.0" which the last pass of the loop left in the file; that is why its
    // zoom is still 2.0 after 1.25 is saved.
    CGLMapWindow2 map;
    map.SaveZoom(1.25f);
    EXPECT_EQ(map.m_fNormalZoom, 1.25f);
    EXPECT_EQ(map.m_fZoom, 2.0f) << "saving does not move the view";
    EXPECT_EQ(WideToUtf8(qel::GetProfileString(L"Zoom", L"NormalZoom")), "1.250000");
}

TEST_F(MapViewGeometryTest, ScreenPointsBecomeWorldPointsWrappedIntoTheMap) {
    CTestWorld w(1000, 1000, true, false);
    auto map = Window(w, 1000, 600);
    EXPECT_EQ(map->GetMarginX(), 0);
    EXPECT_EQ(map->GetMarginY(), 30);
    const struct {
        int x, wrappedX;
    } cases[] = {{-10, 990}, {1010, 10}, {1000, 1000}, {0, 0}, {-2010, 990}};
    // Whole worlds are added until the point lies in the map: -2010 + 3 * 1000 = 990. The upper
    // edge counts as inside, so 1000 stays 1000 and does not become 0; code that indexes by the
    // result needs a further modulo.
    for (const auto& c : cases) EXPECT_EQ(map->ScreenToWorldWrapped(c.x, 100).x, c.wrappedX) << c.x;
    EXPECT_EQ(map->ScreenToWorld(-10, 100).x, -10);
    EXPECT_EQ(map->ScreenToWorld(0, 100).y, 70) << "the margin shifts the non-wrapping axis";
    // Zoomed in, around the view's centre.
    map->m_fZoom = map->m_fZoomTarget = 2.0f;
    // The scroll is in unzoomed units and the screen offset is divided by the zoom: 100 + 500 / 2
    // = 350. The view then covers 500 x 300 units, so with the y margin of 30 it reaches from
    // (100, -30) to (600, 270).
    map->m_nScrollX = 100;
    EXPECT_EQ(map->ScreenToWorld(500, 300).x, 100 + 250);
    EXPECT_EQ(map->ScreenToWorld(0, 300).x, 100);
    EXPECT_EQ(map->GetViewCentre(), CPoint(350, 150 - 30));
    const CRect r = map->GetVisibleWorldRect();
    EXPECT_EQ(r, CRect(100, -30, 600, 270));

    // Without a world nothing is wrapped.
    map->SetWorld(nullptr);
    EXPECT_EQ(map->ScreenToWorldWrapped(-10, -20), CPoint(-10, -20));
}

TEST_F(MapViewGeometryTest, ScrollByClampsCentresOrWrapsEachAxis) {
    // x clamps (content 1060 over a view of 800), y is centred (content 1060
    // under a view of 1200).
    CTestWorld flat(1000, 1000, false, false);
    auto map = Window(flat, 800, 1200);
    const struct {
        int from, dx, leftLimit, scrollX;
    } clamped[] = {{0, 100, 0, 100}, {100, 500, 0, 260}, {260, -400, 0, 0}, {260, -400, 50, 50}, {0, 0, 100, 100}};
    // The largest scroll is 1060 - 800 = 260, so 100 + 500 stops there. The left limit replaces
    // zero as the lower bound: 260 - 400 gives 0, or 50 with a limit of 50. The last case shows
    // that the limit also acts on a step of zero.
    for (const auto& c : clamped) {
        map->m_nScrollX = c.from;
        map->m_nScrollY = 0;
        map->m_nLeftScrollLimit = c.leftLimit;
        map->ScrollBy(c.dx, 37);
        EXPECT_EQ(map->m_nScrollX, c.scrollX) << c.from << " by " << c.dx;
        EXPECT_EQ(map->m_nScrollY, -70) << "centred: (1060 - 1200) / 2 whatever the request";
    }
    // While the zoom moves nothing is clamped.
    map->m_nLeftScrollLimit = 0;
    map->m_nScrollX = 100;
    map->m_nScrollY = 0;
    // A target unlike the current zoom is what marks the zoom as moving; 100 + 500 then stays 600,
    // although the clamp would give 260.
    map->m_fZoomTarget = 2.0f;
    map->ScrollBy(500, 37);
    EXPECT_EQ(map->m_nScrollX, 600);
    EXPECT_EQ(map->m_nScrollY, 37);

    // x wraps: the step goes round and the view's centre comes back into the map.
    CTestWorld round(1000, 1000, true, true);
    auto wrapping = Window(round, 800, 600);
    const struct {
        int from, dx, scrollX;
    } wrapped[] = {{0, 300, 300}, {0, -100, -100}, {-300, -200, 500}, {500, 150, -350}, {100, 50, 150}};
    // The view's centre decides, not its left edge, so a scroll may be negative. From -300 by -200
    // the centre would be -500 + 400 = -100; one world is added and the scroll becomes 500. From
    // 500 by 150 the centre passes 1000 and the scroll becomes -350.
    for (const auto& c : wrapped) {
        wrapping->m_nScrollX = c.from;
        wrapping->ScrollBy(c.dx, 0);
        EXPECT_EQ(wrapping->m_nScrollX, c.scrollX) << c.from << " by " << c.dx;
        const int centre = 400 + wrapping->m_nScrollX;
        EXPECT_TRUE(centre >= 0 && centre <= 1000) << centre;
    }
}

TEST_F(MapViewGeometryTest, ZoomMovesInTenStepsOfScaleAndEndsOnTarget) {
    CTestWorld w(1000, 1000, true, true);
    auto map = Window(w, 800, 600);
    map->m_fNormalZoom = 2.0f;
    map->ZoomToPoint(500, 500);
    EXPECT_EQ(map->m_fZoomTarget, 2.0f);
    EXPECT_EQ(map->m_TargetCentre, CPoint(500, 500));
    map->StepZoomAnimation();
    // The steps are even in 1 / zoom, not in the zoom: from 1 to 0.5 in tenths is 0.05 a step, so
    // the first gives 1 / 0.95 and the second 1 / 0.90.
    EXPECT_NEAR(map->m_fZoom, 100.0f / 95.0f, 1e-5);
    map->StepZoomAnimation();
    EXPECT_NEAR(map->m_fZoom, 100.0f / 90.0f, 1e-5);
    int steps = 2;
    // The loop compares floats exactly, which works because the last step lands on the target
    // itself. The bound of 20 ends the loop if that stops being so; the count starts at 2 for the
    // steps taken above.
    while (map->m_fZoom != map->m_fZoomTarget && steps < 20) {
        map->StepZoomAnimation();
        ++steps;
    }
    EXPECT_EQ(map->m_fZoom, 2.0f);
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(map->GetViewCentre(), CPoint(500, 500));
    // Once there, a further step changes nothing.
    map->StepZoomAnimation();
    EXPECT_EQ(map->m_fZoom, 2.0f);
}

TEST_F(MapViewGeometryTest, ZoomMovementTakesTheShortWayRoundAWrappingWorld) {
    CTestWorld w(1000, 1000, true, false);
    auto map = Window(w, 800, 600);
    map->ScrollTo(950, 530);
    ASSERT_EQ(map->GetViewCentre().x, 950);
    map->m_fNormalZoom = 2.0f;
    map->ZoomToPoint(50, 530);
    for (int i = 0; i < 5; ++i) map->StepZoomAnimation();
    // Half way from 950 to 1050 (= 50) over the seam, not back through 500.
    const int x = (map->GetViewCentre().x + 1000) % 1000;
    EXPECT_TRUE(x >= 990 || x <= 10) << x;
}

TEST_F(MapViewGeometryTest, OverviewFitsTheMapAndLeavingReturnsToTheSavedCentre) {
    CTestWorld w(1000, 1000, false, false);
    auto map = Window(w, 800, 600);
    map->ScrollTo(500, 400);
    const CPoint before = map->GetViewCentre();
    EXPECT_EQ(before, CPoint(500, 400));
    map->EnterOverview();
    EXPECT_TRUE(map->m_bOverviewActive);
    EXPECT_TRUE(map->m_bOverviewHover);
    // The tighter side decides: 600 / 1061 is about 0.57, while the width would allow 800 / 1061,
    // about 0.75. The divisor is the content of 1060 plus one.
    EXPECT_FLOAT_EQ(map->m_fZoomTarget, 600.0f / 1061.0f);
    // The target is in content units, margin included: 1060 / 2 = 530, which is world 500.
    // GetViewCentre gives world units, so the two differ by 30 on a flat axis.
    EXPECT_EQ(map->m_TargetCentre, CPoint(530, 530));
    for (int i = 0; i < 10; ++i) map->StepZoomAnimation();
    EXPECT_EQ(map->m_fZoom, map->m_fZoomTarget);
    map->LeaveOverview();
    EXPECT_FALSE(map->m_bOverviewActive);
    EXPECT_FALSE(map->m_bOverviewHover);
    EXPECT_EQ(map->m_fZoomTarget, map->m_fNormalZoom);
    for (int i = 0; i < 10; ++i) map->StepZoomAnimation();
    EXPECT_EQ(map->m_fZoom, 1.0f);
    // Clamped into content units on the way in and the way out: near enough.
    EXPECT_NEAR(map->GetViewCentre().x, before.x, 31);
    EXPECT_NEAR(map->GetViewCentre().y, before.y, 31);
}

TEST_F(MapViewGeometryTest, OverviewOfAWindowWithoutSizeKeepsAFiniteZoom) {
    CTestWorld w(1000, 1000, false, false);
    const struct {
        int width, height;
    } sizes[] = {{0, 0}, {0, 600}, {800, 0}, {1, 1}};
    // A side of zero would make the fitting zoom zero, and the movement works with 1 / zoom, which
    // would then be infinite. Each step is checked, not just the end, as a bad value could pass
    // through on the way.
    for (const auto& size : sizes) {
        auto map = Window(w, size.width, size.height);
        map->EnterOverview();
        EXPECT_GT(map->m_fZoomTarget, 0.0f) << size.width << "x" << size.height;
        for (int i = 0; i < 10; ++i) {
            map->StepZoomAnimation();
            ASSERT_TRUE(std::isfinite(map->m_fZoom) && map->m_fZoom > 0.0f) << size.width << "x" << size.height;
        }
        EXPECT_EQ(map->m_fZoom, map->m_fZoomTarget);
        map->LeaveOverview();
        for (int i = 0; i < 10; ++i) map->StepZoomAnimation();
        EXPECT_EQ(map->m_fZoom, map->m_fNormalZoom);
    }
}

TEST_F(MapViewGeometryTest, SelectionAcrossTheSeamCentresTheViewOnTheSeam) {
    CTestWorld w(1000, 1000, true, true);
    auto map = Window(w, 800, 600);
    w.world->AttachObject(std::make_unique<CSelectablePoi>(990.0f, 500.0f, true), 0);
    w.world->AttachObject(std::make_unique<CSelectablePoi>(10.0f, 500.0f, true), 0);
    w.world->AttachObject(std::make_unique<CSelectablePoi>(500.0f, 100.0f, false), 0);
    // The plain mean of 990 and 10 is 500, the far side of the world; the short way between them
    // gives the seam. The third object is not selected, and its y of 100 would pull the centre
    // away from 500 if it were counted.
    map->CentreOnSelection();
    EXPECT_EQ(map->GetViewCentre().x % 1000, 0);
    EXPECT_EQ(map->GetViewCentre().y, 500);
    const CRect r = map->GetVisibleWorldRect();
    // The left edge is 400 before the seam, -400 or 600 according to which copy of the seam was
    // chosen; the modulo accepts both.
    EXPECT_EQ((r.left + 1000) % 1000, 600);
    EXPECT_EQ(r.right - r.left, 800);

    // Nothing selected: the view stays.
    CTestWorld none(1000, 1000, true, true);
    auto still = Window(none, 800, 600);
    still->m_nScrollX = 123;
    still->CentreOnSelection();
    EXPECT_EQ(still->m_nScrollX, 123);
}

TEST_F(MapViewGeometryTest, CentresAreClampedOnlyOnNonWrappingAxes) {
    CTestWorld w(1000, 1000, true, false);
    auto map = Window(w, 800, 600);
    // On the flat y axis the centre is in content units and stays half a view from each end: 300
    // to 1060 - 300 = 760. The wrapping x passes through unchanged, even at -300.
    EXPECT_EQ(map->ClampCentre(1.0f, -300, -300), CPoint(-300, 300));
    EXPECT_EQ(map->ClampCentre(1.0f, 900, 2000), CPoint(900, 1060 - 300));
    // At zoom 0.5 the view is 600 / 0.5 = 1200 units tall, more than the content of 1060, so no
    // centre fits and the middle, 530, is taken.
    EXPECT_EQ(map->ClampCentre(0.5f, 900, 2000), CPoint(900, 530)) << "view taller than the map: its middle";
    EXPECT_EQ(map->GetTopLeftForCentre(1.0f, 500, 500), CPoint(100, 200));
    // At zoom 2 half the view is 200 x 150 units, which is taken off and added around (500, 500).
    EXPECT_EQ(map->GetViewRectAt(2.0f, 500, 500), CRect(300, 350, 700, 650));
}

}  // namespace
}  // namespace qel::mapview::test
