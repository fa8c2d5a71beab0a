// The about box: opened by the main window's about command, its two pages
// switched by the tab buttons.
#include <filesystem>

#include "app/AboutDlg.h"
#include "app/VrelDlg.h"
#include "support/TestSupport.h"
#include "tests/app/AppTestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/WebLink.h"

namespace qel::gui::test {
namespace {

// Each test queues a script with ScriptModal before the call that opens the box, because that call
// returns only once the box is closed; the script then checks, clicks and closes it from inside.
// PendingScripts at zero afterwards shows that the queued scripts ran, so a box that never opened
// fails the test. The fixture redirects the current folder, the program folder and the user data
// folder, which outlive a test, and resets them in TearDown.
class AboutDlgTest : public GuiTest {
protected:
    // The box is 545 high: a screen that shows it whole.
    AboutDlgTest() {
        m_screenWidth = 640;
        m_screenHeight = 600;
    }
    void SetUp() override {
        GuiTest::SetUp();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(UseRepositoryProgramFolder());
        SetUserDataFolder(m_user.Path());
    }
    void TearDown() override {
        std::filesystem::current_path(m_previous);
        SetProgramFolder(CString());
        // Cleared while m_user still exists: the member goes only with the fixture, after
        // TearDown.
        SetUserDataFolder(CString());
        GuiTest::TearDown();
    }
    std::filesystem::path m_previous;
    qel::test::TempDir m_user;
};

TEST_F(AboutDlgTest, TabsSwitchThePagesAndKeepTheirContents) {
    CAboutDlg d;
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(d.WindowText(), CString(L"About"));
        EXPECT_EQ(RectOf(&d).Size(), CSize(480, 545));
        EXPECT_TRUE(d.m_bShowClose);
        CRect client;
        d.GetClientRect(&client);
        EXPECT_EQ(RectInParent(&d.m_wndArea), CRect(25, 45, client.Width() - 25, client.Height() - 55));
        EXPECT_EQ(RectInParent(&d.m_wndAboutPage), CRect(2, 60, client.Width() - 51, client.Height() - 103));
        // Only the range 0 to 7 is checked, so the test holds whichever picture is picked.
        EXPECT_GE(d.m_nSplashPicture, 0);
        EXPECT_LT(d.m_nSplashPicture, 8);
        // Kept, like the tester's name, to compare after switching away and back: a page refilled
        // with other contents would fail.
        const CString version = d.m_lblVersion.WindowText();
        const CString tester = d.m_lblTester[2].WindowText();
        EXPECT_EQ(d.m_btnWebsite.WindowText(), CString(L"Visit the Dravenmoor Website"));
        EXPECT_FALSE(d.m_btnWebsite.m_strURL.IsEmpty());
        EXPECT_TRUE(d.m_wndAboutPage.IsWindowVisible());
        EXPECT_FALSE(d.m_wndCreditsPage.IsWindowVisible());
        CRect aboutTop = RectOf(&d.m_tabOutline.m_Top);
        Screenshot("about_tab_about");

        ClickWindow(&d.m_btnTabCredits);
        EXPECT_FALSE(d.m_wndAboutPage.IsWindowVisible());
        EXPECT_TRUE(d.m_wndCreditsPage.IsWindowVisible());
        CRect creditsTop = RectOf(&d.m_tabOutline.m_Top);
        EXPECT_EQ(creditsTop.left - aboutTop.left, 60);  // the span moved from 15..75 to 75..135
        EXPECT_EQ(creditsTop.Width(), aboutTop.Width());
        Screenshot("about_tab_credits");

        ClickWindow(&d.m_btnTabAbout);
        EXPECT_TRUE(d.m_wndAboutPage.IsWindowVisible());
        EXPECT_FALSE(d.m_wndCreditsPage.IsWindowVisible());
        EXPECT_EQ(RectOf(&d.m_tabOutline.m_Top), aboutTop);
        EXPECT_EQ(d.m_lblVersion.WindowText(), version);
        EXPECT_EQ(d.m_lblTester[2].WindowText(), tester);
        // Ends the modal loop; without this click DoModal below would not return.
        ClickWindow(&d.m_btnOK);
    });
    d.DoModal();
    EXPECT_EQ(PendingScripts(), 0u);
}

TEST_F(AboutDlgTest, ALinkThatCannotBeOpenedSaysSoInABox) {
    // As when xdg-open is missing: the launcher cannot start it.
    std::vector<std::string> launched;
    SetLinkLauncher([&](const std::vector<std::string>& argv) {
        launched = argv;
        return false;
    });
    CAboutDlg d;
    CString told;
    ScriptModal([&](CWnd*) {
        // Queued before the click, since the warning is modal too and the click returns only after
        // it has closed.
        ScriptModal([&](CWnd* box) {
            auto* warning = dynamic_cast<CWarningDialog*>(box);
            ASSERT_NE(warning, nullptr);
            told = warning->m_strMessage;
            Screenshot("about_link_failed");
            warning->EndDialog(IDOK);
        });
        ClickWindow(&d.m_btnWebsite);
        // Closing the warning leaves the about box open, so it needs its own click.
        ClickWindow(&d.m_btnOK);
    });
    d.DoModal();
    // The launcher refers to the local launched, so it is removed before that goes out of scope.
    SetLinkLauncher(nullptr);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], "xdg-open");
    EXPECT_NE(told.Find(d.m_btnWebsite.m_strURL), -1) << WideToUtf8(told);
    EXPECT_NE(told.Find(L"xdg-open"), -1);
    EXPECT_EQ(PendingScripts(), 0u);
}

TEST_F(AboutDlgTest, TheMainWindowsAboutCommandOpensIt) {
    CVrelDlg main;
    ASSERT_TRUE(main.CreateModeless(nullptr));
    bool opened = false;
    ScriptModal([&](CWnd* box) {
        opened = dynamic_cast<CAboutDlg*>(box) != nullptr;
        static_cast<CDialog*>(box)->EndDialog(IDOK);
    });
    // The system keeps the low four bits of a system command for itself. Adding 15 sets them all,
    // and the command must still be recognised.
    main.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX + 15, 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(PendingScripts(), 0u);
    main.DestroyWindow();
}

}  // namespace
}  // namespace qel::gui::test
