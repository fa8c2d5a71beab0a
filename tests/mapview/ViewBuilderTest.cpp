// The view builder's terrain texels, redraw passes and visibility changes,
// read back from the tiles it writes, and its overlay geometry: sine
// lookups, wrapped distances, ellipse segments, dotted paths, radar arcs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/ParallelFor.h"
#include "mapview/ShroudMask.h"
#include "mapview/TerrainTextures.h"
#include "toolkit/MaskedBitmap.h"
#include "mapview/TextureTileGrid.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLTexture.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

using Bgr = std::array<int, 3>;

// Texture colours (blue, green, red) chosen so that no blend lands on a
// whole number.
constexpr Bgr kWaterTexture{150, 80, 30};
constexpr Bgr kArcticTexture{240, 240, 240};
constexpr Bgr kDesertTexture{100, 180, 210};
constexpr Bgr kGrassTexture{61, 151, 91};
constexpr Bgr kForestTexture{30, 90, 40};
constexpr Bgr kSwampTexture{60, 100, 90};
// Tiles are filled with this colour before drawing, so a texel that still holds it has not been
// written. An expected colour must not equal it, or a drawn texel would pass for an untouched one.
constexpr Bgr kSentinel{1, 2, 3};

// Colours are compared as text so that a failure prints its three channels in blue, green, red
// order.
std::string Text(const Bgr& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// A world whose view player the test chooses.
class CViewedWorld : public CWorldDesc {
public:
    using CWorldDesc::CWorldDesc;
    // Lets a test switch the viewing player through a plain field after the world has been built.
    int GetViewPlayer() const override { return m_iViewer; }
    int m_iViewer = 0;
};

class ViewBuilderTest : public ::testing::Test {
protected:
    // Builds settings, world, tiles, maps and textures first and the builder last, because the
    // builder is handed pointers to the others. Calling it again, as the corner stamp test does,
    // gives fresh tiles full of the sentinel, so counts start from zero.
    void Make(int width, int height, bool wrapX, bool wrapY) {
        m_Settings.SetWorldSize(width, height);
        m_Settings.m_bWrapX = wrapX;
        m_Settings.m_bWrapY = wrapY;
        m_pWorld = std::make_unique<CViewedWorld>(&m_Settings, false);
        m_pWorld->CreateGrids();
        // Rounds the tile count up so that the last texels have a tile: 1000 / 256 + 1 is 4
        // columns, or 1024 texels, and 300 needs 2.
        m_Tiles.Create(width / 256 + 1, height / 256 + 1);
        for (int ty = 0; ty < m_Tiles.GetRows(); ++ty)
            for (int tx = 0; tx < m_Tiles.GetColumns(); ++tx) {
                m_Tiles.GetTile(tx, ty)->Init(256, 256);
                // Fill takes red first while Bgr holds blue first, hence the reversed indices.
                m_Tiles.GetTile(tx, ty)->Fill(kSentinel[2], kSentinel[1], kSentinel[0], 255);
            }
        m_Visible.Create(width, height);
        m_Known.Create(width, height);
        SetTexture(CTerrainTextures::Water, kWaterTexture);
        SetTexture(CTerrainTextures::Arctic, kArcticTexture);
        SetTexture(CTerrainTextures::Desert, kDesertTexture);
        SetTexture(CTerrainTextures::Grass, kGrassTexture);
        SetTexture(CTerrainTextures::Forest, kForestTexture);
        SetTexture(CTerrainTextures::Swamp, kSwampTexture);
        m_pBuilder = std::make_unique<CViewBuilder>(m_pWorld.get(), &m_Tiles, 0, 0, 0, 0, &m_Visible, &m_Known);
    }
    // The terrain textures are shared outside the fixture, so they are unloaded here to keep one
    // test's colours out of the next.
    void TearDown() override { TerrainTextures().Unload(); }
    // Uses a flat 256 by 256 picture, so the colour read does not depend on the texel's position.
    // A 64 by 64 one is refused, as the malformed texture test shows.
    static void SetTexture(CTerrainTextures::EKind kind, const Bgr& c) {
        CGLTexture t;
        t.Init(256, 256);
        t.Fill(static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[0]), 255);
        TerrainTextures().Set(kind, &t);
    }
    // Every cell of the maps.
    void Terrain(int elevation, int ground, int tint) {
        // The cast keeps the low byte, so elevation 200 is stored as a byte above 127.
        m_pWorld->GetTerrainMap()->Fill(static_cast<uint8_t>(elevation));
        m_pWorld->GetLandTypeMap()->Fill(static_cast<uint8_t>(ground));
        m_pWorld->GetMapColoringMap()->Fill(static_cast<uint8_t>(tint));
    }
    // Finds the tile by division and the place in it by remainder: x 299 is column 43 of tile 1.
    // The stored bytes are red first, so they are turned round into Bgr order.
    Bgr Texel(int x, int y) const {
        const uint8_t* p = m_Tiles.GetTile(x / 256, y / 256)->PixelAt(x % 256, y % 256);
        return {p[2], p[1], p[0]};
    }
    // Counts over the world's size only, leaving out the spare texels that the last tiles hold
    // beyond its edge.
    int CountChangedTexels() const {
        int n = 0;
        for (int y = 0; y < m_Settings.m_iWorldHeight; ++y)
            for (int x = 0; x < m_Settings.m_iWorldWidth; ++x) n += Texel(x, y) != kSentinel;
        return n;
    }

    // Members are destroyed in reverse order, so the builder goes before the maps, tiles and world
    // it points to, and the settings outlive the world that was given their address. Keep this
    // order when adding fields.
    CWorldBuildDesc m_Settings;
    std::unique_ptr<CViewedWorld> m_pWorld;
    CTextureTileGrid m_Tiles;
    CBoolMap m_Visible, m_Known;
    std::unique_ptr<CViewBuilder> m_pBuilder;
};

