/*
 * Sets the label's colour before creating its window; the result is CreateStatic's.
 */
#include "toolkit/PanelRule.h"

BOOL CreateRule(CBCStatic2& rule, const CRect& rect, CWnd* parent, COLORREF colour) {
    rule.m_crBackground = colour;
    return rule.CreateStatic(L"", WS_CHILD | WS_VISIBLE, rect, parent);
}
