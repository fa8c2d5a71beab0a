// Eliminations and the end of the game: nations without cities leave, a
// resignation takes a nation out, and the game ends with the last player or
// team standing, every person out, a population share or the last turn; the
// players are then ranked, the winners announced and the map opened.

#include <algorithm>
#include <utility>

#include "objects/PoiObject.h"
#include "platform/Mutex.h"
#include "server/NationalGameEvent.h"
#include "server/ServerHost.h"
#include "server/TurnSteps.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr int kSlots = CEndGameState::kPlayerSlots;

bool IsHumanKind(int kind) { return kind == enumLocalPlayer || kind == enumRemotePlayer || kind == enumPBEMPlayer; }

bool IsLiveCity(const IWorldPoi* poi) { return poi->GetKind() == enumPoiCity && !poi->IsRemoved(); }

// Sets neither m_bDefeated nor m_bResigned; the caller raises the one that applies before adding
// the event to the world.
CGameEventRef MakeElimination(float time, int player) {
    CGameEventRef ref = MakeGameEvent<CNationalGameEventPlayerEliminated>();
    auto& event = static_cast<CNationalGameEventPlayerEliminated&>(*ref);
    event.m_fTime = time;
    event.m_iPlayer = player;
    return ref;
}

}  // namespace

void CTurnSteps::CheckEliminations(CWorldDescServer& world) { world.CheckEliminations(); }
void CTurnSteps::CheckForGameEnd(CWorldDescServer& world) { world.CheckForGameEnd(); }

// Marks as defeated each player still in who owns no live city, announces it and then stops that
// player's objects. Players already flagged are skipped, so nobody is announced twice.
void CWorldDescServer::CheckEliminations() {
    // Noted only for the tic's own check, which asks for it.
    const bool awaited = std::exchange(m_TicStandingCheck, ETicStandingCheck::None) == ETicStandingCheck::Awaited;
    // Lets DetermineGameEnd skip a second scan. It is called only on the exits where nobody fell;
    // after an elimination the note stays None and the next determination scans again.
    auto allStanding = [this, awaited] {
        if (awaited) m_TicStandingCheck = ETicStandingCheck::AllStanding;
    };
    // Run every tic: the players still in are matched against the live cities
    // in one pass over the objects, not one pass per player.
    std::vector<int> standing;
    for (const auto& proxy : m_PlayerProxies)
        if (!proxy->m_bDefeated) standing.push_back(proxy->GetOwnPlayer());
    if (standing.empty()) {
        allStanding();
        return;
    }
    std::vector<char> holdsCity(standing.size(), 0);
    // Counts players whose city has not been found yet. At zero the scan stops early, which spares
    // most of the object list when everyone still holds a city.
    size_t unmatched = standing.size();
    for (IWorldPoi* poi : GetAllObjects()) {
        if (!IsLiveCity(poi)) continue;
        const int owner = poi->GetOwner();
        for (size_t i = 0; i < standing.size(); ++i)
            if (!holdsCity[i] && standing[i] == owner) {
                holdsCity[i] = 1;
                --unmatched;
            }
        if (unmatched == 0) {
            allStanding();
            return;
        }
    }
    std::vector<int> eliminated;
    // Index into holdsCity, which has entries only for the undefeated proxies, in proxy order.
    // With player 1 already defeated and 2 and 3 standing, player 1 is skipped without advancing,
    // so player 2 reads entry 0 and player 3 entry 1. The defeated test must therefore stay ahead
    // of the increment.
    size_t next = 0;
    for (const auto& proxy : m_PlayerProxies) {
        if (proxy->m_bDefeated) continue;
        const int player = proxy->GetOwnPlayer();
        if (holdsCity[next++]) continue;
        eliminated.push_back(player);
        proxy->m_bDefeated = true;
        // The settings record needs the flag and the turn as well as the proxy, because
        // ComputeFinalStandings ranks from the records.
        if (CPlayer* record = GetSettings() ? GetSettings()->FindPlayer(player) : nullptr) {
            record->m_bDefeated = true;
            record->m_iTurnLeft = GetCurrentTurn();
        }
        CGameEventRef ref = MakeElimination(GetCurrentTime(), player);
        auto& event = static_cast<CNationalGameEventPlayerEliminated&>(*ref);
        event.m_bDefeated = true;
        event.SetRecipientsAll(GetSettings());
        event.AddToWorld(*this);
    }
    // Runs after the loop, when all players who fell in this check are flagged and announced.
    for (int player : eliminated) StopPlayerObjects(player, true);
}

