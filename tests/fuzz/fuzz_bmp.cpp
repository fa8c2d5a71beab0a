// Both BMP readers over arbitrary bytes: they stay inside the buffer, and what
// they accept is consistent (the raw reader's rows cover the picture).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "toolkit/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBmpData raw;
    if (ReadBmpFromMemory(data, size, raw)) {
        if (raw.m_pixels.size() < raw.GetStride() * size_t(raw.GetHeight()) || raw.m_header.size() < 40) std::abort();
    }
    CImageFile image;
    if (image.LoadBmpFromMemory(data, size, true, 0x00FF00FF)) {
        if (image.GetPixels().size() != size_t(image.GetWidth()) * image.GetHeight() * 4) std::abort();
    }
    return 0;
}
