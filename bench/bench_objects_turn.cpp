// One turn of real map objects through the headless turn loop: a 250 x 250-cell
// world (1000 x 1000 units), four players, 2,000 units of the default unit set
// (1,800 walking long MoveTo orders, 200 fighting in pairs) and 200 cities
// producing, seed fixed. Reports ms per turn (wall and this thread's CPU), the
// five order stopwatches, and a digest of the world after the turns, which a
// faster form of the turn must leave as it was.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "objects/UnitOrder.h"
#include "core/Stopwatch.h"
#include "support/ObjectsTurnGame.h"

namespace {

using qel::harness::CObjectsTurnGame;
using qel::harness::SWorldDigest;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

void BM_ObjectsTurn(benchmark::State& state) {
    CObjectsTurnGame game;
    static const char* const kNames[5] = {"CUnitOrder_UpdateTime1", "CUnitOrder_UpdateTime2", "CUnitOrder_UpdateTime3",
                                          "CUnitOrder_UpdateTime3B", "CUnitOrder_UpdateTime4"};
    double before[5];
    double watches[5] = {};
    double total = 0.0;
    double cpu = 0.0;
    double firstCpu = 0.0;
    int turns = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) before[i] = CUnitOrder::GetPhaseStopwatch(i).GetSeconds();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        game.GetHarness().RunTurns(1);
        const double turnCpu = ThreadCpuSeconds() - cpuStart;
        cpu += turnCpu;
        if (turns == 0) firstCpu = turnCpu;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        total += took.count();
        for (int i = 0; i < 5; ++i) watches[i] += CUnitOrder::GetPhaseStopwatch(i).GetSeconds() - before[i];
        ++turns;
    }
    state.counters["ms_per_turn"] = 1000.0 * total / turns;
    state.counters["cpu_ms_per_turn"] = 1000.0 * cpu / turns;
    // The first turn re-plans the orders set up before it, so it is shown apart.
    state.counters["cpu_ms_turn1"] = 1000.0 * firstCpu;
    if (turns > 1) state.counters["cpu_ms_later_turns"] = 1000.0 * (cpu - firstCpu) / (turns - 1);
    for (int i = 0; i < 5; ++i) state.counters[kNames[i]] = 1000.0 * watches[i] / turns;
    state.counters["walking_units"] = game.GetWalking();
    state.counters["fighting_pairs"] = static_cast<double>(game.GetFightingPairs());
    const SWorldDigest digest = qel::harness::DigestWorld(game.GetHarness());
    // The whole digest, for comparing two builds' results.
    std::fprintf(stderr, "world digest %016llx\n", static_cast<unsigned long long>(digest.m_uHash));
    state.counters["events"] = digest.m_iEvents;
    state.counters["combat_events"] = digest.m_iCombatEvents;
    state.counters["orders_left"] = digest.m_iOrders;
    state.counters["removed"] = digest.m_iRemoved;
}
BENCHMARK(BM_ObjectsTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
