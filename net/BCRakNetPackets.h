// The bytes of the program's own packets: the peer-details packet two newly
// connected machines swap, and the game blocks that carry messages between
// message managers. Every reader checks each count and length against the
// bytes it was given and refuses the whole packet when one does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/MessageTarget.h"
#include "platform/raknet/RakNetTypes.h"

class CByteStream;
class CMessage;
class CMessage2;
namespace RakNet { class BitStream; }

// First byte of every packet the program builds itself, then the sub-kind.
inline constexpr unsigned char NET_PACKET_OWN = 0x69;
inline constexpr unsigned char NET_SUBKIND_GAME_BLOCK = 0;
inline constexpr unsigned char NET_SUBKIND_PEER_DETAILS = 1;
// Game block kinds (little-endian at offset 4 of the block).
inline constexpr uint32_t NET_BLOCK_MESSAGE = 0x12010;
inline constexpr uint32_t NET_BLOCK_DATA = 0x12011;
inline constexpr size_t NET_MESSAGE_BLOCK_HEADER = 60;
inline constexpr size_t NET_DATA_BLOCK_HEADER = 16;
// Longest text a counted text can carry; longer ones are cut.
inline constexpr size_t NET_MAX_COUNTED_TEXT = 254;

// A legacy message as a message block (ignored bytes zero).
std::vector<unsigned char> BuildMessageBlock(const CMessage& message);
// A message's byte form as a data block for the given recipient.
std::vector<unsigned char> BuildDataBlock(int32_t recipient, const unsigned char* bytes, size_t length);

// What decides a game block's fate, read from its header.
struct GameBlockHeader {
    uint32_t kind = 0;
    int32_t recipient = 0;  // the one that decides: current delivery target or data recipient
    int32_t sender = 0;     // message blocks only
    size_t length = 0;      // the block's own length
};
// False when the block is of no known kind or its counts do not match its length.
bool ReadGameBlockHeader(const unsigned char* block, size_t size, GameBlockHeader& header);
// Rebuild the carried message; null for a block that fails its header check
// (or, for data blocks, whose bytes are no message).
std::unique_ptr<CMessage> ReadMessageBlock(const unsigned char* block, size_t size);
std::unique_ptr<CMessage2> ReadDataBlock(const unsigned char* block, size_t size);

// Counted text: (characters + 1) mod 256, the 8-bit text, a zero byte.
void WriteCountedText(RakNet::BitStream& bs, const std::string& text);
bool ReadCountedText(RakNet::BitStream& bs, std::string& text);

// A network event made by the receive thread from one packet: its kind and
// the remote system it is about.
class CBCRakNetEvent {
public:
    CBCRakNetEvent(int kind, const SystemAddress& address) : m_iKind(kind), m_SystemAddress(address) {}
    virtual ~CBCRakNetEvent() = default;
    int m_iKind;
    SystemAddress m_SystemAddress;
    bool m_bFromFacilitator = false;  // kinds 3, 6 and 7
    int m_iPingTime = 0;              // kind 2
};

enum EBCRakNetEventKind {
    kEventPing = 1,
    kEventPong = 2,
    kEventNewIncomingConnection = 3,
    kEventRemoteNewIncomingConnection = 4,
    kEventNoFreeIncomingConnections = 5,
    kEventConnectionAttemptFailed = 6,
    kEventConnectionRequestAccepted = 7,
    kEventConnectionLost = 8,
    kEventDisconnectionNotification = 9,
    kEventNatTargetNotConnected = 10,
    kEventLocalDetails = 13,
};

// The peer-details packet: the sender's version, GUID and Local targets.
class CBCRakNetEvent2_LocalDetails : public CBCRakNetEvent {
public:
    explicit CBCRakNetEvent2_LocalDetails(const SystemAddress& from = SystemAddress())
        : CBCRakNetEvent(kEventLocalDetails, from) {}
    // Writes the whole packet (both leading bytes too); an empty record GUID
    // is written as ownGuid.
    static void Write(RakNet::BitStream& bs, const std::string& appVersion, const std::string& ownGuid,
                      std::vector<CMessageTarget_NetworkPeer>& records);
    // Reads from just after the two leading bytes. A record with an empty GUID
    // takes the packet's, one with the unassigned address the event's. False,
    // with no records kept, when anything is cut short or a count is too big.
    bool Read(RakNet::BitStream& bs);

    std::string m_strAppVersion;
    std::string m_strRakNetGUID;      // as the sender states it
    std::string m_strConnectionGUID;  // of the connection it came on, as the transport knows it
    std::vector<CMessageTarget_NetworkPeer> m_Records;
};
