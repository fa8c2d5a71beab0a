// CAIMessageRouting: how messages reach the computer players on the host:
// replies to their proposals, trade offers, requests for their opinion of an
// offer and for their trade desires. The owner of the trade agreement record
// hands in the reader that turns a carried agreement into the facts the
// planner weighs.
#pragma once

#include <functional>

#include "net/MessageServices.h"

class CAIPlayerManager;
struct CAIIncomingMail;
struct CAITradeOffer;
class INationalGameEvent;

class CAIMessageRouting : public IMessageComputerPlayers {
public:
    // False when the record is no agreement the computer players can weigh.
    using AgreementReader = std::function<bool(const CMessageRecord&, CAITradeOffer&)>;
    // A mail or trade-offer game event as the computer player queues it;
    // false when it is neither.
    using EventReader = std::function<bool(const INationalGameEvent&, CAIIncomingMail&)>;

    explicit CAIMessageRouting(CAIPlayerManager& manager, AgreementReader reader = {}, EventReader events = {})
        : m_Manager(manager), m_Reader(std::move(reader)), m_EventReader(std::move(events)) {}

    bool HasComputerPlayer(int player) override;
    void QueueXMLMessageEvent(int player, int mailId, int fromPlayer, int reply) override;
    void QueueTradeOffer(int player, const CMessageRecord& agreement) override;
    // The opinion of the first party that is a computer player.
    bool RespondToTradeOffer(const CMessageRecord& agreement, CString& opinion, int& value) override;
    void SendTradeDesires(int player, int askingPlayer) override;
    // The world's hand-over of mail and trade offers addressed to a computer player.
    void QueueMailEvent(int player, const INationalGameEvent& mail);
    void QueueTradeOfferEvent(int player, const INationalGameEvent& offer);

private:
    bool Read(const CMessageRecord& record, CAITradeOffer& out) const { return m_Reader && m_Reader(record, out); }

    CAIPlayerManager& m_Manager;
    AgreementReader m_Reader;
    EventReader m_EventReader;
};
