/*
 * Answers the computer players' questions about a hosted game from the server world and carries
 * their decisions back into it. CServerAIGame holds what they share: the current world, the common
 * AI data, one planner view per player, the outbox and the timing figures. A CServerAIPlannerGame
 * stores no world pointer but asks the game for it on each call, so the views outlast a change of
 * world. SetServerWorld comes first; a planning pass then runs from ResetOrders to
 * SendSubmitReadiness with ready set, and these two keep the clock. Without a world, the queries
 * that need one return fixed defaults and writes are dropped.
 */
#include "ai/ServerAIGame.h"

#include <algorithm>
#include <vector>

#include "ai/AIBorderWatch.h"
#include "ai/AICityBuildPlanner.h"
#include "ai/AICommonData.h"
#include "ai/AIComputerMail.h"
#include "ai/AIMarket.h"
#include "ai/AIObjectWorld.h"
#include "ai/AITacticalProjectManager.h"
#include "ai/AITransportSources.h"
#include "ai/AIMessageOutbox.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "core/Log.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "rules/RulesBuildContext.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

// Diplomacy through the program's message manager as it is when sent (the
// planners keep this outbox for the game's life); dropped when none exists.
class CCurrentManagerOutbox : public IAIDiplomacyOutbox {
public:
    explicit CCurrentManagerOutbox(const CServerAIGame& game) : m_Game(game) {}
    void DeclareWar(int sender, int onPlayer) override {
        Send([&](CAIMessageOutbox& o) { o.DeclareWar(sender, onPlayer); });
    }
    void SendMail(const CAIMail& mail) override {
        Send([&](CAIMessageOutbox& o) { o.SendMail(mail); });
    }
    void SendResign(int sender, int player) override {
        Send([&](CAIMessageOutbox& o) { o.SendResign(sender, player); });
    }
    void SendTradeAgreementResponse(int sender, int response, const CString& name) override {
        Send([&](CAIMessageOutbox& o) { o.SendTradeAgreementResponse(sender, response, name); });
    }
    void SendTradeDesires(int sender, int recipient, const CTradeDesires& desires) override {
        Send([&](CAIMessageOutbox& o) { o.SendTradeDesires(sender, recipient, desires); });
    }

private:
    // Builds a short-lived CAIMessageOutbox for one call. The lambdas above may capture their
    // arguments by reference because fn runs before Send returns.
    template <typename Fn>
    void Send(Fn fn) {
        if (CMessageManager* manager = GetMessageManager()) {
            // Mail leaves as a mail event of the server world.
            CAIMessageOutbox outbox(*manager, [this](const CAIMail& mail) {
                // The world is looked up when the mail leaves, so a change of world needs no new
                // outbox; without a world the mail is dropped.
                if (CWorldDescServer* server = m_Game.GetServerWorld()) SendComputerMail(*server, mail);
            });
            fn(outbox);
        }
    }

    const CServerAIGame& m_Game;
};

// The object list can still hold removed objects, so the removed flag is tested along with kind
// and owner.
bool IsLiveCity(const IWorldPoi* poi, int owner) {
    return poi->GetKind() == enumPoiCity && !poi->IsRemoved() && poi->GetOwner() == owner;
}

// Null when there is no manager or it has no computer player of that number; callers then fall
// back to a neutral value.
CAIPlayer* FindComputerPlayer(int player) {
    CAIPlayerManager* manager = g_pAIPlayerManager;
    return manager ? manager->GetAIPlayer(player) : nullptr;
}

}  // namespace

// Data for a null world is made at once, so m_pData is never null and the getters can dereference
// it unchecked. The outbox only stores the reference to this object, which is why it may be handed
// over during construction.
CServerAIGame::CServerAIGame()
    : m_pData(std::make_unique<CAICommonData>(nullptr)), m_pOutbox(std::make_unique<CCurrentManagerOutbox>(*this)) {}

