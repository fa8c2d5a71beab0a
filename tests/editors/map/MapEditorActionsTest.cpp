// The map editor's tools on a seeded world, without a window: the terrain
// brush, colouring, borders, roads, placement, grouping, dragging, the
// rubber band, reinforcement points, labels and deleting.
#include <gtest/gtest.h>

#include "common/CommonStateTestKit.h"
#include "core/ByteMap.h"
#include "editors/map/MapEditorLabel.h"
#include "editors/map/MapEditorMapObject.h"
#include "editors/map/MapEditorTools.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/Fortification.h"
#include "objects/PoiPD.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "platform/Random.h"
#include "platform/gui/Hooks.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/RoadChunk.h"
#include "world/TerrainBrushes.h"

using namespace qel::test;

namespace {

// Stands in for the sound output and keeps the names in the order played, so a test can tell a
// refused action by its sound. Beeps are dropped, and the list grows until a test clears it.
class SoundRecorder : public qel::gui::ISoundHook {
public:
    void Beep(int, int) override {}
    void PlayNamed(const CString& name) override { played.push_back(Narrow(name)); }
    std::vector<std::string> played;
};

// An edited world of 400 x 400 units (100 x 100 cells), all land of height
// 12, with the default rules set current.
class MapEditorActionsTest : public ::testing::Test {
protected:
    // The order matters: the settings must be in the state before the server world is made from
    // them, and the tools window takes the world's pointer, so it comes last. The fixed seed makes
    // the random terrain bumps repeat from run to run.
    void SetUp() override {
        kit.state.Clear();
        auto settings = kit.Settings({enumNoviceAI, enumNoviceAI}, 400);
        settings->m_bWrapX = wrapX;
        kit.state.SetWorldBuildDesc(std::move(settings));
        kit.state.CreateServerWorld(false);
        kit.state.SetUnitset(kit.state.SelectUnitset(CommonStateKit::kDefaultUnitset, CString(), false));
        world = kit.state.GetServerWorld();
        world->GetTerrainMap()->Fill(12);
        world->GetLandTypeMap()->Fill(5);
        tools = std::make_unique<CMapEditorToolsWindow>(nullptr, world, nullptr);
        qel::gui::SetSoundHook(&sounds);
        qel::SRand(11);
    }
    // The hook points at a member of this fixture, so it is taken back before the fixture dies.
    // The tools go while the world they point to still exists.
    void TearDown() override {
        qel::gui::SetSoundHook(nullptr);
        tools.reset();
    }

    CMapEditorToolState& State() { return tools->GetToolState(); }
    // A press and release on one spot with no move between them, so tools that act on dragging see
    // no drag.
    void Click(float x, float y) {
        tools->OnMapLButtonDown(x, y);
        tools->OnMapLButtonUp(x, y);
    }
    // Takes cells, not units, and a cell is 4 units wide. Water(25, 25, 3) floods cells 22 to 28
    // each way, which is units 88 up to 116. It writes the heights directly, so objects already
    // standing there stay until a tool clears them.
    void Water(int cx, int cy, int r = 2) {
        for (int x = cx - r; x <= cx + r; ++x)
            for (int y = cy - r; y <= cy + r; ++y) world->GetTerrainMap()->SetCell(x, y, 3);
    }
    template <class T>
    T& Place(std::unique_ptr<T> object, float x, float y, int owner = 0) {
        // Position and owner are set before attaching, so the world receives a finished object.
        // The reference is taken before the move, since the pointer is empty afterwards and the
        // world owns the object.
        object->SetPosition(x, y);
        object->SetOwner(owner);
        T& placed = *object;
        world->AttachObject(std::move(object), 0);
        return placed;
    }
    CUnit& PlaceUnit(const CUnitTemplate& kind, float x, float y, int owner) {
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplateByName(kind.GetInternalName());
        CUnit& placed = Place(std::move(unit), x, y, owner);
        placed.SetMovement(0.0f, x, y, 0.0f, 0.0f);
        return placed;
    }
    // The first unit type of the rules set that passes the test.
    const CUnitTemplate* Kind(bool (CUnitTemplate::*test)() const) {
        for (const auto& kind : kit.state.GetUnitset()->GetUnitTemplates())
            if (((*kind).*test)()) return kind.get();
        // Null means the rules set has no such type, so callers assert on the result before they
        // use it.
        return nullptr;
    }
    // Removed objects can still be listed by the world, so they are skipped unless live is false.
    int Count(int kind, bool live = true) {
        int n = 0;
        for (IWorldPoi* poi : world->GetAllObjects()) n += poi->GetKind() == kind && (!live || !poi->IsRemoved());
        return n;
    }

