#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/BitFlags.h"
#include "core/BitGrid.h"
#include "core/CircleCover.h"
#include "core/BoolMap.h"
#include "core/ByteStream.h"
#include "core/CircleSpans.h"
#include "platform/Random.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"

using qel::test::ForEachCutShort;
using qel::test::Hex;
using qel::test::StreamBytes;
using qel::test::StreamOfHex;

namespace {

std::string Contents(const CByteStream& s) { return Hex(s.GetData(), static_cast<size_t>(s.GetLength())); }

// Compares the raw blocks, cell i at bit i % 8 of byte i / 8, up to the last
// cell (the bits after it are no cell's): the walking tests compare whole
// grids at every step, too many cells to ask one by one.
bool SameCells(const CBitGrid& a, const CBitGrid& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    const size_t cells = static_cast<size_t>(a.GetWidth()) * static_cast<size_t>(a.GetHeight());
    if (cells == 0) return true;
    const uint8_t* bitsA = a.GetBits();
    const uint8_t* bitsB = b.GetBits();
    if (!bitsA || !bitsB) return bitsA == bitsB;
    if (std::memcmp(bitsA, bitsB, cells / 8) != 0) return false;
    const unsigned rest = static_cast<unsigned>(cells % 8);
    const uint8_t mask = static_cast<uint8_t>((1u << rest) - 1u);
    return rest == 0 || ((bitsA[cells / 8] ^ bitsB[cells / 8]) & mask) == 0;
}

}  // namespace

TEST(BitFlagsTest, FlagNumbersWrapAtThirtyTwoAndSaveAsOneWord) {
    CBitFlags f;
    f.SetFlag(33, true);
    EXPECT_EQ(f.GetWord(), 2u);
    f.SetFlag(31, true);
    f.SetFlag(1, false);
    EXPECT_EQ(f.GetWord(), 0x80000000u);
    CByteStream s;
    f.Serialize(s);
    EXPECT_EQ(Contents(s), "00 00 00 80");
    s.SetPosition(0);
    CBitFlags g;
    g.Deserialize(s);
    EXPECT_TRUE(g.IsSet(31));
}

TEST(BitGridTest, SavesRowsAsFlipPositions) {
    CBitGrid g;
    ASSERT_TRUE(g.Create(10, 2, 0));
    g.SetCell(3, 0, 1);
    CByteStream s;
    g.Serialize(s);
    // version 2, 10 x 2, not all set; rows 0,3,4,10 and 0,10.
    EXPECT_EQ(Contents(s),
              "02 00 00 00 0A 00 00 00 02 00 00 00 00 "
              "00 00 03 00 04 00 0A 00 "
              "00 00 0A 00");
    s.SetPosition(0);
    CBitGrid back;
    ASSERT_TRUE(back.Deserialize(s));
    EXPECT_TRUE(SameCells(g, back));
    EXPECT_EQ(s.GetRemaining(), 0);
}

TEST(BitGridTest, FullAndEmptyGridsSaveOnlyTheHeader) {
    for (int w : {0, 7}) {
        CBitGrid g;
        ASSERT_TRUE(g.Create(w, 3, 1));
        CByteStream s;
        g.Serialize(s);
        EXPECT_EQ(s.GetLength(), 13);
        EXPECT_EQ(s.GetData()[12], 1);
        s.SetPosition(0);
        CBitGrid back;
        ASSERT_TRUE(back.Deserialize(s));
        EXPECT_TRUE(SameCells(g, back));
    }
}

TEST(BitGridTest, RandomPatternsRoundTrip) {
    qel::SRand(7);
    CBitGrid g;
    ASSERT_TRUE(g.Create(37, 13, 0));
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 37; ++x) g.SetCell(x, y, qel::Rand() % 3 == 0);
    g.SetCell(0, 4, 1);  // a row starting set
    CByteStream s;
    g.Serialize(s);
    s.SetPosition(0);
    CBitGrid back;
    ASSERT_TRUE(back.Create(2, 2, 1));  // a different size is replaced
    ASSERT_TRUE(back.Deserialize(s));
    EXPECT_TRUE(SameCells(g, back));
}

