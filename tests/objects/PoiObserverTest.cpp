// One player's knowledge of an object: snapshots, event blocks, replay and "Y5".
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ObjectsTestKit.h"
#include "core/ByteStream.h"

using namespace qel::objtest;

// These tests feed timed events and sight changes to a CPoiObserver, one player's record of one
// object, and check what it keeps. Events are filed in blocks by turn, the current state is
// updated as they arrive, and each block holds the state at its start so that a replay can begin
// there. The fixture gives every test a fresh city of player 1 at (10, 10) with an observer for
// player 2. Later tests cover saving and reading, the position shown once sight is lost, and
// observers made and dropped on several threads.
class PoiObserverTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        object = w.Add(enumPoiCity, 1, 10.0f, 10.0f);
        observer = object->GetOrAddObserver(2);
    }
    // The whole part of the time is the turn, so 3.2 files under block 3. Only x varies between
    // events, which lets a test tell by x alone which event was applied last.
    CGameEventRef At(float time, float x) { return MakeTestEvent(EGameEventKind::Location, time, 0, 0, 0, x, 0.0f); }
    // Lists the turns in stored order, so comparing the result checks the order of the blocks as
    // well as which ones exist.
    std::vector<int> Turns() const {
        std::vector<int> turns;
        for (const auto& block : observer->GetBlocks()) turns.push_back(block->m_nTurnIndex);
        return turns;
    }

    ObjectWorld w{false, 2};
    TestObject* object = nullptr;
    CPoiObserver* observer = nullptr;
};

TEST_F(PoiObserverTest, BlocksGrowOnlyAtTheNewestEnd) {
    observer->AddEvent(At(3.2f, 1.0f));
    observer->AddEvent(At(5.1f, 2.0f));
    // Turn 4 has no block and lies behind the newest, 5. Making one would put a block in the
    // middle of the list, so the event is refused and the latest time stays 5.1.
    observer->AddEvent(At(4.5f, 3.0f));
    EXPECT_EQ(Turns(), (std::vector<int>{3, 5}));
    EXPECT_EQ(observer->GetState().m_ptStart[0], 2.0f);  // the dropped event was not applied
    EXPECT_EQ(observer->GetLatestTime(), 5.1f);
    // An event of an older turn that still has its block joins that block.
    observer->AddEvent(At(3.7f, 6.0f));
    ASSERT_NE(observer->FindBlock(3), nullptr);
    EXPECT_EQ(observer->FindBlock(3)->m_lstEvents.size(), 2u);
    EXPECT_EQ(observer->FindBlock(5)->m_lstEvents.size(), 1u);

    // Two events of turn 7 share one block; another observer holds the same objects.
    CGameEventRef a = At(7.1f, 4.0f);
    CGameEventRef b = At(7.2f, 5.0f);
    CPoiObserver* other = object->GetOrAddObserver(3);
    for (CPoiObserver* o : {observer, other}) {
        o->AddEvent(a);
        o->AddEvent(b);
    }
    EXPECT_EQ(Turns(), (std::vector<int>{3, 5, 7}));
    // Comparing the raw pointers shows that both observers hold the very same event, not equal
    // copies.
    EXPECT_EQ(observer->FindBlock(7)->m_lstEvents[0].Get(), other->FindBlock(7)->m_lstEvents[0].Get());
    // One reference is the local variable and one is held by each observer's block 7: 1 + 2 = 3.
    EXPECT_EQ(a->GetRefCount(), 3);
}

TEST_F(PoiObserverTest, ANewBlocksSnapshotIsTheReplayToItsStart) {
    observer->AddEvent(At(5.2f, 1.0f));
    observer->AddEvent(At(6.4f, 2.0f));
    observer->AddEvent(At(8.3f, 3.0f));
    CPoiObjectState replayed;
    // Replayed from a reset state over the blocks before turn 8 only.
    CPoiObserver scratch(2, object);
    scratch.AddEvent(At(5.2f, 1.0f));
    scratch.AddEvent(At(6.4f, 2.0f));
    // The time lies just past the start of turn 8, so everything from turns 5 and 6 is applied.
    // The last of these set x to 2, which is what block 8 must have stored before its own event at
    // 8.3 moved x to 3.
    scratch.ReplayStateToTime(8.0001f, replayed);
    EXPECT_EQ(observer->FindBlock(8)->m_stateStart.m_ptStart[0], replayed.m_ptStart[0]);
    EXPECT_EQ(replayed.m_ptStart[0], 2.0f);
}

