// What the sight, combat, containment, ownership and animation events change:
// on a player's snapshot of an object, and on the live object itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/EventKindsTestKit.h"
#include "objects/GameEventsCombat.h"
#include "objects/GameEventsOwnership.h"
#include "objects/GameEventsSight.h"
#include "objects/ObjectServices.h"
#include "objects/PoiObject.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

using qel::test::EventTestObject;
using qel::test::ServerWorld;

// A world with a city (3), a transport (4), a unit (7) and a unit group (13).
class EventWorld {
public:
    // The size has to be set before the world is built from these settings. Only the coastal mark
    // test asks for a server world; the others take the plain one.
    explicit EventWorld(bool server = false) {
        m_Settings.SetWorldSize(400, 400);
        m_pWorld = server ? std::make_unique<ServerWorld>(&m_Settings, false)
                          : std::make_unique<CWorldDesc>(&m_Settings, false);
        // The tests name these four objects by the literal ids given here, so changing an id means
        // changing the events too. The city and the unit start on the same spot, while the
        // transport and the group stand apart, so a move into either shows in the position.
        city = Add(enumPoiCity, false, 3, 100.0f, 120.0f);
        transport = Add(enumPoiUnit, true, 4, 200.0f, 40.0f);
        unit = Add(enumPoiUnit, true, 7, 100.0f, 120.0f);
        group = Add(enumPoiUnitGroup, true, 13, 300.0f, 300.0f);
    }

    CWorldDesc& World() { return *m_pWorld; }

    // Borrowed pointers: Add hands ownership to the world, so they may be used only while this
    // EventWorld lives.
    EventTestObject* city;
    EventTestObject* transport;
    EventTestObject* unit;
    EventTestObject* group;

private:
    EventTestObject* Add(int kind, bool mobile, int id, float x, float y) {
        auto object = std::make_unique<EventTestObject>(kind, mobile);
        // The plain pointer is taken first because the unique_ptr is given away in the
        // AttachObject call below.
        EventTestObject* raw = object.get();
        object->SetPosition(x, y);
        m_pWorld->AttachObject(std::move(object), id);
        return raw;
    }

    // Declared before the world, so it is built first and destroyed last, and the pointer passed
    // to the world stays valid for the world's whole life.
    CWorldBuildDesc m_Settings;
    std::unique_ptr<CWorldDesc> m_pWorld;
};

// Sets the time on a named event and returns the same event, not a copy. It takes an lvalue, so a
// temporary cannot be passed.
template <class TEvent>
TEvent& Timed(TEvent& event, float time) {
    event.m_fTime = time;
    return event;
}

// Snapshots

CGameEventRef Hit(int target, int kind, int before, int after, float populationBefore, float populationAfter) {
    // The reference is to the base event, so the facts are reached by a cast, which holds because
    // the event was created as this very type one line up. Before and after values are passed
    // separately so that a case can show which of them a hit kind uses.
    auto e = MakeGameEvent<CGameEventCombatHit>();
    SCombatHitFacts& hit = static_cast<CGameEventCombatHit&>(*e).m_Hit;
    hit.m_iTargetId = target;
    hit.m_iHitKind = kind;
    hit.m_iHitPointsBefore = before;
    hit.m_iHitPointsAfter = after;
    hit.m_fPopulationBefore = populationBefore;
    hit.m_fPopulationAfter = populationAfter;
    return e;
}

// Leaves the event time unset. The table test stamps it later, and for a mobile that stamp becomes
// the start time of the movement.
CGameEventRef Move() {
    auto e = MakeGameEvent<CGameEventLocationAndMovement>();
    auto& m = static_cast<CGameEventLocationAndMovement&>(*e);
    m.m_fX = 50.0f;
    m.m_fY = 60.0f;
    m.m_fVelocityX = 2.0f;
    m.m_fVelocityY = 1.0f;
    return e;
}


// One row of the snapshot table. The object under test has id 5 in each row, so an event naming 5
// is about the object itself and any other id is somebody else.
struct StateCase {
    const char* name;
    int kind;
    bool mobile;
    // Prepares a fresh snapshot. Rows put in values that the event must overwrite or must leave
    // alone, so that the check can tell the two apart.
    std::function<void(CPoiObjectState&)> before;
    // A function rather than a finished event, so the event is created when its row runs. A time
    // set in here would be lost, because the runner sets its own afterwards.
    std::function<CGameEventRef()> event;
    // Looks only at what is special to the row; the time of the last event is checked by the
    // runner for all rows.
    std::function<void(const CPoiObjectState&)> check;
};

