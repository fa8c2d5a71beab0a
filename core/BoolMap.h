// CBoolMap: a boolean map stored as runs of set cells per row, so that large,
// mostly uniform layers (visibility, areas) stay small. Runs in a row are
// ascending, never overlap and never touch.
#pragma once

#include <cstdint>
#include <vector>

class CByteStream;
namespace qel {
struct SCircle;
}

struct CBoolMapRun {
    int16_t m_iStart;  // first set column
    int16_t m_iEnd;    // last set column (inclusive)
    bool operator==(const CBoolMapRun&) const = default;
};

class CBoolMap {
public:
    using Row = std::vector<CBoolMapRun>;
    // The cells RowToBuffer writes: maps used with it are at most this wide.
    static constexpr int kRowBufferSize = 4000;

    // Size
    // Deletes the old rows and creates height empty rows; false (and an empty
    // map) for a size no map may take.
    bool Create(int width, int height);
    // Deletes every run and the rows.
    void FreeRows();
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    bool GetWrapX() const { return m_bWrapX; }
    bool GetWrapY() const { return m_bWrapY; }
    void SetWrap(bool wrapX, bool wrapY) { m_bWrapX = wrapX; m_bWrapY = wrapY; }

    // Cells
    // Empties every row; when value is true each row becomes the run 0 .. width - 1.
    void Fill(bool value);
    // False for a row off the map.
    bool IsSet(int x, int y) const;
    // Sets / clears columns x0..x1 of row y, clamped to the map; merges runs.
    void SetRange(int y, int x0, int x1);
    void ClearRange(int y, int x0, int x1);
    void FillCircle(float cx, float cy, float radius, bool value);
    // Sets the cells of circle c outside circle old, whose cells the caller
    // knows are set: the same map as FillCircle(c, true), less work.
    void SetCircleBeyond(const qel::SCircle& c, const qel::SCircle& old);
    // The runs of row y (empty for a row off the map).
    const Row& GetRow(int y) const;

    // Combining
    // Re-creates the map when the sizes differ (taking other's wrap flags), then copies every row.
    void CopyFrom(const CBoolMap& other);
    void CopyRow(int y, const CBoolMap& other);
    // True when row y has the same runs in both maps.
    bool RowEquals(int y, const CBoolMap& other) const;
    // SetRange of every run of other.
    void OrWith(const CBoolMap& other);

    // Fills buffer with 0, then 1 at every set cell of row y; first and last
    // get the start of the row's first run and the end of its last. False, with
    // the buffer all 0, when the row has no runs. Cells past the buffer are dropped.
    bool RowToBuffer(int y, int& first, int& last, unsigned char (&buffer)[kRowBufferSize]) const;

    // Saved form (writes version 20, reads every older form). Deserialize is
    // false, with the stream marked overrun, on a truncated or corrupt form.
    void Serialize(CByteStream& s) const;
    bool Deserialize(CByteStream& s);

private:
    bool RecreateIfSizeDiffers(int width, int height);
    bool ReadRuns(CByteStream& s);
    bool ReadOldRows(CByteStream& s);
    void ApplySpan(int y, int x0, int x1, bool value);
    template <typename Spans>
    void ApplyCircleSpans(Spans spans, bool value);

    int m_iHeight = 0;        // rows
    int m_iWidth = 0;         // columns
    bool m_bWrapX = false;    // columns wrap around
    bool m_bWrapY = false;    // rows wrap around
    std::vector<Row> m_rows;  // height rows of runs
};
