// Masked pictures: alpha flattened onto the key colour, failures reported
// once, the centre of the visible pixels, and drawing that leaves key pixels out.
#include <fstream>
#include <sstream>

#include "core/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/ImageFile.h"
#include "platform/HostServices.h"
#include "toolkit/MaskedBitmap.h"

namespace qel::gui::test {
namespace {

using qel::test::TempDir;

// Writes RGBA pixels (rows from the top) as a PNG.
CString WritePng(const TempDir& dir, const CString& name, int w, int h, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> png;
    EXPECT_GT(WritePngToMemory(rgba.data(), w, h, 32, png), 0);
    CString path = dir.File(name);
    std::ofstream(NativePath(path), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    return path;
}

TEST(MaskedBitmap, AlphaIsFlattenedOntoTheKeyColour) {
    TempDir dir;
    // black at alpha 128, red at alpha 0, opaque blue
    CString path = WritePng(dir, L"a.png", 3, 1, {0, 0, 0, 128, 255, 0, 0, 0, 0, 0, 255, 255});
    struct Case {
        COLORREF key;
        BOOL flag;
        COLORREF half, clear;
    } cases[] = {
        {kMagenta, FALSE, RGB(127, 0, 127), kMagenta},
        {RGB(0, 255, 0), FALSE, RGB(0, 127, 0), RGB(0, 255, 0)},
        {RGB(0, 255, 0), TRUE, RGB(0, 127, 0), kMagenta},
    };
    for (const Case& c : cases) {
        CMaskedBitmap bmp;
        ASSERT_TRUE(bmp.LoadWithKeyColor(path, c.key, c.flag));
        EXPECT_EQ(bmp.GetWidth(), 3);
        EXPECT_EQ(bmp.GetPixel(0, 0), c.half);
        EXPECT_EQ(bmp.GetPixel(1, 0), c.clear);
        EXPECT_EQ(bmp.GetPixel(2, 0), RGB(0, 0, 255));
    }
    // The file-name constructor keys only a lower-case ".png".
    EXPECT_EQ(CMaskedBitmap(path).GetPixel(1, 0), kMagenta);
}

TEST(MaskedBitmap, CentreOfTheVisiblePixels) {
    TempDir dir;
    std::vector<uint8_t> px(6 * 5 * 4, 0);
    for (int y = 1; y <= 3; ++y)
        for (int x = 2; x <= 5; ++x) px[(y * 6 + x) * 4 + 3] = 255;
    CMaskedBitmap bmp(WritePng(dir, L"c.png", 6, 5, px));
    EXPECT_EQ(bmp.GetCenterX(), 3);
    EXPECT_EQ(bmp.GetCenterY(), 2);
    CMaskedBitmap empty;
    EXPECT_EQ(empty.GetCenterX(), -1);
    EXPECT_EQ(empty.GetCenterY(), -1);
    // Only key pixels: the middle.
    CMaskedBitmap blank(WritePng(dir, L"b.png", 6, 4, std::vector<uint8_t>(6 * 4 * 4, 0)));
    EXPECT_EQ(blank.GetCenterX(), 3);
    EXPECT_EQ(blank.GetCenterY(), 2);
}

// A 2x2 picture (magenta, red / green, magenta) keyed on magenta, and a
// blue 4x4 target to draw it on.
struct DrawScene {
    TempDir dir;
    CMaskedBitmap bmp;
    CBitmap target;
    CDC dc;
    bool Load() {
        if (!bmp.LoadWithKeyColor(
                WritePng(dir, L"p.png", 2, 2, {0, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0}), kMagenta, FALSE))
            return false;
        target.CreateBitmap(4, 4);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&target);
        dc.FillSolidRect(CRect(0, 0, 4, 4), RGB(0, 0, 255));
        return true;
    }
};

TEST(MaskedBitmap, DrawTransparentKeepsTheTargetUnderKeyPixels) {
    DrawScene scene;
    ASSERT_TRUE(scene.Load());
    CMaskedBitmap& bmp = scene.bmp;
    CDC& dc = scene.dc;
    bmp.DrawTransparent(&dc, 1, 1, kMagenta);
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(1, 2), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 255));
    // Another key at draw time: red is left out, magenta drawn.
    dc.FillSolidRect(CRect(0, 0, 4, 4), RGB(9, 9, 9));
    bmp.DrawTransparent(&dc, 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(0, 0), kMagenta);
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(9, 9, 9));
    EXPECT_EQ(dc.GetPixel(0, 1), RGB(0, 255, 0));
    // Plain drawing copies every pixel, clipped to the size asked for.
    dc.FillSolidRect(CRect(0, 0, 4, 4), RGB(9, 9, 9));
    bmp.DrawClipped(&dc, 2, 2, 1, 5);
    EXPECT_EQ(dc.GetPixel(2, 2), kMagenta);
    EXPECT_EQ(dc.GetPixel(3, 2), RGB(9, 9, 9));
    EXPECT_EQ(dc.GetPixel(2, 3), RGB(0, 255, 0));
}

