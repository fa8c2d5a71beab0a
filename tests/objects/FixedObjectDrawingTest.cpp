// Cities, airfields, resource sites, fortifications and groups on recorded
// map drawing: which marks each draws, in which order, where, and how an
// object out of sight is darkened.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "../rules/FakeBuildContext.h"
#include "UnitsTestKit.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/FixedObjectDrawing.h"
#include "objects/Fortification.h"
#include "objects/ResourceSource.h"
#include "objects/UnitGroup.h"
#include "rules/BuildingDescription.h"
#include "world/FakeMapDrawing.h"
#include "world/Player.h"

using qel::test::FakeMapDrawing;
using namespace fixedmarks;

namespace {

// Stands in for the unit services so that a test can switch the map editor on and off by setting
// m_bEditor. It starts as false, so drawing runs as in a normal game until a test flips it.
class EditorServices : public qel::unittest::UnitServices {
public:
    bool IsMapEditorRunning() override { return m_bEditor; }
    bool m_bEditor = false;
};

// Player 1's world with players 1 and 2.
class FixedObjectDrawingTest : public qel::unittest::UnitsTest {
protected:
    FixedObjectDrawingTest() : w(false, 1) {
        for (int number : {1, 2}) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = number;
            w.settings.AddPlayer(std::move(player));
        }
    }
    // The base SetUp runs first because m_Set comes from the base class and both the services and
    // the build context take its address here. The services are handed over by address too, so
    // m_Editor must be a member that lasts as long as the test.
    void SetUp() override {
        UnitsTest::SetUp();
        m_Editor.m_pSet = m_Set.get();
        SetObjectServices(&m_Editor);
        m_Context.unitset = m_Set.get();
    }
    // Adds a visible object that the world keeps; the caller gets only a plain pointer. The
    // default owner 1 is the viewing player, so a test about a foreign object must change the
    // owner, and resource sites pass 0.
    template <class T>
    T* Shown(float x, float y, int owner = 1) {
        T* object = w.Add<T>();
        object->SetPosition(x, y);
        object->SetOwner(owner);
        object->SetShown(true);
        return object;
    }
    // Puts a visible unit into the container at the container's own position. The unit takes the
    // container's owner, or player 1 where the container has none, since owner 0 is not one of the
    // players set up here.
    CUnit* Inside(CPoiObject& container, const char* name = "Tank") {
        CUnit* unit = AddUnit(w, name, container.GetOwner() > 0 ? container.GetOwner() : 1);
        unit->SetPosition(container.GetMapPosition().x, container.GetMapPosition().y);
        unit->SetShown(true);
        unit->SetContainer(container.GetId(), true);
        return unit;
    }
    // The kinds drawn, in order.
    std::vector<EMapSprite> Kinds() const {
        // Duplicates are kept, so a position in the result is also the position in
        // drawing.sprites.
        std::vector<EMapSprite> kinds;
        for (const auto& draw : drawing.sprites) kinds.push_back(draw.sprite.m_kind);
        return kinds;
    }
    // Gives the first position of the kind, or kinds.size() when it was not drawn. A missing kind
    // on the left of EXPECT_LT therefore fails the check, and comparing against kinds.size() tests
    // only that the kind is there.
    static size_t IndexOf(const std::vector<EMapSprite>& kinds, EMapSprite kind) {
        return static_cast<size_t>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
    }

    qel::objtest::ObjectWorld w;
    EditorServices m_Editor;
    buildtest::CFakeBuildContext m_Context;
    // Sprites, lines and labels pile up over several draw calls, so a test clears it before it
    // counts the marks of a new call.
    FakeMapDrawing drawing;
};

