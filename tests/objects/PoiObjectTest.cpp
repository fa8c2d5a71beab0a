// Map objects and owned objects: their sections, drawing order and containers.
#include <gtest/gtest.h>

#include <cstring>

#include "ObjectsTestKit.h"
#include "core/ByteStream.h"

using namespace qel::objtest;

namespace {

// Copies the whole buffer from its start, wherever the stream's position is, so it works after a
// write as well as after a partial read.
std::vector<uint8_t> BytesOf(const CByteStream& s) { return {s.GetData(), s.GetData() + s.GetLength()}; }

// Appends the float's four bytes in the host's own order, unlike PutInt, which fixes the order
// itself.
void PutFloat(std::vector<uint8_t>& out, float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
}

// Appends the lowest byte first, so 300 becomes 2C 01 00 00. The cast to unsigned comes before the
// shift so that negative values shift in zeros instead of copies of the sign bit.
void PutInt(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Rewinds after writing, so the caller's first read starts at byte 0.
CByteStream StreamOf(const std::vector<uint8_t>& bytes) {
    CByteStream s;
    s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    s.SetPosition(0);
    return s;
}

}  // namespace

class PoiObjectTest : public ObjectsTest {};

TEST_F(PoiObjectTest, NewObjectStandsAtFiftyWithKindThree) {
    TestObject poi;
    EXPECT_EQ(poi.GetKind(), 3);
    EXPECT_EQ(poi.GetMapPosition().x, 50.0f);
    EXPECT_EQ(poi.GetMapPosition().y, 50.0f);
    EXPECT_EQ(poi.GetDrawFlags(), 0);
    EXPECT_FALSE(poi.IsRemoved());
    EXPECT_EQ(poi.GetPickRadius(), 14.0f);
}

TEST_F(PoiObjectTest, Y1OfARemovedObjectHasItsGoldenBytesAndReadsBack) {
    ObjectWorld w(false);
    auto made = std::make_unique<TestObject>(enumPoiPlain, 0, 12.5f, 7.25f);
    // The raw pointer is taken before the move below, because the unique_ptr is empty afterwards.
    // It must not be used once w is gone.
    TestObject* poi = made.get();
    ASSERT_EQ(w.world->AttachObject(std::move(made), 17), 17);
    poi->SetRemoved(true);
    CByteStream s;
    // The qualified name bypasses virtual dispatch, so only the base section is written and the Y2
    // fields stay out of the bytes.
    poi->CPoi::Serialize(s);

    // Seventeen bytes in all: four of header, two floats, the removed flag and the id. Both
    // coordinates are exact in binary, so the float comparisons further down need no tolerance.
    std::vector<uint8_t> expected = {'Y', '1', 0, 1};
    PutFloat(expected, 12.5f);
    PutFloat(expected, 7.25f);
    expected.push_back(1);
    PutInt(expected, 17);
    EXPECT_EQ(BytesOf(s), expected);

    TestObject back;
    s.SetPosition(0);
    back.CPoi::Deserialize(s);
    EXPECT_EQ(back.GetMapPosition().x, 12.5f);
    EXPECT_EQ(back.GetMapPosition().y, 7.25f);
    EXPECT_TRUE(back.IsRemoved());
    EXPECT_EQ(back.GetObjectId(), 17);
}

// Here the owner follows the three tag bytes directly, at offset 3, while the stream written in
// the round trip test has it at offset 7. The fields this layout lacks must come back as flag
// player -1 and an empty flag name.
TEST_F(PoiObjectTest, OldY2WithoutVersionTakesTheOwnerAndReadsTheRest) {
    std::vector<uint8_t> bytes = {'Y', '2', 0};
    PutInt(bytes, 3);        // owner (no version)
    PutFloat(bytes, 1.0f);   // reserved
    PutInt(bytes, 7);        // hit points
    bytes.push_back(1);      // launched
    PutFloat(bytes, 2.5f);   // launch time
    PutInt(bytes, 0);        // container
    bytes.push_back(0);      // repairing
    PutFloat(bytes, 1.0f);   // last repair
    PutFloat(bytes, 3.0f);   // last active
    // The base Y1 section is nested inside Y2, after the object's own fields and before the
    // observer count.
    const uint8_t y1[] = {'Y', '1', 0, 1};
    bytes.insert(bytes.end(), y1, y1 + 4);
    PutFloat(bytes, 8.0f);
    PutFloat(bytes, 9.0f);
    bytes.push_back(0);
    PutInt(bytes, 44);
    PutInt(bytes, 0);  // observers
    CByteStream s = StreamOf(bytes);

    TestObject object;
    object.Deserialize(s);
    EXPECT_FALSE(s.HasOverrun());
    EXPECT_EQ(object.GetOwner(), 3);
    EXPECT_EQ(object.GetFlagPlayer(), -1);
    EXPECT_TRUE(object.GetFlagName().IsEmpty());
    EXPECT_EQ(object.GetHitPoints(), 7);
    EXPECT_TRUE(object.IsLaunched());
    EXPECT_EQ(object.GetMapPosition().x, 8.0f);
    EXPECT_EQ(object.GetObjectId(), 44);
    // Nothing may be left over: a field skipped or read too narrow would leave bytes here even if
    // the values above happened to match.
    EXPECT_EQ(s.GetRemaining(), 0);
}

TEST_F(PoiObjectTest, Y2RoundTripsWithObserversAndRejectsBadNumbers) {
    ObjectWorld w(true);
    TestObject* object = w.Add(enumPoiCity, 2, 40.0f, 60.0f);
    object->SetFlag(5, CString(L"Pirates"));
    object->SetHitPoints(9);
    object->AddEvent(MakeTestEvent(EGameEventKind::Location, 1.6f, 0, 0, 0, 41.0f, 60.0f));
    CByteStream s;
    object->Serialize(s);

    TestObject back;
    s.SetPosition(0);
    back.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(back.GetOwner(), 2);
    EXPECT_EQ(back.GetFlagPlayer(), 5);
    EXPECT_EQ(back.GetFlagName(), CString(L"Pirates"));
    EXPECT_EQ(back.GetHitPoints(), 9);
    ASSERT_EQ(back.GetObservers().size(), object->GetObservers().size());
    ASSERT_NE(back.GetObserver(2), nullptr);
    EXPECT_EQ(back.GetObserver(0)->GetBlocks().back()->m_lstEvents.size(),
              object->GetObserver(0)->GetBlocks().back()->m_lstEvents.size());

    // Owner 11, a negative container and an observer count beyond the bytes each fail the load.
    const int ownerAt = 3 + 4;
    // Comes to 44. After the owner come 4 bytes of flag player, 16 for the name, the reserved
    // float, the hit points, the launched byte and the launch time. The seven letters of "Pirates"
    // take eight two-byte units, so another name length above moves this offset.
    const int containerAt = ownerAt + 4 + 4 + 2 * 8 + 4 + 4 + 1 + 4;
    struct Case {
        int offset;
        int32_t value;
    };
    // The third case is only a marker for the truncation below. Its value 0 is never written.
    for (const Case& c : {Case{ownerAt, 11}, Case{containerAt, -4}, Case{s.GetLength() - 4, 0}}) {
        // Each case starts from a fresh copy, so it carries one defect only and its overrun can't
        // come from the case before.
        std::vector<uint8_t> bytes = BytesOf(s);
        if (c.offset == s.GetLength() - 4) {
            // Cut the stream inside the last observer.
            bytes.resize(bytes.size() - 20);
        } else {
            std::memcpy(bytes.data() + c.offset, &c.value, 4);
        }
        CByteStream bad = StreamOf(bytes);
        TestObject failed;
        failed.Deserialize(bad);
        EXPECT_TRUE(bad.HasOverrun()) << "case at " << c.offset;
    }
}

// The key is a sum. With row 30, two containers around the unit and layer 1 it is 282. Landing
// adds 1 and drops the layer's 50, giving 233, and row 31 then gives 234.
TEST_F(PoiObjectTest, DrawKeysFollowRowDepthLandingAndLayer) {
    ObjectWorld w(false);
    TestObject* outer = w.Add(enumPoiCity, 1, 10.0f, 30.0f);
    TestObject* middle = w.Add(enumPoiUnit, 1, 10.0f, 30.0f);
    TestObject* unit = w.Add(enumPoiUnit, 1, 10.0f, 30.0f);
    middle->EnterContainer(outer->GetId());
    unit->EnterContainer(middle->GetId());
    unit->m_iLayer = 1;
    unit->UpdateDrawOrder(0);
    EXPECT_EQ(unit->GetDrawKey(), 30 + 2 + 200 + 50);
    EXPECT_EQ(unit->GetSortedKey(), unit->GetDrawKey());

    // Landed: one more and no layer. The row has not changed, so only frame 30 % 20 re-keys.
    unit->m_bLanded = true;
    // Frame 3 is not the turn of row 30, so the key stays at 282 although the landed flag is
    // already set.
    unit->UpdateDrawOrder(3);
    EXPECT_EQ(unit->GetDrawKey(), 30 + 2 + 200 + 50);
    unit->UpdateDrawOrder(10);
    EXPECT_EQ(unit->GetDrawKey(), 30 + 2 + 1 + 200);

    // A move to another row re-keys at once.
    unit->SetPosition(10.0f, 31.0f);
    unit->UpdateDrawOrder(3);
    EXPECT_EQ(unit->GetDrawKey(), 31 + 2 + 1 + 200);

    // A removed group keeps its old key.
    TestObject* group = w.Add(enumPoiUnitGroup, 1, 10.0f, 30.0f);
    group->UpdateDrawOrder(0);
    const int key = group->GetDrawKey();
    group->SetRemoved(true);
    // Row 90 differs from the keyed row 30, and 90 % 20 is 10, the frame used next. Both reasons
    // to re-key are therefore present, and only the removal can explain the unchanged key.
    group->SetPosition(10.0f, 90.0f);
    group->UpdateDrawOrder(10);
    EXPECT_EQ(group->GetDrawKey(), key);
}

TEST_F(PoiObjectTest, CarriedListsSortGroupsThenSeaGroundAirThenNameThenHitPoints) {
    struct Unit {
        int kind;
        char move;
        const wchar_t* name;
        int hp;
    };
    const std::vector<Unit> units = {
        {enumPoiUnit, 'a', L"Fighter", 3}, {enumPoiUnit, 'g', L"Tank", 2},    {enumPoiUnit, 's', L"Ship", 5},
        {enumPoiUnitGroup, 0, L"", 1},     {enumPoiUnit, 'g', L"Infantry", 4}, {enumPoiUnit, 'g', L"Tank", 6},
    };
    // Reads as the group, Ship, Infantry, Tank with 6 hit points, Tank with 2, Fighter. Names sort
    // upwards within a movement kind, while equal names put the higher hit points first.
    const std::vector<int> expectedOrder = {3, 2, 4, 5, 1, 0};  // indices into units
    // Every rotation of the arrival order gives the same list.
    for (size_t start = 0; start < units.size(); ++start) {
        ObjectWorld w(false);
        TestObject* city = w.Add(enumPoiCity, 1);
        std::vector<TestObject*> made;
        for (const Unit& u : units) {
            TestObject* o = w.Add(u.kind, 1);
            o->m_cMove = u.move;
            o->m_strTemplate = u.name;
            o->m_strExternal = u.name;
            o->SetHitPoints(u.hp);
            made.push_back(o);
        }
        // With start 2 the units enter as 2, 3, 4, 5, 0, 1. The fields that decide the order were
        // all filled in before the first one enters.
        for (size_t i = 0; i < made.size(); ++i) made[(start + i) % made.size()]->EnterContainer(city->GetId());
        // Rebuilt in each round, since the pointers belong to that round's world.
        std::vector<CPoiObject*> expected;
        for (int i : expectedOrder) expected.push_back(made[static_cast<size_t>(i)]);
        EXPECT_EQ(city->GetCarried(), expected) << "arrival rotation " << start;
        // The lists of the screens (the city list's units) take the same six.
        std::vector<IWorldPoi*> listed;
        city->CollectContainedUnits(listed);
        EXPECT_EQ(listed, std::vector<IWorldPoi*>(expected.begin(), expected.end())) << "arrival rotation " << start;
    }
}

TEST_F(PoiObjectTest, ContainerDepthStopsAtTenAndLoopsAreRefused) {
    ObjectWorld w(false);
    std::vector<TestObject*> chain;
    for (int i = 0; i < 13; ++i) chain.push_back(w.Add(enumPoiUnit, 1));
    // Afterwards chain[i] has i carriers around it, so chain[3] reports its true depth of 3 and
    // chain[12] reports 10 instead of 12.
    for (int i = 1; i < 13; ++i) chain[i]->EnterContainer(chain[i - 1]->GetId());
    EXPECT_EQ(chain[12]->GetContainerDepth(), 10);
    EXPECT_EQ(chain[3]->GetContainerDepth(), 3);
    // The outermost object cannot enter something inside it.
    chain[0]->EnterContainer(chain[2]->GetId());
    EXPECT_EQ(chain[0]->GetContainerId(), 0);
    // Carried objects stand where their carrier stands.
    chain[0]->SetPosition(77.0f, 33.0f);
    EXPECT_EQ(chain[5]->GetMapPosition().x, 77.0f);
}

TEST_F(PoiObjectTest, SavingAndLoadingKeepsEveryContainerLink) {
    ObjectWorld w(false);
    TestObject* city = w.Add(enumPoiCity, 1);
    TestObject* ship = w.Add(enumPoiUnit, 1);
    TestObject* tank = w.Add(enumPoiUnit, 1);
    ship->m_cMove = 's';
    tank->m_cMove = 'g';
    tank->EnterContainer(ship->GetId());
    ship->EnterContainer(city->GetId());
    std::vector<CByteStream> saved(3);
    const std::vector<TestObject*> objects = {city, ship, tank};
    for (size_t i = 0; i < 3; ++i) objects[i]->Serialize(saved[i]);

    // Contents before their containers and the other way round.
    for (const std::vector<size_t>& order : {std::vector<size_t>{2, 1, 0}, std::vector<size_t>{0, 1, 2}}) {
        ObjectWorld loaded(false);
        std::vector<TestObject*> back(3);
        for (size_t i : order) {
            auto object = std::make_unique<TestObject>(i == 0 ? enumPoiCity : enumPoiUnit);
            // The same saved streams serve both orders, so each must be rewound before it is read
            // again.
            saved[i].SetPosition(0);
            object->Deserialize(saved[i]);
            back[i] = object.get();
            // The id is read before the call below because the move leaves object empty.
            const int id = object->GetObjectId();
            ASSERT_EQ(loaded.world->AttachObject(std::move(object), id), id);
        }
        back[1]->m_cMove = 's';
        back[2]->m_cMove = 'g';
        // A carried list holds direct contents only: the tank appears under the ship and not under
        // the city, yet it still counts as inside the city.
        EXPECT_EQ(back[0]->GetCarried(), std::vector<CPoiObject*>{back[1]});
        EXPECT_EQ(back[1]->GetCarried(), std::vector<CPoiObject*>{back[2]});
        EXPECT_EQ(back[2]->GetContainer(), back[1]);
        EXPECT_TRUE(back[2]->IsInsideCity());
    }
}

TEST_F(PoiObjectTest, AWorldOfNestedContainersDeletesClean) {
    const int before = CGameEvent::GetLiveCount();
    {
        // The inner scope destroys the world before the live events are compared with the count
        // taken at the start.
        ObjectWorld w(true);
        TestObject* city = w.Add(enumPoiCity, 1);
        TestObject* ship = w.Add(enumPoiUnit, 1);
        TestObject* tank = w.Add(enumPoiUnit, 1);
        ship->SetContainer(city->GetId(), false);
        tank->SetContainer(ship->GetId(), false);
        // The count goes through nested containers: the ship directly and the tank inside it.
        EXPECT_EQ(city->CountCarriedUnits(), 2);
        // The ship's death passes to its cargo, and the tank gets the same cause, 3.
        ship->Die(3);
        EXPECT_TRUE(tank->IsRemoved());
        EXPECT_EQ(tank->GetDeathCause(), 3);
        // The dead, carried or carrying, are not counted.
        EXPECT_EQ(city->CountCarriedUnits(), 0);
    }
    EXPECT_EQ(CGameEvent::GetLiveCount(), before);
}

TEST_F(PoiObjectTest, RangeCountsFromFourAndAHalfUnitsApart) {
    ObjectWorld w(true);
    TestObject* a = w.Add(enumPoiUnit, 1, 100.0f, 100.0f);
    TestObject* b = w.Add(enumPoiUnit, 2, 104.5f, 100.0f);
    struct Case {
        float range;
        float bx;
        bool within;
    };
    // The distance less 4.5 must be strictly below the range. At 106.4 that is 1.9 against 2.0 and
    // passes, while 106.5 gives exactly 2.0 and fails, as does 0 against 0.
    for (const Case& c : {Case{0.01f, 104.5f, true}, Case{0.0f, 104.5f, false}, Case{2.0f, 106.4f, true},
                          Case{2.0f, 106.5f, false}}) {
        a->m_fView = c.range;
        b->SetPosition(c.bx, 100.0f);
        EXPECT_EQ(a->IsWithinRangeOf(*b), c.within) << c.range << " at " << c.bx;
    }
    // The same owner is always within range.
    b->SetOwner(1);
    a->m_fView = 0.0f;
    EXPECT_TRUE(a->IsWithinRangeOf(*b));
}

TEST_F(PoiObjectTest, APlayersWorldAnswersForItsOwnPlayer) {
    // The second argument makes player 2 the local player, whose view the checks below take.
    ObjectWorld w(false, 2);
    // Each call records one direction, so the alliance between 2 and 3 takes two. Player 4 is
    // given no relation and serves as the outsider.
    w.world->GetRelations().SetRelation(2, 3, 3);
    w.world->GetRelations().SetRelation(3, 2, 3);
    TestObject* own = w.Add(enumPoiCity, 2);
    TestObject* ally = w.Add(enumPoiCity, 3);
    TestObject* other = w.Add(enumPoiCity, 4);
    EXPECT_TRUE(own->IsOwnedByLocalPlayer());
    EXPECT_FALSE(ally->IsOwnedByLocalPlayer());
    EXPECT_TRUE(ally->IsAlliedToLocalPlayer());
    EXPECT_FALSE(other->IsAlliedToLocalPlayer());
    EXPECT_TRUE(own->IsVisibleToViewer());
    // Only an ally's or one's own container may be entered.
    EXPECT_TRUE(ally->CanBeEnteredBy(*own));
    EXPECT_FALSE(other->CanBeEnteredBy(*own));
}
