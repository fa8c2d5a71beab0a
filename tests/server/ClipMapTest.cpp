// Map clipping: cropping shifts every grid and object and drops what falls
// outside; enlarging keeps everything; the current rectangle changes nothing.
#include <gtest/gtest.h>

#include "ServerTestKit.h"

#include "core/BitGrid.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"

namespace qel::servertest {
namespace {

// Gives each test a world 400 units wide with cells of 4 units, so 100 cells across. Objects and
// marker cells are placed on both sides of x 100, where the cropping test cuts.
class ClipMap : public ::testing::Test {
protected:
    ClipMap() : game({enumLocalPlayer, enumRemotePlayer}, 400) {
        CWorldDescServer& world = game.World();
        // A marker cell at (30, 5), i.e. world x 120.
        for (CByteMap* map : {world.GetTerrainMap(), world.GetLandTypeMap(), world.GetMapColoringMap()})
            map->SetCell(30, 5, 7);
        world.GetImpassableMaskRef().SetCell(30, 5, 1);
        for (float x : {50.0f, 150.0f, 390.0f}) ids.push_back(game.Add(enumPoiUnit, 1, x, 60.0f)->GetId());
        world.CreateMapLinePoint(120.0f, 20.0f, 1.0f, 0.0f, 0.0f);
        world.CreateMapLinePoint(60.0f, 20.0f, 1.0f, 0.0f, 0.0f);
        for (float x : {80.0f, 300.0f}) {
            auto label = std::make_unique<CMapLabel>();
            label->m_strText = L"Here";
            label->m_Location = CLocation(x, 40.0f);
            world.AddMapLabel(std::move(label));
        }
    }

    // Uses the object without a null check, so the id must belong to an object that is still in
    // the world.
    float XOf(int id) {
        float x = 0.0f, y = 0.0f;
        game.World().GetPoi(id)->GetPosition(x, y);
        return x;
    }

    // An object may be gone from the world or still be listed but marked removed; both count as
    // absent.
    bool Present(int id) {
        IWorldPoi* poi = game.World().GetPoi(id);
        return poi && !poi->IsRemoved();
    }

    ServerGame game;
    std::vector<int> ids;
};

TEST_F(ClipMap, CroppingShiftsGridsAndObjectsAndDropsWhatFallsOutside) {
    CWorldDescServer& world = game.World();
    // The arguments are left, top, width and height. The new rectangle runs from x 100 to 500, so
    // it cuts 100 units off the left and reaches 100 units past the old right edge.
    world.ClipMap(100, 0, 400, 400);

    EXPECT_EQ(world.GetSettings()->m_iWorldWidth, 400);
    EXPECT_EQ(world.GetSettings()->m_iCellsX, 100);
    for (CByteMap* map : {world.GetTerrainMap(), world.GetLandTypeMap()}) {
        EXPECT_EQ(map->GetWidth(), 100);
        EXPECT_EQ(map->GetCell(5, 5), 7);  // the marker moved 25 cells left
        // Old columns 25 to 99 land on 0 to 74. Columns 75 to 99 lie beyond the old edge and are
        // filled with 1.
        for (int x = 75; x < 100; ++x) EXPECT_EQ(map->GetCell(x, 10), 1) << x;
    }
    EXPECT_EQ(world.GetMapColoringMap()->GetCell(5, 5), 7);
    EXPECT_TRUE(world.GetImpassableMaskRef().GetCell(5, 5));
    EXPECT_FALSE(world.GetImpassableMaskRef().GetCell(30, 5));

    // Positions move by -100: the unit at 50 would land at -50 and is dropped, while 150 becomes
    // 50 and 390 becomes 290.
    EXPECT_FALSE(Present(ids[0]));
    ASSERT_TRUE(Present(ids[1]));
    EXPECT_FLOAT_EQ(XOf(ids[1]), 50.0f);
    ASSERT_TRUE(Present(ids[2]));
    EXPECT_FLOAT_EQ(XOf(ids[2]), 290.0f);

    // The point at 120 moves to 20 and the one at 60 falls outside. Of the labels, 300 moves to
    // 200 and 80 is lost.
    ASSERT_EQ(world.GetMapLinePoints().size(), 1u);
    EXPECT_EQ(world.GetMapLinePoints()[0]->m_iX, 20);
    ASSERT_EQ(world.GetMapLabels().size(), 1u);
    EXPECT_FLOAT_EQ(world.GetMapLabels()[0]->m_Location.m_fX, 200.0f);
    EXPECT_EQ(game.m_Host.m_iMapClipped, 1);
}

TEST_F(ClipMap, EnlargingKeepsEverythingAndFillsNewCells) {
    CWorldDescServer& world = game.World();
    world.ClipMap(0, 0, 800, 600);
    EXPECT_EQ(world.GetSettings()->m_iWorldHeight, 600);
    // The code map is derived from the others; the rest keep their bytes.
    for (CByteMap* map : {world.GetTerrainMap(), world.GetLandTypeMap(), world.GetMapColoringMap()}) {
        EXPECT_EQ(map->GetWidth(), 200);
        EXPECT_EQ(map->GetHeight(), 150);
        EXPECT_EQ(map->GetCell(30, 5), 7);
        // This cell lies outside the old grid of 100 by 100, so it shows the fill value.
        EXPECT_EQ(map->GetCell(150, 120), 1);
    }
    for (int id : ids) EXPECT_TRUE(Present(id));
    EXPECT_FLOAT_EQ(XOf(ids[0]), 50.0f);
    EXPECT_EQ(world.GetMapLinePoints().size(), 2u);
    EXPECT_EQ(world.GetMapLabels().size(), 2u);
    // This map is sized in world units, not in cells, so its width is 800 where the grids above
    // have 200.
    EXPECT_EQ(world.GetVisibleAreaMap().GetWidth(), 800);
}

TEST_F(ClipMap, CurrentRectangleChangesNothing) {
    CWorldDescServer& world = game.World();
    // The cells are copied, since a kept pointer would show any change on both sides of the
    // comparison.
    const std::vector<uint8_t> before(world.GetTerrainMap()->GetCells(), world.GetTerrainMap()->GetCells() + 100 * 100);
    world.ClipMap(0, 0, 400, 400);
    EXPECT_EQ(std::vector<uint8_t>(world.GetTerrainMap()->GetCells(), world.GetTerrainMap()->GetCells() + 100 * 100),
              before);
    EXPECT_FLOAT_EQ(XOf(ids[0]), 50.0f);
    EXPECT_EQ(world.GetMapLabels().size(), 2u);
    // The host is told of a clip only when the rectangle really changes.
    EXPECT_EQ(game.m_Host.m_iMapClipped, 0);
}

}  // namespace
}  // namespace qel::servertest
