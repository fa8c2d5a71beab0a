// The sight shroud worked out per pixel of the view: which pixels the dark
// veil covers (inside its rectangle and outside every sight circle), and
// the view's blocks sorted into veiled, clear and mixed. The frame then
// darkens only what is veiled, mixed blocks through this mask as a texture,
// instead of a stencil test and a blend over every pixel of the view.
// Window coordinates: pixels from the bottom-left corner, as GL counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CShroudMask {
public:
    static constexpr int kBlock = 32;
    enum class Block : uint8_t { Clear, Veiled, Mixed };
    struct SPoint {
        double x, y;
    };

    // A view of width x height pixels, veiled inside the rectangle
    // [x0, x1) x [y0, y1) (window units, clipped to the view), clear outside.
    void Reset(int width, int height, double x0, double y0, double x1, double y1);
    // Clears the pixels whose centres lie inside the convex polygon (its
    // corners in order, either way round).
    void ClearConvexPolygon(const SPoint* corners, int count);
    // Sorts the blocks; call once every polygon is in.
    void Classify();
    // Both at once for many polygons, each `counts[i]` corners in turn in
    // `corners`: bands of block rows go to worker threads, each band's rows
    // cleared and its blocks sorted by one thread, so the mask is the same
    // with any number of threads.
    void ClearConvexPolygonsAndClassify(const std::vector<SPoint>& corners, const std::vector<int>& counts);
    // The block rows [blockRowFirst, blockRowLast] worked out again from the
    // rectangle of the last Reset and these polygons: the mask Reset and
    // ClearConvexPolygonsAndClassify would give, where the polygons differ
    // from the last ones only within those rows.
    void RedoBlockRows(int blockRowFirst, int blockRowLast, const std::vector<SPoint>& corners,
                       const std::vector<int>& counts);

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetBlockColumns() const { return m_nColumns; }
    int GetBlockRows() const { return m_nRows; }
    Block GetBlock(int column, int row) const { return m_blocks[static_cast<size_t>(row) * m_nColumns + column]; }
    // 255 where veiled, 0 where clear; rows bottom-up.
    bool IsVeiled(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_nWidth + x] != 0; }
    const uint8_t* Pixels() const { return m_pixels.data(); }

private:
    // Clears the polygon's pixels in rows [rowFirst, rowLast] only, its
    // extent per row kept in left and right (indexed by row).
    void ClearRows(const SPoint* corners, int count, int rowFirst, int rowLast, double* left, double* right);
    void ClassifyRows(int blockRowFirst, int blockRowLast);
    // Block rows in bands across threads: each band's pixel rows set back
    // to the rectangle (when asked), its polygons cleared, its blocks sorted.
    void WorkBlockRows(int blockRowFirst, int blockRowLast, const std::vector<SPoint>& corners,
                       const std::vector<int>& counts, bool fromRectangle);
    // Pixel rows set back to the rectangle's veil.
    void FillRectangleRows(int rowFirst, int rowLast);
    int m_nWidth = 0, m_nHeight = 0, m_nColumns = 0, m_nRows = 0;
    int m_nRectX0 = 0, m_nRectX1 = 0, m_nRectY0 = 0, m_nRectY1 = 0;  // the veiled rectangle's pixels
    std::vector<uint8_t> m_pixels;
    std::vector<Block> m_blocks;
    std::vector<double> m_left, m_right;  // a polygon's extent per pixel row
};
