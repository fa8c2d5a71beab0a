/*
 * Picks a decoder by the path's ending and keeps the picture as four-byte pixels. PNG files are
 * decoded by ReadPngFile, widened to four channels if needed and stored through Take, which with
 * empty arguments is also the reset before a load.
 */
#include "toolkit/ImageFile.h"

#include "core/BCString.h"
#include "platform/HostServices.h"

bool CImageFile::Load(const CString& path, bool keyFlag, uint32_t key) {
    // An unknown ending reaches no loader, so this reset alone drops the previous picture.
    Take(CString(), 0, 0, {});
    if (CBCString::EndsWith(path, L".bmp")) return LoadBmp(path, keyFlag, key);
    if (CBCString::EndsWith(path, L".jpg") || CBCString::EndsWith(path, L".jpeg")) return LoadJpeg(path);
    if (CBCString::EndsWith(path, L".png")) return LoadPng(path);
    return false;
}

bool CImageFile::LoadPng(const CString& path) {
    Take(CString(), 0, 0, {});
    std::vector<uint8_t> decoded;
    int width = 0, height = 0, channels = 0;
    EPngFailure failure = EPngFailure::None;
    if (!ReadPngFile(path, decoded, width, height, channels, nullptr, &failure)) {
        if (!m_bQuiet) qel::ShowPictureErrorBox(PngFailureText(failure, path));
        return false;
    }
    if (channels == 4) {
        Take(path, width, height, std::move(decoded));
        return true;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Three-byte pixels are spread to four: pixel 2 is read from bytes 6 to 8 and written to 8 to
    // 11, the last being opaque alpha.
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        pixels[i * 4] = decoded[i * 3];
        pixels[i * 4 + 1] = decoded[i * 3 + 1];
        pixels[i * 4 + 2] = decoded[i * 3 + 2];
        pixels[i * 4 + 3] = 255;
    }
    Take(path, width, height, std::move(pixels));
    return true;
}

std::vector<uint8_t> CImageFile::DetachPixels() {
    std::vector<uint8_t> pixels = std::move(m_pixels);
    // A moved-from vector has no guaranteed content; clearing makes HasPixels false. Path and size
    // stay.
    m_pixels.clear();
    return pixels;
}

void CImageFile::Take(const CString& path, int width, int height, std::vector<uint8_t> pixels) {
    m_strPath = path;
    m_iWidth = width;
    m_iHeight = height;
    m_pixels = std::move(pixels);
}

CString PngFailureText(EPngFailure failure, const CString& path) {
    switch (failure) {
        case EPngFailure::Missing: return FormatString(L"File not found: %s", path);
        case EPngFailure::NotPng: return FormatString(L"Not a PNG file: %s", path);
        // Covers Damaged, and None too.
        default: return FormatString(L"Damaged PNG file: %s", path);
    }
}
