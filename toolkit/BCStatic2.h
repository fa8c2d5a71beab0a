// CBCStatic2: the interface's label, a button that never looks pressed and
// whose hover text is black.
#pragma once

#include "toolkit/BCButton.h"

class CBCStatic2 : public CBCButton {
public:
    // Creates the label with the control id 0xFFFF.
    virtual BOOL CreateStatic(const wchar_t* caption, DWORD style, const CRect& rect, CWnd* parent);
};
