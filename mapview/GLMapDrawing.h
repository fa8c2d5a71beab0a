// The world's drawing interface over the map window's OpenGL context: label
// textures and labels in the four label fonts, frame lines, the border mark,
// sprites, unit picture frames, lines and ellipses, each at its position and
// at the wrapped copies in view.
#pragma once

#include <vector>

#include "world/MapDrawing.h"

class CAppImages;
class CGLSprite;
class CPlayer;
class CWorldBuildDesc;

class CGLMapDrawing : public IMapDrawing {
public:
    int RenderLabelText(const CString& text, int sizeClass, std::unique_ptr<IMapTexture>& left,
                        std::unique_ptr<IMapTexture>& right) override;
    void DrawFrame(int left, int top, int right, int bottom, const CDrawColour& colour) override;
    void DrawBorderMark(float x, float y, const CDrawColour& colour, float alpha) override;
    // The graphics bundle's picture of the mark once its game images are
    // loaded (player flags from the settings' flag files); before that the
    // few marks with files of their own, and small tinted squares.
    void DrawSprite(const CMapSprite& sprite, float x, float y, const CSpriteStyle& style) override;
    void DrawUnitFrame(const CUnitImageFrame& frame, float x, float y, const CSpriteStyle& style) override;
    void DrawLine(const CLineVertex& from, const CLineVertex& to, float width) override;
    void DrawEllipse(float centreX, float centreY, float rx, float ry, float angleDegrees, const CDrawColour& colour,
                     float alpha, float width) override;
    // The lit marker, at the pose and its wrapped copies.
    void DrawMissileMarker(const CAffineMatrix& pose) override;
    void DrawLabel(const CString& text, float x, float y, const CDrawColour& colour, float alpha,
                   int sizeClass) override;
    int GetLabelWidth(const CString& text, int sizeClass) override;
    double GetClockSeconds() override;
    int GetBlinkCounter() override;

    // The players whose flags are drawn; null: player flags draw as squares.
    const CWorldBuildDesc* m_pSettings = nullptr;

private:
    // The bundle's flag for the player's flag file, looked up once per file.
    CGLSprite* PlayerFlagSprite(const CPlayer& player);
    struct SFlag {
        bool asked = false;
        const CAppImages* bundle = nullptr;
        CString file;
        CGLSprite* sprite = nullptr;
    };
    std::vector<SFlag> m_Flags;  // by player number
};
