/*
 * Runs one RakNet peer with its voice, NAT and connection-graph plug-ins, and a receive thread
 * that drains it. A packet goes from the loop to HandlePacket, which either turns it into an event
 * for DispatchEvent or passes a game block to ProcessGamePacket; results leave through
 * QueueIncoming and QueueNotification. Sending goes the other way: a target is resolved to an
 * address through the directory, then handed to the peer. m_PeerLock protects the peer pointer,
 * m_Lock the texts, addresses and listener list, and the directory has its own lock. Startup must
 * come before anything is sent, and Shutdown joins the thread before it destroys the peer.
 */
#include "net/BCRakNetObject.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/IntList.h"
#include "core/Log.h"
#include "net/Message.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/Notification.h"
#include "net/RakNetVoice/VoiceAudio.h"
#include "net/VoiceMessages.h"
#include "platform/raknet/BitStream.h"
#include "platform/raknet/MessageIdentifiers.h"
#include "platform/raknet/RakPeerInterface.h"

std::atomic<CBCRakNetObject*> g_pBCRakNetObject{nullptr};

namespace {

// Used twice in Startup: as the peer's total number of connections and as the number it accepts
// from outside, so incoming links may fill every slot.
constexpr unsigned short kConnectionLimit = 20;
// Serves both as the sleep time given to the peer's own thread and as the pause of the receive
// loop between two drains.
constexpr int kThreadSleepMs = 10;

// Cut to 32 bits, so the value wraps to 0 after about 49.7 days (2^32 ms); compare two of them by
// unsigned subtraction, not by size.
uint32_t NowMs() { return static_cast<uint32_t>(RakNet::GetTime()); }

// The host's IPv4 address as dotted text ("" when it has none).
std::string ResolveIPv4(const std::string& host) {
    SystemAddress dotted;
    // A host that is already a dotted address is answered without a name lookup; ToString(false)
    // leaves the port off.
    if (dotted.SetBinaryAddress(host.c_str())) return dotted.ToString(false);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // The tests run left to right, so an empty host never reaches getaddrinfo, and freeaddrinfo
    // below is reached only with a list to free.
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::string();
    char text[INET_ADDRSTRLEN] = {};
    // The cast holds because the hints ask for AF_INET alone. The first entry of the list is
    // taken, the rest ignored.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

std::string GuidText(const Packet& packet) { return packet.guid.ToString(); }

}  // namespace

// What the voice plug-in asks of the directory, answered from this object's directory.
class CBCRakNetObject::VoiceDirectory : public RakVoiceDirectory {
public:
    explicit VoiceDirectory(CBCRakNetObject& owner) : m_Owner(owner) {}
    int GetOwnTargetId() override {
        CMessageTargetManager* d = m_Owner.Directory();
        return d ? d->GetOwnId() : 0;
    }
    bool IsOwnGameServer() override {
        CMessageTargetManager* d = m_Owner.Directory();
        if (!d) return false;
        // The own target's state may change on other threads, so it is read with the directory
        // locked.
        auto lock = d->Lock();
        return d->GetOwnTarget()->IsOwnGameServer();
    }
    bool HasHumanAtAddress(SystemAddress address) override {
        CMessageTargetManager* d = m_Owner.Directory();
        return d && d->FindHumanTargetByAddress(address) != nullptr;
    }
    // Both outputs are written only when true is returned. They are read under one lock, so the
    // address and the consent flag belong to the same moment.
    bool FindSpeaker(int targetId, SystemAddress& address, bool& voiceAccepted) override {
        CMessageTargetManager* d = m_Owner.Directory();
        MessageTargetPtr t = d ? d->FindMessageTarget(targetId) : nullptr;
        if (!t) return false;
        auto lock = d->Lock();
        address = t->m_SystemAddress;
        voiceAccepted = t->m_bVoiceAccepted;
        return true;
    }
    bool IsVoiceReceiveEnabled() override { return m_Owner.IsVoiceReceiveEnabled(); }
    // The plug-in reports the start of speech here, and it joins the same incoming queue as
    // messages from the network, with its time cut to 32 bits.
    void OnPlayerVoiceStart(int targetId, RakNetTime timeMs) override {
        m_Owner.QueueIncoming(std::make_unique<CMessage_PlayerVoiceStart>(targetId, static_cast<uint32_t>(timeMs)));
    }

private:
    CBCRakNetObject& m_Owner;
};

// ---------------------------------------------------------------------------
// Life cycle

CBCRakNetObject::CBCRakNetObject(BCRakNetSettings settings, CMessageTargetManager* directory,
                                 std::unique_ptr<VoiceAudioDevice> audio)
    : m_Settings(std::move(settings)),
      m_pDirectory(directory),
      m_pAudio(audio ? std::move(audio) : std::make_unique<PortAudioDevice>()),
      m_pVoiceDirectory(std::make_unique<VoiceDirectory>(*this)) {
    // The plug-in gets a plain pointer. m_pVoiceDirectory is declared before m_Voice and so is
    // destroyed after it, which keeps the pointer valid for the plug-in's whole life; keep that
    // member order.
    m_Voice.SetDirectory(m_pVoiceDirectory.get());
    g_pBCRakNetObject = this;
}

// Shutdown comes first so that neither the receive thread nor the audio callback can touch members
// being destroyed. It does nothing when the object was never started.
CBCRakNetObject::~CBCRakNetObject() {
    Shutdown();
    CBCRakNetObject* self = this;
    // Clears the global only if it still names this object; if a newer one has been made since,
    // that one stays. The local copy is needed because a failed exchange overwrites its first
    // argument.
    g_pBCRakNetObject.compare_exchange_strong(self, nullptr);
}

// Asked afresh on each use, since the program's directory may not exist yet or any more; callers
// must handle null.
CMessageTargetManager* CBCRakNetObject::Directory() const {
    return m_pDirectory ? m_pDirectory : GetMessageTargetManager();
}

void CBCRakNetObject::QueueIncoming(std::unique_ptr<CMessage0> message) {
    // Without a manager the message is not moved from and is destroyed on return, so it is dropped
    // silently.
    if (CMessageManager* manager = GetMessageManager()) manager->QueueIncoming(std::move(message));
}

void CBCRakNetObject::QueueNotification(std::unique_ptr<CNotification> notification) {
    if (CMessageManager* manager = GetMessageManager()) manager->QueueNotification(std::move(notification));
}

void CBCRakNetObject::Startup() {
    // The exchange lets one caller do the setup. A second call, such as after DisconnectAll, finds
    // the peer and thread still there and merely turns packet handling on again.
    if (m_bStarted.exchange(true)) {
        m_bRunning = true;
        return;
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_PeerLock);
        if (!m_pPeer) {
            m_pPeer = RakNetworkFactory::GetRakPeerInterface();
            // Plug-ins are attached before the peer starts, so they are in place for its first
            // packet.
            m_pPeer->AttachPlugin(&m_Nat);
            m_pPeer->AttachPlugin(&m_Graph);
            m_pPeer->AttachPlugin(&m_Voice);
        }
        SocketDescriptor socket(m_Settings.gamePort, m_Settings.bindAddress.c_str());
        m_pPeer->SetMaximumPacketSize(kMaxGamePacketBytes);
        if (!m_pPeer->Startup(kConnectionLimit, kThreadSleepMs, &socket, 1))
            DebugLog(FormatString(L"CBCRakNetObject::Startup - the port %d cannot be bound", int(m_Settings.gamePort)));
        m_pPeer->SetMaximumIncomingConnections(kConnectionLimit);
        // Both locks are held here, m_PeerLock first. No other method of this class nests them;
        // code that ever needs both must keep this order to avoid a deadlock.
        std::lock_guard<std::mutex> texts(m_Lock);
        // Asking for the unassigned address yields the peer's own GUID. It is kept as text so that
        // GetOwnGUID needs m_Lock and not the peer.
        m_strOwnGUID = m_pPeer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS).ToString();
    }
    InitVoice();
    // An earlier Shutdown leaves this flag true; without the reset the new thread would leave its
    // loop after the first pass.
    m_bStop = false;
    m_bInLoop = true;  // set before the thread runs, so a Shutdown now still waits for it
    m_Thread = std::thread([this] { BCRakNet_Loop(); });
    m_bRunning = true;
}