// The writer steps over whole bytes and 8-byte blocks of a run; the bytes
// must be those of the cell-by-cell rule, whatever the width and the runs.
TEST(BitGridTest, SavedRowsAreThoseOfTheCellByCellRule) {
    auto cellByCell = [](const CBitGrid& g) {
        CByteStream s;
        s.WriteInt32(2);
        s.WriteInt32(g.GetWidth());
        s.WriteInt32(g.GetHeight());
        s.WriteBool(false);
        for (int y = 0; y < g.GetHeight(); ++y) {
            bool value = g.GetCell(0, y);
            s.WriteInt16(value ? 1 : 0);
            for (int x = 0; x < g.GetWidth(); ++x)
                if (g.GetCell(x, y) != value) {
                    s.WriteInt16(static_cast<int16_t>(x));
                    value = !value;
                }
            s.WriteInt16(static_cast<int16_t>(g.GetWidth()));
        }
        return Contents(s);
    };
    qel::SRand(11);
    // Widths that put rows on and off byte and block bounds; runs short and long.
    for (int w : {1, 7, 8, 9, 63, 64, 65, 129, 250})
        for (int runLength : {1, 5, 70, 300}) {
            CBitGrid g;
            ASSERT_TRUE(g.Create(w, 9, 0));
            bool value = true;
            for (int i = 0; i < w * 9; ++i) {
                if (qel::Rand() % runLength == 0) value = !value;
                g.SetCell(i % w, i / w, value);
            }
            g.SetCell(0, 0, 0);  // never all set
            CByteStream s;
            g.Serialize(s);
            EXPECT_EQ(Contents(s), cellByCell(g)) << "width " << w << ", runs of about " << runLength;
        }
}

TEST(BitGridTest, OlderHeadersGiveVersionAndWidth) {
    struct Case {
        const char* hex;
        int width, height;
        bool set;
        int consumed;
    };
    const Case cases[] = {
        // 200 is the width itself (version 0): rows follow without an "all set" byte.
        {"C8 00 00 00 01 00 00 00 01 00 C8 00", 200, 1, true, 12},
        // 4100: width 4, version 1, then the "all set" byte.
        {"04 10 00 00 02 00 00 00 01", 4, 2, true, 9},
        // A negative version reads nothing after the height.
        {"FF FF FF FF 03 00 00 00 02 00 00 00 01 01", 3, 2, false, 12},
    };
    for (const Case& c : cases) {
        CByteStream s = StreamOfHex(c.hex);
        CBitGrid g;
        ASSERT_TRUE(g.Deserialize(s)) << c.hex;
        EXPECT_EQ(g.GetWidth(), c.width) << c.hex;
        EXPECT_EQ(g.GetHeight(), c.height) << c.hex;
        EXPECT_EQ(g.GetCell(c.width - 1, c.height - 1), c.set) << c.hex;
        EXPECT_EQ(s.GetPosition(), c.consumed) << c.hex;
    }
}

TEST(BitGridTest, BadRowsEndWithAnError) {
    const char* bad[] = {
        // A row that would end well after the bad position: only the check refuses it.
        "02 00 00 00 0A 00 00 00 01 00 00 00 00 00 00 03 00 03 00 0A 00",  // position does not advance
        "02 00 00 00 0A 00 00 00 01 00 00 00 00 00 00 00 00 0A 00",        // position 0 at column 0
        "02 00 00 00 0A 00 00 00 01 00 00 00 00 00 00",              // row cut off
        "02 00 00 00 FF FF 00 00 FF FF 00 00 01",                    // size out of bounds
        "02 00 00 00 F6 FF FF FF 01 00 00 00 01",                    // negative width
    };
    for (const char* hex : bad) {
        CByteStream s = StreamOfHex(hex);
        CBitGrid g;
        EXPECT_FALSE(g.Deserialize(s)) << hex;
        EXPECT_TRUE(s.HasOverrun()) << hex;
    }
    // Every cut of a valid form fails.
    CBitGrid g;
    ASSERT_TRUE(g.Create(10, 2, 0));
    g.SetCell(3, 0, 1);
    CByteStream full;
    g.Serialize(full);
    ForEachCutShort(StreamBytes(full), [](CByteStream& cut, size_t n) {
        CBitGrid h;
        EXPECT_FALSE(h.Deserialize(cut)) << n;
    });
}

