// One-pixel rules of the panels (the spreadsheet's dividers, the list
// display's edges): labels with no caption in one colour.
#pragma once

#include "toolkit/BCStatic2.h"

BOOL CreateRule(CBCStatic2& rule, const CRect& rect, CWnd* parent, COLORREF colour);