std::vector<StateCase> StateCases() {
    // The expected 6.25 in several rows is the event time the runner sets, so the two must be
    // changed together.
    return {
        {"begin combat adds the opponent in order, once", enumPoiUnit, true,
         [](CPoiObjectState& s) {
             s.m_lstOpponents.AddSorted(3);
             // The opponent 9 is already in the list, in the middle. Adding it again must neither
             // duplicate it nor disturb the order, so 3,9,12 comes out as it went in.
             s.m_lstOpponents.AddSorted(9);
             s.m_lstOpponents.AddSorted(12);
         },
         [] {
             auto e = MakeGameEvent<CGameEventBeginCombat>();
             static_cast<CGameEventBeginCombat&>(*e).m_nObjectId = 5;
             static_cast<CGameEventBeginCombat&>(*e).m_nOpponentId = 9;
             return e;
         },
         [](const CPoiObjectState& s) { EXPECT_EQ(CString(L"3,9,12"), s.m_lstOpponents.ToText()); }},
        {"end combat keeps the object's own id", enumPoiUnit, true,
         [](CPoiObjectState& s) {
             // The object's own id is put in its list on purpose. Ending the fight of 5 and 9
             // removes 9 alone, which shows that the event does not simply strike both of its ids.
             s.m_lstOpponents.AddSorted(5);
             s.m_lstOpponents.AddSorted(9);
         },
         [] {
             auto e = MakeGameEvent<CGameEventEndCombat>();
             static_cast<CGameEventEndCombat&>(*e).m_nObjectId = 5;
             static_cast<CGameEventEndCombat&>(*e).m_nOpponentId = 9;
             return e;
         },
         [](const CPoiObjectState& s) { EXPECT_EQ(CString(L"5"), s.m_lstOpponents.ToText()); }},
        {"end combat keeps the object's own id, in either place", enumPoiUnit, true,
         [](CPoiObjectState& s) {
             s.m_lstOpponents.AddSorted(5);
             s.m_lstOpponents.AddSorted(9);
         },
         [] {
             auto e = MakeGameEvent<CGameEventEndCombat>();
             // The same fight with the ids swapped. The opponent has to be found by comparing with
             // the object's own id, not by which field it stands in; otherwise 5 would be removed
             // and 9 kept.
             static_cast<CGameEventEndCombat&>(*e).m_nObjectId = 9;
             static_cast<CGameEventEndCombat&>(*e).m_nOpponentId = 5;
             return e;
         },
         [](const CPoiObjectState& s) { EXPECT_EQ(CString(L"5"), s.m_lstOpponents.ToText()); }},
        {"an old combat record names the other participant", enumPoiUnit, true, [](CPoiObjectState&) {},
         [] {
             auto e = MakeGameEvent<CGameEventCombatOccurred>();
             // The object, 5, is the second participant here, so the first one, 8, must be
             // recorded as its last opponent.
             static_cast<CGameEventCombatOccurred&>(*e).m_nFirstId = 8;
             static_cast<CGameEventCombatOccurred&>(*e).m_nSecondId = 5;
             return e;
         },
         [](const CPoiObjectState& s) {
             EXPECT_EQ(8, s.m_nLastOpponent);
             EXPECT_EQ(6.25f, s.m_tLastCombat);
         }},
        {"a city hit changes the population but not the strength", enumPoiCity, false,
         [](CPoiObjectState& s) {
             s.m_nHitPoints = 40;
             s.m_fPopulation = 5.0f;
         },
         [] { return Hit(5, enumHitCityEffects, 40, 30, 5.0f, 4.0f); },
         [](const CPoiObjectState& s) {
             // The hit reports a fall from 40 to 30, but a city effects hit carries over only the
             // population, 5 to 4.
             EXPECT_EQ(40, s.m_nHitPoints);
             EXPECT_EQ(4.0f, s.m_fPopulation);
         }},
        {"a damaging hit sets the strength", enumPoiUnit, true,
         [](CPoiObjectState& s) {
             s.m_nHitPoints = 40;
             s.m_fPopulation = 2.0f;
         },
         [] { return Hit(5, enumHitDamaged, 40, 25, 1.0f, 1.0f); },
         [](const CPoiObjectState& s) {
             // The strength takes the hit's after value, 25. The population stays at the prepared
             // 2.0 although the hit says 1.0, so a damaging hit must not write it.
             EXPECT_EQ(25, s.m_nHitPoints);
             EXPECT_EQ(2.0f, s.m_fPopulation);
         }},
        {"a capturing hit leaves the strength", enumPoiCity, false, [](CPoiObjectState& s) { s.m_nHitPoints = 40; },
         [] { return Hit(5, enumHitCaptured, 40, 0, 1.0f, 1.0f); },
         [](const CPoiObjectState& s) { EXPECT_EQ(40, s.m_nHitPoints); }},
        {"a hit on another object changes nothing but the time", enumPoiUnit, true,
         [](CPoiObjectState& s) { s.m_nHitPoints = 40; }, [] { return Hit(6, enumHitDestroyed, 40, 0, 3.0f, 1.0f); },
         [](const CPoiObjectState& s) {
             // The event describes the destruction of object 6, so object 5 keeps its 40. The
             // runner still expects the new time, which means the stamp may not depend on the
             // target matching.
             EXPECT_EQ(40, s.m_nHitPoints);
             EXPECT_EQ(0.0f, s.m_fPopulation);
         }},
        {"death", enumPoiUnit, true,
         [](CPoiObjectState& s) {
             s.m_bShown = true;
             s.m_nHitPoints = 12;
         },
         [] {
             auto e = MakeGameEvent<CGameEventDeath>();
             static_cast<CGameEventDeath&>(*e).m_nCause = 4;
             return e;
         },
         [](const CPoiObjectState& s) {
             // Death also hides the object and empties its strength, whatever was left of it, and
             // the moment of death counts as the moment sight was lost.
             EXPECT_FALSE(s.m_bAlive);
             EXPECT_FALSE(s.m_bShown);
             EXPECT_EQ(0, s.m_nHitPoints);
             EXPECT_EQ(4, s.m_nDeathCause);
             EXPECT_EQ(6.25f, s.m_tLostSight);
         }},
        {"an initial state without strength is not alive", enumPoiUnit, true, [](CPoiObjectState&) {},
         [] {
             // No strength is filled in, and that is what makes the object count as not alive.
             auto e = MakeGameEvent<CGameEventInitialState>();
             auto& i = static_cast<CGameEventInitialState&>(*e);
             i.m_nOwner = 2;
             i.m_nFlagPlayer = 6;
             i.m_strFlagName = L"Banner";
             i.m_fX = 30.0f;
             i.m_fY = 31.0f;
             i.m_nContainer = 3;
             i.m_strTemplateName = L"Infantry";
             return e;
         },
         [](const CPoiObjectState& s) {
             EXPECT_FALSE(s.m_bAlive);
             EXPECT_EQ(2, s.m_nOwner);
             EXPECT_EQ(6, s.m_nFlagPlayer);
             EXPECT_EQ(CString(L"Banner"), s.m_strFlagName);
             EXPECT_EQ(30.0f, s.m_ptStart[0]);
             // The start position comes from the event, but the event time does not become a
             // movement start: the object is placed standing still.
             EXPECT_EQ(0.0f, s.m_fMoveStartTime);
             EXPECT_EQ(3, s.m_nContainer);
             EXPECT_EQ(CString(L"Infantry"), s.m_strTemplateName);
         }},
        {"sight begins with the full description", enumPoiUnit, true, [](CPoiObjectState& s) { s.m_bAlive = false; },
         [] {
             auto e = MakeGameEvent<CGameEventVisible>();
             // The snapshot begins as not alive, so the strength of 18 has to bring it back to
             // life as well as being copied.
             auto& v = static_cast<CGameEventVisible&>(*e);
             v.m_fX = 10.0f;
             v.m_fY = 20.0f;
             v.m_fMoveStartTime = 6.0f;
             v.m_fVelocityX = 1.0f;
             v.m_fVelocityY = -2.0f;
             v.m_nContainer = 4;
             v.m_lstCarried.AddSorted(30);
             v.m_nOwner = 3;
             v.m_nHitPoints = 18;
             v.m_bEntrenched = true;
             v.m_bBuildingAirfield = true;
             v.m_fAirfieldStart = 8.5f;
             v.m_strTemplateName = L"Tank";
             return e;
         },
         [](const CPoiObjectState& s) {
             EXPECT_TRUE(s.m_bShown);
             EXPECT_TRUE(s.m_bVisibleToLocal);
             EXPECT_TRUE(s.m_bAlive);
             // The start time is the one carried in the event, 6.0, not the event's own time of
             // 6.25. A movement seen in progress may have begun before it came into sight.
             EXPECT_EQ(6.0f, s.m_fMoveStartTime);
             EXPECT_EQ(-2.0f, s.m_vVelocity[1]);
             EXPECT_EQ(4, s.m_nContainer);
             EXPECT_EQ(CString(L"30"), s.m_lstCarried.ToText());
             EXPECT_EQ(3, s.m_nOwner);
             EXPECT_EQ(18, s.m_nHitPoints);
             EXPECT_TRUE(s.m_bEntrenched);
             EXPECT_TRUE(s.m_bBuildingAirfield);
             // The event's airfield start value arrives unchanged in this field, under a different
             // name.
             EXPECT_EQ(8.5f, s.m_fAirfieldDone);
             EXPECT_EQ(CString(L"Tank"), s.m_strTemplateName);
         }},
        {"sight lost", enumPoiUnit, true, [](CPoiObjectState& s) { s.m_bShown = true; },
         [] { return MakeGameEvent<CGameEventNonVisible>(); },
         [](const CPoiObjectState& s) {
             EXPECT_FALSE(s.m_bShown);
             EXPECT_EQ(6.25f, s.m_tLostSight);
         }},
        {"sight lost, a ghost kept", enumPoiUnit, true, [](CPoiObjectState& s) { s.m_bShown = true; },
         [] { return MakeGameEvent<CGameEventBlueGhostVisible>(); },
         [](const CPoiObjectState& s) {
             // In these two fields the snapshot ends up just as after a plain loss of sight.
             EXPECT_FALSE(s.m_bShown);
             EXPECT_EQ(6.25f, s.m_tLostSight);
         }},
        {"a location stands still", enumPoiUnit, true, [](CPoiObjectState& s) { s.SetMotion(1, 1, 5.0f, 3, 3); },
         [] {
             auto e = MakeGameEvent<CGameEventLocation>();
             static_cast<CGameEventLocation&>(*e).m_fX = 44.0f;
             return e;
         },
         [](const CPoiObjectState& s) {
             EXPECT_EQ(44.0f, s.m_ptStart[0]);
             EXPECT_EQ(0.0f, s.m_fMoveStartTime);
             EXPECT_EQ(0.0f, s.m_vVelocity[0]);
         }},
        {"a movement of a mobile starts at the event", enumPoiUnit, true, [](CPoiObjectState&) {}, [] { return Move(); },
         [](const CPoiObjectState& s) {
             EXPECT_EQ(50.0f, s.m_ptStart[0]);
             // This event type carries no start time in these tests, so the movement of a mobile
             // counts from the event time, 6.25.
             EXPECT_EQ(6.25f, s.m_fMoveStartTime);
             EXPECT_EQ(2.0f, s.m_vVelocity[0]);
         }},
        {"a movement of a city only places it", enumPoiCity, false, [](CPoiObjectState&) {}, [] { return Move(); },
         [](const CPoiObjectState& s) {
             // The same event as in the row above. An immobile object takes the position and drops
             // the velocity of 2 and 1, and its start time stays 0.
             EXPECT_EQ(60.0f, s.m_ptStart[1]);
             EXPECT_EQ(0.0f, s.m_fMoveStartTime);
             EXPECT_EQ(0.0f, s.m_vVelocity[0]);
             EXPECT_EQ(0.0f, s.m_vVelocity[1]);
         }},
        {"a placement is copied", enumPoiUnit, true, [](CPoiObjectState&) {},
         [] {
             auto e = MakeGameEvent<CGameEventLocation3D>();
             static_cast<CGameEventLocation3D&>(*e).m_fPlacement[2] = 9.0f;
             return e;
         },
         [](const CPoiObjectState& s) {
             // Only element 2 was set by the row; the 1.0 in element 11 comes from a default, not
             // from the event data written here.
             EXPECT_EQ(9.0f, s.m_fTrack[2]);
             EXPECT_EQ(1.0f, s.m_fTrack[11]);
         }},
        {"a whole snapshot replaces the state", enumPoiUnit, true, [](CPoiObjectState& s) { s.m_nOwner = 1; },
         [] {
             auto e = MakeGameEvent<CGameEventPoiObjectState>();
             auto& state = static_cast<CGameEventPoiObjectState&>(*e).m_state;
             state.m_nOwner = 4;
             state.m_nHitPoints = 9;
             // The carried snapshot has its own last event time, 2.0, while the runner expects
             // 6.25. The stamp must therefore come after the copy, or the old time would overwrite
             // it.
             state.m_tLastEvent = 2.0f;
             return e;
         },
         [](const CPoiObjectState& s) {
             EXPECT_EQ(4, s.m_nOwner);
             EXPECT_EQ(9, s.m_nHitPoints);
         }},
        {"take-off", enumPoiUnit, true, [](CPoiObjectState& s) { s.m_fLaunchValue = 3.0f; },
         [] { return MakeGameEvent<CGameEventLaunch>(); },
         [](const CPoiObjectState& s) {
             EXPECT_TRUE(s.m_bLaunched);
             EXPECT_EQ(6.25f, s.m_fLaunchTime);
             // Take-off starts this value afresh, so the 3.0 left from before must be gone.
             EXPECT_EQ(0.0f, s.m_fLaunchValue);
         }},
        {"entrenchment", enumPoiUnit, true, [](CPoiObjectState&) {},
         [] {
             auto e = MakeGameEvent<CGameEventEntrenched>();
             static_cast<CGameEventEntrenched&>(*e).m_bEntrenched = true;
             return e;
         },
         [](const CPoiObjectState& s) { EXPECT_TRUE(s.m_bEntrenched); }},
        {"a capture shows the new owner", enumPoiCity, false, [](CPoiObjectState& s) { s.m_nOwner = 2; },
         [] {
             auto e = MakeGameEvent<CGameEventCapture>();
             static_cast<CGameEventCapture&>(*e).m_nNewOwner = 6;
             return e;
         },
         [](const CPoiObjectState& s) { EXPECT_EQ(6, s.m_nOwner); }},
        {"an animation only stamps the time", enumPoiUnit, true, [](CPoiObjectState& s) { s.m_nHitPoints = 3; },
         [] { return MakeGameEvent<CGameEventPoiObjectAnimation>(); },
         [](const CPoiObjectState& s) { EXPECT_EQ(3, s.m_nHitPoints); }},
    };
}