// Defined here because unique_ptr must see the complete CAICommonData to delete it, and the header
// only forward-declares that class.
CServerAIGame::~CServerAIGame() = default;

void CServerAIGame::SetServerWorld(CWorldDescServer* server) {
    // The computer players of the old world are gone by now; the new
    // world's are made after this, so nothing holds the old data.
    auto data = std::make_unique<CAICommonData>(server);
    {
        // The old world's thread may still mark the data stale until it is joined.
        std::lock_guard<std::mutex> lock(m_DataMutex);
        // World and data change under one lock. The old data, now in the local, is destroyed when
        // the function returns, after the lock is released, so its teardown holds nobody up.
        m_pServer = server;
        m_pData.swap(data);
    }
    m_Pacing.Notify();
}

// Copy and reset happen under one lock, so a plan that finishes meanwhile is neither lost nor
// counted twice. A plan still open is not in the figures yet; its whole time goes into the batch
// in which it ends.
CAIPlanningFigures CServerAIGame::TakePlanningFigures() {
    std::lock_guard<std::mutex> lock(m_FiguresMutex);
    CAIPlanningFigures out = m_Figures;
    m_Figures = CAIPlanningFigures();
    return out;
}

// Settings

CPlayer* CServerAIGame::FindPlayer(int player) const {
    // The atomic is read once into a local, so the null test and the use see the same world even
    // if SetServerWorld runs in between. The player returned still belongs to the settings' list.
    CWorldDescServer* server = m_pServer;
    const CWorldBuildDesc* settings = server ? server->GetSettings() : nullptr;
    if (!settings) return nullptr;
    for (const auto& p : settings->m_Players)
        if (p->m_iNumber == player) return p.get();
    return nullptr;
}

CWorldDescPlayerProxy* CServerAIGame::FindProxy(int player) const {
    CWorldDescServer* server = m_pServer;
    return server ? server->GetPlayerProxy(player) : nullptr;
}

// An unknown player gives false here, so false does not prove that the player takes part;
// IsPlayerLive also requires that the player exists.
bool CServerAIGame::IsEliminatedOrResigned(int player) const {
    const CPlayer* p = FindPlayer(player);
    return p && p->IsEliminatedOrResigned();
}

int CServerAIGame::GetNumberOfPlayers() const {
    CWorldDescServer* server = m_pServer;
    return server ? server->GetPlayerCount() : 0;
}

// Each negated flag adds 0 or 1: five players of whom two are out give 3.
int CServerAIGame::GetNumberOfPlayersInGame() const {
    CWorldDescServer* server = m_pServer;
    const CWorldBuildDesc* settings = server ? server->GetSettings() : nullptr;
    int n = 0;
    if (settings)
        for (const auto& p : settings->m_Players) n += !p->IsEliminatedOrResigned();
    return n;
}

int CServerAIGame::GetNumberOfHumanPlayers() const {
    CWorldDescServer* server = m_pServer;
    const CWorldBuildDesc* settings = server ? server->GetSettings() : nullptr;
    return settings ? settings->GetHumanPlayerCount() : 0;
}

int CServerAIGame::GetMessageTargetId(int player) const {
    const CPlayer* p = FindPlayer(player);
    return p ? p->m_iMessageTargetId : 0;
}

// Server world

bool CServerAIGame::IsGameOver() const {
    // A missing world counts as a finished game, whereas IsReplaying answers false for it.
    CWorldDescServer* server = m_pServer;
    return !server || server->IsGameOver();
}

bool CServerAIGame::IsReplaying() const {
    CWorldDescServer* server = m_pServer;
    return server && server->IsReplaying();
}

// Holds the world's mutex while it looks at the object list, as OwnsCity does for its whole
// search.
bool CServerAIGame::HasObjects() const {
    CWorldDescServer* server = m_pServer;
    if (!server) return false;
    qel::ScopedLock lock(server->GetMutex());
    return !server->GetAllObjects().empty();
}

