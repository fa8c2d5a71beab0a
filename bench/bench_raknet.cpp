// Loopback peers over the RakNet layer: the round trip between a client and
// the host, and how many small messages per second the host relays from one
// client to another. Each peer's receive loop runs on its own thread and
// sleeps 1 ms when nothing waits.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/raknet/BitStream.h"
#include "platform/raknet/MessageIdentifiers.h"
#include "platform/raknet/RakPeerInterface.h"

namespace {

constexpr unsigned char kEcho = ID_USER_PACKET_ENUM;       // the host sends it back
constexpr unsigned char kRelay = ID_USER_PACKET_ENUM + 1;  // the host passes it to the other client

struct Peer {
    RakPeerInterface peer;
    SystemAddress address;
    std::atomic<uint64_t> echoes{0}, relayed{0};
    std::thread thread;
    std::atomic<bool> stop{false};
    SystemAddress relayTo;  // host only

    Peer() {
        SocketDescriptor socket(0, "127.0.0.1");
        peer.Startup(8, 10, &socket, 1);
        peer.SetMaximumIncomingConnections(8);
        address = SystemAddress("127.0.0.1", peer.GetInternalID().port);
    }
    void Run(bool host) {
        thread = std::thread([this, host] {
            while (!stop.load()) {
                Packet* p = peer.Receive();
                if (!p) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                const char* data = reinterpret_cast<const char*>(p->data);
                if (host && p->data[0] == kEcho) {
                    peer.Send(data, int(p->length), MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, p->systemAddress, false);
                } else if (host && p->data[0] == kRelay) {
                    peer.Send(data, int(p->length), MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, relayTo, false);
                } else if (p->data[0] == kEcho) {
                    ++echoes;
                } else if (p->data[0] == kRelay) {
                    ++relayed;
                }
                peer.DeallocatePacket(p);
            }
        });
    }
    ~Peer() {
        stop = true;
        if (thread.joinable()) thread.join();
        peer.Shutdown(0);
    }
};

// Host A with clients B and C, connected once for all benchmarks.
struct Triangle {
    Peer a, b, c;
    Triangle() {
        b.peer.Connect("127.0.0.1", a.address.port, nullptr, 0);
        c.peer.Connect("127.0.0.1", a.address.port, nullptr, 0);
        while (!b.peer.IsConnected(a.address) || !c.peer.IsConnected(a.address) || a.peer.NumberOfConnections() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        a.relayTo = c.address;
        a.Run(true);
        b.Run(false);
        c.Run(false);
    }
    static Triangle& Get() {
        static Triangle t;
        return t;
    }
};

void BM_RoundTripClientHost(benchmark::State& state) {
    Triangle& t = Triangle::Get();
    char message[16] = {char(kEcho)};
    for (auto _ : state) {
        const uint64_t before = t.b.echoes.load();
        t.b.peer.Send(message, sizeof(message), MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, t.a.address, false);
        while (t.b.echoes.load() == before) std::this_thread::yield();
    }
}
BENCHMARK(BM_RoundTripClientHost)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RelayedThroughHost(benchmark::State& state) {
    Triangle& t = Triangle::Get();
    const int batch = int(state.range(0));
    char message[24] = {char(kRelay)};
    for (auto _ : state) {
        const uint64_t target = t.c.relayed.load() + uint64_t(batch);
        for (int i = 0; i < batch; ++i) {
            std::memcpy(message + 1, &i, sizeof(i));
            t.b.peer.Send(message, sizeof(message), MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, t.a.address, false);
        }
        while (t.c.relayed.load() < target) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_RelayedThroughHost)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
