// CMapLabel: a text placed on the map with its size class, colour and opacity.
// The world keeps a list of them and saves text, alpha, location and size; the
// map view draws them through IMapDrawing, re-rendering the text's textures
// only when the text or the size changed.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/String.h"
#include "world/Location.h"

class CByteStream;
class IMapDrawing;
class IMapTexture;

// A rectangle in world units.
struct CLabelBounds {
    int m_iLeft = 0;
    int m_iTop = 0;
    int m_iRight = 0;
    int m_iBottom = 0;
};

class CMapLabel {
public:
    CMapLabel();
    ~CMapLabel();
    CMapLabel(const CMapLabel&) = delete;
    CMapLabel& operator=(const CMapLabel&) = delete;

    // Saving: int16 version 2, wide text, alpha, location, size. The reader
    // takes version 1's text as 8-bit text; false on a short stream (the label
    // then keeps what it held).
    void Serialize(CByteStream& stream) const;
    bool Deserialize(CByteStream& stream);
    static constexpr int kVersion = 2;

    // Geometry: the rectangle the drawn text covers, world units; the text's
    // top edge is 10 units above the location.
    CLabelBounds GetBounds() const;
    // Height of a size class: 21, 26, 34, 52, or 12 for a size outside 1-4.
    static int GetSizeHeight(int size);

    // Drawing (user-interface thread)
    void Draw(IMapDrawing& drawing, bool bWithFrame);

    // The colour's red, green and blue bytes (the alpha byte is not used).
    void SetColour(uint8_t red, uint8_t green, uint8_t blue);
    uint8_t GetRed() const { return m_Colour[2]; }
    uint8_t GetGreen() const { return m_Colour[1]; }
    uint8_t GetBlue() const { return m_Colour[0]; }
    int GetWidth() const { return m_iWidth; }

    CString m_strText;                // the label
    float m_fAlpha = 0.5f;            // opacity when drawn
    CLocation m_Location;             // horizontal centre of the text
    int m_iSize = 1;                  // font size class 1-4

private:
    uint8_t m_Colour[4] = {255, 255, 255, 255};  // blue, green, red, alpha; not saved
    int m_iDrawnSize = 0;                         // size the textures were made for
    CString m_strDrawnText;                       // text the textures were made for
    int m_iWidth = 0;                             // pixels of the rendered text
    std::unique_ptr<IMapTexture> m_pLeftTexture;  // the first 256 pixels
    std::unique_ptr<IMapTexture> m_pRightTexture; // the next 256 pixels
};