TEST_F(PoiObserverTest, ReplayGoesForwardFromTheRightBlock) {
    observer->AddEvent(At(5.3f, 1.0f));
    observer->AddEvent(At(5.5f, 2.0f));
    observer->AddEvent(At(5.7f, 3.0f));
    observer->AddEvent(At(6.1f, 4.0f));
    observer->AddEvent(At(6.3f, 5.0f));
    struct Case {
        float from;   // -2: a reset state
        float to;
        float x;      // position after
    };
    // Replay includes an event exactly at the target time: up to 5.5 gives x = 2. It never runs
    // backwards: a state already at 5.7 keeps x = 3 when asked for 5.5. From 5.7 to 6.2 only the
    // event at 6.1 is added, giving 4, and a target before the first block leaves the reset state
    // at 0.
    for (const Case& c : {Case{-2.0f, 5.5f, 2.0f}, Case{5.7f, 5.5f, 3.0f}, Case{5.7f, 6.2f, 4.0f},
                          Case{-2.0f, 2.0f, 0.0f}}) {
        CPoiObjectState state;
        // The first replay brings the state to its starting time, so the second must continue from
        // there rather than from a reset state.
        if (c.from > 0.0f) observer->ReplayStateToTime(c.from, state);
        observer->ReplayStateToTime(c.to, state);
        EXPECT_EQ(state.m_ptStart[0], c.x) << c.from << " -> " << c.to;
    }
}

TEST_F(PoiObserverTest, SightChangesAreRecordedOnce) {
    // Of six calls only three leave an event. 1.1 records Visible, 1.3 BlueGhostVisible and 1.4
    // NonVisible; 1.2 and 1.5 repeat the standing condition, and the negative time is ignored, or
    // the object would end up visible.
    observer->UpdateVisibility(1.1f, true, true);
    observer->UpdateVisibility(1.2f, true, true);
    observer->UpdateVisibility(1.3f, false, false);
    observer->UpdateVisibility(1.4f, false, true);
    observer->UpdateVisibility(1.5f, false, true);
    observer->UpdateVisibility(-1.0f, true, true);
    std::vector<EGameEventKind> kinds;
    for (const CGameEventRef& e : observer->FindBlock(1)->m_lstEvents) kinds.push_back(e->GetKind());
    EXPECT_EQ(kinds, (std::vector<EGameEventKind>{EGameEventKind::Visible, EGameEventKind::BlueGhostVisible,
                                                  EGameEventKind::NonVisible}));
    EXPECT_FALSE(observer->IsVisible());
    // The time follows the later change from ghost to not visible at 1.4, not the first loss of
    // full sight at 1.3.
    EXPECT_EQ(observer->GetLostSightTime(), 1.4f);
    // A turn counts as seen if sight was held at some moment in it, even though it was lost before
    // the turn ended.
    EXPECT_TRUE(observer->WasVisibleInTurn(1));
    EXPECT_FALSE(observer->WasVisibleInTurn(2));
    EXPECT_EQ(observer->GetLastVisibleEvent(), observer->GetFirstVisibleEvent());
    // Not on the server: the client's own lost-sight events are marked as its own.
    EXPECT_TRUE(observer->FindBlock(1)->m_lstEvents[2]->IsSentTo(0));
}

