/*
 * Turns one play-by-email message into checked, escaped text and back, and stores such texts as
 * files. An outgoing event is filled by Set, serialised by GetEventText and placed in the folder
 * by WriteEventFile. An incoming one enters through LoadFromText or LoadFromFile, and
 * ReadEventText unescapes it, checks it and leaves the outcome in m_iStatus. Writer and reader
 * share one field order and a 13-byte header, so a change of layout must be made in both, under a
 * new format version.
 */
#include "net/PBEMGameEvent.h"
#include "net/PBEMGameHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "core/ByteStream.h"
#include "net/PBEMGameState.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

constexpr int kHeaderBytes = 13;  // magic, format version, length, checksum
// Event files hold one message; anything bigger is not an event file.
constexpr size_t kMaxEventFileBytes = 64u << 20;

// The decimal value of a version text's leading digits (0 without any).
int64_t VersionNumber(const CString& text) {
    int64_t v = 0;
    // Stopping at 18 digits keeps the value inside int64_t. "12.3" gives 12.
    for (int i = 0; i < text.GetLength() && i < 18 && text[i] >= L'0' && text[i] <= L'9'; ++i)
        v = v * 10 + (text[i] - L'0');
    return v;
}

// Creates the file with the bytes only when no file has the name: the bytes go
// to a temporary file that is linked in, so the name appears whole or not at all.
bool WriteNewFile(const CString& path, const std::string& bytes) {
    std::string target = qel::NativePath(path);
    std::string temp = target + ".tmpXXXXXX";
    // mkstemp fills in the X's, giving a temporary name beside the target; a hard link needs both
    // names on one file system.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += static_cast<size_t>(w);
    }
    // The bytes are flushed before the link, so the final name is not given to content that failed
    // to reach the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    // link fails when the target already exists, which makes this the deciding test even if
    // another program creates the file after a caller's FileExists check.
    if (ok && ::link(temp.c_str(), target.c_str()) != 0) ok = false;
    ::unlink(temp.c_str());
    return ok;
}

}  // namespace

// ---------------------------------------------------------------- escaping

std::string EscapeEventBytes(const std::string& bytes) {
    // Zero becomes the single byte 1F, so 1F itself needs the lead byte 1E, and so does 1E. For
    // example 00 1F 3C becomes 1F 1E 1F 1E 3D. The result is at most twice the input.
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char b : bytes) {
        switch (b) {
            case 0x00: out += '\x1F'; break;
            case 0x1E: out += "\x1E\x1E"; break;
            case 0x1F: out += "\x1E\x1F"; break;
            case '<': out += "\x1E="; break;
            case '>': out += "\x1E?"; break;
            default: out += static_cast<char>(b);
        }
    }
    return out;
}

std::string UnescapeEventBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // The byte after 1E is consumed together with it; otherwise the 1F in the pair 1E 1F would be
    // taken for an escaped zero.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\x1F') {
            out += '\0';
        } else if (c == '\x1E') {
            // Never written before any other byte or at the end: the next byte
            // (or 0 at the end) stands for itself.
            char next = i + 1 < text.size() ? text[++i] : '\0';
            if (next == '=') out += '<';
            else if (next == '?') out += '>';
            else out += next;
        } else {
            out += c;
        }
    }
    return out;
}

int32_t EventChecksum(const unsigned char* bytes, size_t n) {
    uint8_t state[4] = {0, 0, 0, 0};
    // Byte i is folded into lane i % 4 and lane 0 ends up lowest. The bytes 01 02 03 04 05 give
    // lanes 04 02 03 04, so the sum is 0x04030204.
    for (size_t i = 0; i < n; ++i) state[i % 4] ^= bytes[i];
    return static_cast<int32_t>(static_cast<uint32_t>(state[0]) | static_cast<uint32_t>(state[1]) << 8 |
                                static_cast<uint32_t>(state[2]) << 16 | static_cast<uint32_t>(state[3]) << 24);
}

// ---------------------------------------------------------------- CPBEMGameEvent

void CPBEMGameEvent::Set(int32_t eventId, const CString& gameName, const CString& password, bool fromServer,
                         int fromPlayer, bool toServer, int toPlayer, const std::string& eventType,
                         const CString& summary, const std::string& data1, const void* data, int count) {
    // Status, program version, local id, failed flag and file name keep their values. GetEventText
    // writes m_strVersion, so that has to be set separately.
    m_iEventId = eventId;
    m_strGameName = gameName;
    m_strPassword = password;
    m_bFromServer = fromServer;
    m_iFromPlayer = fromPlayer;
    m_bToServer = toServer;
    m_iToPlayer = toPlayer;
    m_strEventType = eventType;
    m_strSummary = summary;
    m_strData1 = data1;
    // A null pointer or a count below 1 gives an event without data.
    if (count >= 1 && data) m_data.assign(static_cast<const char*>(data), static_cast<size_t>(count));
    else m_data.clear();
}