TEST(EventKindsApply, EachKindChangesTheSnapshotAndStampsItsTime) {
    for (const StateCase& c : StateCases()) {
        // All rows share one test, so the row's name is added to each failure message. The checks
        // are EXPECTs, so a failing row does not stop the later ones.
        SCOPED_TRACE(c.name);
        // A new object and a new snapshot per row keep the rows independent of each other and of
        // their order.
        EventTestObject object(c.kind, c.mobile, 5);
        CPoiObjectState state;
        c.before(state);
        CGameEventRef event = c.event();
        // Set before the event is applied, since handlers read it for start times, lost sight and
        // the last event stamp.
        event->m_fTime = 6.25f;
        event->ApplyToState(object, state);
        c.check(state);
        // Holds for each row, including those where the event changes nothing else.
        EXPECT_EQ(6.25f, state.m_tLastEvent);
    }
}

// Containment

TEST(EventKindsApply, ContainerChangeUpdatesTheSnapshotsOfAllThreeParties) {
    EventWorld w;
    CPoiObjectState cityState, transportState, unitState;
    // The snapshots start out agreeing that unit 7 is in city 3, and that the city is its last
    // base.
    cityState.m_lstCarried.AddSorted(7);
    unitState.m_nContainer = 3;
    unitState.m_nLastBase = 3;
    CGameEventContainment2 move;
    Timed(move, 4.5f);
    move.m_nMovingId = 7;
    move.m_nOldContainerId = 3;
    move.m_nNewContainerId = 4;
    move.m_fX = 200.0f;
    move.m_fY = 40.0f;

    // One event is applied once per party, and each call must work out from the object's id which
    // part it plays: the old container drops 7, the new one gains 7, and the mover changes
    // container, base and position.
    move.ApplyToState(*w.city, cityState);
    move.ApplyToState(*w.transport, transportState);
    move.ApplyToState(*w.unit, unitState);

    EXPECT_TRUE(cityState.m_lstCarried.IsEmpty());
    EXPECT_EQ(CString(L"7"), transportState.m_lstCarried.ToText());
    EXPECT_EQ(4, unitState.m_nContainer);
    // The base follows the container here because the new container is a transport, not a unit
    // group.
    EXPECT_EQ(4, unitState.m_nLastBase);
    EXPECT_EQ(200.0f, unitState.m_ptStart[0]);
    EXPECT_EQ(40.0f, unitState.m_ptStart[1]);
    EXPECT_EQ(0.0f, unitState.m_fMoveStartTime);
    EXPECT_EQ(4.5f, unitState.m_tLastEvent);
}

