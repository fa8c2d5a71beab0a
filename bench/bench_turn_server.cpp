// One turn of the server world: a 250 x 250-cell world (1000 x 1000 units),
// ten people, 2,000 units that walk every tic, 50 cities and 100 resource
// sites, seed fixed. Reports the turn's PreLoop, each tic step, PostLoop and
// territory apart (ms of compute), the thread's CPU time against the wall,
// the tic pauses (counted, not slept) on their own, and how often the turn
// thread was preempted or slept. A second benchmark builds and writes every
// person's update after a turn: ms per person and the bytes of each update.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <sys/resource.h>

#include "core/ClassIdRegistry.h"
#include "core/ByteStream.h"
#include "core/ParallelFor.h"
#include "objects/GameEventsUnit.h"
#include "objects/PoiObject.h"
#include "objects/PoiObserver.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "server/ServerClock.h"
#include "server/ServerHost.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

// A map object's record in a player's update.
class BenchFlat : public CPoiObject_ServerToPlayerFlat {
public:
    void Serialize(CByteStream& stream) const override {
        stream.WriteTag("Tb");
        CPoiObject_ServerToPlayerFlat::Serialize(stream);
    }
};

class BenchObject : public CPoiObject {
public:
    BenchObject(int kind, int owner, float x, float y) {
        m_nKind = kind;
        m_nOwner = owner;
        m_ptPosition = {x, y};
    }
    bool IsMobileKind() const override { return m_nKind == enumPoiUnit; }
    const CMaskedBitmap* GetImage() const override { return nullptr; }
    const CMaskedBitmap* GetSmallImage() const override { return nullptr; }
    float GetViewRange() const override { return 30.0f; }
    float GetRangeAgainst(CPoiObject&) override { return 30.0f; }
    float GetMaxRange() const override { return 30.0f; }
    float GetSightReach() const override { return 30.0f; }
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override { out.push_back(this); }
    void UpdateTic(float, float) override {
        if (m_nKind != enumPoiUnit) return;
        float x = m_ptPosition.x + static_cast<float>(qel::Rand() % 3 - 1) * 0.5f;
        float y = m_ptPosition.y + static_cast<float>(qel::Rand() % 3 - 1) * 0.5f;
        SetPosition(std::clamp(x, 1.0f, 999.0f), std::clamp(y, 1.0f, 999.0f));
    }
    EObjectClass GetObjectClass() const override {
        return m_nKind == enumPoiUnit ? EObjectClass::Unit
               : m_nKind == enumPoiCity ? EObjectClass::City
                                        : EObjectClass::ResourceSource;
    }
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override {
        auto flat = std::make_unique<BenchFlat>();
        FillServerToPlayerFlat(*flat, player, detail);
        listClass = GetObjectClass();
        return flat;
    }
};

// Writes each update as the message manager would and counts its bytes.
class SizingHost : public IServerHost {
public:
    void SendServerToPlayerUpdate(int, const CServerToPlayerUpdate& update) override {
        CByteStream stream;
        update.Write(stream);
        m_dBytes += stream.GetLength();
        ++m_iUpdates;
    }
    double m_dBytes = 0.0;
    int m_iUpdates = 0;
};

// Counts the pauses without sleeping, so the figures hold compute only.
class CountingClock : public IServerClock {
public:
    double Now() override { return m_dNow; }
    void Sleep(int ms) override { m_dNow += ms / 1000.0; }
    double m_dNow = 1.0;
};

using qel::GetProcessCpuSeconds;  // the workers' share of the parallel steps included
using qel::GetThreadCpuSeconds;

// The calling thread's switches: taken off its processor while it could run
// (preempted), and given up to wait.
struct SThreadSwitches {
    long preempted = 0;
    long waits = 0;
    static SThreadSwitches Now() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return {usage.ru_nivcsw, usage.ru_nvcsw};
    }
};

