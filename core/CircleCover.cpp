/*
 * Works out which columns a circle spans on each of a range of grid rows, and picks the rows whose
 * span sticks out of the run already held for that row. OutsideRows is the entry for that test: it
 * takes the eight-lane path when the processor has AVX2, and otherwise gets the spans from
 * CircleRowSpans and compares them four at a time or singly. The runs are only read; the caller
 * gets the row indices and spans back and can act on them.
 */
#include "core/CircleCover.h"

#include <bit>

#include "core/CircleSpans.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(QEL_CIRCLE_SPANS_AVX2)
#include <immintrin.h>
#endif

namespace qel {

#if defined(QEL_CIRCLE_SPANS_AVX2)
// Fills lo and hi with the first and last column for rows first .. first + count - 1, eight rows a
// step. With d the distance from the row to cy, the half width is sqrt(radius² - d²). For cx 10,
// cy 5, radius 5, row 8 has d 3 and half width 4, giving 6 .. 14; row 10 has d 5, is not reached
// and gets 1 .. 0. Call it only when HasWideCircleRowSpans is true.
[[gnu::target("avx2")]] void CircleRowSpansWide(float cx, float cy, float radius, int first, int count, int* lo,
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
        // Clearing the sign bit gives the absolute distance.
        const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_cvtepi32_ps(rows), vcy));
        const __m256 reached = _mm256_cmp_ps(vradius, d, _CMP_GT_OS);  // false where radius <= d (or NaN)
        // The floor of 0 keeps the root from becoming NaN on rows beyond the radius.
        const __m256 half =
            _mm256_sqrt_ps(_mm256_max_ps(_mm256_sub_ps(vsquare, _mm256_mul_ps(d, d)), _mm256_setzero_ps()));
        // Clamped before the conversion, since a float outside the int range would convert to
        // INT_MIN.
        const __m256i left = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(vcx, half), low), high));
        const __m256i right = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_add_ps(vcx, half), low), high));
        // Missed rows get 1 .. 0.
        const __m256i missed = _mm256_castps_si256(_mm256_andnot_ps(reached, _mm256_castsi256_ps(_mm256_set1_epi32(-1))));
        const __m256i one = _mm256_set1_epi32(1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + i),
                            _mm256_or_si256(_mm256_andnot_si256(missed, left), _mm256_and_si256(missed, one)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + i), _mm256_andnot_si256(missed, right));
    }
    // The 0 to 7 rows left over, with row number and outputs moved on by i.
    CircleRowSpans(cx, cy, radius, first + i, count - i, lo + i, hi + i);
}

bool HasWideCircleRowSpans() {
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

namespace {

// CircleRowSpansWide and the test against the runs in one pass. c fits the
// grid, so its span ends lie well inside the truncation's limit and need no
// clamping; rows are exact in floats, so they are stepped in floats.
template <typename Run>
[[gnu::target("avx2")]] int CircleCoverOutsideRowsWide(const SCircle& c, int first, int count, const Run* runs,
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
        // Eight runs are loaded even when fewer rows are left, so runs must be readable up to the
        // next multiple of eight entries.
        const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + i));
        // Shifting up and back down sign-extends the low 16 bits: a pair 0x00090004 gives k0 = 4
        // here and k1 = 9 below.
        const __m256i k0 = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);  // m_iFirst, the low half
        const __m256i k1 = _mm256_srai_epi32(pairs, 16);
        // Equal ends count as covered: against run 4 .. 9, span 4 .. 9 passes and 3 .. 8 is out.
        const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(k0, left), _mm256_cmpgt_epi32(right, k1));
        // Rows the circle misses have empty spans; lanes past count are none of ours.
        unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(reached, _mm256_castsi256_ps(out))));
        // With count 13 and i 8, five lanes are real and the mask keeps its low five bits.
        if (count - i < 8) mask &= (1u << (count - i)) - 1u;
        if (mask == 0) continue;
        alignas(32) int lo[8];
        alignas(32) int hi[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lo), left);
        _mm256_store_si256(reinterpret_cast<__m256i*>(hi), right);
        // Each turn clears the lowest set bit, so rows come out in ascending order.
        for (; mask != 0; mask &= mask - 1) {
            const int lane = std::countr_zero(mask);
            // The index is relative to first, as in runs, not a grid row.
            rows[n] = i + lane;
            outLo[n] = lo[lane];
            outHi[n] = hi[lane];
            ++n;
        }
    }
    return n;
}

}  // namespace
#endif

// Returns how many rows stick out; rows, outLo and outHi each need room for count entries.
int CCircleCover::OutsideRows(const SCircle& c, int first, int count, const SRun* runs, int* rows, int* outLo,
                              int* outHi) {
#if defined(QEL_CIRCLE_SPANS_AVX2)
    if (HasWideCircleRowSpans()) return CircleCoverOutsideRowsWide(c, first, count, runs, rows, outLo, outHi);
#endif
    // This path holds 64 spans, so count must not exceed 64.
    int lo[64];
    int hi[64];
    CircleRowSpans(c.x, c.y, c.radius, first, count, lo, hi);
    int n = 0;
    auto take = [&](int i) {
        rows[n] = i;
        outLo[n] = lo[i];
        outHi[n] = hi[i];
        ++n;
    };
    int i = 0;
#if defined(__SSE2__)
    // Mostly every row lies inside its run already: four rows tested at once.
    for (; i + 4 <= count; i += 4) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + i));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + i));
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs + i));
        const __m128i k0 = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);  // m_iFirst, the low half
        const __m128i k1 = _mm_srai_epi32(pairs, 16);
        // An empty span must be dropped explicitly: 1 .. 0 against run 4 .. 9 would otherwise look
        // out on the left.
        const __m128i empty = _mm_cmpgt_epi32(c0, c1);
        const __m128i out = _mm_or_si128(_mm_cmplt_epi32(c0, k0), _mm_cmpgt_epi32(c1, k1));
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(empty, out))));
             bits != 0; bits &= bits - 1)
            take(i + std::countr_zero(bits));
    }
#endif
    // The same test for the last rows, or for all of them without SSE2.
    for (; i < count; ++i)
        if (lo[i] <= hi[i] && (lo[i] < runs[i].m_iFirst || hi[i] > runs[i].m_iLast)) take(i);
    return n;
}

}  // namespace qel
