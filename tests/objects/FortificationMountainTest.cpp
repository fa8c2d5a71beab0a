// Fortifications, mountains and map line points: sections, records and terrain.
#include <gtest/gtest.h>

#include "ObjectsTestKit.h"
#include "core/ByteMap.h"
#include "objects/Fortification.h"
#include "objects/Mountain.h"
#include "world/MapLinePoint.h"

using namespace qel::objtest;

// Adds nothing to the base fixture. Each test builds its own objects, streams and worlds, so no
// test relies on what another one left behind.
class FortificationMountainTest : public ObjectsTest {};

TEST_F(FortificationMountainTest, Z3ReadsTodaysAndTheOldestForm) {
    CFortification fort;
    fort.SetName(CString(L"Fort Ruby"));
    fort.SetOwner(2);
    CByteStream s;
    fort.Serialize(s);
    // The version byte sits at index 3 of the record, behind the tag. The oldest form below has no
    // such byte, and the reader has to tell the two apart.
    EXPECT_EQ(s.GetData()[3], CFortification::kVersion);
    CFortification back;
    // Writing leaves the stream at its end, so it must be rewound before the same bytes can be
    // read.
    s.SetPosition(0);
    back.Deserialize(s);
    EXPECT_FALSE(s.HasOverrun());
    EXPECT_EQ(back.GetName(), CString(L"Fort Ruby"));
    EXPECT_EQ(back.GetOwner(), 2);

    // The oldest form has the 8-bit name right after the tag.
    CByteStream old;
    old.WriteTag("Z3");
    old.WriteStringA("Old Keep");
    CByteStream rest;
    // The qualified call bypasses the fortification's own Serialize and writes just the base class
    // part, which is what follows the name in the oldest form.
    CFortification().CPoiObject::Serialize(rest);
    old.WriteRaw(rest.GetData(), rest.GetLength());
    CFortification fromOld;
    old.SetPosition(0);
    fromOld.Deserialize(old);
    EXPECT_FALSE(old.HasOverrun());
    EXPECT_EQ(fromOld.GetName(), CString(L"Old Keep"));
    // Nothing may be left over: that shows the base part was read from the right place after the
    // old name.
    EXPECT_EQ(old.GetRemaining(), 0);
}

TEST_F(FortificationMountainTest, FlatRecordsCarryNameAndVariant) {
    ObjectWorld w(true);
    CFortification* fort = w.Add<CFortification>();
    fort->SetName(CString(L"Gate"));
    CMountain* mountain = w.Add<CMountain>();
    mountain->m_nVariant = 4;

    CFortification_ServerToPlayerFlat fortFlat;
    // Name and variant have to get through even at the detail level for foreign objects.
    fort->FillServerToPlayerFlat(fortFlat, 1, enumDetailForeign);
    CMountain_ServerToPlayerFlat mountainFlat;
    mountain->FillServerToPlayerFlat(mountainFlat, 1, enumDetailForeign);
    CByteStream s;
    fortFlat.Serialize(s);
    // Both records share one stream back to back, so the mountain is read correctly only if the
    // fortification's reader consumes exactly what its writer produced.
    mountainFlat.Serialize(s);

    s.SetPosition(0);
    CFortification_ServerToPlayerFlat fortRead;
    fortRead.Deserialize(s);
    CMountain_ServerToPlayerFlat mountainRead;
    mountainRead.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    ObjectWorld player(false, 1);
    CFortification* fortCopy = player.Add<CFortification>();
    CMountain* mountainCopy = player.Add<CMountain>();
    fortCopy->ApplyServerToPlayerFlat(fortRead);
    mountainCopy->ApplyServerToPlayerFlat(mountainRead);
    EXPECT_EQ(fortCopy->GetName(), CString(L"Gate"));
    EXPECT_EQ(mountainCopy->m_nVariant, 4);
    // Variants count from 1 and sprite indices from 0, so variant 4 uses sprite 3.
    EXPECT_EQ(mountainCopy->GetSpriteIndex(), 3);

    // A version-1 "Z2" holds an 8-bit name.
    CByteStream old;
    old.WriteTag("Z2");
    old.WriteInt32(1);
    old.WriteStringA("Tower");
    // The base class record must follow the name, as the fortification's reader goes on to read
    // it.
    CPoiObject_ServerToPlayerFlat().Serialize(old);
    old.SetPosition(0);
    CFortification_ServerToPlayerFlat oldRead;
    oldRead.Deserialize(old);
    EXPECT_EQ(oldRead.m_strName, CString(L"Tower"));
}

