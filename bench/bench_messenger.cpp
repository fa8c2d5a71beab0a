// The tray program's steady costs: the tray's poll, which the loop runs every
// time it looks for input (with whatever hosts this desktop has), and loading
// the trackers of 100 watched seats, which start-up and every check do.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/DocumentFolders.h"
#include "messenger/SystemTray.h"
#include "net/PBEMGameState.h"
#include "net/PBEMMessageManager.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

void BM_TrayPollIdle(benchmark::State& state) {
    CSystemTray tray;
    tray.Create(nullptr, L"Dravenmoor", CSystemTray::kNormalIcon, false, L"", L"", 0, 20);
    for (auto _ : state) tray.Poll();
    state.SetLabel(tray.BackendName());
}
BENCHMARK(BM_TrayPollIdle);

void BM_LoadTrackers(benchmark::State& state) {
    char pattern[] = "/tmp/qelbench_messenger_XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) {
        state.SkipWithError("no temporary folder");
        return;
    }
    qel::SetUserDataFolder(CString(qel::Utf8ToWide(folder)));
    qel::CreateFolder(GetPBEMFolder());
    for (int i = 0; i < state.range(0); ++i) {
        CPBEMGameState seat;
        seat.m_strKey = FormatString(L"Game%d-P%02d", i, 1 + i % 10);
        seat.m_strPassword = L"12345678";
        seat.m_iHighestEventId = i;
        seat.SaveTracker();
    }
    CPBEMMessageManager client;
    client.SetMessengerMode(true);
    client.SetTrackAll(true);
    for (auto _ : state) {
        client.RefreshTrackedGames();
        benchmark::DoNotOptimize(client.GetTrackedGames().size());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadTrackers)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