// A pause rather than an end: m_bStarted, the thread, the socket and the peer all stay, so a later
// Startup resumes at once.
void CBCRakNetObject::DisconnectAll() {
    CloseAllConnections();
    m_bRunning = false;
}

void CBCRakNetObject::Shutdown() {
    // Makes a second call, or one before Startup, harmless: the one that turns the flag from true
    // to false does the work.
    if (!m_bStarted.exchange(false)) return;
    m_bRunning = false;
    m_bStop = true;
    // Joined before m_PeerLock is taken: the thread takes that lock shared while connecting or
    // relaying, so holding it exclusively here would deadlock. For the same reason Shutdown must
    // not be called from the receive thread, which cannot join itself.
    if (m_Thread.joinable()) m_Thread.join();
    // The device is closed before the voice plug-in is detached, because its callback works on
    // m_Voice.
    CloseAudio();
    std::unique_lock<std::shared_mutex> lock(m_PeerLock);
    if (m_pPeer) {
        // Gives the peer up to 100 ms to get its closing notices out. The plug-ins are detached
        // afterwards, in the reverse of the order they were attached.
        m_pPeer->Shutdown(100, 0, LOW_PRIORITY);
        m_pPeer->DetachPlugin(&m_Voice);
        m_pPeer->DetachPlugin(&m_Graph);
        m_pPeer->DetachPlugin(&m_Nat);
        RakNetworkFactory::DestroyRakPeerInterface(m_pPeer);
        m_pPeer = nullptr;
    }
}

