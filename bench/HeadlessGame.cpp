/*
 * Plays a whole game of computer players inside this process and measures it turn by turn. Run
 * sets up a temporary folder, installs the message managers and starts the game, then only waits.
 * The counting is done by two hooks on the server thread, one when a turn is due and one when it
 * is done, while the AI game collects planning CPU and projects for the first hook to take. Once
 * both threads have ended, Run adds the closing count and the table of nations. The command line
 * and its usage text are served from one table of number options.
 */
#include "bench/HeadlessGame.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "ai/AIBrain.h"
#include "ai/AIDesires.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "ai/AITacticalProject.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/ServerAIGame.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/GameMessageServices.h"
#include "core/DocumentFolders.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "objects/GameEvent.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/PoiObjectEventBlock.h"
#include "platform/Heap.h"
#include "objects/PoiObserver.h"
#include "objects/UnitOrder.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "server/WorldDescServer.h"
#include "world/EndGameState.h"
#include "world/WorldDesc.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldObjects.h"

#ifndef QEL_SOURCE_DIR
// Used when the build names no source folder: the data folder is then looked for under the current
// directory.
#define QEL_SOURCE_DIR "."
#endif

namespace {

constexpr int kUnitsPerCell = 4;
// The same file name twice: the wide one goes into the game's settings, the narrow one into the
// paths of the copy. They must stay equal, or the settings name a file the run's folder does not
// hold.
constexpr const wchar_t* kUnitset = L"Official 1900-2030.Pellwick.unitset";
constexpr const char* kUnitsetFile = "Official 1900-2030.Pellwick.unitset";

CString Wide(const std::filesystem::path& p) { return CString(qel::Utf8ToWide(p.string())); }

// True only when the whole text is a number within low to high; on failure `out` keeps its old
// value, so callers can pass an option's field directly.
bool ParseInt(const std::string& text, int low, int high, int& out) {
    try {
        size_t used = 0;
        const long value = std::stol(text, &used);
        // stol stops at the first character it cannot use: "12x" gives 12 with 2 of 3 characters
        // used, and is refused. The range is checked on the long, before the cast to int could cut
        // it.
        if (used != text.size() || value < low || value > high) return false;
        out = static_cast<int>(value);
        return true;
    } catch (...) {
        // stol throws both for text without a number, the empty one included, and for a number too
        // large for a long.
        return false;
    }
}

// A tactical project as it is followed from pass to pass.
struct SProjectKey {
    // A project is known by who runs it, its action and its target's id, not by its address, since
    // the objects are freed between passes. Two projects of one player with the same action and
    // target count as one.
    int m_nPlayer = 0, m_nAction = 0, m_nTarget = 0;
    // The order lets the keys live in a std::set, which CountProjects uses to compare two due
    // points.
    auto operator<=>(const SProjectKey&) const = default;
};

// The computer players' game as the headless run sees it: the AI thread's
// CPU, and the projects and strategies the pass weighed, read at the end of
// every planning pass (before the pass frees them).
class CHeadlessAIGame : public CServerAIGame {
public:
    // The CPU of what the planning figures time as wall: the shared data's
    // rebuild and every span while a plan is open (from a pass's orders'
    // reset to its readiness). The process's CPU, as plans and searches run
    // on the worker threads too; the turn server waits meanwhile. Unlike the
    // wall, it does not grow when the machine is busy.
    void RebuildCommonDataIfNeeded() override {
        const double start = qel::GetProcessCpuSeconds();
        CServerAIGame::RebuildCommonDataIfNeeded();
        std::lock_guard<std::mutex> lock(m_CountsMutex);
        m_dPlanningCpu += qel::GetProcessCpuSeconds() - start;
    }
    // Called in pairs: the opening call only notes the CPU, the closing one adds the difference. A
    // span from 10.0 to 12.5 CPU seconds adds 2.5.
    void OnPlanningSpan(bool begins) override {
        const double now = qel::GetProcessCpuSeconds();
        if (begins) {
            m_dSpanCpuStart = now;
            return;
        }
        std::lock_guard<std::mutex> lock(m_CountsMutex);
        m_dPlanningCpu += now - m_dSpanCpuStart;
    }
    void SendSubmitReadiness(int player, int turn, int senderTargetId, bool ready) override {
        // A running total of the calling thread, so it is overwritten and not added up; it is
        // taken even when the player is not ready.
        m_dAICpu = qel::GetThreadCpuSeconds();
        CAIPlayerManager* manager = g_pAIPlayerManager;
        // Without a manager, or when the call withdraws readiness, there is no player to look at
        // and the counts stay as they are.
        CAIPlayer* ai = manager && ready ? manager->GetAIPlayer(player) : nullptr;
        if (const CAIThoughtDatabase* thoughts = ai ? ai->GetBrain().GetThoughtDatabase() : nullptr) {
            // Filled before the lock is taken, so the mutex is held only for the sums and the move
            // below.
            std::vector<SProjectKey> active;
            for (const auto& project : thoughts->m_AllProjects) {
                // A project without tasks gave no orders, and one without a primary goal has no
                // target to be known by. Both are left out here but still count in m_nProjects.
                if (project->m_Tasks.empty() || project->m_PrimaryGoals.empty()) continue;
                const CPoiObject* target = project->m_PrimaryGoals.front()->GetTargetWorldObject();
                if (target) active.push_back({player, project->PrimaryAction, target->GetId()});
            }
            std::lock_guard<std::mutex> lock(m_CountsMutex);
            // These add up over all players' passes until TakePlanCounts, while the project list
            // below is replaced for each player.
            m_nProjects += static_cast<int>(thoughts->m_AllProjects.size());
            m_nStrategies += static_cast<int>(thoughts->m_Strategies.GetCount());
            m_ActiveProjects[player] = std::move(active);
        }
        // Last, because the base call ends the pass and the projects read above may be gone after
        // it.
        CServerAIGame::SendSubmitReadiness(player, turn, senderTargetId, ready);
    }
    // The projects that gave orders in each player's latest pass.
    std::vector<SProjectKey> TakeActiveProjects() {
        std::lock_guard<std::mutex> lock(m_CountsMutex);
        std::vector<SProjectKey> all;
        for (auto& [player, projects] : m_ActiveProjects) all.insert(all.end(), projects.begin(), projects.end());
        // After this a player has no entry until its next ready pass. If none comes before the
        // next due point, CountProjects sees all of its projects as ended.
        m_ActiveProjects.clear();
        return all;
    }
    // The counts and the planning CPU since the last call.
    void TakePlanCounts(int& projects, int& strategies, double& planningCpu) {
        std::lock_guard<std::mutex> lock(m_CountsMutex);
        projects = m_nProjects;
        strategies = m_nStrategies;
        planningCpu = m_dPlanningCpu;
        // Read and set to zero under one lock, so a pass that ends meanwhile lands wholly in this
        // turn's figures or wholly in the next one's.
        m_nProjects = m_nStrategies = 0;
        m_dPlanningCpu = 0.0;
    }
    std::atomic<double> m_dAICpu{0.0};

private:
    std::mutex m_CountsMutex;
    int m_nProjects = 0, m_nStrategies = 0;
    double m_dPlanningCpu = 0.0;
    double m_dSpanCpuStart = 0.0;  // AI thread only
    std::map<int, std::vector<SProjectKey>> m_ActiveProjects;  // by player
};

// No screens: the game screen is the headless one of the AI's game; a
// message the game would show is kept for the error.
class CHeadlessUI : public ICommonStateUI {
public:
    // Only the latest message is kept; Run adds it to its error when the new game cannot be made.
    void ShowMessage(const CString& text) override { m_strMessage = text; }
    CString m_strMessage;
};

// What one turn's due point saw, kept until the turn is done.
struct CDueTurn {
    int m_nTurn = 0;
    // Start values of running clocks: TurnDone takes its own readings and subtracts these.
    double m_dStart = 0.0, m_dServerPausesAtStart = 0.0, m_dServerCpuAtStart = 0.0;
    CAIPlanningFigures m_Planning;
    CHeadlessTurn m_Line;
};

// One game from set-up to clean-up. The constructor only stores its arguments, Run does the work
// once, and the destructor undoes the global settings Run made, also after an early return.
class CHeadlessRun {
public:
    CHeadlessRun(const CHeadlessOptions& options, std::FILE* out) : m_Options(options), m_pOut(out), m_State(m_AI, m_UI) {}
    ~CHeadlessRun() {
        // Both threads are joined before anything they read goes.
        m_State.Clear();
        // The services hold on to m_State, so they go while it still exists; the earlier managers
        // are put back before this object's own are destroyed.
        m_pMessageServices.reset();
        m_Services.Uninstall();
        SetMessageManager(m_pPreviousMessages);
        SetMessageTargetManager(m_pPreviousTargets);
        SetUnitsetsFolder(CString());
        SetSavedGamesFolder(CString());
        qel::SetUserDataFolder(CString());
        std::error_code ec;
        // The folder's name is empty until SetUpFolders has found a place for it; then everything
        // in it goes, so a save to be kept must have been copied out by now.
        if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ec);
    }