// Tests the end rules in a fixed order, and the first that holds decides the kind of ending: last
// turn, survivors, a team holding all, then population share. Once the end state is set, later
// calls return true without evaluating anything again.
bool CWorldDescServer::DetermineGameEnd() {
    if (m_EndGameState.m_bGameOver) return true;
    // The exchange uses up the note, so one AllStanding result spares exactly one elimination
    // check.
    if (std::exchange(m_TicStandingCheck, ETicStandingCheck::None) != ETicStandingCheck::AllStanding)
        CheckEliminations();
    const CWorldBuildDesc* settings = GetSettings();
    CEndGameState& end = m_EndGameState;

    // An end turn of zero or less means no limit. With a limit of 50 the game ends as soon as the
    // current turn is 50, not after it.
    if (settings && settings->m_iEndTurn > 0 && GetCurrentTurn() >= settings->m_iEndTurn) {
        end.m_iEndTurn = settings->m_iEndTurn;
        end.m_bGameOver = true;
        end.m_iEndKind = CEndGameState::enumEndTurn;
        ComputeFinalStandings();
        m_bGameOver = true;
        return true;
    }

    // humans also counts defeated persons, while humansLeft does not. Comparing them ends a game
    // whose persons are all out, yet lets a game that never had any continue between computer
    // players.
    int humans = 0, left = 0, humansLeft = 0;
    for (const auto& proxy : m_PlayerProxies) {
        const CPlayer* record = proxy->GetPlayer();
        const bool human = record && IsHumanKind(record->m_iKind);
        humans += human ? 1 : 0;
        if (proxy->m_bDefeated) continue;
        ++left;
        humansLeft += human ? 1 : 0;
    }
    // Nobody left at all (the last ones fell together) ends the game too.
    if (left <= 1 || (humansLeft == 0 && humans > 0)) {
        end.m_bGameOver = true;
        end.m_iEndKind = CEndGameState::enumConquest;
        m_bGameOver = true;
        ComputeFinalStandings();
        return true;
    }

    for (const auto& team : GetRelations().GetTeams()) {
        if (!team->HaveAllMembersAccepted()) continue;
        // Defeated proxies are ignored, so the team needs only the remaining players as members.
        // One survivor outside it defeats the test.
        const bool holdsAll = std::all_of(m_PlayerProxies.begin(), m_PlayerProxies.end(), [&team](const auto& proxy) {
            return proxy->m_bDefeated || team->IsMember(proxy->GetOwnPlayer());
        });
        if (!holdsAll) continue;
        end.m_bGameOver = true;
        end.m_iEndKind = CEndGameState::enumConquest;
        end.m_Winners.RemoveAll();
        // Winners are taken from the whole membership, so a defeated member of the surviving team
        // wins too.
        for (int member : team->m_Members) end.m_Winners.AddTail(member);
        end.m_strTeamName = team->m_strName;
        m_bGameOver = true;
        return true;
    }

    // Conditions 2, 3 and 4 select shares of 90, 80 and 70 percent through index condition - 2;
    // other values, and missing settings, skip the population test.
    const int condition = settings ? settings->m_iVictoryCondition : 1;
    if (condition >= 2 && condition <= 4) {
        static const float kThreshold[] = {0.9f, 0.8f, 0.7f};
        static const int kPercent[] = {90, 80, 70};
        const float threshold = kThreshold[condition - 2];
        end.m_Winners.RemoveAll();
        std::vector<std::pair<CString, float>> teams;
        float players[kSlots] = {};
        // The floor of 0.1 keeps the divisions below defined when no city has any population.
        const float total = std::max(CalculatePopulationShares(teams, players), 0.1f);
        int leader = 0, leadingTeam = -1;
        FindPopulationLeaders(teams, players, leader, leadingTeam);
        const float playerShare = players[leader] / total;
        const float teamShare = leadingTeam >= 0 ? teams[static_cast<size_t>(leadingTeam)].second / total : 0.0f;
        // The comparison is strict. At a threshold of 0.9 and a total of 1000, a nation with 950
        // ends the game and one with exactly 900 does not.
        if (threshold < playerShare || threshold < teamShare) {
            end.m_bGameOver = true;
            end.m_iEndKind = CEndGameState::enumPopulation;
            end.m_iPopulationShare = kPercent[condition - 2];
            ComputeFinalStandings();
            m_bGameOver = true;
            return true;
        }
    }
    return false;
}

