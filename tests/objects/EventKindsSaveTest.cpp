// Save forms of the sight, combat, containment, ownership and animation
// events: every kind comes back through the object reader, older layouts
// read, and bad counts or player numbers fail the load.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ObjectReader.h"
#include "objects/GameEventKinds.h"
#include "objects/GameEventsCombat.h"
#include "objects/GameEventsOwnership.h"
#include "objects/GameEventsSight.h"

namespace {

// Checks the byte form of game events from both sides. Events filled in memory are written, read
// back through ReadGameEvent and written again, and the two byte strings must match. Records put
// together by hand with Bytes stand for older layouts and for damaged data, which the current
// writer does not produce here. Failure is read from the stream's overrun flag, so a test looks at
// the stream as well as at the returned event. The class ids and event kinds must be registered
// before the first read.
class EventKindsSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterClassIds();
        RegisterGameEventKinds();
    }
};

// Hand-written records, field by field.
class Bytes {
public:
    Bytes& Tag(const char* tag) { m_s.WriteTag(tag); return *this; }
    Bytes& I32(int32_t v) { m_s.WriteInt32(v); return *this; }
    Bytes& U8(uint8_t v) { m_s.WriteByte(v); return *this; }
    Bytes& F(float v) { m_s.WriteFloat(v); return *this; }
    Bytes& Wide(const wchar_t* v) { m_s.WriteUnicodeString(CString(v)); return *this; }
    Bytes& Narrow(const char* v) { m_s.WriteSz(v); return *this; }
    // The fields that close an event record: time, delivered mask and applied flag. The defaults
    // give time 2.5 and mask 5, which the tests look for after reading. Leaving the tail out makes
    // a record that is cut short.
    Bytes& Tail(float time = 2.5f, int32_t mask = 5, uint8_t applied = 1) { return F(time).I32(mask).U8(applied); }
    // Rewinds to the start, since writing leaves the position at the end. The stream belongs to
    // this object, so the reference must not outlive it.
    CByteStream& Stream() {
        m_s.SetPosition(0);
        return m_s;
    }

private:
    CByteStream m_s;
};