TEST(BitGridTest, PositionPastTheWidthEndsTheRow) {
    CByteStream s = StreamOfHex("02 00 00 00 0A 00 00 00 01 00 00 00 00 00 00 03 00 32 00");
    CBitGrid g;
    ASSERT_TRUE(g.Deserialize(s));
    EXPECT_FALSE(g.GetCell(2, 0));
    EXPECT_TRUE(g.GetCell(3, 0));
    EXPECT_TRUE(g.GetCell(9, 0));
}

TEST(BitGridTest, CircleCoversRowSpans) {
    CBitGrid g;
    ASSERT_TRUE(g.Create(10, 10, 0));
    g.FillCircle(5, 5, 2, 1);
    // Row 4 and 6: columns 3..6; row 5: 3..7; rows 3 and 7 only touch the rim.
    int count = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) count += g.GetCell(x, y);
    EXPECT_EQ(count, 13);
    EXPECT_TRUE(g.GetCell(7, 5));
    EXPECT_FALSE(g.GetCell(7, 4));
    EXPECT_FALSE(g.GetCell(5, 3));

    std::vector<std::pair<int32_t, int32_t>> clear;
    g.SetCell(5, 5, 0);
    g.CollectClearInCircle(5, 5, 2, clear);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0], std::make_pair(5, 5));

    // The same circle cleared leaves the grid empty; off the edge it clamps.
    g.FillCircle(5, 5, 2, 0);
    g.FillCircle(-1, -1, 2.5f, 1);
    EXPECT_TRUE(g.GetCell(0, 0));
    EXPECT_FALSE(g.GetCell(5, 5));
}

TEST(BitGridTest, CircleWrapsAcrossTheSeam) {
    CBitGrid g;
    ASSERT_TRUE(g.Create(10, 10, 0));
    g.SetWrap(true, true);
    g.FillCircle(0.5f, 0.5f, 2, 1);
    EXPECT_TRUE(g.GetCell(9, 0));
    EXPECT_TRUE(g.GetCell(0, 9));
    EXPECT_TRUE(g.GetCell(2, 0));
    EXPECT_FALSE(g.GetCell(8, 0));
    std::vector<std::pair<int32_t, int32_t>> clear;
    g.CollectClearInCircle(0.5f, 0.5f, 3, clear);
    for (auto [x, y] : clear) {
        EXPECT_TRUE(x >= 0 && x < 10 && y >= 0 && y < 10);
        EXPECT_FALSE(g.GetCell(x, y));
    }
    EXPECT_FALSE(clear.empty());
    // A circle wider than the map stays on it.
    g.FillCircle(5, 5, 40, 0);
    EXPECT_FALSE(g.GetCell(9, 0));
}

