// Feeds arbitrary bytes to the map objects' readers: snapshots, observers
// ("Y5"), event blocks, the fortification and mountain sections ("Z3", "Z4"
// with "Y2" and "Y1"), the flat records ("Z2", "Z5", "XS" both ways) and the
// event reader. The first byte picks the reader. Nothing may leave the
// buffer, allocate without bound or hang; what reads cleanly is written again.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/Fortification.h"
#include "objects/GameEventKinds.h"
#include "objects/Mountain.h"
#include "RecordFuzzing.h"

namespace {

bool Init() {
    RegisterClassIds();
    RegisterGameEventKinds();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Init();
    (void)initialised;
    if (size < 1) return 0;
    CByteStream in;
    in.WriteRaw(data + 1, static_cast<int>(size - 1));
    in.SetPosition(0);
    switch (data[0] % 9) {
        case 0: {
            CPoiObjectState state;
            state.Read(in);
            CByteStream out;
            state.Write(out);
            break;
        }
        case 1: {
            CFortification owner;
            CPoiObserver observer(0, &owner);
            if (observer.Read(in, nullptr)) {
                CByteStream out;
                observer.Write(out);
            }
            break;
        }
        case 2: {
            CPoiObjectEventBlock block;
            if (block.Read(in, nullptr)) {
                CByteStream out;
                block.Write(out);
            }
            break;
        }
        case 3: qel::fuzz::ReadAndWrite<CFortification>(in); break;
        case 4: qel::fuzz::ReadAndWrite<CMountain>(in); break;
        case 5: qel::fuzz::ReadAndWrite<CFortification_ServerToPlayerFlat>(in); break;
        case 6: qel::fuzz::ReadAndWrite<CMountain_ServerToPlayerFlat>(in); break;
        case 7: qel::fuzz::ReadAndWrite<CPoiObject_PlayerToServerFlat>(in); break;
        default:
            while (in.GetRemaining() > 0 && !in.HasOverrun()) {
                CGameEventRef event = ReadGameEvent(in, nullptr);
                if (event) {
                    CByteStream out;
                    event->Write(out);
                    CFortification object;
                    CPoiObjectState state;
                    event->ApplyToState(object, state);
                    event->ApplyToObject(false, object);
                }
            }
            break;
    }
    return 0;
}
