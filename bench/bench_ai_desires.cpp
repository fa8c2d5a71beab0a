// The computer players' desires and war zones on a 160 x 160-cell world of
// 10 computer players: one pass of every player's thought database (AI
// objects, unit types, own lists, war zones, desires with their connections
// and scores), with the desires and zones each player gets.
#include <benchmark/benchmark.h>

#include <memory>

#include "BuiltWorld.h"
#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AIDesires.h"
#include "ai/AIObjects.h"
#include "ai/AIThoughtDatabase.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/WorldBuildDesc.h"

namespace {

// A world of land with a sea band, 10 computer players at war with each
// other, each with 3 cities and 15 land units around its home.
struct DesireBenchWorld {
    // Uses no random numbers, so each run measures the same world. The steps build on each other:
    // settings with their players first, then the grids, the cell values, the maps worked out from
    // them, and last the objects.
    DesireBenchWorld() {
        constexpr int kCells = 160, kPlayers = 10;
        // The size is given in world units, four to a cell, so 160 cells make 640 units; the
        // positions of cities and units below are in these units too.
        settings.SetWorldSize(kCells * 4, kCells * 4);
        settings.m_iPlayerCount = kPlayers;
        for (int i = 1; i <= kPlayers; ++i) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = i;
            player->m_iKind = enumNoviceAI;
            settings.AddPlayer(std::move(player));
        }
        world = std::make_unique<CWorldDescServer>(&settings);
        world->CreateGrids();
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                world->GetTerrainMap()->SetCell(x, y, x >= 76 && x < 84 ? 2 : 10);
                world->GetLandTypeMap()->SetCell(x, y, 3);
            }
        // Comes after the loop has written all cells, as the derived maps and the geography are
        // worked out from them.
        world->RefreshDerivedMaps(true, false);
        world->RebuildGeography();
        world->m_Calendar.m_iCurrentTurn = 1;
        world->GetRelations().SetAllAtWar();
        const CUnitTemplate* land = nullptr;
        // Keeps the first match, because later templates fail the !land test. If none matches,
        // land stays null and the unit loop below is skipped, leaving a world of cities only.
        for (const auto& t : DefaultUnitset().GetUnitTemplates())
            if (!land && t->IsLandUnit() && t->m_bCombatUnit) land = t.get();
        for (int p = 1; p <= kPlayers; ++p) {
            // Homes form two rows of five; both the % and the / are integer operations. Player 7
            // gets column 1 and row 1, so hx = 180 and hy = 480.
            const float hx = 60.0f + 120.0f * ((p - 1) % 5), hy = 120.0f + 360.0f * ((p - 1) / 5);
            for (int c = 0; c < 3; ++c) {
                auto city = std::make_unique<CCity>();
                city->SetOwner(p);
                city->SetPosition(hx + 30.0f * c, hy);
                city->SetPopulation(5.0f + c);
                world->AttachObject(std::move(city), 0);
            }
            for (int u = 0; u < 15 && land; ++u) {
                auto unit = std::make_unique<CUnit>();
                unit->SetOwner(p);
                unit->SetTemplate(land);
                unit->SetHitPoints(land->m_iMaxHP);
                // Three rows of five, 8 units apart, starting 40 units from the city line: u = 7
                // lands at hx + 16, hy + 48.
                unit->SetPosition(hx + 8.0f * (u % 5), hy + 40.0f + 8.0f * (u / 5));
                world->AttachObject(std::move(unit), 0);
            }
        }
    }
    // Declared before the world, which is given its address, so that it is destroyed after it.
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDescServer> world;
};

// The brain is handed the addresses of data and world, not copies, so both must outlive it.
std::unique_ptr<CAIBrain> MakeBrain(CAICommonData& data, CWorldDescServer& world, int player) {
    CAIBrainMembers members;
    members.m_pThoughts = std::make_unique<CAIThoughtDatabase>();
    members.m_pObjects = std::make_unique<CAIObjectMaker>();
    CAIObjectWorld& w = members.m_World;
    w.m_iPlayer = player;
    w.m_pWorld = &world;
    w.m_pRegions = &data.GetAIRegionManager();
    w.m_pMultiRegions = &data.GetMultiRegionManager();
    w.m_pCommonData = &data;
    // Every template of the default set counts as buildable, so the pass weighs the whole set
    // whatever the player's cities could make.
    for (const auto& t : DefaultUnitset().GetUnitTemplates()) w.m_BuildableTypes.push_back(t.get());
    return std::make_unique<CAIBrain>(std::move(members));
}

// The world is static because the library may call this function several times while it settles
// the iteration count. World and shared data are set up before the loop and so stay out of the
// timing.
void BM_AIDesiresPass(benchmark::State& state) {
    static DesireBenchWorld w;
    CAICommonData data(w.world.get());
    data.RebuildData();
    const int players = data.GetPlayerCount();
    double desires = 0, zones = 0, connections = 0;
    for (auto _ : state) {
        for (int p = 1; p <= players; ++p) {
            // A new brain for each player and pass means no thoughts carry over between
            // iterations; making it is part of the measured time.
            std::unique_ptr<CAIBrain> brain = MakeBrain(data, *w.world, p);
            brain->SetFirstPass();
            brain->PreProcess();
            CAIThoughtDatabase& thoughts = *brain->GetThoughtDatabase();
            thoughts.ClearWarzones();
            thoughts.CreateWarzones();
            thoughts.CreateDesires();
            // The sums run over all iterations and players, and are divided by both at the end: 3
            // iterations with 10 players divide by 30.
            desires += static_cast<double>(thoughts.m_Desires.size());
            zones += static_cast<double>(thoughts.m_Warzones.size());
            for (const CAIDesireSpatial* d : thoughts.m_SortedDesires)
                connections += static_cast<double>(d->m_Connections.size());
            brain->ClearTurnData();
        }
    }
    const double n = static_cast<double>(state.iterations()) * players;
    state.counters["players"] = players;
    state.counters["desires_per_player"] = desires / n;
    state.counters["warzones_per_player"] = zones / n;
    state.counters["connections_per_player"] = connections / n;
}
BENCHMARK(BM_AIDesiresPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