    CHeadlessResult Run();

private:
    bool SetUpFolders(std::string& error);
    std::unique_ptr<CWorldBuildDesc> MakeSettings();
    void TurnDue(int turn);
    void TurnDone();
    // `followProjects` false keeps the projects of the last due point open (the closing count).
    void CountWorld(CWorldDescServer& server, CHeadlessTurn& line, bool followProjects = true);
    void Print(const CHeadlessTurn& line) const;
    void CountNations(CWorldDescServer& server, std::vector<CHeadlessNation>& nations) const;
    bool KeepAutosave(std::string& error) const;
    void PrintEnd(const CHeadlessResult& result) const;

    CHeadlessOptions m_Options;
    std::FILE* m_pOut;
    // Declared before m_State, which is built on m_AI and m_UI: members are destroyed in reverse
    // order, so both outlive it.
    CHeadlessAIGame m_AI;
    CHeadlessUI m_UI;
    CMessageTargetManager m_Targets;
    CMessageManager m_Messages;
    CCommonStateServices m_Services;
    CCommonState m_State;
    std::unique_ptr<CGameMessageServices> m_pMessageServices;  // what the drained messages act on
    std::filesystem::path m_Folder;
    CMessageManager* m_pPreviousMessages = nullptr;
    CMessageTargetManager* m_pPreviousTargets = nullptr;

    std::mutex m_Mutex;  // the turns and the due point, between the server thread and the caller
    std::vector<CHeadlessTurn> m_Turns;
    CDueTurn m_Due;
    // The moment the last turn was done, which is where the next turn's wall time begins; 0 until
    // Run or TurnDone sets it.
    double m_dLastTurnStart = 0.0;
    // The pacing's total pauses when the last turn was done, so that each line shows only its own
    // share.
    double m_dLastTurnPauses = 0.0;
    // Set by TurnDone on the server thread once the game is over, and polled by Run's waiting
    // loop.
    std::atomic<bool> m_bFinished{false};
    std::atomic<double> m_dServerCpu{0.0};
    // Set at both hooks; Run gives up when it gets older than the time limit.
    std::atomic<double> m_dLastProgress{0.0};
    // What the last due point saw (server thread only).
    std::unordered_set<int> m_KnownUnits;
    // The owner of each city, by id, at the last count. Entries stay when a city is removed. Run's
    // closing count uses these fields too, but only after the server thread has ended.
    std::unordered_map<int, int> m_CityOwners;
    std::set<std::pair<int, int>> m_CityGeos;  // (owner, land geo id) of every city at the last count
    // False during the first count only, so that the units a game starts with are not taken for
    // built ones.
    bool m_bCountedBefore = false;
    std::set<std::pair<int, int>> m_WarPairs;            // at the last count
    std::set<std::array<int, 3>> m_Battles;              // (turn index, lower id, higher id) lately counted
    int m_nBattleFloor = 0;                              // event blocks below this turn index are done
    std::set<SProjectKey> m_Projects;                    // giving orders at the last due point
    void CountBattles(CWorldDescServer& server, CHeadlessTurn& line);
    void CountProjects(CWorldDescServer& server, CHeadlessTurn& line);
};

