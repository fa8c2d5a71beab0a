// CMapLinePoint: a coloured point drawn on the map (the map view draws kinds 2
// and 3). The world keeps a list of them and saves them with itself.
#pragma once

#include <cstdint>

class CByteStream;

class CMapLinePoint {
public:
    static constexpr int kVersion = 4;

    // Saving: byte version 4, byte kind, int16 x, int16 y, bytes red, green, blue.
    void Serialize(CByteStream& stream) const;
    // Older versions: no kind before 2, float location before 4, float colour
    // (0 to 1) before 3. False on a short stream.
    bool Deserialize(CByteStream& stream);

    uint8_t m_byKind = 0;
    int16_t m_iX = 0;  // world units
    int16_t m_iY = 0;
    uint8_t m_byRed = 0;
    uint8_t m_byGreen = 0;
    uint8_t m_byBlue = 0;
};
