// Feeds arbitrary bytes to the readers of cities, airfields and resource
// sites: the "Y8", "Y9" and "Y7" save sections and the "XG", "XH", "XU", "XU1"
// and "XW" records. The first byte picks the reader. Nothing may leave the
// buffer or allocate without bound; what reads cleanly is written again, and
// a city record read cleanly is applied to a city (which takes its records).
#include <cstddef>
#include <cstdint>

#include "RecordFuzzing.h"
#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/GameEventKinds.h"
#include "objects/ResourceSource.h"

namespace {

bool Init() {
    RegisterClassIds();
    RegisterGameEventKinds();
    return true;
}

void ReadAndApplyCityRecord(CByteStream& in, int detail) {
    CCity_ServerToPlayerFlat flat;
    flat.Deserialize(in);
    if (in.HasOverrun()) return;
    flat.m_nDetail = detail;
    CCity city;
    city.ApplyServerToPlayerFlat(flat);
    CByteStream out;
    city.Serialize(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Init();
    (void)initialised;
    if (size < 1) return 0;
    CByteStream in;
    in.WriteRaw(data + 1, static_cast<int>(size - 1));
    in.SetPosition(0);
    switch (data[0] % 10) {
        case 0: qel::fuzz::ReadAndWrite<CCity>(in); break;
        case 1: qel::fuzz::ReadAndWrite<CCity_ServerToPlayerFlat>(in); break;
        case 2: qel::fuzz::ReadAndWrite<CCity_PlayerToServerFlat>(in); break;
        case 3: qel::fuzz::ReadAndWrite<CAirfield>(in); break;
        case 4: qel::fuzz::ReadAndWrite<CAirfield_ServerToPlayerFlat>(in); break;
        case 5: qel::fuzz::ReadAndWrite<CAirfield_PlayerToServerFlat>(in); break;
        case 6: qel::fuzz::ReadAndWrite<CResourceSource>(in); break;
        case 7: qel::fuzz::ReadAndWrite<CResourceSource_ServerToPlayerFlat>(in); break;
        case 8: ReadAndApplyCityRecord(in, enumDetailOwnTurn); break;
        default: ReadAndApplyCityRecord(in, enumDetailForeign); break;
    }
    return 0;
}
