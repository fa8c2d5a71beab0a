/*
 * Keeps the picture in step with the check state: Create, SetCheck and, through it, a click lead
 * to ShowStateImage, which reads the state back with GetCheck.
 */
#include "toolkit/BCToggleButton.h"

#include "toolkit/MaskedBitmap.h"
#include "toolkit/ToolkitPictures.h"

namespace {
constexpr const wchar_t* kChecked = L"Data\\Skins\\Default\\Check1.bmp";
constexpr const wchar_t* kUnchecked = L"Data\\Skins\\Default\\Check2.bmp";
}  // namespace

BOOL CBCToggleButton::Create(const wchar_t* caption, DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    CRect r = rect;
    r.bottom = r.top + m_nHeight;
    if (!CBCButton::Create(caption, style, r, parent, id)) return FALSE;
    m_nCaptionX = 14;
    Invalidate();
    ShowStateImage();
    return TRUE;
}

BOOL CBCToggleButton::SetCheck(int state, BOOL repaint) {
    CBCButton::SetCheck(state, repaint);
    ShowStateImage();
    return TRUE;
}

void CBCToggleButton::OnLButtonUp(UINT flags, CPoint point) {
    // A release flips the state only while m_bHovering is set, and before the base class handles
    // the message.
    if (m_bHovering) SetCheck(GetCheck() ? 0 : 1, TRUE);
    CBCButton::OnLButtonUp(flags, point);
}

void CBCToggleButton::ShowStateImage() {
    CMaskedBitmap* on = ToolkitPicture(kChecked);
    CMaskedBitmap* off = ToolkitPicture(kUnchecked);
    // Both go first so that repeated calls leave one picture; any state but 1 shows kUnchecked.
    if (on) RemoveImage(on);
    if (off) RemoveImage(off);
    if (CMaskedBitmap* shown = GetCheck() == 1 ? on : off) AddImage(shown, m_nImageX, m_nImageY, kMagenta, FALSE);
}