std::string BytesOf(const CGameEvent& event) {
    CByteStream s;
    event.Write(s);
    // The length is passed on because the records hold zero bytes, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

// Makes an event with a known tail and lets the caller fill in the rest. The time 7.375 is exact
// in a float, so it can be compared with ==, and the mask 0x409 sets bits 0, 3 and 10, which shows
// a loss in the low as well as the second byte. The returned reference takes over the raw pointer.
template <class TEvent>
CGameEventRef With(std::function<void(TEvent&)> fill) {
    auto* event = new TEvent;
    event->m_fTime = 7.375f;
    event->m_uDeliveredMask = 0x409;
    event->m_bApplied = true;
    fill(*event);
    return CGameEventRef(event);
}

struct RoundTripCase {
    const char* name;
    // Kept apart from the event's own kind because a transfer of ownership comes back as a
    // capture.
    EGameEventKind kindRead;
    CGameEventRef event;
};

// One case for each event form, with telling values in the fields so that a swapped or skipped
// field changes the bytes. Kinds without fields of their own rest on the tail that With fills in.
std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    cases.push_back({"initial state", EGameEventKind::InitialState, With<CGameEventInitialState>([](auto& e) {
                         e.m_nOwner = 3;
                         e.m_nFlagPlayer = 4;
                         e.m_strFlagName = L"Pirates";
                         e.m_fX = 12.5f;
                         e.m_fY = 40.0f;
                         e.m_fPopulation = 3.5f;
                         e.m_fResourceAmount = 9.0f;
                         e.m_nContainer = 44;
                         e.m_bLaunched = true;
                         e.m_strTemplateName = L"Infantry";
                         e.m_nHitPoints = 17;
                     })});
    cases.push_back({"visible", EGameEventKind::Visible, With<CGameEventVisible>([](auto& e) {
                         e.m_fX = 1.5f;
                         e.m_fY = 2.5f;
                         e.m_fMoveStartTime = 7.0f;
                         e.m_fVelocityX = -3.0f;
                         e.m_fVelocityY = 4.0f;
                         e.m_nContainer = 9;
                         // Added in falling order, 21 before 8, so the list has to place the
                         // second entry ahead of the first.
                         e.m_lstCarried.AddSorted(21);
                         e.m_lstCarried.AddSorted(8);
                         e.m_nOwner = 10;
                         e.m_nFlagPlayer = 2;
                         e.m_strFlagName = L"Flag";
                         e.m_nHitPoints = 33;
                         e.m_bLaunched = true;
                         e.m_bCityCoastal = true;
                         e.m_fPopulation = 4.25f;
                         e.m_fResourceAmount = 6.0f;
                         e.m_bEntrenched = true;
                         e.m_bBuildingAirfield = true;
                         e.m_fAirfieldStart = 9.5f;
                         e.m_strTemplateName = L"Tank";
                     })});
    cases.push_back({"non visible", EGameEventKind::NonVisible, With<CGameEventNonVisible>([](auto&) {})});
    cases.push_back({"blue ghost", EGameEventKind::BlueGhostVisible, With<CGameEventBlueGhostVisible>([](auto&) {})});
    cases.push_back({"location", EGameEventKind::Location, With<CGameEventLocation>([](auto& e) {
                         e.m_fX = 3.0f;
                         e.m_fY = 99.75f;
                     })});
    cases.push_back({"location 3d", EGameEventKind::Location3D, With<CGameEventLocation3D>([](auto& e) {
                         // Twelve different values, 0 to 5.5 in steps of a half, so that two
                         // exchanged elements show up in the bytes.
                         for (int i = 0; i < 12; ++i) e.m_fPlacement[i] = 0.5f * static_cast<float>(i);
                     })});
    cases.push_back({"location and movement", EGameEventKind::LocationAndMovement,
                     With<CGameEventLocationAndMovement>([](auto& e) {
                         e.m_fX = 5.0f;
                         e.m_fY = 6.0f;
                         e.m_fVelocityX = -1.0f;
                         e.m_fVelocityY = 2.0f;
                     })});
    cases.push_back({"object state", EGameEventKind::PoiObjectState, With<CGameEventPoiObjectState>([](auto& e) {
                         e.m_state.m_nOwner = 6;
                         e.m_state.m_nHitPoints = 12;
                         e.m_state.m_strTemplateName = L"Frigate";
                         // The whole snapshot is nested in this event, so its list of carried ids
                         // has to survive as well.
                         e.m_state.m_lstCarried.AddSorted(77);
                     })});
    cases.push_back({"begin combat", EGameEventKind::BeginCombat, With<CGameEventBeginCombat>([](auto& e) {
                         e.m_nObjectId = 5;
                         e.m_nOpponentId = 9;
                     })});
    cases.push_back({"end combat", EGameEventKind::EndCombat, With<CGameEventEndCombat>([](auto& e) {
                         e.m_nObjectId = 9;
                         e.m_nOpponentId = 5;
                     })});
    cases.push_back({"combat occurred", EGameEventKind::CombatOccurred, With<CGameEventCombatOccurred>([](auto& e) {
                         e.m_nFirstId = 1;
                         e.m_nSecondId = 2;
                         e.m_nUnused1 = 3;
                         e.m_nUnused2 = 4;
                     })});
    cases.push_back({"combat hit", EGameEventKind::CombatHit, With<CGameEventCombatHit>([](auto& e) {
                         e.m_Hit.m_iAttackerId = 4;
                         e.m_Hit.m_iTargetId = 8;
                         e.m_Hit.m_iHitPointsBefore = 20;
                         e.m_Hit.m_iHitPointsAfter = 15;
                         e.m_Hit.m_iHitKind = enumHitCityEffects;
                         e.m_Hit.m_fPopulationBefore = 5.0f;
                         e.m_Hit.m_fPopulationAfter = 4.5f;
                         e.m_Hit.m_fRefugeesBefore = 0.25f;
                         e.m_Hit.m_fRefugeesAfter = 0.5f;
                         e.m_Hit.m_DestroyedBuildings = {CString(L"Barracks"), CString(L"Harbour")};
                         e.m_Hit.m_fProductionDamage = 1.75f;
                     })});
    cases.push_back({"death", EGameEventKind::Death, With<CGameEventDeath>([](auto& e) { e.m_nCause = 5; })});
    cases.push_back({"containment", EGameEventKind::Containment, With<CGameEventContainment>([](auto& e) {
                         e.m_nMovingId = 7;
                         e.m_nNewContainerId = 3;
                         e.m_fX = 8.0f;
                         e.m_fY = 9.0f;
                     })});
    cases.push_back({"containment 2", EGameEventKind::Containment2, With<CGameEventContainment2>([](auto& e) {
                         e.m_nMovingId = 7;
                         e.m_nOldContainerId = 3;
                         e.m_nNewContainerId = 4;
                         e.m_fX = 10.0f;
                         e.m_fY = 11.0f;
                     })});
    cases.push_back({"launch", EGameEventKind::Launch, With<CGameEventLaunch>([](auto&) {})});
    cases.push_back({"entrenched", EGameEventKind::Entrenched,
                     With<CGameEventEntrenched>([](auto& e) { e.m_bEntrenched = true; })});
    // Both kinds share one record form: the bytes written for a transfer must equal those written
    // by the capture that is read from them. Player 10 here and player 0 in the next case are the
    // ends of the accepted range, since 11 and -1 fail the load further down.
    cases.push_back({"transfer of ownership reads as a capture", EGameEventKind::Capture,
                     With<CGameEventTransferOwnership>([](auto& e) { e.m_nNewOwner = 10; })});
    cases.push_back({"capture", EGameEventKind::Capture,
                     With<CGameEventCapture>([](auto& e) { e.m_nNewOwner = 0; })});
    cases.push_back({"animation", EGameEventKind::PoiObjectAnimation,
                     With<CGameEventPoiObjectAnimation>([](auto& e) {
                         e.m_strName = L"Die";
                         e.m_nValue = 31;
                         e.m_nSecondValue = 15;
                     })});
    return cases;
}

