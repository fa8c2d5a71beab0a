// The map editor at 1280 x 800 over its empty 1000 x 1000 world, with the
// mouse on the map and a brush circle drawn each frame: one frame of the map
// inside the editor's screen. Compare with qel_bench_game_screen's frame.
// Needs a display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/VrelDlg.h"
#include "bench/BenchScene.h"
#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/images/AppImages.h"
#include "platform/gui/WindowSystem.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "toolkit/ImageFilePictureLoader.h"

namespace {

using namespace qel::gui;

struct Scene {
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CImageFilePictureLoader loader;
    CAppImages images;
    std::unique_ptr<CVrelDlg> dlg;
    CGLMapWindow2* map = nullptr;
    CMapEditorAppState* editor = nullptr;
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
        images.LoadAll();
        images.LoadGameImages();
        dlg = std::make_unique<CVrelDlg>();
        if (!dlg->CreateModeless(nullptr)) return;
        dlg->SetWindowPos(nullptr, 0, 0, 1280, 800, SWP_NOZORDER);
        editor = new CMapEditorAppState;
        dlg->SwitchState(editor);
        map = editor->GetMapWindow();
        if (!map || !editor->GetEditedWorld()) return;
        // Half land, so the terrain is not one colour.
        CByteMap& terrain = *editor->GetEditedWorld()->GetTerrainMap();
        for (int y = 0; y < terrain.GetHeight(); ++y)
            for (int x = 0; x < terrain.GetWidth() / 2; ++x) terrain.SetCell(x, y, 40);
        editor->SetToolMode(1);
        editor->SetBrushSize(4);
        editor->OnMapMouseMove(false, 0, 0, 500.0f, 500.0f);
        map->Render();  // the warm-up frames
        map->Render();
        UpdateNow();
        ok = map->m_nFramesPresented > 0;
    }
};

// The frame as the frame timer makes it: the map with the brush circle, then
// everything waiting to be drawn composed.
void BM_MapEditorFrame(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        s->map->Render();
        UpdateNow();
    }
    cpu.Report(state);
}
BENCHMARK(BM_MapEditorFrame)->Unit(benchmark::kMillisecond);

// The road tool's frame: the 100-unit circle round a selected node and the
// markers of the node and of the snap target.
void BM_MapEditorRoadToolFrame(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    s->editor->SetToolMode(CMapEditorAppState::kRoadToolMode);
    s->editor->RunRoadTool(300.0f, 300.0f);
    s->editor->OnMapMouseMove(false, 0, 0, 320.0f, 300.0f);
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        s->map->Render();
        UpdateNow();
    }
    cpu.Report(state);
    s->editor->SetToolMode(1);
}
BENCHMARK(BM_MapEditorRoadToolFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
