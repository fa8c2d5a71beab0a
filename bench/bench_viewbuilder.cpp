// The view builder in a 1280 x 800 map window: one frame of the world
// builder's default world as player 1 sees it, with 2,000 units and 200
// cities in view (markers, paths, sight shroud, radar rings), built and
// presented; a full terrain redraw of the 1000 x 1000 world; and the
// minimap's picture rebuilt from it; then the same frame with the game's own
// cities, groups, airfields, resource sites and fortifications in view,
// each with its marks (smoke, figures, carried counts, flags), steady and
// with one of them changing every frame. Needs a display (Xvfb or
// SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/BenchScene.h"
#include "core/ParallelFor.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/Minimap.h"
#include "mapview/ViewBuilderTestKit.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/gl/KeptPicture.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/Fortification.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "rules/BuildingDescription.h"
#include "rules/RulesContext.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateImage.h"
#include "platform/Paths.h"
#include "platform/gui/Controls.h"
#include "platform/gui/TestApi.h"
#include "platform/gui/WindowSystem.h"
#include "rules/Unitset.h"
#include "mapview/images/AppImages.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "toolkit/MaskedBitmap.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

using namespace qel::gui;
using qel::mapview::test::CCityRadars;
using qel::mapview::test::CShownDefaultWorld;
using qel::mapview::test::CShownPoi;

struct Scene {
    CWnd screen;
    CUnitset unitset;
    std::unique_ptr<CShownDefaultWorld> shown;
    CGLMapWindow2 map;
    CViewBuilderFactory builders;
    CCityRadars radars;
    CImageFilePictureLoader loader;
    CAppImages images;
    int units = 0, cities = 0;
    int left = 0, top = 0;  // the view's top-left corner, world units
    bool ok = false;

    Scene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        qel::SetPictureLoader(&loader);
        qel::SetDataFolder(CString(QEL_SOURCE_DIR "/data"));
        unitset.Load(CString(QEL_SOURCE_DIR "/data/Unitsets/Official 1900-2030.Pellwick.unitset"));
        images.LoadGameImages();
        shown = std::make_unique<CShownDefaultWorld>(unitset);
        CWorldDesc& world = *shown->world;
        const CShownPoi& home = *shown->home;
        // The view: 1280 x 800 units round player 1's first city.
        left = static_cast<int>(home.m_fX) - 640;
        top = static_cast<int>(home.m_fY) - 400;
        for (IWorldPoi* poi : world.GetAllObjects()) {
            float x = 0, y = 0;
            poi->GetPosition(x, y);
            const bool inView = x > left && x < left + 1280 && y > top && y < top + 800;
            units += inView && poi->GetKind() == enumPoiUnit;
            cities += inView && poi->GetKind() == enumPoiCity;
        }
        qel::SRand(7);
        auto addIn = [&](int kind, int owner) {
            // x is drawn before y on every compiler.
            const float x = static_cast<float>(left + 20 + qel::Rand() % 1240);
            auto poi = std::make_unique<CShownPoi>(kind, owner, x,
                                                   static_cast<float>(std::clamp(top + 20 + qel::Rand() % 760, 5, 995)));
            CShownPoi* raw = poi.get();
            world.AttachObject(std::move(poi), 0);
            if (kind == enumPoiUnit && owner == 1 && qel::Rand() % 4 == 0) shown->GiveOrder(*raw, false);
        };
        for (; cities < 200; ++cities) addIn(enumPoiCity, 1 + qel::Rand() % 10);
        for (; units < 2000; ++units) addIn(enumPoiUnit, 1 + qel::Rand() % 10);
        shown->ShowAsPlayer(1);

