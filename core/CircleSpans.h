// The row spans of a circle on a grid, shared by the bit grid and the boolean map.
#pragma once

#include <algorithm>
#include <cmath>

namespace qel {

// (int) truncation of a float kept inside a range where int arithmetic stays sound.
inline int TruncateCoord(float v) {
    constexpr float kLimit = 16777216.0f;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// a mod n in 0 .. n - 1 for any a (n > 0).
inline int WrapIndex(int a, int n) {
    int r = a % n;
    return r < 0 ? r + n : r;
}

// Calls span(row, first, last) for every row number of the circle (before any
// wrapping) with its unclamped column span. Rows run from (int)(cy - radius)
// to (int)(cy + radius), clamped to 0 .. height - 1 unless clampRows is false;
// rows whose distance from cy is radius or more are skipped.
template <typename Span>
void ForEachCircleSpan(float cx, float cy, float radius, bool clampRows, int height, Span span) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || radius <= 0.0f) return;
    int r0 = TruncateCoord(cy - radius);
    int r1 = TruncateCoord(cy + radius);
    if (clampRows) {
        r0 = std::max(r0, 0);
        r1 = std::min(r1, height - 1);
    }
    for (int r = r0; r <= r1; ++r) {
        float d = std::fabs(static_cast<float>(r) - cy);
        if (radius <= d) continue;
        float half = std::sqrt(radius * radius - d * d);
        span(r, TruncateCoord(cx - half), TruncateCoord(cx + half));
    }
}

}  // namespace qel
