// Loopback peers and the facilitator program for the network tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/raknet/BitStream.h"
#include "platform/raknet/MessageIdentifiers.h"
#include "platform/raknet/RakPeerInterface.h"
#include "support/ChildProcess.h"

namespace qel::test {

// One peer on 127.0.0.1 with a free port; keeps every packet it receives.
struct LoopPeer {
    RakPeerInterface peer;
    struct Received {
        unsigned char id = 0;
        SystemAddress from;
        RakNetGUID guid;
        std::string bytes;
    };
    std::vector<Received> received;

    explicit LoopPeer(unsigned short maxIncoming = 8);
    ~LoopPeer() { peer.Shutdown(0); }
    SystemAddress Address() const { return SystemAddress("127.0.0.1", peer.GetInternalID().port); }
    RakNetGUID Guid() const { return peer.GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS); }
    // Receives until a packet with the id (from the address, when given) has
    // come; returns it, or nullptr after timeoutMs.
    const Received* WaitFor(unsigned char id, SystemAddress from = UNASSIGNED_SYSTEM_ADDRESS, int timeoutMs = 4000);
    void Drain();
    int Count(unsigned char id) const;
};

// Waits until every peer's packets satisfy the predicate (receiving from all).
bool PumpUntil(std::vector<LoopPeer*> peers, const std::function<bool()>& done, int timeoutMs = 4000);

// Connects a to b and waits until both sides know the connection.
bool ConnectPair(LoopPeer& a, LoopPeer& b);

// The facilitator program on a free loopback port; stopped with the object.
class Facilitator {
public:
    explicit Facilitator(const char* program);
    unsigned short Port() const { return m_port; }

private:
    ChildProcess m_process;
    unsigned short m_port = 0;
};


}  // namespace qel::test
