// What a peer, or anyone who can reach the port, may not do to another: fake
// the transport's own events, answer pings nobody sent, hold the incoming
// slots without saying hello, send packets larger than the peer takes, or
// have it punch at addresses of their choosing. Real peers on 127.0.0.1.
#include <arpa/inet.h>
#include <dirent.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/raknet/NatPunchthroughClient.h"
#include "platform/raknet/PeerHarness.h"

using qel::test::ConnectPair;
using qel::test::Facilitator;
using qel::test::LoopPeer;
using qel::test::PumpUntil;

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A plain UDP socket on 127.0.0.1 that counts and keeps what reaches it.
class RawSocket {
public:
    RawSocket() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~RawSocket() { close(m_fd); }
    unsigned short Port() const { return m_port; }
    SystemAddress Address() const { return SystemAddress("127.0.0.1", m_port); }
    void SendTo(unsigned short port, const std::string& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Every datagram that arrives within the time.
    std::vector<std::string> Receive(int forMs) {
        std::vector<std::string> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
        for (;;) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now())
                                     .count());
            if (left <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buffer[2048];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n >= 0) got.emplace_back(buffer, size_t(n));
        }
        return got;
    }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
};

std::string Bytes(const RakNet::BitStream& bs) {
    return std::string(reinterpret_cast<const char*>(bs.GetData()), bs.GetNumberOfBytesUsed());
}

// "QelN" 02 <echoed u64> <sender's GUID u64>: the answer to an unconnected ping.
std::string Pong(const std::string& echoed, uint64_t guid) {
    RakNet::BitStream bs;
    bs.Write("QelN\x02", 5);
    bs.Write(echoed.data(), echoed.size());
    bs.Write(guid);
    return Bytes(bs);
}

// An ENet connection that never says hello.
struct SilentClient {
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    SystemAddress address;
    bool Open(unsigned short port) {
        ENetAddress to;
        enet_address_set_host(&to, "127.0.0.1");
        to.port = port;
        if (!host || !enet_host_connect(host, &to, 1, 0)) return false;
        ENetEvent e;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            if (enet_host_service(host, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) {
                enet_host_flush(host);  // the acknowledgement that opens the other side
                ENetAddress own;
                enet_socket_get_address(host->socket, &own);
                address = SystemAddress("127.0.0.1", own.port);
                return true;
            }
        }
        return false;
    }
    ~SilentClient() {
        if (host) enet_host_destroy(host);
    }
};

// Resident memory of this process's child of that name, in kB (0 when none).
long ChildRssKb(const char* name) {
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    long rss = 0;
    while (dirent* d = readdir(proc)) {
        if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + d->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (line.substr(open + 1, close - open - 1) != name ||
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != getpid())
            continue;
        std::ifstream status(std::string("/proc/") + d->d_name + "/status");
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
    }
    closedir(proc);
    return rss;
}

}  // namespace

