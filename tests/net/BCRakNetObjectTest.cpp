// The network object: events into notifications, the relay rule, and real
// peers on 127.0.0.1 (a host with two joiners, discovery, the facilitator and
// voice through the host with fake sound devices).
#include <gtest/gtest.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "NetTestSupport.h"
#include "net/BCRakNetObject.h"
#include "net/Message.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "net/Notification.h"
#include "net/RakNetVoice/FakeAudioDevice.h"
#include "net/RakNetVoice/VoiceAudio.h"
#include "net/VoiceMessages.h"
#include "platform/raknet/PeerHarness.h"

namespace {

using qel::test::FakeAudioDevice;

// Takes the block by value, so the caller's copy keeps its length. Dropping the last byte leaves a
// block that is otherwise well formed but one byte short, which the relay test uses as its bad
// block. The block must not be empty.
std::vector<unsigned char> Cut(std::vector<unsigned char> block) {
    block.pop_back();
    return block;
}

// Polls on the test's own thread while the receive threads work. The condition is tested before
// the clock, so one that already holds returns at once; false means the time ran out. Tests also
// use that false to show that something does not arrive, and such a check costs its full timeout.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A UDP port free on 127.0.0.1 (and so, almost surely, on 127.0.0.2).
unsigned short FreePort() {
    // The port in the address stays 0, so bind lets the system choose a free one and getsockname
    // reads the choice back. Closing the socket releases the port for the caller to bind; the
    // result is in host byte order.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// With gamePort left at 0 a test reads the real port from Machine::Address() after Start. Tests
// that need two machines on the same port pass it in, with a different loopback address for each
// machine.
BCRakNetSettings Loopback(unsigned short gamePort = 0, const char* bind = "127.0.0.1") {
    BCRakNetSettings s;
    s.gamePort = gamePort;
    s.bindAddress = bind;
    s.discoveryHost = "127.0.0.1";
    s.appVersion = "test";
    // The router search stays on this machine and gives up at once.
    s.upnp.ssdpAddress = "127.0.0.1";
    // A fresh port for each call, so separately built settings do not share a search port. The
    // facilitator test copies one settings object into both machines and listens on this port
    // itself.
    s.upnp.ssdpPort = FreePort();
    s.upnp.routerAddress = "127.0.0.1";
    s.upnp.receiveDeadlineMs = 100;
    return s;
}

// A network object that keeps what it would hand to the message manager and,
// like the message manager, answers a new connection with voice and details.
class RecordingNetObject : public CBCRakNetObject {
public:
    using CBCRakNetObject::CBCRakNetObject;
    // The receive thread calls the overrides below: stop it before they go.
    ~RecordingNetObject() override { Shutdown(); }

    // The dynamic_cast also accepts derived notices, so counting CConnectAttemptNotification
    // covers successes and failures together. Without a match function each notice of the type
    // counts. The match runs while m_mutex is held, and that mutex is not recursive, so it must
    // not call back into this object's counting or listing methods.
    template <class T>
    int CountNotices(const std::function<bool(const T&)>& match = nullptr) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (auto& p : m_notices)
            if (auto* t = dynamic_cast<T*>(p.get()); t && (!match || match(*t))) ++n;
        return n;
    }
    // Gives the messages of type T in order of arrival, which tests rely on when they index [0]
    // and [1]. The pointers stay owned by m_incoming: later arrivals leave them valid, because the
    // vector holds unique_ptrs, but Clear() or the end of this object destroys what they point to.
    template <class T>
    std::vector<T*> Incoming() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<T*> out;
        for (auto& p : m_incoming)
            if (auto* t = dynamic_cast<T*>(p.get())) out.push_back(t);
        return out;
    }
    // Destroys the stored messages, so pointers from Incoming() must not be used afterwards. The
    // sent list is left alone and has to be cleared separately.
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_incoming.clear();
        m_notices.clear();
    }
    // The relay ends in this virtual call, so with captureSends on a test sees the exact bytes and
    // the target id chosen for them, and nothing goes out on the network. With it off the real
    // send runs.
    void SendToTarget(const CMessageTarget_NetworkPeer& target, const unsigned char* block, size_t size) override {
        if (!captureSends) return CBCRakNetObject::SendToTarget(target, block, size);
        std::lock_guard<std::mutex> lock(m_mutex);
        sent.emplace_back(target.m_iId, std::string(reinterpret_cast<const char*>(block), size));
    }

    // Turned off by tests that dispatch events with made-up peer addresses, so that a success
    // notice does not set off sends to machines that do not exist.
    bool handshake = true;
    bool captureSends = false;
    std::vector<std::pair<int, std::string>> sent;

protected:
    void QueueIncoming(std::unique_ptr<CMessage0> message) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_incoming.push_back(std::move(message));
    }
    void QueueNotification(std::unique_ptr<CNotification> notice) override {
        // The raw pointer is read before the notice is moved into the list. A facilitator link
        // gets no voice request or details, as there is no player behind it. The sends run before
        // m_mutex is taken, so the lock is not held during network calls, and by the time a test
        // can count the notice both calls have been made.
        auto* success = dynamic_cast<CConnectAttemptSuccessNotification*>(notice.get());
        if (handshake && success && !success->m_bFacilitator) {
            RequestVoiceChannel(success->m_SystemAddress);
            SendLocalDetails(success->m_SystemAddress);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.push_back(std::move(notice));
    }

private:
    // Guards the two lists below, which the receive thread fills while the test thread reads them,
    // and also the captured sends as they are added.
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CMessage0>> m_incoming;
    std::vector<std::unique_ptr<CNotification>> m_notices;
};

// One player's machine: a directory whose own target is "name" in host's game.
struct Machine {
    // Declared before net because net keeps a pointer to it. Members are destroyed in reverse
    // order, so net shuts down its receive thread while the directory still exists.
    CMessageTargetManager directory;
    FakeAudioDevice* audio;
    std::unique_ptr<RecordingNetObject> net;

