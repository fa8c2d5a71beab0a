// Feeds arbitrary bytes to the owner-history list's reader. A load that
// succeeds must write the bytes it read and read them back equal; one that
// fails must leave the list as it was. Nothing may read outside the buffer or
// allocate beyond what the bytes can hold.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/ByteStream.h"
#include "server/SmallGameReplayItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CByteStream in;
    in.WriteRaw(data, static_cast<int>(size));
    in.SetPosition(0);
    CSmallGameReplayItemList list;
    list.UpdateRegion(1, 2.0f, 3.0f, 4, 5);
    const auto before = list.m_Items;
    if (!list.Load(in)) {
        if (list.m_Items != before) __builtin_trap();
        return 0;
    }
    const int used = static_cast<int>(size) - in.GetRemaining();
    CSmallGameReplayItemList read;
    CByteStream out;
    read.CopyFrom(list);  // the items read come after the one set up
    read.m_Items.erase(read.m_Items.begin());
    read.Save(out);
    if (out.GetLength() != used) __builtin_trap();
    out.SetPosition(0);
    CSmallGameReplayItemList again;
    if (!again.Load(out)) __builtin_trap();
    // Compared as bytes: positions may be NaN.
    CByteStream second;
    again.Save(second);
    if (second.GetLength() != out.GetLength() ||
        std::memcmp(second.GetData(), out.GetData(), static_cast<size_t>(out.GetLength())) != 0)
        __builtin_trap();
    return 0;
}
