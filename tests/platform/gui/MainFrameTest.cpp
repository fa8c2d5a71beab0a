// The main frame fills the OS window, the window manager's and the signals'
// quit requests reach it, and frames keep their caption on the screen.
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/gui/SystemMenu.h"
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

using MainFrameTest = GuiTest;

CRect RectOf(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r;
}

// A frame with a caption strip, as the dialogs have.
class CCaptionFrame : public CRecorder {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCHITTEST) {
            CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            ScreenToClient(&p);
            return p.y < 25 ? HTCAPTION : HTCLIENT;
        }
        return CRecorder::WindowProc(message, wParam, lParam);
    }
};

// A frame that stays up when told to close, as a program asking first would.
class CKeptFrame : public CRecorder {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLOSE) {
            log.push_back({message, wParam, lParam});
            return 0;
        }
        return CRecorder::WindowProc(message, wParam, lParam);
    }
};

int LastSize(const CRecorder& frame, int* height) {
    for (auto it = frame.log.rbegin(); it != frame.log.rend(); ++it)
        if (it->message == WM_SIZE) {
            *height = HIWORD(it->lParam);
            return LOWORD(it->lParam);
        }
    return -1;
}

TEST_F(MainFrameTest, TheMainFrameIsTheOsWindowsClientAreaAndFollowsItsSize) {
    CRecorder splash;
    splash.CreateEx(0, L"Splash", L"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 200), nullptr, 0);
    CRecorder main;
    main.CreateEx(0, L"Main", L"Qel", WS_POPUP | WS_VISIBLE | WS_CAPTION, CRect(10, 10, 500, 400), nullptr, 0);
    SetMainFrame(&main, CSize(400, 300));
    Pump();
    EXPECT_EQ(RectOf(&main), CRect(0, 0, 640, 480));
    EXPECT_EQ(OsWindowTitle(), "Qel");
    // Beneath every other frame, even when brought up.
    main.BringWindowToTop();
    EXPECT_EQ(GetDesktopWindow()->GetChildren().front(), &main);
    EXPECT_EQ(WindowFromPoint(CPoint(150, 150)), &splash);

    main.SetWindowText(L"Qel - Main Menu");
    EXPECT_EQ(OsWindowTitle(), "Qel - Main Menu");

    // The user makes the window larger: the frame is told its new size.
    ResizeOsWindowAsUser(1280, 1024);
    EXPECT_EQ(RectOf(&main), CRect(0, 0, 1280, 1024));
    EXPECT_EQ(GetOsWindowRect().Size(), CSize(1280, 1024));
    int height = 0;
    EXPECT_EQ(LastSize(main, &height), 1280);
    EXPECT_EQ(height, 1024);
    // The frame draws over all of it.
    EXPECT_EQ(WindowFromPoint(CPoint(1200, 1000)), &main);

    // The frame asking for a size asks the OS window, down to its minimum.
    main.SetWindowPos(nullptr, 50, 50, 200, 100, SWP_NOZORDER);
    EXPECT_EQ(RectOf(&main), CRect(0, 0, 400, 300));
    EXPECT_EQ(GetOsWindowRect().Size(), CSize(400, 300));

    main.DestroyWindow();
    EXPECT_EQ(GetMainFrame(), nullptr);
}

TEST_F(MainFrameTest, QuitRequestsGoToTheMainFrameAndEndItsModalLoops) {
    // The first frame is not the main one (a hidden splash was, once).
    CKeptFrame first;
    first.CreateEx(0, L"First", L"", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0);
    CKeptFrame main;
    main.CreateEx(0, L"Main", L"Qel", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    SetMainFrame(&main);
    Pump();

    RequestQuitAsWindowManager();
    EXPECT_EQ(main.Count(WM_CLOSE), 1);
    EXPECT_EQ(first.Count(WM_CLOSE), 0);

    // A signal sets a flag; the loop turns it into the same request.
    RouteQuitSignals();
    for (int signal : {SIGTERM, SIGINT}) {
        main.log.clear();
        std::raise(signal);
        Pump();
        EXPECT_EQ(main.Count(WM_CLOSE), 1) << signal;
    }
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);

    // A box open over the main frame ends, so that the close is not stuck.
    main.log.clear();
    CRecorder box;
    box.CreateEx(0, L"Box", L"", WS_POPUP, CRect(100, 100, 300, 200), &main, 0);
    int code = 0;
    ScriptModal([&](CWnd*) { RequestQuitAsWindowManager(); });
    code = RunModalLoop(&box);
    EXPECT_EQ(code, IDCANCEL);
    Pump();
    EXPECT_EQ(main.Count(WM_CLOSE), 1);

    // Under two boxes, the close waits until both loops have returned: the
    // handler that opened a box runs on after it, over windows still there.
    main.log.clear();
    CRecorder inner;
    inner.CreateEx(0, L"Inner", L"", WS_POPUP, CRect(120, 120, 280, 180), &box, 0);
    int closesInside = -1;
    ScriptModal([&](CWnd* shown) {
        if (shown != &box) return;
        ScriptModal([&](CWnd*) {
            std::raise(SIGTERM);
            Pump();  // the loops still pump before they see that they ended
        });
        RunModalLoop(&inner);
        closesInside = main.Count(WM_CLOSE);
    });
    RouteQuitSignals();
    EXPECT_EQ(RunModalLoop(&box), IDCANCEL);
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(closesInside, 0);
    EXPECT_EQ(main.Count(WM_CLOSE), 0);
    Pump();
    EXPECT_EQ(main.Count(WM_CLOSE), 1);
    if (inner.m_hWnd) inner.DestroyWindow();
    if (box.m_hWnd) box.DestroyWindow();
    if (main.m_hWnd) main.DestroyWindow();
}

TEST_F(MainFrameTest, NoDisplayIsToldBeforeTrying) {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string keptDriver = driver ? driver : "";
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(MissingDisplayReason(), CString(L"DISPLAY is not set"));
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_TRUE(MissingDisplayReason().IsEmpty());  // a driver was asked for
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(MissingDisplayReason().IsEmpty(), !display.empty());
    if (driver) setenv("SDL_VIDEODRIVER", keptDriver.c_str(), 1);
}

// With a display named, the window is that display's own X window, never
// one of SDL's unseen stand-ins.
TEST(XDisplayTest, AWindowOnTheDisplayIsAnXWindow) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!std::getenv("DISPLAY") || (driver && *driver)) GTEST_SKIP() << "no X display";
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // Run by the test below: it starts the server once this is about to connect.
    if (const char* mark = std::getenv("QEL_TEST_OPENING_MARK")) std::ofstream{mark};
    Session session(320, 240);
    ASSERT_TRUE(session.Ok()) << WideToUtf8(LastError());
    EXPECT_NE(X11WindowId(), 0u);
}

