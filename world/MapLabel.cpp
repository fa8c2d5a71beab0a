/*
 * Saves, measures and draws a map label, keeping its rendered textures between draws. Draw renders
 * them again when text or size differs from what was last drawn, and stores the new width.
 * GetBounds relies on that width, so the rectangle has no width before the first rendering and
 * keeps the old one after a change until the next Draw.
 */
#include "world/MapLabel.h"

#include "core/ByteStream.h"
#include "world/FloatToInt.h"
#include "world/MapDrawing.h"

CMapLabel::CMapLabel() = default;
CMapLabel::~CMapLabel() = default;

void CMapLabel::Serialize(CByteStream& stream) const {
    stream.WriteInt16(kVersion);
    stream.WriteUnicodeString(m_strText);
    stream.WriteFloat(m_fAlpha);
    m_Location.Serialize(stream);
    stream.WriteInt32(m_iSize);
}

bool CMapLabel::Deserialize(CByteStream& stream) {
    const int version = stream.GetInt16();
    // A version below 1 reads no text and keeps the present one.
    CString text = m_strText;
    if (version == 1) {
        stream.ReadAnsiString(text);
    } else if (version >= 2) {
        text = stream.GetUnicodeString();
    }
    const float alpha = stream.GetFloat();
    CLocation location;
    location.Deserialize(stream);
    const int size = stream.GetInt32();
    // Everything is read into locals first, so a short stream leaves no half-loaded label.
    if (stream.HasOverrun()) return false;
    m_strText = text;
    m_fAlpha = alpha;
    m_Location = location;
    m_iSize = size;
    return true;
}

int CMapLabel::GetSizeHeight(int size) {
    switch (size) {
        case 1: return 21;
        case 2: return 26;
        case 3: return 34;
        case 4: return 52;
        default: return 12;
    }
}

CLabelBounds CMapLabel::GetBounds() const {
    // Integer halving, as in Draw, keeps the frame in line with the text: width 101 at x = 200
    // gives h = 50 and edges 150 and 250.
    const int h = m_iWidth / 2;
    CLabelBounds bounds;
    bounds.m_iLeft = TruncateToInt(static_cast<double>(m_Location.m_fX - h));
    bounds.m_iRight = TruncateToInt(static_cast<double>(m_Location.m_fX + h));
    bounds.m_iTop = TruncateToInt(static_cast<double>(m_Location.m_fY - 10.0f));
    // Widened so a top near the int limit cannot overflow.
    const long long bottom = static_cast<long long>(bounds.m_iTop) + GetSizeHeight(m_iSize);
    bounds.m_iBottom = static_cast<int>(bottom > 2147483647LL ? 2147483647LL : bottom);
    return bounds;
}

void CMapLabel::SetColour(uint8_t red, uint8_t green, uint8_t blue) {
    // The bytes are stored blue first, and the getters rely on this order.
    m_Colour[0] = blue;
    m_Colour[1] = green;
    m_Colour[2] = red;
}

void CMapLabel::Draw(IMapDrawing& drawing, bool bWithFrame) {
    const CDrawColour colour{GetRed() / 255.0f, GetGreen() / 255.0f, GetBlue() / 255.0f};

    if (m_strText != m_strDrawnText || m_iSize != m_iDrawnSize) {
        // Recorded even for a size outside 1-4, which drops the textures and sets the width to 0,
        // so only an asked-for frame is drawn.
        m_iDrawnSize = m_iSize;
        m_strDrawnText = m_strText;
        m_pLeftTexture.reset();
        m_pRightTexture.reset();
        m_iWidth = 0;
        if (m_iSize >= 1 && m_iSize <= 4) {
            m_iWidth = drawing.RenderLabelText(m_strText, m_iSize, m_pLeftTexture, m_pRightTexture);
        }
    }

    const float left = m_Location.m_fX - static_cast<float>(m_iWidth / 2);
    const float top = m_Location.m_fY - 10.0f;
    if (m_pLeftTexture) m_pLeftTexture->DrawWrapped(left, top, colour, m_fAlpha);
    // The right texture continues where the 256-pixel left one ends.
    if (m_pRightTexture) m_pRightTexture->DrawWrapped(left + 256.0f, top, colour, m_fAlpha);

    if (bWithFrame) {
        // Taken after the rendering above, so the frame uses the new width.
        const CLabelBounds bounds = GetBounds();
        // The right edge moves out by one unit, except at the int limit, where adding would
        // overflow.
        const int right = bounds.m_iRight < 2147483647 ? bounds.m_iRight + 1 : bounds.m_iRight;
        drawing.DrawFrame(bounds.m_iLeft, bounds.m_iTop, right, bounds.m_iBottom, CDrawColour{0.8f, 0.8f, 0.8f});
    }
}
