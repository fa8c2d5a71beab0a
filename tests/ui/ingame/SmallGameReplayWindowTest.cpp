// The small replay picture: its scale and placement in the window, and which
// sites it marks at a turn.
#include "server/SmallGameReplayItem.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/SmallGameReplayWindow.h"

namespace qel::gui::test {
namespace {

class SmallReplayTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_owner.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0);
        Pump();
    }
    void TearDown() override {
        m_window.DestroyWindow();
        m_owner.DestroyWindow();
        DialogTest::TearDown();
    }
    CRecorder m_owner;
    CSmallGameReplayWindow m_window;
};

// Without settings the world is 1000 x 400: sx = 2 beats sy = 4/3, so both
// scales are 2, the picture 500 x 200, centred down by 58, drawn at (8, 66).
TEST_F(SmallReplayTest, TheDefaultWorldFitsA516By316Window) {
    ASSERT_TRUE(m_window.CreateReplayWindow(WS_CHILD | WS_VISIBLE, CRect(10, 10, 526, 326), &m_owner));
    Pump();
    EXPECT_FLOAT_EQ(m_window.m_fScaleX, 2.0f);
    EXPECT_FLOAT_EQ(m_window.m_fScaleY, 2.0f);
    EXPECT_EQ(m_window.m_bmpTerrain.GetWidth(), 500);
    EXPECT_EQ(m_window.m_bmpTerrain.GetHeight(), 200);
    ASSERT_FALSE(m_window.Images().empty());
    EXPECT_EQ(m_window.Images().front()->m_x, 8);
    EXPECT_EQ(m_window.Images().front()->m_y, 66);
    // No world: unknown ground everywhere; black around the picture.
    EXPECT_EQ(Probe(10 + 8 + 250, 10 + 66 + 100), RGB(40, 40, 40));
    EXPECT_EQ(Probe(10 + 4, 10 + 30), RGB(0, 0, 0));
    Screenshot("small-replay");
}

TEST_F(SmallReplayTest, ASiteIsMarkedOnlyFromItsFirstRecord) {
    CSmallGameReplayItemList list;
    list.UpdateRegion(1, 100.0f, 100.0f, 0, 5);
    m_window.SetReplayList(&list);
    ASSERT_TRUE(m_window.CreateReplayWindow(WS_CHILD | WS_VISIBLE, CRect(10, 10, 526, 326), &m_owner));
    for (int turn : {1, 4}) {
        m_window.ShowTurn(turn);
        EXPECT_EQ(m_window.Images().size(), 1u) << turn;  // the terrain alone
    }
    m_window.ShowTurn(5);
    ASSERT_EQ(m_window.Images().size(), 2u);
    const auto& marker = *m_window.Images().back();
    EXPECT_EQ(marker.m_pBitmap, &m_window.m_bmpItem);  // nobody's: the neutral mark
    EXPECT_EQ(marker.m_x, 8 + 50 - m_window.m_bmpItem.GetWidth() / 2);
    EXPECT_EQ(marker.m_y, 66 + 50 - m_window.m_bmpItem.GetHeight() / 2);
}

}  // namespace
}  // namespace qel::gui::test
