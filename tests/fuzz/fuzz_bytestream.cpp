// Reads every kind from arbitrary bytes: nothing may leave the buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ByteStream.h"

// Lets the input choose its own reads: each kind byte modulo 9 picks the next reader, so 14 gives
// case 5, a blob into a string. The loop ends because each turn uses up at least that byte, even
// when case 7 only peeks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    s.SetPosition(0);
    while (s.GetRemaining() > 0) {
        uint8_t kind = s.GetByte();
        switch (kind % 9) {
            case 0: s.GetInt32(); break;
            case 1: s.GetInt16(); break;
            case 2: s.GetDouble(); break;
            case 3: s.GetUnicodeString(); break;
            case 4: s.GetStringA(); break;
            case 5: { std::string b; s.ReadBlob(b); break; }
            case 6: { char buf[16]; s.ReadBlob(buf, sizeof buf); break; }
            case 7: s.PeekStringA(); s.PeekInt32(); break;
            case 8: { CString a; s.ReadAnsiString(a); break; }
        }
    }
    return 0;
}
