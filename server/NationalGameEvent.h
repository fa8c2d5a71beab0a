// Events that concern nations rather than a map object: treaties, wars and
// sneak attacks, teams, a player's elimination or victory, air raids and
// reinforcements. The server raises them, keeps them in its list and sends
// them to their recipients, at once in a message or inside the next turn
// update; a world that receives one adds it to its list, carries it out and
// later shows its news line as its clock passes the event's time.
//
// Ownership: a message, an update list or any other holder keeps a counted
// reference (CGameEventRef). A world's list takes one reference of its own
// when the event is added and never lets it go: the world deletes the event
// with its list, so holders must not outlive the world they handed it to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/MessageRecord.h"
#include "objects/GameEvent.h"
#include "platform/String.h"
#include "server/NationalSummary.h"
#include "world/PlayerUpdates.h"
#include "world/WorldObjects.h"

class CByteStream;
class CMessage2;
class CWorldBuildDesc;
class CWorldDesc;

class CNationalGameEvent : public CGameEvent, public INationalGameEvent, public IPlayerWorldEvent {
public:
    // CGameEvent: nothing happens to a map object.
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override {
        (void)object;
        (void)state;
    }
    // INationalGameEvent
    float GetTime() const override { return m_fTime; }
    void AddNewsLine(CWorldDesc& world) override { (void)world; }
    void Serialize(CByteStream& stream) const override { Write(stream); }
    // IPlayerWorldEvent
    uint32_t GetRecipientMask() const override { return m_uRecipients; }

    // A new copy for a message; none for kinds that are never sent.
    virtual CGameEventRef Clone() const { return {}; }
    // Appends the event to the world's national list once.
    virtual void AddToWorld(CWorldDesc& world);
    // Carries the event out in the world.
    virtual void Apply(CWorldDesc& world) { (void)world; }
    // In-game mail and trade offers are the only events the server takes from players.
    virtual bool IsMailOrTradeAgreement() const { return false; }
    virtual std::string GetPBEMEventType() const { return std::string(); }
    virtual std::wstring GetPBEMSummary() const { return std::wstring(); }
    // The player whose machine sent the event, as the receiving server knows it.
    virtual void SetSenderPlayer(int player) { (void)player; }

    // Recipients: every player of the settings, with or without the server (bit 0).
    void SetRecipientsAllAndServer(const CWorldBuildDesc* settings);
    void SetRecipientsAll(const CWorldBuildDesc* settings);
    bool IsRecipient(int player) const { return player >= 0 && player < 32 && (m_uRecipients >> player & 1u) != 0; }

    // Sends the event to every recipient it was not yet sent to, through the
    // program's message manager, and marks them sent.
    void Send(int senderTargetId);
    // The same with the message handed to the sink; nothing is sent when no
    // recipient is left.
    void Send(int senderTargetId, const std::function<void(CMessage2&)>& sink);

    bool IsAdded() const { return m_bAdded; }

    uint32_t m_uRecipients = 0;  // bit n: player n receives it (bit 0: the server); not saved

protected:
    // Copies the base fields a clone keeps (time and, for some kinds, recipients).
    void CopyBaseTo(CNationalGameEvent& copy, bool withRecipients) const;

private:
    bool m_bAdded = false;  // not saved
};

// The four treaty kinds: class id, byte version 1, first and second player.
class CNationalGameEvent_Treaty : public CNationalGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(CWorldDesc& world) override;
    void AddNewsLine(CWorldDesc& world) override;
    void CopyFrom(const CNationalGameEvent& other);

    int32_t m_iFirst = 0;   // the attacker of a sneak attack
    int32_t m_iSecond = 0;  // its victim

protected:
    // What sets the four kinds apart.
    struct STexts {
        int classId;
        int applyId;
        const wchar_t* applyText;
        int applyKind;
        int newsId;
        const wchar_t* newsText;
        int (*newRelation)(int relation);  // of first towards second; the old one to keep it
        bool firstIsSender;                 // the attacker sends the lines of a sneak attack
    };
    virtual const STexts& Texts() const = 0;
};

// One treaty kind: its clone and its texts.
template <class Self>
class CNationalGameEvent_TreatyKind : public CNationalGameEvent_Treaty {
public:
    CGameEventRef Clone() const override {
        CGameEventRef copy = MakeGameEvent<Self>();
        auto& treaty = static_cast<Self&>(*copy);
        CopyBaseTo(treaty, false);
        treaty.m_iFirst = m_iFirst;
        treaty.m_iSecond = m_iSecond;
        return copy;
    }

protected:
    const STexts& Texts() const override { return Self::kTexts; }
};

class CNationalGameEvent_PeaceAgreement : public CNationalGameEvent_TreatyKind<CNationalGameEvent_PeaceAgreement> {
public:
    static const STexts kTexts;
};

