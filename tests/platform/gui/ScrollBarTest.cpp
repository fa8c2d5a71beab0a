// Window scroll bars: the client area they take, when they show, and the
// scroll requests that clicks and thumb drags on them send.
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

using ScrollBarTest = GuiTest;

struct Scroll {
    UINT code;
    int pos;
    friend bool operator==(const Scroll&, const Scroll&) = default;
    friend void PrintTo(const Scroll& s, std::ostream* os) { *os << "{" << s.code << ", " << s.pos << "}"; }
};

std::vector<Scroll> Requests(const CRecorder& w, UINT message) {
    std::vector<Scroll> out;
    for (const auto& e : w.log)
        if (e.message == message && e.lParam == 0) out.push_back({LOWORD(e.wParam), HIWORD(e.wParam)});
    return out;
}

void SetBar(CWnd& w, int bar, int minPos, int maxPos, UINT page, UINT extra = 0) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | extra;
    si.nMin = minPos;
    si.nMax = maxPos;
    si.nPage = page;
    w.SetScrollInfo(bar, &si, TRUE);
}

struct ScrollBarFixture {
    CRecorder frame, panel;
    ScrollBarFixture(DWORD bars) {
        frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        panel.Create(L"Panel", L"", WS_CHILD | WS_VISIBLE | bars, CRect(100, 100, 300, 250), &frame, 5);
    }
};

TEST_F(ScrollBarTest, BarsShowWhileTheRangeExceedsThePageAndTakeClientSpace) {
    ScrollBarFixture f(WS_VSCROLL | WS_HSCROLL);
    CRect client;
    f.panel.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 183, 133));  // both styles: both bars show

    struct Case {
        int vMax, vPage, hMax, hPage;
        UINT extra;
        CSize client;
    } cases[] = {
        {500, 150, 100, 200, 0, {183, 150}},               // only the vertical bar has more than a page
        {150, 150, 400, 200, 0, {200, 133}},               // a range equal to the page needs no bar
        {100, 150, 100, 200, SIF_DISABLENOSCROLL, {183, 133}},  // kept showing, disabled
        {100, 150, 100, 200, 0, {200, 150}},
    };
    for (const Case& c : cases) {
        f.panel.log.clear();
        SetBar(f.panel, SB_VERT, 0, c.vMax, c.vPage, c.extra);
        SetBar(f.panel, SB_HORZ, 0, c.hMax, c.hPage, c.extra);
        f.panel.GetClientRect(&client);
        EXPECT_EQ(client.Size(), c.client) << c.vMax << "/" << c.vPage << ", " << c.hMax << "/" << c.hPage;
        EXPECT_EQ((f.panel.GetStyle() & WS_VSCROLL) != 0, c.client.cx == 183);
        // The window hears its new client size.
        if (f.panel.Count(WM_SIZE) > 0) {
            LPARAM last = 0;
            for (const auto& e : f.panel.log)
                if (e.message == WM_SIZE) last = e.lParam;
            EXPECT_EQ(last, MAKELPARAM(c.client.cx, c.client.cy));
        }
    }

    // The position stays between min and max - page.
    SetBar(f.panel, SB_VERT, 0, 500, 150);
    EXPECT_EQ(f.panel.SetScrollPos(SB_VERT, 900), 0);
    EXPECT_EQ(f.panel.GetScrollPos(SB_VERT), 350);
    f.panel.SetScrollPos(SB_VERT, -5);
    EXPECT_EQ(f.panel.GetScrollPos(SB_VERT), 0);
    SCROLLINFO si;
    ASSERT_TRUE(f.panel.GetScrollInfo(SB_VERT, &si));
    EXPECT_EQ(si.nMax, 500);
    EXPECT_EQ(si.nPage, 150u);
}

