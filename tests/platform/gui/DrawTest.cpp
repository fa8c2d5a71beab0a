// Drawing with GDI's pixel rules, the GL window composited beneath, text in
// the shipped font; checked on the composed frame.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gui/Font.h"
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

using DrawTest = GuiTest;

class CPainter : public CWnd {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        dc.FillSolidRect(CRect(10, 10, 110, 60), RGB(255, 0, 0));
        CBrush green(RGB(0, 160, 0));
        dc.FrameRect(CRect(120, 10, 190, 80), &green);
        CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
        dc.SelectObject(&blue);
        dc.MoveTo(10, 100);
        dc.LineTo(60, 100);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        CRect t(10, 120, 190, 180);
        dc.DrawText(CString(L"Hello, world"), &t, DT_WORDBREAK);
    }
};

class CGlSquare : public CGLWnd {
protected:
    void OnPaint() override {
        ASSERT_TRUE(MakeCurrent());
        glClearColor(0.2f, 0.4f, 0.6f, 0.5f);  // alpha must not show through
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        SwapBuffers();
    }
};

TEST_F(DrawTest, FrameHoldsExactFillFrameTextAndOpaqueGl) {
    CRecorder frame;  // fills itself with RGB(200, 210, 220)
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CPainter painter;
    painter.CreateEx(0, L"Painter", L"", WS_CHILD | WS_VISIBLE, CRect(20, 20, 220, 220), &frame, 1);
    CGlSquare gl;
    gl.CreateEx(0, L"GL", L"", WS_CHILD | WS_VISIBLE, CRect(300, 50, 500, 250), &frame, 2);
    Pump();
    Screenshot("draw_frame");
    std::string png = (std::filesystem::temp_directory_path() / "qel_draw_frame.png").string();
    ASSERT_TRUE(SaveFramePng(png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    std::filesystem::remove(png);

    const COLORREF bg = RGB(200, 210, 220), red = RGB(255, 0, 0), green = RGB(0, 160, 0), blue = RGB(0, 0, 255);
    struct Probe {
        int x, y;  // painter client coordinates
        COLORREF expected;
    } probes[] = {
        {10, 10, red},    {109, 59, red},    {110, 30, bg},     {50, 60, bg},      {9, 10, bg},
        {120, 10, green}, {189, 79, green},  {189, 10, green},  {120, 79, green},  {190, 40, bg},
        {150, 80, bg},    {155, 45, bg},     {10, 100, blue},   {59, 100, blue},   {60, 100, bg},
    };
    for (const auto& p : probes)
        EXPECT_EQ(qel::gui::test::Probe(20 + p.x, 20 + p.y), p.expected) << p.x << "," << p.y;
    EXPECT_EQ(qel::gui::test::Probe(600, 400), bg);
    EXPECT_EQ(qel::gui::test::Probe(300, 50), RGB(51, 102, 153));
    EXPECT_EQ(qel::gui::test::Probe(499, 249), RGB(51, 102, 153));
    EXPECT_EQ(qel::gui::test::Probe(500, 250), bg);
    // Some dark text pixels in the text's first line.
    int dark = 0;
    for (int x = 30; x < 120; ++x)
        for (int y = 140; y < 153; ++y) dark += GetRValue(qel::gui::test::Probe(x, y)) < 100;
    EXPECT_GT(dark, 20);
}

TEST_F(DrawTest, DialogOverGlCoversIt) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CGlSquare gl;
    gl.CreateEx(0, L"GL", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &frame, 2);
    CDialog dlg(0, &frame);
    dlg.m_templateSize = CSize(200, 100);
    dlg.Create(0, &frame);
    Pump();
    EXPECT_EQ(qel::gui::test::Probe(10, 10), RGB(51, 102, 153));
    EXPECT_EQ(qel::gui::test::Probe(320, 240), GetSysColor(COLOR_BTNFACE));
    dlg.DestroyWindow();
    Pump();
    EXPECT_EQ(qel::gui::test::Probe(320, 240), RGB(51, 102, 153));
}

// A GL window told to draw a colour now, as a map draws from its timer.
class CGlColour : public CGLWnd {
public:
    void Draw(float r, float g, float b, bool swap) {
        ASSERT_TRUE(MakeCurrent());
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (swap) SwapBuffers();
    }
};

// Reading pixels again with nothing changed reads the frame as it stands;
// every kind of change since shows in the next read.
TEST_F(DrawTest, ProbesSeeEveryChangeSinceTheLastRead) {
    CRecorder frame;  // fills itself with RGB(200, 210, 220)
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CGlColour gl;
    gl.CreateEx(0, L"GL", L"", WS_CHILD | WS_VISIBLE, CRect(100, 100, 300, 300), &frame, 2);
    Pump();
    gl.Draw(1, 0, 0, true);
    EXPECT_EQ(Probe(150, 150), RGB(255, 0, 0));
    EXPECT_EQ(Probe(150, 150), RGB(255, 0, 0)) << "read again";
    EXPECT_EQ(Probe(50, 50), RGB(200, 210, 220));
    gl.Draw(0, 1, 0, true);
    EXPECT_EQ(Probe(150, 150), RGB(0, 255, 0)) << "drawn and swapped";
    gl.Draw(0, 0, 1, false);
    EXPECT_EQ(Probe(150, 150), RGB(0, 0, 255)) << "drawn, not yet swapped";
    gl.ShowWindow(SW_HIDE);
    EXPECT_EQ(Probe(150, 150), RGB(200, 210, 220)) << "hidden";
    gl.ShowWindow(SW_SHOW);
    gl.Draw(1, 1, 1, true);
    EXPECT_EQ(Probe(150, 150), RGB(255, 255, 255));
    gl.MoveWindow(CRect(200, 100, 400, 300));
    EXPECT_EQ(Probe(150, 150), RGB(200, 210, 220)) << "moved away";
    EXPECT_EQ(Probe(350, 150), RGB(255, 255, 255)) << "moved there";
    {
        CClientDC dc(&frame);
        dc.FillSolidRect(CRect(40, 40, 60, 60), RGB(9, 8, 7));
    }
    EXPECT_EQ(Probe(50, 50), RGB(9, 8, 7)) << "drawn straight onto the frame";
    const std::vector<uint32_t> pixels = FramePixels();
    ASSERT_EQ(pixels.size(), 640u * 480u);
    EXPECT_EQ(pixels[50 * 640 + 50], 0xFF090807u);
    EXPECT_EQ(pixels[150 * 640 + 350], 0xFFFFFFFFu);
}

// Every pixel of a blit, through an origin and a clip that leaves two
// pieces, from another surface and within one surface overlapping itself.
TEST(MemoryDcTest, BlitsCopyEachPixelThroughOriginAndClip) {
    auto pattern = [](int x, int y) { return RGB(x * 7, y * 5, (x + y) & 0xFF); };
    auto fill = [&](CDC& dc, int size) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) dc.SetPixel(x, y, pattern(x, y));
    };
    for (const bool same : {false, true}) {
        CDC dst, other;
        dst.CreateCompatibleDC(nullptr);
        other.CreateCompatibleDC(nullptr);
        CBitmap db, ob;
        db.CreateBitmap(32, 32);
        ob.CreateBitmap(32, 32);
        dst.SelectObject(&db);
        other.SelectObject(&ob);
        fill(dst, 32);
        fill(other, 32);
        CDC& src = same ? dst : other;
        dst.SetViewportOrg(3, 2);
        other.SetViewportOrg(3, 2);
        dst.IntersectClipRect(CRect(0, 0, 20, 20));
        dst.ExcludeClipRect(CRect(6, 0, 12, 20));  // two pieces: 0-6 and 12-20 wide
        // Down and right by 4 and 3 over itself: overlapping, source read before written.
        dst.BitBlt(4, 3, 16, 16, &src, 0, 0, SRCCOPY);
        dst.SetViewportOrg(0, 0);
        dst.SelectClipRgn(nullptr);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int lx = x - 3, ly = y - 2;  // logical at the blit
                const bool drawn = lx >= 4 && lx < 20 && ly >= 3 && ly < 19 && (lx < 6 || lx >= 12);
                const COLORREF expected = drawn ? pattern(lx - 4 + 3, ly - 3 + 2) : pattern(x, y);
                ASSERT_EQ(dst.GetPixel(x, y), expected) << (same ? "same" : "other") << " at " << x << "," << y;
            }
    }
}

