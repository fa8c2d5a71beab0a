// CUnitPicture: the picture of a unit image shown in dialogs and lists: a
// width x height block of colours (0x00BBGGRR, rows from the top) with a key
// colour for its transparent pixels and a cached centre. The window layer
// draws it; the rules only fill it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/String.h"

constexpr uint32_t RGBColour(int r, int g, int b) {
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16);
}
constexpr uint32_t kColourMagenta = RGBColour(255, 0, 255);
constexpr uint32_t kColourLightGrey = RGBColour(210, 210, 210);

class CUnitPicture {
public:
    CUnitPicture() = default;

    // Loading
    // Reads the file through the picture loader; pixels with alpha 255 keep
    // their colour, partly transparent ones are blended onto the key colour,
    // fully transparent ones become the key colour (magenta when masked is set).
    // A file that cannot be read writes "Error Loading File: %s" to
    // "Errors.txt", shows it in a message box, leaves a 10 x 10 picture and
    // returns false.
    bool LoadWithKeyColor(const CString& path, uint32_t keyColour, bool masked);
    // LoadWithKeyColor with black and masked off (for opaque pictures).
    bool Load(const CString& path) { return LoadWithKeyColor(path, 0, false); }
    // A new picture of that size, all black; the centre is forgotten.
    void Create(int width, int height);
    void Clear() { Create(0, 0); }

    // Pixels
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    bool IsEmpty() const { return m_iWidth <= 0 || m_iHeight <= 0; }
    // Colour of (x, y), y from the top; 0 outside the picture.
    uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t colour);

    // Centre of the pixels that differ from the key colour
    void ComputeCenter(uint32_t keyColour) const;
    // The centre, computed with magenta on first use; -1 for an empty picture.
    int GetCenterX() const;
    int GetCenterY() const;

private:
    int m_iWidth = 0;
    int m_iHeight = 0;
    std::vector<uint32_t> m_pixels;  // rows from the top
    mutable int m_iCenterX = -1;     // -1 until computed (a cache)
    mutable int m_iCenterY = -1;
};
