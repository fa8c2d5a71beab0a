// Recording events on objects, handing them to players, and the owner's requests.
#include <gtest/gtest.h>

#include "ObjectsTestKit.h"
#include "core/ObjectReader.h"
#include "rules/AttackVs.h"

using namespace qel::objtest;

// Builds small server and player worlds and reads back, from the observers an object keeps per
// player, which events were recorded, sent and let go. An event goes in through AddEvent, reaches
// the observers of those who may know it, and leaves for a player through FillServerToPlayerFlat.
// Requests run the other way: ApplyPlayerToServerFlat takes them over and ApplyPlayerRequests acts
// on them, so the tests call the two in that order. The last tests leave that path and check
// combat partners, the combat history and the choice of attack records.
class PoiObjectEventsTest : public ObjectsTest {
protected:
    // An object of player 1 seen by players 2 and 3; player 4 has lost sight of it.
    TestObject* SeenObject(ObjectWorld& w) {
        TestObject* object = w.Add(enumPoiCity, 1, 100.0f, 100.0f);
        for (int p : {2, 3, 4}) object->UpdateVisibilityFor(p, 1.5f, true, true);
        // Player 4 is shown the object before losing it, so the tests cover a player who once knew
        // it, not merely one who never did.
        object->UpdateVisibilityFor(4, 1.5f, false, true);
        return object;
    }
    // Compares pointers, not contents, so an equal copy does not count. It sums over all blocks,
    // so an event recorded twice gives 2 and fails a check for 1. A player without an observer
    // counts as 0.
    static size_t CountIn(const CPoiObserver* observer, const CGameEvent* event) {
        size_t n = 0;
        if (!observer) return 0;
        for (const auto& block : observer->GetBlocks())
            for (const CGameEventRef& e : block->m_lstEvents) n += e.Get() == event ? 1 : 0;
        return n;
    }
};

TEST_F(PoiObjectEventsTest, EventsReachExactlyThePlayersThatMayKnowThem) {
    struct Case {
        const char* name;
        bool serverOnly;
        bool ownerOnly;
        std::vector<int> expected;  // players whose observer records it
    };
    const std::vector<Case> cases = {
        {"plain", false, false, {0, 1, 2, 3}},
        {"server only", true, false, {0}},
        {"owner only", false, true, {0, 1}},
    };
    for (const Case& c : cases) {
        ObjectWorld w(true);
        TestObject* object = SeenObject(w);
        CGameEventRef event = MakeTestEvent(EGameEventKind::Location, 1.6f, 0, 0, 0, 101.0f, 100.0f);
        // The flags are set before AddEvent because the checks below look at who recorded the
        // event during that call. The cast relies on MakeTestEvent building a TestEvent.
        static_cast<TestEvent*>(event.Get())->m_bServerOnly = c.serverOnly;
        static_cast<TestEvent*>(event.Get())->m_bOwnerOnly = c.ownerOnly;
        object->AddEvent(event);
        // Runs through the server's observer 0, the owner 1, the viewers 2 and 3, and player 4.
        // The plain case wants 1, 1, 1, 1, 0, so both a missing and a surplus recipient fail.
        for (int p = 0; p <= 4; ++p) {
            const bool want = std::find(c.expected.begin(), c.expected.end(), p) != c.expected.end();
            EXPECT_EQ(CountIn(object->GetObserver(p), event.Get()), want ? 1u : 0u) << c.name << " player " << p;
        }
        EXPECT_TRUE(event->m_bApplied) << c.name;
    }
}

// An event of the object shows it to its owner again first, unless the
// owner's observer sees it fully already.
TEST_F(PoiObjectEventsTest, AnEventShowsTheObjectToItsOwnerUnlessSeenFully) {
    struct Case {
        const char* name;
        bool sees;
        bool definite;
        int visibleEvents;  // new Visible records of the owner's observer
    };
    for (const Case& c : {Case{"seen fully", true, true, 0}, Case{"out of sight", false, true, 1},
                          Case{"seen, not fully", true, false, 1}}) {
        ObjectWorld w(true);
        TestObject* object = w.Add(enumPoiCity, 1, 100.0f, 100.0f);
        // The first two calls show the object and take it away again, so each case starts from the
        // same lost state; the third call sets what the case is about.
        object->UpdateVisibilityFor(1, 1.5f, true, true);
        object->UpdateVisibilityFor(1, 1.5f, false, false);
        object->UpdateVisibilityFor(1, 1.5f, c.sees, c.definite);
        const auto count = [&](EGameEventKind kind) {
            int n = 0;
            for (const auto& block : object->GetObserver(1)->GetBlocks())
                for (const CGameEventRef& e : block->m_lstEvents) n += e->GetKind() == kind ? 1 : 0;
            return n;
        };
        // Taken after the visibility calls above, so that any Visible records they leave drop out
        // of the difference and only those caused by AddEvent remain.
        const int before = count(EGameEventKind::Visible);
        CGameEventRef event = MakeTestEvent(EGameEventKind::Location, 1.6f, 0, 0, 0, 101.0f, 100.0f);
        object->AddEvent(event);
        const CPoiObserver* owner = object->GetObserver(1);
        EXPECT_TRUE(owner->IsVisible() && owner->GetLostKind()) << c.name;
        EXPECT_TRUE(object->IsSeenBy(1)) << c.name;
        EXPECT_EQ(count(EGameEventKind::Visible) - before, c.visibleEvents) << c.name;
        EXPECT_EQ(CountIn(owner, event.Get()), 1u) << c.name;
    }
}

