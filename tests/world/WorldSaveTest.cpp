// The world's saved section: round trips, hand-made older versions and the
// refusal of bad data.
#include <gtest/gtest.h>

#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/RoadChunk.h"
#include "world/SemiGeoMap.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldTestKit.h"

using qel::test::RegisterTestWorldTags;
using qel::test::TestEvent;
using qel::test::TestPoi;
using qel::test::TestWorld;

namespace {

// The head of an older section up to and including the area maps, for a
// world of 40 x 40 units (10 x 10 cells) with land in the first column.
void WriteOldHead(CByteStream& s, int version) {
    // The fields carry no names, so their order is the format: one value too many or too few here
    // shifts all that follows. The tests go on with their own entries right after this head.
    s.WriteTag("Xg");
    s.WriteInt32(version);
    // Sections before version 5 have no such flag; the version 5 test expects to find it again in
    // m_bSaved.
    if (version >= 5) s.WriteBool(true);
    CGameCalendar().Serialize(s);
    s.WriteFloat(4.5f);
    CPlayerRelations().Serialize(s);
    s.WriteInt32(0);  // national events
    // Three cell maps follow, filled with 3, 5 and 0. Only the first one gets 12 in column 0,
    // which makes the land; its other 90 cells stay 3.
    for (uint8_t fill : {uint8_t{3}, uint8_t{5}, uint8_t{0}}) {
        s.WriteInt32(10);
        s.WriteInt32(10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) s.WriteByte(fill == 3 && x == 0 ? 12 : fill);
        s.WriteBool(false);
        s.WriteBool(false);
        s.WriteInt32(0);
        s.WriteInt32(40);
        s.WriteInt32(40);
    }
    CBoolMap area;
    // Unlike the cell maps of 10 x 10, the area maps have one entry per unit, hence 40 x 40. The
    // same empty map is written twice.
    area.Create(40, 40);
    area.Serialize(s);
    area.Serialize(s);
    s.WriteInt32(1);  // next free id
    s.WriteInt32(0);  // replay list
}

// Goes last in a section, after the entries a test writes itself: a second run under the tag Xg,
// with 10101 before and after it.
void WriteOldTail(CByteStream& s) {
    s.WriteInt32(10101);
    s.WriteTag("Xg");
    s.WriteInt32(1);
    s.WriteInt32(1);
    s.WriteInt32(0);
    s.WriteInt32(10101);
}

}  // namespace

class WorldSave : public ::testing::Test {
protected:
    // Objects saved under T1 and T2 can be built on loading only once their creators are known to
    // the reader.
    void SetUp() override { RegisterTestWorldTags(); }
};

