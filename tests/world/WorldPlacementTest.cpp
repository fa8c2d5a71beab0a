/*
 * Checks where objects may be placed and how the map preview is drawn. Most tests paint a block of
 * land, add a few objects at known distances and ask for a spot just inside or outside a limit.
 * Searches for a spot report failure by returning (0, 0). Positions are in world units; dividing
 * by 4 gives the cell.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/Random.h"
#include "world/BuilderTestKit.h"

using qel::test::BuilderWorld;

namespace {

// 1000 x 1000 units with land on cells 20..200 both ways.
struct LandWorld : BuilderWorld {
    // Both corners are included, so the land covers units 80 up to 804 on each axis.
    LandWorld() {
        Paint(20, 20, 200, 200);
        Refresh();
    }
};

TEST(WorldPlacement, MountainSpacingUsesScaledDistances) {
    LandWorld w;
    w.Add(enumPoiMountain, 400.0f, 400.0f);
    // A snapshot of the objects before the calls, so the spacing is measured against the first
    // mountain alone. Distance along y counts double here: 10 becomes 20 and is too close, while
    // 35 along x stays 35 and is enough.
    std::vector<IWorldPoi*> nearby = w.world->GetAllObjects();
    EXPECT_FALSE(w.world->TryPlaceMountain(400.0f, 390.0f, nearby));  // 10 north: scaled 20
    EXPECT_TRUE(w.world->TryPlaceMountain(435.0f, 400.0f, nearby));   // 35 east: scaled 35
    EXPECT_EQ(w.Objects(enumPoiMountain).size(), 2u);
    // The land window must hold: next to water the spot fails.
    EXPECT_FALSE(w.world->TryPlaceMountain(20.0f * 4 + 2, 300.0f, {}));
}

TEST(WorldPlacement, PlaceMountainNearRefusesCloseObjectsAtOnce) {
    LandWorld w;
    w.Add(enumPoiCity, 400.0f, 400.0f);
    EXPECT_FALSE(w.world->PlaceMountainNear(415.0f, 400.0f));  // 15 east: 15 < 16
    EXPECT_TRUE(w.Objects(enumPoiMountain).empty());
    // 15 north of a mountain (scaled 22.5) the spots are tried, and the first fits.
    w.Add(enumPoiMountain, 600.0f, 400.0f);
    EXPECT_TRUE(w.world->PlaceMountainNear(600.0f, 415.0f));
    EXPECT_EQ(w.Objects(enumPoiMountain).size(), 2u);
}

// The spot is 27 units from the city: enough when the flag is false, too close when it is true.
TEST(WorldPlacement, ClearLandSpotKeepsItsDistance) {
    LandWorld w;
    w.Add(enumPoiCity, 400.0f, 400.0f);
    EXPECT_TRUE(w.world->IsClearLandSpot(false, 427.0f, 400.0f));
    EXPECT_FALSE(w.world->IsClearLandSpot(true, 427.0f, 400.0f));
    EXPECT_FALSE(w.world->IsClearLandSpot(false, 900.0f, 900.0f));  // water
}

TEST(WorldPlacement, SectorsAndFitting) {
    BuilderWorld w;
    for (int i = 0; i < 200; ++i) {
        // Sectors are 250 units wide, four to a row. Number 17 falls on the same square as 1, as
        // with 16 sectors counted round: 17 - 16 = 1.
        for (int sector : {1, 17}) {
            const CLocation p = w.world->RandomCellInSector(sector);
            EXPECT_GE(p.m_fX, 250.0f);
            EXPECT_LT(p.m_fX, 500.0f);
            EXPECT_LT(p.m_fY, 250.0f);
        }
    }
    int width = 0, height = 0;
    // A square map in a 200 by 100 box is held by the shorter side and keeps its shape.
    w.world->FitMapInBox(200, 100, width, height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 100);
}

TEST(WorldPlacement, SearchesEndWithNothingOnAMapWithoutLand) {
    BuilderWorld w;
    w.Refresh();
    // With mountains present, the search near them can fail only for want of land.
    for (int i = 0; i < 30; ++i) w.Add(enumPoiMountain, 100.0f + 20.0f * i, 500.0f);
    for (const CLocation& p : {w.world->FindOpenLandSpot(), w.world->FindCitySiteSpot(), w.world->FindSpotNearMountains()}) {
        EXPECT_EQ(p.m_fX, 0.0f);
        EXPECT_EQ(p.m_fY, 0.0f);
    }
    const CLocation water = w.world->FindOpenWaterSpot();
    EXPECT_GT(water.m_fX + water.m_fY, 0.0f);
    EXPECT_GE(w.world->DistanceToNearestMountain(water.m_fX, water.m_fY), 30.0f);
}

TEST(WorldPlacement, OpenSpotsPreferClearance) {
    LandWorld w;
    w.Add(enumPoiCity, 400.0f, 400.0f);
    w.Add(enumPoiResourceSource, 300.0f, 300.0f)->SetResource(L"Oil", 3);
    qel::SRand(5);
    for (int i = 0; i < 20; ++i) {
        const CLocation p = w.world->FindOpenLandSpot();
        ASSERT_TRUE(w.world->IsLandCell(static_cast<int>(p.m_fX / 4), static_cast<int>(p.m_fY / 4)));
    }
    EXPECT_EQ(w.world->DistanceToNearestOil(300.0f, 340.0f), 40.0f);
    // With no iron source on the map, the distance is the large stand-by value 100000.
    EXPECT_EQ(w.world->DistanceToNearestIron(300.0f, 340.0f), 100000.0f);
    EXPECT_EQ(w.world->DistanceToNearestCityOrSite(300.0f, 340.0f), 10.0f);
}

// The 1000-unit map shrinks to 100 characters a side, so one character spans 10 units and the city
// at (500, 200) lands on (50, 20). Its mark is a core of 8s inside a rim of 7s two cells out. The
// viewing player is 2, so his city gets 8, player 3's gets 9 and the unowned one gets a.
TEST(WorldPlacement, PreviewTextAndPicture) {
    BuilderWorld w;
    w.world->m_iOwnPlayer = 2;
    w.Paint(0, 0, 124, 249);  // left half plains
    w.Refresh();
    w.world->GetVisibleAreaMap().Fill(true);
    w.Add(enumPoiCity, 500.0f, 200.0f, 2);
    w.Add(enumPoiCity, 200.0f, 600.0f, 3);
    w.Add(enumPoiCity, 200.0f, 800.0f, 0);
    int width = 0, height = 0;
    CString text;
    w.world->BuildMapPreviewText(100, 100, width, height, text);
    ASSERT_EQ(width, 100);
    ASSERT_EQ(text.GetLength(), 100 * 100);
    // Rows follow one another without separators, so the index is y * width + x. The width is
    // captured by reference and is valid once the text has been built.
    auto at = [&](int x, int y) { return text[y * width + x]; };
    EXPECT_EQ(at(10, 50), L'2');
    EXPECT_EQ(at(90, 50), L'1');
    EXPECT_EQ(at(50, 20), L'8');
    EXPECT_EQ(at(49, 19), L'8');
    EXPECT_EQ(at(52, 20), L'7');
    EXPECT_EQ(at(50, 18), L'7');
    EXPECT_EQ(at(52, 18), L'1');  // corners are left out
    EXPECT_EQ(at(20, 60), L'9');
    EXPECT_EQ(at(20, 80), L'a');

    std::vector<uint8_t> rgb;
    w.world->DrawMapPreview(100, 100, width, height, rgb);
    auto pixel = [&](int x, int y) {
        // Three bytes per pixel, in the order red, green, blue.
        const size_t i = static_cast<size_t>(y * width + x) * 3;
        return std::array<int, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    EXPECT_EQ(pixel(10, 50), (std::array<int, 3>{60, 200, 40}));
    EXPECT_EQ(pixel(90, 50), (std::array<int, 3>{15, 65, 155}));
    EXPECT_EQ(pixel(50, 20), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(52, 20), (std::array<int, 3>{255, 255, 255}));
    // Unseen parts are black.
    w.world->GetVisibleAreaMap().Fill(false);
    // The buffer does not follow the visibility map, so the picture is drawn again. The pixel
    // helper refers to the same buffer and reads the new bytes.
    w.world->DrawMapPreview(100, 100, width, height, rgb);
    EXPECT_EQ(pixel(10, 50), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
