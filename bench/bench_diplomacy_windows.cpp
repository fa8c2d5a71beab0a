// The diplomacy windows of a new default game: rebuilding the foreign
// relations table for ten players (goal under 10 ms), and laying the trade
// window out again after one amount changed (goal under 5 ms). Needs a
// display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchScene.h"
#include "common/CommonStateTestKit.h"
#include "net/MessageManager.h"
#include "platform/gui/WindowSystem.h"
#include "server/TradeAgreement.h"
#include "ui/ingame/ForeignRelationsPlayersWindow.h"
#include "ui/ingame/TradeWindow.h"

namespace {

using namespace qel::gui;

// The constructor does all the setup and sets ok as its last step, so each early return leaves it
// false. Members are destroyed in reverse order of declaration, which takes both windows down
// before their parent host, and before the kit and the manager.
struct Scene {
    CMessageManager manager;
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CWnd host;
    CForeignRelationsPlayersWindow relations;
    CTradeWindow trade;
    CTradeAgreement agreement;
    bool ok = false;

    Scene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        kit = std::make_unique<qel::test::CommonStateKit>();
        qel::SetProgramFolder(CString(QEL_SOURCE_DIR));
        auto settings = kit->Settings({enumLocalPlayer, enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI,
                                       enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI},
                                      1000);
        if (!kit->NewGame(std::move(settings), 7)) return;
        // Stopped before the windows are built, so that the AI thread's work does not run beside
        // the timed loops.
        kit->state.StopAIThread();
        host.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 760), nullptr, 0);
        relations.Create(CRect(0, 0, 700, 400), &host);
        relations.ShowWindow(SW_SHOW);
        trade.Create(CRect(0, 400, 560, 760), &host);
        // An offer to a computer player: goods both ways, a city, a treaty, ongoing money.
        agreement.m_nPartyA = 1;
        agreement.m_nPartyB = 2;
        agreement.OneTime(CTradeAgreement::enumIron, 0) = 10;
        agreement.OneTime(CTradeAgreement::enumOil, 1) = 5;
        agreement.PerTurn(CTradeAgreement::enumMoney, 0) = 3;
        agreement.m_bAlliance = true;
        auto city = std::make_unique<CPoiObjectIdAndName>();
        city->m_strName = L"Avalon";
        agreement.m_Cities[1].push_back(std::move(city));
        trade.SetTradeAgreement(&agreement);
        // Painting what the setup left pending here keeps it out of the first timed pass.
        UpdateNow();
        // Ten players less the local one give nine blocks; any other count, or no display for the
        // iron amount on side 0, leaves ok false.
        ok = relations.GetBlockCount() == 9 && trade.GetAmountDisplay(CTradeAgreement::enumIron, 0, 0);
    }
};

void BM_RebuildRelationsTenPlayers(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        s->relations.Rebuild();
        // Inside the loop, so that painting the rebuilt window is timed along with the rebuild.
        UpdateNow();
    }
    cpu.Report(state);
    state.counters["blocks"] = s->relations.GetBlockCount();
}
BENCHMARK(BM_RebuildRelationsTenPlayers)->Unit(benchmark::kMillisecond);

void BM_RelayTradeWindowAfterAnAmount(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    // A reference into the scene's own agreement, the object the window is given again in each
    // pass, so a write here is what the next layout shows.
    int& iron = s->agreement.OneTime(CTradeAgreement::enumIron, 0);
    for (auto _ : state) {
        // Flipping between 10 and 11 makes every pass a real change. The starting value does not
        // matter: from 11, the first pass writes 10.
        iron = iron == 10 ? 11 : 10;
        s->trade.SetTradeAgreement(&s->agreement);
        UpdateNow();
    }
    cpu.Report(state);
}
BENCHMARK(BM_RelayTradeWindowAfterAnAmount)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
