// CBCCustomDrawnButton: a button whose caption and text pieces are drawn
// black with a white outline, readable over any picture.
#pragma once

#include "toolkit/BCButton.h"

class CBCCustomDrawnButton : public CBCButton {
public:
    // Alignment 3 is right; every other value is left (no centring).
    void DrawCaption(CDC* dc, const CString& caption, int left, int top, int right, int bottom, BOOL pressed,
                     BOOL disabled) override;
};
