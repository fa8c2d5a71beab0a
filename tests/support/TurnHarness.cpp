#include "support/TurnHarness.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdlib>
#include <mutex>

#include "core/ByteMap.h"
#include "core/ClassIdRegistry.h"
#include "core/ParallelFor.h"
#include "objects/EngagementScan.h"
#include "objects/GameEventKinds.h"
#include "objects/ObjectServices.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObserver.h"
#include "objects/SimulationLock.h"
#include "objects/TicPhases.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "rules/Unitset.h"
#include "world/MapNodeGrid.h"
#include "world/Player.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldServices.h"

#ifndef QEL_SOURCE_DIR
#error "QEL_SOURCE_DIR must name the source tree"
#endif

namespace qel::harness {

namespace {

constexpr int kTicCount = 100;
// Why a mobile re-plans this tic.
constexpr char kBlockedAhead = 1;
constexpr char kFarSinceReplan = 2;

// The server world, or one player's world for a replay.
class CHarnessWorld : public CWorldDesc {
public:
    CHarnessWorld(const CWorldBuildDesc* settings, int player) : CWorldDesc(settings, false), m_iPlayer(player) {}
    bool IsServerWorld() const override { return m_iPlayer == 0; }
    bool IsPlayerWorld() const override { return m_iPlayer > 0; }
    int GetOwnPlayer() const override { return m_iPlayer; }

    int m_iPlayer;
};

// Adds the time since the last mark to a phase's total.
class CPhaseClock {
public:
    explicit CPhaseClock(double* seconds) : m_pSeconds(seconds), m_Last(std::chrono::steady_clock::now()) {}
    void Mark(ETicPhase phase) {
        const auto now = std::chrono::steady_clock::now();
        m_pSeconds[static_cast<size_t>(phase)] += std::chrono::duration<double>(now - m_Last).count();
        m_Last = now;
    }

private:
    double* m_pSeconds;
    std::chrono::steady_clock::time_point m_Last;
};

CString DefaultUnitsetPath() { return CString(QEL_SOURCE_DIR "/data/Unitsets/Official 1900-2030.Pellwick.unitset"); }

}  // namespace

const char* TicPhaseName(ETicPhase phase) {
    static const char* const kNames[] = {"tic_start", "index",   "replan", "engagement", "orders",
                                         "combat",    "records", "sight",  "containers"};
    static_assert(std::size(kNames) == static_cast<size_t>(ETicPhase::Count));
    return kNames[static_cast<size_t>(phase)];
}

// The objects' and world's upward interfaces, answered by the harness.
struct CTurnHarness::SServices : public IObjectServices, public CQuietWorldServices {
    explicit SServices(CTurnHarness& harness) : m_Harness(harness) {}

    const CUnitTemplate* FindUnitTemplate(const CString& internalName) override {
        return m_Harness.m_pUnitset->FindUnitTemplate(internalName);
    }
    bool IsHumanPlayer(int player, bool& human) override {
        if (player < 1 || player > m_Harness.m_Options.m_iPlayers) {
            human = false;
            return false;
        }
        human = !m_Harness.IsComputerPlayer(player);
        return true;
    }
    bool HasServerWorld() override { return true; }
    CWorldDesc* GetServerWorld() override { return m_Harness.m_pWorld.get(); }
    CWorldDescPlayerProxy* GetPlayerProxy(int player) override { return m_Harness.GetProxy(player); }

