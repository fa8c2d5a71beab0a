/*
 * Hands incoming messages to the AI player they concern, either into its queues or straight to its
 * planner when an opinion or trade desires are wanted. A player number without an AI player is
 * ignored. Agreements and events must first pass the readers given at construction; if a reader is
 * absent or refuses, nothing is delivered.
 */
#include "ai/AIMessageRouting.h"

#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "ai/StrategicAIPlanner.h"
#include "server/AITradeOffer.h"

bool CAIMessageRouting::HasComputerPlayer(int player) { return m_Manager.GetAIPlayer(player) != nullptr; }

void CAIMessageRouting::QueueXMLMessageEvent(int player, int mailId, int fromPlayer, int reply) {
    if (CAIPlayer* p = m_Manager.GetAIPlayer(player)) p->QueueMailResponse({reply, mailId, fromPlayer});
}

void CAIMessageRouting::QueueTradeOffer(int player, const CMessageRecord& agreement) {
    CAIPlayer* p = m_Manager.GetAIPlayer(player);
    CAITradeOffer offer;
    if (p && Read(agreement, offer)) p->QueueTradeOffer(offer);
}

bool CAIMessageRouting::RespondToTradeOffer(const CMessageRecord& agreement, CString& opinion, int& value) {
    CAITradeOffer offer;
    if (!Read(agreement, offer)) return false;
    // Party A is asked first, so between two computer players only A's opinion is returned.
    for (int party : {offer.m_nPartyA, offer.m_nPartyB})
        if (CAIPlayer* p = m_Manager.GetAIPlayer(party)) {
            p->GetPlanner().RespondToTradeOffer(offer, opinion, value);
            return true;
        }
    return false;
}

void CAIMessageRouting::SendTradeDesires(int player, int askingPlayer) {
    if (CAIPlayer* p = m_Manager.GetAIPlayer(player)) p->GetPlanner().SendTradeDesires(askingPlayer);
}

void CAIMessageRouting::QueueMailEvent(int player, const INationalGameEvent& mail) {
    CAIPlayer* p = m_Manager.GetAIPlayer(player);
    CAIIncomingMail queued;
    if (p && m_EventReader && m_EventReader(mail, queued)) p->QueueIncomingMail(queued);
}

void CAIMessageRouting::QueueTradeOfferEvent(int player, const INationalGameEvent& offer) {
    CAIPlayer* p = m_Manager.GetAIPlayer(player);
    CAIIncomingMail queued;
    // An event that reads as mail without an agreement is not queued here.
    if (p && m_EventReader && m_EventReader(offer, queued) && queued.m_bHasAgreement) p->QueueTradeOffer(queued.m_Agreement);
}