    // Read once, while SetUp builds the settings. Changing it later has no effect on the world
    // already made.
    bool wrapX = false;
    CommonStateKit kit;
    CWorldDescServer* world = nullptr;
    std::unique_ptr<CMapEditorToolsWindow> tools;
    SoundRecorder sounds;
};

class WrappingMapEditorActionsTest : public MapEditorActionsTest {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which copies the flag into the settings the world is
        // made from.
        wrapX = true;
        MapEditorActionsTest::SetUp();
    }
};

}  // namespace

// The very small brush lifts its centre by 2 twice (discs of radius 1 and 2)
// whatever the operation: with Elevation Decrease the centre ends 4 above the
// random bumps alone.
TEST_F(MapEditorActionsTest, VerySmallBrushWithDecreaseLeavesTheCentreFourHigherThanTheBumps) {
    State().m_nToolMode = kToolTerrainBrush;
    State().m_nBrushSize = 1;
    State().m_nElevationOperation = 5;
    State().m_nTerrainKind = 1;
    // The same seed is set again before the bare scatter below. Both runs then draw the same
    // bumps, and the difference between them is only the brush's own lift of 2 + 2 = 4.
    qel::SRand(99);
    // Unit 202 lies in cell 50, as 202 / 4 = 50.5, which is why cell (50, 50) is read as the
    // centre.
    Click(202.0f, 202.0f);
    const int brushed = world->GetTerrainAtCell(50, 50);

    // The brushed height was read first, because this puts the whole map back to 12 so that the
    // second run starts from the same ground.
    world->GetTerrainMap()->Fill(12);
    qel::SRand(99);
    ScatterTerrainCircle(*world, 50, 50, 3, -1, -1, 40, 30);
    EXPECT_EQ(brushed, world->GetTerrainAtCell(50, 50) + 4);
}

// Water under the brush removes cities, airfields, mountains and sites other
// than Food and Oil; fortifications and those sites stay, and a land unit
// standing on the water goes.
TEST_F(MapEditorActionsTest, TheBrushClearsWaterOfWhatCannotStandThere) {
    const CUnitTemplate* land = Kind(&CUnitTemplate::IsLandUnit);
    ASSERT_NE(land, nullptr);
    world->PlaceMountainNear(232.0f, 232.0f);
    ASSERT_EQ(Count(enumPoiMountain), 1);
    Place(std::make_unique<CCity>(), 202.0f, 202.0f);
    Place(std::make_unique<CAirfield>(), 210.0f, 202.0f);
    Place(std::make_unique<CFortification>(), 202.0f, 210.0f);
    for (const wchar_t* good : {L"Food", L"Oil", L"Gold", L"Iron"}) {
        auto site = std::make_unique<CResourceSource>();
        site->SetResourceName(good);
        Place(std::move(site), 194.0f + 2.0f * static_cast<float>(good[0] % 5), 194.0f);
    }
    PlaceUnit(*land, 190.0f, 210.0f, 0);
    // The flooding follows the placing, so everything is put down on land first. Cells 44 to 60
    // cover units 176 up to 244, which takes in all the places used above.
    Water(52, 52, 8);

    State().m_nToolMode = kToolTerrainBrush;
    State().m_nBrushSize = 1;
    State().m_nElevationOperation = 3;
    State().m_nTerrainKind = 1;
    Click(20.0f, 20.0f);  // far from them: only the clean-up walk reaches them

    EXPECT_EQ(Count(enumPoiAirfield), 0);
    EXPECT_EQ(Count(enumPoiMountain), 0);
    EXPECT_EQ(Count(enumPoiFortification), 1);
    std::vector<std::string> goods;
    // Unlike Count, this loop does not skip removed objects, so the gold and iron sites must be
    // gone from the world's list and not merely marked.
    for (IWorldPoi* poi : world->GetAllObjects())
        if (auto* site = dynamic_cast<CResourceSource*>(poi)) goods.push_back(Narrow(site->GetResourceName()));
    // Sorted so that the check does not depend on the order in which the world lists its objects.
    std::sort(goods.begin(), goods.end());
    EXPECT_EQ(goods, (std::vector<std::string>{"Food", "Oil"}));
    EXPECT_EQ(Count(enumPoiCity), 0);
    EXPECT_EQ(Count(enumPoiUnit), 0);
}

