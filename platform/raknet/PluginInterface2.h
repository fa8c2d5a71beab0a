// Base of the plug-ins a peer carries. The peer calls every hook on the thread
// that calls its Receive (the game's network thread), except OnRakPeerShutdown,
// which runs on the thread that shuts the peer down.
#pragma once

#include "platform/raknet/RakNetTypes.h"

class RakPeerInterface;
struct Packet;

enum PluginReceiveResult {
    RR_STOP_PROCESSING_AND_DEALLOCATE,  // consumed: the peer frees the packet
    RR_CONTINUE_PROCESSING,             // the next plug-in and then the user see it
    RR_STOP_PROCESSING,                 // the plug-in kept the packet
};

enum PI2_LostConnectionReason {
    LCR_CLOSED_BY_USER,              // this peer closed it
    LCR_DISCONNECTION_NOTIFICATION,  // the other side closed it
    LCR_CONNECTION_LOST,             // the other side stopped answering
};

class PluginInterface2 {
public:
    virtual ~PluginInterface2() = default;
    virtual void OnAttach() {}
    virtual void OnDetach() {}
    virtual void Update() {}
    virtual PluginReceiveResult OnReceive(Packet*) { return RR_CONTINUE_PROCESSING; }
    virtual void OnStartup() {}
    virtual void OnRakPeerShutdown() {}
    virtual void OnClosedConnection(SystemAddress, RakNetGUID, PI2_LostConnectionReason) {}
    virtual void OnNewConnection(SystemAddress, RakNetGUID, bool /*isIncoming*/) {}

    void SetRakPeerInterface(RakPeerInterface* peer) { rakPeerInterface = peer; }

protected:
    RakPeerInterface* rakPeerInterface = nullptr;  // the peer this plug-in is attached to
};
