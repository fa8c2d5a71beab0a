// Scrolling panels, the framed window, the spreadsheet and the list display
// in a real window: scroll rules as position tables, steps driven by the
// wheel and the bars, command routing, and frame pixels.
#include <memory>

#include "platform/gui/ScrollBars.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCListDisplay.h"
#include "toolkit/GeneralSpreadsheetWindow.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"

namespace qel::gui::test {
namespace {

using SubWindowTest = GuiTest;

// Exercises scrolling panels alone and as parts of the spreadsheet, framed window and list
// display, all as real child windows of one frame. A panel gets its content size first, then moves
// by ScrollBy, ScrollTo, wheel or bar; its scroll position is the content coordinate at the view's
// left or top edge, and its child windows move along. The composite windows lay out their panes
// and link or route between them. Recorder windows log the commands that reach them, which shows
// how far each one travels.
struct SubWindowFrame {
    CRecorder wnd;
    // A popup without caption or border at the screen origin makes frame coordinates equal screen
    // coordinates, so clicks, probes and window rectangles below need no conversion.
    SubWindowFrame() { wnd.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0); }
};

// A panel 400 x 300 at (20, 20) of the frame.
std::unique_ptr<CGeneralSubWindow2> MakePanel(CWnd* parent) {
    auto panel = std::make_unique<CGeneralSubWindow2>();
    // EXPECT is used because a gtest ASSERT can stand only in a function returning void.
    EXPECT_TRUE(panel->Create(CRect(20, 20, 420, 320), parent));
    return panel;
}

TEST_F(SubWindowTest, ScrollByClampsCentresAndWrapsAlongEachAxis) {
    SubWindowFrame f;
    struct Case {
        const char* what;
        int content;
        bool centre, wrap;
        int start, dx, x;
    } cases[] = {
        {"small content pinned", 300, false, false, 0, 50, 0},
        {"small content centred", 300, true, false, 0, 50, -50},
        {"stops at the end", 1000, false, false, 550, 100, 600},
        {"stops at the start", 1000, false, false, 600, -700, 0},
        {"wraps past the end", 1200, false, true, 750, 100, 50},
        {"wraps past the start", 1200, false, true, 10, -50, 760},
        {"wraps both ways when short of a period plus a view", 1000, false, true, 550, 100, 650},
    };
    // Worked results for the 400 wide view: centred content sits at (300 - 400) / 2 = -50, and
    // plain content stops at 1000 - 400 = 600. Wrapping works modulo the period of 800: 750 + 100
    // - 800 = 50 and 10 - 50 + 800 = 760. In the last case 550 + 100 = 650 stands, because with
    // wrapping on the stop at 600 does not apply.
    for (const Case& c : cases) {
        auto panel = MakePanel(&f.wnd);
        panel->m_bCenterContent = c.centre;
        panel->m_bWrapX = c.wrap;
        panel->m_nWrapPeriodX = 800;
        panel->SetContentSize(c.content, 100);
        // The content height of 100 fits, so no vertical bar takes width from the view.
        ASSERT_EQ(panel->m_nViewWidth, 400) << c.what;
        panel->ScrollBy(c.start, 0);
        // Content smaller than the view is pinned or centred whatever the step, so a start
        // position can be checked just for the wider cases.
        if (c.content >= 400) {
            ASSERT_EQ(panel->m_nScrollX, c.start) << c.what;
        }
        panel->ScrollBy(c.dx, 0);
        EXPECT_EQ(panel->m_nScrollX, c.x) << c.what;
    }

    // The vertical axis follows the same rule with the heights (view 283
    // under the horizontal bar of a 1000-wide content).
    auto panel = MakePanel(&f.wnd);
    panel->SetContentSize(1000, 500);
    // A step far past the end is cut to 500 - 283 = 217, and the bar's own position must agree.
    panel->ScrollBy(0, 1000);
    EXPECT_EQ(panel->m_nViewHeight, 283);
    EXPECT_EQ(panel->m_nScrollY, 500 - 283);
    EXPECT_EQ(panel->GetScrollPos(SB_VERT), 500 - 283);
}

TEST_F(SubWindowTest, ScrollToCentresThePointInsideTheContent) {
    SubWindowFrame f;
    struct Case {
        int content;
        bool centre;
        int x, expected;
    } cases[] = {
        {300, false, 150, 0}, {300, true, 150, -50}, {1000, false, 100, 0}, {1000, false, 500, 300},
        {1000, false, 900, 600},
    };
    for (const Case& c : cases) {
        auto panel = MakePanel(&f.wnd);
        panel->m_bCenterContent = c.centre;
        panel->SetContentSize(c.content, 100);
        // The point goes to the middle of the view, then the usual limits apply: 500 - 200 = 300,
        // while 100 - 200 is raised to 0 and 900 - 200 = 700 is cut to 600. Centred content stays
        // at -50.
        panel->ScrollTo(c.x, 0);
        EXPECT_EQ(panel->m_nScrollX, c.expected) << c.content << " to " << c.x;
    }
}

TEST_F(SubWindowTest, WheelBarsAndChildrenMoveTheContent) {
    SubWindowFrame f;
    auto panel = MakePanel(&f.wnd);
    CButton child;
    ASSERT_TRUE(child.Create(L"Row", WS_CHILD | WS_VISIBLE, CRect(10, 200, 110, 220), panel.get(), 300));
    panel->SetContentSize(1000, 1000);  // both bars: view 383 x 283
    Pump();
    ASSERT_EQ(panel->m_nViewHeight, 283);

    // One step of 40 per wheel message, whatever its delta.
    Wheel(200, 100, -1);
    EXPECT_EQ(panel->m_nScrollY, 40);
    // Four notches in one message (4 x 120) still move by 40.
    panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -480), 0);
    EXPECT_EQ(panel->m_nScrollY, 80);
    Wheel(200, 100, 1);
    EXPECT_EQ(panel->m_nScrollY, 40);

    // Bar at screen x 403..420, y 20..303: down arrow at the bottom, track below the thumb.
    Click(411, 295);
    // An arrow click is a step of 10, from 40 to 50.
    EXPECT_EQ(panel->m_nScrollY, 50);
    Click(411, 280);
    // A click on the track pages by three quarters of the view: 3 * 283 / 4 = 212 in whole
    // numbers, giving 262.
    EXPECT_EQ(panel->m_nScrollY, 50 + 3 * 283 / 4);
    EXPECT_EQ(CWnd::GetFocus(), panel.get());
    // The vertical step is worked out from the current position so that it lands on 20, whatever
    // the page size was.
    panel->ScrollBy(30, -(panel->m_nScrollY - 20));
    EXPECT_EQ(panel->GetScrollPos(SB_HORZ), 30);

    // The child went with the content: content (10, 200) shows at view (-20, 180).
    CRect r;
    child.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(20 - 20, 20 + 180, 20 + 80, 20 + 200));
    Screenshot("panel_scrolled");
}