// A unit held in a city on land is never taken by the brush, whatever the
// terrain under it.
TEST_F(MapEditorActionsTest, AUnitInsideACityStays) {
    // A water unit is chosen because the ground here is land, where it could not stand by itself.
    // Only being held in the city can keep it.
    const CUnitTemplate* sea = Kind(&CUnitTemplate::IsWaterUnit);
    ASSERT_NE(sea, nullptr);
    CCity& city = Place(std::make_unique<CCity>(), 202.0f, 202.0f);
    CUnit& ship = PlaceUnit(*sea, 202.0f, 202.0f, 0);
    // Without this the ship would merely share the city's position and would be judged by the
    // terrain under it.
    ship.SetContainer(city.GetObjectId(), true);
    State().m_nToolMode = kToolTerrainBrush;
    State().m_nElevationOperation = 3;
    Click(202.0f, 202.0f);
    EXPECT_FALSE(ship.IsRemoved());
    EXPECT_EQ(Count(enumPoiUnit), 1);
}

TEST_F(MapEditorActionsTest, ColouringStepsRestartsAndErases) {
    // A cell holds colour x 10 + level, so 25 is colour 2 at level 5, and 0 is an uncoloured cell.
    CByteMap& colouring = *world->GetMapColoringMap();
    State().m_nToolMode = kToolColouring;
    State().m_nColouringBrushSize = 1;  // radius 6
    colouring.SetCell(50, 50, 25);      // colour 2, level 5
    // This cell is 10 cells away on both axes, outside the brush at (50, 50), so it still holds 31
    // when the eraser reaches it.
    colouring.SetCell(60, 60, 31);      // colour 3, level 1
    State().m_nColouringColour = 3;
    tools->PaintColouring(202.0f, 202.0f);
    EXPECT_EQ(colouring.GetCell(50, 50), 31) << "another colour restarts at level 0, then steps once";
    tools->PaintColouring(202.0f, 202.0f);
    EXPECT_EQ(colouring.GetCell(50, 50), 32);
    // Twelve more steps from 32 would give 44, which would read as colour 4 at level 4. The cap at
    // 39 keeps the level from running into the next colour.
    for (int i = 0; i < 12; ++i) tools->PaintColouring(202.0f, 202.0f);
    EXPECT_EQ(colouring.GetCell(50, 50), 39) << "capped at level 9";

    // Colour 0 makes the same brush erase, stepping the level down instead of up. From 31 the
    // level falls to 0, and the cell becomes 0 rather than 30.
    State().m_nColouringColour = 0;
    tools->PaintColouring(242.0f, 242.0f);
    EXPECT_EQ(colouring.GetCell(60, 60), 0) << "erasing level 1 clears the cell";
}

// A drag shorter than 1/1.2 unit samples only the last border point's place.
TEST_F(MapEditorActionsTest, AShortBorderDragTestsOnlyTheLastPoint) {
    State().m_nToolMode = kToolAddBorder;
    tools->OnMapLButtonDown(100.0f, 100.0f);
    ASSERT_EQ(world->GetMapLinePoints().size(), 1u);
    // Only the world's points are removed. The tool still remembers 100 as the last place, so the
    // next move can show which spot it samples.
    world->RemoveAllMapLinePoints();
    // A move of 0.6 is below 1 / 1.2 = 0.83, so the new point lies at 100 and not at the pointer.
    tools->OnMapMouseMove(true, 100.6f, 100.0f);
    ASSERT_EQ(world->GetMapLinePoints().size(), 1u);
    EXPECT_EQ(world->GetMapLinePoints()[0]->m_iX, 100);
    // A long drag lays points no nearer than 3.75 to each other.
    tools->OnMapMouseMove(true, 140.0f, 100.0f);
    // From 100 to 140 at most 10 further points fit, as 40 / 3.75 = 10.67, which with the first
    // makes 11. The lower bound leaves room for sampling steps that do not fall exactly on the
    // spacing.
    EXPECT_GE(world->GetMapLinePoints().size(), 9u);
    EXPECT_LE(world->GetMapLinePoints().size(), 11u);
    tools->OnMapLButtonUp(140.0f, 100.0f);
}

