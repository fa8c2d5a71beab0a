// RakPeerInterface over ENet. Only the peer's own thread touches the ENet host;
// the other threads hand it commands and take packets from a locked queue.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/raknet/BitStream.h"
#include "platform/raknet/MessageIdentifiers.h"
#include "platform/raknet/NatPunchthroughClient.h"
#include "platform/raknet/PluginInterface2.h"
#include "platform/raknet/RakPeerInterface.h"

namespace {

// Datagrams outside ENet's protocol (pings, time-to-live, punches) start with
// these bytes; as an ENet header they name a peer slot no host has.
constexpr unsigned char kRawMagic[4] = {'Q', 'e', 'l', 'N'};
// Fifth byte of such a datagram, right after kRawMagic; Intercept switches on it. RAW_TTL has no
// case there, so a peer it does reach takes the datagram and does nothing more.
enum RawKind : unsigned char { RAW_PING = 1, RAW_PONG = 2, RAW_TTL = 3, RAW_PUNCH = 4, RAW_PUNCH_ACK = 5 };

// First packet on every new connection: the sender's GUID and the address it sees us at.
constexpr unsigned char ID_INTERNAL_HELLO = 2;
// ENet disconnect data: a deliberate close, and a refusal for lack of free slots.
constexpr enet_uint32 kDisconnectNotify = 0x51454c31;
constexpr enet_uint32 kDisconnectNoFreeSlots = 0x51454c32;
// Refusal of a second connection between the same two peers.
constexpr enet_uint32 kDisconnectDuplicate = 0x51454c33;

constexpr RakNetTime kPunchIntervalMs = 100;
constexpr RakNetTime kPunchDurationMs = 4000;
constexpr RakNetTime kDisconnectGraceMs = 1000;
// An incoming connection that has not said hello by then is dropped: sooner
// than a joiner's own attempt (7 tries 500 ms apart) gives up.
constexpr RakNetTime kHelloWaitMs = 3000;
// Answers to an unconnected ping are taken this long, and only while it is
// one of the last few asked.
constexpr RakNetTime kPingAnswerWindowMs = 6000;
constexpr size_t kMaxPendingPings = 32;

// Ids only the transport itself reports; a peer's packet that begins with
// one is not passed on, or any peer could fake connections coming and going.
bool IsTransportId(unsigned char id) {
    // Covers 0 to 29, 71 and 72. The graph's 30, the voice ids, the introduction in 65 and user
    // ids from 100 pass, as peers do send those.
    return id < ID_REMOTE_NEW_INCOMING_CONNECTION || id == ID_NAT_PUNCHTHROUGH_FAILED ||
           id == ID_NAT_PUNCHTHROUGH_SUCCEEDED;
}

uint64_t RandomToken() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator();
}

std::once_flag g_enetInit;

SystemAddress ToSystemAddress(const ENetAddress& a) { return SystemAddress(a.host, a.port); }
ENetAddress ToENet(const SystemAddress& s) {
    ENetAddress a;
    a.host = s.binaryAddress;
    a.port = s.port;
    return a;
}

// Dotted address or host name to an address; false when it resolves to nothing.
bool Resolve(const char* host, unsigned short port, SystemAddress& out) {
    if (!host || !*host) return false;
    in_addr a;
    if (inet_pton(AF_INET, host, &a) == 1) {
        out = SystemAddress(a.s_addr, port);
        return true;
    }
    ENetAddress e;
    if (enet_address_set_host(&e, host) != 0) return false;
    out = SystemAddress(e.host, port);
    return true;
}

// Copies the bytes, so their source can go at once. Whoever holds the result frees it with
// DeallocatePacket, which matches the two allocations here. Even an empty packet gets one byte, so
// data is a valid pointer.
Packet* MakePacket(const SystemAddress& from, RakNetGUID guid, const unsigned char* data, size_t length) {
    Packet* p = new Packet;
    p->systemAddress = from;
    p->guid = guid;
    p->length = unsigned(length);
    p->bitSize = unsigned(length * 8);
    p->data = new unsigned char[length ? length : 1];
    if (length) std::memcpy(p->data, data, length);
    return p;
}

Packet* MakePacket(const SystemAddress& from, RakNetGUID guid, const RakNet::BitStream& bs) {
    return MakePacket(from, guid, bs.GetData(), bs.GetNumberOfBytesUsed());
}

}  // namespace

SocketDescriptor::SocketDescriptor(unsigned short p, const char* host) : port(p) {
    if (host) std::snprintf(hostAddress, sizeof(hostAddress), "%s", host);
}

// Callers' methods check what they can at once and then Post a closure; Loop, on the network
// thread, runs it and makes the ENet calls. What happens there comes back through the incoming
// queue, which Receive empties on its caller's thread, where the plug-ins hear of it. inLock may
// be taken while stateLock is held, as when Connect's command fails, so the two must not be taken
// the other way round.
struct RakPeerInterface::Impl {
    // An outgoing connection starts in Connecting, an incoming one in Handshake, since ENet has
    // already linked it when it is reported. The other side's hello leads to Connected and makes
    // its GUID known. CloseConnection may lead from there to Disconnecting.
    enum class State { Connecting, Handshake, Connected, Disconnecting };
    struct Remote {
        // Null until Connect's command has run, and again while an attempt refused as a duplicate
        // waits for the other side's.
        ENetPeer* peer = nullptr;  // network thread only
        State state = State::Connecting;
        bool outgoing = false;
        RakNetGUID guid;
        SystemAddress externalId;  // this peer as the remote sees it
        RakNetTime deadline = 0;   // end of the attempt or of the closing
        int ping = -1;
    };
    // Something the plug-ins hear of on the Receive thread.
    struct Item {
        // Set for Data alone; the queue owns it until Receive takes the item out.
        Packet* packet = nullptr;
        enum Kind { Data, NewConnection, ClosedConnection } kind = Data;
        SystemAddress address;
        RakNetGUID guid;
        bool incoming = false;
        PI2_LostConnectionReason reason = LCR_CLOSED_BY_USER;
    };
    // One attempt to open a path to a target. After success it stays in the list until end, no
    // longer sending punches but still acknowledging them, because the other side may not have
    // heard from us yet.
    struct Punch {
        SystemAddress target;
        RakNetGUID guid;
        bool initiator = false;
        bool done = false;
        RakNetTime next = 0, end = 0;
    };
    // An unconnected ping we sent: its answer echoes the token, which stands
    // in the ping's time field, so no one who did not see the ping can answer.
    struct PendingPing {
        uint64_t token = 0;
        RakNetTime sent = 0;
        SystemAddress target;
        bool anySource = false;  // a discovery ping: every machine there may answer
    };

