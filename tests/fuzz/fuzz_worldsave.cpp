// Feeds arbitrary bytes to the world's "Xg" reader (a 200 x 200-unit world
// that wraps or not) and, when the load succeeds, writes the world again.
// Nothing may leave the buffer or hang; a failed load must say so.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldClassIds.h"
#include "world/WorldDesc.h"

namespace {

bool Init() {
    RegisterClassIds();
    RegisterWorldClassIds();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Init();
    (void)initialised;
    if (size < 1) return 0;
    CWorldBuildDesc settings;
    settings.SetWorldSize(200, 200);
    settings.m_bWrapX = (data[0] & 1) != 0;
    settings.m_bWrapY = (data[0] & 2) != 0;
    CWorldDesc world(&settings, (data[0] & 4) != 0);
    world.CreateGrids();
    CByteStream s;
    s.WriteRaw(data + 1, static_cast<int>(size - 1));
    s.SetPosition(0);
    if (world.Deserialize(s)) {
        CByteStream out;
        world.Serialize(out);
    }
    return 0;
}