// Each case fills the whole map with one elevation, ground and tint, so the slope of the land
// plays no part and one texel is enough. The tint cases show that both decimal digits must be
// non-zero to change the ground: 5 and 20 leave grass plain while 25 blends. Results are cut down,
// not rounded: with tint 41 grass blue is 61 * 14 / 15 = 56.9, stored as 56.
TEST_F(ViewBuilderTest, VisibleTexelsTakeTextureWaterCoastTintAndHatching) {
    const struct {
        int elevation, ground, tint;
        // Fills the impassable mask, which brings out the hatching. Texel (2, 0) meets only the y
        // condition and is light; (0, 0) meets both and (3, 3) neither, so they are dark. The dark
        // squares' figures fit a twentieth of the colour: 255 / 20 = 12.75 gives 12.
        bool flagged;
        int x, y;
        Bgr texture;  // Arctic texture for the case; kArcticTexture unless said
        Bgr expected;
    } cases[] = {
        {1, 5, 0, false, 9, 9, kArcticTexture, kWaterTexture},
        {0, 5, 0, false, 9, 9, kArcticTexture, {0, 0, 0}},
        {2, 5, 0, false, 9, 9, kArcticTexture, {195, 70, 40}},
        {7, 5, 0, false, 9, 9, kArcticTexture, {255, 140, 90}},
        {8, 5, 25, false, 9, 9, kArcticTexture, {180, 230, 255}},
        // A byte above 127 is a negative elevation: depth 0.
        {200, 5, 0, false, 9, 9, kArcticTexture, {0, 0, 0}},
        {10, 5, 0, false, 9, 9, kArcticTexture, kGrassTexture},
        {10, 8, 0, false, 9, 9, kArcticTexture, kForestTexture},
        {10, 10, 0, false, 9, 9, kArcticTexture, {0, 0, 0}},
        {10, 3, 0, false, 9, 9, kArcticTexture, kArcticTexture},
        // Tint 25: the second colour at a third.
        {10, 4, 25, false, 9, 9, kArcticTexture, {128, 192, 218}},
        {10, 5, 25, false, 9, 9, kArcticTexture, {102, 173, 139}},
        {10, 6, 25, false, 9, 9, kArcticTexture, {81, 132, 105}},
        {10, 11, 25, false, 9, 9, kArcticTexture, {101, 139, 138}},
        {10, 3, 25, false, 9, 9, kArcticTexture, kArcticTexture},
        {10, 9, 25, false, 9, 9, kArcticTexture, kArcticTexture},
        {10, 5, 5, false, 9, 9, kArcticTexture, kGrassTexture},
        {10, 5, 20, false, 9, 9, kArcticTexture, kGrassTexture},
        // Tint 41: a digit without a colour darkens by 1/15.
        {10, 5, 41, false, 9, 9, kArcticTexture, {56, 140, 84}},
        // Hatching: light squares where exactly one of x mod 4 < 2, y mod 4 < 2 holds.
        {10, 3, 0, true, 2, 0, {10, 10, 10}, {106, 106, 106}},
        {10, 3, 0, true, 2, 0, {255, 255, 255}, {255, 255, 255}},
        {10, 3, 0, true, 0, 0, {255, 255, 255}, {12, 12, 12}},
        {8, 3, 0, true, 3, 3, kArcticTexture, {9, 11, 12}},
    };
    Make(1000, 1000, true, true);
    for (const auto& c : cases) {
        // Texture, terrain and mask are all set again for each case, since the last case's values
        // would otherwise remain. The builder is not remade, so it has to pick up the new values
        // when it draws.
        SetTexture(CTerrainTextures::Arctic, c.texture);
        Terrain(c.elevation, c.ground, c.tint);
        m_pWorld->GetImpassableMaskRef().Fill(c.flagged ? 1 : 0);
        m_pBuilder->DrawVisibleTexel(c.x, c.y);
        EXPECT_EQ(Text(Texel(c.x, c.y)), Text(c.expected))
            << "elevation " << c.elevation << " ground " << c.ground << " tint " << c.tint;
    }
}

