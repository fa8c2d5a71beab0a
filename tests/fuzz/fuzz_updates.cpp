// Feeds arbitrary bytes to the readers of the players' updates: the terrain
// delta (with and without a map size), the national summary, the technology
// list and the national events, and writes again whatever reads. Nothing may
// leave the buffer, allocate without bound or hang.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "server/NationalGameEvent.h"
#include "server/NationalSummary.h"
#include "server/PlayerTechnologyList.h"
#include "server/TerrainDelta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterNationalGameEvents(), true);
    (void)registered;
    if (size < 1) return 0;
    CByteStream s;
    s.WriteRaw(data + 1, static_cast<int>(size - 1));
    s.SetPosition(0);
    CByteStream out;
    switch (data[0] % 5) {
        case 0:
        case 1: {
            CTerrainDelta delta;
            const int cells = data[0] % 5 == 0 ? 0 : 64;
            if (delta.Read(s, cells, cells)) delta.Write(out, nullptr);
            break;
        }
        case 2: {
            CNationalSummary summary;
            if (summary.Read(s)) summary.Write(out);
            break;
        }
        case 3: {
            CPlayerTechnologyObjectList list;
            if (list.Read(s)) list.Write(out);
            break;
        }
        default: {
            CNationalGameEventRecord record;
            if (record.Read(s)) {
                record.Write(out);
                (void)record.Duplicate();
            }
            break;
        }
    }
    return 0;
}
