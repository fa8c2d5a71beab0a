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

// A circle as ForEachCircleSpan takes it.
struct SCircle {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

// Like ForEachCircleSpan for circle c, but leaves out the columns that the
// same row's span of circle old covers: each span comes as at most two parts,
// left part first, so the cells still come in the same order. Used where the
// old circle's cells are known to be set already.
template <typename Span>
void ForEachCircleSpanBeyond(const SCircle& c, const SCircle& old, bool clampRows, int height, Span span) {
    if (!std::isfinite(old.x) || !std::isfinite(old.y) || !std::isfinite(old.radius) || old.radius <= 0.0f) {
        ForEachCircleSpan(c.x, c.y, c.radius, clampRows, height, span);
        return;
    }
    int o0 = TruncateCoord(old.y - old.radius);
    int o1 = TruncateCoord(old.y + old.radius);
    if (clampRows) {
        o0 = std::max(o0, 0);
        o1 = std::min(o1, height - 1);
    }
    ForEachCircleSpan(c.x, c.y, c.radius, clampRows, height, [&](int r, int c0, int c1) {
        // The old circle's span of row r, computed as ForEachCircleSpan does.
        if (r < o0 || r > o1) {
            span(r, c0, c1);
            return;
        }
        const float d = std::fabs(static_cast<float>(r) - old.y);
        if (old.radius <= d) {
            span(r, c0, c1);
            return;
        }
        const float half = std::sqrt(old.radius * old.radius - d * d);
        const int k0 = TruncateCoord(old.x - half);
        const int k1 = TruncateCoord(old.x + half);
        if (k1 < c0 || k0 > c1) {
            span(r, c0, c1);
            return;
        }
        if (c0 < k0) span(r, c0, k0 - 1);
        if (k1 < c1) span(r, k1 + 1, c1);
    });
}

}  // namespace qel
