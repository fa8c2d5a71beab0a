/*
 * Owns the map's terrain textures as one row-by-row array and finds a tile by wrapped coordinates;
 * Create must succeed before GetTile returns anything but null.
 */
#include "mapview/TextureTileGrid.h"

#include <new>

#include "mapview/gl/GLTexture.h"

CTextureTileGrid::CTextureTileGrid() = default;

CTextureTileGrid::~CTextureTileGrid() { Free(); }

bool CTextureTileGrid::Create(int columns, int rows) {
    Free();
    if (columns <= 0 || rows <= 0) return false;
    m_pTiles.reset(new (std::nothrow) CGLTexture[static_cast<size_t>(columns) * rows]);
    if (!m_pTiles) return false;
    // Row for row into the map's picture, which is kept top row first.
    for (size_t i = 0; i < static_cast<size_t>(columns) * rows; ++i) m_pTiles[i].SetRowsTopFirst(true);
    m_nColumns = m_nColumns2 = columns;
    m_nRows = m_nRows2 = rows;
    return true;
}

void CTextureTileGrid::Free() {
    m_pTiles.reset();
    m_nColumns = m_nRows = m_nColumns2 = m_nRows2 = 0;
    (void)m_bFlag1;
    (void)m_bFlag2;
}

CGLTexture* CTextureTileGrid::GetTile(int tx, int ty) const {
    // Also guards the divisions below, as the counts are 0 without a grid.
    if (!m_pTiles) return nullptr;
    // C++ remainders keep the sign, hence the second step: with 4 columns, -1 gives -1, then 3.
    const int column = ((tx % m_nColumns) + m_nColumns) % m_nColumns;
    const int row = ((ty % m_nRows) + m_nRows) % m_nRows;
    return &m_pTiles[static_cast<size_t>(row) * m_nColumns + column];
}