        screen.CreateEx(0, L"Screen", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 800), nullptr, 0);
        map.m_bNoScrollBars = true;
        builders.m_pRanges = &radars;
        map.m_pViewBuilders = &builders;
        map.Create(CRect(0, 0, 1280, 800), &screen);
        map.SetWorld(&world);
        // The content size first (a paint would set it), or the scroll is
        // clamped as if the map were empty; then the view centred on the city.
        map.SetContentSize(world.GetSettings()->m_iWorldWidth + 2 * map.GetMarginX(),
                           world.GetSettings()->m_iWorldHeight + 2 * map.GetMarginY());
        map.ScrollTo(left + 640, top + 400);
        map.Render();  // the warm-up frame
        map.Render();
        UpdateNow();
        ok = map.m_nFramesPresented > 0;
        // The frame as drawn, for comparing pictures across changes; then
        // as the timed frames show it, from the kept picture beneath the objects.
        qel::gui::test::Screenshot("bench-frame-2000-units");
        map.Render();
        map.Render();
        UpdateNow();
        qel::gui::test::Screenshot("bench-frame-2000-units-kept");
    }
};

// One frame built and presented; apart so that an instruction counter can
// be pointed at it alone (callgrind --toggle-collect=*PresentOneFrame*).
// The map window presents its frame itself (its swap updates the window),
// as it does under the frame timer; a further update would present twice.
[[gnu::noinline]] void PresentOneFrame(Scene& s) { s.map.Render(); }

void BM_FrameWith2000UnitsAnd200Cities(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    // Worker threads for the frame's split loops: 0 the machine's default, 1 none.
    qel::SetParallelThreadCount(static_cast<int>(state.range(0)));
    const qel::bench::CProcessCpu cpu;
    const long long draws = qel::mapgl::QuadDrawCount();
    for (auto _ : state) PresentOneFrame(s);
    cpu.Report(state);
    qel::SetParallelThreadCount(0);
    state.counters["driver_draws"] =
        static_cast<double>(qel::mapgl::QuadDrawCount() - draws) / static_cast<double>(state.iterations());
    state.counters["units"] = s.units;
    state.counters["cities"] = s.cities;
}
BENCHMARK(BM_FrameWith2000UnitsAnd200Cities)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same frame while one of the viewer's own units steps to and fro: its
// sight circle moves, so the shroud's mask is worked out again every frame,
// and the frame is drawn again where the unit and its circle were and are.
void BM_FrameWhileAnOwnUnitMoves(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    IWorldPoi* mover = nullptr;
    for (IWorldPoi* poi : s.shown->world->GetAllObjects()) {
        float px = 0, py = 0;
        poi->GetPosition(px, py);
        const bool central = px > s.left + 200 && px < s.left + 1080 && py > s.top + 200 && py < s.top + 600;
        if (poi->GetKind() == enumPoiUnit && poi->GetOwner() == 1 && central && !mover) mover = poi;
    }
    if (!mover) {
        state.SkipWithError("no unit of the viewer");
        return;
    }
    float x = 0, y = 0;
    mover->GetPosition(x, y);
    // From the steady picture, as the game is before a unit sets off.
    PresentOneFrame(s);
    PresentOneFrame(s);
    const qel::bench::CProcessCpu cpu;
    const long long partRedraws = CKeptPicture::PartRedrawCount();
    float step = 1;
    for (auto _ : state) {
        mover->SetPosition(x + step, y);
        step = -step;
        PresentOneFrame(s);
    }
    cpu.Report(state);
    // 1: every frame redrawn only where the unit and its sight circle were and are.
    state.counters["part_redraws"] =
        static_cast<double>(CKeptPicture::PartRedrawCount() - partRedraws) / static_cast<double>(state.iterations());
    mover->SetPosition(x, y);
}
BENCHMARK(BM_FrameWhileAnOwnUnitMoves)->Unit(benchmark::kMillisecond);

void BM_FullTerrainRedraw(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    for (auto _ : state) {
        auto builder = s.builders.MakeViewBuilder(
            SViewBuilderArgs{s.shown->world.get(), const_cast<CTextureTileGrid*>(&s.map.GetTiles()), CRect(),
                             &s.shown->world->GetVisibleAreaMap(), &s.shown->world->GetShownAreaMap()});
        builder->RedrawAll();
    }
    state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BM_FullTerrainRedraw)->Unit(benchmark::kMillisecond);

