// The button variants in a real window: labels, toggles, sliders, drag
// handles, outlined captions and tab outlines driven by injected input and
// read back from their state and the frame.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/toolkit/FrameReader.h"
#include "tests/toolkit/ToolkitPicturesFake.h"
#include "toolkit/BCCustomDrawnButton.h"
#include "toolkit/BCDragButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/BCToggleButton.h"
#include "toolkit/Slider.h"
#include "toolkit/TabOutline.h"

namespace qel::gui::test {
namespace {

using ButtonVariantsTest = GuiTest;

// Strong colours for pictures and backgrounds, so that one probe tells which of them was drawn
// there.
constexpr COLORREF kButtonVariantsRed = RGB(255, 0, 0), kGreen = RGB(0, 200, 0), kBlue = RGB(0, 0, 200);

struct ButtonVariantsFixture {
    CRecorder frame;
    ButtonVariantsFixture() { frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0); }
};

// Screen coordinates, which equal the frame's own here because the frame lies at (0, 0).
CRect WindowRectIn(CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r;
}

// The leftmost column of the rectangle holding a pixel whose channels add up
// to less than the limit.
int FirstDarkColumn(const CRect& r, int limit) {
    CFrame frame;
    // Goes column by column, so the first hit is the leftmost one; -1 means there was none.
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y) {
            COLORREF c = frame.At(x, y);
            // The sum runs from 0 to 765. With the limit of 300 used below, black text counts
            // while yellow pictures (510) and the background (200 + 210 + 220 = 630) do not.
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < limit) return x;
        }
    return -1;
}

// Grey within the tolerance (the blue background would show far more blue).
bool Greyish(COLORREF c, int tolerance = 0) {
    // Green and blue are each compared with red; with tolerance 0 only exact greys pass.
    return std::abs(GetRValue(c) - GetGValue(c)) <= tolerance && std::abs(GetBValue(c) - GetRValue(c)) <= tolerance;
}
bool NearBlack(COLORREF c) { return Greyish(c) && GetRValue(c) < 10; }

TEST_F(ButtonVariantsTest, LabelIsCreatedWithTheStaticIdAndNeverShiftsWhenPressed) {
    ButtonVariantsFixture f;
    CBCStatic2 label;
    ASSERT_TRUE(label.CreateStatic(L"Label", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &f.frame));
    // The static id -1, read back as 16 bits.
    EXPECT_EQ(label.GetDlgCtrlID(), 0xFFFF);
    EXPECT_TRUE(label.m_bUseHoverText);
    EXPECT_EQ(label.m_crHoverText, RGB(0, 0, 0));
    Pump();
    // The pointer is put over the label first, so both measurements are taken in the hovered state
    // and only the press differs.
    MouseMove(60, 25);
    const int released = FirstDarkColumn(CRect(10, 10, 110, 40), 300);
    MouseDown(60, 25);
    // A caption that moved with the press, as on an ordinary button, would change its first dark
    // column.
    EXPECT_EQ(FirstDarkColumn(CRect(10, 10, 110, 40), 300), released);
    MouseUp(60, 25);
}