bool CServerAIGame::OwnsCity(int player) const {
    CWorldDescServer* server = m_pServer;
    if (!server) return false;
    qel::ScopedLock lock(server->GetMutex());
    for (const IWorldPoi* poi : server->GetAllObjects())
        if (IsLiveCity(poi, player)) return true;
    return false;
}

int CServerAIGame::GetCurrentTurn() const {
    CWorldDescServer* server = m_pServer;
    return server ? server->GetCurrentTurn() : 0;
}

// The member mutex stands in when there is no world, so callers can lock without a check.
// LockWorld and UnlockWorld each call this, so the world must stay the same between the two for
// the same mutex to be released.
qel::RecursiveMutex& CServerAIGame::GetWorldMutex() {
    CWorldDescServer* server = m_pServer;
    return server ? server->GetMutex() : m_NoWorldMutex;
}

bool CServerAIGame::HaveAllHumanPlayersSubmitted(int turn) const {
    CWorldDescServer* server = m_pServer;
    return server && server->HaveAllHumanPlayersSubmitted(turn);
}

// The turn is kept in two places, the world's proxy and the settings' player, and both are written
// before the waiters wake, so that a woken thread finds them in agreement.
void CServerAIGame::SetSubmittedTurn(int player, int turn) {
    if (CWorldDescPlayerProxy* proxy = FindProxy(player)) proxy->m_iLastSubmittedTurn = turn;
    if (CPlayer* p = FindPlayer(player)) p->m_iLastSubmittedTurn = turn;
    m_Pacing.Notify();  // the turn server may be waiting for this submission
}

// Does two things: starts the clock of the player's planning pass and wipes the orders left in the
// world. The clock part also works without a world.
void CServerAIGame::ResetOrders(int player) {
    bool spanBegins = false;
    // The figures have slots 0 to 10 and slot 0 stays unused. A number outside 1 to 10 is not
    // timed, but its orders are still cleared.
    if (player >= 1 && player < CAIPlanningFigures::kPlayers) {
        // A planning pass begins here (after the shared data's rebuild).
        std::lock_guard<std::mutex> lock(m_FiguresMutex);
        COpenPlan& plan = m_OpenPlans[player];
        const double now = m_Pacing.Now(), pauses = m_Pacing.GetPausedSeconds(CGamePacing::kComputerPlayers);
        // A second reset before readiness only restarts the player's own clock. The open count
        // must not rise again, or it would never get back to zero and the span would not end.
        if (!plan.m_bOpen) {
            plan.m_bOpen = true;
            // The old value of the counter is compared, so this is true just for the plan that
            // takes the count from 0 to 1.
            spanBegins = m_nOpenPlans++ == 0;
            if (spanBegins) {
                m_dSpanStart = now;
                m_dSpanPausesAtStart = pauses;
            }
        }
        plan.m_dStart = now;
        plan.m_dPausesAtStart = pauses;
    }
    // Called after the lock is released, so an override may call TakePlanningFigures, which takes
    // the same non-recursive mutex.
    if (spanBegins) OnPlanningSpan(true);
    CWorldDescServer* server = m_pServer;
    if (!server) return;
    // Clearing an order frees the meeting point a transport's order made,
    // which is an object of the world too: pick the player's cities and
    // mobiles first, then clear.
    std::vector<CCity*> cities;
    // Objects that are neither city nor mobile are passed over.
    std::vector<CPoiMobile*> mobiles;
    for (IWorldPoi* poi : server->GetAllObjects()) {
        if (poi->IsRemoved() || poi->GetOwner() != player) continue;
        if (auto* city = dynamic_cast<CCity*>(poi))
            cities.push_back(city);
        else if (auto* mobile = dynamic_cast<CPoiMobile*>(poi))
            mobiles.push_back(mobile);
    }
    for (CCity* city : cities)
        if (city->GetBuildQueueCount() > 0) city->ClearBuildOrders();
    for (CPoiMobile* mobile : mobiles) {
        if (mobile->GetOrderCount() > 0) mobile->ClearOrders();
        // Mobiles that are not units only lose their orders; units also get their field order put
        // back.
        if (auto* unit = dynamic_cast<CUnit*>(mobile)) {
            const CUnitTemplate* type = unit->GetTemplate();
            // Combat units go back to field order 2, others to 0, as does a unit without a
            // template.
            const int order = type && type->m_bCombatUnit ? 2 : 0;
            // The setter is called only if something differs. A leftover custom field order counts
            // as a difference even when the number already matches.
            if (unit->GetFieldOrder() != order || !unit->GetCustomFieldOrder().IsEmpty())
                unit->SetFieldOrder(order, CString());
        }
    }
}

