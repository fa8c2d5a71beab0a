// The submission indicator's tooltip in a real window on the virtual clock:
// its rows, their ticks and flags, its width and its place left of the
// indicator; the distance while the distance tool is dragged; nothing once
// the game is over.
#include "states/SubmittedPlayersTooltip.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCTooltip2.h"
#include "toolkit/MaskedBitmap.h"

namespace qel::gui::test {
namespace {

using SubmittedPlayersTooltipTest = GuiTest;

// A small square picture of one colour.
void FillSquare(CMaskedBitmap& picture, int size, COLORREF colour) {
    picture.CreateCompatibleBitmap(nullptr, size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) picture.SetPixel(x, y, colour);
}

struct SubmittedTipFixture {
    CRecorder frame;
    CBCTooltip2 tip;
    CBCButton indicator;
    CMaskedBitmap tick, flag;
    SSubmittedPlayersContent content;
    std::unique_ptr<CSubmittedPlayersTooltip> owner;
    SubmittedTipFixture() {
        frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        tip.Create(&frame);
        indicator.Create(L"", WS_CHILD | WS_VISIBLE, CRect(600, 35, 625, 60), &frame, 9993);
        FillSquare(tick, 8, RGB(0, 160, 0));
        FillSquare(flag, 10, RGB(0, 0, 200));
        content.show = true;
        content.title = L"2 of 3 Players have\nsubmitted their turns";
        content.rows = {{L"Ann", &flag, true}, {L"Bartholomew the Longwinded", &flag, false}, {L"Cy", nullptr, true}};
        owner = std::make_unique<CSubmittedPlayersTooltip>([this] { return content; }, &tick);
        indicator.SetTooltipOwner(owner.get());
        MouseMove(100, 400);
        AdvanceClock(50);
    }
    // A rest of the pointer over the indicator.
    void Hover() {
        MouseMove(612, 47);
        AdvanceClock(50);
        AdvanceClock(500);
        Pump();
    }
    bool Shown() const { return tip.IsWindowVisible() && CBCTooltip2::m_bShown; }
    CRect TipRect() const {
        CRect r;
        tip.GetWindowRect(&r);
        return r;
    }
    std::vector<CBCButton*> Labels() const {
        std::vector<CBCButton*> labels;
        for (const auto& label : tip.m_Labels) labels.push_back(label.get());
        return labels;
    }
};

TEST_F(SubmittedPlayersTooltipTest, ListsEveryPlayerWithATickWhenDoneLeftOfTheIndicator) {
    SubmittedTipFixture f;
    f.Hover();
    ASSERT_TRUE(f.Shown());
    Screenshot("submitted_players_tooltip");
    const std::vector<CBCButton*> labels = f.Labels();
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0]->WindowText(), f.content.title);
    // The rows 14 pixels apart from y 33, as wide as the longest name + 42.
    const int width = GetTextWidth(L"Bartholomew the Longwinded", nullptr) + 42;
    EXPECT_EQ(f.tip.m_nTipWidth, width);
    CRect panel;
    f.tip.m_ContentPanel.GetWindowRect(&panel);
    const size_t expectedImages[3] = {2, 1, 1};  // tick and flag, flag, tick
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CRect row;
        labels[i + 1]->GetWindowRect(&row);
        EXPECT_EQ(row.top - panel.top, 33 + 14 * static_cast<int>(i));
        EXPECT_EQ(row.Height(), 14);
        ASSERT_EQ(labels[i + 1]->Texts().size(), 1u);
        EXPECT_EQ(labels[i + 1]->Texts().front()->m_strText, f.content.rows[i].name);
        EXPECT_EQ(labels[i + 1]->Images().size(), expectedImages[i]);
    }
    // Its right edge at the indicator's left edge, its top at the indicator's.
    const CRect r = f.TipRect();
    EXPECT_EQ(r.right, 600);
    EXPECT_EQ(r.top, 35);
    EXPECT_EQ(r.Height(), 33 + 3 * 14 + 2 + 2);
    // The tick of the first row is drawn at (5, 3) of the row.
    CRect first;
    labels[1]->GetWindowRect(&first);
    EXPECT_EQ(Probe(first.left + 6, first.top + 4), RGB(0, 160, 0));
    EXPECT_EQ(Probe(first.left + 18, first.top + 3), RGB(0, 0, 200));
}

TEST_F(SubmittedPlayersTooltipTest, ATitleWiderThanEveryNameSetsTheWidth) {
    SubmittedTipFixture f;
    f.content.rows = {{L"Al", nullptr, false}};
    f.Hover();
    ASSERT_TRUE(f.Shown());
    EXPECT_EQ(f.tip.m_nTipWidth, GetTextSize(f.content.title, 1000, nullptr).cx + 10);
}

TEST_F(SubmittedPlayersTooltipTest, TheDistanceToolShowsItsLengthAndAnEndedGameNothing) {
    SubmittedTipFixture f;
    f.content.distance = L"42";
    f.Hover();
    ASSERT_TRUE(f.Shown());
    ASSERT_EQ(f.Labels().size(), 1u);
    EXPECT_EQ(f.Labels()[0]->WindowText(), CString(L"42"));
    EXPECT_EQ(f.TipRect().TopLeft(), CPoint(612, 67));  // below the pointer, as plain tooltips

    MouseMove(100, 400);
    AdvanceClock(50);
    f.content = SSubmittedPlayersContent();  // the game is over
    f.Hover();
    EXPECT_FALSE(f.Shown());
}

}  // namespace
}  // namespace qel::gui::test