TEST_F(FixedObjectDrawingTest, RefugeesRaiseOneTwoOrThreeSmokes) {
    CCity* city = Shown<CCity>(100, 100);
    // With a population of 10 the number of refugees decides: 0.4 raises nothing, 1.1 one smoke,
    // 2.5 two and 3.5 three. With a population of 4, 0.45 refugees are already about 11 percent
    // and raise one smoke, while 1.3 (about 33 percent) raise two and 1.7 (about 43 percent)
    // three.
    const struct {
        float population, refugees;
        size_t smokes;
    } cases[] = {
        {10, 0, 0},   {10, 0.4f, 0}, {10, 1.1f, 1}, {10, 2.5f, 2}, {10, 3.5f, 3},
        // Small cities smoke by their share of refugees.
        {4, 0.45f, 1}, {4, 1.3f, 2},  {4, 1.7f, 3},
    };
    // One city serves all cases, so both numbers are set anew and the drawing is cleared each
    // time; otherwise the smokes of earlier cases would be counted again.
    for (const auto& c : cases) {
        city->SetPopulation(c.population);
        city->SetRefugees(c.refugees);
        drawing.Clear();
        DrawCityOnMap(*city, drawing, 0, false);
        EXPECT_EQ(drawing.SpritesOf(EMapSprite::Smoke).size(), c.smokes) << c.population << " " << c.refugees;
    }
}

TEST_F(FixedObjectDrawingTest, CityDrawsItsMarksInOrderAndDarkerOutOfSight) {
    CCity* city = Shown<CCity>(100, 100);
    // Two digits make the width of the number matter in the position check below, and the same 14
    // comes back as the value of the city picture.
    city->SetPopulation(14.0f);
    city->SetRefugees(1.0f);
    city->SetStartLocation(true);
    city->SetCoastal(true);
    // One unit inside is what brings up the second figure; an empty city without buildings would
    // show its population alone.
    Inside(*city);
    m_Editor.m_bEditor = true;
    DrawCityOnMap(*city, drawing, 0, false);
    const std::vector<EMapSprite> kinds = Kinds();
    // The first smoke and the start marker lie under the picture; the figures over it.
    EXPECT_LT(IndexOf(kinds, EMapSprite::Smoke), IndexOf(kinds, EMapSprite::CityPicture));
    EXPECT_LT(IndexOf(kinds, EMapSprite::StartLocation), IndexOf(kinds, EMapSprite::CityPicture));
    EXPECT_LT(IndexOf(kinds, EMapSprite::CityPicture), IndexOf(kinds, EMapSprite::Digit));
    // Only the presence of the coastal mark is checked, not its place in the order.
    EXPECT_LT(IndexOf(kinds, EMapSprite::CoastalMark), kinds.size());
    const auto figures = drawing.SpritesOf(EMapSprite::Digit);
    ASSERT_EQ(figures.size(), 2u);  // population, carried units (no buildings)
    EXPECT_EQ(figures[0].sprite.m_iValue, 14);
    // The population is aligned to the right: its picture starts one picture width left of the
    // anchor, so a longer number grows to the left. The carried count below starts at its anchor
    // instead.
    EXPECT_FLOAT_EQ(figures[0].x, 100 + kPopulation.dx - NumberPictureWidth(14));
    EXPECT_EQ(figures[1].sprite.m_iValue, 1);
    EXPECT_FLOAT_EQ(figures[1].x, 100 + kCityCarried.dx);
    EXPECT_FLOAT_EQ(drawing.SpritesOf(EMapSprite::CityPicture)[0].style.m_fDarken, 0.0f);

    // Outside the editor no start marker; out of sight the picture is darker.
    m_Editor.m_bEditor = false;
    city->SetShown(false);
    drawing.Clear();
    // The third argument carries the tint flags. Passing 2 here lets the check below see that bit
    // arrive in the picture's style, next to the darkening that comes from SetShown(false).
    DrawCityOnMap(*city, drawing, 2, false);
    EXPECT_TRUE(drawing.SpritesOf(EMapSprite::StartLocation).empty());
    const auto picture = drawing.SpritesOf(EMapSprite::CityPicture);
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_FLOAT_EQ(picture[0].style.m_fDarken, kCityDarken);
    // The mask looks at the passed bit alone, so the drawing may set other tint bits without
    // failing the test.
    EXPECT_EQ(picture[0].style.m_iTintFlags & 2, 2);
    EXPECT_EQ(picture[0].sprite.m_iValue, 14);
}

