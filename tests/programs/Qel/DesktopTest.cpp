// The game program on a desktop, as a user meets it: its own X server with a
// window manager (openbox), the program started with a fresh per-user folder
// and closed by the title bar's button, Alt+F4, SIGTERM or SIGINT. Each close
// ends it with status 0 and its window's place written to Profile.ini.
#include <gtest/gtest.h>

#include <sstream>

#include "programs/Qel/DesktopKit.h"

namespace {

using namespace qel_desktop;

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("qel_desktop_" + std::to_string(::getpid()));
        fs::remove_all(s_folder);
        fs::create_directories(s_folder);
        s_desktop = new Desktop;
        s_ready = s_desktop->Start(s_folder);
    }
    static void TearDownTestSuite() {
        delete s_desktop;
        s_desktop = nullptr;
        std::error_code ec;
        fs::remove_all(s_folder, ec);
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "no Xvfb with openbox here";
    }

    // Starts the program with a fresh per-user folder and waits until its
    // main window is shown.
    pid_t StartGame(const std::string& name) {
        m_user = s_folder / name;
        fs::create_directories(m_user);
        int fds[2];
        if (::pipe(fds) != 0) return -1;
        std::vector<std::string> env = BaseEnvironment();
        env.push_back("DISPLAY=" + s_desktop->Display());
        env.push_back("XDG_DATA_HOME=" + m_user.string());
        env.push_back("QEL_READY_FD=" + std::to_string(fds[1]));
        // Under the sanitizers the leak check runs at the program's exit: a leak fails the exit status.
        const pid_t pid = Spawn({QEL_PROGRAM}, env);
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char byte = 0;
        const bool ready = pid > 0 && ::poll(&p, 1, 120000) == 1 && ::read(fds[0], &byte, 1) == 1;
        ::close(fds[0]);
        if (!ready && pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        return pid;
    }

    std::string SavedWindowSection() const {
        std::ifstream in(m_user / "Qel" / "Profile.ini");
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        const size_t at = all.find("[Window]");
        return at == std::string::npos ? std::string() : all.substr(at);
    }

    static fs::path s_folder;
    static Desktop* s_desktop;
    static bool s_ready;
    fs::path m_user;
};

fs::path DesktopTest::s_folder;
Desktop* DesktopTest::s_desktop = nullptr;
bool DesktopTest::s_ready = false;

// The client window's place on the screen (xwininfo's absolute corner, which
// counts the manager's frame once): x, y, width, height.
std::vector<int> Geometry(const std::string& info) {
    std::vector<int> values;
    for (const char* key : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"}) {
        const size_t at = info.find(key);
        values.push_back(at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(key)));
    }
    return values;
}

TEST_F(DesktopTest, EveryWayOfClosingEndsTheProgramCleanlyWithItsSettingsWritten) {
    enum class Close { TitleBarButton, AltF4, Term, Interrupt };
    const struct {
        const char* name;
        Close how;
    } cases[] = {{"title_bar_button", Close::TitleBarButton},
                 {"alt_f4", Close::AltF4},
                 {"sigterm", Close::Term},
                 {"sigint", Close::Interrupt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = StartGame(c.name);
        ASSERT_GT(pid, 0) << "the main window never showed";
        const std::string id = s_desktop->Run("xdotool search --sync --onlyvisible --name '^Qel$'");
        ASSERT_FALSE(id.empty());
        const std::string window = id.substr(0, id.find('\n'));
        switch (c.how) {
            case Close::TitleBarButton: {
                std::this_thread::sleep_for(300ms);  // the frame's last paint, for the picture
                s_desktop->Screenshot("desktop_main_window");
                // The close button is the right-most of the manager's title bar, just above the client.
                const std::vector<int> g = Geometry(s_desktop->Run("xwininfo -id " + window));
                ASSERT_GT(g[2], 0);
                s_desktop->Run("xdotool mousemove " + std::to_string(g[0] + g[2] - 10) + " " + std::to_string(g[1] - 10) +
                               " click 1");
                break;
            }
            case Close::AltF4:
                s_desktop->Run("xdotool windowactivate --sync " + window);
                s_desktop->Run("xdotool key alt+F4");
                break;
            case Close::Term: ::kill(pid, SIGTERM); break;
            case Close::Interrupt: ::kill(pid, SIGINT); break;
        }
        const int status = WaitExit(pid, 60s);
        if (status == -1) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ASSERT_NE(status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string saved = SavedWindowSection();
        EXPECT_NE(saved.find("cx=790"), std::string::npos) << saved;
        EXPECT_NE(saved.find("Max=0"), std::string::npos) << saved;
    }
}

TEST(DesktopWithoutDisplayTest, SaysWhatIsMissingAndFails) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("XDG_DATA_HOME=" + fs::temp_directory_path().string());
    const pid_t pid = Spawn({QEL_PROGRAM}, env, fds[1]);
    ::close(fds[1]);
    ASSERT_GT(pid, 0);
    const std::string said = ReadLine(fds[0], 60s);
    ::close(fds[0]);
    const int status = WaitExit(pid, 60s);
    ASSERT_NE(status, -1);
    EXPECT_EQ(said, "Qel needs a graphical display (X11): DISPLAY is not set");
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

}  // namespace
