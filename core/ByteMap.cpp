/*
 * Holds grids of byte cells, samples them, and turns them into run-coded stream bytes and back.
 * Cells lie row by row in memory, but the run forms go through them column by column, writer and
 * reader sharing one cursor for that order. A write gives size, runs and trailer, and sends kept
 * run bytes again when the cells compare equal. A read checks the size against the bytes left
 * before it allocates. The pair class keeps two maps at 8 full-resolution units to a cell and
 * answers point and distance queries from the first.
 */
#include "core/ByteMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "core/ByteStream.h"
#include "core/CircleSpans.h"
#include "core/GridLimits.h"

namespace {

// A count is stored in one byte, so a longer run is split. ReadRuns also takes a last count of
// this value as the sign of a closing pair.
constexpr int kMaxRunCount = 255;

// Visits the cells of a width x height map column by column (x outer, y inner).
class CColumnCursor {
public:
    CColumnCursor(int width, int height) : m_iWidth(width), m_iHeight(height) {}
    int Index() const { return m_iY * m_iWidth + m_iX; }
    // On a map 3 wide and 2 high the indexes come out as 0, 3, 1, 4, 2, 5. Stepping past the last
    // cell is harmless as long as Index is not used afterwards.
    void Next() {
        if (++m_iY >= m_iHeight) {
            m_iY = 0;
            ++m_iX;
        }
    }

private:
    int m_iWidth;
    int m_iHeight;
    int m_iX = 0;
    int m_iY = 0;
};

// The count must lie in 0..255, as the cast would cut off anything above.
void WriteRun(CByteStream& s, uint8_t value, int count) {
    s.WriteByte(value);
    s.WriteByte(static_cast<uint8_t>(count));
}

}  // namespace

// ---------------------------------------------------------------------------
// CByteMap

bool CByteMap::Create(int width, int height) {
    // Freed first, so that each failure below leaves an empty map of size 0. Wrap flags, sampling
    // mode and full size are left as they were.
    Free();
    if (!qel::IsGridSizeAllowed(width, height)) return false;
    size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    // At least one byte is asked for, so a map without cells still has a block. The trailing
    // parentheses set the cells to 0.
    m_pCells.reset(new (std::nothrow) uint8_t[cells > 0 ? cells : 1]());
    if (!m_pCells) return false;
    m_iWidth = width;
    m_iHeight = height;
    return true;
}

void CByteMap::Free() {
    m_pCells.reset();
    m_iWidth = 0;
    m_iHeight = 0;
}

void CByteMap::Fill(uint8_t value) {
    if (m_pCells) std::memset(m_pCells.get(), value, static_cast<size_t>(m_iWidth) * m_iHeight);
}

void CByteMap::ReplaceValue(uint8_t from, uint8_t to) {
    size_t cells = static_cast<size_t>(m_iWidth) * m_iHeight;
    for (size_t i = 0; i < cells; ++i)
        if (m_pCells[i] == from) m_pCells[i] = to;
}

uint8_t CByteMap::GetCell(int x, int y) const {
    if (m_iWidth <= 0 || m_iHeight <= 0) return 0;
    // A full modulo: the same cell as (x + width) mod width in its range, and safe beyond it.
    return m_pCells[qel::WrapIndex(y, m_iHeight) * m_iWidth + qel::WrapIndex(x, m_iWidth)];
}

// Unlike GetCell this does not wrap, even on an axis whose wrap flag is set.
void CByteMap::SetCell(int x, int y, uint8_t value) {
    if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) return;
    m_pCells[y * m_iWidth + x] = value;
}

// Works on the caller's variables: an axis that wraps is rewritten even when the other one is off
// the map and the result is false.
bool CByteMap::WrapCoords(int& x, int& y) const {
    bool onX;
    if (m_bWrapX && m_iWidth > 0) {
        x = qel::WrapIndex(x, m_iWidth);
        onX = true;
    } else {
        onX = x >= 0 && x < m_iWidth;
    }
    bool onY;
    if (m_bWrapY && m_iHeight > 0) {
        y = qel::WrapIndex(y, m_iHeight);
        onY = true;
    } else {
        onY = y >= 0 && y < m_iHeight;
    }
    return onX && onY;
}

