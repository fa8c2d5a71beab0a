// The map editor's tools on the largest world, 1000 x 1000 cells (4000 x 4000
// units): one terrain-brush step of each size with its derived maps refreshed
// in the brush's rectangle, Clear To Land, and saving and loading the world as
// a ".map". Goals: a brush step under 5 ms (it runs on every pointer move),
// Clear To Land under 2 s, save and load under 1 s each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ai/AIPlayerFakes.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "core/ByteMap.h"
#include "core/DocumentFolders.h"
#include "editors/map/MapEditorGeography.h"
#include "editors/map/MapEditorTools.h"
#include "editors/map/MapFileWriter.h"
#include "net/MessageTarget.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr int kBenchWorldUnits = 4000;

struct BenchEditor {
    BenchEditor() : ai(10), state(ai, ui) {
        folder = std::filesystem::temp_directory_path() / ("qel-bench-editor-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "MapsAndScenarios");
        qel::SetDataFolder(CString(QEL_SOURCE_DIR "/data"));
        qel::SetUserDataFolder(Wide(folder));
        SetMapsAndScenariosFolder(Wide(folder / "MapsAndScenarios") + L"/");
        SetMessageTargetManager(&targets);
        services.Install();
        auto settings = std::make_unique<CWorldBuildDesc>();
        settings->SetWorldSize(kBenchWorldUnits, kBenchWorldUnits);
        settings->m_iMapKind = 1;
        state.SetWorldBuildDesc(std::move(settings));
        state.CreateServerWorld(false);
        world = state.GetServerWorld();
        // Land with hills and lakes, as a designer's map has them.
        CByteMap& terrain = *world->GetTerrainMap();
        for (int y = 0; y < terrain.GetHeight(); ++y)
            for (int x = 0; x < terrain.GetWidth(); ++x)
                terrain.SetCell(x, y, static_cast<uint8_t>(((x / 37 + y / 23) % 5 == 0) ? 4 : 8 + (x / 50 + y / 70) % 8));
        world->RefreshDerivedMaps(true, true);
        path = Wide(folder / "MapsAndScenarios" / "Bench.map");
    }
    ~BenchEditor() {
        state.Clear();
        services.Uninstall();
        SetMessageTargetManager(nullptr);
        SetMapsAndScenariosFolder(CString());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static CString Wide(const std::filesystem::path& p) { return CString(qel::Utf8ToWide(p.string())); }

    qel::test::FakeAIGame ai;
    ICommonStateUI ui;
    CMessageTargetManager targets;
    CCommonStateServices services;
    CCommonState state;
    std::filesystem::path folder;
    CWorldDescServer* world = nullptr;
    CString path;
};

// One click of the terrain brush (brush size = the argument), increase and
// grass, at points spread over the world.
void BM_BrushStep(benchmark::State& st) {
    BenchEditor editor;
    CMapEditorToolsWindow tools(nullptr, editor.world, nullptr);
    tools.GetToolState().m_nToolMode = kToolTerrainBrush;
    tools.GetToolState().m_nBrushSize = static_cast<int>(st.range(0));
    tools.GetToolState().m_nElevationOperation = 2;
    qel::SRand(3);
    int i = 0;
    for (auto _ : st) {
        const float x = static_cast<float>(200 + (i * 733) % 3600), y = static_cast<float>(200 + (i * 397) % 3600);
        tools.OnMapLButtonDown(x, y);
        tools.OnMapLButtonUp(x, y);
        ++i;
    }
}
BENCHMARK(BM_BrushStep)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

void BM_ClearToLand(benchmark::State& st) {
    BenchEditor editor;
    for (auto _ : st) CMapEditorGeographyTools::ClearWorld(*editor.world, true);
}
BENCHMARK(BM_ClearToLand)->Unit(benchmark::kMillisecond);

void BM_SaveMap(benchmark::State& st) {
    BenchEditor editor;
    CMapFileWriter writer(*editor.world, *editor.world->GetSettings());
    for (auto _ : st)
        if (writer.SaveMap(editor.path) != EMapFileSave::Saved) st.SkipWithError("save failed");
    st.counters["bytes"] = static_cast<double>(qel::GetFileSize(editor.path));
}
BENCHMARK(BM_SaveMap)->Unit(benchmark::kMillisecond);

void BM_LoadMap(benchmark::State& st) {
    BenchEditor editor;
    CMapFileWriter writer(*editor.world, *editor.world->GetSettings());
    if (writer.SaveMap(editor.path) != EMapFileSave::Saved) st.SkipWithError("save failed");
    for (auto _ : st)
        if (!editor.state.LoadMap(editor.path, nullptr)) st.SkipWithError("load failed");
}
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
