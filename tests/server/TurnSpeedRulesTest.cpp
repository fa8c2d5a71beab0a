// Who receives the turn's animations, the replay as one player received it,
// the per-turn resets of the players' records and the pruning of the
// server's own old event blocks.
#include "ServerTestKit.h"

#include "objects/GameEventsUnit.h"
#include "objects/MapAnimation.h"
#include "objects/PoiObserver.h"
#include "server/NationalGameEvent.h"

using namespace qel::servertest;

namespace {
// An animation that counts its starts.
class CountedAnimation : public CAnimationBase {
public:
    // A seenBy of 0 leaves the recipients undecided. Otherwise it is a mask in which bit n stands
    // for player n, so 1u << 2 names player 2.
    CountedAnimation(float start, float x, float y, uint32_t seenBy = 0) {
        m_fStartGameTime = start;
        SetPosition(x, y);
        m_uSeenBy = seenBy;
    }
    void Start() override { ++m_iStarts; }
    int m_iStarts = 0;
};

// A national event that counts its news lines.
class CountedEvent : public CNationalGameEvent {
public:
    CountedEvent(float time, uint32_t recipients) {
        m_fTime = time;
        m_uRecipients = recipients;
    }
    void AddNewsLine(CWorldDesc&) override { ++m_iLines; }
    int m_iLines = 0;
};

CountedAnimation* AddAnimation(CWorldDescServer& world, float start, float x, float y, uint32_t seenBy = 0) {
    auto animation = std::make_unique<CountedAnimation>(start, x, y, seenBy);
    // The pointer is taken before the move, since the unique_ptr is empty afterwards. The world
    // owns the animation, so the result is good only while the world keeps it.
    CountedAnimation* raw = animation.get();
    world.AddAnimation(std::move(animation));
    return raw;
}
}  // namespace

TEST(AnimationRecipientsTest, OwnersWhoseObjectsSeeThePlaceReceiveItOnce) {
    ServerGame game({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer});
    CWorldDescServer& world = game.World();
    // The starts below are chosen around this time: 1.45 lies just behind it and gets decided,
    // 1.35 is too far back, and 1.6 has not come yet.
    world.SetCurrentTime(1.5f);
    game.Add(enumPoiUnit, 1, 100.0f, 100.0f);                       // sees (130, 100): 30 < 40
    game.Add(enumPoiUnit, 2, 300.0f, 300.0f);                       // far away
    ServerObject* blind = game.Add(enumPoiUnit, 3, 135.0f, 100.0f);  // near, but without sight
    // At 5 units from the animation this is the nearest object, so only its zero view keeps player
    // 3 out of the mask.
    blind->m_fView = 0.0f;
    CountedAnimation* fresh = AddAnimation(world, 1.45f, 130.0f, 100.0f);
    CountedAnimation* old = AddAnimation(world, 1.35f, 130.0f, 100.0f);
    // Player 2's only unit is far away, so this mask would lose his bit if it were worked out
    // again.
    CountedAnimation* decided = AddAnimation(world, 1.5f, 130.0f, 100.0f, 1u | 1u << 2);
    CountedAnimation* later = AddAnimation(world, 1.6f, 130.0f, 100.0f);
    std::vector<IWorldPoi*> list;
    world.CollectLiveObjects(list);

    world.CalculateWhoCanSeeAnimations(list);
    // Bit 0 is set together with the bit of player 1, the only owner with an object in sight.
    EXPECT_EQ(fresh->GetRecipientMask(), 1u | 1u << 1);
    EXPECT_EQ(old->GetRecipientMask(), 0u);
    EXPECT_EQ(decided->GetRecipientMask(), 1u | 1u << 2);
    EXPECT_EQ(later->GetRecipientMask(), 0u);

    // A decided animation stays as it was when the viewers move on.
    game.Add(enumPoiUnit, 2, 131.0f, 100.0f);
    // The list is collected again so that it holds the new unit; with the old list the mask would
    // stay unchanged for the wrong reason.
    world.CollectLiveObjects(list);
    world.CalculateWhoCanSeeAnimations(list);
    EXPECT_EQ(fresh->GetRecipientMask(), 1u | 1u << 1);

    // In this mode the mask gets every bit, whatever the objects see. The time moves to 1.6 so
    // that the last undecided animation is due.
    game.m_Settings.m_iVisibilityMode = 2;
    world.SetCurrentTime(1.6f);
    world.CalculateWhoCanSeeAnimations(list);
    EXPECT_EQ(later->GetRecipientMask(), 0xFFFFFFFFu);
}

