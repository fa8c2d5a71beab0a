/*
 * Sends the strategic planner's diplomacy and matches the answers to what was sent.
 * IssueDiplomaticOrders turns the concession desire and the relations plan into war declarations,
 * notes and order objects; an order fills its mail through BeginIssue and is then kept in
 * m_Orders. Replies come back through HandleMailResponse, which finds the order by mail id, or
 * HandleTradeAgreementResponse, which finds it by agreement name. The order's observer records who
 * was asked and what each one answered.
 */
#include "ai/StrategicAIOrder.h"

#include <algorithm>

#include "ai/AIDiplomacyOutbox.h"
#include "ai/AIPlannerGame.h"
#include "ai/StrategicAIPlanner.h"
#include "core/LanguageTable.h"
#include "platform/Random.h"

namespace {

struct DiplomaticTextEntry {
    int id;
    const char* english;
};

// An id must be listed here to have a text; DiplomaticText returns an empty string for others.
const DiplomaticTextEntry kTexts[] = {
    {83, "We should sign a peace agreement."},
    {84, "We should sign a peace agreement.  This war has gone on for too long."},
    {85, "We should sign a peace agreement.  There is nothing to be gained from perpetual war."},
    {86, "Our continued peace has been a benefit to our people, and our nations."},
    {87, "Continued Peace"},
    {1325, "I Concede"},
    {1326, "I think we know who is going to win this war.  I am willing to concede."},
    {1327, "Yes, I accept your surrender."},
    {1328, "No, I do not accept."},
    {1331, "I suggest peace"},
};

}  // namespace

CString DiplomaticText(int id) {
    for (const auto& t : kTexts)
        if (t.id == id) return GetLanguageText(id, CString(t.english));
    return CString();
}

// Up to 10 turns of war give 83, 11 to 20 give 84, and from 21 on 85.
int PeaceOfferTextId(int turnsAtWar) { return turnsAtWar <= 10 ? 83 : turnsAtWar > 20 ? 85 : 84; }

// Answers

bool CStategicOrderResponseObserver::IsExpected(int player) const {
    return std::find(m_ExpectedResponders.begin(), m_ExpectedResponders.end(), player) != m_ExpectedResponders.end();
}

// Only the first answer of an expected player counts. The loop catches a recorded answer of 0,
// which LookUpReply cannot tell from no answer.
bool CStategicOrderResponseObserver::AddReply(int player, int value) {
    if (!IsExpected(player) || LookUpReply(player) != 0) return false;
    for (const auto& r : m_Replies)
        if (r.first == player) return false;
    m_Replies.emplace_back(player, value);
    return true;
}

int CStategicOrderResponseObserver::LookUpReply(int player) const {
    for (const auto& [p, v] : m_Replies)
        if (p == player) return v;
    return 0;
}

// Only the value 1 is acceptance; a missing answer counts as refusal.
bool CStategicOrderResponseObserver::AllAccepted() const {
    for (int p : m_ExpectedResponders)
        if (LookUpReply(p) != 1) return false;
    return true;
}

// Orders

CAIMail CStrategicAIOrder::BeginIssue(int turn, int kind) {
    m_nIssueTurn = turn;
    m_bIssued = true;
    // This id ties replies to the order, so it must be drawn before the mail is filled.
    m_Observer.m_nMailId = m_Owner.GetGame().NextProposalId();
    if (!m_Observer.IsExpected(m_nOtherPlayer)) m_Observer.m_ExpectedResponders.push_back(m_nOtherPlayer);
    CAIMail mail;
    mail.m_iFrom = m_Owner.GetPlayer();
    mail.m_iTo = m_nOtherPlayer;
    mail.m_iKind = kind;
    mail.m_iRequestId = m_Observer.m_nMailId;
    return mail;
}

void CStrategicAIOrder_OfferPeaceTreaty::Issue(int turn) {
    CAIMail mail = BeginIssue(turn, 3);
    mail.m_strSubject = DiplomaticText(1331);
    mail.m_strBody = m_strText;
    mail.m_bPeaceTreaty = true;
    // Kept in the order as well as in the mail, because the answer to the agreement is matched by
    // name.
    m_strAgreementName = m_Owner.GetGame().MakeUniqueId();
    mail.m_strAgreementName = m_strAgreementName;
    mail.m_iOfferTurn = turn;
    m_Owner.GetOutbox().SendMail(mail);
}

void CStrategicAIOrder_OfferPeaceTreaty::OnResponse(int value, int mailId, int player) {
    // Acceptance of the peace itself travels with the attached agreement.
    if (mailId == m_Observer.m_nMailId) m_Observer.AddReply(player, value);
}