bool CHeadlessRun::SetUpFolders(std::string& error) {
    // Together with the process id this gives each run a folder of its own, such as
    // qel-headless-1234-1 and then qel-headless-1234-2, even for several games in one process.
    static std::atomic<int> runs{0};
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) {
        error = "no folder for temporary files: " + ec.message();
        return false;
    }
    m_Folder = temporary / ("qel-headless-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
    std::filesystem::create_directories(m_Folder / "Unitsets", ec);
    std::filesystem::create_directories(m_Folder / "SavedGames", ec);
    const std::filesystem::path data = std::filesystem::path(QEL_SOURCE_DIR) / "data";
    std::filesystem::copy_file(data / "Unitsets" / kUnitsetFile, m_Folder / "Unitsets" / kUnitsetFile,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot copy the rules set from " + data.string() + ": " + ec.message();
        return false;
    }
    // These folders are settings of the whole process, not of this object; the destructor resets
    // all but the data folder.
    qel::SetDataFolder(Wide(data));
    qel::SetUserDataFolder(Wide(m_Folder));
    SetUnitsetsFolder(Wide(m_Folder / "Unitsets") + L"/");
    SetSavedGamesFolder(Wide(m_Folder / "SavedGames") + L"/");
    return true;
}

std::unique_ptr<CWorldBuildDesc> CHeadlessRun::MakeSettings() {
    auto settings = std::make_unique<CWorldBuildDesc>();
    // The options count cells, the settings world units: 250 cells become 1000 units.
    settings->SetWorldSize(m_Options.m_nWidthCells * kUnitsPerCell, m_Options.m_nHeightCells * kUnitsPerCell);
    settings->m_strUnitsetFileName = kUnitset;
    settings->m_iLandForm = m_Options.m_nLandForm;
    settings->m_iEndTurn = m_Options.m_nTurns;
    for (int p = 1; p <= m_Options.m_nPlayers; ++p) {
        auto player = std::make_unique<CPlayer>();
        // Player numbers start at 1; CountWorld goes over the same range when it looks for wars.
        player->m_iNumber = p;
        player->m_iKind = m_Options.m_nLevel + 2;  // Novice 3, Veteran 4, Elite 5
        player->m_strName.Format(L"Player %d", p);
        settings->AddPlayer(std::move(player));
    }
    settings->m_iPlayerCount = m_Options.m_nPlayers;
    return settings;
}

// Adds one pass over all objects to `line` and compares it with the previous count for what was
// built, captured or declared. Each call replaces that memory, so a second call in the same turn
// would find nothing new.
void CHeadlessRun::CountWorld(CWorldDescServer& server, CHeadlessTurn& line, bool followProjects) {
    const std::set<std::pair<int, int>> heldBefore = std::move(m_CityGeos);
    // A moved-from set has no promised content, so it is cleared before the loop fills it again.
    m_CityGeos.clear();
    for (IWorldPoi* poi : server.GetAllObjects()) {
        if (poi->IsRemoved()) continue;
        ++line.m_nObjects;
        const CPoiObject* object = poi->AsPoiObject();
        const int id = object ? object->GetId() : 0;
        if (poi->GetKind() == enumPoiUnit) {
            ++line.m_nUnits;
            // The insert must come first in the condition: it has to happen in the first count
            // too, or the starting units would all pass for built ones in the second.
            if (m_KnownUnits.insert(id).second && m_bCountedBefore) ++line.m_nBuilt;
            const CPoiObject* container = object ? object->GetContainer() : nullptr;
            // Counts ground units carried by another unit; one that stands in a city has a
            // container of another kind and is not counted.
            if (object && object->IsGroundUnit() && container && container->GetKind() == enumPoiUnit)
                ++line.m_nAboard;
        }
        if (poi->GetKind() == enumPoiCity) {
            ++line.m_nCities;
            float x = 0.0f, y = 0.0f;
            int geo = 0;
            poi->GetPosition(x, y);
            server.GetGeoAt(x, y, geo);
            m_CityGeos.insert({poi->GetOwner(), geo});
            // A city seen for the first time only has its owner noted. It counts as captured when
            // a later count finds another owner.
            auto [at, added] = m_CityOwners.try_emplace(id, poi->GetOwner());
            if (!added && at->second != poi->GetOwner()) {
                ++line.m_nCaptured;
                // Across sea means the new owner held no city on that land at the last count. If
                // player 2 takes two cities on land 7 in one turn without having had one there,
                // both count, as heldBefore does not change in between. A city that falls to owner
                // 0 is captured but never across sea.
                if (poi->GetOwner() > 0 && !heldBefore.count({poi->GetOwner(), geo})) ++line.m_nCapturedAcrossSea;
                at->second = poi->GetOwner();
            }
        }
        if (const auto* mobile = dynamic_cast<const CPoiMobile*>(poi)) {
            const int orders = mobile->GetOrderCount();
            // Orders are summed over everything that can move, while the two counts below take
            // units only.
            line.m_nOrders += orders;
            if (orders > 0 && poi->GetKind() == enumPoiUnit) {
                ++line.m_nUnitsWithOrders;
                for (int i = 0; i < orders; ++i)
                    if (const CUnitOrder* order = mobile->GetOrderAt(i); order && order->GetType() == enumType_Attack) {
                        ++line.m_nAttackOrders;
                        // One attack order is enough: a unit with three of them still adds one to
                        // m_nAttackOrders.
                        break;
                    }
            }
        }
    }
    m_bCountedBefore = true;
    const int n = server.GetPlayerCount();
    // Each pair is stored with the lower number first, so a war between 2 and 5 is held once, as
    // (2, 5).
    std::set<std::pair<int, int>> wars;
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b)
            if (server.GetRelation(a, b) == 1) wars.insert({a, b});
    line.m_nWars = static_cast<int>(wars.size());
    // Adds 1 for each pair that was not at war at the last count. At the first count nothing is
    // known yet, so wars that already stand count as declared.
    for (const auto& pair : wars) line.m_nWarsDeclared += !m_WarPairs.count(pair);
    m_WarPairs = std::move(wars);
    CountBattles(server, line);
    if (followProjects) CountProjects(server, line);
    if (const CWorldBuildDesc* settings = server.GetSettings())
        for (const auto& p : settings->m_Players) line.m_nPlayersLeft += !p->IsEliminatedOrResigned();
}

