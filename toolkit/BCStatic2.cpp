/*
 * Sets the label's look after the button's Create, even when that fails, and returns its result.
 */
#include "toolkit/BCStatic2.h"

BOOL CBCStatic2::CreateStatic(const wchar_t* caption, DWORD style, const CRect& rect, CWnd* parent) {
    BOOL created = Create(caption, style, rect, parent, 0xFFFF);
    m_nPressedOffsetX = m_nPressedOffsetY = 0;
    m_crHoverText = RGB(0, 0, 0);
    m_bUseHoverText = TRUE;
    return created;
}
