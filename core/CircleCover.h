// CCircleCover: what one moving circle has already set on a grid, kept as
// one column run per row of its last circle. A grid that only gains cells
// need not be touched again where a circle's row falls inside that run, so a
// unit walking to and fro costs span sums and no grid writes. Rows and
// columns are the circle's own, before any clamping or wrapping: a run says
// that every cell those columns land on is set.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/CircleSpans.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__clang__)
#include <immintrin.h>
#define QEL_CIRCLE_SPANS_AVX2 1
#endif

namespace qel {

#if defined(QEL_CIRCLE_SPANS_AVX2)
// CircleRowSpans eight rows at a time, for machines with AVX2 (see
// HasWideCircleRowSpans): the same operations on wider registers, so every
// value is the one CircleRowSpans gives.
[[gnu::target("avx2")]] inline void CircleRowSpansWide(float cx, float cy, float radius, int first, int count, int* lo,
                                                      int* hi) {
    constexpr float kLimit = 16777216.0f;
    const __m256 vcx = _mm256_set1_ps(cx);
    const __m256 vcy = _mm256_set1_ps(cy);
    const __m256 vradius = _mm256_set1_ps(radius);
    const __m256 vsquare = _mm256_set1_ps(radius * radius);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 low = _mm256_set1_ps(-kLimit);
    const __m256 high = _mm256_set1_ps(kLimit);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i rows = _mm256_add_epi32(_mm256_set1_epi32(first + i), steps);
        const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_cvtepi32_ps(rows), vcy));
        const __m256 reached = _mm256_cmp_ps(vradius, d, _CMP_GT_OS);  // false where radius <= d (or NaN)
        const __m256 half =
            _mm256_sqrt_ps(_mm256_max_ps(_mm256_sub_ps(vsquare, _mm256_mul_ps(d, d)), _mm256_setzero_ps()));
        const __m256i left = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(vcx, half), low), high));
        const __m256i right = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_add_ps(vcx, half), low), high));
        // Missed rows get 1 .. 0.
        const __m256i missed = _mm256_castps_si256(_mm256_andnot_ps(reached, _mm256_castsi256_ps(_mm256_set1_epi32(-1))));
        const __m256i one = _mm256_set1_epi32(1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + i),
                            _mm256_or_si256(_mm256_andnot_si256(missed, left), _mm256_and_si256(missed, one)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + i), _mm256_andnot_si256(missed, right));
    }
    CircleRowSpans(cx, cy, radius, first + i, count - i, lo + i, hi + i);
}

inline bool HasWideCircleRowSpans() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

class CCircleCover {
public:
    // True where circle c may use a cover on a width x height grid: its centre
    // on the grid and each row's span shorter than the grid, so that no cell
    // is reached twice from one row or one column, and rows and columns fit
    // the cover's 16-bit runs.
    static bool Fits(const SCircle& c, int width, int height) {
        constexpr int kSide = 16000;
        if (width <= 0 || height <= 0 || width > kSide || height > kSide) return false;
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        return c.radius > 0.0f && c.x >= 0.0f && c.x <= w && c.y >= 0.0f && c.y <= h &&
               c.radius * 2.0f + 2.0f < std::min(w, h);  // false for NaN too
    }

    // Forgets every run, as when the grid was cleared.
    void Clear() { m_iCount = 0; }

    // Asks the memory for the runs, ahead of a circle that will read them:
    // a cover lies apart on the heap, and thousands are read each tic.
    void Prefetch() const {
        const char* first = reinterpret_cast<const char*>(m_Runs.data());
        const size_t bytes = static_cast<size_t>(m_iCount) * sizeof(SRun);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(first + at, 1);
    }