// Wide rows that start mid-byte take the whole-byte paths; each cell must
// still match the plain rule: in the circle when its row span covers it.
TEST(BitGridTest, WideCirclesMatchTheCellByCellRule) {
    for (const bool wrap : {false, true}) {
        CBitGrid g;
        ASSERT_TRUE(g.Create(83, 41, 0));
        g.SetWrap(wrap, wrap);
        std::vector<uint8_t> model(83 * 41, 0);
        auto inCircle = [&](float cx, float cy, float radius, std::vector<uint8_t>& hit) {
            std::fill(hit.begin(), hit.end(), 0);
            qel::ForEachCircleSpan(cx, cy, radius, !wrap, 41, [&](int r, int c0, int c1) {
                if (wrap) c1 = std::min(c1, c0 + 82);
                for (int c = c0; c <= c1; ++c) {
                    const int x = wrap ? qel::WrapIndex(c, 83) : c;
                    const int y = wrap ? qel::WrapIndex(r, 41) : r;
                    if (x >= 0 && x < 83 && y >= 0 && y < 41) hit[static_cast<size_t>(y * 83 + x)] = 1;
                }
            });
        };
        std::vector<uint8_t> hit(model.size());
        for (int i = 0; i < 60; ++i) {
            const float cx = static_cast<float>((i * 37) % 100) - 8.5f;
            const float cy = static_cast<float>((i * 23) % 50) - 4.25f;
            const float radius = 1.5f + static_cast<float>((i * 7) % 30);
            const int value = i % 5 == 4 ? 0 : 1;
            inCircle(cx, cy, radius, hit);
            std::vector<std::pair<int32_t, int32_t>> clear;
            g.CollectClearInCircle(cx, cy, radius, clear);
            // A circle taller than a wrapping map meets some rows twice.
            std::sort(clear.begin(), clear.end());
            clear.erase(std::unique(clear.begin(), clear.end()), clear.end());
            size_t expectedClear = 0;
            for (size_t k = 0; k < hit.size(); ++k) expectedClear += hit[k] && !model[k];
            ASSERT_EQ(clear.size(), expectedClear) << wrap << " circle " << i;
            for (auto [x, y] : clear) ASSERT_TRUE(hit[static_cast<size_t>(y * 83 + x)] && !model[static_cast<size_t>(y * 83 + x)]);
            g.FillCircle(cx, cy, radius, value);
            for (size_t k = 0; k < hit.size(); ++k)
                if (hit[k]) model[k] = static_cast<uint8_t>(value);
            for (int y = 0; y < 41; ++y)
                for (int x = 0; x < 83; ++x)
                    ASSERT_EQ(g.GetCell(x, y), model[static_cast<size_t>(y * 83 + x)] != 0)
                        << wrap << " circle " << i << " cell " << x << ", " << y;
        }
    }
}

// A moved circle marks only its new rim when the old circle's cells are set:
// the grids must end as a full mark leaves them, and the clear cells must come
// in the same order, on flat and wrapping maps and across the seams.
TEST(BitGridTest, MarkingBeyondAnOldCircleMatchesTheFullCircle) {
    struct Move {
        qel::SCircle old;
        qel::SCircle now;
    };
    const Move moves[] = {
        {{40.2f, 20.7f, 7.5f}, {40.7f, 21.2f, 7.5f}},    // a half-unit step
        {{40.2f, 20.7f, 7.5f}, {40.2f, 20.7f, 7.5f}},    // no step
        {{10.0f, 10.0f, 6.0f}, {30.0f, 12.0f, 6.0f}},    // apart
        {{0.3f, 0.6f, 5.25f}, {82.9f, 40.8f, 5.25f}},    // across both seams
        {{-1.5f, 39.5f, 9.0f}, {-0.75f, 40.25f, 9.5f}},  // off the edge, growing
        {{20.0f, 20.0f, 12.0f}, {21.0f, 19.0f, 3.0f}},   // shrinking inside
        {{20.0f, 20.0f, 60.0f}, {22.5f, 21.0f, 60.0f}},  // wider than the map
        {{20.0f, 20.0f, 0.0f}, {20.5f, 20.0f, 4.0f}},    // no old circle
    };
    for (const bool wrap : {false, true}) {
        for (size_t i = 0; i < std::size(moves); ++i) {
            const Move& m = moves[i];
            CBitGrid full;
            CBitGrid rim;
            CBoolMap fullMap;
            CBoolMap rimMap;
            for (CBitGrid* g : {&full, &rim}) {
                ASSERT_TRUE(g->Create(83, 41, 0));
                g->SetWrap(wrap, wrap);
                g->FillCircle(m.old.x, m.old.y, m.old.radius, 1);
                g->FillCircle(60.0f, 30.0f, 4.0f, 1);  // something else already known
            }
            for (CBoolMap* b : {&fullMap, &rimMap}) {
                ASSERT_TRUE(b->Create(83, 41));
                b->SetWrap(wrap, wrap);
                b->FillCircle(m.old.x, m.old.y, m.old.radius, true);
                b->FillCircle(60.0f, 30.0f, 4.0f, true);
            }
            std::vector<std::pair<int32_t, int32_t>> fullClear;
            std::vector<std::pair<int32_t, int32_t>> rimClear;
            full.CollectClearInCircle(m.now.x, m.now.y, m.now.radius, fullClear);
            rim.CollectClearInCircleBeyond(m.now, m.old, rimClear);
            // A cell met twice (circles wider than the map) counts once, at its first place.
            auto firsts = [](std::vector<std::pair<int32_t, int32_t>> cells) {
                std::vector<std::pair<int32_t, int32_t>> out;
                for (const auto& cell : cells)
                    if (std::find(out.begin(), out.end(), cell) == out.end()) out.push_back(cell);
                return out;
            };
            EXPECT_EQ(firsts(rimClear), firsts(fullClear)) << wrap << " move " << i;
            full.FillCircle(m.now.x, m.now.y, m.now.radius, 1);
            rim.SetCircleBeyond(m.now, m.old);
            EXPECT_TRUE(SameCells(full, rim)) << wrap << " move " << i;
            fullMap.FillCircle(m.now.x, m.now.y, m.now.radius, true);
            rimMap.SetCircleBeyond(m.now, m.old);
            for (int y = 0; y < 41; ++y) EXPECT_TRUE(rimMap.RowEquals(y, fullMap)) << wrap << " move " << i << " row " << y;
        }
    }
}

