/*
 * Holds a map of on/off cells packed eight to a byte and edits it in runs, stretches of
 * neighbouring cells within one row. Circle calls go through ForEachSpanRun, which turns raw
 * column spans into runs on the grid and hands each to ApplyRun to write or to CollectClearInRun
 * to list. Create must succeed before there are bits to work on; size and block change together
 * there and in Free, while the wrap flags outlive both. The saved form lists the columns where
 * each row flips value, and Deserialize also takes older headers.
 */
#include "core/BitGrid.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/ByteStream.h"
#include "core/CircleCover.h"
#include "core/CircleSpans.h"
#include "core/GridLimits.h"

namespace {
// Deserialize takes a first int32 of up to 100 for a version, so a larger number here would be
// read back as a width.
constexpr int kSavedVersion = 2;
}

// Cell k of a byte is its bit k, so eight bytes read as one word hold their
// cells in order on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

bool CBitGrid::Create(int width, int height, int value) {
    Free();
    if (!qel::IsGridSizeAllowed(width, height)) return false;
    // One byte more than cells / 8: 10 x 10 cells take 108 / 8 = 13 bytes, 8 x 8 take 72 / 8 = 9.
    // The product is formed in 64 bits so that it cannot overflow int before the division.
    int bytes = static_cast<int>((int64_t{width} * height + 8) / 8);
    m_pBits.reset(new (std::nothrow) uint8_t[bytes]);
    if (!m_pBits) return false;
    // The size is stored only once the block exists, so a failed allocation leaves the 0 x 0 that
    // Free set.
    m_iWidth = width;
    m_iHeight = height;
    Fill(value);
    return true;
}

void CBitGrid::Free() {
    m_pBits.reset();
    m_iWidth = 0;
    m_iHeight = 0;
}

int CBitGrid::GetByteCount() const {
    return m_pBits ? static_cast<int>((int64_t{m_iWidth} * m_iHeight + 8) / 8) : 0;
}

void CBitGrid::Fill(int value) {
    if (m_pBits) std::memset(m_pBits.get(), value ? 0xFF : 0, GetByteCount());
}

void CBitGrid::SetCell(int x, int y, int value) {
    if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) return;
    int bit = x + y * m_iWidth;
    // Cell (3, 2) of a grid 10 wide is bit 23: byte 2, mask 1 << 7 = 0x80.
    uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    if (value)
        m_pBits[bit / 8] |= mask;
    else
        m_pBits[bit / 8] &= static_cast<uint8_t>(~mask);
}

bool CBitGrid::GetCell(int x, int y) const {
    // Also covers the empty grid: with a size of 0 no x passes, so the null block is not touched.
    if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) return false;
    int bit = x + y * m_iWidth;
    return (m_pBits[bit / 8] >> (bit % 8)) & 1;
}

bool CBitGrid::IsAllSet() const {
    int cells = m_iWidth * m_iHeight;
    // Whole bytes are compared first, then the remaining cells one by one, because the spare bits
    // after the last cell do not count. For 100 cells that is 12 bytes, then bits 96 to 99.
    int fullBytes = cells / 8;
    for (int i = 0; i < fullBytes; ++i)
        if (m_pBits[i] != 0xFF) return false;
    for (int bit = fullBytes * 8; bit < cells; ++bit)
        if (!((m_pBits[bit / 8] >> (bit % 8)) & 1)) return false;
    return true;
}

void CBitGrid::CopyFrom(const CBitGrid& other) {
    if (&other == this) return;
    // The wrap flags stay this grid's own. If Create fails, the old contents are already gone and
    // the grid is left empty.
    if (other.m_iWidth != m_iWidth || other.m_iHeight != m_iHeight || !m_pBits) {
        if (!Create(other.m_iWidth, other.m_iHeight, 0)) return;
    }
    if (other.m_pBits) std::memcpy(m_pBits.get(), other.m_pBits.get(), GetByteCount());
}

void CBitGrid::OrWith(const CBitGrid& other) {
    if (other.m_iWidth != m_iWidth || other.m_iHeight != m_iHeight || !m_pBits || !other.m_pBits) return;
    // Equal sizes mean equal bit layouts, so whole bytes can be combined without looking at cells.
    int bytes = GetByteCount();
    for (int i = 0; i < bytes; ++i) m_pBits[i] |= other.m_pBits[i];
}