TEST_F(FortificationMountainTest, AFortificationLetsItsUnitsOutInsteadOfKillingThem) {
    ObjectWorld w(true);
    CFortification* fort = w.Add<CFortification>();
    TestObject* tank = w.Add(enumPoiUnit, 1);
    // The movement letter decides who may enter: 'g' is let in and 'a' is refused.
    tank->m_cMove = 'g';
    TestObject* plane = w.Add(enumPoiUnit, 1);
    plane->m_cMove = 'a';
    EXPECT_TRUE(fort->CanContain(*tank));
    EXPECT_FALSE(fort->CanContain(*plane));
    tank->SetContainer(fort->GetId(), false);
    std::vector<CPoiObject*> selectable;
    fort->AddSelectableObjects(selectable);
    EXPECT_EQ(selectable, std::vector<CPoiObject*>{tank});
    // The tank must survive and end up outside, with container id 0, rather than be removed along
    // with the fortification's contents.
    fort->DestroyContents(3);
    EXPECT_FALSE(tank->IsRemoved());
    EXPECT_EQ(tank->GetContainerId(), 0);
}

TEST_F(FortificationMountainTest, AMountainAtTheCornerMarksAcrossTheSeamsOnlyWhenTheMapWraps) {
    for (bool wrap : {true, false}) {
        ObjectWorld w(true, 0, 4, 100, wrap);  // 25 x 25 cells of land
        // Starting from all zeros, any other code found later was written by MarkTerrain.
        w.world->GetTerrainCodeMap()->Fill(0);
        CMountain* mountain = w.Add<CMountain>();
        mountain->SetPosition(1.0f, 1.0f);
        mountain->MarkTerrain(*w.world);
        CByteMap& codes = *w.world->GetTerrainCodeMap();
        EXPECT_EQ(codes.GetCell(0, 0), CMountain::kMountainCell);
        EXPECT_EQ(codes.GetCell(5, 3), 0) << "corner";
        EXPECT_EQ(codes.GetCell(4, 3), CMountain::kMountainCell);
        // Cells here are 4 units wide, so the mountain at (1, 1) stands in cell (0, 0). On 25
        // cells, index 20 is -5 and 22 is -3, the mirror of the unmarked corner (5, 3). Cell (20,
        // 23) is (-5, -2) and belongs to the mark, but only a wrapping map reaches it.
        EXPECT_EQ(codes.GetCell(20, 22), 0) << "corner across the seams";
        EXPECT_EQ(codes.GetCell(20, 23), wrap ? CMountain::kMountainCell : 0);
        EXPECT_EQ(codes.GetCell(24, 24), wrap ? CMountain::kMountainCell : 0);
        // Index 19 is -6, one cell beyond the mark's reach even when the map wraps.
        EXPECT_EQ(codes.GetCell(19, 0), 0);
    }
}

TEST_F(FortificationMountainTest, LinePointOfVersionTwoScalesItsColourFloats) {
    CByteStream s;
    // The version byte comes first and the kind second, followed by two position floats and three
    // colour floats.
    s.WriteByte(2);
    s.WriteByte(3);
    s.WriteFloat(10.7f);
    s.WriteFloat(-4.2f);
    s.WriteFloat(1.0f);
    s.WriteFloat(0.5f);
    s.WriteFloat(0.0f);
    s.SetPosition(0);
    CMapLinePoint point;
    ASSERT_TRUE(point.Deserialize(s));
    EXPECT_EQ(point.m_byKind, 3);
    EXPECT_EQ(point.m_iX, 10);
    // Positions are cut towards zero: -4.2 becomes -4, where rounding down would give -5. Colours
    // are scaled by 255 and cut as well, so 0.5 gives 127.5 and then 127.
    EXPECT_EQ(point.m_iY, -4);
    EXPECT_EQ(point.m_byRed, 255);
    EXPECT_EQ(point.m_byGreen, 127);
    EXPECT_EQ(point.m_byBlue, 0);
}

TEST_F(FortificationMountainTest, OnlyTheOwnersWorldSendsItsRequests) {
    CFortification fort;
    fort.SetOwner(3);
    // Starts as another class so that the value set by the successful call can be recognised.
    EObjectClass listClass = EObjectClass::Other;
    EXPECT_EQ(fort.MakePlayerToServerFlat(2, listClass), nullptr);
    std::unique_ptr<CBaseObject_Flat> flat = fort.MakePlayerToServerFlat(3, listClass);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(listClass, EObjectClass::Fortification);
    auto* requests = dynamic_cast<CPoiObject_PlayerToServerFlat*>(flat.get());
    ASSERT_NE(requests, nullptr);
    // A fortification without pending orders requests the container it is already in and no
    // removal, so its request changes nothing.
    EXPECT_EQ(requests->m_nRequestedContainer, fort.GetContainerId());
    EXPECT_FALSE(requests->m_bRequestedRemoval);
}
