/*
 * Checks the stored forms, sampling and wrapping of CByteMap, and the lookups and saving of
 * CByteMapPair. A round trip writes a map, sets the stream back to the start, because writing and
 * reading share one cursor, then reads into a second map and compares with SameMaps. The two
 * counted forms run through the same loops by way of kForms. Expected bytes are width and height,
 * the cells, then a 14-byte trailer; a marker written after a map shows whether the reader took
 * exactly its own bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "platform/Random.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"

using qel::test::Hex;
using qel::test::StreamOfHex;

namespace {

// Two wrap bytes, then mode, full width and full height as four little-endian bytes each: 2 + 4 +
// 4 + 4 = 14.
const char* kTrailer = "00 00 01 00 00 00 00 00 00 00 00 00 00 00";  // no wrap, mode 1, full size 0

std::string ByteMapContents(const CByteStream& s) { return Hex(s.GetData(), static_cast<size_t>(s.GetLength())); }

// The sizes are compared before the cells because GetCell folds coordinates outside the map back
// into it: a smaller b would answer with repeated cells instead of failing.
bool SameMaps(const CByteMap& a, const CByteMap& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetWrapX() != b.GetWrapX() ||
        a.GetWrapY() != b.GetWrapY() || a.GetSamplingMode() != b.GetSamplingMode() ||
        a.GetFullWidth() != b.GetFullWidth() || a.GetFullHeight() != b.GetFullHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetCell(x, y) != b.GetCell(x, y)) return false;
    return true;
}

using Writer = void (CByteMap::*)(CByteStream&) const;
using Reader = bool (CByteMap::*)(CByteStream&);
struct Form {
    const char* name;
    Writer write;
    Reader read;
};
const Form kForms[] = {{"run", &CByteMap::SerializeRle, &CByteMap::DeserializeRle},
                       {"pair", &CByteMap::SerializeRle2, &CByteMap::DeserializeRle2}};

}  // namespace

// 255 is the largest count a byte holds. The zeros fill the pair 00 FF, yet the writer still
// closes with 00 00, and the reader must take that pair although every cell is set, or the trailer
// would be read two bytes early.
TEST(ByteMapTest, PairFormClosesAFullChunkWithAnEmptyPair) {
    CByteMap m;
    ASSERT_TRUE(m.Create(1, 255));
    m.Fill(0);
    CByteStream s;
    m.SerializeRle2(s);
    EXPECT_EQ(ByteMapContents(s), std::string("01 00 00 00 FF 00 00 00 00 FF 00 00 ") + kTrailer);
    s.SetPosition(0);
    CByteMap back;
    ASSERT_TRUE(back.DeserializeRle2(s));
    EXPECT_TRUE(SameMaps(m, back));
    EXPECT_EQ(s.GetRemaining(), 0);
}

// A 0 or 1 is followed by a count, while a value such as 5 stands alone, so the reader must look
// at the value to know whether a count byte comes next.
TEST(ByteMapTest, RunFormCountsOnlyZerosAndOnesColumnByColumn) {
    CByteMap m;
    ASSERT_TRUE(m.Create(2, 2));
    m.SetCell(0, 0, 0);
    m.SetCell(0, 1, 0);
    m.SetCell(1, 0, 5);
    m.SetCell(1, 1, 1);
    m.SetWrap(true, false);
    m.SetSamplingMode(2);
    m.SetFullSize(16, 16);
    CByteStream s;
    m.SerializeRle(s);
    // Column 0: two zeros; column 1: 5 alone, then one 1.
    EXPECT_EQ(ByteMapContents(s),
              "02 00 00 00 02 00 00 00 00 02 05 01 01 "
              "01 00 02 00 00 00 10 00 00 00 10 00 00 00");
    s.SetPosition(0);
    CByteMap back;
    ASSERT_TRUE(back.DeserializeRle(s));
    EXPECT_TRUE(SameMaps(m, back));

    CByteMap ones;
    ASSERT_TRUE(ones.Create(300, 1));
    ones.Fill(1);
    CByteStream t;
    ones.SerializeRle(t);
    // Offset 8 skips width and height. 300 ones do not fit one count byte, so the run splits into
    // 255 (FF) and 45 (2D).
    EXPECT_EQ(Hex(t.GetData() + 8, 4), "01 FF 01 2D");
}

TEST(ByteMapTest, RandomMapsRoundTripInBothForms) {
    qel::SRand(3);
    // The first three sizes each hold 510 cells, twice the largest count; the last three have no
    // cells but must still keep their width and height.
    const int sizes[][2] = {{17, 30}, {2, 255}, {10, 51}, {0, 0}, {0, 5}, {5, 0}};
    for (const Form& form : kForms) {
        for (auto [w, h] : sizes) {
            for (int pattern = 0; pattern < 3; ++pattern) {
                CByteMap m;
                ASSERT_TRUE(m.Create(w, h));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        int r = qel::Rand();
                        // Pattern 0 gives 0 to 3 and so short runs, pattern 1 mostly 0 with a rare
                        // 1 and so long runs, pattern 2 any byte.
                        uint8_t v = pattern == 0 ? r % 4 : pattern == 1 ? (r % 50 == 0) : static_cast<uint8_t>(r);
                        m.SetCell(x, y, v);
                    }
                m.SetFullSize(w * 8, h * 8);
                CByteStream s;
                (m.*form.write)(s);
                s.WriteInt32(0x5A5A);  // what follows must stay in step
                s.SetPosition(0);
                CByteMap back;
                ASSERT_TRUE((back.*form.read)(s)) << form.name << " " << w << "x" << h;
                EXPECT_TRUE(SameMaps(m, back)) << form.name << " " << w << "x" << h;
                EXPECT_EQ(s.GetInt32(), 0x5A5A) << form.name << " " << w << "x" << h;
            }
        }
    }
}

// The second stored byte belongs to the right neighbour (1, 0), not to the cell below, unlike the
// counted forms, which go down the columns.
TEST(ByteMapTest, RawFormIsRowMajor) {
    CByteStream s = StreamOfHex(std::string("02 00 00 00 02 00 00 00 01 02 03 04 ") + kTrailer);
    CByteMap m;
    ASSERT_TRUE(m.DeserializeRaw(s));
    EXPECT_EQ(m.GetCell(1, 0), 2);
    EXPECT_EQ(m.GetCell(0, 1), 3);
    EXPECT_EQ(m.GetSamplingMode(), 1);
}

// A refusal must also set the overrun flag, even when bytes remain, as after a zero count: the
// flag stands for bad data as well as for missing data.
TEST(ByteMapTest, BadFormsEndWithAnError) {
    struct Case {
        const char* name;
        Reader read;
        std::string hex;
    };
    // The cut cells end one short: a count of 2 for three cells, or three raw bytes for four. FE
    // FF FF FF is a width of -2, and 4096 by 4096 asks for 16,777,216 cells where the run gives
    // 255. The cut trailer stops after two of the mode's four bytes.
    const Case cases[] = {
        // A good run and the trailer follow the zero count: only the check refuses it.
        {"run zero count", &CByteMap::DeserializeRle, std::string("01 00 00 00 03 00 00 00 00 00 00 03 ") + kTrailer},
        {"pair zero count", &CByteMap::DeserializeRle2, std::string("01 00 00 00 03 00 00 00 07 00 07 03 ") + kTrailer},
        {"run cut", &CByteMap::DeserializeRle, "01 00 00 00 03 00 00 00 00 02"},
        {"pair cut", &CByteMap::DeserializeRle2, "01 00 00 00 03 00 00 00 07 02"},
        {"raw short", &CByteMap::DeserializeRaw, "02 00 00 00 02 00 00 00 01 02 03"},
        {"huge", &CByteMap::DeserializeRle2, "FF 7F 00 00 FF 7F 00 00 00 FF"},
        {"negative", &CByteMap::DeserializeRaw, "FE FF FF FF 02 00 00 00"},
        {"more cells than bytes", &CByteMap::DeserializeRle, "00 10 00 00 00 10 00 00 00 FF"},
        {"trailer cut", &CByteMap::DeserializeRle2, "01 00 00 00 01 00 00 00 07 01 00 00 01 00"},
    };
    for (const Case& c : cases) {
        CByteStream s = StreamOfHex(c.hex);
        CByteMap m;
        EXPECT_FALSE((m.*c.read)(s)) << c.name;
        EXPECT_TRUE(s.HasOverrun()) << c.name;
    }
    // A count past the last cell stops at it.
    CByteStream s = StreamOfHex(std::string("01 00 00 00 03 00 00 00 07 0A ") + kTrailer);
    CByteMap m;
    ASSERT_TRUE(m.DeserializeRle2(s));
    EXPECT_EQ(m.GetCell(0, 2), 7);
}

TEST(ByteMapTest, SampleNearestAndBilinear) {
    CByteMap m;
    ASSERT_TRUE(m.Create(4, 3));
    const uint8_t rows[3][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) m.SetCell(x, y, rows[y][x]);
    // A cell is now 8 units wide and high, so (31, 12) falls in column 31 / 8 = 3 and row 12 / 8 =
    // 1.
    m.SetFullSize(32, 24);
    EXPECT_EQ(m.Sample(2, 2), 10);  // mode 1: nearest
    EXPECT_EQ(m.Sample(31, 12), 80);
    m.SetSamplingMode(2);
    // (2, 2) lies a quarter cell in both ways: 0.5625 * 10 + 0.1875 * (20 + 50) + 0.0625 * 60 =
    // 22.5, rounded to 23. Without wrap (28, 12) has no column to its right and blends column 3
    // alone: (80 + 120) / 2 = 100.
    const struct {
        int x, y, value;
    } cases[] = {{12, 12, 60}, {2, 2, 23}, {28, 12, 100}, {4, 20, 95}, {31, 23, 120}};
    for (auto c : cases) EXPECT_EQ(m.Sample(c.x, c.y), c.value) << c.x << "," << c.y;

    // With wrap the border blends with the far side.
    m.SetWrap(true, false);
    // (31, 12): 0.125 * 0.5 * (80 + 120) + 0.875 * 0.5 * (50 + 90) = 73.75.
    EXPECT_EQ(m.Sample(31, 12), 74);
    // Cells are signed: 200 reads as -56, and -55.5 truncates to -55 (201).
    m.Fill(200);
    EXPECT_EQ(m.Sample(12, 12), 201);
}

// GetCell folds coordinates whatever the wrap flags say: with neither set, (-5, 5) becomes (3, 2).
// WrapCoords obeys the flags, changes its arguments in place and returns whether they end up on
// the map. A false result can still have changed one of them, as (4, -1) becoming (0, -1) shows.
TEST(ByteMapTest, WrapLookups) {
    CByteMap m;
    ASSERT_TRUE(m.Create(4, 3));
    m.SetCell(3, 2, 9);
    EXPECT_EQ(m.GetCell(-1, -1), 9);
    EXPECT_EQ(m.GetCell(-5, 5), 9);
    const struct {
        bool wrapX, wrapY;
        int x, y;
        bool on;
        int wx, wy;
    } cases[] = {
        {false, false, 3, 2, true, 3, 2}, {false, false, 4, 0, false, 4, 0}, {true, false, 4, -1, false, 0, -1},
        {true, true, -1, 3, true, 3, 0},  {false, true, 1, -4, true, 1, 2},
    };
    for (auto c : cases) {
        m.SetWrap(c.wrapX, c.wrapY);
        int x = c.x, y = c.y;
        EXPECT_EQ(m.WrapCoords(x, y), c.on) << c.x << "," << c.y;
        EXPECT_EQ(x, c.wx);
        EXPECT_EQ(y, c.wy);
    }
    m.ReplaceValue(9, 4);
    EXPECT_EQ(m.GetCell(3, 2), 4);
}

// The start (84, 84) is in cell (10, 10), and the search goes outward ring by ring. (13, 13) in
// ring 3 gives 3 * sqrt(2) * 8 = 33.9 and ends it, although (10, 14) in ring 4 is only 32 away.
// 1000000 means that no cell differs.
TEST(ByteMapPairTest, DistanceToDifferentTakesTheFirstRingWithAHit) {
    CByteMapPair p;
    p.Setup(20, 20, false, false);
    EXPECT_EQ(p.m_mapA.GetFullWidth(), 160);
    EXPECT_FLOAT_EQ(p.DistanceToDifferent(84, 84, 0), 1000000.0f);
    p.m_mapA.SetCell(13, 13, 1);
    p.m_mapA.SetCell(10, 14, 1);
    EXPECT_NEAR(p.DistanceToDifferent(84, 84, 0), 3 * std::sqrt(2.0) * 8, 1e-3);
    EXPECT_FLOAT_EQ(p.DistanceToDifferent(84, 84, 1), 0.0f);
    EXPECT_EQ(p.GetValueAt(105, 105), 1);
    EXPECT_EQ(p.GetValueAt(-8, 0), 0);

    CByteMapPair w;
    w.Setup(20, 20, true, true);
    w.m_mapA.SetCell(19, 0, 3);
    EXPECT_EQ(w.GetValueAt(-8, 0), 3);
    // Across the wrapped border (19, 0) is next to (0, 0), so the distance is one cell, 8.
    EXPECT_FLOAT_EQ(w.DistanceToDifferent(4, 4, 0), 8.0f);
}

// The hand-built stream at the end follows the saved layout, the id and then both maps in the pair
// form, so only the sizes 6 by 4 and 2 by 2 can cause the refusal.
TEST(ByteMapPairTest, SavesIdAndBothMaps) {
    CByteMapPair p;
    p.Setup(6, 4, true, false);
    p.m_iId = 12;
    p.m_mapA.SetCell(5, 3, 2);
    p.m_mapB.SetCell(0, 1, 7);
    CByteStream s;
    p.Serialize(s);
    s.SetPosition(0);
    CByteMapPair back;
    ASSERT_TRUE(back.Deserialize(s));
    EXPECT_EQ(back.m_iId, 12);
    EXPECT_TRUE(SameMaps(p.m_mapA, back.m_mapA));
    EXPECT_TRUE(SameMaps(p.m_mapB, back.m_mapB));

    CByteMapPair copy;
    copy.CopyFrom(back);
    EXPECT_EQ(copy.m_iId, 12);
    EXPECT_TRUE(SameMaps(p.m_mapB, copy.m_mapB));

    // An empty pair round-trips too.
    CByteMapPair empty, emptyBack;
    CByteStream e;
    empty.Serialize(e);
    e.WriteInt32(77);
    e.SetPosition(0);
    ASSERT_TRUE(emptyBack.Deserialize(e));
    EXPECT_EQ(e.GetInt32(), 77);

    // Maps of different sizes are refused.
    CByteMap other;
    ASSERT_TRUE(other.Create(2, 2));
    CByteStream bad;
    bad.WriteInt32(1);
    p.m_mapA.SerializeRle2(bad);
    other.SerializeRle2(bad);
    bad.SetPosition(0);
    EXPECT_FALSE(back.Deserialize(bad));
}

// Both run forms byte for byte, for mixed values and for a map without cells.
TEST(ByteMapTest, RunFormsKeepTheirBytes) {
    CByteMap m;
    ASSERT_TRUE(m.Create(3, 2));
    const uint8_t cells[] = {0, 5, 1, 0, 1, 7};  // row by row
    for (int i = 0; i < 6; ++i) m.SetCell(i % 3, i / 3, cells[i]);
    CByteMap empty;
    ASSERT_TRUE(empty.Create(0, 4));
    CByteStream run, pair, emptyRun, emptyPair;
    m.SerializeRle(run);
    m.SerializeRle2(pair);
    empty.SerializeRle(emptyRun);
    empty.SerializeRle2(emptyPair);
    // Down the columns the cells are 0 0, 5 1, 1 7: the two ones meet across a column border and
    // still form one run, 01 02.
    EXPECT_EQ(ByteMapContents(run), std::string("03 00 00 00 02 00 00 00 00 02 05 01 02 07 ") + kTrailer);
    EXPECT_EQ(ByteMapContents(pair), std::string("03 00 00 00 02 00 00 00 00 02 05 01 01 02 07 01 ") + kTrailer);
    EXPECT_EQ(ByteMapContents(emptyRun), std::string("00 00 00 00 04 00 00 00 ") + kTrailer);
    EXPECT_EQ(ByteMapContents(emptyPair), std::string("00 00 00 00 04 00 00 00 00 00 ") + kTrailer);
}

// A map written again keeps what it wrote last while unchanged; each change
// (a cell, the wrap, the size, the other form in between) gives the bytes a
// fresh map with its cells gives.
TEST(ByteMapTest, AMapWrittenAgainWritesWhatAFreshMapWithItsCellsWrites) {
    for (const Form& form : kForms) {
        CByteMap m;
        ASSERT_TRUE(m.Create(4, 3));
        for (int i = 0; i < 12; ++i) m.SetCell(i % 4, i / 4, static_cast<uint8_t>(i % 5 == 0 ? 1 : 0));
        // Builds the expected bytes from m's getters alone, so nothing m keeps from an earlier
        // write can reach them. Mode and full size are not copied because no change here sets
        // them.
        auto fresh = [&m](Writer write) {
            CByteMap copy;
            EXPECT_TRUE(copy.Create(m.GetWidth(), m.GetHeight()));
            for (int y = 0; y < m.GetHeight(); ++y)
                for (int x = 0; x < m.GetWidth(); ++x) copy.SetCell(x, y, m.GetCell(x, y));
            copy.SetWrap(m.GetWrapX(), m.GetWrapY());
            CByteStream s;
            (copy.*write)(s);
            return ByteMapContents(s);
        };
        auto again = [&m](Writer write) {
            CByteStream s;
            (m.*write)(s);
            return ByteMapContents(s);
        };
        const Form& other = &form == &kForms[0] ? kForms[1] : kForms[0];
        // The changes add up, each starting from the map the last one left. Create(3, 4) keeps 12
        // cells, so the cell count alone would not show the new shape.
        const std::function<void()> changes[] = {
            [] {},
            [&m] { m.SetCell(2, 1, 9); },
            [&m] { m.SetCell(2, 1, 1); },
            [&m] { m.SetWrap(true, false); },
            [&] { EXPECT_EQ(again(other.write), fresh(other.write)); },
            [&m] { m.Fill(0); },
            [&m] { ASSERT_TRUE(m.Create(3, 4)); },
        };
        for (size_t c = 0; c < std::size(changes); ++c) {
            changes[c]();
            const std::string expected = fresh(form.write);
            EXPECT_EQ(again(form.write), expected) << form.name << ", change " << c;
            EXPECT_EQ(again(form.write), expected) << form.name << ", change " << c << " twice";
        }
    }
}