    CTurnHarness& m_Harness;
};

CTurnHarness::CTurnHarness(const SHarnessOptions& options)
    : m_Options(options), m_iTurn(options.m_iFirstTurn) {
    RegisterClassIds();
    RegisterGameEventKinds();
    m_pUnitset = std::make_unique<CUnitset>();
    m_pUnitset->Load(DefaultUnitsetPath());
    m_pSettings = std::make_unique<CWorldBuildDesc>();
    m_pSettings->SetWorldSize(options.m_iWidth, options.m_iHeight);
    m_pSettings->m_bResources = options.m_bResources;
    m_pSettings->m_iPlayerCount = options.m_iPlayers;
    for (int p = 1; p <= options.m_iPlayers; ++p)
        m_pSettings->AddPlayer(std::make_unique<CPlayer>(p, FormatString(L"Player %d", p), 0, 0, CString(), CString()));
    m_Computer.assign(static_cast<size_t>(options.m_iPlayers) + 1, false);

    m_pServices = std::make_unique<SServices>(*this);
    SetObjectServices(m_pServices.get());
    SetWorldServices(m_pServices.get());

    m_pWorld = std::make_unique<CHarnessWorld>(m_pSettings.get(), 0);
    m_pWorld->CreateGrids();
    m_pWorld->GetTerrainMap()->Fill(10);
    m_pWorld->GetLandTypeMap()->Fill(5);
    for (int a = 1; a <= options.m_iPlayers; ++a)
        for (int b = 1; b <= options.m_iPlayers; ++b)
            if (a != b) m_pWorld->SetRelation(a, b, 1);
    for (int p = 1; p <= options.m_iPlayers; ++p) {
        m_Proxies.push_back(std::make_unique<CWorldDescPlayerProxy>(*m_pWorld, p, false));
        m_Proxies.back()->SetSupplyFactors(1.0f, 1.0f, 1.0f);
        for (const wchar_t* good : {L"Money", L"Iron", L"Oil", L"Food"}) m_Proxies.back()->AddResource(good, 100000.0f);
    }
    Refresh();
    m_pWorld->SetCurrentTime(static_cast<float>(m_iTurn));
    qel::SRand(options.m_uSeed);
}

CTurnHarness::~CTurnHarness() {
    m_pWorld->RemoveAllObjects();
    m_Proxies.clear();
    m_pWorld.reset();
    SetWorldServices(nullptr);
    SetObjectServices(nullptr);
}

void CTurnHarness::PaintTerrain(int x0, int y0, int x1, int y1, int height) {
    CByteMap* map = m_pWorld->GetTerrainMap();
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (x >= 0 && y >= 0 && x < map->GetWidth() && y < map->GetHeight())
                map->SetCell(x, y, static_cast<uint8_t>(height));
}

void CTurnHarness::PaintRoad(int x0, int y0, int x1, int y1) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    int previous = 0;
    for (int i = 0; i <= steps; ++i) {
        const int x = steps ? x0 + (x1 - x0) * i / steps : x0;
        const int y = steps ? y0 + (y1 - y0) * i / steps : y0;
        const int id = m_pWorld->AddRoadChunk(static_cast<float>(x) * 4.0f + 2.0f, static_cast<float>(y) * 4.0f + 2.0f);
        if (previous && id) {
            m_pWorld->GetRoadChunk(previous)->AddLink(id);
            m_pWorld->GetRoadChunk(id)->AddLink(previous);
        }
        previous = id;
    }
}

void CTurnHarness::Refresh() {
    m_pWorld->RefreshDerivedMaps(true, true);
    m_pWorld->RebuildGeography();
    // The players know the whole map: paths are planned on what they know.
    for (const auto& proxy : m_Proxies) {
        proxy->RevealAll();
        proxy->RefreshAllCells();
    }
}

void CTurnHarness::SetRelation(int a, int b, int state) {
    m_pWorld->SetRelation(a, b, state);
    m_pWorld->SetRelation(b, a, state);
}

void CTurnHarness::SetComputerPlayer(int player, bool computer) {
    if (player >= 1 && player < static_cast<int>(m_Computer.size())) m_Computer[static_cast<size_t>(player)] = computer;
}

bool CTurnHarness::IsComputerPlayer(int player) const {
    return player >= 1 && player < static_cast<int>(m_Computer.size()) && m_Computer[static_cast<size_t>(player)];
}

CWorldDescPlayerProxy* CTurnHarness::GetProxy(int player) const {
    if (player < 1 || player > static_cast<int>(m_Proxies.size())) return nullptr;
    return m_Proxies[static_cast<size_t>(player - 1)].get();
}

