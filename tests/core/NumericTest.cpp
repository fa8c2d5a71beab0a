/*
 * Checks the numeric building blocks: a piecewise linear function, a seeded random table, an
 * affine matrix with vectors and bearings, a 2D matrix and a grid of byte records. Expected values
 * are mostly worked out by hand, with a tolerance where rotations or averages round. The random
 * table tests also use the calling thread's generator, since generating a table reseeds it and the
 * later draws show whether that happened.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/AffineMatrix.h"
#include "core/ByteStream.h"
#include "core/CellGrid.h"
#include "core/Matrix2D.h"
#include "core/PiecewiseLinearFunction.h"
#include "core/RandomTable.h"
#include "platform/Random.h"

TEST(PiecewiseLinearFunctionTest, InterpolatesAndStaysFlatBeyondTheEnds) {
    // Both orders of adding the points must give the same function.
    for (bool reversed : {false, true}) {
        CPiecewiseLinearFunction f;
        // Without points the value is 0.
        EXPECT_EQ(f.GetValue(5), 0.0f);
        if (reversed) {
            f.SetPoint(10, 12);
            f.SetPoint(0, 2);
        } else {
            f.SetPoint(0, 2);
            f.SetPoint(10, 12);
        }
        const struct {
            float x, y;
        } cases[] = {{5, 7}, {-3, 2}, {40, 12}, {0, 2}, {10, 12}, {2.5f, 4.5f}};
        for (auto c : cases) EXPECT_FLOAT_EQ(f.GetValue(c.x), c.y) << c.x << " reversed " << reversed;
        // A second point at the same x replaces the first, so the count stays 2 and the value at 5
        // is halfway from 2 to 20, which is 11.
        f.SetPoint(10, 20);
        EXPECT_EQ(f.GetCount(), 2);
        EXPECT_FLOAT_EQ(f.GetValue(5), 11);
    }
    // Three points out of order: the nearest on each side count.
    CPiecewiseLinearFunction g;
    g.SetPoint(10, 0);
    g.SetPoint(0, 0);
    g.SetPoint(4, 8);
    EXPECT_FLOAT_EQ(g.GetValue(2), 4);
    // Between (4, 8) and (10, 0), halfway at 7, which gives 4.
    EXPECT_FLOAT_EQ(g.GetValue(7), 4);
    g.Clear();
    EXPECT_EQ(g.GetValue(7), 0.0f);
}

TEST(RandomTableTest, SameSeedSameTable) {
    CRandomTable a, b;
    a.Generate(1234, 0.0f);
    b.Generate(1234, 0.0f);
    for (int i = 0; i < CRandomTable::kSize; ++i) ASSERT_EQ(a.GetValue(i), b.GetValue(i)) << i;
    // The same pair again does nothing, not even a reseed of the generator.
    qel::SRand(99);
    int expected = qel::Rand();
    qel::SRand(99);
    a.Generate(1234, 0.0f);
    EXPECT_EQ(qel::Rand(), expected);
    // Generating reseeds the calling thread's generator with the seed.
    b.Generate(1234, 0.5f);
    EXPECT_NE(b.GetValue(5), a.GetValue(5));
    // The state of the generator after a full run. A fresh table with the same seed and mix must
    // leave it at the same place, so the number of draws is fixed too.
    int after = qel::Rand();
    CRandomTable c;
    c.Generate(1234, 0.5f);
    EXPECT_EQ(qel::Rand(), after);
}

TEST(RandomTableTest, SmallMixSpreadsValuesOverTheHundredths) {
    // Cuts 100 neighbouring values to whole hundredths and counts the different ones: 0.377 and
    // 0.371 both count as 37.
    auto distinctHundredths = [](const CRandomTable& t) {
        std::set<int> seen;
        for (int i = 0; i < 100; ++i) seen.insert(static_cast<int>(t.GetValue(1000 + i) * 100));
        return seen.size();
    };
    CRandomTable spread, plain;
    spread.Generate(77, 0.0f);
    plain.Generate(77, 1.0f);
    // 100 uniform draws hit about 63 hundredths; the spread order about all of them.
    EXPECT_GE(distinctHundredths(spread), 90u);
    EXPECT_LT(distinctHundredths(plain), 80u);
    double sum = 0;
    for (int i = 0; i < CRandomTable::kSize; ++i) {
        float v = spread.GetValue(i);
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
        sum += v;
    }
    EXPECT_NEAR(sum / CRandomTable::kSize, 0.5, 0.01);
}

TEST(RandomTableTest, NextWrapsRoundTheTable) {
    CRandomTable t;
    t.Generate(5, 1.0f);
    // The last index. Next steps first and reads afterwards, so it wraps to 0 and returns value 0,
    // not value 31999.
    int index = 31999;
    EXPECT_EQ(t.Next(index), t.GetValue(0));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(t.Next(index), t.GetValue(1));
}

TEST(AffineMatrixTest, RotationsScaleAndTransform) {
    // A quarter turn in radians. About x it takes the y axis to +z; about y it takes the x axis to
    // -z.
    const float quarter = 1.5707964f;
    CAffineMatrix m;
    m.RotateX(quarter);
    CVec3 p = CAffineMatrix::Transform(m, {0, 1, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_NEAR(p.z, 1, 1e-6);

    CAffineMatrix n;
    n.RotateY(quarter);
    p = CAffineMatrix::Transform(n, {1, 0, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.z, -1, 1e-6);

    CAffineMatrix s;
    s.SetTranslation(10, 20, 30);
    // Scaling leaves the translation alone as well: x comes out as 10 + 2 * 1 = 12, not 22. The
    // turn about x does not move a point on the x axis.
    s.Scale(2);
    s.RotateX(quarter);  // leaves the translation
    p = CAffineMatrix::Transform(s, {1, 0, 0});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 20);
    EXPECT_FLOAT_EQ(p.z, 30);

    CByteStream st;
    s.Serialize(st);
    // Twelve floats of 4 bytes.
    ASSERT_EQ(st.GetLength(), 48);
    st.SetPosition(0);
    EXPECT_EQ(st.GetFloat(), 10.0f);  // translation first
    st.SetPosition(0);
    CAffineMatrix back;
    ASSERT_TRUE(back.Deserialize(st));
    EXPECT_EQ(back.m_fM[1][2], s.m_fM[1][2]);
    // Only 8 of the 48 bytes are left from here, so reading must fail.
    st.SetPosition(40);
    EXPECT_FALSE(back.Deserialize(st));
}

TEST(AffineMatrixTest, NormalizeAndBearing) {
    CVec3 zero;
    // A zero vector has no length to divide by and stays zero.
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0f);
    CVec3 v{3, 0, 4};
    v.Normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);

    const struct {
        float a, b, bearing;
    } cases[] = {{1, 0, 1.5708f}, {0, 1, 3.1416f}, {-1, 0, 4.7124f}, {0, -1, 0}, {0, 0, 0}};
    // The axis directions are compared exactly, so they must come out as these four-decimal values
    // and not as finer multiples of pi. The bearing is 0 towards negative b and grows through
    // positive a; (0, 0) gives 0 too.
    for (auto c : cases) EXPECT_EQ(GetBearing(c.a, c.b), c.bearing) << c.a << "," << c.b;
    float ne = GetBearing(1, -1);
    EXPECT_GT(ne, 0.0f);
    EXPECT_LT(ne, 1.5708f);
    EXPECT_NEAR(ne, std::atan(0.625), 1e-5);  // the a axis is shortened to 0.625
    // The same angle of about 0.5586 taken back from a full turn, giving about 5.7246; the next
    // case takes it from a half turn.
    EXPECT_NEAR(GetBearing(-1, -1), 6.2832 - std::atan(0.625), 1e-5);
    EXPECT_NEAR(GetBearing(1, 1), 3.1416 - std::atan(0.625), 1e-5);
}

TEST(Matrix2DTest, SetSizeKeepsCellsUnlessADimensionChanges) {
    CMatrix2D m;
    m.SetSize(3, 2);
    m.Set(2, 1, 7);
    // Asking for the size it already has keeps the 7. Only SetSizeAndClear, or a changed dimension
    // as with 4 columns below, empties the cells.
    m.SetSize(3, 2);
    EXPECT_EQ(m.Get(2, 1), 7);
    m.SetSizeAndClear(3, 2);
    EXPECT_EQ(m.Get(2, 1), 0);
    m.Set(0, 0, 1);
    m.SetSize(4, 2);
    EXPECT_EQ(m.GetColumns(), 4);
    EXPECT_EQ(m.Get(0, 0), 0);
    EXPECT_EQ(m.Get(4, 0), 0);  // off the matrix
    m.Set(-1, 0, 5);
    CMatrix2DOf<float> f;
    f.SetSizeAndClear(11, 11);
    f.At(10, 10) = 0.5f;
    EXPECT_EQ(f.Get(10, 10), 0.5f);
}

TEST(CellGridTest, WrapsOrRefusesOffGridCells) {
    CCellGrid g;
    ASSERT_TRUE(g.Create(4, 3));
    uint8_t* c = g.GetCell(3, 2);
    ASSERT_NE(c, nullptr);
    // A new grid is zeroed to the last byte of its last record.
    EXPECT_EQ(c[CCellGrid::kRecordSize - 1], 0);
    c[0] = 9;
    EXPECT_EQ(g.GetCell(-1, 2), nullptr);
    g.SetWrap(true, false);
    // Columns now wrap, so -1 and 7 both mean column 3 of 4. Rows do not, and row 3 of 3 is still
    // refused.
    EXPECT_EQ(g.GetCell(-1, 2), c);
    EXPECT_EQ(g.GetCell(7, 2), c);
    EXPECT_EQ(g.GetCell(3, 3), nullptr);
    EXPECT_EQ(g.GetCell(0, 0) + CCellGrid::kRecordSize, g.GetCell(1, 0));
    struct Record {
        int32_t a;
        float b[10];
    };
    // Byte 0 was set to 9 and the other three are 0, so the low-byte-first int32 reads as 9.
    EXPECT_EQ(g.GetCellAs<Record>(3, 2)->a, 9);
    EXPECT_FALSE(g.Create(-1, 3));
    // A refused size also gives up the old grid, so cells found before must not be used after it.
    EXPECT_EQ(g.GetCell(0, 0), nullptr);
}
