// CNetworkBaseObject: what the messaging code needs of the program's network
// object. The RakNet object (over ENet) implements it; tests install a
// recording fake. Every call may come from any thread: sends are queued to
// the network thread by the implementation.
#pragma once

#include <string>

#include "platform/raknet/RakNetTypes.h"

class CByteStream;
class CMessage;
class CMessage2;
class CMessageTarget_NetworkPeer;

class CNetworkBaseObject {
public:
    // The slots of the network object, in order
    virtual ~CNetworkBaseObject() = default;
    // Starts the peer, the voice audio and the receive thread.
    virtual void Startup() {}
    // Sends a legacy message as a message block to the target's machine.
    virtual void SendMessageBlock(const CMessageTarget_NetworkPeer& /*target*/, const CMessage& /*message*/) {}
    // Sends a message's serialised bytes as a data block to the target's machine.
    virtual void SendDataBlock(const CMessageTarget_NetworkPeer& /*target*/, const CMessage2& /*message*/,
                               const CByteStream& /*bytes*/) {}
    virtual void SetVoiceTransmit(bool /*on*/) {}
    virtual bool IsVoiceReceiveEnabled() const { return false; }
    virtual void SetVoiceReceive(bool /*on*/) {}
    // Closes every peer connection; packets are dropped until the next Startup.
    virtual void DisconnectAll() {}
    virtual void Shutdown() = 0;

    // Connections (a port of 0xFFFF stands for the game port)
    // True when already connected or when the connect call was accepted.
    virtual bool ConnectTo(const SystemAddress& /*address*/) { return false; }
    virtual bool IsConnected(const SystemAddress& /*address*/) const { return false; }
    // The address with a port of 0xFFFF replaced by this machine's game port.
    virtual SystemAddress WithGamePort(const SystemAddress& address) const { return address; }
    virtual void CloseConnection(const SystemAddress& /*address*/, bool /*sendNotification*/) {}
    virtual void CloseAllConnections() {}
    // A packet with a short time-to-live that opens the local router towards the address.
    virtual void SendTTL(const SystemAddress& /*address*/) {}
    virtual void PingAddress(const SystemAddress& /*address*/) {}
    virtual void PingLANBroadcast() {}
    // Sends this machine's version, GUID and Local targets to a peer.
    virtual void SendLocalDetails(const SystemAddress& /*address*/) {}
    // Asks the peer's voice plug-in for a voice channel.
    virtual void RequestVoiceChannel(const SystemAddress& /*address*/) {}

    // NAT punch-through facilitator
    virtual void SetFacilitatorHost(const std::string& /*host*/) {}
    virtual bool ConnectToFacilitator(const std::string& /*host*/) { return false; }
    virtual bool IsConnectedToFacilitator() const { return false; }
    // False without asking when no facilitator link is up.
    virtual bool OpenNAT(const RakNetGUID& /*guid*/) { return false; }

    // This machine's GUID as text (empty before Startup).
    virtual std::string GetOwnGUID() const { return std::string(); }
};

// The program's network object (null until the application creates one, and
// in tests that install none). The caller keeps ownership.
CNetworkBaseObject* GetNetworkObject();
void SetNetworkObject(CNetworkBaseObject* network);