TEST_F(ViewBuilderTest, LandReliefShadesOnlyFromSixUnitsIn) {
    Make(1000, 1000, true, true);
    Terrain(10, 5, 0);
    // Two columns of high cells on the west edge.
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 2; ++x) m_pWorld->GetTerrainMap()->SetCell(x, y, 14);
    // Columns 5 and 7 lie in the same row and differ only in their distance from the west edge.
    // The first is less than six units in and keeps the plain texture; the second is past that
    // limit and takes the relief. The limit holds here although the world wraps both ways.
    for (int x : {5, 7}) m_pBuilder->DrawVisibleTexel(x, 20);
    m_pBuilder->DrawVisibleTexel(20, 5);
    EXPECT_EQ(Text(Texel(5, 20)), Text(kGrassTexture));
    EXPECT_EQ(Text(Texel(20, 5)), Text(kGrassTexture));
    const Bgr shaded = Texel(7, 20);
    // Only the direction of the shading is checked, channel by channel, so its exact strength can
    // change without breaking the test.
    for (int i = 0; i < 3; ++i) EXPECT_LT(shaded[i], kGrassTexture[i]) << "below the high ground";
}

TEST_F(ViewBuilderTest, TerrainTexelsSeenFromOutsideTintGrassAndHatchOtherwise) {
    Make(1000, 1000, true, true);
    // The expected figures below are worked from this grass colour, not from kGrassTexture.
    SetTexture(CTerrainTextures::Grass, {62, 152, 92});
    // Tint 23 changes grass but leaves forest as it is. The hatching differs from that of
    // DrawVisibleTexel: the light square's figures fit 0.6 of the colour plus 100, so 62 gives
    // 137.2 and then 137, and the dark square's fit 0.65 of it, so 62 gives 40.3 and then 40.
    const struct {
        int elevation, ground, tint;
        bool flagged;
        int x, y;
        float brightness;
        Bgr expected;
    } cases[] = {
        {10, 5, 23, false, 9, 9, 1.0f, {86, 165, 120}},
        {10, 6, 23, false, 9, 9, 1.0f, kForestTexture},
        {10, 5, 0, true, 2, 0, 1.0f, {137, 191, 155}},
        {10, 5, 0, true, 0, 0, 1.0f, {40, 98, 59}},
        {3, 5, 0, false, 9, 9, 0.55f, {118, 46, 24}},
    };
    for (const auto& c : cases) {
        Terrain(c.elevation, c.ground, c.tint);
        m_pWorld->GetImpassableMaskRef().Fill(c.flagged ? 1 : 0);
        m_pBuilder->DrawTerrainTexel(c.x, c.y, c.brightness);
        EXPECT_EQ(Text(Texel(c.x, c.y)), Text(c.expected)) << "ground " << c.ground << " tint " << c.tint;
    }
}

