// The server's side of diplomacy: relation changes that end trade in force
// when war breaks out, teams proposed, accepted and refused under the world
// lock, and the record of interactions from which the feelings are rebuilt.

#include <algorithm>

#include "core/ClassIds.h"
#include "platform/Mutex.h"
#include "server/NationalGameEvent.h"
#include "server/ServerHost.h"
#include "server/TurnSteps.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr int kDiplomacyWar = 1;
constexpr int kDiplomacyAlliance = 3;
constexpr int kAgreementActive = 4;
constexpr int kAgreementEnded = 7;

}  // namespace

// Once the base class has stored the state, a war also ends the active agreements between the two
// players, whichever of them is the first party; other states leave trade alone. The names are
// gathered first, so that no agreement is ended while the list is being walked.
void CWorldDescServer::SetRelation(int a, int b, int state) {
    CWorldDesc::SetRelation(a, b, state);
    if (state != kDiplomacyWar) return;
    std::vector<CString> ended;
    for (const auto& agreement : GetTradeAgreements()) {
        const CTradeAgreementFacts facts = agreement->GetFacts();
        const bool between = (facts.m_iFirstParty == a && facts.m_iSecondParty == b) ||
                             (facts.m_iFirstParty == b && facts.m_iSecondParty == a);
        if (between && facts.m_iState == kAgreementActive) ended.push_back(agreement->GetIdText());
    }
    // Each agreement is looked up again by name after the call that ends it. If it is gone or of
    // another type, the cast gives null and no state is set.
    for (const CString& name : ended) {
        EndTradeAgreementByWar(m_iServerTargetId, name);
        // The parties are told it ended; it must not go on paying between enemies.
        if (auto* server = dynamic_cast<IServerTradeAgreement*>(FindTradeAgreement(name)))
            server->SetState(kAgreementEnded);
    }
}

// Refuses an id already taken, a suggester the settings do not know, and any proposal after the
// game is over. The lock spans the check and the insertion, so two proposals cannot both find the
// same id free.
bool CWorldDescServer::SuggestTeam(const CString& id, const CString& name, const CIntList& members, int suggester) {
    qel::ScopedLock lock(GetMutex());
    if (m_bGameOver) return false;
    const CWorldBuildDesc* settings = GetSettings();
    if (GetRelations().FindTeam(id) || !settings || !settings->FindPlayer(suggester)) return false;
    return GetRelations().SuggestTeam(id, name, 0, members, suggester) != nullptr;
}

// The description must equal the team's present one, so an acceptance given for other terms does
// not count. A member who has already accepted is refused.
bool CWorldDescServer::AcceptTeam(int member, const CString& description, const CString& id) {
    qel::ScopedLock lock(GetMutex());
    if (m_bGameOver) return false;
    const CWorldBuildDesc* settings = GetSettings();
    CPlayerTeam* team = GetRelations().FindTeam(id);
    if (!team || !settings || settings->m_bTeamsLocked || team->GetDescription() != description || !settings || !settings->FindPlayer(member) ||
        !team->IsMember(member) || team->m_Accepted.Contains(member))
        return false;
    if (!GetRelations().AcceptTeam(member, id, description)) return false;
    // An acceptance that leaves others outstanding is still a success; only the one that completes
    // the team goes on to the event and the check for the game's end.
    if (!team->HaveAllMembersAccepted()) return true;

    CGameEventRef ref = MakeGameEvent<CNationalGameEventTeamFormed>();
    auto& formed = static_cast<CNationalGameEventTeamFormed&>(*ref);
    formed.m_fTime = GetCurrentTime();
    formed.m_strTeamId = team->m_strId;
    formed.m_strTeamName = team->m_strName;
    formed.m_Members.assign(team->m_Members.begin(), team->m_Members.end());
    formed.SetRecipientsAll(settings);
    m_pHost->SendNationalEvent(formed, m_iServerTargetId);
    CheckForGameEnd();
    // The game was not over on entry and the lock is still held, so a set flag means this team has
    // just ended it. The end-of-game update then follows the team's event.
    if (m_bGameOver) m_pHost->SendWorldUpdatesToPlayers(*this, 4);
    return true;
}

// Works only until all members have accepted; a team that has formed cannot be undone here.
bool CWorldDescServer::DeclineTeam(int member, const CString& description, const CString& id) {
    qel::ScopedLock lock(GetMutex());
    if (m_bGameOver) return false;
    const CWorldBuildDesc* settings = GetSettings();
    const CPlayerTeam* team = GetRelations().FindTeam(id);
    if (!team || team->GetDescription() != description || !settings || !settings->FindPlayer(member) ||
        team->HaveAllMembersAccepted() || !team->IsMember(member) || !team->m_Accepted.Contains(member))
        return false;
    return GetRelations().DeclineTeam(member, id, description);
}

// ---------------------------------------------------------------------------
// Interactions

