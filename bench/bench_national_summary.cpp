// One step of the national summary's animated history (the replay bar and
// the small replay picture of the next turn, painted) with 10 players at
// turn 100 (goal: under 5 ms). Needs a display (Xvfb or
// SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchScene.h"
#include "platform/gui/WindowSystem.h"
#include "server/SmallGameReplayItem.h"
#include "ui/ingame/NationalSummaryDialog.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

using namespace qel::gui;

// Builds a shown window, a 1000 x 400 world and a made-up history of sites, then times single
// steps of the summary dialog's replay. The Scene constructor does all the slow work once, and its
// ok flag turns true only at the very end. The benchmark then drives the dialog's replay bar
// directly, setting its state before each step and painting after it.
constexpr int kPlayers = 10;
constexpr int kTurns = 100;
// Site s gets a record every 1 + s % 7 turns: site 0 has 100 of them, site 6 has 15 (turns 1, 8,
// ... 99). Over 400 sites that makes 14,977 UpdateRegion() calls.
constexpr int kSites = 400;

struct Scene {
    // Members are destroyed in reverse order, so the dialog goes before the list and the world it
    // points to, and the world before the settings it was built from.
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDesc> world;
    CSmallGameReplayItemList list;
    std::unique_ptr<CNationalSummaryDialog> dialog;
    bool ok = false;

    Scene() {
        qel::bench::UseProgramFolder("qel_bench_national_summary");
        WindowOptions o;
        o.width = 1024;
        o.height = 768;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        settings.SetWorldSize(1000, 400);
        // Numbers start at 1 to match the site owners below, which 1 + (site + turn) % kPlayers
        // keeps within 1 to 10.
        for (int p = 1; p <= kPlayers; ++p) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = p;
            player->m_strName.Format(L"Player %d", p);
            settings.AddPlayer(std::move(player));
        }
        settings.m_iPlayerCount = kPlayers;
        world = std::make_unique<CWorldDesc>(&settings, false);
        world->CreateGrids();
        world->GetTerrainMap()->Fill(10);
        world->SetCurrentTime(static_cast<float>(kTurns));
        // Sites changing hands every few turns over the whole game.
        for (int site = 0; site < kSites; ++site)
            for (int turn = 1; turn <= kTurns; turn += 1 + site % 7)
                list.UpdateRegion(site + 1, static_cast<float>(site * 37 % 1000), static_cast<float>(site * 53 % 400),
                                   1 + (site + turn) % kPlayers, turn);
        dialog = std::make_unique<CNationalSummaryDialog>();
        dialog->m_pWorld = world.get();
        dialog->m_nViewedPlayer = 1;
        dialog->m_pReplayList = &list;
        if (!dialog->CreateModeless(nullptr)) return;
        dialog->SendMessage(WM_COMMAND, CNationalSummaryDialog::kHistoryTab, 0);
        UpdateNow();
        ok = true;
    }
};

void BM_NationalSummaryHistoryStep(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    CReplayLastTurn& bar = scene->dialog->m_ReplayBar;
    bar.m_nEndTurn = kTurns + 1;
    qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        // When playback has stopped, the next pass starts again at turn 1, so the loop can run for
        // more steps than one playback holds.
        if (!bar.m_bPlaying) bar.m_fPosition = 1.0f;
        bar.m_bPlaying = true;
        bar.m_bPaused = false;
        scene->dialog->StepHistory();
        UpdateNow();
    }
    cpu.Report(state);
}
BENCHMARK(BM_NationalSummaryHistoryStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