TEST_F(ViewBuilderTest, KnownUnknownAndRoadStamps) {
    Make(1000, 1000, true, true);
    Terrain(0, 5, 0);
    m_pBuilder->DrawKnownTexel(40, 40);
    m_pBuilder->DrawUnknownTexel(41, 40);
    // The visibility test expects this same colour over grass, so a known texel shows neither
    // water nor ground. An unknown one is black.
    EXPECT_EQ(Text(Texel(40, 40)), Text({45, 35, 35}));
    EXPECT_EQ(Text(Texel(41, 40)), Text({0, 0, 0}));

    m_pBuilder->DrawRoadTexel(100, 100, 1.0f);
    // Reads a corner of the stamp instead of its centre, which shows that the stamp reaches one
    // texel out diagonally. The water figures are three quarters of the forest ones below, cut
    // down: 35 * 0.75 = 26.25 gives 26 and 50 * 0.75 = 37.5 gives 37.
    EXPECT_EQ(Text(Texel(99, 99)), Text({26, 37, 37})) << "on water";
    Terrain(10, 6, 0);
    m_pBuilder->DrawRoadTexel(200, 200, 1.0f);
    EXPECT_EQ(Text(Texel(201, 201)), Text({35, 50, 50})) << "on forest";
}

TEST_F(ViewBuilderTest, RoadStampAtTheCornerWrapsOrIsCut) {
    for (bool wrap : {true, false}) {
        Make(300, 300, wrap, wrap);
        Terrain(0, 5, 0);
        m_pBuilder->DrawRoadTexel(0, 0, 1.0f);
        // The stamp is 3 by 3 texels. At (0, 0) a wrapping world keeps all nine, with (-1, -1)
        // landing on (299, 299); without wrapping only x 0 to 1 by y 0 to 1 remain, which is four.
        EXPECT_EQ(CountChangedTexels(), wrap ? 9 : 4);
        EXPECT_EQ(Texel(299, 299) != kSentinel, wrap);
        EXPECT_EQ(Texel(1, 1) != kSentinel, true);
    }
}

TEST_F(ViewBuilderTest, RoadsFollowTheChunksTheShortWayRound) {
    Make(1000, 1000, true, false);
    Terrain(0, 5, 0);
    // The chunks are 10 units apart across the seam and 990 the other way, so the road should pass
    // through 999 and 0 and leave the middle of the world alone.
    const int a = m_pWorld->AddRoadChunk(995, 500), b = m_pWorld->AddRoadChunk(5, 500);
    // The link is entered on both chunks, each holding the index that AddRoadChunk returned for
    // the other.
    m_pWorld->GetRoadChunk(b)->m_Links.AddTail(a);
    m_pWorld->GetRoadChunk(a)->m_Links.AddTail(b);
    m_pBuilder->DrawRoads();
    EXPECT_NE(Texel(999, 500), kSentinel);
    EXPECT_NE(Texel(0, 500), kSentinel);
    EXPECT_EQ(Texel(500, 500), kSentinel) << "not the long way";
}

TEST_F(ViewBuilderTest, RedrawCellsClampsItsRectangle) {
    Make(1000, 1000, false, false);
    Terrain(10, 5, 0);
    // The arguments are first and last x, then first and last y, with both ends included. Clamping
    // -50 to 0 leaves 0 to 10 on each axis, hence 11 by 11 texels.
    m_pBuilder->RedrawCells(-50, 10, -50, 10);
    EXPECT_EQ(CountChangedTexels(), 11 * 11);
    EXPECT_EQ(Text(Texel(10, 10)), Text({0, 0, 0})) << "unknown";
    // A range wholly beyond the edge is clamped at both ends to 999, so it draws one texel of the
    // last column and is not dropped.
    m_pBuilder->RedrawCells(1200, 1300, 0, 0);
    EXPECT_EQ(Text(Texel(999, 0)), Text({0, 0, 0}));
    EXPECT_EQ(CountChangedTexels(), 11 * 11 + 1);
}

TEST_F(ViewBuilderTest, TexelLeavingSightLooksKnownAtOnceOneEnteringWaitsForTheFullPass) {
    Make(600, 600, false, false);
    Terrain(10, 5, 0);
    m_pWorld->m_iViewer = 1;
    // (5, 5) was in sight and is drawn so; (50, 5) was never seen.
    m_Visible.SetRange(5, 5, 5);
    m_Known.SetRange(5, 5, 5);
    // These hold the new state, while m_Visible and m_Known hold what the builder has drawn so
    // far. The differences are that (5, 5) loses sight but stays known, and (50, 5) becomes both
    // visible and known.
    CBoolMap visible, known;
    visible.Create(600, 600);
    known.Create(600, 600);
    known.SetRange(5, 5, 5);
    visible.SetRange(5, 50, 50);
    known.SetRange(5, 50, 50);

    // The last argument chooses the full pass. Without it the texel that lost sight is redrawn at
    // once and the one that came into sight keeps its old contents.
    EXPECT_TRUE(m_pBuilder->ApplyVisibilityChanges(visible, known, true, false));
    EXPECT_EQ(Text(Texel(5, 5)), Text({45, 35, 35}));
    EXPECT_EQ(Texel(50, 5), kSentinel);
    m_pBuilder->ApplyVisibilityChanges(visible, known, true, true);
    EXPECT_EQ(Text(Texel(50, 5)), Text(kGrassTexture));
    // The builder's own map has taken over the new state. That is why the same maps passed once
    // more find no difference and the call returns false.
    EXPECT_TRUE(m_Visible.IsSet(50, 5));
    EXPECT_FALSE(m_pBuilder->ApplyVisibilityChanges(visible, known, true, true)) << "nothing left to do";
}

