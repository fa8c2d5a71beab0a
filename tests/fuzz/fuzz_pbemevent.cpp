// Reads arbitrary bytes as a play-by-email event text, escaped and raw, with
// and without data, and re-writes what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/PBEMGameEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CPBEMGameEvent escaped;
    if (escaped.ReadEventText(text, true, L"1490")) escaped.GetEventText(true);
    CPBEMGameEvent raw;
    raw.ReadEventText(EscapeEventBytes(text), false, L"");
    CString key;
    int32_t id = 0;
    ParseEventFileName(CString(text), key, id);
    return 0;
}
