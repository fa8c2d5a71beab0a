// CLocation: a point of the map in world units (a cell is 4 x 4 units and the
// centre of cell (i, j) is (4i + 2, 4j + 2)). Saved as two floats.
#pragma once

class CByteStream;

class CLocation {
public:
    CLocation() = default;
    CLocation(float x, float y) : m_fX(x), m_fY(y) {}

    // Setting: mode 1 takes (x, y) as world units, mode 0 as a cell whose
    // centre is stored; any other mode leaves the location unchanged.
    void SetFromFloats(int mode, float x, float y);
    void SetFromInts(int mode, int x, int y);

    // Saving: x and y as floats.
    void Serialize(CByteStream& stream) const;
    void Deserialize(CByteStream& stream);

    bool operator==(const CLocation& other) const { return m_fX == other.m_fX && m_fY == other.m_fY; }
    bool operator!=(const CLocation& other) const { return !(*this == other); }

    float m_fX = 0.0f;  // world units
    float m_fY = 0.0f;
};