TEST_F(ViewBuilderTest, OverlayGeometry) {
    Make(1000, 1000, true, false);
    // The sine comes in steps of 0.01 with the angle cut down to a step: 0.015 gives the value for
    // 0.01. An angle of 6.30 is a little over a full turn and lands on the same step.
    EXPECT_EQ(FastSin(0.015f), static_cast<float>(std::sin(0.01)));
    EXPECT_EQ(FastSin(6.30f), static_cast<float>(std::sin(0.01)));
    EXPECT_EQ(FastCos(-0.005f), 1.0f);
    // No world is passed in, yet the result depends on the size and wrapping that Make set up, so
    // Make must come first. From 10 to 990 is 980 directly and 1000 - 980 = 20 across the seam.
    EXPECT_FLOAT_EQ(GetWrappedDistance(10, 0, 990, 0), 20.0f);
    EXPECT_FLOAT_EQ(GetWrappedDistance(0, 10, 0, 990), 980.0f) << "y does not wrap";
    EXPECT_EQ(EllipseSegmentCount(12), 22);
    EXPECT_EQ(EllipseSegmentCount(600), 120);

    std::vector<CPoint> dots;
    // The fifth argument is how far along the path the first dot lies, and dots follow every 8
    // units. Here they fall at 3, 11 and 19 of 20 units, and each point is shifted by -2 on both
    // axes, so 103 becomes 101. The next dot would be at 27, and the 7 units it overshoots are
    // returned, which lets a following stretch carry on the spacing.
    EXPECT_FLOAT_EQ(DottedPathPoints(100, 50, 120, 50, 3, dots), 7.0f);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0], CPoint(101, 48));
    EXPECT_EQ(dots[1], CPoint(109, 48));
    EXPECT_EQ(dots[2], CPoint(117, 48));
    dots.clear();
    DottedPathPoints(995, 50, 5, 50, 0, dots);
    // The short way is 10 units, with dots at 0 and 8. The long way of 990 would give well over a
    // hundred.
    EXPECT_EQ(dots.size(), 2u) << "across the seam";

    uint8_t colour[4] = {200, 100, 0, 7};
    ScaleColour(colour, 1.5f);
    // 200 * 1.5 = 300 is held at 255 so that it cannot wrap round in the byte. The fourth byte is
    // left unscaled.
    EXPECT_EQ(colour[0], 255);
    EXPECT_EQ(colour[1], 150);
    EXPECT_EQ(colour[2], 0);
    EXPECT_EQ(colour[3], 7);
}

// Adds up the angle, in radians, of the rim that is still to be drawn. A whole circle gives about
// 6.283.
float SlicesSum(const CRadarRange& range) {
    float sum = 0;
    for (const CRadarRangeSlice& s : range.m_Slices) sum += s.m_fEnd - s.m_fStart;
    return sum;
}

