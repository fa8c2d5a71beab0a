// Feeds arbitrary bytes to the reader of a player's orders ("X5") and, when
// the read succeeds, writes the update again and reads that back. Nothing may
// leave the buffer, allocate without bound or leak the field orders of an
// update that failed half way.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "server/PlayerToServerUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterClassIds(), true);
    (void)registered;
    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    s.SetPosition(0);
    CPlayerToServerUpdate update;
    if (!update.Read(s)) return 0;
    CByteStream out;
    update.Write(out);
    out.SetPosition(0);
    CPlayerToServerUpdate again;
    if (!again.Read(out)) __builtin_trap();
    return 0;
}
