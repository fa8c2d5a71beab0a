/*
 * Keeps appended bytes in one vector and a separate read position, which a read or skip moves on
 * only when the whole length asked for is there.
 */
#include "platform/raknet/BitStream.h"

#include <cstring>

namespace RakNet {

BitStream::BitStream(const unsigned char* data, size_t length, bool) {
    if (data && length) m_data.assign(data, data + length);
}

void BitStream::Write(const char* bytes, size_t length) {
    if (bytes && length) m_data.insert(m_data.end(), bytes, bytes + length);
}

bool BitStream::Read(char* bytes, size_t length) {
    // Compares the length with what is left, not a sum with m_read, so a huge length cannot wrap
    // round.
    if (GetNumberOfUnreadBytes() < length) return false;
    if (length) std::memcpy(bytes, m_data.data() + m_read, length);
    m_read += length;
    return true;
}

bool BitStream::IgnoreBytes(size_t count) {
    if (GetNumberOfUnreadBytes() < count) return false;
    m_read += count;
    return true;
}

}  // namespace RakNet
