// The game screen at 1280 x 800 over a new game of the default world, as
// player 1 sees it: one frame of the map inside the screen (its panels
// composed with it), beside the same map window's frame alone. The panels'
// share is the difference. Needs a display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/VrelDlg.h"
#include "bench/BenchScene.h"
#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "platform/gui/WindowSystem.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "rules/UnitTemplate.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/WorldDescServer.h"
#include "states/GameAppState.h"
#include "mapview/images/AppImages.h"
#include "toolkit/ImageFilePictureLoader.h"

namespace {

using namespace qel::gui;

struct Scene {
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CImageFilePictureLoader loader;
    CAppImages images;
    std::unique_ptr<CVrelDlg> dlg;
    CGLMapWindow2* map = nullptr;
    CGameAppState* screen = nullptr;
    CWorldDescPlayer* world = nullptr;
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
        this->world = &world;
        screen = new CGameAppState;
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

// One status refresh of the screen's timer with nothing changed since the
// last: every indicator compares its text and redraws nothing.
void BM_StatusRefreshUnchanged(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    CGameAppState::s_bTipShownThisRun = true;
    s->screen->OnTimer(1010);  // the texts of this state
    UpdateNow();
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) s->screen->OnTimer(1010);
    cpu.Report(state);
}
BENCHMARK(BM_StatusRefreshUnchanged)->Unit(benchmark::kMicrosecond);

// Own units of the player's first kind, n of them in all, placed at random
// in the box (world units) round the first city; the box's corners.
struct SUnits {
    float x0, y0, x1, y1;
};
SUnits AddOwnUnits(CWorldDescPlayer& world, int n, float width, float height) {
    const CUnitTemplate* kind = nullptr;
    float cx = 0, cy = 0;
    int have = 0;
    for (IWorldPoi* poi : world.GetAllObjects()) {
        if (poi->GetOwner() != 1) continue;
        if (auto* unit = dynamic_cast<CUnit*>(poi); unit && unit->GetTemplate()) {
            kind = unit->GetTemplate();
            ++have;
        }
        if (poi->GetKind() == enumPoiCity && cx == 0) poi->GetPosition(cx, cy);
    }
    const SUnits box{cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
    if (!kind) return box;
    qel::SRand(11);
    std::lock_guard<qel::RecursiveMutex> lock(world.GetMutex());
    for (int i = have; i < n; ++i) {
        auto made = std::make_unique<CUnit>();
        CUnit* unit = made.get();
        unit->SetTemplateByName(kind->GetInternalName());
        unit->SetHitPointsToMax();
        unit->SetOwner(1);
        // x is drawn before y on every compiler.
        const float x = box.x0 + 5 + static_cast<float>(qel::Rand() % static_cast<int>(width - 10));
        unit->SetPosition(x, box.y0 + 5 + static_cast<float>(qel::Rand() % static_cast<int>(height - 10)));
        world.AttachObject(std::move(made), 0);
    }
    return box;
}

// The button released over a band round 200 of the player's units: they are
// selected and the panel rebuilt for them. Drawing the band (the map window
// redraws at once while it is dragged) is a frame's cost and stays outside.
void BM_BandSelection200Units(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    static const SUnits box = AddOwnUnits(*s->world, 200, 600, 400);
    int selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s->screen->DeselectAllObjects();
        s->screen->OnMapMouseMove(true, box.x0, box.y0, box.x1, box.y1);
        state.ResumeTiming();
        s->screen->OnLButtonUp(0, 0, 0);
        selected = static_cast<int>(s->screen->CollectSelectedObjects().size());
    }
    state.counters["selected"] = selected;
}
BENCHMARK(BM_BandSelection200Units)->Unit(benchmark::kMillisecond);

// The start of a turn with 2,000 of the player's units: the views refreshed
// for the new turn and the panel rebuilt (turn 1's update, so no replay).
void BM_BeginNewTurn2000Units(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    AddOwnUnits(*s->world, 2000, 3000, 3000);
    CServerToPlayerUpdate update;
    {
        CByteStream wire;
        CWorldDescServer& server = *s->kit->state.GetServerWorld();
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        if (const CServerToPlayerUpdate* last = server.FindLastUpdate(1)) last->Write(wire);
        wire.SetPosition(0);
        update.Read(wire);
    }
    int units = 0;
    for (IWorldPoi* poi : s->world->GetAllObjects()) units += poi->GetKind() == enumPoiUnit && poi->GetOwner() == 1;
    for (auto _ : state) s->screen->BeginNewTurn(&update);
    state.counters["units"] = units;
}
BENCHMARK(BM_BeginNewTurn2000Units)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
