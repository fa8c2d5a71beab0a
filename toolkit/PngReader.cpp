// PNG decoding and encoding over libpng. libpng reports errors by a long jump:
// each read or write keeps its state in one record reached by reference, the
// jump lands in RunPngSteps, whose frame has no locals to lose, and the
// record's destructor releases everything whichever way the work ended.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/File.h"
#include "toolkit/ImageFile.h"

namespace {

// libpng requires that an error handler never returns, so this one jumps back to the setjmp in
// RunPngSteps; the message itself is dropped.
void PngErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarningHandler(png_structp, png_const_charp) {}

// Runs the steps with libpng's error jump landing here: false when libpng
// failed. The steps keep their state in records reached by reference.
template <typename Steps>
bool RunPngSteps(png_structp png, Steps&& steps) {
    // The first pass through setjmp yields 0 and the steps run; an error jump comes back here with
    // 1 and ends in false. The jump skips destructors in the frames it leaves, so a function run
    // as steps must keep vectors and other owning objects in its record, not in locals.
    if (setjmp(png_jmpbuf(png))) return false;
    return steps();
}

// What every read holds of libpng; released whichever way the read ended.
struct CPngReadState {
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_infop m_endInfo = nullptr;
    std::vector<png_bytep> m_rows;
    png_uint_32 m_width = 0, m_height = 0;
    int m_iDepth = 0, m_iColourType = 0;

    ~CPngReadState() {
        // Each info pointer is passed only if it was created, so a Create that stopped halfway is
        // released as well.
        if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, m_endInfo ? &m_endInfo : nullptr);
    }
    // Creates the structures; false when libpng cannot.
    bool Create() {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
        if (!m_png) return false;
        m_info = png_create_info_struct(m_png);
        m_endInfo = png_create_info_struct(m_png);
        return m_info && m_endInfo;
    }
    // Reads the header; false for pictures beyond the limits.
    bool ReadHeader() {
        // The limits must be set before png_read_info: a side over kMaxImageSide then raises
        // libpng's error there, and only the area is left to test below.
        png_set_user_limits(m_png, kMaxImageSide, kMaxImageSide);
        png_read_info(m_png, m_info);
        png_get_IHDR(m_png, m_info, &m_width, &m_height, &m_iDepth, &m_iColourType, nullptr, nullptr, nullptr);
        // The product is taken in 64 bits: 70000 x 70000 is 4,900,000,000, which would wrap round
        // in 32 bits and could pass the test.
        return uint64_t(m_width) * m_height <= uint64_t(kMaxImagePixels);
    }
    // Reads every row (all passes of an interlaced picture) into base at the stride.
    void ReadRows(uint8_t* base, size_t rowBytes) {
        // libpng fills the rows through this table of pointers. Base must have room for m_height *
        // rowBytes bytes, which both callers ensure before they get here.
        m_rows.resize(m_height);
        for (png_uint_32 i = 0; i < m_height; ++i) m_rows[i] = base + i * rowBytes;
        png_read_image(m_png, m_rows.data());
        png_read_end(m_png, m_endInfo);
    }
};

// File reads

struct CPngFileRead : CPngReadState {
    std::FILE* m_pFile = nullptr;
    std::vector<uint8_t> m_pixels;
    int m_iChannels = 0;
    bool m_bHasBackground = false;
    uint8_t m_background[3] = {};

    ~CPngFileRead() {
        if (m_pFile) std::fclose(m_pFile);
    }
};

void PngReadFileData(png_structp png, png_bytep data, size_t n) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    // A short read becomes a libpng error, so a truncated file ends in RunPngSteps and not in rows
    // of leftover data.
    if (std::fread(data, 1, n, file) != n) png_error(png, "Read Error");
}

