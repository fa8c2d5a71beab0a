// The web-server stand-in under load: requests per second of Echo.php and of
// a play-by-email check while 500 lobby users hold their watch streams open,
// beside the goal that every such request is answered within 1 s ("max_ms").
// Seat passwords use the server's default hashing rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/RawHttp.h"
#include "net/StandInWebServer.h"

namespace {

using qel::test::Exchange;
using qel::test::RawHttp;

constexpr int kWatchers = 500;

// One server for every benchmark, with its watchers connected.
struct LoadedServer {
    // Each watcher logs in from this one machine, so both login limits must stay above kWatchers:
    // 600 and 1000 leave room for 500. Raising kWatchers past 600 means raising the limits too.
    LoadedServer() : server({"--max-logins-per-address", "600", "--max-logins", "1000", "--password-iterations", "100000"}) {
        // Leaves watching at 0, which Run reports as an error instead of timing a server that is
        // not there.
        if (!server.IsRunning()) return;
        Exchange(server.Port(), "POST", "/ServerAssets/PBEM/AddNewGame.php",
                 {{"GameName", "Bench"}, {"Player0Password", "hostpw"}, {"Player1Password", "seatpw"}});
        // Seat 0 posts one event for seat 1, so the play-by-email check has an entry to find.
        Exchange(server.Port(), "POST", "/ServerAssets/PBEM/AddGameEvent3.php",
                 {{"Password", "hostpw"}, {"GameName", "Bench"}, {"FromServer", "1"}, {"FromPlayer", "0"},
                  {"ToServer", "0"}, {"ToPlayer", "1"}, {"EventType", "Message"}, {"EventData", "turn"}});
        for (int i = 0; i < kWatchers; ++i) {
            const std::string number = std::to_string(i);
            Exchange(server.Port(), "POST", "/ServerAssets/InternalChat/UserLogin.php",
                     {{"LoginType", "1"}, {"Username", "w" + number}});
        }
        // Sends every watch request before reading any reply, so the streams open side by side
        // rather than one after another.
        for (int i = 0; i < kWatchers; ++i) {
            streams.push_back(std::make_unique<RawHttp>(server.Port()));
            streams.back()->Send("GET /ServerAssets/InternalChat/WatchMessages.php?Username=w" + std::to_string(i) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
        for (auto& stream : streams) watching += stream->ReadUntil("TotalNumberOfUsers", 60000) ? 1 : 0;
    }
    // Declared before streams: members are destroyed in reverse order, so the client connections
    // go before the server does.
    StandInWebServer server;
    std::vector<std::unique_ptr<RawHttp>> streams;
    int watching = 0;
};

// Built on the first call and kept until exit, so repeated runs and both benchmarks share one
// setup, which stays outside the timed loops.
LoadedServer& Loaded() {
    static LoadedServer loaded;
    return loaded;
}

void Run(benchmark::State& state, const std::string& method, const std::string& path, const qel::test::Fields& fields,
         const std::string& expect) {
    LoadedServer& loaded = Loaded();
    if (loaded.watching != kWatchers) {
        state.SkipWithError("the watchers did not all connect");
        return;
    }
    double worstMs = 0;
    int64_t unanswered = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qel::test::RawReply reply = Exchange(loaded.server.Port(), method, path, fields, "", 10000);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        // An error page or a reply without the expected text counts as unanswered, yet its time
        // still enters max_ms.
        if (reply.status != 200 || reply.body.find(expect) == std::string::npos) ++unanswered;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["watchers"] = kWatchers;
    state.counters["max_ms"] = worstMs;
    // Only printed beside max_ms; a slower run does not fail.
    state.counters["goal_max_ms"] = 1000;
    state.counters["unanswered"] = static_cast<double>(unanswered);
}

void BM_EchoWith500Watchers(benchmark::State& state) {
    Run(state, "GET", "/ServerAssets/Diagnostics/Echo.php", {{"a", "b"}}, "Method = GET");
}
// The calling thread mostly waits for the server, so rates are taken from elapsed time rather than
// its CPU time.
BENCHMARK(BM_EchoWith500Watchers)->UseRealTime()->MinTime(2.0);

void BM_PbemCheckWith500Watchers(benchmark::State& state) {
    Run(state, "POST", "/ServerAssets/PBEM/CheckForNewGameEventsToDownload.php",
        {{"G1", "Bench"}, {"P1", "1"}, {"Pw1", "seatpw"}, {"HEventId1", "0"}}, " Event ");
}
BENCHMARK(BM_PbemCheckWith500Watchers)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
