// Start-up of the game to its first presented frame with a fresh per-user
// folder (so the first-run set-up runs). The program `Qel` itself, from the
// process start to the first presented frame that shows its main menu, as
// the window layer's present hook reports it; and the same steps inside this
// process, from the application object to that frame. Needs a display (Xvfb).
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Preferences.h"
#include "programs/Qel/QelDriver.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/WindowSystem.h"

namespace {

namespace fs = std::filesystem;

// Runs the main window up to its first presented frame instead of for the
// program's life.
class CFirstFrameApp : public CVrelApp {
protected:
    void RunMainWindow(CVrelDlg& dlg) override {
        dlg.CreateModeless(nullptr);
        qel::gui::UpdateNow();
    }
};

void BM_StartToFirstFrame(benchmark::State& state) {
    const fs::path program = fs::temp_directory_path() / ("qel_bench_program_" + std::to_string(::getpid()));
    fs::create_directories(program);
    std::error_code ec;
    fs::create_directory_symlink(fs::path(QEL_SOURCE_DIR) / "data", program / "Data", ec);
    qel::SetProgramFolder(CString(qel::Utf8ToWide(program.string())));
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path user = program / ("user" + std::to_string(run++));
        fs::remove_all(user);
        qel::SetUserDataFolder(CString(qel::Utf8ToWide(user.string())));
        state.ResumeTiming();
        qel::gui::WindowOptions options;
        options.width = 1024;
        options.height = 768;
        if (!qel::gui::OpenMainWindow(options)) {
            state.SkipWithError("no display");
            break;
        }
        {
            CLanguageTable languages;
            CPreferences preferences;
            CFirstFrameApp app;
            const char* argv[] = {"Qel"};
            app.InitInstance(1, argv);
        }
        state.PauseTiming();
        qel::gui::CloseMainWindow();
        state.ResumeTiming();
    }
    qel::SetUserDataFolder(CString());
    qel::SetProgramFolder(CString());
    fs::remove_all(program, ec);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the program with the report descriptor and the per-user folder; the
// program closes itself once it has reported.
void BM_ProcessStartToFirstFrame(benchmark::State& state) {
    const fs::path data = fs::temp_directory_path() / ("qel_bench_data_" + std::to_string(::getpid()));
    std::error_code ec;
    int run = 0;
    double childCpu = 0.0;
    for (auto _ : state) {
        const fs::path user = data / ("run" + std::to_string(run++));
        fs::remove_all(user, ec);
        fs::create_directories(user, ec);
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        std::vector<std::string> env = {"XDG_DATA_HOME=" + user.string(), "QEL_FIRST_FRAME_FD=" + std::to_string(fds[1])};
        for (const char* keep : {"DISPLAY", "HOME", "PATH", "XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char program[] = QEL_PROGRAM;
        char* argv[] = {program, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const double cpuBefore = ChildCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            state.SkipWithError("cannot start Qel");
            break;
        }
        pollfd wait{fds[0], POLLIN, 0};
        char byte = 0;
        const bool reported = ::poll(&wait, 1, 60000) == 1 && ::read(fds[0], &byte, 1) == 1;
        const auto shown = std::chrono::steady_clock::now();
        ::close(fds[0]);
        int status = 0;
        if (!reported) ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        childCpu += ChildCpuSeconds() - cpuBefore;
        if (!reported) {
            state.SkipWithError("Qel reported no frame (no display?)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
    // CPU of the program's whole runs, start to exit, per run.
    if (run > 0) state.counters["program_cpu_ms"] = 1000.0 * childCpu / run;
    fs::remove_all(data, ec);
}
BENCHMARK(BM_ProcessStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The game screen's first frame after Quick Start's OK, with a new game of the
// default rules each run (a fresh per-user folder, the same seed). The time
// runs from the click's xdotool call to the program's report of the frame.
void BM_QuickStartOkToGameFrame(benchmark::State& state) {
    using namespace qel_desktop;
    const fs::path folder = fs::temp_directory_path() / ("qel_bench_quick_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(folder, ec);
    Desktop desktop;
    if (!desktop.Start(folder) || desktop.Run("command -v xdotool").empty()) {
        state.SkipWithError("no Xvfb, openbox or xdotool");
        fs::remove_all(folder, ec);
        return;
    }
    int run = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        QelProgram qel(desktop, folder / ("run" + std::to_string(run++)));
        const bool started = qel.Start(7, {"QEL_GAME_FRAME_FD=" + std::to_string(fds[1])});
        ::close(fds[1]);
        ProgramReport r;
        const ShownWindow* heading = started ? qel.WaitForText("Single Player", r, std::chrono::seconds(60)) : nullptr;
        if (heading) qel.MoveTo(heading->CentreX(), heading->CentreY());
        const ShownWindow* item = heading ? qel.WaitForText("Quick Start", r, std::chrono::seconds(30)) : nullptr;
        if (item) qel.Click(*item);
        const ShownWindow* ok = item ? qel.WaitForText("OK", r, std::chrono::seconds(60)) : nullptr;
        if (!ok) {
            ::close(fds[0]);
            state.SkipWithError("Quick Start did not open");
            break;
        }
        qel.MoveTo(ok->CentreX(), ok->CentreY());
        const auto start = std::chrono::steady_clock::now();
        qel.Xdo("click 1");
        pollfd wait{fds[0], POLLIN, 0};
        char byte = 0;
        const bool shown = ::poll(&wait, 1, 240000) == 1 && ::read(fds[0], &byte, 1) == 1;
        const auto end = std::chrono::steady_clock::now();
        ::close(fds[0]);
        if (!shown) {
            state.SkipWithError("no game screen frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_QuickStartOkToGameFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