TEST_F(SubWindowTest, FittingContentCanTurnScrollingOff) {
    SubWindowFrame f;
    auto panel = MakePanel(&f.wnd);
    // With this off, an axis whose content fits loses its scrolling, which the shrink from 800 to
    // 200 below brings about.
    panel->m_bAlwaysScrollable = false;
    panel->SetContentSize(300, 800);
    panel->ScrollBy(0, 200);
    ASSERT_EQ(panel->m_nScrollY, 200);
    // The new height fits the view of 300, so the old position of 200 must fall back to 0 rather
    // than leave the content out of sight.
    panel->SetContentSize(300, 200);
    EXPECT_FALSE(panel->m_bScrollableV);
    EXPECT_EQ(panel->m_nScrollY, 0);
    panel->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);  // ignored
    EXPECT_EQ(panel->m_nScrollY, 0);
    panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);  // still the rule: pinned
    EXPECT_EQ(panel->m_nScrollY, 0);
    // Setting the flag moves nothing by itself; the next wheel message applies the rule to both
    // axes: (200 - 300) / 2 and (300 - 400) / 2 are both -50.
    panel->m_bCenterContent = true;
    panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(panel->m_nScrollY, -50);
    EXPECT_EQ(panel->m_nScrollX, -50);
}

TEST_F(SubWindowTest, CommandsRefreshGoUpOrReachTheGrandparent) {
    SubWindowFrame f;
    // Builds the chain frame, holder, panel, button, so that the panel's parent and grandparent
    // are different recorders.
    CRecorder holder;
    ASSERT_TRUE(holder.Create(L"Holder", L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 460, 360), &f.wnd, 7));
    auto panel = MakePanel(&holder);
    CButton refresh, up;
    ASSERT_TRUE(refresh.Create(L"R", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), panel.get(), 8005));
    ASSERT_TRUE(up.Create(L"U", WS_CHILD | WS_VISIBLE, CRect(70, 10, 120, 30), panel.get(), 8006));
    panel->SetContentSize(1000, 1000);
    panel->ScrollBy(0, 100);
    Pump();
    // The scroll by 100 carried the buttons to y = -90, out of the view; they are put back so that
    // the clicks can hit them.
    refresh.SetWindowPos(nullptr, 10, 10, 50, 20, SWP_NOZORDER);
    up.SetWindowPos(nullptr, 70, 10, 50, 20, SWP_NOZORDER);
    // Emptied after the setup, so that the lists below hold just what the clicks and messages
    // cause.
    holder.log.clear();
    f.wnd.log.clear();

    ClickWindow(&refresh);
    EXPECT_EQ(panel->m_nScrollY, 100);  // refreshed in place
    ClickWindow(&up);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(1200, 1), 0);     // a list's selection change
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(1301, 0x300), 0);  // an edit's change
    // 8005 is absent because the panel handles it itself. The others reach the holder in order,
    // whatever notification code the high word carries.
    EXPECT_EQ(holder.Commands(), (std::vector<int>{8006, 1200, 1301}));
    EXPECT_TRUE(f.wnd.Commands().empty());

    // An empty spot: 8126 to the grandparent only.
    Click(10 + 20 + 200, 10 + 20 + 150);
    EXPECT_EQ(f.wnd.Commands(), (std::vector<int>{8126}));
    // The holder's list has not grown, so 8126 skipped the direct parent.
    EXPECT_TRUE(holder.Commands() == (std::vector<int>{8006, 1200, 1301}));

    // A panel straight in a top-level frame has no grandparent to tell.
    auto top = MakePanel(&f.wnd);
    // Moved right of the holder, which ends at x = 460, and raised to the top, so that the click
    // at (500, 50) lands on this panel.
    top->SetWindowPos(&wndTop, 470, 20, 100, 100, 0);
    f.wnd.log.clear();
    Click(500, 50);
    EXPECT_TRUE(f.wnd.Commands().empty());
}