SystemAddress CBCRakNetObject::GetBoundAddress() const {
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    if (!m_pPeer) return SystemAddress();
    // Read from the peer and not from the settings, because a gamePort of 0 lets the system choose
    // the port.
    const unsigned short port = m_pPeer->GetInternalID().port;
    // An empty binding means all local addresses, so loopback is given as one that reaches the
    // peer from this machine. The conditional yields a temporary string, which the const reference
    // keeps alive to the end of the method.
    const std::string& host = m_Settings.bindAddress.empty() ? std::string("127.0.0.1") : m_Settings.bindAddress;
    return SystemAddress(host.c_str(), port);
}

// ---------------------------------------------------------------------------
// Receive thread

void CBCRakNetObject::BCRakNet_Loop() {
    m_bInLoop = true;
    // The peer outlives this thread: Shutdown joins it before replacing the peer.
    RakPeerInterface* peer;
    {
        std::shared_lock<std::shared_mutex> lock(m_PeerLock);
        peer = m_pPeer;
    }
    while (peer) {
        // Empties the peer's queue before looking at m_bStop or sleeping, so a burst of packets
        // does not wait 10 ms for each.
        while (Packet* packet = peer->Receive()) {
            // After DisconnectAll packets are still taken and freed, just not acted on; otherwise
            // they would pile up in the peer.
            if (m_bRunning) HandlePacket(*packet);
            // The packet's memory ends here. HandlePacket reads it in place, so nothing it passes
            // on may keep a pointer into it.
            peer->DeallocatePacket(packet);
        }
        if (m_bStop) break;
        // Done on this thread about every 10 ms while transmitting, which spares the audio
        // callback the walk through the directory.
        if (m_bVoiceTransmit) RefreshVoiceListeners();
        std::this_thread::sleep_for(std::chrono::milliseconds(kThreadSleepMs));
    }
    m_bInLoop = false;
}