// An X server turns connections away for a moment (while it starts, or
// resets after its last client left): the window waits for it. The test
// above runs in a child on a display whose server comes up only once the
// child has begun to connect.
TEST(XDisplayTest, AServerThatAnswersLateStillGetsTheWindow) {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    namespace fs = std::filesystem;
    int number = 150 + static_cast<int>(getpid() % 300);
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const std::string display = ":" + std::to_string(number);
    const fs::path mark = fs::temp_directory_path() / ("qel_opening_" + std::to_string(getpid()));
    fs::remove(mark);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        setenv("QEL_TEST_OPENING_MARK", mark.c_str(), 1);
        execl("/proc/self/exe", "test_platform_gui", "--gtest_filter=XDisplayTest.AWindowOnTheDisplayIsAnXWindow",
              nullptr);
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove(mark);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the window did not wait for the server";
}

TEST_F(MainFrameTest, CaptionsStayOnTheScreenAndItsMenuShowsWhatCanBeDone) {
    CCaptionFrame frame;
    frame.CreateEx(0, L"Frame", L"Dialog", WS_POPUP | WS_VISIBLE | WS_CAPTION, CRect(100, 100, 400, 300), nullptr, 0);
    frame.GetSystemMenu(FALSE);
    Pump();
    // Dragged up past the top, the caption stops at it.
    MouseMove(200, 110);
    MouseDown(200, 110);
    MouseMove(200, 10);
    MouseMove(180, -50);
    MouseUp(180, -50);
    EXPECT_EQ(RectOf(&frame).TopLeft(), CPoint(80, 0));

    // A right click on the caption opens the system menu; Restore does
    // nothing yet, Maximize does.
    Click(200, 10, 3);
    ASSERT_NE(GetOpenSystemMenu(), nullptr);
    CMenu* menu = frame.GetSystemMenu(FALSE);
    auto position = [menu](UINT id) {
        for (int i = 0; i < menu->GetMenuItemCount(); ++i)
            if (menu->GetMenuItemID(i) == id) return i;
        return -1;
    };
    EXPECT_FALSE(IsSystemMenuItemEnabled(position(SC_RESTORE)));
    EXPECT_TRUE(IsSystemMenuItemEnabled(position(SC_MAXIMIZE)));
    ChooseSystemMenuItem(position(SC_MAXIMIZE));
    Pump();
    EXPECT_TRUE(frame.IsZoomed());
    frame.SendMessage(WM_SYSKEYDOWN, VK_SPACE, 0);
    ASSERT_NE(GetOpenSystemMenu(), nullptr);
    EXPECT_TRUE(IsSystemMenuItemEnabled(position(SC_RESTORE)));
    EXPECT_FALSE(IsSystemMenuItemEnabled(position(SC_MAXIMIZE)));
    // A grayed item chosen does nothing.
    ChooseSystemMenuItem(position(SC_MAXIMIZE));
    Pump();
    EXPECT_TRUE(frame.IsZoomed());
    // A click in the client area is no caption: no menu.
    Click(200, 200, 3);
    EXPECT_EQ(GetOpenSystemMenu(), nullptr);
}

}  // namespace
}  // namespace qel::gui::test
