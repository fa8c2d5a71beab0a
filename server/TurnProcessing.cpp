// One turn of the server world: preparation, 100 tics of 0.01 game time and
// the close of the turn, each step timed for the debug log.
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "core/Log.h"
#include "core/ParallelFor.h"
#include "core/Stopwatch.h"
#include "objects/MapObject.h"
#include "objects/PoiObject.h"
#include "objects/PoiPD.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "rules/GoodNames.h"
#include "server/PrefetchForWrite.h"
#include "server/ServerHost.h"
#include "server/TurnSteps.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

const char* const CWorldDescServer::kStepTimerNames[21] = {
    "InitialTicTimer", "ProductionConsumptionAndEffectsTimer1", "ProductionConsumptionAndEffectsTimer2",
    "CopyCombatDataTimer", "RecalculatePathTimer1", "RecalculatePathTimer2", "AdHocOrderBasedOnFieldOrdersTimer1",
    "CombatAndBlockingFlags", "DebuggingTimer1", "UpdatePoiTimer", "CPoiMobile_PerformOrder",
    "CUnitOrder_UpdateTime1", "CUnitOrder_UpdateTime2", "CUnitOrder_UpdateTime3", "CUnitOrder_UpdateTime3B",
    "CUnitOrder_UpdateTime4", "ProcessCombatPoiTimer", "PostProcessCombatPoiTimer", "UpdateDiscoveredMapTimer",
    "CalculateWhoCanSeeEachPoiTimer", "CalculateWhoCanSeeAnimationsTimer",
};

