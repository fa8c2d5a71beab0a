// The computer players' fakes, compiled once for the test programs, benchmarks
// and fuzz target that use them.
#include "ai/AIPlayerFakes.h"

#include <chrono>

namespace qel::test {

// The order in the log is the order in which threads get the mutex.
void CallLog::Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
}
// The caller gets a copy made under the lock, so it can walk the list while other threads go on
// adding.
std::vector<std::string> CallLog::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}
bool CallLog::Has(const std::string& call) const {
    // The search runs on the copy from Calls, which takes the lock itself. Holding m_mutex here as
    // well would deadlock, as std::mutex is not recursive. The whole text must match: "NotReady 1"
    // is no hit for "Ready 1".
    for (const auto& c : Calls())
        if (c == call) return true;
    return false;
}
void CallLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

// Both flag vectors have a filler entry 0, as the planner's players do. The planner keeps its own
// player flags, so marking a player out here does not change what the planner sees.
FakeAIGame::FakeAIGame(int n) : planner(n), out(static_cast<size_t>(n) + 1), human(static_cast<size_t>(n) + 1) {
    // An std::atomic can't be copied, so the vectors are built by size alone and the flags are
    // stored one by one.
    for (auto& o : out) o = false;
    for (auto& h : human) h = false;
}
FakeAIGame::~FakeAIGame() = default;

