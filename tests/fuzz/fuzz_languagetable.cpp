// The text tables from arbitrary bytes: the first byte picks the UTF-16
// "id=text" file (even) or the binary table (odd). Readers stay inside the
// buffer, ids beyond the table's limit are refused, and lookups answer.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "core/LanguageTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CByteStream stream;
    stream.WriteRaw(data + 1, static_cast<int>(size - 1));
    stream.SetPosition(0);
    CLanguageTable table;
    table.SetLanguage(kLanguageRussian);
    if ((data[0] & 1) != 0)
        table.ReadBinaryStream(stream);
    else
        table.ReadTextStream(stream);
    if (table.GetSize() > CLanguageTable::kMaxTextId + 1) __builtin_trap();
    for (int id : {-1, 0, 1, 75, table.GetSize() - 1, table.GetSize(), CLanguageTable::kMaxTextId}) {
        const CLanguageItem* item = table.GetItem(id);
        if (item && item->m_iId != id) __builtin_trap();
        GetLanguageText(id, L"English");
    }
    return 0;
}
