// The owner-drawn button in a real window: placements and borders read back
// from the frame, clicks, check boxes, hover and commands driven by input.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/toolkit/FrameReader.h"
#include "platform/TextCodec.h"
#include "toolkit/BCButton.h"
#include "toolkit/ImageFile.h"
#include "toolkit/MaskedBitmap.h"

namespace qel::gui::test {
namespace {

using BCButtonTest = GuiTest;

// Probes compare single pixels for exact equality, so the greys must match what the buttons paint
// for face and edges. Changing one of them shifts the expectation of each border case that names
// it.
constexpr COLORREF kFace = RGB(240, 240, 240), kHighlight = RGB(255, 255, 255), kLight = RGB(227, 227, 227),
                   kShadow = RGB(160, 160, 160), kDark = RGB(105, 105, 105), kRed = RGB(255, 0, 0);

// Fills the bitmap pixel by pixel and hands ownership to the caller. The tests give buttons only
// the raw pointer and declare the bitmap before the button, so it outlives the button that draws
// it.
std::unique_ptr<CMaskedBitmap> Solid(int w, int h, COLORREF colour) {
    auto bmp = std::make_unique<CMaskedBitmap>();
    bmp->CreateCompatibleBitmap(nullptr, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bmp->SetPixel(x, y, colour);
    return bmp;
}

// Counts before passing the call on, so a test can reset the counter and then tell whether an
// input step led to a repaint.
class CCountingButton : public CBCButton {
public:
    void DrawItem(DRAWITEMSTRUCT* dis) override {
        ++paints;
        CBCButton::DrawItem(dis);
    }
    int paints = 0;
};

// The frame is a borderless popup at (0, 0), so a child button's rectangle, the mouse positions
// and the probe positions all share one coordinate system. Each test declares it before its
// buttons, which are therefore destroyed first.
struct Fixture {
    CRecorder frame;
    Fixture() { frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0); }
};

// Blended text edges still count: halfway between kRed and kFace is about (247, 120, 120), and 247
// > 180. Faint edges and greys do not pass.
bool Reddish(int r, int g, int b) { return r > g + 60 && g == b; }
// Accepts neutral greys below 150 only, so red or bluish text never counts as dark.
bool Dark(int r, int g, int b) { return r < 150 && r == g && g == b; }

TEST_F(BCButtonTest, ImagesArePlacedByTheirPlacement) {
    Fixture f;
    // With the 10 x 6 picture, centring gives x = (100 - 10) / 2 = 45 and y = (40 - 6) / 2 = 17.
    // Near edges keep a margin of 5, far edges one of 6: 100 - 84 - 10 = 6 and 40 - 28 - 6 = 6.
    // For 7 the offsets are the ones given to AddImage.
    struct Case {
        int placement, x, y;  // expected top-left in a 100 x 40 button
    } cases[] = {{2, 5, 17}, {3, 84, 17}, {4, 45, 5}, {5, 45, 28}, {6, 45, 17}, {7, 12, 3}, {9, 5, 17}};
    auto bmp = Solid(10, 6, kRed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        CBCButton b;
        b.Create(L"", WS_CHILD | WS_VISIBLE, CRect(50, 50, 150, 90), &f.frame, 10);
        if (c.placement == 7) b.AddImage(bmp.get(), 12, 3, kMagenta, FALSE);
        else b.AddPlacedImage(bmp.get(), c.placement, kMagenta, FALSE);
        Pump();
        // The first and last pixel of the picture must be red and its neighbours to the left,
        // above and past the far corner must not. A shift by one pixel in any direction fails at
        // least one probe.
        EXPECT_EQ(Probe(50 + c.x, 50 + c.y), kRed);
        EXPECT_EQ(Probe(50 + c.x + 9, 50 + c.y + 5), kRed);
        EXPECT_NE(Probe(50 + c.x - 1, 50 + c.y), kRed);
        EXPECT_NE(Probe(50 + c.x, 50 + c.y - 1), kRed);
        EXPECT_NE(Probe(50 + c.x + 10, 50 + c.y + 6), kRed);
    }
    // A picture larger than the button is centred at a negative offset: the
    // first 10 columns (green) fall outside.
    auto big = std::make_unique<CMaskedBitmap>();
    // The offset is (100 - 120) / 2 = -10 and (40 - 50) / 2 = -5, so the button's corner shows
    // bitmap pixel (10, 5), the first red one. An offset held at 0 would show green there.
    big->CreateCompatibleBitmap(nullptr, 120, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 120; ++x) big->SetPixel(x, y, x < 10 || y < 5 ? RGB(0, 200, 0) : kRed);
    CBCButton b;
    b.Create(L"", WS_CHILD | WS_VISIBLE, CRect(50, 150, 150, 190), &f.frame, 11);
    b.AddPlacedImage(big.get(), 6, kMagenta, FALSE);
    Pump();
    EXPECT_EQ(Probe(50, 150), kRed);
    // A pressed button moves movable pictures by the pressed offset, not fixed ones.
    CBCButton p;
    p.Create(L"", WS_CHILD | WS_VISIBLE, CRect(300, 50, 400, 90), &f.frame, 12);
    p.AddImage(bmp.get(), 10, 10, kMagenta, FALSE);
    p.AddFixedImage(bmp.get(), 50, 10, kMagenta, FALSE);
    Pump();
    MouseDown(330, 80);
    // The movable picture starts at 300 + 10 = 310 and 50 + 10 = 60. Pressed, its first pixel is
    // at (311, 61) and the old corner shows the face again, while the fixed one still starts at
    // (350, 60).
    EXPECT_EQ(Probe(310, 60), kFace);
    EXPECT_EQ(Probe(311, 61), kRed);
    EXPECT_EQ(Probe(350, 60), kRed);
    MouseUp(330, 80);
    Screenshot("button_images");
}

TEST_F(BCButtonTest, BorderPixelsFollowStyleAndState) {
    Fixture f;
    // Probes: top-left corner, one pixel in, bottom-right corner, one pixel in.
    struct Case {
        // Style 0 has a frame two pixels deep, style 1 a single line that swaps its colours when
        // pressed, style 2 the same line but only while hovered or pressed, and style 3 none in
        // any state.
        int style;
        const char* state;
        COLORREF corner, inner, far, farInner;
    } cases[] = {
        {0, "normal", kHighlight, kLight, kDark, kShadow},
        {0, "hover", kHighlight, kLight, kDark, kShadow},
        {0, "pressed", RGB(0, 0, 0), kShadow, RGB(0, 0, 0), kShadow},  // focus frame, then the shadow frame
        {1, "normal", kHighlight, kFace, kShadow, kFace},
        {1, "hover", kHighlight, kFace, kShadow, kFace},
        {1, "pressed", kShadow, kFace, kHighlight, kFace},
        {2, "normal", kFace, kFace, kFace, kFace},
        {2, "hover", kHighlight, kFace, kShadow, kFace},
        {2, "pressed", kShadow, kFace, kHighlight, kFace},
        {3, "normal", kFace, kFace, kFace, kFace},
        {3, "hover", kFace, kFace, kFace, kFace},
        {3, "pressed", kFace, kFace, kFace, kFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + c.state);
        CBCButton b;
        b.m_nBorderStyle = c.style;
        b.Create(L"", WS_CHILD | WS_VISIBLE, CRect(100, 100, 180, 130), &f.frame, 20);
        // The previous case may have left the pointer at (140, 115), right where the new button
        // appears. Parking it outside first gives each case the same start.
        MouseMove(10, 10);
        std::string state = c.state;
        if (state != "normal") MouseMove(140, 115);
        if (state == "pressed") MouseDown(140, 115);
        Pump();
        EXPECT_EQ(Probe(100, 100), c.corner);
        EXPECT_EQ(Probe(101, 101), c.inner);
        // The right and bottom of the rectangle are exclusive, so the last pixel of (100, 100,
        // 180, 130) is (179, 129).
        EXPECT_EQ(Probe(179, 129), c.far);
        EXPECT_EQ(Probe(178, 128), c.farInner);
        // A button still held would carry over into the next cases, and moving onto a button with
        // the left button down does not make it hover.
        if (state == "pressed") MouseUp(140, 115);
    }
}

TEST_F(BCButtonTest, SizeToContent) {
    Fixture f;
    auto tall = Solid(30, 40, kRed);
    CBCButton empty, text, image;
    empty.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &f.frame, 1);
    text.Create(L"Hello", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &f.frame, 2);
    image.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &f.frame, 3);
    image.AddImage(tall.get(), 2, 3, kMagenta, FALSE);
    EXPECT_EQ(empty.SizeToContent(), CSize(1, 23));
    int tw = GetTextWidth(L"Hello", nullptr);
    // Guards against a text measure of nearly nothing, with which the width check below would say
    // little.
    ASSERT_GT(tw, 10);
    EXPECT_EQ(text.SizeToContent(), CSize(tw - 1 + 10 + 1, 23));
    // The picture's offset counts: 2 + 30 + 1 = 33 wide and 3 + 40 = 43 high. The call also
    // resizes the window, as the client rectangle shows.
    EXPECT_EQ(image.SizeToContent(), CSize(33, 43));
    CRect r;
    image.GetClientRect(&r);
    EXPECT_EQ(r.Size(), CSize(33, 43));
    // An explicit height may go below the content's and leaves the width alone.
    image.SetHeight(12);
    image.GetClientRect(&r);
    EXPECT_EQ(r.Size(), CSize(33, 12));
}

