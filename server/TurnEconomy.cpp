// The per-player and per-agreement steps of a turn: research, goods, the
// flows of trade agreements, shared sight and the records kept per turn.
#include <algorithm>

#include "objects/PoiObject.h"
#include "server/ServerHost.h"
#include "server/SmallGameReplayItem.h"
#include "server/TurnSteps.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {
// Money stands first because ExecuteOngoingTrade cuts the list to one entry when the game has no
// resources. The texts must match the store names that the Add methods below use, as both reach
// AddResource.
const wchar_t* const kGoods[4] = {L"Money", L"Iron", L"Oil", L"Food"};

// Null when the agreement does not implement the server's interface, so callers test the result
// before they touch the state.
IServerTradeAgreement* AsServerAgreement(ITradeAgreement* agreement) {
    return dynamic_cast<IServerTradeAgreement*>(agreement);
}
}  // namespace

// The amount may be negative: UpdatePlayers charges research this way. For a number without a
// proxy the amount is dropped, and the three methods below do the same.
void CWorldDescServer::AddMoney(int player, float amount) {
    if (CWorldDescPlayerProxy* proxy = GetPlayerProxy(player)) proxy->AddResource(L"Money", amount);
}
void CWorldDescServer::AddIron(int player, float amount) {
    if (CWorldDescPlayerProxy* proxy = GetPlayerProxy(player)) proxy->AddResource(L"Iron", amount);
}
void CWorldDescServer::AddOil(int player, float amount) {
    if (CWorldDescPlayerProxy* proxy = GetPlayerProxy(player)) proxy->AddResource(L"Oil", amount);
}
void CWorldDescServer::AddFood(int player, float amount) {
    if (CWorldDescPlayerProxy* proxy = GetPlayerProxy(player)) proxy->AddResource(L"Food", amount);
}

// Runs once a tic with dt 0.01, and again for each round in which SpendBankedPoints spends free
// production, so those rounds charge and advance research too.
void CWorldDescServer::UpdatePlayers(float time, float dt) {
    (void)time;
    for (int p = 1; p <= GetPlayerCount(); ++p) {
        CWorldDescPlayerProxy* proxy = GetPlayerProxy(p);
        const CPlayer* player = proxy ? proxy->GetPlayer() : nullptr;
        if (!proxy || (player && player->IsEliminatedOrResigned())) continue;
        proxy->UpdateNationalResources();
        // With less than 2 money left, research drops to level 0 and nothing here raises it again.
        // The resources are updated a second time so that the charge and points below are read
        // after the change.
        if (proxy->GetStore(L"Money") < 2.0f && proxy->m_iResearchLevel > 0) {
            proxy->m_iResearchLevel = 0;
            proxy->UpdateNationalResources();
        }
        // Charged before the check for a current research, so a player who has chosen none still
        // pays the term.
        AddMoney(p, -GetResearchMoneyTerm(p, dt));
        const CString research = proxy->GetCurrentResearch();
        if (research.IsEmpty()) continue;
        // The factor makes 100 tics add slightly more than a turn's points: at 10 points per turn
        // a tic adds 0.1001, and the turn 10.01.
        float points = proxy->GetResearchPointsPerTurn() * (dt * 1.001f);
        if (player && !player->IsHuman()) points += m_pHost->GetLevelTurnAdjustment(player->m_iKind) * dt;
        if (points > 0.0f) proxy->AddResearchPoints(points, research);
    }
}

// Agreements are served in list order, and each test sees the stores as the earlier ones left
// them. When a store runs short, the later agreement is the one that fails.
void CWorldDescServer::ProcessTradeAgreements(float dt) {
    for (const auto& agreement : GetTradeAgreements()) {
        IServerTradeAgreement* server = AsServerAgreement(agreement.get());
        // State 4 is enumActive; offers still waiting and agreements already closed move nothing.
        if (!server || server->GetState() != 4) continue;
        if (server->CanBeFulfilled(*this, dt))
            ExecuteOngoingTrade(*server, agreement->GetFacts(), dt);
        else
            CancelTradeAgreement(m_iServerTargetId, agreement->GetIdText());
    }
}

