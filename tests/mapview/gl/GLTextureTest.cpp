/*
 * Draws textures, text labels and tiled pictures into a real GL window and checks them both in
 * memory and on the screen. Most tests follow one path: a CGLTexture is filled or loaded, Frame
 * runs its draw call inside the window's paint handler and presents the result, and Probe then
 * reads single pixels back. The paint handler clears to black first, so RGB(0, 0, 0) in an
 * expectation usually means that nothing was drawn there. The wrapping tests also overwrite the
 * shared GLViewState(), which has to happen before the draw that reads it; the fixture sets it
 * anew for each test.
 */
#include <cstdlib>

#include "core/AppEnvironment.h"
#include "mapview/gl/GLTexture.h"
#include "platform/File.h"
#include "platform/gui/Font.h"
#include "toolkit/BCButton.h"
#include "tests/mapview/gl/MapGLTestSupport.h"

using namespace qel::mapgl::test;
using qel::gui::test::Probe;
using qel::mapgl::Tint;

namespace {

void Solid(CGLTexture& t, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    t.Init(w, h);
    t.Fill(r, g, b, 255);
    t.Upload();
}

// One step of slack per channel absorbs rounding where colours are blended, such as 177.5 against
// an expected 178.
bool Near(COLORREF c, int r, int g, int b) {
    return std::abs(GetRValue(c) - r) <= 1 && std::abs(GetGValue(c) - g) <= 1 && std::abs(GetBValue(c) - b) <= 1;
}

// Alphas of one row of a texture, columns from..to - 1 (y from the top).
int MaxAlpha(const CGLTexture& t, int x0, int x1, int y0, int y1) {
    // Starting at 0 makes an empty range give 0. A result of 0 shows the whole block to be
    // transparent, while 255 shows just that at least one pixel is opaque.
    int m = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) m = std::max<int>(m, t.PixelAt(x, y)[3]);
    return m;
}

