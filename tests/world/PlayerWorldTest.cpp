/*
 * Covers what a player's world does between updates: handing out object ids, keeping the research
 * queue, tracking who has submitted orders, building the update sent to the server, and saving and
 * loading itself. The fixture gives player 1 a world with a small set of priced technologies and a
 * list of known ones that tests edit through a plain pointer. Research answers combine three
 * sources, the rules, the known list and the world's own queue and progress, so a test usually
 * changes one and asks again. The save tests write either a live world or an old layout by hand
 * and read it into a second world.
 */
#include <gtest/gtest.h>

#include "PlayerWorldTestKit.h"
#include "ResearchTestKit.h"
#include "rules/ResearchPoints.h"
#include "world/MapNodeGrid.h"

namespace qel::test {
namespace {

// The services, records, settings and rules are declared ahead of the world, which points to the
// settings and rules; members are destroyed in reverse order, so the world goes first.
class PlayerWorldTest : public ::testing::Test {
protected:
    explicit PlayerWorldTest(int size = 200) {
        settings.SetWorldSize(size, size);
        // One player of each sort that matters here: the owner, another human whose submissions
        // are announced, and a computer player whose submissions are not.
        AddPlayers(settings, {{1, enumLocalPlayer}, {2, enumRemotePlayer}, {3, enumComputerPlayer}});
        world = std::make_unique<CWorldDescPlayer>(&settings, 1, false);
        rules.costs = {{L"A", 50.0f}, {L"B", 100.0f}, {L"P1", 10.0f}, {L"P2", 10.0f}, {L"T", 20.0f}};
        // T is the one technology with prerequisites, which the pruning and order tests rely on.
        rules.prerequisites[L"T"] = {L"P1", L"P2"};
        world->SetResearchRules(&rules);
        auto known = std::make_unique<FakeTechnologyList>();
        // Take the pointer before the move, since the world owns the list afterwards. It stays
        // valid while the world keeps this list.
        technologies = known.get();
        world->SetKnownTechnologies(std::move(known));
    }

    PlayerWorldServices services;
    FakePlayerWorldRecords records;
    CWorldBuildDesc settings;
    TestResearchRules rules;
    std::unique_ptr<CWorldDescPlayer> world;
    FakeTechnologyList* technologies = nullptr;
};

TEST_F(PlayerWorldTest, NewObjectsTakeIdsFromThePlayersBlock) {
    const int id = world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, 1), 0);
    // The first id handed out to player 1 is 10000001, inside the block reserved for him, so ids
    // made in different players' worlds do not collide.
    EXPECT_EQ(id, 10000001);
    EXPECT_TRUE(CWorldDesc::IsIdInPlayerBlock(1, id));
}

TEST_F(PlayerWorldTest, ResearchQueueCountsBonusTechnologiesAtHalf) {
    world->SetResearchLevel(0);
    // Asks the formula for the points per turn instead of fixing a number, so the test keeps
    // working if the research curve is retuned.
    const float rate = ComputeResearchPoints(0);
    rules.costs[L"Bonus"] = 40.0f;
    world->GetResearchQueueRef() = {L"Bonus"};
    world->GetBonusTechnologiesRef() = {L"Bonus"};
    // A cost of 40 counts as 20 for a bonus technology. The turns follow from that: 20 divided by
    // the points per turn, the same as 40 / (2 * rate).
    EXPECT_FLOAT_EQ(world->GetResearchQueuePoints(), 20.0f);
    EXPECT_FLOAT_EQ(world->GetResearchQueueTurns(), 40.0f / (2.0f * rate));

    // Invested points count until the technology is known, then its full cost.
    auto progress = std::make_unique<CTechnologyResearchLevel>();
    progress->m_strTechnology = L"A";
    progress->m_fInvestedPoints = 30.0f;
    world->SetResearchProgress(std::move(progress));
    // A costs 50 and 30 points are invested, so 20 remain. Once A is known the invested figure
    // becomes its full 50, whatever was recorded as progress.
    EXPECT_FLOAT_EQ(world->GetResearchPointsRemaining(L"A"), 20.0f);
    technologies->SetTechnologies(1, {L"A"});
    EXPECT_FLOAT_EQ(world->GetResearchPointsInvested(L"A"), 50.0f);
    // A name without a cost in the rules has nothing left to research, not an error.
    EXPECT_FLOAT_EQ(world->GetResearchPointsRemaining(L"Nothing"), 0.0f);

    world->m_iFreeResearch = 25;
    int pool = 0;
    int left = 0;
    world->GetFreeResearch(pool, left);
    EXPECT_EQ(pool, 25);
    // The queue still holds the bonus technology with its 20 points, so 25 - 20 = 5 of the free
    // pool are left.
    EXPECT_EQ(left, 5);
}

