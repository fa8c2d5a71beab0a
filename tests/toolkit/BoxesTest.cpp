// The box, the chart canvas and the bitmap window in a real window: corner
// pixels, stripes, chart scaling and centred pictures read back from the frame.
#include <memory>

#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/BCBox.h"
#include "toolkit/BCCanvas.h"
#include "toolkit/BackBuffer.h"
#include "toolkit/BitmapWindow.h"
#include "toolkit/MaskedBitmap.h"

namespace qel::gui::test {
namespace {

using BoxesTest = GuiTest;

constexpr COLORREF kWhite = RGB(255, 255, 255), kFrame = RGB(100, 105, 120), kStripe = RGB(230, 230, 230);

// The caller owns the bitmap. The windows below get it as a raw pointer, so a test must keep the
// result until the painting is done. The device context ends with this function, so it no longer
// holds the bitmap when the caller uses it.
std::unique_ptr<CMaskedBitmap> BoxesSolid(int w, int h, COLORREF colour) {
    auto bmp = std::make_unique<CMaskedBitmap>();
    bmp->CreateCompatibleBitmap(nullptr, w, h);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(bmp.get());
    dc.FillSolidRect(CRect(0, 0, w, h), colour);
    return bmp;
}

// The parent lies at (0, 0) without a border, so a child's rectangle can be used directly as probe
// coordinates.
struct Frame {
    CRecorder wnd;
    Frame() { wnd.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0); }
};

// A point given relative to one corner of a window. Right and bottom count from the first column
// or row past the window, so -1 is the last one inside and 0 would be outside.
struct CornerProbe {
    bool fromRight, fromBottom;
    int dx, dy;  // from L or R, T or B
    COLORREF colour;
};

// Checks probes against a window whose client area starts at `origin` and is w x h.
void ExpectCorners(CPoint origin, int w, int h, const std::vector<CornerProbe>& probes, const char* what) {
    for (const CornerProbe& p : probes) {
        // Example: with origin 20 and width 200, R-1 is 20 + 200 - 1 = 219.
        int x = origin.x + (p.fromRight ? w : 0) + p.dx;
        int y = origin.y + (p.fromBottom ? h : 0) + p.dy;
        EXPECT_EQ(Probe(x, y), p.colour) << what << ": " << (p.fromRight ? "R" : "L") << std::showpos << p.dx << ", "
                                         << (p.fromBottom ? "B" : "T") << p.dy << std::noshowpos;
    }
}

TEST_F(BoxesTest, BoxRoundsItsCornersAndStripesEverySecondRow) {
    Frame f;
    CBCBox box;
    ASSERT_TRUE(box.Create(L"", WS_VISIBLE, CRect(20, 20, 220, 100), &f.wnd, 500));
    // The row count sets the height and overrides the 80 px from Create: two rows without a band
    // give 21 + 2 x 20 = 61, so the bottom is 81. With the band it is 40 + 2 x 20 = 80.
    box.SetRowCount(2);
    CBCBox banded;
    banded.m_bBottomBand = 1;
    ASSERT_TRUE(banded.Create(L"", WS_VISIBLE, CRect(260, 20, 460, 100), &f.wnd, 501));
    banded.SetRowCount(2);
    Pump();
    CRect r;
    box.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(20, 20, 220, 81));
    banded.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(260, 20, 460, 100));

    // Short names for the two flags of CornerProbe, so the tables below read as corners.
    const bool L = false, R = true, T = false, B = true;
    // The probes at y 25 and 45 are one row height of 20 px apart and so hit the same spot in the
    // first and the second row. The stripe starts two pixels in from the side line: column 1 is
    // still white, column 2 is striped.
    std::vector<CornerProbe> common = {
        // top corners cut to the background, band beside them
        {L, T, 0, 0, kWhite}, {L, T, 0, 1, kWhite}, {L, T, 0, 2, kWhite}, {L, T, 1, 0, kWhite},
        {L, T, 2, 0, kWhite}, {L, T, 3, 0, kFrame}, {L, T, 1, 1, kFrame}, {L, T, 0, 3, kFrame},
        {R, T, -1, 0, kWhite}, {R, T, -1, 1, kWhite}, {R, T, -1, 2, kWhite}, {R, T, -2, 0, kWhite},
        {R, T, -3, 0, kWhite}, {R, T, -4, 0, kFrame}, {R, T, -2, 1, kFrame}, {R, T, -1, 3, kFrame},
        // side lines, first row plain, second row striped inside the sides
        {L, T, 0, 25, kFrame}, {R, T, -1, 25, kFrame}, {L, T, 2, 25, kWhite}, {L, T, 1, 45, kWhite},
        {L, T, 2, 45, kStripe}, {R, T, -3, 45, kStripe}, {R, T, -2, 45, kWhite}};
    // Without the band a one-pixel line closes the box, and its corners curve over more pixels
    // than those at the top.
    std::vector<CornerProbe> line = common;
    line.insert(line.end(), {{L, B, 4, -1, kFrame}, {L, B, 3, -1, kWhite}, {L, B, 3, -2, kFrame},
                             {L, B, 2, -2, kFrame}, {L, B, 1, -3, kFrame}, {L, B, 1, -4, kFrame},
                             {L, B, 0, -4, kWhite}, {L, B, 0, -5, kFrame}, {R, B, -5, -1, kFrame},
                             {R, B, -4, -1, kWhite}, {R, B, -4, -2, kFrame}, {R, B, -3, -2, kFrame},
                             {R, B, -2, -3, kFrame}, {R, B, -2, -4, kFrame}, {R, B, -1, -4, kWhite},
                             {R, B, -1, -5, kFrame}});
    // The height must be the 61 px after SetRowCount, as the bottom probes count from it.
    ExpectCorners(CPoint(20, 20), 200, 61, line, "line");
    std::vector<CornerProbe> band = common;
    // The last two probes find the upper edge of the band: it takes the bottom 20 rows, and the
    // row above it is still striped.
    band.insert(band.end(), {{L, B, 0, -1, kWhite}, {L, B, 0, -2, kWhite}, {L, B, 0, -3, kWhite},
                             {L, B, 1, -1, kWhite}, {L, B, 2, -1, kWhite}, {L, B, 3, -1, kFrame},
                             {L, B, 1, -2, kFrame}, {L, B, 0, -4, kFrame}, {R, B, -1, -1, kWhite},
                             {R, B, -1, -3, kWhite}, {R, B, -3, -1, kWhite}, {R, B, -4, -1, kFrame},
                             {R, B, -2, -2, kFrame}, {L, B, 10, -20, kFrame}, {L, B, 10, -21, kStripe}});
    ExpectCorners(CPoint(260, 20), 200, 80, band, "band");
    Screenshot("box_corners");
}