void CTurnHarness::SetSupply(int player, float food, float iron, float oil) {
    if (CWorldDescPlayerProxy* proxy = GetProxy(player)) proxy->SetSupplyFactors(food, iron, oil);
}

CUnit* CTurnHarness::AddUnit(const CString& templateName, int owner, float x, float y) {
    auto unit = std::make_unique<CUnit>();
    if (!unit->SetTemplateByName(*m_pUnitset, templateName)) return nullptr;
    unit->SetHitPointsToMax();
    unit->SetOwner(owner);
    unit->SetPosition(x, y);
    unit->SetTicStartPosition(x, y);
    CUnit* raw = unit.get();
    return AddObject(std::move(unit)) ? raw : nullptr;
}

int CTurnHarness::AddObject(std::unique_ptr<CPoiObject> object, int id) {
    return m_pWorld->AttachObject(std::move(object), id);
}

CPoiObject* CTurnHarness::GetObject(int id) const { return dynamic_cast<CPoiObject*>(m_pWorld->GetPoi(id)); }

void CTurnHarness::AddStep(EHarnessStep at, Step step) { m_Steps.emplace_back(at, std::move(step)); }

bool CTurnHarness::HasSteps(EHarnessStep at) const {
    return std::any_of(m_Steps.begin(), m_Steps.end(), [at](const auto& step) { return step.first == at; });
}

void CTurnHarness::RunSteps(EHarnessStep at, int tic, float time) {
    for (auto& [where, step] : m_Steps)
        if (where == at) step(*this, tic, time);
}

float CTurnHarness::GetTime() const { return m_pWorld->GetCurrentTime(); }

qel::RecursiveMutex& CTurnHarness::GetWorldMutex() { return m_pWorld->GetMutex(); }

void CTurnHarness::RunTurns(int count) {
    for (int i = 0; i < count; ++i) RunTics(kTicCount - m_iTic);
}

void CTurnHarness::RunTics(int count) {
    for (int i = 0; i < count; ++i) {
        if (m_iTic == 0) StartTurn();
        RunTic();
        if (++m_iTic == kTicCount) {
            RunSteps(EHarnessStep::TurnEnd, -1, GetTime());
            m_iTic = 0;
            ++m_iTurn;
        }
    }
}

void CTurnHarness::StartTurn() {
    std::lock_guard<qel::RecursiveMutex> lock(GetWorldMutex());
    m_pWorld->SetCurrentTime(static_cast<float>(m_iTurn));
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        auto* mobile = poi->AsPoiMobile();
        if (mobile && !mobile->IsRemoved()) mobile->StartTurn();
    }
    RunSteps(EHarnessStep::TurnStart, -1, GetTime());
}

