// The map editor's whole-map size changes on a 250 x 250-cell scenario with
// its objects: the map-settings resize (the map grows at its corner) and Clip
// Map (the map grows and shifts) to 1000 x 1000 cells. Goal: under 2 s each.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/ByteMap.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "server/WorldDescServer.h"
#include "world/WorldBuildDesc.h"

namespace {

struct SEditedScenario {
    SEditedScenario() {
        settings.m_iMapKind = 2;
        settings.SetWorldSize(1000, 1000);
        world = std::make_unique<CWorldDescServer>(&settings);
        world->SizeMaps(1000, 1000);
        CByteMap& terrain = *world->GetTerrainMap();
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 250; ++x) terrain.SetCell(x, y, static_cast<uint8_t>(1 + (x * 7 + y * 3) % 60));
        // A city and a resource site every 50 units.
        for (int y = 25; y < 1000; y += 50)
            for (int x = 25; x < 1000; x += 50) {
                auto city = std::make_unique<CCity>();
                city->SetOwner((x / 50 + y / 50) % 3);
                city->SetPosition(static_cast<float>(x), static_cast<float>(y));
                world->AttachObject(std::move(city), 0);
                auto site = std::make_unique<CResourceSource>();
                site->SetResourceName(L"Oil");
                site->SetPosition(static_cast<float>(x + 10), static_cast<float>(y + 10));
                world->AttachObject(std::move(site), 0);
            }
    }
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDescServer> world;
};

void RunClip(benchmark::State& state, int x, int y) {
    for (auto _ : state) {
        state.PauseTiming();
        SEditedScenario scenario;
        state.ResumeTiming();
        scenario.world->ClipMap(x, y, 4000, 4000);
        benchmark::DoNotOptimize(scenario.world->GetCellsX());
        state.PauseTiming();
        scenario.world.reset();
        state.ResumeTiming();
    }
}

void BM_MapSettingsResizeTo1000Cells(benchmark::State& state) { RunClip(state, 0, 0); }
void BM_ClipMapShiftedTo1000Cells(benchmark::State& state) { RunClip(state, -400, -400); }

BENCHMARK(BM_MapSettingsResizeTo1000Cells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClipMapShiftedTo1000Cells)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