TEST(AnimationRecipientsTest, TheTurnDecidesAndTheUpdateCarriesItToTheSeerOnly) {
    ServerGame game;
    CWorldDescServer& world = game.World();
    world.SetTurnSteps(&game.m_Steps);
    ServerObject* unit = game.Add(enumPoiUnit, 1, 100.0f, 100.0f);
    unit->m_fView = 400.0f;  // still sees the animation after walking 100 tics east
    // The start lies in the middle of turn 1, so the recipients have to be decided while the tics
    // run, without a direct call from the test.
    AddAnimation(world, 1.5f, 150.0f, 100.0f);
    world.ProcessTurn();
    ASSERT_EQ(world.GetAnimations().size(), 1u);
    const auto* animation = dynamic_cast<const IPlayerWorldAnimation*>(world.GetAnimations()[0].get());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetRecipientMask(), 1u | 1u << 1);
}

TEST(ServerReplayTest, AViewerReplaysOnlyWhatHeReceived) {
    ServerGame game({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer});
    CWorldDescServer& world = game.World();
    // The masks are given ready-made, so this test depends on no object's sight: one animation and
    // one event go to player 2, the other pair to player 3.
    CountedAnimation* mine = AddAnimation(world, 1.5f, 10.0f, 10.0f, 1u << 2);
    CountedAnimation* theirs = AddAnimation(world, 1.5f, 10.0f, 10.0f, 1u << 3);
    auto event = std::make_unique<CountedEvent>(1.5f, 1u << 2);
    CountedEvent* news = event.get();
    world.AddNationalEvent(std::move(event));
    auto otherEvent = std::make_unique<CountedEvent>(1.5f, 1u << 3);
    CountedEvent* otherNews = otherEvent.get();
    world.AddNationalEvent(std::move(otherEvent));

    world.SetViewPlayer(2);
    // The first call puts the replay at 1.0; the second then passes 1.5, where both animations and
    // both events lie. Only forward movement across a start fires it.
    world.AdvanceTime(false, 1.0f);
    world.AdvanceTime(false, 2.0f);
    EXPECT_EQ(mine->m_iStarts, 1);
    EXPECT_EQ(news->m_iLines, 1);
    EXPECT_EQ(theirs->m_iStarts, 0);
    EXPECT_EQ(otherNews->m_iLines, 0);
    // Going back, or a reset, fires nothing.
    world.AdvanceTime(false, 1.0f);
    // The true flag marks a reset: the time jumps from 1.0 to 2.0 across 1.5, yet the counts stay
    // as they were.
    world.AdvanceTime(true, 2.0f);
    EXPECT_EQ(mine->m_iStarts, 1);
    EXPECT_EQ(world.GetReplayTime(), 2.0f);

    // A viewer without a record of his own only moves the time.
    world.SetViewPlayer(9);
    world.AdvanceTime(false, 1.0f);
    world.AdvanceTime(false, 3.0f);
    EXPECT_EQ(world.GetReplayTime(), 3.0f);
    EXPECT_EQ(mine->m_iStarts, 1);

    // Without a viewer the world's own replay runs: every animation starts.
    world.SetViewPlayer(0);
    // The replay stood at 3.0, so it must go back before 1.5 can be passed again. The second start
    // of the one and the first of the other come from this pass.
    world.AdvanceTime(false, 1.0f);
    world.AdvanceTime(false, 2.0f);
    EXPECT_EQ(mine->m_iStarts, 2);
    EXPECT_EQ(theirs->m_iStarts, 1);
}

TEST(TurnResetsTest, EachTurnStartsThePlayersRecordsAfresh) {
    ServerGame game;
    CWorldDescServer& world = game.World();
    world.SetTurnSteps(&game.m_Steps);
    // The reference is held across ProcessTurn, so the record has to be reset in place and not
    // replaced by a new one.
    CWorldDescPlayerProxy& proxy = game.Proxy(1);
    proxy.m_TurnTexts.push_back(L"old");
    // Each starting value differs from the one expected afterwards, so an omitted reset shows. The
    // factor returns to 1, the offset and the deaths to 0.
    proxy.m_fTurnFactor = 3.0f;
    proxy.m_fTurnOffset = 2.0f;
    proxy.m_fCivilianDeaths = 7.0f;
    world.ProcessTurn();
    EXPECT_TRUE(proxy.m_TurnTexts.empty());
    EXPECT_EQ(proxy.m_fTurnFactor, 1.0f);
    EXPECT_EQ(proxy.m_fTurnOffset, 0.0f);
    EXPECT_EQ(proxy.m_fCivilianDeaths, 0.0f);
}