TEST_F(ButtonVariantsTest, ToggleKeepsOneCheckPictureAndTogglesOncePerClick) {
    ButtonVariantsFixture f;
    CFakeToolkitPictures pictures;
    CMaskedBitmap* on = pictures.Add(L"Data\\Skins\\Default\\Check1.bmp", 13, 13, kButtonVariantsRed);
    CMaskedBitmap* off = pictures.Add(L"Data\\Skins\\Default\\Check2.bmp", 13, 13, kGreen);
    CBCToggleButton toggle;
    ASSERT_TRUE(toggle.Create(L"Toggle", WS_CHILD | WS_VISIBLE, CRect(20, 20, 150, 90), &f.frame, 33));
    // Created 70 px high but left at 20: the toggle sets its own height and keeps the given width.
    EXPECT_EQ(WindowRectIn(toggle), CRect(20, 20, 150, 40));
    // The picture now shown. There must be exactly one each time, so a change of state has to
    // replace the picture and not add a second one.
    auto shown = [&] {
        EXPECT_EQ(toggle.Images().size(), 1u);
        // A failed EXPECT does not end the test, so the empty list is caught here before front()
        // is called.
        return toggle.Images().empty() ? nullptr : toggle.Images().front()->m_pBitmap;
    };
    EXPECT_EQ(shown(), off);
    Pump();
    EXPECT_EQ(Probe(20, 25), kGreen);

    Click(60, 30);
    Pump();
    EXPECT_EQ(toggle.GetCheck(), 1);
    EXPECT_EQ(shown(), on);
    EXPECT_EQ(f.frame.Commands(), std::vector<int>{33});
    EXPECT_EQ(Probe(20, 25), kButtonVariantsRed);  // a toggle is not a check box: checked is not drawn pressed

    // Released away from it: no change.
    MouseDown(60, 30);
    // The press was on the toggle, but a release elsewhere must neither toggle it nor change its
    // picture.
    MouseMove(400, 400);
    MouseUp(400, 400);
    EXPECT_EQ(toggle.GetCheck(), 1);

    // The window message and the method are two ways to the same state, and both must change the
    // picture along with it. The click after them then toggles from 1 back to 0.
    toggle.SendMessage(BM_SETCHECK, 0);
    EXPECT_EQ(shown(), off);
    toggle.SetCheck(1, TRUE);
    EXPECT_EQ(shown(), on);
    Click(60, 30);
    EXPECT_EQ(toggle.GetCheck(), 0);
    EXPECT_EQ(shown(), off);
}

TEST_F(ButtonVariantsTest, ToggleCaptionStartsAtFourteenWhateverItsPictures) {
    ButtonVariantsFixture f;
    CFakeToolkitPictures pictures;
    // At 40 px wide this picture reaches well past 14, so a caption placed after it would start
    // further right. Yellow is too bright to be taken for text.
    pictures.Add(L"Data\\Skins\\Default\\Check2.bmp", 40, 13, RGB(255, 255, 0));
    CBCToggleButton toggle;
    toggle.m_nImageY = 30;  // out of the way of the caption
    toggle.m_nHeight = 24;
    // The rectangle has no height; the 24 px come from m_nHeight.
    toggle.Create(L"IIII", WS_CHILD | WS_VISIBLE, CRect(100, 100, 200, 100), &f.frame, 34);
    toggle.AddPlacedImage(pictures.Add(L"other", 30, 4, RGB(255, 255, 0)), 2, kMagenta, FALSE);
    Pump();
    EXPECT_EQ(toggle.m_nCaptionX, 14);
    const int first = FirstDarkColumn(CRect(100, 100, 200, 124), 300);
    // The button starts at 100, so the caption starts at 114; up to two pixels are allowed for the
    // space before the first letter.
    EXPECT_GE(first, 114);
    EXPECT_LE(first, 116);
}