uint8_t CByteMap::Sample(int x, int y) const {
    if (m_iWidth <= 0 || m_iHeight <= 0 || m_iFullWidth <= 0 || m_iFullHeight <= 0) return 0;
    // The product is taken in double, where two ints cannot overflow. With 100 columns over a full
    // width of 800, x = 404 gives 50.5: cell 50 and a fraction of 0.5.
    float fx = static_cast<float>(static_cast<double>(x) * m_iWidth / m_iFullWidth);
    float fy = static_cast<float>(static_cast<double>(y) * m_iHeight / m_iFullHeight);
    int ix = qel::TruncateCoord(fx);
    int iy = qel::TruncateCoord(fy);
    if (m_iSamplingMode == kSampleNearest) return GetCell(ix, iy);

    float dx = fx - static_cast<float>(ix);
    float dy = fy - static_cast<float>(iy);
    float value;
    // One cell clear of the edges, so that ix - 1 to ix + 1 and iy - 1 to iy + 1 are all on the
    // map.
    if (ix > 0 && ix < m_iWidth - 1 && iy > 0 && iy < m_iHeight - 1) {
        // Between the four nearest cell centres.
        int left = ix, right = ix + 1, top = iy, bottom = iy + 1;
        float a, b;
        if (dx <= 0.5f) {
            left = ix - 1;
            right = ix;
            // Cell 10 has its centre at 10.5. For fx = 10.25 the point lies between the centres of
            // cells 9 and 10, and a = 0.75 is the weight of cell 10. For fx = 10.75 the other
            // branch gives cell 11 a weight of 0.25.
            a = dx + 0.5f;
        } else {
            a = dx - 0.5f;
        }
        if (dy <= 0.5f) {
            top = iy - 1;
            bottom = iy;
            b = dy + 0.5f;
        } else {
            b = dy - 0.5f;
        }
        value = (1 - a) * (1 - b) * SignedCell(left, top) + a * (1 - b) * SignedCell(right, top) +
                (1 - a) * b * SignedCell(left, bottom) + a * b * SignedCell(right, bottom);
    } else if (!m_bWrapX && !m_bWrapY) {
        float c0 = static_cast<float>(SignedCell(ix, iy));
        // The last column and row have no neighbour beyond them, and GetCell would take one from
        // the opposite side. Their term is therefore dropped instead of blended in.
        bool lastColumn = ix >= m_iWidth - 1;
        bool lastRow = iy >= m_iHeight - 1;
        if (!lastColumn && !lastRow)
            value = (1 - dx) * (1 - dy) * c0 + dx * (1 - dy) * SignedCell(ix + 1, iy) +
                    (1 - dx) * dy * SignedCell(ix, iy + 1) + dx * dy * SignedCell(ix + 1, iy + 1);
        else if (!lastRow)
            value = (1 - dy) * c0 + dy * SignedCell(ix, iy + 1);
        else if (!lastColumn)
            value = (1 - dx) * c0 + dx * SignedCell(ix + 1, iy);
        else
            value = c0;
    } else {
        // GetCell takes ix + 1 and iy + 1 round the seam.
        value = (1 - dx) * (1 - dy) * SignedCell(ix, iy) + dx * (1 - dy) * SignedCell(ix + 1, iy) +
                (1 - dx) * dy * SignedCell(ix, iy + 1) + dx * dy * SignedCell(ix + 1, iy + 1);
    }
    return static_cast<uint8_t>(static_cast<int>(value + 0.5f));
}

// Nothing is allocated here: maps of different sizes are left alone, so the caller has to create
// this one in the right size first.
void CByteMap::CopyFrom(const CByteMap& other) {
    if (&other == this || other.m_iWidth != m_iWidth || other.m_iHeight != m_iHeight) return;
    if (m_pCells && other.m_pCells)
        std::memcpy(m_pCells.get(), other.m_pCells.get(), static_cast<size_t>(m_iWidth) * m_iHeight);
    m_bWrapX = other.m_bWrapX;
    m_bWrapY = other.m_bWrapY;
    m_iSamplingMode = other.m_iSamplingMode;
    m_iFullWidth = other.m_iFullWidth;
    m_iFullHeight = other.m_iFullHeight;
}

