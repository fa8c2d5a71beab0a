// Cities, a unit group, an airfield, resource sites and a fortification of a
// hand-made player's world drawn by the real view builder in a map window,
// at two zooms. Each mark is found by switching it on and off between two
// frames: the pixels that change must lie where the mark belongs, and none
// elsewhere round the object. Out of sight, each picture is darker. A kept
// picture of the objects stands in for them only while nothing changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../rules/FakeBuildContext.h"
#include "core/ByteMap.h"
#include "mapview/MapWindowTestKit.h"
#include "mapview/TerrainTextures.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/gl/KeptPicture.h"
#include "mapview/images/AppImages.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/FixedObjectDrawing.h"
#include "objects/Fortification.h"
#include "objects/ResourceSource.h"
#include "objects/UnitGroup.h"
#include "objects/UnitsTestKit.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/gui/GuiTestSupport.h"
#include "rules/BuildingDescription.h"
#include "rules/PictureLoader.h"
#include "rules/UnitTemplateImage.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "world/Player.h"

namespace qel::mapview::test {
namespace {

using qel::gui::test::Pump;
using namespace fixedmarks;

std::string MarksDataFolder() {
    return (std::filesystem::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data").string();
}

// The build context of the test's unit set, with the bundle's unit images.
class CPictureContext : public buildtest::CFakeBuildContext {
public:
    CUnitTemplateImage* LoadUnitImage(const CString& name) override {
        return g_pAppImages ? g_pAppImages->LoadUnitImage(name) : nullptr;
    }
};

// The builders of the map, or, with `fresh`, builders that keep no picture:
// every frame drawn afresh, to hold a frame drawn over kept pictures to.
class CFreshOrKeptBuilders : public CViewBuilderFactory {
public:
    std::unique_ptr<IViewBuilder> MakeViewBuilder(const SViewBuilderArgs& a) override {
        if (!fresh) return CViewBuilderFactory::MakeViewBuilder(a);
        class CFresh : public CViewBuilder {
        public:
            using CViewBuilder::CViewBuilder;
            bool GatherUnderlay(std::vector<double>&, std::vector<double>&) override { return false; }
        };
        auto builder = std::make_unique<CFresh>(a.world, a.tiles, a.view.left, a.view.right, a.view.top,
                                                a.view.bottom, a.visible, a.known);
        builder->SetObjectRanges(m_pRanges);
        return builder;
    }
    bool fresh = false;
};

// A rectangle relative to an object's point, world units, right and bottom inclusive.
struct SArea {
    int left, top, right, bottom;
};

class FixedObjectsOnMapScreenTest : public qel::unittest::UnitsTest {
protected:
    FixedObjectsOnMapScreenTest() : w(false, 1, 2, 1000) {}
    void SetUp() override {
        UnitsTest::SetUp();
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        qel::gui::test::SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<qel::gui::test::Session>(640, 480);
        ASSERT_TRUE(m_session->Ok());
        qel::SetHostServices(&m_host);
        qel::SetDataFolder(CString(MarksDataFolder().c_str()));
        qel::SetPictureLoader(&m_loader);
        m_images = std::make_unique<CAppImages>();
        m_images->LoadGameImages();
        m_context.unitset = m_Set.get();
        for (const auto& [name, image] : {std::pair{L"Tank", L"BattleTank"}, std::pair{L"Fighter", L"JetFighter"}}) {
            CUnitTemplate* t = m_Set->FindUnitTemplate(name);
            t->SetImageBase(image);
            if (CUnitTemplateImage* picture = t->GetImage()) picture->LoadSprites();
        }
        for (int number : {1, 2}) {
            auto player = std::make_unique<CPlayer>();
            // No flag files: the flags' large pictures would hide the counts under them.
            player->m_iNumber = number;
            w.settings.AddPlayer(std::move(player));
        }
        w.world->GetTerrainMap()->Fill(10);
        w.world->GetLandTypeMap()->Fill(3);
        w.world->GetVisibleAreaMap().Fill(true);
        w.world->m_iView = 1;
        CreateMapInFrame(m_frame, m_map, m_app, m_Builders);
        Pump();
        FillTerrainTextures(40, 110, 40);
        BuildScene();
        m_map.SetWorld(w.world.get());
        // The content's size first, or scrolling is clamped as if the map were empty.
        m_map.SetContentSize(1000 + 2 * m_map.GetMarginX(), 1000 + 2 * m_map.GetMarginY());
    }
    void TearDown() override {
        m_map.SetWorld(nullptr);
        m_map.DestroyWindow();
        m_frame.DestroyWindow();
        TerrainTextures().Unload();
        m_images.reset();
        qel::SetPictureLoader(nullptr);
        qel::SetDataFolder(CString());
        qel::SetHostServices(nullptr);
        m_session.reset();
        qel::gui::test::SetFailureHandler(nullptr);
        UnitsTest::TearDown();
    }

    template <class T>
    T* AddFixed(float x, float y, int owner) {
        T* object = w.Add<T>();
        object->SetPosition(x, y);
        object->SetOwner(owner);
        object->SetShown(true);
        return object;
    }
    CUnit* AddInside(CPoiObject& container, const char* name, int owner = 0) {
        CUnit* unit = AddUnit(w, name, owner > 0 ? owner : container.GetOwner() > 0 ? container.GetOwner() : 1);
        unit->SetPosition(container.GetMapPosition().x, container.GetMapPosition().y);
        unit->SetShown(true);
        unit->MoveIntoContainer(container.GetId());
        return unit;
    }

    // A city with refugees and two buildings, a group of three tanks, an
    // airfield with two fighters, an oil and a gold site, a fortification
    // holding two tanks.
    void BuildScene() {
        for (const char* name : {"Barracks", "Factory"}) {
            auto building = std::make_unique<CBuildingDescription>(m_Set.get());
            building->m_strInternalName = CString(name);
            building->SetImagePath(CString(L"Data\\Images\\Buildings\\") + CString(name) + L".png");
            building->m_iPositionX = name[0] == 'B' ? -1 : 1;
            building->m_iPositionY = name[0] == 'B' ? -1 : 1;
            m_Set->AddBuilding(std::move(building));
        }
        city = AddFixed<CCity>(120, 140, 1);
        city->SetPopulation(14.0f);
        city->SetName(L"Qelburg");
        group = AddFixed<CUnitGroup>(320, 140, 1);
        for (int i = 0; i < 3; ++i) AddInside(*group, "Tank");
        airfield = AddFixed<CAirfield>(500, 140, 1);
        airfield->RestoreHitPoints();
        for (int i = 0; i < 2; ++i) AddInside(*airfield, "Fighter");
        oil = AddFixed<CResourceSource>(120, 360, 0);
        oil->SetResourceName(L"Oil");
        oil->SetResourceAmount(5);
        oil->SetCoastal(true);
        gold = AddFixed<CResourceSource>(320, 360, 0);
        gold->SetResourceName(L"Gold");
        gold->SetResourceAmount(3);
        gold->SetCoastal(true);
        // Another player's: the viewer's sight, and so the shroud, stays as it is.
        goldGuard = AddInside(*gold, "Tank", 2);
        fort = AddFixed<CFortification>(500, 360, 1);
        for (int i = 0; i < 2; ++i) fortGarrison.push_back(AddInside(*fort, "Tank"));
    }

    // One frame at the zoom, centred on the point.
    void Frame(float zoom, const SMapPoint& centre) {
        m_map.m_fZoom = m_map.m_fZoomTarget = zoom;
        m_map.ScrollTo(static_cast<int>(centre.x), static_cast<int>(centre.y));
        qel::gui::test::AdvanceClock(CGLMapWindow2::kFramePeriodMs);
        qel::gui::test::AdvanceClock(CGLMapWindow2::kFramePeriodMs);
        m_zoom = zoom;
        m_centre = m_map.GetViewCentre();
        Capture();
    }
    // The frame's pixels, read back once.
    void Capture() {
        m_pixels = qel::gui::test::FramePixels();
        ASSERT_EQ(m_pixels.size(), 640u * 480u);
    }
    COLORREF Probe(int x, int y) const {
        if (x < 0 || y < 0 || x >= 640 || y >= 480) return 0xFFFFFFFF;
        const uint32_t p = m_pixels[static_cast<size_t>(y) * 640 + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    CPoint Screen(const SMapPoint& p, int dx, int dy) const {
        return CPoint(static_cast<int>((p.x + dx - m_centre.x) * m_zoom) + 320,
                      static_cast<int>((p.y + dy - m_centre.y) * m_zoom) + 240);
    }
    // The pixels of the area round the point, row by row.
    std::vector<COLORREF> Grab(const SMapPoint& p, const SArea& a) const {
        std::vector<COLORREF> pixels;
        const CPoint from = Screen(p, a.left, a.top), to = Screen(p, a.right + 1, a.bottom + 1);
        for (int y = from.y; y < to.y; ++y)
            for (int x = from.x; x < to.x; ++x) pixels.push_back(Probe(x, y));
        return pixels;
    }
    // Pixels that differ between two grabs of the surroundings, inside the
    // mark's area and outside it.
    void CountChanges(const SMapPoint& p, const SArea& around, const SArea& mark, const std::vector<COLORREF>& a,
                      const std::vector<COLORREF>& b, int& inside, int& outside) const {
        inside = outside = 0;
        const CPoint from = Screen(p, around.left, around.top), to = Screen(p, around.right + 1, around.bottom + 1);
        const CPoint in0 = Screen(p, mark.left, mark.top), in1 = Screen(p, mark.right + 1, mark.bottom + 1);
        size_t i = 0;
        for (int y = from.y; y < to.y; ++y)
            for (int x = from.x; x < to.x; ++x, ++i) {
                if (a[i] == b[i]) continue;
                const bool in = x >= in0.x && x < in1.x && y >= in0.y && y < in1.y;
                (in ? inside : outside) += 1;
            }
    }
    static long Brightness(const std::vector<COLORREF>& pixels) {
        long sum = 0;
        for (COLORREF p : pixels) sum += GetRValue(p) + GetGValue(p) + GetBValue(p);
        return sum;
    }

    qel::objtest::ObjectWorld w;
    std::unique_ptr<qel::gui::test::Session> m_session;
    qel::CRecordingHostServices m_host;
    CImageFilePictureLoader m_loader;
    std::unique_ptr<CAppImages> m_images;
    CPictureContext m_context;
    qel::gui::test::CRecorder m_frame;
    CTestApplication m_app;
    CFreshOrKeptBuilders m_Builders;
    CGLMapWindow2 m_map;
    float m_zoom = 1.0f;
    CPoint m_centre;
    std::vector<uint32_t> m_pixels;

    CCity* city = nullptr;
    CUnitGroup* group = nullptr;
    CAirfield* airfield = nullptr;
    CResourceSource* oil = nullptr;
    CResourceSource* gold = nullptr;
    CUnit* goldGuard = nullptr;
    CFortification* fort = nullptr;
    std::vector<CUnit*> fortGarrison;
};

// Each mark switched on and off: it shows in its own place at both zooms and
// changes nothing else round its object.
TEST_F(FixedObjectsOnMapScreenTest, EachMarkShowsWhereItBelongsAtTwoZooms) {
    // Units taken out are removed, so that their sight leaves the shroud as it was.
    auto carry = [](CPoiObject& container, const std::vector<CPoiObject*>& units, bool in) {
        for (CPoiObject* unit : units) {
            if (in) {
                unit->SetRemoved(false);
                unit->SetContainer(container.GetId(), true);
            } else {
                unit->SetContainer(0, true);
                unit->SetRemoved(true);
            }
        }
    };
    const std::vector<CPoiObject*> members = group->GetCarried();
    const std::vector<CPoiObject*> fighters = airfield->GetCarried();
    const struct {
        const char* name;
        CPoiObject* object;
        SArea mark;
        std::function<void(bool)> set;
    } marks[] = {
        // Three smokes of refugees round the top of the city's picture.
        {"refugee-smoke", city, {-21, -40, 19, -4}, [&](bool on) { city->SetRefugees(on ? 6.0f : 0.0f); }},
        // The population figure, right-aligned on the city's point.
        {"population", city, {-17, 12, 0, 23}, [&](bool on) { city->SetPopulation(on ? 14.0f : 15.0f); }},
        // The group's member count (3 or 1) at its lead unit's corner.
        {"group-count", group, {0, -2, 21, 20}, [&](bool on) { carry(*group, {members[1], members[2]}, on); }},
        {"airfield-disband", airfield, {-11, -19, 11, 3}, [&](bool on) { airfield->SetDisband(on); }},
        {"airfield-carried", airfield, {5, 7, 21, 18}, [&](bool on) { carry(*airfield, {fighters[1]}, on); }},
        {"oil-amount", oil, {-8, 15, 8, 26}, [&](bool on) { oil->SetResourceAmount(on ? 5 : 7); }},
        // Land or sea changes only the oil site's second picture.
        {"oil-derrick", oil, {24, -12, 40, -2}, [&](bool on) { oil->SetCoastal(on); }},
        {"gold-carried", gold, {13, -13, 23, -2}, [&](bool on) { carry(*gold, {goldGuard}, on); }},
        {"fortification-carried", fort, {5, 7, 15, 18}, [&](bool on) { carry(*fort, {fortGarrison[1]}, on); }},
    };
    const SArea around{-45, -48, 48, 40};
    for (const float zoom : {1.0f, 2.0f}) {
        for (const auto& m : marks) {
            const SMapPoint at = m.object->GetMapPosition();
            const std::string shot = std::string("fixed-objects-") + m.name + "-zoom" + std::to_string(int(zoom));
            m.set(false);
            Frame(zoom, at);
            SaveScreenshot(shot + "-off");
            const std::vector<COLORREF> off = Grab(at, around);
            m.set(true);
            Frame(zoom, at);
            SaveScreenshot(shot + "-on");
            const std::vector<COLORREF> on = Grab(at, around);
            int inside = 0, outside = 0;
            CountChanges(at, around, m.mark, off, on, inside, outside);
            EXPECT_GT(inside, 2 * zoom * zoom) << m.name << " at zoom " << zoom;
            EXPECT_EQ(outside, 0) << m.name << " at zoom " << zoom;
        }
    }
    city->SetRefugees(6.0f);
    Frame(1.0f, SMapPoint{320, 250});
    SaveScreenshot("fixed-objects-zoom1");
    Frame(2.0f, city->GetMapPosition());
    SaveScreenshot("fixed-objects-city-close-up");
    EXPECT_TRUE(m_host.Boxes().empty());
}

// Out of sight, every kind draws its picture darker where it stands.
TEST_F(FixedObjectsOnMapScreenTest, ObjectsOutOfSightAreDarker) {
    const SArea picture{-12, -12, 12, 8};
    for (CPoiObject* object : std::vector<CPoiObject*>{city, group, airfield, oil, gold, fort}) {
        const SMapPoint at = object->GetMapPosition();
        object->SetShown(true);
        Frame(1.0f, at);
        const long seen = Brightness(Grab(at, picture));
        object->SetShown(false);
        Frame(1.0f, at);
        const long unseen = Brightness(Grab(at, picture));
        EXPECT_LT(unseen, seen * 95 / 100) << object->GetObjectType();
        object->SetShown(true);
    }
}

// The selected city of the viewer draws a line to its ground rally point,
// with the arrow at the point; another player's city draws none.
TEST_F(FixedObjectsOnMapScreenTest, TheViewersSelectedCityShowsItsRallyLine) {
    city->SetSelected(true);
    const SMapPoint at = city->GetMapPosition();
    const SArea far{80, 60, 200, 140};   // the line's far half and the arrow at (200, 140)
    const SArea arrow{170, 115, 230, 165};
    for (const int owner : {1, 2}) {
        city->SetOwner(owner);
        city->ClearGroundRallyPoint();
        Frame(1.0f, SMapPoint{at.x + 100, at.y + 70});
        const std::vector<COLORREF> none = Grab(at, far);
        city->SetGroundRallyPoint(0, at.x + 200, at.y + 140);
        Frame(1.0f, SMapPoint{at.x + 100, at.y + 70});
        const std::vector<COLORREF> line = Grab(at, far);
        int inside = 0, outside = 0;
        CountChanges(at, far, arrow, none, line, inside, outside);
        if (owner == 1) {
            EXPECT_GT(inside, 20) << "arrow";
            EXPECT_GT(outside, 40) << "line";
        } else {
            EXPECT_EQ(inside + outside, 0);
        }
    }
}

// Close up, the city's buildings stand round it at their rules positions.
TEST_F(FixedObjectsOnMapScreenTest, CloseUpShowsTheCitysBuildingsAtTheirPlaces) {
    const SMapPoint at = city->GetMapPosition();
    const SArea barracks{-30 - 12, -24 - 12, -30 + 12, -24 + 12};
    const SArea around{-60, -50, 60, 50};
    for (const float zoom : {1.0f, 2.0f}) {
        Frame(zoom, at);
        const std::vector<COLORREF> without = Grab(at, around);
        city->AddBuildingByName(L"Barracks");
        Frame(zoom, at);
        const std::vector<COLORREF> with = Grab(at, around);
        int inside = 0, outside = 0;
        CountChanges(at, around, barracks, without, with, inside, outside);
        if (zoom < 1.5f) {
            // Far out only the tinted building count changes, under the city.
            EXPECT_EQ(inside, 0);
            EXPECT_GT(outside, 0);
        } else {
            EXPECT_GT(inside, 40);
        }
        city->RemoveBuildingNamed(L"Barracks");
    }
}

// While nothing the objects are drawn from changes, a frame copies the kept
// picture of the underlay and the objects instead of drawing them (fewer
// driver draws); after any change the objects are drawn afresh, and the
// picture then kept is the one drawn.
TEST_F(FixedObjectsOnMapScreenTest, TheKeptPictureOfTheObjectsFollowsEveryChange) {
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a city's population", [&] { city->SetPopulation(15.0f); }},
        {"a city's building", [&] { city->AddBuildingByName(L"Barracks"); }},
        {"an airfield disbanded", [&] { airfield->SetDisband(true); }},
        {"a site's amount", [&] { oil->SetResourceAmount(9); }},
        {"a fortification out of sight", [&] { fort->SetShown(false); }},
        {"a group's member left", [&] { group->GetCarried()[2]->SetContainer(0, true); }},
        {"a site moved", [&] { gold->SetPosition(gold->GetMapPosition().x + 3, gold->GetMapPosition().y); }},
        {"the view scrolled", [&] { m_map.ScrollTo(m_centre.x + 5, m_centre.y); }},
    };
    auto oneFrame = [&] {
        const long long draws = qel::mapgl::QuadDrawCount();
        qel::gui::test::AdvanceClock(CGLMapWindow2::kFramePeriodMs);
        Capture();
        return qel::mapgl::QuadDrawCount() - draws;
    };
    Frame(1.0f, SMapPoint{320, 250});
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Drawn, drawn again and kept, then copied.
        for (int i = 0; i < 3; ++i) oneFrame();
        const long long steadyDraws = oneFrame();
        const std::vector<uint32_t> before = m_pixels;
        c.change();
        const long long changedDraws = oneFrame();
        const std::vector<uint32_t> after = m_pixels;
        EXPECT_GT(changedDraws, steadyDraws) << "the objects drawn afresh";
        EXPECT_TRUE(before != after) << "the change shows";
        for (int i = 0; i < 2; ++i) oneFrame();
        EXPECT_EQ(oneFrame(), steadyDraws) << "copied again";
        EXPECT_TRUE(m_pixels == after) << "the kept picture is the one drawn";
        m_centre = m_map.GetViewCentre();
    }
    SaveScreenshot("fixed-objects-kept");
}

// A few objects changing over a kept picture are drawn again only where
// they were and are: each such frame, and the kept picture it leaves, must
// be the frame drawn afresh without any kept picture, at either zoom. The
// viewer's own unit moving redraws where it and its sight circle were and
// are; a change over the whole view (a scroll) draws it all.
TEST_F(FixedObjectsOnMapScreenTest, AFrameRedrawnWhereObjectsChangedIsTheOneDrawnAfresh) {
    CUnit* stranger = AddUnit(w, "Tank", 2);
    stranger->SetPosition(420, 250);
    stranger->SetShown(true);
    CUnit* scout = AddUnit(w, "Tank", 1);
    scout->SetPosition(400, 320);
    scout->SetShown(true);
    const struct {
        const char* what;
        std::function<void()> change;
        bool onlyWhereChanged;
    } changes[] = {
        {"a city's population", [&] { city->SetPopulation(city->GetPopulation() + 1); }, true},
        {"a stranger's unit moved", [&] { stranger->SetPosition(stranger->GetMapPosition().x + 12, 250); }, true},
        {"a site's amount", [&] { oil->SetResourceAmount(static_cast<int>(oil->GetResourceAmount()) + 4); }, true},
        {"a site added", [&] { AddFixed<CResourceSource>(260, 300, 2)->SetResourceName(L"Iron"); }, true},
        {"a group's member left", [&] { group->GetCarried()[0]->SetContainer(0, true); }, true},
        {"marks at both ends of the view", [&] {
             city->SetPopulation(city->GetPopulation() + 1);
             fort->SetShown(!fort->IsShown());
         }, false},
        {"the view scrolled", [&] { m_map.ScrollTo(m_centre.x + 5, m_centre.y); }, false},
        {"the viewer's unit moved", [&] {
             scout->SetPosition(scout->GetMapPosition().x + 40, scout->GetMapPosition().y + 24);
         }, true},
    };
    auto frame = [&] {
        qel::gui::test::AdvanceClock(CGLMapWindow2::kFramePeriodMs);
        Capture();
        return m_pixels;
    };
    for (const float zoom : {1.0f, 1.4f}) {
        Frame(zoom, SMapPoint{320, 250});
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.what) + " at zoom " + std::to_string(zoom));
            // Drawn, drawn again and kept, then copied.
            for (int i = 0; i < 3; ++i) frame();
            const std::vector<uint32_t> before = frame();
            const long long parts = CKeptPicture::PartRedrawCount();
            c.change();
            const std::vector<uint32_t> after = frame();
            m_Builders.fresh = true;
            CViewBuilder::ForgetShroudMask();
            const std::vector<uint32_t> fresh = frame();
            m_Builders.fresh = false;
            EXPECT_TRUE(before != fresh) << "the change shows";
            EXPECT_TRUE(after == fresh) << "the frame after the change is the one drawn afresh";
            // Over the picture kept before the change, unless the frame after
            // it could not sum up its quads (a picture made mid-way) and
            // drew them all.
            EXPECT_TRUE(frame() == fresh) << "the next frame, or the picture kept since, is the one drawn afresh";
            EXPECT_EQ(CKeptPicture::PartRedrawCount() - parts, c.onlyWhereChanged ? 1 : 0)
                << "drawn only where it changed";
            m_centre = m_map.GetViewCentre();
        }
    }
    SaveScreenshot("fixed-objects-redrawn-where-changed");
}

}  // namespace
}  // namespace qel::mapview::test