TEST(EventKindsApply, AUnitGroupIsNoBase) {
    EventWorld w;
    CPoiObjectState unitState;
    unitState.m_nLastBase = 3;
    CGameEventContainment2 join;
    join.m_nMovingId = 7;
    join.m_nOldContainerId = 0;
    // Container 13 is the group. The event gives only an id, so a world holding the object is
    // needed to tell a group from a base.
    join.m_nNewContainerId = 13;
    join.ApplyToState(*w.unit, unitState);
    EXPECT_EQ(13, unitState.m_nContainer);
    EXPECT_EQ(3, unitState.m_nLastBase);

    CGameEventContainment oldJoin;
    oldJoin.m_nMovingId = 7;
    oldJoin.m_nNewContainerId = 13;
    CPoiObjectState oldState;
    oldJoin.ApplyToState(*w.unit, oldState);
    EXPECT_EQ(13, oldState.m_nContainer);
    // The older event follows the same rule. Starting from a fresh snapshot, no base may appear,
    // so the value stays 0.
    EXPECT_EQ(0, oldState.m_nLastBase);
}

TEST(EventKindsApply, ContainerChangeMovesTheLiveObject) {
    EventWorld w;
    w.unit->EnterContainer(3);
    ASSERT_TRUE(w.city->IsCarrying(*w.unit));
    // Set by hand so that the later change to 4 is visible. The log is then cleared so that
    // entries from this preparation cannot satisfy the check on the motion.
    w.unit->m_iLastBase = 3;
    w.unit->m_Log.clear();

    CGameEventContainment2 move;
    move.m_nMovingId = 7;
    move.m_nOldContainerId = 3;
    move.m_nNewContainerId = 4;
    move.m_fX = 200.0f;
    move.m_fY = 40.0f;
    // The event reaches the live objects three times, once per party. The result must be the same
    // as for a single move, with nothing entered or left twice.
    for (EventTestObject* party : {w.unit, w.city, w.transport}) move.ApplyToObject(true, *party);

    EXPECT_FALSE(w.city->IsCarrying(*w.unit));
    EXPECT_TRUE(w.transport->IsCarrying(*w.unit));
    EXPECT_EQ(4, w.unit->GetContainerId());
    EXPECT_EQ(4, w.unit->GetLastBase());
    float x = 0, y = 0;
    w.unit->GetPosition(x, y);
    EXPECT_EQ(200.0f, x);
    EXPECT_EQ(40.0f, y);
    ASSERT_FALSE(w.unit->m_Log.empty());
    // The log writes coordinates in hundredths, so 200 and 40 read as 20000 and 4000.
    EXPECT_EQ("motion 0,20000,4000,0,0", w.unit->m_Log.back());

    // Into a unit group: carried, but the base stays.
    CGameEventContainment2 join;
    join.m_nMovingId = 7;
    join.m_nOldContainerId = 4;
    join.m_nNewContainerId = 13;
    join.m_fX = 300.0f;
    join.m_fY = 300.0f;
    // Applied to the mover alone this time, which must be enough to take it out of the transport
    // and put it into the group.
    join.ApplyToObject(true, *w.unit);
    EXPECT_FALSE(w.transport->IsCarrying(*w.unit));
    EXPECT_TRUE(w.group->IsCarrying(*w.unit));
    EXPECT_EQ(4, w.unit->GetLastBase());
}

