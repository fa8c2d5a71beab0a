// Decodes arbitrary map-preview texts, and unscrambles and checksums arbitrary
// bytes: nothing may leave its buffer, and a preview stays near its cell count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/BCString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    int width = 0, height = 0;
    std::string cells = CBCString::DecodeMapPreview(text, width, height);
    if (width < 0 || height < 0 || width > 999 || height > 999) std::abort();
    if (cells.size() > static_cast<size_t>(width) * static_cast<size_t>(height) + 256) std::abort();

    CBCString::GetXorChecksum(data, 0, static_cast<int>(size));
    CBCString::GetChecksum(data, 0, static_cast<int>(size));

    if (size > 1) {
        size_t keyLength = data[0] % 16;
        if (keyLength < size) {
            std::string key = text.substr(1, keyLength);
            std::string bytes = text.substr(1 + keyLength);
            UnscrambleBuffer(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), key, 1);
        }
    }
    return 0;
}
