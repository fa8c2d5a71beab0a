// CCircleCover: what one moving circle has already set on a grid, kept as
// one column run per row of its last circle. A grid that only gains cells
// need not be touched again where a circle's row falls inside that run, so a
// unit walking to and fro costs span sums and no grid writes. Rows and
// columns are the circle's own, before any clamping or wrapping: a run says
// that every cell those columns land on is set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Circle.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define QEL_CIRCLE_SPANS_AVX2 1
#endif

namespace qel {

#if defined(QEL_CIRCLE_SPANS_AVX2)
// CircleRowSpans eight rows at a time, for machines with AVX2 (see
// HasWideCircleRowSpans): the same operations on wider registers, so every
// value is the one CircleRowSpans gives.
void CircleRowSpansWide(float cx, float cy, float radius, int first, int count, int* lo, int* hi);
bool HasWideCircleRowSpans();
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
        // Only the rows that poke out of their runs come back, so the rows
        // inside (nearly all) cost no scalar work.
        int rows[kBlock];
        for (int first = r0; first <= r1; first += kBlock) {
            const int count = std::min(kBlock, r1 - first + 1);
            SRun* runs = m_Runs.data() + (first - m_iFirst);
            const int n = OutsideRows(c, first, count, runs, rows, lo, hi);
            for (int j = 0; j < n; ++j) TakeRow(first, runs, rows[j], lo[j], hi[j], span);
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

    // The rows of c first .. first + count - 1 (count <= 64) whose span is
    // not empty and not inside runs[0 .. count - 1]: writes the index, lo and
    // hi of each, in row order, and returns how many. Reads runs up to 7 past
    // count (Frame keeps them there). Eight rows at a time on machines with AVX2.
    static int OutsideRows(const SCircle& c, int first, int count, const SRun* runs, int* rows, int* outLo,
                           int* outHi);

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