TEST_F(FixedObjectDrawingTest, BuildingCountIsTintedAndTheCloseUpPlacesEachBuilding) {
    // Each building gets its own row, -1, 0 and 1, and its own column. Row and column are
    // multiplied by the building steps around the city, so Low lands up and to the left of (100,
    // 100) and High straight below it.
    for (const auto& [name, px, py] : {std::tuple{"Low", -1, -1}, std::tuple{"Mid", 1, 0}, std::tuple{"High", 0, 1}}) {
        auto building = std::make_unique<CBuildingDescription>(m_Set.get());
        building->m_strInternalName = CString(name);
        building->SetImagePath(CString(L"Data\\Images\\Buildings\\") + CString(name) + L".png");
        building->m_iPositionX = px;
        building->m_iPositionY = py;
        // The set takes over the description, so the loop below has to look each building up by
        // name again.
        m_Set->AddBuilding(std::move(building));
    }
    CCity* city = Shown<CCity>(100, 100);
    // Added high first: the close-up keeps the rows' order, not the city's.
    for (const char* name : {"High", "Low", "Mid"}) city->AddBuilding(*m_Set->FindBuilding(CString(name)));
    DrawCityOnMap(*city, drawing, 0, false);
    const auto figures = drawing.SpritesOf(EMapSprite::Digit);
    // The population comes first and the building count second. Nothing is inside the city, so
    // there is no third figure for carried units.
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[1].sprite.m_iValue, 3);
    EXPECT_FLOAT_EQ(figures[1].style.m_colour.m_fRed, 0.6f);
    EXPECT_FLOAT_EQ(figures[1].style.m_colour.m_fBlue, 1.0f);
    // On the map the buildings appear only as a number; their pictures belong to DrawCityOverlay.
    EXPECT_TRUE(drawing.SpritesOf(EMapSprite::BuildingPicture).empty());

    drawing.Clear();
    DrawCityOverlay(*city, drawing);
    const auto buildings = drawing.SpritesOf(EMapSprite::BuildingPicture);
    ASSERT_EQ(buildings.size(), 3u);
    // Find gives -1 when the text is missing, so the check accepts the building's name anywhere in
    // the sprite's name, such as within a path.
    EXPECT_TRUE(buildings[0].sprite.m_strName.Find(L"Low") >= 0);
    EXPECT_FLOAT_EQ(buildings[0].x, 100 - kBuildingStepX);
    EXPECT_FLOAT_EQ(buildings[0].y, 100 - kBuildingStepY);
    EXPECT_TRUE(buildings[1].sprite.m_strName.Find(L"Mid") >= 0);
    EXPECT_FLOAT_EQ(buildings[1].x, 100 + kBuildingStepX);
    EXPECT_TRUE(buildings[2].sprite.m_strName.Find(L"High") >= 0);
    EXPECT_FLOAT_EQ(buildings[2].y, 100 + kBuildingStepY);
    const std::vector<EMapSprite> kinds = Kinds();
    // Picture and current item between the rows; an empty queue shows idle.
    EXPECT_LT(IndexOf(kinds, EMapSprite::CityPicture), IndexOf(kinds, EMapSprite::IdleMarker));
    // The fixed positions pin the layering: exactly two sprites lie below the city picture, the
    // idle marker comes straight after it, and a building follows on top. A new mark drawn earlier
    // in the overlay would shift these numbers.
    EXPECT_EQ(kinds[2], EMapSprite::CityPicture);
    EXPECT_EQ(kinds[3], EMapSprite::IdleMarker);
    EXPECT_EQ(kinds[4], EMapSprite::BuildingPicture);

    // Another player's city keeps what it builds to itself.
    city->SetOwner(2);
    drawing.Clear();
    DrawCityOverlay(*city, drawing);
    // The foreign marker takes the place of the idle one, which would tell the viewer that the
    // city's queue is empty.
    EXPECT_EQ(drawing.SpritesOf(EMapSprite::ForeignCityMarker).size(), 1u);
    EXPECT_TRUE(drawing.SpritesOf(EMapSprite::IdleMarker).empty());
}