void CWorldDescServer::CheckForGameEnd() {
    // The flag makes the announcement happen once, although this can be called again after the
    // end. DetermineGameEnd is also where eliminations are brought up to date.
    if (m_bEndAnnounced || !DetermineGameEnd()) return;
    m_bEndAnnounced = true;
    for (IWorldPoi* poi : GetAllObjects()) {
        CPoiObject* object = dynamic_cast<CPoiObject*>(poi);
        if (!object || poi->IsRemoved() || !poi->IsMobile()) continue;
        float start = 0.0f, vx = 0.0f, vy = 0.0f;
        object->GetMotion(start, vx, vy);
        // Objects standing still are passed over; one nonzero velocity component is enough to
        // record the movement.
        if (vx != 0.0f || vy != 0.0f) m_pSteps->RecordMovement(*poi, true, true);
    }
    CGameEventRef ref = MakeGameEvent<CNationalGameEventPlayerWon>();
    auto& won = static_cast<CNationalGameEventPlayerWon&>(*ref);
    won.m_fTime = GetCurrentTime();
    won.m_Winners.assign(m_EndGameState.m_Winners.begin(), m_EndGameState.m_Winners.end());
    // Sorts the event's copy by player number; the end state keeps its own order.
    std::sort(won.m_Winners.begin(), won.m_Winners.end());
    won.SetRecipientsAll(GetSettings());
    won.AddToWorld(*this);
    RevealMapToHumans();
}

// Returns the total and fills in absolute populations, not fractions; callers divide. Teams are
// appended without clearing, so the vector must arrive empty.
float CWorldDescServer::CalculatePopulationShares(std::vector<std::pair<CString, float>>& teams,
                                                  float players[11]) {
    std::fill(players, players + kSlots, 0.0f);
    float total = 0.0f;
    for (IWorldPoi* poi : GetAllObjects()) {
        const CPoiObject* city = dynamic_cast<const CPoiObject*>(poi);
        if (!city || !IsLiveCity(poi)) continue;
        const int owner = poi->GetOwner();
        const float population = city->GetPopulation();
        if (owner >= 0 && owner < kSlots) players[owner] += population;
        // Counted even when the owner is outside the array, so such cities still lower everyone's
        // share.
        total += population;
    }
    const CWorldBuildDesc* settings = GetSettings();
    for (const auto& team : GetRelations().GetTeams()) {
        if (!team->HaveAllMembersAccepted()) continue;
        float sum = 0.0f;
        for (int member : team->m_Members) {
            const CPlayer* record = settings ? settings->FindPlayer(member) : nullptr;
            // A member who is out adds nothing to the team, though any cities still in his name
            // remain in the total.
            if (member > 0 && member < kSlots && GetPlayerProxy(member) && record && !record->IsEliminatedOrResigned())
                sum += players[member];
        }
        teams.emplace_back(team->m_strName, sum);
    }
    return total;
}

// Finds the largest entries by strict comparison, so a tie goes to the lower player number or the
// earlier team: players 2 and 5 with 300 each give 2. Without any positive population the results
// are player 0 and team -1.
void CWorldDescServer::FindPopulationLeaders(const std::vector<std::pair<CString, float>>& teams,
                                             const float players[11], int& player, int& team) {
    player = 0;
    float best = 0.0f;
    for (int p = 1; p < kSlots; ++p) {
        if (players[p] > best) {
            best = players[p];
            player = p;
        }
    }
    team = -1;
    float bestTeam = 0.0f;
    for (size_t i = 0; i < teams.size(); ++i) {
        if (teams[i].second > bestTeam) {
            bestTeam = teams[i].second;
            team = static_cast<int>(i);
        }
    }
}

