// The rules tools' work that blocks the window: a combat simulator run of
// 4000 calculations (five attackers against five defenders and a city) and
// one Unit Analysis recalculation over the default rules set (every template
// within reach of an unlimited technology level); the unit statistics page
// with a comparison (both combat value columns against every template of the
// set) and the game manual's unit list pane, which hovering and a list link
// rebuild. Run under Xvfb: these build their real widgets.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/AIPlayerFakes.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "core/DocumentFolders.h"
#include "net/MessageTarget.h"
#include "objects/CombatResolver.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "platform/gui/TestApi.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "ui/rules/UnitCombatSandbox.h"
#include "ui/rules/GameRulesBrowser.h"
#include "ui/rules/UnitTemplateDescriptionWindow.h"
#include "ui/rules/UnitsetAnalysisDialog.h"
#include "toolkit/CustomDialog.h"

namespace {

// Sets up a private program folder in the temp directory, holding a copy of the one rules set and
// a link to the data, then loads the set through a real common state. ai and ui are declared
// before state because its constructor takes them; state is therefore also destroyed before them.
struct BenchRules {
    BenchRules() : ai(10), state(ai, ui) {
        // The process id keeps runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("qel-bench-rules-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Unitsets");
        // This overload throws on failure, so a missing rules file ends the program here;
        // overwriting lets a folder left by an earlier run with the same id be reused.
        std::filesystem::copy_file(QEL_SOURCE_DIR "/data/Unitsets/Official 1900-2030.Pellwick.unitset",
                                   folder / "Unitsets" / "Official 1900-2030.Pellwick.unitset",
                                   std::filesystem::copy_options::overwrite_existing);
        // With an error code the call does not throw, so a link that already exists does not stop
        // the setup.
        std::error_code ec;
        std::filesystem::create_directory_symlink(QEL_SOURCE_DIR "/data", folder / "Data", ec);
        qel::SetDataFolder(CString(QEL_SOURCE_DIR "/data"));
        qel::SetProgramFolder(Wide(folder));
        qel::SetUserDataFolder(Wide(folder));
        SetUnitsetsFolder(Wide(folder / "Unitsets") + L"/");
        SetMessageTargetManager(&targets);
        services.Install();
        // The set may fail to load; main checks for null before it runs a benchmark.
        state.SetUnitset(state.SelectUnitset(L"Official 1900-2030.Pellwick.unitset", L"", false));
    }
    // Undoes the constructor from the end: the set is dropped and the state cleared while the
    // services and the message targets are still installed, and the global target pointer is reset
    // before the member it points to goes away.
    ~BenchRules() {
        state.SetUnitset(nullptr);
        state.Clear();
        services.Uninstall();
        SetMessageTargetManager(nullptr);
        std::error_code ec;
        // remove_all does not follow symbolic links, so it removes the Data link and leaves the
        // source tree's data alone. The error code keeps the destructor from throwing.
        std::filesystem::remove_all(folder, ec);
    }
    static CString Wide(const std::filesystem::path& p) { return CString(qel::Utf8ToWide(p.string())); }