TEST_F(FixedObjectDrawingTest, RallyLinesGoToEachSetPointOrTargetOfTheViewersSelectedCity) {
    CCity* city = Shown<CCity>(100, 100);
    CAirfield* base = Shown<CAirfield>(300, 50);
    CCity* port = Shown<CCity>(150, 250);
    // The three rally points are set in different ways: ground as a bare map point with target id
    // 0, sea and air by the id of an object. The sea call passes (0, 0) as its point, yet the line
    // must end at the port's own position.
    city->SetGroundRallyPoint(0, 200, 100);
    city->SetSeaRallyPoint(port->GetId(), 0, 0);
    city->SetAirRallyTarget(base->GetId());
    DrawCityRallyLines(*city, drawing);
    EXPECT_TRUE(drawing.lines.empty()) << "not selected";

    city->SetSelected(true);
    DrawCityRallyLines(*city, drawing);
    ASSERT_EQ(drawing.lines.size(), 3u);
    // Lines are expected in the order ground, sea, air, whatever the order in which the points
    // were set.
    const float ends[3][2] = {{200, 100}, {150, 250}, {300, 50}};
    // The values fit a circle of 16 steps of 22.5 degrees, with y growing downwards. Due east is
    // 90 degrees, step 4. The port lies 50 right and 150 down, about 162 degrees or 7.2 steps, so
    // 7. The airfield lies 200 right and 50 up, about 76 degrees or 3.4 steps, so 3.
    const int facings[3] = {4, 7, 3};  // of each line's direction, 0 north, clockwise
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(drawing.lines[i].from.m_fX, 100);
        EXPECT_FLOAT_EQ(drawing.lines[i].to.m_fX, ends[i][0]) << i;
        EXPECT_FLOAT_EQ(drawing.lines[i].to.m_fY, ends[i][1]) << i;
        const auto arrow = drawing.SpritesOf(EMapSprite::DirectionArrow)[i];
        EXPECT_FLOAT_EQ(arrow.x, ends[i][0]);
        EXPECT_EQ(arrow.sprite.m_iValue, facings[i]) << i;
    }

    // A target that is gone, a point at (0, 0), another player's city: nothing.
    const struct {
        const char* name;
        std::function<void()> set;
        size_t lines;
    } cases[] = {
        {"target gone", [&] { city->SetSeaRallyPoint(9999, 0, 0); }, 2},
        {"point cleared", [&] { city->ClearGroundRallyPoint(); }, 1},
        {"foreign city", [&] { city->SetOwner(2); }, 0},
    };
    for (const auto& c : cases) {
        c.set();
        drawing.Clear();
        DrawCityRallyLines(*city, drawing);
        EXPECT_EQ(drawing.lines.size(), c.lines) << c.name;
    }
}

TEST_F(FixedObjectDrawingTest, AirfieldShowsItsDisbandMarkAndCarriedCount) {
    CAirfield* airfield = Shown<CAirfield>(100, 100);
    Inside(*airfield, "Fighter");
    Inside(*airfield, "Fighter");
    DrawAirfieldOnMap(*airfield, drawing, 0);
    EXPECT_TRUE(drawing.SpritesOf(EMapSprite::DisbandMarker).empty());
    const auto count = drawing.SpritesOf(EMapSprite::Digit);
    // An airfield has no population figure, so the carried count is its only number.
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].sprite.m_iValue, 2);
    EXPECT_FLOAT_EQ(count[0].x, 100 + airfield->GetSecondaryOffset().dx);
    EXPECT_FLOAT_EQ(count[0].y, 100 + airfield->GetSecondaryOffset().dy);

    airfield->SetDisband(true);
    airfield->SetShown(false);
    drawing.Clear();
    DrawAirfieldOnMap(*airfield, drawing, 0);
    const std::vector<EMapSprite> kinds = Kinds();
    // The disband mark must follow the airfield picture directly, with nothing drawn in between.
    EXPECT_EQ(IndexOf(kinds, EMapSprite::DisbandMarker), IndexOf(kinds, EMapSprite::AirfieldPicture) + 1);
    EXPECT_FLOAT_EQ(drawing.SpritesOf(EMapSprite::AirfieldPicture)[0].style.m_fDarken, kAirfieldDarken);
}