namespace {
enum EStep {
    kInitialTic, kProduction1, kProduction2, kCopyCombat, kPath1, kPath2, kAdHoc, kCombatFlags, kDebugging,
    kUpdatePoi, kPerformOrder, kOrder1, kOrder2, kOrder3, kOrder3B, kOrder4, kProcessCombat, kPostCombat,
    kDiscovered, kWhoSees, kWhoSeesAnimations, kStepCount
};

CPoiObject* AsObject(IWorldPoi* poi) { return poi ? poi->AsPoiObject() : nullptr; }

bool IsDead(IWorldPoi* poi) {
    if (poi->IsRemoved()) return true;
    const CPoiObject* object = AsObject(poi);
    return object && object->GetHitPoints() <= 0;
}

// The map object part of an object: its position, which its move writes.
void PrefetchPositionForWrite(const CPoiObject& object) {
    const CMapObject& part = object;
    const char* first = reinterpret_cast<const char*>(&part);
    qel::PrefetchForWrite(first);
    qel::PrefetchForWrite(first + sizeof(CMapObject) - 1);
}

bool IsMobileKind(const IWorldPoi* poi) { return poi->GetKind() == enumPoiUnit || poi->GetKind() == enumPoiUnitGroup; }

// An object of the tic's list with what the steps ask of it over and over,
// looked up once a tic: its map object part and whether it is a mobile,
// which no step changes.
struct STicEntry {
    IWorldPoi* poi;
    CPoiObject* object;
    bool mobile;
};

bool IsDead(const STicEntry& entry) {
    return entry.poi->IsRemoved() || (entry.object && entry.object->GetHitPoints() <= 0);
}

bool IsTurnHumanPlayer(const CWorldBuildDesc* settings, int number) {
    const CPlayer* player = settings ? settings->FindPlayer(number) : nullptr;
    return player && player->IsHuman();
}

// Whether each owner is a person, looked up once a tic: the path step asks
// it of every mobile.
class CHumanOwners {
public:
    void Take(const CWorldBuildDesc* settings) {
        m_pSettings = settings;
        for (int p = 0; p < kListed; ++p) m_Human[p] = IsTurnHumanPlayer(settings, p);
    }
    bool operator()(int owner) const {
        return owner >= 0 && owner < kListed ? m_Human[owner] : IsTurnHumanPlayer(m_pSettings, owner);
    }

private:
    static constexpr int kListed = 32;
    const CWorldBuildDesc* m_pSettings = nullptr;
    bool m_Human[kListed] = {};
};

// Resumes a stopwatch for the life of a scope, and adds the thread's CPU
// time to *cpu where one is given.
class CTimedStep {
public:
    explicit CTimedStep(CStopwatch& watch, double* cpu = nullptr) : m_Watch(watch), m_pCpu(cpu) {
        if (m_pCpu) m_dCpuStart = qel::GetThreadCpuSeconds();
        m_Watch.Resume();
    }
    ~CTimedStep() {
        m_Watch.Stop();
        if (m_pCpu) *m_pCpu += qel::GetThreadCpuSeconds() - m_dCpuStart;
    }
    CTimedStep(const CTimedStep&) = delete;
    CTimedStep& operator=(const CTimedStep&) = delete;

private:
    CStopwatch& m_Watch;
    double* m_pCpu;
    double m_dCpuStart = 0.0;
};

struct STurnWatches {
    CStopwatch entire, preLoop, loop, postLoop, territory;
    CStopwatch steps[kStepCount];
    STurnWatches() {
        for (CStopwatch& w : steps) {
            w.Start();
            w.Stop();
        }
        loop.Start();
        loop.Stop();
        postLoop.Start();
        postLoop.Stop();
        territory.Start();
        territory.Stop();
    }
};

void WriteTimingLog(const CWorldDescServer::STurnTiming& t) {
    DebugLog(FormatString(L"CWorldDescServer::ProcessTurn() - EntireMethodTimer - %f", t.m_dEntire));
    DebugLog(FormatString(L"  CWorldDescServer::ProcessTurn() - PreLoopTimer - %f", t.m_dPreLoop));
    DebugLog(FormatString(L"  CWorldDescServer::ProcessTurn() - LoopTimer - %f", t.m_dLoop));
    for (int i = 0; i < kStepCount; ++i) {
        const double share = t.m_dLoop > 0.0 ? t.m_Steps[i] / t.m_dLoop * 100.0 : 0.0;
        DebugLog(FormatString(L"    CWorldDescServer::ProcessTurn() - %S - %f (%2.0f%%)",
                              CWorldDescServer::kStepTimerNames[i], t.m_Steps[i], share));
    }
    DebugLog(FormatString(L"  CWorldDescServer::ProcessTurn() - PostLoopTimer - %f", t.m_dPostLoop));
}
}  // namespace

