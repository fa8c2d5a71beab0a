// Byte-stream helpers for the tests of saved forms (core and above).
#pragma once

#include <string>

#include "core/ByteStream.h"
#include "support/TestSupport.h"

namespace qel::test {

// Everything written to the stream.
inline std::string StreamBytes(const CByteStream& s) {
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// A stream holding the bytes, positioned at its start.
inline CByteStream StreamOf(const std::string& bytes) {
    CByteStream s;
    s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    s.SetPosition(0);
    return s;
}

// A stream holding the bytes of a "01 00 FF" text, positioned at its start.
inline CByteStream StreamOfHex(const std::string& hex) { return StreamOf(Bytes(hex)); }

// Calls check(cut, n) with a stream over each prefix of the saved form shorter
// than the whole (lengths 0, step, 2 * step, ...): a reader must refuse them all.
template <class Check>
void ForEachCutShort(const std::string& bytes, Check check, size_t step = 1) {
    for (size_t n = 0; n < bytes.size(); n += step) {
        CByteStream cut = StreamOf(bytes.substr(0, n));
        check(cut, n);
    }
}

}  // namespace qel::test