TEST_F(PoiObjectEventsTest, AFlatCarriesEachEventOnceAndNeverTheOnesRecordedForThePlayer) {
    ObjectWorld w(true);
    TestObject* object = SeenObject(w);
    object->AddEvent(MakeTestEvent(EGameEventKind::Location, 1.6f, 0, 0, 0, 101.0f, 100.0f));
    CGameEventRef known = MakeTestEvent(EGameEventKind::Location, 1.7f, 0, 0, 0, 102.0f, 100.0f);
    // Naming player 3 marks the event as sent to him at once, and that mark is what keeps it out
    // of his flat below.
    object->AddEvent(known, 3);
    EXPECT_TRUE(known->IsSentTo(3));

    CPoiObject_ServerToPlayerFlat first;
    CPoiObject_ServerToPlayerFlat second;
    CPoiObject_ServerToPlayerFlat other;
    object->FillServerToPlayerFlat(first, 2, enumDetailForeign);
    // Filling a flat marks its events as sent to that player. With nothing added in between, this
    // second fill for player 2 comes out empty, while the fill for player 3 is untouched by it
    // because the marks are kept per player.
    object->FillServerToPlayerFlat(second, 2, enumDetailForeign);
    object->FillServerToPlayerFlat(other, 3, enumDetailForeign);
    const size_t all = object->GetObserver(2)->GetBlocks().back()->m_lstEvents.size();
    EXPECT_EQ(first.m_lstEvents.size(), all);
    EXPECT_TRUE(second.m_lstEvents.empty());
    // Player 3 gets everything but the event recorded for him.
    EXPECT_EQ(other.m_lstEvents.size(), object->GetObserver(3)->GetBlocks().back()->m_lstEvents.size() - 1);
    for (const CGameEventRef& e : other.m_lstEvents) EXPECT_NE(e.Get(), known.Get());
}

TEST_F(PoiObjectEventsTest, TheFlatTravelsAndFillsThePlayersObserver) {
    ObjectWorld server(true);
    TestObject* object = SeenObject(server);
    object->AddEvent(MakeTestEvent(EGameEventKind::Location, 1.6f, 0, 0, 0, 101.0f, 100.0f));
    CPoiObject_ServerToPlayerFlat flat;
    object->FillServerToPlayerFlat(flat, 2, enumDetailForeign);
    CByteStream s;
    flat.Serialize(s);

    CPoiObject_ServerToPlayerFlat read;
    s.SetPosition(0);
    read.Deserialize(s);
    // Must stop the test here on failure, since the lines below compare and use the events that
    // were read.
    ASSERT_FALSE(s.HasOverrun());
    ASSERT_EQ(read.m_lstEvents.size(), flat.m_lstEvents.size());
    EXPECT_EQ(read.m_iId, object->GetId());
    // The applied mark does not travel: AddEvent set it on the server, yet the events read from
    // the stream start without it.
    for (const CGameEventRef& e : read.m_lstEvents) EXPECT_FALSE(e->m_bApplied);

    ObjectWorld player(false, 2);
    // Added with owner 0 on purpose, so the owner 1 found in the observer's state below can only
    // have come from the flat.
    TestObject* copy = player.Add(enumPoiCity, 0);
    copy->ApplyServerToPlayerFlat(read);
    ASSERT_NE(copy->GetObserver(2), nullptr);
    EXPECT_EQ(copy->GetObserver(2)->GetState().m_nOwner, 1);
    EXPECT_TRUE(read.m_lstEvents.front()->IsSentTo(0));
    EXPECT_TRUE(read.m_lstEvents.front()->IsSentTo(2));

    // An event no reader can build has no length: the whole record fails.
    CByteStream bad;
    bad.WriteTag("XS");
    bad.WriteInt32(1);
    bad.WriteInt32(2);
    flat.m_lstEvents.front()->Write(bad);
    // A readable event stands in front, so the failure comes from this second one. Without its
    // length the reader cannot find where the record behind it starts, and it reports that through
    // HasOverrun.
    bad.WriteTag("Qz");
    bad.WriteInt32(0);
    bad.WriteFloat(0.0f);
    bad.WriteInt32(0);
    bad.WriteByte(0);
    CPoi_ServerToPlayerFlat().Serialize(bad);
    CPoiObject_ServerToPlayerFlat failed;
    bad.SetPosition(0);
    failed.Deserialize(bad);
    EXPECT_TRUE(bad.HasOverrun());
}

