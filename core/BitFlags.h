// CBitFlags: one 32-bit word of flags, bit n for n = 0 to 31.
#pragma once

#include <cstdint>

class CByteStream;

class CBitFlags {
public:
    // Sets or clears bit n mod 32.
    void SetFlag(int n, bool on);
    bool IsSet(int n) const { return (m_uFlags >> (static_cast<unsigned>(n) & 31u)) & 1u; }
    uint32_t GetWord() const { return m_uFlags; }
    void SetWord(uint32_t word) { m_uFlags = word; }

    // Saved form: the word as one int32.
    void Serialize(CByteStream& s) const;
    void Deserialize(CByteStream& s);

private:
    uint32_t m_uFlags = 0;  // bit n is flag n
};