// Closes the player's planning pass when ready is set, then tells the human players about the new
// state.
void CServerAIGame::SendSubmitReadiness(int player, int turn, int senderTargetId, bool ready) {
    bool spanEnds = false;
    // A "not ready" leaves the plan open and its clock running.
    if (ready && player >= 1 && player < CAIPlanningFigures::kPlayers) {
        std::lock_guard<std::mutex> lock(m_FiguresMutex);
        COpenPlan& plan = m_OpenPlans[player];
        // Readiness reported twice without a reset in between counts as one plan.
        if (plan.m_bOpen) {
            plan.m_bOpen = false;
            const double now = m_Pacing.Now(), paused = m_Pacing.GetPausedSeconds(CGamePacing::kComputerPlayers);
            // Wall time minus the pauses that fell inside the pass. Started at 100 with 5 seconds
            // of pauses on the counter and finished at 130 with 12, it adds 130 - 100 - 7 = 23
            // seconds. The max keeps a negative difference out of the sum.
            m_Figures.m_dPlanningSeconds[player] += std::max(0.0, now - plan.m_dStart - (paused - plan.m_dPausesAtStart));
            ++m_Figures.m_nPlans;
            // Only the last open plan ends the span. With pauses left out, plans running from 0 to
            // 10 and from 5 to 15 add 10 seconds to each player but 15, not 20, to the wall time.
            if (--m_nOpenPlans == 0) {
                spanEnds = true;
                m_Figures.m_dPlanningWallSeconds +=
                    std::max(0.0, now - m_dSpanStart - (paused - m_dSpanPausesAtStart));
            }
        }
    }
    if (spanEnds) OnPlanningSpan(false);
    CMessageManager* messages = GetMessageManager();
    CWorldDescServer* server = m_pServer;
    const CWorldBuildDesc* settings = server ? server->GetSettings() : nullptr;
    // Tested after the bookkeeping above, so the figures are complete even if nobody can be told.
    if (!messages || !settings) return;
    for (const auto& p : settings->m_Players) {
        // Computer players and players of kind enumPBEMPlayer get no readiness message.
        if (!p->IsHuman() || p->m_iKind == enumPBEMPlayer) continue;
        // Each recipient gets a message of its own with a single target.
        std::unique_ptr<CMessage2_PlayerTurn> message;
        if (ready)
            message = std::make_unique<CMessage2_AIPlayerReadyToSubmitTurn>();
        else
            message = std::make_unique<CMessage2_AIPlayerNotReadyToSubmitTurn>();
        // The sender is a message target id, while m_iPlayer below carries the player number; the
        // two are not interchangeable.
        message->SetSender(senderTargetId);
        message->m_iPlayer = player;
        message->m_iTurn = turn;
        message->AddTarget(p->m_iMessageTargetId);
        messages->SendMessage2(*message);
    }
}

// Shared data, planners, outbox

