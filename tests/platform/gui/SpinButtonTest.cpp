// The up-down control: steps by clicks and by a held arrow (with the
// caller's acceleration), its buddy's integer text and change notices, the
// range at both ends, and what the parent may refuse.
#include <SDL.h>

#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

using SpinButtonTest = GuiTest;

// The parent: refuses steps while `refuse` is set.
class CSpinParent : public CRecorder {
public:
    bool refuse = false;

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
        if (nm->hdr.code != UDN_DELTAPOS) return FALSE;
        *result = refuse;
        return TRUE;
    }
};

struct Spin {
    CSpinParent frame;
    CEdit field;
    CSpinButtonCtrl spin;
    // Arrows in screen coordinates: the control is at (200, 100)-(215, 130).
    static constexpr int kX = 207, kUpY = 105, kDownY = 125;

    Spin(DWORD style, int lower, int upper, int pos) {
        frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        field.Create(WS_VISIBLE | WS_BORDER | ES_READONLY, CRect(140, 100, 200, 130), &frame, 8111);
        spin.Create(WS_VISIBLE | style, CRect(200, 100, 215, 130), &frame, 1000);
        spin.SetBuddy(&field);
        spin.SetRange32(lower, upper);
        spin.SetPos32(pos);
        frame.log.clear();
    }
    int Changes() const {
        int n = 0;
        for (const auto& e : frame.log) n += e.message == WM_COMMAND && e.wParam == MAKEWPARAM(8111, EN_CHANGE);
        return n;
    }
    std::vector<std::pair<UINT, int>> Scrolls() const {
        std::vector<std::pair<UINT, int>> out;
        for (const auto& e : frame.log)
            if (e.message == WM_VSCROLL) {
                EXPECT_EQ(e.lParam, reinterpret_cast<LPARAM>(spin.m_hWnd));
                out.emplace_back(LOWORD(e.wParam), HIWORD(e.wParam));
            }
        return out;
    }
    CString Text() const { return field.WindowText(); }
};

TEST_F(SpinButtonTest, ClicksStepInsideTheRangeAndTheBuddyChangesOncePerStep) {
    Spin s(UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 30, 600, 595);
    EXPECT_EQ(s.Text(), L"595");
    Click(Spin::kX, Spin::kUpY);
    EXPECT_EQ(s.Text(), L"596");
    EXPECT_EQ(s.Changes(), 1);
    EXPECT_EQ(s.Scrolls(), (std::vector<std::pair<UINT, int>>{{SB_THUMBPOSITION, 596}, {SB_ENDSCROLL, 596}}));

    // At the top a click moves nothing and changes nothing.
    s.spin.SetPos32(600);
    s.frame.log.clear();
    Click(Spin::kX, Spin::kUpY);
    EXPECT_EQ(s.spin.GetPos32(), 600);
    EXPECT_EQ(s.Changes(), 0);
    EXPECT_EQ(s.Scrolls(), (std::vector<std::pair<UINT, int>>{{SB_ENDSCROLL, 600}}));

    // Steps larger than 1 stop at the range's end, not past it.
    UDACCEL tens{0, 10};
    ASSERT_TRUE(s.spin.SetAccel(1, &tens));
    s.spin.SetPos32(35);
    s.frame.log.clear();
    Click(Spin::kX, Spin::kDownY);
    EXPECT_EQ(s.Text(), L"30");
    Click(Spin::kX, Spin::kDownY);
    EXPECT_EQ(s.Text(), L"30");
    EXPECT_EQ(s.Changes(), 1);

    // Positions set from outside are kept inside the range.
    EXPECT_EQ(s.spin.SetPos32(5000), 30);
    EXPECT_EQ(s.Text(), L"600");
    s.spin.SetRange32(100, 200);
    EXPECT_EQ(s.spin.GetPos32(), 200);
}

