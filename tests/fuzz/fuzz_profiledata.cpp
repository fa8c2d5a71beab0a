// Profile.data from arbitrary bytes: the reader stays inside the buffer, and
// what it reads is written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ByteStream.h"
#include "core/ProfileData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CByteStream in;
    in.WriteRaw(data, static_cast<int>(size));
    in.SetPosition(0);
    std::vector<CStringAndString> pairs;
    ReadProfileDataPairs(in, pairs);

    CByteStream out = WriteProfileDataPairs(pairs);
    out.SetPosition(0);
    std::vector<CStringAndString> again;
    ReadProfileDataPairs(out, again);
    if (out.HasOverrun() || again.size() != pairs.size()) __builtin_trap();
    for (size_t i = 0; i < pairs.size(); ++i)
        if (!(again[i].m_strFirst == pairs[i].m_strFirst) || !(again[i].m_strSecond == pairs[i].m_strSecond))
            __builtin_trap();
    return 0;
}
