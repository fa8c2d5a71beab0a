// Find Games on a reply of 1,000 announced games: reading the reply and
// building the dialog's rows, both on the user-interface thread (goal,
// painting excluded: under 20 ms together). Needs a display (Xvfb or
// SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchScene.h"
#include "platform/gui/Controls.h"
#include "platform/gui/WindowSystem.h"
#include "ui/lobby/FindGamesDialog.h"

namespace {

using namespace qel::gui;

// Games of the three states; every saved game "matches", so all are shown.
std::string MakeReply(int games) {
    std::string reply = "<Version>1</Version>";
    for (int i = 0; i < games; ++i) {
        const std::string n = std::to_string(i);
        reply += "<d>Game = Host" + n + "\t" + n + "\t Europe 1939, 6 players \t" + "id" + n + "\tEurope" + n +
                 "\t12345678901234\t10.0.0." + std::to_string(i % 250) + "\t" + std::to_string(i % 3) + "</d>";
    }
    return reply;
}

std::optional<int> EverySaveMatches(const CString&) { return 2; }

struct FindScene {
    CFindGamesDialog dialog;
    bool ok = false;

    FindScene() {
        qel::bench::UseProgramFolder("qel_bench_lobby_find", true);
        WindowOptions o;
        o.width = 1024;
        o.height = 768;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        ok = dialog.CreateModeless(nullptr) != FALSE;
        dialog.KillTimer(CFindGamesDialog::kFillTimer);  // the bench fills it
    }
};

FindScene& TheFindScene() {
    static FindScene scene;
    return scene;
}

void BM_ParseGames(benchmark::State& state) {
    const std::string reply = MakeReply(1000);
    for (auto _ : state) {
        auto games = ParseInternetGames(reply, EverySaveMatches);
        benchmark::DoNotOptimize(games.data());
    }
}

void BM_BuildRows(benchmark::State& state) {
    FindScene& scene = TheFindScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    const std::string reply = MakeReply(1000);
    for (auto _ : state) {
        scene.dialog.m_Games = ParseInternetGames(reply, EverySaveMatches);
        scene.dialog.BuildRows();
        state.PauseTiming();
        PumpUntilIdle();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(scene.dialog.m_Rows.size());
}

}  // namespace

BENCHMARK(BM_ParseGames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
