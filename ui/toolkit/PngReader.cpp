// PNG decoding and encoding over libpng. libpng reports errors by a long jump:
// each read or write keeps its state in one record reached by pointer, the jump
// target sits in a function of its own with no locals to lose, and the record's
// destructor releases everything whichever way the work ended.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/File.h"
#include "ui/toolkit/ImageFile.h"

namespace {

// Does not return: control goes back to the setjmp in DecodePngFile, DecodePngMemory or EncodePng,
// whichever is running.
void PngErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// An empty handler keeps libpng from printing warnings to stderr; the work goes on.
void PngWarningHandler(png_structp, png_const_charp) {}

bool IsTooLarge(png_uint_32 width, png_uint_32 height) {
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32.
    return uint64_t(width) * height > uint64_t(kMaxImagePixels);
}

// File reads

struct CPngFileRead {
    std::FILE* m_pFile = nullptr;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::vector<uint8_t> m_pixels;
    std::vector<png_bytep> m_rows;
    int m_iWidth = 0, m_iHeight = 0, m_iChannels = 0;
    bool m_bHasBackground = false;
    uint8_t m_background[3] = {};

    ~CPngFileRead() {
        // Also runs when creating the info struct failed, hence the test of m_info.
        if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
        if (m_pFile) std::fclose(m_pFile);
    }
};

void PngReadFileData(png_structp png, png_bytep data, size_t n) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    // A file that ends early gives a short count and is treated as an error.
    if (std::fread(data, 1, n, file) != n) png_error(png, "Read Error");
}

