// IAIDiplomacyOutbox: how a computer player's diplomacy leaves it. The real
// one sends through the message manager; tests drain a recording one.
#pragma once

#include <vector>

#include "platform/String.h"

class CTradeDesires;

// An internal mail from a computer player.
struct CAIMail {
    int m_iFrom = 0;
    int m_iTo = 0;
    int m_iKind = 0;       // 3 peace offer, 7 concession, 0 plain note
    int m_iRequestId = 0;  // the proposal id the answers quote
    int m_iValueB = 60;
    CString m_strSubject;
    CString m_strBody;
    std::vector<std::pair<int, CString>> m_Options;  // (reply value, text)
    // The attached peace treaty, when there is one.
    bool m_bPeaceTreaty = false;
    CString m_strAgreementName;
    int m_iOfferTurn = 0;
    // Ids of the units the mail is about.
    std::vector<int> m_UnitIds;
};

class IAIDiplomacyOutbox {
public:
    virtual ~IAIDiplomacyOutbox() = default;
    // A declaration of war from the sender's target to the server, naming the player.
    virtual void DeclareWar(int senderTargetId, int onPlayer) = 0;
    virtual void SendMail(const CAIMail& mail) = 0;
    // The sender resigns (the payload is its player number).
    virtual void SendResign(int senderTargetId, int player) = 0;
    // 1 accept, 2 decline.
    virtual void SendTradeAgreementResponse(int senderTargetId, int response, const CString& agreementName) = 0;
    virtual void SendTradeDesires(int senderTargetId, int recipientTargetId, const CTradeDesires& desires) = 0;
};