void CTurnHarness::RunTic() {
    std::lock_guard<qel::RecursiveMutex> lock(GetWorldMutex());
    CPhaseClock clock(m_PhaseSeconds);
    const float time = static_cast<float>(static_cast<double>(m_iTurn) +
                                          m_iTic * static_cast<double>(0.01f) + static_cast<double>(0.009f));
    m_pWorld->SetCurrentTime(time);
    // The tic's objects, each cast once: mobiles and units parallel to objects
    // (null where not one), noted by the tic start's pass on the workers.
    m_pWorld->CollectLiveObjects(m_TicList);
    std::vector<CPoiObject*>& objects = m_TicObjects;
    std::vector<CPoiMobile*>& mobiles = m_TicMobiles;
    std::vector<CUnit*>& units = m_TicUnits;
    objects.clear();
    for (IWorldPoi* poi : m_TicList)
        if (auto* object = poi->AsPoiObject()) objects.push_back(object);
    const size_t count = objects.size();
    mobiles.resize(count);
    units.resize(count);

    const qel::EScanSharing sharing =
        m_Options.m_bAlwaysShare ? qel::EScanSharing::Always : qel::EScanSharing::WhenWorthIt;
    // Without hooks between them the tic start and the rotation take one pass.
    const bool hooksBetween = HasSteps(EHarnessStep::TicStart) || HasSteps(EHarnessStep::Production);
    const qel::STicCasts casts{mobiles.data(), units.data()};
    qel::StartTicObjects(objects, time, sharing, !hooksBetween, &casts);
    if (hooksBetween) {
        RunSteps(EHarnessStep::TicStart, m_iTic, time);
        RunSteps(EHarnessStep::Production, m_iTic, time);
        qel::RotateCombatLists(objects, sharing);
    }
    clock.Mark(ETicPhase::TicStart);

    // Path re-planning, the ad-hoc field orders and the combat and blocking
    // flags only look round, plan and give orders: nothing moves meanwhile, so
    // one index of positions serves their searches (as on the turn server).
    m_pWorld->BuildNearbyIndex();
    clock.Mark(ETicPhase::Index);
    // Re-planning for the people's mobiles, as the server does it. Which of
    // them re-plan is found by reading alone (the path-ahead tests, the
    // distance since the last re-plan), so that runs on the worker threads
    // first. A test reads only its mobile's orders and the terrain, which
    // another's re-plan does not change.
    std::vector<char>& due = m_TicReplanDue;
    due.assign(count, 0);
    // The mobiles' fields, orders and paths were mostly last written on other
    // threads: each is a miss, and each link of an order chain waits for the
    // one before. So the plain checks go first over all, then the path-ahead
    // tests over those with orders, each round asking the memory a few
    // mobiles ahead.
    auto findDue = [this, &mobiles, &due](size_t begin, size_t end) {
        thread_local std::vector<size_t> withOrders;
        withOrders.clear();
        constexpr size_t kAhead = 8;
        for (size_t i = begin; i < end; ++i) {
            if (i + kAhead < end && mobiles[i + kAhead]) mobiles[i + kAhead]->ReadAheadPathAhead(0);
            const CPoiMobile* mobile = mobiles[i];
            if (!mobile || mobile->IsRemoved() || mobile->GetOwner() <= 0 || IsComputerPlayer(mobile->GetOwner()))
                continue;
            const bool far = mobile->GetDistanceSinceReplan() > mobile->GetViewRange() / 2.0f + 10.0f;
            due[i] = static_cast<char>(far ? kFarSinceReplan : 0);
            // Most mobiles have no orders, and so no path ahead to test.
            if (mobile->GetOrderCount() > 0) withOrders.push_back(i);
        }
        // Each link a few tests ahead of the next.
        constexpr size_t kLinkGap = 3;
        constexpr int kLinks = CPoiMobile::kPathAheadLinks;
        const size_t tests = withOrders.size();
        for (size_t w = 0; w < tests; ++w) {
            for (int link = 1; link < kLinks; ++link) {
                const size_t ahead = w + kLinkGap * static_cast<size_t>(kLinks - link);
                if (ahead < tests) mobiles[withOrders[ahead]]->ReadAheadPathAhead(link);
            }
            const size_t i = withOrders[w];
            if (mobiles[i]->IsPathAheadBlocked()) due[i] = static_cast<char>(due[i] | kBlockedAhead);
        }
    };
    if (m_Options.m_bAlwaysShare)
        qel::ParallelFor(count, 64, findDue);
    else
        m_AheadSharing.Run(count, 64, findDue);
    // A re-plan writes only its own mobile's orders and the search state of
    // its thread (each thread searching a grid has its own marks), and reads
    // of the others only what no re-plan changes: positions, owners, sight
    // and templates. So the re-plans run side by side, each as it would in
    // list order. Deleting a dropped order lets go of what it held, so that
    // waits until all have re-planned and then goes in list order on this
    // thread.
    std::vector<size_t>& work = m_TicReplans;
    work.clear();
    for (size_t i = 0; i < count; ++i)
        if (due[i]) work.push_back(i);
    std::vector<std::vector<std::unique_ptr<CPoiMobile::OrderHandle>>> dropped(work.size());
    auto replan = [&](size_t begin, size_t end) {
        for (size_t w = begin; w < end; ++w) {
            const size_t i = work[w];
            CPoiMobile* mobile = mobiles[i];
            if (due[i] & kBlockedAhead) mobile->RevalidateOrderPaths(dropped[w]);
            if (mobile->GetDistanceSinceReplan() > mobile->GetViewRange() / 2.0f + 10.0f) {
                mobile->RevalidateOrderPaths(dropped[w]);
                mobile->ResetDistanceSinceReplan();
            }
        }
    };
    if (work.size() > 1)
        qel::ParallelFor(work.size(), 1, replan);
    else
        replan(0, work.size());
    dropped.clear();
    clock.Mark(ETicPhase::Replan);
    RunSteps(EHarnessStep::BeforeOrders, m_iTic, time);
    qel::UpdateCombatAndBlockingFlags(*m_pWorld, objects, time, sharing);
    clock.Mark(ETicPhase::Engagement);
    m_pWorld->DropNearbyIndex();
    clock.Mark(ETicPhase::Index);

    qel::RunTicOrders(objects, time, 0.01f, sharing);
    clock.Mark(ETicPhase::Orders);

    RunSteps(EHarnessStep::Combat, m_iTic, time);
    qel::RunTicCombat(objects, time, 0.01f, sharing);
    clock.Mark(ETicPhase::Combat);

    // Which units are carried is noted by the records' pass, which reads each
    // object anyway: nothing between it and the containers step puts a unit
    // in a container but the post-tic hooks (sight does not), so with those
    // the step looks at every unit itself.
    const bool hooksAfterRecords = HasSteps(EHarnessStep::PostTic);
    qel::RecordTicLocations(objects, sharing, hooksAfterRecords ? nullptr : &m_TicCarried);
    clock.Mark(ETicPhase::Records);
    RunSteps(EHarnessStep::PostTic, m_iTic, time);
    m_pWorld->CalculateWhoCanSeeEachPoi();
    clock.Mark(ETicPhase::Sight);
    // Only a carried unit can be held by an enemy (the server looks the same way).
    for (size_t i = 0; i < count; ++i) {
        if (!hooksAfterRecords && !m_TicCarried[i]) continue;
        CUnit* unit = units[i];
        if (unit && unit->GetContainerId() > 0 && !unit->IsRemoved()) unit->DieIfInEnemyContainer();
    }
    clock.Mark(ETicPhase::Containers);
}