void CBCRakNetObject::HandlePacket(Packet& packet) {
    // Guards both the read of data[0] and the length - 1 below.
    if (packet.length == 0) return;
    SystemAddress facilitator;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Copied under the lock, since ConnectToFacilitator can replace the address from another
        // thread while this packet is handled.
        facilitator = m_FacilitatorSystemAddress;
    }
    // The first test matters when no facilitator is set: an unassigned packet address would
    // otherwise equal the unassigned member and count as the facilitator's.
    const bool fromFacilitator = !facilitator.IsUnassigned() && packet.systemAddress == facilitator;
    const char* who = fromFacilitator ? "Facilitator" : "Peer";
    const std::string address = packet.systemAddress.ToString(true);
    auto log = [](const CString& text) {
        DebugLogTime();
        DebugLog(text);
    };
    // For events that carry no more than the sender's address and the facilitator flag; the cases
    // that need further fields build their event themselves.
    auto dispatch = [&](int kind) {
        CBCRakNetEvent event(kind, packet.systemAddress);
        event.m_bFromFacilitator = fromFacilitator;
        DispatchEvent(event);
    };
    // Starts behind the identifier byte and reads the packet's memory without copying it.
    RakNet::BitStream in(packet.data + 1, packet.length - 1, false);

    switch (packet.data[0]) {
    case ID_PING:
        std::printf("ID_PING\n");
        dispatch(kEventPing);
        break;
    case ID_CONNECTION_REQUEST_ACCEPTED:
        // The link to the facilitator has just opened, so this is the moment to ask the router for
        // a port mapping.
        if (fromFacilitator) OpenUPnP();
        dispatch(kEventConnectionRequestAccepted);
        log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - ID_CONNECTION_REQUEST_ACCEPTED from (%S %S) GUID %S", who,
                         address, GuidText(packet)));
        break;
    case ID_CONNECTION_ATTEMPT_FAILED:
        dispatch(kEventConnectionAttemptFailed);
        // A failed attempt at the facilitator's port is still dispatched, and so still notified;
        // only the log line is left out.
        if (packet.systemAddress.port != m_Settings.facilitatorPort)
            log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - ID_CONNECTION_ATTEMPT_FAILED (peer: %S)", address));
        break;
    case ID_NEW_INCOMING_CONNECTION:
        dispatch(kEventNewIncomingConnection);
        log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - ID_NEW_INCOMING_CONNECTION from (%S %S)", who, address));
        break;
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        dispatch(kEventNoFreeIncomingConnections);
        std::printf("ID_NO_FREE_INCOMING_CONNECTIONS\n");
        break;
    case ID_DISCONNECTION_NOTIFICATION:
        dispatch(kEventDisconnectionNotification);
        std::printf("ID_DISCONNECTION_NOTIFICATION\n");
        log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - ID_DISCONNECTION_NOTIFICATION (%S %S)", who, address));
        break;
    case ID_CONNECTION_LOST:
        dispatch(kEventConnectionLost);
        std::printf("ID_CONNECTION_LOST\n");
        log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - ID_CONNECTION_LOST (%S %S)", who, address));
        break;
    case ID_PONG: {
        uint64_t sent = 0;
        if (!in.Read(sent)) break;
        // The pong returns the time we put into our ping, so both values come from our own clock:
        // sent at 1000 and read at 1045 gives a ping of 45 ms.
        const int ping = static_cast<int>(RakNet::GetTime() - sent);
        std::printf("ID_PONG from %s with time %i\n", address.c_str(), ping);
        // Our own answer to a discovery ping must not make us connect to ourselves.
        bool own = false;
        {
            std::shared_lock<std::shared_mutex> lock(m_PeerLock);
            own = m_pPeer && (packet.guid == m_pPeer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS) ||
                              packet.systemAddress == m_pPeer->GetInternalID());
        }
        if (own) break;
        CBCRakNetEvent event(kEventPong, packet.systemAddress);
        event.m_iPingTime = ping;
        DispatchEvent(event);
        break;
    }
    case ID_REMOTE_NEW_INCOMING_CONNECTION:
        dispatch(kEventRemoteNewIncomingConnection);
        log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - ID_REMOTE_NEW_INCOMING_CONNECTION from (%S %S)", who,
                         address));
        break;
    case ID_VOICE_OPEN_REQUEST:
    case ID_VOICE_OPEN_REPLY:
        break;  // the voice plug-in has answered them
    case ID_NAT_TARGET_NOT_CONNECTED: {
        SystemAddress named;
        // The event carries the address named in the packet's body, not the sender's; a body too
        // short to hold one is dropped.
        if (!ReadNatAddress(in, named)) break;
        CBCRakNetEvent event(kEventNatTargetNotConnected, named);
        DispatchEvent(event);
        break;
    }
    case ID_NAT_TARGET_UNRESPONSIVE:
    case ID_NAT_CONNECTION_TO_TARGET_LOST:
    case ID_NAT_PUNCHTHROUGH_FAILED: {
        RakNetGUID guid = packet.guid;
        // A failed punch-through is identified by the packet's own GUID; the other two carry the
        // target's GUID in the body, which must be read first.
        if (packet.data[0] != ID_NAT_PUNCHTHROUGH_FAILED && !ReadNatGuid(in, guid)) break;
        const wchar_t* what = packet.data[0] == ID_NAT_TARGET_UNRESPONSIVE       ? L"ID_NAT_TARGET_UNRESPONSIVE"
                              : packet.data[0] == ID_NAT_CONNECTION_TO_TARGET_LOST ? L"ID_NAT_CONNECTION_TO_TARGET_LOST"
                                                                                   : L"ID_NAT_PUNCHTHROUGH_FAILED";
        log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - %s for %S", what, guid.ToString()));
        break;
    }
    case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - ID_NAT_PUNCHTHROUGH_SUCCEEDED for %S", GuidText(packet)));
        // Uses Connect and not ConnectTo: the address and port are the ones the punch-through
        // opened and must be taken exactly as they stand.
        Connect(packet.systemAddress);
        break;
    case NET_PACKET_OWN:
        // The second byte selects the sub-kind, so a packet without one is dropped before data[1]
        // is read or 2 is taken from the length.
        if (packet.length < 2) break;
        if (packet.data[1] == NET_SUBKIND_PEER_DETAILS) {
            CBCRakNetEvent2_LocalDetails details(packet.systemAddress);
            // Taken from the link the packet came over, not from what the sender writes about
            // itself in the body.
            details.m_strConnectionGUID = GuidText(packet);
            RakNet::BitStream body(packet.data + 2, packet.length - 2, false);
            if (!details.Read(body)) {
                log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - bad CBCRakNetEvent2_LocalDetails from %S dropped",
                                 address));
                break;
            }
            log(FormatString(L"CBCRakNetObject::BCRakNet_Loop - incoming CBCRakNetEvent2_LocalDetails from %S",
                             address));
            DispatchEvent(details);
        } else {
            ProcessGamePacket(packet.data + 2, packet.length - 2, packet.systemAddress);
        }
        break;
    default:
        break;
    }
}