// A light green ground under labels.
void Terrain() {
    // Replaces the black the paint handler cleared to, on which a darkening band or outline could
    // not be seen.
    glClearColor(0.4f, 0.6f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

TEST_F(MapGLTest, ATextureReplacedInsideABatchKeepsWhatWasDrawnBefore) {
    CGLTexture t;
    Solid(t, 16, 16, 255, 0, 0);
    Frame([&] {
        // Quads may be held back while this object lives. It ends with the lambda, before the
        // paint handler swaps buffers, so both squares are in the presented frame.
        qel::mapgl::CQuadBatch batch;
        t.Draw(10, 10, 1);
        // A new upload lets the old texture go: what was gathered with it is
        // drawn first.
        Solid(t, 16, 16, 0, 0, 255);
        t.Draw(40, 10, 1);
    });
    // The squares cover 10..25 and 40..55, so both probes lie inside. A held-back quad drawn after
    // the second upload would not come out red here.
    EXPECT_EQ(Probe(15, 15), RGB(255, 0, 0));
    EXPECT_EQ(Probe(45, 15), RGB(0, 0, 255));
}

TEST_F(MapGLTest, TextureQuadSitsOnItsAnchor) {
    CGLTexture t;
    Solid(t, 10, 10, 255, 255, 0);
    t.SetAnchor(5, 5);
    Frame([&] { t.Draw(100, 100, 1); });
    // With the anchor at (5, 5), drawing at 100 covers 95..104 both ways. The next two probes sit
    // just outside, at 94 and 105.
    EXPECT_EQ(Probe(95, 95), RGB(255, 255, 0));
    EXPECT_EQ(Probe(104, 104), RGB(255, 255, 0));
    EXPECT_EQ(Probe(94, 100), RGB(0, 0, 0));
    EXPECT_EQ(Probe(105, 105), RGB(0, 0, 0));
}

TEST_F(MapGLTest, PixelsAreWrittenBottomUpInByteOrder) {
    CGLTexture t;
    t.Init(4, 2);
    t.Fill(0, 0, 0, 255);
    const uint8_t bgr[3] = {30, 20, 10};  // blue, green, red
    t.SetPixel(1, 0, bgr);
    t.SetAlpha(1, 0, 7);
    // SetPixel takes blue first but PixelAt reads red first, so {30, 20, 10} comes back as 10, 20,
    // 30. The alpha comes from the separate SetAlpha call.
    EXPECT_EQ(std::vector<int>(t.PixelAt(1, 0), t.PixelAt(1, 0) + 4), (std::vector<int>{10, 20, 30, 7}));
    EXPECT_EQ(t.PixelAt(1, 1)[3], 255);
    // The frame blends by source alpha, so an alpha of 7 would leave almost nothing of the colour
    // to probe.
    t.SetAlpha(1, 0, 255);
    t.Upload();
    EXPECT_FALSE(t.IsDirty());
    // The top row drawn at the top: texel (1, 0) at window (1, 0).
    Frame([&] { t.DrawTinted(0, 0, Tint{}, 1); });
    EXPECT_EQ(Probe(1, 0), RGB(10, 20, 30));
    EXPECT_EQ(Probe(1, 1), RGB(0, 0, 0));
}

// A texture kept top row first in GL (the terrain tiles) shows the picture
// the other way does, in each kind of draw.
TEST_F(MapGLTest, TexturesKeptTopRowFirstDrawTheSamePicture) {
    for (const bool topFirst : {false, true}) {
        CGLTexture t;
        t.SetRowsTopFirst(topFirst);
        t.Init(8, 8);
        t.Fill(0, 0, 0, 255);
        // Blue, green, red order again, so this is pure red. Colouring one edge row alone makes a
        // flipped picture show up.
        const uint8_t red[3] = {0, 0, 255};
        for (int x = 0; x < 8; ++x) t.SetPixel(x, 0, red);
        t.Upload();
        Frame([&] {
            t.DrawTinted(0, 0, Tint{}, 1);
            t.DrawStretched(100, 0, 80, 80);
            t.DrawPixelExact(200, 0);
        });
        // One column in each of the three drawings: 3 in the plain one, 140 in the stretched one
        // that starts at 100, and 203 in the pixel-exact one.
        for (const int x : {3, 140, 203}) {
            EXPECT_EQ(Probe(x, 0), RGB(255, 0, 0)) << topFirst << " " << x;
            // Stretching 8 rows to 80 pixels makes each row 10 high, so y 70 is the start of row
            // 7, the same row the other two drawings show at y 7.
            EXPECT_EQ(Probe(x, x == 140 ? 70 : 7), RGB(0, 0, 0)) << topFirst << " " << x;
        }
    }
}

TEST_F(MapGLTest, WrappedDrawPositions) {
    struct Case {
        float x;
        bool wrapX;
        std::vector<int> drawnAt;
    };
    // The view runs from 0 to 800 and the item is 32 wide. A place counts while any of it could
    // show, with the same margin on the right: -31.9 and 831 are kept, -32 and 832 are not. With
    // wrapping in a world 1000 wide, 990 is itself out of range but its copy at -10 is in.
    const Case cases[] = {
        {-31.9f, false, {-31}}, {-32.f, false, {}},  {831.f, false, {831}},
        {832.f, false, {}},     {990.f, true, {-10}}, {10.5f, true, {10}},
    };
    for (const Case& c : cases) {
        GLViewState() = CGLViewState{c.wrapX, false, 1000, 1000, 0, 0, 800, 600};
        std::vector<int> xs;
        qel::mapgl::ForEachWrappedPosition(c.x, 100, 32, 32, [&](int x, int) { xs.push_back(x); });
        EXPECT_EQ(xs, c.drawnAt) << c.x;
    }
    // The left copy of 10.5 is truncated after the shift.
    GLViewState() = CGLViewState{true, false, 1000, 1000, -2000, 0, 2000, 600};
    std::vector<int> xs;
    qel::mapgl::ForEachWrappedPosition(10.5f, 0, 32, 32, [&](int x, int) { xs.push_back(x); });
    // 10.5 - 1000 is -989.5, which truncates toward zero to -989. Truncating before the shift
    // would give -990.
    EXPECT_EQ(xs, (std::vector<int>{10, -989, 1010}));
    // Wrapping both ways tries nine places in a fixed order.
    GLViewState() = CGLViewState{true, true, 100, 100, -1000, -1000, 1000, 1000};
    std::vector<std::pair<int, int>> at;
    qel::mapgl::ForEachWrappedPosition(0, 0, 8, 8, [&](int x, int y) { at.emplace_back(x, y); });
    // The comparison depends on order: the place itself, left, right, above, below, then the four
    // corners. The view is wide enough here that no copy is left out.
    EXPECT_EQ(at, (std::vector<std::pair<int, int>>{
                      {0, 0}, {-100, 0}, {100, 0}, {0, -100}, {0, 100}, {-100, -100}, {100, -100}, {-100, 100}, {100, 100}}));
}

TEST_F(MapGLTest, WrappedTextureShowsAcrossTheWorldEdge) {
    CGLTexture t;
    Solid(t, 20, 20, 0, 255, 0);
    GLViewState() = CGLViewState{true, false, 1000, 600, 0, 0, 640, 480};
    Frame([&] { t.DrawWrapped(990, 50, Tint{}, 1); });
    qel::gui::test::Screenshot("mapgl_wrapped");
    // The copy one world width to the left starts at 990 - 1000 = -10 and is 20 wide, so it covers
    // window columns 0..9 and column 10 stays black.
    EXPECT_EQ(Probe(0, 55), RGB(0, 255, 0));
    EXPECT_EQ(Probe(9, 55), RGB(0, 255, 0));
    EXPECT_EQ(Probe(10, 55), RGB(0, 0, 0));
}

TEST_F(MapGLTest, OverBrightTintAddsLight) {
    struct Case {
        Tint tint;
        int r, g, b;
    };
    // Up to 1 a tint multiplies. Above 1, with k the largest excess, the numbers fit 100 * (1 - k)
    // + 255 * (tint - 1). For {1.0, 1.5, 1.2}, k is 0.5, which gives 50, 177.5 and 101. A channel
    // at exactly 1 is therefore darkened when another one goes over.
    const Case cases[] = {
        {{1, 1, 1}, 100, 100, 100},
        {{2, 2, 2}, 255, 255, 255},
        {{1.5f, 1.5f, 1.5f}, 178, 178, 178},
        {{1.0f, 1.5f, 1.2f}, 50, 178, 101},
        {{0.5f, 1, 1}, 50, 100, 100},
    };
    CGLTexture t;
    Solid(t, 16, 16, 100, 100, 100);
    for (const Case& c : cases) {
        Frame([&] { t.DrawTinted(10, 10, c.tint, 1); });
        const COLORREF got = Probe(15, 15);
        EXPECT_TRUE(Near(got, c.r, c.g, c.b)) << c.tint.r << "," << c.tint.g << "," << c.tint.b << " gave " << Rgb(got);
        // Fog is off again for whatever comes next.
        Frame([&] { t.DrawTinted(10, 10, Tint{}, 1); });
        EXPECT_TRUE(Near(Probe(15, 15), 100, 100, 100));
    }
}

TEST_F(MapGLTest, StretchedDrawUploadsAndFillsTheRectangle) {
    CGLTexture t;
    t.Init(8, 8);
    t.Fill(0, 0, 255, 255);
    ASSERT_TRUE(t.IsDirty());
    // No Upload came before this, so the draw itself has to send the pixels and clear the dirty
    // flag.
    Frame([&] { t.DrawStretched(20, 20, 100, 50); });
    EXPECT_FALSE(t.IsDirty());
    EXPECT_EQ(Probe(20, 20), RGB(0, 0, 255));
    EXPECT_EQ(Probe(119, 69), RGB(0, 0, 255));
    // The rectangle covers x 20..119 and y 20..69, so this is the first pixel past its far corner.
    EXPECT_EQ(Probe(120, 70), RGB(0, 0, 0));
}

TEST_F(MapGLTest, LoadedTextureHoldsBlueGreenRedAndReportsFailures) {
    const CString path = SolidPng("tex.png", 3, 2, 10, 20, 30);
    CGLTexture t;
    ASSERT_TRUE(t.LoadFromFile(path, 1, 2));
    EXPECT_EQ(t.GetWidth(), 3);
    EXPECT_EQ(t.GetAnchorY(), 2);
    EXPECT_EQ(t.GetName(), path);
    // The file holds red 10, green 20, blue 30; loading swaps red and blue in memory, unlike
    // SetPixel, whose result reads red first.
    EXPECT_EQ(std::vector<int>(t.PixelAt(0, 0), t.PixelAt(0, 0) + 4), (std::vector<int>{30, 20, 10, 255}));
    EXPECT_TRUE(t.IsDirty());

    // Clears earlier entries, so the message found below can only come from the failing load.
    qel::DeleteFile(GetErrorLogPath());
    const CString missing = m_dir.File(L"none.png");
    // The answer has to be set up before the load, because the failure opens a message box.
    qel::gui::test::AnswerModal(IDOK);
    EXPECT_FALSE(t.LoadFromFile(missing, 0, 0));
    EXPECT_EQ(t.GetWidth(), 3);  // unchanged
    const std::string expected = "Error Loading File: " + qel::WideToUtf8(missing);
    EXPECT_NE(qel::test::ReadAll(GetErrorLogPath()).find(expected), std::string::npos);
    auto boxes = qel::gui::test::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(qel::WideToUtf8(boxes[0].text), expected);
    auto sounds = qel::gui::test::Sounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back().hz, 500);
}

TEST_F(MapGLTest, TextLabelsHaveGlyphsOutlineAndBand) {
    CGLTexture t;
    // The width returned is the text's width plus 6, so empty text gives 6. It is capped at the
    // texture's 256 columns, as the 80 wide letters show.
    EXPECT_EQ(t.RenderText(CString()), 6);
    EXPECT_EQ(t.RenderText(CString(std::wstring(80, L'W'))), 256);
    const int w = t.RenderText(CString(L"Paris"));
    EXPECT_EQ(w, GetTextWidth(CString(L"Paris"), nullptr) + 6);
    ASSERT_EQ(t.GetWidth(), 256);
    ASSERT_EQ(t.GetHeight(), 16);
    EXPECT_FALSE(t.IsDirty());
    int glyph = 0, outline = 0;
    // The label fills 14 of the 16 rows. Within it a pixel is one of three kinds, told apart by
    // alpha: coloured glyph at 255, black outline at 128, band at 100.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = t.PixelAt(x, y);
            if (p[3] == 255) {
                ++glyph;
                EXPECT_NE(p[0] + p[1] + p[2], 0);
            } else if (p[3] == 128) {
                ++outline;
                EXPECT_EQ(p[0] + p[1] + p[2], 0);
            } else {
                EXPECT_EQ(p[3], 100) << x << "," << y;
            }
        }
    EXPECT_GT(glyph, 10);
    EXPECT_GT(outline, 10);
    EXPECT_EQ(t.PixelAt(w - 1, 13)[3], 100);  // band to the frame's edge
    // The last two rows and the columns right of the label must be clear, also of what the
    // 256-wide label rendered before left there.
    EXPECT_EQ(MaxAlpha(t, 0, 256, 14, 16), 0);
    EXPECT_EQ(MaxAlpha(t, w, 256, 0, 16), 0);
    Frame([&] {
        Terrain();
        t.Draw(20, 20, 1);
    });
    qel::gui::test::Screenshot("mapgl_text_label");
    // Over light ground: the band darkens it, the outline more.
    const COLORREF ground = Probe(300, 300);
    EXPECT_LT(GetGValue(Probe(20 + w - 2, 30)), GetGValue(ground));
    EXPECT_EQ(Probe(20 + w + 2, 30), ground);
}

