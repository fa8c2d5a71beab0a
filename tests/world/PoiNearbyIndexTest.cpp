// The index of object positions must answer exactly as a scan of every
// object with the world's distance, in the same order, seams included.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Random.h"
#include "world/PoiNearbyIndex.h"
#include "world/WorldTestKit.h"

using qel::test::TestPoi;
using qel::test::TestWorld;

namespace {

// skipOwner < 0: every owner.
std::vector<IWorldPoi*> ScanNear(const CWorldDesc& world, float x, float y, float range, int skipOwner = -1) {
    std::vector<IWorldPoi*> out;
    for (IWorldPoi* poi : world.GetAllObjects()) {
        if (poi->GetOwner() == skipOwner) continue;
        float ox = 0.0f, oy = 0.0f;
        poi->GetPosition(ox, oy);
        if (world.GetDistance(x, y, ox, oy) <= range) out.push_back(poi);
    }
    return out;
}

float Coordinate(float low, float high) {
    return low + (high - low) * static_cast<float>(qel::Rand() % 10001) / 10000.0f;
}

// A point of two coordinates, x drawn first: compilers work out a call's
// arguments in different orders.
std::pair<float, float> Point(float low, float high) {
    const float x = Coordinate(low, high);
    return {x, Coordinate(low, high)};
}

std::vector<IWorldPoi*> Found(const CPoiNearbyIndex& index, const std::vector<int>& entries) {
    std::vector<IWorldPoi*> out;
    for (int entry : entries) out.push_back(index.GetObject(entry));
    return out;
}

TestPoi* Add(TestWorld& t, float x, float y, int owner = 1) {
    auto poi = std::make_unique<TestPoi>(enumPoiUnit, owner, x, y);
    TestPoi* raw = poi.get();
    t.world->AttachObject(std::move(poi), 0);
    return raw;
}

}  // namespace

TEST(PoiNearbyIndex, AgreesWithAScanOfEveryObject) {
    struct Case {
        int size;
        bool wrapX, wrapY;
        float low, high;  // where objects stand (off the map only where no axis wraps)
    };
    const Case cases[] = {
        {1000, true, true, 0.0f, 1000.0f},
        {1030, true, false, 0.0f, 1030.0f},  // not a whole number of buckets
        {1000, false, false, -80.0f, 1080.0f},
        {120, true, true, 0.0f, 120.0f},  // ranges round the whole world
    };
    for (const Case& c : cases) {
        qel::SRand(7);
        TestWorld t(c.size, c.wrapX, c.wrapY);
        const float edges[] = {0.0f, static_cast<float>(c.size), 0.5f, static_cast<float>(c.size) - 0.5f};
        for (float x : edges)
            for (float y : edges) Add(t, x, y);
        for (int i = 0; i < 400; ++i) {
            const auto [x, y] = Point(c.low, c.high);
            Add(t, x, y, i % 4);
        }
        t.world->BuildNearbyIndex();
        const CPoiNearbyIndex* index = t.world->GetNearbyIndex();
        ASSERT_NE(index, nullptr);
        const float ranges[] = {0.0f, 3.0f, 49.9f, 100.0f, 125.0f, 333.0f, 600.0f};
        for (int q = 0; q < 300; ++q) {
            const bool seam = q % 3 == 0;
            const float x = seam ? edges[q % 4] : Coordinate(0.0f, static_cast<float>(c.size));
            const float y = Coordinate(0.0f, static_cast<float>(c.size));
            const float range = ranges[q % 7];
            std::vector<int> found;
            ASSERT_TRUE(index->Collect(x, y, range, found));
            EXPECT_EQ(Found(*index, found), ScanNear(*t.world, x, y, range))
                << c.size << " at " << x << "," << y << " r " << range;
            const int owner = q % 4;
            ASSERT_TRUE(index->CollectOthers(x, y, range, owner, found));
            EXPECT_EQ(Found(*index, found), ScanNear(*t.world, x, y, range, owner))
                << c.size << " at " << x << "," << y << " r " << range << " less owner " << owner;
        }
    }
}

// Objects put on the rim of the range (by sine and cosine, so rounding puts
// some a hair inside and some a hair outside): the index keeps exactly those
// the world's distance keeps, across the seam too.
TEST(PoiNearbyIndex, ObjectsOnTheRimAreTakenAsTheWorldsDistanceTakesThem) {
    TestWorld t(1000, true, true);
    const float centres[][2] = {{500.0f, 500.0f}, {3.0f, 997.5f}};
    const float ranges[] = {5.0f, 28.0f, 49.9f, 100.0f};
    for (const auto& centre : centres)
        for (float range : ranges)
            for (int step = 0; step < 90; ++step) {
                const double angle = step * 0.0698131700797732;  // 4 degrees
                float x = centre[0] + range * static_cast<float>(std::cos(angle));
                float y = centre[1] + range * static_cast<float>(std::sin(angle));
                t.settings.WrapPoint(x, y);
                Add(t, x, y, step % 3);
            }
    t.world->BuildNearbyIndex();
    const CPoiNearbyIndex* index = t.world->GetNearbyIndex();
    ASSERT_NE(index, nullptr);
    for (const auto& centre : centres)
        for (float range : ranges) {
            std::vector<int> found;
            ASSERT_TRUE(index->Collect(centre[0], centre[1], range, found));
            const std::vector<IWorldPoi*> scanned = ScanNear(*t.world, centre[0], centre[1], range);
            EXPECT_EQ(Found(*index, found), scanned) << centre[0] << "," << centre[1] << " r " << range;
            ASSERT_TRUE(index->CollectOthers(centre[0], centre[1], range, 1, found));
            EXPECT_EQ(Found(*index, found), ScanNear(*t.world, centre[0], centre[1], range, 1));
        }
}