// Combat begun between two objects, from the server's own record of every
// object's events (observer 0), once per pair and turn.
void CHeadlessRun::CountBattles(CWorldDescServer& server, CHeadlessTurn& line) {
    // Starts at the old floor, so with no newer block the floor stays where it is.
    int newest = m_nBattleFloor;
    for (IWorldPoi* poi : server.GetAllObjects()) {
        const CPoiObject* object = poi->AsPoiObject();
        const CPoiObserver* record = object ? object->GetObserver(0) : nullptr;
        if (!record) continue;
        const auto& blocks = record->GetBlocks();
        // Walks back from the latest block and stops at the first one below the floor, which
        // relies on each record being in rising turn order. This keeps the work small however long
        // the game gets.
        for (auto block = blocks.rbegin(); block != blocks.rend() && (*block)->m_nTurnIndex >= m_nBattleFloor; ++block) {
            newest = std::max(newest, (*block)->m_nTurnIndex);
            for (const CGameEventRef& event : (*block)->m_lstEvents) {
                if (event->GetKind() != EGameEventKind::BeginCombat) continue;
                int a = 0, b = 0;
                event->GetCombatIds(a, b);
                // Both sides may record the same fight, with the ids either way round. Sorted, a
                // fight of 95 against 40 in turn index 12 is (12, 40, 95) from both, and only the
                // first insert counts.
                if (m_Battles.insert({(*block)->m_nTurnIndex, std::min(a, b), std::max(a, b)}).second) ++line.m_nBattles;
            }
        }
    }
    // The newest turn may still grow; older ones are done.
    m_nBattleFloor = newest;
    // With a floor of 12 every key of turn index 11 or less goes. Those of 12 must stay, because
    // the next call reads the blocks of 12 again and would otherwise count their battles twice.
    m_Battles.erase(m_Battles.begin(), m_Battles.lower_bound({m_nBattleFloor, 0, 0}));
}

// Projects that gave orders in the latest passes against those of the last
// due point: the new ones started; the ones gone finished when their goal was
// taken or no longer stands, else they were abandoned.
void CHeadlessRun::CountProjects(CWorldDescServer& server, CHeadlessTurn& line) {
    std::set<SProjectKey> now;
    for (const SProjectKey& key : m_AI.TakeActiveProjects()) now.insert(key);
    // An action outside the table is put under kind 0, which keeps the index within the arrays;
    // Counts leaves kind 0 out of its text.
    auto kind = [](int action) { return action >= 0 && action < CHeadlessTurn::kProjectKinds ? action : 0; };
    for (const SProjectKey& key : now)
        if (!m_Projects.count(key)) ++line.m_nProjectsStarted[kind(key.m_nAction)];
    for (const SProjectKey& key : m_Projects) {
        if (now.count(key)) continue;
        IWorldPoi* target = server.GetPoi(key.m_nTarget);
        // If player 3 went for object 88, the project is finished when 88 is gone or now belongs
        // to player 3, and abandoned when it still stands under another owner.
        const bool done = !target || target->IsRemoved() || target->GetOwner() == key.m_nPlayer;
        ++(done ? line.m_nProjectsFinished : line.m_nProjectsAbandoned)[kind(key.m_nAction)];
    }
    m_Projects = std::move(now);
}

// On the server thread, the world locked, every player's orders in.
void CHeadlessRun::TurnDue(int turn) {
    CWorldDescServer* server = m_State.GetServerWorld();
    if (!server) return;
    // Set again at every due point, before the turn is worked out.
    server->SetSeedOverride(static_cast<int>(m_Options.m_uSeed));
    CGamePacing& pacing = m_AI.GetPacing();
    // Held to the end of the function, so the caller's thread cannot see a half-filled due turn.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Due = CDueTurn();
    m_Due.m_nTurn = turn;
    m_Due.m_dStart = pacing.Now();
    m_Due.m_dServerPausesAtStart = pacing.GetPausedSeconds(CGamePacing::kServer);
    // A per-thread clock: the difference TurnDone forms is only right because both hooks run on
    // the server thread.
    m_Due.m_dServerCpuAtStart = qel::GetThreadCpuSeconds();
    // Planning for this turn ended before it came due, so the figures gathered up to here belong
    // to this turn's line.
    m_Due.m_Planning = m_AI.TakePlanningFigures();
    m_AI.TakePlanCounts(m_Due.m_Line.m_nProjects, m_Due.m_Line.m_nStrategies, m_Due.m_Line.m_dPlanningCpu);
    m_Due.m_Line.m_nTurn = turn;
    // Queued messages are carried out before the count, so the count sees whatever they changed.
    m_Due.m_Line.m_nMessages = m_Messages.ExecuteQueued();
    CountWorld(*server, m_Due.m_Line);
    m_dLastProgress = pacing.Now();
}

