// CCellGrid: a width x height grid of fixed 44-byte records that its owner
// (the turn server) interprets; created zeroed, with optional wrap per axis.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

class CCellGrid {
public:
    static constexpr int kRecordSize = 44;

    CCellGrid() = default;
    CCellGrid(const CCellGrid&) = delete;
    CCellGrid& operator=(const CCellGrid&) = delete;

    // A new zeroed array; false and size 0 on failure or for a size no grid may take.
    bool Create(int width, int height);
    void Free();
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    void SetWrap(bool wrapX, bool wrapY) { m_bWrapX = wrapX; m_bWrapY = wrapY; }
    bool GetWrapX() const { return m_bWrapX; }
    bool GetWrapY() const { return m_bWrapY; }

    // The record at (x, y), an off-grid index wrapped on each axis that wraps;
    // null when the cell is still off the grid.
    uint8_t* GetCell(int x, int y);
    const uint8_t* GetCell(int x, int y) const;
    // The record viewed as the owner's type.
    template <typename TRecord>
    TRecord* GetCellAs(int x, int y) {
        static_assert(sizeof(TRecord) <= kRecordSize && alignof(TRecord) <= 4 &&
                      std::is_trivially_copyable_v<TRecord>);
        return reinterpret_cast<TRecord*>(GetCell(x, y));
    }

private:
    int CellIndex(int x, int y) const;

    int m_iWidth = 0;                     // columns
    int m_iHeight = 0;                    // rows
    std::unique_ptr<uint8_t[]> m_pCells;  // width * height records of kRecordSize bytes
    bool m_bWrapX = false;                // columns wrap around
    bool m_bWrapY = false;                // rows wrap around
};