TEST_F(ButtonVariantsTest, SliderValueFromTheMouse) {
    ButtonVariantsFixture f;
    CFakeToolkitPictures pictures;
    CMaskedBitmap* track = pictures.Add(L"Data\\Images\\UI-ReplayTurn.bmp", 116, 18, kBlue);
    CMaskedBitmap* thumb = pictures.Add(L"Data\\Images\\UI-ReplayTurn-Thumb.bmp", 12, 15, kButtonVariantsRed);
    CSlider slider;
    // The number the slider sends to its parent as a command at each change, seen as 8100 below.
    slider.m_nUserData2 = 8100;
    slider.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 100, 200, 140), &f.frame, 35);
    // Setup needs the created window: it sets the height to 20, and the value then stands at 100.
    slider.Setup();
    EXPECT_EQ(WindowRectIn(slider).Height(), 20);
    EXPECT_EQ(slider.m_nValue, 100);
    struct Case {
        // The value is x - 11, held within 0..99: 60 gives 49, 0 gives 0 and 115 gives 99. At 121
        // the pointer is too far off, so the value stays and no command is sent.
        int x, value;
        bool sent;
    } cases[] = {{11, 0, true}, {0, 0, true}, {60, 49, true}, {110, 99, true}, {115, 99, true}, {121, 99, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // A value that no case produces, so an ignored position can be told from one that was
        // applied.
        slider.m_nValue = 42;
        f.frame.log.clear();
        slider.SetFromMouse(c.x);
        EXPECT_EQ(slider.m_nValue, c.sent ? c.value : 42);
        EXPECT_EQ(f.frame.Commands(), c.sent ? std::vector<int>{8100} : std::vector<int>{});
    }
    // The thumb sits at value + 5 over the track.
    slider.SetFromMouse(31);
    // Still only track and thumb after all these calls: the thumb is moved, not added again. It
    // comes last in the list, so it is drawn over the track.
    ASSERT_EQ(slider.Images().size(), 2u);
    EXPECT_EQ(slider.Images().front()->m_pBitmap, track);
    EXPECT_EQ(slider.Images().back()->m_pBitmap, thumb);
    // x 31 gives the value 20, and 20 + 5 = 25.
    EXPECT_EQ(slider.Images().back()->m_x, 25);

    // Dragging follows the pointer, also beyond the slider's own area, and
    // stops with the release.
    Pump();
    f.frame.log.clear();
    // The press alone sets the value: 40 - 11 = 29.
    MouseDown(40, 110);
    EXPECT_EQ(slider.m_nValue, 29);
    Pump();
    // The thumb's left is 29 + 5 and its top 3; one pixel further in is safely on the picture.
    EXPECT_EQ(Probe(29 + 5 + 1, 100 + 3 + 1), kButtonVariantsRed);
    // y 300 lies below the slider, yet the value follows x: 70 - 11 = 59.
    MouseMove(70, 300);
    EXPECT_EQ(slider.m_nValue, 59);
    MouseMove(300, 110);  // far beyond the end: ignored
    EXPECT_EQ(slider.m_nValue, 59);
    MouseUp(90, 110);
    // The release applies its own position as well: 90 - 11 = 79.
    EXPECT_EQ(slider.m_nValue, 79);
    EXPECT_EQ(slider.m_bDragging, 0);
    MouseMove(20, 110);
    EXPECT_EQ(slider.m_nValue, 79);
    auto ids = f.frame.Commands();
    // Three different values were set, so at least three commands. The exact count is left open,
    // as the release may send one for its move too.
    EXPECT_GE(std::count(ids.begin(), ids.end(), 8100), 3);
}

// A target that notes the drag points at each report.
class CDragTarget : public CWnd {
public:
    // Must be set before the first command arrives, as OnCommand reads it without a check.
    CBCDragButton* handle = nullptr;
    std::vector<std::pair<int, int>> seen;  // (start x, current x)
    std::vector<int> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        commands.push_back(int(wParam));
        // The positions are noted while the command is handled, because the next move overwrites
        // them in the handle.
        seen.push_back({handle->m_nStartX, handle->m_nCurrentX});
        return TRUE;
    }
};

