/*
 * Keeps each row of a map as a sorted list of runs, so cost follows the number of edges rather
 * than cells. Edits end in SetRange, which merges, or ClearRange, which splits; both keep runs
 * ascending with at least one clear cell between them, and IsSet, RowEquals and the halving search
 * depend on that. Circles arrive as spans that ApplyCircleSpans fits to the map. Loading rebuilds
 * rows through SetRange as well, so stored runs are normalised on the way in.
 */
#include "core/BoolMap.h"

#include <algorithm>
#include <cstring>

#include "core/ByteStream.h"
#include "core/CircleSpans.h"
#include "core/GridLimits.h"

namespace {

// Must stay within 20 to 99, the range in which Deserialize expects rows of runs.
constexpr int kBoolMapSavedVersion = 20;

bool IsSideAllowed(int64_t side) { return side >= 0 && side <= qel::kMaxGridSide; }

// Gives GetRow something to return by reference for a row off the map; the static lives as long as
// the program.
const CBoolMap::Row& EmptyRow() {
    static const CBoolMap::Row empty;
    return empty;
}

}  // namespace

bool CBoolMap::Create(int width, int height) {
    FreeRows();
    if (!IsSideAllowed(width) || !IsSideAllowed(height)) return false;
    m_iWidth = width;
    m_iHeight = height;
    m_rows.resize(height);
    return true;
}

void CBoolMap::FreeRows() {
    m_rows.clear();
    // clear alone would keep the row vector's capacity; this asks for the memory back.
    m_rows.shrink_to_fit();
    m_iWidth = 0;
    m_iHeight = 0;
}

void CBoolMap::Fill(bool value) {
    for (Row& row : m_rows) {
        row.clear();
        if (value && m_iWidth > 0) row.push_back({0, static_cast<int16_t>(m_iWidth - 1)});
    }
}

bool CBoolMap::IsSet(int x, int y) const {
    for (const CBoolMapRun& run : GetRow(y)) {
        // Runs ascend, so once one starts past x no later run can hold it. With runs 2-4 and 8-9,
        // x = 6 stops at the second.
        if (run.m_iStart > x) return false;
        if (run.m_iEnd >= x) return true;
    }
    return false;
}

const CBoolMap::Row& CBoolMap::GetRow(int y) const {
    return (y >= 0 && y < m_iHeight) ? m_rows[y] : EmptyRow();
}

void CBoolMap::SetRange(int y, int x0, int x1) {
    if (y < 0 || y >= m_iHeight || m_iWidth <= 0) return;
    int lo = std::clamp(x0, 0, m_iWidth - 1);
    int hi = std::clamp(x1, 0, m_iWidth - 1);
    if (hi < lo) hi = lo;
    Row& row = m_rows[y];
    // Runs never touch, so their ends ascend: the first run reaching lo - 1 is found by halving.
    auto it = std::partition_point(row.begin(), row.end(), [&](const CBoolMapRun& r) { return r.m_iEnd < lo - 1; });
    // At least one clear cell separates the new range from both neighbours, so it goes in as a run
    // of its own and the order holds.
    if (it == row.end() || it->m_iStart > hi + 1) {
        row.insert(it, {static_cast<int16_t>(lo), static_cast<int16_t>(hi)});
        return;
    }
    // The run touches the new cells: widen it and swallow the runs it now reaches.
    it->m_iStart = static_cast<int16_t>(std::min<int>(it->m_iStart, lo));
    it->m_iEnd = static_cast<int16_t>(std::max<int>(it->m_iEnd, hi));
    auto next = it + 1;
    // The + 1 also joins runs that would merely touch. Setting 5 to 7 in a row with 2-4 and 8-9
    // widens the first run to 2-7, then takes in the second, leaving 2-9.
    while (next != row.end() && next->m_iStart <= it->m_iEnd + 1) {
        it->m_iEnd = std::max(it->m_iEnd, next->m_iEnd);
        ++next;
    }
    row.erase(it + 1, next);
}