void CBCRakNetObject::NotifyUsersGone(const CBCRakNetEvent& event, bool lost) {
    CMessageTargetManager* directory = Directory();
    if (!directory) return;
    std::vector<std::unique_ptr<CNotification>> notices;
    {
        auto lock = directory->Lock();
        for (const MessageTargetPtr& t : directory->GetTargets()) {
            if (t->m_iConnectionType == enumConnectionLocal) continue;
            // One address can match several targets, and each gets its own notice.
            // GetTargetAddress is called here with the directory locked and in SendToTarget
            // without, so it must work both ways.
            if (directory->GetTargetAddress(*t) != event.m_SystemAddress) continue;
            std::unique_ptr<CUserNotification> notice;
            if (lost) {
                notice = std::make_unique<CUserConnectionLostNotification>();
            } else {
                if (IsCheckpointLogOn()) DebugLog(FormatString(L"CBCRakNetEvent_DisconnectionNotification, Id:%d", t->m_iId));
                notice = std::make_unique<CUserDisconnectedNotification>();
            }
            t->FillNotification(*notice);
            t->m_bIsConnected = false;
            notices.push_back(std::move(notice));
        }
    }
    // Queued after the directory lock is released, so that lock is never held while the message
    // manager takes its own.
    for (auto& n : notices) QueueNotification(std::move(n));
}

