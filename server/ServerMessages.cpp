// What the players' messages do to the server world. The message layer
// has already found the sender's player; every operation here acts for that
// player only and holds the world lock, so none overlaps a turn or an AI pass.
#include <algorithm>

#include "platform/Mutex.h"
#include "server/InternalMail.h"
#include "server/NationalGameEvent.h"
#include "server/ServerHost.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

// Party 0 stands for the open market, so a player number of 0 must not match it.
bool IsParty(const CTradeAgreement& agreement, int player) {
    return player > 0 && (player == agreement.m_nPartyA || player == agreement.m_nPartyB);
}

// The agreement's parties that are players of the game.
void CollectParties(const CWorldDescServer& server, const CTradeAgreement& agreement, std::vector<int>& parties) {
    // Starts from an empty list, so nothing is left over from the caller's earlier use. Party 0
    // and numbers the settings do not know are left out.
    parties.clear();
    for (int party : {agreement.m_nPartyA, agreement.m_nPartyB})
        if (party > 0 && server.GetSettings() && server.GetSettings()->FindPlayer(party)) parties.push_back(party);
}

}  // namespace

// Ignores a declaration against oneself or one naming a player without a proxy. The interaction is
// recorded before the feelings are sent, so the players receive the changed matrix.
void CWorldDescServer::DeclareWar(int declarer, int target) {
    qel::ScopedLock lock(GetMutex());
    if (m_bGameOver || declarer == target || !GetPlayerProxy(declarer) || !GetPlayerProxy(target)) return;
    AddDeclaredWarInteraction(declarer, target, GetCurrentTurn());
    SendForeignRelationsFeelings();
    CGameEventRef ref = MakeGameEvent<CGameEvent_PlayerDeclaration>();
    auto& declaration = static_cast<CGameEvent_PlayerDeclaration&>(*ref);
    declaration.m_iKind = 1;
    declaration.m_iDeclaring = declarer;
    declaration.m_iTarget = target;
    declaration.m_fTime = GetCurrentTime();
    declaration.SetRecipientsAll(GetSettings());
    // The server has it already: it is added and applied here.
    declaration.MarkSentTo(0);
    declaration.AddToWorld(*this);
    declaration.Apply(*this);
    // Sent last, when the server's world already holds the declaration and has applied it.
    m_pHost->SendNationalEvent(declaration, m_iServerTargetId);
}

void CWorldDescServer::UnsubmitTurn(int player, int turn) {
    qel::ScopedLock lock(GetMutex());
    if (!m_bGameOver) WithdrawSubmission(player, turn);
}

void CWorldDescServer::RestartTurnTimer() {
    qel::ScopedLock lock(GetMutex());
    ResetTurnTimer();
}

// Returns true when the response was taken, with the players to inform in parties. It does not
// report whether the exchange itself was carried out.
bool CWorldDescServer::AnswerTradeAgreement(int player, const CString& name, int response, int executorTarget,
                                            std::vector<int>& parties) {
    qel::ScopedLock lock(GetMutex());
    auto* agreement = dynamic_cast<CTradeAgreement*>(FindTradeAgreement(name));
    if (!agreement || !IsParty(*agreement, player)) return false;
    // An offer can be answered only in the turn it was made, while ending must stay possible
    // later. For an offer of turn 7, an acceptance in turn 8 fails here but an end goes through to
    // ApplyResponse.
    if (agreement->m_nOfferTurn != GetCurrentTurn() && response != CTradeAgreement::enumEnd) return false;
    // A forged agreement (negative amounts, technologies its giver lacks) is never accepted.
    if (response == CTradeAgreement::enumAccept && !agreement->IsSound(*this)) return false;
    if (!agreement->ApplyResponse(player, response)) return false;
    const int state = agreement->m_nState;
    if ((state == CTradeAgreement::enumActive || state == CTradeAgreement::enumComplete) &&
        agreement->CanBeFulfilled(*this, false, true, 1.0f))
        ExecuteTradeAgreement(executorTarget, *agreement);
    CollectParties(*this, *agreement, parties);
    return true;
}

// newState goes in as the state the sender asks for and, after a completed deal, comes back as the
// state the agreement really took.
bool CWorldDescServer::AnswerTradeAgreementLegacy(int player, const CString& name, int response, int& newState,
                                                  int executorTarget, std::vector<int>& parties) {
    using A = CTradeAgreement;
    qel::ScopedLock lock(GetMutex());
    auto* agreement = dynamic_cast<CTradeAgreement*>(FindTradeAgreement(name));
    if (!agreement || !IsParty(*agreement, player)) return false;
    const int state = agreement->m_nState;
    const bool proposer = player == agreement->m_nPartyA;
    // The sender names the new state: each may only be asked for by the
    // side it belongs to, or one party could settle a deal for the other.
    bool allowed = false;
    // Either party may end an active agreement. While it waits, party B completes or declines,
    // party A cancels, and either may report it expired. From any other state nothing is allowed.
    if (state == A::enumActive)
        allowed = newState == A::enumEnded;
    else if (state == A::enumWaiting)
        allowed = ((newState == A::enumComplete || newState == A::enumDeclined) && !proposer) ||
                  (newState == A::enumCancelled && proposer) || newState == A::enumExpired;
    if (!allowed) return false;
    if (newState == A::enumComplete) {
        if (!agreement->IsSound(*this) || !agreement->CanBeFulfilled(*this, true, true, 1.0f)) return false;
        // An ongoing agreement becomes active rather than complete. The state is set before the
        // execution, so that ExecuteTradeAgreement already sees the agreement as settled.
        agreement->m_nState = agreement->IsOngoing() ? A::enumActive : A::enumComplete;
        if (response >= A::enumAccept && response <= A::enumWithdraw) agreement->SetResponse(player, response);
        if (!ExecuteTradeAgreement(executorTarget, *agreement)) {
            // Back to waiting, the one state from which completion is allowed, so the offer can
            // still be answered.
            agreement->m_nState = state;
            return false;
        }
        newState = agreement->m_nState;
    } else {
        agreement->m_nState = newState;
        // A response outside the range from accept to withdraw is not stored, yet the change of
        // state stands.
        if (response >= A::enumAccept && response <= A::enumWithdraw) agreement->SetResponse(player, response);
    }
    CollectParties(*this, *agreement, parties);
    return true;
}