// Shared by the circle methods: spans is a callable that produces (row, first, last) column spans,
// possibly off the grid, and visit receives them clipped or wrapped. A span that crosses the
// wrapped edge becomes two visits.
template <typename Spans, typename Visit>
void CBitGrid::ForEachSpanRun(Spans spans, Visit visit) const {
    // An empty grid has nothing to visit, and wrapping needs a non-zero width and height.
    if (m_iWidth <= 0 || m_iHeight <= 0) return;
    auto onSpan = [&](int r, int c0, int c1) {
        // Wrapping by a full modulo keeps circles wider than the map on it.
        int row = m_bWrapY ? qel::WrapIndex(r, m_iHeight) : r;
        if (!m_bWrapX) {
            c0 = std::max(c0, 0);
            c1 = std::min(c1, m_iWidth - 1);
            if (c0 <= c1) visit(row, c0, c1);
            return;
        }
        // Capped at the width, so a span longer than the row visits each column once.
        const int64_t length = std::min<int64_t>(int64_t{c1} - c0 + 1, m_iWidth);
        if (length <= 0) return;
        const int start = qel::WrapIndex(c0, m_iWidth);
        // With width 10, the span -2 to 3 has length 6 and starts at column 8: the first visit
        // covers 8 to 9, the second 0 to 3.
        const int64_t first = std::min<int64_t>(length, m_iWidth - start);
        visit(row, start, static_cast<int>(start + first - 1));
        if (first < length) visit(row, 0, static_cast<int>(length - first - 1));
    };
    // Without vertical wrap onSpan uses row numbers as they come, so the span source is told to
    // clamp them to the height.
    spans(!m_bWrapY, m_iHeight, onSpan);
}

template <typename Visit>
void CBitGrid::ForEachCircleRun(const qel::SCircle& c, const qel::SCircle* old, Visit visit) const {
    ForEachSpanRun(
        [&](bool clampRows, int height, auto onSpan) {
            if (old)
                qel::ForEachCircleSpanBeyond(c, *old, clampRows, height, onSpan);
            else
                qel::ForEachCircleSpan(c.x, c.y, c.radius, clampRows, height, onSpan);
        },
        visit);
}

template <typename Visit>
void CBitGrid::ForEachCircleRun(const qel::SCircle& c, qel::CCircleCover& cover, Visit visit) const {
    // A circle that does not fit bypasses the cover, which therefore learns nothing about it;
    // later calls may repeat work but miss no cell.
    if (!qel::CCircleCover::Fits(c, m_iWidth, m_iHeight)) {
        ForEachCircleRun(c, nullptr, visit);
        return;
    }
    ForEachSpanRun(
        [&](bool clampRows, int height, auto onSpan) { cover.ForEachSpanBeyond(c, clampRows, height, onSpan); },
        visit);
}

template <typename Visit>
void CBitGrid::ForEachCircleRun(float cx, float cy, float radius, Visit visit) const {
    ForEachCircleRun(qel::SCircle{cx, cy, radius}, nullptr, visit);
}

// memcpy allows a read at any byte offset, aligned or not. The caller must make sure that byte + 8
// does not pass GetByteCount().
uint64_t CBitGrid::ReadWord(int64_t byte) const {
    uint64_t word = 0;
    std::memcpy(&word, m_pBits.get() + byte, sizeof word);
    return word;
}

void CBitGrid::WriteWord(int64_t byte, uint64_t word) {
    std::memcpy(m_pBits.get() + byte, &word, sizeof word);
}