void CBoolMap::ClearRange(int y, int x0, int x1) {
    if (y < 0 || y >= m_iHeight || m_iWidth <= 0) return;
    int lo = std::clamp(x0, 0, m_iWidth - 1);
    int hi = std::clamp(x1, 0, m_iWidth - 1);
    if (hi < lo) hi = lo;
    Row kept;
    // Clearing inside a single run splits it in two, so the row can grow by one at most.
    kept.reserve(m_rows[y].size() + 1);
    for (const CBoolMapRun& run : m_rows[y]) {
        if (run.m_iEnd < lo || run.m_iStart > hi) {
            kept.push_back(run);
            continue;
        }
        // Both tests can hold for the same run: clearing 4 to 6 out of 2-9 keeps 2-3 and 7-9,
        // pushed left part first to stay in order.
        if (run.m_iStart < lo) kept.push_back({run.m_iStart, static_cast<int16_t>(lo - 1)});
        if (run.m_iEnd > hi) kept.push_back({static_cast<int16_t>(hi + 1), run.m_iEnd});
    }
    m_rows[y] = std::move(kept);
}

void CBoolMap::ApplySpan(int y, int x0, int x1, bool value) {
    if (value)
        SetRange(y, x0, x1);
    else
        ClearRange(y, x0, x1);
}

// The circle methods differ only in the span source they pass in. Each span's row is wrapped here
// if the map wraps vertically, and ForEachRowPart splits its columns to suit the width and
// horizontal wrap.
template <typename Spans>
void CBoolMap::ApplyCircleSpans(Spans spans, bool value) {
    // Wrapping needs a non-zero width and height, and an empty map has no cells to change.
    if (m_iWidth <= 0 || m_iHeight <= 0) return;
    spans([&](int r, int c0, int c1) {
        int y = m_bWrapY ? qel::WrapIndex(r, m_iHeight) : r;
        qel::ForEachRowPart(c0, c1, m_iWidth, m_bWrapX, [&](int lo, int hi) { ApplySpan(y, lo, hi, value); });
    });
}

void CBoolMap::FillCircle(float cx, float cy, float radius, bool value) {
    ApplyCircleSpans(
        [&](auto span) { qel::ForEachCircleSpan(cx, cy, radius, !m_bWrapY, m_iHeight, span); }, value);
}

void CBoolMap::SetCircleBeyond(const qel::SCircle& c, const qel::SCircle& old) {
    ApplyCircleSpans([&](auto span) { qel::ForEachCircleSpanBeyond(c, old, !m_bWrapY, m_iHeight, span); }, true);
}

void CBoolMap::CopyFrom(const CBoolMap& other) {
    if (&other == this) return;
    if (other.m_iWidth != m_iWidth || other.m_iHeight != m_iHeight) {
        Create(other.m_iWidth, other.m_iHeight);
        m_bWrapX = other.m_bWrapX;
        m_bWrapY = other.m_bWrapY;
    }
    m_rows = other.m_rows;
}

// Widths are not compared and the runs are copied as they stand, so both maps should have the same
// width.
void CBoolMap::CopyRow(int y, const CBoolMap& other) {
    if (y < 0 || y >= m_iHeight || y >= other.m_iHeight) return;
    m_rows[y] = other.m_rows[y];
}

bool CBoolMap::RowEquals(int y, const CBoolMap& other) const {
    if (y < 0 || y >= m_iHeight || y >= other.m_iHeight) return false;
    // As runs never touch, a given set of cells has just one list of runs, and comparing the lists
    // compares the cells.
    return m_rows[y] == other.m_rows[y];
}

void CBoolMap::OrWith(const CBoolMap& other) {
    // Rows that only one of the maps has are left out.
    int rows = std::min(m_iHeight, other.m_iHeight);
    for (int y = 0; y < rows; ++y)
        for (const CBoolMapRun& run : other.m_rows[y]) SetRange(y, run.m_iStart, run.m_iEnd);
}

bool CBoolMap::RowToBuffer(int y, int& first, int& last, unsigned char (&buffer)[kRowBufferSize]) const {
    std::memset(buffer, 0, kRowBufferSize);
    const Row& row = GetRow(y);
    // first and last keep the caller's values in this case.
    if (row.empty()) return false;
    // Clamped to the buffer as well as the map: a wider map must not write past it.
    int limit = std::min(m_iWidth, kRowBufferSize) - 1;
    for (const CBoolMapRun& run : row) {
        int lo = std::max<int>(run.m_iStart, 0);
        int hi = std::min<int>(run.m_iEnd, limit);
        for (int x = lo; x <= hi; ++x) buffer[x] = 1;
    }
    first = row.front().m_iStart;
    last = row.back().m_iEnd;
    return true;
}

