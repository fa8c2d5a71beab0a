#pragma once

#include "core/ByteStream.h"

namespace qel::fuzz {

// Reads one record from the bytes and, when that worked, writes it back:
// the writer then runs on whatever state a damaged record left behind.
template <class T>
void ReadAndWrite(CByteStream& in) {
    T record;
    record.Deserialize(in);
    if (in.HasOverrun()) return;
    CByteStream out;
    record.Serialize(out);
}

}  // namespace qel::fuzz