void CServerAIGame::RebuildCommonDataIfNeeded() {
    if (!m_pServer) return;
    const double start = m_Pacing.Now();
    // The pause counter is cumulative, so the difference taken around the rebuild gives its own
    // share. The callback's Pause books to this same kComputerPlayers counter: 0.8 seconds elapsed
    // with 0.3 paused add 0.5.
    const double pausesBefore = m_Pacing.GetPausedSeconds(CGamePacing::kComputerPlayers);
    m_pData->RebuildDataIfNeeded([this](int ms) { Pause(ms); });
    const double pauses = m_Pacing.GetPausedSeconds(CGamePacing::kComputerPlayers) - pausesBefore;
    std::lock_guard<std::mutex> lock(m_FiguresMutex);
    m_Figures.m_dRebuildSeconds += std::max(0.0, m_Pacing.Now() - start - pauses);
}

// The lock makes this reach either the old data or the new, never a pointer in the middle of the
// swap.
void CServerAIGame::InvalidateCommonData() {
    std::lock_guard<std::mutex> lock(m_DataMutex);
    m_pData->Invalidate();
}

// The reference is good only until the next SetServerWorld, which destroys the data behind it.
const IAICommonData& CServerAIGame::GetCommonData() { return *m_pData; }

// Makes the view on first use. The map holds pointers, so a reference handed out stays valid when
// views for other players are added.
IAIPlannerGame& CServerAIGame::GetPlannerGame(int player) {
    std::lock_guard<std::mutex> lock(m_PlannersMutex);
    std::unique_ptr<CServerAIPlannerGame>& planner = m_Planners[player];
    if (!planner) planner = std::make_unique<CServerAIPlannerGame>(*this, player);
    return *planner;
}

IAIDiplomacyOutbox& CServerAIGame::GetOutbox() { return *m_pOutbox; }

// Takes the base class's members and adds the parts that work on the server world. They point into
// the current common data, so they belong to this world and must be gone before it is replaced.
CAIBrainMembers CServerAIGame::CreateBrainMembers(int player) {
    CAIBrainMembers members = IAIGame::CreateBrainMembers(player);
    // Made first because the view below needs its cached maps. Moving the unique_ptr into members
    // later does not move the object, so that pointer stays good.
    auto geography = std::make_unique<CAIGeography>(*m_pData, player);
    CWorldDescServer* server = m_pServer.load();
    CAIObjectWorld& view = members.m_World;
    view.m_iPlayer = player;
    view.m_pWorld = server;
    view.m_pRegions = &m_pData->GetAIRegionManager();
    view.m_pMultiRegions = &m_pData->GetMultiRegionManager();
    view.m_pCommonData = m_pData.get();
    view.m_pCachedMaps = &geography->GetCachedMaps();
    members.m_pGeography = std::move(geography);
    // The market takes the world by reference, so it can only be made when there is one.
    if (server) members.m_pMarket = std::make_unique<CAIMarket>(*server, player, m_pData.get());
    auto projects = std::make_unique<CAITacticalProjectManager>();
    auto planner = std::make_unique<CAICityBuildPlanner>();
    // The manager is a member of the same brain and outlives the planner.
    planner->SetProjectDemandSource(
        [manager = projects.get()](std::vector<CAIProjectDemand>& out) { manager->CollectProjectDemand(out); });
    // Moved only after the lambda has taken the raw pointer; after the move, projects.get() would
    // be null.
    members.m_pProjects = std::move(projects);
    members.m_pBuildPlanner = std::move(planner);
    members.m_pBorderWatch = std::make_unique<CAIBorderWatch>();
    members.m_pTransports = std::make_unique<CAITransportSources>();
    return members;
}

void CServerAIGame::Log(const CString& line) { DebugLog(line); }

// The planner's view

bool CServerAIPlannerGame::IsPlayerLive(int player) const {
    const CPlayer* p = m_Game.FindPlayer(player);
    return p && !p->IsEliminatedOrResigned();
}