TEST_F(PlayerWorldTest, PruningKeepsTechnologiesWhosePrerequisitesComeFirst) {
    world->GetResearchQueueRef() = {L"P1", L"P2", L"T", L"A"};
    world->PruneResearchQueue();
    EXPECT_EQ(world->GetResearchQueue(), (std::vector<CString>{L"P1", L"P2", L"T", L"A"}));

    // T is dropped because P2 comes after it, though both prerequisites are queued. P2 itself
    // stays, so pruning removes entries but does not reorder them.
    world->GetResearchQueueRef() = {L"P1", L"T", L"P2"};
    world->PruneResearchQueue();
    EXPECT_EQ(world->GetResearchQueue(), (std::vector<CString>{L"P1", L"P2"}));
}

TEST_F(PlayerWorldTest, ResearchOrdersAreNeededWhenTheQueueRunsOut) {
    technologies->SetTechnologies(1, {L"A", L"B", L"P1", L"P2"});
    // T can be researched because P1 and P2 are known, and it becomes the hint shown to the
    // player.
    EXPECT_TRUE(world->NeedsResearchOrders());  // empty queue, T unknown
    EXPECT_EQ(world->m_strResearchHint, CString(L"T"));

    // A queue done within the turn while an unqueued technology remains.
    rules.costs[L"Cheap"] = 1.0f;
    world->GetResearchQueueRef() = {L"Cheap"};
    EXPECT_TRUE(world->NeedsResearchOrders());
    // A queue that needs more than the turn.
    world->GetResearchQueueRef() = {L"T"};
    EXPECT_FALSE(world->NeedsResearchOrders());

    // Cheap has to be listed too: it was added to the rules above, and one unknown technology is
    // enough to ask for orders again.
    technologies->SetTechnologies(1, {L"A", L"B", L"P1", L"P2", L"T", L"Cheap"});
    world->GetResearchQueueRef().clear();
    EXPECT_FALSE(world->NeedsResearchOrders());
    EXPECT_TRUE(world->IsAllResearched());
}

TEST_F(PlayerWorldTest, SubmitAndUnsubmitMarkThePlayersTurn) {
    world->m_Calendar.m_iCurrentTurn = 7;
    world->OnPlayerSubmittedOrders(2, 7);
    EXPECT_EQ(settings.FindPlayer(2)->m_iLastSubmittedTurn, 7);
    world->OnPlayerUnsubmittedOrders(2, 7);
    // Withdrawing turn 7 sets the mark to 6, the turn before, so the player counts as not having
    // submitted turn 7.
    EXPECT_EQ(settings.FindPlayer(2)->m_iLastSubmittedTurn, 6);
    ASSERT_EQ(world->GetMessageLines().size(), 2u);
    EXPECT_EQ(world->GetMessageLines()[0]->m_strText, CString(L"P2 has submitted orders (turn 7)."));
    EXPECT_EQ(world->GetMessageLines()[1]->m_iKind, 4);

    // Computer players and unknown players add no line.
    world->OnPlayerSubmittedOrders(3, 7);
    // Player 9 has no entry in the settings, so the call must cope with finding nobody.
    world->OnPlayerSubmittedOrders(9, 7);
    EXPECT_EQ(world->GetMessageLines().size(), 2u);
}

TEST_F(PlayerWorldTest, SneakAttackListStaysSorted) {
    // Out of order and with 2 given twice: the list becomes 2, 5, 9, and removing 9 leaves 2, 5.
    for (int player : {5, 2, 9, 2}) world->SetSneakAttackAllowed(player, true);
    world->SetSneakAttackAllowed(9, false);
    const CIntList& list = world->GetSneakAttacks();
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{2, 5}));
    EXPECT_TRUE(world->IsSneakAttackAllowed(5));
}