TEST_F(PoiObjectEventsTest, PlayerRecordOfVersionOneRequestsNoContainer) {
    for (int version : {1, 2}) {
        CByteStream s;
        s.WriteTag("XS");
        s.WriteInt32(version);
        // Only version 2 has these two fields, and they sit before the rest. A reader that
        // expected them in version 1 would take the following 0 as the container and miss the id
        // 99; instead the container stays -1, meaning no request, and the removal flag stays
        // false.
        if (version > 1) {
            s.WriteInt32(12);
            s.WriteBool(true);
        }
        s.WriteInt32(0);
        s.WriteInt32(99);
        CPoiObject_PlayerToServerFlat flat;
        s.SetPosition(0);
        flat.Deserialize(s);
        EXPECT_EQ(flat.m_iId, 99);
        EXPECT_EQ(flat.m_nRequestedContainer, version > 1 ? 12 : -1);
        EXPECT_EQ(flat.m_bRequestedRemoval, version > 1);
    }
}

TEST_F(PoiObjectEventsTest, OneEventSharedByObserversIsFreedOnceWhenTheLastLetsGo) {
    // Live events are counted for the whole program, so the test compares with the count at its
    // start instead of with zero.
    const int before = CGameEvent::GetLiveCount();
    {
        // Locals are destroyed in reverse order: the test's own reference goes first and the world
        // last, so the final release comes from the observer that is still left.
        ObjectWorld w(true);
        TestObject* object = SeenObject(w);
        CGameEventRef event = MakeTestEvent(EGameEventKind::Location, 1.6f);
        object->AddEvent(event);
        EXPECT_EQ(event->GetRefCount(), 5);  // this ref and the observers of 0, 1, 2, 3
        w.world->PurgeOldEventBlocks(-1, -10);
        EXPECT_EQ(event->GetRefCount(), 5);  // one block each is always kept
        // Drops the observers of 0, 1 and 3, and with them their references: 5 - 3 = 2, the local
        // one and player 2's.
        object->KeepOnlyObserver(2);
        EXPECT_EQ(event->GetRefCount(), 2);
        EXPECT_EQ(object->GetObservers().size(), 1u);
    }
    EXPECT_EQ(CGameEvent::GetLiveCount(), before);
}

TEST_F(PoiObjectEventsTest, ContainerRequestsEnterOrBounce) {
    struct Case {
        const char* name;
        int targetOwner;
        float targetX;
        bool enters;
    };
    for (const Case& c : {Case{"own, near", 1, 110.0f, true}, Case{"other player's", 2, 110.0f, false},
                          Case{"15 units away", 1, 115.0f, false}}) {
        ObjectWorld w(true);
        TestObject* unit = w.Add(enumPoiUnit, 1, 100.0f, 100.0f);
        TestObject* transport = w.Add(enumPoiUnit, c.targetOwner, c.targetX, 100.0f);
        CPoiObject_PlayerToServerFlat flat;
        flat.m_nRequestedContainer = transport->GetId();
        unit->ApplyPlayerToServerFlat(flat);
        unit->ApplyPlayerRequests();
        EXPECT_EQ(unit->GetContainerId(), c.enters ? transport->GetId() : 0) << c.name;
        // Entering moves the unit to its container, here from x 100 to 110; a refused unit stays
        // where it was.
        EXPECT_EQ(unit->GetMapPosition().x, c.enters ? c.targetX : 100.0f) << c.name;
        // The request is used up whether it was granted or refused, so a later call does not try
        // it again.
        EXPECT_EQ(unit->GetRequestedContainer(), -1) << c.name;
        EXPECT_FALSE(transport->IsCarrying(*unit) && !c.enters) << c.name;
    }
}