std::string CPBEMGameEvent::GetEventText(bool withPassword) const {
    CByteStream s;
    s.WriteInt32(kMagic);
    s.WriteByte(kFormatVersion);
    // Both are placeholders, since neither value is known until the body is complete. The length
    // sits at offset 5, the checksum at 9 and the body starts at 13.
    s.WriteInt32(0);  // length, filled below
    s.WriteInt32(0);  // checksum, filled below
    s.WriteUnicodeString(m_strVersion);
    s.WriteUnicodeString(m_strGameName);
    s.WriteByte(m_bFromServer ? 1 : 0);
    s.WriteInt32(m_iFromPlayer);
    s.WriteByte(m_bToServer ? 1 : 0);
    s.WriteInt32(m_iToPlayer);
    s.WriteUnicodeString(withPassword ? m_strPassword : CString());
    s.WriteStringA(m_strEventType);
    s.WriteStringA(m_strData1);
    s.WriteUnicodeString(m_strSummary);
    s.WriteInt32(static_cast<int32_t>(m_data.size()));
    s.WriteBlob(m_data.data(), static_cast<int>(m_data.size()));
    // Taken before the position moves back to the header. Length and checksum describe the
    // unescaped bytes, so escaping comes last and the reader must unescape first.
    int length = s.GetLength();
    int32_t checksum = EventChecksum(s.GetData() + kHeaderBytes, static_cast<size_t>(length - kHeaderBytes));
    s.SetPosition(5);
    s.WriteInt32(length);
    s.WriteInt32(checksum);
    return EscapeEventBytes(std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(length)));
}

// Fields are stored as they are read, so a refused text can leave some of them already replaced;
// callers must go by the result or m_iStatus.
bool CPBEMGameEvent::ReadEventText(const std::string& text, bool withData, const CString& readerVersion) {
    if (text.empty()) {
        m_iStatus = kEmptyText;
        return false;
    }
    std::string bytes = UnescapeEventBytes(text);
    CByteStream s;
    s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    s.SetPosition(0);
    if (s.GetInt32() != kMagic || s.HasOverrun()) {
        m_iStatus = kBadMagic;
        return false;
    }
    uint8_t v = s.GetByte();
    if (v >= 6) {
        m_iStatus = kTooNewFormat;
        return false;
    }
    if (v == 5) {
        int32_t length = s.GetInt32();
        int32_t checksum = s.GetInt32();
        // The overrun test has to come first: it ensures that all 13 header bytes exist, without
        // which the subtraction could go below zero and become a huge size.
        if (s.HasOverrun() || length != s.GetLength() ||
            checksum != EventChecksum(s.GetData() + kHeaderBytes, static_cast<size_t>(s.GetLength() - kHeaderBytes))) {
            m_iStatus = kDamaged;
            return false;
        }
    }
    // Older formats lack some fields: the program version came with format 2, the from-server flag
    // and password with 3, m_strData1 with 4. Each condition must match what that format wrote, or
    // every later field is read from the wrong place.
    m_strVersion = v >= 2 ? s.GetUnicodeString() : CString();
    m_strGameName = s.GetUnicodeString();
    m_bFromServer = v > 2 ? s.GetByte() != 0 : false;
    m_iFromPlayer = s.GetInt32();
    m_bToServer = s.GetByte() != 0;
    m_iToPlayer = s.GetInt32();
    // Tested once the game and seats are known, so a refused event still tells whom it concerns. A
    // reader at 100 accepts 110 and refuses 111.
    if (VersionNumber(readerVersion) + 10 < VersionNumber(m_strVersion)) {
        m_iStatus = kTooNewProgram;
        return false;
    }
    m_strPassword = v > 2 ? s.GetUnicodeString() : CString();
    if (v > 0) {
        m_strEventType = s.GetStringA();
        if (v > 3) m_strData1 = s.GetStringA();
        m_strSummary = s.GetUnicodeString();
        if (withData) {
            int32_t length = s.GetInt32();
            // The length is written twice; both must agree and fit the bytes left.
            if (length < 0 || length != s.PeekInt32() || length > s.GetRemaining() - 4) {
                m_iStatus = kDamaged;
                return false;
            }
            // PeekInt32 left the second length in place for ReadBlob; its 4 bytes are the ones
            // subtracted above, so 100 data bytes need 104 remaining.
            if (!s.ReadBlob(m_data)) m_data.clear();
        }
    }
    // One test here covers the reads above, as the stream remembers that it ran past its end.
    if (s.HasOverrun()) {
        m_iStatus = kDamaged;
        return false;
    }
    m_iStatus = kRead;
    return true;
}

void CPBEMGameEvent::LoadFromText(int32_t eventId, const std::string& text, const CString& readerVersion) {
    // Such a text changes nothing, not even the status. For longer ones the id is stored before
    // reading and stays even if the text is refused.
    if (text.size() <= 10) return;
    m_iEventId = eventId;
    ReadEventText(text, true, readerVersion);
}

