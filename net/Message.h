// The message classes: CMessage0, the root; CMessage, the legacy message with
// a numbered type and an opaque payload; CMessage2, the base of every message
// kind, which writes its own fields and acts on itself when received.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ByteStream.h"
#include "core/IntList.h"
#include "core/StreamObject.h"
#include "net/MessageManagerObserver.h"
#include "platform/String.h"
#include "platform/raknet/RakNetTypes.h"

class CWorldDesc;

// First int32 of a legacy message written into a play-by-email event.
inline constexpr int32_t LEGACY_PBEM_MAGIC = 0x016F77E7;

class CMessage0 : public CStreamObject {
public:
    ~CMessage0() override = default;
    // 0 the root, 1 a legacy message, 2 a message kind.
    virtual int GetKind() const { return 0; }

    // Where a message came from: the connection of the peer that sent it, or
    // none for messages made on this machine or read from play-by-email events.
    void SetArrivedFrom(const SystemAddress& address) { m_ArrivedFrom = address; m_bFromPeer = true; }
    bool IsFromPeer() const { return m_bFromPeer; }
    const SystemAddress& GetArrivedFrom() const { return m_ArrivedFrom; }
    // The sender is reached through the connection the message came on (or the
    // message did not come from a peer).
    bool IsSenderReachedThroughArrival(int32_t sender) const;
    // The message did not come from a peer, or came on the host's connection.
    bool IsFromHostConnection() const;

protected:
    SystemAddress m_ArrivedFrom;  // the peer connection it arrived on
    bool m_bFromPeer = false;     // it arrived over the network
};

class CMessage : public CMessage0 {
public:
    explicit CMessage(int32_t type) : m_iType(type) {}
    int GetKind() const override { return 1; }
    // Same type, ids, target list and payload; the play-by-email texts stay behind.
    std::unique_ptr<CMessage> Clone() const;

    // Play-by-email texts ("Orders" for type 16 without its own text)
    std::string GetPBEMEventType() const;
    const std::string& GetPBEMData1() const { return m_strPBEMData1; }
    void SetPBEMEventType(const std::string& text) { m_strPBEMEventType = text; }
    void SetPBEMData1(const std::string& text) { m_strPBEMData1 = text; }

    // The form written into a play-by-email event (magic, ids, type, payload).
    void WritePBEM(CByteStream& stream) const;
    // Reads that form: only the type and the payload are taken. Null on bad data.
    static std::unique_ptr<CMessage> ReadPBEM(CByteStream& stream);

    int32_t m_iSender = 0;          // sending target (0 not set)
    int32_t m_iRecipient = 0;       // 0: every connected non-server target when no list
    CIntList m_Targets;             // explicit recipients
    int32_t m_iCurrentTarget = 0;   // target the present copy is delivered to
    std::string m_strPBEMEventType; // play-by-email texts
    std::string m_strPBEMData1;
    int32_t m_iType = 0;            // legacy type (4-19)
    CByteStream m_Payload;          // the type's data, read from position 0
};

class CMessage2 : public CMessage0 {
public:
    ~CMessage2() override = default;
    int GetKind() const override { return 2; }

    // Wire form
    // Each kind writes its class-id header and fields, then this (sender, targets).
    virtual void Write(CByteStream& stream) const;
    // Each kind reads its header and fields, then this. False on a short block
    // or a count beyond the bytes left (the stream is then marked overrun).
    virtual bool Read(CByteStream& stream, CWorldDesc* pWorld);

    // Copies
    // A new object of the same kind given CopyFrom; null for kinds never queued.
    virtual std::unique_ptr<CMessage2> Clone() const { return nullptr; }
    // Sender, targets and recipient; kinds add their fields when other is of their kind.
    virtual void CopyFrom(const CMessage2& other);

    // The receive action, on the user-interface thread.
    virtual void Execute(const MessageObservers& /*observers*/) {}

    // Addressing (ascending ids, no duplicates)
    virtual void SetTargets(const CIntList& ids);
    virtual void AddTarget(int32_t id);
    virtual void AddAllTargets();
    virtual void AddHumanTargets();
    virtual void AddHumanNonPBEMTargets();
    virtual void AddGamePlayerTargets();
    virtual void AddServerTarget();

    // Play-by-email texts
    virtual std::string GetPBEMEventType() const { return std::string(); }
    virtual std::string GetPBEMData1() const { return std::string(); }
    virtual CString GetPBEMSummary() const { return CString(); }

    int32_t GetSender() const { return m_iSender; }
    void SetSender(int32_t id) { m_iSender = id; }
    int32_t GetRecipient() const { return m_iRecipient; }
    void SetRecipient(int32_t id) { m_iRecipient = id; }
    const CIntList& GetTargets() const { return m_Targets; }
    CIntList& GetTargets() { return m_Targets; }

protected:
    bool SenderMatchesConnection() const { return IsSenderReachedThroughArrival(m_iSender); }
    // The sender's target is of Type Server and the message came from the host.
    bool IsFromServer() const;

    int32_t m_iSender = -1;     // sending target
    CIntList m_Targets;         // recipients
    int32_t m_iRecipient = -1;  // target of the present copy; never on the stream
};

// Builds the message kind of a class id, empty; null for an unknown id.
std::unique_ptr<CMessage2> CreateMessageOfClass(int classId);
// Every class id that has a message kind, ascending.
const int* GetMessageClassIds(int* count);
// Files a creator for every message kind in the class-id registry.
void RegisterMessageClassIds();
// Reads one message kind by its class id (the object reader). Null when the
// block is no message kind or its bytes are bad.
std::unique_ptr<CMessage2> ReadMessage2(CByteStream& stream, CWorldDesc* pWorld);
// Rebuilds the message of a play-by-email event's data: a legacy message when
// it begins with LEGACY_PBEM_MAGIC (never handed to the object reader), else a
// message kind. Null on bad data.
std::unique_ptr<CMessage0> ReadPBEMMessage(CByteStream& stream);

// Conversions between players and message targets
// Player 0 (or none): the server target's id (0 without one); else the
// player's message-target id, 0 when there is no such player.
int32_t PlayerToTargetId(int player);
// -1 for id 0; the player whose target it is; 0 for the server target; else -1.
int TargetIdToPlayer(int32_t id);
// The player number whose message target is the id, or 0.
int FindPlayerByTarget(int32_t id);
