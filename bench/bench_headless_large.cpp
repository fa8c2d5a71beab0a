// Whole games of ten Elite computer players on the largest world a save
// accepts (1000 x 1000 cells), without sleeps, from seed 7: turn 1 (the
// computer players' geography is built there), the mean of the later turns
// and the peak memory, beside their goals. Each figure is the turn server's
// compute plus the computer players' planning, pauses apart; the *_cpu_s
// counters are the threads' CPU over the same spans, which a busy machine
// does not swing as it does the wall.
// QEL_HEADLESS_TURNS sets the last turn (30 by default); QEL_HEADLESS_SIZE
// the cells each way (1000 by default); QEL_HEADLESS_LINES=1 prints the
// per-turn lines, whose counts must be the same on any thread count, which
// QEL_PARALLEL_THREADS sets (the machine's by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "bench/HeadlessGame.h"
#include "ai/AIPlayerManager.h"
#include "core/ParallelFor.h"

namespace {

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

void BM_HeadlessLargeGame(benchmark::State& st) {
    CHeadlessOptions options;
    // QEL_PARALLEL_THREADS compares the same game on fewer worker threads.
    if (const int threads = EnvInt("QEL_PARALLEL_THREADS", 0)) qel::SetParallelThreadCount(threads);
    // QEL_PLANS_SIDE_BY_SIDE=0 plans the players one after another (side by side by default).
    CAIPlayerManager::SetPlansSideBySide(EnvInt("QEL_PLANS_SIDE_BY_SIDE", 1) != 0);
    options.m_nPlayers = 10;
    options.m_nWidthCells = options.m_nHeightCells = EnvInt("QEL_HEADLESS_SIZE", 1000);
    options.m_nTurns = EnvInt("QEL_HEADLESS_TURNS", 30);
    options.m_uSeed = 7;
    options.m_nLevel = 3;
    options.m_bNoSleeps = true;
    CHeadlessResult result;
    for (auto _ : st) result = RunHeadlessGame(options, EnvInt("QEL_HEADLESS_LINES", 0) ? stdout : nullptr);
    if (!result.m_bFinished || result.m_Turns.empty()) {
        st.SkipWithError(result.m_strError.empty() ? "the game did not end" : result.m_strError.c_str());
        return;
    }
    auto compute = [](const CHeadlessTurn& t) { return t.m_dServer + t.m_dPlanning; };
    auto computeCpu = [](const CHeadlessTurn& t) { return t.m_dServerCpu + t.m_dPlanningCpu; };
    const CHeadlessTurn& first = result.m_Turns.front();
    double later = 0.0, laterCpu = 0.0, laterServer = 0.0, laterPlanning = 0.0, laterWorst = 0.0;
    for (size_t i = 1; i < result.m_Turns.size(); ++i) {
        const CHeadlessTurn& t = result.m_Turns[i];
        later += compute(t);
        laterCpu += computeCpu(t);
        laterServer += t.m_dServer;
        laterPlanning += t.m_dPlanning;
        laterWorst = std::max(laterWorst, compute(t));
    }
    const double n = static_cast<double>(std::max<size_t>(result.m_Turns.size() - 1, 1));
    st.counters["turns"] = static_cast<double>(result.m_Turns.size());
    st.counters["objects_turn1"] = first.m_nObjects;
    st.counters["turn1_s"] = compute(first);
    st.counters["turn1_cpu_s"] = computeCpu(first);
    st.counters["turn1_server_s"] = first.m_dServer;
    st.counters["turn1_planning_s"] = first.m_dPlanning;
    st.counters["turn1_shared_data_s"] = first.m_dRebuild;
    st.counters["later_mean_s"] = later / n;
    st.counters["later_mean_cpu_s"] = laterCpu / n;
    st.counters["later_max_s"] = laterWorst;
    st.counters["later_server_mean_s"] = laterServer / n;
    st.counters["later_planning_mean_s"] = laterPlanning / n;
    st.counters["server_cpu_s"] = result.m_dServerCpu;
    st.counters["ai_cpu_s"] = result.m_dAICpu;
    st.counters["peak_MiB"] = static_cast<double>(result.m_nPeakKb) / 1024.0;
    st.counters["goal_turn1_s"] = 1.0;
    st.counters["goal_later_s"] = 0.6;
    st.counters["goal_peak_MiB"] = 400.0;
}
BENCHMARK(BM_HeadlessLargeGame)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
