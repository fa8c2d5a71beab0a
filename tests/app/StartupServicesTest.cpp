// What start-up adds around the main window: the system menu with the about
// box's item, the messaging services the application object fills in, the
// network object it owns for the run, and the layer's present hook that the
// start-up figure reads.
#include <SDL.h>

#include <filesystem>
#include <string>

#include "app/AboutDlg.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "net/BCRakNetObject.h"
#include "net/MessageTarget.h"
#include "platform/HostServices.h"
#include "platform/gui/PresentHook.h"
#include "platform/gui/SystemMenu.h"
#include "platform/gui/WindowSystem.h"
#include "tests/app/AppTestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"

namespace qel::gui::test {
namespace {

namespace fs = std::filesystem;

class StartupServicesTest : public DialogTest {
protected:
    // Room for the main window at its least size.
    StartupServicesTest() {
        m_screenWidth = 1024;
        m_screenHeight = 768;
    }
    void SetUp() override {
        DialogTest::SetUp();
        UseRepositoryProgramFolder();
        m_user = fs::temp_directory_path() / ("qel_startup_services_" + std::to_string(::getpid()));
        fs::remove_all(m_user);
        fs::create_directories(m_user);
        SetUserDataFolder(CString(Utf8ToWide(m_user.string())));
    }
    void TearDown() override {
        SetPresentHook(nullptr);
        SetUserDataFolder(CString());
        DialogTest::TearDown();
        fs::remove_all(m_user);
    }
    static void AltSpace() {
        KeyDown(SDLK_LALT);
        PressKey(SDLK_SPACE);
        KeyUp(SDLK_LALT);
        Pump();
    }
    fs::path m_user;
};

TEST_F(StartupServicesTest, AltSpaceOpensTheSystemMenuWhoseLastItemOpensTheAboutBox) {
    CVrelDlg main;
    ASSERT_TRUE(main.CreateModeless(nullptr));
    main.SetWindowPos(nullptr, 40, 30, 790, 560, SWP_NOZORDER);
    Pump();
    CMenu* menu = main.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const int last = menu->GetMenuItemCount() - 1;
    EXPECT_EQ(menu->GetMenuItemID(last), IDM_ABOUTBOX);
    EXPECT_EQ(menu->GetMenuString(last), CString(kAboutMenuText));
    EXPECT_EQ(menu->GetMenuItemID(last - 1), 0u);  // the separator before it

    AltSpace();
    CWnd* open = GetOpenSystemMenu();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->IsWindowVisible());
    Screenshot("system_menu");
    // Escape closes the menu, not the window.
    PressKey(SDLK_ESCAPE);
    Pump();
    EXPECT_EQ(GetOpenSystemMenu(), nullptr);
    EXPECT_TRUE(main.IsWindow());

    // A click outside closes it too, with no command.
    AltSpace();
    ASSERT_NE(GetOpenSystemMenu(), nullptr);
    Click(700, 500);
    Pump();
    EXPECT_EQ(GetOpenSystemMenu(), nullptr);

    // The last row is the about item: the box opens over the main window.
    AltSpace();
    open = GetOpenSystemMenu();
    ASSERT_NE(open, nullptr);
    const CRect rows = RectOf(open);
    bool opened = false;
    ScriptModal([&](CWnd* box) {
        opened = dynamic_cast<CAboutDlg*>(box) != nullptr;
        static_cast<CDialog*>(box)->EndDialog(IDOK);
    });
    Click(rows.left + 40, rows.bottom - 10);
    Pump();
    EXPECT_TRUE(opened);
    EXPECT_EQ(PendingScripts(), 0u);
    EXPECT_EQ(GetOpenSystemMenu(), nullptr);
    main.DestroyWindow();
}

TEST_F(StartupServicesTest, FramesWithoutAMenuIgnoreAltSpace) {
    CVrelDlg main;
    ASSERT_TRUE(main.CreateModeless(nullptr));
    main.GetSystemMenu(TRUE);  // back to no menu
    EXPECT_FALSE(main.HasSystemMenu());
    AltSpace();
    EXPECT_EQ(GetOpenSystemMenu(), nullptr);
    main.DestroyWindow();
}

// Start-up with the sound device left alone; the main window's run is
// replaced by a look at what start-up set up.
class CServicesApp : public CVrelApp {
public:
    bool networkDuringRun = false;
    CString localName, localVersion;

protected:
    void StartSound() override {}
    void RunMainWindow(CVrelDlg&) override {
        // Registered where the lobby panels and the message manager find it.
        networkDuringRun = m_pNetwork && g_pBCRakNetObject.load() == m_pNetwork.get() &&
                           GetNetworkObject() == m_pNetwork.get();
        const MessageTargetPtr& own = GetMessageTargetManager()->GetOwnTarget();
        localName = own->GetName();
        localVersion = own->m_strApplicationVersion;
    }
};

TEST_F(StartupServicesTest, StartUpNamesTheLocalUserAndOwnsTheNetworkObject) {
    CMessageTargetManager targets;
    CMessageTargetManager* previous = GetMessageTargetManager();
    SetMessageTargetManager(&targets);
    {
        CServicesApp app;
        app.SetDefaultPlayerName(L"Ada");
        const char* argv[] = {"Qel"};
        EXPECT_FALSE(app.InitInstance(1, argv));
        EXPECT_TRUE(app.networkDuringRun);
        EXPECT_EQ(app.localName, CString(L"Ada"));
        EXPECT_EQ(app.localVersion, app.GetVersionString());
        ASSERT_NE(app.m_pNetwork, nullptr);
        EXPECT_FALSE(app.m_pNetwork->IsRunning());
    }
    EXPECT_EQ(g_pBCRakNetObject.load(), nullptr);
    EXPECT_EQ(GetNetworkObject(), nullptr);
    SetMessageTargetManager(previous);
}

TEST_F(StartupServicesTest, PresentHookCountsFramesUntilItLetsGo) {
    std::vector<unsigned> seen;
    const unsigned before = PresentedFrameCount();
    SetPresentHook([&](unsigned frame) {
        seen.push_back(frame);
        return seen.size() < 2;
    });
    for (int i = 0; i < 3; ++i) UpdateNow();
    EXPECT_EQ(seen, (std::vector<unsigned>{before + 1, before + 2}));
    EXPECT_EQ(PresentedFrameCount(), before + 3);
}

}  // namespace
}  // namespace qel::gui::test
