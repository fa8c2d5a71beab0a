// The game screen at 1280 x 800 over a new game of the default world, as
// player 1 sees it: one frame of the map inside the screen (its panels
// composed with it), beside the same map window's frame alone. The panels'
// share is the difference. Needs a display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchScene.h"
#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "platform/gui/WindowSystem.h"
#include "states/GameAppState.h"
#include "ui/images/AppImages.h"
#include "ui/toolkit/ImageFilePictureLoader.h"

namespace {

using namespace qel::gui;

struct Scene {
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CImageFilePictureLoader loader;
    CAppImages images;
    std::unique_ptr<CVrelDlg> dlg;
    CGLMapWindow2* map = nullptr;
    bool ok = false;

    Scene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        qel::SetPictureLoader(&loader);
        kit = std::make_unique<qel::test::CommonStateKit>();
        qel::SetProgramFolder(CString(QEL_SOURCE_DIR));
        auto settings = kit->Settings({enumLocalPlayer, enumNoviceAI, enumNoviceAI, enumNoviceAI}, 1000);
        if (!kit->NewGame(std::move(settings), 7)) return;
        kit->state.StopAIThread();
        kit->state.LoadPlayerFlags();
        CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
        qel::test::DeliverLastUpdate(*kit->state.GetServerWorld(), world);
        images.LoadAll();
        images.LoadGameImages();
        dlg = std::make_unique<CVrelDlg>();
        if (!dlg->CreateModeless(nullptr)) return;
        dlg->SetWindowPos(nullptr, 0, 0, 1280, 800, SWP_NOZORDER);
        auto* screen = new CGameAppState;
        screen->SetViewedWorld(&world);
        dlg->SwitchState(screen);
        map = screen->GetMapWindow();
        map->Render();  // the warm-up frame
        map->Render();
        UpdateNow();
        ok = map->m_nFramesPresented > 0;
    }
};

// The frame as the frame timer makes it on the game screen: the map, then
// everything that waits to be drawn composed.
void BM_GameScreenFrame(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        s->map->Render();
        UpdateNow();
    }
    cpu.Report(state);
}
BENCHMARK(BM_GameScreenFrame)->Unit(benchmark::kMillisecond);

// The same with every panel redrawn: the screen's worst frame.
void BM_GameScreenFrameAllPanelsRedrawn(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        s->dlg->Invalidate(TRUE);
        s->map->Render();
        UpdateNow();
    }
    cpu.Report(state);
}
BENCHMARK(BM_GameScreenFrameAllPanelsRedrawn)->Unit(benchmark::kMillisecond);

// The map window's frame alone, in the same screen.
void BM_MapOnlyFrame(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) s->map->Render();
    cpu.Report(state);
}
BENCHMARK(BM_MapOnlyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