void CStrategicAIOrder_ConcedeGame::Issue(int turn) {
    CAIMail mail = BeginIssue(turn, 7);
    mail.m_strSubject = DiplomaticText(1325);
    mail.m_strBody = DiplomaticText(1326);
    // The option numbers are the reply values: 1 is what AllAccepted looks for, 2 declines.
    mail.m_Options = {{1, DiplomaticText(1327)}, {2, DiplomaticText(1328)}};
    m_Owner.GetOutbox().SendMail(mail);
}

void CStrategicAIOrder_ConcedeGame::OnResponse(int value, int mailId, int player) {
    // A repeated reply stops here, so it cannot trigger a second resignation.
    if (mailId != m_Observer.m_nMailId || !m_Observer.AddReply(player, value)) return;
    if (m_Observer.m_Replies.size() == m_Observer.m_ExpectedResponders.size() && m_Observer.AllAccepted())
        m_Owner.GetOutbox().SendResign(m_Owner.GetMessageTargetId(), m_Owner.GetPlayer());
}

// The planner's diplomacy

void CStrategicAIPlanner::IssueDiplomaticOrders() {
    int p = m_iPlayer;
    int turn = m_Game.GetCurrentTurn();
    if (ConcedeDesire > 0.99f) {
        int addressee = 0;
        // There is no break, so the last live player other than this one is chosen.
        for (int i : m_Game.GetPlayersInListOrder())
            if (i != p && m_Game.IsPlayerLive(i)) addressee = i;
        // With no earlier concession, -100 makes the gap long enough from the first turn on.
        // Issued orders in m_Orders serve as the record of past ones.
        int last = -100;
        for (const auto& o : m_Orders)
            if (dynamic_cast<const CStrategicAIOrder_ConcedeGame*>(o.get())) last = std::max(last, o->m_nIssueTurn);
        // The threshold is drawn anew on each call. If it comes out as 13 after a concession on
        // turn 20, the next one needs turn 34 or later.
        if (addressee != 0 && qel::Rand() % 8 + 10 < turn - last) {
            auto order = std::make_unique<CStrategicAIOrder_ConcedeGame>(*this, addressee);
            order->Issue(turn);
            m_Orders.push_back(std::move(order));
        }
    }
    int players = std::min(m_Game.GetNumberOfPlayers(), m_n);
    for (int i = 1; i <= players; ++i) {
        if (i == p) continue;
        switch (RelationsPlan.Get(p, i)) {
            case kPlanStartWar:
                m_Game.SetRelation(p, i, kRelationWar);
                m_Game.SetRelation(i, p, kRelationWar);
                m_Outbox.DeclareWar(m_iMessageTargetId, i);
                break;
            case kPlanMakePeace: {
                int t = m_Game.GetTurnsAtWar(p, i);
                // The seed gives each planner its own steady patience: seed 7 gives 7 % 3 + 3 = 4,
                // so both the war and the time since the last offer must have reached 4 turns.
                int u = m_iSeed % 3 + 3;
                if (turn - GetLastOfferTurn(i) >= u && t >= u) {
                    auto order = std::make_unique<CStrategicAIOrder_OfferPeaceTreaty>(*this, i);
                    order->m_strText = DiplomaticText(PeaceOfferTextId(t));
                    order->Issue(turn);
                    m_Orders.push_back(std::move(order));
                    SetLastOfferTurn(i, turn);
                }
                break;
            }
            case kPlanMaintainPeace:
                // Shares the last-offer turn with peace offers, so either kind of mail delays the
                // other. Seed 7 waits 7 % 6 + 5 = 6 turns.
                if (turn - GetLastOfferTurn(i) >= m_iSeed % 6 + 5) {
                    CAIMail note;
                    note.m_iFrom = p;
                    note.m_iTo = i;
                    note.m_strSubject = DiplomaticText(87);
                    note.m_strBody = DiplomaticText(86);
                    m_Outbox.SendMail(note);
                    SetLastOfferTurn(i, turn);
                }
                break;
            default:
                break;
        }
    }
}

// At most one order gets the reply, the first issued one that matches.
void CStrategicAIPlanner::HandleMailResponse(int value, int mailId, int player) {
    if (mailId == 0) return;
    for (const auto& o : m_Orders)
        if (o->m_bIssued && o->IsResponseTo(mailId)) {
            o->OnResponse(value, mailId, player);
            return;
        }
}

// Returns true only if an issued order matched; player 0 and the planner's own player are turned
// away first.
bool CStrategicAIPlanner::HandleTradeAgreementResponse(const CString& agreementName, int player) {
    if (player == 0 || player == m_iPlayer) return false;
    for (const auto& o : m_Orders)
        if (o->m_bIssued && o->MatchesAgreement(agreementName)) {
            o->OnAgreementResponse();
            return true;
        }
    return false;
}
