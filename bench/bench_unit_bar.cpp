// The unit bar's repaint with 100 tiles (units, and groups holding some of
// them) into its off-screen strip: what a hover or a drag costs. Goal: under
// 3 ms. Needs no display.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/ClassIdRegistry.h"
#include "objects/UnitGroup.h"
#include "objects/UnitsTestKit.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/DC.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "ui/ingame/UnitBar.h"

namespace {

// Stands in for the game as the bar's source of objects. An object inside a container is held
// back, so of the scene's 100 listed objects 80 are handed over: 70 loose units and 10 groups.
class ListHost : public IUnitBarHost {
public:
    void GetUnitBarObjects(std::vector<CPoiObject*>& out) override {
        for (CPoiObject* o : listed)
            if (!o->GetContainer()) out.push_back(o);
    }
    std::vector<CPoiObject*> listed;
};

// Member order matters: the set is declared first and so destroyed last, after the world whose
// units take their templates from it, and the bar, which is given pointers to the host and the
// world, goes first.
struct Scene {
    std::unique_ptr<CUnitset> set;
    qel::unittest::UnitServices services;
    qel::objtest::ObjectWorld world{false, 1};
    CImageFilePictureLoader loader;
    ListHost host;
    CUnitBar bar;

    Scene() {
        namespace fs = std::filesystem;
        const fs::path program = fs::temp_directory_path() / ("qel_bench_unit_bar_" + std::to_string(getpid()));
        fs::create_directories(program);
        std::error_code ec;
        // The library may call the benchmark function several times in one process, and each call
        // builds a scene under the same process id. The error code form keeps a link that already
        // exists from throwing.
        fs::create_directory_symlink(fs::path(QEL_SOURCE_DIR) / "data", program / "Data", ec);
        qel::SetProgramFolder(CString(qel::Utf8ToWide(program.string())));
        qel::SetPictureLoader(&loader);
        RegisterClassIds();
        RegisterGameEventKinds();
        set = qel::unittest::MakeUnitset();
        // The services must be in place before the loop below looks up templates by name.
        services.m_pSet = set.get();
        SetObjectServices(&services);
        // 90 units, 20 of them in 10 groups: 100 tiles.
        for (int i = 0; i < 90; ++i) {
            auto unit = std::make_unique<CUnit>();
            unit->SetTemplateByName(CString(i % 2 ? L"Tank" : L"Rifle10"));
            unit->SetHitPointsToMax();
            unit->SetOwner(1);
            CUnit* raw = unit.get();
            world.world->AttachObject(std::move(unit), 0);
            raw->PlaceAt(100.0f + i, 100.0f);
            // Selects units 0, 7, 14 and so on up to 84, 13 in all, so both tile states are
            // painted.
            raw->SetSelected(i % 7 == 0);
            host.listed.push_back(raw);
        }
        for (int g = 0; g < 10; ++g) {
            auto group = std::make_unique<CUnitGroup>();
            CUnitGroup* raw = group.get();
            raw->SetOwner(1);
            world.world->AttachObject(std::move(group), 0);
            raw->PlaceAt(100.0f, 100.0f);
            // Group g takes units 2g and 2g + 1, a Rifle10 and a Tank: group 9 takes 18 and 19.
            // Groups are appended behind the 90 units, so these indexes still mean units.
            host.listed[static_cast<size_t>(g * 2)]->MoveIntoContainer(raw->GetId());
            host.listed[static_cast<size_t>(g * 2 + 1)]->MoveIntoContainer(raw->GetId());
            host.listed.push_back(raw);
        }
        bar.LoadTilePictures();
        bar.SetHostAndWorld(&host, world.world.get());
    }
    ~Scene() { SetObjectServices(nullptr); }
};

void BM_UnitBarRepaint100Tiles(benchmark::State& state) {
    Scene scene;
    CBitmap strip;
    strip.CreateBitmap(1380, CUnitBar::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&strip);
    int content = 0;
    for (auto _ : state) {
        content = scene.bar.PaintStrip(dc, 1280);
        benchmark::DoNotOptimize(content);
    }
    state.counters["content_px"] = content;
}
BENCHMARK(BM_UnitBarRepaint100Tiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