// Brings the file's colour types to 8-bit RGB or RGBA. The order matters: the header tells which
// conversions to request, png_read_update_info applies the requests to the row layout, and only
// then can the buffer be sized and the rows read.
bool DecodePngFile(CPngFileRead& r) {
    png_set_read_fn(r.m_png, r.m_pFile, PngReadFileData);
    // ReadPngFile has already taken the 8 signature bytes from the stream; without this call
    // libpng would look for them at the wrong place.
    png_set_sig_bytes(r.m_png, 8);
    if (!r.ReadHeader()) return false;

    if (r.m_iDepth == 16) png_set_strip_16(r.m_png);
    if (r.m_iColourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.m_png);
    if (r.m_iDepth < 8 && r.m_iColourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(r.m_png);
    if (png_get_valid(r.m_png, r.m_info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.m_png);
    if (r.m_iColourType == PNG_COLOR_TYPE_GRAY || r.m_iColourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(r.m_png);
    png_color_16p background = nullptr;
    if (png_get_bKGD(r.m_png, r.m_info, &background) && background) {
        // Transparent pixels are blended onto the file's own background colour, so the decoded
        // rows then carry no alpha. The colour is also kept for a caller that asks for it.
        png_set_background(r.m_png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        r.m_bHasBackground = true;
        r.m_background[0] = static_cast<uint8_t>(background->red & 0xFF);
        r.m_background[1] = static_cast<uint8_t>(background->green & 0xFF);
        r.m_background[2] = static_cast<uint8_t>(background->blue & 0xFF);
    }
    double fileGamma = 0;
    // Gamma is corrected only when the file states its own, towards a screen exponent of 2.2.
    if (png_get_gAMA(r.m_png, r.m_info, &fileGamma)) png_set_gamma(r.m_png, 2.2, fileGamma);
    png_set_interlace_handling(r.m_png);

    png_read_update_info(r.m_png, r.m_info);
    // Row size and channel count are valid only after the update above: a palette picture 100
    // pixels wide with 8-bit indices goes from 100 to 300 bytes a row, in 3 channels.
    const size_t rowBytes = png_get_rowbytes(r.m_png, r.m_info);
    r.m_iChannels = png_get_channels(r.m_png, r.m_info);
    if (r.m_iChannels != 3 && r.m_iChannels != 4) return false;
    r.m_pixels.resize(rowBytes * r.m_height);
    r.ReadRows(r.m_pixels.data(), rowBytes);
    return true;
}

// Memory reads

struct CPngMemoryRead : CPngReadState {
    const uint8_t* m_pData = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    uint8_t* m_pDestination = nullptr;
    size_t m_capacity = 0;
};

void PngReadMemoryData(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<CPngMemoryRead*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap; comparing m_offset + n
    // with the size could overflow for a huge n.
    if (n > r->m_size - r->m_offset) png_error(png, "Read Error");
    std::memcpy(out, r->m_pData + r->m_offset, n);
    r->m_offset += n;
}

// Decodes straight into the caller's buffer with no colour conversion, unlike DecodePngFile. The
// signature is still in the data, so libpng checks it again itself.
bool DecodePngMemory(CPngMemoryRead& r) {
    png_set_read_fn(r.m_png, &r, PngReadMemoryData);
    if (!r.ReadHeader()) return false;
    const int bitsPerPixel = r.m_iColourType == PNG_COLOR_TYPE_RGB         ? 24
                             : r.m_iColourType == PNG_COLOR_TYPE_RGB_ALPHA ? 32
                                                                           : r.m_iDepth;
    png_set_interlace_handling(r.m_png);
    png_read_update_info(r.m_png, r.m_info);

    // Rows are decoded in place at libpng's stride, then packed to the copy's.
    const size_t rowBytes = png_get_rowbytes(r.m_png, r.m_info);
    const size_t copyBytes = size_t(bitsPerPixel / 8) * r.m_width;
    // The capacity is tested against libpng's stride, because the rows land at that stride first.
    // An 8-bit RGB picture of 5 x 4 has 15-byte rows and needs 60 bytes.
    if (rowBytes * r.m_height > r.m_capacity || copyBytes > rowBytes) return false;
    r.ReadRows(r.m_pDestination, rowBytes);
    // Row 0 is in place already. Going upwards, each row moves to a lower address and cannot
    // overwrite one still to be moved; memmove is needed because a row's old and new places may
    // overlap.
    if (copyBytes != rowBytes)
        for (png_uint_32 i = 1; i < r.m_height; ++i)
            std::memmove(r.m_pDestination + i * copyBytes, r.m_pDestination + i * rowBytes, copyBytes);
    return true;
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
    // libpng hands over the output in pieces of its own choosing, so each is appended to the
    // caller's vector.
    out->insert(out->end(), data, data + n);
}
void PngFlushMemoryData(png_structp) {}

bool EncodePng(CPngMemoryWrite& w, const uint8_t* pixels, int width, int height, int bitsPerPixel) {
    png_set_write_fn(w.m_png, w.m_pOut, PngWriteMemoryData, PngFlushMemoryData);
    // 24 and 32 bits mean three or four 8-bit channels. Other values are taken as the depth of a
    // grey picture, and libpng raises an error for a depth it does not support.
    int depth = bitsPerPixel, colourType = PNG_COLOR_TYPE_GRAY;
    if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        depth = 8;
        colourType = bitsPerPixel == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    }
    png_set_IHDR(w.m_png, w.m_info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.m_png, w.m_info);
    // Rows are expected to be packed to whole bytes with no further padding: 10 pixels at 1 bit
    // give (10 + 7) / 8 = 2 bytes, 3 pixels at 24 bits give 9.
    const size_t stride = (size_t(width) * bitsPerPixel + 7) / 8;
    w.m_rows.resize(height);
    // The cast only meets libpng's parameter type; writing leaves the caller's pixels unchanged.
    for (int i = 0; i < height; ++i) w.m_rows[i] = const_cast<png_bytep>(pixels + i * stride);
    png_write_image(w.m_png, w.m_rows.data());
    png_write_end(w.m_png, nullptr);
    return true;
}


}  // namespace

// Returns 1 on success and 0 on failure, with the reason in failure if the caller passed one. On
// failure pixels is left empty and the sizes, channels and background keep their old values. On
// success the background is also left alone when the file has none, so a caller can preset a
// default.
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
    if (std::fread(signature, 1, 8, r.m_pFile) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        why = EPngFailure::NotPng;
        return 0;
    }
    // Set in advance, since the failures from here on share this reason, whether they come from an
    // error jump or a false return.
    why = EPngFailure::Damaged;
    if (!r.Create() || !RunPngSteps(r.m_png, [&r] { return DecodePngFile(r); })) return 0;

    why = EPngFailure::None;
    pixels = std::move(r.m_pixels);
    width = static_cast<int>(r.m_width);
    height = static_cast<int>(r.m_height);
    channels = r.m_iChannels;
    if (background && r.m_bHasBackground) std::memcpy(background, r.m_background, 3);
    return 1;
}

// Returns 0 on success, -1 or -2 when libpng's structures cannot be made, and -3 for bad data or a
// picture that does not fit. Width and height are written only on success.
int ReadPngFromMemory(const uint8_t* data, size_t size, int& width, int& height, uint8_t* destination,
                      size_t capacity) {
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return -3;
    CPngMemoryRead r;
    r.m_pData = data;
    r.m_size = size;
    r.m_pDestination = destination;
    // A null destination counts as no room at all, so the capacity test in DecodePngMemory stops
    // the read before a row is written.
    r.m_capacity = destination ? capacity : 0;
    // A read structure without its info structures gives -2, no read structure -1.
    if (!r.Create()) return r.m_png ? -2 : -1;
    if (!RunPngSteps(r.m_png, [&r] { return DecodePngMemory(r); })) return -3;
    width = static_cast<int>(r.m_width);
    height = static_cast<int>(r.m_height);
    return 0;
}

// Returns the number of bytes in out, or a negative code with out empty.
int WritePngToMemory(const uint8_t* pixels, int width, int height, int bitsPerPixel, std::vector<uint8_t>& out) {
    out.clear();
    CPngMemoryWrite w;
    w.m_pOut = &out;
    w.m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (!w.m_png) return -1;
    w.m_info = png_create_info_struct(w.m_png);
    if (!w.m_info) return -2;
    if (!pixels || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || bitsPerPixel <= 0 ||
        !RunPngSteps(w.m_png, [&] { return EncodePng(w, pixels, width, height, bitsPerPixel); })) {
        // libpng may have appended part of the picture before it failed; the caller must not see
        // that.
        out.clear();
        return -3;
    }
    return static_cast<int>(out.size());
}