TEST_F(ViewBuilderTest, RadarRangesKeepTheOutlineOfTheirUnion) {
    Make(1000, 1000, true, true);
    m_pBuilder->AddRadarRange(100, 100, 100);
    // Adding a range also cuts the ones already held. Each centre lies on the other's rim, so the
    // half angle hidden is acos(50 / 100) = 60 degrees; each circle loses 120 and keeps 240.
    m_pBuilder->AddRadarRange(200, 100, 100);
    ASSERT_EQ(m_pBuilder->GetRadarRanges().size(), 2u);
    for (const auto& range : m_pBuilder->GetRadarRanges())
        EXPECT_NEAR(SlicesSum(*range) * 180 / 3.14159265f, 240.0f, 0.5f);

    // The centres are 10 apart and 10 + 20 is less than 100, so this circle adds nothing to the
    // outline and is not kept.
    m_pBuilder->AddRadarRange(110, 100, 20);
    EXPECT_EQ(m_pBuilder->GetRadarRanges().size(), 2u) << "inside another";
    m_pBuilder->AddRadarRange(100, 100, 50);
    EXPECT_EQ(m_pBuilder->GetRadarRanges().size(), 2u) << "smaller at the same centre";

    // Across the seam of a wrapping world the circles still meet.
    m_pBuilder->ClearRadarRanges();
    // The centres at 950 and 50 are 100 apart across the seam, the same layout as the first pair,
    // so the same 240 degrees must remain. Measured without wrapping they would be 900 apart and
    // uncut.
    m_pBuilder->AddRadarRange(950, 500, 100);
    m_pBuilder->AddRadarRange(50, 500, 100);
    for (const auto& range : m_pBuilder->GetRadarRanges())
        EXPECT_NEAR(SlicesSum(*range) * 180 / 3.14159265f, 240.0f, 0.5f);
    // A range that no longer reaches draws nothing.
    EXPECT_FALSE(m_pBuilder->DrawRangeEllipse(0xFFFFFFFF, 0, 0, 100, 0, 50, 1));
}

TEST(RadarRangeTest, RemoveArcCutsSplitsAndDeletesSlices) {
    CRadarRange range(0, 0, 10);
    range.m_Slices.push_back({0, 6.2832f});
    // The arguments are the middle of the arc and its half width, so this removes 2 to 4 and
    // splits the single slice into 0 to 2 and 4 to 6.2832.
    range.RemoveArc(3, 1);
    ASSERT_EQ(range.m_Slices.size(), 2u);
    EXPECT_FLOAT_EQ(range.m_Slices[0].m_fEnd, 2);
    EXPECT_FLOAT_EQ(range.m_Slices[1].m_fStart, 4);
    // An arc across angle 0 trims both ends.
    range.RemoveArc(0, 0.5f);
    EXPECT_FLOAT_EQ(range.m_Slices[0].m_fStart, 0.5f);
    EXPECT_NEAR(range.m_Slices[1].m_fEnd, 6.2832f - 0.5f, 1e-4);
    // Removes 0.25 to 2.25, which covers the first slice, now 0.5 to 2. The second slice is out of
    // reach and remains.
    range.RemoveArc(1.25f, 1);
    EXPECT_EQ(range.m_Slices.size(), 1u) << "a slice wholly inside is deleted";
}

TEST(TerrainTexturesTest, MalformedTextureBecomesFlat) {
    CTerrainTextures textures;
    CGLTexture small;
    small.Init(64, 64);
    small.Fill(255, 0, 0, 255);
    // A wrong size and a null picture are both refused with false, but the slot is still filled
    // with a 256 by 256 texture, so later lookups up to (255, 255) have something to read.
    EXPECT_FALSE(textures.Set(CTerrainTextures::Desert, &small));
    EXPECT_FALSE(textures.Set(CTerrainTextures::Grass, nullptr));
    EXPECT_EQ(textures.Get(CTerrainTextures::Desert).GetWidth(), 256);
    EXPECT_EQ(textures.Get(CTerrainTextures::Grass).GetHeight(), 256);
    // The refused picture was pure red and the first byte is red, so 255 here would mean that it
    // had been used after all.
    EXPECT_NE(textures.Texel(CTerrainTextures::Desert, 255, 255)[0], 255) << "not the refused picture";
}

}  // namespace

namespace {

class CPictureMinimap : public IMapMinimap {
public:
    void SetView(int, int, bool, bool, float, float, float, float) override {}
    void Refresh(bool) override {}
    CMaskedBitmap* GetPicture() override { return &m_Picture; }
    CMaskedBitmap m_Picture;
};

TEST_F(ViewBuilderTest, MinimapPictureIsDrawnFromTheWorld) {
    Make(400, 400, false, false);
    // No cell has been marked as seen in this test, yet in this mode the picture is expected to
    // show the water.
    m_Settings.m_iVisibilityMode = 1;
    Terrain(2, 5, 0);
    CPictureMinimap minimap;
    // The picture is given its size before the call, and the pixel read below is at its middle.
    minimap.m_Picture.CreateBitmap(104, 104);
    m_pBuilder->DrawMinimapBitmap(minimap);
    // This is the minimap's own water colour. It is neither kWaterTexture nor the map's texel for
    // elevation 2.
    EXPECT_EQ(minimap.m_Picture.GetPixel(52, 52), RGB(15, 65, 155)) << "water";
}

}  // namespace

