// The flag pickers in a real window: size and scrolling, placement at the
// screen's edge, the choice and the dismissals their owner is told.
#include "mapview/images/AppImages.h"
#include "platform/gui/WindowSystem.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/FlagPopup.h"

namespace qel::gui::test {
namespace {

// Opens the flag pickers over an owner window that records its messages, and checks their geometry
// and what they report. A choice or a dismissal reaches the owner as a message, while the chosen
// value is left in a global variable, so the tests look at both. The flag images are loaded before
// any popup is opened, and the expected number of rows is worked out from them.
class FlagPopupTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_images.LoadFlags();
        m_owner.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        Pump();
    }
    void TearDown() override {
        m_owner.DestroyWindow();
        DialogTest::TearDown();
    }
    // Counts the loaded flags whose file name has neither the random nor the unowned mark. The
    // tests thus keep working when flags are added or removed.
    int Listed() const {
        int n = 0;
        for (int i = 0; i < m_images.GetFlagBitmapCount(); ++i) {
            const CString& file = m_images.GetFlagBitmap(i)->GetFileName();
            n += file.Find(L"(Random).bmp") < 0 && file.Find(L"(Unowned).bmp") < 0;
        }
        return n;
    }
    // The 180 passed to Create limits the height, and 8937 is the id that comes back as wParam in
    // the owner's message.
    CFlagPopup2* OpenFlags(int x, int y, const CString& current = CString()) {
        auto* popup = new CFlagPopup2;
        popup->m_bFlags = true;
        popup->m_strCurrentFlag = current;
        EXPECT_TRUE(popup->Create(x, y, 180, &m_owner, 8937));
        Pump();
        return popup;
    }
    CAppImages m_images;
    CRecorder m_owner;
};

TEST_F(FlagPopupTest, FlagsOnlyIsCutAt180AndScrollsAndAChoiceReportsItsFlag) {
    // Rows are 22 pixels high: eight take 176 and would fit, nine take 198 and do not.
    ASSERT_GE(Listed(), 9);  // more rows than 180 pixels hold
    CFlagPopup2* popup = OpenFlags(100, 50);
    const CRect r = RectOf(popup);
    EXPECT_EQ(r, CRect(100, 50, 258, 230));
    EXPECT_EQ(static_cast<int>(popup->GetRows().size()), Listed());
    EXPECT_EQ(popup->GetContentHeight(), 22 * Listed());
    // Each flag sits inside its row (picture at (3, 4), text from x 29).
    for (int i = 0; i < m_images.GetFlagBitmapCount(); ++i) {
        const CMaskedBitmap* flag = m_images.GetFlagBitmap(i);
        // A flag may be at most 24 wide and 18 high: 3 + 24 = 27 stays left of the text at 29, and
        // 4 + 18 = 22 fills the row.
        EXPECT_LE(3 + flag->GetWidth(), 27) << WideToUtf8(flag->GetFileName());
        EXPECT_LE(4 + flag->GetHeight(), 22) << WideToUtf8(flag->GetFileName());
    }
    CGeneralSubWindow* list = popup->GetList().m_pContent;
    EXPECT_GT(list->m_nContentHeight, list->m_nViewHeight);
    EXPECT_TRUE(list->m_bScrollableV);
    Screenshot("flag-popup2");
    // "(Unowned)" and "(Random)" are not offered.
    for (const auto& row : popup->GetRows()) {
        CString text;
        row->GetWindowText(text);
        EXPECT_EQ(text.Find(L"(Unowned)"), -1);
        EXPECT_EQ(text.Find(L"(Random)"), -1);
    }
    CWnd* brazil = FindWindowByText(L"Brazil", popup);
    ASSERT_NE(brazil, nullptr);
    ClickWindow(brazil);
    Pump();
    EXPECT_EQ(m_owner.Count(WM_POPUP_CHOSEN), 1);
    // A choice closes the matter with one message; it is not followed by a dismissal as well.
    EXPECT_EQ(m_owner.Count(WM_POPUP_DISMISSED), 0);
    EXPECT_EQ(g_strFlagPopup2Title, CString(L"Brazil"));
    EXPECT_EQ(m_owner.log.back().wParam, 8937u);
}

TEST_F(FlagPopupTest, NearTheRightEdgeItOpensToTheLeftOfThePoint) {
    const CSize screen = PopupScreenLimits();
    CFlagPopup2* popup = OpenFlags(screen.cx - 20, 40);
    // The popup is 158 wide. Opened rightwards from 20 pixels before the edge it would stick out
    // by 138, so its right side is put at the point instead.
    EXPECT_EQ(RectOf(popup).left, screen.cx - 20 - 158);
    // Losing the application dismisses the popup, so it does not stay open past the end of the
    // test.
    popup->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
    Pump();
}

TEST_F(FlagPopupTest, BackgroundReleaseAndLosingTheApplicationReportDismissed) {
    // A release on the popup's own background chose nothing.
    CFlagPopup2* popup = OpenFlags(100, 50, L"Brazil");
    const CRect r = RectOf(popup);
    // The popup is 158 wide, so x 152 is still inside the window.
    MouseMove(r.left + 152, r.top + 10);
    MouseDown(r.left + 152, r.top + 10);
    MouseUp(r.left + 152, r.top + 10);
    Pump();
    EXPECT_EQ(m_owner.Count(WM_POPUP_DISMISSED), 1);
    EXPECT_EQ(m_owner.Count(WM_POPUP_CHOSEN), 0);
    EXPECT_EQ(g_nFlagPopup2Value, -1000000);

    // Switching to another application.
    auto* single = new CFlagPopup(100, 50, 300, L"Data\\Images\\Flags\\Canada.bmp", true, true, 0, &m_owner, 77);
    Pump();
    EXPECT_EQ(RectOf(single).Width(), 148);
    single->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
    Pump();
    // The recorder is not cleared between the two popups, so this count includes the dismissal of
    // the first one.
    EXPECT_EQ(m_owner.Count(WM_POPUP_DISMISSED), 2);
    EXPECT_EQ(g_nFlagPopupValue, -1);
}

TEST_F(FlagPopupTest, MultiSelectReportsTheRowsLeftOnWhenClickedOutside) {
    // Both rounds report to the same owner, so the counts add up. The first round ends with 1
    // although nothing was picked; in the second the count is still 1 after the row click and
    // becomes 2 with the click outside.
    for (bool pickOne : {false, true}) {
        auto* popup = new CFlagPopup2_MultiSelect;
        popup->m_bEveryone = true;
        popup->m_bFlags = true;
        ASSERT_TRUE(popup->Create(100, 50, 200, &m_owner, 2007));
        Pump();
        if (pickOne) {
            ClickWindow(FindWindowByText(L"Brazil", popup));
            Pump();
            EXPECT_EQ(m_owner.Count(WM_POPUP_CHOSEN), 1) << "a row only toggles";
        }
        // The popup starts at y 50 and was given a height of 200, so y 400 lies well below it.
        MouseMove(500, 400);
        AdvanceClock(60);  // the capture timer takes the pointer outside
        MouseDown(500, 400);
        MouseUp(500, 400);
        Pump();
        EXPECT_EQ(m_owner.Count(WM_POPUP_CHOSEN), pickOne ? 2 : 1);
        // The size is asserted because the first element is read next.
        ASSERT_EQ(g_lstFlagPopup2MultiSelectResult.size(), pickOne ? 1u : 0u);
        if (pickOne) {
            EXPECT_EQ(g_lstFlagPopup2MultiSelectResult[0]->m_strTitle, CString(L"Brazil"));
        }
    }
}

}  // namespace
}  // namespace qel::gui::test
