// The game in progress: a new random-map game of 250 x 250 cells (1000 x 1000
// units) with ten players, one of them a local person, from a fixed seed;
// then that game saved and loaded again, timed apart, with the file's size.
// The late game: the turn-100 save of ten Elite computer players (made once
// by qel-headless, seed 7, and kept under the build folder), loaded for the
// first time in a fresh process and saved again; goal 100 ms for the two.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The late game's save, made on first use (a few minutes of computer players).
bool MakeLateGameSave(std::string& error) {
    const std::filesystem::path save = QEL_LATE_GAME_SAVE;
    std::error_code ec;
    if (std::filesystem::exists(save, ec)) return true;
    std::filesystem::create_directories(save.parent_path(), ec);
    const std::string command = std::string("'") + QEL_HEADLESS_PROGRAM +
                                "' --players 10 --size 250x250 --turns 100 --seed 7 --level 3 --no-sleeps --save '" +
                                save.string() + "' > /dev/null";
    std::fprintf(stderr, "making the turn-100 save once: %s\n", save.c_str());
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(save, ec)) {
        error = "qel-headless made no save";
        return false;
    }
    return true;
}

// In a fresh process ("--late-child"): the late game's first load, then its
// save, each timed; prints "load_ms save_ms bytes".
int RunLateGameChild() {
    BenchGame game;
    std::error_code ec;
    std::filesystem::copy_file(QEL_LATE_GAME_SAVE, game.folder / "SavedGames" / "Late.game", ec);
    if (ec) return 1;
    using Clock = std::chrono::steady_clock;
    // The process's CPU beside the wall: the wall swings with the machine's load.
    auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    const double cpuStart = cpu();
    const auto start = Clock::now();
    if (!game.state.LoadGame(L"Late.game", false, nullptr)) return 1;
    const auto loaded = Clock::now();
    const double cpuLoaded = cpu();
    if (!game.state.SaveGame(L"Again.game", false)) return 1;
    const auto saved = Clock::now();
    const double cpuSaved = cpu();
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("%.3f %.3f %lld %.3f %.3f\n", ms(loaded - start), ms(saved - loaded),
                static_cast<long long>(qel::GetFileSize(game.state.GetCurrentFilePath())), cpuLoaded - cpuStart,
                cpuSaved - cpuLoaded);
    return 0;
}

// Each iteration is one fresh process: the figure is its first load plus a save.
void BM_LateGameFirstLoadAndSave(benchmark::State& st) {
    std::string error;
    if (!MakeLateGameSave(error)) {
        st.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> loads, saves, loadsCpu, savesCpu;
    double bytes = 0.0;
    for (auto _ : st) {
        const std::string command = "'/proc/" + std::to_string(::getpid()) + "/exe' --late-child";
        FILE* child = ::popen(command.c_str(), "r");
        double load = -1.0, save = -1.0, loadCpu = -1.0, saveCpu = -1.0;
        long long size = 0;
        const bool read =
            child && std::fscanf(child, "%lf %lf %lld %lf %lf", &load, &save, &size, &loadCpu, &saveCpu) == 5;
        const int status = child ? ::pclose(child) : -1;
        if (!read || status != 0) {
            st.SkipWithError("the late game did not load and save");
            return;
        }
        st.SetIterationTime((load + save) / 1000.0);
        loads.push_back(load);
        saves.push_back(save);
        loadsCpu.push_back(loadCpu);
        savesCpu.push_back(saveCpu);
        bytes = static_cast<double>(size);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    st.counters["first_load_ms"] = median(loads);
    st.counters["save_ms"] = median(saves);
    st.counters["first_load_cpu_ms"] = median(loadsCpu);
    st.counters["save_cpu_ms"] = median(savesCpu);
    st.counters["bytes"] = bytes;
    st.counters["goal_ms"] = 100.0;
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
        if (std::strcmp(argv[i], "--late-child") == 0) return RunLateGameChild();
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
    // Not in the smoke run: its save takes a game of a hundred turns to make.
    if (!smoke)
        benchmark::RegisterBenchmark("BM_LateGameFirstLoadAndSave", BM_LateGameFirstLoadAndSave)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(7);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CSaveLoadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSum();
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