// On the server thread, after the turn's updates, autosave and release.
void CHeadlessRun::TurnDone() {
    CWorldDescServer* server = m_State.GetServerWorld();
    if (!server) return;
    CGamePacing& pacing = m_AI.GetPacing();
    // Read once and used for every figure below, so this turn's end is exactly the next turn's
    // start.
    const double now = pacing.Now();
    CHeadlessTurn line;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        line = m_Due.m_Line;
        const double serverPauses = pacing.GetPausedSeconds(CGamePacing::kServer) - m_Due.m_dServerPausesAtStart;
        // Time the server spent in pacing pauses is not work: 3 s since the due point with 2 s
        // paused gives 1 s. The limit at 0 hides small differences between the readings.
        line.m_dServer = std::max(0.0, now - m_Due.m_dStart - serverPauses);
        line.m_dServerCpu = qel::GetThreadCpuSeconds() - m_Due.m_dServerCpuAtStart;
        line.m_dTurn = server->GetLastTurnTiming().m_dEntire;
        // Reaches from the end of the last turn, so unlike m_dServer it includes the players'
        // planning and the pauses.
        line.m_dWall = now - (m_dLastTurnStart > 0.0 ? m_dLastTurnStart : m_Due.m_dStart);
        line.m_dRebuild = m_Due.m_Planning.m_dRebuildSeconds;
        // The shared rebuild is part of the planning total and is also shown on its own, so the
        // two must not be added.
        line.m_dPlanning = line.m_dRebuild + m_Due.m_Planning.m_dPlanningWallSeconds;
        for (double seconds : m_Due.m_Planning.m_dPlanningSeconds)
            line.m_dPlanningMax = std::max(line.m_dPlanningMax, seconds);
        line.m_nPlans = m_Due.m_Planning.m_nPlans;
        const double pauses = pacing.GetTotalPausedSeconds();
        line.m_dPauses = pauses - m_dLastTurnPauses;
        m_dLastTurnPauses = pauses;
        m_dLastTurnStart = now;
        m_Turns.push_back(line);
    }
    m_dServerCpu = qel::GetThreadCpuSeconds();
    m_dLastProgress = now;
    // Printed from the local copy after the lock is released, so slow output does not hold up Run.
    Print(line);
    if (server->IsGameOver()) {
        // The flag is set before the wake, so that a waiter which wakes finds it set.
        m_bFinished = true;
        m_AI.WakeWaiters();
    }
}

void CHeadlessRun::Print(const CHeadlessTurn& t) const {
    if (!m_pOut || m_Options.m_bQuiet) return;
    std::fprintf(m_pOut, "turn %3d  wall %7.3f s  server %7.3f s (turn %7.3f)  ", t.m_nTurn, t.m_dWall, t.m_dServer,
                 t.m_dTurn);
    std::fprintf(m_pOut, "planning %7.3f s (max %6.3f, shared %6.3f, %d plans)  cpu %6.3f + %6.3f s  pauses %7.3f s  %s\n",
                 t.m_dPlanning, t.m_dPlanningMax, t.m_dRebuild, t.m_nPlans, t.m_dServerCpu, t.m_dPlanningCpu,
                 t.m_dPauses, t.Counts().c_str());
    // Flushed after each turn, so a long game can be followed even when the output goes to a file
    // or a pipe.
    std::fflush(m_pOut);
}

