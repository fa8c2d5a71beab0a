// Records that messages carry but other subsystems own (trade agreements, mail,
// trade desires, turn updates, national game events, the server world). A
// message writes, reads and copies them only through the owner's own code,
// which the owner installs here as a factory at start-up.
#pragma once

#include <memory>
#include <string>

class CByteStream;

enum class EMessageRecord : int {
    TradeAgreement,
    InternalMail,
    TradeDesires,
    PlayerToServerUpdate,
    ServerToPlayerUpdate,
    NationalGameEvent,
    ServerWorld,
    Count
};

class CMessageRecord {
public:
    virtual ~CMessageRecord() = default;
    // The owner's writer and reader; Read is false on bad or short data.
    virtual void Write(CByteStream& stream) const = 0;
    virtual bool Read(CByteStream& stream) = 0;
    // A copy that owns its own data.
    virtual std::unique_ptr<CMessageRecord> Duplicate() const = 0;

    // What the messaging code asks of some records
    // Turn of an update or agreement; type of a server-to-player update (3 turn, 4 end of game).
    virtual int GetTurn() const { return 0; }
    virtual int GetUpdateType() const { return 0; }
    // National events: a mail or a trade offer (the server takes only these).
    virtual bool IsMailOrTradeAgreement() const { return false; }
    // Play-by-email texts of a national event ("Mail" and "sender: subject" for mail).
    virtual std::string GetPBEMEventType() const { return std::string(); }
    virtual std::wstring GetPBEMSummary() const { return std::wstring(); }
    // National events: the player whose machine sent the message (-1 unknown).
    virtual void SetSenderPlayer(int player) { (void)player; }
};

using MessageRecordFactory = std::unique_ptr<CMessageRecord> (*)();

// Installs the owner's factory (null removes it).
void SetMessageRecordFactory(EMessageRecord kind, MessageRecordFactory factory);
// A new empty record of the kind, or null when no owner installed one (a
// message that carries such a record then fails to read).
std::unique_ptr<CMessageRecord> NewMessageRecord(EMessageRecord kind);
// Reads a record of the kind; null when there is no factory or the bytes are bad.
std::unique_ptr<CMessageRecord> ReadMessageRecord(EMessageRecord kind, CByteStream& stream);
