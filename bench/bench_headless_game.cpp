// A whole game of ten Elite computer players on 250 x 250 cells, without
// sleeps, from a fixed seed: per turn the turn server's compute (turn,
// updates, autosave) and the computer players' planning, pauses apart; the
// threads' CPU and the peak memory. Goal: compute under 0.3 s per turn at
// turn 50 and under 4 s at turn 100. The *_cpu_s counters are the threads'
// CPU over the same spans: the wall swings with the machine's load, they do not.
// QEL_HEADLESS_TURNS sets the last turn (100 by default) on a slow machine;
// QEL_HEADLESS_LINES=1 prints the per-turn lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ai/RegionPathwaySearch.h"
#include "bench/HeadlessGame.h"
#include "core/ParallelFor.h"
#include "platform/FrameSignal.h"

namespace {

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

void BM_HeadlessGame(benchmark::State& st) {
    CHeadlessOptions options;
    // QEL_PARALLEL_THREADS compares the same game on fewer worker threads.
    if (const int threads = EnvInt("QEL_PARALLEL_THREADS", 0)) qel::SetParallelThreadCount(threads);
    options.m_nPlayers = 10;
    options.m_nWidthCells = options.m_nHeightCells = 250;
    options.m_nTurns = EnvInt("QEL_HEADLESS_TURNS", 100);
    options.m_uSeed = 7;
    options.m_nLevel = 3;
    options.m_bNoSleeps = true;
    CHeadlessResult result;
    for (auto _ : st) result = RunHeadlessGame(options, EnvInt("QEL_HEADLESS_LINES", 0) ? stdout : nullptr);
    if (!result.m_bFinished) {
        st.SkipWithError(result.m_strError.empty() ? "the game did not end" : result.m_strError.c_str());
        return;
    }
    auto compute = [](const CHeadlessTurn& t) { return t.m_dServer + t.m_dPlanning; };
    auto computeCpu = [](const CHeadlessTurn& t) { return t.m_dServerCpu + t.m_dPlanningCpu; };
    double total = 0.0, worst = 0.0, server = 0.0, planning = 0.0, pauses = 0.0, totalCpu = 0.0;
    for (const CHeadlessTurn& t : result.m_Turns) {
        total += compute(t);
        totalCpu += computeCpu(t);
        worst = std::max(worst, compute(t));
        server += t.m_dServer;
        planning += t.m_dPlanning;
        pauses += t.m_dPauses;
    }
    const double n = static_cast<double>(std::max<size_t>(result.m_Turns.size(), 1));
    const CHeadlessTurn& last = result.m_Turns.back();
    const CHeadlessTurn& middle = result.m_Turns[result.m_Turns.size() / 2];
    st.counters["turns"] = static_cast<double>(result.m_Turns.size());
    st.counters["end_reason"] = result.m_nEndReason;
    st.counters["compute_mid_s"] = compute(middle);
    st.counters["compute_mid_turn"] = middle.m_nTurn;
    st.counters["compute_mid_cpu_s"] = computeCpu(middle);
    st.counters["compute_mean_cpu_s"] = totalCpu / n;
    st.counters["compute_last_s"] = compute(last);
    st.counters["compute_mean_s"] = total / n;
    st.counters["compute_max_s"] = worst;
    st.counters["server_mean_s"] = server / n;
    st.counters["planning_mean_s"] = planning / n;
    st.counters["planning_last_max_player_s"] = last.m_dPlanningMax;
    st.counters["pauses_s"] = pauses;
    st.counters["server_cpu_s"] = result.m_dServerCpu;
    st.counters["ai_cpu_s"] = result.m_dAICpu;
    st.counters["peak_MiB"] = static_cast<double>(result.m_nPeakKb) / 1024.0;
    // The computer players' region searches over the whole game.
    const CRegionSearchCounters& searches = CRegionPathwaySearch::Counters();
    st.counters["region_searches"] = static_cast<double>(searches.m_iSearches);
    st.counters["region_search_pops"] = static_cast<double>(searches.m_iPops);
    st.counters["region_search_requeues"] = static_cast<double>(searches.m_iRequeues);
    st.counters["goal_turn50_s"] = 0.3;
    st.counters["goal_turn100_s"] = 4.0;
}
BENCHMARK(BM_HeadlessGame)->Unit(benchmark::kSecond)->Iterations(1);

// The same game with the game's own pacing, as a player waits after End
// Turn: ten turns (2 to 11) of wall time each while a screen presents a
// frame every 16 ms (a stand-in for the game screen, whose frames the pauses
// give way to). Goal: a paced turn within 0.8 s. QEL_PACED_NO_SCREEN=1
// leaves the screen out: every pause then keeps its full length.
void BM_PacedTurns(benchmark::State& st) {
    CHeadlessOptions options;
    options.m_nPlayers = 10;
    options.m_nWidthCells = options.m_nHeightCells = 250;
    options.m_nTurns = 12;
    options.m_uSeed = 7;
    options.m_nLevel = 3;
    options.m_bNoSleeps = false;
    CHeadlessResult result;
    std::atomic<bool> stop{false};
    const bool drawn = !EnvInt("QEL_PACED_NO_SCREEN", 0);
    std::thread screen([&] {
        while (drawn && !stop) {
            qel::NoteFramePresented();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    for (auto _ : st) result = RunHeadlessGame(options, EnvInt("QEL_HEADLESS_LINES", 0) ? stdout : nullptr);
    stop = true;
    screen.join();
    if (!result.m_bFinished) {
        st.SkipWithError(result.m_strError.empty() ? "the game did not end" : result.m_strError.c_str());
        return;
    }
    std::vector<double> walls;
    for (const CHeadlessTurn& t : result.m_Turns)
        if (t.m_nTurn >= 2 && t.m_nTurn <= 11) walls.push_back(t.m_dWall);
    if (walls.empty()) return;
    std::sort(walls.begin(), walls.end());
    double sum = 0.0;
    for (double w : walls) sum += w;
    st.counters["paced_turns"] = static_cast<double>(walls.size());
    st.counters["paced_turn_min_s"] = walls.front();
    st.counters["paced_turn_median_s"] = walls[walls.size() / 2];
    st.counters["paced_turn_mean_s"] = sum / static_cast<double>(walls.size());
    st.counters["paced_turn_max_s"] = walls.back();
    st.counters["goal_paced_turn_s"] = 0.8;
}
BENCHMARK(BM_PacedTurns)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
