// What the world's records need of the map view when they draw themselves: the
// label textures made with the application's four label fonts, frame lines and
// the border-mark sprite. The map view implements it over OpenGL and hands it
// to the draw calls; tests pass a recording fake.
#pragma once

#include <memory>

#include "platform/String.h"

// A colour of three fractions 0..1.
struct CDrawColour {
    float m_fRed = 0.0f;
    float m_fGreen = 0.0f;
    float m_fBlue = 0.0f;
};

// A texture the map view made; freed with its owner.
class IMapTexture {
public:
    virtual ~IMapTexture() = default;
    // Draws the texture with its top-left corner at (x, y), world units, and at
    // every wrapped copy of that point that is in view.
    virtual void DrawWrapped(float x, float y, const CDrawColour& colour, float alpha) = 0;
};

class IMapDrawing {
public:
    virtual ~IMapDrawing() = default;

    // Renders text with the application's label font of the size class (1-4)
    // into two textures, the left 256 pixels and the next 256; returns the
    // width of the rendered text in pixels.
    virtual int RenderLabelText(const CString& text, int sizeClass, std::unique_ptr<IMapTexture>& left,
                                std::unique_ptr<IMapTexture>& right) = 0;
    // Outlines the rectangle (world units) with lines one pixel wide.
    virtual void DrawFrame(int left, int top, int right, int bottom, const CDrawColour& colour) = 0;
    // The border-mark sprite tinted, at (x, y) and at every wrapped copy in view.
    virtual void DrawBorderMark(float x, float y, const CDrawColour& colour, float alpha) = 0;
};
