// The tooltip manager in a real window on the virtual clock: when a tooltip
// shows, where, what it says, and when it stays away.
#include "platform/gui/WindowSystem.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCTooltip2.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/GeneralPopup.h"

namespace qel::gui::test {
namespace {

using TooltipTest = GuiTest;

class COwnerStub : public CBCTooltip2Owner {
public:
    CString GetTooltipText() override {
        ++asked;
        return text;
    }
    void ShowCustomTooltip(CWnd* wnd, int x, int y) override {
        custom.push_back({wnd, CPoint(x, y)});
    }
    CString text = L"Owner";
    int asked = 0;
    std::vector<std::pair<CWnd*, CPoint>> custom;
};

struct TooltipFixture {
    CRecorder frame;
    CBCTooltip2 tip;
    CBCButton save;
    TooltipFixture(const CRect& button = CRect(100, 100, 200, 130)) {
        frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        tip.Create(&frame);
        save.Create(L"Save", WS_CHILD | WS_VISIBLE, button, &frame, 5);
        save.SetTooltipText(L"Save");
        // Ticks fall every 50 ms from here; the pointer starts off the button.
        MouseMove(630, 470);
        AdvanceClock(50);
    }
    // Moves the pointer and lets the next tick see it: the rest starts there.
    void MoveTo(int x, int y) {
        MouseMove(x, y);
        AdvanceClock(50);
    }
    bool Shown() const { return tip.IsWindowVisible() && CBCTooltip2::m_bShown; }
    CRect TipRect() const {
        CRect r;
        tip.GetWindowRect(&r);
        return r;
    }
    CString FirstLabel() const { return tip.m_Labels.empty() ? CString() : tip.m_Labels.front()->WindowText(); }
};

TEST_F(TooltipTest, ShowsBelowThePointerAfterHalfASecondOncePerRest) {
    TooltipFixture f;
    EXPECT_EQ(CBCTooltip2::GetInstance(), &f.tip);
    COwnerStub owner;
    owner.text = L"Save";
    f.save.SetTooltipOwner(&owner);
    f.MoveTo(150, 115);
    AdvanceClock(450);
    EXPECT_FALSE(f.Shown());
    AdvanceClock(50);
    ASSERT_TRUE(f.Shown());
    EXPECT_EQ(f.TipRect().TopLeft(), CPoint(150, 135));
    EXPECT_EQ(f.FirstLabel(), CString(L"Save"));
    Pump();
    Screenshot("tooltip_save");
    AdvanceClock(3000);
    EXPECT_TRUE(f.Shown());
    EXPECT_EQ(owner.asked, 1);

    // One pixel hides it at once; another rest shows it again.
    MouseMove(151, 115);
    EXPECT_FALSE(f.Shown());
    AdvanceClock(50 + 450);
    EXPECT_FALSE(f.Shown());
    AdvanceClock(50);
    EXPECT_TRUE(f.Shown());
    EXPECT_EQ(owner.asked, 2);
    // A press hides it too.
    MouseDown(151, 115);
    EXPECT_FALSE(f.Shown());
    MouseUp(151, 115);
    // Leaving for a window without a tooltip shows nothing there, and the
    // pointer is looked at seldom until it moves back over the button.
    f.MoveTo(400, 300);
    AdvanceClock(1000);
    EXPECT_FALSE(f.Shown());
    EXPECT_TRUE(f.tip.IsResting());
    f.MoveTo(150, 115);
    EXPECT_FALSE(f.tip.IsResting());
    AdvanceClock(500);
    EXPECT_TRUE(f.Shown());
}

TEST_F(TooltipTest, OpensLeftAtTheRightEdgeAndAboveAtTheBottom) {
    TooltipFixture f(CRect(0, 0, 640, 480));
    struct Case {
        int x, y;
        bool left, above;
    } cases[] = {{100, 100, false, false}, {630, 100, true, false}, {100, 470, false, true}, {630, 470, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        f.MoveTo(c.x, c.y);
        AdvanceClock(500);
        ASSERT_TRUE(f.Shown());
        CRect r = f.TipRect();
        EXPECT_EQ(r.Width(), f.tip.m_nTipWidth + 1);
        EXPECT_EQ(r.left, c.left ? c.x - f.tip.m_nTipWidth : c.x);
        EXPECT_EQ(r.top, c.above ? c.y + 20 - f.tip.m_nTipHeight : c.y + 20);
        EXPECT_LE(r.left + f.tip.m_nTipWidth, 640);
    }
}

TEST_F(TooltipTest, NoneWhileAWindowHoldsTheCaptureOrAnEditPopupIsOpen) {
    TooltipFixture f;
    f.MoveTo(150, 115);
    f.frame.SetCapture();
    AdvanceClock(1000);
    EXPECT_FALSE(f.Shown());
    ReleaseCapture();

    // A menu popup takes the capture while the pointer is outside it.
    auto* menu = new CGeneralPopup(400, 300, 80, &f.frame, 1);
    menu->AddItem(L"Item", 1);
    menu->Show();
    f.MoveTo(150, 116);
    AdvanceClock(1000);
    EXPECT_FALSE(f.Shown());
    menu->DestroyWindow();

    auto* edit = new CEditBoxPopup(400, 300, 100, &f.frame, 2);
    edit->Show();
    MouseMove(150, 117);
    AdvanceClock(1000);
    EXPECT_FALSE(f.Shown());
    edit->DestroyWindow();
    Pump();
    EXPECT_FALSE(CEditBoxPopup::m_bOpen);
    f.MoveTo(150, 118);
    AdvanceClock(500);
    EXPECT_TRUE(f.Shown());
}

TEST_F(TooltipTest, TheLatestRegistrationHoldsAndOwnersChooseTextOffsetOrTheirOwnTooltip) {
    TooltipFixture f;
    COwnerStub owner;
    auto restAndRead = [&f](int x) {
        f.MoveTo(x, 115);
        AdvanceClock(500);
        return f.Shown() ? f.FirstLabel() : CString(L"(none)");
    };
    f.tip.SetTooltipText(&f.save, L"Text");
    f.tip.SetTooltipOwner(&f.save, &owner);
    EXPECT_EQ(restAndRead(120), CString(L"Owner"));
    f.tip.SetTooltipText(&f.save, L"Text");
    EXPECT_EQ(restAndRead(121), CString(L"Text"));
    EXPECT_EQ(owner.asked, 1);

    owner.m_nTooltipOffsetX = 5;
    owner.m_nTooltipOffsetY = 40;
    f.tip.SetTooltipOwner(&f.save, &owner);
    EXPECT_EQ(restAndRead(122), CString(L"Owner"));
    EXPECT_EQ(f.TipRect().TopLeft(), CPoint(127, 155));
    owner.text.Empty();
    EXPECT_EQ(restAndRead(123), CString(L"(none)"));
    f.tip.RemoveWindow(&f.save);
    owner.text = L"Owner";
    EXPECT_EQ(restAndRead(124), CString(L"(none)"));

    // An owner with its own tooltip is asked to show it, with the pointer.
    owner.m_bCustomTooltip = true;
    f.tip.SetTooltipOwner(&f.save, &owner);
    int asked = owner.asked;
    EXPECT_EQ(restAndRead(125), CString(L"(none)"));
    ASSERT_EQ(owner.custom.size(), 1u);
    EXPECT_EQ(owner.custom[0].first, &f.save);
    EXPECT_EQ(owner.custom[0].second, CPoint(125, 115));
    EXPECT_EQ(owner.asked, asked);
}

TEST_F(TooltipTest, WindowIsSizedToItsWidestLineAndRows) {
    TooltipFixture f;
    const CString a = L"A rather longer first line", b = L"Short";
    const CSize sa = GetTextSize(a, 1000, nullptr), sb = GetTextSize(b, 1000, nullptr);
    ASSERT_GT(sa.cx, sb.cx);
    f.tip.ClearItems();
    f.tip.AddLine(a);
    f.tip.AddLine(b);
    f.tip.ShowAt(50, 50);
    ASSERT_TRUE(f.Shown());
    // Row width = widest text + 9, the window one wider; rows are text + 2 high.
    EXPECT_EQ(f.TipRect(), CRect(50, 50, 50 + sa.cx + 10, 50 + sa.cy + 2 + sb.cy + 2 + 2));
    ASSERT_EQ(f.tip.m_Labels.size(), 2u);
    CRect second;
    f.tip.m_Labels.back()->GetWindowRect(&second);
    EXPECT_EQ(second, CRect(51, 51 + sa.cy + 2, 51 + sa.cx + 8, 51 + sa.cy + 2 + sb.cy + 2));
    Pump();
    EXPECT_EQ(Probe(50, 50), RGB(0, 0, 0));                 // the frame
    EXPECT_EQ(Probe(51 + sa.cx + 5, 52), RGB(255, 255, 225));  // the background
    Screenshot("tooltip_two_lines");
}

}  // namespace
}  // namespace qel::gui::test