TEST_F(BCButtonTest, WordWrapKeepsBreaksAndGivesWideWordsTheirOwnLine) {
    const int blank = GetTextWidth(L" ", nullptr);
    // One more than the measured line, so the result does not hang on whether an exact fit counts
    // as fitting.
    const int fits = GetTextWidth(L"aa", nullptr) + blank + GetTextWidth(L"bb", nullptr) + 1;
    struct Case {
        // A break replaces no blank: the blank stays at the end of its line. An existing break
        // starts the measuring afresh, so "bb cc" still fits after it. A word wider than the limit
        // gets a break before it even at the start of the text.
        const wchar_t *text, *wrapped;
        int width;
    } cases[] = {
        {L"aa bb cc", L"aa bb \ncc", fits},
        {L"aa\nbb cc", L"aa\nbb cc", fits},
        {L"Extraordinarily aa", L"\nExtraordinarily \naa", 20},
        {L"aa  bb", L"aa  bb", 1000},
        {L"", L"", 50},
    };
    for (const Case& c : cases) EXPECT_EQ(WordWrapText(c.text, c.width, nullptr), CString(c.wrapped)) << c.width;
    EXPECT_EQ(GetTextWidth(L"", nullptr), 0);
    EXPECT_EQ(GetTextSize(L"", 100, nullptr), CSize(0, 0));
    CSize two = GetTextSize(L"aa bb", GetTextWidth(L"aa", nullptr) + 1, nullptr);
    EXPECT_GT(two.cy, GetTextSize(L"aa", 100, nullptr).cy);
}

