/*
 * Checks the reading of BMP, PNG and JPEG pictures and the writing of PNG, on files built in the
 * tests themselves. BMP bytes are put together by hand, so a single header field can be patched;
 * PNG and JPEG files come from libpng and libjpeg, or from the toolkit's own PNG writer. The bytes
 * are then read from memory or from a temporary folder, and the result is compared as RGBA pixels
 * with the top row first. Failing input is checked as well, for its return value, for emptied
 * results and for the message boxes a recording host has collected.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"
#include "toolkit/ImageFile.h"

namespace {

using qel::test::TempDir;
using qel::test::WriteAll;

// Writes in place, low byte first as BMP wants it: 0x1234 becomes 34 12. The string must already
// reach past at + 1, since nothing here grows it.
void PutU16(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}
void PutU32(std::string& s, size_t at, uint32_t v) {
    PutU16(s, at, v & 0xFFFF);
    PutU16(s, at + 2, v >> 16);
}

// An uncompressed bottom-up BMP: stored rows given bottom-first, already padded.
std::string MakeBmp(int width, int height, int bitsPerPixel, const std::string& storedRows,
                    const std::vector<uint32_t>& palette = {}) {
    // The file header takes 14 bytes, the info header 40 and each palette entry 4, so pixels start
    // at 54 without a palette and at 62 with two entries.
    const size_t headerEnd = 14 + 40 + palette.size() * 4;
    std::string s(headerEnd, '\0');
    s[0] = 'B';
    s[1] = 'M';
    // Bytes that are not set below stay zero from the constructor; among them is the compression
    // field at 30, where zero means uncompressed rows.
    PutU32(s, 2, uint32_t(headerEnd + storedRows.size()));
    PutU32(s, 10, uint32_t(headerEnd));
    PutU32(s, 14, 40);
    PutU32(s, 18, uint32_t(width));
    PutU32(s, 22, uint32_t(height));
    PutU16(s, 26, 1);
    PutU16(s, 28, uint32_t(bitsPerPixel));
    PutU32(s, 34, uint32_t(storedRows.size()));
    // An entry written as 0x00RRGGBB lands low byte first, which is the blue, green, red, zero
    // order of a BMP palette.
    for (size_t i = 0; i < palette.size(); ++i) PutU32(s, 54 + i * 4, palette[i]);
    return s + storedRows;
}

// 3 x 2, 24 bits: rows of 9 pixel bytes and 3 padding. The stored bottom row
// is blue, green, red; the top row magenta, white, black.
std::string ThreeByTwoBmp() {
    // The explicit length is needed because the bytes contain zeros, at which a plain literal
    // would end. The padding is 0xEE rather than zero, so a reader that takes padding for pixels
    // gives a visibly wrong colour.
    const std::string bottom("\xFF\x00\x00" "\x00\xFF\x00" "\x00\x00\xFF" "\xEE\xEE\xEE", 12);
    const std::string top("\xFF\x00\xFF" "\xFF\xFF\xFF" "\x00\x00\x00" "\xEE\xEE\xEE", 12);
    return MakeBmp(3, 2, 24, bottom + top);
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Picks the four bytes of one pixel in red, green, blue, alpha order, with y counted from the top.
// In a picture 3 wide, pixel (1, 1) starts at byte (1 * 3 + 1) * 4 = 16. The coordinates are not
// checked, so callers assert the size first where it matters.
std::vector<uint8_t> Pixel(const CImageFile& image, int x, int y) {
    const uint8_t* p = &image.GetPixels()[(size_t(y) * image.GetWidth() + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Writes a PNG with libpng; extra adds chunks before the header is written.
void WritePngFile(const CString& path, int width, int height, int colourType, int depth,
                  const std::vector<uint8_t>& pixels, const std::function<void(png_structp, png_infop)>& extra = {}) {
    std::FILE* f = qel::OpenFile(path, "wb");
    // A failed ASSERT leaves this helper only; the calling test goes on and then fails at its own
    // load.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (extra) extra(png, info);
    png_write_info(png, info);
    // Rows are taken as equally long and unpadded, so the caller's vector must hold exactly height
    // rows.
    const size_t stride = pixels.size() / height;
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + y * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void WriteJpegFile(const CString& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::FILE* f = qel::OpenFile(path, "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before this call; the quality
    // follows, as the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row serves for every scanline. A picture of a single colour also loses very little in
    // JPEG, which lets the test compare with a small tolerance.
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b});
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (info.next_scanline < info.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(f);
}

// Records message boxes while it lives. The host pointer is cleared in the destructor body, before
// m_host is destroyed.
class HostScope {
public:
    HostScope() { qel::SetHostServices(&m_host); }
    ~HostScope() { qel::SetHostServices(nullptr); }
    qel::CRecordingHostServices m_host;
};

// Red and blue are both 255, so the value reads the same in RGB and in BGR order.
constexpr uint32_t kImageFileMagenta = 0x00FF00FF;

}  // namespace

TEST(ImageFileBmp, TwentyFourBitRowsArePaddedAndReadFromTheBottom) {
    const std::string file = ThreeByTwoBmp();
    CImageFile image;
    ASSERT_TRUE(image.LoadBmpFromMemory(Bytes(file), file.size(), false, 0));
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetHeight(), 2);
    // The key flag is off here, so magenta stays opaque.
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<uint8_t>{255, 0, 255, 255}));  // top row: last stored row
    EXPECT_EQ(Pixel(image, 1, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(image, 0, 1), (std::vector<uint8_t>{0, 0, 255, 255}));  // stored blue, green, red
    EXPECT_EQ(Pixel(image, 1, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(image, 2, 1), (std::vector<uint8_t>{255, 0, 0, 255}));

    CBmpData raw;
    ASSERT_TRUE(ReadBmpFromMemory(Bytes(file), file.size(), raw));
    // Three pixels of 3 bytes make 9, rounded up to a multiple of four: 12. Two such rows give the
    // 24 pixel bytes, which means the raw form keeps the padding.
    EXPECT_EQ(raw.GetStride(), 12u);
    EXPECT_EQ(raw.m_header.size(), 40u);
    EXPECT_EQ(raw.m_pixels.size(), 24u);
    EXPECT_EQ(raw.GetBitsPerPixel(), 24);
}

TEST(ImageFileBmp, EightBitPixelsIndexThePalette) {
    // 2 x 1: indexes 1 and 0, the row padded to 4 bytes.
    const std::string file = MakeBmp(2, 1, 8, std::string("\x01\x00\x00\x00", 4), {0x00102030, 0x00A0B0C0});
    CImageFile image;
    ASSERT_TRUE(image.LoadBmpFromMemory(Bytes(file), file.size(), false, 0));
    // Index 1 picks the second entry, 0x00A0B0C0, whose red is 0xA0. Mixing up red and blue would
    // show, as the three values differ.
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<uint8_t>{0xA0, 0xB0, 0xC0, 255}));
    EXPECT_EQ(Pixel(image, 1, 0), (std::vector<uint8_t>{0x10, 0x20, 0x30, 255}));
}

TEST(ImageFileBmp, KeyColourGivesAlphaZeroOnlyWithTheFlag) {
    TempDir dir;
    WriteAll(dir.File(L"key.bmp"), ThreeByTwoBmp());
    // Both load the same file with the same key colour and differ in the flag alone.
    CImageFile keyed, plain;
    ASSERT_TRUE(keyed.Load(dir.File(L"key.bmp"), true, kImageFileMagenta));
    ASSERT_TRUE(plain.Load(dir.File(L"key.bmp"), false, kImageFileMagenta));
    EXPECT_EQ(keyed.GetPath(), dir.File(L"key.bmp"));
    EXPECT_EQ(Pixel(keyed, 0, 0)[3], 0);
    EXPECT_EQ(Pixel(keyed, 1, 0)[3], 255);
    EXPECT_EQ(Pixel(plain, 0, 0)[3], 255);

    // The same picture as PNG keeps magenta opaque, key flag or not.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Drops the alpha byte, leaving 3 * 2 * 3 = 18 bytes of RGB from the top row down, the
            // layout handed to the 24 bit PNG writer.
            const std::vector<uint8_t> p = Pixel(plain, x, y);
            rgb.insert(rgb.end(), p.begin(), p.begin() + 3);
        }
    std::vector<uint8_t> png;
    ASSERT_GT(WritePngToMemory(rgb.data(), 3, 2, 24, png), 0);
    WriteAll(dir.File(L"key.png"), std::string(png.begin(), png.end()));
    CImageFile fromPng;
    ASSERT_TRUE(fromPng.Load(dir.File(L"key.png"), true, kImageFileMagenta));
    // Compares whole buffers, alpha included, so the magenta corner must have come back with 255
    // although the key flag was set.
    EXPECT_EQ(fromPng.GetPixels(), plain.GetPixels());
}

TEST(ImageFileBmp, UntrustworthyFilesLoadNothing) {
    const std::string good = ThreeByTwoBmp();
    const std::string palette = MakeBmp(2, 1, 8, std::string("\x01\x00\x00\x00", 4), {0x00102030, 0x00A0B0C0});
    struct Case {
        const char* name;
        std::string bytes;
        bool rawReadable;  // ReadBmpFromMemory still accepts it
    };
    // Takes its string by value, so each case changes a copy and the good file stays intact for
    // the next one.
    auto patched = [](std::string s, const std::function<void(std::string&)>& change) {
        change(s);
        return s;
    };
    // The good file has 54 header bytes and 24 pixel bytes, 78 in all. An offset of 20 therefore
    // points into the header, and an image size of 12 covers one of the two rows. In the last case
    // the offset 58 leaves room for a single palette entry, and the bytes of the second, C0 B0 A0
    // 00, are read as pixels: 0xC0 lies far past index 0. The raw reader does not look at indexes
    // and accepts that file.
    const Case cases[] = {
        {"no signature", patched(good, [](std::string& s) { s[0] = 'X'; }), false},
        {"cut in the header", good.substr(0, 40), false},
        {"small info header", patched(good, [](std::string& s) { PutU32(s, 14, 12); }), false},
        {"data offset past the end", patched(good, [](std::string& s) { PutU32(s, 10, 4000); }), false},
        {"data offset inside the header", patched(good, [](std::string& s) { PutU32(s, 10, 20); }), false},
        {"zero width", patched(good, [](std::string& s) { PutU32(s, 18, 0); }), false},
        {"top-down rows", patched(good, [](std::string& s) { PutU32(s, 22, uint32_t(-2)); }), false},
        {"huge width", patched(good, [](std::string& s) { PutU32(s, 18, 0x7FFFFFFF); }), false},
        {"huge picture", patched(good, [](std::string& s) { PutU32(s, 18, 16384), PutU32(s, 22, 16384); }), false},
        {"image size below the rows", patched(good, [](std::string& s) { PutU32(s, 34, 12); }), false},
        {"rows cut short", good.substr(0, good.size() - 1), false},
        {"image size past the end", patched(good, [](std::string& s) { PutU32(s, 34, 1000); }), false},
        {"compressed", patched(good, [](std::string& s) { PutU32(s, 30, 1); }), false},
        {"unknown depth", patched(good, [](std::string& s) { PutU16(s, 28, 7); }), false},
        {"32 bits", patched(good, [](std::string& s) { PutU16(s, 28, 32); PutU32(s, 18, 1); }), true},
        {"index past the palette", patched(palette, [](std::string& s) { PutU32(s, 10, 14 + 40 + 4); }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageFile image;
        EXPECT_FALSE(image.LoadBmpFromMemory(Bytes(c.bytes), c.bytes.size(), false, 0));
        EXPECT_FALSE(image.HasPixels());
        CBmpData raw;
        EXPECT_EQ(ReadBmpFromMemory(Bytes(c.bytes), c.bytes.size(), raw), c.rawReadable);
        // A refused file must leave neither header nor pixels behind, so a caller cannot pick up
        // half a result.
        if (!c.rawReadable) {
            EXPECT_TRUE(raw.m_pixels.empty() && raw.m_header.empty());
        }
    }
}

TEST(ImageFileBmp, ReadBmpFileReturnsHeaderBlockAndStoredRows) {
    TempDir dir;
    const std::string file = MakeBmp(2, 1, 8, std::string("\x01\x00\x00\x00", 4), {0x00102030, 0x00A0B0C0});
    WriteAll(dir.File(L"Sprite-Black.bmp"), file);
    CBmpData raw;
    // This reader takes an ANSI path, unlike CImageFile::Load, hence the conversion.
    ASSERT_TRUE(ReadBmpFile(qel::WideToAnsi(dir.File(L"Sprite-Black.bmp")), raw));
    // 40 + 2 * 4 = 48: the block begins after the 14 byte file header and ends where the pixels
    // start.
    EXPECT_EQ(raw.m_header.size(), 48u);  // info header and two palette entries
    EXPECT_EQ(raw.GetWidth(), 2);
    EXPECT_EQ(raw.GetHeight(), 1);
    EXPECT_EQ(std::string(raw.m_pixels.begin(), raw.m_pixels.end()), std::string("\x01\x00\x00\x00", 4));
    // Uses the filled raw again, so the empty header below shows that a failed read clears earlier
    // data.
    EXPECT_FALSE(ReadBmpFile(qel::WideToAnsi(dir.File(L"Missing.bmp")), raw));
    EXPECT_TRUE(raw.m_header.empty());
}

TEST(ImageFileDispatch, EndingsAreMatchedExactly) {
    TempDir dir;
    WriteAll(dir.File(L"a.bmp"), ThreeByTwoBmp());
    // Where the file system ignores case this is the same file as a.bmp. Both get the same bytes,
    // so the test holds either way.
    WriteAll(dir.File(L"a.BMP"), ThreeByTwoBmp());
    WriteAll(dir.File(L"a.bmpx"), ThreeByTwoBmp());
    std::vector<uint8_t> png;
    const uint8_t rgb[3] = {1, 2, 3};
    ASSERT_GT(WritePngToMemory(rgb, 1, 1, 24, png), 0);
    WriteAll(dir.File(L"a.PNG"), std::string(png.begin(), png.end()));
    HostScope host;
    // The contents are good pictures in each case; the ending alone makes the load fail.
    for (const wchar_t* name : {L"a.BMP", L"a.bmpx", L"a.PNG"}) {
        CImageFile image;
        EXPECT_FALSE(image.Load(dir.File(name), false, 0)) << qel::WideToUtf8(std::wstring(name));
        EXPECT_FALSE(image.HasPixels());
        EXPECT_TRUE(image.GetPath().IsEmpty());
    }
    EXPECT_TRUE(host.m_host.Boxes().empty());  // other endings report nothing
    // One object is loaded twice, first with success, so the checks after the second load would
    // catch a leftover size, path or pixel.
    CImageFile image;
    EXPECT_TRUE(image.Load(dir.File(L"a.bmp"), false, 0));
    EXPECT_FALSE(image.Load(dir.File(L"a.BMP"), false, 0));  // a failed load keeps nothing of the last
    EXPECT_FALSE(image.HasPixels());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_TRUE(image.GetPath().IsEmpty());
}

TEST(ImageFilePng, GreyWithTransparencyChunkBecomesRgba) {
    TempDir dir;
    WritePngFile(dir.File(L"grey.png"), 3, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 50, 200}, [](png_structp png, png_infop info) {
        png_color_16 transparent{};
        // This grey value matches the middle pixel, which must therefore come out with alpha 0
        // while its neighbours keep 255.
        transparent.gray = 50;
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    });
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, channels = 0;
    // Reading a PNG file returns 1 for success and 0 for failure, whereas the in-memory functions
    // further down use 0 or a positive size for success and -3 for failure.
    ASSERT_EQ(ReadPngFile(dir.File(L"grey.png"), pixels, width, height, channels), 1);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{10, 10, 10, 255, 50, 50, 50, 0, 200, 200, 200, 255}));

    CImageFile image;
    ASSERT_TRUE(image.Load(dir.File(L"grey.png"), false, 0));
    EXPECT_EQ(image.GetPixels(), pixels);
    EXPECT_EQ(image.GetPath(), dir.File(L"grey.png"));
}

TEST(ImageFilePng, BackgroundChunkIsCompositedAndReported) {
    TempDir dir;
    // Opaque red, fully transparent, and half-transparent black over a blue background.
    WritePngFile(dir.File(L"bg.png"), 3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                 {255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 0, 128}, [](png_structp png, png_infop info) {
                     png_color_16 background{};
                     background.blue = 200;
                     png_set_bKGD(png, info, &background);
                 });
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, channels = 0;
    // Starts with a colour that is not in the file, so 0, 0, 200 can only have been set by the
    // read.
    uint8_t background[3] = {1, 1, 1};
    ASSERT_EQ(ReadPngFile(dir.File(L"bg.png"), pixels, width, height, channels, background), 1);
    // Compositing uses up the alpha, so three channels remain and the three pixels take 9 bytes.
    EXPECT_EQ(channels, 3);
    EXPECT_EQ((std::vector<uint8_t>(background, background + 3)), (std::vector<uint8_t>{0, 0, 200}));
    ASSERT_EQ(pixels.size(), 9u);
    EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 6)), (std::vector<uint8_t>{255, 0, 0, 0, 0, 200}));
    // Alpha 128 of 255 leaves about 127 / 255 of the background: 200 * 127 / 255 is 99.6. The
    // tolerance allows for rounding in the compositing.
    EXPECT_NEAR(pixels[8], 100, 2);  // half of the background's blue

    CImageFile image;
    ASSERT_TRUE(image.Load(dir.File(L"bg.png"), false, 0));
    // The image itself is kept as RGBA, so the three channels are filled up with an opaque alpha.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(image, x, 0)[3], 255);
}

TEST(ImageFilePng, FailuresSayWhatFailed) {
    TempDir dir;
    std::vector<uint8_t> png;
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_GT(WritePngToMemory(rgba, 2, 1, 32, png), 0);
    // Half of the file still contains the whole PNG signature, so it must be told apart from a
    // file that is no PNG.
    WriteAll(dir.File(L"cut.png"), std::string(png.begin(), png.begin() + png.size() / 2));
    WriteAll(dir.File(L"text.png"), "not a picture at all");
    struct Case {
        const wchar_t* name;
        EPngFailure failure;
        const wchar_t* message;
    };
    // The messages are format strings; the full path replaces %s when they are compared with the
    // box text.
    const Case cases[] = {
        {L"missing.png", EPngFailure::Missing, L"File not found: %s"},
        {L"text.png", EPngFailure::NotPng, L"Not a PNG file: %s"},
        {L"cut.png", EPngFailure::Damaged, L"Damaged PNG file: %s"},
    };
    HostScope host;
    for (const Case& c : cases) {
        SCOPED_TRACE(qel::WideToUtf8(std::wstring(c.name)));
        // Filled beforehand, so the check for empty pixels tests that a failure clears them.
        std::vector<uint8_t> pixels{1, 2, 3};
        int width = 0, height = 0, channels = 0;
        EPngFailure failure = EPngFailure::None;
        EXPECT_EQ(ReadPngFile(dir.File(c.name), pixels, width, height, channels, nullptr, &failure), 0);
        EXPECT_EQ(failure, c.failure);
        EXPECT_TRUE(pixels.empty());

        // Drops what has been recorded so far, so the single box counted below comes from this
        // Load.
        host.m_host.Clear();
        CImageFile image;
        EXPECT_FALSE(image.Load(dir.File(c.name), false, 0));
        EXPECT_FALSE(image.HasPixels());
        ASSERT_EQ(host.m_host.Boxes().size(), 1u);
        EXPECT_EQ(host.m_host.Boxes()[0].text, FormatString(c.message, dir.File(c.name)));

        host.m_host.Clear();
        // Quiet mode holds back the box only; the load must still return false.
        image.SetQuiet(true);
        EXPECT_FALSE(image.Load(dir.File(c.name), false, 0));
        EXPECT_TRUE(host.m_host.Boxes().empty());
    }
}

TEST(ImageFilePngMemory, WrittenPicturesReadBackEqual) {
    struct Case {
        int bitsPerPixel;
        int width, height;
    };
    // Covers RGBA, RGB and grey. The buffers take 60, 42 and 9 bytes, with odd row lengths among
    // them, so any padding of rows would shift the data.
    for (const Case c : {Case{32, 5, 3}, Case{24, 7, 2}, Case{8, 3, 3}}) {
        SCOPED_TRACE(c.bitsPerPixel);
        std::vector<uint8_t> pixels(size_t(c.width) * c.height * c.bitsPerPixel / 8);
        // Gives 11, 48, 85 and so on, modulo 256. As 37 is odd, no value repeats within 256 bytes,
        // so swapped rows or channels cannot go unnoticed.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 11);
        // Filled beforehand: a writer that appended would leave png three bytes longer than the
        // size it returns.
        std::vector<uint8_t> png{9, 9, 9};
        const int written = WritePngToMemory(pixels.data(), c.width, c.height, c.bitsPerPixel, png);
        ASSERT_GT(written, 0);
        EXPECT_EQ(size_t(written), png.size());

        std::vector<uint8_t> back(pixels.size(), 0xAB);
        int width = 0, height = 0;
        // The buffer is exactly as large as the pixels, the smallest that may succeed.
        ASSERT_EQ(ReadPngFromMemory(png.data(), png.size(), width, height, back.data(), back.size()), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(back, pixels);  // rows from the top of the buffer, in order

        // One byte too few for the rows: refused before anything is written.
        std::vector<uint8_t> small(pixels.size() - 1, 0xAB);
        EXPECT_EQ(ReadPngFromMemory(png.data(), png.size(), width, height, small.data(), small.size()), -3);
        // Cut data and data that is no PNG.
        EXPECT_EQ(ReadPngFromMemory(png.data(), png.size() - 20, width, height, back.data(), back.size()), -3);
        // Four bytes are fewer than the eight of a PNG signature, so the length has to be checked
        // as well as the contents.
        EXPECT_EQ(ReadPngFromMemory(pixels.data(), 4, width, height, back.data(), back.size()), -3);
    }
}

TEST(ImageFilePngMemory, LargeOutputGrowsAndBadInputFails) {
    // Noise compresses to more than the raw pixels; the output must grow past them.
    std::vector<uint8_t> noise(64 * 64 * 3);
    // A fixed seed gives the same noise in every run. The top byte of the state is used because
    // the low bits of such a generator repeat after a short cycle.
    uint32_t state = 12345;
    for (uint8_t& b : noise) b = uint8_t((state = state * 1103515245 + 12345) >> 24);
    std::vector<uint8_t> png;
    const int written = WritePngToMemory(noise.data(), 64, 64, 24, png);
    // The raw pixels take 64 * 64 * 3 = 12288 bytes. PNG adds a filter byte for each row and its
    // chunks, so data that does not shrink ends up larger.
    ASSERT_GT(written, int(noise.size()));
    std::vector<uint8_t> back(noise.size());
    int width = 0, height = 0;
    ASSERT_EQ(ReadPngFromMemory(png.data(), png.size(), width, height, back.data(), back.size()), 0);
    EXPECT_EQ(back, noise);

    EXPECT_EQ(WritePngToMemory(noise.data(), 0, 4, 24, png), -3);
    EXPECT_EQ(WritePngToMemory(noise.data(), 4, 4, 3, png), -3);  // no grey PNG has 3 bits
    // png still held the good picture from above, so a refused write empties its output.
    EXPECT_TRUE(png.empty());
}

TEST(ImageFileJpeg, JpegLoadsOpaque) {
    TempDir dir;
    WriteJpegFile(dir.File(L"photo.jpg"), 16, 8, 200, 40, 90);
    // Thirty bytes reach no further than the first header segments, so no pixel can be decoded
    // from them.
    WriteAll(dir.File(L"cut.jpeg"), qel::test::ReadAll(dir.File(L"photo.jpg")).substr(0, 30));
    CImageFile image;
    // The key flag is set on purpose: the alpha of 255 checked below shows it has no effect on a
    // JPEG.
    ASSERT_TRUE(image.Load(dir.File(L"photo.jpg"), true, 0));
    ASSERT_EQ(image.GetWidth(), 16);
    ASSERT_EQ(image.GetHeight(), 8);
    // The last column of the first and the last row is checked, where a wrong stride or a missing
    // row would show first.
    for (int y : {0, 7}) {
        const std::vector<uint8_t> p = Pixel(image, 15, y);
        EXPECT_NEAR(p[0], 200, 4);
        EXPECT_NEAR(p[1], 40, 4);
        EXPECT_NEAR(p[2], 90, 4);
        EXPECT_EQ(p[3], 255);
    }
    // The same bytes under the longer ending, so that both endings are covered by a load that
    // succeeds.
    WriteAll(dir.File(L"photo.jpeg"), qel::test::ReadAll(dir.File(L"photo.jpg")));
    CImageFile second;
    EXPECT_TRUE(second.Load(dir.File(L"photo.jpeg"), false, 0));
    CImageFile cut;
    EXPECT_FALSE(cut.Load(dir.File(L"cut.jpeg"), false, 0));
    EXPECT_FALSE(cut.Load(dir.File(L"missing.jpg"), false, 0));
    EXPECT_FALSE(cut.HasPixels());
}
