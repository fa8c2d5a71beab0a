#include <gtest/gtest.h>

#include <vector>

#include "core/BoolMap.h"
#include "core/BoolMapMarks.h"
#include "core/CircleCover.h"
#include "core/ByteStream.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"

using qel::test::ForEachCutShort;
using qel::test::Hex;
using qel::test::StreamBytes;
using qel::test::StreamOfHex;

namespace {

using Runs = std::vector<std::pair<int, int>>;

Runs RunsOf(const CBoolMap& m, int y) {
    Runs r;
    for (const CBoolMapRun& run : m.GetRow(y)) r.emplace_back(run.m_iStart, run.m_iEnd);
    return r;
}

}  // namespace

TEST(BoolMapTest, SetRangeInsertsAndMerges) {
    CBoolMap m;
    ASSERT_TRUE(m.Create(20, 2));
    m.SetRange(0, 0, 3);
    m.SetRange(0, 9, 12);
    m.SetRange(0, 5, 7);
    EXPECT_EQ(RunsOf(m, 0), (Runs{{0, 3}, {5, 7}, {9, 12}}));
    m.SetRange(0, 4, 4);
    EXPECT_EQ(RunsOf(m, 0), (Runs{{0, 7}, {9, 12}}));
    m.SetRange(0, 8, 8);  // touching both sides joins all
    EXPECT_EQ(RunsOf(m, 0), (Runs{{0, 12}}));
    m.SetRange(1, 15, 30);  // clamped to the map
    m.SetRange(1, 2, -4);   // x1 below x0 becomes x0
    m.SetRange(1, 1, 16);   // swallows the run it reaches
    EXPECT_EQ(RunsOf(m, 1), (Runs{{1, 19}}));
    EXPECT_TRUE(m.IsSet(19, 1));
    EXPECT_FALSE(m.IsSet(0, 1));
    EXPECT_FALSE(m.IsSet(0, 5));  // off the map
}

TEST(BoolMapTest, ClearRangeCutsRuns) {
    struct Case {
        Runs before;
        int x0, x1;
        Runs after;
    };
    const Case cases[] = {
        {{{0, 10}}, 4, 6, {{0, 3}, {7, 10}}},
        {{{0, 3}, {5, 7}, {9, 12}}, 2, 10, {{0, 1}, {11, 12}}},
        {{{5, 7}}, 0, 19, {}},
        {{{5, 7}}, 7, 30, {{5, 6}}},
        {{{5, 7}}, 8, 9, {{5, 7}}},
    };
    for (const Case& c : cases) {
        CBoolMap m;
        ASSERT_TRUE(m.Create(20, 1));
        for (auto [a, b] : c.before) m.SetRange(0, a, b);
        m.ClearRange(0, c.x0, c.x1);
        EXPECT_EQ(RunsOf(m, 0), c.after) << c.x0 << ".." << c.x1;
    }
}

TEST(BoolMapTest, CircleOnAWrappingMapReachesBothEnds) {
    CBoolMap m;
    ASSERT_TRUE(m.Create(20, 10));
    m.SetWrap(true, true);
    m.FillCircle(0, 5, 3, true);
    EXPECT_EQ(RunsOf(m, 5), (Runs{{0, 3}, {17, 19}}));
    EXPECT_FALSE(m.IsSet(10, 5));
    m.FillCircle(0, 0, 2, true);  // rows wrap too
    EXPECT_TRUE(m.IsSet(0, 9));
    m.FillCircle(0, 5, 3, false);
    EXPECT_TRUE(RunsOf(m, 5).empty());

    CBoolMap flat;
    ASSERT_TRUE(flat.Create(20, 10));
    flat.FillCircle(0, 5, 3, true);
    EXPECT_EQ(RunsOf(flat, 5), (Runs{{0, 3}}));
    flat.FillCircle(-10, 5, 3, true);  // wholly off the map
    EXPECT_EQ(RunsOf(flat, 5), (Runs{{0, 3}}));
}

TEST(BoolMapTest, SavesVersion20AndMergesOnRead) {
    CBoolMap m;
    ASSERT_TRUE(m.Create(10, 2));
    m.SetRange(0, 1, 2);
    m.SetRange(0, 5, 9);
    CByteStream s;
    m.Serialize(s);
    EXPECT_EQ(Hex(s.GetData(), s.GetLength()),
              "14 00 00 00 0A 00 00 00 02 00 00 00 "
              "02 00 01 00 02 00 05 00 09 00 "
              "00 00");
    s.SetPosition(0);
    CBoolMap back;
    ASSERT_TRUE(back.Deserialize(s));
    for (int y = 0; y < 2; ++y) EXPECT_TRUE(back.RowEquals(y, m));

    // Overlapping and out-of-range runs go through SetRange.
    CByteStream t = StreamOfHex("14 00 00 00 0A 00 00 00 01 00 00 00 03 00 06 00 20 00 01 00 03 00 02 00 05 00");
    ASSERT_TRUE(back.Deserialize(t));
    EXPECT_EQ(RunsOf(back, 0), (Runs{{1, 9}}));
}