    Machine(const wchar_t* name, const wchar_t* host, BCRakNetSettings settings = Loopback()) {
        directory.SetLocalName(name);
        directory.GetOwnTarget()->m_strConnectedToGameServer = host;
        // The network object takes ownership of the fake device; the plain pointer is kept first
        // so that tests can drive the device, and it is valid as long as net is.
        auto device = std::make_unique<FakeAudioDevice>();
        audio = device.get();
        net = std::make_unique<RecordingNetObject>(std::move(settings), &directory, std::move(device));
    }
    // The GUID is an empty string until Startup has run, so it can be copied into the own target
    // only afterwards.
    void Start() {
        net->Startup();
        directory.GetOwnTarget()->m_strRakNetGUID = net->GetOwnGUID();
    }
    int32_t Id() const { return directory.GetOwnId(); }
    SystemAddress Address() const { return net->GetBoundAddress(); }
    // Enters a target straight into the directory without any network traffic. The default address
    // suits targets local to this machine; for remote ones the address says which peer carries
    // them. The returned pointer shares the target with the directory, so a test sees later
    // changes through it.
    MessageTargetPtr Add(const wchar_t* name, int32_t type, int32_t connection, SystemAddress address = {}) {
        auto t = std::make_shared<CMessageTarget_NetworkPeer>(name, type, connection);
        t->m_SystemAddress = address;
        directory.AddMessageTarget(t);
        return t;
    }
    // Returns 0 for an unknown id, which lets tests use the result as a yes or no for whether the
    // target is known. The shared pointer keeps the target alive and the lock covers reading its
    // field, as the receive thread may be changing it.
    int32_t ConnectionOf(int32_t id) {
        MessageTargetPtr t = directory.FindMessageTarget(id);
        auto lock = directory.Lock();
        return t ? t->m_iConnectionType : 0;
    }
    // Copies the target under the directory's lock, so the result can be used after the lock is
    // gone while the receive thread goes on updating the original. An unknown id gives a default
    // target.
    CMessageTarget_NetworkPeer Snapshot(int32_t id) {
        MessageTargetPtr t = directory.FindMessageTarget(id);
        auto lock = directory.Lock();
        return t ? *t : CMessageTarget_NetworkPeer();
    }
};

// A hosts (with its server and a computer player), B and C join A.
struct ThreePeers {
    Machine a{L"A", L"A"}, b{L"B", L"A"}, c{L"C", L"A"};
    int32_t server = 0, ai = 0;

    // The server and the computer player are added before A starts, so the details A sends on
    // connecting already include them. False means that the links or the directory entries did not
    // appear in time; callers assert on the result before using the peers.
    bool Connect() {
        server = a.Add(L"<Server>", enumTargetServer, enumConnectionLocal)->m_iId;
        ai = a.Add(L"Bot", enumTargetAI, enumConnectionLocal)->m_iId;
        a.Start();
        b.Start();
        c.Start();
        b.net->ConnectTo(a.Address());
        c.net->ConnectTo(a.Address());
        // Being connected is not enough: the details travel after the link is up. The wait
        // therefore looks at directory entries on both sides, including A's server and computer
        // player as seen by B.
        if (!WaitUntil([&] {
                return b.ConnectionOf(a.Id()) == enumConnectionDirect && b.ConnectionOf(server) && b.ConnectionOf(ai) &&
                       c.ConnectionOf(a.Id()) && a.ConnectionOf(b.Id()) && a.ConnectionOf(c.Id());
            }))
            return false;
        // In a game the host's user list tells each joiner of the others.
        b.directory.MergeRemoteTarget(a.Snapshot(c.Id()), a.Address());
        // The copied entry is A's view of the other joiner, and A's address is given as its
        // source. For B this yields a Proxy entry for C, reached through A, as the relay test
        // checks.
        c.directory.MergeRemoteTarget(a.Snapshot(b.Id()), a.Address());
        return true;
    }
};

}  // namespace

TEST(BCRakNetObjectTest, ShutdownBeforeStartupDoesNothing) {
    Machine m(L"M", L"");
    // Shutdown on an object that was not started must leave it able to start later. The destructor
    // calls Shutdown once more after the explicit one at the end, so repeated calls have to be
    // harmless too.
    m.net->Shutdown();
    EXPECT_FALSE(m.net->IsRunning());
    EXPECT_EQ(m.net->GetOwnGUID(), "");
    EXPECT_FALSE(m.net->OpenNAT(RakNetGUID(5)));  // no facilitator link: not even asked
    m.Start();
    EXPECT_TRUE(m.net->IsRunning());
    EXPECT_NE(m.net->GetOwnGUID(), "");
    m.net->Shutdown();
    EXPECT_FALSE(m.net->IsRunning());
}

TEST(BCRakNetObjectTest, LostOrClosedPeerNotifiesEveryTargetItCarried) {
    const SystemAddress host("10.0.0.1", 60062), other("10.0.0.2", 60062);
    for (bool lost : {true, false}) {
        // The machine is not started: DispatchEvent is called directly, so the notices are in the
        // list when it returns and no waiting is needed.
        Machine m(L"M", L"H");
        m.net->handshake = false;
        std::vector<MessageTargetPtr> carried = {
            m.Add(L"H", enumTargetHuman, enumConnectionDirect, host),
            m.Add(L"<Server>", enumTargetServer, enumConnectionDirect, host),
            m.Add(L"Bot1", enumTargetAI, enumConnectionDirect, host),
            m.Add(L"Bot2", enumTargetAI, enumConnectionDirect, host),
        };
        // Differs from the carried targets in its address alone. It shows that the targets are
        // picked by the peer that carries them and not by type or by being Direct.
        MessageTargetPtr elsewhere = m.Add(L"X", enumTargetHuman, enumConnectionDirect, other);
        CBCRakNetEvent event(lost ? kEventConnectionLost : kEventDisconnectionNotification, host);
        m.net->DispatchEvent(event);
        if (lost) {
            // One event gives four notices, since H, its server and both bots share the host's
            // address. X at the other address and the machine's own user add none.
            EXPECT_EQ(m.net->CountNotices<CUserConnectionLostNotification>(), 4);
            EXPECT_EQ(m.net->CountNotices<CUserConnectionLostNotification>(
                          [](const CUserNotification& n) { return n.m_strName == L"Bot2"; }),
                      1);
        } else {
            EXPECT_EQ(m.net->CountNotices<CUserDisconnectedNotification>(), 4);
        }
        for (const MessageTargetPtr& t : carried) EXPECT_FALSE(t->m_bIsConnected);
        EXPECT_TRUE(elsewhere->m_bIsConnected);
        EXPECT_TRUE(m.directory.GetOwnTarget()->m_bIsConnected);
    }
}

