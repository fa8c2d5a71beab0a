/*
 * Draws pictures of map objects and unit types into device contexts and turns them into button
 * images. CDCPictureSurface adapts a DC to the picture interface that DrawPictureWithFlag draws
 * through, and magenta serves as the transparent key in each drawing call. The button helpers
 * first render into an off-screen bitmap and then hand that bitmap over to the button.
 */
#include "ui/ingame/ObjectPictures.h"

#include <vector>

#include "objects/InfoLines.h"
#include "objects/PoiObject.h"
#include "platform/gui/DC.h"
#include "rules/UnitPicture.h"
#include "toolkit/BCButton.h"
#include "toolkit/MaskedBitmap.h"

namespace {

constexpr int kPictureBox = 64;  // room for an object's picture and its marks

// Fills the bitmap with magenta (the key the button leaves out).
void FillKey(CMaskedBitmap& bitmap, CDC& dc, int width, int height) {
    bitmap.CreateCompatibleBitmap(&dc, width, height);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(CRect(0, 0, width, height), kMagenta);
}

}  // namespace

void CDCPictureSurface::DrawSprite(const CMapSprite& sprite, int x, int y) {
    (void)sprite;
    (void)x;
    (void)y;
}

void CDCPictureSurface::DrawBitmap(const CMaskedBitmap& picture, int x, int y) {
    const_cast<CMaskedBitmap&>(picture).DrawTransparent(&m_dc, x, y, kMagenta);
}

void CDCPictureSurface::DrawBitmapCentred(const CMaskedBitmap& picture, int x, int y) {
    auto& p = const_cast<CMaskedBitmap&>(picture);
    // A negative centre means the picture sets none, so half its height stands in: a picture 40
    // high is then drawn from y - 20. Horizontally the middle is used in either case.
    const int cy = p.GetCenterY() >= 0 ? p.GetCenterY() : p.GetHeight() / 2;
    p.DrawTransparent(&m_dc, x - p.GetWidth() / 2, y - cy, kMagenta);
}

void CDCPictureSurface::DrawUnitPicture(const CUnitPicture& picture, int x, int y) {
    if (auto bitmap = MakeUnitPictureBitmap(picture)) bitmap->DrawTransparent(&m_dc, x, y, kMagenta);
}

std::unique_ptr<CMaskedBitmap> MakeUnitPictureBitmap(const CUnitPicture& picture) {
    if (picture.IsEmpty()) return nullptr;
    const int w = picture.GetWidth(), h = picture.GetHeight();
    // Four bytes a pixel and no padding between rows, which is why the stride passed on below is w
    // * 4.
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = picture.GetPixel(x, y);  // 0x00BBGGRR
            uint8_t* p = &bgra[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            // The channels change order here: 0x00102030 becomes the bytes 10 20 30 FF, blue
            // first, with full alpha.
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
            p[3] = 255;
        }
    auto bitmap = std::make_unique<CMaskedBitmap>();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    bitmap->CreateCompatibleBitmap(&dc, w, h);
    CBitmap source;
    source.CreateFromPixels(w, h, bgra.data(), w * 4, PixelFormat::BGRA);
    CDC from;
    from.CreateCompatibleDC(nullptr);
    // The source bitmap is declared before the DC that selects it, so on return the DC is
    // destroyed first.
    from.SelectObject(&source);
    dc.SelectObject(bitmap.get());
    dc.BitBlt(0, 0, w, h, &from, 0, 0, SRCCOPY);
    return bitmap;
}

void DrawObjectPicture(CPoiObject& object, CDC& dc, int x, int y) {
    CDCPictureSurface surface(dc);
    DrawPictureWithFlag(object, surface, x, y);
}

void AddObjectPictureToButton(CPoiObject& object, CBCButton& button, int x, int y) {
    auto bitmap = std::make_unique<CMaskedBitmap>();
    {
        // The inner scope ends the DC before the bitmap goes to the button, so the bitmap is no
        // longer selected anywhere when it changes owner.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        FillKey(*bitmap, dc, kPictureBox, kPictureBox);
        DrawObjectPicture(object, dc, kPictureBox / 2, kPictureBox / 2);
    }
    // The object was drawn around (32, 32) of the box, so moving the box by half its size puts
    // that point on (x, y).
    button.AddImage(bitmap.release(), x - kPictureBox / 2, y - kPictureBox / 2, kMagenta, TRUE);
}

void AddUnitPictureToButton(const CUnitPicture& picture, CBCButton& button, int x, int y) {
    // An empty picture gives a null bitmap and the button gets no image. Otherwise the picture's
    // own centre, not half its size, lands on (x, y).
    if (auto bitmap = MakeUnitPictureBitmap(picture))
        button.AddImage(bitmap.release(), x - picture.GetCenterX(), y - picture.GetCenterY(), kMagenta, TRUE);
}