TEST_F(PoiObjectEventsTest, DisbandRequestRemovesAGroupOnly) {
    ObjectWorld w(true);
    TestObject* unit = w.Add(enumPoiUnit, 1);
    TestObject* group = w.Add(enumPoiUnitGroup, 1);
    CPoiObject_PlayerToServerFlat flat;
    flat.m_bRequestedRemoval = true;
    // Both objects get the same flat, so only their kind decides the outcome.
    for (TestObject* o : {unit, group}) {
        o->ApplyPlayerToServerFlat(flat);
        o->ApplyPlayerRequests();
    }
    EXPECT_FALSE(unit->IsRemoved());
    EXPECT_TRUE(group->IsRemoved());
    EXPECT_EQ(group->GetDeathCause(), 5);
}

TEST_F(PoiObjectEventsTest, CombatPartnersBeginAndEndOncePerPair) {
    ObjectWorld w(true);
    TestObject* a = w.Add(enumPoiUnit, 1);
    TestObject* b = w.Add(enumPoiUnit, 2);
    for (int tic = 0; tic < 3; ++tic) {
        // Both objects rotate before either adds a partner, and both add before either updates.
        // Tic 0 names the partner and begins the combat, tic 1 names it again and records nothing
        // new, and tic 2 names nobody and ends it.
        for (TestObject* o : {a, b}) o->RotateCombatLists();
        if (tic < 2) {
            a->AddCombatPartnerThisTic(b->GetId());
            b->AddCombatPartnerThisTic(a->GetId());
        }
        for (TestObject* o : {a, b}) o->UpdateCombatPartners(1.5f + 0.01f * static_cast<float>(tic));
        EXPECT_EQ(a->GetCombatOpponents().Contains(b->GetId()), tic < 2) << "tic " << tic;
        EXPECT_EQ(b->GetCombatOpponents().Contains(a->GetId()), tic < 2) << "tic " << tic;
    }
    size_t begins = 0;
    size_t ends = 0;
    for (const auto& block : a->GetObserver(0)->GetBlocks()) {
        for (const CGameEventRef& e : block->m_lstEvents) {
            begins += e->GetKind() == EGameEventKind::BeginCombat;
            ends += e->GetKind() == EGameEventKind::EndCombat;
        }
    }
    EXPECT_EQ(begins, 1u);
    EXPECT_EQ(ends, 1u);
    EXPECT_EQ(a->GetCombatTarget(), nullptr);
}

TEST_F(PoiObjectEventsTest, CombatRecordsAddUpTheTurnsLosses) {
    class HitEvent : public TestEvent {
    public:
        // Copies the facts, so the pointer from GetCombatHit stays valid as long as the event
        // does, even after the caller's facts are gone.
        HitEvent(float time, const SCombatHitFacts& facts) : TestEvent(EGameEventKind::CombatHit, time), m_Hit(facts) {}
        const SCombatHitFacts* GetCombatHit() const override { return &m_Hit; }
        SCombatHitFacts m_Hit;
    };
    ObjectWorld w(false, 1);
    TestObject* city = w.Add(enumPoiCity, 1);
    SCombatHitFacts damage;
    damage.m_iTargetId = city->GetId();
    damage.m_iHitKind = enumHitDamaged;
    damage.m_iHitPointsBefore = 10;
    damage.m_iHitPointsAfter = 7;
    damage.m_fPopulationBefore = 5.0f;
    damage.m_fPopulationAfter = 4.5f;
    damage.m_DestroyedBuildings = {CString(L"Bank")};
    // The copy keeps the hit points 10 and 7, yet the record must count only the 3 lost to the
    // damaging hit: a capture adds no hit point loss. Its population is made equal before and
    // after, so the total stays 5.0 - 4.5 = 0.5.
    SCombatHitFacts capture = damage;
    capture.m_iHitKind = enumHitCaptured;
    capture.m_fPopulationBefore = capture.m_fPopulationAfter;
    SCombatHitFacts elsewhere = damage;
    elsewhere.m_iTargetId = city->GetId() + 1;
    // 3.9996 counts as turn 4.
    for (const SCombatHitFacts& f : {damage, capture, elsewhere})
        city->AddToCombatHistory(MakeGameEvent<HitEvent>(3.9996f, f));
    // Carries no combat hit, so it must not open a second record.
    city->AddToCombatHistory(MakeTestEvent(EGameEventKind::Location, 4.2f));
    ASSERT_EQ(city->GetCombatHistory().size(), 1u);
    const CPoiCombatRecord& record = *city->GetCombatHistory().front();
    EXPECT_EQ(record.m_nTurnIndex, 4);
    EXPECT_EQ(record.m_nHitPointsLost, 3 + 0);
    EXPECT_FLOAT_EQ(record.m_fPopulationKilled, 0.5f);
    EXPECT_TRUE(record.m_bCaptured);
    EXPECT_FALSE(record.m_bDied);
    // The hit on the other target is kept in the list as well, although its losses are not added
    // to the city's.
    EXPECT_EQ(record.m_CombatHitEvents.size(), 3u);
    // Two hits naming the same building list it once.
    ASSERT_EQ(record.m_DestroyedBuildings.size(), 1u);
    EXPECT_EQ(record.m_DestroyedBuildings.front(), CString(L"Bank"));

    // Applied to the live object, a damaging hit shows the new hit points and,
    // replayed, a flash.
    city->ApplyGameEvent(false, *MakeGameEvent<HitEvent>(4.5f, damage));
    EXPECT_EQ(city->GetHitPoints(), 7);
    EXPECT_EQ(city->GetAnimators().size(), 1u);
}

