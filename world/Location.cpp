/*
 * Keeps a map point in world units, converting cell positions as they are set; integer input goes
 * through the float version.
 */
#include "world/Location.h"

#include "core/ByteStream.h"

void CLocation::SetFromFloats(int mode, float x, float y) {
    if (mode == 1) {
        m_fX = x;
        m_fY = y;
    } else if (mode == 0) {
        // Cell 3 covers units 12 to 16, and 4 * 3 + 2 = 14 is its middle.
        m_fX = 4.0f * x + 2.0f;
        m_fY = 4.0f * y + 2.0f;
    }
}

void CLocation::SetFromInts(int mode, int x, int y) {
    SetFromFloats(mode, static_cast<float>(x), static_cast<float>(y));
}

void CLocation::Serialize(CByteStream& stream) const {
    stream.WriteFloat(m_fX);
    stream.WriteFloat(m_fY);
}

void CLocation::Deserialize(CByteStream& stream) {
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
}
