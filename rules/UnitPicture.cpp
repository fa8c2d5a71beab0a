/*
 * Turns an image file into a block of opaque colours and finds the centre of what is drawn on it.
 * LoadWithKeyColor reads into a temporary picture, sizes the block through Create and flattens
 * alpha against the key colour pixel by pixel. Create drops the cached centre, and GetCenterX or
 * GetCenterY refills both coordinates in one pass on demand. SetPixel leaves that cache alone, so
 * after painting over a picture whose centre was already asked, ComputeCenter has to be called
 * again.
 */
#include "rules/UnitPicture.h"

#include <algorithm>

#include "core/AppEnvironment.h"
#include "core/PictureCenter.h"
#include "platform/HostServices.h"
#include "rules/PictureLoader.h"
#include "rules/UnitImageEnvironment.h"

bool CUnitPicture::LoadWithKeyColor(const CString& path, uint32_t keyColour, bool masked) {
    CPicturePixels picture;
    if (!qel::LoadPictureFile(qel::ResolveProgramPath(path), picture)) {
        const CString message = FormatString(L"Error Loading File: %s", path);
        LogFileError(message);
        qel::ShowPictureErrorBox(message);
        Create(10, 10);  // stays drawable
        return false;
    }
    Create(picture.m_iWidth, picture.m_iHeight);
    const int key[3] = {static_cast<int>(keyColour & 0xFF), static_cast<int>((keyColour >> 8) & 0xFF),
                        static_cast<int>((keyColour >> 16) & 0xFF)};
    for (int y = 0; y < m_iHeight; ++y) {
        for (int x = 0; x < m_iWidth; ++x) {
            const uint8_t* p = picture.PixelAt(x, y);
            const int a = p[3];
            uint32_t colour;
            if (a == 255) {
                colour = RGBColour(p[0], p[1], p[2]);
            } else if (a == 0) {
                colour = masked ? kColourMagenta : keyColour;
            } else {
                int c[3];
                // Integer blend that rounds down: a channel of 200 with alpha 128 over a key
                // channel of 0 gives 200 * 128 / 255 = 100. The key is keyColour here even when
                // masked is set.
                for (int i = 0; i < 3; ++i) c[i] = (p[i] * a + key[i] * (255 - a)) / 255;
                colour = RGBColour(c[0], c[1], c[2]);
            }
            SetPixel(x, y, colour);
        }
    }
    return true;
}

void CUnitPicture::Create(int width, int height) {
    // One bad side empties both, so a negative size never reaches the size_t product below.
    if (width <= 0 || height <= 0) width = height = 0;
    m_iWidth = width;
    m_iHeight = height;
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    m_iCenterX = m_iCenterY = -1;
}

uint32_t CUnitPicture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) return 0;
    return m_pixels[static_cast<size_t>(y) * m_iWidth + x];
}

void CUnitPicture::SetPixel(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) return;
    m_pixels[static_cast<size_t>(y) * m_iWidth + x] = colour;
}

void CUnitPicture::ComputeCenter(uint32_t keyColour) const {
    qel::ComputeKeyedCenter(m_iWidth, m_iHeight, keyColour, [this](int x, int y) { return GetPixel(x, y); },
                            m_iCenterX, m_iCenterY);
}

int CUnitPicture::GetCenterX() const {
    if (m_iHeight > 0 && m_iCenterX < 0) ComputeCenter(kColourMagenta);
    return m_iCenterX;
}

int CUnitPicture::GetCenterY() const {
    if (m_iHeight > 0 && m_iCenterY < 0) ComputeCenter(kColourMagenta);
    return m_iCenterY;
}
