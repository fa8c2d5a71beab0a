// The game-settings panel with ten players: building all its controls, and
// laying it out again after one change, as the multiplayer setup does on
// every peer change (goal: a refresh creates no window and stays under
// 3 ms; painting is timed by qel_bench_gui). Needs a display (Xvfb or
// SDL_VIDEODRIVER=offscreen). Also a settings record read from the panel and
// shown in it again, which the multiplayer setup runs on every change (goal,
// painting excluded: under 5 ms together).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchScene.h"
#include "platform/gui/Controls.h"
#include "platform/gui/WindowSystem.h"
#include "ui/setup/MapSettingsWindow.h"
#include "world/WorldBuildDesc.h"

namespace {

using namespace qel::gui;

int CountWindows(CWnd* w) {
    int n = 1;
    for (CWnd* child : w->GetChildren()) n += CountWindows(child);
    return n;
}

struct Scene {
    CDialog host;
    bool ok = false;

    Scene() {
        qel::bench::UseProgramFolder("qel_bench_setup", true);
        WindowOptions o;
        o.width = 1024;
        o.height = 1100;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        host.m_templateSize = CSize(500, 1080);
        ok = host.Create(0, nullptr) != FALSE;
    }
    std::unique_ptr<CMapSettingsWindow> Panel() {
        auto panel = std::make_unique<CMapSettingsWindow>();
        panel->m_nPlayerCount = 10;
        panel->Create(CRect(0, 0, 440, 1060), &host);
        panel->m_nMode = 1;
        // As in the multiplayer setup, the settings come first: the panel
        // keeps its ten players instead of loading the demo map's six.
        panel->m_bSettingsGiven = true;
        panel->CreateControls();
        return panel;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_CreateControls(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        auto panel = scene.Panel();
        benchmark::DoNotOptimize(panel.get());
        state.PauseTiming();
        panel.reset();
        PumpUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateControls)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterOneChange(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    auto panel = scene.Panel();
    const int windows = CountWindows(panel.get());
    int count = 10;
    for (auto _ : state) {
        // A peer took another seat: one row changes, the panel lays out again.
        count = count == 10 ? 9 : 10;
        panel->FindRow(3)->m_nKind = count == 10 ? 3 : 4;
        panel->SetPlayerCount(count);
        panel->RefreshControls();
    }
    state.counters["windows_created"] = CountWindows(panel.get()) - windows;
}
BENCHMARK(BM_RefreshAfterOneChange)->Unit(benchmark::kMillisecond);

void BM_GetThenSetSettings(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    auto panel = scene.Panel();
    for (auto _ : state) {
        CWorldBuildDesc record;
        panel->GetSettings(record);
        panel->SetSettings(record);
        benchmark::DoNotOptimize(record.m_iPlayerCount);
    }
}
BENCHMARK(BM_GetThenSetSettings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
