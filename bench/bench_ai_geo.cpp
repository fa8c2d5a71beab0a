// Computer players' geography on a built 250 x 250-cell world for 10
// computer players: the first rebuild of the shared AI data (with the region
// generation timed apart), a turn's rebuild (with the region searches'
// calls, queue pops and re-queues per rebuild), and cached reach maps.
#include <benchmark/benchmark.h>

#include <memory>

#include "ai/AICachedMap.h"
#include "ai/AICommonData.h"
#include "BuiltWorld.h"

namespace {

using qel::test::BuilderWorld;

// Built once: a 10-player world of computer players.
BuilderWorld& World() {
    static BuilderWorld* w = [] {
        auto* built = new BuilderWorld(1000, 1000);
        BuildDefaultWorld(*built, 7);
        for (auto& p : built->settings.m_Players) p->m_iKind = enumNoviceAI;
        return built;
    }();
    return *w;
}

void BM_AIGeoFirstRebuild(benchmark::State& state) {
    BuilderWorld& w = World();
    double regions = 0, multi = 0, total = 0;
    int aiRegions = 0, multiRegions = 0;
    for (auto _ : state) {
        CAICommonData data(w.world.get());
        data.RebuildData();
        regions += data.m_dSeconds[CAICommonData::kGenerateAIRegions];
        multi += data.m_dSeconds[CAICommonData::kGenerateMultiRegions];
        total += data.m_dSeconds[CAICommonData::kTotal];
        aiRegions = static_cast<int>(data.GetAIRegionManager().GetRegions().size());
        multiRegions = data.GetMultiRegionManager().GetCount();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["generate_ai_regions_s"] = regions / n;
    state.counters["generate_multi_regions_s"] = multi / n;
    state.counters["rebuild_total_s"] = total / n;
    state.counters["ai_regions"] = aiRegions;
    state.counters["multi_regions"] = multiRegions;
    state.counters["objects"] = static_cast<double>(w.world->GetAllObjects().size());
}
BENCHMARK(BM_AIGeoFirstRebuild)->Unit(benchmark::kMillisecond);

void BM_AIGeoTurnRebuild(benchmark::State& state) {
    BuilderWorld& w = World();
    CAICommonData data(w.world.get());
    data.RebuildData();
    CRegionSearchCounters& c = CRegionPathwaySearch::Counters();
    const CRegionSearchCounters before = c;
    for (auto _ : state) {
        data.Invalidate();
        data.RebuildData();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["searches"] = static_cast<double>(c.m_iSearches - before.m_iSearches) / n;
    state.counters["queue_pops"] = static_cast<double>(c.m_iPops - before.m_iPops) / n;
    state.counters["requeues"] = static_cast<double>(c.m_iRequeues - before.m_iRequeues) / n;
    state.counters["pathways_s"] = data.m_dSeconds[CAICommonData::kPathways];
    state.counters["ownership_s"] = data.m_dSeconds[CAICommonData::kOwnership];
}
BENCHMARK(BM_AIGeoTurnRebuild)->Unit(benchmark::kMillisecond);

// Every unit asks for the reach map of its type from its region, as the AI
// units of a pass do: one search per (region, type), the rest are hits.
void BM_AICachedMaps(benchmark::State& state) {
    BuilderWorld& w = World();
    CAICommonData data(w.world.get());
    data.RebuildData();
    CAIRegionManager& regions = data.GetAIRegionManager();
    const auto& types = DefaultUnitset().GetUnitTemplates();
    std::vector<std::pair<int, const CUnitTemplate*>> asks;
    qel::SRand(5);
    for (int i = 0; i < 2000; ++i) {
        const int point = 1 + qel::Rand() % 40;
        asks.push_back({point * 7 % (regions.GetPointCount() - 1) + 1, types[qel::Rand() % 6].get()});
    }
    CAICachedMaps maps(&regions);
    const long long hits = CAICachedMaps::Hits();
    const long long searches = CRegionPathwaySearch::Counters().m_iSearches;
    for (auto _ : state) {
        for (const auto& [point, type] : asks) benchmark::DoNotOptimize(maps.GetCachedMap(point, type));
        maps.ClearCachedMaps();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["asks"] = static_cast<double>(asks.size());
    state.counters["hits"] = static_cast<double>(CAICachedMaps::Hits() - hits) / n;
    state.counters["searches"] = static_cast<double>(CRegionPathwaySearch::Counters().m_iSearches - searches) / n;
}
BENCHMARK(BM_AICachedMaps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
