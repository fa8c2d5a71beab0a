// The research and resources dialogs over a new default game: the technology
// dialog (the whole tree of the default rules) from construction to its
// first painted frame (goal under 50 ms), and building the money report of a
// nation of 100 cities (goal under 20 ms). Needs a display (Xvfb or
// SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchScene.h"
#include "common/CommonStateTestKit.h"
#include "objects/City.h"
#include "platform/gui/WindowSystem.h"
#include "ui/ingame/ResourcesDialog2.h"
#include "ui/ingame/TechnologyDialogs.h"

namespace {

using namespace qel::gui;

// The total for player 1, counting cities the new game already gave it.
constexpr int kCities = 100;

// kit owns the game and world only points into it, so world is valid just as long as kit. ok turns
// true on the last line of the constructor; any earlier return leaves it false.
struct Scene {
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CWorldDescPlayer* world = nullptr;
    bool ok = false;

    Scene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        kit = std::make_unique<qel::test::CommonStateKit>();
        if (!kit->NewGame(kit->Settings({enumLocalPlayer, enumNoviceAI}, 1000), 7)) return;
        kit->state.StopAIThread();
        world = kit->state.GetPlayerWorld(1);
        if (!world) return;
        qel::test::DeliverLastUpdate(*kit->state.GetServerWorld(), *world);
        qel::bench::UseProgramFolder("qel_bench_research_and_resources");
        int owned = 0;
        // The && yields 0 or 1, so this adds one for each object that is both a city and owned by
        // player 1.
        for (IWorldPoi* poi : world->GetAllObjects()) owned += dynamic_cast<CCity*>(poi) && poi->GetOwner() == 1;
        // Starting at the owned count tops the nation up: with 3 cities present, i runs from 3 to
        // 99 and adds 97. With 100 or more it adds none.
        for (int i = owned; i < kCities; ++i) {
            auto city = std::make_unique<CCity>();
            city->SetOwner(1);
            // The remainder applies to the product, before 20 is added: i = 70 gives x = 20 + 490
            // = 510 and y = 20 + 910 % 900 = 30. Below 100 cities x never wraps, so no two added
            // cities share a position.
            city->SetPosition(static_cast<float>(20 + i * 7 % 900), static_cast<float>(20 + i * 13 % 900));
            city->SetPopulation(10.0f + i % 20);
            city->SetName(FormatString(L"City %d", i));
            if (!world->AttachObject(std::move(city), 0)) return;
        }
        ok = true;
    }
};

void BM_TechnologyDialogToFirstPaint(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    for (auto _ : state) {
        // Built anew in each iteration because construction is part of the measured time; the
        // world is set before the window is created.
        CTechnologyDialog dialog(scene->kit->state.GetUnitset());
        dialog.m_pWorld = scene->world;
        dialog.m_bWorldGiven = true;
        dialog.CreateModeless(nullptr);
        // Paints inside the timed part; closing the window is then kept out by the pause.
        UpdateNow();
        state.PauseTiming();
        dialog.DestroyWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TechnologyDialogToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_MoneyReportOf100Cities(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    // One dialog serves all iterations, so the loop times only the report and not the creation of
    // its window.
    CResourcesDialog2 dialog(L"Money");
    dialog.m_pWorld = scene->world;
    if (!dialog.CreateModeless(nullptr)) {
        state.SkipWithError("no dialog");
        return;
    }
    for (auto _ : state) dialog.BuildReport();
    state.counters["rows"] = static_cast<double>(dialog.m_Controls.size());
}
BENCHMARK(BM_MoneyReportOf100Cities)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