TEST(BCRakNetObjectTest, ConnectionOutcomesBecomeNotifications) {
    const SystemAddress peer("10.0.0.1", 60062);
    // Each row is an event and the notice expected from it. An incoming link from the facilitator
    // is reported with a blank address, while an accepted request to the facilitator keeps the
    // peer's address, so the second and third rows differ in more than the event kind.
    struct Case {
        int kind;
        bool facilitator;
        bool success;
        SystemAddress address;  // in the notification
    } cases[] = {
        {kEventNewIncomingConnection, false, true, peer},
        {kEventNewIncomingConnection, true, true, SystemAddress()},
        {kEventConnectionRequestAccepted, true, true, peer},
        {kEventConnectionAttemptFailed, true, false, peer},
    };
    for (const Case& c : cases) {
        Machine m(L"M", L"");
        m.net->handshake = false;
        CBCRakNetEvent event(c.kind, peer);
        event.m_bFromFacilitator = c.facilitator;
        m.net->DispatchEvent(event);
        auto match = [&](const CConnectAttemptNotification& n) {
            return n.m_bFacilitator == c.facilitator && n.m_SystemAddress == c.address;
        };
        if (c.success)
            EXPECT_EQ(m.net->CountNotices<CConnectAttemptSuccessNotification>(match), 1) << c.kind;
        else
            EXPECT_EQ(m.net->CountNotices<CConnectAttemptFailedNotification>(match), 1) << c.kind;
    }
}

TEST(BCRakNetObjectTest, GameBlocksAreDeliveredRelayedOrDropped) {
    RegisterMessageClassIds();
    const SystemAddress peer1("10.0.0.1", 60062), peer3("10.0.0.3", 60062);
    Machine m(L"H", L"H");
    m.net->captureSends = true;
    const int32_t p1 = m.Add(L"P1", enumTargetHuman, enumConnectionDirect, peer1)->m_iId;
    // P2 has P1's address but is a Proxy: peer1 carries both. Blocks for P3 may be passed on
    // because P3 is Direct, while blocks for P2 may not, which keeps a block from being forwarded
    // back towards the peer it came from.
    const int32_t p2 = m.Add(L"P2", enumTargetHuman, enumConnectionProxy, peer1)->m_iId;
    const int32_t p3 = m.Add(L"P3", enumTargetHuman, enumConnectionDirect, peer3)->m_iId;

    auto messageBlock = [](int32_t sender, int32_t to) {
        CMessage msg(12);
        msg.m_iSender = sender;
        msg.m_iCurrentTarget = to;
        msg.m_Targets.AddTail(to);
        msg.m_Payload.WriteInt32(99);
        std::vector<unsigned char> b = BuildMessageBlock(msg);
        // Overwrites bytes 1 to 3 and 20 to 47 with junk. A relay that rebuilt the block from its
        // parsed fields would lose these values, so the byte comparison below proves that the
        // original is forwarded.
        b[1] = b[2] = b[3] = 0xAB;  // ignored bytes travel unchanged
        std::fill(b.begin() + 20, b.begin() + 48, 0xCD);
        return b;
    };
    // The recipient is given to the block and the sender only to the message inside it, so
    // checking the sender of a data block means looking into the message bytes.
    auto dataBlock = [](int32_t sender, int32_t to) {
        CMessage_TextMessage text;
        text.SetSender(sender);
        text.m_strText = L"hi";
        CByteStream bytes;
        text.Write(bytes);
        return BuildDataBlock(to, bytes.GetData(), size_t(bytes.GetLength()));
    };
    // A block is passed on when the arrival peer carries its sender and the recipient is Direct.
    // For example, messageBlock(p1, p3) from peer1 is relayed, yet the same block from peer3 is
    // dropped because P1 belongs to peer1. A recipient this machine does not know, such as 424242,
    // is delivered here and not dropped.
    struct Case {
        const char* what;
        std::vector<unsigned char> block;
        SystemAddress from;
        bool relayed, delivered;
    } cases[] = {
        {"message to a Direct peer", messageBlock(p1, p3), peer1, true, false},
        {"data to a Direct peer", dataBlock(p1, p3), peer1, true, false},
        {"message to a Proxy peer", messageBlock(p1, p2), peer1, false, false},
        {"data to a Proxy peer", dataBlock(p3, p2), peer3, false, false},
        {"sender not carried by the arrival peer", messageBlock(p1, p3), peer3, false, false},
        {"data sender posing as another", dataBlock(p3, p1), peer1, false, false},
        {"message for this machine", messageBlock(p1, m.Id()), peer1, false, true},
        {"data for this machine", dataBlock(p1, m.Id()), peer1, false, true},
        {"recipient unknown here", dataBlock(p1, 424242), peer1, false, true},
        {"bad block", Cut(messageBlock(p1, m.Id())), peer1, false, false},
    };
    for (const Case& c : cases) {
        // One machine serves all the rows, so what the previous row left behind is removed first.
        // The packet is then processed on this thread, and the results can be read without
        // waiting.
        m.net->Clear();
        m.net->sent.clear();
        m.net->ProcessGamePacket(c.block.data(), c.block.size(), c.from);
        if (c.relayed) {
            ASSERT_EQ(m.net->sent.size(), 1u) << c.what;
            EXPECT_EQ(m.net->sent[0].first, p3) << c.what;
            EXPECT_EQ(m.net->sent[0].second, std::string(c.block.begin(), c.block.end())) << c.what;
        } else {
            EXPECT_TRUE(m.net->sent.empty()) << c.what;
        }
        std::vector<CMessage0*> got = m.net->Incoming<CMessage0>();
        ASSERT_EQ(got.size(), c.delivered ? 1u : 0u) << c.what;
        if (c.delivered) {
            EXPECT_EQ(got[0]->GetArrivedFrom(), c.from) << c.what;
        }
    }
}

