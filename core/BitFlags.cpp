/*
 * Edits and saves one flag word; casting n to unsigned before masking keeps the shift within 0 to
 * 31, so -1 means bit 31.
 */
#include "core/BitFlags.h"

#include "core/ByteStream.h"

void CBitFlags::SetFlag(int n, bool on) {
    uint32_t bit = 1u << (static_cast<unsigned>(n) & 31u);
    m_uFlags = on ? (m_uFlags | bit) : (m_uFlags & ~bit);
}

void CBitFlags::Serialize(CByteStream& s) const { s.WriteInt32(static_cast<int32_t>(m_uFlags)); }

void CBitFlags::Deserialize(CByteStream& s) { m_uFlags = static_cast<uint32_t>(s.GetInt32()); }
