// Unit orders: their save section and flat record, the kinds they are given,
// copies with meeting points, and the server's check of a player's records.
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "objects/OrdersTestKit.h"

using namespace qel::ordertest;

namespace {

// Writes an order section of an older version by hand.
struct OldOrderSection {
    // The cases below fill these fields by position, so their order is part of how the struct is
    // used. sentryTurns may be given for a version that does not write it, which shows that the
    // reader keeps its default there.
    int version = 6;
    bool capture = false;
    bool cityOrAirfield = false;
    int mode = 0;
    int sentryTurns = 7;
    std::vector<int> candidates;
    int32_t candidateCount = -1;  // -1: the list's own count

    CByteStream Write() const {
        CByteStream s;
        s.WriteTag("YA");
        s.WriteInt32(version);
        s.WriteInt32(enumType_Attack);
        s.WriteBool(true);  // end when engaged
        // Version 1 has only the two bools, version 2 writes both the bools and the int, and from
        // version 3 on the int stands alone. A reader therefore has to consume both forms for
        // version 2.
        if (version <= 2) {
            s.WriteBool(capture);
            s.WriteBool(cityOrAirfield);
        }
        if (version >= 2) s.WriteInt32(mode);
        // The ad-hoc block sits between the mode and the sentry settings and takes one bool, a
        // float and three more bools. Reading it for version 5 would eat the sentry fields that
        // follow.
        if (version >= 6) {
            s.WriteBool(true);
            s.WriteFloat(33.0f);
            s.WriteBool(false);
            s.WriteBool(true);
            s.WriteBool(false);
        }
        if (version >= 4) {
            s.WriteBool(true);
            s.WriteInt32(sentryTurns);
        }
        s.WriteBool(false);      // finished
        s.WriteInt32(5);         // mobile
        s.WriteInt32(6);         // target
        s.WriteFloat(10.0f);
        s.WriteFloat(20.0f);
        s.WriteAnsiString(CString(L"Capture"));
        if (version >= 5) {
            // A count set by hand can disagree with the ids that follow, which is how the test of
            // bad counts builds its section.
            s.WriteInt32(candidateCount >= 0 ? candidateCount : static_cast<int32_t>(candidates.size()));
            for (int c : candidates) s.WriteInt32(c);
        }
        s.WriteInt32(0);         // meeting point
        s.WriteFloat(0.5f);      // elapsed
        CMovePath path;
        // The path is written by the current CMovePath code, so only the order's own fields follow
        // the old layout.
        path.Serialize(s);
        s.WriteInt32(0);         // regions
        s.WriteInt32(77);        // id
        s.SetPosition(0);
        return s;
    }
};

}  // namespace

