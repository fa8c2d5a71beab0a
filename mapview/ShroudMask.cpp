/*
 * Builds a byte mask of the view, 255 under the veil and 0 elsewhere, and sorts its blocks by what
 * they hold. Reset sizes the buffers and lays down the veiled rectangle; polygons then only clear
 * pixels, so their order does not matter, and the blocks are sorted last. This can run in separate
 * calls over the whole view or in bands on several threads. Bands are whole block rows, so no two
 * threads write the same pixels, blocks or row extents.
 */
#include "mapview/ShroudMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/ParallelFor.h"

namespace {

// The pixels whose centres lie in [a, b): a pixel's centre is its index + 0.5.
int FirstCentreAtOrAfter(double a) { return static_cast<int>(std::ceil(a - 0.5)); }

}  // namespace

void CShroudMask::Reset(int width, int height, double x0, double y0, double x1, double y1) {
    m_nWidth = std::max(width, 0);
    m_nHeight = std::max(height, 0);
    // Rounded up, so a partial block at the edge counts: 800 pixels make 25 columns, 801 make 26.
    m_nColumns = (m_nWidth + kBlock - 1) / kBlock;
    m_nRows = (m_nHeight + kBlock - 1) / kBlock;
    m_pixels.resize(static_cast<size_t>(m_nWidth) * m_nHeight);  // every row filled below
    m_blocks.assign(static_cast<size_t>(m_nColumns) * m_nRows, Block::Clear);
    m_left.assign(static_cast<size_t>(m_nHeight), 0);
    m_right.assign(static_cast<size_t>(m_nHeight), 0);
    auto clip = [](double v, int size) {
        return static_cast<int>(std::clamp(static_cast<double>(FirstCentreAtOrAfter(v)), 0.0, double(size)));
    };
    // The ends become whole pixels by their centres: from 10.5 to 20.5 gives pixels 10 to 19, with
    // the second bound exclusive.
    m_nRectX0 = clip(x0, m_nWidth), m_nRectX1 = clip(x1, m_nWidth);
    m_nRectY0 = clip(y0, m_nHeight), m_nRectY1 = clip(y1, m_nHeight);
    FillRectangleRows(0, m_nHeight - 1);
}

void CShroudMask::FillRectangleRows(int rowFirst, int rowLast) {
    const int i0 = m_nRectX0, i1 = m_nRectX1;
    for (int j = rowFirst; j <= rowLast; ++j) {
        uint8_t* row = &m_pixels[static_cast<size_t>(j) * m_nWidth];
        // An empty or reversed rectangle leaves the row clear; this also keeps i1 - i0 positive
        // for the memset below.
        if (j < m_nRectY0 || j >= m_nRectY1 || i1 <= i0) {
            std::memset(row, 0, static_cast<size_t>(m_nWidth));
            continue;
        }
        std::memset(row, 0, static_cast<size_t>(i0));
        std::memset(row + i0, 255, static_cast<size_t>(i1 - i0));
        std::memset(row + i1, 0, static_cast<size_t>(m_nWidth - i1));
    }
}

void CShroudMask::ClearConvexPolygon(const SPoint* corners, int count) {
    ClearRows(corners, count, 0, m_nHeight - 1, m_left.data(), m_right.data());
}

void CShroudMask::ClearRows(const SPoint* corners, int count, int rowFirst, int rowLast, double* left,
                            double* right) {
    // Fewer than three corners enclose no area.
    if (count < 3 || m_nHeight == 0) return;
    double low = corners[0].y, high = corners[0].y;
    for (int k = 1; k < count; ++k) {
        low = std::min(low, corners[k].y);
        high = std::max(high, corners[k].y);
    }
    // Rows whose centres lie in [low, high), as for columns below.
    const int first = std::max(FirstCentreAtOrAfter(low), rowFirst);
    const int last = std::min(FirstCentreAtOrAfter(high) - 1, rowLast);
    if (first > last) return;
    for (int j = first; j <= last; ++j) {
        // An empty extent, left beyond right: a row that no edge crosses keeps it and is skipped
        // below.
        left[j] = std::numeric_limits<double>::infinity();
        right[j] = -std::numeric_limits<double>::infinity();
    }
    // Every edge's crossing of each row centre it spans widens that row.
    for (int k = 0; k < count; ++k) {
        const SPoint& a = corners[k];
        const SPoint& b = corners[(k + 1) % count];
        // A level edge would also divide by zero in the slope.
        if (a.y == b.y) continue;  // the edges beside it meet the same rows
        const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
        const int j0 = std::max(FirstCentreAtOrAfter(y0), first);
        const int j1 = std::min(FirstCentreAtOrAfter(y1) - 1, last);
        const double slope = (b.x - a.x) / (b.y - a.y);
        for (int j = j0; j <= j1; ++j) {
            // Where the edge meets the row's centre line: from (10, 0) to (20, 10), row 2 is
            // crossed at y = 2.5 and so x = 12.5. A convex polygon has just one span per row, so
            // the smallest and largest crossing describe it.
            const double x = a.x + (j + 0.5 - a.y) * slope;
            left[j] = std::min(left[j], x);
            right[j] = std::max(right[j], x);
        }
    }
    for (int j = first; j <= last; ++j) {
        const double l = left[j], r = right[j];
        if (!(l <= r)) continue;
        // Crossings far outside the view are pulled in before the conversion to int, which they
        // could overflow. An extent of 12.5 to 20.2 clears pixels 12 to 19.
        const int i0 = std::max(FirstCentreAtOrAfter(std::max(l, -1.0)), 0);
        const int i1 = std::min(FirstCentreAtOrAfter(std::min(r, m_nWidth + 1.0)), m_nWidth);
        if (i1 > i0) std::memset(&m_pixels[static_cast<size_t>(j) * m_nWidth + i0], 0, static_cast<size_t>(i1 - i0));
    }
}