TEST(BCRakNetObjectTest, HostRelaysBetweenJoinersOnce) {
    RegisterMessageClassIds();
    ThreePeers p;
    ASSERT_TRUE(p.Connect());
    EXPECT_EQ(p.b.ConnectionOf(p.a.Id()), enumConnectionDirect);
    EXPECT_EQ(p.b.ConnectionOf(p.server), enumConnectionDirect);
    EXPECT_EQ(p.b.ConnectionOf(p.ai), enumConnectionDirect);
    EXPECT_EQ(p.b.ConnectionOf(p.c.Id()), enumConnectionProxy);
    EXPECT_EQ(p.a.ConnectionOf(p.c.Id()), enumConnectionDirect);

    // B's entry for C is a Proxy, so both blocks below go to A, although their recipient is C. One
    // is a data block and the other the older message form, which take separate paths through the
    // network object.
    const CMessageTarget_NetworkPeer toC = p.b.Snapshot(p.c.Id());
    CMessage_TextMessage text;
    text.SetSender(p.b.Id());
    text.SetRecipient(p.c.Id());
    text.m_strText = L"through the host";
    CByteStream bytes;
    text.Write(bytes);
    p.b.net->SendDataBlock(toC, text, bytes);
    CMessage legacy(12);
    legacy.m_iSender = p.b.Id();
    legacy.m_iCurrentTarget = p.c.Id();
    legacy.m_Targets.AddTail(p.c.Id());
    p.b.net->SendMessageBlock(toC, legacy);

    ASSERT_TRUE(WaitUntil([&] { return p.c.net->Incoming<CMessage0>().size() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // nothing arrives twice
    std::vector<CMessage_TextMessage*> texts = p.c.net->Incoming<CMessage_TextMessage>();
    std::vector<CMessage*> legacies = p.c.net->Incoming<CMessage>();
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(legacies.size(), 1u);
    EXPECT_EQ(texts[0]->m_strText, CString(L"through the host"));
    EXPECT_EQ(texts[0]->GetRecipient(), p.c.Id());
    // The arrival address names the last hop, here A, while the sender inside the message is still
    // B. Code that judges a sender has to compare the two through the directory.
    EXPECT_EQ(texts[0]->GetArrivedFrom(), p.a.Address());
    EXPECT_EQ(legacies[0]->m_iSender, p.b.Id());
    // Relaying does not also deliver: the host passes on what is meant for C and queues nothing
    // for itself.
    EXPECT_TRUE(p.a.net->Incoming<CMessage_TextMessage>().empty());
    EXPECT_TRUE(p.a.net->Incoming<CMessage>().empty());
}

TEST(BCRakNetObjectTest, DiscoveryGamePortAndRunningFlag) {
    // Both machines use the same game port, as real ones do, on two loopback addresses.
    const unsigned short port = FreePort();
    Machine a(L"A", L"", Loopback(port, "127.0.0.1"));
    Machine b(L"B", L"", Loopback(port, "127.0.0.2"));
    a.Start();
    b.Start();
    const SystemAddress aAddress("127.0.0.1", port);

    a.net->PingLANBroadcast();  // only a itself listens there
    b.net->PingLANBroadcast();
    // Captures the address by value, so the returned function does not depend on the temporary it
    // was made from.
    auto connectedTo = [](const SystemAddress& where) {
        return [where](const CConnectAttemptNotification& n) { return n.m_SystemAddress == where; };
    };
    ASSERT_TRUE(WaitUntil([&] { return b.net->CountNotices<CConnectAttemptSuccessNotification>(connectedTo(aAddress)) == 1; }));
    // The link is to the shared game port, yet the same IP with port 0xFFFF finds it. ConnectTo
    // with that form must see the existing link and report success without opening a second one;
    // the count of one on A below confirms it.
    EXPECT_TRUE(b.net->IsConnected(SystemAddress("127.0.0.1", 0xFFFF)));
    EXPECT_TRUE(b.net->ConnectTo(SystemAddress("127.0.0.1", 0xFFFF)));  // already connected
    ASSERT_TRUE(WaitUntil([&] { return a.ConnectionOf(b.Id()) == enumConnectionDirect; }));
    // a never answered its own ping: its only connection is b's.
    EXPECT_EQ(a.net->CountNotices<CConnectAttemptNotification>(), 1);
    EXPECT_EQ(a.net->CountNotices<CConnectAttemptFailedNotification>(), 0);

    // While not running, packets change nothing; after Startup they count again.
    a.net->DisconnectAll();
    EXPECT_FALSE(a.net->IsRunning());
    // B has to notice the closed link first, or the ConnectTo below would find the old one and do
    // nothing.
    ASSERT_TRUE(WaitUntil([&] { return !b.net->IsConnected(aAddress); }));
    // Added after the first details went out, so A can learn of it only from details sent later.
    // That makes it the marker for whether A took in B's packets.
    const int32_t late = b.Add(L"Bot", enumTargetAI, enumConnectionLocal)->m_iId;
    ASSERT_TRUE(b.net->ConnectTo(aAddress));  // b sends its details once connected
    // The count is 2 because the notice of the first connection is still in the list. B's side of
    // the link comes up even though A is not running; A must neither report it nor read the
    // details sent over it.
    ASSERT_TRUE(WaitUntil([&] { return b.net->CountNotices<CConnectAttemptSuccessNotification>(connectedTo(aAddress)) == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(a.ConnectionOf(late), 0);
    EXPECT_EQ(a.net->CountNotices<CConnectAttemptNotification>(), 1);
    a.net->Startup();
    EXPECT_TRUE(a.net->IsRunning());
    // The link made while A was not running is still up, so sending the details again is enough
    // and no new connection is needed.
    b.net->SendLocalDetails(SystemAddress("127.0.0.1", 0xFFFF));
    EXPECT_TRUE(WaitUntil([&] { return a.ConnectionOf(late) == enumConnectionDirect; }));
}

TEST(BCRakNetObjectTest, TwoPeersMeetThroughTheFacilitator) {
    qel::test::Facilitator facilitator(QEL_NATFACILITATOR);
    ASSERT_NE(facilitator.Port(), 0);
    BCRakNetSettings settings = Loopback();
    settings.facilitatorPort = facilitator.Port();
    // Where the router search would go: programs bound to loopback send none.
    const int ssdp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in ssdpAddress{};
    ssdpAddress.sin_family = AF_INET;
    ssdpAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ssdpAddress.sin_port = htons(settings.upnp.ssdpPort);
    // Bound before the machines start, so a search sent during startup would be caught. Both
    // machines get the same settings and would send to this one port.
    ASSERT_EQ(bind(ssdp, reinterpret_cast<sockaddr*>(&ssdpAddress), sizeof ssdpAddress), 0);
    Machine a(L"A", L"", settings), b(L"B", L"", settings);
    a.Start();
    b.Start();
    EXPECT_FALSE(a.net->OpenNAT(RakNetGUID(1)));  // no link yet
    ASSERT_TRUE(a.net->ConnectToFacilitator("127.0.0.1"));
    ASSERT_TRUE(b.net->ConnectToFacilitator("localhost"));
    ASSERT_TRUE(WaitUntil([&] { return a.net->IsConnectedToFacilitator() && b.net->IsConnectedToFacilitator(); }));
    EXPECT_TRUE(WaitUntil([&] {
        return a.net->CountNotices<CConnectAttemptSuccessNotification>(
                   [](const CConnectAttemptNotification& n) { return n.m_bFacilitator; }) == 1;
    }));
    pollfd search{ssdp, POLLIN, 0};
    // A result of 0 means that half a second passed with nothing to read.
    EXPECT_EQ(poll(&search, 1, 500), 0) << "a router search left a loopback-bound program";
    close(ssdp);

    RakNetGUID bGuid;
    // A names B by GUID and not by address, as the facilitator knows both sides by it. The GUID
    // exists because B has started.
    ASSERT_TRUE(bGuid.FromString(b.net->GetOwnGUID().c_str()));
    ASSERT_TRUE(a.net->OpenNAT(bGuid));
    ASSERT_TRUE(WaitUntil([&] { return a.net->IsConnected(b.Address()); }));
    EXPECT_TRUE(WaitUntil([&] { return b.ConnectionOf(a.Id()) == enumConnectionDirect; }));
}

TEST(BCRakNetObjectTest, VoiceFromOneJoinerReachesTheOtherThroughTheHost) {
    ThreePeers p;
    ASSERT_TRUE(p.Connect());
    std::vector<short> sine(1024), silence(1024, 0);
    // At 16000 samples a second a 500 Hz tone has 32 samples per period, so the 1024 samples hold
    // exactly 32 periods and the buffer can be repeated without a jump at the seam.
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = short(8000 * std::sin(2 * M_PI * 500.0 * double(i) / 16000));
    auto fromB = [&](int target) {
        return p.c.net->Incoming<CMessage_PlayerVoiceStart>().size() >= size_t(target);
    };
    // C's device is driven as well, with silence as its input, because what it plays is collected
    // as it is driven. The pause after each pair gives the packets time to go through the host.
    auto talk = [&](int buffers) {
        for (int i = 0; i < buffers; ++i) {
            p.b.audio->Drive(sine.data());
            p.c.audio->Drive(silence.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };

    // Microphone off: nothing leaves b.
    talk(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(p.c.net->Incoming<CMessage_PlayerVoiceStart>().empty());
    EXPECT_TRUE(p.b.net->Incoming<CMessage_LocalVoiceStart>().empty());

    p.b.net->SetVoiceTransmit(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // listeners picked up
    // Drops what was played while the microphone was off, so the level below is measured on sound
    // from after transmission began.
    p.c.audio->played.clear();
    double rms = 0;
    // Runs for at most 40 rounds of 5 buffers, about 4 seconds of pauses, and stops once the level
    // is reached. The level covers everything played since the clear, so leading silence pulls it
    // down. The full sine has an RMS of 8000 / sqrt(2), about 5657, and 1000 squared is 1/32 of
    // that squared: at full volume, 1/32 of the samples would be enough.
    for (int round = 0; round < 40 && rms < 1000; ++round) {
        talk(5);
        const std::vector<short>& out = p.c.audio->played;
        double sum = 0;
        for (short s : out) sum += double(s) * s;
        rms = out.empty() ? 0 : std::sqrt(sum / double(out.size()));
    }
    EXPECT_GT(rms, 1000);
    ASSERT_TRUE(fromB(1));
    // The voice arrives through A but must be credited to B, the one who speaks.
    EXPECT_EQ(p.c.net->Incoming<CMessage_PlayerVoiceStart>()[0]->m_iTargetId, p.b.Id());
    EXPECT_FALSE(p.b.net->Incoming<CMessage_LocalVoiceStart>().empty());
    EXPECT_NE(p.b.net->GetLastVoiceTime(), 0u);
}

namespace {

// A game block on the wire: 0x69, 0x00, then the data block of the message.
RakNet::BitStream DataBlockPacket(const CMessage2& message, int32_t recipient) {
    // The sender is whatever the message says and is not tied to the peer that sends the packet,
    // which is how the tests below forge messages in another's name. Set it before calling.
    CByteStream bytes;
    message.Write(bytes);
    std::vector<unsigned char> block = BuildDataBlock(recipient, bytes.GetData(), size_t(bytes.GetLength()));
    RakNet::BitStream bs;
    bs.Write(NET_PACKET_OWN);
    bs.Write(NET_SUBKIND_GAME_BLOCK);
    bs.Write(block.data(), block.size());
    return bs;
}

// A text message whose byte form is about that long.
CMessage_TextMessage TextOfSize(int32_t sender, int32_t recipient, size_t bytes) {
    CMessage_TextMessage m;
    m.SetSender(sender);
    m.SetRecipient(recipient);
    auto length = [&m] {
        CByteStream s;
        m.Write(s);
        return size_t(s.GetLength());
    };
    // Measures instead of assuming an encoding: the growth from 1000 characters, divided by 1000,
    // gives the bytes per character. If 1000 characters add 2000 bytes, one takes 2, and the rest
    // of the wanted size divided by 2 is the text length. The division rounds down, so the size
    // can come out slightly under. bytes must not be smaller than the empty message, or the
    // unsigned subtraction wraps.
    const size_t empty = length();
    m.m_strText = CString(std::wstring(1000, L'w'));
    const size_t perChar = (length() - empty) / 1000;
    m.m_strText = CString(std::wstring((bytes - empty) / perChar, L'w'));
    return m;
}

// Installs a machine's directory as the program's for the checks that read it.
struct UseDirectory {
    // The directory is a single pointer for the whole program, while these tests run several
    // machines in one process, so a check must install the machine it is about. Leaving the scope
    // sets it to null and not back to an earlier one, so scopes must not be nested.
    explicit UseDirectory(CMessageTargetManager& d) { SetMessageTargetManager(&d); }
    ~UseDirectory() { SetMessageTargetManager(nullptr); }
};

}  // namespace

TEST(BCRakNetObjectTest, APeerCannotTakeOverTheHostsTargets) {
    RegisterMessageClassIds();
    Machine a(L"A", L"A"), b(L"B", L"A");
    const int32_t server = a.Add(L"<Server>", enumTargetServer, enumConnectionLocal)->m_iId;
    a.Start();
    b.Start();
    ASSERT_TRUE(b.net->ConnectTo(a.Address()));
    ASSERT_TRUE(WaitUntil([&] { return b.ConnectionOf(server) == enumConnectionDirect && a.ConnectionOf(b.Id()); }));

    // An outsider joins b's port and, from the host's own details, names the
    // host's user and server target as its own.
    qel::test::LoopPeer outsider;
    ASSERT_TRUE(outsider.peer.Connect("127.0.0.1", b.Address().port, nullptr, 0));
    ASSERT_TRUE(outsider.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, b.Address()));
    std::vector<CMessageTarget_NetworkPeer> claims;
    // Both ids belong to targets B already knows from A. Writing them over the id of a new target
    // makes each claim a request to move an existing entry to the outsider.
    for (int32_t id : {server, a.Id()}) {
        CMessageTarget_NetworkPeer claim(L"<Server>", id == server ? enumTargetServer : enumTargetHuman,
                                         enumConnectionLocal);
        claim.m_iId = id;
        claims.push_back(claim);
    }
    CMessageTarget_NetworkPeer own(L"Mallory", enumTargetHuman, enumConnectionLocal);
    claims.push_back(own);  // a target of its own is still taken
    RakNet::BitStream details;
    CBCRakNetEvent2_LocalDetails::Write(details, "test", outsider.Guid().ToString(), claims);
    // The details and the forged message go out reliable and ordered on the same channel, so once
    // the message has arrived the claims before it have been handled too. The directory checks
    // below depend on that order.
    outsider.peer.Send(&details, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false);
    CMessage2_PauseGameTimer pause;
    pause.m_bPaused = true;
    pause.SetSender(server);
    RakNet::BitStream forged = DataBlockPacket(pause, b.Id());
    outsider.peer.Send(&forged, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false);

    // The forged message is still queued: the arrival address is recorded with it, and the refusal
    // comes later, when the message is asked whether its sender is reached through that address.
    ASSERT_TRUE(WaitUntil([&] { return b.net->Incoming<CMessage2_PauseGameTimer>().size() == 1; }));
    const SystemAddress outsiderAt = b.net->Incoming<CMessage2_PauseGameTimer>()[0]->GetArrivedFrom();
    EXPECT_EQ(b.ConnectionOf(own.m_iId), enumConnectionDirect);
    {
        UseDirectory use(b.directory);
        EXPECT_EQ(b.directory.GetTargetAddress(server), a.Address());
        EXPECT_EQ(b.directory.GetTargetAddress(a.Id()), a.Address());
        CMessage2_PauseGameTimer* got = b.net->Incoming<CMessage2_PauseGameTimer>()[0];
        EXPECT_FALSE(got->IsSenderReachedThroughArrival(server));
        EXPECT_FALSE(got->IsFromHostConnection());
    }

    // The host itself is still heard: its details again and its own pause.
    a.net->SendLocalDetails(b.Address());
    pause.m_bPaused = false;
    CByteStream bytes;
    pause.SetRecipient(b.Id());
    pause.Write(bytes);
    a.net->SendDataBlock(a.Snapshot(b.Id()), pause, bytes);
    ASSERT_TRUE(WaitUntil([&] { return b.net->Incoming<CMessage2_PauseGameTimer>().size() == 2; }));
    UseDirectory use(b.directory);
    CMessage2_PauseGameTimer* fromHost = b.net->Incoming<CMessage2_PauseGameTimer>()[1];
    EXPECT_NE(fromHost->GetArrivedFrom(), outsiderAt);
    EXPECT_TRUE(fromHost->IsSenderReachedThroughArrival(server));
    EXPECT_TRUE(fromHost->IsFromHostConnection());
    EXPECT_EQ(b.directory.GetTargetAddress(server), a.Address());
}

// A new game's host makes its server target only as the game starts, and its
// first update to a joiner comes before the user list that names it: the
// joiner takes it from the host of the game it joined, from no one else.
TEST(BCRakNetObjectTest, BeforeTheServerIsNamedTheGamesHostIsItsConnection) {
    RegisterMessageClassIds();
    Machine a(L"A", L"A"), b(L"B", L"A");
    a.Start();
    b.Start();
    ASSERT_TRUE(b.net->ConnectTo(a.Address()));
    ASSERT_TRUE(WaitUntil([&] { return b.ConnectionOf(a.Id()) == enumConnectionDirect && a.ConnectionOf(b.Id()); }));
    // Added after the link is up and without sending details again, so A can use the id as a
    // sender while B does not know it.
    const int32_t server = a.Add(L"<Server>", enumTargetServer, enumConnectionLocal)->m_iId;

    qel::test::LoopPeer outsider;
    ASSERT_TRUE(outsider.peer.Connect("127.0.0.1", b.Address().port, nullptr, 0));
    ASSERT_TRUE(outsider.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, b.Address()));
    CMessage2_PauseGameTimer pause;
    pause.m_bPaused = true;
    pause.SetSender(server);
    RakNet::BitStream forged = DataBlockPacket(pause, b.Id());
    outsider.peer.Send(&forged, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false);
    // Waiting here fixes the order in the list: [0] is the outsider's message and [1] will be the
    // host's.
    ASSERT_TRUE(WaitUntil([&] { return b.net->Incoming<CMessage2_PauseGameTimer>().size() == 1; }));

    CByteStream bytes;
    pause.SetRecipient(b.Id());
    pause.Write(bytes);
    a.net->SendDataBlock(a.Snapshot(b.Id()), pause, bytes);
    ASSERT_TRUE(WaitUntil([&] { return b.net->Incoming<CMessage2_PauseGameTimer>().size() == 2; }));
    UseDirectory use(b.directory);
    // Confirms the premise. With no server target to compare against, B can judge the connection
    // only by the host name in its own target, which is A.
    ASSERT_EQ(b.directory.GetServerTarget(), nullptr);
    EXPECT_FALSE(b.net->Incoming<CMessage2_PauseGameTimer>()[0]->IsFromHostConnection());
    EXPECT_TRUE(b.net->Incoming<CMessage2_PauseGameTimer>()[1]->IsFromHostConnection());
    // A copy that joined no game takes it from no one.
    b.directory.GetOwnTarget()->m_strConnectedToGameServer = CString();
    EXPECT_FALSE(b.net->Incoming<CMessage2_PauseGameTimer>()[1]->IsFromHostConnection());
}

TEST(BCRakNetObjectTest, UnaskedDiscoveryAnswersMakeNoConnection) {
    Machine m(L"M", L"");
    m.Start();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Limits recv to one second, so silence ends the test with an error result instead of blocking
    // it.
    timeval wait{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // "QelN" 02 <u64 time> <u64 GUID>: what a discovery answer looks like.
    RakNet::BitStream pong;
    pong.Write("QelN\x02", 5);
    pong.Write(uint64_t(RakNet::GetTime()));
    pong.Write(uint64_t(0x1234));
    sockaddr_in to = a;
    to.sin_port = htons(m.Address().port);
    sendto(fd, pong.GetData(), pong.GetNumberOfBytesUsed(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char buffer[256];
    // The machine has sent no ping, so an answer must not make it connect back. A connection
    // request would come to this socket, the source of the datagram; a negative result means that
    // none came in time.
    EXPECT_LT(recv(fd, buffer, sizeof buffer, 0), 0) << "the machine answered with a connection request";
    close(fd);
    EXPECT_EQ(m.net->CountNotices<CConnectAttemptNotification>(), 0);
}

TEST(BCRakNetObjectTest, TheLargestGameMessagesTravelAndLargerPacketsAreRefused) {
    RegisterMessageClassIds();
    Machine a(L"A", L"A"), b(L"B", L"A");
    a.Start();
    b.Start();
    ASSERT_TRUE(b.net->ConnectTo(a.Address()));
    ASSERT_TRUE(WaitUntil([&] { return a.ConnectionOf(b.Id()) == enumConnectionDirect; }));

    // A message larger than the game's largest (a whole world: about 1.3 MB for a
    // map of 1000 x 1000 cells) arrives whole, in many datagrams.
    CMessage_TextMessage large = TextOfSize(a.Id(), b.Id(), 4u << 20);
    CByteStream bytes;
    large.Write(bytes);
    // Checks the test's own premise: the message, with what is added around it, must still fit
    // under the limit, or its loss would say nothing about large messages.
    ASSERT_LE(size_t(bytes.GetLength()) + 18, kMaxGamePacketBytes);
    a.net->SendDataBlock(a.Snapshot(b.Id()), large, bytes);
    ASSERT_TRUE(WaitUntil([&] { return b.net->Incoming<CMessage_TextMessage>().size() == 1; }, 60000));
    EXPECT_EQ(b.net->Incoming<CMessage_TextMessage>()[0]->m_strText.GetLength(), large.m_strText.GetLength());

    // Above the limit a packet is dropped on arrival, however well formed.
    qel::test::LoopPeer outsider;
    ASSERT_TRUE(outsider.peer.Connect("127.0.0.1", b.Address().port, nullptr, 0));
    ASSERT_TRUE(outsider.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, b.Address()));
    // The extra 1024 bytes outweigh the rounding in TextOfSize, so the packet is surely above the
    // limit; the assertion below confirms it.
    CMessage_TextMessage huge = TextOfSize(a.Id(), b.Id(), kMaxGamePacketBytes + 1024);
    RakNet::BitStream hugePacket = DataBlockPacket(huge, b.Id());
    ASSERT_GT(hugePacket.GetNumberOfBytesUsed(), kMaxGamePacketBytes);
    // Sending must succeed, which shows that the packet is refused by the receiver and not by the
    // outsider's own side.
    ASSERT_TRUE(outsider.peer.Send(&hugePacket, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false));
    // Waits the whole ten seconds when the packet is dropped as expected. The count stays at 1,
    // the large message from before.
    EXPECT_FALSE(WaitUntil([&] { return b.net->Incoming<CMessage_TextMessage>().size() > 1; }, 10000));
    // The host still gets through.
    CMessage_TextMessage small;
    small.SetSender(a.Id());
    small.SetRecipient(b.Id());
    small.m_strText = L"still here";
    CByteStream smallBytes;
    small.Write(smallBytes);
    a.net->SendDataBlock(a.Snapshot(b.Id()), small, smallBytes);
    ASSERT_TRUE(WaitUntil([&] { return b.net->Incoming<CMessage_TextMessage>().size() == 2; }));
    EXPECT_EQ(b.net->Incoming<CMessage_TextMessage>()[1]->m_strText, CString(L"still here"));
}

// A joiner acting for others in a running game, over real connections: C
// claims the server, seats itself on A's nation, mails in B's name and moves
// B to a host of its own. Each arrival is run as the drain runs it; nothing
// changes. The host's own table still reaches B.
TEST(BCRakNetObjectTest, AJoinerCannotActForOthersInARunningGame) {
    RegisterMessageClassIds();
    ThreePeers p;
    ASSERT_TRUE(p.Connect());
    Machine &a = p.a, &b = p.b, &c = p.c;

    // One recorder stands in for all four services below, so any action that a refused message
    // would have caused shows up in a single place, read by Take() further down.
    qel::test::CRecordingNeighbours n;
    CWorldBuildDesc settings;
    // Player numbers are index plus one: 1 is A, 2 is B and 3 is C. The three machines share these
    // settings, as the services are common to the process.
    const int32_t seats[] = {a.Id(), b.Id(), c.Id()};
    for (int i = 0; i < 3; ++i) {
        auto player = std::make_unique<CPlayer>(i + 1, L"P", 0, i == 0 ? enumLocalPlayer : enumRemotePlayer, L"", L"");
        player->m_iMessageTargetId = seats[i];
        settings.AddPlayer(std::move(player));
    }
    settings.m_iPlayerCount = 3;
    n.settings = &settings;
    CMessageServices& services = GetMessageServices();
    services.pCommonState = &n;
    services.pTurnServer = &n;
    services.pComputerPlayers = &n;
    services.pScreens = &n;
    CMessageManager manager;
    SetMessageManager(&manager);

    auto send = [](Machine& from, int32_t to, CMessage2& m) {
        // Fills in the sender only while it is unset, which a negative value marks. A test can
        // therefore set another's id first and have it sent as it is. A message sent a second time
        // keeps its earlier sender.
        if (m.GetSender() < 0) m.SetSender(from.Id());
        m.SetRecipient(to);
        CByteStream bytes;
        m.Write(bytes);
        from.net->SendDataBlock(from.Snapshot(to), m, bytes);
    };
    // Runs every arrival of a kind on a machine, as its drain would.
    auto run = [&](Machine& on, auto* kind, size_t count, int32_t recipient) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        // The pointer argument carries only the type and may be null. A count of 0 does not wait
        // at all, so the caller must first make sure that anything due has arrived.
        EXPECT_TRUE(WaitUntil([&] { return on.net->Incoming<Kind>().size() >= count; })) << typeid(Kind).name();
        UseDirectory use(on.directory);
        // Tells the recorder whether the machine being run holds the server's world, which is true
        // for A alone.
        n.serverWorld = &on == &a;
        for (Kind* m : on.net->Incoming<Kind>()) {
            m->SetRecipient(recipient);
            m->Execute(manager.GetObservers());
        }
        // Empties the machine so that the next run sees new arrivals only; it also destroys the
        // messages just executed.
        on.net->Clear();
    };

    // 1: C names itself the new host; A has handed its world to no one.
    CMessage2_TransferServerCompleted claim;
    claim.m_iPlayer = 3;
    send(c, p.server, claim);
    run(a, static_cast<CMessage2_TransferServerCompleted*>(nullptr), 1, p.server);
    // run() set this to true for A, so it would be false now if the claim had made A give up its
    // world.
    EXPECT_TRUE(n.serverWorld);
    EXPECT_EQ(a.ConnectionOf(p.server), enumConnectionLocal);

    // 2: C's table seats C on A's nation (B's copy, through the host).
    CMessage2_PlayerToMessageTargetMatches seating;
    seating.AddPlayerToMessageTargetMatch(1, L"C", c.Id());
    send(c, b.Id(), seating);
    run(b, static_cast<CMessage2_PlayerToMessageTargetMatches*>(nullptr), 1, b.Id());
    EXPECT_EQ(settings.FindPlayer(1)->m_iMessageTargetId, a.Id());

    // 3: a mail in B's name never reaches the server; C's chat after it does.
    CMessage2_InternalMail mail;
    mail.m_pRecord = std::make_unique<qel::test::CTestRecord>();
    // Set before send(), which then leaves it alone. C passes the mail to A itself, and since A
    // reaches B over another link the sender does not fit the arrival.
    mail.SetSender(b.Id());
    send(c, p.server, mail);
    CMessage_TextMessage after;
    after.m_strText = L"after";
    send(c, a.Id(), after);
    EXPECT_TRUE(WaitUntil([&] { return a.net->Incoming<CMessage_TextMessage>().size() == 1; }));
    // The chat was sent after the mail on the same link, so its arrival shows that the mail had
    // its chance. The count of 0 executes a mail that got through, should there be one, and clears
    // the chat.
    run(a, static_cast<CMessage2_InternalMail*>(nullptr), 0, p.server);

    // 4: C moves B's own user, then A's, to a game of C's.
    CMessage2_ConnectedToGameServer joined;
    joined.m_iUserId = b.Id();
    joined.m_strHostName = L"C";
    send(c, b.Id(), joined);
    run(b, static_cast<CMessage2_ConnectedToGameServer*>(nullptr), 1, b.Id());
    EXPECT_EQ(b.directory.GetOwnTarget()->GetConnectedToGameServer(), CString(L"A"));
    joined.m_iUserId = a.Id();
    send(c, b.Id(), joined);
    run(b, static_cast<CMessage2_ConnectedToGameServer*>(nullptr), 1, b.Id());
    EXPECT_EQ(b.Snapshot(a.Id()).GetConnectedToGameServer(), CString(L"A"));
    // Covers the four attempts together, as nothing has been taken from the recorder before this.
    EXPECT_TRUE(n.Take().empty());

    // The host's own table, from its server, is taken.
    CMessage2_PlayerToMessageTargetMatches table;
    // 4242 belongs to none of the machines, so finding it in seat 3 proves that the table was
    // applied. The sender is the server, which B reaches through A, the link the table arrives on.
    table.AddPlayerToMessageTargetMatch(3, L"C", 4242);
    table.SetSender(p.server);
    send(a, b.Id(), table);
    run(b, static_cast<CMessage2_PlayerToMessageTargetMatches*>(nullptr), 1, b.Id());
    EXPECT_EQ(settings.FindPlayer(3)->m_iMessageTargetId, 4242);

    // The manager and the services are reached through program-wide pointers to objects local to
    // this test, so both are reset before those objects go and later tests start without them.
    SetMessageManager(nullptr);
    services = CMessageServices();
}
