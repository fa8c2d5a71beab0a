// The event kinds as the objects raise them on the server: each observer's
// snapshot follows the live object, and an ownership transfer gives the new
// owner sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/ClassIdRegistry.h"
#include "objects/EventKindsTestKit.h"
#include "objects/GameEventKinds.h"
#include "objects/GameEventRegistry.h"
#include "objects/PoiObject.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

using qel::test::EventTestObject;
using qel::test::ServerWorld;

// Raises events on live objects in a server world and compares each observing player's snapshot
// with the object afterwards. Every test starts from an immobile city with id 3 and a mobile unit
// with id 7, both owned by player 2 and at the same spot. A test calls one of the object's own
// methods, then reads what single players were told through StateOf. Player 0 is checked beside
// the owner. Class ids and event kinds are registered before the world exists.
class EventKindsInObjects : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClassIds();
        RegisterGameEventKinds();
        m_Settings.SetWorldSize(400, 400);
        m_pWorld = std::make_unique<ServerWorld>(&m_Settings, false);
        m_pWorld->SetCurrentTime(3.25f);
        city = Add(enumPoiCity, false, 2, 3);
        unit = Add(enumPoiUnit, true, 2, 7);
    }
    void TearDown() override {
        // The world owns the objects, so it goes first and the event maker is cleared only once
        // they are destroyed. The city and unit pointers dangle from here on.
        m_pWorld.reset();
        SetGameEventMaker(nullptr);
    }

    // The raw pointer is taken before the world takes ownership, and it stays good until TearDown.
    // Owner and position are set before attaching.
    EventTestObject* Add(int kind, bool mobile, int owner, int id) {
        auto object = std::make_unique<EventTestObject>(kind, mobile);
        object->SetOwner(owner);
        EventTestObject* raw = object.get();
        object->SetPosition(100.0f, 100.0f);
        m_pWorld->AttachObject(std::move(object), id);
        return raw;
    }
    static const CPoiObjectState& StateOf(const CPoiObject& object, int player) {
        const CPoiObserver* observer = object.GetObserver(player);
        // ASSERT_NE would need a void function, so a missing observer is recorded as a failure and
        // an empty static state is returned, which keeps the reference valid.
        EXPECT_NE(nullptr, observer) << "player " << player;
        static const CPoiObjectState none;
        return observer ? observer->GetState() : none;
    }

    CWorldBuildDesc m_Settings;
    std::unique_ptr<CWorldDesc> m_pWorld;
    EventTestObject* city = nullptr;
    EventTestObject* unit = nullptr;
};

TEST_F(EventKindsInObjects, ContainerChangesReachEveryPartysObservers) {
    // Container 3 is the city's id, and 0 below takes the unit out again.
    unit->SetContainer(3, false);
    EXPECT_TRUE(city->IsCarrying(*unit));
    EXPECT_EQ(3, StateOf(*unit, 2).m_nContainer);
    EXPECT_EQ(3, StateOf(*unit, 0).m_nContainer);
    EXPECT_EQ(CString(L"7"), StateOf(*city, 2).m_lstCarried.ToText());

    unit->SetContainer(0, false);
    EXPECT_FALSE(city->IsCarrying(*unit));
    EXPECT_EQ(0, StateOf(*unit, 2).m_nContainer);
    EXPECT_TRUE(StateOf(*city, 0).m_lstCarried.IsEmpty());
}

TEST_F(EventKindsInObjects, TransferGivesTheNewOwnerSightAndCaptureDoesNot) {
    city->TransferOwnership(4, 3.5f);
    EXPECT_EQ(4, city->GetOwner());
    ASSERT_NE(nullptr, city->GetObserver(4));
    EXPECT_TRUE(city->GetObserver(4)->IsVisible());
    EXPECT_EQ(4, StateOf(*city, 4).m_nOwner);
    EXPECT_EQ(4, StateOf(*city, 0).m_nOwner);

    unit->Capture(6);
    EXPECT_EQ(6, unit->GetOwner());
    EXPECT_EQ(6, StateOf(*unit, 0).m_nOwner);
    // The capture reached the old owner, who still saw the unit; the new
    // owner's sight is recorded only for what follows.
    EXPECT_EQ(6, StateOf(*unit, 2).m_nOwner);
    EXPECT_EQ(nullptr, unit->GetObserver(6));
}

TEST_F(EventKindsInObjects, DeathOnTheServerRemovesQuietly) {
    unit->Die(3);
    EXPECT_TRUE(unit->IsRemoved());
    EXPECT_EQ(0, unit->GetHitPoints());
    const CPoiObjectState& state = StateOf(*unit, 2);
    EXPECT_FALSE(state.m_bAlive);
    EXPECT_EQ(3, state.m_nDeathCause);
    // The time sight was lost is the world's clock from SetUp.
    EXPECT_EQ(3.25f, state.m_tLostSight);
    // The "Die" animation is recorded and played only by replays.
    EXPECT_EQ(0, std::count(unit->m_Log.begin(), unit->m_Log.end(), "play Die 0"));
    const auto& events = unit->GetObserver(0)->GetBlocks().back()->m_lstEvents;
    // Stops the test here if the block is too short, as back() on an empty list is undefined.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(EGameEventKind::PoiObjectAnimation, events.back()->GetKind());
}

}  // namespace
