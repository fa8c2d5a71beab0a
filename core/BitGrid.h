// CBitGrid: one bit per cell of a width x height grid with optional wrap on
// each axis. Cell (x, y) is bit x + y * width, least significant bit first.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CByteStream;
namespace qel {
struct SCircle;
class CCircleCover;
}

class CBitGrid {
public:
    CBitGrid() = default;
    CBitGrid(const CBitGrid&) = delete;
    CBitGrid& operator=(const CBitGrid&) = delete;

    // Size
    // Replaces the bits with a block for the size filled with value. On failure
    // (allocation, or a size no grid may take) the grid is 0 x 0 and false returns.
    bool Create(int width, int height, int value);
    // Releases the bits; the size becomes 0.
    void Free();
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    bool GetWrapX() const { return m_bWrapX; }
    bool GetWrapY() const { return m_bWrapY; }
    void SetWrap(bool wrapX, bool wrapY) { m_bWrapX = wrapX; m_bWrapY = wrapY; }

    // Cells
    // Every byte 0xFF when value is non-zero, else 0.
    void Fill(int value);
    // Sets (value non-zero) or clears one cell; off-grid cells are ignored.
    void SetCell(int x, int y, int value);
    // False for off-grid cells.
    bool GetCell(int x, int y) const;
    // The raw block: (width * height + 8) / 8 bytes.
    const uint8_t* GetBits() const { return m_pBits.get(); }
    int GetByteCount() const;
    // True when every cell is set (also for an empty grid).
    bool IsAllSet() const;

    // Combining
    // Re-creates the grid when the sizes differ, then copies the bits.
    void CopyFrom(const CBitGrid& other);
    // Sets every cell set in other; nothing when the sizes differ.
    void OrWith(const CBitGrid& other);

    // Circles (centre and radius in cell units)
    void FillCircle(float cx, float cy, float radius, int value);
    // Appends (x, y) of every clear cell of the same circle, wrapped.
    void CollectClearInCircle(float cx, float cy, float radius,
                              std::vector<std::pair<int32_t, int32_t>>& cells) const;
    // The same for the cells of circle c outside circle old, whose cells the
    // caller knows are set: same result, less work when the two overlap.
    void SetCircleBeyond(const qel::SCircle& c, const qel::SCircle& old);
    void CollectClearInCircleBeyond(const qel::SCircle& c, const qel::SCircle& old,
                                    std::vector<std::pair<int32_t, int32_t>>& cells) const;
    // The same two with what the cover knows is set left out, the cover then
    // taking c in. For a circle that fits the grid (CCircleCover::Fits); any
    // other is taken whole. The collecting caller must set the cells it gets.
    void SetCircleBeyond(const qel::SCircle& c, qel::CCircleCover& cover);
    void CollectClearInCircleBeyond(const qel::SCircle& c, qel::CCircleCover& cover,
                                    std::vector<std::pair<int32_t, int32_t>>& cells) const;

    // Saved form (writes version 2). Deserialize is false, with the stream
    // marked overrun, on a truncated or corrupt form or a size out of bounds.
    void Serialize(CByteStream& s) const;
    bool Deserialize(CByteStream& s);

private:
    // Calls visit(row, first, last) for each run of the circle's cells on the grid.
    template <typename Visit>
    void ForEachCircleRun(float cx, float cy, float radius, Visit visit) const;
    // The same, leaving out what old's runs cover when old is given.
    template <typename Visit>
    void ForEachCircleRun(const qel::SCircle& c, const qel::SCircle* old, Visit visit) const;
    // The same for the spans spans(clampRows, height, span) gives.
    template <typename Spans, typename Visit>
    void ForEachSpanRun(Spans spans, Visit visit) const;
    // The same for what cover leaves out of c's spans; cover takes c in.
    template <typename Visit>
    void ForEachCircleRun(const qel::SCircle& c, qel::CCircleCover& cover, Visit visit) const;
    // Eight bytes of the block from byte on, cell order (first cell lowest).
    uint64_t ReadWord(int64_t byte) const;
    void WriteWord(int64_t byte, uint64_t word);
    void ApplyRun(int y, int x0, int x1, bool set);
    void CollectClearInRun(int y, int x0, int x1, std::vector<std::pair<int32_t, int32_t>>& cells) const;
    bool ReadRows(CByteStream& s);

    bool m_bWrapX = false;               // columns wrap around
    bool m_bWrapY = false;               // rows wrap around
    int m_iWidth = 0;                    // columns
    int m_iHeight = 0;                   // rows
    std::unique_ptr<uint8_t[]> m_pBits;  // (width * height + 8) / 8 bytes; null when empty
};
