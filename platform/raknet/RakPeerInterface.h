// A RakNet peer over ENet. One ENet host per peer, bound to its port for both
// directions; peers are keyed by IPv4 address and port and each side learns the
// other's random 64-bit GUID when a connection opens.
//
// Threads: the peer runs its own network thread, the only one that touches the
// ENet host. Every call here may come from any thread: sends, connects, pings
// and closes are queued and done on that thread's next pass (woken at once).
// Receive hands out what arrived and runs the plug-ins' hooks on the caller's
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/raknet/GetTime.h"
#include "platform/raknet/PacketPriority.h"
#include "platform/raknet/RakNetTypes.h"

class PluginInterface2;
namespace RakNet { class BitStream; }

struct Packet {
    SystemAddress systemAddress;  // where it came from
    RakNetGUID guid;              // that system's GUID, when known
    unsigned length = 0;          // bytes in data
    unsigned bitSize = 0;
    unsigned char* data = nullptr;
};

// The local port and host address a peer binds to; an empty host binds every address.
struct SocketDescriptor {
    SocketDescriptor() = default;
    SocketDescriptor(unsigned short p, const char* host);
    unsigned short port = 0;  // 0 picks a free port
    char hostAddress[32] = {};
};

class RakPeerInterface {
public:
    RakPeerInterface();
    ~RakPeerInterface();
    RakPeerInterface(const RakPeerInterface&) = delete;
    RakPeerInterface& operator=(const RakPeerInterface&) = delete;

    // Binds the socket and starts the network thread; false when the port
    // cannot be bound or the peer runs already.
    bool Startup(unsigned short maxConnections, int threadSleepTimer, SocketDescriptor* socketDescriptors,
                 unsigned socketDescriptorCount);
    bool IsActive() const;
    // Closes every connection (telling the other sides), waits up to
    // blockDuration ms for that to go out, then stops the thread.
    void Shutdown(unsigned blockDuration, unsigned char orderingChannel = 0,
                  PacketPriority disconnectionNotificationPriority = LOW_PRIORITY);

    // The largest packet this peer sends or takes (ENet's own default is
    // 32 MB); a larger one arriving is dropped before its memory is taken.
    // Each connection may also hold at most about that much again in unread data.
    void SetMaximumPacketSize(size_t bytes);
    size_t GetMaximumPacketSize() const;

    void SetMaximumIncomingConnections(unsigned short numberAllowed);
    unsigned short GetMaximumIncomingConnections() const;
    unsigned short NumberOfConnections() const;

    // Starts a connection attempt: sendConnectionAttemptCount tries
    // timeBetweenSendConnectionAttemptsMS apart, then ID_CONNECTION_ATTEMPT_FAILED.
    // False when the host is no address, the peer is not started, or the
    // address is already connected or being connected.
    bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength,
                 unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 7,
                 unsigned timeBetweenSendConnectionAttemptsMS = 500, RakNetTime timeoutTime = 0);
    void CloseConnection(SystemAddress target, bool sendDisconnectionNotification, unsigned char orderingChannel = 0,
                         PacketPriority disconnectionNotificationPriority = LOW_PRIORITY);
    bool IsConnected(SystemAddress address, bool includeInProgress = false, bool includeDisconnecting = false) const;
    // How long a silent connection lasts before ID_CONNECTION_LOST; the
    // unassigned address sets it for every connection, present and future.
    void SetTimeoutTime(RakNetTime timeMS, SystemAddress target);

    // Sends to one connected system, or with broadcast to all but that one.
    bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability, char orderingChannel,
              SystemAddress systemAddress, bool broadcast);
    bool Send(const RakNet::BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
              char orderingChannel, SystemAddress systemAddress, bool broadcast);

    // The next packet, or nullptr. Plug-ins see it first and may consume it.
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    // Connected ping (the round trip shows in GetAveragePing); an address that
    // is not connected gets an unconnected ping, answered by ID_PONG.
    void Ping(SystemAddress target);
    // Unconnected ping; every answer comes back as ID_PONG.
    bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections,
              unsigned connectionSocketIndex = 0);
    int GetAveragePing(SystemAddress target) const;
    // Sends a datagram that lives ttl hops: opens this side's router towards the host.
    bool SendTTL(const char* host, unsigned short remotePort, int ttl, unsigned connectionSocketIndex = 0);

    // The unassigned address asks for this peer's own address (first IPv4 of
    // this machine, or the bound one, with the bound port).
    SystemAddress GetInternalID(SystemAddress systemAddress = UNASSIGNED_SYSTEM_ADDRESS) const;
    // This peer's address as the connected target sees it (from its greeting).
    SystemAddress GetExternalID(SystemAddress target) const;
    // The unassigned address gives this peer's own GUID.
    RakNetGUID GetGuidFromSystemAddress(SystemAddress input) const;
    SystemAddress GetSystemAddressFromGuid(RakNetGUID input) const;
    // Addresses of the connected systems, at most *numberOfSystems; sets the count.
    bool GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const;

    void AttachPlugin(PluginInterface2* plugin);
    void DetachPlugin(PluginInterface2* plugin);

    // Punch-through: sends punch datagrams to the address (and answers the
    // other side's) until one gets through. The initiator then gets
    // ID_NAT_PUNCHTHROUGH_SUCCEEDED from that address, or ID_NAT_PUNCHTHROUGH_FAILED.
    // A few run at once: a new one for the same address replaces the old, and
    // past kMaxPunches the oldest is dropped.
    static constexpr size_t kMaxPunches = 4;
    void PunchThrough(SystemAddress target, RakNetGUID targetGuid, bool initiator);

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

// RakNet's factory, kept so the game creates and frees peers as RakNet code does.
class RakNetworkFactory {
public:
    static RakPeerInterface* GetRakPeerInterface();
    static void DestroyRakPeerInterface(RakPeerInterface* peer);
};