// A circle walking to and fro through a cover of what it has set: each step
// must collect the clear cells the whole circle would, in the same order, and
// set what it sets; a cleared grid starts its cover afresh. Steps back onto
// ground the circle covered give no spans at all. The large grid's circles
// reach over more than one block of 64 rows and along the edges.
TEST(BitGridTest, MarkingThroughACoverMatchesTheFullCircle) {
    struct Grid {
        int width, height;
        float radius, bigRadius;  // usual, and now and then too big for a cover
    };
    for (const Grid& grid : {Grid{83, 41, 6.5f, 30.0f}, Grid{300, 211, 50.0f, 120.0f}}) {
        for (const bool wrap : {false, true}) {
            const int w = grid.width;
            const int h = grid.height;
            CBitGrid plain;
            CBitGrid covered;
            CBitGrid plainRange;
            CBitGrid coveredRange;
            for (CBitGrid* g : {&plain, &covered, &plainRange, &coveredRange}) {
                ASSERT_TRUE(g->Create(w, h, 0));
                g->SetWrap(wrap, wrap);
            }
            qel::CCircleCover cover;
            qel::CCircleCover rangeCover;
            unsigned seed = 17u;
            auto next = [&seed](int n) {
                seed = seed * 1103515245u + 12345u;
                return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
            };
            qel::SCircle c{static_cast<float>(w / 2), static_cast<float>(h / 2), grid.radius};
            std::vector<std::pair<int32_t, int32_t>> plainClear;
            std::vector<std::pair<int32_t, int32_t>> coveredClear;
            for (int i = 0; i < 1500; ++i) {
                c.x += static_cast<float>(next(5) - 2) * 0.45f;
                c.y += static_cast<float>(next(5) - 2) * 0.35f;
                if (next(80) == 0) c = {static_cast<float>(next(w)), static_cast<float>(next(h)), c.radius};
                if (next(60) == 0)
                    c.radius = next(10) == 0 ? grid.bigRadius : grid.radius * static_cast<float>(1 + next(60)) / 26.0f;
                // now and then off the map, where no cover serves
                c.x = std::clamp(c.x, -3.0f, static_cast<float>(w + 3));
                c.y = std::clamp(c.y, -3.0f, static_cast<float>(h + 3));
                plainClear.clear();
                coveredClear.clear();
                plain.CollectClearInCircle(c.x, c.y, c.radius, plainClear);
                covered.CollectClearInCircleBeyond(c, cover, coveredClear);
                ASSERT_EQ(coveredClear, plainClear) << w << " " << wrap << " step " << i;
                for (const auto& [x, y] : plainClear) {
                    plain.SetCell(x, y, 1);
                    covered.SetCell(x, y, 1);
                }
                if (i % 200 == 0) {
                    plainRange.Fill(0);
                    coveredRange.Fill(0);
                    rangeCover.Clear();
                }
                const qel::SCircle range{c.x, c.y, c.radius + 3.0f};
                plainRange.FillCircle(range.x, range.y, range.radius, 1);
                coveredRange.SetCircleBeyond(range, rangeCover);
                ASSERT_TRUE(SameCells(plainRange, coveredRange)) << w << " " << wrap << " step " << i;
            }
        }
    }
    qel::CCircleCover cover;
    int spans = 0;
    auto count = [&spans](int, int, int) { ++spans; };
    for (const qel::SCircle& c : {qel::SCircle{30.2f, 30.7f, 9.0f}, {30.7f, 31.2f, 9.0f}, {29.9f, 30.1f, 9.0f}})
        cover.ForEachSpanBeyond(c, true, 100, count);
    spans = 0;
    for (const qel::SCircle& c : {qel::SCircle{30.7f, 31.2f, 9.0f}, {30.2f, 30.7f, 9.0f}, {30.5f, 30.9f, 8.0f}})
        cover.ForEachSpanBeyond(c, true, 100, count);
    EXPECT_EQ(spans, 0);
}

