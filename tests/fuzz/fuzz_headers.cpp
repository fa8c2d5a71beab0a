// Document headers, the game history and the server cache from arbitrary
// bytes: the readers stay inside the buffer, bound every count, and what they
// accept is written back and read again the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ByteStream.h"
#include "core/GameHistory.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/RemoteSMUFilesCache.h"

namespace {

// Copies the input into a stream and sets the cursor back to the start, so a reader begins at the
// first byte. A size of 0 is possible and gives an empty stream.
CByteStream StreamOf(const uint8_t* data, size_t size) {
    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    s.SetPosition(0);
    return s;
}

// A header that reads is written and read again with the same fields.
template <typename THeader>
void ReadWriteRead(const uint8_t* data, size_t size) {
    CByteStream in = StreamOf(data, size);
    THeader first;
    // Both headers get the same file name before Read, so a mismatch found further down cannot
    // come from differing names.
    first.m_strFileName = L"Fuzz.game";
    // Refused input ends the run quietly; only what Read accepts is held to the round trip.
    if (!first.Read(in)) return;
    CByteStream out;
    first.Write(out);
    out.SetPosition(0);
    THeader second;
    second.m_strFileName = L"Fuzz.game";
    // The second Read must accept what Write produced and use all of it. A leftover byte means the
    // two disagree about the layout.
    if (!second.Read(out) || out.GetRemaining() != 0) __builtin_trap();
    if (second.m_strTitle != first.m_strTitle || second.m_strAuthor != first.m_strAuthor ||
        second.m_strVersion != first.m_strVersion || second.JoinRequiredFiles() != first.JoinRequiredFiles())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The remainder picks the reader: a first byte of 10 gives 4, the game history, and 11 gives
    // 5, the server cache. That byte is then dropped from the data.
    uint8_t which = data[0] % 6;
    ++data;
    --size;
    switch (which) {
        case 0: ReadWriteRead<CHeaderInformationForGame>(data, size); break;
        case 1: ReadWriteRead<CHeaderInformationForMap>(data, size); break;
        case 2: ReadWriteRead<CHeaderInformationForScenario>(data, size); break;
        case 3: {
            CByteStream in = StreamOf(data, size);
            CHeaderInformationForUnitset h;
            h.ReadBinaryHeaderStream(in);
            break;
        }
        case 4: {
            CGameHistory history;
            if (!history.ReadBytes(std::string(reinterpret_cast<const char*>(data), size))) break;
            CByteStream out = history.WriteBinary();
            CGameHistory again;
            std::string bytes(reinterpret_cast<const char*>(out.GetData()), static_cast<size_t>(out.GetLength()));
            // A history without users may be refused on the second read, but the next check still
            // demands that no users come out of it.
            bool ok = again.ReadBytes(bytes) || history.m_users.empty();
            // Equal counts are established first, so the index in the loop below is valid for both
            // lists.
            if (!ok || again.m_users.size() != history.m_users.size()) __builtin_trap();
            for (size_t i = 0; i < history.m_users.size(); ++i)
                if (again.m_users[i]->GetRank() != history.m_users[i]->GetRank()) __builtin_trap();
            break;
        }
        default: {
            // Parsing reports no failure here, so the check is on the count: text made from the
            // parsed items must parse to as many items again.
            auto items = CRemoteSMUFilesCache::ParseFileText(std::string(reinterpret_cast<const char*>(data), size));
            auto again = CRemoteSMUFilesCache::ParseFileText(CRemoteSMUFilesCache::MakeFileText(items));
            if (again.size() != items.size()) __builtin_trap();
            break;
        }
    }
    return 0;
}
