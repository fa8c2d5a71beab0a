// Feeds arbitrary bytes to the reader of the server's update to a player
// ("X4") and, when the read succeeds, writes the update again and reads that
// back. Nothing may leave the buffer, allocate without bound or leak.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/GameEventKinds.h"
#include "server/NationalGameEvent.h"
#include "server/ServerToPlayerUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterClassIds(), RegisterGameEventKinds(), RegisterNationalGameEvents(),
                                    RegisterServerToPlayerUpdateRecord(), true);
    (void)registered;
    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    s.SetPosition(0);
    CServerToPlayerUpdate update;
    if (!update.Read(s)) return 0;
    CByteStream out;
    update.Write(out);
    out.SetPosition(0);
    CServerToPlayerUpdate again;
    if (!again.Read(out)) __builtin_trap();
    return 0;
}
