// The row spans of a circle on a grid, shared by the bit grid and the boolean map.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/Circle.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel {

// a mod n in 0 .. n - 1 for any a (n > 0).
inline int WrapIndex(int a, int n) {
    int r = a % n;
    return r < 0 ? r + n : r;
}

// The column spans trunc(cx - half) .. trunc(cx + half) of rows first ..
// first + count - 1 (TruncateCoord's truncation; half is sqrt(radius * radius
// - d * d) at distance d from cy), or lo > hi where radius <= d. Four rows at a time where the
// machine can, each value rounded as the single one is. cx must be finite.
inline void CircleRowSpans(float cx, float cy, float radius, int first, int count, int* lo, int* hi) {
    constexpr float kLimit = 16777216.0f;
    int i = 0;
#if defined(__SSE2__)
    const __m128 vcx = _mm_set1_ps(cx);
    const __m128 vcy = _mm_set1_ps(cy);
    const __m128 vradius = _mm_set1_ps(radius);
    const __m128 vsquare = _mm_set1_ps(radius * radius);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 low = _mm_set1_ps(-kLimit);
    const __m128 high = _mm_set1_ps(kLimit);
    for (; i + 4 <= count; i += 4) {
        const __m128i rows = _mm_add_epi32(_mm_set1_epi32(first + i), _mm_set_epi32(3, 2, 1, 0));
        const __m128 d = _mm_andnot_ps(sign, _mm_sub_ps(_mm_cvtepi32_ps(rows), vcy));
        const __m128 reached = _mm_cmpgt_ps(vradius, d);  // false where radius <= d (or NaN)
        const __m128 half = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(vsquare, _mm_mul_ps(d, d)), _mm_setzero_ps()));
        const __m128i left = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_sub_ps(vcx, half), low), high));
        const __m128i right = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(vcx, half), low), high));
        // Missed rows get 1 .. 0.
        const __m128i missed = _mm_castps_si128(_mm_andnot_ps(reached, _mm_castsi128_ps(_mm_set1_epi32(-1))));
        const __m128i one = _mm_set1_epi32(1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + i),
                         _mm_or_si128(_mm_andnot_si128(missed, left), _mm_and_si128(missed, one)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + i), _mm_andnot_si128(missed, right));
    }
#endif
    for (; i < count; ++i) {
        const float d = std::fabs(static_cast<float>(first + i) - cy);
        if (radius <= d) {
            lo[i] = 1;
            hi[i] = 0;
            continue;
        }
        const float half = std::sqrt(radius * radius - d * d);
        lo[i] = TruncateCoord(cx - half);
        hi[i] = TruncateCoord(cx + half);
    }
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
    int lo[kBlock];
    int hi[kBlock];
    for (int first = r0; first <= r1; first += kBlock) {
        const int count = std::min(kBlock, r1 - first + 1);
        CircleRowSpans(cx, cy, radius, first, count, lo, hi);
        for (int i = 0; i < count; ++i)
            if (lo[i] <= hi[i]) span(first + i, lo[i], hi[i]);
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
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.radius) || c.radius <= 0.0f) return;
    int o0 = TruncateCoord(old.y - old.radius);
    int o1 = TruncateCoord(old.y + old.radius);
    int r0 = TruncateCoord(c.y - c.radius);
    int r1 = TruncateCoord(c.y + c.radius);
    if (clampRows) {
        o0 = std::max(o0, 0);
        o1 = std::min(o1, height - 1);
        r0 = std::max(r0, 0);
        r1 = std::min(r1, height - 1);
    }
    // Both circles' spans a block of rows at a time, as ForEachCircleSpan takes them.
    constexpr int kBlock = 64;
    int lo[kBlock];
    int hi[kBlock];
    int oldLo[kBlock];
    int oldHi[kBlock];
    for (int first = r0; first <= r1; first += kBlock) {
        const int count = std::min(kBlock, r1 - first + 1);
        CircleRowSpans(c.x, c.y, c.radius, first, count, lo, hi);
        CircleRowSpans(old.x, old.y, old.radius, first, count, oldLo, oldHi);
        for (int i = 0; i < count; ++i) {
            const int c0 = lo[i];
            const int c1 = hi[i];
            if (c0 > c1) continue;
            const int r = first + i;
            const int k0 = oldLo[i];
            const int k1 = oldHi[i];
            // Rows the old circle missed, or (with clamped rows) left off the map.
            if (r < o0 || r > o1 || k0 > k1 || k1 < c0 || k0 > c1) {
                span(r, c0, c1);
                continue;
            }
            if (c0 < k0) span(r, c0, k0 - 1);
            if (k1 < c1) span(r, k1 + 1, c1);
        }
    }
}

}  // namespace qel
