// The tip of the day over the shipped tip pages (three tips and the end
// page): where it opens, stepping, running out, and the keys it keeps.
#include "platform/ProfileIni.h"
#include "tests/support/TestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/TipDialog.h"

namespace qel::gui::test {
namespace {

class TipDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_oldProfile = GetProfileIniPath();
        SetProfileIniPath(m_dir.File(L"Profile.ini"));
    }
    void TearDown() override {
        SetProfileIniPath(m_oldProfile);
        DialogTest::TearDown();
    }
    static CString Key(const wchar_t* key) { return GetProfileString(L"Preferences", key, L"(none)"); }
    // Opens the dialog, lets its page complete, runs the script on it, closes it.
    static void Open(const std::function<void(CTipDialog&)>& script) {
        ScriptModal([&](CWnd* dialog) {
            auto& tip = *static_cast<CTipDialog*>(dialog);
            Pump();
            EXPECT_TRUE(g_bTipDialogOpen);
            script(tip);
            ClickWindow(&tip.m_btnOK);
        });
        CTipDialog dialog(nullptr);
    }
    static bool Shows(CTipDialog& d, const wchar_t* text) { return d.m_wndHtml.GetBodyHtml().Find(text) >= 0; }
    qel::test::TempDir m_dir;
    CString m_oldProfile;
};

TEST_F(TipDialogTest, FirstRunOpensOnTipOneAndPreviousStaysThere) {
    Open([](CTipDialog& d) {
        EXPECT_EQ(d.m_nTip, 1);
        EXPECT_FALSE(d.m_bRanOutOfTips);
        EXPECT_TRUE(Shows(d, L"Tip 1:"));
        EXPECT_EQ(d.WindowText(), CString(L"Tip of the Day"));
        EXPECT_EQ(RectOf(&d).Size(), CSize(500, 400));
        Screenshot("tip_of_the_day");
        ClickWindow(&d.m_btnPrevious);
        EXPECT_EQ(d.m_nTip, 1);
        EXPECT_TRUE(Shows(d, L"Tip 1:"));
        ClickWindow(&d.m_btnNext);
        EXPECT_EQ(d.m_nTip, 2);
        EXPECT_TRUE(Shows(d, L"Tip 2:"));
    });
    EXPECT_FALSE(g_bTipDialogOpen);
    EXPECT_EQ(Key(L"CurrentTip"), CString(L"2"));
    EXPECT_EQ(Key(L"RanOutOfTips"), CString(L"0"));
    // The next opening goes on from there.
    Open([](CTipDialog& d) { EXPECT_EQ(d.m_nTip, 3); });
}

TEST_F(TipDialogTest, PastTheLastTipTheEndPageShowsUntilSteppedBack) {
    WriteProfileString(L"Preferences", L"CurrentTip", L"3");
    Open([](CTipDialog& d) {
        EXPECT_EQ(d.m_nTip, 4);
        EXPECT_TRUE(d.m_bRanOutOfTips);
        EXPECT_TRUE(Shows(d, L"No more tips"));
        ClickWindow(&d.m_btnNext);  // stays past the last tip
        EXPECT_EQ(d.m_nTip, 4);
    });
    EXPECT_EQ(Key(L"CurrentTip"), CString(L"4"));
    EXPECT_EQ(Key(L"RanOutOfTips"), CString(L"1"));

    Open([](CTipDialog& d) {
        EXPECT_EQ(d.m_nTip, 4);
        EXPECT_TRUE(Shows(d, L"No more tips"));
        ClickWindow(&d.m_btnPrevious);
        EXPECT_EQ(d.m_nTip, 3);
        EXPECT_FALSE(d.m_bRanOutOfTips);
        EXPECT_TRUE(Shows(d, L"Tip 3:"));
    });
    EXPECT_EQ(Key(L"CurrentTip"), CString(L"3"));
    EXPECT_EQ(Key(L"RanOutOfTips"), CString(L"0"));
}

// The dark rows (first, last) of a band of the screen's columns; {-1, -1} when none.
std::pair<int, int> TipDialogDarkRows(const CFrame& frame, int left, int right, int top, int bottom) {
    std::pair<int, int> rows{-1, -1};
    for (int y = top; y < bottom; ++y)
        if (frame.Any(CRect(left, y, right, y + 1), [](int r, int g, int b) { return r + g + b < 250; })) {
            if (rows.first < 0) rows.first = y;
            rows.second = y;
        }
    return rows;
}

TEST_F(TipDialogTest, TheToggleWritesAtOnceAndDecidesWhetherTipsOpen) {
    EXPECT_TRUE(CTipDialog::ShouldShowTipDialog());
    Open([&](CTipDialog& d) {
        EXPECT_TRUE(d.m_bShowAtStart);
        // Its mark and its words on one line, on the buttons' row.
        const CRect toggle = RectOf(&d.m_btnShowAtStart);
        const CFrame frame;
        const auto mark = TipDialogDarkRows(frame, toggle.left, toggle.left + 18, toggle.top, toggle.bottom);
        const auto words = TipDialogDarkRows(frame, toggle.left + 20, toggle.right, toggle.top, toggle.bottom);
        ASSERT_GE(mark.first, 0);
        ASSERT_GE(words.first, 0);
        EXPECT_LE(std::abs((mark.first + mark.second) - (words.first + words.second)), 4)
            << "mark rows " << mark.first << "-" << mark.second << ", words " << words.first << "-" << words.second;
        const CRect next = RectOf(&d.m_btnNext);
        EXPECT_LE(std::abs((toggle.top + toggle.bottom) - (next.top + next.bottom)), 2);
        ClickWindow(&d.m_btnShowAtStart);
        EXPECT_FALSE(d.m_bShowAtStart);
        EXPECT_EQ(Key(L"ShowTipDialog"), CString(L"0"));
        EXPECT_FALSE(CTipDialog::ShouldShowTipDialog());
        ClickWindow(&d.m_btnShowAtStart);
        EXPECT_EQ(Key(L"ShowTipDialog"), CString(L"1"));
        ClickWindow(&d.m_btnShowAtStart);
    });
    EXPECT_EQ(Key(L"ShowTipDialog"), CString(L"0"));

    // The stored tip's page is looked for under the program folder, where the
    // pages are; the per-user folder has none.
    struct Case {
        const wchar_t* show;
        const wchar_t* tip;
        bool expected;
    } cases[] = {{L"0", L"1", false}, {L"1", L"2", true}, {L"1", L"3", true}, {L"1", L"4", false},
                 {L"yes", L"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.tip)));
        WriteProfileString(L"Preferences", L"ShowTipDialog", c.show);
        WriteProfileString(L"Preferences", L"CurrentTip", c.tip);
        EXPECT_EQ(CTipDialog::ShouldShowTipDialog(), c.expected);
    }
}

}  // namespace
}  // namespace qel::gui::test