void CBoolMap::Serialize(CByteStream& s) const {
    s.WriteInt32(kBoolMapSavedVersion);
    s.WriteInt32(m_iWidth);
    s.WriteInt32(m_iHeight);
    for (const Row& row : m_rows) {
        // Each row is its run count, then start and end of each run: 2-4 and 8-9 become 2, 2, 4,
        // 8, 9. The wrap flags are not saved.
        s.WriteInt16(static_cast<int16_t>(row.size()));
        for (const CBoolMapRun& run : row) {
            s.WriteInt16(run.m_iStart);
            s.WriteInt16(run.m_iEnd);
        }
    }
}

// When the size already matches, the old runs stay in place, so Deserialize empties or fills the
// rows itself afterwards.
bool CBoolMap::RecreateIfSizeDiffers(int width, int height) {
    if (width == m_iWidth && height == m_iHeight) return true;
    return Create(width, height);
}

bool CBoolMap::Deserialize(CByteStream& s) {
    int32_t first = s.GetInt32();
    if (first >= 20 && first <= 99) {
        int32_t width = s.GetInt32();
        int32_t height = s.GetInt32();
        if (s.HasOverrun() || !IsSideAllowed(width) || !IsSideAllowed(height) ||
            !RecreateIfSizeDiffers(width, height)) {
            s.SetOverrun();
            return false;
        }
        // ReadRuns only adds cells, so whatever the map held before has to go first.
        Fill(false);
        return ReadRuns(s);
    }

    // Older forms: a header like the bit grid's, then rows of flips.
    int version = 0;
    int32_t width = 0;
    if (first >= 0 && first <= 19) {
        version = first;
        width = s.GetInt32();
    } else if (first >= 101 && first <= 4095) {
        width = first;
    } else if (first >= 4096) {
        version = 1;
        // 4196 gives width 100 here, with version 1 announcing the all-set flag read below.
        width = first % 4096;
    }
    int32_t height = s.GetInt32();
    if (s.HasOverrun() || !IsSideAllowed(width) || !IsSideAllowed(height) ||
        !RecreateIfSizeDiffers(width, height)) {
        s.SetOverrun();
        return false;
    }
    if (version >= 1) {
        bool allSet = s.GetBool();
        if (s.HasOverrun()) return false;
        if (allSet) {
            Fill(true);
            return true;
        }
    }
    Fill(false);
    return ReadOldRows(s);
}

bool CBoolMap::ReadRuns(CByteStream& s) {
    for (int y = 0; y < m_iHeight; ++y) {
        int count = s.GetInt16();
        // A run takes 4 bytes, so a count above a quarter of what remains cannot be genuine: 10
        // bytes left allow 2 runs at most. This stops a corrupt count before its loop starts.
        if (s.HasOverrun() || count < 0 || count > s.GetRemaining() / 4) {
            s.SetOverrun();
            return false;
        }
        for (int i = 0; i < count; ++i) {
            int start = s.GetInt16();
            int end = s.GetInt16();
            // Going through SetRange clamps the columns and merges runs that overlap, touch or
            // come out of order, so the row's rules hold whatever the stream contains.
            SetRange(y, start, end);
        }
    }
    return !s.HasOverrun();
}

bool CBoolMap::ReadOldRows(CByteStream& s) {
    for (int y = 0; y < m_iHeight; ++y) {
        // Starts must grow strictly. Beginning at -1 lets the first run start at column 0; after a
        // leading run the value is 0, so the next must start further right.
        int previousStart = -1;
        if (s.GetInt16() != 0) {
            int end = s.GetInt16();
            SetRange(y, 0, end);
            previousStart = 0;
            // A leading run that reaches the width completes the row, and no pairs follow it.
            if (end == m_iWidth) continue;
        }
        for (;;) {
            int start = s.GetInt16();
            int end = s.GetInt16();
            // A truncated row, or runs that do not move right, would never reach the width.
            if (s.HasOverrun() || start <= previousStart) {
                s.SetOverrun();
                return false;
            }
            if (start == m_iWidth) break;
            SetRange(y, start, end);
            if (end == m_iWidth) break;
            previousStart = start;
        }
    }
    return !s.HasOverrun();
}
