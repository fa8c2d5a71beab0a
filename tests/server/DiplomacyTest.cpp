// Player interactions and the feelings they leave, the server's relation and
// team operations, eliminations, resignations and the end of the game.
#include "ServerTestKit.h"

#include <cmath>

#include "core/ClassIds.h"
#include "server/NationalGameEvent.h"
#include "server/PlayerInteraction.h"
#include "server/TradeAgreement.h"

using namespace qel::servertest;

namespace {

// Player numbers serve directly as indexes. The row is the player who has the feeling and the
// column the one it is about; 0.5 is neutral, and the diagonal is 1.
CMatrix2DOf<float> NeutralFeelings() {
    CMatrix2DOf<float> f;
    f.SetSize(11, 11);
    for (int a = 0; a < 11; ++a)
        for (int b = 0; b < 11; ++b) f.At(a, b) = a == b ? 1.0f : 0.5f;
    return f;
}

CMatrix2D States() {
    CMatrix2D s;
    s.SetSize(11, 11);
    return s;
}

// Takes the whole buffer whatever the read position is, so streams that have already been read can
// be compared.
std::vector<uint8_t> DiplomacyBytes(const CByteStream& s) { return {s.GetData(), s.GetData() + s.GetLength()}; }

// A city whose population the test chooses, so that population shares and rankings can be set
// exactly.
class PopulatedCity : public ServerObject {
public:
    PopulatedCity(int owner, float population) : ServerObject(enumPoiCity, owner), m_fPopulation(population) {}
    float GetPopulation() const override { return m_fPopulation; }
    float m_fPopulation;
};

class Game : public ServerGame {
public:
    explicit Game(std::vector<int> kinds) : ServerGame(std::move(kinds)) {}
    // The world takes ownership and the returned pointer only looks at the city. It is null when
    // the world gives no id for it, that is, when AttachObject returns 0.
    PopulatedCity* City(int owner, float population = 10.0f) {
        auto city = std::make_unique<PopulatedCity>(owner, population);
        PopulatedCity* raw = city.get();
        return World().AttachObject(std::move(city), 0) != 0 ? raw : nullptr;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Interactions

TEST(PlayerInteractions, TradeBonusFadesWithAge) {
    CPlayerInteraction_Trade trade;
    trade.m_nTurn = 10;
    trade.m_nRow = 2;
    trade.m_nColumn = 1;
    trade.m_fBonus = 5.0f;
    // A bonus of 5 is worth 0.05 at first and still at age 7. By age 10 seven eighths of it are
    // left, by 16 half, and by 20 two fifths.
    const std::pair<int, float> cases[] = {{0, 0.05f}, {7, 0.05f}, {10, 0.04375f}, {16, 0.025f}, {20, 0.02f}};
    for (auto [age, gain] : cases) {
        CMatrix2D states = States();
        CMatrix2DOf<float> f = NeutralFeelings();
        // The age is the current turn less the turn of the trade, which is 10 here, so the age is
        // added to that.
        trade.Apply(10 + age, states, f);
        EXPECT_NEAR(f.At(2, 1) - 0.5f, gain, 1e-6) << "age " << age;
        // Only the feeling at the trade's own row and column changes; the opposite direction stays
        // neutral.
        EXPECT_FLOAT_EQ(f.At(1, 2), 0.5f);
    }
}

// Feelings carry over from one interaction to the next, so each result below depends on those
// applied before it to the same matrix.
TEST(PlayerInteractions, WarsAndSneakAttacksCoolFeelingsInOrder) {
    CMatrix2D states = States();
    CMatrix2DOf<float> f = NeutralFeelings();
    // A declaration cools both directions alike, whoever made it. Both steps fit taking off 0.15
    // and halving: 0.5 gives 0.175, and 0.175 gives 0.0125.
    CPlayerInteraction_DeclaredWar(1, 1, 2).Apply(3, states, f);
    EXPECT_NEAR(f.At(1, 2), 0.175f, 1e-6);
    EXPECT_NEAR(f.At(2, 1), 0.175f, 1e-6);
    CPlayerInteraction_DeclaredWar(2, 2, 1).Apply(3, states, f);
    EXPECT_NEAR(f.At(1, 2), 0.0125f, 1e-6);
    EXPECT_NEAR(f.At(2, 1), 0.0125f, 1e-6);

    f = NeutralFeelings();
    f.At(4, 3) = 0.75f;  // the victim's feelings towards the attacker
    CPlayerInteraction_SneakAttack(1, 3, 4).Apply(1, states, f);
    // The victim takes it far worse than the attacker, and a feeling may go below 0.
    EXPECT_NEAR(f.At(4, 3), -0.4f, 1e-6);
    EXPECT_NEAR(f.At(3, 4), 0.15f, 1e-6);  // 0.5 - 0.2, halved

    // The order matters: a war after an alliance drops the warm feeling to 0.25.
    f = NeutralFeelings();
    CPlayerInteraction_CreatedAlliance(0, 1, 2).Apply(0, states, f);
    CPlayerInteraction_DeclaredWar(1, 1, 2).Apply(1, states, f);
    EXPECT_NEAR(f.At(1, 2), 0.25f, 1e-6);
}

TEST(PlayerInteractions, OldRecordsReadAsTheyWere) {
    // A loaded fight has no turn: its age is the current turn plus one.
    CByteStream combat;
    // The bytes are laid out by hand as class id, version and fields, so the test covers this old
    // layout whatever the present writer produces.
    combat.WriteClassId(ClassId::CPlayerInteraction_Combat);
    combat.WriteByte(1);
    for (int v : {1, 2, 2, 0}) combat.WriteInt32(v);
    combat.SetPosition(0);
    auto fight = ReadPlayerInteraction(combat);
    ASSERT_TRUE(fight);
    EXPECT_EQ(fight->m_nTurn, -1);
    CMatrix2D states = States();
    CMatrix2DOf<float> f = NeutralFeelings();
    // The missing turn is held as -1, so the age is 15 - (-1) = 16, the age at which a trade bonus
    // is halved as well.
    fight->Apply(15, states, f);  // age 16: half of -0.1
    EXPECT_NEAR(f.At(2, 1), 0.45f, 1e-6);

    // A version 1 trade keeps no row, column or bonus.
    CByteStream trade;
    trade.WriteClassId(ClassId::CPlayerInteraction_Trade);
    trade.WriteByte(1);
    // Only the closing 7 is looked for afterwards, as the value. The numbers before it must not
    // end up in the row or the bonus, not even the 3.0.
    for (int v : {4, 1, 2, 99}) trade.WriteInt32(v);
    trade.WriteFloat(3.0f);
    trade.WriteInt32(7);
    trade.SetPosition(0);
    auto old = ReadPlayerInteraction(trade);
    ASSERT_TRUE(old);
    const auto& t = static_cast<const CPlayerInteraction_Trade&>(*old);
    EXPECT_EQ(t.m_nValue, 7);
    EXPECT_EQ(t.m_nRow, 0);
    EXPECT_EQ(t.m_fBonus, 0.0f);
    CMatrix2DOf<float> g = NeutralFeelings();
    // With a bonus of 0 the old trade can still be applied, but it moves no feeling.
    old->Apply(5, states, g);
    EXPECT_FLOAT_EQ(g.At(2, 1), 0.5f);
}

// Fields get distinct values where that is easy, so that a field lost or swapped on the way
// changes the bytes of the second writing.
TEST(PlayerInteractions, EveryKindRoundTripsAndBadListsFail) {
    CPlayerInteractionList list;
    list.push_back(std::make_unique<CPlayerInteraction_DeclaredWar>(3, 1, 2));
    list.push_back(std::make_unique<CPlayerInteraction_BeginWar>(0, 2, 3));
    CIntList members;
    members.AddTail(1);
    members.AddTail(4);
    list.push_back(std::make_unique<CPlayerInteraction_CreatedTeam>(0, members));
    auto trade = std::make_unique<CPlayerInteraction_Trade>();
    trade->m_nTurn = 6;
    trade->m_strName = L"Deal-7";
    trade->m_nValue = 1;
    trade->m_nRow = 2;
    trade->m_nColumn = 1;
    trade->m_fBonus = 4.5f;
    list.push_back(std::move(trade));
    // The plain base class is a valid record of its own and must keep its place in the list.
    list.push_back(std::make_unique<CPlayerInteraction>());
    list.push_back(std::make_unique<CPlayerInteraction_CreatedAlliance>(2, 1, 3));
    auto asked = std::make_unique<CPlayerInteraction_AskedToJoinInWar>();
    asked->m_nResponse = 3;
    list.push_back(std::move(asked));
    list.push_back(std::make_unique<CPlayerInteraction_SneakAttack>(8, 4, 1));
    auto combat = std::make_unique<CPlayerInteraction_Combat>();
    combat->m_nP = 3;
    list.push_back(std::move(combat));
    list.push_back(std::make_unique<CPlayerInteraction_BorderViolation>(9, 2, 1, 12.5f));

    CByteStream first;
    WritePlayerInteractions(first, list);
    first.SetPosition(0);
    CPlayerInteractionList read;
    ASSERT_TRUE(ReadPlayerInteractions(first, read));
    ASSERT_EQ(read.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(read[i]->GetClassId(), list[i]->GetClassId());
    CByteStream second;
    WritePlayerInteractions(second, read);
    // Comparing the two writings covers the fields of each kind without naming them: whatever the
    // reader loses or alters comes out as different bytes.
    EXPECT_EQ(DiplomacyBytes(first), DiplomacyBytes(second));

    // A count beyond the bytes, a cut record or an unknown id fails the whole list.
    std::vector<uint8_t> bytes = DiplomacyBytes(first);
    // Three bytes end inside the four-byte count. One byte short of the end leaves the first nine
    // records whole and cuts only the tenth.
    for (size_t cut : {size_t{3}, bytes.size() - 1}) {
        CByteStream s;
        s.WriteRaw(bytes.data(), static_cast<int>(cut));
        s.SetPosition(0);
        CPlayerInteractionList none;
        EXPECT_FALSE(ReadPlayerInteractions(s, none));
        // Records read before the failure must not be left in the list, so a caller never sees
        // part of one.
        EXPECT_TRUE(none.empty());
    }
    CByteStream unknown;
    unknown.WriteInt32(1);
    // This is a known class id, but it belongs to a game event and not to an interaction, so the
    // reader has to refuse it.
    unknown.WriteClassId(ClassId::CNationalGameEvent_PeaceAgreement);
    unknown.SetPosition(0);
    CPlayerInteractionList none;
    EXPECT_FALSE(ReadPlayerInteractions(unknown, none));
    CByteStream team;
    team.WriteClassId(ClassId::CPlayerInteraction_CreatedTeam);
    team.WriteByte(1);
    team.WriteInt32(0);
    // The count claims a million members, but no bytes follow it.
    team.WriteInt32(1000000);
    team.SetPosition(0);
    EXPECT_FALSE(ReadPlayerInteraction(team));
}

// ---------------------------------------------------------------------------
// Relations and teams on the server

class ServerDiplomacyTest : public ::testing::Test {
protected:
    // Each player gets a city, because a player without one is put out as soon as eliminations are
    // checked. Players 1 and 2 are the members of the suggested team, and player 3 stays outside
    // it.
    ServerDiplomacyTest() : game({enumLocalPlayer, enumRemotePlayer, enumComputerPlayer}) {
        for (int p : {1, 2, 3}) game.City(p);
        members.AddTail(1);
        members.AddTail(2);
    }
    RecordingHost& Host() { return game.m_Host; }
    // Fetched anew for each call, because an acceptance must quote the description as it stands
    // and a stale one is refused. The team t1 must exist, as the result of the search is used
    // without a check.
    CString Description() { return game.World().GetRelations().FindTeam(L"t1")->GetDescription(); }

    Game game;
    CIntList members;
};

// The refused calls in the middle must leave the suggestion untouched. The one valid acceptance
// that follows then completes the team and sends a single event.
TEST_F(ServerDiplomacyTest, TeamAcceptancesFormTheTeamOnce) {
    CWorldDescServer& w = game.World();
    ASSERT_TRUE(w.SuggestTeam(L"t1", L"North", members, 1));
    EXPECT_FALSE(w.SuggestTeam(L"t1", L"Other", members, 2));  // the id is taken
    EXPECT_FALSE(w.AcceptTeam(2, L"North,T0;1,", L"t1"));   // a stale description
    EXPECT_FALSE(w.DeclineTeam(2, Description(), L"t1"));   // not accepted yet
    EXPECT_FALSE(w.AcceptTeam(1, Description(), L"t1"));    // the suggester accepted already
    EXPECT_TRUE(Host().m_NationalEvents.empty());
    EXPECT_TRUE(w.AcceptTeam(2, Description(), L"t1"));
    ASSERT_EQ(Host().m_NationalEvents.size(), 1u);
    auto* formed = dynamic_cast<CNationalGameEventTeamFormed*>(Host().m_NationalEvents[0].Get());
    ASSERT_TRUE(formed);
    EXPECT_EQ(formed->m_Members, (std::vector<int32_t>{1, 2}));
    // Forming the team also changes the relation between its members, not only the team list.
    EXPECT_EQ(w.GetRelation(1, 2), enumRelationTeammate);
    EXPECT_FALSE(w.IsGameOver());  // player 3 still stands
}

// The lock is looked at when the acceptance arrives. A suggestion made before the lock stays
// pending, and the same acceptance succeeds once the lock is lifted.
TEST_F(ServerDiplomacyTest, LockedTeamsTakeNoAcceptance) {
    CWorldDescServer& w = game.World();
    ASSERT_TRUE(w.SuggestTeam(L"t1", L"North", members, 1));
    game.m_Settings.m_bTeamsLocked = true;
    EXPECT_FALSE(w.AcceptTeam(2, Description(), L"t1"));
    EXPECT_TRUE(Host().m_NationalEvents.empty());
    EXPECT_NE(w.GetRelation(1, 2), enumRelationTeammate);
    game.m_Settings.m_bTeamsLocked = false;
    EXPECT_TRUE(w.AcceptTeam(2, Description(), L"t1"));
}

TEST_F(ServerDiplomacyTest, TheLastAcceptanceCanEndTheGame) {
    CWorldDescServer& w = game.World();
    // With player 3 out, the team holds everyone who is left, so completing it decides the game at
    // once. In the test above, player 3 still stands and the same acceptance does not.
    w.GetPlayerProxy(3)->m_bDefeated = true;
    ASSERT_TRUE(w.SuggestTeam(L"t1", L"North", members, 1));
    ASSERT_TRUE(w.AcceptTeam(2, Description(), L"t1"));
    EXPECT_TRUE(w.IsGameOver());
    EXPECT_EQ(w.GetEndGameState().m_iEndKind, CEndGameState::enumConquest);
    EXPECT_EQ(w.GetEndGameState().m_strTeamName, CString(L"North"));
    EXPECT_EQ(std::vector<int>(w.GetEndGameState().m_Winners.begin(), w.GetEndGameState().m_Winners.end()),
              (std::vector<int>{1, 2}));
    EXPECT_TRUE(w.GetEndGameState().m_Losers.empty());  // no ranking for a team alone
    // The host has been sent one update, of type 4, the type the other tests here also find when a
    // game has ended.
    EXPECT_EQ(Host().m_UpdateTypes, std::vector<int>{4});
    // Nothing changes once the game is over.
    EXPECT_FALSE(w.SuggestTeam(L"t2", L"South", members, 1));
    EXPECT_FALSE(w.DeclineTeam(2, Description(), L"t1"));
}

// War ends an agreement only if it is in force and lies between the two parties. Of the three here
// that is ab alone: ba-offer is in state 2 and not 4, and ac has another partner.
TEST_F(ServerDiplomacyTest, WarEndsTradeInForceBetweenThePartiesOnly) {
    CWorldDescServer& w = game.World();
    w.SetServerTargetId(9);
    for (auto [name, a, b, state] : {std::tuple{L"ab", 1, 2, 4}, std::tuple{L"ba-offer", 2, 1, 2},
                                     std::tuple{L"ac", 1, 3, 4}}) {
        auto agreement = std::make_unique<CTradeAgreement>();
        agreement->m_strName = name;
        agreement->m_nPartyA = a;
        agreement->m_nPartyB = b;
        agreement->m_nState = state;
        w.AddTradeAgreement(std::move(agreement));
    }
    // Setting one direction is enough, and the order of the players does not matter: war from 2 to
    // 1 ends an agreement whose party A is 1.
    w.SetRelation(2, 1, enumRelationWar);
    // Both parties are told once, party 1 first, and the 7 in the message is also the state the
    // agreement ends in. Nothing is sent about the other two agreements.
    const std::vector<std::array<int, 3>> told = {{Game::TargetOf(1), 5, 7}, {Game::TargetOf(2), 5, 7}};
    EXPECT_EQ(Host().m_TradeResponses, told);
    EXPECT_EQ(dynamic_cast<CTradeAgreement*>(w.FindTradeAgreement(L"ab"))->m_nState, 7);
    EXPECT_EQ(dynamic_cast<CTradeAgreement*>(w.FindTradeAgreement(L"ac"))->m_nState, 4);
}

TEST_F(ServerDiplomacyTest, SneakAttacksAndTheStartingRelationsFeedTheFeelings) {
    CWorldDescServer& w = game.World();
    w.SetRelation(1, 2, enumRelationAlliance);
    w.SetRelation(2, 1, enumRelationAlliance);
    w.SetRelation(1, 3, enumRelationWar);
    w.SetRelation(3, 1, enumRelationWar);
    // Turns the relations set so far into interactions, one for the alliance and one for the war.
    // Together with the sneak attack below that makes three.
    w.RecordInitialRelations();
    const CPlayerRelations& r = w.GetRelations();
    // An alliance warms the neutral feeling by 0.2, from 0.5 to 0.7.
    EXPECT_NEAR(r.GetRawAttitude(1, 2), 0.7f, 1e-6);
    EXPECT_NEAR(r.GetRawAttitude(3, 1), 0.2f, 1e-6);  // 0.5 - 0.1, halved

    // One call sets war in both directions, records the interaction and adds the event for the
    // players.
    w.DeclareSneakAttack(2, 3);
    EXPECT_EQ(w.GetRelation(2, 3), enumRelationWar);
    EXPECT_EQ(w.GetRelation(3, 2), enumRelationWar);
    ASSERT_EQ(w.GetInteractions().size(), 3u);
    EXPECT_EQ(w.GetInteractions().back()->GetClassId(), ClassId::CPlayerInteraction_SneakAttack);
    auto* event = dynamic_cast<const CNationalGameEvent_SneakAttack*>(w.GetNationalEvents().back().get());
    ASSERT_TRUE(event);
    // Bits 0 to 3 are set as recipients, and only bit 0 is marked as delivered so far.
    EXPECT_EQ(event->m_uRecipients, 0xFu);
    EXPECT_EQ(event->m_uDeliveredMask, 1u);
    // The attitudes are worked out from the recorded interactions, so the new one is brought in
    // before the value is read.
    w.RecalculateAttitudes();
    EXPECT_NEAR(r.GetRawAttitude(3, 2), -0.3f, 1e-6);

    // Here the attitude is read with no recalculation in between, so this call has to bring it up
    // to date itself. The 0.7 left by the alliance drops to 0.25, as in the interaction test
    // above.
    w.AddDeclaredWarInteraction(1, 2, w.GetCurrentTurn());
    EXPECT_NEAR(r.GetRawAttitude(1, 2), 0.25f, 1e-6);
}

// How long two players have been at war counts from the latest declaration or
// sneak attack between them, whichever of them made it.
TEST_F(ServerDiplomacyTest, TurnsAtWarCountFromTheLatestDeclarationEitherWay) {
    CWorldDescServer& w = game.World();
    w.m_Calendar.m_iCurrentTurn = 20;
    w.SetRelation(1, 2, enumRelationWar);
    w.SetRelation(2, 1, enumRelationWar);
    w.SetRelation(1, 3, enumRelationWar);
    w.SetRelation(3, 1, enumRelationWar);
    // Without a recorded declaration the count runs from turn 0, which gives the full 20.
    EXPECT_EQ(w.GetTurnsAtWar(1, 2), 20);  // nothing recorded
    w.AddDeclaredWarInteraction(1, 2, 5);
    w.AddInteraction(std::make_unique<CPlayerInteraction_SneakAttack>(12, 2, 1));
    w.AddDeclaredWarInteraction(1, 3, 15);  // another pair
    w.SetRelation(2, 3, enumRelationNeutral);
    w.SetRelation(3, 2, enumRelationNeutral);
    struct Case {
        int a, b, turns;
    };
    // For 1 and 2 the sneak attack in turn 12 is later than the declaration in turn 5, so the
    // answer is 20 - 12 = 8 in either order. For 1 and 3 it is 20 - 15 = 5, and a pair not at war
    // gives -1.
    for (const Case& c : {Case{1, 2, 8}, Case{2, 1, 8}, Case{1, 3, 5}, Case{2, 3, -1}})
        EXPECT_EQ(w.GetTurnsAtWar(c.a, c.b), c.turns) << c.a << " " << c.b;
}

// ---------------------------------------------------------------------------
// The end of the game

class EndOfGameTest : public ::testing::Test {
protected:
    // Replaces the game, so one test can play several endings from a clean start. Pointers into
    // the earlier game are no longer valid after it, and a test that needs its own turn steps must
    // set them afterwards.
    void Make(std::vector<int> kinds) {
        game = std::make_unique<Game>(std::move(kinds));
        game->World().SetTurnSteps(nullptr);
    }
    CWorldDescServer& World() { return game->World(); }
    RecordingHost& Host() { return game->m_Host; }
    CEndGameState& End() { return game->World().GetEndGameState(); }
    static std::vector<int> List(const CIntList& l) { return {l.begin(), l.end()}; }

    std::unique_ptr<Game> game;
};

TEST_F(EndOfGameTest, EachWayTheGameEnds) {
    // The last turn: the first check made in that turn.
    Make({enumLocalPlayer, enumRemotePlayer});
    game->City(1);
    game->City(2);
    game->m_Settings.m_iEndTurn = 100;
    // One turn short of the end turn nothing happens; the game ends in turn 100 itself, not after
    // it.
    World().m_Calendar.m_iCurrentTurn = 99;
    EXPECT_FALSE(World().DetermineGameEnd());
    World().m_Calendar.m_iCurrentTurn = 100;
    EXPECT_TRUE(World().DetermineGameEnd());
    EXPECT_EQ(End().m_iEndKind, CEndGameState::enumEndTurn);
    EXPECT_EQ(End().m_iEndTurn, 100);

    // One player left.
    Make({enumLocalPlayer, enumRemotePlayer});
    game->City(1, 5.0f);
    // A unit does not keep a player in. Player 2 holds no city, so the check puts that player out
    // and removes the unit, which leaves player 1 as the winner.
    ServerObject* unit = game->Add(enumPoiUnit, 2);
    EXPECT_TRUE(World().DetermineGameEnd());
    EXPECT_EQ(End().m_iEndKind, CEndGameState::enumConquest);
    EXPECT_EQ(List(End().m_Winners), std::vector<int>{1});
    EXPECT_EQ(List(End().m_Losers), std::vector<int>{2});
    EXPECT_TRUE(unit->IsRemoved());
    EXPECT_EQ(End().GetOutcome(2), CEndGameState::enumDefeated);

    // Every person out while computer players remain.
    Make({enumLocalPlayer, enumComputerPlayer, enumComputerPlayer});
    // Player 1, the only person, has no city. The game ends although two computer players still
    // hold theirs.
    game->City(2);
    game->City(3);
    EXPECT_TRUE(World().DetermineGameEnd());
    EXPECT_EQ(End().m_iEndKind, CEndGameState::enumConquest);
}

// Only a live city keeps a player in; whoever holds none leaves, in player
// order, and nobody is put out twice.
TEST_F(EndOfGameTest, EliminationsFollowEachPlayersLiveCities) {
    // Each player covers one case: 1 has cities and a unit, 2 only a unit, 3 a city already
    // removed, 4 only a resource source and 5 a single city. So 2, 3 and 4 go out.
    Make({enumLocalPlayer, enumRemotePlayer, enumComputerPlayer, enumComputerPlayer, enumComputerPlayer});
    game->Add(enumPoiUnit, 2);
    game->City(3)->SetRemoved(true);
    game->City(5);
    game->Add(enumPoiUnit, 1);
    game->City(1);
    game->City(1);
    game->Add(enumPoiResourceSource, 4);
    World().CheckEliminations();
    for (auto [player, out] : {std::pair{1, false}, {2, true}, {3, true}, {4, true}, {5, false}})
        EXPECT_EQ(game->m_Settings.FindPlayer(player)->m_bDefeated, out) << player;
    // Lists the players in the order their events were added, so both the order and a repeated
    // elimination show up.
    auto eliminated = [&] {
        std::vector<int> players;
        for (const auto& event : World().GetNationalEvents())
            if (const auto* e = dynamic_cast<const CNationalGameEventPlayerEliminated*>(event.get()))
                players.push_back(e->m_iPlayer);
        return players;
    };
    EXPECT_EQ(eliminated(), (std::vector<int>{2, 3, 4}));
    // A second check finds the same three players without cities and must add no further events
    // for them.
    World().CheckEliminations();
    EXPECT_EQ(eliminated(), (std::vector<int>{2, 3, 4}));
}

// The two populations add up to 100, so each figure is also a percentage. At exactly 90 the game
// goes on; at 91 it ends.
TEST_F(EndOfGameTest, APopulationShareMustExceedTheThreshold) {
    for (auto [share, ends] : {std::pair{90.0f, false}, std::pair{91.0f, true}}) {
        Make({enumLocalPlayer, enumRemotePlayer});
        game->m_Settings.m_iVictoryCondition = 2;
        game->City(1, share);
        game->City(2, 100.0f - share);
        EXPECT_EQ(World().DetermineGameEnd(), ends) << share;
        if (ends) {
            EXPECT_EQ(End().m_iEndKind, CEndGameState::enumPopulation);
            // The end state keeps the threshold that had to be passed, 90, and not the 91 that was
            // reached.
            EXPECT_EQ(End().m_iPopulationShare, 90);
            EXPECT_FLOAT_EQ(End().m_fTotalPopulation, 100.0f);
        }
    }
}

// Those still in the game rank by population, so 2 wins with 50 over 1 with 30. After them come
// the players who left, the latest first: 4 in turn 7, then 3 in turn 5.
TEST_F(EndOfGameTest, StandingsRankTheLastOutFirst) {
    Make({enumLocalPlayer, enumRemotePlayer, enumComputerPlayer, enumComputerPlayer});
    game->m_Settings.m_iEndTurn = 10;
    World().m_Calendar.m_iCurrentTurn = 10;
    game->City(1, 30.0f);
    game->City(2, 50.0f);
    game->City(3, 5.0f);
    game->City(4, 5.0f);
    CPlayer* three = game->m_Settings.FindPlayer(3);
    three->m_bDefeated = true;
    three->m_iTurnLeft = 5;
    CPlayer* four = game->m_Settings.FindPlayer(4);
    // Leaving by resignation and by defeat are ranked together by turn; only the outcome differs.
    four->m_bResigned = true;
    four->m_iTurnLeft = 7;
    ASSERT_TRUE(World().DetermineGameEnd());
    EXPECT_EQ(List(End().m_Winners), std::vector<int>{2});
    EXPECT_EQ(List(End().m_Losers), (std::vector<int>{1, 4, 3}));
    EXPECT_EQ(End().GetOutcome(4), CEndGameState::enumResigned);
    // Player 1 lost the ranking without ever leaving, which a special value marks in place of a
    // turn.
    EXPECT_EQ(End().GetOutcomeTurn(1), CEndGameState::kStillInGame);
    EXPECT_FLOAT_EQ(End().GetPopulation(2), 50.0f);
}

TEST_F(EndOfGameTest, TheLastCityLostInATicPutsThePlayerOutThere) {
    // Takes the city away in the middle of a turn. The normal step runs first, so tic 40 is still
    // played in full before the owner changes.
    class LoseCityAt40 : public CTurnSteps {
    public:
        void InitialTic(CWorldDescServer& w, const std::vector<IWorldPoi*>& l, int tic, float time) override {
            CTurnSteps::InitialTic(w, l, tic, time);
            if (tic == 40) m_pCity->SetOwner(2);
        }
        ServerObject* m_pCity = nullptr;
    } steps;
    Make({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer});
    // Set after Make, which clears the turn steps.
    World().SetTurnSteps(&steps);
    steps.m_pCity = game->City(1);
    // Players 2 and 3 keep a city each, so the loss puts player 1 out without ending the game.
    game->City(2);
    ServerObject* third = game->City(3);
    ServerObject* unit = game->Add(enumPoiUnit, 1);
    World().ProcessTurn();
    EXPECT_TRUE(unit->IsRemoved());
    // The elimination takes effect within the turn: the unit stops after 41 tics and does not move
    // on until the turn is over.
    EXPECT_EQ(unit->m_iTics, 41);  // it moved in tics 0 to 40 only
    EXPECT_EQ(game->m_Settings.FindPlayer(1)->m_iTurnLeft, 1);
    auto* out = dynamic_cast<const CNationalGameEventPlayerEliminated*>(World().GetNationalEvents().at(0).get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->m_iPlayer, 1);
    EXPECT_NEAR(out->GetTime(), 1.409f, 1e-4);
    EXPECT_FALSE(World().IsGameOver());
    // Between turns the check for the end looks at the cities itself, though
    // the turn's last check found every player left standing.
    third->SetRemoved(true);
    World().CheckForGameEnd();
    EXPECT_TRUE(game->m_Settings.FindPlayer(3)->m_bDefeated);
    EXPECT_TRUE(World().IsGameOver());
    // The steps are local to this test while the game belongs to the fixture and lives longer, so
    // the world must not keep a pointer to them.
    World().SetTurnSteps(nullptr);
}

// The end turn is set to the current turn, so processing finds the game over before anything
// moves: no tic is played, the turn number stays at 1 and only the end is sent.
TEST_F(EndOfGameTest, AnEndedGameOnlySendsItsEnd) {
    Make({enumLocalPlayer, enumRemotePlayer});
    game->City(1);
    game->City(2);
    game->m_Settings.m_iEndTurn = 1;
    ServerObject* unit = game->Add(enumPoiUnit, 1);
    World().ProcessTurn();
    EXPECT_EQ(Host().m_UpdateTypes, std::vector<int>{4});
    EXPECT_EQ(unit->m_iTics, 0);
    EXPECT_EQ(World().GetCurrentTurn(), 1);
    ASSERT_TRUE(World().IsEndAnnounced());
    auto* won = dynamic_cast<const CNationalGameEventPlayerWon*>(World().GetNationalEvents().back().get());
    ASSERT_TRUE(won);
    EXPECT_EQ(World().GetPlayerProxy(1)->GetDiscoveredCells().GetCell(10, 10), 1);

    // A resignation after the end changes nothing.
    const size_t events = World().GetNationalEvents().size();
    World().PlayerResigned(2);
    EXPECT_FALSE(game->m_Settings.FindPlayer(2)->m_bResigned);
    EXPECT_EQ(World().GetNationalEvents().size(), events);
}

TEST_F(EndOfGameTest, AResignationTakesThePlayerOutAndMayEndTheGame) {
    Make({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer});
    for (int p : {1, 2, 3}) game->City(p);
    ServerObject* unit = game->Add(enumPoiUnit, 2);
    // The resignation marks the player in the settings and in the world's own record and removes
    // the player's unit, although the city is still there.
    World().PlayerResigned(2);
    EXPECT_TRUE(game->m_Settings.FindPlayer(2)->m_bResigned);
    EXPECT_TRUE(World().GetPlayerProxy(2)->m_bDefeated);
    EXPECT_TRUE(unit->IsRemoved());
    ASSERT_EQ(Host().m_NationalEvents.size(), 1u);
    auto* out = dynamic_cast<CNationalGameEventPlayerEliminated*>(Host().m_NationalEvents[0].Get());
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->m_bResigned);
    // Players 1 and 3 remain, so this event must not announce the end. The one for the next
    // resignation does, since it leaves player 1 alone.
    EXPECT_FALSE(out->m_bGameOver);
    // The host must not be left holding after the resignation has been handled.
    EXPECT_FALSE(Host().m_bHold);

    World().PlayerResigned(3);
    EXPECT_TRUE(World().IsGameOver());
    EXPECT_TRUE(static_cast<CNationalGameEventPlayerEliminated*>(Host().m_NationalEvents.back().Get())->m_bGameOver);
    // Although two players resigned, the end went out only once.
    EXPECT_EQ(Host().m_UpdateTypes, std::vector<int>{4});
    EXPECT_EQ(List(End().m_Winners), std::vector<int>{1});
}