TEST(UntrustedPeersTest, PeersCannotFakeTheTransportsOwnEvents) {
    LoopPeer a, b;
    ASSERT_TRUE(ConnectPair(a, b));
    const unsigned char transportIds[] = {ID_PING,
                                          ID_CONNECTION_REQUEST_ACCEPTED,
                                          ID_CONNECTION_ATTEMPT_FAILED,
                                          ID_NEW_INCOMING_CONNECTION,
                                          ID_NO_FREE_INCOMING_CONNECTIONS,
                                          ID_DISCONNECTION_NOTIFICATION,
                                          ID_CONNECTION_LOST,
                                          ID_PONG,
                                          ID_NAT_PUNCHTHROUGH_FAILED,
                                          ID_NAT_PUNCHTHROUGH_SUCCEEDED};
    for (unsigned char id : transportIds) {
        const char packet[9] = {char(id), 1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_TRUE(a.peer.Send(packet, sizeof packet, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false));
    }
    // What peers do send still arrives, after all of the above.
    const char graph = char(ID_REMOTE_NEW_INCOMING_CONNECTION), own = char(ID_USER_PACKET_ENUM);
    a.peer.Send(&graph, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false);
    a.peer.Send(&own, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false);
    ASSERT_TRUE(b.WaitFor(ID_USER_PACKET_ENUM, a.Address()));
    EXPECT_EQ(b.Count(ID_REMOTE_NEW_INCOMING_CONNECTION), 1);
    for (unsigned char id : transportIds) EXPECT_EQ(b.Count(id), id == ID_NEW_INCOMING_CONNECTION ? 1 : 0) << int(id);
    EXPECT_TRUE(b.peer.IsConnected(a.Address()));
}

TEST(UntrustedPeersTest, OnlyPingsThisPeerSentAreAnswered) {
    LoopPeer a, b;
    RawSocket stranger;
    // Unasked: dropped, whatever time it names.
    for (uint64_t t : {uint64_t(0), uint64_t(RakNet::GetTime())}) {
        RakNet::BitStream time;
        time.Write(t);
        stranger.SendTo(a.Address().port, Pong(Bytes(time), 77));
    }
    // Asked: the answer must echo what the ping carried, once, from where it went.
    a.peer.Ping(stranger.Address());
    std::vector<std::string> pings = stranger.Receive(300);
    ASSERT_EQ(pings.size(), 1u);
    ASSERT_EQ(pings[0].size(), 22u);  // "QelN" 01, only-accepting, u64, GUID
    const std::string echoed = pings[0].substr(6, 8);
    std::string wrong = echoed;
    wrong[7] = char(wrong[7] ^ 1);
    stranger.SendTo(a.Address().port, Pong(wrong, 77));
    stranger.SendTo(a.Address().port, Pong(echoed, 77));
    stranger.SendTo(a.Address().port, Pong(echoed, 77));  // a replay
    // A discovery ping may be answered by whoever is there.
    ASSERT_TRUE(a.peer.Ping("127.0.0.1", b.Address().port, false));
    ASSERT_TRUE(a.WaitFor(ID_PONG, b.Address()));
    RakSleep(100);
    a.Drain();
    int fromStranger = 0;
    for (const auto& r : a.received) fromStranger += r.id == ID_PONG && r.from == stranger.Address();
    EXPECT_EQ(fromStranger, 1);
    EXPECT_EQ(a.Count(ID_PONG), 2);
}

TEST(UntrustedPeersTest, ConnectionsThatNeverSayHelloMakeWayForJoiners) {
    LoopPeer host(3);
    std::vector<std::unique_ptr<SilentClient>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<SilentClient>());
        ASSERT_TRUE(silent.back()->Open(host.Address().port));
    }
    ASSERT_TRUE(WaitUntil([&] { return host.peer.IsConnected(silent.back()->address, true); }, 2000));
    // Every slot is held by a silent connection; a real joiner still gets in.
    LoopPeer joiner;
    ASSERT_TRUE(ConnectPair(joiner, host));
    EXPECT_EQ(joiner.Count(ID_NO_FREE_INCOMING_CONNECTIONS), 0);
    // And the silent ones are gone before a joiner's own attempt would give up.
    for (auto& s : silent)
        EXPECT_TRUE(WaitUntil([&] { return !host.peer.IsConnected(s->address, true); }, 6000)) << s->address.ToString();
    EXPECT_TRUE(host.peer.IsConnected(joiner.Address()));
}

