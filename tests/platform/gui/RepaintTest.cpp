// What makes repaints cheap must not change what they show: laid-out text is
// reused only for the same font and text, and widgets over a GL window are
// copied, blended or left out tile by tile with the same result as blending.
#include <GL/gl.h>

#include <vector>

#include "platform/gui/Font.h"
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

struct FontSpec {
    int height;
    int weight;
    BYTE italic;
    BYTE quality;
};

void Make(CFont& f, const FontSpec& s) {
    f.CreateFont(s.height, 0, 0, 0, s.weight, s.italic, 0, 0, DEFAULT_CHARSET, 0, 0, s.quality, 0, L"Arial");
}

// The text drawn black on white in a memory picture, as pixels.
std::vector<COLORREF> Render(CFont& font, const wchar_t* text) {
    CBitmap bmp;
    bmp.CreateBitmap(160, 40);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bmp);
    dc.FillSolidRect(CRect(0, 0, 160, 40), RGB(255, 255, 255));
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    CRect r(2, 2, 158, 38);
    dc.DrawText(CString(text), &r, DT_SINGLELINE);
    std::vector<COLORREF> px;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) px.push_back(bmp.GetPixel(x, y));
    return px;
}

TEST(LaidLineCacheTest, ARecreatedFontDrawsAsAFreshOneOfItsNewKind) {
    const FontSpec base{-11, FW_NORMAL, 0, DEFAULT_QUALITY};
    const FontSpec changes[] = {
        {-15, FW_NORMAL, 0, DEFAULT_QUALITY},
        {16, FW_NORMAL, 0, DEFAULT_QUALITY},  // cell height
        {-11, FW_BOLD, 0, DEFAULT_QUALITY},
        {-11, FW_NORMAL, 1, DEFAULT_QUALITY},
        {-11, FW_NORMAL, 0, NONANTIALIASED_QUALITY},
    };
    for (const FontSpec& c : changes) {
        CFont font;
        Make(font, base);
        std::vector<COLORREF> before = Render(font, L"Wavy Kerning 42");
        Make(font, c);  // the same object, made again
        CFont fresh;
        Make(fresh, c);
        EXPECT_EQ(Render(font, L"Wavy Kerning 42"), Render(fresh, L"Wavy Kerning 42")) << c.height << " " << c.weight;
        EXPECT_NE(Render(font, L"Wavy Kerning 42"), before) << c.height << " " << c.weight;
        EXPECT_EQ(font.TextWidth(L"Wavy Kerning 42"), fresh.TextWidth(L"Wavy Kerning 42"));
    }
}

TEST(LaidLineCacheTest, NewTextIsLaidOutAnewAndTheCacheStaysBounded) {
    CFont font;
    Make(font, {-11, FW_NORMAL, 0, DEFAULT_QUALITY});
    std::vector<COLORREF> first = Render(font, L"Caption");
    EXPECT_NE(Render(font, L"Captions"), first);
    EXPECT_LT(font.TextWidth(L"Caption"), font.TextWidth(L"Captions"));
    int width = font.TextWidth(L"Caption");
    // Far more lines than the cache holds push the first one out.
    for (size_t i = 0; i < kLaidLineCacheSize + 50; ++i) font.TextWidth(L"Line " + std::to_wstring(i));
    EXPECT_LE(LaidLineCount(), kLaidLineCacheSize);
    EXPECT_EQ(font.TextWidth(L"Caption"), width);
    EXPECT_EQ(Render(font, L"Caption"), first);
}

using ComposeTest = GuiTest;

constexpr COLORREF kGlColour = RGB(51, 102, 153);

class CGlFill : public CGLWnd {
protected:
    void OnPaint() override {
        ASSERT_TRUE(MakeCurrent());
        glClearColor(0.2f, 0.4f, 0.6f, 0.0f);  // alpha must not show through
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers();
    }
};

// Over the GL window: an opaque block, a frame line and antialiased text on
// nothing, at places that cut across tiles.
class COverlay : public CWnd {
protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override {
        CPaintDC dc(this);
        dc.FillSolidRect(CRect(5, 3, 38, 22), RGB(250, 20, 10));
        CBrush frame(RGB(0, 200, 0));
        dc.FrameRect(CRect(41, 1, 90, 30), &frame);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        CRect t(3, 40, 200, 70);
        dc.DrawText(CString(L"Over the map"), &t, DT_SINGLELINE);
    }
};

TEST_F(ComposeTest, WidgetsOverAGlWindowShowAsIfBlended) {
    CRecorder frame;  // fills itself with RGB(200, 210, 220)
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CGlFill gl;
    gl.CreateEx(0, L"GL", L"", WS_CHILD | WS_VISIBLE, CRect(101, 53, 401, 253), &frame, 1);
    COverlay overlay;
    overlay.CreateEx(0, L"Overlay", L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 230, 90), &gl, 2);
    Pump();
    Screenshot("compose_over_gl");
    // Overlay client (x, y) sits at screen (111 + x, 63 + y); the frame is
    // read once for the many pixels looked at (a probe composes a frame).
    std::vector<uint32_t> pixels = FramePixels();
    ASSERT_EQ(pixels.size(), 640u * 480u);
    auto at = [&pixels](int x, int y) {
        const uint32_t p = pixels[static_cast<size_t>(63 + y) * 640 + 111 + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    const COLORREF red = RGB(250, 20, 10), green = RGB(0, 200, 0), bg = RGB(200, 210, 220);
    struct Case {
        int x, y;
        COLORREF expected;
    } cases[] = {
        {5, 3, red},  {37, 21, red},  {38, 21, kGlColour}, {37, 22, kGlColour}, {4, 3, kGlColour},
        {41, 1, green}, {89, 29, green}, {42, 2, kGlColour}, {88, 28, kGlColour}, {90, 10, kGlColour},
        {219, 79, kGlColour}, {150, 20, kGlColour},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(qel::gui::test::Probe(100, 53), bg);
    EXPECT_EQ(qel::gui::test::Probe(401, 100), bg);
    EXPECT_EQ(qel::gui::test::Probe(101, 53), kGlColour);
    EXPECT_EQ(qel::gui::test::Probe(400, 252), kGlColour);
    // The text: near-white glyphs and, at their edges, colours between white
    // and the GL colour.
    int light = 0, between = 0;
    for (int y = 40; y < 56; ++y)
        for (int x = 3; x < 120; ++x) {
            COLORREF c = at(x, y);
            if (c == kGlColour) continue;
            EXPECT_GE(GetRValue(c), 51) << x << "," << y;
            EXPECT_GE(GetGValue(c), 102) << x << "," << y;
            EXPECT_GE(GetBValue(c), 153) << x << "," << y;
            light += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
            ++between;
        }
    EXPECT_GT(light, 10);
    EXPECT_GT(between, 10);

    // Repainting part of the overlay keeps the rest as it was.
    CRect part(30, 0, 60, 30);
    overlay.InvalidateRect(&part);
    Pump();
    pixels = FramePixels();
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

}  // namespace
}  // namespace qel::gui::test