TEST_F(SpinButtonTest, TheBuddyShowsIntegersAndATypedValueIsWhereTheStepStarts) {
    struct Case {
        DWORD style;
        int lower, upper, start;
        bool up;
        const wchar_t* typed;  // null: leave the buddy's text
        const wchar_t* after;
    } cases[] = {
        {UDS_SETBUDDYINT, 800, 4000, 999, true, nullptr, L"1,000"},
        {UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 800, 4000, 999, true, nullptr, L"1000"},
        {UDS_SETBUDDYINT, -5000, 10, -1000, false, nullptr, L"-1,001"},
        {UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 100, 10, true, L"50", L"51"},
        {UDS_SETBUDDYINT, 0, 5000, 10, true, L"2,500", L"2,501"},
        {UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 100, 10, true, L"abc", L"11"},   // not a number: the position
        {UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 100, 10, true, L"9999", L"100"},  // outside: held at the end
        {UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 100, 10, true, L"-", L"11"},
        {UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 100, 0, 10, true, nullptr, L"9"},  // reversed: up goes to upper
        {UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_WRAP, 0, 5, 5, true, nullptr, L"0"},
        {UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_WRAP, 0, 5, 0, false, nullptr, L"5"},
        {UDS_NOTHOUSANDS, 0, 100, 10, true, L"kept", L"kept"},  // no UDS_SETBUDDYINT: the buddy is left alone
    };
    for (const Case& c : cases) {
        Spin s(c.style, c.lower, c.upper, c.start);
        if (c.typed) s.field.SetWindowText(c.typed);
        Click(Spin::kX, c.up ? Spin::kUpY : Spin::kDownY);
        EXPECT_EQ(s.Text(), c.after) << c.start << (c.typed ? " typed " + WideToUtf8(std::wstring(c.typed)) : std::string());
    }

    Spin s(UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 100, 10);
    s.field.SetWindowText(L"42");
    EXPECT_EQ(s.spin.GetPos32(), 42);
    s.field.SetWindowText(L"-7");
    EXPECT_EQ(s.spin.GetPos32(), 0);
    s.field.SetWindowText(L"4x2");
    EXPECT_EQ(s.spin.GetPos32(), 10);
}

// Digits and Backspace typed into a writable buddy change it at once; when
// the focus leaves, the spin takes the number kept to its range, and tells
// the parent when its position moved. A read-only buddy is left alone.
TEST_F(SpinButtonTest, ATypedNumberIsTakenWhenTheFieldLosesTheFocus) {
    struct Case {
        const char* typed;
        const wchar_t* left;  // the field's text once the focus left
        int scrolledTo;       // -1: no notice
    } const cases[] = {{"95", L"800", 800}, {"2500", L"2500", 2500}, {"99999", L"4000", 4000}, {"1600", L"1600", -1}};
    for (const Case& c : cases) {
        Spin s(UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 800, 4000, 1600);
        s.field.ModifyStyle(ES_READONLY, ES_NUMBER);
        CEdit other;
        other.Create(WS_VISIBLE | WS_BORDER, CRect(300, 100, 360, 130), &s.frame, 8112);
        ClickWindow(&s.field);
        ASSERT_EQ(CWnd::GetFocus(), &s.field);
        PressKey(SDLK_END);
        for (int i = 0; i < 4; ++i) PressKey(SDLK_BACKSPACE);
        EXPECT_EQ(s.Text(), CString(L"")) << "Backspace";
        TypeText(std::string(c.typed) + "x");  // a letter is no digit
        EXPECT_EQ(s.Text(), CString(Utf8ToWide(c.typed)));
        s.frame.log.clear();
        ClickWindow(&other);
        EXPECT_EQ(s.Text(), CString(c.left)) << c.typed;
        const auto scrolls = s.Scrolls();
        if (c.scrolledTo < 0) {
            EXPECT_TRUE(scrolls.empty()) << c.typed;
        } else {
            ASSERT_EQ(scrolls.size(), 1u) << c.typed;
            EXPECT_EQ(scrolls[0], std::make_pair(static_cast<UINT>(SB_THUMBPOSITION), c.scrolledTo));
        }
        EXPECT_EQ(s.spin.GetPos32(), c.scrolledTo < 0 ? 1600 : c.scrolledTo);
    }
    Spin fixed(UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 800, 4000, 1600);
    fixed.field.SetWindowText(L"600");  // a map's own size, shown as it is
    fixed.field.SendMessage(WM_KILLFOCUS);
    EXPECT_EQ(fixed.Text(), CString(L"600"));
}

TEST_F(SpinButtonTest, AHeldArrowRepeatsAndSpeedsUpByTheCallersTable) {
    Spin s(UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 800, 4000, 800);
    const UDACCEL accel[] = {{2, 10}, {0, 1}, {1, 5}};  // given out of order
    ASSERT_TRUE(s.spin.SetAccel(3, accel));
    UDACCEL back[3];
    EXPECT_EQ(s.spin.GetAccel(3, back), 3u);
    EXPECT_EQ(back[1].nInc, 5u);

    MouseDown(Spin::kX, Spin::kUpY);
    EXPECT_EQ(s.spin.GetPos32(), 801);  // the press steps at once
    AdvanceClock(CSpinButtonCtrl::kFirstRepeatMs - 1);
    EXPECT_EQ(s.spin.GetPos32(), 801);
    AdvanceClock(1);
    EXPECT_EQ(s.spin.GetPos32(), 802);
    // 0.5 s to 1 s: four more steps of 1 ...
    AdvanceClock(400);
    EXPECT_EQ(s.spin.GetPos32(), 806);
    // ... 1 s to 2 s: ten of 5, then 2 s on: tens.
    AdvanceClock(1000);
    EXPECT_EQ(s.spin.GetPos32(), 856);
    AdvanceClock(300);
    EXPECT_EQ(s.spin.GetPos32(), 886);
    EXPECT_EQ(s.Changes(), 19);  // one per step, never more

    // The pointer off the arrow pauses the repeat; back on, it goes on.
    MouseMove(Spin::kX, Spin::kDownY);
    AdvanceClock(500);
    EXPECT_EQ(s.spin.GetPos32(), 886);
    MouseMove(Spin::kX, Spin::kUpY);
    AdvanceClock(100);
    EXPECT_EQ(s.spin.GetPos32(), 896);

    // Let go: nothing more, and a new press starts slow again.
    MouseUp(Spin::kX, Spin::kUpY);
    AdvanceClock(2000);
    EXPECT_EQ(s.spin.GetPos32(), 896);
    EXPECT_EQ(s.Scrolls().back(), std::make_pair(SB_ENDSCROLL, 896));
    Click(Spin::kX, Spin::kDownY);
    EXPECT_EQ(s.spin.GetPos32(), 895);

    // Held at the top, it stays there without further notices.
    s.spin.SetPos32(3995);
    s.frame.log.clear();
    MouseDown(Spin::kX, Spin::kUpY);
    AdvanceClock(3000);
    MouseUp(Spin::kX, Spin::kUpY);
    EXPECT_EQ(s.Text(), L"4000");
    EXPECT_EQ(s.Changes(), 5);
}