    RakPeerInterface* self = nullptr;
    RakNetGUID ownGuid = RakNetGUID::Generate();
    ENetHost* host = nullptr;  // network thread only once started
    std::thread thread;
    std::atomic<bool> active{false};
    std::atomic<bool> stop{false};
    // An eventfd that ends the poll in Loop; -1 tells Post that no thread is there to run
    // commands.
    int wakeFd = -1;
    int sleepMs = 10;
    unsigned shutdownBlockMs = 0;
    SystemAddress bound;
    unsigned short maxConnections = 0;
    std::atomic<unsigned short> maxIncoming{0};

    mutable std::mutex stateLock;  // guards remotes and the timeout
    std::map<SystemAddress, Remote> remotes;
    RakNetTime defaultTimeoutMs = 10000;

    std::mutex commandLock;
    std::vector<std::function<void()>> commands;

    std::mutex inLock;
    std::deque<Item> incoming;

    std::mutex pluginLock;
    std::vector<PluginInterface2*> plugins;

    std::vector<Punch> punches;        // network thread only
    std::deque<PendingPing> pings;     // network thread only
    std::atomic<size_t> maxPacketSize{ENET_HOST_DEFAULT_MAXIMUM_PACKET_SIZE};

    // ENet's intercept callback gets no user pointer, so Loop leaves the Impl it runs here for
    // InterceptThunk. As it is per thread, several peers can run in one process.
    static thread_local Impl* current;