TEST_F(FixedObjectDrawingTest, ResourceSitesShowAmountUnderThemAndOilItsSecondPicture) {
    // The amounts cover one, two and three digits to test the centring. Oil appears with both
    // values of land because that flag selects the variant of the site picture and of the derrick
    // alike.
    const struct {
        const wchar_t* good;
        bool land;
        int amount;
        int derricks;
    } cases[] = {{L"Oil", true, 5, 1}, {L"Oil", false, 12, 1}, {L"Gold", true, 150, 0}, {L"Food", false, 3, 0}};
    for (const auto& c : cases) {
        CResourceSource* site = Shown<CResourceSource>(100, 100, 0);
        site->SetResourceName(c.good);
        site->SetCoastal(c.land);
        site->SetResourceAmount(c.amount);
        drawing.Clear();
        DrawResourceSiteOnMap(*site, drawing, 0);
        const auto picture = drawing.SpritesOf(EMapSprite::ResourcePicture);
        ASSERT_EQ(picture.size(), 1u);
        EXPECT_EQ(picture[0].sprite.m_strName, CString(c.good));
        EXPECT_EQ(picture[0].sprite.m_iValue, c.land ? 1 : 0);
        const auto derrick = drawing.SpritesOf(EMapSprite::OilDerrick);
        ASSERT_EQ(static_cast<int>(derrick.size()), c.derricks);
        // Gold and food have no derrick, so reading the first element would run past an empty
        // list.
        if (c.derricks) {
            EXPECT_EQ(derrick[0].sprite.m_iValue, c.land ? 1 : 0);
        }
        const auto amount = drawing.SpritesOf(EMapSprite::Digit);
        ASSERT_EQ(amount.size(), 1u);  // nothing carried
        EXPECT_EQ(amount[0].sprite.m_iValue, c.amount);
        // Centred: half the number picture left of the site.
        EXPECT_FLOAT_EQ(amount[0].x + NumberPictureWidth(c.amount) / 2.0f, 100.0f) << c.amount;
        // Each case adds a new site at the same spot, so the finished one is marked removed before
        // the next is placed.
        site->SetRemoved(true);
    }
    // Each further digit moves the number 3 further left: 5, 8, then 11. That is half of the 6 by
    // which a digit has to widen the picture for the amount to stay centred.
    EXPECT_EQ(CResourceSource::GetAmountOffset(5).dx, -5);
    EXPECT_EQ(CResourceSource::GetAmountOffset(12).dx, -8);
    EXPECT_EQ(CResourceSource::GetAmountOffset(150).dx, -11);
    // Without the bundle there are no pictures to give.
    EXPECT_EQ(CResourceSource::GetResourceIcon(L"Oil", true), nullptr);
}

TEST_F(FixedObjectDrawingTest, FortificationShowsItsGarrisonAndNothingOnceRemoved) {
    CFortification* fort = Shown<CFortification>(100, 100);
    Inside(*fort);
    Inside(*fort);
    // A fortification out of sight is still drawn with its garrison count; only its picture gets
    // darker.
    fort->SetShown(false);
    DrawFortificationOnMap(*fort, drawing, 0);
    const auto picture = drawing.SpritesOf(EMapSprite::FortificationPicture);
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_FLOAT_EQ(picture[0].style.m_fDarken, kFortificationDarken);
    const auto count = drawing.SpritesOf(EMapSprite::Digit);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].sprite.m_iValue, 2);
    fort->SetRemoved(true);
    drawing.Clear();
    DrawFortificationOnMap(*fort, drawing, 0);
    EXPECT_TRUE(drawing.sprites.empty());
}