// The shroud's mask: a pixel is in sight when its centre lies inside a
// circle's polygon; the veil's rectangle is clipped to the view; blocks sort
// into veiled, clear and mixed.
TEST(ShroudMaskTest, PixelCentresDecideAndBlocksSort) {
    CShroudMask mask;
    // The arguments are the view's width and height and then the veil's left, top, right and
    // bottom. A centre exactly on the top edge counts as inside: row 2 has its centre at 2.5 and
    // is veiled.
    mask.Reset(96, 64, -10, 2.5, 200, 64);
    for (int x : {0, 95}) EXPECT_TRUE(mask.IsVeiled(x, 2) && mask.IsVeiled(x, 63)) << x;
    EXPECT_FALSE(mask.IsVeiled(0, 1)) << "row 1's centre (1.5) lies below the veil";
    // A square from 10.5 to 20.5 takes the centres 10.5 .. 19.5 on each axis.
    const CShroudMask::SPoint square[] = {{10.5, 10.5}, {20.5, 10.5}, {20.5, 20.5}, {10.5, 20.5}};
    mask.ClearConvexPolygon(square, 4);
    // Near edges are included and far ones are not: pixel 10 has its centre at 10.5 and is
    // cleared, while pixel 20 has its centre at 20.5 and stays veiled.
    for (const auto& [x, y, veiled] : std::initializer_list<std::tuple<int, int, bool>>{
             {10, 10, false}, {19, 19, false}, {9, 15, true}, {20, 15, true}, {15, 9, true}, {15, 20, true}})
        EXPECT_EQ(mask.IsVeiled(x, y), veiled) << x << ", " << y;
    // A triangle reaching past the view's left and top edges: clipped, no
    // write outside the mask.
    const CShroudMask::SPoint wedge[] = {{-50, 40}, {70, 70}, {-50, 90}};
    mask.ClearConvexPolygon(wedge, 3);
    // At x 0.5 the wedge spans y from about 52.6 to 81.6, so row 63 with its centre at 63.5 is
    // inside. Column 95 lies beyond the wedge's tip at x 70.
    EXPECT_FALSE(mask.IsVeiled(0, 63));
    EXPECT_TRUE(mask.IsVeiled(95, 63));
    // Sorting reads the pixels as they stand, so it comes after the last polygon has been cleared.
    mask.Classify();
    // Blocks are 32 pixels wide and high: 96 by 64 gives 3 by 2.
    ASSERT_EQ(mask.GetBlockColumns(), 3);
    ASSERT_EQ(mask.GetBlockRows(), 2);
    EXPECT_EQ(mask.GetBlock(0, 0), CShroudMask::Block::Mixed);   // the square and the unveiled rows
    EXPECT_EQ(mask.GetBlock(2, 0), CShroudMask::Block::Mixed);   // rows 0 and 1 stay clear
    // The block starts at x 64, where the wedge's upper edge is already at y 68.5, below the last
    // row.
    EXPECT_EQ(mask.GetBlock(2, 1), CShroudMask::Block::Veiled);  // beyond the wedge's reach
    EXPECT_EQ(mask.GetBlock(0, 1), CShroudMask::Block::Mixed);
}