// Books one step of the per-turn amounts, scaled by dt. If side 0 gives 50 iron a turn, a tic of
// 0.01 takes 0.5 from its store and adds 0.5 to side 1's. The test is repeated here so that a
// direct call also moves nothing when a side cannot pay.
void CWorldDescServer::ExecuteOngoingTrade(IServerTradeAgreement& agreement, const CTradeAgreementFacts& facts,
                                           float dt) {
    if (!agreement.CanBeFulfilled(*this, dt)) return;
    const int parties[2] = {facts.m_iFirstParty, facts.m_iSecondParty};
    const int goods = GetSettings() && GetSettings()->m_bResources ? 4 : 1;
    for (int side = 0; side < 2; ++side) {
        // Party 0, the open market, has no store: its side is skipped, and only the player's half
        // of the exchange is booked.
        CWorldDescPlayerProxy* proxy = parties[side] > 0 ? GetPlayerProxy(parties[side]) : nullptr;
        if (!proxy) continue;
        for (int g = 0; g < goods; ++g)
            proxy->AddResource(kGoods[g], static_cast<float>(agreement.GetOngoingAmount(1 - side, kGoods[g])) * dt);
        for (int g = 0; g < goods; ++g)
            proxy->AddResource(kGoods[g], -static_cast<float>(agreement.GetOngoingAmount(side, kGoods[g])) * dt);
    }
}

template <typename Fn>
void CWorldDescServer::ForEachAgreementNamed(int requester, const CString& name, Fn fn) {
    const CPlayer* requesterPlayer = GetPlayerByMessageTarget(requester);
    for (const auto& agreement : GetTradeAgreements()) {
        if (agreement->GetIdText() != name) continue;
        const CTradeAgreementFacts facts = agreement->GetFacts();
        const bool party = requesterPlayer && (requesterPlayer->m_iNumber == facts.m_iFirstParty ||
                                               requesterPlayer->m_iNumber == facts.m_iSecondParty);
        if (requester != m_iServerTargetId && !party) continue;
        fn(*agreement, facts);
        return;
    }
}

// Only an active agreement moves to 9, enumFailed, but the notice goes to both parties whatever
// the state was. Party 0 has no player to notify.
void CWorldDescServer::CancelTradeAgreement(int requester, const CString& name) {
    ForEachAgreementNamed(requester, name, [&](ITradeAgreement& agreement, const CTradeAgreementFacts& facts) {
        IServerTradeAgreement* server = AsServerAgreement(&agreement);
        if (server && server->GetState() == 4) server->SetState(9);
        for (int party : {facts.m_iFirstParty, facts.m_iSecondParty}) {
            const CPlayer* player = party > 0 && GetSettings() ? GetSettings()->FindPlayer(party) : nullptr;
            if (player) m_pHost->SendLegacyTradeAgreementResponse(player->m_iMessageTargetId, requester, name, 4, 9);
        }
    });
}

// Sends the parties 5 and 7, the values of enumEnd and enumEnded, and leaves the agreement's own
// state unchanged.
void CWorldDescServer::EndTradeAgreementByWar(int requester, const CString& name) {
    ForEachAgreementNamed(requester, name, [&](ITradeAgreement&, const CTradeAgreementFacts& facts) {
        for (int party : {facts.m_iFirstParty, facts.m_iSecondParty}) {
            const CPlayer* player = party > 0 && GetSettings() ? GetSettings()->FindPlayer(party) : nullptr;
            if (player) m_pHost->SendLegacyTradeAgreementResponse(player->m_iMessageTargetId, requester, name, 5, 7);
        }
    });
}

void CWorldDescServer::UpdateSightSharing() {
    std::vector<CTradeAgreementFacts> shares;
    for (const auto& agreement : GetTradeAgreements()) {
        const CTradeAgreementFacts facts = agreement->GetFacts();
        // Sight is shared only while per-turn amounts run between two players; a one-time map copy
        // does not count here.
        if (facts.m_iState == 4 && facts.m_bOngoingAmounts && facts.m_iFirstParty > 0 && facts.m_iSecondParty > 0)
            shares.push_back(facts);
    }
    for (const auto& proxy : m_PlayerProxies) {
        // Bit p stands for player p, so player numbers must stay below 32. Each player starts with
        // his own bit.
        int32_t mask = 1 << proxy->GetOwnPlayer();
        auto holds = [&mask](int p) { return (mask >> p & 1) != 0; };
        // Sharing passes along chains, so the list is gone through until a pass adds nothing. Say
        // 1 shares with 2, 2 shares with 3, and the agreements are listed in that order. Player 3
        // starts at 8, gains 2 in the first pass (12) and 1 in the second (14); the third changes
        // nothing. Bits are only ever added, so the loop ends.
        for (bool added = true; added;) {
            added = false;
            for (const CTradeAgreementFacts& f : shares) {
                const int a = f.m_iFirstParty;
                const int b = f.m_iSecondParty;
                if (f.m_bFirstMapCopy && holds(b) && !holds(a)) {
                    mask |= 1 << a;
                    added = true;
                }
                if (f.m_bSecondMapCopy && holds(a) && !holds(b)) {
                    mask |= 1 << b;
                    added = true;
                }
            }
        }
        proxy->m_iSharedSightMask = mask;
    }
}

