// The world's drawing interface over the map window's OpenGL context: label
// textures and labels in the four label fonts, frame lines, the border mark,
// sprites, unit picture frames, lines and ellipses, each at its position and
// at the wrapped copies in view.
#pragma once

#include "world/MapDrawing.h"

class CGLMapDrawing : public IMapDrawing {
public:
    int RenderLabelText(const CString& text, int sizeClass, std::unique_ptr<IMapTexture>& left,
                        std::unique_ptr<IMapTexture>& right) override;
    void DrawFrame(int left, int top, int right, int bottom, const CDrawColour& colour) override;
    void DrawBorderMark(float x, float y, const CDrawColour& colour, float alpha) override;
    // The pictures of the kinds the map's own files hold; a small square in
    // the tint for the others until the graphics bundle names them.
    void DrawSprite(const CMapSprite& sprite, float x, float y, const CSpriteStyle& style) override;
    void DrawUnitFrame(const CUnitImageFrame& frame, float x, float y, const CSpriteStyle& style) override;
    void DrawLine(const CLineVertex& from, const CLineVertex& to, float width) override;
    void DrawEllipse(float centreX, float centreY, float rx, float ry, float angleDegrees, const CDrawColour& colour,
                     float alpha, float width) override;
    void DrawLabel(const CString& text, float x, float y, const CDrawColour& colour, float alpha,
                   int sizeClass) override;
    int GetLabelWidth(const CString& text, int sizeClass) override;
    double GetClockSeconds() override;
    int GetBlinkCounter() override;
};
