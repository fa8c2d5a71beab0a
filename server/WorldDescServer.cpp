/*
 * Runs the authoritative world of a game: holds a proxy per player, collects the players' orders
 * and advances the turn on its own thread. Orders enter a mutex-guarded incoming list, are checked
 * against sender and current turn, move to an accepted list and are applied just before the turn
 * is processed. Each thread cycle takes in orders, processes a turn that is forced or has all its
 * orders in, then looks at the turn timer, which can force the next one. Proxies must be created
 * before technologies, discovered maps or orders can reach a player. The incoming list and the
 * timer have their own mutexes, apart from the world lock held through a turn.
 */
#include "server/WorldDescServer.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "platform/String.h"
#include "rules/RulesBuildContext.h"
#include "rules/Unitset.h"
#include "objects/City.h"
#include "objects/PoiObject.h"
#include "objects/PoiPD.h"
#include "server/PlayerToServerUpdate.h"
#include "server/ServerClock.h"
#include "server/ServerHost.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/SmallGameReplayItem.h"
#include "server/TurnSteps.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {
// Kinds not listed here count as computer players in the submission checks below.
bool IsServerHumanKind(int kind) { return kind == enumLocalPlayer || kind == enumRemotePlayer || kind == enumPBEMPlayer; }

// A starting amount of -1 takes the unit set's default, and 100 when it has none.
float StartingAmount(int amount, const CPlayer& player, const wchar_t* good) {
    // Only -1 asks for a default, so a starting amount of 0 stays 0.
    if (amount != -1) return static_cast<float>(amount);
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    const CUnitset* unitset = context ? context->GetCurrentUnitset() : nullptr;
    // A missing context, a missing unit set and a good without an entry all end up as -1 here, so
    // a single test on the next line covers the three.
    const int fromRules = unitset ? unitset->GetStartingResource(player.GetUnitsubset(), good) : -1;
    return fromRules == -1 ? 100.0f : static_cast<float>(fromRules);
}
}  // namespace

// The host and clock passed in are kept as plain pointers and must outlive the server. The default
// steps are owned here, so there is a set to run before SetTurnSteps is called.
CWorldDescServer::CWorldDescServer(const CWorldBuildDesc* settings, IServerHost* host, IServerClock* clock)
    : CWorldDesc(settings, false),
      m_pHost(host),
      m_pClock(clock ? clock : &GetRealServerClock()),
      m_pDefaultSteps(std::make_unique<CTurnSteps>()),
      m_pReplayItems(std::make_unique<CSmallGameReplayItemList>()) {
    // Without a host a plain IServerHost stands in, owned by the server, so the other methods can
    // use m_pHost without a null check.
    if (!m_pHost) {
        m_pQuietHost = std::make_unique<IServerHost>();
        m_pHost = m_pQuietHost.get();
    }
    m_pSteps = m_pDefaultSteps.get();
    m_SpatialIndex.SetWorld(settings);
}

CWorldDescServer::~CWorldDescServer() {
    // The pointer is cut to the width of unsigned, so a 64-bit build logs only its low bits.
    DebugLog(FormatString(L"CWorldDescServer::~CWorldDescServer() this=%x",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(this))));
    // A thread still inside its loop must be gone before anything it reads.
    m_bStopRequested = true;
    // A thread cannot join itself, so the join is left out when the server is destroyed from its
    // own loop thread.
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
    // Still joinable only in that self-destroying case. Destroying a joinable std::thread ends the
    // program, hence the detach.
    if (m_Thread.joinable()) m_Thread.detach();
    m_IncomingUpdates.clear();
    m_AcceptedUpdates.clear();
    m_LastUpdates.clear();
    m_PlayerProxies.clear();
}

// The steps stay the caller's and must outlive their use here; null brings back the built-in ones.
void CWorldDescServer::SetTurnSteps(CTurnSteps* steps) { m_pSteps = steps ? steps : m_pDefaultSteps.get(); }

