// Random world builder figures: a whole build of the default 250 x 250-cell
// world for 10 players (land, cities, sites, mountains, roads, free units and
// militia), and 1,000 land routes found on such a built world.
#include <benchmark/benchmark.h>

#include <vector>

#include "BuiltWorld.h"

namespace {

using qel::test::BuilderWorld;

void BM_BuildDefaultWorld(benchmark::State& state) {
    DefaultUnitset();
    unsigned seed = 1;
    size_t objects = 0;
    for (auto _ : state) {
        BuilderWorld w(1000, 1000);
        BuildDefaultWorld(w, seed++);
        objects = w.world->GetAllObjects().size();
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_BuildDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_PathsOnBuiltWorld(benchmark::State& state) {
    BuilderWorld w(1000, 1000);
    BuildDefaultWorld(w, 1);
    std::vector<std::pair<CLocation, CLocation>> routes;
    qel::SRand(3);
    while (routes.size() < 1000) {
        const int x0 = qel::Rand() % 250, y0 = qel::Rand() % 250, x1 = qel::Rand() % 250, y1 = qel::Rand() % 250;
        if (w.world->IsLandCell(x0, y0) && w.world->IsLandCell(x1, y1))
            routes.push_back({CLocation(x0 * 4 + 2.0f, y0 * 4 + 2.0f), CLocation(x1 * 4 + 2.0f, y1 * 4 + 2.0f)});
    }
    std::vector<CLocation> path;
    for (auto _ : state) {
        for (const auto& route : routes) {
            path.clear();
            w.world->FindPath(0, GetLandMovementRates(), 1000000.0f, route.first.m_fX, route.first.m_fY,
                              route.second.m_fX, route.second.m_fY, 1.0f, false, path);
            benchmark::DoNotOptimize(path.size());
        }
    }
}
BENCHMARK(BM_PathsOnBuiltWorld)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