CHeadlessResult CHeadlessRun::Run() {
    CHeadlessResult result;
    if (!SetUpFolders(result.m_strError)) return result;
    // The managers in place before are remembered first; the destructor puts them back.
    m_pPreviousTargets = GetMessageTargetManager();
    SetMessageTargetManager(&m_Targets);
    m_Targets.SetLocalName(L"Headless");
    m_pPreviousMessages = GetMessageManager();
    SetMessageManager(&m_Messages);
    m_Services.Install();
    m_pMessageServices = std::make_unique<CGameMessageServices>(m_State);
    m_AI.GetPacing().SetNoSleeps(m_Options.m_bNoSleeps);
    // The hooks must be in place before NewGame, which starts the game: the server thread may
    // reach its first due point before NewGame's caller gets any further.
    m_State.GetServerHost().SetTurnHooks({[this](int turn) { TurnDue(turn); }, [this] { TurnDone(); }});

    // Seeded immediately before the game is made, so that its random draws start from the same
    // point for the same seed.
    qel::SRand(m_Options.m_uSeed);
    if (!m_State.NewGame(MakeSettings())) {
        result.m_strError = "the new game could not be made";
        if (!m_UI.m_strMessage.IsEmpty()) result.m_strError += ": " + qel::WideToUtf8(m_UI.m_strMessage);
        // Nothing was started that needs waiting for here; the destructor does the clean-up.
        return result;
    }
    CGamePacing& pacing = m_AI.GetPacing();
    m_dLastProgress = pacing.Now();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The server thread is already running and may have finished a turn, in which case its
        // later start time must not be overwritten.
        if (m_dLastTurnStart == 0.0) m_dLastTurnStart = pacing.Now();  // the first turn's planning starts now
    }
    while (!m_bFinished) {
        // The wait is short because the stop request and the time limit are only looked at between
        // waits.
        pacing.Wait(200);
        if (m_Options.m_pStopRequested && *m_Options.m_pStopRequested) {
            result.m_bStopped = true;
            break;
        }
        // Counted from the last hook and not from the start of the game, so a long game is fine as
        // long as its turns keep coming.
        if (pacing.Now() - m_dLastProgress > m_Options.m_dTimeoutSeconds) {
            result.m_strError = "the game stopped moving";
            break;
        }
    }
    // The threads end before the figures are read and the game is freed.
    m_State.StopAIThread();
    CWorldDescServer* server = m_State.GetServerWorld();
    if (server) {
        // A request only: the loop after it waits until the thread has really ended, since the
        // counts below read the world without its lock.
        server->RequestStop();
        while (server->IsThreadRunning()) pacing.Wait(10);
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        result.m_Turns = m_Turns;
    }
    // Stays false after a stop request or a time-out, unless the last turn was done in the
    // meantime.
    result.m_bFinished = m_bFinished;
    if (server && server->IsGameOver()) {
        // Both threads are done: what the last turn changed is counted here.
        result.m_Closing.m_nTurn = server->GetCurrentTurn();
        // Runs on this thread now that the server thread is gone. Projects are not followed, as
        // that would empty m_Projects, which is counted as still open below.
        CountWorld(*server, result.m_Closing, false);
        const CEndGameState& end = server->GetEndGameState();
        result.m_nEndReason = end.m_iEndKind;
        result.m_nEndTurn = server->GetCurrentTurn();
        for (int winner : end.m_Winners) result.m_Winners.push_back(winner);
    }
    if (server) CountNations(*server, result.m_Nations);
    for (const SProjectKey& key : m_Projects) {
        const int kind = key.m_nAction >= 0 && key.m_nAction < CHeadlessTurn::kProjectKinds ? key.m_nAction : 0;
        ++result.m_nProjectsOpen[kind];
    }
    result.m_dServerCpu = m_dServerCpu;
    result.m_dAICpu = m_AI.m_dAICpu;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB. It is the peak of the whole process, so in a series of games
    // it never falls from one to the next.
    result.m_nPeakKb = usage.ru_maxrss;
    if (!m_Options.m_strKeepAutosave.empty()) {
        std::string error;
        if (!KeepAutosave(error)) {
            // A save that was asked for but not kept makes the run count as unfinished, even if
            // the game itself came to its end; an earlier error is kept in front of the new one.
            result.m_bFinished = false;
            result.m_strError = result.m_strError.empty() ? error : result.m_strError + "; " + error;
        }
    }
    PrintEnd(result);
    return result;
}

// Two steps: one entry for each valid player in the settings, then one pass over the objects to
// add cities, units and population to their owners.
void CHeadlessRun::CountNations(CWorldDescServer& server, std::vector<CHeadlessNation>& nations) const {
    const CWorldBuildDesc* settings = server.GetSettings();
    if (!settings) return;
    for (const auto& player : settings->m_Players) {
        if (!player || !IsValidPlayerNumber(player->m_iNumber)) continue;
        CHeadlessNation nation;
        nation.m_nPlayer = player->m_iNumber;
        nation.m_strName = qel::WideToUtf8(player->GetName());
        // Turns the player's kind back into the level of the options, the reverse of MakeSettings:
        // kind 3 is level 1 and kind 5 level 3. Any other kind keeps the default level.
        if (player->m_iKind >= enumNoviceAI && player->m_iKind <= enumEliteAI)
            nation.m_nLevel = player->m_iKind - enumNoviceAI + 1;
        nation.m_bOut = player->IsEliminatedOrResigned();
        // A player marked both resigned and defeated counts as defeated.
        nation.m_bResigned = player->m_bResigned && !player->m_bDefeated;
        nation.m_nTurnOut = nation.m_bOut ? player->m_iTurnLeft : 0;
        if (CWorldDescPlayerProxy* proxy = server.GetPlayerProxy(player->m_iNumber)) {
            static const wchar_t* const kGoods[] = {L"Money", L"Iron", L"Oil", L"Food"};
            // The order of kGoods is the order of m_fStocks, and PrintEnd prints the columns by
            // the same indexes, so all three must change together.
            for (int g = 0; g < 4; ++g) nation.m_fStocks[g] = proxy->GetStore(CString(kGoods[g]));
        }
        nations.push_back(nation);
    }
    std::sort(nations.begin(), nations.end(),
              [](const CHeadlessNation& a, const CHeadlessNation& b) { return a.m_nPlayer < b.m_nPlayer; });
    std::unordered_map<int, float> population;
    for (IWorldPoi* poi : server.GetAllObjects()) {
        if (poi->IsRemoved()) continue;
        auto at = std::find_if(nations.begin(), nations.end(),
                               [&](const CHeadlessNation& n) { return n.m_nPlayer == poi->GetOwner(); });
        // Objects whose owner is not in the table, such as those of no player, are left out.
        if (at == nations.end()) continue;
        if (poi->GetKind() == enumPoiUnit) ++at->m_nUnits;
        if (poi->GetKind() == enumPoiCity) {
            ++at->m_nCities;
            if (const CPoiObject* city = poi->AsPoiObject()) population[at->m_nPlayer] += city->GetPopulation();
        }
    }
    // The score is the summed population of the nation's cities, rounded once at the end: 12.6
    // gives 13. A nation without cities gets 0, as the map makes a zero entry for it.
    for (CHeadlessNation& nation : nations) nation.m_nScore = static_cast<int>(population[nation.m_nPlayer] + 0.5f);
}

