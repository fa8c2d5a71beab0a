// CTextureTileGrid: the map's terrain as a grid of 256 x 256 textures, one
// texel per world unit, stored row by row. Tile (tx, ty) covers world x from
// 256 tx to 256 tx + 255 and y likewise. The textures hold their top rows
// first, like the map's picture.
#pragma once

#include <memory>

class CGLTexture;

class CTextureTileGrid {
public:
    static constexpr int kTileSize = 256;

    CTextureTileGrid();
    ~CTextureTileGrid();
    CTextureTileGrid(const CTextureTileGrid&) = delete;
    CTextureTileGrid& operator=(const CTextureTileGrid&) = delete;

    // Frees any old grid and makes columns x rows textures; false (and all
    // counts 0) when they cannot be allocated.
    bool Create(int columns, int rows);
    void Free();
    // The tile at (tx mod columns, ty mod rows): one step outside wraps.
    CGLTexture* GetTile(int tx, int ty) const;

    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }

private:
    std::unique_ptr<CGLTexture[]> m_pTiles;
    int m_nColumns = 0, m_nRows = 0;
    bool m_bFlag1 = false, m_bFlag2 = false;  // never set
    int m_nColumns2 = 0, m_nRows2 = 0;
};
