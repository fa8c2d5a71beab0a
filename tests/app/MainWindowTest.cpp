// The main window in a real window: placement kept in Profile.ini, states
// switched and fed commands, keys, timers and the wheel, commands held back
// while a modal element of the game screen is open.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/AppState.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "mapview/GLMapWindow2.h"
#include "platform/MainWindowPost.h"
#include "platform/ProfileIni.h"
#include "platform/gui/SystemMenu.h"
#include "tests/app/AppTestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/BackBuffer.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/SplashDialog.h"

namespace qel::gui::test {
namespace {

std::vector<std::string> g_log;

class CFakeState : public CAppState {
public:
    explicit CFakeState(std::string name, bool game = false) : m_name(std::move(name)), m_game(game) {}
    ~CFakeState() override { g_log.push_back(m_name + " deleted"); }
    void SetClosing(bool closing) override {
        CAppState::SetClosing(closing);
        g_log.push_back(m_name + " closing");
    }
    bool SetActive(bool active) override {
        CAppState::SetActive(active);
        g_log.push_back(m_name + (active ? " active" : " inactive"));
        return true;
    }
    void Create() override {
        g_log.push_back(m_name + " create" + (g_pMainDlg->m_bSwitchingState ? " switching" : ""));
    }
    void OnSize(int w, int h) override { g_log.push_back(m_name + " size " + std::to_string(w) + "x" + std::to_string(h)); }
    void OnCommand(int id) override { commands.push_back(id); }
    void OnTimer(UINT id) override { timers.push_back(id); }
    bool OnKeyDown(UINT) override {
        ++keys;
        return false;
    }
    bool IsGameScreen() const override { return m_game; }
    std::vector<int> commands;
    std::vector<UINT> timers;
    int keys = 0;

private:
    std::string m_name;
    bool m_game;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(1024, 768);
        ASSERT_TRUE(m_session->Ok());
        std::filesystem::current_path(UseRepositoryProgramFolder());
        m_user = std::filesystem::temp_directory_path() / ("qel_main_window_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_user);
        std::filesystem::create_directories(m_user);
        SetUserDataFolder(CString(Utf8ToWide(m_user.string())));
        g_log.clear();
        g_DeferredCommands.clear();
    }
    void TearDown() override {
        SetInitialAppStateMaker(nullptr);
        m_session.reset();
        SetFailureHandler(nullptr);
        SetUserDataFolder(CString());
        SetProgramFolder(CString());
        std::filesystem::remove_all(m_user);
    }
    CString Ini() const { return CString(Utf8ToWide((m_user / "Profile.ini").string())); }
    void WritePlacement(int x, int y, int cx, int cy, int max) {
        WritePrivateProfileString(L"Window", L"x", FormatString(L"%d", x), Ini());
        WritePrivateProfileString(L"Window", L"y", FormatString(L"%d", y), Ini());
        WritePrivateProfileString(L"Window", L"cx", FormatString(L"%d", cx), Ini());
        WritePrivateProfileString(L"Window", L"cy", FormatString(L"%d", cy), Ini());
        WritePrivateProfileString(L"Window", L"Max", FormatString(L"%d", max), Ini());
    }
    int Saved(const wchar_t* key) const { return GetPrivateProfileInt(L"Window", key, -999, Ini()); }
    std::unique_ptr<Session> m_session;
    std::filesystem::path m_user;
};

TEST_F(MainWindowTest, PlacementComesFromProfileAndIsClampedAndSaved) {
    struct Case {
        int x, y, cx, cy, max;
        CRect expected;  // the OS window's client area on the screen; empty: centred at 790 x 560
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, CRect()},                          // nothing saved: not maximised
        {-10, -20, 500, 300, 0, CRect(0, 0, 790, 560)},    // too small, off the screen's corner
        {30, 40, 900, 600, 0, CRect(30, 40, 930, 640)},
        {5000, 40, 900, 600, 0, CRect()},                  // on a screen that is gone
        {30, 1070, 900, 600, 0, CRect()},                  // caption below the screen's bottom
    };
    for (const Case& c : cases) {
        WritePlacement(c.x, c.y, c.cx, c.cy, c.max);
        CVrelDlg dlg;
        ASSERT_TRUE(dlg.CreateModeless(nullptr));
        Pump();
        const CRect os = GetOsWindowRect();
        if (c.expected.IsRectEmpty()) {
            SDL_Rect screen;
            SDL_GetDisplayBounds(0, &screen);
            EXPECT_EQ(os, CRect(CPoint((screen.w - 790) / 2, (screen.h - 560) / 2), CSize(790, 560))) << c.x;
        } else {
            EXPECT_EQ(os, c.expected) << c.cx << "x" << c.cy;
        }
        // The frame is the window's whole client area.
        EXPECT_EQ(RectOf(&dlg), CRect(CPoint(0, 0), os.Size()));
        EXPECT_FALSE(dlg.IsZoomed());
        dlg.SendMessage(WM_CLOSE);
        EXPECT_EQ(Saved(L"x"), os.left);
        EXPECT_EQ(Saved(L"cx"), os.Width());
        EXPECT_EQ(Saved(L"Max"), 0);
        dlg.DestroyWindow();
    }
    // A maximised close saves the rectangle less 25 pixels a side and "Max".
    {
        WritePlacement(10, 10, 800, 600, 1);
        CVrelDlg dlg;
        ASSERT_TRUE(dlg.CreateModeless(nullptr));
        Pump();
        ASSERT_TRUE(dlg.IsZoomed());
        const CRect full = GetOsWindowRect();
        dlg.SendMessage(WM_CLOSE);
        EXPECT_EQ(Saved(L"Max"), 1);
        EXPECT_EQ(Saved(L"x"), full.left + 25);
        EXPECT_EQ(Saved(L"y"), full.top + 25);
        EXPECT_EQ(Saved(L"cx"), full.Width() - 50);
        EXPECT_EQ(Saved(L"cy"), full.Height() - 50);
        dlg.DestroyWindow();
    }
}

TEST_F(MainWindowTest, OneWindowWhoseCaptionIsTheTitleAndAltF4ClosesIt) {
    CVrelDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    Pump();
    Screenshot("main_window");
    EXPECT_EQ(OsWindowTitle(), "Qel");
    dlg.SetCaptionText(L"Qel - Main Menu");
    EXPECT_EQ(OsWindowTitle(), "Qel - Main Menu");
    // Drawn over the whole window, square: no black shows at the corners.
    EXPECT_NE(Probe(1, 1), RGB(0, 0, 0));
    EXPECT_NE(Probe(788, 558), RGB(0, 0, 0));
    EXPECT_NE(Probe(300, 12), Probe(300, 300));  // caption strip over the background
    EXPECT_NE(g_BackBuffer, nullptr);
    EXPECT_NE(g_pBCTooltip2, nullptr);
    // The program's own system menu, with its about item: Alt+Space where the
    // window manager passes the key on, or a right click on the top strip.
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuString(menu->GetMenuItemCount() - 1), CString(kAboutMenuText));
    KeyDown(SDLK_LALT);
    PressKey(SDLK_SPACE);
    KeyUp(SDLK_LALT);
    EXPECT_NE(GetOpenSystemMenu(), nullptr);
    PressKey(SDLK_ESCAPE);
    EXPECT_EQ(GetOpenSystemMenu(), nullptr);
    Click(300, 10, 3);
    EXPECT_NE(GetOpenSystemMenu(), nullptr);
    Screenshot("main_window_system_menu");
    PressKey(SDLK_ESCAPE);
    EXPECT_EQ(GetOpenSystemMenu(), nullptr);
    KeyDown(SDLK_LALT);
    PressKey(SDLK_F4);
    KeyUp(SDLK_LALT);
    Pump();
    EXPECT_EQ(Saved(L"x"), GetOsWindowRect().left);
    EXPECT_EQ(Saved(L"cy"), 560);
}