TEST(EventKindsApply, OldContainmentTakesTheObjectOut) {
    EventWorld w;
    w.unit->EnterContainer(3);
    CGameEventContainment out;
    out.m_nMovingId = 7;
    // Zero means no container. The event is given no old container either, so the one to leave,
    // city 3, has to come from the unit's own state. Applying it to the city first must not hinder
    // that.
    out.m_nNewContainerId = 0;
    out.m_fX = 104.0f;
    out.m_fY = 120.0f;
    out.ApplyToObject(true, *w.city);
    out.ApplyToObject(true, *w.unit);
    EXPECT_FALSE(w.city->IsCarrying(*w.unit));
    EXPECT_EQ(0, w.unit->GetContainerId());
}

TEST(EventKindsApply, ContainerChangeNamingUnknownObjectsSkipsTheirSteps) {
    EventWorld w;
    CGameEventContainment2 move;
    // Neither 99 nor 98 exists in this world, but the new container, 3, does. The event must pass
    // over the missing objects without adding anything to the city.
    move.m_nMovingId = 99;
    move.m_nOldContainerId = 98;
    move.m_nNewContainerId = 3;
    move.ApplyToObject(true, *w.city);
    EXPECT_EQ(0, w.city->CountCarried());
}

TEST(EventKindsApply, AContainerChangeThatWouldMakeALoopIsRefused) {
    EventWorld w;
    w.transport->EnterContainer(7);  // the transport rides inside the unit
    ASSERT_TRUE(w.unit->IsCarrying(*w.transport));

    CGameEventContainment2 move;
    // With the transport already inside the unit, putting the unit into the transport would make 7
    // and 4 contain each other.
    move.m_nMovingId = 7;
    move.m_nNewContainerId = 4;
    CGameEventContainment oldMove;
    oldMove.m_nMovingId = 7;
    oldMove.m_nNewContainerId = 4;
    CGameEventVisible visible;
    visible.m_nContainer = 4;
    // The sight event tries the loop from both ends: it names 4 as the container and also as
    // something carried. The second is already true and has to survive, while the first must be
    // refused.
    visible.m_lstCarried.AddSorted(4);
    for (EventTestObject* party : {w.unit, w.transport}) {
        move.ApplyToObject(true, *party);
        oldMove.ApplyToObject(true, *party);
    }
    visible.ApplyToObject(true, *w.unit);

    EXPECT_FALSE(w.transport->IsCarrying(*w.unit));
    // Only the loop itself is ruled out. The check does not demand a particular container id, just
    // that it is not 4.
    EXPECT_NE(4, w.unit->GetContainerId());
    EXPECT_TRUE(w.unit->IsCarrying(*w.transport));
    // There is no expectation here, because returning at all is the test. If 7 and 4 held each
    // other, moving one would move the other in turn and never finish.
    w.unit->SetPosition(1.0f, 2.0f);  // carried objects follow without end
}