TEST_F(ButtonVariantsTest, DragHandleReportsTheDragToItsTarget) {
    ButtonVariantsFixture f;
    CDragTarget target;
    // Never shown: the target is only there to receive commands.
    target.CreateEx(0, L"Target", L"", WS_CHILD, CRect(0, 0, 10, 10), &f.frame, 0);
    // Declared after the target and so destroyed first; its m_pTarget is valid for its whole life.
    CBCDragButton handle;
    target.handle = &handle;
    handle.m_pTarget = &target;
    handle.m_nCommand = 8003;
    handle.Create(L"", WS_CHILD | WS_VISIBLE, CRect(200, 100, 210, 300), &f.frame, 36);
    Pump();
    // The positions are relative to the handle: 205 - 200 = 5 is the start, and the moves to 235
    // and 180 give 35 and -20.
    MouseDown(205, 150);
    EXPECT_EQ(handle.m_bDragging, 1);
    MouseMove(235, 160);
    MouseMove(180, 140);
    Pump();
    Screenshot("variants_drag_handle");
    // Two moves, two reports: the press itself sends none. Both moves end outside the 10 px wide
    // handle, and the start stays 5 throughout.
    ASSERT_EQ(target.seen, (std::vector<std::pair<int, int>>{{5, 35}, {5, -20}}));
    MouseUp(170, 140);  // the pointer moves there, then the button goes up
    EXPECT_EQ(handle.m_bDragging, 0);
    // Two moves, then the release with its own move, make four; the last report holds 170 - 200 =
    // -30.
    EXPECT_EQ(target.commands, (std::vector<int>{8003, 8003, 8003, 8003}));
    EXPECT_EQ(target.seen.back(), std::make_pair(5, -30));
    // Moves without the button held report nothing.
    MouseMove(230, 150);
    EXPECT_EQ(target.commands.size(), 4u);
    // Without a target the drag is only the button's.
    handle.m_pTarget = nullptr;
    // The same gesture once more: with no target to send to, it must run through without adding a
    // command.
    MouseDown(205, 150);
    MouseMove(230, 150);
    MouseUp(230, 150);
    EXPECT_EQ(target.commands.size(), 4u);
}

TEST_F(ButtonVariantsTest, OutlinedCaptionIsBlackRingedWithWhite) {
    ButtonVariantsFixture f;
    CBCCustomDrawnButton b;
    b.m_crBackground = kBlue;
    b.m_nAlignment = 6;  // not centred here
    b.m_pCaptionFont = nullptr;
    b.Create(L"I I", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 50), &f.frame, 37);
    // This piece starts at x 160 in the frame and the caption ends before 100, so one pass can
    // count the black of each separately.
    b.AddText(L"I", 150, 10);
    Pump();
    Screenshot("variants_outlined");
    CFrame frame;
    int black = 0, white = 0, captionBlack = 0, pieceBlack = 0;
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 210; ++x) {
            COLORREF c = frame.At(x, y);
            white += c == RGB(255, 255, 255);
            if (!NearBlack(c)) continue;
            ++black;
            (x < 100 ? captionBlack : pieceBlack)++;
            // The eight places two pixels around a black pixel, along the sides and the diagonals.
            static constexpr int kRing[8][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}};
            // Each of them must be white, black or a blend of the two. The background (0, 0, 200)
            // is far outside the tolerance of 16, so a gap in the ring fails here.
            for (const auto& o : kRing) EXPECT_TRUE(Greyish(frame.At(x + o[0], y + o[1]), 16)) << x << "," << y << " " << o[0] << "," << o[1];
        }
    EXPECT_GT(captionBlack, 0);
    EXPECT_GT(pieceBlack, 0);
    EXPECT_GT(white, black);
    // Left-placed, not centred: the caption (with its ring) starts near x 15.
    int first = -1;
    // The outer loop ends once a column has white in it, so the result is the leftmost such
    // column; it stays -1 if there is none.
    for (int x = 10; x < 100 && first < 0; ++x)
        for (int y = 10; y < 50; ++y)
            if (frame.At(x, y) == RGB(255, 255, 255)) first = x;
    // The caption is placed 5 px into the button at 10, and the ring reaches 2 px further left,
    // hence 13 to 16.
    EXPECT_GE(first, 10 + 5 - 2);
    EXPECT_LE(first, 10 + 5 + 1);

    // Disabled: the button's grey engraving, nothing black.
    b.EnableWindow(FALSE);
    Pump();
    CFrame disabled;
    // Only the caption's part, left of 100, is read again.
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 100; ++x) EXPECT_FALSE(NearBlack(disabled.At(x, y))) << x << "," << y;
}

