// A headless stand-in for the turn server, for tests and benchmarks: one
// server world built in code with the default unit set, the players' proxies
// and relations behind the objects' upward interfaces, and a turn loop that
// drives every object through the turn's 100 tics in the server's order from
// a fixed seed. Layers that bring further objects add per-tic steps through
// AddStep; the objects' own virtual tic operations always run.
//
// Order of one tic (time = turn + tic x 0.01 + 0.009):
//   TicStart      tic start positions, RepairTic
//   Production    (hooks only: cities' production)
//   (combat lists rotated; in the tic start's pass when no hook runs between)
//   with one index of positions for the three steps:
//     path re-planning (CheckPathAhead's test on the worker threads, then
//       RevalidateOrderPaths, the mobiles of each path grid in list order and
//       the grids side by side; dropped orders deleted afterwards in order)
//     BeforeOrders  (hooks: ad-hoc field orders)
//     UpdateCombatAndBlockingFlags
//   UpdateTic (+ RefuelAtBase), with the world lock and the simulation lock
//     per order step; idle units, found on the worker threads, skipped
//   Combat        (hooks), then CombatTic and UpdateCombatPartners
//   RecordLocation
//   PostTic       (hooks), sight, DieIfInEnemyContainer
// TurnStart hooks run after the mobiles' turn-start steps, TurnEnd hooks
// after the 100th tic.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/ParallelFor.h"
#include "objects/EngagementScan.h"
#include "platform/Mutex.h"
#include "platform/String.h"

class CGameEvent;
class CMapNodeGrid;
class CPoiMobile;
class CPoiObject;
class CUnit;
class CUnitset;
class CWorldBuildDesc;
class CWorldDesc;
class CWorldDescPlayerProxy;
class IWorldPoi;

namespace qel::harness {

enum class EHarnessStep { TurnStart, TicStart, Production, BeforeOrders, Combat, PostTic, TurnEnd };

// The parts of a tic the benchmark times apart (wall time on the turn thread).
enum class ETicPhase {
    TicStart,      // tic start positions, repairs, hooks, combat lists rotated
    Index,         // the index of positions built and dropped
    Replan,        // path-ahead tests and re-plans
    Engagement,    // the combat and blocking flags
    Orders,        // UpdateTic and refuelling
    Combat,        // CombatTic and the combat partners
    Records,       // RecordLocation
    Sight,         // who sees whom
    Containers,    // DieIfInEnemyContainer
    Count
};
const char* TicPhaseName(ETicPhase phase);

struct SHarnessOptions {
    int m_iWidth = 400;   // world units (cells of 4)
    int m_iHeight = 400;
    int m_iPlayers = 2;   // numbered 1..n, all at war with each other, 100000 of every good in store
    unsigned m_uSeed = 1;
    int m_iFirstTurn = 1;
    bool m_bResources = true;
    // Tests: the steps spread over the worker threads always are, however
    // short (otherwise only when a step takes long enough to pay for it).
    bool m_bAlwaysShare = false;
};

class CTurnHarness {
public:
    // (harness, tic 0..99 or -1 for the turn steps, time)
    using Step = std::function<void(CTurnHarness&, int, float)>;

    explicit CTurnHarness(const SHarnessOptions& options = SHarnessOptions());
    ~CTurnHarness();
    CTurnHarness(const CTurnHarness&) = delete;
    CTurnHarness& operator=(const CTurnHarness&) = delete;

    // The world
    CWorldDesc& GetWorld() { return *m_pWorld; }
    CWorldBuildDesc& GetSettings() { return *m_pSettings; }
    const CUnitset& GetUnitset() const { return *m_pUnitset; }
    // Terrain height of the cells [x0, x1] x [y0, y1]: above 7 land (the
    // world starts all land, 10), 1 to 7 water; call Refresh after painting
    // (the players then know the whole map).
    void PaintTerrain(int x0, int y0, int x1, int y1, int height);
    // A road along the cells from (x0, y0) to (x1, y1) (straight or diagonal).
    void PaintRoad(int x0, int y0, int x1, int y1);
    void Refresh();
    // 1 war, 2 neutral, 3 allied (both ways).
    void SetRelation(int a, int b, int state);
    void SetComputerPlayer(int player, bool computer);
    bool IsComputerPlayer(int player) const;
    CWorldDescPlayerProxy* GetProxy(int player) const;
    // The supply factors the proxy reports (1.0 full).
    void SetSupply(int player, float food, float iron, float oil);

    // Objects (the world owns them)
    // A unit of the default unit set at full hit points; null when the set
    // lacks the template.
    CUnit* AddUnit(const CString& templateName, int owner, float x, float y);
    // Any object; its id or 0.
    int AddObject(std::unique_ptr<CPoiObject> object, int id = 0);
    CPoiObject* GetObject(int id) const;

    // Running (the caller's thread plays the turn thread)
    void AddStep(EHarnessStep at, Step step);
    void RunTics(int count);
    void RunTurns(int count);
    int GetTurn() const { return m_iTurn; }
    int GetTic() const { return m_iTic; }  // the next tic to run
    float GetTime() const;
    // The world's mutex, held for each tic as the turn server holds it.
    qel::RecursiveMutex& GetWorldMutex();
    // Seconds spent in each phase of the tics run so far.
    double GetPhaseSeconds(ETicPhase phase) const { return m_PhaseSeconds[static_cast<size_t>(phase)]; }

    // Recorded events: what the object's observer for the player holds, in
    // the order recorded (player 0: the owner).
    std::vector<const CGameEvent*> GetEvents(int objectId, int player = 0) const;
    // A copy of the server world as the player's world, its objects brought
    // to the events up to the time (the replay of what was recorded).
    std::unique_ptr<CWorldDesc> ReplayForPlayer(int player, float time);

private:
    void StartTurn();
    void RunTic();
    void RunSteps(EHarnessStep at, int tic, float time);
    bool HasSteps(EHarnessStep at) const;

    SHarnessOptions m_Options;
    std::unique_ptr<CWorldBuildDesc> m_pSettings;
    std::unique_ptr<CUnitset> m_pUnitset;
    std::unique_ptr<CWorldDesc> m_pWorld;
    std::vector<std::unique_ptr<CWorldDescPlayerProxy>> m_Proxies;  // index player - 1
    std::vector<bool> m_Computer;
    std::vector<std::pair<EHarnessStep, Step>> m_Steps;
    struct SServices;
    std::unique_ptr<SServices> m_pServices;
    int m_iTurn = 1;
    int m_iTic = 0;
    double m_PhaseSeconds[static_cast<size_t>(ETicPhase::Count)] = {};
    // The running tic's objects (kept for their room)
    std::vector<IWorldPoi*> m_TicList;
    std::vector<CPoiObject*> m_TicObjects;
    std::vector<CPoiMobile*> m_TicMobiles;
    std::vector<CUnit*> m_TicUnits;
    std::vector<char> m_TicReplanDue;  // parallel to m_TicMobiles: why each re-plans (0: it does not)
    qel::CShareWhenWorthIt m_AheadSharing{std::chrono::microseconds(400)};
    std::vector<size_t> m_TicReplans;  // mobiles that re-plan, in list order
    std::vector<char> m_TicCarried;    // parallel to m_TicObjects: in a container after the records
};

}  // namespace qel::harness
