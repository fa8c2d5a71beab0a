/*
 * Checks how a bucket grid files map objects by position, refiles them when they move and finds
 * those within a range. The fixture pairs the world settings with a grid that points at them, and
 * each test shapes both through MakeWorld before filing its objects, except where having no world
 * is the point. Filing writes the bucket's column and row into the object, and Clear sets them
 * back, so the tests can check both the grid's lists and the object's own record. The expected
 * numbers follow from buckets 100 units wide. The grid holds plain pointers to objects owned by
 * the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "world/PoiBucketGrid.h"
#include "world/WorldBuildDesc.h"

namespace {

class FakePoi : public IPoiBucketObject {
public:
    FakePoi(float x, float y, float view = 0.0f, float attack = 0.0f) : m_x(x), m_y(y), m_view(view), m_attack(attack) {}
    void GetBucketPosition(float& x, float& y) const override {
        x = m_x;
        y = m_y;
    }
    float GetMaxViewRange() const override { return m_view; }
    float GetMaxAttackRange() const override { return m_attack; }
    // Changes the object alone; the grid still has it under the old place until MoveObject is
    // called.
    void MoveTo(float x, float y) {
        m_x = x;
        m_y = y;
    }

private:
    float m_x, m_y, m_view, m_attack;
};

class PoiBucketGridTest : public ::testing::Test {
protected:
    // The grid is given the address of settings, not just the size, so a later change to settings
    // can reach it without another SetWorld.
    void MakeWorld(int width, int height, bool wrapX, bool wrapY) {
        settings.SetWorldSize(width, height);
        settings.m_bWrapX = wrapX;
        settings.m_bWrapY = wrapY;
        grid.SetWorld(&settings);
    }
    // Totals every bucket, which shows up an object left behind in its old bucket or filed twice.
    int CountFiled() const {
        int n = 0;
        for (int c = 0; c < grid.GetColumns(); ++c)
            for (int r = 0; r < grid.GetRows(); ++r) n += static_cast<int>(grid.GetBucket(c, r).size());
        return n;
    }

    // Declared before the grid so that it is destroyed after it; the grid points here.
    CWorldBuildDesc settings;
    CPoiBucketGrid grid;
};

}  // namespace

TEST_F(PoiBucketGridTest, BucketCountsRoundUp) {
    struct Case {
        int width, height, columns, rows;
    };
    // At 1001 wide the last single unit needs an eleventh column. A width of 0 gives no columns,
    // while the rows are still worked out from the height.
    for (const Case& c : {Case{1000, 1000, 10, 10}, Case{1001, 1000, 11, 10}, Case{1800, 1200, 18, 12},
                          Case{50, 1, 1, 1}, Case{0, 1000, 0, 10}}) {
        MakeWorld(c.width, c.height, false, false);
        EXPECT_EQ(grid.GetColumns(), c.columns) << c.width;
        EXPECT_EQ(grid.GetRows(), c.rows) << c.height;
    }
}

TEST_F(PoiBucketGridTest, ObjectsOutsideTheWorldWrapOrGoToTheEdge) {
    struct Case {
        bool wrap;
        float x, y;
        int column, row;
    };
    // With wrap, 1050 becomes 50 and lands in column 0, and -30 becomes 970 and lands in column 9.
    // Without wrap both go to the nearest edge. The 1e30 values lie far beyond the range of int,
    // so they have to be limited before any conversion to a bucket number.
    const Case cases[] = {
        {true, 1050.0f, 10.0f, 0, 0},   // one width round
        {false, 1050.0f, 10.0f, 9, 0},  // nearest edge bucket
        {true, -30.0f, 999.0f, 9, 9},
        {false, -30.0f, -5.0f, 0, 0},
        {false, 1e30f, -1e30f, 9, 0},
    };
    for (const Case& c : cases) {
        MakeWorld(1000, 1000, c.wrap, c.wrap);
        grid.Clear();
        FakePoi poi(c.x, c.y);
        grid.AddObject(&poi);
        EXPECT_EQ(poi.GetBucketColumn(), c.column) << c.x;
        EXPECT_EQ(poi.GetBucketRow(), c.row) << c.y;
        EXPECT_EQ(grid.GetBucket(c.column, c.row).size(), 1u);
        // Clear writes to the filed objects, so it has to run before poi goes out of scope at the
        // end of this pass.
        grid.Clear();
        EXPECT_EQ(poi.GetBucketColumn(), IPoiBucketObject::kNoBucket);
    }
}

TEST_F(PoiBucketGridTest, NotANumberPositionIsFiledWithoutHarm) {
    MakeWorld(1000, 1000, true, false);
    // NaN fails every ordered comparison, and converting it to int is undefined, so it needs a
    // settled place: column 0, even on a wrapping axis. The valid y still counts: 500 gives row 5.
    FakePoi poi(std::numeric_limits<float>::quiet_NaN(), 500.0f);
    grid.AddObject(&poi);
    EXPECT_EQ(poi.GetBucketColumn(), 0);
    EXPECT_EQ(poi.GetBucketRow(), 5);
}

// A move within a bucket's square is told apart without the division: at the
// square's edges, off the world (edge buckets, wraps) and for odd numbers the
// mover must land where a fresh filing of the same place does.
TEST_F(PoiBucketGridTest, MovedObjectLandsWhereAFreshFilingWould) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The largest float below 200 still belongs to column 1, while 200 itself opens column 2.
    const float justBelow = std::nextafter(200.0f, 0.0f);
    struct Place {
        float x, y;
    };
    const Place places[] = {{150.0f, 150.0f}, {200.0f, 150.0f}, {justBelow, 150.0f}, {150.0f, 200.0f},
                            {100.0f, 100.0f}, {0.0f, 0.0f},     {-0.5f, 150.0f},     {1000.0f, 999.9f},
                            {1250.0f, 50.0f}, {-300.0f, 1700.0f}, {nan, 150.0f},     {150.0f, 1e30f}};
    for (bool wrap : {false, true}) {
        MakeWorld(1000, 1000, wrap, wrap);
        for (const Place& from : places)
            for (const Place& to : places) {
                // Each of the 12 places is tried as start and as goal, including a move to the
                // same place: 144 pairs for each wrap setting.
                FakePoi mover(from.x, from.y);
                grid.AddObject(&mover);
                mover.MoveTo(to.x, to.y);
                grid.MoveObject(&mover);
                FakePoi fresh(to.x, to.y);
                grid.AddObject(&fresh);
                EXPECT_EQ(mover.GetBucketColumn(), fresh.GetBucketColumn())
                    << wrap << " " << from.x << "," << from.y << " -> " << to.x << "," << to.y;
                EXPECT_EQ(mover.GetBucketRow(), fresh.GetBucketRow())
                    << wrap << " " << from.x << "," << from.y << " -> " << to.x << "," << to.y;
                // One entry for the mover and one for the fresh object; a third would mean the
                // mover was not taken out of its old bucket.
                EXPECT_EQ(CountFiled(), 2);
                grid.Clear();  // while both are still there to be told
            }
    }
}

TEST_F(PoiBucketGridTest, MoveRefilesOnlyWhenTheBucketChanges) {
    MakeWorld(1000, 1000, false, false);
    // Both start in bucket (1, 1), and a is filed first, so it stands at index 0.
    FakePoi a(110.0f, 120.0f, 30.0f, 5.0f), b(150.0f, 150.0f);
    grid.AddObject(&a);
    grid.AddObject(&b);
    // Asserted rather than expected, because the checks below index into this bucket.
    ASSERT_EQ(grid.GetBucket(1, 1).size(), 2u);

    // Within the bucket: nothing moves, not even the order, and the ranges stay.
    a.MoveTo(190.0f, 101.0f);
    grid.MoveObject(&a);
    EXPECT_EQ(grid.GetBucket(1, 1)[0], &a);
    EXPECT_EQ(grid.GetLargestViewRange(), 30.0f);

    a.MoveTo(250.0f, 120.0f);
    // x = 250 belongs to column 2, so a leaves the old bucket and b moves up to index 0.
    grid.MoveObject(&a);
    EXPECT_EQ(a.GetBucketColumn(), 2);
    ASSERT_EQ(grid.GetBucket(1, 1).size(), 1u);
    EXPECT_EQ(grid.GetBucket(1, 1)[0], &b);
    EXPECT_EQ(grid.GetBucket(2, 1).size(), 1u);
    EXPECT_EQ(CountFiled(), 2);

    // An object in no bucket is filed by a move.
    FakePoi c(900.0f, 900.0f, 0.0f, 80.0f);
    // Filing through a move must also raise the largest ranges, as AddObject does: the attack
    // range goes from a's 5 to 80.
    grid.MoveObject(&c);
    EXPECT_EQ(grid.GetBucket(9, 9).size(), 1u);
    EXPECT_EQ(grid.GetLargestAttackRange(), 80.0f);
    grid.Clear();
    EXPECT_EQ(grid.GetLargestAttackRange(), 0.0f);
    EXPECT_EQ(CountFiled(), 0);
}

TEST_F(PoiBucketGridTest, FindsObjectsNearAPointAcrossTheSeam) {
    MakeWorld(1000, 1000, true, true);
    std::vector<std::unique_ptr<FakePoi>> pois;
    // Around the corner (0, 0) on all four sides of the seams, and far ones.
    for (auto [x, y] : {std::pair{5.0f, 5.0f}, {995.0f, 5.0f}, {5.0f, 995.0f}, {990.0f, 990.0f}, {30.0f, 0.0f},
                        {500.0f, 500.0f}, {960.0f, 50.0f}, {100.0f, 100.0f}}) {
        // Held by pointer so that the addresses given to the grid stay valid when the vector
        // grows.
        pois.push_back(std::make_unique<FakePoi>(x, y));
        grid.AddObject(pois.back().get());
    }
    std::vector<IPoiBucketObject*> found;
    // Across the seams, (995, 5) is about 7 away and (990, 990) about 14. (960, 50) is 40 by 50
    // away, about 64, so it stays out.
    grid.FindWithinRange(0.0f, 0.0f, 40.0f, found);
    std::vector<IPoiBucketObject*> expected = {pois[0].get(), pois[1].get(), pois[2].get(), pois[3].get(), pois[4].get()};
    // Sorted by address because only membership matters here; the order of results has its own
    // test.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    // The same world without wrap sees only the near side.
    MakeWorld(1000, 1000, false, false);
    // Nothing is filed again after the switch, so the objects must still be in their buckets. The
    // five earlier results are still in found and have to be replaced, not added to.
    grid.FindWithinRange(0.0f, 0.0f, 40.0f, found);
    std::sort(found.begin(), found.end());
    std::vector<IPoiBucketObject*> nearSide = {pois[0].get(), pois[4].get()};
    std::sort(nearSide.begin(), nearSide.end());
    EXPECT_EQ(found, nearSide);
}

TEST_F(PoiBucketGridTest, RangeZeroFindsOnlyObjectsExactlyThere) {
    MakeWorld(1000, 1000, false, false);
    FakePoi at(300.0f, 300.0f), near(300.5f, 300.0f), other(300.0f, 300.0f);
    grid.AddObject(&at);
    grid.AddObject(&near);
    grid.AddObject(&other);
    // Starts with an object that must not be found, to show that the search empties the list
    // first. At range 0 the limit is inclusive, so both objects at distance 0 count, in filing
    // order.
    std::vector<IPoiBucketObject*> found = {&near};
    grid.FindWithinRange(300.0f, 300.0f, 0.0f, found);
    EXPECT_EQ(found, (std::vector<IPoiBucketObject*>{&at, &other}));
}

TEST_F(PoiBucketGridTest, ResultsComeColumnByColumnThenRowByRow) {
    MakeWorld(1000, 1000, false, false);
    // These fall in buckets (1, 2), (1, 1) and (2, 1). They are filed in another order than the
    // one expected, so filing order cannot pass for bucket order.
    FakePoi inRow2(150.0f, 250.0f), inRow1(160.0f, 150.0f), inColumn2(250.0f, 110.0f);
    grid.AddObject(&inColumn2);
    grid.AddObject(&inRow2);
    grid.AddObject(&inRow1);
    std::vector<IPoiBucketObject*> found;
    grid.FindWithinRange(200.0f, 200.0f, 200.0f, found);
    EXPECT_EQ(found, (std::vector<IPoiBucketObject*>{&inRow1, &inRow2, &inColumn2}));
}

TEST_F(PoiBucketGridTest, NoWorldOrEmptyWorldFilesNothing) {
    FakePoi poi(10.0f, 10.0f);
    // No world has been set yet, so there is no bucket to file into and the object stays unfiled.
    grid.AddObject(&poi);
    EXPECT_EQ(poi.GetBucketColumn(), IPoiBucketObject::kNoBucket);
    MakeWorld(0, 0, false, false);
    grid.AddObject(&poi);
    // A move normally files an unfiled object, but a world of size 0 has no buckets for it.
    grid.MoveObject(&poi);
    EXPECT_EQ(poi.GetBucketColumn(), IPoiBucketObject::kNoBucket);
    std::vector<IPoiBucketObject*> found;
    grid.FindWithinRange(10.0f, 10.0f, 100.0f, found);
    EXPECT_TRUE(found.empty());

    // A world grown later is sized when the next object is filed.
    settings.SetWorldSize(400, 300);
    // SetWorld is not called again: the grid reads the new size through its pointer to settings,
    // giving 400 / 100 = 4 columns and 300 / 100 = 3 rows.
    grid.AddObject(&poi);
    EXPECT_EQ(grid.GetColumns(), 4);
    EXPECT_EQ(grid.GetRows(), 3);
    EXPECT_EQ(poi.GetBucketColumn(), 0);
    grid.Reset();
    EXPECT_EQ(grid.GetColumns(), 0);
}