// Removing a chunk takes the neighbours left without a living link; one still
// joined to another chunk stays.
TEST_F(MapEditorActionsTest, RemovingARoadChunkTakesNeighboursLeftUnlinked) {
    // The chunks form a chain from west to east: far, joined, hit, orphan. Taking out hit leaves
    // orphan with no link, while joined still has far.
    const int hit = world->AddRoadChunk(200.0f, 200.0f);
    const int orphan = world->AddRoadChunk(208.0f, 200.0f);
    const int joined = world->AddRoadChunk(192.0f, 200.0f);
    const int far = world->AddRoadChunk(184.0f, 200.0f);
    // A link is stored on both chunks, so each end has to be told about the other.
    auto link = [this](int a, int b) {
        world->GetRoadChunk(a)->AddLink(b);
        world->GetRoadChunk(b)->AddLink(a);
    };
    link(hit, orphan);
    link(hit, joined);
    link(joined, far);
    State().m_nToolMode = kToolRemoveRoad;
    Click(200.0f, 200.0f);
    EXPECT_EQ(world->GetRoadChunk(hit), nullptr);
    EXPECT_EQ(world->GetRoadChunk(orphan), nullptr);
    EXPECT_NE(world->GetRoadChunk(joined), nullptr);
    EXPECT_NE(world->GetRoadChunk(far), nullptr);
}

TEST_F(MapEditorActionsTest, PlacementNeedsLandWhereTheTableSaysSo) {
    Water(25, 25, 3);
    struct Case {
        int mode;
        int kind;
        bool onWater;
    };
    // Of these tools only oil may be placed on water. Gold and oil share one object kind, so the
    // count is taken afresh in each round instead of being expected to start from 0.
    for (const Case& c : {Case{kToolNewCity, enumPoiCity, false}, Case{kToolNewAirfield, enumPoiAirfield, false},
                          Case{kToolNewFortification, enumPoiFortification, false},
                          Case{kToolNewGold, enumPoiResourceSource, false},
                          Case{kToolNewOil, enumPoiResourceSource, true}}) {
        SCOPED_TRACE(c.mode);
        State().m_nToolMode = c.mode;
        const int before = Count(c.kind);
        // Sounds pile up across rounds, and a refusal from an earlier tool would otherwise spoil
        // the comparison.
        sounds.played.clear();
        Click(101.0f, 101.0f);  // water
        EXPECT_EQ(Count(c.kind), before + (c.onWater ? 1 : 0));
        EXPECT_EQ(sounds.played, c.onWater ? std::vector<std::string>{}
                                           : std::vector<std::string>{"TimerNotification.snd"});
        // The mode shifts the click by 6 units a step, so each tool gets a free spot and does not
        // hit what an earlier round placed.
        Click(300.0f, 300.0f + static_cast<float>(c.mode) * 6.0f);  // land
        EXPECT_EQ(Count(c.kind), before + (c.onWater ? 2 : 1));
    }
    // A new city: "No Name", population 10, the current nation.
    for (IWorldPoi* poi : world->GetAllObjects())
        if (auto* city = dynamic_cast<CCity*>(poi)) {
            // The refused click left no city, so the one checked here comes from the click on
            // land.
            EXPECT_EQ(Narrow(city->GetName()), "No Name");
            EXPECT_EQ(city->GetPopulation(), 10.0f);
        }
}