void CWorldDescServer::ProcessTurn() {
    // Each turn's randomness is logged so that a turn can be replayed.
    m_uLastSeed = m_iSeedOverride >= 0 ? static_cast<unsigned>(m_iSeedOverride + GetCurrentTurn())
                                       : qel::GetMillisecondClock();
    qel::SRand(m_uLastSeed);
    DebugLog(FormatString(L"CWorldDescServer::ProcessTurn() - Turn %d Seed %u", GetCurrentTurn(), m_uLastSeed));
    const double pausedBefore = m_dPausedSeconds;

    qel::ScopedLock lock(GetMutex());
    STurnWatches w;
    double stepsCpu[kStepCount] = {};
    auto cpu = [&](int step) { return m_bMeasureStepCpu ? &stepsCpu[step] : nullptr; };
    w.entire.Start();
    w.preLoop.Start();
    const CWorldBuildDesc* settings = GetSettings();
    const int players = GetPlayerCount();

    // Pre-loop
    for (IWorldPoi* poi : GetAllObjects()) {
        CPoiObject* object = AsObject(poi);
        if (object && poi->GetKind() == enumPoiUnit && object->GetHitPoints() > object->GetMaxHitPoints())
            object->SetHitPoints(object->GetMaxHitPoints());
    }
    // The world's time setter rounds the turn from the time; the turn only
    // moves on at the end of the turn here.
    const int turn = GetCurrentTurn();
    auto setTime = [this, turn](float time) {
        SetCurrentTime(time);
        std::atomic_ref<int>(m_Calendar.m_iCurrentTurn).store(turn);
    };
    setTime(static_cast<float>(turn));
    for (IWorldPoi* poi : GetAllObjects())
        if (IsMobileKind(poi) && !IsDead(poi)) m_pSteps->OrderBackToBase(*poi);
    HoldAllObjects(2, 1);
    if (GetCurrentTurn() == 1) RecordProductionHistory();
    ClearFirstCombatTimes();
    m_pSteps->CheckForGameEnd(*this);
    if (m_bGameOver) {
        m_pHost->SendWorldUpdatesToPlayers(*this, 4);
        // The hold taken above must not outlive the early return.
        HoldAllObjects(2, -1);
        return;
    }
    UpdateSightSharing();
    for (IWorldPoi* poi : GetAllObjects())
        if (CPoiObject* object = AsObject(poi))
            for (const auto& observer : object->GetObservers()) observer->m_bVisibleAtTurnStart = observer->IsVisible();
    for (const auto& proxy : m_PlayerProxies) {
        proxy->ClearTurnTexts();
        proxy->ResetTurnFactors();
        proxy->m_fCivilianDeaths = 0.0f;
        proxy->ClearTurnSightArea();
    }
    w.preLoop.Stop();
    w.loop.Start();

    // Loop set-up
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->GetKind() == enumPoiUnit && !IsDead(poi)) m_pSteps->SetRearmFlag(*poi);
    m_SpatialIndex.SetWorld(settings);
    m_SpatialIndex.UpdateSize();
    m_SpatialIndex.Clear();
    for (IWorldPoi* poi : GetAllObjects())
        if (!poi->IsRemoved())
            if (CPoiObject* object = AsObject(poi)) m_SpatialIndex.AddObject(object);
    SpendBankedPoints();
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->GetKind() == enumPoiCity) m_pSteps->RemoveMarkedBuildings(*poi);
    m_pHost->TurnProcessingBegun();

    std::vector<IWorldPoi*> list;
    std::vector<STicEntry> entries;  // the tic's list, looked up
    std::vector<CPoiObject*> combatants;  // the tic's list as objects, for the combat step
    std::vector<SSightSource> sightSources;
    SSightSourceOwners sourceOwners;  // sightSources by owner
    std::vector<CWorldDescPlayerProxy*> humans;
    CHumanOwners humanOwners;
    // The people's sight maps and owner ranges of the last tic, marked on the
    // workers beside this tic's steps, which read neither: a reader of a
    // proxy's maps (the next tic's preparation among them) marks what it owes
    // first, so the job is waited for only before the next one opens.
    std::optional<qel::CParallelJob> owedMaps;
    auto finishOwedMaps = [&owedMaps] {
        if (owedMaps) owedMaps->Wait();
        owedMaps.reset();
    };
    int64_t performOrderTicks = 0;
    for (int tic = 0; tic < kTicCount; ++tic) {
        // The pause is counted apart from every timer.
        w.loop.Stop();
        Pause(1);
        w.loop.Resume();
        setTime(static_cast<float>(static_cast<double>(turn) + tic * static_cast<double>(0.01f) +
                                   static_cast<double>(0.009f)));
        const float time = GetCurrentTime();
        {
            CTimedStep s(w.steps[kInitialTic], cpu(kInitialTic));
            CollectLiveObjects(list);
            m_pSteps->InitialTic(*this, list, tic, time);
            entries.clear();
            for (IWorldPoi* poi : list) entries.push_back({poi, AsObject(poi), IsMobileKind(poi)});
        }
        {
            CTimedStep s(w.steps[kProduction1], cpu(kProduction1));
            ProcessTradeAgreements(0.01f);
            // Until the orders run no object changes hands: the players'
            // sums read one index of owners instead of every object.
            BuildOwnerIndex();
            UpdatePlayers(time, 0.01f);
        }
        {
            CTimedStep s(w.steps[kProduction2], cpu(kProduction2));
            const bool resources = settings && settings->m_bResources;
            for (int p = 1; p <= players; ++p) {
                if (!GetPlayerProxy(p)) continue;
                AddMoney(p, GetResourceRate(p, qel::MoneyGood(), 0.01f));
                if (!resources) continue;
                AddIron(p, GetResourceRate(p, qel::IronGood(), 0.01f));
                AddFood(p, GetResourceRate(p, qel::FoodGood(), 0.01f));
                AddOil(p, GetResourceRate(p, qel::OilGood(), 0.01f));
            }
            DropOwnerIndex();
        }
        {
            CTimedStep s(w.steps[kCopyCombat], cpu(kCopyCombat));
            m_pSteps->CopyCombatData(list, combatants);
        }
        // The next steps only look round, plan and give orders: nothing moves,
        // so one index of positions answers their nearby searches.
        BuildNearbyIndex();
        {
            CTimedStep s(w.steps[kPath1], cpu(kPath1));
            humanOwners.Take(settings);
            for (const STicEntry& entry : entries) {
                if (!entry.mobile || IsDead(entry) || !humanOwners(entry.poi->GetOwner())) continue;
                if (!m_pSteps->CheckPath(*entry.poi)) continue;
                CTimedStep s2(w.steps[kPath2], cpu(kPath2));
                m_pSteps->RecalculatePath(*entry.poi);
            }
        }
        {
            CTimedStep s(w.steps[kAdHoc], cpu(kAdHoc));
            for (const STicEntry& entry : entries)
                if (entry.mobile) m_pSteps->AdHocOrderBasedOnFieldOrders(*entry.poi);
        }
        {
            CTimedStep s(w.steps[kCombatFlags], cpu(kCombatFlags));
            m_pSteps->UpdateCombatAndBlockingFlags(*this, list, time);
        }
        DropNearbyIndex();
        { CTimedStep s(w.steps[kDebugging], cpu(kDebugging)); }
        {
            CTimedStep s(w.steps[kUpdatePoi], cpu(kUpdatePoi));
            // The step stays serial (it draws randoms); the lines it writes are
            // asked for some objects ahead so that their hand-overs overlap.
            constexpr size_t kAhead = 32;
            const size_t count = entries.size();
            for (size_t i = 0; i < kAhead && i < count; ++i)
                if (entries[i].object) PrefetchPositionForWrite(*entries[i].object);
            for (size_t i = 0; i < count; ++i) {
                if (i + kAhead < count && entries[i + kAhead].object)
                    PrefetchPositionForWrite(*entries[i + kAhead].object);
                const STicEntry& entry = entries[i];
                IWorldPoi* poi = entry.poi;
                if (IsDead(entry)) continue;
                m_pSteps->UpdatePoi(*poi, time, 0.01f);
                // Per object: the raw counter, as a stopwatch's yield would cost
                // more than the step; taken only where there is work, as two
                // clock readings cost more than the check.
                if (entry.mobile && m_pSteps->HasOrderToPerform(*poi)) {
                    const int64_t start = GetPerformanceCount();
                    m_pSteps->PerformOrder(*poi);
                    performOrderTicks += GetPerformanceCount() - start;
                }
                if (entry.object) m_SpatialIndex.MoveObject(entry.object);
            }
        }
        {
            CTimedStep s(w.steps[kProcessCombat], cpu(kProcessCombat));
            m_pSteps->ProcessCombat(combatants, time, 0.01f);
        }
        // The movement records below write no position, owner, sight range or
        // removal: the sight sources are final here, and the maps are marked
        // while the records are made.
        std::optional<qel::CParallelJob> maps;
        {
            CTimedStep s(w.steps[kDiscovered], cpu(kDiscovered));
            humans.clear();
            for (const auto& proxy : m_PlayerProxies)
                if (IsTurnHumanPlayer(settings, proxy->GetOwnPlayer())) humans.push_back(proxy.get());
            if (!humans.empty()) {
                CWorldDescPlayerProxy::CollectSightSources(*this, sightSources);
                sourceOwners.Build(sightSources);
            }
            // Each person's maps are his proxy's own, and who-sees reads none
            // of them: the workers note the moved circles and mark the
            // discovered cells while this thread finds who sees what (one
            // thread marks them after). The path searches of the next tic read
            // the discovered cells' nodes; the sight map and the owner range
            // are read at the turn's end, so they are owed until the next tic.
            maps.emplace(humans.size(), 1, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    CWorldDescPlayerProxy& proxy = *humans[i];
                    proxy.PrepareDiscoveredMap(sightSources, &sourceOwners);
                    proxy.MarkDiscoveredMap(CWorldDescPlayerProxy::kExploredPart);
                    proxy.OweDiscoveredMap(CWorldDescPlayerProxy::kSightMapPart);
                    proxy.OweDiscoveredMap(CWorldDescPlayerProxy::kOwnerRangePart);
                }
            });
        }
        {
            CTimedStep s(w.steps[kPostCombat], cpu(kPostCombat));
            CollectLiveObjects(list);
            for (IWorldPoi* poi : list) {
                CPoiObject* object = AsObject(poi);
                if (!object) continue;
                if (IsDead(poi)) {
                    float start = 0.0f, vx = 0.0f, vy = 0.0f;
                    object->GetMotion(start, vx, vy);
                    if (IsMobileKind(poi) && (vx != 0.0f || vy != 0.0f)) m_pSteps->RecordMovement(*poi, true, false);
                } else {
                    m_pSteps->RecordMovement(*poi, false, false);
                }
            }
        }
        {
            CTimedStep s(w.steps[kWhoSees], cpu(kWhoSees));
            CalculateWhoCanSeeEachPoi();
        }
        {
            CTimedStep s(w.steps[kDiscovered], cpu(kDiscovered));
            maps->Wait();
            // What the last job left is no more than its pieces' look at parts
            // the preparations marked. The sight maps first: they take the longest.
            finishOwedMaps();
            owedMaps.emplace(2 * humans.size(), 1, [people = humans](size_t begin, size_t end) {
                for (size_t piece = begin; piece < end; ++piece)
                    people[piece % people.size()]->MarkOwedDiscoveredMap(
                        piece < people.size() ? CWorldDescPlayerProxy::kSightMapPart
                                              : CWorldDescPlayerProxy::kOwnerRangePart);
            });
        }
        {
            CTimedStep s(w.steps[kWhoSeesAnimations], cpu(kWhoSeesAnimations));
            CalculateWhoCanSeeAnimations(list);
        }
        for (IWorldPoi* poi : list)
            if (poi->GetKind() == enumPoiUnit) m_pSteps->CheckCaptivity(*poi);
        m_TicStandingCheck = ETicStandingCheck::Awaited;
        m_pSteps->CheckEliminations(*this);
        m_pSteps->CheckForGameEnd(*this);
        m_TicStandingCheck = ETicStandingCheck::None;
        list.clear();
        if (m_bGameOver) break;
    }

    {
        CTimedStep s(w.steps[kDiscovered], cpu(kDiscovered));
        finishOwedMaps();
    }
    // Post-loop
    w.loop.Stop();
    w.postLoop.Start();
    ArriveReinforcements();
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->GetKind() == enumPoiCity) m_pSteps->FinishCityTurn(*poi, GetCurrentTime());
    HoldAllObjects(2, -1);
    if (settings)
        for (const auto& player : settings->m_Players)
            if (!player->IsHuman()) PurgeOldEventBlocks(player->m_iNumber, 5);
    // The server's own record serves the present state; its old turns are
    // read by nobody and would only swell every save. People's records stay
    // whole: their worlds are rebuilt from them when a game is loaded.
    PurgeOldEventBlocks(0, 5);
    w.postLoop.Stop();
    w.entire.Stop();

    STurnTiming& t = m_LastTiming;
    t.m_dPreLoop = w.preLoop.GetSeconds();
    t.m_dLoop = w.loop.GetSeconds();
    for (int i = 0; i < kStepCount; ++i) {
        t.m_Steps[i] = w.steps[i].GetSeconds();
        t.m_StepsCpu[i] = stepsCpu[i];
    }
    t.m_Steps[kPerformOrder] = CStopwatch::TicksToSeconds(performOrderTicks, GetStopwatchFrequency());
    WriteTimingLog(t);

    std::atomic_ref<int>(m_Calendar.m_iCurrentTurn).store(turn + 1);
    if (IsPlayByEmailGame() && settings)
        m_pHost->UpdatePBEMGameTurn(FormatString(L"%s-P%02d", settings->m_strAuxText, 0), GetCurrentTurn());
    w.postLoop.Resume();
    if (!m_bGameOver) m_pSteps->CheckForGameEnd(*this);
    RecordProductionHistory();
    AddResourceSiteTotals();
    RecordReplayItems(0);
    w.postLoop.Stop();
    double territoryCpu = 0.0;
    {
        CTimedStep s(w.territory, m_bMeasureStepCpu ? &territoryCpu : nullptr);
        CalculateTerritory();
    }
    w.postLoop.Resume();
    m_pHost->RandomizeSeeds();
    m_pSteps->RecalculateAttitudes(*this);
    InvalidateAICommonData();
    w.postLoop.Stop();
    t.m_dPostLoop = w.postLoop.GetSeconds();
    t.m_dTerritory = w.territory.GetSeconds();
    t.m_dTerritoryCpu = territoryCpu;
    t.m_dEntire = t.m_dPreLoop + t.m_dLoop + t.m_dPostLoop + t.m_dTerritory;
    t.m_dPaused = m_dPausedSeconds - pausedBefore;
}

