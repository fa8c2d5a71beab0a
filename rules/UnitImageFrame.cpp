/*
 * Loads a frame picture, keeps it as RGBA with the bottom row first, and converts it to and from a
 * compact record. File loads and SetPixels end in TakePicture, which checks the size and sets
 * pixels, anchor and offsets together. WriteTo crops to the visible pixels and stores rows from
 * the top; ReadFrom undoes this and keeps only the crop, with draw offsets that tell where it lay
 * in the full picture.
 */
#include "rules/UnitImageFrame.h"

#include <algorithm>
#include <utility>

#include "core/AppEnvironment.h"
#include "core/BCString.h"
#include "core/ByteStream.h"
#include "rules/PictureLoader.h"
#include "rules/UnitImageEnvironment.h"

// Doubles from 2 until the size fits: 100 gives 128, 128 stays 128, and 300 stops at 256.
int FrameTextureSize(int size) {
    int t = 2;
    while (t < size && t < CUnitImageFrame::kMaxSize) t *= 2;
    return t;
}

// The size test comes before any member changes, so a refused picture leaves the frame as it was.
// Offsets return to 0 because these pixels are a whole picture, not a crop. With kCentre, a width
// of 101 gives anchor 50.
bool CUnitImageFrame::TakePicture(const CString& path, int width, int height, std::vector<uint8_t> rgbaBottomUp,
                                  int anchorX, int anchorY) {
    // Too large for a map texture: refused without a word, as the map view does.
    if (width > kMaxSize || height > kMaxSize) return false;
    m_iWidth = static_cast<int16_t>(width);
    m_iHeight = static_cast<int16_t>(height);
    m_pixels = std::move(rgbaBottomUp);
    m_iDrawOffsetX = m_iDrawOffsetY = 0;
    m_strLoadedPath = path;
    m_iAnchorX = static_cast<int16_t>(anchorX == kCentre ? width / 2 : anchorX);
    m_iAnchorY = static_cast<int16_t>(anchorY == kCentre ? height / 2 : anchorY);
    return true;
}

bool CUnitImageFrame::Load(const CString& path, int anchorX, int anchorY) {
    CPicturePixels picture;
    if (!qel::LoadPictureFile(qel::ResolveProgramPath(path), picture)) {
        LogFileError(FormatString(L"Error loading file %s", path));
        return false;
    }
    const int w = picture.m_iWidth, h = picture.m_iHeight;
    // TakePicture tests this too; testing here avoids copying a picture that would be refused.
    if (w > kMaxSize || h > kMaxSize) return false;
    std::vector<uint8_t> rows(picture.m_rgba.size());
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    // Turns the rows over, since the loader gives the top row first: with h = 3, row 0 goes to row
    // 2.
    for (int y = 0; y < h; ++y)
        std::copy_n(&picture.m_rgba[static_cast<size_t>(y) * rowBytes], rowBytes,
                    &rows[static_cast<size_t>(h - 1 - y) * rowBytes]);
    return TakePicture(path, w, h, std::move(rows), anchorX, anchorY);
}

bool CUnitImageFrame::LoadPng(const CString& name, int anchorX, int anchorY) {
    return Load(CBCString::EndsWith(name, L".png") ? name : name + L".png", anchorX, anchorY);
}

bool CUnitImageFrame::LoadBlackAndMask(const CString& name, int anchorX, int anchorY) {
    return LoadWithMask(name + L"-Black.bmp", name + L"-Mask.bmp", anchorX, anchorY);
}

bool CUnitImageFrame::LoadWithMask(const CString& colourPath, const CString& maskPath, int anchorX, int anchorY) {
    CPicturePixels colour, mask;
    if (!qel::LoadPictureFile(qel::ResolveProgramPath(colourPath), colour)) {
        LogFileError(FormatString(L"Cannot find file %s", colourPath));
        return false;
    }
    // The loop below reads both pictures at the same coordinates, so a mask of another size is
    // refused with the same message as a missing one.
    if (!qel::LoadPictureFile(qel::ResolveProgramPath(maskPath), mask) || mask.m_iWidth != colour.m_iWidth ||
        mask.m_iHeight != colour.m_iHeight) {
        LogFileError(FormatString(L"Cannot find file %s", maskPath));
        return false;
    }
    const int w = colour.m_iWidth, h = colour.m_iHeight;
    std::vector<uint8_t> rows(colour.m_rgba.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = colour.PixelAt(x, y);
            uint8_t* out = &rows[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            // Red 0 in the mask makes a pixel fully transparent, 255 fully opaque.
            out[3] = mask.PixelAt(x, y)[0];
        }
    }
    return TakePicture(colourPath, w, h, std::move(rows), anchorX, anchorY);
}

void CUnitImageFrame::SetPixels(int width, int height, std::vector<uint8_t> rgbaBottomUp) {
    // PixelAt does no range check, so the buffer must match the size exactly; anything else
    // empties the frame.
    if (width <= 0 || height <= 0 ||
        rgbaBottomUp.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        Free();
        return;
    }
    // Passing the present anchor on keeps it, except that a value equal to kCentre is turned into
    // the middle.
    const int16_t ax = m_iAnchorX, ay = m_iAnchorY;
    if (!TakePicture(CString(), width, height, std::move(rgbaBottomUp), ax, ay)) Free();
}

void CUnitImageFrame::Free() {
    m_pixels.clear();
    // clear alone would keep the memory reserved; this asks for it to be given back.
    m_pixels.shrink_to_fit();
    m_iWidth = m_iHeight = 0;
    m_iDrawOffsetX = m_iDrawOffsetY = 0;
}