TEST(BoolMapTest, ReadsOlderForms) {
    // Version 5, width 10, height 2: row 0 starts set to 2, then 5 up to the width;
    // row 1 starts clear and ends at once.
    CByteStream s = StreamOfHex(
        "05 00 00 00 0A 00 00 00 02 00 00 00 00 "
        "01 00 02 00 05 00 0A 00 "
        "00 00 0A 00 0A 00");
    CBoolMap m;
    ASSERT_TRUE(m.Deserialize(s));
    EXPECT_EQ(m.GetWidth(), 10);
    EXPECT_EQ(RunsOf(m, 0), (Runs{{0, 2}, {5, 9}}));
    EXPECT_TRUE(RunsOf(m, 1).empty());
    EXPECT_EQ(s.GetRemaining(), 0);

    // 4100: width 4, version 1, all set.
    CByteStream full = StreamOfHex("04 10 00 00 03 00 00 00 01");
    ASSERT_TRUE(m.Deserialize(full));
    EXPECT_EQ(m.GetWidth(), 4);
    EXPECT_EQ(RunsOf(m, 2), (Runs{{0, 3}}));

    // 300: width 300, version 0 (no "all set" byte); a first run to the width ends the row.
    CByteStream v0 = StreamOfHex("2C 01 00 00 01 00 00 00 01 00 2C 01");
    ASSERT_TRUE(m.Deserialize(v0));
    EXPECT_EQ(RunsOf(m, 0), (Runs{{0, 299}}));
}

TEST(BoolMapTest, BadFormsEndWithAnError) {
    const char* bad[] = {
        "05 00 00 00 0A 00 00 00 01 00 00 00 00 00 00 03 00 04 00 03 00 04 00",  // runs do not move on
        "05 00 00 00 0A 00 00 00 01 00 00 00 00 00 00 03 00 04 00",              // row cut off
        "14 00 00 00 0A 00 00 00 01 00 00 00 FF 7F 01 00",                       // count past the stream
        "14 00 00 00 0A 00 00 00 01 00 00 00 FF FF",                             // negative count
        "14 00 00 00 00 00 01 00 01 00 00 00",                                   // too wide
    };
    for (const char* hex : bad) {
        CByteStream s = StreamOfHex(hex);
        CBoolMap m;
        EXPECT_FALSE(m.Deserialize(s)) << hex;
    }
    CBoolMap m;
    ASSERT_TRUE(m.Create(30, 3));
    m.SetRange(1, 3, 8);
    m.SetRange(2, 0, 29);
    CByteStream full;
    m.Serialize(full);
    ForEachCutShort(StreamBytes(full), [](CByteStream& cut, size_t n) {
        CBoolMap h;
        EXPECT_FALSE(h.Deserialize(cut)) << n;
    });
}

TEST(BoolMapTest, RowToBufferStaysInsideTheBuffer) {
    static unsigned char buffer[CBoolMap::kRowBufferSize];
    CBoolMap m;
    ASSERT_TRUE(m.Create(5000, 2));
    m.SetRange(0, 2, 3);
    m.SetRange(0, 3990, 4999);
    int first = -1, last = -1;
    ASSERT_TRUE(m.RowToBuffer(0, first, last, buffer));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4999);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[2], 1);
    EXPECT_EQ(buffer[3], 1);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[3999], 1);
    EXPECT_FALSE(m.RowToBuffer(1, first, last, buffer));
    EXPECT_EQ(buffer[2], 0);
    EXPECT_FALSE(m.RowToBuffer(9, first, last, buffer));
}

TEST(BoolMapTest, CopyAndOr) {
    CBoolMap a, b;
    ASSERT_TRUE(a.Create(10, 3));
    a.SetWrap(true, false);
    a.SetRange(1, 2, 4);
    b.CopyFrom(a);
    EXPECT_TRUE(b.GetWrapX());
    EXPECT_TRUE(b.RowEquals(1, a));
    b.SetRange(1, 6, 6);
    EXPECT_FALSE(b.RowEquals(1, a));
    a.OrWith(b);
    EXPECT_EQ(RunsOf(a, 1), (Runs{{2, 4}, {6, 6}}));
    b.ClearRange(1, 0, 9);
    b.CopyRow(1, a);
    EXPECT_TRUE(b.RowEquals(1, a));
    a.Fill(true);
    EXPECT_EQ(RunsOf(a, 0), (Runs{{0, 9}}));
}

