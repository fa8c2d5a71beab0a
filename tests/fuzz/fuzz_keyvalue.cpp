// Parses arbitrary bytes as key/value text, with the default and a chosen
// separator and through the reader, then runs the lookups.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ByteReader.h"
#include "core/StringData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    CStringData plain;
    plain.Parse(text);
    plain.GetValue("a", "b", "c");
    plain.FindItem("a", "", "", 2);

    if (size > 0) {
        CStringData separated;
        separated.SetSeparator(text.substr(0, 1));
        separated.Parse(text.substr(1));
        separated.GetValue("a", "b");
    }

    CMemoryByteReader reader(text);
    CStringData read;
    read.ParseFromFile(&reader);
    read.GetValue("x");
    return 0;
}
