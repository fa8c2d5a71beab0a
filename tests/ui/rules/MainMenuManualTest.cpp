// The game manual as a new user finds it: the main menu's "Game Manual"
// group, "Table of Contents" clicked, and the manual open at its contents.
#include "states/InitialAppState.h"
#include "states/StatesTestKit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/rules/GameRulesBrowser.h"
#include "ui/rules/RulesBrowserServices.h"

namespace qel::rulestest {
namespace {

using namespace qel::gui::test;

// Goes through the main menu by mouse and checks the manual dialog that comes up. SetUp registers
// the state maker and the browser services before the test creates the main window. The test
// queues a script for the modal dialog, clicks the entry, and then checks what the script copied
// out.
class MainMenuManualTest : public qel::states::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The repository's data, found from this suite's folder.
        UseRepositoryPictures();
        std::filesystem::current_path(qel::NativePath(qel::GetProgramFolder()));
        SetInitialAppStateMaker([]() -> CAppState* { return new CInitialAppState; });
        CInitialAppState::s_bFirstStart = true;
        m_services.Install();
    }
    void TearDown() override {
        m_services.Uninstall();
        ScreenTest::TearDown();
    }
    CRulesBrowserServices m_services;
};

TEST_F(MainMenuManualTest, TableOfContentsOpensTheManualAtItsContents) {
    MainWindow();
    Pump();
    ASSERT_NE(g_pInitialAppState, nullptr);
    CInitialAppState& menu = *g_pInitialAppState;
    CRect heading;
    menu.FindHeading(CInitialAppState::kGroupManual)->GetWindowRect(&heading);
    MouseMove(heading.CenterPoint().x, heading.CenterPoint().y);
    // The entry is expected to be visible only once its heading has been hovered and the clock
    // moved on.
    AdvanceClock(100);
    CBCButton* contents = menu.FindControl(8698);
    ASSERT_NE(contents, nullptr);
    ASSERT_TRUE(contents->IsWindowVisible());

    CString location, title;
    bool browser = false;
    // Queued before the click, because the modal dialog runs inside it. Location and title are
    // copied out here since the dialog has ended by the time they are checked.
    ScriptModal([&](CWnd* dialog) {
        auto* manual = dynamic_cast<CGameRulesBrowser*>(dialog);
        browser = manual != nullptr;
        if (manual) {
            Pump();
            location = manual->GetHtmlView().GetLocationURL();
            title = manual->GetTitleBox().WindowText();
            Screenshot("main-menu-game-manual");
        }
        // Ends a dialog of another type too, so a wrong window shows up as a failed check instead
        // of a modal loop that never returns.
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    ClickWindow(contents);
    Pump();
    EXPECT_EQ(PendingScripts(), 0u);
    EXPECT_TRUE(browser);
    EXPECT_NE(location.Find(L"Data/GameManual/Contents.html"), -1) << WideToUtf8(location);
    EXPECT_EQ(title, CString(L"Contents"));
}

}  // namespace
}  // namespace qel::rulestest
