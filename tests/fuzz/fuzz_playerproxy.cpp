// Feeds arbitrary bytes to the server's player-record reader (a 200 x 200-unit
// world that wraps or not) and, when the load succeeds, writes it again.
// Nothing may leave the buffer or hang; a failed load must say so.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayerProxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CWorldBuildDesc settings;
    settings.SetWorldSize(200, 200);
    settings.m_bWrapX = (data[0] & 1) != 0;
    settings.m_bWrapY = (data[0] & 2) != 0;
    CWorldDesc world(&settings, false);
    world.CreateGrids();
    CWorldDescPlayerProxy proxy(world, 1, (data[0] & 4) != 0);
    CByteStream s;
    s.WriteRaw(data + 1, static_cast<int>(size - 1));
    s.SetPosition(0);
    if (proxy.Deserialize(s)) {
        CByteStream out;
        proxy.Serialize(out);
    }
    return 0;
}