TEST_F(BCButtonTest, CheckBoxTogglesOnlyOnReleaseOverIt) {
    Fixture f;
    CBCButton box;
    box.Create(L"Check", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, CRect(10, 10, 110, 40), &f.frame, 30);
    // Creation swaps the check box type for owner-draw, for which Windows keeps no check state, so
    // the class has to hold it and answer the BM_ messages itself.
    EXPECT_EQ(box.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    Pump();
    Click(50, 20);
    EXPECT_EQ(box.GetCheck(), 1);
    // Pressed inside but released outside: no toggle and no command, which is why the list below
    // holds just the two full clicks.
    MouseDown(50, 20);
    MouseMove(300, 300);
    MouseUp(300, 300);
    EXPECT_EQ(box.GetCheck(), 1);
    Click(50, 20);
    EXPECT_EQ(box.GetCheck(), 0);
    EXPECT_EQ(f.frame.Commands(), (std::vector<int>{30, 30}));
    box.SendMessage(BM_SETCHECK, 2);
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), 1);
    // The box is checked at this point, so reading 0 afterwards shows that an unknown value clears
    // the state and is not just ignored; 2 became 1.
    box.SendMessage(BM_SETCHECK, 7);
    EXPECT_EQ(box.GetCheck(), 0);
    // A plain button keeps no check state.
    CBCButton plain;
    plain.Create(L"Plain", WS_CHILD | WS_VISIBLE, CRect(10, 50, 110, 80), &f.frame, 31);
    Pump();
    Click(50, 60);
    EXPECT_EQ(plain.GetCheck(), 0);
}

