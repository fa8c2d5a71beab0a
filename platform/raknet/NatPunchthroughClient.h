// Punch-through client: asks the facilitator (a peer both sides are connected
// to) to introduce this peer to another by GUID; both then send datagrams at
// each other's public address until one gets through, and the asking side gets
// ID_NAT_PUNCHTHROUGH_SUCCEEDED from the address to connect to.
#pragma once

#include <mutex>

#include "platform/raknet/PluginInterface2.h"

namespace RakNet { class BitStream; }

class NatPunchthroughClient : public PluginInterface2 {
public:
    // False without a connection to the facilitator. Remembers it as the facilitator.
    bool OpenNAT(RakNetGUID destination, SystemAddress facilitator);
    // Introductions (ID_NAT_CONNECT_AT_TIME) are taken from this system only;
    // from any other they are dropped, so no peer can make this one punch at
    // an address of its choosing. Unassigned: from none.
    void SetFacilitator(SystemAddress facilitator);
    SystemAddress GetFacilitator() const;

    // What a router should forward for this peer: its own address and port,
    // and the port the last system it connected to sees it at.
    SystemAddress GetUPNPInternalAddress() const;
    unsigned short GetUPNPExternalPort() const;
    unsigned short GetUPNPInternalPort() const;

    PluginReceiveResult OnReceive(Packet* packet) override;
    void OnNewConnection(SystemAddress address, RakNetGUID guid, bool isIncoming) override;

private:
    SystemAddress m_lastExternal;  // this peer as seen by the last system it connected to
    mutable std::mutex m_lock;     // guards m_facilitator
    SystemAddress m_facilitator;
};

// The NAT packets' fields: a GUID in 24 bytes (its 64 bits big-endian, then 16
// zero bytes), and an address as its four bytes inverted, then the port, big-endian.
void WriteNatGuid(RakNet::BitStream& bs, RakNetGUID guid);
bool ReadNatGuid(RakNet::BitStream& bs, RakNetGUID& guid);
void WriteNatAddress(RakNet::BitStream& bs, SystemAddress address);
bool ReadNatAddress(RakNet::BitStream& bs, SystemAddress& address);

// Facilitator side: [ID_NAT_PUNCHTHROUGH_REQUEST][u64 GUID] asks for an
// introduction; the facilitator answers each side with
// [ID_NAT_CONNECT_AT_TIME][address, 4 bytes network order][u16 port][u64 GUID][u8 initiator].
void WriteConnectAtTime(RakNet::BitStream& bs, SystemAddress address, RakNetGUID guid, bool initiator);