void CBCRakNetObject::DispatchEvent(CBCRakNetEvent& event) {
    switch (event.m_iKind) {
    case kEventPong:
        // Whoever answers a ping is connected to at once; this is how a discovery ping turns into
        // a link.
        ConnectTo(event.m_SystemAddress);
        break;
    case kEventConnectionAttemptFailed:
    case kEventConnectionRequestAccepted:
    case kEventNewIncomingConnection: {
        std::unique_ptr<CConnectAttemptNotification> notice;
        if (event.m_iKind == kEventConnectionAttemptFailed)
            notice = std::make_unique<CConnectAttemptFailedNotification>();
        else
            notice = std::make_unique<CConnectAttemptSuccessNotification>();
        // An accepted request and an incoming link both count as success; this flag lets the
        // receiver tell the facilitator's link from a player's.
        notice->m_bFacilitator = event.m_bFromFacilitator;
        // An incoming link from the facilitator is no peer of the game.
        const bool hideAddress = event.m_iKind == kEventNewIncomingConnection && event.m_bFromFacilitator;
        notice->m_SystemAddress = hideAddress ? SystemAddress() : event.m_SystemAddress;
        QueueNotification(std::move(notice));
        break;
    }
    case kEventDisconnectionNotification:
        NotifyUsersGone(event, false);
        break;
    case kEventConnectionLost:
        NotifyUsersGone(event, true);
        break;
    case kEventLocalDetails: {
        // The cast is unchecked: an event with this kind must really be a
        // CBCRakNetEvent2_LocalDetails, as the one HandlePacket builds is.
        auto& details = static_cast<CBCRakNetEvent2_LocalDetails&>(event);
        CString text = L"CBCRakNetObject::ProcessEvent - incoming CBCRakNetEvent2_LocalDetails\n";
        text.AppendFormat(L"   IPAddress: %S\n", details.m_SystemAddress.ToString(true));
        text.AppendFormat(L"   RakNetGUID: %S\n", details.m_strRakNetGUID);
        text.AppendFormat(L"   AppVersion: %S\n", details.m_strAppVersion);
        text.AppendFormat(L"   MessageTarget Count: %d\n", int(details.m_Records.size()));
        text += L"   Peer Addresses:\n";
        DebugLog(text);
        // Each record is merged under the address and GUID of the link it came over, so the
        // directory knows which peer carries it.
        if (CMessageTargetManager* directory = Directory())
            for (const CMessageTarget_NetworkPeer& record : details.m_Records)
                directory->MergeRemoteTarget(record, details.m_SystemAddress, details.m_strConnectionGUID);
        break;
    }
    // Ping, no-free-connection, remote-connection and NAT-target-not-connected events end here
    // without a notification.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Own packets

void CBCRakNetObject::SendMessageBlock(const CMessageTarget_NetworkPeer& target, const CMessage& message) {
    std::vector<unsigned char> block = BuildMessageBlock(message);
    SendToTarget(target, block.data(), block.size());
}

void CBCRakNetObject::SendDataBlock(const CMessageTarget_NetworkPeer& target, const CMessage2& message,
                                    const CByteStream& bytes) {
    // A negative length is raised to 0 before the cast; -1 would otherwise become an enormous
    // size_t.
    std::vector<unsigned char> block =
        BuildDataBlock(message.GetRecipient(), bytes.GetData(), size_t(std::max(0, bytes.GetLength())));
    SendToTarget(target, block.data(), block.size());
}

void CBCRakNetObject::SendToTarget(const CMessageTarget_NetworkPeer& target, const unsigned char* block,
                                   size_t size) {
    CMessageTargetManager* directory = Directory();
    if (!directory) return;
    const SystemAddress address = directory->GetTargetAddress(target);
    // A target the directory has no address for cannot be reached, and the block is dropped
    // without a log line.
    if (address.IsUnassigned()) return;
    // The two leading bytes count towards the limit: with 8388608 bytes allowed per packet, the
    // largest block is 8388606.
    if (size + 2 > kMaxGamePacketBytes) {
        DebugLog(FormatString(L"CBCRakNetObject::SendToTarget - a block of %d bytes is too large to send",
                              int(size)));
        return;
    }
    RakNet::BitStream bs;
    bs.Write(NET_PACKET_OWN);
    bs.Write(NET_SUBKIND_GAME_BLOCK);
    bs.Write(block, size);
    // Taken only once the packet is complete, and after the directory calls, so a waiting Startup
    // or Shutdown is held up briefly.
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    // Ordered on channel 0, the same channel SendLocalDetails uses, so details and game blocks
    // reach a peer in the order they were sent.
    if (m_pPeer) m_pPeer->Send(&bs, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, address, false);
}

void CBCRakNetObject::SendLocalDetails(const SystemAddress& address) {
    CMessageTargetManager* directory = Directory();
    if (!directory) return;
    const std::string ownGuid = GetOwnGUID();
    std::vector<CMessageTarget_NetworkPeer> records;
    {
        auto lock = directory->Lock();
        // Copies just the targets that live on this machine; a peer announces those it carries
        // itself. Copies let the packet be written without the directory lock.
        for (const MessageTargetPtr& t : directory->GetTargets())
            if (t->m_iConnectionType == enumConnectionLocal) records.push_back(*t);
    }
    RakNet::BitStream bs;
    // No leading bytes are written here, so Write must supply the two that HandlePacket tests
    // before it calls Read.
    CBCRakNetEvent2_LocalDetails::Write(bs, m_Settings.appVersion, ownGuid, records);
    CString log = FormatString(L"Sending out CBCRakNetEvent2_LocalDetails to SystemAddress %S\n",
                               address.ToString(true));
    log.AppendFormat(L"  My Details - m_strAppVersion: %S\n", m_Settings.appVersion);
    log.AppendFormat(L"  My Details - m_strRakNetGUID: %S", ownGuid);
    for (CMessageTarget_NetworkPeer& r : records) log.AppendFormat(L"\n      %S / %s", r.m_strRakNetGUID, r.m_strName);
    DebugLog(log);
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    if (m_pPeer) m_pPeer->Send(&bs, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, WithGamePort(address), false);
}

// True only for a sender linked directly at exactly this address and port; an unknown, local or
// proxied sender gives false.
bool CBCRakNetObject::PeerCarries(int32_t sender, const SystemAddress& from) const {
    CMessageTargetManager* directory = Directory();
    MessageTargetPtr t = directory ? directory->FindMessageTarget(sender) : nullptr;
    if (!t) return false;
    auto lock = directory->Lock();
    return t->m_iConnectionType == enumConnectionDirect && t->m_SystemAddress == from;
}

void CBCRakNetObject::ProcessGamePacket(const unsigned char* block, size_t size, const SystemAddress& from) {
    GameBlockHeader header;
    if (!ReadGameBlockHeader(block, size, header)) return;  // a bad block is dropped whole
    CMessageTargetManager* directory = Directory();
    MessageTargetPtr target = directory ? directory->FindMessageTarget(header.recipient) : nullptr;
    // An unknown recipient keeps this value, so a block for a target the directory lacks is
    // delivered here, not relayed.
    int32_t connection = enumConnectionLocal;
    CMessageTarget_NetworkPeer snapshot;
    if (target) {
        auto lock = directory->Lock();
        connection = target->m_iConnectionType;
        // A copy, so that SendToTarget can run after the directory lock is released.
        snapshot = *target;
    }

    std::unique_ptr<CMessage0> message;
    int32_t sender = header.sender;
    if (header.kind == NET_BLOCK_MESSAGE) {
        // A message block due for relay is not decoded; it goes on as the bytes that arrived.
        if (!target || connection == enumConnectionLocal) message = ReadMessageBlock(block, size);
    } else {
        std::unique_ptr<CMessage2> kind = ReadDataBlock(block, size);
        if (!kind) return;  // no message in it
        // For a data block the sender comes from the decoded message, not the header, so it is
        // decoded even when it will be relayed. PeerCarries then checks this value.
        sender = kind->GetSender();
        message = std::move(kind);
    }

    if (target && connection != enumConnectionLocal) {
        // Proxy: that machine is reached through another one, which relays itself.
        if (connection == enumConnectionProxy) return;
        // Relay only what the sending peer speaks for, so no peer can pose as another.
        if (!PeerCarries(sender, from)) return;
        // Passes header.length rather than size, so bytes behind the end of the block are not sent
        // on.
        SendToTarget(snapshot, block, header.length);
        return;
    }
    if (!message) return;
    // Set before queueing, because ownership passes to the queue on the next line.
    message->SetArrivedFrom(from);
    QueueIncoming(std::move(message));
}

// ---------------------------------------------------------------------------
// Connections

SystemAddress CBCRakNetObject::WithGamePort(const SystemAddress& address) const {
    SystemAddress a = address;
    // 0xFFFF stands for "no port given": with the default settings it becomes 60062, while any
    // other port, even 0, is left alone.
    if (a.port == 0xFFFF) a.port = m_Settings.gamePort;
    return a;
}

bool CBCRakNetObject::Connect(const SystemAddress& address) {
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    // Tries up to 7 times, 500 ms apart, so a silent address takes about 3.5 s to fail. True means
    // the attempt has begun; its outcome arrives later as a packet in HandlePacket.
    return m_pPeer && m_pPeer->Connect(address.ToString(false).c_str(), address.port, nullptr, 0, 0, 7, 500, 0);
}

bool CBCRakNetObject::ConnectTo(const SystemAddress& address) {
    // The port is filled in first, so the connected test and the attempt look at the same address.
    const SystemAddress a = WithGamePort(address);
    // IsConnected and Connect each take m_PeerLock themselves, so it must not be held here: a
    // thread may not lock a shared_mutex it already holds.
    if (IsConnected(a)) {
        DebugLog(FormatString(L"CBCRakNetObject::ConnectTo - Already Connected - %S", a.ToString(true)));
        return true;
    }
    DebugLog(FormatString(L"CBCRakNetObject::ConnectTo - Connecting To - %S", a.ToString(true)));
    return Connect(a);
}

bool CBCRakNetObject::IsConnected(const SystemAddress& address) const {
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    // The two false flags leave out links that are still opening or already closing.
    return m_pPeer && m_pPeer->IsConnected(WithGamePort(address), false, false);
}

void CBCRakNetObject::CloseConnection(const SystemAddress& address, bool sendNotification) {
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    if (m_pPeer) m_pPeer->CloseConnection(WithGamePort(address), sendNotification, 0, LOW_PRIORITY);
}

void CBCRakNetObject::CloseAllConnections() {
    CMessageTargetManager* directory = Directory();
    if (!directory) return;
    std::vector<SystemAddress> toClose;
    {
        auto lock = directory->Lock();
        // Walks the directory's targets and not the peer's links, so a link that no target stands
        // for stays open.
        for (const MessageTargetPtr& t : directory->GetTargets()) {
            t->m_strRakNetGUID.clear();
            // Must be tested before the flag is cleared two lines below, or no address would ever
            // be collected.
            if (t->m_iConnectionType == enumConnectionDirect && t->m_bIsConnected)
                toClose.push_back(t->m_SystemAddress);
            if (t->m_iConnectionType != enumConnectionLocal) t->m_bIsConnected = false;
        }
    }
    // Closed from the collected list once the directory lock is released, so that lock and
    // m_PeerLock are not held together.
    for (const SystemAddress& a : toClose) CloseConnection(a, true);
}

void CBCRakNetObject::SendTTL(const SystemAddress& address) {
    const SystemAddress a = WithGamePort(address);
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    // The datagram lives for 3 hops: enough to open a mapping in our own router, while it may well
    // expire before reaching the other side.
    if (m_pPeer) m_pPeer->SendTTL(a.ToString(false).c_str(), a.port, 3, 0);
}

void CBCRakNetObject::PingAddress(const SystemAddress& address) {
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    // An answer comes back as ID_PONG, which makes the receive thread connect to the address that
    // replied.
    if (m_pPeer) m_pPeer->Ping(WithGamePort(address));
}

void CBCRakNetObject::PingLANBroadcast() {
    const unsigned short port = m_Settings.discoveryPort ? m_Settings.discoveryPort : m_Settings.gamePort;
    std::shared_lock<std::shared_mutex> lock(m_PeerLock);
    // The true flag asks for answers only from peers that still accept connections.
    if (m_pPeer) m_pPeer->Ping(m_Settings.discoveryHost.c_str(), port, true, 0);
}

void CBCRakNetObject::RequestVoiceChannel(const SystemAddress& address) {
    m_Voice.RequestVoiceChannel(WithGamePort(address));
}

// ---------------------------------------------------------------------------
// Facilitator

void CBCRakNetObject::SetFacilitatorHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_strFacilitatorHost = host;
}

std::string CBCRakNetObject::GetFacilitatorHost() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_strFacilitatorHost;
}