TEST_F(BoxesTest, BoxHeightFollowsRowsAndCommandsGoToTheParent) {
    Frame f;
    struct Case {
        int rows;
        BYTE band;
        int height;
    };
    // The height is 21 + 20 x rows without the band and 40 + 20 x rows with it; three rows give 81
    // and 100.
    for (Case c : {Case{0, 0, 21}, Case{0, 1, 40}, Case{3, 0, 81}, Case{3, 1, 100}}) {
        CBCBox box;
        box.m_bBottomBand = c.band;
        // Created 290 px high, which fits none of the cases, so the height can only come from
        // SetRowCount.
        ASSERT_TRUE(box.Create(L"", WS_VISIBLE, CRect(10, 10, 110, 300), &f.wnd, 500));
        box.SetRowCount(c.rows);
        CRect r;
        box.GetWindowRect(&r);
        EXPECT_EQ(r, CRect(10, 10, 110, 10 + c.height)) << c.rows << " rows, band " << int(c.band);
        // Makes room for the next box, which uses the same id and place.
        box.DestroyWindow();
    }
    CBCBox box;
    ASSERT_TRUE(box.Create(L"", WS_VISIBLE, CRect(10, 10, 210, 110), &f.wnd, 500));
    CButton button;
    // The button is a child of the box, so its command arrives there first and reaches the frame
    // only if the box passes it on.
    ASSERT_TRUE(button.Create(L"Go", WS_CHILD | WS_VISIBLE, CRect(10, 30, 90, 50), &box, 77));
    Pump();
    // Drops what was logged during creation; the expected list holds only what follows.
    f.wnd.log.clear();
    Click(50, 50);
    // Id 100 with code 8 reaches the frame as command 8015; id 101 with the same code must not
    // reach it.
    box.SendMessage(WM_COMMAND, MAKEWPARAM(100, 8), 0);
    box.SendMessage(WM_COMMAND, MAKEWPARAM(101, 8), 0);  // other notifications stay
    EXPECT_EQ(f.wnd.Commands(), (std::vector<int>{77, 8015}));
}

TEST_F(BoxesTest, CanvasScalesSeriesToItsHeightAndDrawsLinesAndPictures) {
    Frame f;
    CBCCanvas canvas;
    ASSERT_TRUE(canvas.CreateCanvas(CRect(100, 50, 300, 250), &f.wnd));
    canvas.m_strTitle = L"Iron";
    // On the 200 px canvas 0.5 lands at y 100. Scaled by its own maximum it would lie at the top.
    const float flat[] = {0.5f, 0.5f};  // below 1: the scale stays 1, the line halfway
    canvas.AddSeries(RGB(255, 0, 0), 2, flat);
    // At scale 1 this value would lie near y 150, which is why the probes there, at x 1 and x 100,
    // must find white.
    const float single[] = {0.25f};     // a single value draws nothing
    canvas.AddSeries(RGB(0, 160, 0), 1, single);
    canvas.AddLine(RGB(0, 0, 255), 10, 170, 190, 170);
    auto picture = BoxesSolid(10, 10, RGB(200, 120, 0));
    // One key-coloured pixel in the picture's corner, probed below at (150, 20).
    picture->SetPixel(0, 0, kMagenta);
    canvas.AddImage(picture.get(), 150, 20);
    canvas.Invalidate();
    Pump();
    EXPECT_EQ(Probe(100 + 100, 50 + 100), RGB(255, 0, 0));
    EXPECT_EQ(Probe(100 + 100, 50 + 150), kWhite);
    EXPECT_EQ(Probe(100 + 1, 50 + 150), kWhite);
    EXPECT_EQ(Probe(100 + 100, 50 + 170), RGB(0, 0, 255));
    EXPECT_EQ(Probe(100 + 155, 50 + 25), RGB(200, 120, 0));
    EXPECT_EQ(Probe(100 + 150, 50 + 20), kWhite);  // the key colour left out
    // The leftmost column is a grey line of the canvas itself; the probe at x 1 lies just inside
    // it.
    EXPECT_EQ(Probe(100, 50 + 150), RGB(220, 220, 220));
    Screenshot("canvas");

    // Rising values: the scale takes the largest, the x axis the longest series.
    canvas.Clear();
    // Three values spread over the 200 px put the middle one at x 100. It is half of the largest,
    // so it lies at half height.
    const float rising[] = {0, 2, 4};
    canvas.AddSeries(RGB(255, 0, 0), 3, rising);
    canvas.Invalidate();
    Pump();
    EXPECT_EQ(Probe(100 + 100, 50 + 101), RGB(255, 0, 0));  // (1, 2) at x 100, y 200 - 199/2
    EXPECT_EQ(Probe(100 + 100, 50 + 170), kWhite);          // the cleared line is gone
}