struct BenchGame {
    BenchGame() {
        RegisterClassIds();
        // A new record's game id is made from the clocks, and each person's
        // first update carries it: a fixed id keeps the bytes the same each run.
        settings.m_strGameId = L"BenchGame";
        settings.SetWorldSize(1000, 1000);
        settings.m_iPlayerCount = 10;
        for (int p = 1; p <= 10; ++p) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = p;
            player->m_iMessageTargetId = 100 + p;
            player->m_iKind = p == 1 ? enumLocalPlayer : enumRemotePlayer;
            settings.AddPlayer(std::move(player));
        }
        server = std::make_unique<CWorldDescServer>(&settings, &host, &clock);
        server->CreateGrids();
        server->GetTerrainMap()->Fill(10);
        server->RebuildGeography();
        server->m_Calendar.m_iCurrentTurn = 1;
        server->CreatePlayerProxies();
        server->SetSeedOverride(1234);
        qel::SRand(99);
        auto spot = [] { return 20.0f + static_cast<float>(qel::Rand() % 960); };
        // x is drawn before y in a statement of its own: compilers work out a
        // call's arguments in different orders.
        auto add = [&](int kind, int owner) {
            const float x = spot();
            Add(kind, owner, x, spot());
        };
        for (int i = 0; i < 2000; ++i) add(enumPoiUnit, 1 + i % 10);
        for (int i = 0; i < 50; ++i) add(enumPoiCity, 1 + i % 10);
        for (int i = 0; i < 100; ++i) add(enumPoiResourceSource, i % 11);
    }
    void Add(int kind, int owner, float x, float y) {
        server->AttachObject(std::make_unique<BenchObject>(kind, owner, x, y), 0);
    }
    // Every unit gets news for its owner and for one other player.
    void AddTurnNews() {
        int i = 0;
        for (IWorldPoi* poi : server->GetAllObjects()) {
            auto* object = dynamic_cast<CPoiObject*>(poi);
            if (!object || poi->GetKind() != enumPoiUnit) continue;
            const float time = static_cast<float>(server->GetCurrentTime());
            for (int player : {poi->GetOwner(), 1 + (poi->GetOwner() + i++) % 10}) {
                CGameEventRef event = MakeGameEvent<CGameEventRepair2>();
                event->m_fTime = time;
                object->GetOrAddObserver(player)->AddEvent(event);
            }
        }
    }
    CWorldBuildDesc settings;
    SizingHost host;
    CountingClock clock;
    std::unique_ptr<CWorldDescServer> server;
};

// The argument is the number of threads the parallel steps may use (0: the
// machine's). With stepCpu each step's CPU time on the turn thread is shown
// beside its wall time (the clock readings cost a few ms a turn).
void RunTurns(benchmark::State& state, bool stepCpu) {
    qel::SetParallelThreadCount(static_cast<int>(state.range(0)));
    BenchGame game;
    game.server->SetMeasureStepCpu(stepCpu);
    CWorldDescServer::STurnTiming sum;
    double cpu = 0.0;
    double processCpu = 0.0;
    long preempted = 0;
    long waits = 0;
    int turns = 0;
    for (auto _ : state) {
        const double before = GetThreadCpuSeconds();
        const double processBefore = GetProcessCpuSeconds();
        const SThreadSwitches switchesBefore = SThreadSwitches::Now();
        game.server->ProcessTurn();
        const SThreadSwitches switchesAfter = SThreadSwitches::Now();
        cpu += GetThreadCpuSeconds() - before;
        processCpu += GetProcessCpuSeconds() - processBefore;
        preempted += switchesAfter.preempted - switchesBefore.preempted;
        waits += switchesAfter.waits - switchesBefore.waits;
        const CWorldDescServer::STurnTiming& t = game.server->GetLastTurnTiming();
        sum.m_dEntire += t.m_dEntire;
        sum.m_dPreLoop += t.m_dPreLoop;
        sum.m_dLoop += t.m_dLoop;
        sum.m_dPostLoop += t.m_dPostLoop;
        sum.m_dTerritory += t.m_dTerritory;
        sum.m_dPaused += t.m_dPaused;
        sum.m_dTerritoryCpu += t.m_dTerritoryCpu;
        for (int i = 0; i < 21; ++i) {
            sum.m_Steps[i] += t.m_Steps[i];
            sum.m_StepsCpu[i] += t.m_StepsCpu[i];
        }
        ++turns;
    }
    const double n = turns > 0 ? turns : 1;
    auto ms = [n](double seconds) { return seconds * 1000.0 / n; };
    state.counters["ComputeWall_ms"] = ms(sum.m_dEntire);
    state.counters["CPU_ms"] = ms(cpu);
    state.counters["ProcessCPU_ms"] = ms(processCpu);
    state.counters["Threads"] = qel::GetParallelThreadCount();
    // Per turn: how often the turn thread lost its processor to another
    // thread, and how often it slept waiting for the workers.
    state.counters["TurnThreadPreempted"] = static_cast<double>(preempted) / n;
    state.counters["TurnThreadWaits"] = static_cast<double>(waits) / n;
    state.counters["PreLoop_ms"] = ms(sum.m_dPreLoop);
    state.counters["Loop_ms"] = ms(sum.m_dLoop);
    state.counters["PostLoop_ms"] = ms(sum.m_dPostLoop);
    state.counters["Territory_ms"] = ms(sum.m_dTerritory);
    state.counters["TicSleeps_ms"] = ms(sum.m_dPaused);
    for (int i = 0; i < 21; ++i)
        state.counters[std::string(CWorldDescServer::kStepTimerNames[i]) + "_ms"] = ms(sum.m_Steps[i]);
    if (stepCpu) {
        state.counters["Territory_cpu_ms"] = ms(sum.m_dTerritoryCpu);
        for (int i = 0; i < 21; ++i)
            if (sum.m_Steps[i] > 0.0)
                state.counters[std::string(CWorldDescServer::kStepTimerNames[i]) + "_cpu_ms"] = ms(sum.m_StepsCpu[i]);
    }
    qel::SetParallelThreadCount(0);
}

