// A scripted run of twenty turns: one unit watched by three players, its
// events sent every turn and old blocks purged, with no event left behind.
#include <gtest/gtest.h>

#include "ObjectsTestKit.h"

using namespace qel::objtest;

class TurnRunTest : public ObjectsTest {};

TEST_F(TurnRunTest, TwentyTurnsLeaveNoEventBehind) {
    // The live count is shared by the whole process, so the test compares with what it finds here
    // and not with zero.
    const int before = CGameEvent::GetLiveCount();
    {
        // Everything that can hold an event lives inside this block. Its end destroys the player
        // worlds and then the server's, and only then is the count compared.
        ObjectWorld server(true);
        m_Services.m_Shared.insert({2, 3});
        TestObject* unit = server.Add(enumPoiUnit, 1, 100.0f, 100.0f);
        TestObject* scout = server.Add(enumPoiUnit, 2, 100.0f, 140.0f);
        scout->m_fView = 30.0f;
        std::vector<std::unique_ptr<ObjectWorld>> players;
        std::vector<TestObject*> copies;
        for (int p = 1; p <= 3; ++p) {
            players.push_back(std::make_unique<ObjectWorld>(false, p));
            auto copy = std::make_unique<TestObject>(enumPoiUnit);
            // The plain pointer is taken before the object moves into its world, and stays usable
            // as long as that world keeps the object.
            copies.push_back(copy.get());
            // The copy goes in under the server unit's id; getting the same id back shows that the
            // world did not hand out another.
            ASSERT_EQ(players.back()->world->AttachObject(std::move(copy), unit->GetId()), unit->GetId());
        }
        const std::vector<IWorldPoi*> viewers = {scout};
        for (int turn = 2; turn < 22; ++turn) {
            for (int tic = 0; tic < 10; ++tic) {
                // Tic 0 of turn 2 is at 2.009 and tic 9 at 2.909, so every tic comes before the
                // turn + 0.99 to which the players' worlds are set below.
                const float t = static_cast<float>(turn) + 0.1f * static_cast<float>(tic) + 0.009f;
                server.world->SetCurrentTime(t);
                // The unit wanders in and out of the scout's sight.
                unit->SetPosition(100.0f + static_cast<float>((turn * 10 + tic) % 7) * 10.0f, 100.0f);
                // The place is set, then recorded, then the viewers are asked, so each sighting is
                // judged on this tic's position.
                unit->RecordLocation(true, false);
                unit->UpdateWhoSees(t, CWorldDesc::GroupViewers(*server.world, viewers));
            }
            server.world->PurgeOldEventBlocks(-1, 3);
            for (int p = 1; p <= 3; ++p) {
                CPoiObject_ServerToPlayerFlat flat;
                unit->FillServerToPlayerFlat(flat, p, p == 1 ? enumDetailOwnTurn : enumDetailForeign);
                CByteStream s;
                flat.Serialize(s);
                // The bytes are already written, so the player's side gets its events from the
                // stream alone and this record holds none of them any longer.
                flat.m_lstEvents.clear();
                CPoiObject_ServerToPlayerFlat read;
                s.SetPosition(0);
                read.Deserialize(s);
                ASSERT_FALSE(s.HasOverrun()) << "turn " << turn;
                ObjectWorld& world = *players[static_cast<size_t>(p - 1)];
                world.world->SetCurrentTime(static_cast<float>(turn) + 0.99f);
                copies[static_cast<size_t>(p - 1)]->ApplyServerToPlayerFlat(read);
                copies[static_cast<size_t>(p - 1)]->AdvanceToTime(false, static_cast<float>(turn) + 0.99f);
                world.world->PurgeOldEventBlocks(-1, 3);
            }
        }
        // What each player learnt: the owner everything, the others what they saw.
        EXPECT_EQ(copies[0]->GetObserver(1)->GetState().m_nOwner, 1);
        EXPECT_TRUE(copies[0]->GetObserver(1)->IsVisible() || copies[0]->GetObserver(1)->GetState().m_bShown);
        for (const auto& observer : unit->GetObservers()) {
            // Twenty turns were played, yet an observer may keep four blocks at most, which ties
            // this check to the purge made each turn.
            EXPECT_LE(observer->GetBlocks().size(), 4u) << "player " << observer->GetPlayer();
            for (const auto& block : observer->GetBlocks())
                for (const CGameEventRef& e : block->m_lstEvents) EXPECT_GE(e->GetRefCount(), 1);
        }
        // While the worlds stand, events must still be alive. Without this, the last check would
        // also pass on a run that made none.
        EXPECT_GT(CGameEvent::GetLiveCount(), before);
    }
    EXPECT_EQ(CGameEvent::GetLiveCount(), before);
}
