// CMatrix2D: a columns x rows matrix of 4-byte cells (relation states,
// attitudes). Resizing keeps the block when neither dimension changes.
#pragma once

#include <cstdint>
#include <vector>

template <typename T>
class CMatrix2DOf {
    static_assert(sizeof(T) == 4, "cells are 4 bytes");

public:
    // Reallocates when a dimension changes; cells are not cleared (a new block
    // holds zeros). Negative dimensions count as 0.
    void SetSize(int columns, int rows) {
        columns = columns > 0 ? columns : 0;
        rows = rows > 0 ? rows : 0;
        if (columns == m_iColumns && rows == m_iRows) return;
        m_iColumns = columns;
        m_iRows = rows;
        m_cells.assign(static_cast<size_t>(columns) * rows, T{});
    }
    // SetSize, then every cell 0.
    void SetSizeAndClear(int columns, int rows) {
        SetSize(columns, rows);
        m_cells.assign(m_cells.size(), T{});
    }

    int GetColumns() const { return m_iColumns; }
    int GetRows() const { return m_iRows; }
    bool IsInside(int column, int row) const {
        return column >= 0 && row >= 0 && column < m_iColumns && row < m_iRows;
    }
    // The cell; callers keep column and row inside (IsInside).
    T& At(int column, int row) { return m_cells[static_cast<size_t>(row) * m_iColumns + column]; }
    const T& At(int column, int row) const { return m_cells[static_cast<size_t>(row) * m_iColumns + column]; }
    // Checked access: T{} off the matrix, and writes there are ignored.
    T Get(int column, int row) const { return IsInside(column, row) ? At(column, row) : T{}; }
    void Set(int column, int row, T value) {
        if (IsInside(column, row)) At(column, row) = value;
    }

private:
    int32_t m_iColumns = 0;  // cells per row
    int32_t m_iRows = 0;     // rows
    std::vector<T> m_cells;  // row-major
};

using CMatrix2D = CMatrix2DOf<int32_t>;