// The last autosave, copied beside its destination first and renamed over
// it, so a failed copy leaves whatever was there.
bool CHeadlessRun::KeepAutosave(std::string& error) const {
    const std::filesystem::path from = m_Folder / "SavedGames" / "Autosave.game";
    const std::filesystem::path to = m_Options.m_strKeepAutosave;
    // Saves are written in the background; without this wait the copy could take a file that is
    // only half there.
    CCommonState::WaitForSaveWrites();
    std::filesystem::path temporary = to;
    // In the same folder as the destination, as in end.game.part-1234, because a rename can only
    // replace a file within one file system.
    temporary += ".part-" + std::to_string(::getpid());
    std::error_code ec;
    if (!std::filesystem::exists(from, ec)) {
        error = "no save was made to keep";
        return false;
    }
    std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, ec);
    // Only a complete copy is renamed, so the destination holds either the old file or the whole
    // new one.
    if (!ec) std::filesystem::rename(temporary, to, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        error = "cannot keep the save as " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

void CHeadlessRun::PrintEnd(const CHeadlessResult& result) const {
    if (!m_pOut || m_Options.m_bQuiet) return;
    // Run sets a reason only when the game is over, so 0 covers a stop request, a time-out and a
    // failure alike.
    if (result.m_nEndReason != 0) {
        std::fprintf(m_pOut, "end: %s at turn %d  winners", HeadlessEndReasonText(result.m_nEndReason),
                     result.m_nEndTurn);
        for (int w : result.m_Winners) std::fprintf(m_pOut, " %d", w);
        if (result.m_Winners.empty()) std::fprintf(m_pOut, " none");
        std::fprintf(m_pOut, "\nat the end: %s\n", result.m_Closing.Counts().c_str());
    } else {
        std::fprintf(m_pOut, "end: %s\n", result.m_bStopped ? "stopped before the game ended" : "the game did not end");
    }
    std::fprintf(m_pOut, "thread cpu: server %.3f s  ai %.3f s  peak memory %ld KiB\n", result.m_dServerCpu,
                 result.m_dAICpu, result.m_nPeakKb);
    if (!result.m_Nations.empty()) {
        // Indexed by m_nLevel, from 0 for a player without a computer level up to 3.
        static const char* const kLevels[] = {"-", "Novice", "Veteran", "Elite"};
        // Starts at the length of the heading "nation" and grows to the longest name. Lengths are
        // in UTF-8 bytes, so a name with accents may shift its row.
        size_t nameWidth = 6;
        for (const CHeadlessNation& n : result.m_Nations) nameWidth = std::max(nameWidth, n.m_strName.size());
        std::fprintf(m_pOut, "\n%-*s  %-7s  %-20s  %6s  %6s  %6s  %8s  %7s  %7s  %7s\n", static_cast<int>(nameWidth),
                     "nation", "level", "status", "cities", "units", "score", "money", "iron", "oil", "food");
        for (const CHeadlessNation& n : result.m_Nations) {
            // Reads "alive", "resigned (turn 42)" or "out (turn 42)".
            const std::string status = !n.m_bOut ? std::string("alive")
                                                 : std::string(n.m_bResigned ? "resigned" : "out") + " (turn " +
                                                       std::to_string(n.m_nTurnOut) + ")";
            std::fprintf(m_pOut, "%-*s  %-7s  %-20s  %6d  %6d  %6d  %8.0f  %7.0f  %7.0f  %7.0f\n",
                         static_cast<int>(nameWidth), n.m_strName.c_str(), kLevels[n.m_nLevel], status.c_str(),
                         n.m_nCities, n.m_nUnits, n.m_nScore, n.m_fStocks[0], n.m_fStocks[1], n.m_fStocks[2],
                         n.m_fStocks[3]);
        }
    }
    if (!result.m_strError.empty()) std::fprintf(m_pOut, "error: %s\n", result.m_strError.c_str());
    std::fflush(m_pOut);
}

}  // namespace

std::string CHeadlessTurn::Counts() const {
    char text[400];
    std::snprintf(text, sizeof text,
                  "objects %d units %d cities %d orders %d built %d captured %d (across sea %d) aboard %d players %d "
                  "wars %d (new %d) attacks %d ordered units %d battles %d messages %d projects %d strategies %d",
                  m_nObjects, m_nUnits, m_nCities, m_nOrders, m_nBuilt, m_nCaptured, m_nCapturedAcrossSea, m_nAboard,
                  m_nPlayersLeft, m_nWars, m_nWarsDeclared, m_nAttackOrders, m_nUnitsWithOrders, m_nBattles,
                  m_nMessages, m_nProjects, m_nStrategies);
    // Copied out first, because the loop below uses the same buffer again for each project kind.
    std::string counts = text;
    // Starts at 1 and so skips kind 0. A kind with any movement adds started/finished/abandoned: "
    // p2 3/1/0" means three begun, one finished and none given up.
    for (int k = 1; k < kProjectKinds; ++k)
        if (m_nProjectsStarted[k] || m_nProjectsFinished[k] || m_nProjectsAbandoned[k]) {
            std::snprintf(text, sizeof text, " p%d %d/%d/%d", k, m_nProjectsStarted[k], m_nProjectsFinished[k],
                          m_nProjectsAbandoned[k]);
            counts += text;
        }
    return counts;
}

