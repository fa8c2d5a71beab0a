// std::hypot of two floats without the library call, the same to the bit: a
// float's square is exact in double, so the sum and its root are each rounded
// once, as the C library rounds them. Paths measure their legs with it many
// times a tic.
#pragma once

#include <cmath>

namespace qel {

inline float Hypot(float dx, float dy) {
    // Apart, so that the two products are never fused into one.
    const double xx = static_cast<double>(dx) * dx;
    const double yy = static_cast<double>(dy) * dy;
    const float root = static_cast<float>(std::sqrt(xx + yy));
    return std::isfinite(root) ? root : std::hypot(dx, dy);
}

}  // namespace qel