bool DecodePngFileSteps(CPngFileRead& r) {
    png_set_read_fn(r.m_png, r.m_pFile, PngReadFileData);
    // ReadPngFile has already consumed the 8 signature bytes; without this call libpng would look
    // for them in what follows.
    png_set_sig_bytes(r.m_png, 8);
    // Set before png_read_info, so that an oversized header is refused as it is read.
    png_set_user_limits(r.m_png, kMaxImageSide, kMaxImageSide);
    png_read_info(r.m_png, r.m_info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(r.m_png, r.m_info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    if (IsTooLarge(width, height)) return false;

    // These conversions bring the layouts to 8-bit RGB or RGBA. A 4-bit gray image becomes 8-bit
    // gray and then RGB, with 3 channels.
    if (depth == 16) png_set_strip_16(r.m_png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.m_png);
    if (depth < 8 && colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(r.m_png);
    if (png_get_valid(r.m_png, r.m_info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.m_png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.m_png);
    png_color_16p background = nullptr;
    if (png_get_bKGD(r.m_png, r.m_info, &background) && background) {
        // Blends transparent pixels onto the file's own background colour, which also drops the
        // alpha channel.
        png_set_background(r.m_png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        r.m_bHasBackground = true;
        r.m_background[0] = static_cast<uint8_t>(background->red & 0xFF);
        r.m_background[1] = static_cast<uint8_t>(background->green & 0xFF);
        r.m_background[2] = static_cast<uint8_t>(background->blue & 0xFF);
    }
    double fileGamma = 0;
    // Converts from the file's stated gamma to a 2.2 display; a file that states none gets no
    // gamma setting.
    if (png_get_gAMA(r.m_png, r.m_info, &fileGamma)) png_set_gamma(r.m_png, 2.2, fileGamma);
    // Has to precede png_read_update_info; png_read_image then runs all the passes of an
    // interlaced file.
    png_set_interlace_handling(r.m_png);

    // From here the info struct describes rows after the conversions, so row size and channels
    // must be asked for afterwards.
    png_read_update_info(r.m_png, r.m_info);
    const size_t rowBytes = png_get_rowbytes(r.m_png, r.m_info);
    r.m_iChannels = png_get_channels(r.m_png, r.m_info);
    if (r.m_iChannels != 3 && r.m_iChannels != 4) return false;
    r.m_pixels.resize(rowBytes * height);
    r.m_rows.resize(height);
    // The row pointers lead into m_pixels, so it must not be resized after this. With 10 RGB
    // pixels a row takes 30 bytes and row 2 starts at 60.
    for (png_uint_32 i = 0; i < height; ++i) r.m_rows[i] = r.m_pixels.data() + i * rowBytes;
    png_read_image(r.m_png, r.m_rows.data());
    png_read_end(r.m_png, nullptr);
    r.m_iWidth = static_cast<int>(width);
    r.m_iHeight = static_cast<int>(height);
    return true;
}

bool DecodePngFile(CPngFileRead& r) {
    // setjmp returns 0 when first called; a libpng error comes back here with 1. What was stored
    // in r survives the jump.
    if (setjmp(png_jmpbuf(r.m_png))) return false;
    return DecodePngFileSteps(r);
}

// Memory reads

struct CPngMemoryRead {
    // Source and destination belong to the caller; the destructor frees only libpng's structs.
    const uint8_t* m_pData = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    uint8_t* m_pDestination = nullptr;
    size_t m_capacity = 0;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_infop m_endInfo = nullptr;
    std::vector<png_bytep> m_rows;
    int m_iWidth = 0, m_iHeight = 0;

    ~CPngMemoryRead() {
        if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, m_endInfo ? &m_endInfo : nullptr);
    }
};

void PngReadMemoryData(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<CPngMemoryRead*>(png_get_io_ptr(png));
    // m_offset never passes m_size, so the subtraction cannot wrap, as adding n to the offset
    // might.
    if (n > r->m_size - r->m_offset) png_error(png, "Read Error");
    std::memcpy(out, r->m_pData + r->m_offset, n);
    r->m_offset += n;
}

bool DecodePngMemorySteps(CPngMemoryRead& r) {
    // The data is read from its first byte, signature included, so no png_set_sig_bytes call is
    // needed here.
    png_set_read_fn(r.m_png, &r, PngReadMemoryData);
    png_set_user_limits(r.m_png, kMaxImageSide, kMaxImageSide);
    png_read_info(r.m_png, r.m_info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(r.m_png, r.m_info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    if (IsTooLarge(width, height)) return false;
    const int bitsPerPixel =
        colourType == PNG_COLOR_TYPE_RGB ? 24 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 32 : depth;
    png_set_interlace_handling(r.m_png);
    png_read_update_info(r.m_png, r.m_info);

    // Rows are decoded in place at libpng's stride, then packed to the copy's.
    const size_t rowBytes = png_get_rowbytes(r.m_png, r.m_info);
    const size_t copyBytes = size_t(bitsPerPixel / 8) * width;
    // Whole decoded rows must fit, even if they are packed smaller later: 100 by 50 RGBA pixels
    // need 20000 bytes. The second test ensures that packing only moves rows towards the start.
    if (rowBytes * height > r.m_capacity || copyBytes > rowBytes) return false;
    r.m_rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) r.m_rows[i] = r.m_pDestination + i * rowBytes;
    png_read_image(r.m_png, r.m_rows.data());
    png_read_end(r.m_png, r.m_endInfo);
    // Row 0 is already in place. Going forwards, each packed row ends no later than the next
    // source row begins, so no unmoved row is overwritten; memmove handles a row overlapping
    // itself.
    if (copyBytes != rowBytes)
        for (png_uint_32 i = 1; i < height; ++i)
            std::memmove(r.m_pDestination + i * copyBytes, r.m_pDestination + i * rowBytes, copyBytes);
    r.m_iWidth = static_cast<int>(width);
    r.m_iHeight = static_cast<int>(height);
    return true;
}

bool DecodePngMemory(CPngMemoryRead& r) {
    if (setjmp(png_jmpbuf(r.m_png))) return false;
    return DecodePngMemorySteps(r);
}

// Memory writes

struct CPngMemoryWrite {
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::vector<uint8_t>* m_pOut = nullptr;
    std::vector<png_bytep> m_rows;

    ~CPngMemoryWrite() {
        if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }
};

void PngWriteMemoryData(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    // libpng delivers the file in pieces, so each call appends.
    out->insert(out->end(), data, data + n);
}
// A vector has nothing to flush, but a null callback would make libpng use its default, which
// expects a FILE pointer.
void PngFlushMemoryData(png_structp) {}

bool EncodePngSteps(CPngMemoryWrite& w, const uint8_t* pixels, int width, int height, int bitsPerPixel) {
    png_set_write_fn(w.m_png, w.m_pOut, PngWriteMemoryData, PngFlushMemoryData);
    // 24 and 32 bits mean three or four 8-bit channels. Any other value is taken as a gray depth,
    // and one such as 12 ends in a libpng error.
    int depth = bitsPerPixel, colourType = PNG_COLOR_TYPE_GRAY;
    if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        depth = 8;
        colourType = bitsPerPixel == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    }
    png_set_IHDR(w.m_png, w.m_info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.m_png, w.m_info);
    // Rows are rounded up to whole bytes with no further padding: 10 pixels take 2 bytes at 1 bit
    // and 30 at 24 bits. The caller's buffer must have this stride.
    const size_t stride = (size_t(width) * bitsPerPixel + 7) / 8;
    w.m_rows.resize(height);
    for (int i = 0; i < height; ++i) w.m_rows[i] = const_cast<png_bytep>(pixels + i * stride);
    png_write_image(w.m_png, w.m_rows.data());
    png_write_end(w.m_png, nullptr);
    return true;
}

bool EncodePng(CPngMemoryWrite& w, const uint8_t* pixels, int width, int height, int bitsPerPixel) {
    if (setjmp(png_jmpbuf(w.m_png))) return false;
    return EncodePngSteps(w, pixels, width, height, bitsPerPixel);
}

}  // namespace

// Returns 1 on success and 0 on failure, with the reason in failure if given. A failure leaves
// pixels empty and the sizes untouched; background needs room for 3 bytes and is written only if
// the file has one.
int ReadPngFile(const CString& path, std::vector<uint8_t>& pixels, int& width, int& height, int& channels,
                uint8_t* background, EPngFailure* failure) {
    pixels.clear();
    EPngFailure ignored;
    EPngFailure& why = failure ? *failure : ignored;
    why = EPngFailure::None;

    CPngFileRead r;
    r.m_pFile = qel::OpenFile(path, "rb");
    if (!r.m_pFile) {
        why = EPngFailure::Missing;
        return 0;
    }
    png_byte signature[8];
    // A file shorter than 8 bytes also counts as not a PNG.
    if (std::fread(signature, 1, 8, r.m_pFile) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        why = EPngFailure::NotPng;
        return 0;
    }
    // Set in advance, so that each failing return below reports Damaged, including jumps out of
    // libpng and images over the size limits.
    why = EPngFailure::Damaged;
    r.m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (!r.m_png) return 0;
    r.m_info = png_create_info_struct(r.m_png);
    if (!r.m_info || !DecodePngFile(r)) return 0;

    why = EPngFailure::None;
    pixels = std::move(r.m_pixels);
    width = r.m_iWidth;
    height = r.m_iHeight;
    channels = r.m_iChannels;
    if (background && r.m_bHasBackground) std::memcpy(background, r.m_background, 3);
    return 1;
}

// Returns 0 on success, -1 or -2 when libpng's structs cannot be made, and -3 for bad data or too
// little room. After -3 the destination may hold some decoded rows.
int ReadPngFromMemory(const uint8_t* data, size_t size, int& width, int& height, uint8_t* destination,
                      size_t capacity) {
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return -3;
    CPngMemoryRead r;
    r.m_pData = data;
    r.m_size = size;
    r.m_pDestination = destination;
    // A null destination counts as no room, so decoding stops before any row is written.
    r.m_capacity = destination ? capacity : 0;
    r.m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (!r.m_png) return -1;
    r.m_info = png_create_info_struct(r.m_png);
    r.m_endInfo = png_create_info_struct(r.m_png);
    if (!r.m_info || !r.m_endInfo) return -2;
    if (!DecodePngMemory(r)) return -3;
    width = r.m_iWidth;
    height = r.m_iHeight;
    return 0;
}

// Returns the encoded size in bytes, or a negative value with out left empty.
int WritePngToMemory(const uint8_t* pixels, int width, int height, int bitsPerPixel, std::vector<uint8_t>& out) {
    out.clear();
    CPngMemoryWrite w;
    w.m_pOut = &out;
    w.m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (!w.m_png) return -1;
    w.m_info = png_create_info_struct(w.m_png);
    if (!w.m_info) return -2;
    // Checked before the casts to unsigned, where a negative size would become a huge one.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || bitsPerPixel <= 0 ||
        !EncodePng(w, pixels, width, height, bitsPerPixel)) {
        // An error midway can leave the start of a file in out.
        out.clear();
        return -3;
    }
    return static_cast<int>(out.size());
}