// An unknown number is neither human nor computer, since IsComputerPlayer also needs the player to
// exist. Neither is the plain negation of the other.
bool CServerAIPlannerGame::IsHuman(int player) const {
    const CPlayer* p = m_Game.FindPlayer(player);
    return p && p->IsHuman();
}

// The order matters to IssueDiplomaticOrders, which offers its concession to the last live player
// in this list.
std::vector<int> CServerAIPlannerGame::GetPlayersInListOrder() const {
    std::vector<int> out;
    CWorldDescServer* server = m_Game.GetServerWorld();
    const CWorldBuildDesc* settings = server ? server->GetSettings() : nullptr;
    if (settings)
        for (const auto& p : settings->m_Players) out.push_back(p->m_iNumber);
    return out;
}

bool CServerAIPlannerGame::AllPlayersPermanentlyAtWar() const {
    CWorldDescServer* server = m_Game.GetServerWorld();
    const CWorldBuildDesc* settings = server ? server->GetSettings() : nullptr;
    return settings && settings->m_bPermanentWar;
}

bool CServerAIPlannerGame::CannotDeclareWar(int player) const {
    const CPlayer* p = m_Game.FindPlayer(player);
    return p && p->m_bCannotDeclareWar;
}

bool CServerAIPlannerGame::CannotMakeOrAcceptPeace(int player) const {
    const CPlayer* p = m_Game.FindPlayer(player);
    return p && p->m_bCannotMakePeace;
}

bool CServerAIPlannerGame::IsComputerPlayer(int player) const {
    const CPlayer* p = m_Game.FindPlayer(player);
    return p && !p->IsHuman();
}

// Goes from the player to its level and from there to the static adjustment. A player with no
// computer player behind it gets 0, as in the similar getters below.
float CServerAIPlannerGame::GetLevelAdjustment1(int player) const {
    const CAIPlayer* ai = FindComputerPlayer(player);
    return ai ? CAIPlayer::GetLevelAdjustment1(ai->GetLevel()) : 0.0f;
}

float CServerAIPlannerGame::GetLevelAdjustment2(int player) const {
    const CAIPlayer* ai = FindComputerPlayer(player);
    return ai ? CAIPlayer::GetLevelAdjustment2(ai->GetLevel()) : 0.0f;
}

float CServerAIPlannerGame::GetPersonalityValue(int player, int index) const {
    const CAIPlayer* ai = FindComputerPlayer(player);
    return ai ? ai->GetPersonalityValue(index) : 0.0f;
}

// Draws from this view's own player. 0 means no id could be had, and HandleMailResponse ignores
// replies to mail 0.
int CServerAIPlannerGame::NextProposalId() {
    CAIPlayer* ai = FindComputerPlayer(m_iPlayer);
    return ai ? ai->NextProposalId() : 0;
}

int CServerAIPlannerGame::GetRelation(int a, int b) const {
    CWorldDescServer* server = m_Game.GetServerWorld();
    return server ? server->GetRelation(a, b) : kRelationNeutral;
}

// Passes on just the ordered pair it is given; a war declaration calls it twice, once for each
// direction.
void CServerAIPlannerGame::SetRelation(int a, int b, int state) {
    if (CWorldDescServer* server = m_Game.GetServerWorld()) server->SetRelation(a, b, state);
}

void CServerAIPlannerGame::ApplyInteractions(int turn, CMatrix2DOf<int32_t>& relations,
                                             CMatrix2DOf<float>& feelings) {
    if (CWorldDescServer* server = m_Game.GetServerWorld()) server->ApplyInteractions(turn, relations, feelings);
}

// Without a world, -1 is shorter than any wait the planner asks for, so no peace offer goes out.
int CServerAIPlannerGame::GetTurnsAtWar(int a, int b) const {
    CWorldDescServer* server = m_Game.GetServerWorld();
    return server ? server->GetTurnsAtWar(a, b) : -1;
}

