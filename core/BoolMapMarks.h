// CBoolMapMarks: circles to be set on a CBoolMap, held as plain bit rows until
// they are merged into it. Setting bits costs far less than keeping a row's
// runs in order, which counts where the same cells are set over and over (the
// sight of units that move a little every tic).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {
class CCircleCover;
struct SCircle;
}

class CBoolMap;

class CBoolMapMarks {
public:
    // Marks the cells that map.FillCircle(cx, cy, radius, true) would set,
    // for the map's size and wraps. Marks held for a map of another size are
    // dropped first.
    void FillCircle(const CBoolMap& map, float cx, float cy, float radius);
    // The same for circle c when circle old's cells are known to be set on
    // the map or marked: marks only what c adds to old.
    void FillCircleBeyond(const CBoolMap& map, const qel::SCircle& c, const qel::SCircle& old);
    // The same with what the cover knows is set (on the map or marked) left
    // out, the cover then taking c in. For a circle that fits the map
    // (CCircleCover::Fits); any other is marked whole.
    void FillCircleBeyond(const CBoolMap& map, const qel::SCircle& c, qel::CCircleCover& cover);
    bool IsEmpty() const;
    // Sets every marked cell on map (of the size marked for) and drops the marks.
    void MergeInto(CBoolMap& map);
    // Drops the marks, as when the map was filled, re-created or read.
    void Clear();

private:
    void Resize(int width, int height);
    void SetSpan(int y, int x0, int x1);
    // Marks the spans that spans(clampRows, height, span) gives, as FillCircle does.
    template <typename Spans>
    void MarkSpans(const CBoolMap& map, Spans spans);
    bool MarkInside(const qel::SCircle& c, const qel::SCircle* old);
    // The word of bits 64 * band .. 64 * band + 63 of row y (bit x % 64 for
    // cell x). A band's rows lie side by side, so a circle's rows share cache lines.
    uint64_t& Word(int band, int y) {
        return m_Bits[static_cast<std::size_t>(band) * static_cast<std::size_t>(m_iHeight) + static_cast<std::size_t>(y)];
    }

    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iBands = 0;
    std::vector<uint64_t> m_Bits;      // bands x height words
    std::vector<uint64_t> m_RowMarks;  // bit y % 64 of word y / 64: row y holds marks
};
