// Three network objects on 127.0.0.1 (A hosts, B and C join): how many small
// chat messages per second B gets to C through the host's network object
// (sent as data blocks, relayed by A's relay rule, delivered on C).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "net/BCRakNetObject.h"
#include "net/Message.h"
#include "net/MessageKinds.h"
#include "net/MessageTarget.h"
#include "net/Notification.h"
#include "net/RakNetVoice/VoiceAudio.h"

namespace {

// Sets up three network objects in one process, each with its own directory and a sound device
// that does nothing, and times batches of text messages from B to C. The connections are made
// first, then B is handed A's record of C, and only then does the timed loop start. The receiving
// side just counts messages in an atomic, which the sending thread polls to learn that a batch has
// arrived.
struct SilentDevice : VoiceAudioDevice {
    bool Open(int, unsigned long, Callback) override { return true; }
    void Close() override {}
};

// Counts delivered messages and, like the message manager, sends its details
// to every new connection.
class CountingNetObject : public CBCRakNetObject {
public:
    using CBCRakNetObject::CBCRakNetObject;
    // Shut down here, while the overrides and the counter still exist; once this destructor has
    // finished, virtual calls would reach the base class versions.
    ~CountingNetObject() override { Shutdown(); }
    std::atomic<uint64_t> delivered{0};

protected:
    void QueueIncoming(std::unique_ptr<CMessage0>) override { ++delivered; }
    // Notices other than a successful connection to a peer are simply dropped, as is a success
    // from the facilitator.
    void QueueNotification(std::unique_ptr<CNotification> notice) override {
        if (auto* s = dynamic_cast<CConnectAttemptSuccessNotification*>(notice.get()); s && !s->m_bFacilitator)
            SendLocalDetails(s->m_SystemAddress);
    }
};

struct Machine {
    CMessageTargetManager directory;
    // Declared after the directory, so it is destroyed first: the network object holds a pointer
    // to the directory.
    std::unique_ptr<CountingNetObject> net;
    Machine(const wchar_t* name) {
        directory.SetLocalName(name);
        directory.GetOwnTarget()->m_strConnectedToGameServer = L"A";
        BCRakNetSettings s;
        // Port 0 asks for any free port, so three machines fit on one address; the others learn
        // the real one from GetBoundAddress().
        s.gamePort = 0;
        s.bindAddress = "127.0.0.1";
        net = std::make_unique<CountingNetObject>(s, &directory, std::make_unique<SilentDevice>());
        net->Startup();
        directory.GetOwnTarget()->m_strRakNetGUID = net->GetOwnGUID();
    }
    bool Knows(int32_t id) { return directory.FindMessageTarget(id) != nullptr; }
};

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds returns at once. The
    // 1 ms sleep can add about that much to a batch, or roughly 1 µs per message at 1000 messages.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_HostRelaysMessages(benchmark::State& state) {
    RegisterMessageClassIds();
    Machine a(L"A"), b(L"B"), c(L"C");
    b.net->ConnectTo(a.net->GetBoundAddress());
    c.net->ConnectTo(a.net->GetBoundAddress());
    if (!WaitUntil([&] { return a.Knows(b.directory.GetOwnId()) && a.Knows(c.directory.GetOwnId()) && b.Knows(a.directory.GetOwnId()); })) {
        state.SkipWithError("peers did not connect");
        return;
    }
    {
        MessageTargetPtr cOnA = a.directory.FindMessageTarget(c.directory.GetOwnId());
        CMessageTarget_NetworkPeer record;
        {
            // Held only for the copy, so A's lock is released before B's directory is changed.
            auto lock = a.directory.Lock();
            record = *cOnA;
        }
        b.directory.MergeRemoteTarget(record, a.net->GetBoundAddress());
    }
    CMessageTarget_NetworkPeer toC;
    {
        MessageTargetPtr t = b.directory.FindMessageTarget(c.directory.GetOwnId());
        auto lock = b.directory.Lock();
        toC = *t;
    }
    CMessage_TextMessage text;
    text.SetSender(b.directory.GetOwnId());
    text.SetRecipient(toC.m_iId);
    text.m_strText = L"hello";
    CByteStream bytes;
    text.Write(bytes);

    const int batch = int(state.range(0));
    for (auto _ : state) {
        // The goal is relative to the running count: with 3000 delivered and a batch of 1000, the
        // pass ends at 4000.
        const uint64_t target = c.net->delivered.load() + uint64_t(batch);
        for (int i = 0; i < batch; ++i) b.net->SendDataBlock(toC, text, bytes);
        if (!WaitUntil([&] { return c.net->delivered.load() >= target; })) {
            state.SkipWithError("messages lost");
            // SkipWithError() does not leave the loop by itself.
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
// Real time, because this thread sleeps while the messages travel, and its CPU time would make the
// rate look too high.
BENCHMARK(BM_HostRelaysMessages)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
