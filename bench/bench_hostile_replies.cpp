// What a hostile web server can send the interface thread at once: a lobby
// stream of 80,000 records (3.7 MB: events, users, rooms and logouts) and an
// update reply listing 80,000 files. Goal: each well under a second (they
// took 40.5 s and 20.3 s when every record copied the rest of the text and
// every item was compared with all kept ones), and within a frame (16 ms)
// for a stream of ordinary size (1,000 records) and for one poll of the lobby
// client, which reads a flood a slice at a time.
#include <benchmark/benchmark.h>

#include <string>

#include "app/UpdaterCode.h"
#include "net/QelInternetServer.h"

namespace {

std::string LobbyFlood(int records) {
    std::string flood;
    for (int i = 1; i <= records; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
            case 0: flood += "<d>Event = " + n + "\tMessage\tu" + n + "\thello there, a line of chat</d>"; break;
            case 1: flood += "<d>IncludeUser = " + n + "\tu" + n + "\t\t1\t0\t1.2.3.4\tguid-" + n + "</d>"; break;
            case 2: flood += "<d>IncludeRoom = room" + n + "\t1\t0</d>"; break;
            default: flood += "<d>Event = " + n + "\tLogout\tu" + std::to_string(i - 2) + "\tbye</d>"; break;
        }
    }
    return flood;
}

void BM_LobbyStream(benchmark::State& state) {
    const CString text(LobbyFlood(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        CQelInternetServer lobby;
        CString pending = text;
        lobby.ProcessServerStream(pending);
        benchmark::DoNotOptimize(lobby.m_events.size());
    }
    state.counters["bytes"] = static_cast<double>(text.GetLength());
}
BENCHMARK(BM_LobbyStream)->Arg(1000)->Arg(80000)->Unit(benchmark::kMillisecond);

// One poll of the lobby client over the flood: a slice of it.
void BM_LobbyStreamOnePoll(benchmark::State& state) {
    const CString text(LobbyFlood(80000));
    for (auto _ : state) {
        CQelInternetServer lobby;
        CString pending = text;
        lobby.ProcessServerStream(pending, CQelInternetServer::kMaxRecordsPerPoll);
        benchmark::DoNotOptimize(lobby.m_events.size());
    }
}
BENCHMARK(BM_LobbyStreamOnePoll)->Unit(benchmark::kMillisecond);

void BM_UpdateReply(benchmark::State& state) {
    std::string reply = "<UpdateReply-4417203/>\n<NewVersion>9.0.0</NewVersion>\n";
    for (int i = 0; i < state.range(0); ++i)
        reply += "<File t=\"Program\" a=\"data/file" + std::to_string(i) + ".bin\" e=\"abc\" s2=\"1000\"/>\n";
    CUpdaterCode updater;
    for (auto _ : state) {
        updater.Start(0, nullptr);
        updater.ReadReply(reply);
        benchmark::DoNotOptimize(updater.m_DownloadFiles.size());
    }
}
BENCHMARK(BM_UpdateReply)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