TEST_F(PlayerWorldTest, OrdersUpdateCarriesTheOwnObjectsAndResearch) {
    world->m_Calendar.m_iCurrentTurn = 4;
    world->SetResearchLevel(3);
    world->GetResearchQueueRef() = {L"A"};
    auto order = std::make_unique<CCustomFieldOrder>();
    order->m_strName = L"Fleet";
    world->AddCustomFieldOrder(std::move(order));
    const int own = world->AttachObject(std::make_unique<PlayerPoi>(enumPoiUnit, 1), 0);
    // A unit of another player, which must not appear in the orders; one unit and one city are
    // expected below.
    world->AttachObject(std::make_unique<PlayerPoi>(enumPoiUnit, 2), 0);
    const int city = world->AttachObject(std::make_unique<PlayerPoi>(enumPoiCity, 1), 0);

    // Submitting just passes the turn to the services. The content is built by the separate call
    // below.
    world->SubmitOrders();
    EXPECT_EQ(services.sentTurns, std::vector<int>{4});

    CPlayerToServerUpdateContent update;
    world->BuildPlayerToServerUpdate(update);
    EXPECT_EQ(world->m_iLastSubmittedTurn, 4);
    EXPECT_EQ(update.m_iPlayer, 1);
    EXPECT_EQ(update.m_iResearchLevel, 3);
    EXPECT_EQ(update.m_ResearchQueue, std::vector<CString>{L"A"});
    ASSERT_EQ(update.m_CustomFieldOrders.size(), 1u);
    // Compares addresses: the update refers to the world's own order, not a copy, so the world
    // must outlive the use of the update.
    EXPECT_EQ(update.m_CustomFieldOrders[0], world->FindCustomFieldOrder(L"Fleet"));
    ASSERT_EQ(update.Flats(EObjectClass::Unit).size(), 1u);
    EXPECT_EQ(update.Flats(EObjectClass::Unit)[0]->m_iId, own);
    ASSERT_EQ(update.Flats(EObjectClass::City).size(), 1u);
    EXPECT_EQ(update.Flats(EObjectClass::City)[0]->m_iId, city);
}

// The parameters are the world size and whether its path grid is still there after the orders are
// built.
class PlayerWorldGridTest : public ::testing::TestWithParam<std::pair<int, bool>> {};

TEST_P(PlayerWorldGridTest, PathGridSurvivesTheOrdersOnlyOnKnownSizes) {
    const auto [size, kept] = GetParam();
    CWorldBuildDesc settings;
    settings.SetWorldSize(size, size);
    CWorldDescPlayer world(&settings, 1, false);
    // Shows that the grid exists beforehand, so a missing node later means that building the
    // update released it.
    ASSERT_NE(world.GetMapNodeGrid()->GetNode(0, 0), nullptr);
    CPlayerToServerUpdateContent update;
    world.BuildPlayerToServerUpdate(update);
    EXPECT_EQ(world.GetMapNodeGrid()->GetNode(0, 0) != nullptr, kept);
}

// At size 1000 the grid is kept, while at 2000 building the orders gives it up, so code that looks
// for a path afterwards has to expect no node.
INSTANTIATE_TEST_SUITE_P(Sizes, PlayerWorldGridTest,
                         ::testing::Values(std::pair{1000, true}, std::pair{2000, false}));

// Saving

TEST_F(PlayerWorldTest, SaveRoundTripsEveryList) {
    world->m_iLastSubmittedTurn = 3;
    world->m_iLastReceivedTurn = 4;
    world->m_bGameOver = true;
    world->m_fOil = 1.5f;
    world->m_fMoney = 9.0f;
    world->SetResearchLevel(6);
    world->GetResearchQueueRef() = {L"A", L"B"};
    world->GetBonusTechnologiesRef() = {L"B"};
    world->m_iFreeProduction = 11;
    world->m_iFreeResearch = 12;
    // 0x24 has bits 2 and 5 set; bit 5 is tested after loading.
    world->m_iSharedSightMask = 0x24;
    // Stored for player 2 rather than the world's owner, so the save has to carry what is known
    // about other players as well.
    technologies->SetTechnologies(2, {L"P1"});
    world->SetSneakAttackAllowed(3, true);
    auto group = std::make_unique<CChatGroup>();
    group->m_strName = L"Allies";
    group->m_Players.AddTail(2);
    world->AddChatGroup(std::move(group));
    // Used here to create a message line for the save.
    world->OnPlayerSubmittedOrders(2, 1);
    world->GetAIAttackRecords().push_back(std::make_unique<FakeRecord>(5));
    records.computerFor = 1;

    CByteStream stream;
    world->Serialize(stream);
    stream.SetPosition(0);
    // Built for player 9 on purpose: an owner of 1 after loading can come only from the stream.
    CWorldDescPlayer read(&settings, 9, false);
    ASSERT_TRUE(read.Deserialize(stream));
    EXPECT_EQ(read.GetOwnPlayer(), 1);
    EXPECT_EQ(read.m_iLastSubmittedTurn, 3);
    EXPECT_TRUE(read.IsGameOver());
    EXPECT_FLOAT_EQ(read.m_fGameEndTime, 4.0f);
    EXPECT_FLOAT_EQ(read.m_fOil, 1.5f);
    EXPECT_FLOAT_EQ(read.m_fMoney, 9.0f);
    EXPECT_EQ(read.GetResearchQueue(), world->GetResearchQueue());
    EXPECT_EQ(read.GetBonusTechnologies(), world->GetBonusTechnologies());
    EXPECT_EQ(read.m_iFreeResearch, 12);
    EXPECT_TRUE(read.TestPlayerBit(5, 0));
    EXPECT_TRUE(read.GetKnownTechnologies()->HasTechnology(2, L"P1"));
    EXPECT_TRUE(read.IsSneakAttackAllowed(3));
    ASSERT_EQ(read.GetChatGroups().size(), 1u);
    ASSERT_EQ(read.GetMessageLines().size(), 1u);
    EXPECT_EQ(read.GetMessageLines()[0]->m_strText, world->GetMessageLines()[0]->m_strText);
    EXPECT_EQ(read.GetAIAttackRecords().size(), 1u);
    EXPECT_EQ(records.readComputerPlayers, (std::vector<std::pair<int, int>>{{1, 77}}));
    // Nothing may be left over, which shows that writer and reader agree on the length of the
    // save.
    EXPECT_EQ(stream.GetRemaining(), 0);

    // Every cut-short copy fails cleanly.
    for (int length : {4, 40, stream.GetLength() / 2, stream.GetLength() - 1}) {
        CByteStream cut;
        cut.WriteRaw(stream.GetData(), length);
        cut.SetPosition(0);
        CWorldDescPlayer partial(&settings, 1, false);
        EXPECT_FALSE(partial.Deserialize(cut)) << length;
    }
}

