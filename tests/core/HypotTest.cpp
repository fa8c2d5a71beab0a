#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "core/Hypot.h"

namespace {

uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Paths are measured with it and must come out as the library's measure,
// or seeded games would walk differently.
TEST(Hypot, MatchesTheLibraryToTheBit) {
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {3.0f, 4.0f},  {-3.0f, 4.0f}, {tiny, tiny},
                              {1e-20f, 3e-21f}, {big, big}, {big, 1.0f}, {inf, 1.0f}, {1.0f, -inf}};
    for (const auto& c : cases)
        EXPECT_EQ(Bits(qel::Hypot(c[0], c[1])), Bits(std::hypot(c[0], c[1]))) << c[0] << ", " << c[1];
    EXPECT_TRUE(std::isnan(qel::Hypot(std::numeric_limits<float>::quiet_NaN(), 1.0f)));

    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    for (int i = 0; i < 200000; ++i) {
        // One draw a statement: compilers work out the sides of a - in different orders.
        const float x0 = coordinate(random), x1 = coordinate(random);
        const float y0 = coordinate(random), y1 = coordinate(random);
        const float dx = x0 - x1;
        const float dy = y0 - y1;
        ASSERT_EQ(Bits(qel::Hypot(dx, dy)), Bits(std::hypot(dx, dy))) << dx << ", " << dy;
    }
}

}  // namespace
