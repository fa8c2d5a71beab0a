// Encode and decode throughput of small messages: what every chat line, turn
// submission and local copy costs on its way through the byte stream.
#include <benchmark/benchmark.h>

#include "core/ByteStream.h"
#include "net/MessageKinds.h"

namespace {

// Times how fast two fixed messages, a text message and a submitted turn, are written to and read
// back from a byte stream, and how fast the text message is cloned. The makers run before the
// timed loop, and the Encode and Decode templates take the result by const reference, so building
// a message is not in the figures. Each template keeps one stream for the whole run and rewinds it
// on every pass.
CMessage_TextMessage MakeText() {
    CMessage_TextMessage m;
    m.SetSender(100);
    m.m_iChannel = 4;
    m.m_iScope = 3;
    m.m_strText = L"Attack the city at dawn, then hold the bridge.";
    for (int id : {100, 200, 300, 400}) m.AddTarget(id);
    return m;
}

CMessage2_PlayerSubmittedTurn MakeSubmitted() {
    CMessage2_PlayerSubmittedTurn m;
    m.SetSender(100);
    m.m_iPlayer = 2;
    m.m_iTurn = 17;
    for (int id : {100, 300}) m.AddTarget(id);
    return m;
}

template <class M>
void Encode(benchmark::State& state, const M& message) {
    CByteStream s;
    for (auto _ : state) {
        // Without the rewind each pass would write behind the last one, and GetLength() after the
        // loop would no longer be the size of one message.
        s.SetPosition(0);
        message.Write(s);
        benchmark::DoNotOptimize(s.GetData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * s.GetLength());
}

template <class M>
void Decode(benchmark::State& state, const M& message) {
    CByteStream s;
    message.Write(s);
    for (auto _ : state) {
        s.SetPosition(0);
        // The unique_ptr goes out of scope at the end of each pass, so freeing the message is
        // timed along with reading it.
        std::unique_ptr<CMessage2> back = ReadMessage2(s, nullptr);
        benchmark::DoNotOptimize(back.get());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * s.GetLength());
}

void BM_EncodeTextMessage(benchmark::State& state) { Encode(state, MakeText()); }
void BM_DecodeTextMessage(benchmark::State& state) { Decode(state, MakeText()); }
void BM_EncodeSubmittedTurn(benchmark::State& state) { Encode(state, MakeSubmitted()); }
void BM_DecodeSubmittedTurn(benchmark::State& state) { Decode(state, MakeSubmitted()); }
// A local copy: what the manager does for every target on this machine.
void BM_CloneTextMessage(benchmark::State& state) {
    CMessage_TextMessage m = MakeText();
    for (auto _ : state) {
        std::unique_ptr<CMessage2> copy = m.Clone();
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EncodeTextMessage);
BENCHMARK(BM_DecodeTextMessage);
BENCHMARK(BM_EncodeSubmittedTurn);
BENCHMARK(BM_DecodeSubmittedTurn);
BENCHMARK(BM_CloneTextMessage);

}  // namespace

// Defines main(), so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
