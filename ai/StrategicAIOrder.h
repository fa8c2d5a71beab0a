// Strategic orders: a computer player's peace offers and concessions. Each
// sends a mail with answer options and collects the answers; the planner keeps
// them for the rest of the game.
#pragma once

#include <utility>
#include <vector>

#include "platform/String.h"

class CStrategicAIPlanner;
struct CAIMail;

// The answers to one order's mail. Replies: 1 accepts, 2 declines.
class CStategicOrderResponseObserver {
public:
    virtual ~CStategicOrderResponseObserver() = default;
    // Ignored unless the player is expected and has not replied yet.
    virtual bool AddReply(int player, int value);
    // The recorded reply; 0 when none.
    virtual int LookUpReply(int player) const;
    bool IsExpected(int player) const;
    bool AllAccepted() const;

    int m_nMailId = 0;
    std::vector<std::pair<int, int>> m_Replies;  // (player, value)
    std::vector<int> m_ExpectedResponders;
};

class CStrategicAIOrder {
public:
    CStrategicAIOrder(CStrategicAIPlanner& owner, int otherPlayer) : m_nOtherPlayer(otherPlayer), m_Owner(owner) {}
    virtual ~CStrategicAIOrder() = default;
    CStrategicAIOrder(const CStrategicAIOrder&) = delete;
    CStrategicAIOrder& operator=(const CStrategicAIOrder&) = delete;

    virtual float Value() const { return 1.0f; }
    // Sends the order's mail.
    virtual void Issue(int turn) = 0;
    bool IsResponseTo(int mailId) const { return mailId == m_Observer.m_nMailId; }
    virtual void OnResponse(int value, int mailId, int player) = 0;
    virtual bool MatchesAgreement(const CString& name) const { (void)name; return false; }
    virtual void OnAgreementResponse() {}

    int m_nIssueTurn = 0;
    bool m_bIssued = false;
    int m_nOtherPlayer;
    CStategicOrderResponseObserver m_Observer;

protected:
    // Marks the order issued, takes the next proposal id as the mail id and
    // expects the addressee's answer; returns the mail to fill and send.
    CAIMail BeginIssue(int turn, int kind);
    CStrategicAIPlanner& m_Owner;
};

class CStrategicAIOrder_OfferPeaceTreaty : public CStrategicAIOrder {
public:
    using CStrategicAIOrder::CStrategicAIOrder;
    void Issue(int turn) override;
    void OnResponse(int value, int mailId, int player) override;
    bool MatchesAgreement(const CString& name) const override { return name == m_strAgreementName; }

    CString m_strText = CString("We should sign a peace agreement.  This war has gone on far too long.");
    CString m_strAgreementName;
};

class CStrategicAIOrder_ConcedeGame : public CStrategicAIOrder {
public:
    using CStrategicAIOrder::CStrategicAIOrder;
    void Issue(int turn) override;
    void OnResponse(int value, int mailId, int player) override;
};

// The peace offer's text id for a war of that many turns: 83, 84 or 85.
int PeaceOfferTextId(int turnsAtWar);
// The English default of a diplomatic text id, looked up in the text table.
CString DiplomaticText(int id);
