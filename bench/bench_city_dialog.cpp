// Opening the city dialog of a city under the default rules set, to its first
// painted frame (goal: under 30 ms). Needs a display (Xvfb or
// SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/BenchScene.h"
#include "objects/City.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/WindowSystem.h"
#include "rules/FakeBuildContext.h"
#include "rules/Unitset.h"
#include "ui/ingame/CityDialog.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

using namespace qel::gui;

// Holds what the dialog needs around it and keeps it alive for the benchmark. Members are
// destroyed in reverse order, so the world goes before the settings, context and unit set it was
// set up beside. Each failed step returns early and leaves ok false.
struct Scene {
    CUnitset unitset;
    buildtest::CFakeBuildContext context;
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDesc> world;
    CCity* city = nullptr;
    bool ok = false;

    Scene() {
        qel::bench::UseProgramFolder("qel_bench_city_dialog");
        namespace fs = std::filesystem;
        WindowOptions o;
        o.width = 1024;
        o.height = 768;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        const fs::path rules = fs::path(QEL_SOURCE_DIR) / "data" / "Unitsets" / "Official 1900-2030.Pellwick.unitset";
        if (!unitset.Load(CString(qel::Utf8ToWide(rules.string())))) return;
        context.unitset = &unitset;
        // A unit set without subsets gives an empty name here instead of an index into an empty
        // list. The context and the player must get the same string.
        const CString subset = unitset.GetUnitsubsetNames().empty() ? CString() : unitset.GetUnitsubsetNames()[0];
        context.players[1] = {subset, true};
        settings.SetWorldSize(400, 400);
        settings.m_iPlayerCount = 1;
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = 1;
        player->m_strUnitsubset = subset;
        settings.AddPlayer(std::move(player));
        world = std::make_unique<CWorldDesc>(&settings, false);
        world->CreateGrids();
        world->GetTerrainMap()->Fill(10);
        auto made = std::make_unique<CCity>();
        made->SetOwner(1);
        made->SetPosition(100.0f, 100.0f);
        made->SetPopulation(12.0f);
        made->SetName(L"Avalon");
        // The plain pointer is taken before the move, which leaves made empty. From then on the
        // world owns the city.
        city = made.get();
        // An id of 0 counts as a refusal, and the scene stays unusable.
        if (world->AttachObject(std::move(made), 0) == 0) return;
        UpdateNow();
        ok = true;
    }
};

void BM_OpenCityDialog(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        // The dialog lives for one iteration, so its destruction is timed along with creation and
        // the first paint.
        CCityDialog dialog(scene->city);
        dialog.CreateModeless(nullptr);
        UpdateNow();
    }
    cpu.Report(state);
}
BENCHMARK(BM_OpenCityDialog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
