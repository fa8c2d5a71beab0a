// In-game mail and trade offers, both national events: a mail carries a
// subject, a text, optional answer choices and an optional trade agreement;
// an offer carries a trade agreement. The sender's machine stamps and sends
// them; every world that receives one files it (inbox, sent mail, incoming
// and outgoing offers) and tells its computer player. On the server an offer
// to no player (the open market) is carried out at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/IntList.h"
#include "server/NationalGameEvent.h"

class CTradeAgreement;
class CWorldDescServer;

struct CIMailResponseOption {
    int32_t m_nCode = 0;
    CString m_strText;
};

class CGameEvent_IMail : public CNationalGameEvent {
public:
    static constexpr int32_t kVersion = 100;

    CGameEvent_IMail();
    ~CGameEvent_IMail() override;

    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    CGameEventRef Clone() const override;
    void AddToWorld(CWorldDesc& world) override;
    void Apply(CWorldDesc& world) override;
    bool IsMailOrTradeAgreement() const override { return true; }
    std::string GetPBEMEventType() const override { return "Mail"; }

    void SetSubject(const CString& subject) { m_strSubject = subject; }
    void SetText(const CString& text) { m_strBody = text; }
    void AddResponseOption(int code, const CString& text) { m_ResponseOptions.push_back({code, text}); }
    // "%s | Turn %d": the time of day and the turn.
    CString GetTitle() const;
    bool IsAddressee(int player) const { return m_Addressees.Contains(player); }
    // Sends the mail from the sender's world: a person's own player world
    // (the mail is applied there first) or, for a computer player, the server
    // world. False when nothing was sent (unknown sender, a person without
    // his world here).
    bool Send(CWorldDesc& world, const std::function<void(CMessage2&)>& sink = {});
    // Owns the agreement (null: none).
    void SetAgreement(std::unique_ptr<CTradeAgreement> agreement);
    CTradeAgreement* GetAgreement() const { return m_pAgreement.get(); }
    CString GetText() const { return m_strBody; }
    // A team suggestion travels as its key and its members, proposer included.
    void SetTeamSuggestion(const CString& key, const CIntList& members) {
        m_strFourthText = key;
        m_SecondIds = members;
    }
    CString GetTeamKey() const { return m_strFourthText; }
    const CIntList& GetSuggestedPlayers() const { return m_SecondIds; }
    const CIntList& GetLocations() const { return m_FirstIds; }

    int32_t m_nSender = 0;
    CIntList m_Addressees;
    CString m_strSubject;
    CString m_strTimeOfDay;
    CString m_strBody;
    bool m_bRead = false;
    bool m_bReplied = false;
    CString m_strFourthText;  // team-suggestion key
    CIntList m_FirstIds;      // location object ids
    CIntList m_SecondIds;     // suggested team members (not in version 1 records)
    int32_t m_nMailKind = 0;  // computer players: 3 a peace offer, 7 a concession
    int32_t m_nRequestId = 0;
    int32_t m_nTurn = 0;
    int32_t m_nValueA = 0;
    int32_t m_nValueB = 0;
    bool m_bFlag = false;
    std::vector<CIMailResponseOption> m_ResponseOptions;
    int32_t m_nValueC = 0;

private:
    void Stamp(const CWorldDesc& world);
    std::unique_ptr<CTradeAgreement> m_pAgreement;
};

class CGameEvent_TradeAgreement : public CNationalGameEvent {
public:
    CGameEvent_TradeAgreement();
    ~CGameEvent_TradeAgreement() override;

    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    CGameEventRef Clone() const override;
    void AddToWorld(CWorldDesc& world) override;
    void Apply(CWorldDesc& world) override;
    bool IsMailOrTradeAgreement() const override { return true; }
    std::string GetPBEMEventType() const override { return "TradeOffer"; }
    // The server learns which player's machine sent the offer.
    void SetSenderPlayer(int player) override { m_nSenderPlayer = player; }

    CString GetTitle() const;
    // Sends the offer from the proposer's own player world (applied there
    // first); false when that world is not the proposer's.
    bool Send(CWorldDesc& world, const std::function<void(CMessage2&)>& sink = {});
    CTradeAgreement& GetAgreement() const { return *m_pAgreement; }

    int32_t m_nProposer = 0;
    int32_t m_nPartner = 0;  // below 1: the open market
    CString m_strTimeOfDay;
    bool m_bRead = false;
    bool m_bAnswered = false;
    int32_t m_nTurn = 0;
    int32_t m_nValueA = 0;
    bool m_bFlag = false;
    int32_t m_nValueB = 0;
    int32_t m_nSenderPlayer = -1;  // not saved; -1 until the server learns it

private:
    void ExecuteOnServer(CWorldDescServer& server);
    std::unique_ptr<CTradeAgreement> m_pAgreement;
};

// Files the two kinds with the object reader (class ids 21 and 58).
void RegisterMailAndTradeOfferEvents();

class CMessageRecord;
// A mail or offer that reached a computer player's own message target. The
// host keeps no world for a computer player, and the server world has its
// own copy, so the event is not applied again: a mail addressed to the
// player is queued with it (an offer was queued when the server applied
// it). False when the record carries neither kind.
bool DeliverMailToComputerPlayer(int player, CMessageRecord& record);