TEST(EventBlockPruningTest, OldTurnsGoFromTheServersRecordButNotFromAPersons) {
    ServerGame game;
    CWorldDescServer& world = game.World();
    world.SetTurnSteps(&game.m_Steps);
    ServerObject* unit = game.Add(enumPoiUnit, 1, 100.0f, 100.0f);
    for (int turn = 1; turn <= 9; ++turn) {
        // Player 0 stands for the server's own record, player 1 for a person's. Each gets an event
        // object of its own, so pruning one record cannot touch the other's.
        for (int player : {0, 1}) {
            CGameEventRef event = MakeGameEvent<CGameEventRepair2>();
            // The half keeps the event clear of the turn's borders: time 1.5 falls into the block
            // of turn 1, time 9.5 into that of turn 9.
            event->m_fTime = static_cast<float>(turn) + 0.5f;
            unit->GetOrAddObserver(player)->AddEvent(event);
        }
    }
    // The turn number is set directly, which spares processing nine turns to grow an old record.
    world.m_Calendar.m_iCurrentTurn = 10;
    world.ProcessTurn();
    // Kept: the turns after 10 - 5.
    for (const auto& block : unit->GetObserver(0)->GetBlocks()) EXPECT_GT(block->m_nTurnIndex, 5);
    // The loop above also passes on an empty record, so this makes sure that pruning left the
    // recent blocks in place.
    EXPECT_FALSE(unit->GetObserver(0)->GetBlocks().empty());
    EXPECT_EQ(unit->GetObserver(1)->GetBlocks().front()->m_nTurnIndex, 1);
}

namespace {
// The observer as a walk over the object's list finds it: the first of the player's.
const CPoiObserver* WalkForObserver(const CPoiObject& object, int player) {
    for (const auto& observer : object.GetObservers())
        if (observer->GetPlayer() == player) return observer.get();
    return nullptr;
}

// Every object's filed observers and sight agree with its list of observers.
void ExpectObserversAgree(CWorldDescServer& world) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with its next turn.
    for (IWorldPoi* poi : world.GetAllObjects()) {
        const CPoiObject* object = poi->AsPoiObject();
        if (!object) continue;
        // The range runs past the four players in the game, so numbers without an observer are
        // checked too: both ways of looking must then give null and no sight.
        for (int p = 0; p <= 12; ++p) {
            const CPoiObserver* walked = WalkForObserver(*object, p);
            ASSERT_EQ(object->GetObserver(p), walked) << "object " << poi->GetId() << " player " << p;
            ASSERT_EQ(object->IsSeenBy(p), walked && walked->IsVisible()) << "object " << poi->GetId() << " player " << p;
        }
    }
}
}  // namespace

TEST(ObserverLookupTest, FiledObserversAndSightFollowTheListThroughTurnsSavesAndCopies) {
    ServerGame game({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer, enumRemotePlayer});
    CWorldDescServer& world = game.World();
    world.SetTurnSteps(&game.m_Steps);
    // The fixed seed gives the same layout in each run: ten units for each of the four players,
    // with x from 20 to 319 and y from 20 to 379.
    qel::SRand(5);
    for (int i = 0; i < 40; ++i) {
        const float x = 20.0f + static_cast<float>(qel::Rand() % 300);  // drawn before y on every compiler
        game.Add(enumPoiUnit, 1 + i % 4, x, 20.0f + static_cast<float>(qel::Rand() % 360));
    }
    for (int turn = 0; turn < 3; ++turn) {
        world.ProcessTurn();
        ExpectObserversAgree(world);
    }
    // Counts the pairs of a unit and a player other than its owner who sees it. Were there none,
    // the agreement above would have been tested without any sight between players.
    int seen = 0;
    for (IWorldPoi* poi : world.GetAllObjects())
        for (int p = 1; p <= 4; ++p) seen += poi->IsSeenBy(p) && poi->GetOwner() != p;
    EXPECT_GT(seen, 0);  // the walkers met

    // A saved object reads back with the same observers and sight.
    auto* unit = static_cast<ServerObject*>(world.GetAllObjects().front()->AsPoiObject());
    CByteStream stream;
    unit->Serialize(stream);
    // Writing leaves the position at the end of the data, so the stream is rewound before the copy
    // reads it.
    stream.SetPosition(0);
    ServerObject copy;
    copy.Deserialize(stream);
    ASSERT_FALSE(stream.HasOverrun());
    for (int p = 0; p <= 4; ++p) {
        EXPECT_EQ(copy.IsSeenBy(p), unit->IsSeenBy(p));
        // Only presence is compared, because the copy has observer objects of its own at other
        // addresses.
        EXPECT_EQ(copy.GetObserver(p) != nullptr, unit->GetObserver(p) != nullptr);
    }
    // A player's copy keeps that player's observer only.
    copy.KeepOnlyObserver(2);
    for (int p = 0; p <= 4; ++p) {
        // The original is asked as well, since this unit may have no observer for player 2; the
        // copy must then have none at all.
        EXPECT_EQ(copy.GetObserver(p) != nullptr, p == 2 && unit->GetObserver(2) != nullptr);
        EXPECT_EQ(copy.IsSeenBy(p), p == 2 && unit->IsSeenBy(2));
    }
}