TEST_F(SubWindowTest, SpreadsheetBodyAndHeadersScrollTogether) {
    SubWindowFrame f;
    CGeneralSpreadsheetWindow sheet;
    ASSERT_TRUE(sheet.CreateSpreadsheet(20, 20, 420, 320, 30, 80, &f.wnd));
    EXPECT_FALSE(sheet.IsWindowVisible());
    sheet.m_Body.SetContentSize(1000, 1000);
    sheet.m_RowHeader.SetContentSize(80, 1000);
    sheet.m_ColumnHeader.SetContentSize(1000, 30);
    // Declared after the sheet and so destroyed before it: the buttons go while their parent panes
    // still exist.
    std::vector<std::unique_ptr<CButton>> cells;
    auto cell = [&](CWnd* pane, const wchar_t* text, int x, int y) {
        cells.push_back(std::make_unique<CButton>());
        cells.back()->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, x + 100, y + 30), pane, 0);
    };
    for (int i = 0; i < 5; ++i) {
        cell(&sheet.m_ColumnHeader, L"Column", i * 100, 0);
        cell(&sheet.m_RowHeader, L"Row", 0, i * 100);
        cell(&sheet.m_Body, L"Cell", i * 100, i * 100);
    }
    sheet.ShowWindow(SW_SHOW);
    Pump();
    CRect r;
    sheet.m_Body.GetWindowRect(&r);
    // The body starts one pixel beyond the headers, 80 + 1 across and 30 + 1 down, and fills the
    // rest.
    EXPECT_EQ(r, CRect(20 + 81, 20 + 31, 420, 320));
    sheet.m_ColumnHeader.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(20 + 81, 20, 420, 20 + 30));

    Wheel(300, 200, -2);  // over the body
    EXPECT_EQ(sheet.m_Body.m_nScrollY, 80);
    EXPECT_EQ(sheet.m_RowHeader.m_nScrollY, 80);
    // The link works in both directions: moving the header by 100 takes the body from 80 to 180.
    sheet.m_RowHeader.ScrollBy(0, 100);
    EXPECT_EQ(sheet.m_Body.m_nScrollY, 180);
    sheet.m_Body.ScrollBy(50, 0);
    EXPECT_EQ(sheet.m_ColumnHeader.m_nScrollX, 50);
    // Sideways movement belongs to the column header; the row header must stay put.
    EXPECT_EQ(sheet.m_RowHeader.m_nScrollX, 0);
    Pump();
    Screenshot("spreadsheet");

    // Resizing lays the panes out again.
    sheet.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    sheet.m_Body.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(20 + 81, 20 + 31, 20 + 300, 20 + 200));
    sheet.m_RowHeader.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(20, 20 + 31, 20 + 80, 20 + 200));
}

