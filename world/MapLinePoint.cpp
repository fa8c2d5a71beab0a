/*
 * Writes a point in the newest layout only but reads older ones too, branching on the leading
 * version byte, so both methods must keep the same field order.
 */
#include "world/MapLinePoint.h"

#include "core/ByteStream.h"
#include "world/FloatToInt.h"

void CMapLinePoint::Serialize(CByteStream& stream) const {
    stream.WriteByte(kVersion);
    stream.WriteByte(m_byKind);
    stream.WriteInt16(m_iX);
    stream.WriteInt16(m_iY);
    stream.WriteByte(m_byRed);
    stream.WriteByte(m_byGreen);
    stream.WriteByte(m_byBlue);
}

bool CMapLinePoint::Deserialize(CByteStream& stream) {
    const int version = stream.GetByte();
    // A stream older than version 2 leaves the kind as it was before the call.
    if (version >= 2) m_byKind = stream.GetByte();
    if (version >= 4) {
        m_iX = stream.GetInt16();
        m_iY = stream.GetInt16();
    } else {
        m_iX = static_cast<int16_t>(TruncateToInt(stream.GetFloat()));
        m_iY = static_cast<int16_t>(TruncateToInt(stream.GetFloat()));
    }
    if (version >= 3) {
        m_byRed = stream.GetByte();
        m_byGreen = stream.GetByte();
        m_byBlue = stream.GetByte();
    } else {
        // The fraction is dropped, not rounded: 0.5 gives 127.5 and is stored as 127.
        m_byRed = static_cast<uint8_t>(TruncateToInt(stream.GetFloat() * 255.0f));
        m_byGreen = static_cast<uint8_t>(TruncateToInt(stream.GetFloat() * 255.0f));
        m_byBlue = static_cast<uint8_t>(TruncateToInt(stream.GetFloat() * 255.0f));
    }
    // Tested only after the fields are assigned, so on false the point has already been
    // overwritten.
    return !stream.HasOverrun();
}
