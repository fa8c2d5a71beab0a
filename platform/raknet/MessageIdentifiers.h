// First bytes of the packets a peer hands to its user. The numbers are the
// wire values the game's receive loop switches on.
#pragma once

enum DefaultMessageIDTypes : unsigned char {
    ID_PING = 1,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    // Answer to an unconnected ping: the 8 bytes after the id are the asker's
    // own time (RakNet::GetTime) of the ping, big-endian.
    ID_PONG = 26,
    // Sent by the connection graph: u32 count, then per system its address
    // (4 bytes network order), port (u16) and GUID (u64).
    ID_REMOTE_NEW_INCOMING_CONNECTION = 30,
    // Voice plug-in packets.
    ID_VOICE_OPEN_REQUEST = 50,
    ID_VOICE_OPEN_REPLY = 51,
    ID_VOICE_CLOSE = 52,
    ID_VOICE_DATA = 53,
    // Punch-through client and facilitator. The first two never reach the user.
    ID_NAT_PUNCHTHROUGH_REQUEST = 64,
    ID_NAT_CONNECT_AT_TIME = 65,
    // Address after the id: 4 address bytes each inverted, then the port, big-endian.
    ID_NAT_TARGET_NOT_CONNECTED = 67,
    // These carry the target's GUID after the id in 24 bytes (see NatPunchthroughClient.h).
    ID_NAT_TARGET_UNRESPONSIVE = 68,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 69,
    ID_NAT_PUNCHTHROUGH_FAILED = 71,
    // The packet's address is the target's punched address: connect to it.
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 72,
    ID_USER_PACKET_ENUM = 100,
};
