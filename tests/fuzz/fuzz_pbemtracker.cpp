// Reads arbitrary bytes as a tracker record and as the legacy store, and
// writes back what was read.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "net/PBEMDataStore.h"
#include "net/PBEMGameState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    s.SetPosition(0);
    CPBEMGameState game;
    if (game.Deserialize(s)) {
        CByteStream out;
        game.Serialize(out);
    }
    s.SetPosition(0);
    s.ClearOverrun();
    CPBEMDataStore store;
    store.Parse(s);
    return 0;
}
