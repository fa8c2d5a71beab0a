// Map objects' and unit types' pictures on the interface's device contexts:
// a picture surface over a DC, and pictures made ready for buttons.
#pragma once

#include <memory>

#include "platform/gui/WinDefs.h"
#include "world/MapDrawing.h"

class CBCButton;
class CDC;
class CMaskedBitmap;
class CPoiObject;
class CUnitPicture;

// Draws pictures into a DC with their magenta pixels left out. The map's
// sprites (marks, flags) have no interface picture and are left out too.
class CDCPictureSurface : public IPictureSurface {
public:
    explicit CDCPictureSurface(CDC& dc) : m_dc(dc) {}
    void DrawSprite(const CMapSprite& sprite, int x, int y) override;
    void DrawBitmap(const CMaskedBitmap& picture, int x, int y) override;
    void DrawBitmapCentred(const CMaskedBitmap& picture, int x, int y) override;
    void DrawUnitPicture(const CUnitPicture& picture, int x, int y) override;

private:
    CDC& m_dc;
};

// A unit type's picture as an interface picture (null for an empty one).
std::unique_ptr<CMaskedBitmap> MakeUnitPictureBitmap(const CUnitPicture& picture);
// The object's picture with its marks, centred on (x, y) of the DC.
void DrawObjectPicture(CPoiObject& object, CDC& dc, int x, int y);
// Places the object's picture centred on (x, y) of the button (the button
// owns the picture made for it).
void AddObjectPictureToButton(CPoiObject& object, CBCButton& button, int x, int y);
// The same for a unit type's picture.
void AddUnitPictureToButton(const CUnitPicture& picture, CBCButton& button, int x, int y);