// Inlined into the circles' row loops, whose rows are mostly one short run each.
[[gnu::always_inline]] inline void CBitGrid::ApplyRun(int y, int x0, int x1, bool set) {
    // Bits first..last of the block: masked end bytes, whole bytes between.
    const int64_t first = int64_t{y} * m_iWidth + x0;
    // x1 is inclusive. There is no bounds check here, as ForEachSpanRun has already brought the
    // columns onto the grid.
    const int64_t last = int64_t{y} * m_iWidth + x1;
    const int64_t firstByte = first / 8;
    const int64_t lastByte = last / 8;
    // A short run (most circles' rows) in one eight-byte read and write.
    if (last - first < 56 && firstByte + 8 <= GetByteCount()) {
        // At most 56 bits shifted by at most 7 stay inside the 64-bit word. For bits 13 to 17 the
        // word starts at byte 1, and the mask is 0x1F << 5 = 0x3E0, its bits 5 to 9.
        const uint64_t mask = ((uint64_t{1} << (last - first + 1)) - 1) << (first % 8);
        const uint64_t word = ReadWord(firstByte);
        WriteWord(firstByte, set ? word | mask : word & ~mask);
        return;
    }
    // Reached by runs longer than 56 cells and by runs too near the end of the block for an
    // eight-byte access.
    auto apply = [&](int64_t byte, unsigned mask) {
        uint8_t& b = m_pBits[byte];
        b = static_cast<uint8_t>(set ? (b | mask) : (b & ~mask));
    };
    // Head keeps the bits from first upwards and tail those up to last: first % 8 = 5 gives 0xE0,
    // last % 8 = 2 gives 0x07.
    const unsigned head = (0xFFu << (first % 8)) & 0xFFu;
    const unsigned tail = 0xFFu >> (7 - last % 8);
    // When both ends share a byte, only the overlap of the two masks belongs to the run; applying
    // them in turn would touch neighbouring cells.
    if (firstByte == lastByte) {
        apply(firstByte, head & tail);
        return;
    }
    apply(firstByte, head);
    if (lastByte - firstByte > 1)
        std::memset(m_pBits.get() + firstByte + 1, set ? 0xFF : 0, static_cast<size_t>(lastByte - firstByte - 1));
    apply(lastByte, tail);
}

void CBitGrid::CollectClearInRun(int y, int x0, int x1, std::vector<std::pair<int32_t, int32_t>>& cells) const {
    const int64_t rowStart = int64_t{y} * m_iWidth;
    const int64_t end = rowStart + x1 + 1;
    const int64_t bytes = GetByteCount();
    for (int64_t bit = rowStart + x0; bit < end;) {
        // Up to 56 cells at a time from one eight-byte read, where eight bytes remain.
        const int64_t byte = bit / 8;
        if (byte + 8 <= bytes) {
            const int shift = static_cast<int>(bit % 8);
            const int count = static_cast<int>(std::min<int64_t>(end - bit, 56));
            // Inverting turns clear cells into 1 bits, the shift drops the cells before bit, and
            // the mask drops those past the run. Shift plus count is at most 63, so one word holds
            // them all.
            uint64_t clear = ~ReadWord(byte) >> shift & ((uint64_t{1} << count) - 1);
            while (clear != 0) {
                cells.emplace_back(static_cast<int32_t>(bit + std::countr_zero(clear) - rowStart), y);
                // Removes the lowest 1 bit, so the loop runs once per clear cell: 1010 in binary
                // yields offset 1, becomes 1000, then yields offset 3.
                clear &= clear - 1;
            }
            bit += count;
            continue;
        }
        // The last seven bytes of the block are tested cell by cell, since an eight-byte read
        // there would run past its end.
        if (!((m_pBits[byte] >> (bit % 8)) & 1)) cells.emplace_back(static_cast<int32_t>(bit - rowStart), y);
        ++bit;
    }
}

void CBitGrid::FillCircle(float cx, float cy, float radius, int value) {
    const bool set = value != 0;
    ForEachCircleRun(cx, cy, radius, [&](int y, int x0, int x1) { ApplyRun(y, x0, x1, set); });
}

void CBitGrid::CollectClearInCircle(float cx, float cy, float radius,
                                    std::vector<std::pair<int32_t, int32_t>>& cells) const {
    ForEachCircleRun(cx, cy, radius, [&](int y, int x0, int x1) { CollectClearInRun(y, x0, x1, cells); });
}

void CBitGrid::SetCircleBeyond(const qel::SCircle& c, const qel::SCircle& old) {
    ForEachCircleRun(c, &old, [&](int y, int x0, int x1) { ApplyRun(y, x0, x1, true); });
}

void CBitGrid::CollectClearInCircleBeyond(const qel::SCircle& c, const qel::SCircle& old,
                                          std::vector<std::pair<int32_t, int32_t>>& cells) const {
    ForEachCircleRun(c, &old, [&](int y, int x0, int x1) { CollectClearInRun(y, x0, x1, cells); });
}

void CBitGrid::SetCircleBeyond(const qel::SCircle& c, qel::CCircleCover& cover) {
    ForEachCircleRun(c, cover, [&](int y, int x0, int x1) { ApplyRun(y, x0, x1, true); });
}