TEST_F(PlayerWorldTest, SaveWithoutVersionReadsItsFirstIntAsThePlayer) {
    // Version 1: no game-over flag, bonus list, free pools, sneak-attack list
    // or message lines.
    SetPlayerWorldRecords(nullptr);
    CByteStream stream;
    // An integer from 1 to 10 at the start is taken as the player number, and that marks a save
    // without a version.
    stream.WriteInt32(5);                              // player
    stream.WriteInt32(2);                              // last submitted
    stream.WriteInt32(3);                              // last received
    for (int i = 0; i < 8; ++i) stream.WriteFloat(i < 4 ? 10.0f : 0.0f);
    stream.WriteInt32(4);                              // research level
    // Lists are stored as a count followed by their entries, so this 1 announces the single name
    // below, and each 0 further down is an empty list.
    stream.WriteInt32(1);
    stream.WriteAnsiString(L"A");                      // queue
    stream.WriteInt32(0);                              // progress
    stream.WriteInt32(0);                              // completed
    stream.WriteInt32(0);                              // known technologies
    stream.WriteInt32(0);                              // custom field orders
    stream.WriteTag("Z1");
    stream.WriteInt32(0);                              // summary
    stream.WriteInt32(0);                              // attack records
    stream.WriteInt32(0);                              // chat groups
    stream.WriteInt32(0x2);                            // shared sight
    // The save contains a whole world section. Writing it with a plain CWorldDesc of the same size
    // as the settings spares the test from spelling out the maps by hand.
    CWorldDesc plain(&settings, false);
    plain.SizeMaps(200, 200);
    plain.Serialize(stream);
    // The marker values come from the class, so the hand-written save follows if they change.
    stream.WriteInt32(CWorldDescPlayer::kWorldMarker);
    stream.WriteBool(false);
    stream.WriteInt32(CWorldDescPlayer::kEndMarker);
    stream.SetPosition(0);

    CWorldDescPlayer read(&settings, 1, false);
    ASSERT_TRUE(read.Deserialize(stream));
    EXPECT_EQ(read.GetOwnPlayer(), 5);
    EXPECT_EQ(read.m_iLastReceivedTurn, 3);
    EXPECT_FALSE(read.IsGameOver());
    EXPECT_EQ(read.GetResearchQueue(), std::vector<CString>{L"A"});
    // The mask 0x2 written above has bit 1 set.
    EXPECT_TRUE(read.TestPlayerBit(1, 0));
    SetPlayerWorldRecords(&records);
}

TEST_F(PlayerWorldTest, SaveWithABadPlayerOrVersionFails) {
    // 0 and 11 sit on either side of the valid player numbers; 25 and -3 are further off. Such a
    // first value has to be refused, not taken as an owner.
    for (int32_t first : {0, 11, 25, -3}) {
        CByteStream stream;
        stream.WriteInt32(first);
        stream.WriteInt32(1);
        stream.SetPosition(0);
        CWorldDescPlayer read(&settings, 1, false);
        EXPECT_FALSE(read.Deserialize(stream)) << first;
    }
}

}  // namespace
}  // namespace qel::test
