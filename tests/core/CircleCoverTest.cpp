#include <gtest/gtest.h>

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
