/*
 * Turns messages and peer details into packet bytes and back. Game blocks are flat arrays with
 * little-endian fields at fixed offsets; ReadGameBlockHeader proves that the stated counts add up
 * to the block's size, and both block readers call it before they touch the variable part. Peer
 * details go through a RakNet bit stream instead, field after field with no offsets, so Write and
 * Read must keep exactly the same order.
 */
#include "net/BCRakNetPackets.h"

#include <algorithm>
#include <cstring>

#include "core/ByteStream.h"
#include "net/Message.h"
#include "platform/TextCodec.h"
#include "platform/raknet/BitStream.h"
#include "platform/raknet/NatPunchthroughClient.h"

namespace {

// Stores the lowest byte first whatever the machine's own order: 0x12010 becomes 10 20 01 00. The
// caller must have sized the vector, since nothing here grows it.
void PutLE(std::vector<unsigned char>& out, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[offset + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLE(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The smallest peer-details record: id, four counted texts of only their
// count byte, three single bytes, address, port and connection type.
constexpr size_t kMinRecordBytes = 4 + 4 + 3 + 4 + 2 + 4;

std::string Ansi(const CString& s) { return qel::WideToAnsi(s); }
CString Wide(const std::string& s) { return CString(qel::AnsiToWide(s)); }

}  // namespace

// A 60-byte header is followed by four bytes for each target id and then the payload, so two
// targets and a 10-byte payload make 60 + 8 + 10 = 78 bytes. The block starts zeroed, which also
// leaves byte 1 at NET_SUBKIND_GAME_BLOCK.
std::vector<unsigned char> BuildMessageBlock(const CMessage& message) {
    const size_t n = message.m_Targets.size();
    const size_t m = size_t(std::max(0, message.m_Payload.GetLength()));
    std::vector<unsigned char> block(NET_MESSAGE_BLOCK_HEADER + 4 * n + m, 0);
    block[0] = NET_PACKET_OWN;
    PutLE(block, 4, NET_BLOCK_MESSAGE);
    PutLE(block, 8, uint32_t(message.m_iSender));
    PutLE(block, 12, uint32_t(message.m_iRecipient));
    PutLE(block, 16, uint32_t(n));
    PutLE(block, 48, uint32_t(message.m_iCurrentTarget));
    PutLE(block, 52, uint32_t(message.m_iType));
    PutLE(block, 56, uint32_t(m));
    size_t at = NET_MESSAGE_BLOCK_HEADER;
    for (int32_t id : message.m_Targets) {
        PutLE(block, at, uint32_t(id));
        at += 4;
    }
    if (m) std::memcpy(&block[at], message.m_Payload.GetData(), m);
    return block;
}

std::vector<unsigned char> BuildDataBlock(int32_t recipient, const unsigned char* bytes, size_t length) {
    std::vector<unsigned char> block(NET_DATA_BLOCK_HEADER + length, 0);
    block[0] = NET_PACKET_OWN;
    PutLE(block, 4, NET_BLOCK_DATA);
    PutLE(block, 8, uint32_t(recipient));
    PutLE(block, 12, uint32_t(length));
    if (length) std::memcpy(&block[NET_DATA_BLOCK_HEADER], bytes, length);
    return block;
}

// The header is filled as the checks go along, so kind may be set even when the result is false;
// test the result before using any field.
bool ReadGameBlockHeader(const unsigned char* block, size_t size, GameBlockHeader& header) {
    if (size < 8) return false;
    header.kind = GetLE(block + 4);
    if (header.kind == NET_BLOCK_MESSAGE) {
        if (size < NET_MESSAGE_BLOCK_HEADER) return false;
        const uint64_t n = GetLE(block + 16), m = GetLE(block + 56);
        // 64-bit sums: counts near 2^32 must not wrap into a small length.
        if (NET_MESSAGE_BLOCK_HEADER + 4 * n + m != size) return false;
        header.sender = int32_t(GetLE(block + 8));
        // Delivery goes by the current target at offset 48, not by m_iRecipient at offset 12,
        // which only ReadMessageBlock picks up.
        header.recipient = int32_t(GetLE(block + 48));
    } else if (header.kind == NET_BLOCK_DATA) {
        if (size < NET_DATA_BLOCK_HEADER) return false;
        const uint64_t m = GetLE(block + 12);
        if (NET_DATA_BLOCK_HEADER + m != size) return false;
        header.recipient = int32_t(GetLE(block + 8));
        header.sender = 0;
    } else {
        return false;
    }
    header.length = size;
    return true;
}

std::unique_ptr<CMessage> ReadMessageBlock(const unsigned char* block, size_t size) {
    GameBlockHeader header;
    if (!ReadGameBlockHeader(block, size, header) || header.kind != NET_BLOCK_MESSAGE) return nullptr;
    auto message = std::make_unique<CMessage>(int32_t(GetLE(block + 52)));
    message->m_iSender = header.sender;
    message->m_iRecipient = int32_t(GetLE(block + 12));
    message->m_iCurrentTarget = header.recipient;
    const size_t n = GetLE(block + 16);
    const unsigned char* at = block + NET_MESSAGE_BLOCK_HEADER;
    // The header check has matched n and m to the size, so this loop and the payload copy stay
    // inside the block, and at ends on the first payload byte.
    for (size_t i = 0; i < n; ++i, at += 4) message->m_Targets.AddSorted(int32_t(GetLE(at)));
    const size_t m = GetLE(block + 56);
    if (m) message->m_Payload.WriteRaw(at, int(m));
    message->m_Payload.SetPosition(0);
    return message;
}

std::unique_ptr<CMessage2> ReadDataBlock(const unsigned char* block, size_t size) {
    GameBlockHeader header;
    if (!ReadGameBlockHeader(block, size, header) || header.kind != NET_BLOCK_DATA) return nullptr;
    CByteStream bytes;
    bytes.WriteRaw(block + NET_DATA_BLOCK_HEADER, int(size - NET_DATA_BLOCK_HEADER));
    bytes.SetPosition(0);
    std::unique_ptr<CMessage2> message = ReadMessage2(bytes, nullptr);
    // CMessage2::Read restores the sender and the targets but not the recipient, so that comes
    // from the block header.
    if (message) message->SetRecipient(header.recipient);
    return message;
}

// The count includes the closing zero: "abc" goes out as 4, a, b, c, 0. The cut at 254 characters
// keeps the count within 255; one more would wrap it to 0, and the reader would take the text for
// the next field.
void WriteCountedText(RakNet::BitStream& bs, const std::string& text) {
    const size_t chars = std::min(text.size(), NET_MAX_COUNTED_TEXT);
    bs.Write(static_cast<unsigned char>(chars + 1));
    bs.Write(text.data(), chars);
    bs.Write(static_cast<unsigned char>(0));
}

// A count of 0 is an empty text with no zero byte after it. Otherwise all counted bytes are
// consumed, even when a zero comes early, so the stream stands at the next field.
bool ReadCountedText(RakNet::BitStream& bs, std::string& text) {
    unsigned char n = 0;
    if (!bs.Read(n)) return false;
    std::string bytes(n, '\0');
    if (n && !bs.Read(bytes.data(), n)) return false;
    text.assign(bytes.c_str());  // up to the zero byte
    return true;
}

void CBCRakNetEvent2_LocalDetails::Write(RakNet::BitStream& bs, const std::string& appVersion,
                                         const std::string& ownGuid,
                                         std::vector<CMessageTarget_NetworkPeer>& records) {
    bs.Write(NET_PACKET_OWN);
    bs.Write(NET_SUBKIND_PEER_DETAILS);
    WriteCountedText(bs, appVersion);
    WriteCountedText(bs, ownGuid);
    bs.Write(int32_t(records.size()));
    for (CMessageTarget_NetworkPeer& r : records) {
        bs.Write(r.m_iId);
        WriteCountedText(bs, Ansi(r.m_strName));
        bs.Write(static_cast<unsigned char>(r.m_iType));
        bs.Write(static_cast<unsigned char>(r.m_iSkill));
        bs.Write(static_cast<unsigned char>(r.m_bInTheLANChat ? 1 : 0));
        WriteCountedText(bs, Ansi(r.m_strConnectedToGameServer));
        WriteCountedText(bs, Ansi(r.m_strApplicationVersion));
        WriteCountedText(bs, r.GetRakNetGUID(ownGuid));
        WriteNatAddress(bs, r.m_SystemAddress);
        bs.Write(r.m_iConnectionType);
    }
}

// Records are built aside and moved in only at the end, so a packet cut short in its last record
// leaves m_Records empty. The version and GUID texts may already have changed by then.
bool CBCRakNetEvent2_LocalDetails::Read(RakNet::BitStream& bs) {
    m_Records.clear();
    int32_t count = 0;
    if (!ReadCountedText(bs, m_strAppVersion) || !ReadCountedText(bs, m_strRakNetGUID) || !bs.Read(count))
        return false;
    // A record takes at least 21 bytes, so 62 unread bytes can hold no more than 2, and a count of
    // 3 is refused before a vector is allocated from a number the sender chose.
    if (count < 0 || size_t(count) > bs.GetNumberOfUnreadBytes() / kMinRecordBytes) return false;
    std::vector<CMessageTarget_NetworkPeer> records(static_cast<size_t>(count));
    for (CMessageTarget_NetworkPeer& r : records) {
        unsigned char type = 0, skill = 0, lan = 0;
        std::string name, host, version;
        if (!bs.Read(r.m_iId) || !ReadCountedText(bs, name) || !bs.Read(type) || !bs.Read(skill) || !bs.Read(lan) ||
            !ReadCountedText(bs, host) || !ReadCountedText(bs, version) || !ReadCountedText(bs, r.m_strRakNetGUID) ||
            !ReadNatAddress(bs, r.m_SystemAddress) || !bs.Read(r.m_iConnectionType))
            return false;
        r.m_strName = Wide(name);
        r.m_iType = type;
        r.m_iSkill = skill;
        r.m_bInTheLANChat = lan != 0;
        r.m_strConnectedToGameServer = Wide(host);
        r.m_strApplicationVersion = Wide(version);
        if (r.m_strRakNetGUID.empty()) r.m_strRakNetGUID = m_strRakNetGUID;
        if (r.m_SystemAddress.IsUnassigned()) r.m_SystemAddress = m_SystemAddress;
    }
    m_Records = std::move(records);
    return true;
}