// Raster operations and XOR frames on a memory DC.
TEST(MemoryDcTest, RasterOperationsFollowGdi) {
    struct Case {
        DWORD rop;
        COLORREF dst, src, expected;
    } cases[] = {
        {SRCCOPY, RGB(1, 2, 3), RGB(10, 20, 30), RGB(10, 20, 30)},
        {SRCAND, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x00), RGB(0x30, 0x0C, 0x00)},
        {SRCINVERT, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x0F), RGB(0xCC, 0x33, 0xF0)},
        {DSna, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x0F), RGB(0xC0, 0x03, 0xF0)},
    };
    for (const auto& c : cases) {
        CDC dst, src;
        dst.CreateCompatibleDC(nullptr);
        src.CreateCompatibleDC(nullptr);
        CBitmap db, sb;
        db.CreateBitmap(8, 8);
        sb.CreateBitmap(4, 4);
        dst.SelectObject(&db);
        src.SelectObject(&sb);
        dst.FillSolidRect(CRect(0, 0, 8, 8), c.dst);
        src.FillSolidRect(CRect(0, 0, 4, 4), c.src);
        // Asking for more than the source holds copies only what exists.
        dst.BitBlt(2, 2, 10, 10, &src, 0, 0, c.rop);
        EXPECT_EQ(dst.GetPixel(2, 2), c.expected) << std::hex << c.rop;
        EXPECT_EQ(dst.GetPixel(5, 5), c.expected);
        EXPECT_EQ(dst.GetPixel(6, 6), c.dst);
        EXPECT_EQ(dst.GetPixel(1, 2), c.dst);
    }
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap b;
    b.CreateBitmap(20, 20);
    dc.SelectObject(&b);
    dc.FillSolidRect(CRect(0, 0, 20, 20), RGB(10, 20, 30));
    dc.DrawDragRect(CRect(2, 2, 18, 18), CSize(2, 2), nullptr, CSize());
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(245, 235, 225));
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(10, 20, 30));
    dc.DrawDragRect(CRect(2, 2, 18, 18), CSize(2, 2), nullptr, CSize());
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(10, 20, 30)) << "a second XOR frame takes the first away";
    // Pixels from an RGBA buffer keep their colours.
    const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 0};
    CBitmap px;
    ASSERT_TRUE(px.CreateFromPixels(2, 1, rgba, 8, PixelFormat::RGBA));
    EXPECT_EQ(px.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(px.GetPixel(1, 0), RGB(0, 255, 0));
}