TEST_F(PoiObserverTest, Y5RoundTripsAndVersionOneHasNoLatestTime) {
    observer->UpdateVisibility(1.1f, true, true);
    observer->AddEvent(At(2.5f, 6.0f));
    CByteStream s;
    observer->Write(s);

    // Player 0 is only a starting value; the read replaces it with the 2 that was saved.
    CPoiObserver back(0, object);
    s.SetPosition(0);
    ASSERT_TRUE(back.Read(s, w.world.get()));
    EXPECT_EQ(back.GetPlayer(), 2);
    EXPECT_TRUE(back.IsVisible());
    EXPECT_TRUE(back.GetLostKind());
    EXPECT_EQ(back.GetLatestTime(), 2.5f);
    EXPECT_EQ(back.GetState().m_ptStart[0], 6.0f);
    // The sight event at 1.1 and the location event at 2.5 fall in different turns, hence two
    // blocks with one event in the second.
    ASSERT_EQ(back.GetBlocks().size(), 2u);
    EXPECT_EQ(back.GetBlocks()[1]->m_lstEvents.size(), 1u);

    std::vector<uint8_t> bytes(s.GetData(), s.GetData() + s.GetLength());
    bytes[3] = 1;  // version 1: the float after the state is absent
    CByteStream old;
    // Copies the part that comes before the state: three tag bytes, the version, a four-byte
    // player number and three single bytes, 11 in all. The state is then written again and the
    // rest added by hand, leaving out the float.
    old.WriteRaw(bytes.data(), 3 + 1 + 4 + 3);
    CPoiObjectState state = observer->GetState();
    state.Write(old);
    old.WriteBool(false);
    old.WriteInt32(0);
    CPoiObserver oldBack(0, object);
    old.SetPosition(0);
    ASSERT_TRUE(oldBack.Read(old, w.world.get()));
    EXPECT_EQ(oldBack.GetLatestTime(), 0.0f);
    EXPECT_EQ(old.GetRemaining(), 0);

    // A player number out of range fails the read.
    bytes[3] = 2;
    bytes[4] = 11;
    CByteStream bad;
    bad.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    bad.SetPosition(0);
    CPoiObserver failed(0, object);
    EXPECT_FALSE(failed.Read(bad, w.world.get()));
}

TEST_F(PoiObserverTest, StateRoundTripsAndOldVersionsKeepWhatTheyLack) {
    CPoiObjectState state;
    state.m_bShown = true;
    state.m_tLostSight = 2.5f;
    state.m_nOwner = 4;
    state.SetFlag(6, CString(L"Banner"));
    state.m_bCityCoastal = true;
    state.m_nHitPoints = 12;
    state.SetMotion(1.0f, 2.0f, 3.0f, 4.0f, 5.0f);
    state.m_lstCarried.AddSorted(9);
    state.m_lstCarried.AddSorted(3);
    state.m_strTemplateName = L"Tank";
    state.m_nLastOpponent = 8;
    state.m_tLastCombat = 3.25f;
    state.m_lstOpponents.AddSorted(8);
    state.m_tLastEvent = 3.5f;
    CByteStream s;
    state.Write(s);

    CPoiObjectState back;
    s.SetPosition(0);
    back.Read(s);
    ASSERT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_TRUE(back.m_bShown);
    EXPECT_EQ(back.m_nOwner, 4);
    EXPECT_EQ(back.m_nFlagPlayer, 6);
    EXPECT_EQ(back.m_strFlagName, CString(L"Banner"));
    EXPECT_TRUE(back.m_bCityCoastal);
    EXPECT_EQ(back.m_vVelocity[1], 5.0f);
    EXPECT_EQ(back.m_lstCarried, state.m_lstCarried);
    EXPECT_EQ(back.m_strTemplateName, CString(L"Tank"));
    EXPECT_EQ(back.m_tLastCombat, 3.25f);
    // Not saved: opponents and the last-event time.
    EXPECT_TRUE(back.m_lstOpponents.empty());
    EXPECT_EQ(back.m_tLastEvent, -2.0f);

    // Version 1 lacks flag and coastal mark: the reader keeps the values it had.
    CByteStream exact;
    CPoiObjectState zero;
    zero.m_bShown = true;
    zero.Write(exact);
    // Drop flag player, flag name (empty: 2 bytes) and the coastal byte from a version-3 record.
    std::vector<uint8_t> b(exact.GetData(), exact.GetData() + exact.GetLength());
    b[0] = 1;
    // Adds up the widths of the fields before the flag player: 23 bytes. The first erase therefore
    // takes bytes 23 to 28.
    const size_t ownerEnd = 2 + 1 + 4 + 1 + 1 + 4 + 1 + 1 + 4 + 4;
    b.erase(b.begin() + static_cast<long>(ownerEnd), b.begin() + static_cast<long>(ownerEnd + 4 + 2));
    // The coastal byte stood at 33, after four bytes that stay. The first erase moved it down by
    // six, to 27, which is ownerEnd + 4; swapping the two erases would need other offsets.
    b.erase(b.begin() + static_cast<long>(ownerEnd + 4));
    CByteStream old;
    old.WriteRaw(b.data(), static_cast<int>(b.size()));
    old.SetPosition(0);
    CPoiObjectState kept;
    // These values differ from a fresh state's, so finding them after the read proves that the
    // reader left the fields alone instead of resetting them.
    kept.SetFlag(3, CString(L"Old"));
    kept.m_bCityCoastal = true;
    kept.Read(old);
    EXPECT_FALSE(old.HasOverrun());
    EXPECT_EQ(old.GetRemaining(), 0);
    EXPECT_TRUE(kept.m_bShown);
    EXPECT_EQ(kept.m_nFlagPlayer, 3);
    EXPECT_EQ(kept.m_strFlagName, CString(L"Old"));
    EXPECT_TRUE(kept.m_bCityCoastal);
}