// Takes no lock itself; RelayMail calls it with the lock held. Both parties of a cancelled offer
// are told, the proposer included, as far as the settings know them.
void CWorldDescServer::WithdrawPendingOffers(int player, int playerTarget) {
    CWorldDescPlayerProxy* proxy = GetPlayerProxy(player);
    if (!proxy) return;
    const CWorldBuildDesc* settings = GetSettings();
    for (const CString& name : proxy->PrunePendingTradeAgreements()) {
        auto* older = dynamic_cast<CTradeAgreement*>(FindTradeAgreement(name));
        // Only an offer still unanswered; one taken meanwhile stands.
        if (!older || older->m_nState != CTradeAgreement::enumWaiting) continue;
        older->m_nState = CTradeAgreement::enumCancelled;
        for (int party : {older->m_nPartyA, older->m_nPartyB}) {
            const CPlayer* entry = party > 0 && settings ? settings->FindPlayer(party) : nullptr;
            if (entry)
                m_pHost->SendLegacyTradeAgreementResponse(entry->m_iMessageTargetId, playerTarget, name,
                                                          CTradeAgreement::enumEnd, CTradeAgreement::enumCancelled);
        }
    }
}

// True means the caller has to pass the mail on to the players in forwardTo. False covers
// refusals, but also a deal with the open market, which is answered directly; busy alone tells
// that the lock was not obtained and nothing was examined.
bool CWorldDescServer::RelayMail(int sender, int senderTarget, CInternalMail& mail, std::vector<int>& forwardTo,
                                 bool* busy) {
    forwardTo.clear();
    if (busy) *busy = false;
    // A limited wait: if a turn holds the world for longer, the mail is reported as busy instead
    // of blocking its sender's thread.
    qel::ScopedLock lock(GetMutex(), kMailLockWaitMs);
    if (!lock.IsLocked()) {
        if (busy) *busy = true;
        return false;
    }
    const CWorldBuildDesc* settings = GetSettings();
    if (!settings || !settings->FindPlayer(sender)) return false;
    // A mail that claims another writer is not passed on.
    if (mail.m_nSender != sender) return false;
    CTradeAgreement* offer = mail.GetAgreement();
    if (!offer) {
        // Plain mail goes once to each known player: recipients 3, 3 and 9, with 9 not in the
        // game, give just 3.
        for (int recipient : mail.m_Recipients)
            if (recipient > 0 && settings->FindPlayer(recipient) &&
                std::find(forwardTo.begin(), forwardTo.end(), recipient) == forwardTo.end())
                forwardTo.push_back(recipient);
        return !forwardTo.empty();
    }
    // Only the sender's own offer, once, and one he can pay for.
    if (offer->m_nPartyA != sender || FindTradeAgreement(offer->m_strName)) return false;
    if (!offer->IsSound(*this) || !offer->CanBeFulfilled(*this, true, true, 1.0f)) return false;
    // An offer to the open market needs no answer, so it is settled at once on a copy. The copy
    // joins the world only after its execution succeeded; a failed one leaves no agreement behind.
    if (offer->m_nPartyB == 0) {
        auto deal = std::make_unique<CTradeAgreement>();
        deal->CopyFrom(*offer);
        deal->m_bFlag2 = true;
        deal->m_nState = deal->IsOngoing() ? CTradeAgreement::enumActive : CTradeAgreement::enumComplete;
        if (!ExecuteTradeAgreement(senderTarget, *deal)) return false;
        // The name is copied out first, because deal is empty after the move.
        const CString name = deal->m_strName;
        AddTradeAgreement(std::move(deal));
        m_pHost->SendTradeAgreementResponseToPlayer(senderTarget, m_iServerTargetId, CTradeAgreement::enumAccept, name);
        return false;
    }
    if (offer->m_nState != CTradeAgreement::enumPreparing) return false;
    // Must precede the registration below: the new offer becomes waiting and pending itself, and
    // could otherwise be withdrawn along with the older ones.
    WithdrawPendingOffers(sender, senderTarget);
    offer->m_nAuthor = sender;
    offer->m_bFlag1 = true;
    offer->m_bFlag2 = false;
    offer->m_nState = CTradeAgreement::enumWaiting;
    // The turn that AnswerTradeAgreement compares with the current one.
    offer->m_nOfferTurn = GetCurrentTurn();
    auto registered = std::make_unique<CTradeAgreement>();
    // The fields are set on the mail's offer before copying, so the recipient's offer and the
    // world's own agree.
    registered->CopyFrom(*offer);
    AddTradeAgreement(std::move(registered));
    if (CWorldDescPlayerProxy* proxy = GetPlayerProxy(sender))
        proxy->AddPendingTradeResponse({offer->m_strName, false, sender});
    if (settings->FindPlayer(offer->m_nPartyB)) forwardTo.push_back(offer->m_nPartyB);
    return !forwardTo.empty();
}