// The cover counts c as set from here on although this method writes no bits, so a returned cell
// left clear would be skipped by later calls with the same cover.
void CBitGrid::CollectClearInCircleBeyond(const qel::SCircle& c, qel::CCircleCover& cover,
                                          std::vector<std::pair<int32_t, int32_t>>& cells) const {
    ForEachCircleRun(c, cover, [&](int y, int x0, int x1) { CollectClearInRun(y, x0, x1, cells); });
}

void CBitGrid::Serialize(CByteStream& s) const {
    s.WriteInt32(kSavedVersion);
    s.WriteInt32(m_iWidth);
    s.WriteInt32(m_iHeight);
    // A full grid, or an empty one, is saved as the header and this flag alone. The wrap flags are
    // not saved.
    bool allSet = IsAllSet();
    s.WriteBool(allSet);
    if (allSet) return;
    // Each row: its first value, the columns where the value flips, then the width.
    // Rows are mostly long runs: whole bytes and 8-byte blocks of the run's
    // value are stepped over at once.
    const uint8_t* bits = m_pBits.get();
    for (int y = 0; y < m_iHeight; ++y) {
        const int base = y * m_iWidth;
        bool value = GetCell(0, y);
        // A row of width 6 with cells 0 0 1 1 1 0 is written as 0, 2, 5, 6.
        s.WriteInt16(value ? 1 : 0);
        int x = 0;
        while (x < m_iWidth) {
            const int bit = base + x;
            // Rows need not start on a byte boundary: with width 10, row 1 starts at bit 10 and
            // reaches its first whole byte at column 6.
            if ((bit & 7) == 0) {
                const uint8_t fill = value ? 0xFF : 0x00;
                // The block must lie wholly within the row; the cells after it belong to the next
                // row and must not affect this one.
                if (x + 64 <= m_iWidth) {
                    uint64_t block;
                    std::memcpy(&block, bits + bit / 8, 8);
                    if (block == (value ? ~uint64_t{0} : uint64_t{0})) {
                        x += 64;
                        continue;
                    }
                }
                if (x + 8 <= m_iWidth && bits[bit / 8] == fill) {
                    x += 8;
                    continue;
                }
            }
            if ((((bits[bit / 8] >> (bit % 8)) & 1) != 0) != value) {
                s.WriteInt16(static_cast<int16_t>(x));
                value = !value;
            }
            ++x;
        }
        // The closing width ends the last run, which is how ReadRows knows that the row is
        // complete.
        s.WriteInt16(static_cast<int16_t>(m_iWidth));
    }
}

bool CBitGrid::Deserialize(CByteStream& s) {
    // The first int32 is the version (0 to 100) or, in the oldest forms, the width.
    int32_t first = s.GetInt32();
    int version;
    int32_t width;
    if (first <= 100) {
        version = first;
        width = s.GetInt32();
    } else if (first < 4096) {
        version = 0;
        width = first;
    } else {
        version = 1;
        // A first value of 4196 means version 1 and width 100, while 200 means version 0 and width
        // 200.
        width = first % 4096;
    }
    int32_t height = s.GetInt32();
    if (s.HasOverrun() || !qel::IsGridSizeAllowed(width, height)) {
        s.SetOverrun();
        return false;
    }
    // A block of the right size is reused without clearing, because Fill or a complete ReadRows
    // writes every cell.
    if ((width != m_iWidth || height != m_iHeight || !m_pBits) && !Create(width, height, 0)) {
        s.SetOverrun();
        return false;
    }
    if (version < 0) return true;
    // Version 0 has no all-set flag, so its rows follow the height directly.
    if (version >= 1) {
        bool allSet = s.GetBool();
        if (s.HasOverrun()) return false;
        if (allSet) {
            Fill(1);
            return true;
        }
    }
    return ReadRows(s);
}

// Mirrors the rows of Serialize: a start value, then positions at which it flips. On failure the
// rows read so far keep their new cells.
bool CBitGrid::ReadRows(CByteStream& s) {
    for (int y = 0; y < m_iHeight; ++y) {
        bool value = s.GetInt16() != 0;
        int column = 0;
        while (column < m_iWidth) {
            int position = s.GetInt16();
            // A position that does not move on would never end the row.
            if (s.HasOverrun() || position <= column) {
                s.SetOverrun();
                return false;
            }
            // A position past the width ends the row like the width itself.
            int end = std::min(position, m_iWidth);
            for (; column < end; ++column) SetCell(column, y, value);
            value = !value;
        }
    }
    if (s.HasOverrun()) return false;
    return true;
}
