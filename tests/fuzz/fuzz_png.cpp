// PNG decoding from memory over arbitrary bytes into a fixed buffer: it stays
// inside the data and the buffer; a picture that reads is written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolkit/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> buffer(64 * 1024);
    int width = 0, height = 0;
    if (ReadPngFromMemory(data, size, width, height, buffer.data(), buffer.size()) != 0) return 0;
    if (width <= 0 || height <= 0) std::abort();
    if (size_t(width) * height * 4 <= buffer.size()) {
        std::vector<uint8_t> png;
        if (WritePngToMemory(buffer.data(), width, height, 32, png) <= 0) std::abort();
        std::vector<uint8_t> back(size_t(width) * height * 4);
        int w = 0, h = 0;
        if (ReadPngFromMemory(png.data(), png.size(), w, h, back.data(), back.size()) != 0 || w != width ||
            h != height)
            std::abort();
        for (size_t i = 0; i < back.size(); ++i)
            if (back[i] != buffer[i]) std::abort();
    }
    return 0;
}