float CServerAIPlannerGame::GetAttitude(int a, int b) const {
    CWorldDescServer* server = m_Game.GetServerWorld();
    return server ? server->GetRelations().GetAttitude(a, b) : 0.5f;
}

CString CServerAIPlannerGame::MakeUniqueId() { return CWorldDesc::MakeUniqueId(); }

float CServerAIPlannerGame::GetGoodStock(int player, const CString& good) const {
    const CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player);
    return proxy ? proxy->GetStore(good) : 0.0f;
}

bool CServerAIPlannerGame::HasResearchBonus(int player, const CString& tech) const {
    const CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player);
    return proxy && proxy->HasResearchBonus(tech);
}

bool CServerAIPlannerGame::HasTechnology(int player, const CString& tech) const {
    const CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player);
    return proxy && proxy->HasTechnology(tech);
}

// 0 can mean that the technology is known or that the player has no proxy; HasTechnology tells the
// two apart.
float CServerAIPlannerGame::GetRemainingResearchPoints(int player, const CString& tech) const {
    const CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player);
    return proxy && !proxy->HasTechnology(tech) ? proxy->GetResearchPointsRemaining(tech) : 0.0f;
}

// GetCost reports success separately from the value, so a technology without a cost comes back as
// 0.
float CServerAIPlannerGame::GetTechnologyCost(const CString& tech) const {
    float cost = 0.0f;
    return GetGameResearchRules().GetCost(tech, cost) ? cost : 0.0f;
}

float CServerAIPlannerGame::GetResearchPointsPerTurn(int player) const {
    const CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player);
    return proxy ? proxy->GetResearchPointsPerTurn() : 0.0f;
}

float CServerAIPlannerGame::GetKnownTechnologyCost(int player) const {
    const CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player);
    return proxy ? proxy->GetKnownTechnologyCost() : 0.0f;
}

bool CServerAIPlannerGame::KnowsAllTechnologies(int player) const {
    const CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player);
    return proxy && proxy->IsAllResearched();
}

// The proxy supplies names and the current unit set turns them into descriptions. A name the set
// does not know is skipped, so the result can be shorter than the proxy's list.
std::vector<const CTechnologyDesc*> CServerAIPlannerGame::GetResearchableTechnologies(int player) const {
    std::vector<const CTechnologyDesc*> out;
    const CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player);
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    const CUnitset* unitset = context ? context->GetCurrentUnitset() : nullptr;
    if (!proxy || !unitset) return out;
    std::vector<CString> names;
    proxy->GetResearchableTechnologies(names);
    for (const CString& name : names)
        if (const CTechnologyDesc* tech = unitset->FindTechnology(name)) out.push_back(tech);
    return out;
}

void CServerAIPlannerGame::SetResearchLevel(int player, int level) {
    if (CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player)) proxy->m_iResearchLevel = level;
}

// Replaces the whole queue; an empty list clears it.
void CServerAIPlannerGame::SetResearchQueue(int player, const std::vector<CString>& queue) {
    if (CWorldDescPlayerProxy* proxy = m_Game.FindProxy(player)) proxy->m_ResearchQueue = queue;
}

float CServerAIPlannerGame::GetResourceFactor(int player, const CString& good) const {
    const CAIPlayer* ai = FindComputerPlayer(player);
    return ai ? ai->GetResourceFactor(good) : 0.0f;
}

std::vector<float> CServerAIPlannerGame::GetCityPopulations(int player) const {
    std::vector<float> out;
    CWorldDescServer* server = m_Game.GetServerWorld();
    if (!server) return out;
    for (IWorldPoi* poi : server->GetAllObjects())
        if (IsLiveCity(poi, player))
            if (const auto* city = dynamic_cast<const CCity*>(poi)) out.push_back(city->GetPopulation());
    return out;
}

// The leading :: is needed, as the plain name would find this method instead of the global
// function.
void CServerAIPlannerGame::DebugLog(const CString& title, const CString& text) {
    ::DebugLog(title + L": " + text);
}