    // The wakeFd check and the push share commandLock with Shutdown, so no command can slip in
    // after the queue was cleared and the descriptor closed.
    void Post(std::function<void()> command) {
        std::lock_guard<std::mutex> lock(commandLock);
        if (wakeFd < 0) return;  // shut down meanwhile
        commands.push_back(std::move(command));
        Wake();
    }
    // Ends the network thread's wait; called with commandLock held.
    void Wake() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof(one));
    }
    void Queue(Item item) {
        std::lock_guard<std::mutex> lock(inLock);
        incoming.push_back(item);
    }
    void QueuePacket(Packet* p) {
        Item item;
        item.packet = p;
        Queue(item);
    }
    void QueueNotice(Item::Kind kind, SystemAddress address, RakNetGUID guid, bool isIncoming,
                     PI2_LostConnectionReason reason) {
        Item item;
        item.kind = kind;
        item.address = address;
        item.guid = guid;
        item.incoming = isIncoming;
        item.reason = reason;
        Queue(item);
    }
    void QueueId(unsigned char id, SystemAddress from, RakNetGUID guid) {
        QueuePacket(MakePacket(from, guid, &id, 1));
    }

    // Goes out at once through ENet's socket, past its queues, so it is neither resent nor
    // ordered. For the network thread, which owns host. The const_cast only suits ENetBuffer's
    // type; sending does not write to the bytes.
    void SendRaw(const SystemAddress& to, const RakNet::BitStream& bs) {
        ENetAddress a = ToENet(to);
        ENetBuffer buffer;
        buffer.data = const_cast<unsigned char*>(bs.GetData());
        buffer.dataLength = bs.GetNumberOfBytesUsed();
        enet_socket_send(host->socket, &a, &buffer, 1);
    }
    static RakNet::BitStream RawHeader(RawKind kind) {
        RakNet::BitStream bs;
        bs.Write(kRawMagic, sizeof(kRawMagic));
        bs.Write(static_cast<unsigned char>(kind));
        return bs;
    }

    // Sends 22 bytes: header 5, flag 1, token 8, own GUID 8. The send time stays in pings instead
    // of travelling, and TakePong finds it again by the token.
    void SendPing(const SystemAddress& target, bool anySource, unsigned char onlyAccepting) {
        PendingPing ping;
        ping.token = RandomToken();
        ping.sent = RakNet::GetTime();
        ping.target = target;
        ping.anySource = anySource;
        pings.push_back(ping);
        if (pings.size() > kMaxPendingPings) pings.pop_front();
        RakNet::BitStream out = RawHeader(RAW_PING);
        out.Write(onlyAccepting);
        out.Write(ping.token);
        out.Write(ownGuid.g);
        SendRaw(target, out);
    }
    // The time the answered ping went out; false for an answer nobody asked for.
    bool TakePong(const SystemAddress& from, uint64_t token, RakNetTime& sent) {
        // Pings are added in order of time, so the expired ones are all at the front.
        const RakNetTime now = RakNet::GetTime();
        while (!pings.empty() && now > pings.front().sent + kPingAnswerWindowMs) pings.pop_front();
        for (auto it = pings.begin(); it != pings.end(); ++it) {
            // A token counts only from the address pinged, except for a discovery ping, whose
            // target can be a broadcast address that no answer comes from.
            if (it->token != token || !(it->anySource || it->target == from)) continue;
            sent = it->sent;
            // The answer of a single target uses the ping up; a discovery ping stays for further
            // machines until it expires or is pushed out.
            if (!it->anySource) pings.erase(it);
            return true;
        }
        return false;
    }

    void ApplyPacketLimits() {
        const size_t limit = maxPacketSize.load();
        host->maximumPacketSize = limit;
        // Room for one packet being put together and some small ones beside it.
        host->maximumWaitingData = limit + std::min<size_t>(limit, 1 << 20);
    }

    // The caller holds stateLock. Connections still in Handshake take up a slot too; those being
    // closed do not.
    unsigned IncomingCount() const {
        unsigned n = 0;
        for (auto& [address, r] : remotes)
            if (!r.outgoing && r.state != State::Disconnecting) ++n;
        return n;
    }

    void ApplyTimeout(ENetPeer* peer, RakNetTime ms) {
        // Equal minimum and maximum let the time alone decide, whatever the number of resends. A
        // request for 20 ms still gives 100, and 0 cannot reach ENet, where it would select the
        // default.
        const enet_uint32 t = enet_uint32(std::max<RakNetTime>(ms, 100));
        enet_peer_timeout(peer, 32, t, t);
    }

    // Both ends send this as soon as ENet has linked them, and each counts the other as connected
    // only when its hello has come. The 15 bytes are id, GUID, address and port, in the order
    // OnReceive reads them.
    void SendHello(ENetPeer* peer) {
        RakNet::BitStream bs;
        bs.Write(ID_INTERNAL_HELLO);
        bs.Write(ownGuid.g);
        bs.Write(peer->address.host);  // kept in network order on both ends
        bs.Write(peer->address.port);
        enet_peer_send(peer, 0, enet_packet_create(bs.GetData(), bs.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE));
    }

    // Frees the slot of the incoming connection that has waited longest
    // without saying hello; false when every slot holds a real peer.
    bool DropOldestSilentIncoming() {
        // The smallest deadline marks the longest wait, as each new incoming connection gets the
        // same kHelloWaitMs.
        auto oldest = remotes.end();
        for (auto it = remotes.begin(); it != remotes.end(); ++it) {
            const Remote& r = it->second;
            if (r.outgoing || r.state != State::Handshake) continue;
            if (oldest == remotes.end() || r.deadline < oldest->second.deadline) oldest = it;
        }
        if (oldest == remotes.end()) return false;
        // A reset raises no disconnect event here, so the entry has to be erased by hand.
        if (oldest->second.peer) enet_peer_reset(oldest->second.peer);
        remotes.erase(oldest);
        return true;
    }

    void OnConnect(const ENetEvent& e) {
        const SystemAddress address = ToSystemAddress(e.peer->address);
        std::unique_lock<std::mutex> lock(stateLock);
        auto it = remotes.find(address);
        if (it != remotes.end() && it->second.peer == e.peer) {
            it->second.state = State::Handshake;  // our own attempt was answered
            ApplyTimeout(e.peer, defaultTimeoutMs);
            SendHello(e.peer);
            return;
        }
        if (it != remotes.end()) {
            // Both sides connected at once: the side with the lower GUID keeps
            // the other's attempt, the other side keeps its own.
            Remote& r = it->second;
            // Connect data has 32 bits, so the low halves of the GUIDs are compared. With 5 here
            // and 9 there, this side gives up its own attempt for theirs, while the other finds 9
            // < 5 false and refuses ours. A connection already Connected or being closed is not
            // replaced.
            const bool keepTheirs = r.outgoing && r.state != State::Connected && r.state != State::Disconnecting &&
                                    uint32_t(ownGuid.g) < e.data;
            if (!keepTheirs) {
                enet_peer_disconnect_now(e.peer, kDisconnectDuplicate);
                return;
            }
            if (r.peer) enet_peer_reset(r.peer);
            // outgoing stays true, so the user still gets ID_CONNECTION_REQUEST_ACCEPTED for its
            // Connect. The attempt's deadline stays too.
            r.peer = e.peer;
            r.state = State::Handshake;
            ApplyTimeout(e.peer, defaultTimeoutMs);
            SendHello(e.peer);
            return;
        }
        // A full peer wins a slot back only from a connection that has not said hello; without
        // one, the newcomer is told why it is refused.
        if (IncomingCount() >= maxIncoming.load() && !DropOldestSilentIncoming()) {
            enet_peer_disconnect_now(e.peer, kDisconnectNoFreeSlots);
            return;
        }
        Remote r;
        r.peer = e.peer;
        r.state = State::Handshake;
        r.deadline = RakNet::GetTime() + kHelloWaitMs;
        ApplyTimeout(e.peer, defaultTimeoutMs);
        SendHello(e.peer);
        remotes[address] = r;
    }

    void OnReceive(const ENetEvent& e) {
        const SystemAddress address = ToSystemAddress(e.peer->address);
        std::unique_lock<std::mutex> lock(stateLock);
        auto it = remotes.find(address);
        // Comparing the peer as well as the address leaves out events of an ENet peer that the
        // entry no longer uses.
        if (it == remotes.end() || it->second.peer != e.peer || e.packet->dataLength == 0) return;
        Remote& r = it->second;
        if (r.state == State::Handshake) {
            RakNet::BitStream bs(e.packet->data, e.packet->dataLength);
            unsigned char id = 0;
            uint64_t guid = 0;
            uint32_t ext = 0;
            uint16_t extPort = 0;
            // Anything but a whole hello is ignored without closing; the deadline ends a peer that
            // sends none.
            if (!bs.Read(id) || id != ID_INTERNAL_HELLO || !bs.Read(guid) || !bs.Read(ext) || !bs.Read(extPort)) return;
            r.guid = RakNetGUID(guid);
            r.externalId = SystemAddress(ext, extPort);
            r.state = State::Connected;
            const bool isIncoming = !r.outgoing;
            lock.unlock();
            // Notice before packet, so that Receive runs the plug-ins' OnNewConnection before the
            // user learns of the connection.
            QueueNotice(Item::NewConnection, address, RakNetGUID(guid), isIncoming, LCR_CLOSED_BY_USER);
            QueueId(isIncoming ? ID_NEW_INCOMING_CONNECTION : ID_CONNECTION_REQUEST_ACCEPTED, address, RakNetGUID(guid));
            return;
        }
        if (r.state != State::Connected || IsTransportId(e.packet->data[0])) return;
        const RakNetGUID guid = r.guid;
        lock.unlock();
        QueuePacket(MakePacket(address, guid, e.packet->data, e.packet->dataLength));
    }

    void OnDisconnect(const ENetEvent& e) {
        const SystemAddress address = ToSystemAddress(e.peer->address);
        std::unique_lock<std::mutex> lock(stateLock);
        auto it = remotes.find(address);
        if (it == remotes.end() || it->second.peer != e.peer) return;
        // The entry is kept with its old deadline, so that OnConnect finds it when that attempt
        // arrives, and CheckTimers reports a failure when none does.
        if (e.data == kDisconnectDuplicate && it->second.outgoing && it->second.state != State::Connected) {
            it->second.peer = nullptr;  // the other side's own attempt will carry the connection
            it->second.state = State::Connecting;
            return;
        }
        const Remote r = it->second;
        remotes.erase(it);
        lock.unlock();
        // An outgoing attempt that ends before the hello is reported as failed. Two cases match
        // neither branch and end silently: an incoming connection still in Handshake, which was
        // not announced, and one in Disconnecting, which CloseConnection has already reported.
        if (r.state == State::Connecting || (r.state == State::Handshake && r.outgoing)) {
            QueueId(e.data == kDisconnectNoFreeSlots ? ID_NO_FREE_INCOMING_CONNECTIONS : ID_CONNECTION_ATTEMPT_FAILED,
                    address, r.guid);
        } else if (r.state == State::Connected) {
            const bool notified = e.data == kDisconnectNotify;
            QueueNotice(Item::ClosedConnection, address, r.guid, false,
                        notified ? LCR_DISCONNECTION_NOTIFICATION : LCR_CONNECTION_LOST);
            QueueId(notified ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, address, r.guid);
        }
    }

    // Matches by GUID or by address, because a NAT may send the other side's datagrams from a port
    // other than the one introduced. The pointer holds until punches next changes.
    Punch* FindPunch(const SystemAddress& from, RakNetGUID guid) {
        for (Punch& p : punches)
            if (p.guid == guid || p.target == from) return &p;
        return nullptr;
    }
    void PunchSucceeded(Punch& p, const SystemAddress& from) {
        // Later datagrams of the same attempt must not report success again.
        if (p.done) return;
        p.done = true;
        // Reports the address the datagram came from, which may differ from the introduced target.
        // The side that did not ask gets no packet.
        if (p.initiator) QueueId(ID_NAT_PUNCHTHROUGH_SUCCEEDED, from, p.guid);
    }

    // Datagrams of our own outside ENet's protocol; 1 when taken.
    int Intercept(ENetEvent*) {
        // ENet calls this from enet_host_service for a datagram before parsing it. That function
        // must therefore not be called with stateLock held, because the RAW_PING case takes it.
        const unsigned char* data = host->receivedData;
        const size_t length = host->receivedDataLength;
        if (length < 5 || std::memcmp(data, kRawMagic, 4) != 0) return 0;
        const SystemAddress from = ToSystemAddress(host->receivedAddress);
        RakNet::BitStream in(data + 5, length - 5);
        uint64_t time = 0, guid = 0;
        switch (data[4]) {
        case RAW_PING: {
            unsigned char onlyAccepting = 0;
            // A ping to a broadcast address can come back to its sender, so one with our own GUID
            // is dropped.
            if (!in.Read(onlyAccepting) || !in.Read(time) || !in.Read(guid) || guid == ownGuid.g) break;
            if (onlyAccepting) {
                std::lock_guard<std::mutex> lock(stateLock);
                // A full peer stays silent, so the asker hears only from those with a free
                // incoming slot.
                if (IncomingCount() >= maxIncoming.load()) break;
            }
            RakNet::BitStream out = RawHeader(RAW_PONG);
            out.Write(time);
            out.Write(ownGuid.g);
            SendRaw(from, out);
            break;
        }
        case RAW_PONG: {
            RakNetTime sent = 0;
            // TakePong exchanges the token for the real send time. The user gets that time in
            // ID_PONG and can subtract it from GetTime for the round trip.
            if (!in.Read(time) || !in.Read(guid) || !TakePong(from, time, sent)) break;
            RakNet::BitStream bs;
            bs.Write(static_cast<unsigned char>(ID_PONG));
            bs.Write(sent);
            QueuePacket(MakePacket(from, RakNetGUID(guid), bs));
            break;
        }
        case RAW_PUNCH:
        case RAW_PUNCH_ACK: {
            if (!in.Read(guid)) break;
            Punch* p = FindPunch(from, RakNetGUID(guid));
            if (!p) break;
            // Only a punch is acknowledged, not an acknowledgement, or two peers would answer each
            // other without end.
            if (data[4] == RAW_PUNCH) {
                RakNet::BitStream out = RawHeader(RAW_PUNCH_ACK);
                out.Write(ownGuid.g);
                SendRaw(from, out);
            }
            PunchSucceeded(*p, from);
            break;
        }
        default:
            break;
        }
        // Taken even when the kind is unknown or the data cut short, so ENet does not parse these
        // bytes as its own protocol.
        return 1;
    }
    static int ENET_CALLBACK InterceptThunk(ENetHost*, ENetEvent* e) { return current ? current->Intercept(e) : 0; }

    // Swaps the queue out so that the commands run without commandLock, and other threads can Post
    // meanwhile. They run in the order they were posted.
    void RunCommands() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(commandLock);
            batch.swap(commands);
        }
        for (auto& c : batch) c();
    }

    void Service() {
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0) {
            switch (e.type) {
            case ENET_EVENT_TYPE_CONNECT: OnConnect(e); break;
            case ENET_EVENT_TYPE_RECEIVE:
                OnReceive(e);
                enet_packet_destroy(e.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(e); break;
            default: break;
            }
        }
    }

    void CheckTimers() {
        const RakNetTime now = RakNet::GetTime();
        std::vector<std::pair<SystemAddress, RakNetGUID>> failed;
        {
            std::lock_guard<std::mutex> lock(stateLock);
            for (auto it = remotes.begin(); it != remotes.end();) {
                Remote& r = it->second;
                if (r.peer && r.state == State::Connected) r.ping = int(r.peer->roundTripTime);
                const bool expired = r.state != State::Connected && now > r.deadline;
                if (!expired) {
                    ++it;
                    continue;
                }
                if (r.peer) enet_peer_reset(r.peer);
                // Only an outgoing attempt has a caller waiting for an answer; silent incoming
                // connections and overdue closings go without a packet.
                if (r.outgoing && r.state != State::Disconnecting) failed.push_back({it->first, r.guid});
                it = remotes.erase(it);
            }
        }
        for (auto& [address, guid] : failed) QueueId(ID_CONNECTION_ATTEMPT_FAILED, address, guid);

        for (auto it = punches.begin(); it != punches.end();) {
            if (now > it->end) {
                // The asking side hears of the failure, with the GUID in 24 bytes after the id;
                // for the other side the punch simply ends.
                if (it->initiator && !it->done) {
                    RakNet::BitStream bs;
                    bs.Write(static_cast<unsigned char>(ID_NAT_PUNCHTHROUGH_FAILED));
                    WriteNatGuid(bs, it->guid);
                    QueuePacket(MakePacket(it->target, it->guid, bs));
                }
                it = punches.erase(it);
                continue;
            }
            if (!it->done && now >= it->next) {
                RakNet::BitStream out = RawHeader(RAW_PUNCH);
                out.Write(ownGuid.g);
                SendRaw(it->target, out);
                it->next = now + kPunchIntervalMs;
            }
            ++it;
        }
    }

    // With no peer, no connection under way and no punch, nothing here is
    // timed: the thread waits for a datagram or a command (which wakes it),
    // not the short period that peers' resends and timeouts need.
    static constexpr int kRestingPollMs = 1000;
    bool HasTimedWork() {
        if (!punches.empty()) return true;
        std::lock_guard<std::mutex> lock(stateLock);
        return !remotes.empty();
    }

    void Loop() {
        // Must be set before the first enet_host_service, or InterceptThunk would leave our own
        // datagrams to ENet.
        current = this;
        pollfd fds[2] = {{host->socket, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        while (!stop.load()) {
            // Commands come first, so that the same round already serves them. The flush comes
            // last, to send what commands, events and timers have queued before the thread waits.
            RunCommands();
            Service();
            CheckTimers();
            enet_host_flush(host);
            fds[0].revents = fds[1].revents = 0;
            ::poll(fds, 2, HasTimedWork() ? sleepMs : kRestingPollMs);
            if (fds[1].revents & POLLIN) {
                // Reading resets the eventfd's count; without it each later poll would return at
                // once.
                uint64_t count;
                [[maybe_unused]] ssize_t n = ::read(wakeFd, &count, sizeof(count));
            }
        }
        // Last sends, then tell everyone we are going and give it time to leave.
        RunCommands();
        std::vector<ENetPeer*> leaving;
        {
            std::lock_guard<std::mutex> lock(stateLock);
            for (auto& [address, r] : remotes) {
                if (!r.peer) continue;
                if (r.state == State::Connected || r.state == State::Disconnecting) {
                    // A closing needs the other side's acknowledgement, so these peers are served
                    // a little longer below; unfinished attempts are cut off at once.
                    enet_peer_disconnect(r.peer, kDisconnectNotify);
                    leaving.push_back(r.peer);
                } else {
                    enet_peer_reset(r.peer);
                }
            }
            remotes.clear();
        }
        enet_host_flush(host);
        // With a block time of 0 the loop below does not run, and the flush above is the only
        // sending of the notice.
        const RakNetTime end = RakNet::GetTime() + shutdownBlockMs;
        auto anyLeft = [&] {
            for (ENetPeer* p : leaving)
                if (p->state != ENET_PEER_STATE_DISCONNECTED) return true;
            return false;
        };
        ENetEvent e;
        while (anyLeft() && RakNet::GetTime() < end) {
            if (enet_host_service(host, &e, 5) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        }
        current = nullptr;
    }

    // Returns a copy, so hooks run without pluginLock and may attach or detach plug-ins
    // themselves.
    std::vector<PluginInterface2*> Plugins() {
        std::lock_guard<std::mutex> lock(pluginLock);
        return plugins;
    }

    void ClearIncoming() {
        std::lock_guard<std::mutex> lock(inLock);
        for (Item& item : incoming) self->DeallocatePacket(item.packet);
        incoming.clear();
    }
};

thread_local RakPeerInterface::Impl* RakPeerInterface::Impl::current = nullptr;

RakPeerInterface::RakPeerInterface() : m(std::make_unique<Impl>()) { m->self = this; }

RakPeerInterface::~RakPeerInterface() {
    // Joins the network thread before Impl is destroyed, as Loop and the commands hold plain
    // pointers to it. The 0 means no wait for the others' acknowledgements.
    Shutdown(0);
}

// False when already active, or when the address cannot be resolved or bound; Impl is unchanged
// then, so a new try is possible. Only the first descriptor is used.
bool RakPeerInterface::Startup(unsigned short maxConnections, int threadSleepTimer, SocketDescriptor* socketDescriptors,
                               unsigned socketDescriptorCount) {
    if (m->active.load() || maxConnections == 0) return false;
    std::call_once(g_enetInit, [] { enet_initialize(); });
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = 0;
    if (socketDescriptors && socketDescriptorCount > 0) {
        address.port = socketDescriptors[0].port;
        if (socketDescriptors[0].hostAddress[0]) {
            SystemAddress a;
            if (!Resolve(socketDescriptors[0].hostAddress, 0, a)) return false;
            address.host = a.binaryAddress;
        }
    }
    // One slot above maxConnections leaves room to link a surplus caller and refuse it with a
    // reason: for 8 connections ENet gets 9. The other values mean one channel and no bandwidth
    // limits.
    ENetHost* host = enet_host_create(&address, maxConnections + 1, 1, 0, 0);
    if (!host) return false;
    ENetAddress actual;
    // Port 0 lets the system choose, so the port really bound is read back for GetInternalID.
    if (enet_socket_get_address(host->socket, &actual) == 0) address.port = actual.port;
    // Without this option the system refuses to send a discovery ping to a broadcast address.
    enet_socket_set_option(host->socket, ENET_SOCKOPT_BROADCAST, 1);
    host->intercept = &Impl::InterceptThunk;
    m->host = host;
    m->ApplyPacketLimits();
    m->bound = ToSystemAddress(address);
    m->maxConnections = maxConnections;
    // At least 1 ms: a poll with 0 would not wait and would keep a core busy, and a negative one
    // would wait without a limit.
    m->sleepMs = threadSleepTimer > 0 ? threadSleepTimer : 1;
    m->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m->stop = false;
    m->active = true;
    // The hooks run when wakeFd exists but the thread does not yet, so what they post waits for
    // Loop's first RunCommands.
    for (PluginInterface2* p : m->Plugins()) p->OnStartup();
    m->thread = std::thread([impl = m.get()] { impl->Loop(); });
    return true;
}

bool RakPeerInterface::IsActive() const { return m->active.load(); }

void RakPeerInterface::Shutdown(unsigned blockDuration, unsigned char, PacketPriority) {
    if (!m->active.load()) return;
    // Hooks come first, while commands are still taken, so a plug-in's last sends go out with
    // Loop's final RunCommands.
    for (PluginInterface2* p : m->Plugins()) p->OnRakPeerShutdown();
    m->shutdownBlockMs = blockDuration;
    m->stop = true;
    {
        std::lock_guard<std::mutex> lock(m->commandLock);
        m->Wake();
    }
    // Only after the thread has ended may the host be destroyed and the lists that belong to that
    // thread be cleared.
    if (m->thread.joinable()) m->thread.join();
    m->active = false;
    enet_host_destroy(m->host);
    m->host = nullptr;
    {
        // Under the lock, a Post on another thread has either queued already, and is cleared here,
        // or finds -1 and gives up.
        std::lock_guard<std::mutex> lock(m->commandLock);
        ::close(m->wakeFd);
        m->wakeFd = -1;
        m->commands.clear();
    }
    m->punches.clear();
    m->pings.clear();
    m->ClearIncoming();
}

void RakPeerInterface::SetMaximumPacketSize(size_t bytes) {
    m->maxPacketSize = std::max<size_t>(bytes, 64);
    // A running host belongs to the network thread, so its limits change by command; otherwise
    // Startup applies the stored value.
    if (!m->active.load()) return;
    Impl* impl = m.get();
    m->Post([impl] { impl->ApplyPacketLimits(); });
}

size_t RakPeerInterface::GetMaximumPacketSize() const { return m->maxPacketSize.load(); }

void RakPeerInterface::SetMaximumIncomingConnections(unsigned short numberAllowed) { m->maxIncoming = numberAllowed; }
unsigned short RakPeerInterface::GetMaximumIncomingConnections() const { return m->maxIncoming.load(); }

unsigned short RakPeerInterface::NumberOfConnections() const {
    std::lock_guard<std::mutex> lock(m->stateLock);
    unsigned short n = 0;
    for (auto& [address, r] : m->remotes)
        if (r.state == Impl::State::Connected) ++n;
    return n;
}

// Only starts the attempt: true means it is under way, and the outcome comes as a packet from
// Receive. The unnamed parameters have no effect.
bool RakPeerInterface::Connect(const char* host, unsigned short remotePort, const char*, int, unsigned,
                               unsigned sendConnectionAttemptCount, unsigned timeBetweenSendConnectionAttemptsMS,
                               RakNetTime) {
    SystemAddress target;
    if (!m->active.load() || !Resolve(host, remotePort, target)) return false;
    {
        std::lock_guard<std::mutex> lock(m->stateLock);
        // The entry is made here and not in the command, so a second Connect to the same target
        // fails at once. All entries count against maxConnections, closing ones too.
        if (m->remotes.count(target) || m->remotes.size() >= m->maxConnections) return false;
        Impl::Remote r;
        r.outgoing = true;
        // Tries times interval makes one total wait: 7 tries 500 ms apart end after 3500 ms. Zeros
        // count as 1, and the cast makes the product 64 bits wide.
        r.deadline = RakNet::GetTime() + RakNetTime(std::max(1u, sendConnectionAttemptCount)) *
                                             std::max(1u, timeBetweenSendConnectionAttemptsMS);
        m->remotes[target] = r;
    }
    Impl* impl = m.get();
    m->Post([impl, target] {
        ENetAddress a = ToENet(target);
        std::lock_guard<std::mutex> lock(impl->stateLock);
        auto it = impl->remotes.find(target);
        // By now the entry may be gone, or OnConnect may have given it the other side's peer.
        if (it == impl->remotes.end() || it->second.peer) return;
        ENetPeer* peer = enet_host_connect(impl->host, &a, 1, uint32_t(impl->ownGuid.g));
        if (!peer) {
            impl->remotes.erase(it);
            impl->QueueId(ID_CONNECTION_ATTEMPT_FAILED, target, UNASSIGNED_RAKNET_GUID);
            return;
        }
        it->second.peer = peer;
    });
    return true;
}

void RakPeerInterface::CloseConnection(SystemAddress target, bool sendDisconnectionNotification, unsigned char,
                                       PacketPriority) {
    if (!m->active.load()) return;
    Impl* impl = m.get();
    m->Post([impl, target, sendDisconnectionNotification] {
        std::unique_lock<std::mutex> lock(impl->stateLock);
        auto it = impl->remotes.find(target);
        if (it == impl->remotes.end() || it->second.state == Impl::State::Disconnecting) return;
        Impl::Remote& r = it->second;
        const bool wasConnected = r.state == Impl::State::Connected;
        const RakNetGUID guid = r.guid;
        // With a notification, a connected peer leaves after its queued packets have gone out.
        // Otherwise it is cut off at once, and the other side notices only through its own
        // timeout.
        if (sendDisconnectionNotification && wasConnected && r.peer) {
            enet_peer_disconnect_later(r.peer, kDisconnectNotify);
            r.state = Impl::State::Disconnecting;
            r.deadline = RakNet::GetTime() + kDisconnectGraceMs;
        } else {
            if (r.peer) enet_peer_reset(r.peer);
            impl->remotes.erase(it);
        }
        lock.unlock();
        // The plug-ins hear of a close the user asked for, but no packet is queued for the user.
        // An attempt broken off this way reports nothing.
        if (wasConnected) impl->QueueNotice(Impl::Item::ClosedConnection, target, guid, false, LCR_CLOSED_BY_USER);
    });
}

bool RakPeerInterface::IsConnected(SystemAddress address, bool includeInProgress, bool includeDisconnecting) const {
    std::lock_guard<std::mutex> lock(m->stateLock);
    auto it = m->remotes.find(address);
    if (it == m->remotes.end()) return false;
    switch (it->second.state) {
    case Impl::State::Connected: return true;
    case Impl::State::Disconnecting: return includeDisconnecting;
    default: return includeInProgress;
    }
}

// The unassigned address means all: the peers of now and, through the default, later ones. A
// single target changes only a peer that exists when the command runs.
void RakPeerInterface::SetTimeoutTime(RakNetTime timeMS, SystemAddress target) {
    {
        std::lock_guard<std::mutex> lock(m->stateLock);
        if (target == UNASSIGNED_SYSTEM_ADDRESS) m->defaultTimeoutMs = timeMS;
    }
    if (!m->active.load()) return;
    Impl* impl = m.get();
    m->Post([impl, timeMS, target] {
        std::lock_guard<std::mutex> lock(impl->stateLock);
        for (auto& [address, r] : impl->remotes)
            if (r.peer && (target == UNASSIGNED_SYSTEM_ADDRESS || target == address)) impl->ApplyTimeout(r.peer, timeMS);
    });
}

// True means queued, not delivered: if the connection ends before the command runs, the bytes are
// dropped. Priority and ordering channel play no part, as everything shares ENet channel 0.
bool RakPeerInterface::Send(const char* data, int length, PacketPriority, PacketReliability reliability, char,
                            SystemAddress systemAddress, bool broadcast) {
    if (!m->active.load() || !data || length <= 0 || size_t(length) > m->maxPacketSize.load()) return false;
    if (!broadcast && !IsConnected(systemAddress)) return false;
    enet_uint32 flags = 0;
    // UNRELIABLE may arrive in any order. UNRELIABLE_SEQUENCED needs no flag, as ENet then drops
    // late packets by itself. The three reliable kinds all become reliable and ordered.
    if (reliability == UNRELIABLE) flags = ENET_PACKET_FLAG_UNSEQUENCED;
    else if (reliability != UNRELIABLE_SEQUENCED) flags = ENET_PACKET_FLAG_RELIABLE;
    Impl* impl = m.get();
    // The bytes are copied into the command, so the caller may reuse its buffer on return.
    m->Post([impl, bytes = std::vector<unsigned char>(data, data + length), flags, systemAddress, broadcast] {
        std::lock_guard<std::mutex> lock(impl->stateLock);
        for (auto& [address, r] : impl->remotes) {
            if (r.state != Impl::State::Connected || !r.peer) continue;
            // With broadcast the address is the one left out; otherwise it is the only one served.
            if (broadcast ? address == systemAddress : address != systemAddress) continue;
            enet_peer_send(r.peer, 0, enet_packet_create(bytes.data(), bytes.size(), flags));
        }
    });
    return true;
}

bool RakPeerInterface::Send(const RakNet::BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                            char orderingChannel, SystemAddress systemAddress, bool broadcast) {
    if (!bitStream) return false;
    return Send(reinterpret_cast<const char*>(bitStream->GetData()), int(bitStream->GetNumberOfBytesUsed()), priority,
                reliability, orderingChannel, systemAddress, broadcast);
}

// Updates the plug-ins once per call, then works through the queue until a packet passes all of
// them. Null means the queue is empty. The caller frees the packet with DeallocatePacket.
Packet* RakPeerInterface::Receive() {
    // This list holds for the whole call: a plug-in detached by a hook may still be called until
    // Receive returns, so it must live that long.
    const std::vector<PluginInterface2*> plugins = m->Plugins();
    for (PluginInterface2* p : plugins) p->Update();
    for (;;) {
        Impl::Item item;
        {
            std::lock_guard<std::mutex> lock(m->inLock);
            if (m->incoming.empty()) return nullptr;
            item = m->incoming.front();
            m->incoming.pop_front();
        }
        if (item.kind == Impl::Item::NewConnection) {
            for (PluginInterface2* p : plugins) p->OnNewConnection(item.address, item.guid, item.incoming);
            continue;
        }
        if (item.kind == Impl::Item::ClosedConnection) {
            for (PluginInterface2* p : plugins) p->OnClosedConnection(item.address, item.guid, item.reason);
            continue;
        }
        Packet* packet = item.packet;
        bool handedOn = true;
        for (PluginInterface2* p : plugins) {
            const PluginReceiveResult r = p->OnReceive(packet);
            if (r == RR_CONTINUE_PROCESSING) continue;
            if (r == RR_STOP_PROCESSING_AND_DEALLOCATE) DeallocatePacket(packet);
            // After RR_STOP_PROCESSING the plug-in owns the packet and has to free it later.
            handedOn = false;
            break;
        }
        if (handedOn) return packet;
    }
}

void RakPeerInterface::DeallocatePacket(Packet* packet) {
    if (!packet) return;
    delete[] packet->data;
    delete packet;
}

// For a connected target this is ENet's own ping, whose result shows in GetAveragePing and brings
// no packet. Any other target gets an unconnected ping, whose answer comes as ID_PONG.
void RakPeerInterface::Ping(SystemAddress target) {
    if (!m->active.load()) return;
    Impl* impl = m.get();
    m->Post([impl, target] {
        {
            std::lock_guard<std::mutex> lock(impl->stateLock);
            auto it = impl->remotes.find(target);
            if (it != impl->remotes.end() && it->second.peer && it->second.state == Impl::State::Connected) {
                enet_peer_ping(it->second.peer);
                return;
            }
        }
        impl->SendPing(target, false, 0);
    });
}

bool RakPeerInterface::Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections,
                            unsigned) {
    SystemAddress target;
    if (!m->active.load() || !Resolve(host, remotePort, target)) return false;
    Impl* impl = m.get();
    m->Post([impl, target, onlyReplyOnAcceptingConnections] {
        impl->SendPing(target, true, onlyReplyOnAcceptingConnections ? 1 : 0);
    });
    return true;
}

// Reads the copy made by CheckTimers, since the ENet peer belongs to the network thread. -1 stands
// for an unknown address or a connection not measured yet.
int RakPeerInterface::GetAveragePing(SystemAddress target) const {
    std::lock_guard<std::mutex> lock(m->stateLock);
    auto it = m->remotes.find(target);
    return it == m->remotes.end() ? -1 : it->second.ping;
}

bool RakPeerInterface::SendTTL(const char* host, unsigned short remotePort, int ttl, unsigned) {
    SystemAddress target;
    if (!m->active.load() || !Resolve(host, remotePort, target) || ttl <= 0) return false;
    Impl* impl = m.get();
    m->Post([impl, target, ttl] {
        int old = 64;
        socklen_t len = sizeof(old);
        getsockopt(impl->host->socket, IPPROTO_IP, IP_TTL, &old, &len);
        // The option holds for the whole socket, so it must be set back before anything else goes
        // out. As one command on the network thread, the three steps cannot have ENet's sends fall
        // between them.
        setsockopt(impl->host->socket, IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl));
        impl->SendRaw(target, Impl::RawHeader(RAW_TTL));
        setsockopt(impl->host->socket, IPPROTO_IP, IP_TTL, &old, sizeof(old));
    });
    return true;
}

