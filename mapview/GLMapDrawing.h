// The world's drawing interface over the map window's OpenGL context: label
// textures in the four label fonts, frame lines and the border-mark sprite.
#pragma once

#include "world/MapDrawing.h"

class CGLMapDrawing : public IMapDrawing {
public:
    int RenderLabelText(const CString& text, int sizeClass, std::unique_ptr<IMapTexture>& left,
                        std::unique_ptr<IMapTexture>& right) override;
    void DrawFrame(int left, int top, int right, int bottom, const CDrawColour& colour) override;
    void DrawBorderMark(float x, float y, const CDrawColour& colour, float alpha) override;
};