// A unit of the nation's own class onto its unit makes a group of the two; on
// the group, a third joins it. Another nation's unit takes nothing.
TEST_F(MapEditorActionsTest, TheUnitToolGroupsUnitsOfOneClass) {
    const CUnitTemplate* land = Kind(&CUnitTemplate::IsLandUnit);
    ASSERT_NE(land, nullptr);
    CUnit& first = PlaceUnit(*land, 200.0f, 200.0f, 1);
    PlaceUnit(*land, 300.0f, 300.0f, 2);
    State().m_nToolMode = kToolNewUnit;
    State().m_nCurrentNation = 1;
    // The tool places the same type that already stands at both spots, so only the nation differs
    // between the two clicks below.
    State().m_strUnitTemplate = land->GetInternalName();

    Click(300.0f, 300.0f);
    // The count stays at the two units placed by hand, so the click neither grouped nor put a
    // loose unit beside the other.
    EXPECT_EQ(Count(enumPoiUnit), 2) << "another nation's unit takes none";
    Click(200.0f, 200.0f);
    ASSERT_EQ(Count(enumPoiUnitGroup), 1);
    CUnitGroup* group = nullptr;
    for (IWorldPoi* poi : world->GetAllObjects())
        if (auto* g = dynamic_cast<CUnitGroup*>(poi)) group = g;
    ASSERT_NE(group, nullptr);
    // The unit already there is moved into the new group, and its container id now names that
    // group. The placed unit is the second one carried.
    EXPECT_EQ(first.GetContainerId(), group->GetObjectId());
    EXPECT_EQ(group->CountCarriedUnits(), 2);
    Click(200.0f, 200.0f);
    EXPECT_EQ(Count(enumPoiUnitGroup), 1);
    EXPECT_EQ(group->CountCarriedUnits(), 3);

    // Deleting a group's only unit removes the group.
    CMapEditorMapObjectTools& objects = *tools->GetMapObjectTools();
    world->DeselectAllObjects();
    // Selects the two newer units and leaves the first unselected, so deleting takes the group
    // from three units to one.
    for (CPoiObject* unit : group->GetCarried()) unit->SetSelected(unit != &first);
    objects.OnDelete();
    EXPECT_EQ(Count(enumPoiUnitGroup), 0) << "a group of one dissolves";
    // The survivor has to be released as well: an id left over from the dissolved group would
    // point at nothing.
    EXPECT_EQ(first.GetContainerId(), 0);
    EXPECT_FALSE(first.IsRemoved());
}

TEST_F(MapEditorActionsTest, DragKeepsObjectsWhereTheyMayStand) {
    // Covers units 288 up to 316 by 188 up to 216, which holds the second drag's target of (302,
    // 202).
    Water(75, 50, 3);
    const CUnitTemplate* land = Kind(&CUnitTemplate::IsLandUnit);
    const CUnitTemplate* air = Kind(&CUnitTemplate::IsAirUnit);
    ASSERT_NE(land, nullptr);
    ASSERT_NE(air, nullptr);
    CUnit& soldier = PlaceUnit(*land, 100.0f, 100.0f, 1);
    CUnit& plane = PlaceUnit(*air, 100.0f, 300.0f, 1);
    State().m_nToolMode = kToolDrag;
    // One move straight to the target, then the release there. Each drag must start where the
    // object stands at that moment, so the second one begins at (150, 120).
    auto drag = [this](float x0, float y0, float x1, float y1) {
        tools->OnMapLButtonDown(x0, y0);
        tools->OnMapMouseMove(true, x1, y1);
        tools->OnMapLButtonUp(x1, y1);
    };
    auto at = [](CUnit& unit) {
        float x = 0, y = 0;
        unit.GetPosition(x, y);
        return std::pair{x, y};
    };
    drag(100.0f, 100.0f, 150.0f, 120.0f);
    EXPECT_EQ(at(soldier), (std::pair{150.0f, 120.0f}));
    drag(150.0f, 120.0f, 302.0f, 202.0f);  // water
    // A refused drop leaves the unit where it last stood. Exact comparison works because whole
    // numbers of this size have no rounding in a float.
    EXPECT_EQ(at(soldier), (std::pair{150.0f, 120.0f}));
    // The target is open land, so it is not the terrain that holds the plane back.
    drag(100.0f, 300.0f, 150.0f, 300.0f);
    EXPECT_EQ(at(plane), (std::pair{100.0f, 300.0f})) << "an air unit is never dragged";
}

