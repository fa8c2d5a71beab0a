// Computer players' geography on a built 250 x 250-cell world (QEL_AI_GEO_CELLS
// sets the cells each way) for 10
// computer players: the first rebuild of the shared AI data (with the region
// generation timed apart), a turn's rebuild (with the region searches'
// calls, queue pops and re-queues per rebuild), cached reach maps, and the
// routes of one computer player's units.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "ai/AIAirPathway.h"
#include "ai/AIBrain.h"
#include "ai/AICachedMap.h"
#include "ai/AICommonData.h"
#include "ai/AIObjects.h"
#include "ai/AIThoughtDatabase.h"
#include "core/ClassIds.h"
#include "objects/City.h"
#include "objects/GameEventKinds.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "BuiltWorld.h"

namespace {

using qel::test::BuilderWorld;

// Built once: a 10-player world of computer players, 250 x 250 cells unless
// QEL_AI_GEO_CELLS says how many each way (1000 for the largest world).
BuilderWorld& World() {
    static BuilderWorld* w = [] {
        const char* cells = std::getenv("QEL_AI_GEO_CELLS");
        const int units = 4 * (cells && std::atoi(cells) > 0 ? std::atoi(cells) : 250);
        auto* built = new BuilderWorld(units, units);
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

// A land map of 250 x 250 cells for 10 computer players with 50 cities and
// 600 land and air units of the default unit set, built as a server world.
struct RouteWorld {
    RouteWorld() {
        RegisterClassIds();
        RegisterGameEventKinds();
        settings.SetWorldSize(1000, 1000);
        settings.m_iPlayerCount = 10;
        for (int p = 1; p <= 10; ++p) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = p;
            player->m_iKind = enumNoviceAI;
            settings.AddPlayer(std::move(player));
        }
        server = std::make_unique<CWorldDescServer>(&settings);
        server->CreateGrids();
        server->GetTerrainMap()->Fill(10);
        server->RebuildGeography();
        server->m_Calendar.m_iCurrentTurn = 1;
        std::vector<const CUnitTemplate*> types;
        for (const auto& t : DefaultUnitset().GetUnitTemplates())
            if (t->IsLandUnit() || (t->IsAirUnit() && t->m_bHasMovementLimit && t->m_bUnitCanLandAfterLaunch))
                types.push_back(t.get());
        qel::SRand(11);
        // x is drawn before y in a statement of its own: compilers work out a
        // call's arguments in different orders.
        auto spot = [] { return 20.0f + static_cast<float>(qel::Rand() % 960); };
        for (int i = 0; i < 50; ++i) {
            auto city = std::make_unique<CCity>();
            city->SetOwner(1 + i % 10);
            city->SetPopulation(10.0f);
            const float x = spot();
            city->SetPosition(x, spot());
            server->AttachObject(std::move(city), 0);
        }
        for (int i = 0; i < 600 && !types.empty(); ++i) {
            auto unit = std::make_unique<CUnit>();
            unit->SetTemplate(types[static_cast<size_t>(i) % types.size()]);
            unit->SetHitPointsToMax();
            unit->SetOwner(1 + i % 10);
            const float x = spot();
            unit->SetPosition(x, spot());
            server->AttachObject(std::move(unit), 0);
        }
    }
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDescServer> server;
};

// Player 1's units each plan a route of two moves to cities: the result
// steps made and the labels of the aircraft's searches.
void BM_AIUnitRoutes(benchmark::State& state) {
    static RouteWorld* w = new RouteWorld;
    CAICommonData data(w->server.get());
    data.RebuildData();
    CAICachedMaps maps(&data.GetAIRegionManager());
    CAIBrainMembers members;
    members.m_pObjects = std::make_unique<CAIObjectMaker>();
    members.m_pThoughts = std::make_unique<CAIThoughtDatabase>();
    CAIObjectWorld& view = members.m_World;
    view.m_iPlayer = 1;
    view.m_pWorld = w->server.get();
    view.m_pRegions = &data.GetAIRegionManager();
    view.m_pMultiRegions = &data.GetMultiRegionManager();
    view.m_pCommonData = &data;
    view.m_pCachedMaps = &maps;
    CAIBrain brain(std::move(members));
    brain.CreateAIObjects();
    CAIThoughtDatabase* thoughts = brain.GetThoughtDatabase();
    for (const auto& t : DefaultUnitset().GetUnitTemplates()) {
        thoughts->m_AllUnitTypes.Add(t.get());
        thoughts->m_BuildableOrFieldedUnitTypes.Add(t.get());
    }
    std::vector<CAIUnit*> units;
    std::vector<std::pair<float, float>> cities;
    for (const auto& o : brain.GetAIObjects()) {
        if (auto* unit = dynamic_cast<CAIUnit*>(o.get())) {
            if (unit->IsMine() && unit->GetPathwayFinder()) units.push_back(unit);
        } else if (auto* city = dynamic_cast<CAICity*>(o.get())) {
            float x, y;
            city->GetPosition(x, y);
            cities.push_back({x, y});
        }
    }
    double steps = 0, labels = 0, valid = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < units.size() && !cities.empty(); ++i) {
            CAIUnitPathwayFinder& f = *units[i]->GetPathwayFinder();
            f.DiscardStepsAndResult();
            for (size_t k = 1; k <= 2; ++k) {
                const auto& [x, y] = cities[(i * 7 + k * 13) % cities.size()];
                f.AddMoveStep(x, y);
            }
            f.CalculateResult();
            f.BuildStepPaths();
            if (f.IsResultValid()) {
                ++valid;
                steps += static_cast<double>(f.GetResult()->m_Steps.size());
            }
            if (auto* air = dynamic_cast<CAIAirUnitPathwayFinder*>(&f)) labels += static_cast<double>(air->GetLabelCount());
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["units"] = static_cast<double>(units.size());
    state.counters["valid_routes"] = valid / n;
    state.counters["result_steps"] = steps / n;
    state.counters["air_labels"] = labels / n;
}
BENCHMARK(BM_AIUnitRoutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