// Returns once the loop has ended, which can take as long as the cycle in progress. Called from
// the loop thread itself, it only sets the flag, and the loop leaves at its next check.
void CWorldDescServer::StopThread() {
    m_bStopRequested = true;
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

// Accepts null. The destructor joins the loop thread, so this call can block until the running
// cycle is over.
void CWorldDescServer::Release(CWorldDescServer* server) {
    if (!server) return;
    server->RequestStop();
    delete server;
}

// Lookups

CWorldDescPlayerProxy* CWorldDescServer::GetPlayerProxy(int player) const {
    for (const auto& proxy : m_PlayerProxies)
        if (proxy->GetOwnPlayer() == player) return proxy.get();
    return nullptr;
}

// Searches through the proxies, so a player listed in the settings but without a proxy is not
// found; GetPlayerByMessageTarget does find that one.
CWorldDescPlayerProxy* CWorldDescServer::FindProxyByMessageTarget(int target) const {
    for (const auto& proxy : m_PlayerProxies) {
        const CPlayer* player = proxy->GetPlayer();
        if (player && player->m_iMessageTargetId == target) return proxy.get();
    }
    return nullptr;
}

CPlayer* CWorldDescServer::GetPlayerByMessageTarget(int target) const {
    if (!GetSettings()) return nullptr;
    for (const auto& player : GetSettings()->m_Players)
        if (player->m_iMessageTargetId == target) return player.get();
    return nullptr;
}

// Clamped to 0..kMaxPlayers because the count sizes the first-combat table.
int CWorldDescServer::GetPlayerCount() const {
    return GetSettings() ? std::clamp(GetSettings()->m_iPlayerCount, 0, kMaxPlayers) : 0;
}

// One player of the e-mail kind is enough to make the whole game count as one, and RunCycle then
// processes turns only when forced.
bool CWorldDescServer::IsPlayByEmailGame() const {
    if (!GetSettings()) return false;
    for (const auto& player : GetSettings()->m_Players)
        if (player->m_iKind == enumPBEMPlayer) return true;
    return false;
}

CPlayerDiscoveredMap* CWorldDescServer::GetPlayerDiscoveredMap(int player) const {
    for (const auto& record : m_DiscoveredMaps)
        if (record->m_iPlayer == player) return record.get();
    return nullptr;
}

// Looks in the scenario's list of technologies, not at what the player's proxy holds;
// PlayerHasTechnology asks the proxy.
bool CWorldDescServer::HasPlayerTech(int player, const CString& name) const {
    return std::any_of(m_PlayerTechs.begin(), m_PlayerTechs.end(),
                       [&](const auto& t) { return t->m_iPlayer == player && t->m_strName == name; });
}

void CWorldDescServer::QueryObjectsInRange(float x, float y, float radius, std::vector<IPoiBucketObject*>& out) const {
    m_SpatialIndex.FindWithinRange(x, y, radius, out);
}

// Set-up

void CWorldDescServer::CreatePlayerProxies() {
    if (!GetSettings()) return;
    for (const auto& player : GetSettings()->m_Players) {
        // A repeated call therefore adds only the missing players and leaves the stores of
        // existing proxies as they are.
        if (GetPlayerProxy(player->m_iNumber)) continue;  // one proxy per player
        auto proxy = std::make_unique<CWorldDescPlayerProxy>(*this, player->m_iNumber, !player->IsHuman());
        // Each player starts with only its own bit: player 3 gets 1 << 3 = 8. IsSightSharedWith
        // reads the mask by owner number.
        proxy->m_iSharedSightMask = 1 << player->m_iNumber;
        const std::pair<const wchar_t*, int> goods[] = {{L"Money", player->m_iStartingMoney},
                                                        {L"Iron", player->m_iStartingIron},
                                                        {L"Oil", player->m_iStartingOil},
                                                        {L"Food", player->m_iStartingFood}};
        for (const auto& [good, amount] : goods) {
            // Whatever the new proxy already has in store is taken out first, so the starting
            // amount replaces it instead of adding to it.
            proxy->AddResource(good, -proxy->GetStore(good));
            proxy->AddResource(good, StartingAmount(amount, *player, good));
        }
        proxy->m_iFreeProduction = GetSettings()->m_iFreeProduction;
        proxy->m_iFreeResearch = GetSettings()->m_iFreeResearch;
        proxy->m_pReplayList = std::make_unique<CSmallGameReplayItemList>();
        m_PlayerProxies.push_back(std::move(proxy));
    }
}

// Only notes the technology, once per player and name. The proxy gets it when
// ApplyScenarioTechnologies runs.
void CWorldDescServer::AddPlayerTech(int player, const CString& name) {
    if (HasPlayerTech(player, name)) return;
    auto record = std::make_unique<CPlayerTech>();
    record->m_iPlayer = player;
    record->m_strName = name;
    m_PlayerTechs.push_back(std::move(record));
}

void CWorldDescServer::RemovePlayerTech(int player, const CString& name) {
    std::erase_if(m_PlayerTechs, [&](const auto& t) { return t->m_iPlayer == player && t->m_strName == name; });
}

// Players without a proxy are passed over silently, so CreatePlayerProxies has to run first.
void CWorldDescServer::ApplyScenarioTechnologies() {
    for (const auto& tech : m_PlayerTechs) GrantTechnology(tech->m_iPlayer, tech->m_strName);
}

void CWorldDescServer::GrantTechnology(int player, const CString& name) {
    if (CWorldDescPlayerProxy* proxy = GetPlayerProxy(player)) proxy->GrantTechnology(name);
}

void CWorldDescServer::GrantTechnologyToUnitsubset(const CString& unitsubset, const CString& name) {
    for (const auto& proxy : m_PlayerProxies) {
        const CPlayer* player = proxy->GetPlayer();
        if (player && player->GetUnitsubset() == unitsubset) proxy->GrantTechnology(name);
    }
}

bool CWorldDescServer::PlayerHasTechnology(int player, const CString& name) const {
    const CWorldDescPlayerProxy* proxy = GetPlayerProxy(player);
    return proxy && proxy->HasTechnology(name);
}

// Gives out technologies whose own cost plus that of their collected prerequisites stays below the
// free research cost. A limit of 0 turns this off, and null rules mean the game's own.
void CWorldDescServer::GrantStartingTechnologies(const IResearchRules* rules) {
    const int limit = GetSettings() ? GetSettings()->m_iFreeResearchCost : 0;
    if (limit == 0) return;
    const IResearchRules& r = rules ? *rules : GetGameResearchRules();
    std::vector<CString> technologies;
    r.CollectTechnologies(technologies);
    for (const CString& technology : technologies) {
        if (!r.IsInTree(technology)) continue;
        std::vector<CString> prerequisites;
        r.CollectPrerequisites(technology, prerequisites);
        float total = 0.0f;
        float cost = 0.0f;
        if (r.GetCost(technology, cost)) total += cost;
        // A prerequisite without a cost adds nothing to the sum.
        for (const CString& p : prerequisites)
            if (r.GetCost(p, cost)) total += cost;
        // The limit itself is excluded. With a limit of 100, a technology of 40 with prerequisites
        // of 30 and 20 totals 90 and passes; one of 40 with a prerequisite of 60 totals 100 and
        // does not.
        if (total >= static_cast<float>(limit)) continue;
        for (const auto& proxy : m_PlayerProxies) {
            const int player = proxy->GetOwnPlayer();
            // The test is on the prerequisites, and an empty list passes for every player. Only
            // the technology itself is granted here; its prerequisites are judged on their own
            // turn in the outer loop.
            if (std::all_of(prerequisites.begin(), prerequisites.end(),
                            [&](const CString& p) { return r.IsAllowedForPlayer(player, p); }))
                proxy->GrantTechnology(technology);
        }
    }
}

// Leaves existing maps of players up to count alone and fills the gaps. With maps for players 1, 2
// and 5, a count of 3 drops 5 and creates 3. Without settings the new maps are created 0 by 0.
void CWorldDescServer::SetDiscoveredMapCount(int count) {
    std::erase_if(m_DiscoveredMaps, [&](const auto& record) { return record->m_iPlayer > count; });
    const int width = GetSettings() ? GetSettings()->m_iWorldWidth : 0;
    const int height = GetSettings() ? GetSettings()->m_iWorldHeight : 0;
    for (int player = 1; player <= std::min(count, kMaxPlayers); ++player) {
        if (GetPlayerDiscoveredMap(player)) continue;
        auto record = std::make_unique<CPlayerDiscoveredMap>();
        record->m_iPlayer = player;
        record->m_Map.Create(width, height);
        m_DiscoveredMaps.push_back(std::move(record));
    }
}

// Maps that already have the right size are not created again.
void CWorldDescServer::ResizeDiscoveredMaps(int width, int height) {
    for (const auto& record : m_DiscoveredMaps)
        if (record->m_Map.GetWidth() != width || record->m_Map.GetHeight() != height)
            record->m_Map.Create(width, height);
}

// Needs the proxies in place; a map whose player has none is skipped.
void CWorldDescServer::ApplyDiscoveredMaps() {
    for (const auto& record : m_DiscoveredMaps)
        if (CWorldDescPlayerProxy* proxy = GetPlayerProxy(record->m_iPlayer)) proxy->RevealMapArea(record->m_Map);
}

void CWorldDescServer::AddReinforcementUnit(std::unique_ptr<CReinforcementUnit> record) {
    if (record) m_ReinforcementUnits.push_back(std::move(record));
}

// Matches by address and destroys the record, so the caller's pointer is dead afterwards. An
// unknown pointer changes nothing.
void CWorldDescServer::RemoveReinforcementUnit(const CReinforcementUnit* record) {
    std::erase_if(m_ReinforcementUnits, [&](const auto& r) { return r.get() == record; });
}

// Per turn

void CWorldDescServer::RecordFirstCombatTime(int player, float time) {
    const int players = GetPlayerCount();
    // Player numbers start at 1, so slot 0 goes unused: four players need five slots. The table is
    // sized only while empty, which is why the index is also checked against its real size below.
    if (m_FirstCombatTimes.empty()) m_FirstCombatTimes.assign(static_cast<size_t>(players + 1), 0.0f);
    if (player < 1 || player > players || player >= static_cast<int>(m_FirstCombatTimes.size())) return;
    float& entry = m_FirstCombatTimes[static_cast<size_t>(player)];
    if (entry == 0.0f) entry = time;
}

// Zeroes the entries but keeps the table's size.
void CWorldDescServer::ClearFirstCombatTimes() { std::fill(m_FirstCombatTimes.begin(), m_FirstCombatTimes.end(), 0.0f); }

void CWorldDescServer::ReleaseAIThread() { SetAIHold(false); }

// The flag is set before the clock is notified, so whoever wakes on the notice finds the new
// value.
void CWorldDescServer::SetAIHold(bool hold) {
    m_pHost->m_bHold = hold;
    m_pClock->Notify();
}

void CWorldDescServer::InvalidateAICommonData() { m_pHost->InvalidateAICommonData(); }

// From here on RunCycle takes in no orders and processes no turns, though the thread keeps cycling
// until it is told to stop.
void CWorldDescServer::SetGameOver(const CEndGameState& state) {
    m_EndGameState = state;
    m_bGameOver = true;
}

// Overrides

void CWorldDescServer::RemovePoi(int id) {
    // The proxies go first, so each has handled the removal before the base world does.
    for (const auto& proxy : m_PlayerProxies) proxy->RemovePoi(id);
    CWorldDesc::RemovePoi(id);
}

// The mask consulted is the viewer's, with one bit per owner: a mask of 10 lets the viewer share
// the sight of players 1 and 3. Viewer 0 shares everyone's.
bool CWorldDescServer::IsSightSharedWith(int owner, int viewer) const {
    if (viewer == 0) return true;
    const CWorldDescPlayerProxy* proxy = GetPlayerProxy(viewer);
    // The bounds matter because shifting a 32-bit value by a negative amount or by 32 and more is
    // undefined.
    return proxy && owner >= 0 && owner < 32 && (proxy->m_iSharedSightMask >> owner & 1) != 0;
}

CNationalResources* CWorldDescServer::GetNationalData(int player) const {
    CWorldDescPlayerProxy* proxy = GetPlayerProxy(player);
    return proxy ? &proxy->GetNationalData() : nullptr;
}

// Without a proxy the result is false and level is left untouched.
bool CWorldDescServer::GetActiveResearchLevel(int player, int& level) const {
    const CWorldDescPlayerProxy* proxy = GetPlayerProxy(player);
    return proxy && proxy->GetActiveResearchLevel(level);
}

// Players' updates

void CWorldDescServer::IncomingPlayerUpdate(std::unique_ptr<CPlayerToServerUpdate> update) {
    if (!update) return;
    std::lock_guard<std::mutex> lock(m_IncomingMutex);
    m_IncomingUpdates.push_back(std::move(update));
}

int CWorldDescServer::GetIncomingCount() {
    std::lock_guard<std::mutex> lock(m_IncomingMutex);
    return static_cast<int>(m_IncomingUpdates.size());
}

// The update must not be null. If the sender has no proxy it is freed on return; otherwise the
// turn is marked as submitted and the orders wait for ApplyAcceptedPlayerUpdates.
void CWorldDescServer::AcceptPlayerUpdate(std::unique_ptr<CPlayerToServerUpdate> update) {
    CWorldDescPlayerProxy* proxy = FindProxyByMessageTarget(update->m_iSenderTarget);
    if (!proxy) return;
    proxy->m_iLastSubmittedTurn = update->m_iTurn;
    if (CPlayer* player = proxy->GetPlayer()) player->m_iLastSubmittedTurn = update->m_iTurn;
    m_AcceptedUpdates.push_back(std::move(update));
}

void CWorldDescServer::AcceptIncomingUpdates() {
    m_nThreadStage = 4;
    std::vector<std::unique_ptr<CPlayerToServerUpdate>> incoming;
    {
        std::lock_guard<std::mutex> lock(m_IncomingMutex);
        // Swapping the whole list out keeps the mutex held only for a moment; updates arriving
        // during the checks wait for the next cycle.
        incoming.swap(m_IncomingUpdates);
    }
    for (auto& update : incoming) {
        m_nThreadStage = 5;
        DebugLog(FormatString(L"CWorldDescServer::ThreadLoop() - Received PlayerToServerUpdate Player:? MessageTarget:%d Turn:%d",
                              update->m_iSenderTarget, update->m_iTurn));
        m_nThreadStage = 17;
        const CPlayer* player = GetPlayerByMessageTarget(update->m_iSenderTarget);
        if (!player || update->m_iTurn != GetCurrentTurn()) continue;  // dropped, freed here
        // The orders are the sender's: an old stream without a player number
        // takes the sender's, one that names another player is dropped.
        if (update->m_iPlayer == 0) update->m_iPlayer = player->m_iNumber;
        if (update->m_iPlayer != player->m_iNumber) continue;
        DebugLog(FormatString(L"CWorldDescServer::ThreadLoop() - Received PlayerToServerUpdate Player:%d, Turn:%d",
                              player->m_iNumber, update->m_iTurn));
        m_nThreadStage = 18;
        AcceptPlayerUpdate(std::move(update));
        m_nThreadStage = 6;
    }
}

// Applies the accepted orders in order of arrival, but only the last set for each player and turn.
// If player 2 sent turn 5 twice, the first finds the second still in the list and is dropped.
void CWorldDescServer::ApplyAcceptedPlayerUpdates() {
    while (!m_AcceptedUpdates.empty()) {
        std::unique_ptr<CPlayerToServerUpdate> update = std::move(m_AcceptedUpdates.front());
        m_AcceptedUpdates.erase(m_AcceptedUpdates.begin());
        const bool superseded = std::any_of(m_AcceptedUpdates.begin(), m_AcceptedUpdates.end(), [&](const auto& u) {
            return u->m_iPlayer == update->m_iPlayer && u->m_iTurn == update->m_iTurn;
        });
        if (!superseded) ApplyPlayerToServerUpdate(*update);
    }
}

namespace {
bool IsOutOfGame(const CWorldDescPlayerProxy& proxy) {
    const CPlayer* player = proxy.GetPlayer();
    return player && player->IsEliminatedOrResigned();
}
// A proxy without a player counts as a computer player, and IsOutOfGame says no for it, so its
// orders are waited for.
int KindOf(const CWorldDescPlayerProxy& proxy) {
    const CPlayer* player = proxy.GetPlayer();
    return player ? player->m_iKind : enumComputerPlayer;
}
}  // namespace

// Eliminated and resigned players hold nobody up. With no proxies at all the answer is true.
bool CWorldDescServer::HaveAllPlayersSubmitted() const {
    for (const auto& proxy : m_PlayerProxies)
        if (!IsOutOfGame(*proxy) && proxy->m_iLastSubmittedTurn < GetCurrentTurn()) return false;
    return true;
}

bool CWorldDescServer::HaveAllAIPlayersSubmitted() const {
    for (const auto& proxy : m_PlayerProxies)
        if (!IsServerHumanKind(KindOf(*proxy)) && !IsOutOfGame(*proxy) && proxy->m_iLastSubmittedTurn < GetCurrentTurn())
            return false;
    return true;
}

// The caller names the turn here, and humans who are out of the game are counted too.
bool CWorldDescServer::HaveAllHumanPlayersSubmitted(int turn) const {
    for (const auto& proxy : m_PlayerProxies)
        if (IsServerHumanKind(KindOf(*proxy)) && proxy->m_iLastSubmittedTurn < turn) return false;
    return true;
}

// Adds to out without clearing it first.
void CWorldDescServer::GetPlayersNotSubmitted(CIntList& out) const {
    for (const auto& proxy : m_PlayerProxies)
        if (!IsOutOfGame(*proxy) && proxy->m_iLastSubmittedTurn < GetCurrentTurn()) out.AddSorted(proxy->GetOwnPlayer());
}

// Only the current turn can be withdrawn. On turn 7 the mark falls to 6, which the checks above
// read as missing. Orders already accepted stay in the list until a newer set for the same turn
// supersedes them.
void CWorldDescServer::WithdrawSubmission(int player, int turn) {
    CWorldDescPlayerProxy* proxy = GetPlayerProxy(player);
    if (proxy && turn == GetCurrentTurn()) proxy->m_iLastSubmittedTurn = turn - 1;
}

// Turn timer

void CWorldDescServer::ResetTurnTimer() {
    std::lock_guard<std::mutex> lock(m_TimerMutex);
    m_dTurnTimerElapsed = 0.0;
    m_bTurnTimerPaused = false;
    m_dTurnTimerStart = m_pClock->Now();
}

void CWorldDescServer::SetTurnTimerPaused(bool paused) {
    std::lock_guard<std::mutex> lock(m_TimerMutex);
    // Asking for the state already in force must do nothing, or a second resume would move the
    // start forward and lose the time run since the first.
    if (paused == m_bTurnTimerPaused) return;
    const double now = m_pClock->Now();
    // Started at 100 and paused at 130, 30 seconds are banked. Resumed at 200, the start becomes
    // 200, so the 70 seconds of pause never count.
    if (paused) m_dTurnTimerElapsed += now - m_dTurnTimerStart;
    m_bTurnTimerPaused = paused;
    m_dTurnTimerStart = now;
}

int CWorldDescServer::GetTurnTimerSecondsLeft() {
    std::lock_guard<std::mutex> lock(m_TimerMutex);
    const double now = m_pClock->Now();
    // While paused the running stretch starts anew every look.
    if (m_bTurnTimerPaused) m_dTurnTimerStart = now;
    const int perTurn = GetSettings() ? GetSettings()->m_iSecondsPerTurn : 0;
    // With 120 seconds per turn, a start at 1000, 30 banked and now 1050, 120 + 1000 - 30 - 1050
    // leaves 40. The result goes negative once time is up.
    return static_cast<int>(std::trunc(perTurn + m_dTurnTimerStart - m_dTurnTimerElapsed - now));
}

void CWorldDescServer::CheckTurnTimer() {
    m_nThreadStage = 14;
    const CWorldBuildDesc* settings = GetSettings();
    if (!settings || !settings->m_bUseGameTimer || m_bGameOver) return;
    {
        // The mutex is released before GetTurnTimerSecondsLeft, which locks it again; std::mutex
        // cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_TimerMutex);
        if (m_dTurnTimerStart <= 0.0) return;
    }
    m_nThreadStage = 15;
    // The seconds are cut towards zero, so -5.9 reads as -5 and the turn is forced only from six
    // full seconds over.
    if (GetTurnTimerSecondsLeft() < -5) {
        qel::ScopedLock lock(GetMutex(), kPollMs);
        // Human players' missing orders are not waited for, computer players' are. The flag is
        // acted on in the next cycle, as RunCycle calls this last.
        m_bForce = lock.IsLocked() && HaveAllAIPlayersSubmitted();
    }
}

// The thread

void CWorldDescServer::StartThread() {
    // A loop that has ended stays joinable until StopThread joins it, so a restart needs that call
    // first. The running flag is set before the thread exists, so it already holds when this
    // returns.
    if (m_bThreadRunning || m_Thread.joinable()) return;
    m_bThreadRunning = true;
    m_Thread = std::thread([this] { ThreadLoop(); });
}

void CWorldDescServer::Pause(int milliseconds) {
    // Adds up the requested time, 250 ms as 0.25, not the time really slept.
    m_dPausedSeconds += milliseconds / 1000.0;
    m_pClock->Sleep(milliseconds);
}

void CWorldDescServer::RunCycle() {
    m_nThreadStage = 3;
    if (!m_bGameOver && m_bReady) {
        AcceptIncomingUpdates();
        m_nThreadStage = 7;
        // A forced turn counts only while it is the current one; once the turn number moves on it
        // no longer matches.
        if (m_nForcedTurn > 0 && m_nForcedTurn == GetCurrentTurn()) m_bForce = true;
        // An e-mail game never starts a turn just because all orders are in; it needs the force
        // flag.
        if (!m_bGameOver && (m_bForce || (!IsPlayByEmailGame() && IsEveryoneInReady()))) ProcessDueTurn();
    }
    CheckTurnTimer();
}

// Resignations and defeats are written under the world lock on other
// threads; a world held busy is looked at again on the next cycle, so this
// thread never waits on a holder that may be waiting for it.
bool CWorldDescServer::IsEveryoneInReady() {
    qel::ScopedLock lock(GetMutex(), kPollMs);
    return lock.IsLocked() && HaveAllPlayersSubmitted();
}

void CWorldDescServer::ThreadLoop() {
    m_bThreadRunning = true;
    m_nThreadStage = 2;
    // A force left from before the thread started is dropped.
    m_bForce = false;
    while (!m_bStopRequested) {
        RunCycle();
        m_nThreadStage = 15;
        m_pClock->PollUnlessStopped(kPollMs, m_bStopRequested);
        m_nThreadStage = 2;
    }
    m_nThreadStage = 16;
    m_bThreadRunning = false;
}

void CWorldDescServer::ProcessDueTurn() {
    m_pHost->SetTurnProcessing(1);
    m_nThreadStage = 8;
    {
        // Held from the orders to the save, so nothing changes the world
        // between the turn and the updates built from it.
        qel::ScopedLock lock(GetMutex());
        if (!IsPlayByEmailGame()) m_pHost->SendTurnBegun(GetCurrentTurn());
        ApplyAcceptedPlayerUpdates();
        m_nThreadStage = 9;
        // Requests held by the objects themselves follow the players' orders and come before the
        // turn, which then works with both.
        for (IWorldPoi* poi : GetAllObjects())
            if (auto* object = dynamic_cast<CPoiObject*>(poi)) object->ApplyPlayerRequests();
        m_nThreadStage = 10;
        // The hold stays on until the world lock has been released below.
        SetAIHold(true);
        ProcessTurn();
        m_nThreadStage = 11;
        m_pHost->SendWorldUpdatesToPlayers(*this, 3);
        const CWorldBuildDesc* settings = GetSettings();
        if (settings && settings->GetHumanPlayerCount() > 1 && m_pHost->IsMultiplayerHost()) {
            // Text "Alps" and local player 2 give "Alps-Server-P02.game".
            CString name = FormatString(L"%s-Server-P%02d", settings->m_strAuxText,
                                        settings->GetLocalPlayerNumber());
            m_pHost->SaveGame(name + L".game");
            m_pHost->m_bSuspended = false;
        }
    }
    SetAIHold(false);
    m_nThreadStage = 13;
    // A force is good for one turn; left set, the next cycle would process another at once.
    m_bForce = false;
    m_pHost->SetTurnProcessing(2);
}

void CWorldDescServer::UpdateCoastalFlags() {
    for (IWorldPoi* poi : GetAllObjects()) {
        // Asking the kind first spares the cast for everything that is not a city.
        if (poi->GetKind() != enumPoiCity) continue;
        if (auto* city = dynamic_cast<CCity*>(poi->AsPoiObject())) city->UpdateCoastalFlag();
    }
}
