// The game in progress: a new random-map game of 250 x 250 cells (1000 x 1000
// units) with ten players, one of them a local person, from a fixed seed;
// then that game saved and loaded again, timed apart, with the file's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/AIPlayerFakes.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "core/DocumentFolders.h"
#include "net/MessageTarget.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

struct BenchGame {
    BenchGame() : ai(10), state(ai, ui) {
        folder = std::filesystem::temp_directory_path() / ("qel-bench-common-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Unitsets");
        std::filesystem::create_directories(folder / "SavedGames");
        std::filesystem::copy_file(QEL_SOURCE_DIR "/data/Unitsets/Official 1900-2030.Pellwick.unitset",
                                   folder / "Unitsets" / "Official 1900-2030.Pellwick.unitset",
                                   std::filesystem::copy_options::overwrite_existing);
        qel::SetDataFolder(CString(QEL_SOURCE_DIR "/data"));
        qel::SetUserDataFolder(Wide(folder));
        SetUnitsetsFolder(Wide(folder / "Unitsets") + L"/");
        SetSavedGamesFolder(Wide(folder / "SavedGames") + L"/");
        SetMessageTargetManager(&targets);
        services.Install();
    }
    ~BenchGame() {
        state.Clear();
        services.Uninstall();
        SetMessageTargetManager(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static CString Wide(const std::filesystem::path& p) { return CString(qel::Utf8ToWide(p.string())); }

    bool NewGame() {
        auto settings = std::make_unique<CWorldBuildDesc>();
        settings->SetWorldSize(1000, 1000);
        settings->m_strUnitsetFileName = L"Official 1900-2030.Pellwick.unitset";
        settings->m_iLandForm = 2;
        for (int p = 1; p <= 10; ++p) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = p;
            player->m_iKind = p == 1 ? enumLocalPlayer : enumEliteAI;
            player->m_strName.Format(L"Player %d", p);
            if (p == 1) player->m_iMessageTargetId = targets.GetOwnId();
            settings->AddPlayer(std::move(player));
        }
        settings->m_iPlayerCount = 10;
        qel::SRand(7);
        const bool made = state.NewGame(std::move(settings));
        // The computer players stay out of the figures.
        state.StopAIThread();
        return made;
    }

    qel::test::FakeAIGame ai;
    ICommonStateUI ui;
    CMessageTargetManager targets;
    CCommonStateServices services;
    CCommonState state;
    std::filesystem::path folder;
};

void BM_NewGame(benchmark::State& st) {
    BenchGame game;
    size_t objects = 0;
    for (auto _ : st) {
        if (!game.NewGame()) st.SkipWithError("new game failed");
        objects = game.state.GetServerWorld()->GetAllObjects().size();
    }
    st.counters["objects"] = static_cast<double>(objects);
}

void BM_SaveGame(benchmark::State& st) {
    BenchGame game;
    if (!game.NewGame()) st.SkipWithError("new game failed");
    for (auto _ : st)
        if (!game.state.SaveGame(L"Bench.game", false)) st.SkipWithError("save failed");
    st.counters["bytes"] = static_cast<double>(qel::GetFileSize(game.state.GetCurrentFilePath()));
}

void BM_LoadGame(benchmark::State& st) {
    BenchGame game;
    if (!game.NewGame() || !game.state.SaveGame(L"Bench.game", false)) st.SkipWithError("set-up failed");
    for (auto _ : st)
        if (!game.state.LoadGame(L"Bench.game", false, nullptr)) st.SkipWithError("load failed");
    st.counters["bytes"] = static_cast<double>(qel::GetFileSize(game.state.GetCurrentFilePath()));
}

// The console report, and the time of one save and one load beside their goal.
class CSaveLoadReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) m_bFailed = true;
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            const double ms = run.GetAdjustedRealTime() *
                              benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_SaveGame", 0) == 0) m_dSaveMs = ms;
            if (name.rfind("BM_LoadGame", 0) == 0) m_dLoadMs = ms;
        }
    }
    void PrintSum() const {
        if (m_dSaveMs < 0.0 || m_dLoadMs < 0.0) return;
        std::printf("SaveGame + LoadGame: %.1f ms (goal: under 100 ms)\n", m_dSaveMs + m_dLoadMs);
    }

    bool Failed() const { return m_bFailed; }

private:
    bool m_bFailed = false;   // a benchmark stopped with an error
    double m_dSaveMs = -1.0;  // one save, when it ran
    double m_dLoadMs = -1.0;  // one load, when it ran
};

}  // namespace

int main(int argc, char** argv) {
    // "--smoke": one iteration of each, so that a test run keeps the bench
    // building and running without timing anything.
    bool smoke = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    auto* newGame = benchmark::RegisterBenchmark("BM_NewGame", BM_NewGame)->Iterations(smoke ? 1 : 3);
    auto* save = benchmark::RegisterBenchmark("BM_SaveGame", BM_SaveGame);
    auto* load = benchmark::RegisterBenchmark("BM_LoadGame", BM_LoadGame);
    for (auto* bench : {newGame, save, load}) {
        bench->Unit(benchmark::kMillisecond);
        if (smoke) bench->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CSaveLoadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSum();
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