TEST(UnitOrderSave, CurrentVersionRoundTripsWithAdHocBlock) {
    CUnitOrder order;
    order.SetPoiMobile(12);
    order.SetTypeAttackLocation(40.0f, 44.0f);
    order.m_bAdHoc = true;
    order.m_fMaxPathLength = 55.0f;
    // Markers 0 and 2 are set and 1 is left false, so entries read in the wrong place would show.
    order.m_bAdHocMarker[0] = true;
    order.m_bAdHocMarker[2] = true;
    order.m_iAttackMode = 2;
    order.m_bUntilRepaired = true;
    order.m_iSentryTurns = 5;
    order.m_strAttackKind = L"BombardIndefinitely";
    order.m_lstCandidates = {3, 4, 9};
    order.m_lstRegions = {1, 2};
    order.m_fElapsed = 1.5f;
    order.GetPath().m_lstPoints = {CLocation(1, 2), CLocation(3, 4)};
    order.GetPath().m_fArrivalRange = 6.0f;
    CByteStream s;
    order.Serialize(s);
    s.SetPosition(0);
    CUnitOrder back;
    back.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    // Nothing left over means that writer and reader agree on the length of the section, which
    // comparing the values alone would not show.
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(back.GetType(), enumType_Attack);
    EXPECT_TRUE(back.m_bEndWhenEngaged);
    EXPECT_TRUE(back.m_bAdHoc);
    EXPECT_EQ(back.m_fMaxPathLength, 55.0f);
    EXPECT_TRUE(back.m_bAdHocMarker[0]);
    EXPECT_FALSE(back.m_bAdHocMarker[1]);
    EXPECT_TRUE(back.m_bAdHocMarker[2]);
    EXPECT_EQ(back.m_iAttackMode, 2);
    EXPECT_TRUE(back.m_bUntilRepaired);
    EXPECT_EQ(back.m_iSentryTurns, 5);
    EXPECT_EQ(back.GetExecutorId(), 12);
    EXPECT_EQ(back.m_strAttackKind, CString(L"BombardIndefinitely"));
    EXPECT_EQ(back.m_lstCandidates, (std::vector<int32_t>{3, 4, 9}));
    EXPECT_EQ(back.m_lstRegions, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(back.m_fElapsed, 1.5f);
    EXPECT_EQ(back.GetPathPoints().size(), 2u);
    EXPECT_EQ(back.GetPath().m_fArrivalRange, 6.0f);
    EXPECT_EQ(back.GetPath().GetMoverId(), 12);
}

TEST(UnitOrderSave, OlderVersionsReadTheirAttackModeAndSettings) {
    struct Case {
        const char* name;
        OldOrderSection section;
        int mode;
        int sentryTurns;  // 0: the default kept
        size_t candidates;
        bool adHoc;
    };
    // In version 1 both bools set give mode 1, city before capture, and capture alone gives 2.
    // Version 2 writes the same two bools plus mode 0, and the 0 stands. Version 3 is given 9
    // sentry turns that Write leaves out, so the order keeps its default 0, while version 4 writes
    // them and reads 9.
    const Case cases[] = {
        {"v1 both bools: city wins", {1, true, true, 0, 0, {}}, 1, 0, 0, false},
        {"v1 capture", {1, true, false, 0, 0, {}}, 2, 0, 0, false},
        {"v2 int replaces the bools", {2, true, true, 0, 0, {}}, 0, 0, 0, false},
        {"v3 has no sentry settings", {3, false, false, 2, 9, {}}, 2, 0, 0, false},
        {"v4 has sentry, no candidates", {4, false, false, 1, 9, {}}, 1, 9, 0, false},
        {"v5 has candidates", {5, false, false, 1, 9, {4, 5}}, 1, 9, 2, false},
        {"v6 has the ad-hoc block", {6, false, false, 1, 9, {4}}, 1, 9, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteStream s = c.section.Write();
        CUnitOrder order;
        order.Deserialize(s);
        ASSERT_FALSE(s.HasOverrun());
        // A field read for the wrong version would leave bytes over or run past the end, so this
        // catches mistakes in fields the test does not compare.
        EXPECT_EQ(s.GetRemaining(), 0);
        EXPECT_EQ(order.m_iAttackMode, c.mode);
        EXPECT_EQ(order.m_iSentryTurns, c.sentryTurns);
        EXPECT_EQ(order.m_lstCandidates.size(), c.candidates);
        EXPECT_EQ(order.m_bAdHoc, c.adHoc);
        EXPECT_EQ(order.m_strAttackKind, CString(L"Capture"));
        EXPECT_EQ(order.GetObjectId(), 77);
    }
}

TEST(UnitOrderSave, BadCountsAndVersionsFailCleanly) {
    OldOrderSection section;
    section.candidates = {1};
    // The section claims about 2.1 billion candidates but holds one. The reader has to flag the
    // stream and leave the list empty rather than make room for the count.
    section.candidateCount = 0x7f000000;
    CByteStream huge = section.Write();
    CUnitOrder order;
    order.Deserialize(huge);
    EXPECT_TRUE(huge.HasOverrun());
    EXPECT_TRUE(order.m_lstCandidates.empty());

    section.version = 7;
    CByteStream future = section.Write();
    CUnitOrder later;
    later.Deserialize(future);
    EXPECT_TRUE(future.HasOverrun());
}

TEST(UnitOrderFlat, RoundTripsWithoutTheAttackKind) {
    CUnitOrder order;
    order.SetPoiMobile(12);
    order.SetTypeSentry(CUnitOrder::kSentryIndefinitely, false);
    order.m_bAdHoc = true;
    order.m_strAttackKind = L"Attack";
    order.m_lstCandidates = {8};
    order.m_fElapsed = 2.0f;
    order.GetPath().m_lstPoints = {CLocation(5, 6)};
    CUnitOrder_Flat flat;
    order.FillFlat(flat);
    // The attack kind is put into the record in memory but not into the stream, so the copy read
    // back has it empty.
    EXPECT_EQ(flat.m_strAttackKind, CString(L"Attack"));
    CByteStream s;
    flat.Serialize(s);
    s.SetPosition(0);
    CUnitOrder_Flat back;
    back.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_TRUE(back.m_strAttackKind.IsEmpty());
    EXPECT_EQ(back.m_iMobileId, 12);
    EXPECT_EQ(back.m_iType, enumType_Sentry);
    EXPECT_EQ(back.m_iSentryTurns, CUnitOrder::kSentryIndefinitely);
    EXPECT_TRUE(back.m_bAdHoc);
    EXPECT_EQ(back.m_lstCandidates, (std::vector<int32_t>{8}));
    EXPECT_EQ(back.m_Path.m_lstPoints.size(), 1u);
    EXPECT_EQ(back.GetLinkedObjectId(), 12);

    CUnitOrder applied;
    applied.ApplyFlat(back);
    // The source had 2 already elapsed, yet the order made from the record starts at 0.
    EXPECT_EQ(applied.m_fElapsed, 0.0f);
    EXPECT_EQ(applied.GetExecutorId(), 12);
}

TEST(UnitOrderFlat, VersionOneHasNoAdHocSentryOrCandidates) {
    CByteStream s;
    s.WriteTag("XA");
    s.WriteInt32(1);
    s.WriteInt32(3);           // mobile
    s.WriteInt32(enumType_MoveTo);
    s.WriteBool(false);
    s.WriteInt32(0);
    s.WriteBool(false);        // finished
    s.WriteInt32(0);           // target
    s.WriteFloat(7.0f);
    s.WriteFloat(8.0f);
    s.WriteInt32(0);           // meeting point
    CMovePath().Serialize(s);
    s.WriteInt32(0);           // regions
    s.WriteInt32(44);          // id
    s.SetPosition(0);
    CUnitOrder_Flat flat;
    flat.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(flat.m_fAimX, 7.0f);
    // With no ad-hoc block in the stream the maximum path length stays at its default of one
    // million.
    EXPECT_EQ(flat.m_fMaxPathLength, 1000000.0f);
    EXPECT_EQ(flat.m_iId, 44);
}

TEST(UnitOrderKinds, AttackModeFollowsWhatTheMobileCanCapture) {
    TestMap map;
    map.settings.m_iVisibilityMode = 1;  // the server aims at real positions
    auto* capturer = map.Add(std::make_unique<TestMobile>(1));
    capturer->m_bCaptures = true;
    auto* other = map.Add(std::make_unique<TestMobile>(1));
    auto* city = map.Add(std::make_unique<TestObject>(enumPoiCity, 2, 80.0f, 80.0f));
    auto* unit = map.Add(std::make_unique<TestMobile>(2, 90.0f, 90.0f));
    struct Case {
        TestMobile* mobile;
        int target;
        int mode;
    };
    // A city gives mode 2 to a mobile that can capture and mode 1 to one that cannot. The capturer
    // attacking a mobile gets 0, so the ability alone does not decide the mode.
    const Case cases[] = {{capturer, city->GetId(), 2}, {other, city->GetId(), 1}, {capturer, unit->GetId(), 0}};
    for (const Case& c : cases) {
        CUnitOrder order;
        order.AttachToWorld(map.world.get());
        order.SetPoiMobile(c.mobile->GetId());
        order.SetTypeAttack(c.target, CString(L"Attack"));
        EXPECT_EQ(order.m_iAttackMode, c.mode) << "target " << c.target;
        EXPECT_TRUE(order.m_bEndWhenEngaged);
        EXPECT_EQ(order.m_strAttackKind, CString(L"Attack"));
    }
    // The aim follows the target.
    CUnitOrder order;
    order.AttachToWorld(map.world.get());
    order.SetPoiMobile(capturer->GetId());
    order.SetTypeAttack(city->GetId(), CString(L"Capture"));
    EXPECT_EQ(order.m_fAimX, 80.0f);
    EXPECT_EQ(order.m_fAimY, 80.0f);
}

TEST(UnitOrderKinds, CopyGetsItsOwnMeetingPointAndRetiresOnlyThatOne) {
    TestMap map;
    map.world->SetCurrentTime(2.0f);
    auto* ship = map.Add(std::make_unique<TestMobile>(1));
    auto original = std::make_unique<CUnitOrder>();
    original->AttachToWorld(map.world.get());
    original->SetPoiMobile(ship->GetId());
    original->SetTypeMoveTo(60.0f, 64.0f);
    ASSERT_NE(original->CreatePoiPD(0), nullptr);
    const int firstId = original->GetPoiPD()->GetId();
    EXPECT_EQ(original->GetPoiPD()->GetStartTime(), 2.0f);

    {
        auto copy = std::make_unique<CUnitOrder>();
        copy->AttachToWorld(map.world.get());
        // The copy keeps the aim and the transport but gets a meeting point with its own id. If
        // both orders shared one point, deleting the copy would take away the original's.
        copy->CopyFrom(*original);
        ASSERT_NE(copy->GetPoiPD(), nullptr);
        EXPECT_NE(copy->GetPoiPD()->GetId(), firstId);
        EXPECT_EQ(copy->GetPoiPD()->GetTransportId(), ship->GetId());
        EXPECT_EQ(copy->m_fAimX, 60.0f);
        const int copyId = copy->GetPoiPD()->GetId();
        map.world->SetCurrentTime(3.0f);
        copy.reset();
        // The copy's point is gone with it; the original's is untouched.
        EXPECT_EQ(map.world->GetPoi(copyId), nullptr);
    }
    ASSERT_NE(original->GetPoiPD(), nullptr);
    // The clock stands at 3 when the copy goes, so an end time of 0 shows that the original's
    // point was not closed along with it.
    EXPECT_EQ(original->GetPoiPD()->GetEndTime(), 0.0f);
    EXPECT_FALSE(original->GetPoiPD()->IsRemoved());
}

TEST(UnitOrderKinds, EnterAndExitListTheMobileAtTheMeetingPointUntilTheOrderGoes) {
    TestMap map;
    auto* ship = map.Add(std::make_unique<TestMobile>(1));
    auto* soldier = map.Add(std::make_unique<TestMobile>(1));
    CUnitOrder shipOrder;
    shipOrder.AttachToWorld(map.world.get());
    shipOrder.SetPoiMobile(ship->GetId());
    shipOrder.SetTypeMoveTo(100.0f, 100.0f);
    CPoiPD* point = shipOrder.CreatePoiPD(0);
    ASSERT_NE(point, nullptr);
    {
        // Both orders live in this inner block so that their destructors run at its end, while the
        // meeting point is still there to be checked. Setting the type enters the soldier in the
        // boarding or drop-off list, and the end of the order takes him out again.
        CUnitOrder enter;
        enter.AttachToWorld(map.world.get());
        enter.SetPoiMobile(soldier->GetId());
        enter.SetTypeEnter(point->GetId());
        EXPECT_EQ(point->GetBoardingIds(), std::vector<int>{soldier->GetId()});
        CUnitOrder exit;
        exit.AttachToWorld(map.world.get());
        exit.SetPoiMobile(soldier->GetId());
        exit.SetTypeExit(point->GetId());
        EXPECT_EQ(point->GetDropOffIds(), std::vector<int>{soldier->GetId()});
    }
    EXPECT_TRUE(point->GetBoardingIds().empty());
    EXPECT_TRUE(point->GetDropOffIds().empty());
}

TEST(UnitOrderTargets, RetargetsFromCandidatesWhenTheTargetGoes) {
    TestMap map;
    auto* mobile = map.Add(std::make_unique<TestMobile>(1, 20.0f, 20.0f));
    auto* first = map.Add(std::make_unique<TestMobile>(2, 60.0f, 20.0f));
    auto* second = map.Add(std::make_unique<TestMobile>(2, 80.0f, 20.0f));
    map.Refresh();
    // The test owns the order and the mobile's list only points to it, so dropping it from the
    // list does not delete it.
    auto order = std::make_unique<CUnitOrder>();
    order->AttachToWorld(map.world.get());
    order->SetPoiMobile(mobile->GetId());
    order->SetTypeAttack(first->GetId(), CString(L"Attack"));
    // 9999 names no object, so the search has to step over it and take the second candidate.
    order->m_lstCandidates = {9999, second->GetId()};
    mobile->m_Orders.push_back(order.get());
    map.world->RemoveObject(first->GetId());
    EXPECT_EQ(order->GetTargetId(), second->GetId());
    EXPECT_EQ(mobile->m_iRemoved, 0);
    // Retargeting keeps the order in the list and asks the mobile once to check it again, instead
    // of removing it.
    EXPECT_EQ(mobile->m_iRevalidated, 1);
    // No candidate left: the mobile is asked to drop the order.
    map.world->RemoveObject(second->GetId());
    EXPECT_EQ(mobile->m_iRemoved, 1);
    EXPECT_TRUE(mobile->m_Orders.empty());
}

namespace {
// Creates the objects the world needs when a player's record names an order it does not have yet.
// Only orders and meeting points are made; other classes and the two readers give null.
class OrderFactory : public IWorldFactory {
public:
    std::unique_ptr<CBaseObject> CreateObject(EObjectClass objectClass) override {
        if (objectClass == EObjectClass::UnitOrder) return std::make_unique<CUnitOrder>();
        if (objectClass == EObjectClass::PoiPD) return std::make_unique<CPoiPD>();
        return nullptr;
    }
    std::unique_ptr<IWorldRecord> ReadPbemResult(CByteStream&) override { return nullptr; }
    std::unique_ptr<IWorldRecord> ReadReplayList(CByteStream&) override { return nullptr; }
};
}  // namespace

TEST(UnitOrderFlat, ServerTakesOnlyRecordsOfTheSendersOwnMobilesAndIds) {
    TestMap map;
    OrderFactory factory;
    SetWorldFactory(&factory);
    auto* mine = map.Add(std::make_unique<TestMobile>(1));
    auto* theirs = map.Add(std::make_unique<TestMobile>(2));
    // Ids lie in blocks by player: the block size plus 5 belongs to player 1, and twice the block
    // size plus 5 to player 2, which is why the second record below is refused.
    const int ownId = CWorldDesc::kPlayerIdBlock + 5;
    CUnitOrder_Flat flat;
    flat.m_iType = enumType_MoveTo;
    flat.m_iId = ownId;
    flat.m_iMobileId = theirs->GetId();
    // The id is player 1's own but the mobile is player 2's, and both have to be his.
    EXPECT_FALSE(map.world->ApplyPlayerUnitOrderRecord(1, flat));
    flat.m_iMobileId = mine->GetId();
    flat.m_iId = 2 * CWorldDesc::kPlayerIdBlock + 5;
    EXPECT_FALSE(map.world->ApplyPlayerUnitOrderRecord(1, flat));
    flat.m_iId = ownId;
    ASSERT_TRUE(map.world->ApplyPlayerUnitOrderRecord(1, flat));
    auto* order = dynamic_cast<CUnitOrder*>(map.world->GetObject(ownId));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetExecutorId(), mine->GetId());
    // An existing order of his cannot be handed to another player's mobile.
    flat.m_iMobileId = theirs->GetId();
    EXPECT_FALSE(map.world->ApplyPlayerUnitOrderRecord(1, flat));
    EXPECT_EQ(order->GetExecutorId(), mine->GetId());
    // The registered factory is a local variable, so it has to be unregistered before it goes out
    // of scope.
    SetWorldFactory(nullptr);
}
