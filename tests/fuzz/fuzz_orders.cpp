// Feeds arbitrary bytes to the readers of orders and meeting points: the
// order section ("YA"), the order record ("XA"), the meeting point's section
// ("XR") and record ("XQ"), the path form and the scheduled reinforcement.
// The first byte picks the reader. Nothing may leave the buffer, allocate
// without bound or hang; what reads cleanly is applied and written again.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"
#include "RecordFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CByteStream in;
    in.WriteRaw(data + 1, static_cast<int>(size - 1));
    in.SetPosition(0);
    switch (data[0] % 6) {
        case 0:
            qel::fuzz::ReadAndWrite<CUnitOrder>(in);
            break;
        case 1: {
            CUnitOrder_Flat flat;
            flat.Deserialize(in);
            if (in.HasOverrun()) break;
            CUnitOrder order;
            order.ApplyFlat(flat);
            CUnitOrder_Flat again;
            order.FillFlat(again);
            CByteStream out;
            again.Serialize(out);
            break;
        }
        case 2:
            qel::fuzz::ReadAndWrite<CPoiPD>(in);
            break;
        case 3: {
            CPoiPD_Flat flat;
            flat.Deserialize(in);
            if (in.HasOverrun()) break;
            CPoiPD point;
            point.ApplyFlat(flat);
            CByteStream out;
            flat.Serialize(out);
            break;
        }
        case 4:
            qel::fuzz::ReadAndWrite<CMovePath>(in);
            break;
        default: {
            CReinforcementUnit unit;
            if (unit.Read(in)) {
                CByteStream out;
                unit.Write(out);
            }
            break;
        }
    }
    return 0;
}