// Deserialize reads these five fields in the same order, so a change here needs the same change
// there.
void CByteMap::WriteTrailer(CByteStream& s) const {
    s.WriteBool(m_bWrapX);
    s.WriteBool(m_bWrapY);
    s.WriteInt32(m_iSamplingMode);
    s.WriteInt32(m_iFullWidth);
    s.WriteInt32(m_iFullHeight);
}

void CByteMap::SerializeRle(CByteStream& s) const { WriteRuns(s, Form::Run); }
void CByteMap::SerializeRle2(CByteStream& s) const { WriteRuns(s, Form::Pair); }

// Belongs to one map and is reached from const writers, hence the lock inside it. The form starts
// as Raw, which neither writer asks for, so a fresh one matches no request.
struct CByteMap::SKeptRuns {
    std::mutex m_Lock;            // one writer at a time; another writes afresh
    Form m_Form = Form::Raw;
    std::vector<uint8_t> m_Cells; // the cells the runs were written from
    std::vector<uint8_t> m_Runs;  // the bytes between the size and the trailer
};

// The size and the trailer are written anew each time; only the bytes between them can come from
// the kept runs.
void CByteMap::WriteRuns(CByteStream& s, Form form) const {
    s.WriteInt32(m_iWidth);
    s.WriteInt32(m_iHeight);
    const size_t cellCount = m_pCells ? static_cast<size_t>(m_iWidth) * static_cast<size_t>(m_iHeight) : 0;
    SKeptRuns* kept = nullptr;
    if (cellCount > 0) {
        // Guards only the making of the block, for all maps together: two const writers could
        // otherwise both find the pointer null and each make one.
        static std::mutex made;
        std::lock_guard<std::mutex> lock(made);
        if (!m_pKeptRuns) m_pKeptRuns = std::make_shared<SKeptRuns>();
        kept = m_pKeptRuns.get();
    }
    std::unique_lock<std::mutex> keptLock;
    // Does not wait. A writer that finds the lock taken encodes the cells itself and leaves the
    // kept runs alone.
    if (kept) keptLock = std::unique_lock<std::mutex>(kept->m_Lock, std::try_to_lock);
    if (keptLock.owns_lock() && kept->m_Form == form && kept->m_Cells.size() == cellCount &&
        std::memcmp(kept->m_Cells.data(), m_pCells.get(), cellCount) == 0) {
        s.WriteRaw(kept->m_Runs.data(), static_cast<int>(kept->m_Runs.size()));
        WriteTrailer(s);
        return;
    }
    const int runsAt = s.GetPosition();
    WriteRunsOf(s, form);
    // An overrun may have cut the runs short, and such bytes must not be sent again by a later
    // write.
    if (keptLock.owns_lock() && !s.HasOverrun() && s.GetPosition() >= runsAt) {
        kept->m_Form = form;
        kept->m_Cells.assign(m_pCells.get(), m_pCells.get() + cellCount);
        kept->m_Runs.assign(s.GetData() + runsAt, s.GetData() + s.GetPosition());
    }
    WriteTrailer(s);
}

// Cells 0 0 1 5 5 become (0,2) (1,1) 5 5 in the run form and (0,2) (1,1) (5,2) in the pair form.
void CByteMap::WriteRunsOf(CByteStream& s, Form form) const {
    uint8_t runValue = 0;
    int count = 0;
    CColumnCursor cursor(m_iWidth, m_iHeight);
    int cells = m_iWidth * m_iHeight;
    for (int i = 0; i < cells; ++i, cursor.Next()) {
        uint8_t v = m_pCells[cursor.Index()];
        if (form == Form::Run && v > 1) {
            // Values other than 0 and 1 stand alone.
            if (count > 0) WriteRun(s, runValue, count);
            count = 0;
            s.WriteByte(v);
            continue;
        }
        if (v != runValue) {
            // The count is 0 at the start, after a full chunk and after a lone byte, so no empty
            // pair is written when the value then changes.
            if (count > 0) WriteRun(s, runValue, count);
            runValue = v;
            count = 0;
        }
        // 300 equal cells give a pair with 255 and one with 45. Exactly 255 leave a count of 0,
        // which the pair form still writes as a closing pair.
        if (++count == kMaxRunCount) {
            WriteRun(s, runValue, count);
            count = 0;
        }
    }
    // The pair form is always closed by the current run, even an empty one.
    if (form == Form::Pair || count > 0) WriteRun(s, runValue, count);
}