std::vector<const CGameEvent*> CTurnHarness::GetEvents(int objectId, int player) const {
    std::vector<const CGameEvent*> out;
    const CPoiObject* object = GetObject(objectId);
    if (!object) return out;
    const CPoiObserver* observer = object->GetObserver(player > 0 ? player : object->GetOwner());
    if (!observer) return out;
    for (const auto& block : observer->GetBlocks())
        for (const CGameEventRef& event : block->m_lstEvents) out.push_back(event.Get());
    return out;
}

std::unique_ptr<CWorldDesc> CTurnHarness::ReplayForPlayer(int player, float time) {
    auto world = std::make_unique<CHarnessWorld>(m_pSettings.get(), player);
    world->CreateGrids();
    world->SetCurrentTime(time);
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        auto* unit = dynamic_cast<CUnit*>(poi);
        if (!unit || (unit->GetOwner() != player && !unit->GetObserver(player))) continue;
        auto copy = std::make_unique<CUnit>();
        copy->SetTemplateByName(*m_pUnitset, unit->GetTemplateName());
        CUnit* raw = copy.get();
        if (!world->AttachObject(std::move(copy), unit->GetId())) continue;
        CPoiObject_ServerToPlayerFlat flat;
        unit->CPoiObject::FillServerToPlayerFlat(flat, player,
                                                 unit->GetOwner() == player ? enumDetailOwnTurn : enumDetailForeign);
        raw->CPoiObject::ApplyServerToPlayerFlat(flat);
        raw->AdvanceToTime(false, time);
        raw->UpdatePositionFromMovement();
    }
    return world;
}

}  // namespace qel::harness
