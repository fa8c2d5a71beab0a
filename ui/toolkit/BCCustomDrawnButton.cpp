/*
 * Draws a button's caption and then its extra texts, all shifted by the same offset while pressed.
 * An enabled caption and the extra texts are black with a white outline; a disabled caption is
 * embossed from two system colours.
 */
#include "ui/toolkit/BCCustomDrawnButton.h"

#include <algorithm>

#include "platform/gui/Font.h"
#include "ui/toolkit/MaskedBitmap.h"

namespace {

void TextAt(CDC* dc, const CString& text, int x, int y, COLORREF colour) {
    dc->SetTextColor(colour);
    // The rectangle is empty: DT_NOCLIP lets the text run on from its corner.
    CRect at(x, y, x, y);
    dc->DrawText(text, &at, DT_NOCLIP);
}

// White at the eight offsets around the point, then black on it.
void Outlined(CDC* dc, const CString& text, int x, int y) {
    static constexpr int kOffsets[8][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}};
    for (const auto& o : kOffsets) TextAt(dc, text, x + o[0], y + o[1], RGB(255, 255, 255));
    TextAt(dc, text, x, y, RGB(0, 0, 0));
}

}  // namespace

void CBCCustomDrawnButton::DrawCaption(CDC* dc, const CString& caption, int left, int top, int right, int bottom,
                                       BOOL pressed, BOOL disabled) {
    CFont* old = dc->SelectObject(m_pCaptionFont ? m_pCaptionFont : CFont::DefaultGuiFont());
    const int W = right - left, H = bottom - top;
    int margin = 0;
    // Leaves room for the widest shown image on the caption's side. An image 16 wide gives margin
    // 21, so a left caption starts at 26 and a right one ends just before W - 26.
    if (m_nAlignment == 2 || m_nAlignment == 3)
        for (const auto& d : ShownImages())
            if (d->m_nPlacement == m_nAlignment && d->m_pBitmap)
                margin = std::max(margin, d->m_pBitmap->GetWidth() + 5);
    int x = m_nAlignment == 3 ? W - margin - 5 : margin + 5;
    CRect measure(left, top, right, bottom);
    dc->DrawText(caption, &measure, DT_CALCRECT | DT_NOCLIP);
    if (m_nAlignment == 3) x -= measure.Width() + 1;
    int y = (H - measure.Height()) / 2;
    // -1 means not set; any other value replaces the computed coordinate, each axis on its own.
    if (m_nCaptionX != -1) x = m_nCaptionX;
    if (m_nCaptionY != -1) y = m_nCaptionY;
    const int dx = pressed ? m_nPressedOffsetX : 0, dy = pressed ? m_nPressedOffsetY : 0;
    if (disabled) {
        // The highlight goes first, one pixel down and right, so that the shadow copy lies over
        // it.
        TextAt(dc, caption, x + dx + 1, y + dy + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        TextAt(dc, caption, x + dx, y + dy, GetSysColor(COLOR_BTNSHADOW));
    } else {
        Outlined(dc, caption, x + dx, y + dy);
    }
    for (const auto& t : Texts()) Outlined(dc, t->m_strText, t->m_x + dx, t->m_y + dy);
    dc->SelectObject(old);
}
