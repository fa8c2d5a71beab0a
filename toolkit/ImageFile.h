// CImageFile: the one image-file loader. Turns a ".bmp", ".jpg", ".jpeg" or
// ".png" file into red, green, blue, alpha pixels, rows from the top. Beside it:
// the raw BMP reader of the sprites' black-and-mask pairs, and PNG decoding from
// and encoding into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/String.h"

// Largest picture any reader accepts: sides and pixel count. Anything larger is
// refused before memory is taken for it.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

class CImageFile {
public:
    // Loading. Each returns true when pixels were loaded; a failed load leaves
    // no pixels, no path and size 0.
    // Dispatch by the path's ending, case-sensitive: ".bmp", ".jpg", ".jpeg",
    // ".png"; any other ending loads nothing. The key colour (0x00BBGGRR)
    // applies to BMP files only.
    bool Load(const CString& path, bool keyFlag, uint32_t key);
    // 8-bit or 24-bit uncompressed bottom-up BMP; with the key flag, pixels of
    // the key colour get alpha 0. Silent on failure.
    bool LoadBmp(const CString& path, bool keyFlag, uint32_t key);
    // The same from a file's bytes.
    bool LoadBmpFromMemory(const uint8_t* data, size_t size, bool keyFlag, uint32_t key);
    // Baseline or progressive JPEG; alpha 255. Silent on failure.
    bool LoadJpeg(const CString& path);
    // PNG through ReadPngFile; a failure shows a message box saying what
    // failed, unless the loader was made quiet.
    bool LoadPng(const CString& path);

    // Failures of LoadPng are not shown (callers that report on their own).
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }

    // Results
    const CString& GetPath() const { return m_strPath; }  // set only on success
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    bool HasPixels() const { return !m_pixels.empty(); }
    // width x height x 4 bytes, rows top-down, red, green, blue, alpha.
    const std::vector<uint8_t>& GetPixels() const { return m_pixels; }
    // Hands the pixels over and forgets them.
    std::vector<uint8_t> DetachPixels();

private:
    void Take(const CString& path, int width, int height, std::vector<uint8_t> pixels);

    CString m_strPath;              // the file that was loaded
    int m_iWidth = 0;               // pixels per row
    int m_iHeight = 0;              // rows
    std::vector<uint8_t> m_pixels;  // red, green, blue, alpha, rows from the top
    bool m_bQuiet = false;          // LoadPng shows no box
};

// Raw BMP

// A BMP split as the sprite loader takes it: the header block (everything
// between the 14-byte file header and the pixel data: the info header of at
// least 40 bytes and any palette) and the pixel data as stored (bottom-up rows
// padded to 4 bytes). Only uncompressed files with positive sizes within the
// limits, whose pixel data holds every row, are accepted.
struct CBmpData {
    std::vector<uint8_t> m_header;
    std::vector<uint8_t> m_pixels;

    int GetWidth() const;          // header offset 4
    int GetHeight() const;         // header offset 8
    int GetBitsPerPixel() const;   // header offset 14
    size_t GetStride() const;      // bytes per stored row
};

// Reads a BMP file (path in the 8-bit code page). False, with out emptied,
// when the file is missing or fails the checks above.
bool ReadBmpFile(const std::string& path, CBmpData& out);
bool ReadBmpFromMemory(const uint8_t* data, size_t size, CBmpData& out);

// PNG

enum class EPngFailure { None, Missing, NotPng, Damaged };

// Decodes a PNG file to 8-bit RGB or RGBA, top-down: 16-bit channels stripped,
// palettes and low bit depths expanded, transparency to alpha, grey to RGB,
// composited onto the file's background colour when it has one (whose red,
// green, blue are then written to background[0..2]), gamma corrected for a 2.2
// screen when the file gives its gamma. 1 on success, 0 on failure (pixels
// emptied; failure, when given, says why).
int ReadPngFile(const CString& path, std::vector<uint8_t>& pixels, int& width, int& height, int& channels,
                uint8_t* background = nullptr, EPngFailure* failure = nullptr);

// Decodes PNG data of the given size with no transformation, copying each row
// (bits per pixel / 8 x width bytes; 24 for RGB, 32 for RGBA, else the bit
// depth) one after another into the destination. 0 on success; -1 or -2 when
// libpng could not be set up; -3 when the data is not a PNG, is damaged, or
// its rows would not fit the destination's capacity.
int ReadPngFromMemory(const uint8_t* data, size_t size, int& width, int& height, uint8_t* destination,
                      size_t capacity);

// Encodes pixels (top-down rows) as a PNG into out (emptied first): 24 bits
// per pixel as RGB, 32 as RGBA, any other value v as grey of bit depth v.
// Returns the number of bytes written; -1 or -2 when libpng could not be set
// up, -3 on a libpng error (out is then emptied).
int WritePngToMemory(const uint8_t* pixels, int width, int height, int bitsPerPixel, std::vector<uint8_t>& out);

// The message for a failed PNG load of the path.
CString PngFailureText(EPngFailure failure, const CString& path);