TEST_F(BoxesTest, BitmapWindowFillsOnlyWhatThePictureLeavesWhite) {
    Frame f;
    auto big = BoxesSolid(140, 100, RGB(255, 0, 0));
    auto small = BoxesSolid(40, 20, RGB(0, 0, 255));
    // Declared after the pictures and so destroyed before them: no window outlives the bitmap it
    // points to.
    CBitmapWindow over, centred, corner, empty;
    ASSERT_TRUE(over.CreateBitmapWindow(WS_VISIBLE, CRect(10, 10, 110, 90), &f.wnd, 1));
    ASSERT_TRUE(centred.CreateBitmapWindow(WS_VISIBLE, CRect(150, 10, 250, 90), &f.wnd, 2));
    ASSERT_TRUE(corner.CreateBitmapWindow(WS_VISIBLE, CRect(300, 10, 400, 90), &f.wnd, 3));
    ASSERT_TRUE(empty.CreateBitmapWindow(WS_VISIBLE, CRect(450, 10, 550, 90), &f.wnd, 4));
    over.m_pBitmap = big.get();
    over.m_bCentered = 1;
    centred.m_pBitmap = small.get();
    centred.m_bCentered = 1;
    corner.m_pBitmap = small.get();
    // Setting the fields does not repaint, so the three changed windows are invalidated by hand.
    // The casts give the list one element type.
    for (CWnd* w : {(CWnd*)&over, (CWnd*)&centred, (CWnd*)&corner}) w->Invalidate();
    Pump();
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    // Larger than its window: drawn at (-20, -10), no white band left or top.
    EXPECT_EQ(Probe(10, 10), red);
    EXPECT_EQ(Probe(109, 89), red);
    // Centred at (30, 30).
    EXPECT_EQ(Probe(150 + 29, 10 + 35), kWhite);
    // 40 x 20 in 100 x 80 leaves 30 px on each side, so the picture covers columns 30..69 and rows
    // 30..49. The probes take the last pixel inside and the first one outside.
    EXPECT_EQ(Probe(150 + 30, 10 + 30), blue);
    EXPECT_EQ(Probe(150 + 69, 10 + 49), blue);
    EXPECT_EQ(Probe(150 + 70, 10 + 35), kWhite);
    EXPECT_EQ(Probe(150 + 50, 10 + 29), kWhite);
    EXPECT_EQ(Probe(150 + 50, 10 + 50), kWhite);
    // Not centred, the picture starts at the window's top left; column 40 and row 20 are the first
    // ones past it.
    EXPECT_EQ(Probe(300, 10), blue);
    EXPECT_EQ(Probe(300 + 40, 10 + 5), kWhite);
    EXPECT_EQ(Probe(300 + 5, 10 + 20), kWhite);
    // A window without a picture is filled white from corner to corner.
    EXPECT_EQ(Probe(450, 10), kWhite);
    EXPECT_EQ(Probe(549, 89), kWhite);
    Screenshot("bitmap_windows");
}

// The buffer is shared by the whole process and may already be larger from earlier painting, hence
// the comparisons with "at least".
TEST(BackBufferTest, GrowsToTheLargestRequestAndNeverShrinks) {
    CMaskedBitmap* a = GetBackBuffer(300, 100);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->GetWidth(), 300);
    // Narrower but taller than before: the width of 300 must survive while the height grows. The
    // first pointer is not used after this, since growing may replace the bitmap.
    CMaskedBitmap* b = GetBackBuffer(100, 400);
    EXPECT_GE(b->GetWidth(), 300);
    EXPECT_GE(b->GetHeight(), 400);
    // A request that already fits returns the same bitmap, not a smaller one.
    EXPECT_EQ(GetBackBuffer(10, 10), b);
    EXPECT_EQ(g_BackBuffer, b);
}

}  // namespace
}  // namespace qel::gui::test