// The minimap's 104 x 104 picture redrawn from the same world as player 1 knows it.
void BM_MinimapRebuild(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    CMaskedBitmap picture;
    picture.CreateCompatibleBitmap(nullptr, 104, 104);
    for (auto _ : state) DrawMinimapBitmap(*scene->shown->world, picture);
}
BENCHMARK(BM_MinimapRebuild)->Unit(benchmark::kMillisecond);

// The bundle's unit images for the unit set's templates.
class CImageRules : public IRulesContext {
public:
    bool GetCellDistance(int, int, int, int, float&) const override { return false; }
    CUnitTemplateImage* LoadUnitImage(const CString& name) override {
        return g_pAppImages ? g_pAppImages->LoadUnitImage(name) : nullptr;
    }
};

// A late game's fixed objects and groups in the view of the scene, added
// once: 60 cities (a third with refugees, each with buildings and a carried
// unit), 40 groups of three units, 30 airfields with two aircraft (half being
// disbanded), 60 resource sites (a unit on every other) and 30 fortifications
// holding two units.
int AddMarkedObjects(Scene& s) {
    static int added = -1;
    if (added >= 0) return added;
    added = 0;
    static CImageRules rules;
    qel::SetRulesContext(&rules);
    std::vector<const CUnitTemplate*> land, air;
    for (const auto& t : s.unitset.GetUnitTemplates()) {
        (t->IsAirUnit() ? air : land).push_back(t.get());
        if (land.size() > 6 && air.size() > 3) break;
    }
    for (const auto* list : {&land, &air})
        for (const CUnitTemplate* t : *list) {
            auto* editable = const_cast<CUnitTemplate*>(t);
            editable->SetImageBase(t->GetImageBase());
            if (CUnitTemplateImage* image = editable->GetImage()) image->LoadSprites();
        }
    CWorldDesc& world = *s.shown->world;
    // Every player of a game has his flag.
    const wchar_t* const flags[] = {L"Brazil.bmp", L"Canada.bmp", L"China.bmp",   L"Cuba.bmp",  L"Finland.bmp",
                                    L"France.bmp", L"India.bmp",  L"Nigeria.bmp", L"Spain.bmp", L"Sweden.bmp"};
    for (int player = 1; player <= 10; ++player)
        if (CPlayer* p = s.shown->b.settings.FindPlayer(player)) p->m_strFlagFile = flags[player - 1];
    qel::SRand(11);
    auto place = [&](CPoiObject* object, int owner) {
        const float x = static_cast<float>(s.left + 30 + qel::Rand() % 1220);
        const float y = static_cast<float>(s.top + 30 + qel::Rand() % 740);
        object->SetOwner(owner);
        object->SetPosition(x, y);
        object->SetShown(qel::Rand() % 5 != 0);
        ++added;
        return object;
    };
    auto attach = [&](std::unique_ptr<CPoiObject> object) {
        CPoiObject* raw = object.get();
        world.AttachObject(std::move(object), 0);
        return raw;
    };
    auto unitIn = [&](CPoiObject& container, const CUnitTemplate* t) {
        if (!t) return;
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplate(t);
        unit->SetOwner(container.GetOwner());
        const SMapPoint at = container.GetMapPosition();
        unit->SetPosition(at.x, at.y);
        CPoiObject* raw = attach(std::move(unit));
        raw->SetContainer(container.GetId(), true);
    };
    auto pick = [](const std::vector<const CUnitTemplate*>& list, int i) {
        return list.empty() ? nullptr : list[static_cast<size_t>(i) % list.size()];
    };
    const auto& buildings = s.unitset.GetBuildings();
    for (int i = 0; i < 60; ++i) {
        auto* city = static_cast<CCity*>(attach(std::make_unique<CCity>()));
        place(city, 1 + i % 10);
        city->SetPopulation(static_cast<float>(4 + i % 17));
        if (i % 3 == 0) city->SetRefugees(city->GetPopulation() * 0.45f);
        for (size_t b = 0; b < buildings.size() && b < 3; ++b) city->AddBuilding(*buildings[(i + b) % buildings.size()]);
        city->SetName(FormatString(L"City %d", i));
        unitIn(*city, pick(land, i));
    }
    for (int i = 0; i < 40; ++i) {
        auto* group = static_cast<CUnitGroup*>(attach(std::make_unique<CUnitGroup>()));
        place(group, 1 + i % 10);
        for (int k = 0; k < 3; ++k) unitIn(*group, pick(land, i + k));
    }
    for (int i = 0; i < 30; ++i) {
        auto* airfield = static_cast<CAirfield*>(attach(std::make_unique<CAirfield>()));
        place(airfield, 1 + i % 10);
        airfield->RestoreHitPoints();
        CAirfield_PlayerToServerFlat disband;
        disband.m_bDisband = i % 2 == 0;
        airfield->ApplyPlayerToServerFlat(disband);
        for (int k = 0; k < 2; ++k) unitIn(*airfield, pick(air, i + k));
    }
    const wchar_t* const goods[] = {L"Oil", L"Gold", L"Iron", L"Food"};
    for (int i = 0; i < 60; ++i) {
        auto* site = static_cast<CResourceSource*>(attach(std::make_unique<CResourceSource>()));
        place(site, i % 3 ? 1 + i % 10 : 0);
        site->SetResourceName(goods[i % 4]);
        site->SetResourceAmount(1 + i % 12);
        site->SetCoastal(i % 5 != 0);
        if (i % 2 == 0) unitIn(*site, pick(land, i));
    }
    for (int i = 0; i < 30; ++i) {
        auto* fort = static_cast<CFortification*>(attach(std::make_unique<CFortification>()));
        place(fort, 1 + i % 10);
        for (int k = 0; k < 2; ++k) unitIn(*fort, pick(land, i + k));
    }
    return added;
}