class CNationalGameEvent_AllianceFormed : public CNationalGameEvent_TreatyKind<CNationalGameEvent_AllianceFormed> {
public:
    static const STexts kTexts;
};

class CNationalGameEvent_SneakAttack : public CNationalGameEvent_TreatyKind<CNationalGameEvent_SneakAttack> {
public:
    static const STexts kTexts;
};

class CNationalGameEvent_NonAggressionPact
    : public CNationalGameEvent_TreatyKind<CNationalGameEvent_NonAggressionPact> {
public:
    static const STexts kTexts;
};

class CGameEvent_PlayerDeclaration : public CNationalGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    CGameEventRef Clone() const override;
    void Apply(CWorldDesc& world) override;
    void AddNewsLine(CWorldDesc& world) override;

    int32_t m_iKind = 1;  // 1: war
    int32_t m_iDeclaring = 0;
    int32_t m_iTarget = 0;
};

// Read from older saves only; still carried out when applied.
class CGameEvent_ForeignRelations : public CNationalGameEvent {
public:
    // At most 11 x 11 cells are kept: the world's matrices hold players 0 to 10.
    static constexpr int kMaxPlayers = 11;
    void Write(CByteStream& stream) const override;
    // n outside 0..11 or beyond the bytes left marks the stream bad.
    void Read(CByteStream& stream) override;
    CGameEventRef Clone() const override;
    void Apply(CWorldDesc& world) override;

    int32_t m_iCount = 0;
    std::vector<uint8_t> m_Relations;  // cell i + j * n
    std::vector<float> m_Attitudes;
};

class CNationalGameEventTeamFormed : public CNationalGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    CGameEventRef Clone() const override;
    void Apply(CWorldDesc& world) override;
    void AddNewsLine(CWorldDesc& world) override;
    void CopyFrom(const CNationalGameEvent& other);

    CString m_strTeamId;
    CString m_strTeamName;
    std::vector<int32_t> m_Members;

private:
    CString MemberNames(const CWorldDesc& world) const;
};

class CNationalGameEventPlayerEliminated : public CNationalGameEvent {
public:
    static constexpr int32_t kVersion = 100;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    CGameEventRef Clone() const override;
    void Apply(CWorldDesc& world) override;
    void AddNewsLine(CWorldDesc& world) override;

    int32_t m_iPlayer = 0;
    bool m_bResigned = false;
    bool m_bDefeated = false;
    bool m_bGameOver = false;
};

class CNationalGameEventPlayerWon : public CNationalGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(CWorldDesc& world) override;
    void AddNewsLine(CWorldDesc& world) override;

    std::vector<int32_t> m_Winners;
};

// Read from older saves only; does nothing.
class CNationalGameEventFinalResult : public CNationalGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;

    CNationalSummary_PlayerRecord m_Record;
};

class CNationalGameEventAirAttack : public CNationalGameEvent {
public:
    // The three sirens; the news line plays one of them.
    static const wchar_t* const kSirens[3];
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void AddNewsLine(CWorldDesc& world) override;
};

class CGameEventReinforcementsArrived : public CNationalGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    bool IsOwnerOnly() const override { return true; }
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;

    int32_t m_iArrivedId = 0;
};

// Files every national kind with the object reader and installs the reader
// of the national-event record that messages carry. Safe to call again.
void RegisterNationalGameEvents();

// The object reader's creator for a national kind (the event has two stream bases).
template <class TEvent>
std::unique_ptr<CStreamObject> CreateNationalEvent(CByteStream& stream, CWorldDesc* pWorld) {
    (void)pWorld;
    auto* event = new TEvent();
    event->Read(stream);
    return std::unique_ptr<CStreamObject>(static_cast<CGameEvent*>(event));
}

// The record a CMessage2_NationalGameEvent carries: one counted reference.
class CNationalGameEventRecord : public CMessageRecord {
public:
    CNationalGameEventRecord() = default;
    explicit CNationalGameEventRecord(CGameEventRef event) : m_Event(std::move(event)) {}
    void Write(CByteStream& stream) const override;
    // Any national kind through the object reader; false for anything else.
    bool Read(CByteStream& stream) override;
    // A copy holds a clone of the event (the same event for kinds that have none).
    std::unique_ptr<CMessageRecord> Duplicate() const override;
    bool IsMailOrTradeAgreement() const override;
    std::string GetPBEMEventType() const override;
    std::wstring GetPBEMSummary() const override;
    void SetSenderPlayer(int player) override;

    CNationalGameEvent* Get() const;
    CGameEventRef m_Event;
};

// Carries out a received event in the world its message was addressed to
// (the common state's upward call): applied is cleared, the event joins the
// world's list once and is applied. False when the record holds no event.
bool ExecuteNationalGameEvent(CWorldDesc& world, CMessageRecord& record);
