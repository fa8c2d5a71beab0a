// What the game's main window costs while nobody touches it: the program
// `Qel` is started with a fresh per-user folder, left to finish its start-up,
// then its CPU time is read over a span of idle seconds (30 by default, or
// the first argument) and shown beside the goal (a second argument names a
// folder for a screenshot of the game screen). It is then ended with
// SIGTERM, as a desktop session would, and must leave with status 0. Then the
// same for the game screen between turns: a ten-player game (nine computer
// players) loaded from the menu, the dialogs of its cities needing orders
// closed, its computer players done with their turn, the control channel
// that drove it let go. Needs a display (Xvfb).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/GameScreenRun.h"

namespace {

namespace fs = std::filesystem;

constexpr double kGoalPercent = 1.0;
constexpr double kGoalGamePercent = 2.0;

// User and system CPU seconds of a running process, from /proc; negative
// when it cannot be read.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1.0;
    // The command name may hold blanks: the fields count from its closing ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Waits until a whole second passes with little CPU used (true), at most
// the given seconds.
bool SettlesWithin(pid_t pid, int seconds, double cpuPerSecond) {
    double before = ProcessCpuSeconds(pid);
    for (int i = 0; i < seconds && before >= 0.0; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double now = ProcessCpuSeconds(pid);
        if (now < 0.0) return false;
        if (i >= 2 && now - before < cpuPerSecond) return true;
        before = now;
    }
    return false;
}

// The game screen between turns; false when it could not be measured.
bool MeasureGameScreen(int seconds, const std::string& shots) {
    qel::bench::CGameScreenRun run(fs::temp_directory_path() / ("qel_bench_idle_game_" + std::to_string(::getpid())));
    if (const std::string error = run.Start(shots); !error.empty()) {
        std::fprintf(stderr, "bench_idle: %s\n", error.c_str());
        return false;
    }
    qel::test::GamePeer& qel = run.Peer();
    const pid_t pid = qel.Pid();
    // A second after the first turn shows, the walk over the cities needing
    // orders opens the first one's dialog: a person gives the orders or
    // closes each, and the screen between turns is what stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int shown = 0; shown < 20 && qel.WaitForText("Pause Production", std::chrono::seconds(2)); ++shown) {
        qel.Click("Close");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (!shots.empty()) qel.Screenshot("idle_game_screen");
    // The computer players plan their first turn and submit; the player's
    // turn waits on him. Nothing drives the program from here on.
    if (!qel.Send("detach").ok || !SettlesWithin(pid, 120, 0.05)) {
        std::fprintf(stderr, "bench_idle: the game screen did not come to rest\n");
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpuEnd = ProcessCpuSeconds(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double percent = 100.0 * (cpuEnd - cpuStart) / wall;
    std::printf("idle game screen between turns: %.2f s of CPU in %.1f s = %.2f %% of a core (goal: under %.0f %%) %s\n",
                cpuEnd - cpuStart, wall, percent, kGoalGamePercent, percent < kGoalGamePercent ? "met" : "NOT met");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_idle: needs a display (run under xvfb-run)\n");
        return 2;
    }
    const fs::path user = fs::temp_directory_path() / ("qel_bench_idle_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(user, ec);
    fs::create_directories(user, ec);
    // The font library's caches outlive the program in a sanitized build.
    std::vector<std::string> env = {"XDG_DATA_HOME=" + user.string(), "ASAN_OPTIONS=detect_leaks=0"};
    for (const char* keep : {"DISPLAY", "HOME", "PATH", "XAUTHORITY", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char program[] = QEL_PROGRAM;
    char* childArgv[] = {program, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, childArgv, envp.data()) != 0) {
        std::fprintf(stderr, "bench_idle: cannot start %s\n", program);
        return 2;
    }
    // Start-up is over once a whole second passes with little CPU used.
    double before = ProcessCpuSeconds(pid);
    bool settled = false;
    for (int i = 0; i < 120 && before >= 0.0; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double now = ProcessCpuSeconds(pid);
        if (now < 0.0) break;
        settled = i >= 2 && now - before < 0.2;
        before = now;
        if (settled) break;
    }
    if (!settled) {
        std::fprintf(stderr, "bench_idle: Qel did not come to rest (or ended)\n");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        fs::remove_all(user, ec);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpuEnd = ProcessCpuSeconds(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool closed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool saved = fs::exists(user / "Qel" / "Profile.ini");
    fs::remove_all(user, ec);
    const double percent = 100.0 * (cpuEnd - cpuStart) / wall;
    std::printf("idle main window: %.2f s of CPU in %.1f s = %.2f %% of a core (goal: under %.0f %%) %s\n",
                cpuEnd - cpuStart, wall, percent, kGoalPercent, percent < kGoalPercent ? "met" : "NOT met");
    std::printf("ended by SIGTERM: %s, settings written: %s\n", closed ? "status 0" : "FAILED", saved ? "yes" : "no");
    std::fflush(stdout);
    const bool game = MeasureGameScreen(seconds, argc > 2 ? argv[2] : "");
    return closed && game ? 0 : 1;
}
