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
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    bool Has(const std::string& call) const {
        for (const auto& c : Calls())
            if (c == call) return true;
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class FakeAIGame : public IAIGame {
public:
    explicit FakeAIGame(int n) : planner(n), out(static_cast<size_t>(n) + 1), human(static_cast<size_t>(n) + 1) {
        for (auto& o : out) o = false;
        for (auto& h : human) h = false;
    }

    bool HasGameScreen() const override { return screen; }
    bool IsShownWorldReplaying() const override { return shownReplay; }
    bool IsTurnProcessingAllowed() const override { return turnAllowed; }
    bool Valid(int p) const { return p >= 1 && static_cast<size_t>(p) < out.size(); }
    bool HasPlayer(int p) const override { return Valid(p); }
    bool IsEliminatedOrResigned(int p) const override { return Valid(p) && out[p]; }
    int GetNumberOfPlayers() const override { return static_cast<int>(out.size()) - 1; }
    int GetNumberOfPlayersInGame() const override {
        int n = 0;
        for (int p = 1; p <= GetNumberOfPlayers(); ++p) n += !out[p];
        return n;
    }
    int GetNumberOfHumanPlayers() const override {
        int n = 0;
        for (int p = 1; p <= GetNumberOfPlayers(); ++p) n += human[p];
        return n;
    }
    int GetMessageTargetId(int p) const override { return 100 + p; }
    bool IsGameOver() const override { return gameOver; }
    bool IsReplaying() const override { return replaying; }
    bool HasObjects() const override { return true; }
    bool OwnsCity(int p) const override { return cityless != p; }
    int GetCurrentTurn() const override { return turn; }
    qel::RecursiveMutex& GetWorldMutex() override { return mutex; }
    bool HaveAllHumanPlayersSubmitted(int t) const override {
        for (int p = 1; p <= GetNumberOfPlayers(); ++p)
            if (human[p] && Submitted(p) < t) return false;
        return true;
    }
    void SetSubmittedTurn(int p, int t) override {
        std::lock_guard<std::mutex> lock(m_submitMutex);
        submitted[p] = t;
    }
    int Submitted(int p) const {
        std::lock_guard<std::mutex> lock(m_submitMutex);
        auto it = submitted.find(p);
        return it == submitted.end() ? -1 : it->second;
    }
    void ResetOrders(int p) override { log.Add("ResetOrders " + std::to_string(p)); }
    void SendSubmitReadiness(int p, int t, int sender, bool ready) override {
        (void)t, (void)sender;
        log.Add(std::string(ready ? "Ready " : "NotReady ") + std::to_string(p));
    }
    void RebuildCommonDataIfNeeded() override { log.Add("RebuildCommonData"); }
    void InvalidateCommonData() override { log.Add("InvalidateCommonData"); }
    const IAICommonData& GetCommonData() override { return data; }
    IAIPlannerGame& GetPlannerGame(int) override { return planner; }
    IAIDiplomacyOutbox& GetOutbox() override { return outbox; }
    CAIBrainMembers CreateBrainMembers(int p) override { return makeMembers ? makeMembers(p) : CAIBrainMembers{}; }
    void Pause(int ms) override {
        pausedMs += ms;
        if (ms >= 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    FakePlannerGame planner;
    FakeCommonData data;
    RecordingOutbox outbox;
    CallLog log;
    std::function<CAIBrainMembers(int)> makeMembers;
    std::vector<std::atomic<bool>> out, human;
    std::atomic<bool> screen{true}, shownReplay{false}, turnAllowed{true}, gameOver{false}, replaying{false};
    std::atomic<int> cityless{0}, turn{1};
    std::atomic<long> pausedMs{0};
    qel::RecursiveMutex mutex;

private:
    mutable std::mutex m_submitMutex;
    std::map<int, int> submitted;
};

// Brain members that write each call to one log.
struct RecordingThoughts : IAIThoughtDatabase {
    explicit RecordingThoughts(CallLog& l) : log(l) {}
    void Reset() override { log.Add("Reset"); }
    void CollectUnitTypes() override { log.Add("CollectUnitTypes"); }
    void CollectForeignUnitTypes() override { log.Add("CollectForeignUnitTypes"); }
    void CollectMyObjects() override { log.Add("CollectMyObjects"); }
    void ClearWarzones() override { log.Add("ClearWarzones"); }
    void CreateWarzones() override { log.Add("CreateWarzones"); }
    void CreateDesires() override { log.Add("CreateDesires"); }
    CallLog& log;
};

struct RecordingObjects : IAIObjectMaker {
    explicit RecordingObjects(CallLog& l) : log(l) {}
    void CreateAIObjects(CAIBrain&) override { log.Add("CreateAIObjects"); }
    CallLog& log;
};

struct RecordingProjects : IAITacticalProjectManager {
    explicit RecordingProjects(CallLog& l) : log(l) {}
    void CreateTacticalProjects() override { log.Add("CreateTacticalProjects"); }
    void AllocateTacticalProjects() override { log.Add("AllocateTacticalProjects"); }
    void IssueTacticalOrders() override { log.Add("IssueTacticalOrders"); }
    CallLog& log;
};

struct RecordingBuildPlanner : IAICityBuildPlanner {
    explicit RecordingBuildPlanner(CallLog& l) : log(l) {}
    void ResetBuildNeeds() override { log.Add("ResetBuildNeeds"); }
    void ClearBuildNeeds() override { log.Add("ClearBuildNeeds"); }
    void PlanProduction() override { log.Add("PlanProduction"); }
    CallLog& log;
};

struct RecordingBorderWatch : IAIBorderWatch {
    explicit RecordingBorderWatch(CallLog& l) : log(l) {}
    void ClassifyForeignUnits() override { log.Add("ClassifyForeignUnits"); }
    void SendBorderNotes() override { log.Add("SendBorderNotes"); }
    CallLog& log;
};

// Calls `hold` inside the resource weights, so a test can act mid-pass.
struct RecordingMarket : IAIMarket {
    explicit RecordingMarket(CallLog& l) : log(l) {}
    void CalculateResourceWeights(float[5]) override {
        log.Add("CalculateResourceWeights");
        if (hold) hold();
    }
    float CalculateEconomicPressure() override {
        log.Add("CalculateEconomicPressure");
        return 0.0f;
    }
    void BalanceStockpiles() override { log.Add("BalanceStockpiles"); }
    CallLog& log;
    std::function<void()> hold;
};

// Geos and multi-regions set up by the test: multi-region i lies in geo
// regionGeo[i] and fills it through fill[i].
struct FakeGeography : IAIGeography {
    std::vector<const CGeo*> GetGeos() const override { return geos; }
    int GetMultiRegionCount() const override { return static_cast<int>(regionGeo.size()) - 1; }
    int GetMultiRegionGeoId(int i) const override {
        return i >= 1 && static_cast<size_t>(i) < regionGeo.size() ? regionGeo[i] : 0;
    }
    void AddMultiRegionToGeo(CAIGeo& geo, int i) override {
        auto it = fill.find(i);
        if (it != fill.end()) it->second(geo);
    }
    bool GetReach(int player, int i, CAIReach& r) const override {
        auto it = reach.find({player, i});
        if (it == reach.end()) return false;
        r = it->second;
        return true;
    }
    void ClearCachedMaps() override {
        if (log) log->Add("ClearCachedMaps");
    }
    std::vector<const CGeo*> geos;
    std::vector<int> regionGeo{0};
    std::map<int, std::function<void(CAIGeo&)>> fill;
    std::map<std::pair<int, int>, CAIReach> reach;
    CallLog* log = nullptr;
};

}  // namespace qel::test
