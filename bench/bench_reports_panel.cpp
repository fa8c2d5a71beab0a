// The reports panel on the game screen of a new default game: rebuilding the
// turn summary after a turn with 200 combat records and 50 sightings (goal
// under 20 ms), and a refresh that finds the fingerprint unchanged (goal
// under 0.5 ms). Needs a display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/VrelDlg.h"
#include "bench/BenchScene.h"
#include "common/CommonStateTestKit.h"
#include "mapview/images/AppImages.h"
#include "objects/CombatRecord.h"
#include "platform/gui/WindowSystem.h"
#include "states/GameAppState.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/ingame/ReportsWindow.h"

namespace {

using namespace qel::gui;

// Every step of the constructor that can fail returns early and leaves ok false, so ok means the
// whole chain up to a first rebuilt panel worked. Members are destroyed in reverse order: dlg goes
// first, while the images, the loader and the game in kit still exist. screen and panel are plain
// pointers that this struct never deletes.
struct Scene {
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CImageFilePictureLoader loader;
    CAppImages images;
    std::unique_ptr<CVrelDlg> dlg;
    CGameAppState* screen = nullptr;
    CReportsWindow* panel = nullptr;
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
        CWorldDescPlayer& world = *kit->state.GetPlayerWorld(1);
        qel::test::DeliverLastUpdate(*kit->state.GetServerWorld(), world);
        images.LoadAll();
        images.LoadGameImages();
        // Registered before the screen is created and entered, because the code below expects
        // GetReportsPanel to yield a CReportsWindow and gives up when the cast returns null.
        SetReportsPanelMaker(&MakeReportsWindow);
        dlg = std::make_unique<CVrelDlg>();
        if (!dlg->CreateModeless(nullptr)) return;
        dlg->SetWindowPos(nullptr, 0, 0, 1280, 800, SWP_NOZORDER);
        screen = new CGameAppState;
        screen->SetViewedWorld(&world);
        dlg->SwitchState(screen);
        panel = dynamic_cast<CReportsWindow*>(screen->GetReportsPanel());
        if (!panel) return;
        // The turn's reports over the world's objects, round robin.
        const std::vector<IWorldPoi*> objects = world.GetAllObjects();
        // The picks below take an index modulo objects.size(), which would divide by zero on an
        // empty list.
        if (objects.empty()) return;
        // The mix is fixed: i = 0, 3, 6 and so on (67 records) lose no hit points and the other
        // 133 lose 10, while each fifth record (40) names a destroyed building. Record 15 thus has
        // a building but no hit points lost.
        for (int i = 0; i < 200; ++i) {
            CPoiCombatRecord record(0, objects[i % objects.size()]->GetId());
            record.m_nHitPointsLost = i % 3 ? 10 : 0;
            record.m_DestroyedBuildings = i % 5 ? std::vector<CString>{} : std::vector<CString>{L"Bank"};
            panel->AddCombatReport(record);
        }
        // A stride of 7 spreads the picks: with 100 objects, i = 15 gives 105 % 100 = 5. Objects
        // repeat when there are fewer than 50, or when their number is a multiple of 7 below 350.
        for (int i = 0; i < 50; ++i) panel->AddSighting(objects[(i * 7) % objects.size()]);
        panel->Refresh();
        UpdateNow();
        ok = panel->GetRebuildCount() > 0;
    }
};

void BM_RebuildTurnSummary(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    // Calls the rebuild directly, since a Refresh with nothing changed is expected to skip it.
    for (auto _ : state) s->panel->RebuildTurnSummary();
    cpu.Report(state);
    state.counters["rows"] = static_cast<double>(s->panel->GetSummaryRows().size() + s->panel->GetSightings().size() +
                                                 s->panel->GetCombatReports().size());
}
BENCHMARK(BM_RebuildTurnSummary)->Unit(benchmark::kMillisecond);

void BM_RefreshUnchanged(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    // Compared again after the loop, so a single rebuild in any iteration turns the result into an
    // error instead of a misleading time.
    const int rebuilds = s->panel->GetRebuildCount();
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) s->panel->Refresh();
    cpu.Report(state);
    if (s->panel->GetRebuildCount() != rebuilds) state.SkipWithError("the refresh rebuilt");
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