TEST_F(MainWindowTest, AResizeLaysTheMainWindowOutAgain) {
    auto* menu = new CFakeState("menu");
    CVrelDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    dlg.SwitchState(menu);
    dlg.ShowMaximizeButton(true);
    dlg.ShowCloseButton(true);
    Pump();
    g_log.clear();
    // Kept on the 1920 x 1080 screen: pixels off it are never drawn.
    PlaceOsWindow(CRect(CPoint(0, 0), GetOsWindowRect().Size()));
    ResizeOsWindowAsUser(1280, 1024);
    EXPECT_EQ(g_log, std::vector<std::string>{"menu size 1280x1024"});
    EXPECT_EQ(RectOf(&dlg), CRect(0, 0, 1280, 1024));
    // The caption buttons keep to the right edge.
    EXPECT_EQ(RectOf(&dlg.m_btnClose).left, 1280 - 27);
    EXPECT_EQ(RectOf(&dlg.m_btnMaximize).left, 1280 - 47);
    const std::string dump = DumpTree();
    EXPECT_NE(dump.find("[0,0,1280,1024]"), std::string::npos) << dump;
    std::printf("%s", dump.c_str());
    Screenshot("main_window_1280x1024");
    EXPECT_NE(Probe(1275, 1019), RGB(0, 0, 0));  // drawn to the new corner
    // The user cannot make it smaller than its layout needs.
    ResizeOsWindowAsUser(640, 480);
    EXPECT_EQ(GetOsWindowRect().Size(), CSize(790, 560));
    dlg.DestroyWindow();
    delete menu;
}

