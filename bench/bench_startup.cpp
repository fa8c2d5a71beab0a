// Start-up of the game to its first presented frame: a fresh per-user folder
// (so the first-run set-up runs), the window opened, the application object
// made, its start-up steps, the splash, and the main window shown and
// presented. Needs a display (Xvfb).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/Preferences.h"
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

}  // namespace

BENCHMARK_MAIN();
