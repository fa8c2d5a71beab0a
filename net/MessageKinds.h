// The game-play message kinds: chat, turn submission, declarations of war,
// feelings, tag-text notes, national events, the pause switch, trade
// responses, opinions and desires, in-game mail and team suggestions.
// Each writes its class-id header and fields, then the sender and targets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/Message.h"
#include "net/MessageRecord.h"

// The boilerplate every queued kind shares: its class id and its Clone.
#define QEL_MESSAGE_KIND(Class, Id)                                   \
    static constexpr int kClassId = Id;                               \
    std::unique_ptr<CMessage2> Clone() const override {               \
        auto copy = std::make_unique<Class>();                        \
        copy->CopyFrom(*this);                                        \
        return copy;                                                  \
    }

class CMessage_TextMessage : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage_TextMessage, 4)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;
    std::string GetPBEMEventType() const override { return "IM"; }
    CString GetPBEMSummary() const override;

    int32_t m_iChannel = 0;
    int32_t m_iScope = 0;  // 1 private, 2 group, 3 everyone
    CString m_strText;
};

// The four kinds that carry (player, turn).
class CMessage2_PlayerTurn : public CMessage2 {
public:
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;

    int32_t m_iPlayer = 0;
    int32_t m_iTurn = 0;

protected:
    virtual int ClassId() const = 0;
    // "%s Submitted Turn %d" style summaries; empty when there is no such player.
    CString TurnSummary(const wchar_t* format) const;
    void ExecuteSubmitted();
    void ExecuteUnsubmitted();
};

class CMessage2_PlayerSubmittedTurn : public CMessage2_PlayerTurn {
public:
    QEL_MESSAGE_KIND(CMessage2_PlayerSubmittedTurn, 11)
    void Execute(const MessageObservers&) override { ExecuteSubmitted(); }
    std::string GetPBEMEventType() const override { return "SubmittedTurn"; }
    CString GetPBEMSummary() const override { return TurnSummary(L"%s Submitted Turn %d"); }

protected:
    int ClassId() const override { return kClassId; }
};

class CMessage2_PlayerUnSubmittedTurn : public CMessage2_PlayerTurn {
public:
    QEL_MESSAGE_KIND(CMessage2_PlayerUnSubmittedTurn, 12)
    void Execute(const MessageObservers&) override { ExecuteUnsubmitted(); }
    std::string GetPBEMEventType() const override { return "UnSubmittedTurn"; }
    CString GetPBEMSummary() const override { return TurnSummary(L"%s Unsubmitted Turn %d"); }

protected:
    int ClassId() const override { return kClassId; }
};

class CMessage2_AIPlayerReadyToSubmitTurn : public CMessage2_PlayerTurn {
public:
    QEL_MESSAGE_KIND(CMessage2_AIPlayerReadyToSubmitTurn, 48)
    void Execute(const MessageObservers&) override { ExecuteSubmitted(); }

protected:
    int ClassId() const override { return kClassId; }
};

class CMessage2_AIPlayerNotReadyToSubmitTurn : public CMessage2_PlayerTurn {
public:
    QEL_MESSAGE_KIND(CMessage2_AIPlayerNotReadyToSubmitTurn, 49)
    void Execute(const MessageObservers&) override { ExecuteUnsubmitted(); }

protected:
    int ClassId() const override { return kClassId; }
};

// Addressed only to human non-play-by-email targets and the server.
class CMessage2_DeclareWarMessage : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_DeclareWarMessage, 16)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;
    void SetTargets(const CIntList&) override {}
    void AddTarget(int32_t) override {}
    void AddAllTargets() override {}
    void AddHumanTargets() override {}
    void AddGamePlayerTargets() override {}

    int32_t m_iTargetPlayer = 0;
};

class CMessage2_ForeignRelationsFeelings : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_ForeignRelationsFeelings, 23)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    int32_t m_iSize = 0;            // n
    std::vector<float> m_Feelings;  // n x n, element a + b*n
};

class CMessage2_GenericXML : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_GenericXML, 19)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    std::string m_strXML;  // tag text, kept narrow
};

// The mail reply: the tag text that answers mail `mailId` with the option of
// value `reply`, exactly as the reader above parses it.
CString MakeMailReplyText(int mailId, int reply);
// Sends that reply from this machine's own target to the mail's sender's
// target (the mail window, when the player picks a response option). Nothing
// when no message manager is installed or the target is not above 0.
void SendMailReply(int mailId, int reply, int senderTargetId);

// Who controls a slot, as the host's tools changed it: the tag text telling
// every copy that `player` is now played at computer kind `kind` (3-5). Each
// copy keeps its own settings record, and the copy the server moves to makes
// its computer players from it.
CString MakePlayerControllerText(int player, int kind);
// Sends it from the game server's target to every human target that is not a
// play-by-email one (`toTarget` 0), or to that target alone.
void SendPlayerController(int player, int kind, int toTarget = 0);

// Base of the kinds that carry one record owned by another subsystem.
class CMessage2_WithRecord : public CMessage2 {
public:
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;

    std::unique_ptr<CMessageRecord> m_pRecord;

protected:
    virtual int ClassId() const = 0;
    virtual EMessageRecord RecordKind() const = 0;
};

#define QEL_RECORD_KIND(Class, Id, Record)                                   \
    QEL_MESSAGE_KIND(Class, Id)                                              \
protected:                                                                   \
    int ClassId() const override { return Id; }                              \
    EMessageRecord RecordKind() const override { return EMessageRecord::Record; } \
public:

class CMessage2_NationalGameEvent : public CMessage2_WithRecord {
public:
    QEL_RECORD_KIND(CMessage2_NationalGameEvent, 30, NationalGameEvent)
    void Execute(const MessageObservers& observers) override;
    std::string GetPBEMEventType() const override;
    CString GetPBEMSummary() const override;
};

class CMessage2_RequestTradeAgreementOpinion : public CMessage2_WithRecord {
public:
    QEL_RECORD_KIND(CMessage2_RequestTradeAgreementOpinion, 45, TradeAgreement)
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_TradeDesires : public CMessage2_WithRecord {
public:
    QEL_RECORD_KIND(CMessage2_TradeDesires, 60, TradeDesires)
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_InternalMail : public CMessage2_WithRecord {
public:
    QEL_RECORD_KIND(CMessage2_InternalMail, 10, InternalMail)
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_PauseGameTimer : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_PauseGameTimer, 41)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    bool m_bPaused = false;
};

class CMessage2_TradeAgreementResponse : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_TradeAgreementResponse, 42)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    int32_t m_iResponder = 0;  // player number, 0 the server
    int32_t m_iResponse = 0;
    CString m_strAgreementId;
};

class CMessage2_TradeAgreementOpinion : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_TradeAgreementOpinion, 46)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    CString m_strOpinion;
    int32_t m_iValue = 0;
};

class CMessage2_RequestTradeDesires : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_RequestTradeDesires, 59)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_PlayerTeamSuggested : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_PlayerTeamSuggested, 62)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    CString m_strTeamName;
    CString m_strTeamId;
    int32_t m_iTurn = 0;
    std::vector<int32_t> m_Members;  // player numbers
};

class CMessage2_PlayerTeamSuggestedResponse : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_PlayerTeamSuggestedResponse, 63)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    bool m_bApproved = false;
    CString m_strTeamId;
    CString m_strTeamName;
};