// Sight on the live object

TEST(EventKindsApply, VisibleEventPutsTheObjectIntoItsContainerAndOutAgain) {
    EventWorld w;
    CGameEventVisible in;
    in.m_nContainer = 3;
    in.m_nOwner = 2;
    in.m_nHitPoints = 30;
    in.m_fX = 100.0f;
    in.m_fY = 120.0f;
    in.ApplyToObject(true, *w.transport);
    EXPECT_TRUE(w.city->IsCarrying(*w.transport));
    EXPECT_TRUE(w.transport->IsShown());
    EXPECT_TRUE(w.transport->IsVisibleToLocal());
    EXPECT_EQ(2, w.transport->GetOwner());
    EXPECT_EQ(30, w.transport->GetHitPoints());
    // The last entry in the log, so nothing that the object logs may come after the ghost is
    // dropped.
    EXPECT_EQ("no ghost", w.transport->m_Log.back());

    // A copy that differs only in its container, so leaving the city can be due to nothing but the
    // zero.
    CGameEventVisible out = in;
    out.m_nContainer = 0;
    out.ApplyToObject(true, *w.transport);
    EXPECT_FALSE(w.city->IsCarrying(*w.transport));
    EXPECT_EQ(0, w.transport->GetContainerId());
}

TEST(EventKindsApply, TheServerKeepsItsOwnCoastalMark) {
    for (bool server : {false, true}) {
        SCOPED_TRACE(server);
        EventWorld w(server);
        CGameEventVisible visible;
        visible.m_bCityCoastal = true;
        visible.m_fPopulation = 7.5f;
        visible.m_fX = 100.0f;
        visible.m_fY = 120.0f;
        visible.ApplyToObject(true, *w.city);
        // The event says coastal in both rounds. The plain world accepts it; on the server the
        // city keeps its own mark, which was not set here and stays false. The population below is
        // taken in both, so the server refuses just the mark and not the event.
        EXPECT_EQ(!server, w.city->IsCityCoastal());
        EXPECT_EQ(7.5f, w.city->GetPopulation());
    }
}