TEST_F(MapGLTest, MapLabelsSpreadOverTwoStrips) {
    CFont big;
    big.CreateFont(-40, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    CFont small;
    small.CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    CGLTexture a, b;
    EXPECT_EQ(CGLTexture::RenderLabelText(CString(L"Rome"), &small, &a, &b), GetTextWidth(CString(L"Rome"), &small) + 6);
    EXPECT_EQ(a.GetHeight(), 32);
    EXPECT_EQ(b.GetWidth(), 256);

    // A label wider than one strip: the text runs on into the second.
    const CString text(L"Alexandria Nova");
    const int w = CGLTexture::RenderLabelText(text, &big, &a, &b);
    // These bounds keep the checks below meaningful: enough text must reach the second strip, and
    // all of it must fit in the two.
    ASSERT_GT(w, 256 + 20);
    ASSERT_LT(w, 512);
    EXPECT_EQ(a.GetHeight(), 64);
    EXPECT_EQ(b.GetHeight(), 64);
    EXPECT_EQ(MaxAlpha(a, 0, 256, 0, 64), 255);
    // With w at 300, for example, the second strip uses 44 columns. Glyphs are sought in the first
    // 38, leaving out the 6 added to the text width, and columns from 44 on must be empty.
    EXPECT_EQ(MaxAlpha(b, 0, w - 256 - 6, 0, 64), 255);
    EXPECT_EQ(MaxAlpha(b, w - 256, 256, 0, 64), 0);
    // No band: away from the glyphs nothing shows.
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 64; ++y) EXPECT_NE(a.PixelAt(x, y)[3], 100);
    // Without the second strip the first is the same and the rest is lost.
    CGLTexture only;
    EXPECT_EQ(CGLTexture::RenderLabelText(text, &big, &only), w);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(only.PixelAt(x, y)[3], a.PixelAt(x, y)[3]) << x << "," << y;
    Frame([&] {
        Terrain();
        a.Draw(10, 100, 1);
        // 10 + 256 = 266, so the strips join without a gap.
        b.Draw(266, 100, 1);
    });
    qel::gui::test::Screenshot("mapgl_map_label");
}

