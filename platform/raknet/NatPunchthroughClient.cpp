/*
 * Asks a facilitator to introduce this peer to a GUID, and turns the answer into a punch that the
 * peer itself carries out. OpenNAT stores the facilitator before it sends, because OnReceive takes
 * an introduction only from the stored address. m_lock lets those two run on different threads.
 * The free functions at the end fix the byte layout of the NAT fields, with each reader mirroring
 * its writer.
 */
#include "platform/raknet/NatPunchthroughClient.h"

#include "platform/raknet/BitStream.h"
#include "platform/raknet/MessageIdentifiers.h"
#include "platform/raknet/RakPeerInterface.h"

void NatPunchthroughClient::SetFacilitator(SystemAddress facilitator) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_facilitator = facilitator;
}

SystemAddress NatPunchthroughClient::GetFacilitator() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_facilitator;
}

// True means only that the request was queued; success or failure of the punch comes later as a
// packet.
bool NatPunchthroughClient::OpenNAT(RakNetGUID destination, SystemAddress facilitator) {
    SetFacilitator(facilitator);
    if (!rakPeerInterface || !rakPeerInterface->IsConnected(facilitator)) return false;
    RakNet::BitStream bs;
    bs.Write(static_cast<unsigned char>(ID_NAT_PUNCHTHROUGH_REQUEST));
    bs.Write(destination.g);
    return rakPeerInterface->Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

SystemAddress NatPunchthroughClient::GetUPNPInternalAddress() const {
    return rakPeerInterface ? rakPeerInterface->GetInternalID() : UNASSIGNED_SYSTEM_ADDRESS;
}

unsigned short NatPunchthroughClient::GetUPNPExternalPort() const {
    // Until a connection has reported how it sees this peer, the local port stands in.
    return m_lastExternal.IsUnassigned() ? GetUPNPInternalPort() : m_lastExternal.port;
}

unsigned short NatPunchthroughClient::GetUPNPInternalPort() const {
    return rakPeerInterface ? rakPeerInterface->GetInternalID().port : 0;
}

void NatPunchthroughClient::OnNewConnection(SystemAddress address, RakNetGUID, bool) {
    if (rakPeerInterface) {
        const SystemAddress external = rakPeerInterface->GetExternalID(address);
        // An unassigned answer, as for a connection already gone, must not wipe the last known
        // address.
        if (!external.IsUnassigned()) m_lastExternal = external;
    }
}

PluginReceiveResult NatPunchthroughClient::OnReceive(Packet* packet) {
    if (packet->length == 0 || packet->data[0] != ID_NAT_CONNECT_AT_TIME) return RR_CONTINUE_PROCESSING;
    const SystemAddress facilitator = GetFacilitator();
    if (facilitator.IsUnassigned() || packet->systemAddress != facilitator) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    RakNet::BitStream bs(packet->data + 1, packet->length - 1);
    uint32_t address = 0;
    uint16_t port = 0;
    uint64_t guid = 0;
    unsigned char initiator = 0;
    // Reading stops at the first missing field, so a short packet starts no punch.
    if (rakPeerInterface && bs.Read(address) && bs.Read(port) && bs.Read(guid) && bs.Read(initiator))
        rakPeerInterface->PunchThrough(SystemAddress(address, port), RakNetGUID(guid), initiator != 0);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void WriteNatGuid(RakNet::BitStream& bs, RakNetGUID guid) {
    bs.Write(guid.g);
    bs.Write(uint64_t(0));
    bs.Write(uint64_t(0));
}

bool ReadNatGuid(RakNet::BitStream& bs, RakNetGUID& guid) {
    uint64_t g = 0, pad = 0;
    // The padding is dropped but must be there, so that the next field starts after 24 bytes.
    if (!bs.Read(g) || !bs.Read(pad) || !bs.Read(pad)) return false;
    guid = RakNetGUID(g);
    return true;
}

void WriteNatAddress(RakNet::BitStream& bs, SystemAddress address) {
    bs.Write(static_cast<uint32_t>(~address.HostOrderAddress()));
    bs.Write(address.port);
}

bool ReadNatAddress(RakNet::BitStream& bs, SystemAddress& address) {
    uint32_t inverted = 0;
    uint16_t port = 0;
    if (!bs.Read(inverted) || !bs.Read(port)) return false;
    address = SystemAddress::FromHostOrder(~inverted, port);
    return true;
}

void WriteConnectAtTime(RakNet::BitStream& bs, SystemAddress address, RakNetGUID guid, bool initiator) {
    bs.Write(static_cast<unsigned char>(ID_NAT_CONNECT_AT_TIME));
    // Written as it is held, not inverted as in WriteNatAddress; OnReceive above reads the same
    // order.
    bs.Write(address.binaryAddress);
    bs.Write(address.port);
    bs.Write(guid.g);
    bs.Write(static_cast<unsigned char>(initiator ? 1 : 0));
}