TEST_F(MainWindowTest, TheSplashStaysOverTheMainWindowUntilItIsReady) {
    g_pSplashDialog = new CSplashDialog;
    ASSERT_TRUE(g_pSplashDialog->Create(nullptr));
    g_pSplashDialog->ShowWindow(SW_SHOW);
    Pump();
    CVrelDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    // Initialised, not yet running its messages: the splash is in front.
    ASSERT_NE(g_pSplashDialog, nullptr);
    CRect splash = RectOf(g_pSplashDialog);
    const CPoint middle = splash.CenterPoint();
    CWnd* under = WindowFromPoint(middle);
    ASSERT_NE(under, nullptr);
    EXPECT_TRUE(under == g_pSplashDialog || g_pSplashDialog->IsChild(under));
    UpdateNow();
    Screenshot("splash_over_main_window");
    // Once the main window runs, the splash is gone.
    Pump();
    EXPECT_EQ(g_pSplashDialog, nullptr);
    EXPECT_EQ(WindowFromPoint(middle)->GetTopLevelParent(), &dlg);
    dlg.DestroyWindow();
}

TEST_F(MainWindowTest, TheWindowManagersCloseClosesTheMainWindowAndSavesItsPlace) {
    // A splash left up is the first frame; the request still reaches the main window.
    g_pSplashDialog = new CSplashDialog;
    ASSERT_TRUE(g_pSplashDialog->Create(nullptr));
    CVrelDlg dlg;
    bool ended = false;
    ScriptModal([&](CWnd*) {
        RequestQuitAsWindowManager();
        ended = !dlg.IsWindow() || !IsInModalLoop(&dlg);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(ended);
    EXPECT_EQ(Saved(L"cx"), 790);
    EXPECT_EQ(Saved(L"Max"), 0);
    CloseSplashDialog();
}

TEST_F(MainWindowTest, TheProgramsCursorsComeFromTheirPictures) {
    CVrelApp app;
    app.LoadCursorsAndSkins();
    for (HCURSOR cursor : app.m_hResourceCursors) EXPECT_NE(cursor, nullptr);
    // Loading again replaces them without leaking the first set.
    app.LoadCursorsAndSkins();
    EXPECT_NE(app.m_hResourceCursors[13], nullptr);
}

TEST_F(MainWindowTest, TheHiddenMapWindowRunsOnTheApplicationObject) {
    CVrelApp app;
    app.LoadCursorsAndSkins();
    {
        CVrelDlg dlg;
        ASSERT_TRUE(dlg.CreateModeless(nullptr));
        Pump();
        ASSERT_NE(dlg.m_pMapWindow, nullptr);
        EXPECT_EQ(dlg.m_pMapWindow->GetParent(), &dlg);
        EXPECT_FALSE(dlg.m_pMapWindow->IsWindowVisible());
        EXPECT_EQ(dlg.m_pMapWindow->GetViewWidth(), 100);
        ASSERT_EQ(dlg.m_pMapWindow->m_pApplication, static_cast<IMapApplication*>(&app));
        // The cursor modes reach the program's cursors by resource id.
        EXPECT_EQ(app.GetResourceCursor(165), app.m_hResourceCursors[6]);
        EXPECT_EQ(app.GetResourceCursor(1), nullptr);
        app.SuspendMapDrawing(2);
        EXPECT_EQ(dlg.m_pMapWindow->m_pApplication->MapFramesToSkip(), 2);
        dlg.DestroyWindow();
    }
}

TEST_F(MainWindowTest, SwitchStateOrderAndTimersReachTheState) {
    auto* first = new CFakeState("first");
    SetInitialAppStateMaker([]() -> CAppState* { return nullptr; });
    CVrelDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    EXPECT_EQ(dlg.GetCurrentState(), nullptr);
    EXPECT_EQ(dlg.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0), 1);
    dlg.SendMessage(WM_COMMAND, 9000, 0);  // dropped without a state
    dlg.SwitchState(first);
    auto* second = new CFakeState("second");
    g_log.clear();
    EXPECT_TRUE(dlg.SwitchState(second));
    CRect client;
    dlg.GetClientRect(&client);
    const std::string size = "second size " + std::to_string(client.Width()) + "x" + std::to_string(client.Height());
    EXPECT_EQ(g_log, (std::vector<std::string>{"first inactive", "first closing", "second create switching", size,
                                               "first deleted", "second active"}));
    EXPECT_FALSE(dlg.m_bSwitchingState);

    AdvanceClock(10000);
    auto count = [&](UINT id) { return std::count(second->timers.begin(), second->timers.end(), id); };
    EXPECT_EQ(count(1018), 1);
    EXPECT_EQ(count(1019), 2);
    EXPECT_EQ(count(1010), 10);
    EXPECT_GE(count(20), 300);
    dlg.DestroyWindow();
    delete second;
}

TEST_F(MainWindowTest, CommandsWaitForModalElementsOnTheGameScreenOnly) {
    CVrelDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    auto* menu = new CFakeState("menu");
    dlg.SwitchState(menu);
    g_bWarningDialogOpen = 1;
    dlg.SendMessage(WM_COMMAND, 9001, 0);
    EXPECT_EQ(menu->commands, std::vector<int>{9001});  // the main menu runs it at once

    auto* game = new CFakeState("game", true);
    dlg.SwitchState(game);
    for (int id : {9101, 9102, 9103}) dlg.SendMessage(WM_COMMAND, id, 0);
    EXPECT_TRUE(game->commands.empty());
    AdvanceClock(2000);  // still open: replayed commands go back in the queue
    EXPECT_TRUE(game->commands.empty());
    EXPECT_EQ(g_DeferredCommands.size(), 3u);
    g_bWarningDialogOpen = 0;
    AdvanceClock(1000);
    EXPECT_EQ(game->commands.size(), 1u);
    AdvanceClock(2000);
    EXPECT_EQ(game->commands, (std::vector<int>{9101, 9102, 9103}));

    // A worker's drain request runs on this thread and never reaches the state.
    std::thread worker([] { PostMainWindowCommand(kCommandDrainMessages); });
    worker.join();
    Pump();
    EXPECT_EQ(game->commands.size(), 3u);
    dlg.DestroyWindow();
    delete game;
}

// A dialog run modally over the main window holds the game screen's
// commands back like the flagged elements do (a city pop-up posted meanwhile
// must not open over it); they run once it is closed.
TEST_F(MainWindowTest, CommandsWaitWhileADialogRunsModallyOverTheGameScreen) {
    CVrelDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    auto* game = new CFakeState("game", true);
    dlg.SwitchState(game);
    EXPECT_FALSE(IsModalUIOpen());
    bool openInside = false;
    ScriptModal([&](CWnd* report) {
        openInside = IsModalUIOpen();
        dlg.SendMessage(WM_COMMAND, 8711, 0);
        report->SendMessage(WM_COMMAND, IDOK, 0);
    });
    CCustomDialog report(134, &dlg);
    report.DoModal();
    EXPECT_TRUE(openInside);
    EXPECT_TRUE(game->commands.empty());
    EXPECT_FALSE(IsModalUIOpen());
    AdvanceClock(1000);
    EXPECT_EQ(game->commands, std::vector<int>{8711});
    dlg.DestroyWindow();
    delete game;
}

TEST_F(MainWindowTest, SpaceOnAButtonAndEscapeDoNothing) {
    CVrelDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    auto* menu = new CFakeState("menu");
    dlg.SwitchState(menu);
    CBCButton button;
    ASSERT_TRUE(button.Create(L"b", WS_CHILD | WS_VISIBLE, CRect(200, 200, 300, 230), &dlg, 9500));
    button.SetFocus();
    PressKey(SDLK_SPACE);
    PressKey(SDLK_ESCAPE);
    Pump();
    EXPECT_TRUE(menu->commands.empty());
    EXPECT_EQ(menu->keys, 1);  // Escape reached the state; Space did not
    EXPECT_TRUE(dlg.IsWindow());
    EXPECT_EQ(Saved(L"x"), -999);  // never closed
    dlg.DestroyWindow();
    delete menu;
}

}  // namespace
}  // namespace qel::gui::test