TEST_F(MapEditorActionsTest, ReinforcementPointsNumberOnAndTheToolReturnsToSelect) {
    for (int expected : {1, 2}) {
        // Set again in each round, because placing a point has already switched the tool back to
        // select.
        State().m_nToolMode = kToolNewReinforcementPoint;
        Click(100.0f * static_cast<float>(expected), 50.0f);
        EXPECT_EQ(State().m_nToolMode, kToolSelect);
        int highest = 0;
        for (IWorldPoi* poi : world->GetAllObjects())
            if (auto* point = dynamic_cast<CReinforcementsPoint*>(poi)) highest = std::max(highest, point->m_iNumber);
        // The highest number is compared, not the last one found, so the order of the world's list
        // does not matter.
        EXPECT_EQ(highest, expected);
    }
}

TEST_F(WrappingMapEditorActionsTest, ARubberBandAcrossTheWrappingEdgeSelectsBothSides) {
    CCity& west = Place(std::make_unique<CCity>(), 6.0f, 200.0f);
    CCity& east = Place(std::make_unique<CCity>(), 394.0f, 200.0f);
    // Guards against a band read the wrong way round: the span from 15 to 385 would take this city
    // and miss the other two.
    CCity& middle = Place(std::make_unique<CCity>(), 200.0f, 200.0f);
    State().m_nToolMode = kToolSelect;
    tools->OnMapLButtonDown(385.0f, 190.0f);
    // The band runs from 385 to 415 on a world 400 wide, so it covers 385 to 400 and then 0 to 15,
    // which takes in 394 and 6.
    tools->OnMapMouseMove(true, 415.0f, 210.0f);  // over the edge: 15 on the far side
    EXPECT_EQ(tools->GetBandMarks().size(), 2u);
    // The release comes with the wrapped x, 415 - 400 = 15, while the move had the unwrapped one.
    // The tool must still select the same two cities.
    tools->OnMapLButtonUp(15.0f, 210.0f);
    EXPECT_TRUE(west.IsSelected());
    EXPECT_TRUE(east.IsSelected());
    EXPECT_FALSE(middle.IsSelected());
    // The marks belong only to the band being drawn. After the release the result is kept in the
    // objects' own selection.
    EXPECT_TRUE(tools->GetBandMarks().empty());
}

TEST_F(MapEditorActionsTest, ANewLabelReadsABCAndMovesWithTheEditTool) {
    State().m_nToolMode = kToolNewLabel;
    Click(120.0f, 80.0f);
    ASSERT_EQ(world->GetMapLabels().size(), 1u);
    // The reference is kept through the move below, so the checks there prove that this same label
    // was shifted and not replaced.
    const CMapLabel& label = *world->GetMapLabels()[0];
    EXPECT_EQ(Narrow(label.m_strText), "ABC");
    EXPECT_FLOAT_EQ(label.m_fAlpha, 0.5f);
    // Placing a label hands over to the edit tool with that label as the edited one, which is why
    // the move below needs no further press.
    EXPECT_EQ(State().m_nToolMode, kToolEditLabel);
    EXPECT_EQ(tools->GetLabelTools()->GetEditedLabel(), &label);
    // Dragged with the button held, the edited label follows the pointer.
    tools->OnMapMouseMove(true, 160.0f, 90.0f);
    EXPECT_FLOAT_EQ(label.m_Location.m_fX, 160.0f);
    EXPECT_FLOAT_EQ(label.m_Location.m_fY, 90.0f);
}

TEST_F(MapEditorActionsTest, TheDeleteKeyInTheSelectToolRemovesTheSelection) {
    CCity& kept = Place(std::make_unique<CCity>(), 100.0f, 100.0f);
    CCity& doomed = Place(std::make_unique<CCity>(), 200.0f, 100.0f);
    doomed.SetSelected(true);
    // The selection is already made, so the key is the same in both tries and only the tool mode
    // differs.
    State().m_nToolMode = kToolDrag;
    tools->OnMapKeyDown(46);
    EXPECT_FALSE(doomed.IsRemoved()) << "only in the select tool";
    State().m_nToolMode = kToolSelect;
    tools->OnMapKeyDown(46);
    // Counts the live cities instead of asking the doomed one, so the check holds whether the
    // object is marked or taken out of the world.
    EXPECT_EQ(Count(enumPoiCity), 1);
    EXPECT_FALSE(kept.IsRemoved());
}