TEST(EventKindsApply, AResourceSiteTakesItsAmountAsAWholeNumber) {
    struct Case {
        float amount;
        int expected;
    } cases[] = {{9.75f, 9}, {-2.5f, -2}, {1.0e20f, INT32_MAX}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        EventTestObject site(enumPoiResourceSource, false, 5);
        CGameEventVisible visible;
        visible.m_fResourceAmount = c.amount;
        visible.ApplyToObject(true, site);
        EXPECT_EQ(c.expected, site.m_iAmount) << c.amount;
    }
}

TEST(EventKindsApply, InitialStateSetsRemovalStrengthAndTemplate) {
    EventWorld w;
    CGameEventInitialState initial;
    initial.m_nOwner = 4;
    initial.m_strTemplateName = L"Marines";
    initial.m_fX = 20.0f;
    initial.m_fY = 30.0f;
    initial.ApplyToObject(true, *w.unit);
    // No strength was given, so the live object is marked as removed, the counterpart of not being
    // alive in the snapshot.
    EXPECT_TRUE(w.unit->IsRemoved());
    EXPECT_EQ(4, w.unit->GetOwner());
    EXPECT_EQ(CString(L"Marines"), w.unit->GetTemplateName());
    EXPECT_EQ("motion 0,2000,3000,0,0", w.unit->m_Log.back());

    // The same event with strength 8 must undo the removal, so the mark is set from the strength
    // each time rather than only ever switched on.
    initial.m_nHitPoints = 8;
    initial.ApplyToObject(true, *w.unit);
    EXPECT_FALSE(w.unit->IsRemoved());
    EXPECT_EQ(8, w.unit->GetHitPoints());
}