void CWorldDescServer::SpendBankedPoints() {
    for (const auto& proxy : m_PlayerProxies) {
        const int player = proxy->GetOwnPlayer();
        if (proxy->m_iFreeProduction >= 1) {
            std::vector<IWorldPoi*> cities;
            for (IWorldPoi* poi : GetAllObjects())
                if (poi->GetKind() == enumPoiCity && poi->GetOwner() == player) cities.push_back(poi);
            float amount = static_cast<float>(proxy->m_iFreeProduction);
            while (amount > 0.0f) {
                UpdatePlayers(GetCurrentTime(), 0.01f);
                bool produced = false;
                for (IWorldPoi* city : cities) {
                    const float production = m_pSteps->AdvanceProduction(*city, 0.01f);
                    if (production > 0.0f) produced = true;
                    amount -= 0.01f * production;
                    if (amount <= 0.0f) break;
                }
                if (!produced) break;  // nothing can build: the rest stays banked
            }
            proxy->m_iFreeProduction = static_cast<int>(std::max(0.0f, amount));
        }
        if (proxy->m_iFreeResearch >= 1) {
            float amount = static_cast<float>(proxy->m_iFreeResearch);
            while (amount > 0.0f) {
                const CString research = proxy->GetCurrentResearch();
                if (research.IsEmpty() || !proxy->AddResearchPoints(0.1f, research)) break;
                amount -= 0.1f;
            }
            proxy->m_iFreeResearch = static_cast<int>(std::max(0.0f, amount));
        }
    }
}

void CWorldDescServer::ArriveReinforcements() {
    const int arrival = GetCurrentTurn() + 1;
    for (const auto& record : m_ReinforcementUnits)
        if (record->m_iArrivalTurn == arrival) m_pSteps->CreateReinforcement(*this, *record);
}
