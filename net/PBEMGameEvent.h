// Play-by-email events: the record that carries one message of a
// play-by-email game, its escaped, check-summed text form (the content of an
// event file and the "EventData" of an upload), the event files in the
// play-by-email folder, and the small result record a world keeps per event.
//
// Event files never hold the seat's password: an outgoing file re-read at the
// next start takes it from the seat's tracker.
#pragma once

#include <cstdint>
#include <string>

#include "platform/String.h"

class CByteStream;
class CPBEMGameEventResult;
class IPBEMWorld;
namespace qel {
struct SystemTime;
}

class CPBEMGameEvent {
public:
    // Status values
    static constexpr int kNew = 1;            // nothing read
    static constexpr int kEmptyText = 2;
    static constexpr int kBadMagic = 3;
    static constexpr int kTooNewFormat = 4;   // format version 6 or higher
    static constexpr int kDamaged = 5;        // length, checksum or an early end
    static constexpr int kTooNewProgram = 6;  // written by a program more than 10 versions newer
    static constexpr int kRead = 7;
    static constexpr int kExecuted = 8;

    static constexpr int32_t kMagic = 0x6E657645;  // "Even"
    static constexpr uint8_t kFormatVersion = 5;

    CPBEMGameEvent() = default;
    CPBEMGameEvent(const CPBEMGameEvent&) = delete;
    CPBEMGameEvent& operator=(const CPBEMGameEvent&) = delete;

    // Fills every field; the data is copied.
    void Set(int32_t eventId, const CString& gameName, const CString& password, bool fromServer, int fromPlayer,
             bool toServer, int toPlayer, const std::string& eventType, const CString& summary,
             const std::string& data1, const void* data, int count);

    // Text form
    // The escaped event text; the password field is empty unless asked for.
    std::string GetEventText(bool withPassword) const;
    // Reads an event text; false with the status telling why. readerVersion is
    // this program's version text (an event more than 10 versions newer is refused).
    bool ReadEventText(const std::string& text, bool withData, const CString& readerVersion);
    // An event text received from the web server with its id (texts of 10 bytes or fewer are ignored).
    void LoadFromText(int32_t eventId, const std::string& text, const CString& readerVersion);

    // Event files
    // Reads a file of the folder (or any path); the file name becomes the path's name part.
    void LoadFromFile(const CString& path, const CString& readerVersion);
    // Writes the event text (without password) to name in the folder, or, without a
    // name, to "<game>-Pnn-<id>.event" unless the event already has a file. Never
    // overwrites. The full path, or "" when nothing was written.
    CString WriteEventFile(const CString& name = CString());

    // Keys of the sender's and the receiver's seats.
    CString GetSenderKey() const;
    CString GetReceiverKey() const;
    // The world that serves the receiver (player 0 when to the server), or null.
    IPBEMWorld* GetTargetWorld() const;

    int m_iStatus = kNew;
    CPBEMGameEventResult* m_pDisplayRecord = nullptr;  // not owned
    int32_t m_iEventId = 0;        // the server's id; 0 for an outgoing event until it has one
    CString m_strLocalEventId;     // the sender's own id of an outgoing event
    bool m_bFailed = false;        // refused by the server for good
    CString m_strPassword;
    CString m_strVersion;          // version of the program that wrote the text
    CString m_strGameName;
    bool m_bFromServer = false;
    int32_t m_iFromPlayer = 0;
    bool m_bToServer = false;
    int32_t m_iToPlayer = 0;
    std::string m_strEventType;    // 8-bit
    std::string m_strData1;        // 8-bit
    CString m_strSummary;
    std::string m_data;            // the message's bytes
    CString m_strFileName;         // name (no folder) of the event file holding it
};

// The display record of a received event, kept and saved by a world.
class CPBEMGameEventResult {
public:
    void Write(CByteStream& s) const;
    void Read(CByteStream& s);

    int32_t m_iEventId = 0;
    CString m_strLocalEventId;
    CString m_strEventType;
    int32_t m_iStatus = CPBEMGameEvent::kNew;
};

// Escaping of event texts: no zero bytes, no '<' or '>'.
std::string EscapeEventBytes(const std::string& bytes);
std::string UnescapeEventBytes(const std::string& text);
// The XOR checksum of the event text's body.
int32_t EventChecksum(const unsigned char* bytes, size_t n);

// Writes a text received from the web server to name in the folder unless a
// file of that name exists (or the name is no bare file name). The path, or "".
CString WriteTextFileIfAbsent(const CString& name, const std::string& text);
// "Alpha-P02-17.event" gives key "Alpha-P02" and id 17; false for other names.
bool ParseEventFileName(const CString& fileName, CString& key, int32_t& eventId);
// "%04d%02d%02d-%02d%02d%02d-%06d" of the time and the program's event counter.
CString MakeLocalEventId(const qel::SystemTime& time, int counter);
