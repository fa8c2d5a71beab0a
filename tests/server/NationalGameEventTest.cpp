/*
 * Checks what game events do to a world: the relations they change, the message and news lines
 * they add, how they are written and read back, and how they are sent. A fixture builds one set of
 * settings with five players and two worlds over it, a server world and player 2's world, and most
 * tests run an event against player 2's world. Events are made with MakeGameEvent, filled in
 * through a downcast, and then applied, announced, serialized or sent. A recording services object
 * stands in for the screen, so news lines and refresh requests can be read back as plain data.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "../net/NetTestSupport.h"
#include "../world/FakeWorldServices.h"
#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "net/MessageKinds.h"
#include "platform/HostServices.h"
#include "platform/TextCodec.h"
#include "server/NationalGameEvent.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

using qel::test::FakeWorldServices;

// The game screen: which world it shows, the news lines it was given.
class ScreenServices : public FakeWorldServices {
public:
    // Compares by address, so with the fixture's setup the server world is not the shown one, even
    // though it shares the same settings.
    bool IsShownWorld(const CWorldDesc* world) override { return world == shown; }
    void ShowMessageLine(const CInstantMessageLine& line) override {
        news.push_back(qel::WideToUtf8(line.m_strText.Str()));
        newsSenders.push_back(line.m_iSender);
    }
    void PostForeignRelationsRefresh() override { ++relationRefreshes; }
    // Not owned: the fixture points it at its player world, which the fixture itself keeps alive.
    const CWorldDesc* shown = nullptr;
    std::vector<std::string> news;
    std::vector<int> newsSenders;
    int relationRefreshes = 0;
};

// Players 1 to 5 named P1..P5, a server world and player 2's world shown.
class NationalGameEventTest : public ::testing::Test {
protected:
    NationalGameEventTest() {
        RegisterNationalGameEvents();
        settings.SetWorldSize(200, 200);
        for (int n = 1; n <= 5; ++n) {
            CString name;
            name.Format(L"P%d", n);
            auto player = std::make_unique<CPlayer>(n, name, 0, 0, CString(), CString());
            // Message target ids are offset from player numbers, so the two can't be mixed up
            // unnoticed: player 2 is target 102 and player 5 is target 105, which the sending test
            // relies on.
            player->m_iMessageTargetId = 100 + n;
            settings.m_Players.push_back(std::move(player));
        }
        settings.m_iPlayerCount = 5;
        server = std::make_unique<CWorldDesc>(&settings, false);
        player = std::make_unique<CWorldDescPlayer>(&settings, 2, false);
        services.shown = player.get();
    }

    // Returns the message lines stored in player 2's world, in their stored order. They are
    // separate from services.news, which holds what was handed to the screen.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& line : player->GetMessageLines()) out.push_back(qel::WideToUtf8(line->m_strText.Str()));
        return out;
    }

    // The cast is unchecked, so T must be the class the event was made with; the reference stays
    // valid only while something still holds the event.
    template <class T>
    static T& As(CGameEventRef& ref) {
        return static_cast<T&>(*ref);
    }

    ScreenServices services;
    // Both worlds are given the address of these settings, so the settings are declared before
    // them: members are destroyed in reverse order, and the worlds go first.
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDesc> server;
    std::unique_ptr<CWorldDescPlayer> player;
};

// Fills in the two parties and the time of any treaty event. The handle is passed by value but
// refers to the same event, so a caller may ignore the result and still see the change through its
// own handle.
CGameEventRef Treaty(CGameEventRef event, int first, int second, float time = 3.0f) {
    auto& treaty = static_cast<CNationalGameEvent_Treaty&>(*event);
    treaty.m_iFirst = first;
    treaty.m_iSecond = second;
    treaty.m_fTime = time;
    return event;
}

// Sends an event through its byte form and back. The record has to work out the class from the
// bytes alone, and an empty handle is returned when it can't read them.
CGameEventRef WrittenAndRead(const CGameEvent& event) {
    CByteStream s;
    event.Write(s);
    s.SetPosition(0);
    CNationalGameEventRecord record;
    if (!record.Read(s)) return {};
    // Bytes left over would mean that reading consumed less than writing produced, which would
    // shift whatever follows in a longer stream.
    EXPECT_EQ(s.GetRemaining(), 0);
    return record.m_Event;
}

}  // namespace

TEST_F(NationalGameEventTest, TreatiesChangeOnlyTheRelationTheyMayChange) {
    struct Case {
        const char* name;
        CGameEventRef event;
        // Relation values used here: 1 is war, 2 neutral, 3 allied and 4 the same team. Where both
        // numbers are equal, the treaty must leave the relation alone; for example, an alliance
        // must not lower teammates from 4 to 3.
        int before, after;
    };
    const Case cases[] = {
        {"alliance from neutral", MakeGameEvent<CNationalGameEvent_AllianceFormed>(), 2, 3},
        {"alliance between allies", MakeGameEvent<CNationalGameEvent_AllianceFormed>(), 3, 3},
        {"alliance between teammates", MakeGameEvent<CNationalGameEvent_AllianceFormed>(), 4, 4},
        {"pact ends a war", MakeGameEvent<CNationalGameEvent_NonAggressionPact>(), 1, 2},
        {"pact between neutrals", MakeGameEvent<CNationalGameEvent_NonAggressionPact>(), 2, 2},
        {"peace ends a war", MakeGameEvent<CNationalGameEvent_PeaceAgreement>(), 1, 2},
        {"peace between allies", MakeGameEvent<CNationalGameEvent_PeaceAgreement>(), 3, 3},
        {"sneak attack on an ally", MakeGameEvent<CNationalGameEvent_SneakAttack>(), 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Treaty(c.event, 1, 3);
        // Both directions start from the same value, so a change to the pair (3, 1) would show up
        // against c.before.
        player->GetRelations().SetRelation(1, 3, c.before);
        player->GetRelations().SetRelation(3, 1, c.before);
        server->GetRelations().SetRelation(1, 3, c.before);
        static_cast<CNationalGameEvent&>(*c.event).Apply(*player);
        static_cast<CNationalGameEvent&>(*c.event).Apply(*server);
        EXPECT_EQ(player->GetRelations().GetRelation(1, 3), c.after);
        EXPECT_EQ(player->GetRelations().GetRelation(3, 1), c.before);  // only the ordered pair
        EXPECT_EQ(server->GetRelations().GetRelation(1, 3), c.before);  // the server sets its own
    }
    // Each of the eight cases leaves one line, including those that changed no relation: three
    // alliances, two pacts, two peace agreements and one sneak attack.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Alliance formed between P1 and P3", "Alliance formed between P1 and P3",
                           "Alliance formed between P1 and P3", "Non-Aggression Pact signed between P1 and P3",
                           "Non-Aggression Pact signed between P1 and P3", "Peace Agreement signed between P1 and P3",
                           "Peace Agreement signed between P1 and P3", "P1 sneak-attacked P3"}));
    // The last line comes from the sneak attack, and its sender is the attacking player, 1.
    EXPECT_EQ(player->GetMessageLines().back()->m_iKind, 8);
    EXPECT_EQ(player->GetMessageLines().back()->m_iSender, 1);
}

TEST_F(NationalGameEventTest, NewsLinesShowOnTheShownWorldOnly) {
    // The times are chosen for how they print: the sneak attack keeps its fraction as 6.37, while
    // the pact's 6.95 and the declaration's 7.5 both come out as Turn 7.
    CGameEventRef sneak = Treaty(MakeGameEvent<CNationalGameEvent_SneakAttack>(), 4, 2, 6.37f);
    CGameEventRef alliance = Treaty(MakeGameEvent<CNationalGameEvent_AllianceFormed>(), 1, 9, 6.95f);  // no player 9
    CGameEventRef pact = Treaty(MakeGameEvent<CNationalGameEvent_NonAggressionPact>(), 1, 2, 6.95f);
    CGameEventRef declaration = MakeGameEvent<CGameEvent_PlayerDeclaration>();
    As<CGameEvent_PlayerDeclaration>(declaration).m_iDeclaring = 3;
    As<CGameEvent_PlayerDeclaration>(declaration).m_iTarget = 5;
    declaration->m_fTime = 7.5f;
    CGameEventRef resigned = MakeGameEvent<CNationalGameEventPlayerEliminated>();
    As<CNationalGameEventPlayerEliminated>(resigned).m_iPlayer = 5;
    As<CNationalGameEventPlayerEliminated>(resigned).m_bResigned = true;
    CGameEventRef won = MakeGameEvent<CNationalGameEventPlayerWon>();
    // Player 8 doesn't exist. Each known winner gets a line of his own, so this one event yields
    // two lines, for P1 and P3.
    As<CNationalGameEventPlayerWon>(won).m_Winners = {1, 8, 3};
    CGameEventRef team = MakeGameEvent<CNationalGameEventTeamFormed>();
    As<CNationalGameEventTeamFormed>(team).m_strTeamName = L"Blue";
    As<CNationalGameEventTeamFormed>(team).m_Members = {1, 4};

    // Seven events give seven lines, though not one each: the alliance with the unknown player 9
    // gives none and the win gives two. Calling with the server world first shows that it adds
    // nothing, since otherwise lines would appear twice.
    for (CGameEventRef* event : {&sneak, &alliance, &pact, &declaration, &resigned, &won, &team}) {
        static_cast<CNationalGameEvent&>(**event).AddNewsLine(*server);  // not shown
        static_cast<CNationalGameEvent&>(**event).AddNewsLine(*player);
    }
    EXPECT_EQ(services.news, (std::vector<std::string>{
                                 "Turn 6.37 | P4 sneak-attacked P2",
                                 "Turn 7 | Non-Aggression Pact signed between P1 and P2",
                                 "Turn 7 | P3 Declared War on P5",
                                 "Turn 0 | P5 Resigned",
                                 "Turn 0 | P1 Won",
                                 "Turn 0 | P3 Won",
                                 "Turn 0 | Team Blue Formed (P1, P4)",
                             }));
    // One sender for each news line: the attacker, the declaring player, the one who resigned, or
    // the winner. The pact and the team line carry 0 instead of a player number.
    EXPECT_EQ(services.newsSenders, (std::vector<int>{4, 0, 3, 5, 1, 3, 0}));
}

TEST_F(NationalGameEventTest, DeclarationsOfWar) {
    CGameEventRef other = MakeGameEvent<CGameEvent_PlayerDeclaration>();
    auto& notWar = As<CGameEvent_PlayerDeclaration>(other);
    // Kind 2 is not a declaration of war. The event made further down keeps its default kind, and
    // that one does start a war.
    notWar.m_iKind = 2;
    notWar.m_iDeclaring = 1;
    notWar.m_iTarget = 3;
    // Sets every ordered pair among the three players to neutral, so that each later check starts
    // from a known 2.
    for (int a : {1, 3, 4})
        for (int b : {1, 3, 4})
            if (a != b) player->GetRelations().SetRelation(a, b, 2);
    notWar.Apply(*player);
    // The event counts as applied even though it changed no relation and added no line.
    EXPECT_TRUE(notWar.m_bApplied);
    EXPECT_EQ(player->GetRelation(1, 3), 2);
    EXPECT_TRUE(Lines().empty());

    CGameEventRef war = MakeGameEvent<CGameEvent_PlayerDeclaration>();
    auto& declaration = As<CGameEvent_PlayerDeclaration>(war);
    declaration.m_iDeclaring = 1;
    declaration.m_iTarget = 3;
    declaration.Apply(*player);
    declaration.Apply(*player);  // once applied, never again
    // War is set in both directions, unlike the treaties, which change only the ordered pair they
    // name.
    EXPECT_EQ(player->GetRelation(1, 3), 1);
    EXPECT_EQ(player->GetRelation(3, 1), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"P1 has declared war on P3"}));
    // One refresh in total: the kind 2 event asked for none, and neither did the second Apply of
    // the war.
    EXPECT_EQ(services.relationRefreshes, 1);

    // A defeated player declares nothing.
    settings.FindPlayer(4)->m_bDefeated = true;
    CGameEventRef late = MakeGameEvent<CGameEvent_PlayerDeclaration>();
    As<CGameEvent_PlayerDeclaration>(late).m_iDeclaring = 4;
    As<CGameEvent_PlayerDeclaration>(late).m_iTarget = 3;
    static_cast<CNationalGameEvent&>(*late).Apply(*player);
    EXPECT_EQ(player->GetRelation(4, 3), 2);
}

TEST_F(NationalGameEventTest, EveryKindReadsBackWhatItWrote) {
    CGameEventRef peace = Treaty(MakeGameEvent<CNationalGameEvent_PeaceAgreement>(), 2, 4, 5.25f);
    CGameEventRef team = MakeGameEvent<CNationalGameEventTeamFormed>();
    As<CNationalGameEventTeamFormed>(team).m_strTeamId = L"T-1";
    As<CNationalGameEventTeamFormed>(team).m_Members = {2, 5};
    CGameEventRef eliminated = MakeGameEvent<CNationalGameEventPlayerEliminated>();
    As<CNationalGameEventPlayerEliminated>(eliminated).m_iPlayer = 3;
    As<CNationalGameEventPlayerEliminated>(eliminated).m_bGameOver = true;
    CGameEventRef won = MakeGameEvent<CNationalGameEventPlayerWon>();
    As<CNationalGameEventPlayerWon>(won).m_Winners = {4};
    CGameEventRef reinforcements = MakeGameEvent<CGameEventReinforcementsArrived>();
    As<CGameEventReinforcementsArrived>(reinforcements).m_iArrivedId = 812;
    CGameEventRef relations = MakeGameEvent<CGameEvent_ForeignRelations>();
    auto& matrix = As<CGameEvent_ForeignRelations>(relations);
    // A count of 2 means a 2 by 2 matrix, so relations and attitudes need four entries each.
    matrix.m_iCount = 2;
    matrix.m_Relations = {5, 1, 2, 5};
    matrix.m_Attitudes = {0.5f, 0.25f, 0.75f, 0.5f};
    CGameEventRef events[] = {peace,
                              MakeGameEvent<CGameEvent_PlayerDeclaration>(),
                              team,
                              eliminated,
                              won,
                              MakeGameEvent<CNationalGameEventFinalResult>(),
                              MakeGameEvent<CNationalGameEventAirAttack>(),
                              reinforcements,
                              relations};
    for (CGameEventRef& event : events) {
        event->m_fTime = 5.25f;
        // 0x24 sets bits 2 and 5, a value other than zero, so a mask dropped on the way would show
        // in the byte comparison.
        event->m_uDeliveredMask = 0x24;
        CGameEventRef back = WrittenAndRead(*event);
        // typeid on a reference to a polymorphic object gives the class of the object itself, so
        // the check below compares the concrete event classes.
        const CGameEvent& original = *event;
        ASSERT_TRUE(back) << typeid(original).name();
        const CGameEvent& read = *back;
        EXPECT_EQ(typeid(read), typeid(original));
        // Writing both events again and comparing the bytes covers whatever each class writes,
        // without naming its fields here. A new event kind only needs an entry in the list above.
        CByteStream a, b;
        event->Write(a);
        back->Write(b);
        EXPECT_EQ(std::vector<uint8_t>(a.GetData(), a.GetData() + a.GetLength()),
                  std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength()))
            << typeid(original).name();
    }
}

TEST_F(NationalGameEventTest, OldEliminationRecordsAndBadCounts) {
    CByteStream old;
    old.WriteTag("YI");
    old.WriteInt32(4);  // the player: no version in front
    old.WriteBool(true);
    old.WriteBool(false);
    old.WriteFloat(2.5f);  // the base tail: time, delivered mask, applied
    old.WriteInt32(0);
    old.WriteBool(false);
    old.SetPosition(0);
    CNationalGameEventRecord record;
    ASSERT_TRUE(record.Read(old));
    // A cast to a reference throws when the class is wrong, so the fields below are read only if
    // the tag led to an elimination event.
    const auto& eliminated = dynamic_cast<const CNationalGameEventPlayerEliminated&>(*record.Get());
    EXPECT_EQ(eliminated.m_iPlayer, 4);
    EXPECT_TRUE(eliminated.m_bResigned);
    EXPECT_FALSE(eliminated.m_bGameOver);
    EXPECT_FLOAT_EQ(eliminated.m_fTime, 2.5f);

    // A relations matrix larger than the world's, and a count of winners beyond the bytes.
    CByteStream big;
    big.WriteClassId(ClassId::CGameEvent_ForeignRelations);
    big.WriteInt32(12);
    // 729 zero bytes follow: five for each of the 144 cells, plus nine, the size of the base tail
    // written above. The stream is thus long enough, and it is the count of 12 that gets refused.
    for (int i = 0; i < 12 * 12 * 5 + 9; ++i) big.WriteByte(0);
    CByteStream winners;
    winners.WriteTag("YJ");
    // Claims 268435456 winners with none following. The read has to fail and leave the record
    // without an event.
    winners.WriteInt32(1 << 28);
    for (CByteStream* s : {&big, &winners}) {
        s->SetPosition(0);
        CNationalGameEventRecord bad;
        EXPECT_FALSE(bad.Read(*s));
        EXPECT_FALSE(bad.m_Event);
    }
}

TEST_F(NationalGameEventTest, SendReachesEachRecipientOnce) {
    CMessageTargetManager directory;
    // The directory and the neighbours below are locals reached through global pointers, so both
    // pointers are set back to null at the end of the test.
    SetMessageTargetManager(&directory);
    auto serverTarget = std::make_shared<CMessageTarget_NetworkPeer>(L"<Server>", enumTargetServer, enumConnectionLocal);
    serverTarget->m_iId = 200;
    ASSERT_TRUE(directory.AddMessageTarget(serverTarget));
    qel::test::CRecordingNeighbours neighbours;
    neighbours.settings = &settings;
    GetMessageServices().pCommonState = &neighbours;

    CGameEventRef event = Treaty(MakeGameEvent<CNationalGameEvent_AllianceFormed>(), 2, 5);
    auto& national = static_cast<CNationalGameEvent&>(*event);
    // Bit 0 stands for the server and bit n for player n, so this addresses the server and players
    // 2 and 5.
    national.m_uRecipients = 1u | 1u << 2 | 1u << 5;
    // Player 2 counts as reached already, which leaves player 5 (target 105) and the server
    // (target 200) for Send.
    national.MarkSentTo(2);
    std::vector<std::vector<int>> sent;
    CGameEventRef carried;
    // Receives each message that Send produces. It copies the targets and keeps a handle to the
    // carried event, so both can be checked after Send returns.
    auto sink = [&](CMessage2& message) {
        sent.emplace_back(message.GetTargets().begin(), message.GetTargets().end());
        EXPECT_EQ(message.GetSender(), 102);
        carried = static_cast<CNationalGameEventRecord&>(*static_cast<CMessage2_NationalGameEvent&>(message).m_pRecord)
                      .m_Event;
    };
    national.Send(102, sink);
    national.Send(102, sink);
    // One message serves both remaining targets. The second Send finds every recipient marked in
    // the delivered mask and doesn't call the sink.
    EXPECT_EQ(sent, (std::vector<std::vector<int>>{{105, 200}}));
    EXPECT_EQ(national.m_uDeliveredMask, 1u | 1u << 2 | 1u << 5);
    // The message carries the very same event, not a copy; only Clone below makes a separate one.
    EXPECT_EQ(carried.Get(), event.Get());

    // The manager's copy of the message holds a clone of the event.
    CMessage2_NationalGameEvent message;
    message.m_pRecord = std::make_unique<CNationalGameEventRecord>(event);
    std::unique_ptr<CMessage2> copy = message.Clone();
    auto& copied = static_cast<CNationalGameEventRecord&>(*static_cast<CMessage2_NationalGameEvent&>(*copy).m_pRecord);
    ASSERT_TRUE(copied.m_Event);
    EXPECT_NE(copied.m_Event.Get(), event.Get());
    EXPECT_EQ(static_cast<CNationalGameEvent_Treaty&>(*copied.m_Event).m_iSecond, 5);

    GetMessageServices().pCommonState = nullptr;
    SetMessageTargetManager(nullptr);
}

TEST_F(NationalGameEventTest, ReceivedEventsJoinTheWorldOnceAndApply) {
    CGameEventRef event = Treaty(MakeGameEvent<CNationalGameEvent_PeaceAgreement>(), 1, 2);
    player->GetRelations().SetRelation(1, 2, 1);
    // The event arrives already marked as applied, yet the relation below still goes from 1 to 2:
    // a flag set before arrival must not stop it from taking effect in this world.
    event->m_bApplied = true;
    CNationalGameEventRecord record(event);
    ASSERT_TRUE(ExecuteNationalGameEvent(*player, record));
    auto& national = static_cast<CNationalGameEvent&>(*event);
    // Executing the record has already added the event, so this second call must not list it
    // again.
    national.AddToWorld(*player);
    EXPECT_EQ(player->GetNationalEvents().size(), 1u);
    EXPECT_EQ(player->GetRelation(1, 2), 2);
    EXPECT_TRUE(national.IsAdded());
    // The world keeps the event after every other holder let go.
    record.m_Event.Reset();
    event.Reset();
    // 3.0 is the default time in Treaty. Reading it through the world's list shows that the world
    // holds the event by itself.
    EXPECT_EQ(player->GetNationalEvents()[0]->GetTime(), 3.0f);

    CNationalGameEventRecord empty;
    EXPECT_FALSE(ExecuteNationalGameEvent(*player, empty));
}

TEST_F(NationalGameEventTest, EliminationsWinsTeamsAndAirRaids) {
    CGameEventRef event = MakeGameEvent<CNationalGameEventPlayerEliminated>();
    auto& eliminated = As<CNationalGameEventPlayerEliminated>(event);
    eliminated.m_iPlayer = 3;
    eliminated.m_bDefeated = true;
    // Just short of a whole turn: the turn the player left must come out as 9, where plain
    // truncation would give 8.
    eliminated.m_fTime = 8.9996f;
    eliminated.Apply(*player);
    EXPECT_TRUE(settings.FindPlayer(3)->m_bDefeated);
    EXPECT_FALSE(settings.FindPlayer(3)->m_bResigned);
    EXPECT_EQ(settings.FindPlayer(3)->m_iTurnLeft, 9);

    CGameEventRef won = MakeGameEvent<CNationalGameEventPlayerWon>();
    won->m_fTime = 12.5f;
    static_cast<CNationalGameEvent&>(*won).Apply(*player);
    EXPECT_TRUE(player->IsGameOver());

    CGameEventRef team = MakeGameEvent<CNationalGameEventTeamFormed>();
    auto& formed = As<CNationalGameEventTeamFormed>(team);
    formed.m_strTeamId = L"T1";
    formed.m_strTeamName = L"Red";
    // Player 9 doesn't exist and is left out of the line, which names only P1 and P2.
    formed.m_Members = {1, 2, 9};
    formed.Apply(*player);
    formed.Apply(*player);
    EXPECT_EQ(player->GetRelation(1, 2), 4);
    EXPECT_EQ(player->GetRelation(2, 1), 4);
    EXPECT_NE(player->GetRelations().FindTeam(L"T1"), nullptr);
    EXPECT_EQ(Lines().back(), "Team \"Red\" was formed (P1, P2)");

    qel::CRecordingHostServices host;
    qel::SetHostServices(&host);
    CGameEventRef raid = MakeGameEvent<CNationalGameEventAirAttack>();
    static_cast<CNationalGameEvent&>(*raid).AddNewsLine(*player);
    // Unregistered before the checks, because a failing ASSERT returns at once and would leave the
    // global pointer aimed at a destroyed local.
    qel::SetHostServices(nullptr);
    ASSERT_EQ(host.Sounds().size(), 1u);
    const CString sound = host.Sounds()[0];
    // Any of the three sirens will do; the test fixes only that exactly one sound is played.
    EXPECT_TRUE(sound == CNationalGameEventAirAttack::kSirens[0] || sound == CNationalGameEventAirAttack::kSirens[1] ||
                sound == CNationalGameEventAirAttack::kSirens[2]);
}