TEST_F(SubWindowTest, GeneralWindowPaintsItsFrameCornersAndFitsItsContent) {
    SubWindowFrame f;
    CGeneralWindow gw;
    // These four numbers are left, top, width and height, unlike the edges MakePanel passes, so
    // the window ends at 500 and 200.
    ASSERT_TRUE(gw.Create(CRect(300, 50, 200, 150), &f.wnd));
    Pump();
    // F is expected on the left and top frame lines, K in the cut corners, and W inside as well as
    // along the right and bottom edges.
    constexpr COLORREF F = RGB(100, 100, 100), K = RGB(168, 174, 186), W = RGB(255, 255, 255);
    // R and B lie one past the window, so R - 1 and B - 1 are its last column and row.
    const int L = 300, T = 50, R = 500, B = 200;
    struct P {
        int x, y;
        COLORREF c;
    } probes[] = {
        {L, T, K}, {L + 1, T, K}, {L, T + 1, K}, {L + 2, T, K}, {L + 1, T + 1, K}, {L, T + 2, K},
        {L + 3, T + 1, F}, {L + 2, T + 1, F}, {L + 1, T + 2, F}, {L + 1, T + 3, F}, {L + 3, T, F}, {L, T + 3, F},
        {R - 1, T, K}, {R - 2, T, K}, {R - 3, T, K}, {R - 1, T + 1, K}, {R - 2, T + 1, K}, {R - 3, T + 1, K},
        {R - 1, T + 2, K}, {R - 1, T + 3, K}, {R - 4, T, F}, {R - 1, T + 4, W}, {R - 4, T + 1, W},
        {L, B - 1, K}, {L + 1, B - 1, K}, {L + 2, B - 1, K}, {L + 3, B - 1, K}, {L, B - 2, K}, {L + 1, B - 2, K},
        {L + 2, B - 2, K}, {L, B - 3, K}, {L + 1, B - 3, K}, {L, B - 4, F}, {L + 4, B - 1, W}, {L + 1, B - 4, W},
        {R - 1, B - 1, K}, {R - 2, B - 1, K}, {R - 3, B - 1, K}, {R - 1, B - 2, K}, {R - 1, B - 3, K},
        {R - 4, B - 1, W}, {R - 2, B - 2, W}, {R - 1, B - 4, W}, {L + 100, T + 70, W},
    };
    for (const P& p : probes) EXPECT_EQ(Probe(p.x, p.y), p.c) << "at (" << p.x - L << ", " << p.y - T << ")";
    Screenshot("general_window");

    gw.CreateSubWindow();
    ASSERT_NE(gw.m_pContent, nullptr);
    EXPECT_EQ(gw.m_pContent->m_pOwnerWindow, &gw);
    CRect r;
    gw.m_pContent->GetWindowRect(&r);
    // The content leaves 2 pixels at the left and top but 1 at the right and bottom. After the
    // resize to 250 x 180 the same margins give L + 249 and T + 179.
    EXPECT_EQ(r, CRect(L + 2, T + 2, R - 1, B - 1));
    gw.MoveWindow(300, 50, 250, 180);
    gw.m_pContent->GetWindowRect(&r);
    EXPECT_EQ(r, CRect(L + 2, T + 2, L + 249, T + 179));

    // Commands from the content pass through the frame to its parent.
    CButton button;
    ASSERT_TRUE(button.Create(L"B", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), gw.m_pContent, 4321));
    Pump();
    f.wnd.log.clear();
    ClickWindow(&button);
    EXPECT_EQ(f.wnd.Commands(), (std::vector<int>{4321}));
}