TEST_F(FixedObjectDrawingTest, GroupShowsItsMemberCountAndLabelAtTheLeadUnit) {
    CUnitGroup* group = Shown<CUnitGroup>(100, 100);
    DrawUnitGroupOnMap(*group, drawing, 0);
    EXPECT_TRUE(drawing.sprites.empty()) << "a group without members";

    std::vector<CUnit*> members;
    // Entering the group as a container is what makes a unit a member. The first one in is the
    // lead unit, whose offset places the count and the label.
    for (int i = 0; i < 3; ++i) members.push_back(Inside(*group));
    group->SetName(L"Vanguard");
    drawing.Clear();
    DrawUnitGroupOnMap(*group, drawing, 0);
    const SScreenOffset lead = members[0]->GetSecondaryOffset();
    const auto count = drawing.SpritesOf(EMapSprite::UnitCount);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].sprite.m_iValue, 3);
    EXPECT_FLOAT_EQ(count[0].x, 100 + lead.dx);
    EXPECT_FLOAT_EQ(count[0].y, 100 + lead.dy);
    EXPECT_EQ(drawing.SpritesOf(EMapSprite::GroupFrame).size(), 1u);

    const CDrawColour red = DrawColourOf(255, 0, 0);
    // Both labels are drawn without clearing in between, so labels[0] is the one in sight and
    // labels[1] the darkened one, whose red falls from 1.0 to 0.7.
    DrawNameLabel(*group, drawing, red);
    group->SetShown(false);
    DrawNameLabel(*group, drawing, red);
    ASSERT_EQ(drawing.labels.size(), 2u);
    EXPECT_EQ(drawing.labels[0].text, CString(L"Vanguard"));
    // Vanguard has 8 letters counted as 6 wide each, 48 in all, so the label starts 24 left of the
    // group at x = 76.
    EXPECT_FLOAT_EQ(drawing.labels[0].x, 100 - 6 * 8 / 2);
    EXPECT_FLOAT_EQ(drawing.labels[0].y, 100 + lead.dy + kGroupLabelBelow);
    EXPECT_FLOAT_EQ(drawing.labels[0].colour.m_fRed, 1.0f);
    EXPECT_NEAR(drawing.labels[1].colour.m_fRed, 0.7f, 1e-5);

    // In the unit bar: the frame above the point and the count inside it.
    qel::test::FakePictureSurface surface;
    DrawUnitGroupOnSurface(*group, surface, 50, 60);
    ASSERT_GE(surface.draws.size(), 2u);
    EXPECT_EQ(surface.draws[0].sprite.m_kind, EMapSprite::GroupFrame);
    // With the bar point at (50, 60) the left edge is 25. The recorded x is the middle of the
    // frame, 10 further right, so it must be 35; in the same way the recorded y must be 38.
    EXPECT_EQ(surface.draws[0].x - 10, 50 - 10 - 15);  // the frame's left edge (20 wide, anchored mid)
    EXPECT_EQ(surface.draws[0].y - 10, 60 - 20 - 12);
    EXPECT_EQ(surface.draws[1].sprite.m_kind, EMapSprite::UnitCount);
    EXPECT_EQ(surface.draws[1].sprite.m_iValue, 3);
    EXPECT_EQ(surface.draws[1].x, 50 - 10 + 1);
    EXPECT_EQ(surface.draws[1].y, 60 - 20 + 15);

    // Every member removed: the group is removed and draws nothing.
    for (CUnit* unit : members) unit->SetRemoved(true);
    drawing.Clear();
    DrawUnitGroupOnMap(*group, drawing, 0);
    DrawNameLabel(*group, drawing, red);
    EXPECT_TRUE(drawing.sprites.empty());
    EXPECT_TRUE(drawing.labels.empty());
}

}  // namespace