    // Calls span(row, first, last) for the parts of c's row spans that the
    // runs leave out, rows ascending and a row's left part before its right
    // part (ForEachCircleSpan's order, less what is known set), then takes
    // c's spans into the runs. The caller sets every part it is given on the
    // grid. c must fit the grid (Fits).
    template <typename Span>
    void ForEachSpanBeyond(const SCircle& c, bool clampRows, int height, Span span) {
        int r0 = TruncateCoord(c.y - c.radius);
        int r1 = TruncateCoord(c.y + c.radius);
        if (clampRows) {
            r0 = std::max(r0, 0);
            r1 = std::min(r1, height - 1);
        }
        if (r0 > r1) return;
        Frame(r0, r1 - r0 + 1);
        constexpr int kBlock = 64;
        int lo[kBlock];
        int hi[kBlock];
#if defined(QEL_CIRCLE_SPANS_AVX2)
        if (HasWideCircleRowSpans()) {
            // Only the rows that poke out of their runs come back, so the
            // rows inside (nearly all) cost no stores and no scalar work.
            int rows[kBlock];
            for (int first = r0; first <= r1; first += kBlock) {
                const int count = std::min(kBlock, r1 - first + 1);
                SRun* runs = m_Runs.data() + (first - m_iFirst);
                const int n = OutsideRowsWide(c, first, count, runs, rows, lo, hi);
                for (int j = 0; j < n; ++j) TakeRow(first, runs, rows[j], lo[j], hi[j], span);
            }
            return;
        }
#endif
        for (int first = r0; first <= r1; first += kBlock) {
            const int count = std::min(kBlock, r1 - first + 1);
            CircleRowSpans(c.x, c.y, c.radius, first, count, lo, hi);
            SRun* runs = m_Runs.data() + (first - m_iFirst);
            // Mostly every row lies inside its run already: such rows need nothing.
            auto row = [&](int i) { TakeRow(first, runs, i, lo[i], hi[i], span); };
            int i = 0;
#if defined(__SSE2__)
            for (; i + 4 <= count; i += 4)
                for (unsigned out = OutsideRows(lo + i, hi + i, runs + i); out != 0; out &= out - 1)
                    row(i + std::countr_zero(out));
#endif
            for (; i < count; ++i)
                if (lo[i] <= hi[i] && (lo[i] < runs[i].m_iFirst || hi[i] > runs[i].m_iLast)) row(i);
        }
    }

private:
    struct SRun {
        int16_t m_iFirst;
        int16_t m_iLast;  // first > last: nothing known
    };

    // Row first + i, whose span c0 .. c1 is not empty and not inside runs[i]:
    // gives span its parts beyond the run and widens the run.
    template <typename Span>
    [[gnu::always_inline]] static void TakeRow(int first, SRun* runs, int i, int c0, int c1, Span& span) {
        SRun& run = runs[i];
        const int k0 = run.m_iFirst;
        const int k1 = run.m_iLast;
        // A run the span neither meets nor touches says nothing of it:
        // the span is set whole and becomes the row's run.
        if (k0 > k1 || c0 > k1 + 1 || c1 < k0 - 1) {
            span(first + i, c0, c1);
            run = {static_cast<int16_t>(c0), static_cast<int16_t>(c1)};
            return;
        }
        if (c0 < k0) span(first + i, c0, k0 - 1);
        if (k1 < c1) span(first + i, k1 + 1, c1);
        run = {static_cast<int16_t>(std::min(c0, k0)), static_cast<int16_t>(std::max(c1, k1))};
    }

#if defined(QEL_CIRCLE_SPANS_AVX2)
    // CircleRowSpansWide for rows first .. first + count - 1 (count <= 64)
    // and the test against runs[0 .. count - 1] in one pass: writes the
    // index, lo and hi of each row whose span is not empty and not inside
    // its run, in row order, and returns how many. Reads runs up to 7 past
    // count (Frame keeps them there); those lanes are masked off. c fits the
    // grid, so its span ends lie well inside the truncation's limit and need
    // no clamping; rows are exact in floats, so they are stepped in floats.
    [[gnu::target("avx2")]] static int OutsideRowsWide(const SCircle& c, int first, int count, const SRun* runs,
                                                      int* rows, int* outLo, int* outHi) {
        const __m256 vcx = _mm256_set1_ps(c.x);
        const __m256 vcy = _mm256_set1_ps(c.y);
        const __m256 vradius = _mm256_set1_ps(c.radius);
        const __m256 vsquare = _mm256_set1_ps(c.radius * c.radius);
        const __m256 sign = _mm256_set1_ps(-0.0f);
        const __m256 eight = _mm256_set1_ps(8.0f);
        __m256 rowsHere =
            _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        int n = 0;
        for (int i = 0; i < count; i += 8, rowsHere = _mm256_add_ps(rowsHere, eight)) {
            const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(rowsHere, vcy));
            const __m256 reached = _mm256_cmp_ps(vradius, d, _CMP_GT_OS);  // false where radius <= d (or NaN)
            const __m256 half =
                _mm256_sqrt_ps(_mm256_max_ps(_mm256_sub_ps(vsquare, _mm256_mul_ps(d, d)), _mm256_setzero_ps()));
            const __m256i left = _mm256_cvttps_epi32(_mm256_sub_ps(vcx, half));
            const __m256i right = _mm256_cvttps_epi32(_mm256_add_ps(vcx, half));
            const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + i));
            const __m256i k0 = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);  // m_iFirst, the low half
            const __m256i k1 = _mm256_srai_epi32(pairs, 16);
            const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(k0, left), _mm256_cmpgt_epi32(right, k1));
            // Rows the circle misses have empty spans; lanes past count are none of ours.
            unsigned mask =
                static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(reached, _mm256_castsi256_ps(out))));
            if (count - i < 8) mask &= (1u << (count - i)) - 1u;
            if (mask == 0) continue;
            alignas(32) int lo[8];
            alignas(32) int hi[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lo), left);
            _mm256_store_si256(reinterpret_cast<__m256i*>(hi), right);
            for (; mask != 0; mask &= mask - 1) {
                const int lane = std::countr_zero(mask);
                rows[n] = i + lane;
                outLo[n] = lo[lane];
                outHi[n] = hi[lane];
                ++n;
            }
        }
        return n;
    }
