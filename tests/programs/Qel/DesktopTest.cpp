// The game program on a desktop, as a user meets it: its own X server with a
// window manager (openbox), the program started with a fresh per-user folder
// and closed by the title bar's button, Alt+F4, SIGTERM or SIGINT. Each close
// ends it with status 0 and its window's place written to Profile.ini.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> BaseEnvironment() {
    std::vector<std::string> env;
    for (const char* keep : {"HOME", "PATH", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    // No session bus: nothing here needs one.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    return env;
}

// Starts a program; `keepOpen` descriptors are inherited, `output` (when not
// -1) takes its standard error.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int output = -1) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the process to end; -1 when it did not within the time.
int WaitExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

// Reads one line (or up to the time) from a descriptor.
std::string ReadLine(int fd, std::chrono::seconds limit) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1) continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') break;
        text += c;
    }
    return text;
}

// An X server of the test's own, with openbox managing its windows.
class Desktop {
public:
    bool Start(const fs::path& folder) {
        m_frames = folder / "screen";
        fs::create_directories(m_frames);
        int fds[2];
        if (::pipe(fds) != 0) return false;
        m_server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                          "tcp", "-fbdir", m_frames.string()},
                         BaseEnvironment());
        ::close(fds[1]);
        const std::string number = m_server > 0 ? ReadLine(fds[0], 30s) : "";
        ::close(fds[0]);
        if (number.empty()) return false;
        m_display = ":" + number;
        std::vector<std::string> env = BaseEnvironment();
        env.push_back("DISPLAY=" + m_display);
        env.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
        m_manager = Spawn({"openbox", "--sm-disable"}, env);
        if (m_manager <= 0) return false;
        // The manager is up once it has claimed the screen.
        for (int i = 0; i < 200; ++i) {
            if (Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    ~Desktop() {
        for (pid_t pid : {m_manager, m_server})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                if (WaitExit(pid, 10s) == -1) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
    }
    const std::string& Display() const { return m_display; }

    // A command on this display, its output.
    std::string Run(const std::string& command) const {
        const std::string line = "DISPLAY=" + m_display + " " + command + " 2>/dev/null";
        std::string out;
        if (FILE* p = ::popen(line.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
            ::pclose(p);
        }
        return out;
    }

    // The whole screen, decorations and all, as a PNG in QEL_SCREENSHOT_DIR.
    void Screenshot(const std::string& name) const {
        const char* dir = std::getenv("QEL_SCREENSHOT_DIR");
        if (!dir) return;
        std::ifstream in(m_frames / "Xvfb_screen0", std::ios::binary);
        std::vector<unsigned char> xwd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto word = [&xwd](size_t i) {
            return static_cast<uint32_t>(xwd[i * 4] << 24 | xwd[i * 4 + 1] << 16 | xwd[i * 4 + 2] << 8 | xwd[i * 4 + 3]);
        };
        if (xwd.size() < 100) return;
        // The XWD header: its size, then width, height, ..., bytes per line, ..., colour count.
        const uint32_t header = word(0), width = word(4), height = word(5), bitsPerPixel = word(11),
                       lineBytes = word(12), colours = word(19);
        const size_t pixels = header + colours * 12;
        if (bitsPerPixel != 32 || xwd.size() < pixels + static_cast<size_t>(lineBytes) * height) return;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(data + y * stride, &xwd[pixels + y * lineBytes], width * 4);
        cairo_surface_mark_dirty(s);
        cairo_surface_write_to_png(s, (std::string(dir) + "/" + name + ".png").c_str());
        cairo_surface_destroy(s);
    }

private:
    pid_t m_server = -1, m_manager = -1;
    std::string m_display;
    fs::path m_frames;
};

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
