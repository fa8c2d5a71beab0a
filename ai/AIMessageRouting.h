// CAIMessageRouting: how messages reach the computer players on the host:
// replies to their proposals, trade offers, requests for their opinion of an
// offer and for their trade desires. The owner of the trade agreement record
// hands in the reader that turns a carried agreement into the facts the
// planner weighs.
#pragma once

#include <functional>

#include "net/MessageServices.h"

class CAIPlayerManager;
struct CAITradeOffer;

class CAIMessageRouting : public IMessageComputerPlayers {
public:
    // False when the record is no agreement the computer players can weigh.
    using AgreementReader = std::function<bool(const CMessageRecord&, CAITradeOffer&)>;

    explicit CAIMessageRouting(CAIPlayerManager& manager, AgreementReader reader = {})
        : m_Manager(manager), m_Reader(std::move(reader)) {}

    bool HasComputerPlayer(int player) override;
    void QueueXMLMessageEvent(int player, int mailId, int fromPlayer, int reply) override;
    void QueueTradeOffer(int player, const CMessageRecord& agreement) override;
    // The opinion of the first party that is a computer player.
    bool RespondToTradeOffer(const CMessageRecord& agreement, CString& opinion, int& value) override;
    void SendTradeDesires(int player, int askingPlayer) override;

private:
    bool Read(const CMessageRecord& record, CAITradeOffer& out) const { return m_Reader && m_Reader(record, out); }

    CAIPlayerManager& m_Manager;
    AgreementReader m_Reader;
};
