#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/CircleCover.h"
#include "core/CircleSpans.h"

#if defined(QEL_CIRCLE_SPANS_AVX2)
// The eight-row spans must be the four-row ones exactly: near and far rows,
// rows cut at the rim, fractions either side of zero, places past the
// truncation's limit, and block lengths that leave a remainder.
TEST(CircleCoverTest, WideRowSpansAreThoseOfTheNarrowForm) {
    if (!qel::HasWideCircleRowSpans()) GTEST_SKIP() << "no AVX2 on this machine";
    struct Case {
        float cx, cy, radius;
        int first, count;
    };
    std::vector<Case> cases = {
        {40.3f, 20.7f, 7.5f, 10, 17},     {0.2f, -0.6f, 5.25f, -8, 13},     {-3.5f, 1.5f, 30.0f, -30, 64},
        {999.9f, 500.0f, 30.0f, 469, 62}, {2.0e7f, -2.0e7f, 3.0f, -5, 9},   {12.0f, 12.0f, 0.0f, 10, 8},
        {12.0f, 12.0f, 1e-3f, 11, 3},     {-0.75f, 40.25f, 9.5f, 30, 1},    {5.0f, 5.0f, 1.0e6f, -40, 64},
    };
    unsigned seed = 3u;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int i = 0; i < 2000; ++i) {
        const float cy = static_cast<float>(next(20000) - 2000) / 16.0f;
        const float radius = static_cast<float>(next(4000)) / 32.0f;
        cases.push_back({static_cast<float>(next(20000) - 2000) / 16.0f, cy, radius,
                         static_cast<int>(cy - radius) - next(3), 1 + next(64)});
    }
    for (const Case& c : cases) {
        int lo[64];
        int hi[64];
        int wideLo[64];
        int wideHi[64];
        qel::CircleRowSpans(c.cx, c.cy, c.radius, c.first, c.count, lo, hi);
        qel::CircleRowSpansWide(c.cx, c.cy, c.radius, c.first, c.count, wideLo, wideHi);
        for (int r = 0; r < c.count; ++r) {
            ASSERT_EQ(wideLo[r], lo[r]) << c.cx << ", " << c.cy << " r " << c.radius << " row " << c.first + r;
            ASSERT_EQ(wideHi[r], hi[r]) << c.cx << ", " << c.cy << " r " << c.radius << " row " << c.first + r;
        }
    }
}
#endif

// A fresh cover gives a circle's spans whole, and after one circle exactly
// what lies beyond that circle, part for part and in order: circles taller
// than a block of rows, and circles cut by the grid's top or bottom rows,
// whose rows past the grid must not come.
TEST(CircleCoverTest, SpansBeyondOneCircleAreThoseOfThePlainRule) {
    struct Case {
        qel::SCircle old, now;
    };
    const int height = 200;
    const std::vector<Case> cases = {
        {{50.3f, 97.6f, 10.0f}, {50.9f, 97.1f, 10.0f}},     {{60.5f, 100.2f, 45.5f}, {61.7f, 99.4f, 45.5f}},
        {{40.2f, 196.6f, 11.3f}, {40.8f, 198.9f, 11.3f}},   {{33.3f, 1.4f, 9.7f}, {32.1f, 0.6f, 9.7f}},
        {{70.0f, 190.5f, 37.25f}, {71.5f, 191.75f, 36.0f}}, {{80.4f, 120.1f, 70.0f}, {79.9f, 121.3f, 71.5f}},
    };
    using Spans = std::vector<std::array<int, 3>>;
    for (const Case& c : cases) {
        qel::CCircleCover cover;
        Spans fromCover;
        Spans plain;
        auto into = [](Spans& out) { return [&out](int r, int c0, int c1) { out.push_back({r, c0, c1}); }; };
        cover.ForEachSpanBeyond(c.old, true, height, into(fromCover));
        qel::ForEachCircleSpan(c.old.x, c.old.y, c.old.radius, true, height, into(plain));
        ASSERT_EQ(fromCover, plain) << c.old.y;
        fromCover.clear();
        plain.clear();
        cover.ForEachSpanBeyond(c.now, true, height, into(fromCover));
        qel::ForEachCircleSpanBeyond(c.now, c.old, true, height, into(plain));
        ASSERT_EQ(fromCover, plain) << c.now.y;
        for (const auto& span : fromCover) ASSERT_TRUE(span[0] >= 0 && span[0] < height) << c.now.y;
    }
}
