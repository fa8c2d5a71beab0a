/*
 * Keeps, for each remote system, the connections that system has announced, and announces this
 * peer's own. OnNewConnection collects the peers already connected, sends the newcomer to each of
 * them and then sends them to the newcomer in one packet. OnReceive merges what others announce
 * into m_graph, and OnClosedConnection drops the closed system's list; both do so under m_lock.
 */
#include "platform/raknet/ConnectionGraph2.h"

#include "platform/raknet/BitStream.h"
#include "platform/raknet/MessageIdentifiers.h"
#include "platform/raknet/RakPeerInterface.h"

namespace {

void WriteList(RakNet::BitStream& bs, const std::vector<ConnectionGraph2::System>& list) {
    bs.Write(static_cast<unsigned char>(ID_REMOTE_NEW_INCOMING_CONNECTION));
    bs.Write(uint32_t(list.size()));
    for (const auto& s : list) {
        bs.Write(s.address.binaryAddress);
        bs.Write(s.address.port);
        bs.Write(s.guid.g);
    }
}

}  // namespace

std::vector<ConnectionGraph2::System> ConnectionGraph2::GetConnectionListForRemoteSystem(RakNetGUID remote) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_graph.find(remote);
    return it == m_graph.end() ? std::vector<System>{} : it->second;
}

void ConnectionGraph2::OnNewConnection(SystemAddress address, RakNetGUID guid, bool) {
    if (!rakPeerInterface) return;
    SystemAddress list[64];
    // Room in the array on the way in, number of systems on the way out.
    unsigned short count = 64;
    rakPeerInterface->GetConnectionList(list, &count);
    std::vector<System> others;
    for (unsigned short i = 0; i < count; ++i) {
        if (list[i] == address) continue;
        others.push_back({list[i], rakPeerInterface->GetGuidFromSystemAddress(list[i])});
        RakNet::BitStream one;
        WriteList(one, {{address, guid}});
        rakPeerInterface->Send(&one, HIGH_PRIORITY, RELIABLE_ORDERED, 0, list[i], false);
    }
    if (others.empty()) return;
    RakNet::BitStream all;
    WriteList(all, others);
    rakPeerInterface->Send(&all, HIGH_PRIORITY, RELIABLE_ORDERED, 0, address, false);
}

void ConnectionGraph2::OnClosedConnection(SystemAddress, RakNetGUID guid, PI2_LostConnectionReason) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_graph.erase(guid);
}

PluginReceiveResult ConnectionGraph2::OnReceive(Packet* packet) {
    if (packet->length == 0 || packet->data[0] != ID_REMOTE_NEW_INCOMING_CONNECTION) return RR_CONTINUE_PROCESSING;
    RakNet::BitStream bs(packet->data + 1, packet->length - 1);
    uint32_t count = 0;
    if (!bs.Read(count)) return RR_CONTINUE_PROCESSING;
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<System>& known = m_graph[packet->guid];
    for (uint32_t i = 0; i < count; ++i) {
        System s;
        uint64_t g = 0;
        // A packet that ends before its count is reached keeps the entries read so far.
        if (!bs.Read(s.address.binaryAddress) || !bs.Read(s.address.port) || !bs.Read(g)) break;
        s.guid = RakNetGUID(g);
        bool present = false;
        // The GUID decides: an announcement heard again adds nothing, and the first address stays.
        for (const System& k : known) present = present || k.guid == s.guid;
        if (!present) known.push_back(s);
    }
    return RR_CONTINUE_PROCESSING;
}