TEST_F(WorldSave, EverythingRoundTripsAndDerivedMapsAreRecomputed) {
    TestWorld t;
    t.Paint(10, 10, 20, 20);
    // Repaints one cell with land type 9, so that the check after loading cannot pass on the 5
    // that Paint gives the rest.
    t.Paint(12, 12, 12, 12, 10, 9);
    t.world->SetImpassable(15, 15, true);
    TestPoi* city = t.AddCity(11, 11, 2);
    city->m_bStart = true;
    // The unit gets a fixed id instead of 0, so it can be looked up by that number in the loaded
    // world.
    t.world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, 2, 50.0f, 60.0f), 10000003);
    t.world->AddNationalEvent(std::make_unique<TestEvent>(3.25f));
    auto label = std::make_unique<CMapLabel>();
    label->m_strText = CString(L"Harbour");
    label->m_Location = CLocation(44.0f, 48.0f);
    t.world->AddMapLabel(std::move(label));
    t.world->AddMapLabel(std::make_unique<CMapLabel>());  // empty text: not restored
    t.world->CreateMapLinePoint(30.0f, 31.0f, 1.0f, 0.5f, 0.0f);
    t.world->GetOrCreateNationalBordersOfTurn(4)->GetPlayer(2)->AddPoint(11, 19);
    const int chunk = t.world->AddRoadChunk(42.0f, 42.0f);
    t.world->GetRoadChunk(chunk)->AddLink(t.world->AddRoadChunk(46.0f, 42.0f));
    t.world->SetCurrentTime(3.5f);
    t.world->GetRelations().SetRelation(1, 2, enumRelationAlliance);
    t.Refresh();

    CByteStream s;
    t.world->Serialize(s);
    EXPECT_FALSE(t.world->HadSerializeWarning());
    s.SetPosition(0);
    TestWorld back;
    ASSERT_TRUE(back.world->Deserialize(s));
    // The reader has to use up exactly what the writer wrote; a field skipped on either side would
    // show here.
    EXPECT_EQ(s.GetPosition(), s.GetLength());

    CWorldDesc& w = *back.world;
    EXPECT_FLOAT_EQ(w.GetCurrentTime(), 3.5f);
    EXPECT_EQ(w.GetRelation(1, 2), enumRelationAlliance);
    EXPECT_EQ(w.GetTerrainAtCell(12, 12), 10);
    EXPECT_EQ(w.GetLandTypeMap()->GetCell(12, 12), 9);
    EXPECT_TRUE(w.GetImpassableMask()->GetCell(15, 15));
    ASSERT_EQ(w.GetAllObjects().size(), 2u);
    auto* unit = dynamic_cast<TestPoi*>(w.GetPoi(10000003));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->m_fY, 60.0f);
    EXPECT_EQ(w.CountStartCities(), 1);
    ASSERT_EQ(w.GetNationalEvents().size(), 1u);
    EXPECT_FLOAT_EQ(w.GetNationalEvents()[0]->GetTime(), 3.25f);
    ASSERT_EQ(w.GetMapLabels().size(), 1u);
    EXPECT_EQ(w.GetMapLabels()[0]->m_strText, CString(L"Harbour"));
    ASSERT_EQ(w.GetMapLinePoints().size(), 1u);
    // The green part 0.5 is kept as a byte: 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(w.GetMapLinePoints()[0]->m_byGreen, 127);
    ASSERT_NE(w.GetNationalBordersOfTurn(4), nullptr);
    EXPECT_NE(w.GetNationalBordersOfTurn(4)->FindPlayer(2), nullptr);
    ASSERT_NE(w.GetRoadChunk(chunk), nullptr);
    // The second chunk was added right after the first and so has the next number, chunk + 1.
    EXPECT_TRUE(w.GetRoadChunk(chunk)->m_Links.Contains(chunk + 1));
    // Derived data: codes, the city cell, node classes, geos and regions.
    EXPECT_EQ(w.GetTerrainCodeMap()->GetCell(11, 11), kTerrainCodeCity);
    // Cell 9, 10 is water just left of the painted land, which begins at x = 10.
    EXPECT_EQ(w.GetTerrainCodeMap()->GetCell(9, 10), 2);
    EXPECT_EQ(w.GetMapNodeGrid()->GetNode(15, 15)->m_iNodeClass, enumNodeImpassable);
    // Both cells lie in the one painted block, so they have to share a geo.
    EXPECT_EQ(back.GeoAt(11, 11), back.GeoAt(20, 20));
    EXPECT_NE(w.GetSemiGeoMap()->GetRegionAtCell(11, 11), nullptr);
}

TEST_F(WorldSave, SizeMapsMakesCellsBucketsAndAreaMaps) {
    TestWorld t(400);
    t.world->SizeMaps(1000, 1000);
    // Cell maps have a quarter of the size in units: 1000 / 4 = 250, in place of the 100 made for
    // 400 units. The visible area map below has the full 1000.
    EXPECT_EQ(t.world->GetTerrainMap()->GetWidth(), 250);
    EXPECT_EQ(t.world->GetLandTypeMap()->GetCell(3, 3), 5);
    EXPECT_EQ(t.world->GetDrawBucketCount(), 1400);
    EXPECT_EQ(t.world->GetVisibleAreaMap().GetWidth(), 1000);
}