TEST(BitGridTest, CopyAndOr) {
    CBitGrid a, b, c;
    ASSERT_TRUE(a.Create(5, 5, 0));
    a.SetCell(1, 1, 1);
    b.CopyFrom(a);
    EXPECT_TRUE(SameCells(a, b));
    ASSERT_TRUE(c.Create(5, 5, 0));
    c.SetCell(4, 4, 1);
    c.OrWith(a);
    EXPECT_TRUE(c.GetCell(1, 1));
    EXPECT_TRUE(c.GetCell(4, 4));
    CBitGrid small;
    ASSERT_TRUE(small.Create(2, 2, 1));
    c.OrWith(small);  // sizes differ: nothing
    EXPECT_FALSE(c.GetCell(0, 0));
    EXPECT_FALSE(c.Create(-1, 4, 0));
    EXPECT_EQ(c.GetWidth(), 0);
}

// The rows of a circle, their spans worked out four at a time, must be the
// ones a row-by-row square root gives, for fractional, huge and far-off circles.
TEST(BitGridTest, CircleRowsAreThoseOfTheRowByRowRule) {
    using Rows = std::vector<std::tuple<int, int, int>>;
    unsigned seed = 5;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int i = 0; i < 2000; ++i) {
        float cx = static_cast<float>(next(40000) - 20000) / 37.0f;
        const float cy = static_cast<float>(next(40000) - 20000) / 37.0f;
        if (i % 250 == 1) cx = next(2) ? 2.0e7f : -3.0e7f;  // spans past the truncation's limit
        const float radius = i % 100 == 0 ? static_cast<float>(next(5000)) : static_cast<float>(next(9000)) / 97.0f;
        const bool clampRows = i % 2 == 0;
        Rows batched;
        qel::ForEachCircleSpan(cx, cy, radius, clampRows, 300,
                               [&](int r, int c0, int c1) { batched.emplace_back(r, c0, c1); });
        Rows single;
        int r0 = qel::TruncateCoord(cy - radius);
        int r1 = qel::TruncateCoord(cy + radius);
        if (clampRows) {
            r0 = std::max(r0, 0);
            r1 = std::min(r1, 299);
        }
        for (int r = r0; radius > 0.0f && r <= r1; ++r) {
            const float d = std::fabs(static_cast<float>(r) - cy);
            if (radius <= d) continue;
            const float half = std::sqrt(radius * radius - d * d);
            single.emplace_back(r, qel::TruncateCoord(cx - half), qel::TruncateCoord(cx + half));
        }
        ASSERT_EQ(batched, single) << cx << ", " << cy << " r " << radius;
    }
}