bool CByteMap::DeserializeRaw(CByteStream& s) { return Deserialize(s, Form::Raw); }
bool CByteMap::DeserializeRle(CByteStream& s) { return Deserialize(s, Form::Run); }
bool CByteMap::DeserializeRle2(CByteStream& s) { return Deserialize(s, Form::Pair); }

bool CByteMap::Deserialize(CByteStream& s, Form form) {
    int32_t width = s.GetInt32();
    int32_t height = s.GetInt32();
    // Bound the size by what the remaining bytes can describe before allocating.
    int64_t cells = int64_t{width} * height;
    int64_t remaining = s.GetRemaining();
    // A pair takes two bytes and covers at most 255 cells, less than 128 for each byte. A corrupt
    // size far beyond the data is thus refused before any memory is taken.
    int64_t describable = form == Form::Raw ? remaining : remaining * 128;
    if (s.HasOverrun() || !qel::IsGridSizeAllowed(width, height) || cells > describable ||
        !Create(width, height)) {
        s.SetOverrun();
        return false;
    }
    bool ok;
    if (form == Form::Raw)
        ok = s.ReadRaw(m_pCells.get(), static_cast<int>(cells));
    else
        ok = ReadRuns(s, form);
    // The map has its new size by now and may be partly filled, so after a false result its cells
    // mean nothing.
    if (!ok) {
        s.SetOverrun();
        return false;
    }
    m_bWrapX = s.GetBool();
    m_bWrapY = s.GetBool();
    m_iSamplingMode = s.GetInt32();
    m_iFullWidth = s.GetInt32();
    m_iFullHeight = s.GetInt32();
    return !s.HasOverrun();
}

bool CByteMap::ReadRuns(CByteStream& s, Form form) {
    int left = m_iWidth * m_iHeight;
    int lastCount = 0;
    CColumnCursor cursor(m_iWidth, m_iHeight);
    while (left > 0) {
        uint8_t value = s.GetByte();
        // In the run form a byte above 1 stands alone.
        lastCount = form == Form::Run && value > 1 ? 1 : s.GetByte();
        // A zero count would never move on.
        if (s.HasOverrun() || lastCount == 0) return false;
        // A run reaching beyond the last cell is clipped to what is left, so the cursor never
        // indexes past the block.
        for (int n = std::min(lastCount, left); n > 0; --n, --left, cursor.Next()) m_pCells[cursor.Index()] = value;
    }
    // The pair writer closes with one more pair after a full last chunk, and for
    // a map without cells; skip it so the fields behind stay in step.
    if (form == Form::Pair && (lastCount == kMaxRunCount || m_iWidth * m_iHeight == 0)) {
        s.GetByte();
        s.GetByte();
    }
    return !s.HasOverrun();
}

// ---------------------------------------------------------------------------
// CByteMapPair

void CByteMapPair::Setup(int width, int height, bool wrapX, bool wrapY) {
    // Equal size and flags keep the cells as they are; a caller who wants them at 0 has to fill
    // them.
    if (width == m_mapA.GetWidth() && height == m_mapA.GetHeight() && wrapX == m_mapA.GetWrapX() &&
        wrapY == m_mapA.GetWrapY())
        return;
    for (CByteMap* map : {&m_mapA, &m_mapB}) {
        map->Create(width, height);
        // Eight units to a cell, the same scale as the factor 0.125 in the queries below.
        map->SetFullSize(width * 8, height * 8);
        map->SetSamplingMode(CByteMap::kSampleNearest);
        map->SetWrap(wrapX, wrapY);
        map->Fill(0);
    }
}