    qel::test::FakeAIGame ai;
    ICommonStateUI ui;
    CMessageTargetManager targets;
    CCommonStateServices services;
    CCommonState state;
    std::filesystem::path folder;
};

// Points to the local object in main and is set only around the run; the benchmarks use it without
// a null check.
BenchRules* g_pRules = nullptr;

// The first land combat units of the set that can attack.
std::vector<const CUnitTemplate*> Fighters(size_t count) {
    // Keeps the order of the set and may return fewer than count, so callers must check the size.
    // The pointers are not owned: they stay valid only while the set keeps its templates.
    std::vector<const CUnitTemplate*> out;
    for (const auto& t : g_pRules->state.GetUnitset()->GetUnitTemplates())
        if (t->IsLandUnit() && t->m_bCombatUnit && !t->GetAttacks().empty() && out.size() < count) out.push_back(t.get());
    return out;
}

void BM_SandboxRun4000(benchmark::State& state) {
    const auto fighters = Fighters(10);
    if (fighters.size() < 10) {
        state.SkipWithError("the default rules set has too few fighters");
        return;
    }
    SandboxParticipants attackers, defenders;
    for (size_t i = 0; i < 5; ++i) attackers.push_back(MakeSandboxUnit(*fighters[i], 1));
    for (size_t i = 5; i < 10; ++i) defenders.push_back(MakeSandboxUnit(*fighters[i], 2));
    // The city joins the five units, which makes six defenders against five attackers.
    defenders.push_back(MakeSandboxCity(g_pRules->state.GetUnitset()));
    // Seeded once per call and not per iteration: each call starts from the same random numbers,
    // and its iterations continue the sequence with different battles.
    qel::SRand(1);
    for (auto _ : state) {
        // Fresh in each iteration, so no results pile up from one run to the next.
        SandboxResults results;
        SSandboxRange range;
        RunSandboxCalculations(attackers, defenders, 4000, nullptr, results, range);
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_SandboxRun4000)->Unit(benchmark::kMillisecond);

void BM_UnitAnalysisRecalculate(benchmark::State& state) {
    qel::gui::test::Session session(1024, 768);
    if (!session.Ok()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    const auto fighters = Fighters(1);
    CUnitsetAnalysisDialog dialog;
    // at() throws when the set has no fighter, where an index would read past the end.
    dialog.SetUnitX(fighters.at(0));
    dialog.m_nGraphPoints = 2;
    // The largest int as the level, so that no template lies above it.
    dialog.m_nTechLevel = INT_MAX;
    dialog.CreateModeless(nullptr);
    qel::gui::test::Pump();
    for (auto _ : state) {
        dialog.Recalculate();
        // Pumped inside the loop, so the window work that a recalculation leaves pending counts
        // toward its time.
        qel::gui::test::Pump();
    }
    state.counters["points"] = static_cast<double>(dialog.m_wndChart.GetPoints().size());
    state.counters["rows"] = static_cast<double>(dialog.m_RightWidgets.size());
}
BENCHMARK(BM_UnitAnalysisRecalculate)->Unit(benchmark::kMillisecond);

void BM_StatisticsPageWithComparison(benchmark::State& state) {
    qel::gui::test::Session session(1024, 768);
    if (!session.Ok()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    CUnitset* set = g_pRules->state.GetUnitset();
    const auto& templates = set->GetUnitTemplates();
    CCustomDialog host;
    host.CreateModeless(nullptr);
    // Declared after host, its parent window, and so destroyed before it.
    CUnitTemplateDescriptionWindow page;
    page.m_pUnitset = set;
    page.Create(CRect(0, 0, 345, 600), &host);
    size_t i = 0;
    for (auto _ : state) {
        // Neighbours are paired and the index wraps: three templates give (0,1), (1,2), (2,0). The
        // page thus gets a new pair each time and cannot gain from showing the same one again.
        const CUnitTemplate* a = templates[i % templates.size()].get();
        const CUnitTemplate* b = templates[(i + 1) % templates.size()].get();
        page.SetUnitTemplatePair(a, b);
        qel::gui::test::Pump();
        ++i;
    }
    state.counters["templates"] = static_cast<double>(templates.size());
    state.counters["widgets"] = static_cast<double>(page.GetChildren().size());
}
BENCHMARK(BM_StatisticsPageWithComparison)->Unit(benchmark::kMillisecond);

void BM_ManualUnitListPane(benchmark::State& state) {
    qel::gui::test::Session session(1024, 768);
    if (!session.Ok()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    CGameRulesBrowser browser;
    browser.CreateModeless(nullptr);
    qel::gui::test::Pump();
    for (auto _ : state) {
        // Refills the pane of one open browser, as hovering does, so opening the window stays
        // outside the timing.
        browser.FillUnitList(g_pRules->state.GetUnitset());
        qel::gui::test::Pump();
    }
    state.counters["rows"] = static_cast<double>(browser.GetItemRows().size());
}
BENCHMARK(BM_ManualUnitListPane)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Built after Initialize has taken the benchmark flags from argv, and alive until main
    // returns, so its destructor removes the temp folder on the failure path too.
    BenchRules rules;
    g_pRules = &rules;
    if (!rules.state.GetUnitset()) {
        std::fprintf(stderr, "cannot load the default rules set\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    g_pRules = nullptr;
    benchmark::Shutdown();
    return 0;
}
