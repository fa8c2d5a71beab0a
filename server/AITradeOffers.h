// What the computer players weigh of a trade agreement, read from the records
// that carry one: the agreement's message record, a national event record of
// a trade offer or a mail with an agreement, and those game events
// themselves. The host hands these readers to the computer players' message
// routing (CAIMessageRouting), which cannot see the agreement record.
#pragma once

#include <memory>

#include "net/MessageRecord.h"
#include "server/TradeAgreement.h"

struct CAIIncomingMail;
struct CAITradeOffer;
class INationalGameEvent;

// A trade agreement as a message carries it (a proposal to a player).
class CTradeAgreementRecord : public CMessageRecord {
public:
    void Write(CByteStream& stream) const override { m_Agreement.Write(stream); }
    bool Read(CByteStream& stream) override;
    std::unique_ptr<CMessageRecord> Duplicate() const override;
    int GetTurn() const override { return m_Agreement.m_nOfferTurn; }

    CTradeAgreement m_Agreement;
};

// Installs the agreement's record for the messages that carry it.
void RegisterTradeAgreementRecord();

void FillAITradeOffer(const CTradeAgreement& agreement, CAITradeOffer& out);
// The routing's agreement reader: an agreement record, or a national event
// record holding a trade offer or a mail with an agreement.
bool ReadAITradeOffer(const CMessageRecord& record, CAITradeOffer& out);
// The routing's event reader: a mail (its sender and any agreement) or a
// trade offer (its proposer and agreement).
bool ReadAIIncomingMail(const INationalGameEvent& event, CAIIncomingMail& out);
