// IPictureLoader: turns an image file into RGBA pixels. The rules database
// reads unit frames and pictures through it; the program installs the real
// PNG/BMP reader at start-up, tests install a fake.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/String.h"

// Pixels as read from a file: red, green, blue, alpha per pixel, rows from the top.
struct CPicturePixels {
    int m_iWidth = 0;
    int m_iHeight = 0;
    std::vector<uint8_t> m_rgba;  // m_iWidth * m_iHeight * 4 bytes

    bool IsEmpty() const { return m_iWidth <= 0 || m_iHeight <= 0; }
    // The four bytes of pixel (x, y), y counted from the top; no range check.
    const uint8_t* PixelAt(int x, int y) const { return &m_rgba[(static_cast<size_t>(y) * m_iWidth + x) * 4]; }
};

class IPictureLoader {
public:
    virtual ~IPictureLoader() = default;
    // Reads the file at the path (as the OS names it, "/" separators allowed).
    // False when it is missing or cannot be decoded; out is then left empty.
    virtual bool LoadPicture(const CString& path, CPicturePixels& out) = 0;
};

namespace qel {
// The installed loader; until one is installed every load fails.
IPictureLoader& GetPictureLoader();
// Installs a loader; null restores the failing default. The caller keeps ownership.
void SetPictureLoader(IPictureLoader* loader);

// Loads through the installed loader and checks the result: a size above
// zero whose pixel block matches it. False (out empty) otherwise.
bool LoadPictureFile(const CString& path, CPicturePixels& out);
}  // namespace qel