TEST_F(BCButtonTest, RightAndDoubleClickCommands) {
    Fixture f;
    CBCButton b;
    b.Create(L"B", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &f.frame, 40);
    Pump();
    Click(50, 20, 3);
    // A negative command is treated like none: the click sends nothing to the frame.
    b.m_nRightClickCommand = -5;
    Click(50, 20, 3);
    EXPECT_TRUE(f.frame.Commands().empty());
    b.m_nRightClickCommand = 77;
    Click(50, 20, 3);
    EXPECT_EQ(f.frame.Commands(), std::vector<int>{77});
    f.frame.log.clear();

    // Without a double-click command the second press is a second click.
    Clock().m_now += 5000;
    Click(50, 20);
    Click(50, 20);
    EXPECT_EQ(f.frame.Commands(), (std::vector<int>{40, 40}));
    f.frame.log.clear();
    // Moves the test clock on so that the next press is not paired with the click before it as a
    // double click.
    Clock().m_now += 5000;
    b.SetAllowDoubleClick(55);
    Click(50, 20);
    Click(50, 20);
    Pump();
    auto ids = f.frame.Commands();
    // The second press adds the double-click command once, yet both clicks still send the ordinary
    // one. Only the counts are checked, not the order.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 55), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 40), 2);
}

class CHoverObserver : public CBCButtonObserver {
public:
    // Called on entering only: after one move in and out the test expects a single entry.
    void OnButtonHover(CBCButton* b) override { seen.push_back(b); }
    std::vector<CBCButton*> seen;
};

TEST_F(BCButtonTest, HoverRepaintsOnlyWhenTheLookDiffers) {
    Fixture f;
    CHoverObserver observer;
    CCountingButton b;
    // Hover text alone would make the two looks differ, so it is off for the part that expects no
    // repaint.
    b.m_bUseHoverText = FALSE;
    b.m_pObserver = &observer;
    b.Create(L"Same", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &f.frame, 50);
    MouseMove(300, 300);
    Pump();
    // The first paint is done by now, so the count covers only the moves that follow.
    b.paints = 0;
    MouseMove(50, 20);
    EXPECT_TRUE(b.IsHovering());
    MouseMove(300, 300);
    EXPECT_FALSE(b.IsHovering());
    EXPECT_EQ(b.paints, 0);
    EXPECT_EQ(observer.seen, std::vector<CBCButton*>{&b});

    struct Look {
        const char* what;
        std::function<void(CBCButton&)> set;
    } looks[] = {
        {"hover text", [](CBCButton& x) { x.m_bUseHoverText = TRUE; }},
        {"hover background", [](CBCButton& x) { x.m_bUseHoverBackground = TRUE; }},
        {"flat border", [](CBCButton& x) { x.m_nBorderStyle = 2; }},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.what);
        // Each pass clears the other differences and uses the borderless style 3, so the one
        // setting applied next is the sole cause of the repaints, one on entering and one on
        // leaving.
        b.m_bUseHoverText = b.m_bUseHoverBackground = FALSE;
        b.m_nBorderStyle = 3;
        l.set(b);
        b.paints = 0;
        MouseMove(50, 20);
        EXPECT_EQ(b.paints, 1);
        MouseMove(300, 300);
        EXPECT_EQ(b.paints, 2);
    }
    // Dragging onto a button with the left button held does not light it.
    MouseDown(300, 300);
    MouseMove(50, 20);
    EXPECT_FALSE(b.IsHovering());
    MouseUp(50, 20);
}

TEST_F(BCButtonTest, SystemColourChangeGivesThePlainHoverTextColour) {
    Fixture f;
    CBCButton b;
    b.Create(L"HHHH", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &f.frame, 60);
    CRect area(10, 10, 110, 40);
    MouseMove(50, 20);
    Pump();
    Screenshot("button_hover_text");
    // RGB(80, 80, 100) over the face: blue above red.
    COLORREF hover = CFrame().Darkest(area);
    EXPECT_GT(GetBValue(hover), GetRValue(hover) + 5);
    // The pointer leaves before the message and returns after it, so the hover look is entered
    // afresh with the new colour.
    MouseMove(300, 300);
    b.SendMessage(WM_SYSCOLORCHANGE);
    MouseMove(50, 20);
    Pump();
    COLORREF plain = CFrame().Darkest(area);
    EXPECT_EQ(GetBValue(plain), GetRValue(plain));
    EXPECT_LT(GetRValue(plain), GetRValue(hover));
}