// The turn loop builds in the room the dropped index left: a rebuild after
// moves, new objects, a shorter list, and an index that could not be used
// answers as a first build does.
TEST(PoiNearbyIndex, ARebuildAnswersAsAFirstBuild) {
    qel::SRand(11);
    TestWorld t(1000, true, true);
    std::vector<TestPoi*> pois;
    for (int i = 0; i < 300; ++i) {
        const auto [x, y] = Point(0.0f, 1000.0f);
        pois.push_back(Add(t, x, y, i % 3));
    }
    auto expectAgrees = [&t](const char* when) {
        t.world->DropNearbyIndex();
        t.world->BuildNearbyIndex();
        const CPoiNearbyIndex* index = t.world->GetNearbyIndex();
        ASSERT_NE(index, nullptr);
        const CPoiNearbyIndex fresh(*t.world);
        ASSERT_TRUE(index->IsUsable()) << when;
        EXPECT_EQ(index->GetCount(), fresh.GetCount()) << when;
        ASSERT_EQ(index->GetFiledCount(), fresh.GetFiledCount()) << when;
        for (int slot = 0; slot < fresh.GetFiledCount(); ++slot)
            EXPECT_EQ(index->GetFiledEntry(slot), fresh.GetFiledEntry(slot)) << when << " slot " << slot;
        for (int q = 0; q < 60; ++q) {
            const float x = Coordinate(0.0f, 1000.0f);
            const float y = Coordinate(0.0f, 1000.0f);
            std::vector<int> found;
            ASSERT_TRUE(index->Collect(x, y, 120.0f, found));
            EXPECT_EQ(Found(*index, found), ScanNear(*t.world, x, y, 120.0f)) << when;
        }
    };
    t.world->BuildNearbyIndex();
    const uint64_t first = t.world->GetNearbyIndex()->GetSerial();
    for (TestPoi* poi : pois) {
        const auto [x, y] = Point(0.0f, 1000.0f);
        poi->SetPosition(x, y);
    }
    expectAgrees("after moves");
    EXPECT_NE(t.world->GetNearbyIndex()->GetSerial(), first);

    // The rebuilt index must list the new objects too, not the list it kept.
    for (int i = 0; i < 40; ++i) {
        const auto [x, y] = Point(0.0f, 1000.0f);
        pois.push_back(Add(t, x, y, 2));
    }
    expectAgrees("after new objects");

    for (int i = 0; i < 100; ++i) t.world->RemovePoi(pois[static_cast<size_t>(i)]->GetId());
    expectAgrees("after a shorter list");

    // Off the wrapping map: nothing answered, then back in use once it returns.
    pois[200]->SetPosition(1200.0f, 500.0f);
    t.world->DropNearbyIndex();
    t.world->BuildNearbyIndex();
    std::vector<int> found;
    EXPECT_FALSE(t.world->GetNearbyIndex()->Collect(500.0f, 500.0f, 50.0f, found));
    EXPECT_EQ(t.world->GetNearbyIndex()->GetFiledCount(), 0);
    pois[200]->SetPosition(20.0f, 500.0f);
    expectAgrees("after an index that could not be used");
}

TEST(PoiNearbyIndex, NotesWhoSeesEachObject) {
    TestWorld t(1000);
    t.settings.m_iPlayerCount = 3;
    TestPoi* a = Add(t, 10.0f, 10.0f);
    a->m_iSeenBy = 3;
    t.world->BuildNearbyIndex();
    const CPoiNearbyIndex* index = t.world->GetNearbyIndex();
    for (int player = -1; player <= 40; ++player) EXPECT_EQ(index->IsSeenBy(0, player), a->IsSeenBy(player)) << player;
}

TEST(PoiNearbyIndex, DeclinesWhatItCannotBoundAndGoesWithTheObjectList) {
    TestWorld t(1000, true, true);
    Add(t, 500.0f, 500.0f);
    t.world->BuildNearbyIndex();
    std::vector<int> found;
    // A query point off a wrapping map is left to the scan.
    EXPECT_FALSE(t.world->GetNearbyIndex()->Collect(-10.0f, 500.0f, 50.0f, found));
    EXPECT_FALSE(t.world->GetNearbyIndex()->Collect(500.0f, 500.0f, -1.0f, found));

    // A new object makes the index stale: the world drops it.
    Add(t, 510.0f, 500.0f);
    EXPECT_EQ(t.world->GetNearbyIndex(), nullptr);

    // An object off a wrapping map: the index declines every question.
    Add(t, 1200.0f, 500.0f);
    t.world->BuildNearbyIndex();
    EXPECT_FALSE(t.world->GetNearbyIndex()->Collect(500.0f, 500.0f, 50.0f, found));
    t.world->DropNearbyIndex();
    EXPECT_EQ(t.world->GetNearbyIndex(), nullptr);
}
