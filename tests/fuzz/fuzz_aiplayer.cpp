// Feeds arbitrary bytes to the computer player's save-record reader and, when
// the read succeeds, writes the record again. Nothing may leave the buffer.
#include <cstddef>
#include <cstdint>

#include "RecordFuzzing.h"
#include "ai/AIPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    s.SetPosition(0);
    qel::fuzz::ReadAndWrite<CAIPlayerRecord>(s);
    return 0;
}
