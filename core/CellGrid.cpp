/*
 * Allocates one zeroed block of width * height records and finds a record in it by column and row.
 * Both GetCell overloads go through CellIndex, which wraps or rejects the coordinates. After Free
 * or a failed Create the size is 0, so every lookup gives null.
 */
#include "core/CellGrid.h"

#include <new>

#include "core/CircleSpans.h"
#include "core/GridLimits.h"

bool CCellGrid::Create(int width, int height) {
    Free();
    if (!qel::IsGridSizeAllowed(width, height)) return false;
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kRecordSize;
    // The block is aligned for any type and records are 44 bytes apart, so each
    // record is 4-byte aligned.
    m_pCells.reset(new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1]());
    if (!m_pCells) return false;
    m_iWidth = width;
    m_iHeight = height;
    return true;
}

void CCellGrid::Free() {
    m_pCells.reset();
    m_iWidth = 0;
    m_iHeight = 0;
}

int CCellGrid::CellIndex(int x, int y) const {
    if (m_bWrapX && m_iWidth > 0 && (x < 0 || x >= m_iWidth)) x = qel::WrapIndex(x, m_iWidth);
    if (m_bWrapY && m_iHeight > 0 && (y < 0 || y >= m_iHeight)) y = qel::WrapIndex(y, m_iHeight);
    if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) return -1;
    // Rows lie one after another: on a grid 10 wide, (3, 2) is index 23, so its record starts at
    // byte 23 * 44 = 1012.
    return y * m_iWidth + x;
}

uint8_t* CCellGrid::GetCell(int x, int y) {
    int i = CellIndex(x, y);
    return i < 0 ? nullptr : m_pCells.get() + static_cast<size_t>(i) * kRecordSize;
}

const uint8_t* CCellGrid::GetCell(int x, int y) const {
    int i = CellIndex(x, y);
    return i < 0 ? nullptr : m_pCells.get() + static_cast<size_t>(i) * kRecordSize;
}