void CWorldDescServer::RecordInitialRelations() {
    for (const auto& team : GetRelations().GetTeams())
        m_Interactions.push_back(std::make_unique<CPlayerInteraction_CreatedTeam>(0, team->m_Members));
    const int players = GetPlayerCount();
    // Visits each pair once, with the lower number first: three players give 1-2, 1-3 and 2-3.
    // Relations other than alliance and war leave no record.
    for (int i = 1; i <= players; ++i) {
        for (int j = i + 1; j <= players; ++j) {
            const int relation = GetRelation(i, j);
            if (relation == kDiplomacyAlliance)
                m_Interactions.push_back(std::make_unique<CPlayerInteraction_CreatedAlliance>(0, i, j));
            else if (relation == kDiplomacyWar)
                m_Interactions.push_back(std::make_unique<CPlayerInteraction_BeginWar>(0, i, j));
        }
    }
    RecalculateAttitudes();
}

// Takes ownership of the interaction and rebuilds the feelings from the whole record; null is
// ignored.
void CWorldDescServer::AddInteraction(std::unique_ptr<CPlayerInteraction> interaction) {
    if (!interaction) return;
    m_Interactions.push_back(std::move(interaction));
    RecalculateAttitudes();
}

// Applies just the new interaction on top of the present feelings instead of replaying the record.
// The states are a local copy, so whatever Apply does to them is dropped and only the feelings are
// written back.
void CWorldDescServer::AddDeclaredWarInteraction(int a, int b, int turn) {
    m_Interactions.push_back(std::make_unique<CPlayerInteraction_DeclaredWar>(turn, a, b));
    CMatrix2D states = GetRelations().GetStates();
    CMatrix2DOf<float> feelings = GetRelations().GetAttitudes();
    m_Interactions.back()->Apply(GetCurrentTurn(), states, feelings);
    GetRelations().CopyAttitudes(feelings);
}

// Only records the attack; the feelings take it in when the record is next replayed.
void CWorldDescServer::AddSneakAttackInteraction(int attacker, int victim) {
    m_Interactions.push_back(std::make_unique<CPlayerInteraction_SneakAttack>(GetCurrentTurn(), attacker, victim));
}

// Sets the relation in both directions, then records the attack and leaves an event in the world.
// Unlike DeclareWar, it neither takes the lock nor calls the host to send the event.
void CWorldDescServer::DeclareSneakAttack(int attacker, int victim) {
    SetRelation(attacker, victim, kDiplomacyWar);
    SetRelation(victim, attacker, kDiplomacyWar);
    AddSneakAttackInteraction(attacker, victim);
    CGameEventRef ref = MakeGameEvent<CNationalGameEvent_SneakAttack>();
    auto& event = static_cast<CNationalGameEvent_SneakAttack&>(*ref);
    event.m_fTime = GetCurrentTime();
    event.m_iFirst = attacker;
    event.m_iSecond = victim;
    event.SetRecipientsAllAndServer(GetSettings());
    // Bit 0 is the server's own place in the mask, marked as delivered because the event is added
    // to its world right here.
    event.m_uDeliveredMask |= 1u;
    event.AddToWorld(*this);
}

// Runs in the order of recording on the same two matrices, so a later interaction works on what
// the earlier ones left.
void CWorldDescServer::ApplyInteractions(int turn, CMatrix2DOf<int32_t>& relations,
                                         CMatrix2DOf<float>& feelings) const {
    for (const auto& interaction : m_Interactions) interaction->Apply(turn, relations, feelings);
}

// The reset must come first: without it, each call would add the whole record to feelings that
// already contain it.
void CWorldDescServer::RecalculateAttitudes() {
    CPlayerRelations& relations = GetRelations();
    relations.ResetAttitudes();
    CMatrix2D states = relations.GetStates();
    CMatrix2DOf<float> feelings = relations.GetAttitudes();
    ApplyInteractions(GetCurrentTurn(), states, feelings);
    relations.CopyAttitudes(feelings);
}

void CTurnSteps::RecalculateAttitudes(CWorldDescServer& world) { world.RecalculateAttitudes(); }

// Gives -1 when the two are not at war, so 0 means a war begun this turn. The latest declaration
// or sneak attack counts, by either side: with records in turns 5 and 9, turn 12 gives 3.
int CWorldDescServer::GetTurnsAtWar(int a, int b) const {
    if (GetRelation(a, b) != kDiplomacyWar) return -1;
    // Wars from the game's start are recorded as another type, which the loop passes over, so they
    // count from turn 0.
    int latest = 0;
    auto between = [&](int x, int y) { return (x == a && y == b) || (x == b && y == a); };
    for (const auto& interaction : m_Interactions) {
        const auto* war = dynamic_cast<const CPlayerInteraction_DeclaredWar*>(interaction.get());
        const auto* sneak = dynamic_cast<const CPlayerInteraction_SneakAttack*>(interaction.get());
        if ((war && between(war->m_nA, war->m_nB)) || (sneak && between(sneak->m_nA, sneak->m_nB)))
            latest = std::max(latest, static_cast<int>(interaction->m_nTurn));
    }
    return GetCurrentTurn() - latest;
}
