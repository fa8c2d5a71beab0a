/*
 * Runs real peers over loopback and polls them until an awaited packet or condition shows up.
 * Drain moves a peer's packets into its received list; WaitFor, PumpUntil and ConnectPair build on
 * it and give up at a deadline. Facilitator starts the program and learns its port from the first
 * line it prints.
 */
#include "platform/raknet/PeerHarness.h"

#include <signal.h>

#include <cstdio>
#include <string>

namespace qel::test {

LoopPeer::LoopPeer(unsigned short maxIncoming) {
    SocketDescriptor socket(0, "127.0.0.1");
    peer.Startup(16, 5, &socket, 1);
    peer.SetMaximumIncomingConnections(maxIncoming);
}

void LoopPeer::Drain() {
    while (Packet* p = peer.Receive()) {
        // The bytes are copied, since the packet is given back on the next line.
        received.push_back({p->data[0], p->systemAddress, p->guid, std::string(reinterpret_cast<char*>(p->data), p->length)});
        peer.DeallocatePacket(p);
    }
}

const LoopPeer::Received* LoopPeer::WaitFor(unsigned char id, SystemAddress from, int timeoutMs) {
    // The scan starts at the oldest kept packet, so one that came before the call counts too. The
    // returned pointer holds until a later Drain adds to the list.
    size_t checked = 0;
    const RakNetTime end = RakNet::GetTime() + timeoutMs;
    do {
        Drain();
        for (; checked < received.size(); ++checked) {
            const Received& r = received[checked];
            if (r.id == id && (from.IsUnassigned() || r.from == from)) return &received[checked];
        }
        RakSleep(2);
    } while (RakNet::GetTime() < end);
    return nullptr;
}

int LoopPeer::Count(unsigned char id) const {
    int n = 0;
    for (const Received& r : received) n += r.id == id;
    return n;
}

bool PumpUntil(std::vector<LoopPeer*> peers, const std::function<bool()>& done, int timeoutMs) {
    const RakNetTime end = RakNet::GetTime() + timeoutMs;
    for (;;) {
        for (LoopPeer* p : peers) p->Drain();
        if (done()) return true;
        if (RakNet::GetTime() >= end) return false;
        RakSleep(2);
    }
}

bool ConnectPair(LoopPeer& a, LoopPeer& b) {
    if (!a.peer.Connect("127.0.0.1", b.Address().port, nullptr, 0)) return false;
    return a.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, b.Address()) && b.WaitFor(ID_NEW_INCOMING_CONNECTION, a.Address());
}

Facilitator::Facilitator(const char* program)
    : m_process({program, "--port", "0", "--bind", "127.0.0.1"}, SIGTERM) {
    // The port stays 0 when the line does not match, which callers can test for.
    unsigned port = 0;
    if (std::sscanf(m_process.FirstLine().c_str(), "ready %u", &port) == 1) m_port = static_cast<unsigned short>(port);
}

}  // namespace qel::test