TEST_F(SubWindowTest, ListDisplayFramesItsListAndClearDeletesTheRows) {
    SubWindowFrame f;
    {
        // Never created: the buttons go, the list area is left alone.
        CBCListDisplay idle;
        idle.m_ItemList.push_back(std::make_unique<CBCButton>());
        idle.Clear();
        EXPECT_TRUE(idle.m_ItemList.empty());
    }
    CBCListDisplay list;
    ASSERT_TRUE(list.CreateListDisplay(20, 20, 320, 220, 25, &f.wnd));
    for (int i = 0; i < 3; ++i) {
        auto row = std::make_unique<CBCButton>();
        ASSERT_TRUE(row->Create(L"Row", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, i * 20, 200, i * 20 + 20),
                                &list.m_ListArea, 600 + i));
        // Moving the pointer hands over ownership but leaves the button at its address, so its
        // window stays attached.
        list.m_ItemList.push_back(std::move(row));
    }
    list.m_ListArea.SetContentSize(200, 60);
    Pump();
    constexpr COLORREF edge = RGB(200, 200, 200);
    // Two opposite corners and a point on the top and left edges cover the one-pixel frame.
    EXPECT_EQ(Probe(20, 20), edge);
    EXPECT_EQ(Probe(319, 219), edge);
    EXPECT_EQ(Probe(170, 20), edge);
    EXPECT_EQ(Probe(20, 120), edge);
    CRect r;
    list.m_ListArea.GetWindowRect(&r);
    // The list area starts inside the left line, 20 + 1, and below the top line and the header of
    // 25: 20 + 1 + 25 = 46.
    EXPECT_EQ(r.TopLeft(), CPoint(21, 46));
    Screenshot("list_display");

    list.Clear();
    EXPECT_TRUE(list.m_ItemList.empty());
    // Looks for the middle row by its id: emptying the vector must also take the row windows away,
    // and the content height drops from 60 to 0.
    EXPECT_EQ(FindWindowById(601), nullptr);
    EXPECT_EQ(list.m_ListArea.m_nContentHeight, 0);

    list.SetWindowPos(nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    list.m_RightLine.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(20 + 199, 20, 20 + 200, 20 + 150));
    list.m_ListArea.GetWindowRect(&r);
    // Both lines come off each direction: 200 - 2 = 198 wide and 150 - 25 - 2 = 123 high.
    EXPECT_EQ(r, CRect(21, 46, 21 + 198, 46 + 150 - 25 - 2));
}

}  // namespace
}  // namespace qel::gui::test