// Under a clip only the part let through changes, each pixel as drawn whole.
TEST(MaskedBitmap, DrawTransparentUnderAClipDrawsTheSameInsideAndNothingOutside) {
    DrawScene scene;
    ASSERT_TRUE(scene.Load());
    CMaskedBitmap& bmp = scene.bmp;
    CDC& dc = scene.dc;
    dc.IntersectClipRect(CRect(2, 0, 4, 4));  // the picture's right column only
    bmp.DrawTransparent(&dc, 1, 1, kMagenta);
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(1, 2), RGB(0, 0, 255)) << "green lies outside the clip";
    // A clip that misses the picture draws nothing.
    dc.IntersectClipRect(CRect(3, 3, 4, 4));
    bmp.DrawTransparent(&dc, 0, 0, kMagenta);
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(0, 0, 255));
}

using MaskedBitmapGui = GuiTest;

TEST_F(MaskedBitmapGui, MissingFileIsReportedOnceAndLeavesATenByTenPicture) {
    TempDir dir;
    SetUserDataFolder(dir.Path());
    AnswerModal(IDOK);
    CMaskedBitmap bmp;
    CString missing = dir.File(L"nothing.png");
    EXPECT_FALSE(bmp.LoadWithKeyColor(missing, kMagenta, FALSE));
    EXPECT_EQ(bmp.GetWidth(), 10);
    EXPECT_EQ(bmp.GetHeight(), 10);
    EXPECT_FALSE(bmp.IsNull());
    CString text = L"Error Loading File: " + missing;
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    auto sounds = Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].hz, 500);
    EXPECT_EQ(sounds[0].ms, 500);
    std::ifstream log(NativePath(dir.File(L"Errors.txt")));
    std::stringstream content;
    content << log.rdbuf();
    EXPECT_NE(content.str().find(WideToUtf8(text)), std::string::npos);
    SetUserDataFolder(qel::test::TestUserFolder());
}

}  // namespace
// During play (the game screen makes picture boxes quiet) a missing picture
// is only logged, and the picture stays drawable.
TEST_F(MaskedBitmapGui, DuringPlayAMissingFileIsLoggedWithoutABox) {
    TempDir dir;
    SetUserDataFolder(dir.Path());
    qel::SetPictureErrorBoxesQuiet(true);
    CMaskedBitmap bmp;
    const CString missing = dir.File(L"Factory.bmp");
    EXPECT_FALSE(bmp.LoadWithKeyColor(missing, kMagenta, FALSE));
    qel::SetPictureErrorBoxesQuiet(false);
    EXPECT_FALSE(bmp.IsNull());
    EXPECT_TRUE(Boxes().empty());
    std::ifstream log(NativePath(dir.File(L"Errors.txt")));
    std::stringstream content;
    content << log.rdbuf();
    EXPECT_NE(content.str().find(WideToUtf8(L"Error Loading File: " + missing)), std::string::npos);
    SetUserDataFolder(qel::test::TestUserFolder());
}

}  // namespace qel::gui::test