TEST_F(EventKindsSave, EveryKindRoundTripsThroughTheObjectReader) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        const std::string written = BytesOf(*c.event);
        CByteStream s;
        s.WriteRaw(written.data(), static_cast<int>(written.size()));
        // With bytes behind the record, a reader that takes too much does not overrun, so only the
        // position check below can catch it.
        s.WriteInt32(0x7E7E7E7E);  // whatever follows stays in place
        s.SetPosition(0);

        CGameEventRef read = ReadGameEvent(s, nullptr);
        ASSERT_TRUE(read);
        EXPECT_FALSE(s.HasOverrun());
        EXPECT_EQ(static_cast<int>(written.size()), s.GetPosition());
        EXPECT_EQ(c.kindRead, read->GetKind());
        EXPECT_EQ(7.375f, read->m_fTime);
        EXPECT_EQ(0x409u, read->m_uDeliveredMask);
        EXPECT_TRUE(read->m_bApplied);
        // Writing the read event again compares all the written fields at once, without naming
        // them for each kind.
        EXPECT_EQ(written, BytesOf(*read));  // every field came back
    }
}

// These kinds open with an int of the class id times 256 instead of a two-letter tag. Class 3
// gives 768 and class 13 gives 3328, so the low byte is zero.
TEST_F(EventKindsSave, NumericKindsStartWithTheClassIdHeader) {
    struct Case {
        CGameEventRef event;
        int classId;
    } cases[] = {
        {MakeGameEvent<CGameEventLocation>(), 3},
        {MakeGameEvent<CGameEventLocation3D>(), 13},
        {MakeGameEvent<CGameEventPoiObjectAnimation>(), 15},
        {MakeGameEvent<CGameEventContainment2>(), 66},
        {MakeGameEvent<CGameEventLocationAndMovement>(), 100},
    };
    for (const Case& c : cases) {
        CByteStream s;
        c.event->Write(s);
        s.SetPosition(0);
        EXPECT_EQ(c.classId * 256, s.GetInt32());
    }
}