// The header is one byte and eight 16-bit values, 17 bytes in all, which is kMinRecordBytes. A
// frame with no visible pixel ends right after it, so the constant must change along with this
// layout.
void CUnitImageFrame::WriteTo(CByteStream& stream) const {
    stream.WriteByte(1);
    const bool has = HasPixels();
    stream.WriteInt16(static_cast<int16_t>(has ? FrameTextureSize(m_iWidth) : 0));
    stream.WriteInt16(static_cast<int16_t>(has ? FrameTextureSize(m_iHeight) : 0));
    stream.WriteInt16(m_iAnchorX);
    stream.WriteInt16(m_iAnchorY);

    // The crop: the box of the pixels that are not fully transparent, rows
    // counted from the top of the picture.
    int firstCol = m_iWidth, lastCol = -1, firstRow = m_iHeight, lastRow = -1;
    // Takes rows counted from the top, while the pixels are stored from the bottom.
    auto alphaAt = [this](int x, int rowFromTop) { return PixelAt(x, m_iHeight - 1 - rowFromTop)[3]; };
    for (int r = 0; r < m_iHeight; ++r)
        for (int x = 0; x < m_iWidth; ++x)
            if (alphaAt(x, r) != 0) {
                firstCol = std::min(firstCol, x);
                lastCol = std::max(lastCol, x);
                firstRow = std::min(firstRow, r);
                lastRow = std::max(lastRow, r);
            }
    // The offset adds to the one the frame already has, so a frame read from
    // a record, or one whose pixels touch the top or left edge, keeps its place.
    int16_t offsetX = m_iDrawOffsetX, offsetY = m_iDrawOffsetY;
    // lastCol is still -1 when no pixel is visible, and the offset then stays unchanged. Otherwise
    // a frame with offset 4 whose first visible column is 10 is written with 14.
    if (lastCol >= 0) {
        offsetX = static_cast<int16_t>(offsetX + firstCol);
        offsetY = static_cast<int16_t>(offsetY + firstRow);
    }
    stream.WriteInt16(offsetX);
    stream.WriteInt16(offsetY);
    const int cropW = lastCol >= 0 ? lastCol - firstCol + 1 : 0;
    const int cropH = lastCol >= 0 ? lastRow - firstRow + 1 : 0;
    stream.WriteInt16(static_cast<int16_t>(cropW));
    stream.WriteInt16(static_cast<int16_t>(cropH));
    if (cropW == 0 || cropH == 0) return;
    for (int r = firstRow; r <= lastRow; ++r) {
        // First and last visible column of the row, counted from the left edge of the crop.
        // Transparent pixels between them are written too: visible columns 5 and 9 give the bytes
        // 5 and 9, then five pixels or 20 bytes.
        int f = -1, l = -1;
        for (int x = firstCol; x <= lastCol; ++x)
            if (alphaAt(x, r) != 0) {
                if (f < 0) f = x - firstCol;
                l = x - firstCol;
            }
        if (f < 0) {
            stream.WriteByte(0xFF);
            continue;
        }
        // Readers take a first column from 0x80 up for an empty row: start
        // such a row earlier, on transparent pixels.
        f = std::min(f, 0x7F);
        // A row that starts at column 200 is written from 127. The last column fits its byte
        // because no frame is wider than 256.
        stream.WriteByte(static_cast<uint8_t>(f));
        stream.WriteByte(static_cast<uint8_t>(l));
        for (int x = f; x <= l; ++x) stream.WriteRaw(PixelAt(firstCol + x, m_iHeight - 1 - r), 4);
    }
}

bool CUnitImageFrame::ReadFrom(CByteStream& stream) {
    stream.GetByte();   // version, not tested
    stream.GetInt16();  // buffer size of the writer, not needed
    stream.GetInt16();
    const int16_t anchorX = stream.GetInt16();
    const int16_t anchorY = stream.GetInt16();
    const int16_t offsetX = stream.GetInt16();
    const int16_t offsetY = stream.GetInt16();
    const int w = stream.GetInt16();
    const int h = stream.GetInt16();
    // No frame is larger than a texture holds.
    if (w < 0 || h < 0 || w > kMaxSize || h > kMaxSize) stream.SetOverrun();
    if (stream.HasOverrun()) {
        Free();
        return false;
    }
    // Zero-filled, so pixels the record skips come out fully transparent.
    std::vector<uint8_t> crop(static_cast<size_t>(w) * h * 4, 0);
    for (int r = 0; r < h && !stream.HasOverrun(); ++r) {
        // Read as a signed byte, 0xFF becomes -1 and marks an empty row, which has no last column
        // or pixels after it.
        const int f = static_cast<int8_t>(stream.GetByte());
        if (f < 0) continue;
        // The limit keeps a damaged column number from writing past the end of the row.
        const int l = std::min<int>(stream.GetByte(), w - 1);
        // Rows are stored top first; the picture keeps the bottom row first.
        for (int x = f; x <= l; ++x) stream.ReadRaw(&crop[(static_cast<size_t>(h - 1 - r) * w + x) * 4], 4);
    }
    // The rows went into a local buffer, so a short stream leaves an empty frame with its old
    // anchor instead of a half-filled one.
    Free();
    if (stream.HasOverrun()) return false;
    m_iAnchorX = anchorX;
    m_iAnchorY = anchorY;
    if (w > 0 && h > 0) {
        m_iWidth = static_cast<int16_t>(w);
        m_iHeight = static_cast<int16_t>(h);
        m_pixels = std::move(crop);
    }
    // The picture is now only the crop, while the anchor still refers to the full picture; the
    // offsets link the two.
    m_iDrawOffsetX = offsetX;
    m_iDrawOffsetY = offsetY;
    m_strLoadedPath = L"x";
    return true;
}