#endif

#if defined(__SSE2__)
    // Bit i (of four) set where span lo[i] .. hi[i] is not empty and not inside runs[i].
    static unsigned OutsideRows(const int* lo, const int* hi, const SRun* runs) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs));
        const __m128i k0 = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);  // m_iFirst, the low half
        const __m128i k1 = _mm_srai_epi32(pairs, 16);
        const __m128i empty = _mm_cmpgt_epi32(c0, c1);
        const __m128i out = _mm_or_si128(_mm_cmplt_epi32(c0, k0), _mm_cmpgt_epi32(c1, k1));
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(empty, out))));
    }
#endif

    // Makes the runs hold rows first .. first + count - 1 at least, keeping
    // what is known of the rows the last frame shares with it. A new frame
    // reaches a few rows past the circle, so a unit that steps to and fro
    // keeps its frame and what it knows of the rows at its tips.
    void Frame(int first, int count) {
        if (first >= m_iFirst && first + count <= m_iFirst + m_iCount) return;
        constexpr int kMargin = 4;
        const int newFirst = first - kMargin;
        const int newCount = count + 2 * kMargin;
        // Eight runs to spare past the frame: the wide test reads whole groups of eight.
        if (static_cast<int>(m_Runs.size()) < newCount + 8) m_Runs.resize(static_cast<size_t>(newCount) + 8);
        const int keptFrom = std::max(newFirst, m_iFirst);
        const int keptTo = std::min(newFirst + newCount, m_iFirst + m_iCount);
        const SRun none{1, 0};
        if (keptFrom < keptTo) {
            std::memmove(m_Runs.data() + (keptFrom - newFirst), m_Runs.data() + (keptFrom - m_iFirst),
                         static_cast<size_t>(keptTo - keptFrom) * sizeof(SRun));
            std::fill(m_Runs.begin(), m_Runs.begin() + (keptFrom - newFirst), none);
            std::fill(m_Runs.begin() + (keptTo - newFirst), m_Runs.begin() + newCount, none);
        } else {
            std::fill(m_Runs.begin(), m_Runs.begin() + newCount, none);
        }
        m_iFirst = newFirst;
        m_iCount = newCount;
    }

    int m_iFirst = 0;
    int m_iCount = 0;
    std::vector<SRun> m_Runs;  // row m_iFirst + i at i; at least m_iCount + 8 long
    static_assert(sizeof(SRun) == 4);
};

}  // namespace qel
