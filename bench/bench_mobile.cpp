// One turn (100 tics) of moving mobiles on the headless turn harness: the
// cost of the per-tic order steps, path following and movement records.
#include <benchmark/benchmark.h>

#include "core/Stopwatch.h"

#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "support/TurnHarness.h"

namespace {

void GiveMoveTo(CUnit& unit, float x, float y) {
    auto* order = new CUnitOrder;
    order->AttachToWorld(unit.GetWorld());
    order->SetPoiMobile(unit.GetId());
    order->SetTypeMoveTo(x, y);
    if (unit.AppendOrder(order) && !order->RecomputePath()) unit.RemoveOrder(*order);
}

void BM_MobileTurn(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    qel::harness::SHarnessOptions options;
    options.m_iWidth = options.m_iHeight = 800;
    qel::harness::CTurnHarness h(options);
    h.PaintTerrain(90, 20, 110, 180, 3);  // a lake the paths go round
    h.Refresh();
    std::vector<CUnit*> units;
    for (int i = 0; i < count; ++i)
        units.push_back(h.AddUnit(i % 2 ? L"Light Tank" : L"Rifle Infantry", 1 + i % 2, 40.0f + static_cast<float>(i % 10) * 6.0f,
                                  40.0f + static_cast<float>(i / 10) * 6.0f));
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < units.size(); ++i)
            if (units[i]->GetOrderCount() == 0)
                GiveMoveTo(*units[i], units[i]->GetMapPosition().x < 400.0f ? 700.0f : 40.0f,
                           100.0f + static_cast<float>(i % 50) * 10.0f);
        state.ResumeTiming();
        h.RunTurns(1);
    }
    state.SetItemsProcessed(state.iterations() * count * 100);
}

}  // namespace

BENCHMARK(BM_MobileTurn)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
// The stopwatch work of one order step that runs phases 1, 2 and 4: a resume,
// two hand-ons and a stop, on the system clock (argument 0) or on the cycle
// counter (1), as the order phases use it.
template <class Watch>
void TimePhaseRow(benchmark::State& state) {
    Watch watches[3];
    for (auto _ : state) {
        watches[0].Resume();
        watches[0].StopAndResume(watches[1]);
        watches[1].StopAndResume(watches[2]);
        watches[2].Stop();
    }
    benchmark::DoNotOptimize(watches[2].GetTicks());
}

void BM_PhaseStopwatchStep(benchmark::State& state) {
    if (state.range(0) == 0)
        TimePhaseRow<CStopwatch>(state);
    else
        TimePhaseRow<CCycleStopwatch>(state);
}
BENCHMARK(BM_PhaseStopwatchStep)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
