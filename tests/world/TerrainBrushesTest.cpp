/*
 * Drives the terrain brushes against an in-memory map and checks which cells change and by how
 * much. FakeTerrain implements the target interface the brushes write through, and its index check
 * fails the test when a brush passes a cell it should have wrapped or skipped. The tests cover
 * painted circles, wrapping at the edges, masks and the two scattering brushes. Scattering draws
 * from the shared qel random generator, so those tests seed it before the brush runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/Random.h"
#include "world/TerrainBrushes.h"

namespace {

class FakeTerrain : public ITerrainBrushTarget {
public:
    FakeTerrain(int cellsX, int cellsY, bool wrapX, bool wrapY, int value = 10)
        : m_cellsX(cellsX), m_cellsY(cellsY), m_wrapX(wrapX), m_wrapY(wrapY),
          terrain(static_cast<size_t>(cellsX * cellsY), value), landType(terrain.size(), 0),
          impassable(terrain.size(), false) {}

    int GetCellsX() const override { return m_cellsX; }
    int GetCellsY() const override { return m_cellsY; }
    bool WrapsX() const override { return m_wrapX; }
    bool WrapsY() const override { return m_wrapY; }
    int GetTerrain(int x, int y) const override { return terrain.at(Index(x, y)); }
    void SetTerrain(int x, int y, int value) override { terrain.at(Index(x, y)) = value; }
    void SetLandType(int x, int y, int type) override { landType.at(Index(x, y)) = type; }
    void SetImpassable(int x, int y, bool flag) override { impassable.at(Index(x, y)) = flag; }

    int& At(int x, int y) { return terrain.at(Index(x, y)); }
    // Counts the cells whose terrain differs from value; land types and impassable flags are not
    // looked at.
    int Changed(int value) const {
        int n = 0;
        for (int v : terrain) n += v != value;
        return n;
    }

private:
    size_t Index(int x, int y) const {
        // A wrong column can still give a valid index: on a map 10 cells wide, (10, 0) gives 10,
        // which is the cell (0, 1). The range is checked here because at() alone would miss that.
        EXPECT_TRUE(x >= 0 && x < m_cellsX && y >= 0 && y < m_cellsY) << x << "," << y;
        return static_cast<size_t>(x + y * m_cellsX);
    }
    int m_cellsX, m_cellsY;
    bool m_wrapX, m_wrapY;

public:
    // Must stay declared ahead of the two vectors below: members are initialised in declaration
    // order, and the constructor sizes both by terrain.size().
    std::vector<int> terrain;
    std::vector<int> landType;
    std::vector<bool> impassable;
};

}  // namespace

TEST(TerrainBrushes, PaintClampsAndCoversRadiusAndAQuarter) {
    FakeTerrain world(20, 20, false, false);
    world.At(5, 5) = 22;
    // Radius 0 still paints the centre cell, and 22 + 5 stops at the upper limit of 24.
    PaintTerrainCircle(world, 5, 5, 5, 0, -1);
    EXPECT_EQ(world.At(5, 5), 24);
    EXPECT_EQ(world.Changed(10), 1);

    PaintTerrainCircle(world, 10, 10, -30, 2, 4);
    EXPECT_EQ(world.At(10, 10), 1);
    EXPECT_EQ(world.At(12, 10), 1);    // distance 2 < 2.25
    EXPECT_EQ(world.At(12, 11), 1);    // sqrt 5 = 2.236 < 2.25
    EXPECT_EQ(world.At(12, 12), 10);   // sqrt 8 is outside
    EXPECT_EQ(world.landType[12 + 12 * 20], 0);
    EXPECT_EQ(world.landType[11 + 10 * 20], 4);
    // Offsets whose squared length is 0, 1, 2, 4 or 5 give 1 + 4 + 4 + 4 + 8 = 21 cells; the extra
    // 1 is the cell (5, 5) painted earlier.
    EXPECT_EQ(world.Changed(10), 1 + 21);
}

TEST(TerrainBrushes, EdgesWrapOnceOrAreSkipped) {
    FakeTerrain flat(10, 10, false, false);
    PaintTerrainCircle(flat, 0, 0, 1, 1, -1);
    EXPECT_EQ(flat.Changed(10), 3);  // (0,0), (1,0), (0,1)

    FakeTerrain round(10, 10, true, false);
    PaintTerrainCircle(round, 0, 0, 1, 1, -1);
    // The left neighbour (-1, 0) comes round to (9, 0), while (0, -1) is skipped because this map
    // wraps in x alone.
    EXPECT_EQ(round.Changed(10), 4);
    EXPECT_EQ(round.At(9, 0), 11);

    // A radius wider than the map reaches past one wrap and stops there.
    FakeTerrain tiny(3, 3, true, true);
    PaintTerrainCircle(tiny, 1, 1, 1, 5, -1);
    for (int v : tiny.terrain) EXPECT_GT(v, 10);

    FakeTerrain blocked(10, 10, false, true);
    SetImpassableCircle(blocked, 5, 9, 1, true);
    EXPECT_TRUE(blocked.impassable[5 + 0 * 10]);  // (5, 10) wrapped to row 0
    EXPECT_TRUE(blocked.impassable[6 + 9 * 10]);
    // The diagonal neighbour is sqrt 2 = 1.41 away, outside 1 + 0.25.
    EXPECT_FALSE(blocked.impassable[6 + 8 * 10]);
    SetImpassableCircle(blocked, 5, 9, 1, false);
    for (bool b : blocked.impassable) EXPECT_FALSE(b);
}

TEST(TerrainBrushes, MaskStepsRespectTheirLimits) {
    CBrushMask mask{};
    MakeCircleMask(mask, 0, 0, 1);
    int set = 0;
    for (uint8_t m : mask) set += m;
    EXPECT_EQ(set, 3);  // the rest of the disc lies outside the mask
    MakeCircleMask(mask, 49, 49, 70);  // covers everything, never outside
    for (uint8_t m : mask) EXPECT_EQ(m, 1);

    CBrushMask one{};
    // The mask's first cell falls on the position handed to the Apply functions, so this mask
    // touches a single map cell.
    one[0] = 1;
    FakeTerrain world(5, 5, false, false, 18);
    ApplyMaskToTerrain(world, one, 2, 3, 1);
    EXPECT_EQ(world.At(2, 3), 18);  // not raised at 18
    world.At(2, 3) = 17;
    ApplyMaskToTerrain(world, one, 2, 3, 1);
    EXPECT_EQ(world.At(2, 3), 18);
    world.At(2, 3) = 1;
    ApplyMaskToTerrain(world, one, 2, 3, -1);
    EXPECT_EQ(world.At(2, 3), 1);   // not lowered at 1
    ApplyMaskToTerrain(world, one, 2, 3, 2);
    EXPECT_EQ(world.At(2, 3), 1);   // other steps change nothing
    ApplyMaskToLandType(world, one, -1, 3, 6);  // off a map that does not wrap
    // The one changed cell is (2, 3), left at 1. Changed does not see land types; a write at x =
    // -1 would be reported by FakeTerrain::Index instead.
    EXPECT_EQ(world.Changed(18), 1);
    ApplyMaskToLandType(world, one, 4, 4, 6);
    EXPECT_EQ(world.landType[4 + 4 * 5], 6);
}

TEST(TerrainBrushes, ScatterDrawsInItsOrderAndIsRepeatable) {
    auto run = [](unsigned seed) {
        qel::SRand(seed);
        FakeTerrain world(40, 40, false, false);
        ScatterTerrainCircle(world, 20, 20, 6, 1, -1, 40, 30);
        // The draw that follows the brush depends on how many numbers the brush used, so two equal
        // runs must agree in that as well as in their cells.
        const int next = qel::Rand();
        return std::make_pair(world.terrain, next);
    };
    const auto a = run(7);
    const auto b = run(7);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.first, run(8).first);

    // Inner and outer at 100 % pick every cell nearer than the radius: each
    // inner cell costs one draw, each outer cell two.
    int inner = 0, outer = 0;
    for (int i = -4; i <= 4; ++i) {
        for (int j = -4; j <= 4; ++j) {
            const float d = std::sqrt(static_cast<float>(i * i + j * j));
            // Inner means nearer than half the radius. That makes 9 inner and 36 outer cells, so
            // the brush uses 9 + 2 x 36 = 81 draws and the one compared below is the 82nd.
            if (d < 4.0f) ++(d < 2.0f ? inner : outer);
        }
    }
    qel::SRand(3);
    for (int n = 0; n < inner + 2 * outer; ++n) qel::Rand();
    const int expectedNext = qel::Rand();

    qel::SRand(3);
    FakeTerrain world(40, 40, false, false, 5);
    ScatterTerrainCircle(world, 20, 20, 4, 1, 2, 100, 100);
    EXPECT_EQ(qel::Rand(), expectedNext);
    // Of the 45 picked cells, 37 lie within 3.25 of the centre and raise it by 1 each; 5 + 37
    // stops at 24.
    EXPECT_EQ(world.At(20, 20), 24);
    EXPECT_EQ(world.landType[20 + 20 * 40], 2);
    EXPECT_EQ(world.At(26, 20), 8);  // within 3.25 of the picked cells (23, 19), (23, 20), (23, 21)
    EXPECT_EQ(world.At(27, 20), 5);  // 4 or more from every picked cell
}

TEST(TerrainBrushes, BlobsRaiseLowerAndPaintThroughTheMask) {
    qel::SRand(11);
    FakeTerrain world(60, 60, false, false, 10);
    ScatterTerrainBlobs(world, 30, 30, 4, 2, 1, 3, 1.0f);
    // Density 1: every cell within the radius stamps a disc of 2, so the
    // raised area is the radius-4 disc grown by 2.25.
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 60; ++y) {
            const float d = std::sqrt(static_cast<float>((x - 30) * (x - 30) + (y - 30) * (y - 30)));
            // Many stamps overlap here, yet a cell goes up once, from 10 to 11, because the stamps
            // are gathered in a mask before the terrain is changed.
            if (d < 3.0f) {
                EXPECT_EQ(world.At(x, y), 11) << x << "," << y;
            }
            if (d > 4.0f + 2.25f) {
                EXPECT_EQ(world.At(x, y), 10) << x << "," << y;
            }
        }
    EXPECT_EQ(world.landType[30 + 30 * 60], 3);

    FakeTerrain untouched(60, 60, false, false, 10);
    // A step of 0 leaves the heights alone, and so does a density of 0 further down, where no cell
    // is picked.
    ScatterTerrainBlobs(untouched, 30, 30, 4, 2, 0, -1, 1.0f);
    EXPECT_EQ(untouched.Changed(10), 0);
    ScatterTerrainBlobs(untouched, 30, 30, 4, 2, -1, -1, 0.0f);
    EXPECT_EQ(untouched.Changed(10), 0);

    // A brush too big for its mask stays inside it.
    FakeTerrain edge(30, 30, true, true, 10);
    ScatterTerrainBlobs(edge, 0, 0, 25, 8, -1, 1, 1.0f);
    EXPECT_GT(edge.Changed(10), 0);
}
