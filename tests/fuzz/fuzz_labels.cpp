// Feeds arbitrary bytes to the readers of the world's small records: map
// labels, locations, the end-game state (directly and through the object
// reader), national borders in both modes, pop-up texts and road chunks.
// Nothing may leave the buffer, and a failed read must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ObjectReader.h"
#include "core/StreamObject.h"
#include "world/EndGameState.h"
#include "world/Location.h"
#include "world/MapLabel.h"
#include "world/RoadChunk.h"
#include "world/ScenarioPopupText.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldClassIds.h"

namespace {

bool Init() {
    // Runs once per process, through the static in the entry point, and so before the first
    // ReadObject call.
    RegisterClassIds();
    RegisterWorldClassIds();
    return true;
}

CByteStream StreamOf(const uint8_t* data, size_t size) {
    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    s.SetPosition(0);
    return s;
}

// Calls abort rather than using assert, so the checks still work in builds that define NDEBUG.
void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Init();
    (void)initialised;
    if (size < 1) return 0;
    // Seven values for six branches: 3 and 4 share the borders code. A first byte of 11 gives 4,
    // the borders in mode 1.
    const uint8_t which = data[0] % 7;
    CByteStream s = StreamOf(data + 1, size - 1);

    switch (which) {
        case 0: {
            CMapLabel label;
            if (label.Deserialize(s)) {
                (void)label.GetBounds();
            } else {
                // The label is freshly built, so a refused read must still show an empty text and
                // size 1.
                Check(label.m_strText.IsEmpty() && label.m_iSize == 1);
            }
            break;
        }
        case 1: {
            CEndGameState state;
            // A marker set before reading: if it is still there after a failed read, the reader
            // did not store a turn before giving up.
            state.m_iEndTurn = -12345;
            if (state.Deserialize(s)) {
                // Whatever the bytes held, an accepted state may list only player numbers from 1
                // to 10.
                for (int32_t p : state.m_Winners) Check(p >= 1 && p <= 10);
                for (int32_t p : state.m_Losers) Check(p >= 1 && p <= 10);
                CByteStream out;
                state.Serialize(out);
            } else {
                Check(state.m_iEndTurn == -12345 && state.m_Winners.empty());
            }
            break;
        }
        case 2: {
            const int start = s.GetPosition();
            EObjectRead status = EObjectRead::Unknown;
            std::unique_ptr<CStreamObject> object = ReadObject(s, nullptr, &status);
            // Only an unknown frame must leave the cursor at its start, so that a caller can tell
            // nothing was consumed. With any other status the cursor may have moved. The status
            // starts as Unknown, so the check also holds if the reader never sets it.
            if (status == EObjectRead::Unknown) Check(s.GetPosition() == start);
            break;
        }
        case 3:
        case 4: {
            // Selector 3 builds mode 0 and selector 4 mode 1. The turn 77 is the value a failed
            // read must leave in place, together with an empty player list.
            CTurnBasedNationalBorders borders(which == 3 ? 0 : 1, 77);
            if (borders.Deserialize(s)) {
                Check(CTurnBasedNationalBorders::IsValidTurn(borders.GetTurn()));
                for (int i = 0; i < borders.GetPlayerCount(); ++i) {
                    const auto& entry = borders.GetPlayerAt(i);
                    Check(CTurnBasedNationalBorders::IsValidPlayer(entry.GetPlayer()));
                }
                CByteStream out;
                borders.Serialize(out);
            } else {
                Check(borders.GetPlayerCount() == 0 && borders.GetTurn() == 77);
            }
            break;
        }
        case 5: {
            CScenarioPopupText text;
            // Same marker method as for the end-game state; a successful read is not checked
            // further.
            text.m_iTurn = -1;
            if (!text.Deserialize(s)) Check(text.m_iTurn == -1);
            break;
        }
        default: {
            CRoadChunk chunk;
            if (chunk.Deserialize(s)) {
                Check(CRoadChunk::IsValidId(chunk.m_iId));
            } else {
                Check(chunk.m_iId == 0 && chunk.m_Links.empty());
            }
            // The location is read from wherever the road chunk stopped, even after a failed
            // chunk, so it also meets streams that are used up or cut short. Its result is not
            // checked.
            CLocation location;
            location.Deserialize(s);
            break;
        }
    }
    return 0;
}
