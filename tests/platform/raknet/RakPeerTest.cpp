/*
 * Exercises the network layer with real peers on loopback, from the byte layout of a BitStream up
 * to punch-through with the facilitator program running. Most tests connect LoopPeers, act on one
 * side and then wait for the packet the other side should get. Packets and plugin hooks are looked
 * at after a peer has been drained, so a peer that is not pumped shows nothing new. Packet bodies
 * are read from the second byte, because the first is the message id.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <thread>

#include "platform/raknet/PeerHarness.h"
#include "platform/raknet/ConnectionGraph2.h"
#include "platform/raknet/NatPunchthroughClient.h"
#include "platform/raknet/PluginInterface2.h"

using qel::test::ConnectPair;
using qel::test::Facilitator;
using qel::test::LoopPeer;
using qel::test::PumpUntil;

TEST(BitStreamTest, IntegersAreBigEndianAndReadsStopAtTheEnd) {
    RakNet::BitStream bs;
    bs.Write(static_cast<unsigned char>(0x69));
    bs.Write(int32_t(-2));
    bs.Write(uint16_t(0x1234));
    bs.Write(uint64_t(0x0102030405060708ull));
    bs.Write("ab", 2);
    const std::string bytes(reinterpret_cast<const char*>(bs.GetData()), bs.GetNumberOfBytesUsed());
    // The 17 bytes are 1 + 4 + 2 + 8 + 2. The literal is split before "ab" because a and b are hex
    // digits and would otherwise be taken into the \x08 escape. -2 appears as FF FF FF FE.
    EXPECT_EQ(bytes, std::string("\x69\xFF\xFF\xFF\xFE\x12\x34\x01\x02\x03\x04\x05\x06\x07\x08" "ab", 17));

    RakNet::BitStream in(bs.GetData(), bs.GetNumberOfBytesUsed());
    unsigned char id;
    int32_t i;
    uint16_t s;
    uint64_t l;
    // Zeroed, so the two characters read below are followed by a terminator for the string
    // comparison.
    char text[3] = {};
    ASSERT_TRUE(in.Read(id) && in.Read(i) && in.Read(s) && in.Read(l) && in.Read(text, 2));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(l, 0x0102030405060708ull);
    EXPECT_STREQ(text, "ab");
    EXPECT_FALSE(in.Read(id));
    EXPECT_FALSE(in.IgnoreBytes(1));
    in.ResetReadPointer();
    // Skipping exactly 17 bytes reaches the end and is allowed; one more byte is not there to
    // read.
    EXPECT_TRUE(in.IgnoreBytes(17));
    EXPECT_FALSE(in.Read(text, 1));
}

TEST(RakPeerTest, ConnectionExchangesGuidsAndCarriesDataInOrder) {
    LoopPeer a, b;
    ASSERT_TRUE(a.peer.Connect("127.0.0.1", b.Address().port, nullptr, 0));
    EXPECT_FALSE(a.peer.Connect("127.0.0.1", b.Address().port, nullptr, 0)) << "an attempt is already running";
    // With true as second argument an attempt still under way counts as connected, as nothing has
    // been accepted yet here.
    EXPECT_TRUE(a.peer.IsConnected(b.Address(), true));

    const auto* accepted = a.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, b.Address());
    const auto* incoming = b.WaitFor(ID_NEW_INCOMING_CONNECTION, a.Address());
    ASSERT_TRUE(accepted && incoming);
    EXPECT_EQ(accepted->guid, b.Guid());
    EXPECT_EQ(incoming->guid, a.Guid());
    EXPECT_NE(a.Guid(), b.Guid());
    EXPECT_EQ(a.peer.GetGuidFromSystemAddress(b.Address()), b.Guid());
    EXPECT_EQ(b.peer.GetSystemAddressFromGuid(a.Guid()), a.Address());
    EXPECT_EQ(a.peer.GetExternalID(b.Address()), a.Address());
    EXPECT_TRUE(a.peer.IsConnected(b.Address()));
    EXPECT_FALSE(a.peer.Connect("127.0.0.1", b.Address().port, nullptr, 0));

    // Sends from several threads arrive whole, each thread's in its order.
    constexpr int kPerThread = 300;
    // Each packet holds the id, the thread's tag and a running number, which lets the receiver
    // check the order per thread. The stream is built anew for each send, so the threads share
    // nothing but the peer.
    auto sender = [&](unsigned char tag) {
        for (int i = 0; i < kPerThread; ++i) {
            RakNet::BitStream bs;
            bs.Write(static_cast<unsigned char>(ID_USER_PACKET_ENUM));
            bs.Write(tag);
            bs.Write(int32_t(i));
            EXPECT_TRUE(a.peer.Send(&bs, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false));
        }
    };
    std::thread t1(sender, 1), t2(sender, 2);
    t1.join();
    t2.join();
    // Two threads with 300 packets each make 600. The exact count has to be reached before the
    // order is looked at.
    ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Count(ID_USER_PACKET_ENUM) == 2 * kPerThread; }));
    // Indexed by tag, so slot 0 stays unused. The threads may interleave freely: 1/0, 2/0, 1/1
    // passes, while 1/1 ahead of 1/0 fails.
    int next[3] = {0, 0, 0};
    for (const auto& r : b.received) {
        if (r.id != ID_USER_PACKET_ENUM) continue;
        RakNet::BitStream in(reinterpret_cast<const unsigned char*>(r.bytes.data()) + 1, r.bytes.size() - 1);
        unsigned char tag = 0;
        int32_t i = -1;
        ASSERT_TRUE(in.Read(tag) && in.Read(i));
        ASSERT_TRUE(tag == 1 || tag == 2);
        EXPECT_EQ(i, next[tag]++);
        EXPECT_EQ(r.guid, a.Guid());
    }
}

TEST(RakPeerTest, RefusedSendsAndFailedAttempts) {
    LoopPeer a;
    const char byte = char(ID_USER_PACKET_ENUM);
    EXPECT_FALSE(a.peer.Send(&byte, 1, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, UNASSIGNED_SYSTEM_ADDRESS, false));
    EXPECT_FALSE(a.peer.Send(&byte, 1, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, SystemAddress("127.0.0.1", 9), false));
    EXPECT_FALSE(a.peer.Connect("not an address", 1, nullptr, 0));

    // Nobody on the port: the attempts run out.
    LoopPeer gone;
    // The address is taken while the peer still runs, since it is built from the peer's own port;
    // after the shutdown nobody answers there.
    const SystemAddress nobody = gone.Address();
    gone.peer.Shutdown(0);
    // Two tries 100 ms apart fail well within the 3000 ms that the next line waits.
    ASSERT_TRUE(a.peer.Connect("127.0.0.1", nobody.port, nullptr, 0, 0, 2, 100));
    EXPECT_TRUE(a.WaitFor(ID_CONNECTION_ATTEMPT_FAILED, nobody, 3000));
    EXPECT_FALSE(a.peer.IsConnected(nobody, true));

    // A full peer says so.
    LoopPeer full(0);
    ASSERT_TRUE(a.peer.Connect("127.0.0.1", full.Address().port, nullptr, 0));
    EXPECT_TRUE(a.WaitFor(ID_NO_FREE_INCOMING_CONNECTIONS, full.Address()));

    RakPeerInterface stopped;
    // A peer that was not started must refuse to connect.
    EXPECT_FALSE(stopped.Connect("127.0.0.1", 1, nullptr, 0));
    stopped.Shutdown(0);  // never started: nothing happens
}

namespace {

// Records the hooks; consumes one packet id.
struct RecordingPlugin : PluginInterface2 {
    std::atomic<int> updates{0};
    std::vector<PI2_LostConnectionReason> closed;
    std::vector<bool> opened;
    int consumed = 0;
    void Update() override { ++updates; }
    PluginReceiveResult OnReceive(Packet* p) override {
        // The id just above ID_USER_PACKET_ENUM is swallowed here and does not come out of
        // Receive; other packets pass on.
        if (p->data[0] != ID_USER_PACKET_ENUM + 1) return RR_CONTINUE_PROCESSING;
        ++consumed;
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    void OnClosedConnection(SystemAddress, RakNetGUID, PI2_LostConnectionReason r) override { closed.push_back(r); }
    void OnNewConnection(SystemAddress, RakNetGUID, bool incoming) override { opened.push_back(incoming); }
};

}  // namespace

// Runs the same close twice. With notify, b is told at once; without it, b has to notice the
// silence and reports a lost connection. The closing side sees LCR_CLOSED_BY_USER both times.
TEST(RakPeerTest, ClosingTellsTheOtherSideOrLetsItTimeOut) {
    struct Case {
        bool notify;
        unsigned char expected;
        PI2_LostConnectionReason reason;
    };
    for (const Case c : {Case{true, ID_DISCONNECTION_NOTIFICATION, LCR_DISCONNECTION_NOTIFICATION},
                         Case{false, ID_CONNECTION_LOST, LCR_CONNECTION_LOST}}) {
        // Declared ahead of the peers, so the plugins are destroyed after them.
        RecordingPlugin pa, pb;
        LoopPeer a, b;
        a.peer.AttachPlugin(&pa);
        b.peer.AttachPlugin(&pb);
        // The short timeout lets the silent case finish well inside the 5000 ms wait below.
        b.peer.SetTimeoutTime(300, UNASSIGNED_SYSTEM_ADDRESS);
        ASSERT_TRUE(ConnectPair(a, b));
        // The flag says whether the connection came in: a made the call and records false, b
        // records true.
        EXPECT_EQ(pa.opened, std::vector<bool>{false});
        EXPECT_EQ(pb.opened, std::vector<bool>{true});

        a.peer.CloseConnection(b.Address(), c.notify);
        const auto* seen = b.WaitFor(c.expected, a.Address(), 5000);
        ASSERT_TRUE(seen) << "notify " << c.notify;
        EXPECT_EQ(seen->guid, a.Guid());
        // a has not been received from since the close, so it is drained before its plugin's
        // record is read.
        a.Drain();
        EXPECT_EQ(pa.closed, std::vector<PI2_LostConnectionReason>{LCR_CLOSED_BY_USER});
        EXPECT_EQ(pb.closed, std::vector<PI2_LostConnectionReason>{c.reason});
        EXPECT_FALSE(b.peer.IsConnected(a.Address(), true, true));
        EXPECT_GT(pa.updates.load(), 0);
        a.peer.DetachPlugin(&pa);
        b.peer.DetachPlugin(&pb);
    }
}

TEST(RakPeerTest, ShutdownTellsConnectedPeers) {
    LoopPeer a, b;
    ASSERT_TRUE(ConnectPair(a, b));
    // Kept from before the shutdown, because Address() asks the running peer for its port.
    const SystemAddress aAddress = a.Address();
    a.peer.Shutdown(100);
    EXPECT_TRUE(b.WaitFor(ID_DISCONNECTION_NOTIFICATION, aAddress));
    EXPECT_FALSE(a.peer.IsActive());
}

TEST(RakPeerTest, PluginsSeePacketsFirstAndMayConsumeThem) {
    RecordingPlugin plugin;
    LoopPeer a, b;
    b.peer.AttachPlugin(&plugin);
    ASSERT_TRUE(ConnectPair(a, b));
    const char kept = char(ID_USER_PACKET_ENUM), eaten = char(ID_USER_PACKET_ENUM + 1);
    // The packet to be swallowed goes first on the same ordered channel. Once the kept one has
    // arrived, the plugin must therefore have met the other, and no extra wait is needed before
    // counting.
    a.peer.Send(&eaten, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false);
    a.peer.Send(&kept, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false);
    ASSERT_TRUE(b.WaitFor(ID_USER_PACKET_ENUM));
    EXPECT_EQ(plugin.consumed, 1);
    EXPECT_EQ(b.Count(ID_USER_PACKET_ENUM + 1), 0);
    b.peer.DetachPlugin(&plugin);
}

TEST(RakPeerTest, UnconnectedPingIsAnsweredByOthersWithTheAskersTime) {
    // The third peer takes no incoming connections, which sets apart the two kinds of ping: true
    // as last argument asks for an answer only when there is a free slot.
    LoopPeer a, b, full(0);
    const RakNetTime before = RakNet::GetTime();
    ASSERT_TRUE(a.peer.Ping("127.0.0.1", b.Address().port, true));
    ASSERT_TRUE(a.peer.Ping("127.0.0.1", full.Address().port, true));
    ASSERT_TRUE(a.peer.Ping("127.0.0.1", a.Address().port, false));  // own ping: no answer
    a.peer.Ping(full.Address());  // not connected: answered although full
    const auto* pong = a.WaitFor(ID_PONG, b.Address());
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->guid, b.Guid());
    RakNet::BitStream in(reinterpret_cast<const unsigned char*>(pong->bytes.data()) + 1, pong->bytes.size() - 1);
    RakNetTime sent = 0;
    ASSERT_TRUE(in.Read(sent));
    // The pong returns the time the asker sent, so it must lie between the moment before the ping
    // and now.
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, RakNet::GetTime());
    ASSERT_TRUE(a.WaitFor(ID_PONG, full.Address()));
    // Gives unwanted answers time to arrive, so that the exact counts below mean something. The
    // two pongs are one from b and one from the full peer.
    RakSleep(100);
    a.Drain();
    EXPECT_EQ(a.Count(ID_PONG), 2) << "the full peer answers only the ping that does not ask for free slots";
    EXPECT_EQ(a.received.size(), 2u) << "own ping and time-to-live datagrams leave no packet";
    EXPECT_TRUE(a.peer.SendTTL("127.0.0.1", b.Address().port, 3));
    RakSleep(50);
    b.Drain();
    EXPECT_TRUE(b.received.empty());
}

// The host sits in the middle: b joins first and learns of c when it comes, while c joins later
// and must be told of b, who was already there.
TEST(RakPeerTest, ConnectionGraphTellsEachSideOfTheOthers) {
    ConnectionGraph2 gHost, gB, gC;
    LoopPeer host, b, c;
    host.peer.AttachPlugin(&gHost);
    b.peer.AttachPlugin(&gB);
    c.peer.AttachPlugin(&gC);
    ASSERT_TRUE(ConnectPair(b, host));
    ASSERT_TRUE(ConnectPair(c, host));
    ASSERT_TRUE(b.WaitFor(ID_REMOTE_NEW_INCOMING_CONNECTION, host.Address()));
    ASSERT_TRUE(c.WaitFor(ID_REMOTE_NEW_INCOMING_CONNECTION, host.Address()));
    auto seenByB = gB.GetConnectionListForRemoteSystem(host.Guid());
    // The host has two connections, but the list leaves out the one asking, so one entry remains
    // on each side.
    ASSERT_EQ(seenByB.size(), 1u);
    EXPECT_EQ(seenByB[0].guid, c.Guid());
    EXPECT_EQ(seenByB[0].address, c.Address());
    auto seenByC = gC.GetConnectionListForRemoteSystem(host.Guid());
    ASSERT_EQ(seenByC.size(), 1u);
    EXPECT_EQ(seenByC[0].guid, b.Guid());
}

TEST(NatPunchthroughTest, TwoPeersMeetThroughTheFacilitator) {
    Facilitator facilitator(QEL_NATFACILITATOR);
    // Port 0 means the program gave no usable ready line, and nothing below could work.
    ASSERT_NE(facilitator.Port(), 0);
    const SystemAddress facilitatorAddress("127.0.0.1", facilitator.Port());
    NatPunchthroughClient natA, natB;
    LoopPeer a, b;
    a.peer.AttachPlugin(&natA);
    b.peer.AttachPlugin(&natB);
    natB.SetFacilitator(facilitatorAddress);  // b is asked, never asks

    EXPECT_FALSE(natA.OpenNAT(b.Guid(), facilitatorAddress)) << "no facilitator link yet";
    // Both peers need a link to the facilitator before it can introduce them to each other.
    for (LoopPeer* p : {&a, &b}) {
        ASSERT_TRUE(p->peer.Connect("127.0.0.1", facilitator.Port(), nullptr, 0));
        ASSERT_TRUE(p->WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, facilitatorAddress));
    }
    EXPECT_EQ(natA.GetUPNPInternalPort(), a.Address().port);
    EXPECT_EQ(natA.GetUPNPExternalPort(), a.Address().port);

    // An unknown GUID comes back as not connected.
    ASSERT_TRUE(natA.OpenNAT(RakNetGUID(12345), facilitatorAddress));
    const auto* notThere = a.WaitFor(ID_NAT_TARGET_NOT_CONNECTED, facilitatorAddress);
    ASSERT_TRUE(notThere);
    RakNet::BitStream in(reinterpret_cast<const unsigned char*>(notThere->bytes.data()) + 1, notThere->bytes.size() - 1);
    // The reply carries an address field even for an unknown GUID, and it then holds the
    // unassigned address.
    SystemAddress named;
    ASSERT_TRUE(ReadNatAddress(in, named));
    EXPECT_TRUE(named.IsUnassigned());

    ASSERT_TRUE(natA.OpenNAT(b.Guid(), facilitatorAddress));
    // Both peers are pumped because b has to play its part in the punching; waiting on a alone
    // would leave b's packets unread.
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Count(ID_NAT_PUNCHTHROUGH_SUCCEEDED) == 1; }));
    const auto* punched = a.WaitFor(ID_NAT_PUNCHTHROUGH_SUCCEEDED);
    ASSERT_TRUE(punched);
    EXPECT_EQ(punched->from, b.Address());
    EXPECT_EQ(punched->guid, b.Guid());
    // The success packet comes from the address that was opened, so the ordinary connection goes
    // to that port.
    ASSERT_TRUE(a.peer.Connect("127.0.0.1", punched->from.port, nullptr, 0));
    EXPECT_TRUE(a.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, b.Address()));
    EXPECT_TRUE(b.WaitFor(ID_NEW_INCOMING_CONNECTION, a.Address()));
    EXPECT_EQ(b.Count(ID_NAT_PUNCHTHROUGH_SUCCEEDED), 0) << "only the asking side connects";
}

TEST(NatPunchthroughTest, GuidAndAddressFieldsRoundTrip) {
    RakNet::BitStream bs;
    WriteNatGuid(bs, RakNetGUID(0x1122334455667788ull));
    WriteNatAddress(bs, SystemAddress("10.0.0.1", 60062));
    ASSERT_EQ(bs.GetNumberOfBytesUsed(), 30u);
    // Byte 24 starts the address: 10 is 0x0A and its inverse 0xF5. The six bytes from there to the
    // end have room for four octets and a 16-bit port.
    EXPECT_EQ(bs.GetData()[24], 0xF5);  // 10 inverted
    RakNetGUID g;
    SystemAddress s;
    ASSERT_TRUE(ReadNatGuid(bs, g) && ReadNatAddress(bs, s));
    EXPECT_EQ(g.g, 0x1122334455667788ull);
    EXPECT_EQ(s, SystemAddress("10.0.0.1", 60062));
    // Both fields have been read, so another read finds no bytes left.
    EXPECT_FALSE(ReadNatGuid(bs, g));
}

TEST(RakPeerTest, PeersConnectingToEachOtherAtOnceEndWithOneConnection) {
    // Which attempt wins depends on timing, so several rounds give different orders a chance.
    for (int round = 0; round < 5; ++round) {
        LoopPeer a, b;
        ASSERT_TRUE(a.peer.Connect("127.0.0.1", b.Address().port, nullptr, 0));
        // a's attempt may already have reached b, which then refuses a second one.
        ASSERT_TRUE(b.peer.Connect("127.0.0.1", a.Address().port, nullptr, 0) ||
                    b.peer.IsConnected(a.Address(), true));
        // Either side may end up as the caller or the called, so the two messages are added up:
        // each peer must hear of exactly one connection, 1 + 0 or 0 + 1.
        ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
            return a.Count(ID_CONNECTION_REQUEST_ACCEPTED) + a.Count(ID_NEW_INCOMING_CONNECTION) == 1 &&
                   b.Count(ID_CONNECTION_REQUEST_ACCEPTED) + b.Count(ID_NEW_INCOMING_CONNECTION) == 1;
        })) << "round " << round;
        EXPECT_EQ(a.peer.NumberOfConnections(), 1);
        EXPECT_EQ(b.peer.NumberOfConnections(), 1);
        const char byte = char(ID_USER_PACKET_ENUM);
        ASSERT_TRUE(a.peer.Send(&byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false));
        EXPECT_TRUE(b.WaitFor(ID_USER_PACKET_ENUM, a.Address()));
        // The attempt that lost must vanish quietly and not be reported as a failure.
        EXPECT_EQ(a.Count(ID_CONNECTION_ATTEMPT_FAILED) + b.Count(ID_CONNECTION_ATTEMPT_FAILED), 0);
    }
}
