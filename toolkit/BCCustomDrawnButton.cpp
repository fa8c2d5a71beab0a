/*
 * Every piece of text goes through TextAt: a disabled caption as a highlight copy under a shadow
 * copy, everything else through Outlined, which draws it nine times.
 */
#include "toolkit/BCCustomDrawnButton.h"

#include "platform/gui/Font.h"

namespace {

void TextAt(CDC* dc, const CString& text, int x, int y, COLORREF colour) {
    dc->SetTextColor(colour);
    // The rectangle is empty and serves only as an anchor, so without DT_NOCLIP nothing would be
    // visible.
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
    const CPoint at = CaptionOrigin(dc, caption, left, top, right, bottom, pressed, false);
    if (disabled) {
        TextAt(dc, caption, at.x + 1, at.y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        TextAt(dc, caption, at.x, at.y, GetSysColor(COLOR_BTNSHADOW));
    } else {
        Outlined(dc, caption, at.x, at.y);
    }
    // CaptionOrigin already receives the pressed state; the extra texts need the shift added here.
    const int dx = pressed ? m_nPressedOffsetX : 0, dy = pressed ? m_nPressedOffsetY : 0;
    for (const auto& t : Texts()) Outlined(dc, t->m_strText, t->m_x + dx, t->m_y + dy);
    // The device context belongs to the caller, so its font is put back.
    dc->SelectObject(old);
}
