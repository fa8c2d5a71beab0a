// One turn of real map objects through the headless turn loop: a 250 x 250-cell
// world (1000 x 1000 units), four players, 2,000 units of the default unit set
// (1,800 walking long MoveTo orders, 200 fighting in pairs) and 200 cities
// producing, seed fixed. Reports ms per turn (wall, this thread's CPU and the
// whole process's, workers included), the five order stopwatches, how long
// the turn thread waited for workers still in a piece, the share of the
// shared steps' pieces the workers ran, and a digest of the world after the
// turns, which a faster form of the turn must leave as it was. The argument
// is the worker threads' count (0: the machine's default).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/ParallelFor.h"
#include "core/Stopwatch.h"
#include "objects/EngagementScan.h"
#include "objects/PoiObject.h"
#include "objects/UnitOrder.h"
#include "platform/Clock.h"
#include "support/ObjectsTurnGame.h"
#include "world/WorldDesc.h"

namespace {

using qel::harness::CObjectsTurnGame;
using qel::harness::SWorldDigest;

using qel::GetProcessCpuSeconds;
using qel::GetThreadCpuSeconds;

void BM_ObjectsTurn(benchmark::State& state) {
    qel::SetParallelThreadCount(static_cast<int>(state.range(0)));
    CObjectsTurnGame game;
    static const char* const kNames[5] = {"CUnitOrder_UpdateTime1", "CUnitOrder_UpdateTime2", "CUnitOrder_UpdateTime3",
                                          "CUnitOrder_UpdateTime3B", "CUnitOrder_UpdateTime4"};
    double before[5];
    double watches[5] = {};
    double total = 0.0;
    double cpu = 0.0;
    double firstCpu = 0.0;
    double processCpu = 0.0;
    double firstProcessCpu = 0.0;
    double firstWall = 0.0;
    constexpr size_t kPhases = static_cast<size_t>(qel::harness::ETicPhase::Count);
    double phaseBefore[kPhases];
    double phases[kPhases] = {};
    double firstPhases[kPhases] = {};
    // The turn thread's waits for workers still in a piece after it had none left.
    double waitFirst = 0.0;
    double waitLater = 0.0;
    const qel::SParallelTally tallyStart = qel::GetParallelTally();
    int turns = 0;
    for (auto _ : state) {
        const double waitBefore = qel::GetParallelTally().m_WaitSeconds;
        for (int i = 0; i < 5; ++i) before[i] = CUnitOrder::GetPhaseStopwatch(i).GetSeconds();
        for (size_t i = 0; i < kPhases; ++i)
            phaseBefore[i] = game.GetHarness().GetPhaseSeconds(static_cast<qel::harness::ETicPhase>(i));
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = GetThreadCpuSeconds();
        const double processStart = GetProcessCpuSeconds();
        game.GetHarness().RunTurns(1);
        const double turnCpu = GetThreadCpuSeconds() - cpuStart;
        const double turnProcessCpu = GetProcessCpuSeconds() - processStart;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        (turns == 0 ? waitFirst : waitLater) += qel::GetParallelTally().m_WaitSeconds - waitBefore;
        cpu += turnCpu;
        processCpu += turnProcessCpu;
        if (turns == 0) {
            firstCpu = turnCpu;
            firstProcessCpu = turnProcessCpu;
            firstWall = took.count();
        }
        state.SetIterationTime(took.count());
        total += took.count();
        for (int i = 0; i < 5; ++i) watches[i] += CUnitOrder::GetPhaseStopwatch(i).GetSeconds() - before[i];
        // The tic's phases over the later turns only (the first re-plans everything).
        for (size_t i = 0; i < kPhases; ++i) {
            const double spent =
                game.GetHarness().GetPhaseSeconds(static_cast<qel::harness::ETicPhase>(i)) - phaseBefore[i];
            (turns > 0 ? phases[i] : firstPhases[i]) += spent;
        }
        ++turns;
    }
    state.counters["ms_per_turn"] = 1000.0 * total / turns;
    state.counters["cpu_ms_per_turn"] = 1000.0 * cpu / turns;
    // The first turn re-plans the orders set up before it, so it is shown apart.
    state.counters["cpu_ms_turn1"] = 1000.0 * firstCpu;
    state.counters["wall_ms_turn1"] = 1000.0 * firstWall;
    state.counters["process_cpu_ms_turn1"] = 1000.0 * firstProcessCpu;
    state.counters["process_cpu_ms_per_turn"] = 1000.0 * processCpu / turns;
    if (turns > 1) {
        state.counters["cpu_ms_later_turns"] = 1000.0 * (cpu - firstCpu) / (turns - 1);
        state.counters["wall_ms_later_turns"] = 1000.0 * (total - firstWall) / (turns - 1);
        state.counters["process_cpu_ms_later_turns"] = 1000.0 * (processCpu - firstProcessCpu) / (turns - 1);
    }
    state.counters["threads"] = qel::GetParallelThreadCount();
    state.counters["ms_wait_workers_turn1"] = 1000.0 * waitFirst;
    if (turns > 1) state.counters["ms_wait_workers_later"] = 1000.0 * waitLater / (turns - 1);
    // Of the shared steps' pieces, the share the workers ran.
    const qel::SParallelTally tally = qel::GetParallelTally();
    if (tally.m_uPieces > tallyStart.m_uPieces)
        state.counters["pieces_on_workers"] =
            1.0 - static_cast<double>(tally.m_uOwnPieces - tallyStart.m_uOwnPieces) /
                      static_cast<double>(tally.m_uPieces - tallyStart.m_uPieces);
    for (int i = 0; i < 5; ++i) state.counters[kNames[i]] = 1000.0 * watches[i] / turns;
    if (turns > 1)
        for (size_t i = 0; i < kPhases; ++i)
            state.counters[std::string("ms_later_") + qel::harness::TicPhaseName(static_cast<qel::harness::ETicPhase>(i))] =
                1000.0 * phases[i] / (turns - 1);
    for (size_t i = 0; i < kPhases; ++i)
        state.counters[std::string("ms_turn1_") + qel::harness::TicPhaseName(static_cast<qel::harness::ETicPhase>(i))] =
            1000.0 * firstPhases[i];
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
BENCHMARK(BM_ObjectsTurn)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One tic's engagement scan of the same game after its first turn, alone: the
// list scan (second argument 0) or each object's own search in turn (1), the
// rule the list scan keeps to. First argument as above.
void BM_EngagementScan(benchmark::State& state) {
    qel::SetParallelThreadCount(static_cast<int>(state.range(0)));
    CObjectsTurnGame game;
    game.GetHarness().RunTurns(1);
    CWorldDesc& world = game.GetHarness().GetWorld();
    std::vector<IWorldPoi*> list;
    world.CollectLiveObjects(list);
    std::vector<CPoiObject*> objects;
    for (IWorldPoi* poi : list)
        if (CPoiObject* object = poi->AsPoiObject()) objects.push_back(object);
    const float time = game.GetHarness().GetTime();
    const bool plain = state.range(1) != 0;
    // Nothing moves between the scans: one index serves them all.
    world.BuildNearbyIndex();
    for (auto _ : state) {
        if (plain) {
            for (CPoiObject* object : objects)
                if (object->GetOwner() > 0) object->UpdateCombatAndBlockingFlags(time);
        } else {
            qel::UpdateCombatAndBlockingFlags(world, objects, time);
        }
    }
    world.DropNearbyIndex();
    state.counters["threads"] = qel::GetParallelThreadCount();
}
BENCHMARK(BM_EngagementScan)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