TEST_F(MapGLTest, TiledImageSplitsIntoTiles) {
    // Red carries the column number, so a probed colour tells which column of the picture was
    // drawn there.
    const CString path = WritePng("tiled.png", 256, 100, [](int x, int, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x);
        p[1] = 50;
        p[2] = 0;
        p[3] = 255;
    });
    CGLTiledImage image;
    ASSERT_TRUE(image.Load(path));
    // A picture exactly 256 wide still gets a second column of tiles, which stays transparent.
    EXPECT_EQ(image.GetColumns(), 2);
    EXPECT_EQ(image.GetRows(), 1);
    EXPECT_EQ(MaxAlpha(*image.Tile(1, 0), 0, 256, 0, 256), 0);
    EXPECT_EQ(std::vector<int>(image.Tile(0, 0)->PixelAt(200, 99), image.Tile(0, 0)->PixelAt(200, 99) + 4),
              (std::vector<int>{200, 50, 0, 255}));
    EXPECT_EQ(image.Tile(0, 0)->PixelAt(0, 100)[3], 0);  // below the picture
    // Drawn at half size: a tile covers 128 x 256 x (50 / 100) pixels.
    Frame([&] { image.Draw(0, 0, 128, 50, Tint{}, 1); });
    EXPECT_FALSE(image.Tile(0, 0)->IsDirty());
    // At half size, window column 100 shows picture column 200, hence red 200. Window row 60 would
    // be row 120, below the 100 rows of the picture.
    EXPECT_TRUE(Near(Probe(100, 10), 200, 50, 0)) << Rgb(Probe(100, 10));
    EXPECT_EQ(Probe(100, 60), RGB(0, 0, 0));

    qel::DeleteFile(GetErrorLogPath());
    CGLTiledImage none;
    EXPECT_FALSE(none.Load(m_dir.File(L"absent.png")));
    EXPECT_EQ(none.GetColumns(), 0);
    EXPECT_NE(qel::test::ReadAll(GetErrorLogPath()).find("Cannot find file"), std::string::npos);
    Frame([&] { none.Draw(0, 0, 100, 100, Tint{}, 1); });  // nothing to draw
}
