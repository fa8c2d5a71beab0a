// Tells every connected system who else this peer is connected to: on each new
// connection, the newcomer gets the list of the others and the others get the
// newcomer, in ID_REMOTE_NEW_INCOMING_CONNECTION packets (see MessageIdentifiers.h).
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/raknet/PluginInterface2.h"

class ConnectionGraph2 : public PluginInterface2 {
public:
    struct System {
        SystemAddress address;
        RakNetGUID guid;
    };
    // The systems the given remote system said it is connected to.
    std::vector<System> GetConnectionListForRemoteSystem(RakNetGUID remote) const;

    PluginReceiveResult OnReceive(Packet* packet) override;
    void OnNewConnection(SystemAddress address, RakNetGUID guid, bool isIncoming) override;
    void OnClosedConnection(SystemAddress address, RakNetGUID guid, PI2_LostConnectionReason reason) override;

private:
    mutable std::mutex m_lock;                               // guards m_graph
    std::map<RakNetGUID, std::vector<System>> m_graph;       // remote system -> its connections
};