// Rebuilds outcomes, populations, winners and losers from the settings records and current cities.
// The defeat flags must be up to date beforehand, since they decide who can win alone.
void CWorldDescServer::ComputeFinalStandings() {
    CEndGameState& end = m_EndGameState;
    std::vector<std::pair<CString, float>> teams;
    float sums[kSlots] = {};
    end.m_fTotalPopulation = CalculatePopulationShares(teams, sums);
    int leader = 0, leadingTeam = -1;
    FindPopulationLeaders(teams, sums, leader, leadingTeam);

    struct SEntry {
        int player;
        int turnOut;
        float population;
    };
    std::vector<SEntry> entries;
    int bestSingle = 0;
    // Starts below zero so that a nation still in the game with no population can become the best
    // single player.
    float bestSinglePopulation = -1.0f;
    if (const CWorldBuildDesc* settings = GetSettings()) {
        for (const auto& record : settings->m_Players) {
            const int p = record ? record->m_iNumber : 0;
            if (p < 1 || p >= kSlots) continue;
            const int status = record->m_bDefeated ? CEndGameState::enumDefeated
                               : record->m_bResigned ? CEndGameState::enumResigned
                                                     : CEndGameState::enumNone;
            // Turn 0 means no exit was recorded. Left as it is, it would sort behind every real
            // exit turn.
            const int turnOut = record->m_iTurnLeft != 0 ? record->m_iTurnLeft : CEndGameState::kStillInGame;
            end.SetOutcome(p, status, turnOut);
            // The second value is passed back in unchanged, so only the population is replaced.
            end.SetPopulation(p, sums[p], end.GetSecondValue(p));
            entries.push_back({p, turnOut, sums[p]});
            if (status == CEndGameState::enumNone && sums[p] > bestSinglePopulation) {
                bestSinglePopulation = sums[p];
                bestSingle = p;
            }
        }
    }
    // Latest out first; ties to the larger population, then the lower number.
    std::sort(entries.begin(), entries.end(), [](const SEntry& a, const SEntry& b) {
        if (a.turnOut != b.turnOut) return a.turnOut > b.turnOut;
        if (a.population != b.population) return a.population > b.population;
        return a.player < b.player;
    });

    CIntList winners;
    end.m_strTeamName.Empty();
    // A team must beat the best single nation outright. Members with 400 and 300 give 700 against
    // 400, so the team wins; a team whose only population is that 400 ties, and the nation wins
    // alone.
    if (leadingTeam >= 0 && teams[static_cast<size_t>(leadingTeam)].second > std::max(bestSinglePopulation, 0.0f)) {
        const CString& name = teams[static_cast<size_t>(leadingTeam)].first;
        if (const CPlayerTeam* team = GetRelations().FindTeamByName(name)) winners = team->m_Members;
        end.m_strTeamName = name;
    } else if (bestSingle > 0) {
        winners.AddTail(bestSingle);
    }
    end.m_Winners.RemoveAll();
    end.m_Losers.RemoveAll();
    // Walking the sorted entries gives both lists the ranking order, and each ranked player lands
    // in exactly one of them.
    for (const SEntry& entry : entries)
        (winners.Contains(entry.player) ? end.m_Winners : end.m_Losers).AddTail(entry.player);
}

void CWorldDescServer::RevealMapToHumans() {
    const float now = GetCurrentTime();
    const std::vector<IWorldPoi*> objects = GetAllObjects();
    for (const auto& proxy : m_PlayerProxies) {
        const CPlayer* record = proxy->GetPlayer();
        // There is no test for defeat, so persons already out of the game see the opened map too.
        if (!record || !IsHumanKind(record->m_iKind)) continue;
        proxy->UpdateDiscoveredMap();
        proxy->RevealAll();
        for (IWorldPoi* poi : objects)
            if (!poi->IsRemoved()) poi->RecordVisibleTo(proxy->GetOwnPlayer(), now);
    }
}

// Takes a player out at his own request, then settles whether that ends the game. Does nothing
// once the game is over or when the player has no proxy.
void CWorldDescServer::PlayerResigned(int player) {
    qel::ScopedLock lock(GetMutex());
    CWorldDescPlayerProxy* proxy = GetPlayerProxy(player);
    if (m_bGameOver || m_bEndAnnounced || !proxy) return;
    SetAIHold(true);
    // Must precede DetermineGameEnd: the player then no longer counts as left, and
    // CheckEliminations passes him over instead of also announcing a defeat.
    proxy->m_bDefeated = true;
    SetPlayerResigned(player, true);
    // Determined before the event is built, because the news of the resignation carries the
    // result.
    m_bGameOver = DetermineGameEnd();
    InvalidateAICommonData();
    CGameEventRef ref = MakeElimination(GetCurrentTime(), player);
    auto& event = static_cast<CNationalGameEventPlayerEliminated&>(*ref);
    event.m_bResigned = true;
    event.m_bGameOver = m_bGameOver;
    event.SetRecipientsAll(GetSettings());
    event.AddToWorld(*this);
    m_pHost->SendNationalEvent(event, m_iServerTargetId);
    // Comes after the resignation event, so the winners' news is added to the world second. If the
    // game goes on, this adds no such news and the player's objects are stopped below.
    CheckForGameEnd();
    if (m_bGameOver)
        m_pHost->SendWorldUpdatesToPlayers(*this, 4);
    else
        StopPlayerObjects(player, true);
    SetAIHold(false);
}