bool CBCRakNetObject::ConnectToFacilitator(const std::string& host) {
    // The lookup can block on the name server, so it is done before m_Lock is taken.
    const std::string dotted = ResolveIPv4(host);
    const SystemAddress address(dotted.c_str(), m_Settings.facilitatorPort);
    {
        // Known before the link opens, so its first packets already count as the facilitator's.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_FacilitatorSystemAddress = address;
    }
    // Set even when the host could not be resolved, so an earlier facilitator is not kept; the
    // test below then returns false without connecting.
    m_Nat.SetFacilitator(address);
    return !address.IsUnassigned() && Connect(address);
}

bool CBCRakNetObject::IsConnectedToFacilitator() const {
    SystemAddress facilitator;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        facilitator = m_FacilitatorSystemAddress;
    }
    return !facilitator.IsUnassigned() && IsConnected(facilitator);
}

bool CBCRakNetObject::OpenNAT(const RakNetGUID& guid) {
    SystemAddress facilitator;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_LastNATGuid = guid;
        facilitator = m_FacilitatorSystemAddress;
    }
    // IsConnectedToFacilitator locks m_Lock itself, and a std::mutex cannot be taken twice by one
    // thread, so the block above has to end first.
    if (!IsConnectedToFacilitator()) return false;
    return m_Nat.OpenNAT(guid, facilitator);
}