TEST(UntrustedPeersTest, PacketsAboveThePeersLimitAreRefused) {
    LoopPeer a, b, c;
    constexpr size_t kLimit = 64 * 1024;
    b.peer.SetMaximumPacketSize(kLimit);
    EXPECT_EQ(b.peer.GetMaximumPacketSize(), kLimit);
    ASSERT_TRUE(ConnectPair(a, b));
    ASSERT_TRUE(ConnectPair(c, b));
    std::string big(kLimit + 1, 'x'), fits(kLimit, 'y');
    big[0] = fits[0] = char(ID_USER_PACKET_ENUM);
    // b does not send above its own limit either.
    EXPECT_FALSE(b.peer.Send(big.data(), int(big.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, a.Address(), false));
    ASSERT_TRUE(a.peer.Send(big.data(), int(big.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false));
    // A packet at the limit travels whole, in many datagrams.
    ASSERT_TRUE(c.peer.Send(fits.data(), int(fits.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.Address(), false));
    const auto* got = b.WaitFor(ID_USER_PACKET_ENUM, c.Address());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, fits);
    RakSleep(300);
    b.Drain();
    EXPECT_EQ(b.Count(ID_USER_PACKET_ENUM), 1) << "the packet above the limit was taken";
}

TEST(UntrustedPeersTest, IntroductionsComeOnlyFromTheFacilitatorAndPunchesStayFew) {
    NatPunchthroughClient nat;
    LoopPeer victim, peer, facilitator;
    victim.peer.AttachPlugin(&nat);
    ASSERT_TRUE(ConnectPair(peer, victim));
    ASSERT_TRUE(ConnectPair(victim, facilitator));
    nat.SetFacilitator(facilitator.Address());
    RawSocket target;  // a port the victim never contacted

    auto introduce = [&](LoopPeer& from, int times) {
        for (int i = 0; i < times; ++i) {
            RakNet::BitStream bs;
            WriteConnectAtTime(bs, target.Address(), RakNetGUID(1000 + i), i % 2 == 0);
            from.peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, victim.Address(), false);
        }
    };
    // The victim takes its packets (and its plug-in sees them) while the target listens.
    auto datagramsAtTarget = [&](int forMs) {
        size_t n = 0;
        const RakNetTime end = RakNet::GetTime() + forMs;
        while (RakNet::GetTime() < end) {
            victim.Drain();
            n += target.Receive(5).size();
        }
        return n;
    };
    // 200 introductions from a peer that is not the facilitator: not one datagram.
    introduce(peer, 200);
    EXPECT_EQ(datagramsAtTarget(1000), 0u);

    // From the facilitator they are taken, but one address is punched once at a
    // time, a punch every 100 ms.
    introduce(facilitator, 200);
    const size_t punches = datagramsAtTarget(2000);
    EXPECT_GE(punches, 1u);
    EXPECT_LE(punches, 45u);
    victim.peer.DetachPlugin(&nat);
}

TEST(UntrustedPeersTest, FacilitatorTakesNoLargePacketsAndStillIntroduces) {
    Facilitator facilitator(QEL_NATFACILITATOR);
    ASSERT_NE(facilitator.Port(), 0);
    const SystemAddress facilitatorAddress("127.0.0.1", facilitator.Port());
    const long before = ChildRssKb("natfacilitator");
    ASSERT_GT(before, 0);

    // Four peers each send an 8 MB packet where 9-byte requests are expected.
    std::vector<std::unique_ptr<LoopPeer>> senders;
    std::string big(8 << 20, 'x');
    big[0] = char(ID_NAT_PUNCHTHROUGH_REQUEST);
    for (int i = 0; i < 4; ++i) {
        senders.push_back(std::make_unique<LoopPeer>());
        LoopPeer& s = *senders.back();
        ASSERT_TRUE(s.peer.Connect("127.0.0.1", facilitator.Port(), nullptr, 0));
        ASSERT_TRUE(s.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, facilitatorAddress));
        ASSERT_TRUE(s.peer.Send(big.data(), int(big.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitatorAddress,
                                false));
    }
    constexpr long kAllowedGrowthKb = 8 * 1024;
    EXPECT_FALSE(WaitUntil([&] { return ChildRssKb("natfacilitator") - before > kAllowedGrowthKb; }, 3000))
        << "grew from " << before << " kB to " << ChildRssKb("natfacilitator") << " kB";

    // Two peers that ask properly are still introduced.
    NatPunchthroughClient natA, natB;
    LoopPeer a, b;
    a.peer.AttachPlugin(&natA);
    b.peer.AttachPlugin(&natB);
    natB.SetFacilitator(facilitatorAddress);
    for (LoopPeer* p : {&a, &b}) {
        ASSERT_TRUE(p->peer.Connect("127.0.0.1", facilitator.Port(), nullptr, 0));
        ASSERT_TRUE(p->WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, facilitatorAddress));
    }
    ASSERT_TRUE(natA.OpenNAT(b.Guid(), facilitatorAddress));
    EXPECT_TRUE(PumpUntil({&a, &b}, [&] { return a.Count(ID_NAT_PUNCHTHROUGH_SUCCEEDED) == 1; }));
    a.peer.DetachPlugin(&natA);
    b.peer.DetachPlugin(&natB);
}