TEST_F(PoiObserverTest, AHiddenSnapshotStaysWhereSightWasLost) {
    CPoiObjectState state;
    state.SetMotion(10.0f, 20.0f, 1.0f, 4.0f, 0.0f);
    state.m_bShown = true;
    float x = 0.0f;
    float y = 0.0f;
    // Motion starts at (10, 20) at time 1 with velocity (4, 0), so one unit of time later x is 10
    // + 4 * 1 = 14.
    state.GetShownPosition(2.0f, &w.settings, x, y);
    EXPECT_EQ(x, 14.0f);
    state.m_bShown = false;
    state.m_tLostSight = 1.5f;
    // While hidden, the time asked for is capped at the moment sight was lost: 10 + 4 * (1.5 - 1)
    // = 12, although 9.0 is passed.
    state.GetShownPosition(9.0f, &w.settings, x, y);
    EXPECT_EQ(x, 12.0f);
    EXPECT_EQ(y, 20.0f);
}

// Observers are made by the thousand on the who-sees pass's threads and let
// go on whichever thread drops their object's: each keeps its own player,
// object and blocks, and the room of those let go serves the next ones.
TEST_F(PoiObserverTest, ObserversMadeOnWorkersAndDroppedElsewhereStayApart) {
    std::vector<TestObject*> objects;
    for (int k = 0; k < 64; ++k) objects.push_back(w.Add(enumPoiCity, 1, 20.0f + k, 30.0f));
    // Thread t takes objects t, t + 4, t + 8 and so on, 16 of the 64 each, so no object is touched
    // by two threads in one pass. All threads are joined before it returns, so the checks that
    // follow need no locking.
    auto onThreads = [&objects](auto work) {
        constexpr size_t kThreads = 4;
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&objects, &work, t] {
                for (size_t k = t; k < objects.size(); k += kThreads) work(*objects[k]);
            });
        for (std::thread& thread : threads) thread.join();
    };
    auto expectSeenBy = [&objects](std::initializer_list<int> players) {
        for (TestObject* object : objects)
            for (int player : players) {
                const CPoiObserver* seen = object->GetObserver(player);
                ASSERT_NE(seen, nullptr);
                EXPECT_EQ(seen->GetPlayer(), player);
                EXPECT_EQ(seen->GetObject(), object);
                EXPECT_TRUE(seen->IsVisible());
                ASSERT_EQ(seen->GetBlocks().size(), 1u);
                EXPECT_EQ(seen->GetBlocks().front()->m_lstEvents.size(), 1u);
                // Each object stands at its own x, 20 + k, so an observer that picked up another
                // object's state would show here.
                EXPECT_EQ(seen->GetState().m_ptStart[0], object->GetMapPosition().x);
            }
    };
    auto seeAll = [](TestObject& object) {
        for (int player = 2; player <= 5; ++player) object.GetOrAddObserver(player)->UpdateVisibility(1.5f, true, true);
    };
    onThreads(seeAll);
    expectSeenBy({2, 3, 4, 5});
    // Drops three of the four observers of each object, 192 in all, on threads started after those
    // that made them had ended.
    onThreads([](TestObject& object) { object.KeepOnlyObserver(3); });
    expectSeenBy({3});
    for (TestObject* object : objects) EXPECT_EQ(object->GetObservers().size(), 1u);
    // Player 3's observers were kept and already see their object, so the repeated sighting adds
    // nothing; the others start afresh. Either way one block with one event is expected.
    onThreads(seeAll);
    expectSeenBy({2, 3, 4, 5});
}