void CPBEMGameEvent::LoadFromFile(const CString& path, const CString& readerVersion) {
    int cut = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    m_strFileName = path.Mid(cut + 1);
    std::string text;
    // The read limit is one byte above the accepted size, so a file of exactly 64 MiB passes and a
    // larger one is refused.
    if (!qel::ReadFileBytes(path, text, kMaxEventFileBytes + 1) || text.size() <= 10 || text.size() > kMaxEventFileBytes)
        return;
    ReadEventText(text, true, readerVersion);
    CString key;
    int32_t id = 0;
    if (ParseEventFileName(m_strFileName, key, id)) m_iEventId = id;
}

CString CPBEMGameEvent::WriteEventFile(const CString& name) {
    CString fileName = name;
    if (fileName.IsEmpty()) {
        if (!m_strFileName.IsEmpty()) return CString();
        // Game "Alpha", player 2 and id 17 give "Alpha-P02-17.event", which ParseEventFileName can
        // split again; the server's seat is P00.
        fileName = FormatString(L"%s-P%02d-%d.event", m_strGameName, m_bToServer ? 0 : m_iToPlayer, m_iEventId);
    }
    // Tested after the name is built, because the game name is part of it.
    if (!IsSafePBEMFileName(fileName)) return CString();
    CString path = qel::JoinPath(GetPBEMFolder(), fileName);
    if (qel::FileExists(path)) return CString();
    m_strFileName = fileName;
    return WriteNewFile(path, GetEventText(false)) ? path : CString();
}

CString CPBEMGameEvent::GetSenderKey() const { return MakePBEMKey(m_strGameName, m_bFromServer ? 0 : m_iFromPlayer); }

CString CPBEMGameEvent::GetReceiverKey() const { return MakePBEMKey(m_strGameName, m_bToServer ? 0 : m_iToPlayer); }

IPBEMWorld* CPBEMGameEvent::GetTargetWorld() const {
    IPBEMGameHost* host = GetPBEMGameHost();
    // The server is addressed as player 0, the same number the seat keys use. Without a host there
    // is no world.
    return host ? host->GetWorldForPlayer(m_bToServer ? 0 : m_iToPlayer) : nullptr;
}

// ---------------------------------------------------------------- CPBEMGameEventResult

void CPBEMGameEventResult::Write(CByteStream& s) const {
    s.WriteByte(2);
    s.WriteInt32(m_iEventId);
    s.WriteUnicodeString(m_strLocalEventId);
    s.WriteUnicodeString(m_strEventType);
    s.WriteInt32(m_iStatus);
}

void CPBEMGameEventResult::Read(CByteStream& s) {
    uint8_t version = s.GetByte();
    m_iEventId = s.GetInt32();
    m_strLocalEventId = s.GetUnicodeString();
    // Version 1 records have no event type, so the field keeps its value and the status follows
    // the local id directly.
    if (version > 1) m_strEventType = s.GetUnicodeString();
    m_iStatus = s.GetInt32();
}

// ---------------------------------------------------------------- files

CString WriteTextFileIfAbsent(const CString& name, const std::string& text) {
    if (!IsSafePBEMFileName(name)) return CString();
    CString path = qel::JoinPath(GetPBEMFolder(), name);
    if (qel::FileExists(path)) return CString();
    return WriteNewFile(path, text) ? path : CString();
}

bool ParseEventFileName(const CString& fileName, CString& key, int32_t& eventId) {
    static const wchar_t* kExtension = L".event";
    constexpr int kExtensionLength = 6;
    if (fileName.GetLength() <= kExtensionLength || fileName.Right(kExtensionLength) != kExtension) return false;
    CString base = fileName.Left(fileName.GetLength() - kExtensionLength);
    int dash = base.ReverseFind(L'-');
    // Refuses a missing dash, an empty key and an empty number. Searching from the right lets the
    // game name contain dashes.
    if (dash <= 0 || dash + 1 >= base.GetLength()) return false;
    int64_t id = 0;
    for (int i = dash + 1; i < base.GetLength(); ++i) {
        // The bound is tested before multiplying, so id cannot outgrow int64_t however many digits
        // follow. 2147483648 still passes here and is caught after the loop.
        if (base[i] < L'0' || base[i] > L'9' || id > INT32_MAX / 10) return false;
        id = id * 10 + (base[i] - L'0');
    }
    if (id > INT32_MAX) return false;
    // The outputs are written only on success, so callers keep their old values when the name is
    // refused.
    key = base.Left(dash);
    eventId = static_cast<int32_t>(id);
    return true;
}

CString MakeLocalEventId(const qel::SystemTime& t, int counter) {
    // The counter tells apart events made within one second: counter 12 at 09:07:02 on 5 March
    // 2024 gives "20240305-090702-000012".
    return FormatString(L"%04d%02d%02d-%02d%02d%02d-%06d", t.year, t.month, t.day, t.hour, t.minute, t.second, counter);
}