TEST_F(ButtonVariantsTest, TabOutlineFollowsTheSelectedTab) {
    ButtonVariantsFixture f;
    CFakeToolkitPictures pictures;
    pictures.Add(L"Data\\Skins\\Default\\TabUpperLeft.bmp", 5, 39, kButtonVariantsRed);
    pictures.Add(L"Data\\Skins\\Default\\TabUpperRight.bmp", 5, 39, kGreen);
    CTabOutline tabs;
    // Left 20, right 420 and top 50; the outline is 40 px high, so its base line is the single row
    // 89.
    ASSERT_TRUE(tabs.Create(20, 420, 50, &f.frame));
    struct Case {
        // The left and right of the selected tab in frame coordinates. The base line runs from 20
        // to a and from b to 420, both edges are 5 px wide and lie inside the tab, and the top
        // line joins them: for 100 and 200 it runs from 105 to 195.
        int a, b;
        CRect leftBase, leftEdge, top, rightEdge, rightBase;
    } cases[] = {
        {100, 200, {20, 89, 100, 90}, {100, 50, 105, 89}, {105, 50, 195, 51}, {195, 50, 200, 89}, {200, 89, 420, 90}},
        {20, 420, {20, 89, 20, 90}, {20, 50, 25, 89}, {25, 50, 415, 51}, {415, 50, 420, 89}, {420, 89, 420, 90}},
        // Narrower than its two edges: the top line is empty, not negative.
        {300, 306, {20, 89, 300, 90}, {300, 50, 305, 89}, {305, 50, 305, 51}, {301, 50, 306, 89}, {306, 89, 420, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        tabs.SetTabPosition(c.a, c.b);
        EXPECT_EQ(WindowRectIn(tabs.m_LeftBase), c.leftBase);
        EXPECT_EQ(WindowRectIn(tabs.m_LeftEdge), c.leftEdge);
        EXPECT_EQ(WindowRectIn(tabs.m_Top), c.top);
        EXPECT_EQ(WindowRectIn(tabs.m_RightEdge), c.rightEdge);
        EXPECT_EQ(WindowRectIn(tabs.m_RightBase), c.rightBase);
    }
    // Back from the narrow case to a tab wide enough for the probes to hit each piece alone.
    tabs.SetTabPosition(100, 200);
    tabs.Show();
    tabs.Redraw();
    Pump();
    Screenshot("variants_tab_outline");
    EXPECT_EQ(Probe(60, 89), RGB(100, 100, 100));
    EXPECT_EQ(Probe(150, 50), RGB(100, 100, 100));
    EXPECT_EQ(Probe(300, 89), RGB(100, 100, 100));
    // Two pixels into the 5 px edges at 100 and 195: the left picture is red and the right one
    // green.
    EXPECT_EQ(Probe(102, 70), kButtonVariantsRed);
    EXPECT_EQ(Probe(197, 70), kGreen);
    EXPECT_EQ(Probe(150, 89), RGB(200, 210, 220));  // under the selected tab the base line is open
    EXPECT_EQ(tabs.m_Top.GetDlgCtrlID(), 0xFFFF);
}

TEST_F(ButtonVariantsTest, TabOutlineTakesItsPiecesAwayWhenDestroyed) {
    ButtonVariantsFixture f;
    // The handles are copied out, because the pieces they belong to are gone once the scope ends.
    HWND pieces[5];
    {
        CTabOutline tabs;
        tabs.Create(0, 100, 0, &f.frame);
        CBCStatic2* all[] = {&tabs.m_LeftBase, &tabs.m_LeftEdge, &tabs.m_Top, &tabs.m_RightEdge, &tabs.m_RightBase};
        for (int i = 0; i < 5; ++i) pieces[i] = all[i]->m_hWnd;
    }
    Pump();
    // Asks the system about the old handles: none may still name a window, although the parent
    // frame is alive.
    for (HWND h : pieces) EXPECT_FALSE(::IsWindow(h));
}

}  // namespace
}  // namespace qel::gui::test