// Appends one value per proxy at each call, 0 for a player without cities, so that positions keep
// matching turns. ProcessTurn calls it at the start of turn 1 and at the close of each completed
// turn.
void CWorldDescServer::RecordProductionHistory() {
    for (const auto& proxy : m_PlayerProxies) {
        float total = 0.0f;
        for (IWorldPoi* poi : GetAllObjects())
            if (poi->GetKind() == enumPoiCity && poi->GetOwner() == proxy->GetOwnPlayer())
                total += m_pSteps->GetCityProduction(*poi);
        proxy->m_TurnValues.push_back(total);
    }
}

// Adds to running totals that are not cleared here, so a second call in the same turn would count
// each site twice. Ownership is read at the moment of the call: a site taken in the last tic
// counts in full for its new owner.
void CWorldDescServer::AddResourceSiteTotals() {
    for (const auto& proxy : m_PlayerProxies) {
        for (IWorldPoi* poi : GetAllObjects()) {
            if (poi->GetKind() != enumPoiResourceSource || poi->GetOwner() != proxy->GetOwnPlayer()) continue;
            const auto* site = dynamic_cast<const CPoiObject*>(poi);
            if (!site) continue;
            CPoiObjectIdAndName identity;
            poi->FillIdentity(identity);
            // Gold, iron, oil and food totals are the proxy's first four doubles.
            const wchar_t* const names[4] = {L"Gold", L"Iron", L"Oil", L"Food"};
            for (int i = 0; i < 4; ++i)
                if (identity.m_strText == names[i]) proxy->m_Doubles[i] += site->GetResourceAmount();
        }
    }
}

CSmallGameReplayItemList& CWorldDescServer::GetSmallGameReplayList() { return *m_pReplayItems; }

CSmallGameReplayItemList* CWorldDescServer::GetProxyReplayList(int player) {
    CWorldDescPlayerProxy* proxy = GetPlayerProxy(player);
    if (!proxy) return nullptr;
    // The cast gives null both for a missing list and for one of another type; in the second case
    // the old list is destroyed and replaced by an empty one. The proxy owns the result.
    auto* list = dynamic_cast<CSmallGameReplayItemList*>(proxy->m_pReplayList.get());
    if (!list) {
        proxy->m_pReplayList = std::make_unique<CSmallGameReplayItemList>();
        list = static_cast<CSmallGameReplayItemList*>(proxy->m_pReplayList.get());
    }
    return list;
}

// Player 0 stands for the server's own list, which takes the true owners. ProcessTurn calls this
// after it has advanced the turn number, so the entries carry the new turn.
void CWorldDescServer::RecordReplayItems(int player) {
    CSmallGameReplayItemList* list = player == 0 ? m_pReplayItems.get() : GetProxyReplayList(player);
    if (!list) return;
    for (IWorldPoi* poi : GetAllObjects()) {
        if (poi->GetKind() != enumPoiCity && poi->GetKind() != enumPoiResourceSource) continue;
        float x = 0.0f, y = 0.0f;
        poi->GetPosition(x, y);
        int owner = poi->GetOwner();
        if (player > 0) {
            const auto* object = dynamic_cast<const CPoiObject*>(poi);
            // A player's list shows the owner his observer holds, which may differ from the true
            // one; objects he has no observer for are left out.
            const CPoiObserver* observer = object ? object->GetObserver(player) : nullptr;
            if (!observer) continue;
            owner = observer->GetState().m_nOwner;
        }
        list->UpdateRegion(poi->GetObjectId(), x, y, owner, GetCurrentTurn());
    }
}
