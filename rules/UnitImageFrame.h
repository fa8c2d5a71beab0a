// CUnitImageFrame: one frame picture of a unit image (a rotation frame, a
// combat frame or an animation frame): RGBA pixels with an anchor, read from
// a file through the picture loader or from the frame record of a ".unit2"
// file. The map view turns frames into textures; the frame record is the one
// its sprites write, so ".unit2" files are the same whichever side made them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/String.h"

class CByteStream;

class CUnitImageFrame {
public:
    // Largest picture a frame keeps in either direction (bigger ones are refused).
    static constexpr int kMaxSize = 256;
    // An anchor of kCentre at load means half the picture's size.
    static constexpr int kCentre = 999;

    CUnitImageFrame() = default;

    // Loading (a frame that fails keeps no pixels; the failure goes to "Errors.txt")
    // The picture file (program-relative or absolute path) with its anchor.
    bool Load(const CString& path, int anchorX, int anchorY);
    // Load of the name with ".png" appended unless it ends in ".png".
    bool LoadPng(const CString& name, int anchorX, int anchorY);
    // The colour picture name + "-Black.bmp" with its alpha from the red of
    // name + "-Mask.bmp" (both of one size).
    bool LoadBlackAndMask(const CString& name, int anchorX, int anchorY);
    // The colour picture with its alpha from the mask's red (both of one size).
    bool LoadWithMask(const CString& colourPath, const CString& maskPath, int anchorX, int anchorY);
    // Takes pixels as given: width x height RGBA, rows bottom-up.
    void SetPixels(int width, int height, std::vector<uint8_t> rgbaBottomUp);
    // Drops the pixels; size and offsets back to 0, the anchor stays.
    void Free();

    // Pictures
    bool HasPixels() const { return !m_pixels.empty(); }
    int GetImageWidth() const { return m_iWidth; }
    int GetImageHeight() const { return m_iHeight; }
    // Pixel (x, row) with row 0 the bottom row; no range check.
    const uint8_t* PixelAt(int x, int row) const { return &m_pixels[(static_cast<size_t>(row) * m_iWidth + x) * 4]; }
    const std::vector<uint8_t>& GetPixels() const { return m_pixels; }

    // Anchor: the picture point placed at the drawing position
    int GetAnchorX() const { return m_iAnchorX; }
    int GetAnchorY() const { return m_iAnchorY; }
    void SetAnchorX(int x) { m_iAnchorX = static_cast<int16_t>(x); }
    void SetAnchorY(int y) { m_iAnchorY = static_cast<int16_t>(y); }
    // Where a frame read from a record lies in its full picture.
    int GetDrawOffsetX() const { return m_iDrawOffsetX; }
    int GetDrawOffsetY() const { return m_iDrawOffsetY; }
    // The path of the last successful file load ("x" after a record read).
    const CString& GetLoadedPath() const { return m_strLoadedPath; }

    // The frame record (cropped to its visible pixels, 16-bit crop width and
    // height, run-length rows)
    void WriteTo(CByteStream& stream) const;
    // Replaces the picture with the record; false (stream marked overrun) when
    // the stream ran short or the crop is larger than a frame can be.
    bool ReadFrom(CByteStream& stream);
    // Fewest bytes a record can take (a picture without pixels).
    static constexpr int kMinRecordBytes = 17;

private:
    bool TakePicture(const CString& path, int width, int height, std::vector<uint8_t> rgbaBottomUp,
                     int anchorX, int anchorY);

    int16_t m_iWidth = 0;          // picture size in pixels
    int16_t m_iHeight = 0;
    int16_t m_iAnchorX = 0;        // anchor point in the picture
    int16_t m_iAnchorY = 0;
    int16_t m_iDrawOffsetX = 0;    // crop offset of a record (0 for a file)
    int16_t m_iDrawOffsetY = 0;
    std::vector<uint8_t> m_pixels; // width x height RGBA, rows bottom-up
    CString m_strLoadedPath;       // last loaded file, "x" after a record
};

// The smallest power of two from 2 to 256 not below the size (the texture size).
int FrameTextureSize(int size);