SystemAddress RakPeerInterface::GetInternalID(SystemAddress) const {
    if (!m->active.load()) return UNASSIGNED_SYSTEM_ADDRESS;
    if (m->bound.binaryAddress != ENET_HOST_ANY) return m->bound;
    SystemAddress result("127.0.0.1", m->bound.port);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            const uint32_t a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
            if ((ntohl(a) >> 24) == 127) continue;
            result.binaryAddress = a;
            break;
        }
        freeifaddrs(list);
    }
    return result;
}

SystemAddress RakPeerInterface::GetExternalID(SystemAddress target) const {
    std::lock_guard<std::mutex> lock(m->stateLock);
    auto it = m->remotes.find(target);
    return it == m->remotes.end() || it->second.state != Impl::State::Connected ? UNASSIGNED_SYSTEM_ADDRESS
                                                                                : it->second.externalId;
}

RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(SystemAddress input) const {
    if (input == UNASSIGNED_SYSTEM_ADDRESS) return m->ownGuid;
    std::lock_guard<std::mutex> lock(m->stateLock);
    auto it = m->remotes.find(input);
    return it == m->remotes.end() ? UNASSIGNED_RAKNET_GUID : it->second.guid;
}

SystemAddress RakPeerInterface::GetSystemAddressFromGuid(RakNetGUID input) const {
    std::lock_guard<std::mutex> lock(m->stateLock);
    for (auto& [address, r] : m->remotes)
        if (r.state == Impl::State::Connected && r.guid == input) return address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

// The number is the array's room on entry and the count on return: with room for 2 and 3
// connected, the first two in address order are given. Without an array it counts all, whatever
// the number was.
bool RakPeerInterface::GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const {
    if (!numberOfSystems) return false;
    std::lock_guard<std::mutex> lock(m->stateLock);
    unsigned short n = 0;
    for (auto& [address, r] : m->remotes) {
        if (r.state != Impl::State::Connected) continue;
        if (remoteSystems && n >= *numberOfSystems) break;
        if (remoteSystems) remoteSystems[n] = address;
        ++n;
    }
    *numberOfSystems = n;
    return true;
}

void RakPeerInterface::AttachPlugin(PluginInterface2* plugin) {
    if (!plugin) return;
    {
        std::lock_guard<std::mutex> lock(m->pluginLock);
        if (std::find(m->plugins.begin(), m->plugins.end(), plugin) != m->plugins.end()) return;
        m->plugins.push_back(plugin);
    }
    // The pointer is set first, so OnAttach can already use the peer. A plug-in attached to a
    // running peer gets no OnStartup.
    plugin->SetRakPeerInterface(this);
    plugin->OnAttach();
}

void RakPeerInterface::DetachPlugin(PluginInterface2* plugin) {
    {
        std::lock_guard<std::mutex> lock(m->pluginLock);
        auto it = std::find(m->plugins.begin(), m->plugins.end(), plugin);
        if (it == m->plugins.end()) return;
        m->plugins.erase(it);
    }
    plugin->OnDetach();
    plugin->SetRakPeerInterface(nullptr);
}

void RakPeerInterface::PunchThrough(SystemAddress target, RakNetGUID targetGuid, bool initiator) {
    if (!m->active.load()) return;
    Impl* impl = m.get();
    m->Post([impl, target, targetGuid, initiator] {
        const RakNetTime now = RakNet::GetTime();
        Impl::Punch p;
        p.target = target;
        p.guid = targetGuid;
        p.initiator = initiator;
        // Due at once, so CheckTimers sends the first punch in the same round of Loop.
        p.next = now;
        p.end = now + kPunchDurationMs;
        for (Impl::Punch& old : impl->punches) {
            if (old.target != target) continue;
            // Asked again: the same punch goes on, at its own pace.
            old.guid = p.guid;
            old.initiator = p.initiator;
            // A punch already answered starts over, so its success can be reported again.
            old.done = false;
            old.end = p.end;
            return;
        }
        if (impl->punches.size() >= kMaxPunches) impl->punches.erase(impl->punches.begin());
        impl->punches.push_back(p);
    });
}

// The caller owns the peer and gives it back to DestroyRakPeerInterface, whose delete also shuts a
// running one down.
RakPeerInterface* RakNetworkFactory::GetRakPeerInterface() { return new RakPeerInterface; }
void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer) { delete peer; }