void CByteMapPair::CopyFrom(const CByteMapPair& other) {
    if (&other == this || other.m_mapA.GetWidth() == 0) return;
    m_iId = other.m_iId;
    // Comes before the copies, because CByteMap::CopyFrom ignores a map of another size.
    Setup(other.m_mapA.GetWidth(), other.m_mapA.GetHeight(), other.m_mapA.GetWrapX(), other.m_mapA.GetWrapY());
    m_mapA.CopyFrom(other.m_mapA);
    m_mapB.CopyFrom(other.m_mapB);
}

uint8_t CByteMapPair::GetValueAt(float x, float y) const {
    // An infinite or NaN coordinate counts as 0, since it has no cell to be converted to.
    int cx = qel::TruncateCoord(std::isfinite(x) ? x * 0.125f : 0.0f);
    int cy = qel::TruncateCoord(std::isfinite(y) ? y * 0.125f : 0.0f);
    if (!m_mapA.WrapCoords(cx, cy)) return 0;
    return m_mapA.GetCell(cx, cy);
}

float CByteMapPair::DistanceToDifferent(float x, float y, uint8_t value) const {
    constexpr float kNone = 1000000.0f;
    int width = m_mapA.GetWidth();
    int height = m_mapA.GetHeight();
    if (width <= 0 || height <= 0 || !std::isfinite(x) || !std::isfinite(y)) return kNone;
    int cx = qel::TruncateCoord(x * 0.125f);
    int cy = qel::TruncateCoord(y * 0.125f);
    // Past this ring no cell of the map is left to look at.
    int64_t lastRing = std::max({std::llabs(cx), std::llabs(int64_t{cx} - (width - 1)), std::llabs(cy),
                                 std::llabs(int64_t{cy} - (height - 1))});
    // Searches square rings outwards and stops at the first with a hit. The result is the least
    // distance within that ring: a corner of ring 3 gives about 33.9, though a cell straight ahead
    // in ring 4 would be at 32.
    for (int r = 0; r <= lastRing; ++r) {
        float best = std::numeric_limits<float>::max();
        bool found = false;
        auto visit = [&](int dx, int dy) {
            int px = cx + dx;
            int py = cy + dy;
            // Cells off a side that does not wrap are passed over, not taken as different. The
            // distance uses dx and dy, so it is unaffected by wrapping px and py.
            if (!m_mapA.WrapCoords(px, py) || m_mapA.GetCell(px, py) == value) return;
            float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
            float d = std::sqrt(fx * fx + fy * fy) * 8.0f;
            best = std::min(best, d);
            found = true;
        };
        // Ring 0 is a single cell, which the loops below would visit twice. If it differs, the
        // distance is 0.
        if (r == 0) {
            visit(0, 0);
        } else {
            for (int d = -r; d <= r; ++d) {
                visit(d, -r);
                visit(d, r);
            }
            // The corners were visited with the top and bottom rows, so the sides leave them out.
            // Ring 1 is 3 + 3 + 1 + 1 = 8 cells.
            for (int d = -r + 1; d <= r - 1; ++d) {
                visit(-r, d);
                visit(r, d);
            }
        }
        if (found) return best;
    }
    return kNone;
}

void CByteMapPair::Serialize(CByteStream& s) const {
    s.WriteInt32(m_iId);
    m_mapA.SerializeRle2(s);
    m_mapB.SerializeRle2(s);
}

bool CByteMapPair::Deserialize(CByteStream& s) {
    // The id is taken before the maps are read, so it has changed even when the result is false.
    m_iId = s.GetInt32();
    if (!m_mapA.DeserializeRle2(s) || !m_mapB.DeserializeRle2(s)) return false;
    // Both layers are indexed with the same coordinates.
    if (m_mapA.GetWidth() != m_mapB.GetWidth() || m_mapA.GetHeight() != m_mapB.GetHeight()) {
        s.SetOverrun();
        return false;
    }
    return true;
}
