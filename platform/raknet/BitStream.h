// RakNet's bit stream, byte-aligned: integers are written big-endian (network
// order), raw bytes as they are. Reads check the end of the data and fail
// instead of reading past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace RakNet {

class BitStream {
public:
    BitStream() = default;
    // A stream over a copy of the given bytes, read from the start.
    BitStream(const unsigned char* data, size_t length, bool copyData = true);

    // Integers (and bool as one byte), big-endian.
    template <typename T>
    void Write(T value) {
        static_assert(std::is_integral_v<T>, "integers only");
        using U = std::make_unsigned_t<T>;
        U v = static_cast<U>(value);
        for (int i = int(sizeof(T)) - 1; i >= 0; --i) m_data.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void Write(const char* bytes, size_t length);
    void Write(const unsigned char* bytes, size_t length) { Write(reinterpret_cast<const char*>(bytes), length); }
    void Write(const BitStream& other) { Write(other.GetData(), other.GetNumberOfBytesUsed()); }

    template <typename T>
    bool Read(T& value) {
        static_assert(std::is_integral_v<T>, "integers only");
        if (GetNumberOfUnreadBytes() < sizeof(T)) return false;
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>((v << 8) | m_data[m_read++]);
        value = static_cast<T>(v);
        return true;
    }
    bool Read(char* bytes, size_t length);
    bool Read(unsigned char* bytes, size_t length) { return Read(reinterpret_cast<char*>(bytes), length); }

    // Moves the read position on; false (position unchanged) past the end.
    bool IgnoreBytes(size_t count);
    void ResetReadPointer() { m_read = 0; }
    void Reset() { m_data.clear(); m_read = 0; }

    const unsigned char* GetData() const { return m_data.data(); }
    size_t GetNumberOfBytesUsed() const { return m_data.size(); }
    size_t GetNumberOfBitsUsed() const { return m_data.size() * 8; }
    size_t GetReadOffset() const { return m_read; }
    size_t GetNumberOfUnreadBytes() const { return m_data.size() - m_read; }

private:
    std::vector<unsigned char> m_data;  // the bytes written
    size_t m_read = 0;                  // next byte to read
};

}  // namespace RakNet