namespace qel::gui::test {
namespace {

// A state that logs each command it gets as "<name> command <id>".
class CLoggingState : public CFakeState {
public:
    explicit CLoggingState(std::string name, bool sendInCreate = false)
        : CFakeState(name), m_name(std::move(name)), m_bSendInCreate(sendInCreate) {}
    void Create() override {
        CFakeState::Create();
        // Between the old state's deactivation and this one's activation.
        if (m_bSendInCreate) g_pMainDlg->SendMessage(WM_COMMAND, 9300, 0);
    }
    void OnCommand(int id) override { g_log.push_back(m_name + " command " + std::to_string(id)); }

private:
    std::string m_name;
    bool m_bSendInCreate;
};

// A state that, like a menu starting a game, switches to the next state from
// its own command and goes on using itself afterwards.
class CSwitchingState : public CAppState {
public:
    explicit CSwitchingState(CVrelDlg& dlg) : m_dlg(dlg) {}
    ~CSwitchingState() override { g_log.push_back("switching deleted"); }
    void OnCommand(int id) override {
        m_dlg.SwitchState(new CLoggingState("next"));
        // Still alive here: it goes once this command is handled.
        m_handled.push_back(id);
        g_log.push_back("handler done " + std::to_string(m_handled.size()));
    }

private:
    CVrelDlg& m_dlg;
    std::vector<int> m_handled;
};

TEST_F(MainWindowTest, ASwitchFromAStatesOwnCommandDeletesItAfterTheCommand) {
    CVrelDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    dlg.SwitchState(new CSwitchingState(dlg));
    g_log.clear();
    dlg.SendMessage(WM_COMMAND, 9200, 0);
    ASSERT_EQ(g_log.size(), 4u);  // the switching state is still there
    Pump();
    ASSERT_EQ(g_log.size(), 5u);
    EXPECT_EQ(g_log[0], "next create switching");
    EXPECT_EQ(g_log[2], "next active");
    EXPECT_EQ(g_log[3], "handler done 1");
    EXPECT_EQ(g_log[4], "switching deleted");

    // A command sent while the next state is made reaches neither state.
    g_log.clear();
    dlg.SwitchState(new CLoggingState("third", true));
    dlg.SendMessage(WM_COMMAND, 9301, 0);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "next command 9300"), 0);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "third command 9300"), 0);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "third command 9301"), 1);
    // Closing the window takes the current state with it.
    dlg.SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(dlg.GetCurrentState(), nullptr);
    EXPECT_EQ(g_log.back(), "third deleted");
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace qel::gui::test
