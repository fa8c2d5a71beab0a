// Feeds arbitrary bytes to the unit group readers: the "Y6" save section
// (with the mobile's and the object's sections) and the "X8" and "X9"
// records, which are then applied to a group. The first byte picks the
// reader. Nothing may leave the buffer, allocate without bound or hang; what
// reads cleanly is written again.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/GameEventKinds.h"
#include "objects/UnitGroup.h"
#include "RecordFuzzing.h"

namespace {

bool Init() {
    RegisterClassIds();
    RegisterGameEventKinds();
    return true;
}

template <class Flat>
void ReadAndApply(CByteStream& in) {
    Flat flat;
    flat.Deserialize(in);
    if (in.HasOverrun()) return;
    CUnitGroup group;
    group.ApplyRecord(flat);
    CByteStream out;
    group.Serialize(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Init();
    (void)initialised;
    if (size < 1) return 0;
    CByteStream in;
    in.WriteRaw(data + 1, static_cast<int>(size - 1));
    in.SetPosition(0);
    switch (data[0] % 3) {
        case 0: qel::fuzz::ReadAndWrite<CUnitGroup>(in); break;
        case 1: ReadAndApply<CUnitGroup_ServerToPlayerFlat>(in); break;
        default: ReadAndApply<CUnitGroup_PlayerToServerFlat>(in); break;
    }
    return 0;
}