// The frame of 2,000 units and 200 markers with the game's own objects and
// their marks added; the map frame's goal is 5 ms at 1280 x 800.
void BM_FrameWithFixedObjectMarks(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    const int marked = AddMarkedObjects(s);
    s.map.Render();
    UpdateNow();
    qel::gui::test::Screenshot("bench-frame-fixed-object-marks");
    const qel::bench::CProcessCpu cpu;
    const long long draws = qel::mapgl::QuadDrawCount();
    for (auto _ : state) PresentOneFrame(s);
    cpu.Report(state);
    // As the timed frames show it, from the kept picture of the objects.
    UpdateNow();
    qel::gui::test::Screenshot("bench-frame-fixed-object-marks-kept");
    state.counters["driver_draws"] =
        static_cast<double>(qel::mapgl::QuadDrawCount() - draws) / static_cast<double>(state.iterations());
    state.counters["marked_objects"] = marked;
    state.counters["goal_ms"] = 5.0;
}
BENCHMARK(BM_FrameWithFixedObjectMarks)->Unit(benchmark::kMillisecond);

// The same while one city's population changes every frame: no kept
// picture stands in for the objects, each frame draws them all.
void BM_FrameWithFixedObjectMarksChanging(benchmark::State& state) {
    Scene* scene = qel::bench::SceneOrSkip<Scene>(state);
    if (!scene) return;
    Scene& s = *scene;
    AddMarkedObjects(s);
    CCity* city = nullptr;
    for (IWorldPoi* poi : s.shown->world->GetAllObjects())
        if (auto* c = dynamic_cast<CCity*>(poi); c && !city) city = c;
    if (!city) {
        state.SkipWithError("no city");
        return;
    }
    const float population = city->GetPopulation();
    // The steady picture first, as the game shows it before a mark changes.
    for (int i = 0; i < 2; ++i) s.map.Render();
    const long long parts = CKeptPicture::PartRedrawCount();
    const qel::bench::CProcessCpu cpu;
    float step = 1;
    for (auto _ : state) {
        city->SetPopulation(population + step);
        step = -step;
        PresentOneFrame(s);
    }
    cpu.Report(state);
    city->SetPopulation(population);
    // Frames that drew the objects only where the city's marks changed.
    state.counters["part_redraws"] =
        static_cast<double>(CKeptPicture::PartRedrawCount() - parts) / static_cast<double>(state.iterations());
    state.counters["goal_ms"] = 5.0;
}
BENCHMARK(BM_FrameWithFixedObjectMarksChanging)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