// A copy onto the same surface that overlaps reads the pixels as they were,
// under a clip too; SRCPAINT ORs them in.
TEST(MemoryDcTest, OverlappingCopyWithinOneSurfaceReadsThePixelsAsTheyWere) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap b;
    b.CreateBitmap(8, 2);
    dc.SelectObject(&b);
    for (int x = 0; x < 8; ++x) dc.FillSolidRect(CRect(x, 0, x + 1, 2), RGB(x * 10, 0, 0));
    // Everything one pixel right, as a scroll does.
    dc.BitBlt(1, 0, 7, 2, &dc, 0, 0, SRCCOPY);
    for (int x = 1; x < 8; ++x) EXPECT_EQ(dc.GetPixel(x, 1), RGB((x - 1) * 10, 0, 0)) << x;
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 0));
    // Back one pixel left, where only columns 2-4 may change.
    dc.IntersectClipRect(CRect(2, 0, 5, 2));
    dc.BitBlt(0, 0, 7, 2, &dc, 1, 0, SRCCOPY);
    dc.SelectClipRgn(nullptr);
    const int expected[] = {0, 0, 20, 30, 40, 40, 50, 60};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dc.GetPixel(x, 0), RGB(expected[x], 0, 0)) << x;
    dc.FillSolidRect(CRect(0, 1, 1, 2), RGB(0x0F, 0, 0x30));
    dc.BitBlt(1, 1, 1, 1, &dc, 0, 1, SRCPAINT);
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0x0F, 0, 0x30));
}

TEST(RegionTest, RoundedCornersLeaveCornerPixelsOut) {
    CRgn r;
    r.CreateRoundRectRgn(0, 0, 100, 50, 16, 16);
    EXPECT_FALSE(r.PtInRegion(0, 0));
    EXPECT_FALSE(r.PtInRegion(99, 49));
    EXPECT_TRUE(r.PtInRegion(8, 0));
    EXPECT_TRUE(r.PtInRegion(0, 25));
    EXPECT_TRUE(r.PtInRegion(50, 25));
    EXPECT_FALSE(r.PtInRegion(100, 25));
}

}  // namespace
}  // namespace qel::gui::test