void BM_ProcessTurn(benchmark::State& state) { RunTurns(state, false); }
void BM_ProcessTurnStepCpu(benchmark::State& state) { RunTurns(state, true); }

BENCHMARK(BM_ProcessTurn)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(1)->Arg(0);
BENCHMARK(BM_ProcessTurnStepCpu)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(1)->Arg(0);

// The turn's territory alone, after one turn of the game (its people's sight
// maps merged by the first call): ms per call and the best call, which a
// loaded machine disturbs least. The argument is the threads, as above.
void BM_Territory(benchmark::State& state) {
    qel::SetParallelThreadCount(static_cast<int>(state.range(0)));
    BenchGame game;
    game.server->ProcessTurn();
    game.server->CalculateTerritory();
    double seconds = 0.0;
    double best = 1e9;
    int calls = 0;
    for (auto _ : state) {
        const auto before = std::chrono::steady_clock::now();
        game.server->CalculateTerritory();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        seconds += took;
        best = std::min(best, took);
        ++calls;
    }
    state.counters["PerCall_ms"] = seconds * 1000.0 / (calls > 0 ? calls : 1);
    state.counters["Best_ms"] = calls > 0 ? best * 1000.0 : 0.0;
    qel::SetParallelThreadCount(0);
}
BENCHMARK(BM_Territory)->Unit(benchmark::kMillisecond)->Iterations(40)->Arg(1)->Arg(0);

// The people's discovered maps alone, on one thread: 100 tics of the units'
// walk, each person's maps marked after every tic, as the turn's tic step does.
// The walk itself is left out of the figure.
void BM_DiscoveredMap(benchmark::State& state) {
    BenchGame game;
    std::vector<SSightSource> sources;
    SSightSourceOwners owners;
    double seconds = 0.0;
    int turns = 0;
    for (auto _ : state) {
        for (int tic = 0; tic < 100; ++tic) {
            for (IWorldPoi* poi : game.server->GetAllObjects())
                if (auto* object = dynamic_cast<CPoiObject*>(poi)) object->UpdateTic(0.0f, 0.01f);
            CWorldDescPlayerProxy::CollectSightSources(*game.server, sources);
            const double before = GetThreadCpuSeconds();
            owners.Build(sources);
            for (const auto& proxy : game.server->GetPlayerProxies()) {
                proxy->PrepareDiscoveredMap(sources, &owners);
                for (int part = 0; part < CWorldDescPlayerProxy::kDiscoveredMapParts; ++part)
                    proxy->MarkDiscoveredMap(part);
            }
            seconds += GetThreadCpuSeconds() - before;
        }
        for (const auto& proxy : game.server->GetPlayerProxies()) {
            benchmark::DoNotOptimize(proxy->GetSightMap());
            proxy->GetNewCells().clear();
            proxy->ClearTurnSightArea();
        }
        ++turns;
    }
    state.counters["PerTurn_ms"] = seconds * 1000.0 / (turns > 0 ? turns : 1);
}
BENCHMARK(BM_DiscoveredMap)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SendWorldUpdatesToPlayers(benchmark::State& state) {
    BenchGame game;
    for (IWorldPoi* poi : game.server->GetAllObjects())
        if (auto* object = dynamic_cast<CPoiObject*>(poi); object && poi->GetOwner() > 0)
            object->GetOrAddObserver(poi->GetOwner());
    double seconds = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.server->ProcessTurn();
        game.AddTurnNews();
        state.ResumeTiming();
        const double before = GetThreadCpuSeconds();
        game.server->SendWorldUpdatesToPlayers(enumTurnUpdate);
        seconds += GetThreadCpuSeconds() - before;
        ++rounds;
    }
    const double updates = game.host.m_iUpdates > 0 ? game.host.m_iUpdates : 1;
    state.counters["PerPerson_ms"] = seconds * 1000.0 / updates;
    state.counters["BytesPerUpdate"] = game.host.m_dBytes / updates;
    state.counters["People"] = rounds > 0 ? updates / rounds : 0;
}
BENCHMARK(BM_SendWorldUpdatesToPlayers)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
