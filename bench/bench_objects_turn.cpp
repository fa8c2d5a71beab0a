// One turn of real map objects through the headless turn loop: a 250 x 250-cell
// world (1000 x 1000 units), four players, 2,000 units of the default unit set
// (1,800 walking long MoveTo orders, 200 fighting in pairs) and 200 cities
// producing, seed fixed. Reports ms per turn and the five order stopwatches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "objects/City.h"
#include "objects/CombatResolver.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "core/Stopwatch.h"
#include "platform/Random.h"
#include "support/TurnHarness.h"

namespace {

using qel::harness::CTurnHarness;
using qel::harness::EHarnessStep;
using qel::harness::SHarnessOptions;

constexpr int kPlayers = 4;
constexpr int kWalkers = 1800;
constexpr int kFighterPairs = 100;
constexpr int kCities = 200;
constexpr float kSize = 1000.0f;

float RandomCoordinate() { return 20.0f + static_cast<float>(qel::Rand() % 9600) / 10.0f; }

bool MoveTo(CUnit& unit, float x, float y) {
    auto* order = new CUnitOrder;
    order->AttachToWorld(unit.GetWorld());
    order->SetPoiMobile(unit.GetId());
    order->SetTypeMoveTo(x, y);
    if (!unit.AppendOrder(order)) return false;
    return order->RecomputePath();
}

struct BenchGame {
    BenchGame() {
        SHarnessOptions options;
        options.m_iWidth = static_cast<int>(kSize);
        options.m_iHeight = static_cast<int>(kSize);
        options.m_iPlayers = kPlayers;
        options.m_uSeed = 1;
        harness = std::make_unique<CTurnHarness>(options);
        CCombatRandomTable::Get().Reseed(0.75f);
        const wchar_t* kinds[] = {L"Light Tank", L"Rifle Infantry", L"Battle Tank", L"Mechanised Infantry"};
        for (int i = 0; i < kCities; ++i) {
            auto city = std::make_unique<CCity>();
            city->SetOwner(1 + i % kPlayers);
            city->SetPosition(RandomCoordinate(), RandomCoordinate());
            city->SetPopulation(10.0f);
            city->AddBuildOrder(L"Rifle Infantry");
            harness->AddObject(std::move(city));
        }
        for (int i = 0; i < kWalkers; ++i) {
            CUnit* unit = harness->AddUnit(kinds[i % 4], 1 + i % kPlayers, RandomCoordinate(), RandomCoordinate());
            if (unit && MoveTo(*unit, RandomCoordinate(), RandomCoordinate())) ++walking;
        }
        for (int i = 0; i < kFighterPairs; ++i) {
            const float x = RandomCoordinate();
            const float y = RandomCoordinate();
            CUnit* a = harness->AddUnit(kinds[i % 4], 1 + i % kPlayers, x, y);
            CUnit* b = harness->AddUnit(kinds[(i + 1) % 4], 1 + (i + 1) % kPlayers, x + 4.0f, y);
            if (!a || !b) continue;
            // They fight on for the whole run.
            a->SetHitPoints(1000000);
            b->SetHitPoints(1000000);
            pairs.emplace_back(a, b);
        }
        harness->AddStep(EHarnessStep::Combat, [this](CTurnHarness&, int, float) {
            for (auto& [a, b] : pairs)
                if (!a->IsRemoved() && !b->IsRemoved()) a->AddCombatPartnerThisTic(b->GetId());
        });
    }

    std::unique_ptr<CTurnHarness> harness;
    std::vector<std::pair<CUnit*, CUnit*>> pairs;
    int walking = 0;
};

void BM_ObjectsTurn(benchmark::State& state) {
    BenchGame game;
    static const char* const kNames[5] = {"CUnitOrder_UpdateTime1", "CUnitOrder_UpdateTime2", "CUnitOrder_UpdateTime3",
                                          "CUnitOrder_UpdateTime3B", "CUnitOrder_UpdateTime4"};
    double before[5];
    double watches[5] = {};
    double total = 0.0;
    int turns = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) before[i] = CUnitOrder::GetPhaseStopwatch(i).GetSeconds();
        const auto start = std::chrono::steady_clock::now();
        game.harness->RunTurns(1);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        total += took.count();
        for (int i = 0; i < 5; ++i) watches[i] += CUnitOrder::GetPhaseStopwatch(i).GetSeconds() - before[i];
        ++turns;
    }
    state.counters["ms_per_turn"] = 1000.0 * total / turns;
    for (int i = 0; i < 5; ++i) state.counters[kNames[i]] = 1000.0 * watches[i] / turns;
    state.counters["walking_units"] = game.walking;
    state.counters["fighting_pairs"] = static_cast<double>(game.pairs.size());
}
BENCHMARK(BM_ObjectsTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