TEST_F(PoiObjectEventsTest, AttackStrengthAndReachComeFromTheRecords) {
    class Attacker : public TestObject {
    public:
        Attacker() : TestObject(enumPoiUnit, 1, 100.0f, 100.0f) {}
        // Has no record for landed attacks, which is why the same unit gives 0.4 with false and 0
        // with true below.
        const CAttackVs* GetAttackVsCombatType(const CPoiObject&, bool landed) const override {
            return landed ? nullptr : &m_VsUnits;
        }
        const CAttackVs* GetAttackVsInstallations() const override { return m_bHasInstallations ? &m_VsInstallations : nullptr; }
        bool CanCaptureCities() const override { return true; }
        CAttackVs m_VsUnits;
        CAttackVs m_VsInstallations;
        bool m_bHasInstallations = true;
    };
    ObjectWorld w(true);
    Attacker* attacker = w.Add<Attacker>();
    attacker->m_VsUnits.m_fToHit = 0.4f;
    attacker->m_VsUnits.m_fRange = 20.0f;
    TestObject* unit = w.Add(enumPoiUnit, 2, 110.0f, 100.0f);
    TestObject* group = w.Add(enumPoiUnitGroup, 2, 110.0f, 100.0f);
    TestObject* city = w.Add(enumPoiCity, 2, 140.0f, 100.0f);
    TestObject* airfield = w.Add(enumPoiAirfield, 2, 140.0f, 100.0f);
    unit->EnterContainer(group->GetId());

    EXPECT_FLOAT_EQ(attacker->GetAttackStrengthAgainst(*unit, false), 0.4f);
    EXPECT_EQ(attacker->GetAttackStrengthAgainst(*unit, true), 0.0f);
    EXPECT_FLOAT_EQ(attacker->GetAttackStrengthAgainst(*group, false), 0.4f);
    // No chance to hit: a record that can capture the kind still counts fully.
    EXPECT_EQ(attacker->GetAttackStrengthAgainst(*city, false), 1.0f);
    // The attacker can capture cities only, so the same record that counts fully against the city
    // gives nothing here.
    EXPECT_EQ(attacker->GetAttackStrengthAgainst(*airfield, false), 0.0f);
    attacker->m_bHasInstallations = false;
    // Being able to capture is not enough by itself; there must be an installation record too.
    EXPECT_EQ(attacker->GetAttackStrengthAgainst(*city, false), 0.0f);

    // The range is 20: the unit and the group are 10 away and in reach, the city is 40 away and
    // not.
    EXPECT_TRUE(attacker->CanReachTarget(*unit, 0));
    EXPECT_TRUE(attacker->CanReachTarget(*group, 0));
    EXPECT_FALSE(attacker->CanReachTarget(*city, 0));
    // Mode 2 tries what the city holds first.
    TestObject* guard = w.Add(enumPoiUnit, 2, 140.0f, 100.0f);
    guard->EnterContainer(city->GetId());
    // Placed after entering, so the guard belongs to the city at x 140 but stands only 5 from the
    // attacker. Mode 1 still fails on the city's 40 units, while mode 2 succeeds through the
    // guard.
    guard->SetPosition(105.0f, 100.0f);
    EXPECT_FALSE(attacker->CanReachTarget(*city, 1));
    EXPECT_TRUE(attacker->CanReachTarget(*city, 2));
    EXPECT_EQ(attacker->GetAttackRecordFor(*city, false), nullptr);
    EXPECT_EQ(attacker->GetAttackRecordFor(*unit, false), &attacker->m_VsUnits);
}
