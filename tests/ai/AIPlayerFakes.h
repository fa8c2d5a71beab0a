// A fake game around the computer players (settings, server world, game
// screen, messages) and brain members that record the order of their calls.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AIPlannerFakes.h"
#include "ai/AIBrainMembers.h"
#include "ai/AIGame.h"
#include "ai/AIGeo.h"

namespace qel::test {

// Calls in the order they came, from any thread.
class CallLog {
public:
    void Add(const std::string& call);
    std::vector<std::string> Calls() const;
    // Compares whole entries, so the player number must be part of the text where the entry has
    // one.
    bool Has(const std::string& call) const;
    void Clear();

private:
    // Mutable, because the const readers lock it too.
    mutable std::mutex m_mutex;
    // Touched only with m_mutex held.
    std::vector<std::string> m_calls;
};

// One object stands for the whole game around the computer players. Tests steer it through the
// public fields and read the effects from log, outbox, pausedMs and Submitted. The switches that a
// test flips while the AI thread runs are atomic; planner, data and outbox have no lock of their
// own.
class FakeAIGame : public IAIGame {
public:
    explicit FakeAIGame(int n);
    ~FakeAIGame() override;

    bool HasGameScreen() const override;
    bool IsShownWorldReplaying() const override;
    bool IsTurnProcessingAllowed() const override;
    // Goes by the size of out, which includes the filler, so 1 to n are valid and 0 is not.
    bool Valid(int p) const { return p >= 1 && static_cast<size_t>(p) < out.size(); }
    bool HasPlayer(int p) const override;
    bool IsEliminatedOrResigned(int p) const override;
    int GetNumberOfPlayers() const override;
    int GetNumberOfPlayersInGame() const override;
    int GetNumberOfHumanPlayers() const override;
    int GetMessageTargetId(int p) const override;
    bool IsGameOver() const override;
    bool IsReplaying() const override;
    bool HasObjects() const override;
    bool OwnsCity(int p) const override;
    int GetCurrentTurn() const override;
    qel::RecursiveMutex& GetWorldMutex() override;
    bool HaveAllHumanPlayersSubmitted(int t) const override;
    void SetSubmittedTurn(int p, int t) override;
    // The reading side for tests, not part of the interface: the last turn stored for p, or -1 if
    // there is none.
    int Submitted(int p) const;
    void ResetOrders(int p) override;
    void SendSubmitReadiness(int p, int t, int sender, bool ready) override;
    void RebuildCommonDataIfNeeded() override;
    void InvalidateCommonData() override;
    const IAICommonData& GetCommonData() override;
    IAIPlannerGame& GetPlannerGame(int) override;
    IAIDiplomacyOutbox& GetOutbox() override;
    CAIBrainMembers CreateBrainMembers(int p) override;
    void Pause(int ms) override;

    // Has its own turn, starting at 20, while the turn below starts at 1. Setting one leaves the
    // other alone.
    FakePlannerGame planner;
    FakeCommonData data;
    RecordingOutbox outbox;
    // The recorders keep a reference to this log, so they must not be used after this game is
    // gone.
    CallLog log;
    // Called with the player number each time brain members are requested. Set it before that
    // happens; members already handed out don't change.
    std::function<CAIBrainMembers(int)> makeMembers;
    // Indexed by player number and sized once in the constructor.
    std::vector<std::atomic<bool>> out, human;
    // The defaults let a turn run: a screen, no replay, processing allowed and the game not over.
    std::atomic<bool> screen{true}, shownReplay{false}, turnAllowed{true}, gameOver{false}, replaying{false};
    // cityless holds the one player without cities, 0 for nobody.
    std::atomic<int> cityless{0}, turn{1};
    // The sum of the milliseconds requested, not of the time slept. Tests compare it before and
    // after a step.
    std::atomic<long> pausedMs{0};
    // Handed out by GetWorldMutex. A test can lock it directly to play another thread that keeps
    // the world busy.
    qel::RecursiveMutex mutex;

private:
    mutable std::mutex m_submitMutex;
    // Player number to last submitted turn, guarded by m_submitMutex; go through SetSubmittedTurn
    // and Submitted.
    std::map<int, int> submitted;
};

// Brain members that write each call to one log.
struct RecordingThoughts : IAIThoughtDatabase {
    // Recorders given the same log show the order of calls across members as well as within one.
    explicit RecordingThoughts(CallLog& l) : log(l) {}
    void Reset() override;
    void CollectUnitTypes() override;
    void CollectForeignUnitTypes() override;
    void CollectMyObjects() override;
    void ClearWarzones() override;
    void CreateWarzones() override;
    void CreateDesires() override;
    CallLog& log;
};

// Logs the call only: no objects are made and the brain is not touched.
struct RecordingObjects : IAIObjectMaker {
    explicit RecordingObjects(CallLog& l) : log(l) {}
    void CreateAIObjects(CAIBrain&) override;
    CallLog& log;
};

// The entries carry no player number, so when several players plan, a test tells them apart by
// their place among entries such as "Ready 1".
struct RecordingProjects : IAITacticalProjectManager {
    explicit RecordingProjects(CallLog& l) : log(l) {}
    void CreateTacticalProjects() override;
    void AllocateTacticalProjects() override;
    void IssueTacticalOrders() override;
    CallLog& log;
};

// Resetting and clearing the needs are logged under different names, so a test can tell which one
// ran.
struct RecordingBuildPlanner : IAICityBuildPlanner {
    explicit RecordingBuildPlanner(CallLog& l) : log(l) {}
    void ResetBuildNeeds() override;
    void ClearBuildNeeds() override;
    void PlanProduction() override;
    CallLog& log;
};

struct RecordingBorderWatch : IAIBorderWatch {
    explicit RecordingBorderWatch(CallLog& l) : log(l) {}
    void ClassifyForeignUnits() override;
    void SendBorderNotes() override;
    CallLog& log;
};

// Calls `hold` inside the resource weights, so a test can act mid-pass.
struct RecordingMarket : IAIMarket {
    explicit RecordingMarket(CallLog& l) : log(l) {}
    void CalculateResourceWeights(float[5]) override;
    float CalculateEconomicPressure() override;
    void BalanceStockpiles() override;
    CallLog& log;
    // Empty means no stop. Otherwise the planning thread stays in the pass until this returns, so
    // a hook that waits needs a condition that some other thread fulfils.
    std::function<void()> hold;
};

// Geos and multi-regions set up by the test: multi-region i lies in geo
// regionGeo[i] and fills it through fill[i].
struct FakeGeography : IAIGeography {
    std::vector<const CGeo*> GetGeos() const override;
    int GetMultiRegionCount() const override;
    int GetMultiRegionGeoId(int i) const override;
    void AddMultiRegionToGeo(CAIGeo& geo, int i) override;
    bool GetReach(int player, int i, CAIReach& r) const override;
    void ClearCachedMaps() override;
    // Not owned; the test keeps the geos alive.
    std::vector<const CGeo*> geos;
    // Starts with the filler so that regions count from 1: after push_back(4), region 1 lies in
    // geo 4.
    std::vector<int> regionGeo{0};
    std::map<int, std::function<void(CAIGeo&)>> fill;
    // Keyed by (player, region). A missing pair makes GetReach return false.
    std::map<std::pair<int, int>, CAIReach> reach;
    // Not owned, and null by default, in which case clearing the maps leaves no trace.
    CallLog* log = nullptr;
};

}  // namespace qel::test
