// A desktop of the tests' own for the real game program: an X server
// (Xvfb) with a window manager (openbox), programs started on it, commands
// run against it and its screen saved as PNG.
#pragma once

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qel_desktop {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sanitizer options for the programs the trials start: the caller's
// after a smaller quarantine. A sanitized program here frees and allocates
// pictures and worlds by the megabyte; the default 256 MB quarantine hands it
// fresh pages each time (a quarter of its processor time, much of it the
// kernel's). 16 MB still holds a freed block for many frames.
inline std::string ProgramAsanOptions() {
    static const std::string options = [] {
        const char* caller = std::getenv("ASAN_OPTIONS");
        return std::string("quarantine_size_mb=16") + (caller && *caller ? ":" + std::string(caller) : "");
    }();
    return options;
}

inline std::vector<std::string> BaseEnvironment() {
    std::vector<std::string> env;
    for (const char* keep : {"HOME", "PATH", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    env.push_back("ASAN_OPTIONS=" + ProgramAsanOptions());
    // No session bus: nothing here needs one.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    return env;
}

// Starts a program; `keepOpen` descriptors are inherited, `output` (when not
// -1) takes its standard error.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int output = -1) {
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
inline int WaitExit(pid_t pid, std::chrono::seconds limit) {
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
inline std::string ReadLine(int fd, std::chrono::seconds limit) {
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
    // screenInFile: the screen is kept in a file for Pixel even without
    // QEL_SCREENSHOT_DIR.
    bool Start(const fs::path& folder, bool screenInFile = false) {
        m_frames = folder / "screen";
        fs::create_directories(m_frames);
        int fds[2];
        if (::pipe(fds) != 0) return false;
        std::vector<std::string> server = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                           "-nolisten", "tcp"};
        // The screen in a file only for screenshots: the server would write
        // every frame drawn through to the disk.
        if (screenInFile || std::getenv("QEL_SCREENSHOT_DIR")) server.insert(server.end(), {"-fbdir", m_frames.string()});
        m_server = Spawn(server, BaseEnvironment());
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

    // The screen as the server keeps it in its file (XWD, 32 bits a pixel).
    struct Frame {
        std::vector<unsigned char> xwd;
        uint32_t width = 0, height = 0, lineBytes = 0;
        size_t pixels = 0;  // where the pixels start
        // The pixel's 0x00RRGGBB, or -1 off the screen.
        long At(int x, int y) const {
            if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height) return -1;
            const unsigned char* p = &xwd[pixels + static_cast<size_t>(y) * lineBytes + static_cast<size_t>(x) * 4];
            return static_cast<long>(p[2]) << 16 | static_cast<long>(p[1]) << 8 | p[0];
        }
    };
    // False when the screen is not kept in a file.
    bool ReadFrame(Frame& f) const {
        std::ifstream in(m_frames / "Xvfb_screen0", std::ios::binary);
        f.xwd.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const std::vector<unsigned char>& xwd = f.xwd;
        auto word = [&xwd](size_t i) {
            return static_cast<uint32_t>(xwd[i * 4] << 24 | xwd[i * 4 + 1] << 16 | xwd[i * 4 + 2] << 8 | xwd[i * 4 + 3]);
        };
        if (xwd.size() < 100) return false;
        // The XWD header: its size, then width, height, ..., bytes per line, ..., colour count.
        const uint32_t header = word(0), bitsPerPixel = word(11), colours = word(19);
        f.width = word(4);
        f.height = word(5);
        f.lineBytes = word(12);
        f.pixels = header + colours * 12;
        return bitsPerPixel == 32 && xwd.size() >= f.pixels + static_cast<size_t>(f.lineBytes) * f.height;
    }

    // The whole screen, decorations and all, as a PNG in QEL_SCREENSHOT_DIR.
    void Screenshot(const std::string& name) const {
        const char* dir = std::getenv("QEL_SCREENSHOT_DIR");
        if (!dir) return;
        Frame f;
        if (!ReadFrame(f)) return;
        const uint32_t width = f.width, height = f.height;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(data + y * stride, &f.xwd[f.pixels + y * f.lineBytes], width * 4);
        cairo_surface_mark_dirty(s);
        cairo_surface_write_to_png(s, (std::string(dir) + "/" + name + ".png").c_str());
        cairo_surface_destroy(s);
    }

private:
    pid_t m_server = -1, m_manager = -1;
    std::string m_display;
    fs::path m_frames;
};

}  // namespace qel_desktop