bool FakeAIGame::HasGameScreen() const { return screen; }
bool FakeAIGame::IsShownWorldReplaying() const { return shownReplay; }
bool FakeAIGame::IsTurnProcessingAllowed() const { return turnAllowed; }
// A player that is out still exists here; only IsEliminatedOrResigned tells the two apart.
bool FakeAIGame::HasPlayer(int p) const { return Valid(p); }
bool FakeAIGame::IsEliminatedOrResigned(int p) const { return Valid(p) && out[p]; }
int FakeAIGame::GetNumberOfPlayers() const { return static_cast<int>(out.size()) - 1; }
int FakeAIGame::GetNumberOfPlayersInGame() const {
    int n = 0;
    // Each player not marked out adds 1, so with three players and out[1] set the result is 2.
    for (int p = 1; p <= GetNumberOfPlayers(); ++p) n += !out[p];
    return n;
}
int FakeAIGame::GetNumberOfHumanPlayers() const {
    int n = 0;
    for (int p = 1; p <= GetNumberOfPlayers(); ++p) n += human[p];
    return n;
}
// The same rule as in FakePlannerGame, so both fakes give player 2 the id 102. The two must change
// together.
int FakeAIGame::GetMessageTargetId(int p) const { return 100 + p; }
bool FakeAIGame::IsGameOver() const { return gameOver; }
bool FakeAIGame::IsReplaying() const { return replaying; }
bool FakeAIGame::HasObjects() const { return true; }
// At most one player can be without cities. The default 0 matches no real player, so everybody
// owns one.
bool FakeAIGame::OwnsCity(int p) const { return cityless != p; }
int FakeAIGame::GetCurrentTurn() const { return turn; }
qel::RecursiveMutex& FakeAIGame::GetWorldMutex() { return mutex; }
bool FakeAIGame::HaveAllHumanPlayersSubmitted(int t) const {
    // Without human players the loop finds nobody and the answer is true. A submission for a later
    // turn counts too, and a human who never submitted reads as -1 and so holds back turn 0 and
    // later ones.
    for (int p = 1; p <= GetNumberOfPlayers(); ++p)
        if (human[p] && Submitted(p) < t) return false;
    return true;
}
// A small mutex of its own guards the map, so a submission can be stored or read without the world
// mutex.
void FakeAIGame::SetSubmittedTurn(int p, int t) {
    std::lock_guard<std::mutex> lock(m_submitMutex);
    submitted[p] = t;
}
int FakeAIGame::Submitted(int p) const {
    std::lock_guard<std::mutex> lock(m_submitMutex);
    auto it = submitted.find(p);
    return it == submitted.end() ? -1 : it->second;
}
void FakeAIGame::ResetOrders(int p) { log.Add("ResetOrders " + std::to_string(p)); }
// Turn and sender are left out of the log: player 1 gives "Ready 1" or "NotReady 1" whatever the
// turn.
void FakeAIGame::SendSubmitReadiness(int p, int t, int sender, bool ready) {
    (void)t, (void)sender;
    log.Add(std::string(ready ? "Ready " : "NotReady ") + std::to_string(p));
}
void FakeAIGame::RebuildCommonDataIfNeeded() { log.Add("RebuildCommonData"); }
void FakeAIGame::InvalidateCommonData() { log.Add("InvalidateCommonData"); }
const IAICommonData& FakeAIGame::GetCommonData() { return data; }
// All players share one planner game, so a change made through one player's planner shows up for
// the others.
IAIPlannerGame& FakeAIGame::GetPlannerGame(int) { return planner; }
IAIDiplomacyOutbox& FakeAIGame::GetOutbox() { return outbox; }
// Calling an empty std::function would throw, so without a factory the player gets default
// members.
CAIBrainMembers FakeAIGame::CreateBrainMembers(int p) { return makeMembers ? makeMembers(p) : CAIBrainMembers{}; }
void FakeAIGame::Pause(int ms) {
    // The full request is counted even though the real sleep is at most about a millisecond:
    // Pause(50) adds 50 and sleeps briefly, Pause(3) adds 3 and returns at once. Tests can thus
    // check long waits without sitting through them.
    pausedMs += ms;
    // The short sleep lets other threads run while a caller polls in a loop.
    if (ms >= 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RecordingThoughts::Reset() { log.Add("Reset"); }
void RecordingThoughts::CollectUnitTypes() { log.Add("CollectUnitTypes"); }
void RecordingThoughts::CollectForeignUnitTypes() { log.Add("CollectForeignUnitTypes"); }
void RecordingThoughts::CollectMyObjects() { log.Add("CollectMyObjects"); }
void RecordingThoughts::ClearWarzones() { log.Add("ClearWarzones"); }
void RecordingThoughts::CreateWarzones() { log.Add("CreateWarzones"); }
void RecordingThoughts::CreateDesires() { log.Add("CreateDesires"); }

void RecordingObjects::CreateAIObjects(CAIBrain&) { log.Add("CreateAIObjects"); }

void RecordingProjects::CreateTacticalProjects() { log.Add("CreateTacticalProjects"); }
void RecordingProjects::AllocateTacticalProjects() { log.Add("AllocateTacticalProjects"); }
void RecordingProjects::IssueTacticalOrders() { log.Add("IssueTacticalOrders"); }

void RecordingBuildPlanner::ResetBuildNeeds() { log.Add("ResetBuildNeeds"); }
void RecordingBuildPlanner::ClearBuildNeeds() { log.Add("ClearBuildNeeds"); }
void RecordingBuildPlanner::PlanProduction() { log.Add("PlanProduction"); }

void RecordingBorderWatch::ClassifyForeignUnits() { log.Add("ClassifyForeignUnits"); }
void RecordingBorderWatch::SendBorderNotes() { log.Add("SendBorderNotes"); }

// The weights are not written, so the caller's array keeps its contents.
void RecordingMarket::CalculateResourceWeights(float[5]) {
    log.Add("CalculateResourceWeights");
    // The hook runs on the calling thread after the entry is logged and with the log's mutex
    // released, so it may block or use the log itself.
    if (hold) hold();
}
float RecordingMarket::CalculateEconomicPressure() {
    log.Add("CalculateEconomicPressure");
    return 0.0f;
}
void RecordingMarket::BalanceStockpiles() { log.Add("BalanceStockpiles"); }

std::vector<const CGeo*> FakeGeography::GetGeos() const { return geos; }
// Entry 0 is a filler. With regionGeo {0, 4, 4} the count is 2, both regions lie in geo 4, and
// asking for region 3 gives 0.
int FakeGeography::GetMultiRegionCount() const { return static_cast<int>(regionGeo.size()) - 1; }
int FakeGeography::GetMultiRegionGeoId(int i) const {
    return i >= 1 && static_cast<size_t>(i) < regionGeo.size() ? regionGeo[i] : 0;
}
void FakeGeography::AddMultiRegionToGeo(CAIGeo& geo, int i) {
    auto it = fill.find(i);
    // A region without a fill function leaves the geo as it is.
    if (it != fill.end()) it->second(geo);
}
bool FakeGeography::GetReach(int player, int i, CAIReach& r) const {
    auto it = reach.find({player, i});
    // On false the caller's r is untouched.
    if (it == reach.end()) return false;
    r = it->second;
    return true;
}
void FakeGeography::ClearCachedMaps() {
    // The log is optional here, unlike in the recorders that hold a reference.
    if (log) log->Add("ClearCachedMaps");
}

}  // namespace qel::test
