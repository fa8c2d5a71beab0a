// The row spans of a circle on a grid, shared by the bit grid and the boolean map.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The half widths of a circle's rows first .. first + count - 1 at distance
// d from cy: sqrt(radius * radius - d * d), or -1 where radius <= d. The
// square roots are taken four at a time where the machine can (each is
// rounded as the single one is).
inline void CircleRowHalves(float cy, float radius, int first, int count, float* half) {
    for (int i = 0; i < count; ++i) {
        const float d = std::fabs(static_cast<float>(first + i) - cy);
        half[i] = radius <= d ? -1.0f : radius * radius - d * d;
    }
    int i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4) {
        const __m128 square = _mm_loadu_ps(half + i);
        const __m128 reached = _mm_cmpge_ps(square, zero);
        const __m128 root = _mm_sqrt_ps(_mm_max_ps(square, zero));
        _mm_storeu_ps(half + i, _mm_or_ps(_mm_and_ps(reached, root), _mm_andnot_ps(reached, square)));
    }
#endif
    for (; i < count; ++i)
        if (half[i] >= 0.0f) half[i] = std::sqrt(half[i]);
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
    constexpr int kBlock = 64;
    float half[kBlock];
    for (int first = r0; first <= r1; first += kBlock) {
        const int count = std::min(kBlock, r1 - first + 1);
        CircleRowHalves(cy, radius, first, count, half);
        for (int i = 0; i < count; ++i)
            if (half[i] >= 0.0f) span(first + i, TruncateCoord(cx - half[i]), TruncateCoord(cx + half[i]));
    }
}

// Calls set(lo, hi) for the cells of columns c0..c1 (c0 <= c1) on a row of
// width cells: clamped to the row, or on a wrapping row the parts that land on
// it from either side of the seam.
template <typename Set>
void ForEachRowPart(int c0, int c1, int width, bool wrap, Set set) {
    if (!wrap) {
        if (c1 < 0 || c0 >= width) return;
        set(std::max(c0, 0), std::min(c1, width - 1));
        return;
    }
    if (c0 >= 0 && c1 < width) {
        set(c0, c1);
        return;
    }
    for (int shift : {-width, 0, width}) {
        int lo = std::max(c0 + shift, 0);
        int hi = std::min(c1 + shift, width - 1);
        if (lo <= hi) set(lo, hi);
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