// Effects

class FlashCounter : public IObjectServices {
public:
    // Counts the calls instead of drawing anything, so a test can see whether an effect was
    // requested.
    void StartHitFlash(CPoi&) override { ++m_iFlashes; }
    int m_iFlashes = 0;
};

TEST(EventKindsApply, OnlyADamagingHitOnItsTargetFlashes) {
    FlashCounter flashes;
    // The services are set globally by pointer to a local object, so they must be reset before
    // this test returns. Turning the EXPECT below into an ASSERT could skip the reset and leave a
    // dangling pointer.
    SetObjectServices(&flashes);
    EventTestObject target(enumPoiUnit, true, 5);
    struct Case {
        int target;
        int kind;
        int flashes;
    } cases[] = {{5, enumHitDamaged, 1}, {5, enumHitDestroyed, 0}, {5, enumHitCityEffects, 0}, {6, enumHitDamaged, 0}};
    for (const Case& c : cases) {
        // The counter is shared by the rows, so it starts again from zero for each.
        flashes.m_iFlashes = 0;
        Hit(c.target, c.kind, 10, 5, 0, 0)->PlayEffect(target);
        EXPECT_EQ(c.flashes, flashes.m_iFlashes) << c.target << " " << c.kind;
    }
    SetObjectServices(nullptr);
}

TEST(EventKindsApply, AnAnimationPlaysOnlyWhenNotQuiet) {
    EventTestObject unit(enumPoiUnit, true, 5);
    CGameEventPoiObjectAnimation die;
    die.m_strName = L"Die";
    die.m_nValue = 0;
    // The first argument is the quiet flag. The other tests pass true to change objects without
    // effects; here that must leave the log empty.
    die.ApplyToObject(true, unit);
    EXPECT_TRUE(unit.m_Log.empty());
    die.ApplyToObject(false, unit);
    die.PlayEffect(unit);
    // One entry comes from the call that is not quiet and one from PlayEffect, which takes no flag
    // and plays by itself.
    EXPECT_EQ((std::vector<std::string>{"play Die 0", "play Die 0"}), unit.m_Log);
}

TEST(EventKindsApply, APlacementReachesOnlyMobiles) {
    EventTestObject unit(enumPoiUnit, true, 5);
    EventTestObject city(enumPoiCity, false, 6);
    CGameEventLocation3D placement;
    placement.m_fPlacement[0] = 2.0f;
    placement.ApplyToObject(true, unit);
    placement.ApplyToObject(true, city);
    // The log shows the first placement value in hundredths, so 2.0 reads as 200. The city gets
    // the same event and must log nothing.
    EXPECT_EQ((std::vector<std::string>{"3d 200"}), unit.m_Log);
    EXPECT_TRUE(city.m_Log.empty());
}

}  // namespace