bool CBCRakNetObject::OpenUPnP() {
    // Bound to a loopback address no router can forward to us: asking the
    // local network for a port mapping would only send multicast out of it.
    if (IsLoopbackBinding()) return false;
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments.
    return ::OpenUPnP(m_Nat, m_Settings.upnp);
}

// rfind from position 0 can match at the start alone, so this is a prefix test. An empty binding
// gives false.
bool CBCRakNetObject::IsLoopbackBinding() const { return m_Settings.bindAddress.rfind("127.", 0) == 0; }

std::string CBCRakNetObject::GetOwnGUID() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_strOwnGUID;
}

// ---------------------------------------------------------------------------
// Voice

void CBCRakNetObject::InitVoice() {
    m_Voice.Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
    m_Voice.SetVAD(false);
    m_Voice.SetNoiseFilter(false);
    m_Voice.SetVBR(false);
    // Without a sound device the game goes on without voice.
    if (!m_pAudio->Open(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES / 2,
                        [this](const short* in, short* out, unsigned long frames) { OnAudio(in, out, frames); }))
        DebugLog(FormatString(L"CBCRakNetObject::InitVoice - %S", m_pAudio->LastError()));
}

void CBCRakNetObject::CloseAudio() { m_pAudio->Close(); }

void CBCRakNetObject::RefreshVoiceListeners() {
    std::vector<VoiceListener> listeners;
    if (CMessageTargetManager* directory = Directory()) {
        CIntList chosen;
        // The chosen recipients are fetched before the directory is locked; a target that vanishes
        // in between is simply not found in the walk below.
        directory->FillChatRecipients(chosen);
        auto lock = directory->Lock();
        // The target of the game server we are connected to, which passes voice on to proxied
        // listeners; null when there is none, and those listeners are then skipped.
        MessageTargetPtr host = directory->FindMessageTargetByName(directory->GetOwnTarget()->m_strConnectedToGameServer);
        for (const MessageTargetPtr& t : directory->GetTargets()) {
            if (t->m_iType != enumTargetHuman || t->m_iConnectionType == enumConnectionLocal) continue;
            if (!chosen.Contains(t->m_iId)) continue;
            // The second address is the relay: left unassigned for a direct link, the host's for a
            // proxied one.
            if (t->m_iConnectionType == enumConnectionDirect)
                listeners.push_back({t->m_SystemAddress, SystemAddress()});
            else if (t->m_iConnectionType == enumConnectionProxy && host)
                listeners.push_back({t->m_SystemAddress, host->m_SystemAddress});
        }
    }
    // The list is built aside and moved in, so the audio callback waits for no more than this
    // assignment.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_VoiceListeners = std::move(listeners);
}

void CBCRakNetObject::OnAudio(const short* input, short* output, unsigned long frames) {
    // Bytes to 16-bit samples: a buffer of 1024 bytes would be 512 frames. Voice is handled in
    // whole buffers of this length only.
    const unsigned long bufferFrames = VOICE_BUFFER_BYTES / 2;
    if (input && frames == bufferFrames && m_bVoiceTransmit) {
        std::vector<VoiceListener> listeners;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // Copied so that m_Lock is not held while the voice plug-in processes and sends the
            // samples.
            listeners = m_VoiceListeners;
        }
        m_Voice.SendToListeners(listeners, input);
        const uint32_t now = NowMs();
        m_dwLastVoiceTime = now;
        // Queued for each captured buffer and not just the first; it carries the same time that
        // GetLastVoiceTime returns.
        QueueIncoming(std::make_unique<CMessage_LocalVoiceStart>(now));
    }
    if (!output) return;
    if (frames == bufferFrames) {
        m_Voice.ReceiveFrame(output);
    } else {
        // A callback of another length cannot take a voice frame, so it gets silence; unwritten
        // output could be played as noise.
        std::fill(output, output + frames, short(0));
    }
}