TEST_F(ScrollBarTest, ClicksOnTheBarSendStepsAndChildrenStayInTheClientArea) {
    ScrollBarFixture f(WS_VSCROLL);
    SetBar(f.panel, SB_VERT, 0, 500, 150);
    // A child reaching under the bar is cut off at the client's edge.
    CRecorder child;
    child.Create(L"Child", L"", WS_CHILD | WS_VISIBLE, CRect(150, 0, 200, 40), &f.panel, 6);
    Pump();
    EXPECT_EQ(Probe(100 + 170, 100 + 10), RGB(200, 210, 220));  // the child
    EXPECT_NE(Probe(100 + 190, 100 + 30), RGB(200, 210, 220));  // the bar above it
    Screenshot("scroll_bar");

    // Bar at x 183..200 (screen 283..300): arrows 17 px at each end, track
    // 17..133 with a 34-px thumb at the top (116 x 150 / 500).
    f.panel.log.clear();
    child.log.clear();
    Click(291, 100 + 145);  // down arrow
    Click(291, 100 + 5);    // up arrow
    Click(291, 100 + 100);  // track below the thumb
    Click(291, 100 + 35);   // the thumb let go where it was taken
    EXPECT_EQ(Requests(f.panel, WM_VSCROLL),
              (std::vector<Scroll>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}, {SB_LINEUP, 0}, {SB_ENDSCROLL, 0},
                                   {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}, {SB_THUMBPOSITION, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(child.Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(f.panel.Count(WM_LBUTTONDOWN), 0);

    // Dragging the thumb 41 px down: half the 82 px it can travel, half of 350.
    f.panel.log.clear();
    MouseDown(291, 100 + 30);
    MouseMove(291, 100 + 50);
    MouseMove(291, 100 + 71);
    MouseMove(291, 100 + 400);  // held at the end however far the pointer goes
    MouseUp(291, 100 + 400);
    EXPECT_EQ(Requests(f.panel, WM_VSCROLL),
              (std::vector<Scroll>{{SB_THUMBTRACK, 85}, {SB_THUMBTRACK, 175}, {SB_THUMBTRACK, 350},
                                   {SB_THUMBPOSITION, 350}, {SB_ENDSCROLL, 0}}));
    // The window did not move its position: the thumb goes back to it.
    EXPECT_EQ(f.panel.GetScrollPos(SB_VERT), 0);

    // A click in the client area is the window's own.
    Click(150, 150);
    EXPECT_EQ(f.panel.Count(WM_LBUTTONDOWN), 1);
}

TEST_F(ScrollBarTest, HeldArrowsRepeatWhileThePointerStaysOnThem) {
    ScrollBarFixture f(WS_VSCROLL);
    SetBar(f.panel, SB_VERT, 0, 500, 150);
    Pump();
    MouseDown(291, 100 + 145);  // down arrow
    AdvanceClock(350);          // at 200 ms, then every 50
    MouseUp(291, 100 + 145);
    std::vector<Scroll> held(5, Scroll{SB_LINEDOWN, 0});
    held.push_back({SB_ENDSCROLL, 0});
    EXPECT_EQ(Requests(f.panel, WM_VSCROLL), held);
    EXPECT_EQ(f.panel.Count(WM_TIMER), 0);  // the repeat timer is the bar's own

    // Off the pressed part the repeat waits; back on it, it goes on.
    f.panel.log.clear();
    MouseDown(291, 100 + 100);  // track below the thumb
    MouseMove(291, 100 + 5);
    AdvanceClock(300);
    MouseMove(291, 100 + 100);
    AdvanceClock(50);
    MouseUp(291, 100 + 100);
    AdvanceClock(500);
    EXPECT_EQ(Requests(f.panel, WM_VSCROLL),
              (std::vector<Scroll>{{SB_PAGEDOWN, 0}, {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
}

TEST_F(ScrollBarTest, HorizontalBarSendsHorizontalSteps) {
    ScrollBarFixture f(WS_HSCROLL);
    SetBar(f.panel, SB_HORZ, 0, 800, 200);
    Pump();
    Click(100 + 195, 100 + 140);  // right arrow
    Click(100 + 5, 100 + 140);    // left arrow
    EXPECT_EQ(Requests(f.panel, WM_HSCROLL),
              (std::vector<Scroll>{{SB_LINERIGHT, 0}, {SB_ENDSCROLL, 0}, {SB_LINELEFT, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_TRUE(Requests(f.panel, WM_VSCROLL).empty());
}


// A plain popup of one colour, moved about like a drop-down list or a tooltip.
class CRedPopup : public CWnd {
protected:
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(r, RGB(220, 30, 30));
        return TRUE;
    }
};

// What a popup covers and uncovers as it moves is painted again: neither the
// bar under it nor its own bar stays behind as a ghost.
TEST_F(ScrollBarTest, APopupMovingOverABarLeavesNoGhost) {
    constexpr COLORREF kFrame = RGB(200, 210, 220), kRed = RGB(220, 30, 30);
    ScrollBarFixture f(WS_VSCROLL);
    SetBar(f.panel, SB_VERT, 0, 500, 150);
    Pump();
    const CPoint onBar(291, 100 + 80);  // the track below the thumb
    const COLORREF bar = Probe(onBar.x, onBar.y);
    ASSERT_NE(bar, kFrame);

    CRedPopup popup;
    popup.CreateEx(0, L"Popup", L"", WS_POPUP | WS_VISIBLE, CRect(400, 300, 480, 360), nullptr, 0);
    Pump();
    ASSERT_EQ(Probe(440, 330), kRed);
    // Over the bar, in steps as a drag moves it, then away again.
    for (int x = 330; x >= 260; x -= 10) {
        popup.SetWindowPos(nullptr, x, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Pump();
    }
    EXPECT_EQ(Probe(onBar.x, onBar.y), kRed);
    EXPECT_EQ(Probe(440, 330), kFrame) << "the first place is uncovered";
    Screenshot("scroll_bar_under_popup");
    popup.MoveWindow(400, 300, 80, 60, TRUE);
    Pump();
    EXPECT_EQ(Probe(onBar.x, onBar.y), bar);
    EXPECT_EQ(Probe(270, 170), kFrame);

    // A popup with a bar of its own leaves nothing of it where it was.
    CWnd list;
    list.CreateEx(0, L"List", L"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, CRect(350, 50, 450, 200), nullptr, 0);
    SetBar(list, SB_VERT, 0, 500, 150);
    Pump();
    const CPoint onListBar(441, 50 + 80);
    ASSERT_EQ(Probe(onListBar.x, onListBar.y), bar);
    for (int y = 70; y <= 250; y += 30) {
        list.SetWindowPos(nullptr, 350 - (y - 50), y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Pump();
    }
    EXPECT_EQ(Probe(onListBar.x, onListBar.y), kFrame);
    list.DestroyWindow();
    Pump();
    EXPECT_EQ(Probe(onBar.x, onBar.y), bar);
    Screenshot("scroll_bar_popup_gone");
}

// Scrolling a window moves its pixels; where a popup stood over it, the
// popup's moved copy must not stay on the window as a ghost.
TEST_F(ScrollBarTest, ScrollingUnderAPopupLeavesNoCopyOfIt) {
    constexpr COLORREF kFrame = RGB(200, 210, 220), kRed = RGB(220, 30, 30);
    ScrollBarFixture f(WS_VSCROLL);
    SetBar(f.panel, SB_VERT, 0, 500, 150);
    CRedPopup popup;
    popup.CreateEx(0, L"Popup", L"", WS_POPUP | WS_VISIBLE, CRect(150, 160, 230, 200), nullptr, 0);
    Pump();
    ASSERT_EQ(Probe(190, 180), kRed);
    const struct {
        int dy;
        CPoint probe;  // on the panel, clear of the popup, where its copy would land
    } cases[] = {{-30, {190, 145}}, {30, {190, 215}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dy);
        f.panel.ScrollWindow(0, c.dy);
        Pump();
        EXPECT_EQ(Probe(c.probe.x, c.probe.y), kFrame);
        EXPECT_EQ(Probe(190, 180), kRed) << "the popup itself";
    }
    Screenshot("scroll_under_popup");
}

}  // namespace
}  // namespace qel::gui::test
