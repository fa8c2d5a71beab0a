// Every grid, map and list reader over arbitrary bytes: each must end (no
// endless loop on a cut or corrupt form), stay inside its buffers and leave a
// container that its own writer can save again.
#include <cstddef>
#include <cstdint>

#include "core/AffineMatrix.h"
#include "core/BitFlags.h"
#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/IntList.h"
#include "core/StringListEx.h"

namespace {

constexpr int64_t kRoundTripCells = int64_t{1} << 20;

void ReadOne(CByteStream& s, uint8_t kind) {
    CByteStream out;
    switch (kind % 10) {
        case 0: { CBitFlags f; f.Deserialize(s); f.Serialize(out); break; }
        case 1: {
            CBitGrid g;
            // Saving walks every cell; huge (but allowed) grids only slow the run down.
            if (g.Deserialize(s) && int64_t{g.GetWidth()} * g.GetHeight() <= kRoundTripCells) {
                g.Serialize(out);
                out.SetPosition(0);
                CBitGrid again;
                if (!again.Deserialize(out)) __builtin_trap();
            }
            break;
        }
        case 2: {
            CBoolMap m;
            if (m.Deserialize(s)) {
                static unsigned char buffer[CBoolMap::kRowBufferSize];
                int first = 0, last = 0;
                for (int y = 0; y < m.GetHeight() && y < 64; ++y) m.RowToBuffer(y, first, last, buffer);
                m.FillCircle(static_cast<float>(m.GetWidth()) / 2, 1.5f, 3.0f, true);
                m.Serialize(out);
                out.SetPosition(0);
                CBoolMap again;
                if (!again.Deserialize(out)) __builtin_trap();
            }
            break;
        }
        case 3: { CByteMap m; if (m.DeserializeRaw(s)) m.SerializeRle(out); break; }
        case 4: { CByteMap m; if (m.DeserializeRle(s)) { m.Sample(3, 5); m.SerializeRle2(out); } break; }
        case 5: {
            CByteMap m;
            if (m.DeserializeRle2(s)) {
                m.SerializeRle2(out);
                out.SetPosition(0);
                CByteMap again;
                if (!again.DeserializeRle2(out)) __builtin_trap();
            }
            break;
        }
        case 6: {
            CByteMapPair p;
            if (p.Deserialize(s)) {
                p.GetValueAt(17.0f, 9.0f);
                if (p.m_mapA.GetWidth() * p.m_mapA.GetHeight() <= 4096) p.DistanceToDifferent(4.0f, 4.0f, 0);
                p.Serialize(out);
            }
            break;
        }
        case 7: { CIntList l; if (l.Deserialize(s)) l.Serialize(out); break; }
        case 8: { CStringListEx l; if (l.Deserialize(s)) l.Serialize(out); break; }
        case 9: { CAffineMatrix m; m.Deserialize(s); m.Serialize(out); break; }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CByteStream s;
    s.WriteRaw(data + 1, static_cast<int>(size - 1));
    s.SetPosition(0);
    // The first byte picks the reader; the rest is read as one record after another.
    uint8_t kind = data[0];
    for (int records = 0; records < 16 && s.GetRemaining() > 0 && !s.HasOverrun(); ++records) {
        int before = s.GetPosition();
        ReadOne(s, kind);
        if (s.GetPosition() == before) break;
    }
    return 0;
}