TEST_F(EventKindsSave, NewPlacementIsTheIdentity) {
    CGameEventLocation3D event;
    // The first three numbers are zero, and the other nine form a 3x3 identity matrix, with its
    // ones at indexes 3, 7 and 11.
    const float identity[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(identity[i], event.m_fPlacement[i]) << i;
}

// Version 2 puts the marker -10 and a version byte ahead of the attacker id. Without the marker
// the first int is the attacker id itself, here 4, and the record is taken as version 1.
TEST_F(EventKindsSave, CombatHitReadsBothVersions) {
    for (bool versioned : {false, true}) {
        SCOPED_TRACE(versioned ? "version 2" : "no marker: version 1");
        Bytes b;
        b.Tag("XJ");
        if (versioned) b.I32(-10).U8(2);
        b.I32(4).I32(8).I32(20).I32(15).U8(1).F(5.0f).F(4.5f);
        // Only version 2 holds the two refugee numbers. For version 1 they have to read as zero,
        // while the fields after them still land in the right place.
        if (versioned) b.F(0.25f).F(0.5f);
        // One building name follows its count, then the production damage, two more ints and the
        // tail.
        b.I32(1).Narrow("Barracks").F(1.75f).I32(0).I32(0).Tail();
        CByteStream& s = b.Stream();
        CGameEventRef read = ReadGameEvent(s, nullptr);
        ASSERT_TRUE(read);
        // Nothing may be left over: a reader that skipped a field of either version would leave
        // bytes here.
        EXPECT_EQ(0, s.GetRemaining());
        EXPECT_FALSE(s.HasOverrun());
        const SCombatHitFacts* hit = read->GetCombatHit();
        ASSERT_NE(nullptr, hit);
        EXPECT_EQ(4, hit->m_iAttackerId);
        EXPECT_EQ(8, hit->m_iTargetId);
        EXPECT_EQ(20, hit->m_iHitPointsBefore);
        EXPECT_EQ(15, hit->m_iHitPointsAfter);
        EXPECT_EQ(enumHitDamaged, hit->m_iHitKind);
        EXPECT_EQ(4.5f, hit->m_fPopulationAfter);
        EXPECT_EQ(versioned ? 0.25f : 0.0f, hit->m_fRefugeesBefore);
        EXPECT_EQ(versioned ? 0.5f : 0.0f, hit->m_fRefugeesAfter);
        ASSERT_EQ(1u, hit->m_DestroyedBuildings.size());
        EXPECT_EQ(CString(L"Barracks"), hit->m_DestroyedBuildings[0]);
        EXPECT_EQ(1.75f, hit->m_fProductionDamage);
        EXPECT_EQ(2.5f, read->m_fTime);
        EXPECT_EQ(5u, read->m_uDeliveredMask);
    }
}

TEST_F(EventKindsSave, OlderVisibleEventsLackFlagAndCoastalMark) {
    struct Case {
        uint8_t version;
        bool hasCoastal;
        bool hasFlag;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes b;
        // After the five floats come container 0, a count of one carried object, its id 6, and
        // owner 4.
        b.Tag("XL").U8(c.version).F(1).F(2).F(0).F(0).F(0).I32(0).I32(1).I32(6).I32(4);
        if (c.hasFlag) b.I32(7).Wide(L"Skull");
        b.I32(30).U8(0);
        if (c.hasCoastal) b.U8(1);
        b.F(2.0f).F(0).U8(0).U8(0).F(0).Narrow("").Tail(3.5f);
        CByteStream& s = b.Stream();
        CGameEventRef read = ReadGameEvent(s, nullptr);
        ASSERT_TRUE(read);
        EXPECT_FALSE(s.HasOverrun());
        EXPECT_EQ(0, s.GetRemaining());
        auto* visible = dynamic_cast<CGameEventVisible*>(read.Get());
        ASSERT_NE(nullptr, visible);
        EXPECT_EQ(4, visible->m_nOwner);
        // A record without a flag must read as player -1 with an empty name, not as player 0,
        // which is a valid number.
        EXPECT_EQ(c.hasFlag ? 7 : -1, visible->m_nFlagPlayer);
        EXPECT_EQ(CString(c.hasFlag ? L"Skull" : L""), visible->m_strFlagName);
        EXPECT_EQ(c.hasCoastal, visible->m_bCityCoastal);
        EXPECT_EQ(30, visible->m_nHitPoints);
        EXPECT_EQ(2.0f, visible->m_fPopulation);
        EXPECT_EQ(3.5f, visible->m_fTime);
        ASSERT_EQ(1, visible->m_lstCarried.GetCount());
        EXPECT_EQ(6, visible->m_lstCarried.front());
    }
}

// Newer records begin with 1000, as the bad records further down do, and then give the owner. Here
// the first int is 7, so it is the owner, and no flag fields follow it.
TEST_F(EventKindsSave, InitialStateWithoutMarkerTakesItsFirstIntAsOwner) {
    Bytes b;
    b.Tag("YC").I32(7).I32(0).U8(0).F(0).F(0).Narrow("Infantry").I32(10).F(12.0f).F(13.0f).Tail();
    CByteStream& s = b.Stream();
    CGameEventRef read = ReadGameEvent(s, nullptr);
    ASSERT_TRUE(read);
    auto* initial = dynamic_cast<CGameEventInitialState*>(read.Get());
    ASSERT_NE(nullptr, initial);
    EXPECT_FALSE(s.HasOverrun());
    EXPECT_EQ(7, initial->m_nOwner);
    EXPECT_EQ(-1, initial->m_nFlagPlayer);
    EXPECT_TRUE(initial->m_strFlagName.IsEmpty());
    EXPECT_EQ(CString(L"Infantry"), initial->m_strTemplateName);
    EXPECT_EQ(10, initial->m_nHitPoints);
    EXPECT_EQ(13.0f, initial->m_fY);
    EXPECT_TRUE(initial->IsServerOnly());
}

// The starvation record yields no event, yet its bytes must be consumed up to the end of its tail.
// The death record placed right behind it proves that: a reader stopping early or late would not
// find the next tag.
TEST_F(EventKindsSave, StarvationOfOldSavesIsReadAndDropped) {
    Bytes b;
    b.Tag("Xa").I32(12).F(0.5f).F(3.0f).Tail();
    b.Tag("XO").I32(3).Tail(4.0f);
    CByteStream& s = b.Stream();

    EObjectRead status = EObjectRead::Object;
    // An empty reference alone could also mean a failed read, so the status tells that the record
    // was dropped on purpose.
    EXPECT_FALSE(ReadGameEvent(s, nullptr, &status));
    EXPECT_EQ(EObjectRead::Discarded, status);
    CGameEventRef death = ReadGameEvent(s, nullptr, &status);
    ASSERT_TRUE(death);
    EXPECT_EQ(3, death->GetDeathCause());
    EXPECT_EQ(4.0f, death->m_fTime);
    EXPECT_FALSE(s.HasOverrun());
}

// A reader reports a bad value by the same overrun flag as missing bytes. The two capture records
// are complete, tail included, so there only the check of the player number can set it.
TEST_F(EventKindsSave, BadCountsAndPlayerNumbersFailTheLoad) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> write;
    } cases[] = {
        {"capture by player 11", [](Bytes& b) { b.Tag("XX").I32(11).Tail(); }},
        {"capture by player -1", [](Bytes& b) { b.Tag("XX").I32(-1).Tail(); }},
        {"visible owner 11",
         [](Bytes& b) { b.Tag("XL").U8(3).F(0).F(0).F(0).F(0).F(0).I32(0).I32(0).I32(11).I32(-1); }},
        {"visible flag player -2",
         [](Bytes& b) { b.Tag("XL").U8(3).F(0).F(0).F(0).F(0).F(0).I32(0).I32(0).I32(1).I32(-2); }},
        {"visible carried count beyond the bytes",
         [](Bytes& b) { b.Tag("XL").U8(3).F(0).F(0).F(0).F(0).F(0).I32(0).I32(1000000).I32(1).I32(2); }},
        {"initial state owner 12", [](Bytes& b) { b.Tag("YC").I32(1000).I32(12).I32(-1).Wide(L""); }},
        {"initial state flag player 11", [](Bytes& b) { b.Tag("YC").I32(1000).I32(2).I32(11).Wide(L""); }},
        {"hit with a negative building count",
         [](Bytes& b) { b.Tag("XJ").I32(-10).U8(2).I32(1).I32(2).I32(3).I32(4).U8(1).F(0).F(0).F(0).F(0).I32(-1); }},
        {"hit with more buildings than bytes",
         [](Bytes& b) {
             // Fifty buildings are announced and a single name follows.
             b.Tag("XJ").I32(-10).U8(2).I32(1).I32(2).I32(3).I32(4).U8(1).F(0).F(0).F(0).F(0).I32(50).Narrow("A");
         }},
        {"death cut short", [](Bytes& b) { b.Tag("XO").I32(3).F(1.0f); }},
        {"location 3d cut short", [](Bytes& b) { b.I32(13 * 256).F(1).F(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        c.write(b);
        CByteStream& s = b.Stream();
        // The returned reference is ignored, because the load is judged by the stream.
        ReadGameEvent(s, nullptr);
        EXPECT_TRUE(s.HasOverrun());
    }
}

}  // namespace