TEST_F(BCButtonTest, TextPiecesDrawWithoutACaption) {
    Fixture f;
    CBCButton b;
    b.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &f.frame, 70);
    b.m_nTextFormat = DT_WORDBREAK;
    // Offsets count from the button's corner: 10 + 40 = 50 and 10 + 5 = 15, where the region
    // searched for red begins.
    CTextDesc* t = b.AddText(L"HHH", 40, 5);
    t->m_crColor = kRed;
    CTextDesc* box = b.AddTextBox(L"HHH HHH HHH", 5, 5, 20);
    Pump();
    CFrame frame;
    EXPECT_TRUE(frame.Any(CRect(50, 15, 110, 30), Reddish));
    EXPECT_FALSE(frame.Any(CRect(10, 10, 50, 40), Reddish));
    // Colour 1 is the caption colour; a boxed piece wraps inside its width.
    EXPECT_EQ(box->m_crColor, 1u);
    EXPECT_TRUE(frame.Any(CRect(15, 30, 35, 40), Dark));
    Screenshot("button_text_pieces");
    // Painting reuses one back buffer that only grows.
    CSize before = CMemDCMine::BackBufferSize();
    EXPECT_GE(before.cx, 100);
    CBCButton wide;
    // Wider but only 10 high: the buffer must grow to 400 across without shrinking in height.
    wide.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 100, 410, 110), &f.frame, 71);
    Pump();
    CSize after = CMemDCMine::BackBufferSize();
    EXPECT_GE(after.cx, 400);
    EXPECT_GE(after.cy, before.cy);
}

class CFakeTooltips : public ITooltipManager {
public:
    // The comparison adds 1 for a mouse move and 0 for any other message.
    void RelayEvent(const MSG* msg) override { relayed += msg->message == WM_MOUSEMOVE; }
    void SetTooltipText(CWnd* w, const CString& text) override { calls.push_back({"text", w, text, nullptr}); }
    void SetTooltipOwner(CWnd* w, CBCTooltip2Owner* owner) override { calls.push_back({"owner", w, L"", owner}); }
    void RemoveWindow(CWnd* w) override { calls.push_back({"remove", w, L"", nullptr}); }
    struct Call {
        std::string what;
        // For comparing addresses only, since a recorded call can outlive the button it names.
        CWnd* wnd;
        CString text;
        CBCTooltip2Owner* owner;
    };
    std::vector<Call> calls;
    int relayed = 0;
};

TEST_F(BCButtonTest, TooltipsGoThroughTheManagerWhenThereIsOne) {
    Fixture f;
    {
        CBCButton b;
        b.Create(L"B", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &f.frame, 80);
        b.SetTooltipText(L"nobody listens");  // no manager: nothing happens
        b.SetTooltipOwner(nullptr);
        b.RemoveTooltip();
    }
    CFakeTooltips fake;
    g_pBCTooltip2 = &fake;
    {
        CBCButton b;
        b.Create(L"B", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &f.frame, 81);
        Pump();
        b.SetTooltipText(L"Tip");
        b.SetTooltipOwner(nullptr);
        // Two setters make four calls: a removal comes before the text, and the owner call is
        // last.
        ASSERT_EQ(fake.calls.size(), 4u);
        EXPECT_EQ(fake.calls[0].what, "remove");
        EXPECT_EQ(fake.calls[1].what, "text");
        EXPECT_EQ(fake.calls[1].text, CString(L"Tip"));
        EXPECT_EQ(fake.calls[3].what, "owner");
        // A null owner stands for the button itself. The cast is needed to compare the address of
        // its owner base.
        EXPECT_EQ(fake.calls[3].owner, static_cast<CBCTooltip2Owner*>(&b));
        MouseMove(50, 20);
        MouseMove(51, 20);
        EXPECT_GE(fake.relayed, 2);
        // Leaves only what the button's destruction adds, which must end with its removal from the
        // manager.
        fake.calls.clear();
    }
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls.back().what, "remove");
    // The fake is a local object, so the global pointer must not outlast this test.
    g_pBCTooltip2 = nullptr;
}

}  // namespace
}  // namespace qel::gui::test
