// The BMP readers. Every size, offset and index read from the file is checked
// against the bytes there before use; a file that fails any check loads nothing.
#include <algorithm>
#include <cstring>

#include "platform/File.h"
#include "platform/TextCodec.h"
#include "toolkit/ImageFile.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// No BMP the readers accept is larger than this.
constexpr size_t kMaxBmpFileBytes = kFileHeaderSize + 65536 + size_t(kMaxImagePixels) * 4 + size_t(kMaxImageSide) * 4;

// The bytes are put together one by one, low byte first, so the result depends neither on the
// machine's byte order nor on the alignment of the pointer.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }

// Each row is padded to a multiple of four bytes. A row of 5 pixels at 24 bits has 120 bits; (120
// + 31) / 32 is 4 words, so 16 bytes, of which the last one is padding.
size_t StrideOf(int width, int bitsPerPixel) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32 * 4;
}

bool IsKnownDepth(int bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 ||
           bitsPerPixel == 32;
}

bool ReadFileLimited(const CString& path, std::string& bytes) {
    // The size is tested before anything is read, so an oversized file costs no memory. The same
    // cap goes to the read as well, since the file may change between the two calls.
    const int64_t size = qel::GetFileSize(path);
    if (size < 0 || static_cast<uint64_t>(size) > kMaxBmpFileBytes) return false;
    return qel::ReadFileBytes(path, bytes, kMaxBmpFileBytes);
}

}  // namespace

// m_header begins at the info header, not at the file header, so the width is at offset 4, the
// height at 8 and the depth at 14. An empty CBmpData gives 0 for all three.
int CBmpData::GetWidth() const { return m_header.size() >= kInfoHeaderSize ? ReadI32(&m_header[4]) : 0; }
int CBmpData::GetHeight() const { return m_header.size() >= kInfoHeaderSize ? ReadI32(&m_header[8]) : 0; }
int CBmpData::GetBitsPerPixel() const { return m_header.size() >= kInfoHeaderSize ? ReadU16(&m_header[14]) : 0; }
size_t CBmpData::GetStride() const { return StrideOf(GetWidth(), GetBitsPerPixel()); }

bool ReadBmpFromMemory(const uint8_t* data, size_t size, CBmpData& out) {
    out = CBmpData();
    if (!data || size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offset = ReadU32(data + 10);
    if (offset < kFileHeaderSize + kInfoHeaderSize || offset > size) return false;
    const uint8_t* info = data + kFileHeaderSize;
    const uint32_t infoSize = ReadU32(info);
    // The subtraction cannot wrap, because offset was found to be at least 54 above. This check
    // also lets LoadBmpFromMemory subtract infoSize from the kept header's size without wrapping.
    if (infoSize < kInfoHeaderSize || infoSize > offset - kFileHeaderSize) return false;

    const int32_t width = ReadI32(info + 4);
    const int32_t height = ReadI32(info + 8);  // negative (top-down) rows are not read
    const int bitsPerPixel = ReadU16(info + 14);
    const uint32_t compression = ReadU32(info + 16);
    const uint32_t imageSize = ReadU32(info + 20);
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        int64_t(width) * height > kMaxImagePixels)
        return false;
    if (!IsKnownDepth(bitsPerPixel) || compression != 0) return false;

    const size_t rows = StrideOf(width, bitsPerPixel) * static_cast<size_t>(height);
    // An uncompressed BMP may give its image size as 0, and then the computed rows count. A stated
    // size may be larger than the rows but not smaller, so readers can index every row.
    const size_t dataSize = imageSize != 0 ? imageSize : rows;
    if (dataSize < rows || dataSize > size - offset) return false;
    // Keeps the info header with all that lies between it and the pixels, which is where the
    // palette is found later.
    out.m_header.assign(info, data + offset);
    out.m_pixels.assign(data + offset, data + offset + dataSize);
    return true;
}

bool ReadBmpFile(const std::string& path, CBmpData& out) {
    out = CBmpData();
    std::string bytes;
    if (!ReadFileLimited(CString(qel::AnsiToWide(path)), bytes)) return false;
    return ReadBmpFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

// Clears the image first, so a failed load leaves no earlier picture behind. Of the depths that
// ReadBmpFromMemory accepts, 8 and 24 bits are turned into RGBA here.
bool CImageFile::LoadBmpFromMemory(const uint8_t* data, size_t size, bool keyFlag, uint32_t key) {
    Take(CString(), 0, 0, {});
    CBmpData bmp;
    if (!ReadBmpFromMemory(data, size, bmp)) return false;
    const int bitsPerPixel = bmp.GetBitsPerPixel();
    if (bitsPerPixel != 8 && bitsPerPixel != 24) return false;
    const int width = bmp.GetWidth(), height = bmp.GetHeight();
    const size_t stride = bmp.GetStride();

    // The palette follows the info header: blue, green, red, reserved.
    const size_t infoSize = ReadU32(bmp.m_header.data());
    // With a 40-byte info header and pixels at offset 1078, the kept header has 1064 bytes and
    // (1064 - 40) / 4 gives 256 entries. A shorter palette gives fewer, and the pixel loop checks
    // against that count.
    const size_t paletteEntries = std::min<size_t>(256, (bmp.m_header.size() - infoSize) / 4);
    const uint8_t* palette = bmp.m_header.data() + infoSize;

    // The key has red in its lowest byte, as a COLORREF does: 0x0000FF is pure red.
    const uint8_t keyRed = key & 0xFF, keyGreen = (key >> 8) & 0xFF, keyBlue = (key >> 16) & 0xFF;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // The file stores its bottom row first, so output row 0 comes from file row height - 1.
        const uint8_t* row = bmp.m_pixels.data() + static_cast<size_t>(height - 1 - y) * stride;
        uint8_t* outRow = pixels.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const uint8_t* bgr;
            if (bitsPerPixel == 24) {
                bgr = row + x * 3;
            } else {
                if (row[x] >= paletteEntries) return false;  // an index the palette does not cover
                bgr = palette + row[x] * 4;
            }
            uint8_t* px = outRow + x * 4;
            px[0] = bgr[2];
            px[1] = bgr[1];
            px[2] = bgr[0];
            // A pixel that matches the key in all three channels keeps its colour but gets alpha
            // 0; the others are opaque.
            px[3] = keyFlag && px[0] == keyRed && px[1] == keyGreen && px[2] == keyBlue ? 0 : 255;
        }
    }
    Take(CString(), width, height, std::move(pixels));
    return true;
}

bool CImageFile::LoadBmp(const CString& path, bool keyFlag, uint32_t key) {
    Take(CString(), 0, 0, {});
    std::string bytes;
    if (!ReadFileLimited(path, bytes)) return false;
    if (!LoadBmpFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keyFlag, key)) return false;
    // Set after the load, because LoadBmpFromMemory hands Take an empty path.
    m_strPath = path;
    return true;
}