// Many sight circles cleared and sorted in bands across threads give the
// mask the circles cleared one by one give, with one thread or eight.
TEST(ShroudMaskTest, BandsAcrossThreadsClearWhatOneByOneDoes) {
    // Circles of three sizes spread over a 1280 x 803 view (a last band of
    // three rows), some crossing its edges, some overlapping.
    std::vector<CShroudMask::SPoint> corners;
    // The corners of all circles lie end to end in one list, and each count says how many belong
    // to the next circle. The two lists must stay in step.
    std::vector<int> counts;
    for (int i = 0; i < 300; ++i) {
        // The remainders scatter the centres in a fixed way, so each run tests the same picture.
        const float x = static_cast<float>((i * 397) % 1400) - 60.3f, y = static_cast<float>((i * 211) % 900) - 40.7f;
        const size_t before = corners.size();
        CViewBuilder::ForEachFilledCircleRimPoint(x, y, i % 3 == 0 ? 70.f : 35.f + i % 5, [&](float px, float py) {
            corners.push_back({px, py});
        });
        counts.push_back(static_cast<int>(corners.size() - before));
    }
    // Each mask compared starts from this same state. The veil reaches past both sides but begins
    // at 10.5, so rows 0 to 9 are clear from the start.
    auto fresh = [] {
        CShroudMask mask;
        mask.Reset(1280, 803, -500, 10.5, 1500, 790.5);
        return mask;
    };
    CShroudMask single = fresh();
    size_t at = 0;
    for (int count : counts) {
        single.ClearConvexPolygon(&corners[at], count);
        at += static_cast<size_t>(count);
    }
    // Clearing one by one leaves the sorting as a separate step, whereas the banded call below
    // does both.
    single.Classify();
    const std::vector<uint8_t> pixels(single.Pixels(), single.Pixels() + 1280 * 803);
    size_t clear = 0;
    for (uint8_t p : pixels) clear += p == 0;
    // The view has 1,027,840 pixels. These bounds make sure that the reference holds a good share
    // of both clear and veiled ones, since two blank masks would also compare equal.
    ASSERT_GT(clear, 200000u);
    ASSERT_LT(clear, 900000u);
    for (int threads : {1, 8}) {
        qel::SetParallelThreadCount(threads);
        CShroudMask banded = fresh();
        banded.ClearConvexPolygonsAndClassify(corners, counts);
        // Put back to 0 so that the forced thread count does not carry over into later work.
        qel::SetParallelThreadCount(0);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), banded.Pixels())) << threads << " threads";
        int differing = 0;
        for (int row = 0; row < single.GetBlockRows(); ++row)
            for (int column = 0; column < single.GetBlockColumns(); ++column)
                differing += banded.GetBlock(column, row) != single.GetBlock(column, row);
        EXPECT_EQ(differing, 0) << threads << " threads";
    }

    // A circle moved, one gone and one come: only the block rows round where
    // they were and are are worked out again, giving the mask made afresh.
    // The moved one crosses the view's top edge, the new one the veil's
    // lower edge and the short last band.
    CShroudMask redone = fresh();
    redone.ClearConvexPolygonsAndClassify(corners, counts);
    std::vector<CShroudMask::SPoint> now = corners;
    std::vector<int> nowCounts = counts;
    // One span of y gathers the old and new places of the circles that change. A place left out
    // could keep stale pixels in rows that are not worked out again.
    double low = 1e9, high = -1e9;
    auto span = [&](const CShroudMask::SPoint* p, int count) {
        for (int i = 0; i < count; ++i) low = std::min(low, p[i].y), high = std::max(high, p[i].y);
    };
    span(&corners[0], counts[0]);
    // The first circle's corners are the first counts[0] entries. Shifting them in place keeps the
    // count valid.
    for (int i = 0; i < counts[0]; ++i) now[static_cast<size_t>(i)].x += 30, now[static_cast<size_t>(i)].y += 45;
    span(&now[0], counts[0]);
    // The circle taken away is the last one, so cutting the tail off the list leaves the other
    // circles' positions as they were.
    const size_t lastAt = corners.size() - static_cast<size_t>(counts.back());
    span(&corners[lastAt], counts.back());
    now.resize(lastAt);
    nowCounts.pop_back();
    const size_t cameAt = now.size();
    CViewBuilder::ForEachFilledCircleRimPoint(640.f, 801.f, 40.f, [&](float px, float py) { now.push_back({px, py}); });
    nowCounts.push_back(static_cast<int>(now.size() - cameAt));
    span(&now[cameAt], nowCounts.back());
    // Pixel rows become block rows by dividing by the block size. The moved circle began above the
    // view and the new one ends below it, so the rows passed can lie outside the mask. The full
    // new list is handed over, because unchanged circles also cover the rows being redone.
    redone.RedoBlockRows(static_cast<int>(std::floor(low)) / CShroudMask::kBlock,
                         static_cast<int>(std::ceil(high)) / CShroudMask::kBlock, now, nowCounts);
    CShroudMask made = fresh();
    made.ClearConvexPolygonsAndClassify(now, nowCounts);
    EXPECT_TRUE(std::equal(made.Pixels(), made.Pixels() + 1280 * 803, redone.Pixels()));
    int differing = 0;
    for (int row = 0; row < made.GetBlockRows(); ++row)
        for (int column = 0; column < made.GetBlockColumns(); ++column)
            differing += redone.GetBlock(column, row) != made.GetBlock(column, row);
    EXPECT_EQ(differing, 0);
}