TEST_F(SpinButtonTest, ARefusedOrDisabledSpinMovesNothing) {
    Spin s(UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 10, 5);
    s.frame.refuse = true;
    Click(Spin::kX, Spin::kUpY);
    EXPECT_EQ(s.Text(), L"5");
    EXPECT_EQ(s.Changes(), 0);
    s.frame.refuse = false;

    s.spin.EnableWindow(FALSE);
    Click(Spin::kX, Spin::kUpY);
    EXPECT_EQ(s.Text(), L"5");

    // Disabled while held: the repeat stops.
    s.spin.EnableWindow(TRUE);
    MouseDown(Spin::kX, Spin::kDownY);
    EXPECT_EQ(s.Text(), L"4");
    s.spin.EnableWindow(FALSE);
    AdvanceClock(2000);
    MouseUp(Spin::kX, Spin::kDownY);
    EXPECT_EQ(s.Text(), L"4");
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SpinButtonTest, AlignedBesideItsBuddyAndDrawn) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CEdit field;
    field.Create(WS_VISIBLE | WS_BORDER, CRect(100, 100, 180, 120), &frame, 1);
    CSpinButtonCtrl spin;
    spin.Create(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, CRect(0, 0, 12, 10), &frame, 2);
    spin.SetRange32(0, 5000);
    spin.SetBuddy(&field);
    spin.SetPos32(1234);
    CRect f, r;
    field.GetWindowRect(&f);
    spin.GetWindowRect(&r);
    EXPECT_EQ(f, CRect(100, 100, 168, 120));
    EXPECT_EQ(r, CRect(168, 100, 180, 120));
    EXPECT_EQ(field.WindowText(), L"1,234");

    Pump();
    EXPECT_EQ(Probe(171, 102), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Probe(174, 106), GetSysColor(COLOR_BTNTEXT));  // the up arrow's tip
    Screenshot("spin_button");
}

}  // namespace
}  // namespace qel::gui::test

namespace qel::gui::test {
namespace {

TEST_F(SpinButtonTest, ArrowKeysInTheBuddyOrOnTheControlStepByOne) {
    Spin s(UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS, 0, 999, 998);
    auto key = [&](HWND to, UINT vk) {
        MSG msg{};
        msg.hwnd = to;
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        return s.spin.TranslateBuddyKey(&msg);
    };
    EXPECT_TRUE(key(s.field.m_hWnd, VK_UP));
    EXPECT_EQ(s.Text(), L"999");
    EXPECT_TRUE(key(s.field.m_hWnd, VK_UP));  // at the top: nothing moves, nothing changes
    EXPECT_EQ(s.Text(), L"999");
    EXPECT_EQ(s.Changes(), 1);
    EXPECT_FALSE(key(s.field.m_hWnd, VK_LEFT));  // other keys stay the edit's
    EXPECT_FALSE(key(s.frame.m_hWnd, VK_UP));    // and other windows' keys theirs
    s.spin.SetFocus();
    PressKey(SDLK_DOWN);
    PressKey(SDLK_DOWN);
    EXPECT_EQ(s.Text(), L"997");
    EXPECT_EQ(s.Changes(), 3);

    // Without the style the keys are not the control's.
    Spin plain(UDS_SETBUDDYINT, 0, 999, 5);
    MSG msg{};
    msg.hwnd = plain.field.m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_UP;
    EXPECT_FALSE(plain.spin.TranslateBuddyKey(&msg));
    EXPECT_EQ(plain.Text(), L"5");
}

}  // namespace
}  // namespace qel::gui::test