namespace {

// The options that take a whole number: their range, and what they set.
struct SNumberOption {
    // One row serves the parser, its error text and the usage, so a new number option needs only a
    // row here and a field in CHeadlessOptions.
    const char* m_pName;
    const char* m_pValue;  // in the usage
    int m_nLow, m_nHigh;
    const char* m_pWhat;
    // Points to an int member. The seed is unsigned and cannot be reached this way, so a null
    // sends both the parser and the usage to m_uSeed.
    int CHeadlessOptions::*m_pMember;  // null for the seed
};

// The upper limits must fit an int, as ParseInt returns one; that is why the seed ends at
// 0x7FFFFFFF.
const SNumberOption kNumberOptions[] = {
    {"--players", "N", 2, 10, "nations, all computer players", &CHeadlessOptions::m_nPlayers},
    {"--turns", "N", 2, 100000, "the game ends at this turn", &CHeadlessOptions::m_nTurns},
    {"--seed", "N", 0, 0x7FFFFFFF, "the world and the game; the same seed plays the same game", nullptr},
    {"--level", "N", 1, 3, "computer level: 1 Novice, 2 Veteran, 3 Elite", &CHeadlessOptions::m_nLevel},
    {"--landform", "N", 0, 6,
     "land form: 0 small islands .. 2 an island each .. 4 continents, 5 any of 0-4, 6 one continent",
     &CHeadlessOptions::m_nLandForm},
};
// The largest world a save can be read back with, in 4-unit cells.
constexpr int kSizeLow = 16, kSizeHigh = CWorldDesc::kMaxWorldUnits / 4;

std::string Range(const SNumberOption& o) {
    return std::string(o.m_pName) + " takes " + std::to_string(o.m_nLow) + " to " + std::to_string(o.m_nHigh);
}
std::string SizeRange() {
    return "--size takes WxH, " + std::to_string(kSizeLow) + " to " + std::to_string(kSizeHigh) + " cells each";
}

}  // namespace

std::string HeadlessUsage() {
    // The defaults shown are read from a fresh options object, so the text follows any change to
    // them.
    const CHeadlessOptions defaults;
    std::string text =
        "usage: qel-headless [options]\n"
        "Plays a whole game of computer players without a window: one line per turn,\n"
        "then how the game ended and a table of the nations.\n\n";
    char line[256];
    for (const SNumberOption& o : kNumberOptions) {
        const long value = o.m_pMember ? defaults.*o.m_pMember : static_cast<long>(defaults.m_uSeed);
        std::snprintf(line, sizeof line, "  %-13s %d to %d, default %ld: %s\n",
                      (std::string(o.m_pName) + " " + o.m_pValue).c_str(), o.m_nLow, o.m_nHigh, value, o.m_pWhat);
        text += line;
    }
    std::snprintf(line, sizeof line, "  %-13s %d to %d cells each way, default %dx%d: the world's size\n", "--size WxH",
                  kSizeLow, kSizeHigh, defaults.m_nWidthCells, defaults.m_nHeightCells);
    text += line;
    text +=
        "  --league N    1 to 1000: play N games, seeds --seed, +1, ..., and print a table of\n"
        "                their wars, captures, conquests and tactical projects instead\n"
        "  --save FILE   keep the game's last save there (none is kept by default)\n"
        "  --no-sleeps   skip the pacing pauses of the turn server and the computer players\n"
        "  --help        show this and exit\n";
    return text;
}

// Goes through the arguments from left to right and stores each value as it is read: a repeated
// option takes the last value, and after an error the earlier ones are already set.
bool ParseHeadlessOptions(const std::vector<std::string>& args, CHeadlessOptions& options, std::string& error,
                          bool& help) {
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Ends the parsing at once, so nothing after --help is checked.
            help = true;
            return true;
        }
        if (a == "--no-sleeps") {
            options.m_bNoSleeps = true;
            // Takes no value, so it must pass by the extra step at the end of the loop.
            continue;
        }
        // Null when the option is the last argument; each branch that needs a value checks this
        // before using it.
        const std::string* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
        if (const auto* o = std::find_if(std::begin(kNumberOptions), std::end(kNumberOptions),
                                         [&](const SNumberOption& n) { return a == n.m_pName; });
            o != std::end(kNumberOptions)) {
            int number = 0;
            if (!value || !ParseInt(*value, o->m_nLow, o->m_nHigh, number)) {
                error = Range(*o) + (value ? " (not \"" + *value + "\")" : "");
                return false;
            }
            if (o->m_pMember)
                options.*o->m_pMember = number;
            else
                options.m_uSeed = static_cast<unsigned>(number);
        } else if (a == "--size") {
            // "250x200" is split at index 3 into 250 and 200. A missing value gives npos as well,
            // so the test below refuses it before the value is touched.
            const size_t x = value ? value->find('x') : std::string::npos;
            int w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(value->substr(0, x), kSizeLow, kSizeHigh, w) ||
                !ParseInt(value->substr(x + 1), kSizeLow, kSizeHigh, h)) {
                error = SizeRange() + (value ? " (not \"" + *value + "\")" : "");
                return false;
            }
            // Stored only after both numbers have passed, so a bad height does not leave a new
            // width behind.
            options.m_nWidthCells = w;
            options.m_nHeightCells = h;
        } else if (a == "--league") {
            if (!value || !ParseInt(*value, 1, 1000, options.m_nLeague)) {
                error = "--league takes 1 to 1000" + (value ? " (not \"" + *value + "\")" : std::string());
                return false;
            }
        } else if (a == "--save") {
            // A value that begins with "--" is taken for the next option, so "--save --turns 50"
            // is an error and not a file called --turns.
            if (!value || value->empty() || value->rfind("--", 0) == 0) {
                error = "--save takes a file name";
                return false;
            }
            options.m_strKeepAutosave = *value;
        } else {
            error = "unknown option " + a;
            return false;
        }
        // Steps over the value just used; the loop's own step then moves to the next option.
        ++i;
    }
    return true;
}

const char* HeadlessEndReasonText(int endReason) {
    switch (endReason) {
        case CEndGameState::enumConquest: return "conquest";
        case CEndGameState::enumPopulation: return "population share reached";
        case CEndGameState::enumEndTurn: return "turn limit reached";
        default: return "not ended";
    }
}

CHeadlessResult RunHeadlessGame(const CHeadlessOptions& options, std::FILE* out) {
    // Comes before the run is made, and so before the game starts any of its threads.
    qel::LimitHeapsAcrossThreads();
    CHeadlessRun run(options, out);
    // The result is a value of its own, so it stays whole when `run` is destroyed on return, which
    // joins the threads and deletes the temporary folder.
    return run.Run();
}