namespace {

// Two equal empty maps of 150 x 90: one filled plainly, one through marks.
void CreateMapPair(CBoolMap& filled, CBoolMap& merged, bool wrapX, bool wrapY) {
    ASSERT_TRUE(filled.Create(150, 90));
    ASSERT_TRUE(merged.Create(150, 90));
    filled.SetWrap(wrapX, wrapY);
    merged.SetWrap(wrapX, wrapY);
}

// A small repeatable generator: next(n) gives 0 .. n - 1.
struct SmallRandom {
    unsigned seed;
    int operator()(int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    }
};

}  // namespace

// Marks merged into a map must set exactly what filling the same circles on it
// sets: inside, across the edges, over the seams of wrapping maps, and for
// circles wider than the map or centred off it.
TEST(BoolMapTest, MarkedCirclesMergeToTheFilledMap) {
    for (const auto& [wrapX, wrapY] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        CBoolMap filled;
        CBoolMap merged;
        ASSERT_NO_FATAL_FAILURE(CreateMapPair(filled, merged, wrapX, wrapY));
        filled.SetRange(5, 10, 20);  // set before: the merge keeps it
        merged.SetRange(5, 10, 20);
        CBoolMapMarks marks;
        SmallRandom next{11u};
        for (int i = 0; i < 300; ++i) {
            const float cx = static_cast<float>(next(1000) - 300) / 4.0f;
            const float cy = static_cast<float>(next(700) - 200) / 4.0f;
            const float radius = i % 50 == 0 ? 120.0f + static_cast<float>(next(200)) : static_cast<float>(next(80)) / 4.0f;
            filled.FillCircle(cx, cy, radius, true);
            marks.FillCircle(merged, cx, cy, radius);
            if (i % 70 == 0) marks.MergeInto(merged);  // merging between circles changes nothing
        }
        marks.MergeInto(merged);
        EXPECT_TRUE(marks.IsEmpty());
        for (int y = 0; y < 90; ++y) ASSERT_EQ(RunsOf(merged, y), RunsOf(filled, y)) << wrapX << wrapY << " row " << y;
    }
}

// A circle that moves a little at a time, marking only what it adds to its
// last place (or to what its cover knows), must leave the map that filling every whole circle leaves:
// small steps, jumps, growing and shrinking, across the edges and seams, and
// from or to places off the map or too wide to wrap.
TEST(BoolMapTest, CirclesMarkedBeyondTheirLastPlaceMergeToTheFilledMap) {
    for (const auto& [wrapX, wrapY] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        CBoolMap filled;
        CBoolMap merged;
        ASSERT_NO_FATAL_FAILURE(CreateMapPair(filled, merged, wrapX, wrapY));
        // The same walk marked through a cover of what the circle has set.
        CBoolMap covered;
        ASSERT_NO_FATAL_FAILURE(CreateMapPair(filled, covered, wrapX, wrapY));
        CBoolMapMarks marks;
        CBoolMapMarks coverMarks;
        qel::CCircleCover cover;
        SmallRandom next{29u};
        qel::SCircle last{75.0f, 45.0f, 12.0f};
        filled.FillCircle(last.x, last.y, last.radius, true);
        marks.FillCircle(merged, last.x, last.y, last.radius);
        coverMarks.FillCircleBeyond(covered, last, cover);
        for (int i = 0; i < 2000; ++i) {
            qel::SCircle c = last;
            c.x += static_cast<float>(next(9) - 4) * 0.37f;
            c.y += static_cast<float>(next(9) - 4) * 0.29f;
            if (next(60) == 0) c = {static_cast<float>(next(230) - 40), static_cast<float>(next(170) - 40), c.radius};
            if (next(40) == 0) c.radius = next(20) == 0 ? 60.0f : static_cast<float>(1 + next(100)) / 4.0f;
            filled.FillCircle(c.x, c.y, c.radius, true);
            marks.FillCircleBeyond(merged, c, last);
            coverMarks.FillCircleBeyond(covered, c, cover);
            if (i % 300 == 0) {
                marks.MergeInto(merged);
                coverMarks.MergeInto(covered);
            }
            last = c;
        }
        marks.MergeInto(merged);
        coverMarks.MergeInto(covered);
        for (int y = 0; y < 90; ++y) {
            ASSERT_EQ(RunsOf(merged, y), RunsOf(filled, y)) << wrapX << wrapY << " row " << y;
            ASSERT_EQ(RunsOf(covered, y), RunsOf(filled, y)) << wrapX << wrapY << " covered, row " << y;
        }
    }
}