void CShroudMask::Classify() { ClassifyRows(0, m_nRows - 1); }

void CShroudMask::ClassifyRows(int blockRowFirst, int blockRowLast) {
    for (int row = blockRowFirst; row <= blockRowLast; ++row) {
        const int y0 = row * kBlock, y1 = std::min(y0 + kBlock, m_nHeight);
        for (int column = 0; column < m_nColumns; ++column) {
            const int x0 = column * kBlock, x1 = std::min(x0 + kBlock, m_nWidth);
            bool veiled = false, clear = false;
            // Once both kinds have been seen the block is Mixed whatever follows, so the remaining
            // rows are not read.
            for (int y = y0; y < y1 && !(veiled && clear); ++y) {
                const uint8_t* p = &m_pixels[static_cast<size_t>(y) * m_nWidth];
                for (int x = x0; x < x1; ++x) {
                    veiled |= p[x] != 0;
                    clear |= p[x] == 0;
                }
            }
            m_blocks[static_cast<size_t>(row) * m_nColumns + column] =
                veiled && clear ? Block::Mixed : veiled ? Block::Veiled : Block::Clear;
        }
    }
}

void CShroudMask::ClearConvexPolygonsAndClassify(const std::vector<SPoint>& corners, const std::vector<int>& counts) {
    WorkBlockRows(0, m_nRows - 1, corners, counts, false);
}

void CShroudMask::RedoBlockRows(int blockRowFirst, int blockRowLast, const std::vector<SPoint>& corners,
                                const std::vector<int>& counts) {
    // The range is cut to the existing rows. These rows are refilled from the rectangle, which
    // wipes all earlier clearing there, so the lists must hold every polygon touching them and not
    // only the changed ones.
    WorkBlockRows(std::max(blockRowFirst, 0), std::min(blockRowLast, m_nRows - 1), corners, counts, true);
}

void CShroudMask::WorkBlockRows(int blockRowFirst, int blockRowLast, const std::vector<SPoint>& corners,
                                const std::vector<int>& counts, bool fromRectangle) {
    if (m_nRows == 0 || blockRowFirst > blockRowLast) return;
    // Four block rows (128 pixel rows) a piece: enough work per piece, and
    // an 800-row view still splits eight ways.
    constexpr size_t kGrain = 4;
    qel::ParallelFor(static_cast<size_t>(blockRowLast - blockRowFirst + 1), kGrain, [&](size_t begin, size_t end) {
        // begin and end count from blockRowFirst, with end exclusive, while first and last are
        // both inclusive.
        const int first = blockRowFirst + static_cast<int>(begin), last = blockRowFirst + static_cast<int>(end) - 1;
        const int rowFirst = first * kBlock;
        // The last block row may be cut short: in a view 250 high, block rows 4 to 7 cover pixel
        // rows 128 to 249.
        const int rowLast = std::min((last + 1) * kBlock, m_nHeight) - 1;
        if (fromRectangle) FillRectangleRows(rowFirst, rowLast);
        // Each piece widens its own rows only.
        double* left = m_left.data();
        double* right = m_right.data();
        size_t at = 0;
        for (const int count : counts) {
            // A count that runs past the corner list is skipped instead of read. The position
            // still moves on by each count, negative ones taken as 0, so the polygons before it
            // are unaffected.
            if (count > 0 && at + static_cast<size_t>(count) <= corners.size())
                ClearRows(&corners[at], count, rowFirst, rowLast, left, right);
            at += static_cast<size_t>(std::max(count, 0));
        }
        // Only after this band's last polygon, as each one may still turn a veiled block into a
        // mixed or clear one.
        ClassifyRows(first, last);
    });
}
