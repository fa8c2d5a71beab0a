// CByteMap: one byte per cell, row-major, with wrap flags and a
// full-resolution size onto which Sample maps its coordinates.
// CByteMapPair: two byte maps of one size under an id.
#pragma once

#include <cstdint>
#include <memory>

class CByteStream;

class CByteMap {
public:
    static constexpr int kSampleNearest = 1;

    CByteMap() = default;
    CByteMap(const CByteMap&) = delete;
    CByteMap& operator=(const CByteMap&) = delete;

    // Size
    // A new block of width x height cells (all 0); false and size 0 on failure
    // or for a size no map may take.
    bool Create(int width, int height);
    void Free();
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    bool GetWrapX() const { return m_bWrapX; }
    bool GetWrapY() const { return m_bWrapY; }
    void SetWrap(bool wrapX, bool wrapY) { m_bWrapX = wrapX; m_bWrapY = wrapY; }
    int GetSamplingMode() const { return m_iSamplingMode; }
    void SetSamplingMode(int mode) { m_iSamplingMode = mode; }
    int GetFullWidth() const { return m_iFullWidth; }
    int GetFullHeight() const { return m_iFullHeight; }
    void SetFullSize(int width, int height) { m_iFullWidth = width; m_iFullHeight = height; }

    // Cells
    void Fill(uint8_t value);
    // Every cell equal to from becomes to.
    void ReplaceValue(uint8_t from, uint8_t to);
    // The cell at (x mod width, y mod height), whatever the wrap flags; 0 for an empty map.
    uint8_t GetCell(int x, int y) const;
    // Writes a cell on the map; off-map cells are ignored.
    void SetCell(int x, int y, uint8_t value);
    uint8_t* GetCells() { return m_pCells.get(); }
    const uint8_t* GetCells() const { return m_pCells.get(); }
    // Wraps each coordinate whose axis wraps; true when the point then lies on
    // the map or its off-map axis wraps.
    bool WrapCoords(int& x, int& y) const;
    // The value at a full-resolution point, nearest (mode 1) or bilinear.
    uint8_t Sample(int x, int y) const;

    // Copies cells, wrap flags, mode and full-resolution size; only between maps of one size.
    void CopyFrom(const CByteMap& other);

    // Saved forms: width, height, cells, then wrap flags, mode and full-resolution
    // size. Run form: bytes above 1 alone, runs of 0 and 1 as (value, count).
    // Pair form: (value, count) for every run. Readers are false, with the
    // stream marked overrun, on a truncated or corrupt form.
    void SerializeRle(CByteStream& s) const;
    void SerializeRle2(CByteStream& s) const;
    bool DeserializeRaw(CByteStream& s);
    bool DeserializeRle(CByteStream& s);
    bool DeserializeRle2(CByteStream& s);

private:
    enum class Form { Raw, Run, Pair };
    bool Deserialize(CByteStream& s, Form form);
    // Cells of the run or pair form.
    bool ReadRuns(CByteStream& s, Form form);
    void WriteRuns(CByteStream& s, Form form) const;
    void WriteRunsOf(CByteStream& s, Form form) const;
    void WriteTrailer(CByteStream& s) const;
    int SignedCell(int x, int y) const { return static_cast<int8_t>(GetCell(x, y)); }

    int m_iWidth = 0;                     // columns
    int m_iHeight = 0;                    // rows
    std::unique_ptr<uint8_t[]> m_pCells;  // width * height bytes, cell (x, y) at y * width + x
    // The last run or pair form written and the cells it was written from: a
    // map written again unchanged (the world's terrain at each autosave)
    // copies it. Made on the first write (see ByteMap.cpp).
    struct SKeptRuns;
    mutable std::shared_ptr<SKeptRuns> m_pKeptRuns;
    bool m_bWrapX = false;                // columns wrap around
    bool m_bWrapY = false;                // rows wrap around
    int m_iSamplingMode = kSampleNearest; // 1 nearest, other values bilinear
    int m_iFullWidth = 0;                 // coordinate range Sample maps onto the columns
    int m_iFullHeight = 0;                // and onto the rows
};

class CByteMapPair {
public:
    // Re-creates both maps (all 0, full-resolution size 8 per cell, mode 1)
    // when the size or a wrap flag differs from map A's.
    void Setup(int width, int height, bool wrapX, bool wrapY);
    // Takes other's id, size and both maps, when other's map A is not empty.
    void CopyFrom(const CByteMapPair& other);

    // Map A's cell at a full-resolution point; 0 off a map that does not wrap.
    uint8_t GetValueAt(float x, float y) const;
    // Full-resolution distance to the nearest differing cell of the first ring
    // around (x, y) that holds one; 1,000,000 when there is none.
    float DistanceToDifferent(float x, float y, uint8_t value) const;

    // Saved form: int32 id, then maps A and B in the pair form. Deserialize is
    // false on a bad form or when the maps differ in size.
    void Serialize(CByteStream& s) const;
    bool Deserialize(CByteStream& s);

    int32_t m_iId = -1;  // owner's id of the pair
    CByteMap m_mapA;     // the map that GetValueAt and DistanceToDifferent read
    CByteMap m_mapB;     // the second layer, same size
};