TEST_F(WorldSave, VersionFiveLoadsWithEmptyColouringAndClearMask) {
    CByteStream s;
    WriteOldHead(s, 5);
    s.WriteInt32(0);  // line points
    s.WriteInt32(0);  // animations
    s.WriteSz("");
    // One object entry: the id 9, a flag, then the object with its own tag. GetPoi(9) below relies
    // on this id.
    s.WriteInt32(1);
    s.WriteInt32(9);
    s.WriteBool(true);
    TestPoi(enumPoiCity, 1, 6.0f, 6.0f).Serialize(s);
    s.WriteInt32(0);
    s.WriteInt32(0);  // identities
    WriteOldTail(s);
    s.SetPosition(0);
    // The size has to match the 40 units written in the head, since maps of another size are
    // refused.
    TestWorld t(40);
    ASSERT_TRUE(t.world->Deserialize(s));
    EXPECT_TRUE(t.world->m_bSaved);
    EXPECT_NE(t.world->GetPoi(9), nullptr);
    EXPECT_EQ(t.world->GetMapColoringMap()->GetCell(0, 0), 0);
    EXPECT_FALSE(t.world->GetImpassableMask()->GetCell(0, 0));
    // Column 0 is the land of the head and gets code 5; the water cell beside it gets 2.
    EXPECT_EQ(t.world->GetTerrainCodeMap()->GetCell(0, 5), 5);
    EXPECT_EQ(t.world->GetTerrainCodeMap()->GetCell(1, 5), 2);
}

TEST_F(WorldSave, VersionOneSkipsTheUncountedEntry) {
    CByteStream s;
    WriteOldHead(s, 1);
    s.WriteInt32(0);  // animations
    // The count is 1, but two ids follow: 10000129 with just a 0 after it, and 9 with a whole
    // object. If the first used up the count, object 9 would never be loaded.
    s.WriteInt32(1);  // one counted entry
    s.WriteInt32(10000129);
    s.WriteInt32(0);
    s.WriteInt32(9);
    TestPoi(enumPoiCity, 1, 6.0f, 6.0f).Serialize(s);
    s.WriteInt32(1);
    WriteOldTail(s);
    s.SetPosition(0);
    TestWorld t(40);
    ASSERT_TRUE(t.world->Deserialize(s));
    EXPECT_EQ(t.world->GetAllObjects().size(), 1u);
    EXPECT_NE(t.world->GetPoi(9), nullptr);
}

TEST_F(WorldSave, BadSectionsFailCleanly) {
    TestWorld source;
    source.world->AttachObject(std::make_unique<TestPoi>(enumPoiCity, 1, 6.0f, 6.0f), 9);
    CByteStream good;
    source.world->Serialize(good);

    // An object the reader does not know aborts the load.
    CByteStream unknown(good);
    const std::string bytes(reinterpret_cast<const char*>(good.GetData()), good.GetLength());
    // The length 3 takes the closing zero byte into the search, so only the complete tag matches.
    const size_t tag = bytes.rfind(std::string("T1\0", 3));
    ASSERT_NE(tag, std::string::npos);
    // Changes one byte in the copy and keeps the length, so the unknown tag is the only thing
    // wrong with it.
    unknown.GetData()[tag] = 'Q';
    unknown.SetPosition(0);
    TestWorld a;
    EXPECT_FALSE(a.world->Deserialize(unknown));

    // Every truncation fails without reading past the end.
    for (int cut : {10, 200, good.GetLength() / 2, good.GetLength() - 3}) {
        CByteStream shortened(good);
        // The cuts run from inside the head to three bytes before the end, so a load may not
        // report success before it has read the last value.
        shortened.SetLength(cut);
        shortened.SetPosition(0);
        TestWorld b;
        EXPECT_FALSE(b.world->Deserialize(shortened)) << cut;
    }

    // Maps sized unlike the settings, and worlds beyond the largest size.
    CByteStream other(good);
    other.SetPosition(0);
    // The good section comes from a world of 1000 units with 250 cells a side; this one has 100.
    TestWorld smaller(400);
    EXPECT_FALSE(smaller.world->Deserialize(other));
    TestWorld huge(100);
    // Set after the grids were made for 100 units, so they still have 100 / 4 = 25 cells. The
    // refusal has to come before the maps are resized.
    huge.settings.SetWorldSize(4004, 4000);
    CByteStream again(good);
    again.SetPosition(0);
    EXPECT_FALSE(huge.world->Deserialize(again));
    EXPECT_EQ(huge.world->GetTerrainMap()->GetWidth(), 25);  // nothing was sized
}
