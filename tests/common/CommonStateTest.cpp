/*
 * Tests the game's common state from new game to teardown: who owns which world, how turns and
 * updates flow from the server world to the player worlds, how names and rules sets are picked,
 * and what saving and loading leave in memory and on disk. A test builds its own CommonStateKit,
 * usually starts a game from a list of player kinds, acts on kit.state, and then checks the
 * worlds, the calls recorded by kit.ui, or the files in the kit's folder. The turn server, the
 * computer players and the autosave writer run on their own threads. Tests therefore stop the
 * computer players, take the server world's mutex or wait for pending writes where such a thread
 * could otherwise disturb the check.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <thread>

#include "CommonStateTestKit.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "ai/AIQuickCombat.h"
#include "app/VrelApp.h"
#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForGame.h"
#include "core/ProfileData.h"
#include "objects/City.h"
#include "objects/PoiObject.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/WorldDescServer.h"
#include "world/ChatRecords.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"
#include "platform/Mutex.h"
#include "platform/TextCodec.h"

using namespace qel::test;

namespace {

// Reads in binary so that no line ends are changed. A file that cannot be opened gives an empty
// string rather than an error, which is why several callers check the size before they compare two
// results.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A save's bytes after its header (which holds the save time and a fresh id).
std::string BytesAfterHeader(const std::string& bytes) {
    // The reads here serve to move the stream's position, as the two strings and the header vary
    // in length. What they return is thrown away, and the position reached afterwards is where the
    // comparable bytes start.
    CByteStream stream;
    stream.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    // Skips the eight fixed bytes at the front, the ones SaveLoadRoundTripIsStable checks. The two
    // strings read next are the program's version and the integrity text.
    stream.SetPosition(8);
    (void)stream.GetStringA();
    (void)stream.GetStringA();
    CHeaderInformationForGame read;
    // A header that does not read fails the test here, since the position after it would mean
    // nothing.
    EXPECT_TRUE(read.Read(stream));
    return bytes.substr(static_cast<size_t>(stream.GetPosition()));
}

}  // namespace

TEST(CommonStateTest, QueriesWithoutAGameAnswerNothing) {
    CommonStateKit kit;
    CCommonState& s = kit.state;
    EXPECT_EQ(s.GetPlayer(1), nullptr);
    EXPECT_EQ(s.GetPlayerByMessageTarget(5), nullptr);
    EXPECT_EQ(s.GetWorldForPlayer(0), nullptr);
    EXPECT_EQ(s.GetLocalPlayerWorld(), nullptr);
    EXPECT_EQ(s.GetNumberOfPlayers(), 0);
    EXPECT_FALSE(s.IsMultiplayerClient());
    // Clearing a state that has no game must be harmless, and the queries after it must answer
    // null just as before.
    s.Clear();
    EXPECT_EQ(s.GetWorldBuildDesc(), nullptr);
    EXPECT_EQ(s.GetServerWorld(), nullptr);
    EXPECT_EQ(s.GetUnitset(), nullptr);
}

TEST(CommonStateTest, RandomMapNewGameSetsUpServerWorldsTargetsAndComputerPlayers) {
    CommonStateKit kit;
    // The computer players wait, held, until the game screen is up.
    bool heldAtSwitch = false;
    // The hook runs inside the interface call, so it sees the manager at the very moment of the
    // switch. Once NewGame has returned, the hold is already lifted and could not be observed.
    kit.ui.onCall = [&](const std::string& call) {
        const CAIPlayerManager& manager = kit.state.GetAIPlayerManager();
        if (call == "SwitchToGameScreen") heldAtSwitch = manager.IsRunning() && manager.IsHeld();
    };
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI, enumVeteranAI, enumEliteAI})));
    // The hook holds a reference to heldAtSwitch, which is destroyed before the kit declared above
    // it. Dropping the hook here keeps later interface calls, including those made during
    // teardown, from writing to a dead variable.
    kit.ui.onCall = nullptr;
    EXPECT_TRUE(heldAtSwitch);
    EXPECT_FALSE(kit.state.GetAIPlayerManager().IsHeld());
    CCommonState& s = kit.state;
    CWorldDescServer* server = s.GetServerWorld();
    ASSERT_NE(server, nullptr);
    ASSERT_NE(s.GetUnitset(), nullptr);
    // The server keeps a proxy for all four players, while a player world exists just for the one
    // local player, as checked below.
    EXPECT_EQ(server->GetPlayerProxies().size(), 4u);
    // Four is a lower bound, one city for each player; a random map may hold more.
    EXPECT_GE(CountKind(*server, enumPoiCity), 4);
    EXPECT_GT(CountKind(*server, enumPoiUnit), 0);
    EXPECT_TRUE(server->IsThreadRunning());
    EXPECT_FALSE(s.GetWorldBuildDesc()->m_strGameId.IsEmpty());

    ASSERT_EQ(s.GetPlayerWorlds().size(), 1u);
    EXPECT_EQ(s.GetPlayerWorlds()[0]->GetOwnPlayer(), 1);
    EXPECT_EQ(kit.ui.viewed, 1);
    EXPECT_TRUE(kit.ui.Has("SwitchToGameScreen"));
    EXPECT_EQ(kit.ui.Positions(), (std::vector<int>{10, 20, 40, 70}));

    EXPECT_EQ(s.GetAIPlayer(1), nullptr);
    // Player numbers start at 1 and follow the order of the settings list, so the three computer
    // players are 2 to 4 and player 1 has no AI object.
    for (int p = 2; p <= 4; ++p) {
        ASSERT_NE(s.GetAIPlayer(p), nullptr) << p;
        const int id = s.GetPlayer(p)->m_iMessageTargetId;
        // A computer player is reached by messages like the others: the id stored in his settings
        // must lead to a registered target bearing his name.
        MessageTargetPtr target = kit.targets.FindMessageTarget(id);
        ASSERT_TRUE(target) << p;
        EXPECT_EQ(target->GetType(), 4);
        EXPECT_EQ(target->GetName(), s.GetPlayer(p)->m_strName);
    }
    MessageTargetPtr serverTarget = kit.targets.GetServerTarget();
    ASSERT_TRUE(serverTarget);
    EXPECT_EQ(serverTarget->GetName(), CString(L"<Server>"));
    EXPECT_TRUE(s.GetAIPlayerManager().IsRunning());

    // Worlds by player and by target.
    EXPECT_EQ(s.GetWorldForPlayer(0), server);
    // Player 1 gets his own world. Player 0 and computer player 3 have none and are answered with
    // the server world.
    EXPECT_EQ(s.GetWorldForPlayer(1), s.GetPlayerWorlds()[0].get());
    EXPECT_EQ(s.GetWorldForPlayer(3), server);
    EXPECT_EQ(s.GetWorldForMessageTarget(serverTarget->GetId()), server);
    EXPECT_EQ(s.GetNumberOfAIPlayersInGame(), 3);
    EXPECT_TRUE(s.IsSinglePlayerGame());
    EXPECT_FALSE(s.IsMultiplayerClient());

    // Clear mid-game: both threads end before the worlds go.
    s.Clear();
    EXPECT_EQ(s.GetServerWorld(), nullptr);
    EXPECT_FALSE(s.GetAIPlayerManager().IsRunning());
    EXPECT_EQ(s.GetAIPlayer(2), nullptr);
    EXPECT_TRUE(s.GetPlayerWorlds().empty());
}

namespace {

// Each of the player's cities and units on the server stands in his world,
// shown, his, and where the server has it.
void ExpectOwnObjectsAsOnTheServer(CWorldDescServer& server, CWorldDescPlayer& world) {
    const int player = world.GetOwnPlayer();
    // Held for the whole comparison, so that the turn server cannot move or remove objects between
    // the counting and the position checks. The mutex is recursive, so calls that lock it again on
    // this thread do not block.
    std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
    for (int kind : {enumPoiCity, enumPoiUnit}) {
        // Without this check the equality below would also pass when both worlds hold nothing of
        // that kind.
        EXPECT_GT(CountKind(server, kind, player), 0) << kind;
        EXPECT_EQ(CountKind(world, kind, player), CountKind(server, kind, player)) << kind;
    }
    for (IWorldPoi* poi : server.GetAllObjects()) {
        if (poi->GetOwner() != player || (poi->GetKind() != enumPoiCity && poi->GetKind() != enumPoiUnit)) continue;
        IWorldPoi* mine = world.GetPoi(poi->GetId());
        // A failed ASSERT leaves just this helper, and the calling test goes on; here it protects
        // the uses of mine below.
        ASSERT_NE(mine, nullptr) << poi->GetId();
        EXPECT_EQ(mine->GetOwner(), player) << poi->GetId();
        EXPECT_TRUE(mine->AsPoiObject()->IsShown()) << poi->GetId();
        float x = 0.0f, y = 0.0f, mx = 0.0f, my = 0.0f;
        poi->GetPosition(x, y);
        mine->GetPosition(mx, my);
        // Positions are compared within 0.01 and not exactly, so a small rounding difference
        // between the two worlds is accepted.
        EXPECT_NEAR(mx, x, 0.01f) << poi->GetId();
        EXPECT_NEAR(my, y, 0.01f) << poi->GetId();
    }
}

}  // namespace

TEST(CommonStateTest, UpdatesShowThePlayerHisOwnCitiesAndUnitsAtTheTurnStart) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI, enumVeteranAI, enumEliteAI})));
    // With their thread stopped, the computer players give no orders and submit no turns, so the
    // turn ends when the test says so below.
    kit.state.StopAIThread();
    CWorldDescServer& server = *kit.state.GetServerWorld();
    CWorldDescPlayer& world = *kit.state.GetPlayerWorld(1);

    // The player's world does not follow the server by itself here: the test hands it the last
    // update, and only then can the two be compared.
    DeliverLastUpdate(server, world);
    EXPECT_EQ(world.GetCurrentTurn(), 1);
    ExpectOwnObjectsAsOnTheServer(server, world);

    // A turn in which his objects do nothing: the start of turn 2 still
    // shows them.
    {
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        // Marking each proxy as having submitted the current turn is what lets the server run it.
        // No orders were added, so the turn passes with the player's objects idle. The lock is
        // needed because the server's thread uses the same proxies.
        for (const auto& proxy : server.GetPlayerProxies()) proxy->m_iLastSubmittedTurn = server.GetCurrentTurn();
    }
    // Polls for up to 6000 x 10 ms, about 60 seconds. Both conditions are awaited because a
    // changed turn number alone does not show that the processing has reached turn 2 as well.
    for (int i = 0; i < 6000 && !(server.GetCurrentTurn() == 2 && kit.state.GetTurnProcessing() == 2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.GetCurrentTurn(), 2);
    DeliverLastUpdate(server, world);
    EXPECT_EQ(world.GetCurrentTurn(), 2);
    ExpectOwnObjectsAsOnTheServer(server, world);
}

// The server holds the computer players back once a turn's updates are out;
// the hosting player's world lets them go on when it has applied its own
// (no autosave asked for), and tells the computer player of its own number.
TEST(CommonStateTest, TheHostsAppliedUpdateLetsTheComputerPlayersPlanAgain) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    kit.state.StopAIThread();
    CAIPlayerManager& manager = kit.state.GetAIPlayerManager();
    // Adds a computer player under number 1, the local player's own number, so that the effect of
    // the update applied to world 1 can be read from his state. AddAIPlayer returns the number he
    // was given.
    ASSERT_EQ(manager.AddAIPlayer(std::make_unique<CAIPlayer>(manager.GetGame(), manager, 1, 1)), 1);
    // Put by hand into the state in which he waits for an update; the delivery below must move him
    // on from it.
    manager.GetAIPlayer(1)->SetState(CAIPlayer::enumWaitingForServerToPlayerUpdate);
    EXPECT_TRUE(manager.IsSuspended()) << "the new game's updates went out";

    // Applying the update has two effects checked here: the manager's suspension ends, and player
    // 1 moves on to wait for the autosave and the replay.
    DeliverLastUpdate(*kit.state.GetServerWorld(), *kit.state.GetPlayerWorld(1));
    EXPECT_FALSE(manager.IsSuspended());
    EXPECT_EQ(manager.GetAIPlayer(1)->GetState(), CAIPlayer::enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);
}

TEST(CommonStateTest, ClearWhileTheServerRunsATurnIsClean) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    kit.state.StopAIThread();
    std::promise<void> due;
    std::atomic<bool> signalled{false};
    // The turn is held a moment once due, so the clear comes in its middle.
    kit.state.GetServerHost().SetTurnHooks({[&](int) {
                                                // A promise can be set just once and a second
                                                // set_value throws. The hook may run again for a
                                                // later turn, so the exchange lets the first run
                                                // alone through.
                                                if (!signalled.exchange(true)) due.set_value();
                                                // The sleep comes after the signal, which gives the
                                                // test thread about 50 ms to call Clear while this
                                                // turn is still under way.
                                                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                            },
                                            nullptr});
    CWorldDescServer& server = *kit.state.GetServerWorld();
    {
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        // Submitting for all players makes the turn due. The lock must be released before the wait
        // below, or the server could not get on with the turn.
        for (const auto& proxy : server.GetPlayerProxies()) proxy->m_iLastSubmittedTurn = server.GetCurrentTurn();
    }
    // Waits at most 60 seconds, so a turn that does not start fails the test instead of hanging
    // it.
    ASSERT_EQ(due.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    kit.state.Clear();
    EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
    EXPECT_TRUE(kit.state.GetPlayerWorlds().empty());
    // The hooks refer to due and signalled, which are destroyed before the kit; they are taken out
    // while both still exist.
    kit.state.GetServerHost().SetTurnHooks({});
}

TEST(CommonStateTest, SameSeedBuildsTheSameWorld) {
    // One list for each of two runs, compared exactly at the end. No tolerance is given: the same
    // seed must yield identical floats in the same order.
    std::vector<std::pair<float, float>> cities[2];
    for (auto& list : cities) {
        CommonStateKit kit;
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI}), 11));
        // Each run builds the game twice with seed 11 and records the second build, so what an
        // earlier game leaves behind must not affect the result either.
        kit.state.ReleaseServer();
        // ReleaseServer keeps the settings and player worlds.
        EXPECT_NE(kit.state.GetWorldBuildDesc(), nullptr);
        EXPECT_EQ(kit.state.GetPlayerWorlds().size(), 1u);
        EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI}), 11));
        for (IWorldPoi* poi : kit.state.GetServerWorld()->GetAllObjects()) {
            if (poi->GetKind() != enumPoiCity) continue;
            float x = 0, y = 0;
            poi->GetPosition(x, y);
            list.emplace_back(x, y);
        }
    }
    // Two empty lists would be equal too, so the cities must be shown to exist first.
    EXPECT_FALSE(cities[0].empty());
    EXPECT_EQ(cities[0], cities[1]);
}

TEST(CommonStateTest, MissingMapStopsTheNewGameWithAMessage) {
    CommonStateKit kit;
    auto settings = kit.Settings({enumLocalPlayer, enumNoviceAI});
    settings->m_iMapKind = 1;
    // There is no such file, so the new game has to stop, and neither settings nor a server world
    // may be left behind.
    settings->m_strMapFileName = L"Nowhere.map";
    EXPECT_FALSE(kit.NewGame(std::move(settings)));
    EXPECT_EQ(kit.state.GetWorldBuildDesc(), nullptr);
    EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
    bool message = false;
    // rfind with position 0 can match at the start alone, so this asks whether the call begins
    // with the text. The |= keeps a hit when later calls do not match.
    for (const auto& c : kit.ui.calls) message |= c.rfind("Message Error: Load failed.", 0) == 0;
    EXPECT_TRUE(message);
}

// A rules set that is nowhere (and none chosen instead) builds no world
// without units, buildings or sight.
TEST(CommonStateTest, MissingRulesSetStopsTheNewGameWithAMessage) {
    CommonStateKit kit;
    auto settings = kit.Settings({enumLocalPlayer, enumNoviceAI});
    // The missing set is met twice: first the player is asked for another one, then, as none is
    // chosen, the load fails with the file's name in the message.
    settings->m_strUnitsetFileName = L"Nowhere.unitset";
    EXPECT_FALSE(kit.NewGame(std::move(settings)));
    EXPECT_EQ(kit.state.GetWorldBuildDesc(), nullptr);
    EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
    bool asked = false, message = false;
    for (const auto& c : kit.ui.calls) {
        // The question is searched for anywhere in the call, since the recorded text has a prefix
        // such as "Ask Warning: " in front. The error below has to stand at the start.
        asked |= c.find("Rules (Nowhere.unitset) not found.") != std::string::npos;
        message |= c.rfind("Message Error: Load failed. Nowhere.unitset", 0) == 0;
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(message);
}

TEST(CommonStateTest, MapTooSmallForThePlayersIsRefusedWithAMessage) {
    CommonStateKit kit;
    // 16 x 16 cells for ten players: some find no room for a city.
    EXPECT_FALSE(kit.NewGame(kit.Settings(std::vector<int>(10, enumNoviceAI), 64), 1));
    // The refusal comes before a game exists, so the state stays as empty as it was.
    EXPECT_EQ(kit.state.GetWorldBuildDesc(), nullptr);
    EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
    bool message = false;
    for (const auto& c : kit.ui.calls)
        message |= c.rfind("Message Error: The map of 16 x 16 cells is too small for 10 players", 0) == 0;
    EXPECT_TRUE(message);
}

// A world larger than a save can hold is never built: the running game stays.
TEST(CommonStateTest, MapLargerThanASaveHoldsIsRefusedBeforeItIsBuilt) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    // Kept as a bare pointer to compare identity: the same address afterwards shows that the
    // running server world was not replaced.
    const CWorldDescServer* running = kit.state.GetServerWorld();
    // Four units make one cell, so 4400 is 1100 cells wide, and 4004 is 1001, just one above the
    // limit of 1000. The height of 400 gives the 100 cells in the message.
    for (int width : {4400, 4004}) {
        // Emptied so that front() is the first call of this attempt. It must be the refusal
        // itself, with no progress step ahead of it.
        kit.ui.calls.clear();
        auto settings = kit.Settings({enumLocalPlayer, enumNoviceAI});
        settings->SetWorldSize(width, 400);
        EXPECT_FALSE(kit.NewGame(std::move(settings))) << width;
        EXPECT_EQ(kit.state.GetServerWorld(), running);
        ASSERT_FALSE(kit.ui.calls.empty());
        EXPECT_EQ(kit.ui.calls.front(), "Message Error: The map of " + std::to_string(width / 4) +
                                            " x 100 cells is larger than a game can be saved with (at most 1000 x "
                                            "1000 cells). Choose a smaller map.");
    }
}

TEST(CommonStateTest, ClientWorldWaitsForTheServer) {
    CommonStateKit kit;
    // Opening as a client makes a player world but no server world. Until an update comes, the
    // world has just the one message line checked below.
    kit.state.OpenClientWorld(kit.Settings({enumLocalPlayer, enumRemotePlayer}));
    ASSERT_EQ(kit.state.GetPlayerWorlds().size(), 1u);
    CWorldDescPlayer& world = *kit.state.GetPlayerWorlds()[0];
    ASSERT_EQ(world.GetMessageLines().size(), 1u);
    EXPECT_EQ(world.GetMessageLines()[0]->m_strText, CString(L"Waiting for update from Server."));
    EXPECT_EQ(world.GetMessageLines()[0]->m_iKind, 4);
    EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
    EXPECT_TRUE(kit.state.IsMultiplayerClient());
    EXPECT_TRUE(kit.ui.Has("BeginNewTurn"));
}

// ---------------------------------------------------------------------------
// Name lists

TEST(CommonStateNamesTest, FlagNameLines) {
    CommonStateKit kit;
    // Walks through the line rules: blanks around '=' are dropped, as in "Canada.bmp = Canada",
    // and the split is at the first '=', so "Mali.bmp=Mali=X" gives "Mali=X". A flag without an
    // entry is answered with its own file name.
    kit.state.ReadFlagNames(L"Canada.bmp = Canada\r\n= Nothing\r\nEmpty =\r\nNoEquals\r\n  \r\nMali.bmp=Mali=X\r\nLast.bmp=Lost");
    EXPECT_EQ(kit.state.GetFlagDisplayName(L"Canada.bmp"), CString(L"Canada"));
    EXPECT_EQ(kit.state.GetFlagDisplayName(L"Mali.bmp"), CString(L"Mali=X"));
    // Lines without both parts, and text after the last line end, give nothing.
    for (const wchar_t* flag : {L"", L"Empty", L"NoEquals", L"Last.bmp"})
        EXPECT_EQ(kit.state.GetFlagDisplayName(flag), CString(flag));
}

TEST(CommonStateNamesTest, RandomPlayerNames) {
    CommonStateKit kit;
    CCommonState& s = kit.state;
    // No list: numbered names, the first free number.
    EXPECT_EQ(s.GetRandomPlayerName(L"X.bmp", {}), CString(L"Player 1"));
    // The names already taken are passed by the caller; with "Player 1" among them the count goes
    // on to 2.
    EXPECT_EQ(s.GetRandomPlayerName(L"X.bmp", {L"Player 1"}), CString(L"Player 2"));
    // Two kinds of entry: plain names to draw from, and "flag = name" pairs. A pair belongs to its
    // flag and is given even when the name is already taken, as the Red.bmp call shows.
    s.ReadPlayerNames(L"Alice\r\n\r\nBob\r\nRed.bmp = Redbeard\r\nCarol");
    // "Carol" has no line end and is lost.
    EXPECT_EQ(s.GetRandomPlayerName(L"Red.bmp", {L"Redbeard"}), CString(L"Redbeard"));
    // Although names are drawn at random, this result is certain: the plain names are Alice and
    // Bob, and Alice is taken.
    EXPECT_EQ(s.GetRandomPlayerName(L"X.bmp", {L"Alice"}), CString(L"Bob"));
    // Used up: numbered again.
    EXPECT_EQ(s.GetRandomPlayerName(L"X.bmp", {L"Alice", L"Bob"}), CString(L"Player 1"));
}

// The names come from the game's seeded generator: the C library's, seeded
// from the clock at start-up, once named Quick Start's computer players
// differently from run to run under one seed.
TEST(CommonStateNamesTest, OneSeedNamesAlike) {
    CommonStateKit kit;
    CCommonState& s = kit.state;
    s.ReadPlayerNames(L"Alice\r\nBob\r\nCarol\r\nDave\r\nErin\r\nFrank\r\nGrace\r\nHeidi\r\n");
    auto names = [&](unsigned clock) {
        // The C library's generator gets a different seed on each call while the game's own is
        // reset to 11, so a draw that used std::rand could make the two lists differ.
        std::srand(clock);
        qel::SRand(11);
        std::vector<CString> drawn;
        // Names drawn so far are passed as taken, so the four are distinct and the order of the
        // draws counts as well.
        for (int i = 0; i < 4; ++i) drawn.push_back(s.GetRandomPlayerName(L"X.bmp", drawn));
        return drawn;
    };
    EXPECT_EQ(names(1), names(123457));
}

TEST(CommonStateNamesTest, RandomPlayersGetDistinctNamesOrTheirFlagsPair) {
    for (bool pair : {false, true}) {
        CommonStateKit kit;
        kit.state.ReadPlayerNames(pair ? L"Alice\r\nBob\r\nCarol\r\nRed.bmp=Redbeard\r\n" : L"Alice\r\nBob\r\nCarol\r\n");
        auto settings = kit.Settings({enumLocalPlayer, enumNoviceAI, enumNoviceAI});
        settings->m_Players[0]->m_strName = L"Alice";
        // m_Players counts from 0 and GetPlayer from 1: entries 1 and 2 are players 2 and 3 below.
        for (int i : {1, 2}) {
            // "[Random]" asks for a name to be drawn. That happens when the settings are handed
            // over in SetWorldBuildDesc, so it must be set before that call.
            settings->m_Players[i]->m_strName = L"[Random]";
            settings->m_Players[i]->m_strFlagFile = L"Red.bmp";
        }
        kit.state.SetWorldBuildDesc(std::move(settings));
        const CString a = kit.state.GetPlayer(2)->m_strName, b = kit.state.GetPlayer(3)->m_strName;
        // Both players fly Red.bmp. With a pair in the list they both get Redbeard, because the
        // flag's pair goes before distinct names.
        if (pair) {
            EXPECT_EQ(a, CString(L"Redbeard"));
            EXPECT_EQ(b, CString(L"Redbeard"));
        } else {
            // Alice belongs to player 1, which leaves Bob and Carol: exactly enough for two
            // different names without falling back to numbered ones.
            EXPECT_NE(a, b);
            for (const CString& name : {a, b}) {
                EXPECT_NE(name, CString(L"Alice"));
                EXPECT_NE(name, CString(L"[Random]"));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Rules sets

TEST(CommonStateUnitsetTest, SelectedOnceLoadedOnce) {
    CommonStateKit kit;
    CCommonState& s = kit.state;
    CUnitset* first = s.SelectUnitset(CommonStateKit::kDefaultUnitset, L"", true);
    ASSERT_NE(first, nullptr);
    // The same pointer must come back: a set already loaded is shared, not read a second time.
    EXPECT_EQ(s.SelectUnitset(CommonStateKit::kDefaultUnitset, L"", true), first);
    // A uid that matches nothing does not prevent the hit; the file name is enough to find the
    // loaded set.
    EXPECT_EQ(s.SelectUnitset(CommonStateKit::kDefaultUnitset, L"no-such-uid", false), first);
    EXPECT_EQ(s.GetLoadedUnitsets().size(), 1u);
    // A name with ".." skips the loaded list but the catalogue still finds nothing by it.
    EXPECT_EQ(s.SelectUnitset(L"../Official 1900-2030.Pellwick.unitset", L"", false), nullptr);
    EXPECT_EQ(s.GetLoadedUnitsets().size(), 1u);
    EXPECT_EQ(GetDefaultUnitsetName(), first->GetFileName());
}

TEST(CommonStateUnitsetTest, LoadedTypesCarryTheirQuickCombatRecords) {
    // Without them every combat estimate of the computer players is 0: no
    // enemy has power, no unit can counter one, and no attack plan is viable.
    CommonStateKit kit;
    CUnitset* set = kit.state.SelectUnitset(CommonStateKit::kDefaultUnitset, L"", true);
    ASSERT_NE(set, nullptr);
    std::vector<const CUnitTemplate*> types;
    for (const auto& t : set->GetUnitTemplates()) {
        // Checked for each type first, because the second loop uses the records without a null
        // test.
        ASSERT_NE(CAIQuickCombatData::Of(t.get()), nullptr) << qel::WideToUtf8(t->GetInternalName());
        types.push_back(t.get());
    }
    ASSERT_FALSE(types.empty());
    float best = 0.0f;
    for (const CUnitTemplate* t : types) {
        // Quality is worked out against the full list of types, so the list has to be complete
        // before the first calculation. That is why there are two loops.
        CAIQuickCombatData::Of(t)->CalculateQuality(types);
        best = std::max(best, CAIQuickCombatData::Of(t)->GetQuality());
    }
    EXPECT_GT(best, 0.4f) << "some type counts as able to counter others";
}

TEST(CommonStateUnitsetTest, MissingRulesSetAsksAndCancelGivesNone) {
    CommonStateKit kit;
    // The last argument decides whether the player may be asked. With false a missing set gives
    // null silently; with true the question appears, and null follows when no other set is chosen.
    EXPECT_EQ(kit.state.SelectUnitset(L"Gone.Nobody.1.unitset", L"", false), nullptr);
    EXPECT_TRUE(kit.ui.calls.empty());
    EXPECT_EQ(kit.state.SelectUnitset(L"Gone.Nobody.1.unitset", L"", true), nullptr);
    EXPECT_TRUE(kit.ui.Has("Ask Warning: Rules (Gone.Nobody.1.unitset) not found.  Select a new ruleset?"));
}

TEST(CommonStateUnitsetTest, DamagedFileSaysBadChecksum) {
    CommonStateKit kit;
    const auto path = kit.Path("Unitsets", "Official 1900-2030.Pellwick.unitset");
    // The header still names it in the catalogue; the body is neither form.
    std::string bytes = ReadBytes(path);
    // Changes one byte in place, so the length stays the same and the rest of the file is
    // untouched.
    bytes[1] = 'X';
    // The stream is a temporary and closes at the end of this statement, so the damaged bytes are
    // on disk before the load below.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const CString name = CommonStateKit::kDefaultUnitset;
    // Calls LoadUnitset directly, so the result is that of this one file, and a failed load must
    // not enter the list of loaded sets.
    EXPECT_EQ(kit.state.LoadUnitset(name, L""), nullptr);
    EXPECT_TRUE(kit.ui.Has("Warning Error: Load Failed: Bad Ruleset Checksum [ " + Narrow(name) + " ]"));
    EXPECT_TRUE(kit.state.GetLoadedUnitsets().empty());
}

// ---------------------------------------------------------------------------
// Saved games

TEST(CommonStateSaveTest, SaveLoadRoundTripIsStable) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    const int objects = static_cast<int>(kit.state.GetServerWorld()->GetAllObjects().size());
    ASSERT_TRUE(kit.state.SaveGame(L"One.game", false));
    // A save that is not an autosave is complete when SaveGame returns, so the file can be read
    // without waiting for a worker.
    const std::string first = ReadBytes(kit.Path("SavedGames", "One.game"));
    const unsigned char start[] = {0x68, 0x0F, 0xBA, 0x1D, 0x02, 0x00, 0x00, 0x00};
    ASSERT_GT(first.size(), 100u);
    // The length 8 is given explicitly because the bytes contain zeros, at which a plain C string
    // would end.
    EXPECT_EQ(first.compare(0, 8, std::string(reinterpret_cast<const char*>(start), 8)), 0);
    // Then the program's version and the integrity text, each NUL-ended.
    const std::string version =
        std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionBuild);
    const std::string fixed = CBCString::GetFixedChecksumText(std::string());
    ASSERT_EQ(fixed.size(), 80u);
    // The extra character compared is the closing NUL, here and for the integrity text below.
    EXPECT_EQ(first.compare(8, version.size() + 1, version + '\0'), 0);
    // The text starts after 8 fixed bytes, the version and its NUL. For a version "1.0.1" that is
    // 8 + 5 + 1 = 14. The length 81 is the 80 characters and their NUL.
    EXPECT_EQ(first.compare(9 + version.size(), 81, fixed + '\0'), 0);
    EXPECT_EQ(kit.state.GetCurrentFileTitle(), CString(L"One"));

    std::string saved[3];
    saved[0] = first;
    // Two rounds, because the bytes compared are those of the second and third save, both made
    // from a loaded game. The first save comes from a freshly built one and is compared by its
    // start and object count alone.
    for (int i = 1; i < 3; ++i) {
        ASSERT_TRUE(kit.state.LoadGame(L"One.game", false, nullptr)) << i;
        ASSERT_NE(kit.state.GetServerWorld(), nullptr);
        EXPECT_EQ(static_cast<int>(kit.state.GetServerWorld()->GetAllObjects().size()), objects);
        ASSERT_EQ(kit.state.GetPlayerWorlds().size(), 1u);
        ASSERT_TRUE(kit.state.SaveGame(L"One.game", false));
        saved[i] = ReadBytes(kit.Path("SavedGames", "One.game"));
    }
    // The header holds the save time and a fresh id; everything after it matches.
    CHeaderInformationForGame header;
    ASSERT_TRUE(kit.state.ReadGameFileHeader(kit.Folder("SavedGames") + L"One.game", header));
    EXPECT_EQ(header.m_iLocalPlayerNumber, 1);
    EXPECT_TRUE(header.m_bHosted);
    EXPECT_EQ(BytesAfterHeader(saved[1]), BytesAfterHeader(saved[2]));

    // Another integrity text changes nothing.
    std::string marked = saved[2];
    // This is the offset of the first character of the integrity text. Flipping a bit gives a
    // different character there and leaves the length as it was.
    marked[9 + version.size()] ^= 0x01;
    std::ofstream(kit.Path("SavedGames", "Marked.game"), std::ios::binary) << marked;
    EXPECT_TRUE(kit.state.LoadGame(L"Marked.game", false, nullptr));
    EXPECT_EQ(static_cast<int>(kit.state.GetServerWorld()->GetAllObjects().size()), objects);
}

// Cities are read before the regions: a load works their flags out again,
// so it keeps which of them are coastal.
TEST(CommonStateSaveTest, LoadKeepsWhichCitiesAreCoastal) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumEliteAI, enumEliteAI, enumEliteAI, enumEliteAI}, 256)));
    // Keyed by object id, so the comparison is made city by city and does not depend on the order
    // of the objects. The cast gives null for objects that are not cities, and those are skipped.
    auto flags = [&kit] {
        std::map<int, bool> coastal;
        for (IWorldPoi* poi : kit.state.GetServerWorld()->GetAllObjects())
            if (auto* city = dynamic_cast<CCity*>(poi->AsPoiObject())) coastal[poi->GetId()] = city->IsCityCoastal();
        return coastal;
    };
    const std::map<int, bool> built = flags();
    // Makes sure there are cities to compare, as two empty maps would be equal.
    ASSERT_GE(built.size(), 4u);
    ASSERT_TRUE(kit.state.SaveGame(L"Coast.game", false));
    ASSERT_TRUE(kit.state.LoadGame(L"Coast.game", false, nullptr));
    EXPECT_EQ(flags(), built);
}

// A save killed half way leaves its temporary file: start-up removes those
// whose writer is gone and keeps those of running processes and other names.
TEST(CommonStateSaveTest, StartUpRemovesTemporaryFilesOfProcessesGone) {
    CommonStateKit kit;
    // A child that ends at once supplies a process id known to be gone. It leaves through _exit,
    // so the exit handlers and buffers copied from the test program are not run or written a
    // second time.
    const pid_t gone = ::fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // The child must be waited for: until then it stays in the process table and its id would
    // still count as existing.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), mine = std::to_string(::getpid());
    // The names end in ".tmp", the writer's process id, '_' and a number; both parts must be
    // present for a file to be removed.
    const std::vector<std::string> removed = {"Big.game.tmp" + dead + "_0", "Autosave.game.tmp" + dead + "_17"};
    // In order: the save itself, a file of this running process, one of process 1, one with no id
    // after ".tmp", one without '_', one with nothing after '_', and one whose id stands in the
    // wrong place.
    const std::vector<std::string> kept = {"Big.game",       "Big.game.tmp" + mine + "_3", "Big.game.tmp1_0",
                                           "Notes.tmpx_1",   "Big.game.tmp" + dead,        "Big.game.tmp" + dead + "_",
                                           "Big.tmp_" + dead};
    for (const auto& names : {removed, kept})
        for (const std::string& name : names) std::ofstream(kit.Path("SavedGames", name)) << "x";
    // The profile's temporary file lies in the kit's main folder and not in a subfolder, so that
    // place must be searched as well.
    std::ofstream(kit.folder / ("Profile.ini.tmp" + dead + "_2")) << "x";
    const std::vector<std::string> others = {"MapsAndScenarios", "Unitsets", "PBEM", "Cache"};
    for (const std::string& folder : others) {
        std::filesystem::create_directories(kit.folder / folder);
        std::ofstream(kit.Path(folder.c_str(), "Doc.tmp" + dead + "_4")) << "x";
    }

    // Two from SavedGames, one beside the profile and one from each of the four other folders: 2 +
    // 1 + 4 = 7.
    EXPECT_EQ(RemoveStaleTemporaryFiles(), 7);
    for (const std::string& folder : others)
        EXPECT_FALSE(std::filesystem::exists(kit.Path(folder.c_str(), "Doc.tmp" + dead + "_4"))) << folder;
    for (const std::string& name : removed) EXPECT_FALSE(std::filesystem::exists(kit.Path("SavedGames", name))) << name;
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(kit.Path("SavedGames", name))) << name;
    EXPECT_FALSE(std::filesystem::exists(kit.folder / ("Profile.ini.tmp" + dead + "_2")));
}

// The tutorial (a scenario) autosaves beside the player's own game: its
// autosave and the game Load Last Game continues stay the player's.
TEST(CommonStateSaveTest, AScenarioAutosaveLeavesThePlayersOwnAutosave) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    ASSERT_TRUE(kit.state.SaveGame(L"Autosave.game", true));
    // Autosaves are written by a worker, so the file may be read only after this wait.
    CCommonState::WaitForSaveWrites();
    const std::string own = ReadBytes(kit.Path("SavedGames", "Autosave.game"));
    ASSERT_GT(own.size(), 100u);
    EXPECT_EQ(GetProfileDataValue(GetProfileDataPath(), L"LastSinglePlayerGame"), CString(L"Autosave.game"));

    // Changes the running game into a scenario as far as saving is concerned. The same request for
    // "Autosave.game" then goes to "Autosave-Scenario.game", and the remembered last game is left
    // alone.
    kit.state.GetWorldBuildDesc()->m_iMapKind = 2;
    ASSERT_TRUE(kit.state.SaveGame(L"Autosave.game", true));
    CCommonState::WaitForSaveWrites();
    EXPECT_EQ(ReadBytes(kit.Path("SavedGames", "Autosave.game")), own);
    EXPECT_GT(ReadBytes(kit.Path("SavedGames", "Autosave-Scenario.game")).size(), 100u);
    EXPECT_EQ(GetProfileDataValue(GetProfileDataPath(), L"LastSinglePlayerGame"), CString(L"Autosave.game"));
    // Saved by hand, the scenario is the last game like any other.
    ASSERT_TRUE(kit.state.SaveGame(L"Landing.game", false));
    EXPECT_EQ(GetProfileDataValue(GetProfileDataPath(), L"LastSinglePlayerGame"), CString(L"Landing.game"));
}

TEST(CommonStateSaveTest, TwoWorldsShowTheProgressSteps) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumLocalPlayer, enumNoviceAI})));
    ASSERT_EQ(kit.state.GetPlayerWorlds().size(), 2u);
    // Drops the steps recorded while the game was being created, so that those of the save remain.
    kit.ui.calls.clear();
    ASSERT_TRUE(kit.state.SaveGame(L"Two.game", false));
    EXPECT_EQ(kit.ui.Positions(), (std::vector<int>{0, 20, 50, 70, 90}));
}

TEST(CommonStateSaveTest, FilesThatDoNotReadKeepTheRunningGame) {
    CommonStateKit kit;
    // A client-form file, a short file, a missing one, one outside the folder,
    // and a saved game whose header is damaged.
    const unsigned char client[] = {0x74, 0x7E, 0x69, 0x43, 1, 0, 0, 0};
    // Eight bytes and nothing more: the same two leading integers that
    // ClientLoadTakesThePlayByEmailForm writes, which the host's load has to refuse.
    std::ofstream(kit.Path("SavedGames", "Client.game"), std::ios::binary)
        .write(reinterpret_cast<const char*>(client), sizeof client);
    std::ofstream(kit.Path("SavedGames", "Short.game"), std::ios::binary) << "ab";
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    ASSERT_TRUE(kit.state.SaveGame(L"Good.game", false));
    {
        CByteStream good;
        ASSERT_TRUE(good.LoadFromFile(kit.Folder("SavedGames") + L"Good.game"));
        CByteStream cut;
        // Forty bytes end inside the 80-character integrity text, well before the header: with a
        // version "1.0.1" the text would run from offset 14 to 94.
        cut.WriteRaw(good.GetData(), 40);
        ASSERT_TRUE(cut.SaveToFile(kit.Folder("SavedGames") + L"Damaged.game"));
    }
    for (const wchar_t* name :
         {L"Client.game", L"Short.game", L"Missing.game", L"../SavedGames/Short.game", L"Damaged.game"}) {
        // Taken anew for each name and compared by address after the failed load, to show that
        // neither the settings nor the server world was replaced.
        const CWorldBuildDesc* running = kit.state.GetWorldBuildDesc();
        CWorldDesc* server = kit.state.GetServerWorld();
        kit.ui.calls.clear();
        EXPECT_FALSE(kit.state.LoadGame(name, true, nullptr));
        EXPECT_TRUE(kit.ui.Has("Message Error: Load failed.")) << qel::WideToUtf8(CString(name));
        EXPECT_EQ(kit.state.GetWorldBuildDesc(), running);
        EXPECT_EQ(kit.state.GetServerWorld(), server);
        ASSERT_NE(kit.state.GetPlayerWorld(1), nullptr);
    }
    // The kept game still saves.
    EXPECT_TRUE(kit.state.SaveGame(L"Again.game", false));
    // The client's load takes the title without its ending: "Short" stands for the Short.game
    // written above.
    EXPECT_FALSE(kit.state.LoadGame_Client(L"Short", nullptr));
    EXPECT_TRUE(kit.ui.Has("Message Error: Load failed."));
}

TEST(CommonStateSaveTest, ClientLoadTakesTheHostForm) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumRemotePlayer})));
    ASSERT_TRUE(kit.state.SaveGame(L"Shared.game", false));
    // One connection: player number 2, the target's name and its message target id. The load must
    // copy both into that player's settings.
    std::vector<CPlayerTargetMatch> connections{{2, L"Friend", 4242}};
    ASSERT_TRUE(kit.state.LoadGame_Client(L"Shared", &connections));
    // The file was saved by a host, yet a client that loads it gets player worlds and no server
    // world.
    EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
    ASSERT_EQ(kit.state.GetPlayerWorlds().size(), 1u);
    EXPECT_EQ(kit.state.GetPlayer(2)->m_iMessageTargetId, 4242);
    EXPECT_EQ(kit.state.GetPlayer(2)->m_strMessageTargetName, CString(L"Friend"));
}

TEST(CommonStateSaveTest, ClientLoadTakesThePlayByEmailForm) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumRemotePlayer})));
    // The update is taken from the live server, so the file built below carries real contents for
    // player 2.
    const CServerToPlayerUpdate* update = kit.state.GetServerWorld()->FindLastUpdate(2);
    ASSERT_NE(update, nullptr);
    CByteStream file;
    // The file is put together by hand, so the order matters: two integers, version, header, game
    // settings, player number and finally that player's update. Unlike the host's form, no
    // integrity text follows the version.
    file.WriteInt32(0x43697E74);
    file.WriteInt32(1);
    file.WriteStringA("1.0.1");
    CHeaderInformationForGame header;
    header.m_strTitle = L"Mail";
    header.Write(file);
    kit.state.GetWorldBuildDesc()->Serialize(file);
    // The player the file is meant for. The loaded world must be his, and he becomes the one
    // viewed.
    file.WriteInt32(2);
    update->Write(file);
    ASSERT_TRUE(file.SaveToFile(kit.Folder("SavedGames") + L"Mail.game"));
    ASSERT_TRUE(kit.state.LoadGame_Client(L"Mail", nullptr));
    EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
    ASSERT_EQ(kit.state.GetPlayerWorlds().size(), 1u);
    EXPECT_EQ(kit.state.GetPlayerWorlds()[0]->GetOwnPlayer(), 2);
    EXPECT_GT(kit.state.GetPlayerWorlds()[0]->GetAllObjects().size(), 0u);
    EXPECT_EQ(kit.ui.viewed, 2);

    // Cut inside the update: refused, no game left.
    CByteStream cut;
    // The update was written last, so leaving off 40 bytes cuts into it while the parts before
    // stay whole.
    cut.WriteRaw(file.GetData(), file.GetLength() - 40);
    ASSERT_TRUE(cut.SaveToFile(kit.Folder("SavedGames") + L"Cut.game"));
    kit.ui.calls.clear();
    // A failure this late leaves no game at all, in contrast to the host's load in
    // FilesThatDoNotReadKeepTheRunningGame.
    EXPECT_FALSE(kit.state.LoadGame_Client(L"Cut", nullptr));
    EXPECT_TRUE(kit.ui.Has("Message Error: Load failed."));
    EXPECT_EQ(kit.state.GetWorldBuildDesc(), nullptr);
    EXPECT_TRUE(kit.state.GetPlayerWorlds().empty());
}

TEST(CommonStateSaveTest, LoadWhileTheMapDrawsSwapsItsWorldSafely) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    ASSERT_TRUE(kit.state.SaveGame(L"Frame.game", false));
    ASSERT_EQ(kit.ui.shown, kit.state.GetPlayerWorld(1));
    // Switched on after the save, so the frames counted come from the load.
    kit.ui.drawFrames = true;
    // Each progress step draws the shown world: the old one must be let go
    // before the load frees it, and the new one taken.
    ASSERT_TRUE(kit.state.LoadGame(L"Frame.game", false, nullptr));
    EXPECT_EQ(kit.ui.shown, kit.state.GetPlayerWorld(1));
    // Shows that drawing really took place during the load; with no frames the test would prove
    // nothing.
    EXPECT_GE(kit.ui.frames, 2);
    // A file that does not read leaves the shown world as it was.
    CWorldDesc* shown = kit.ui.shown;
    EXPECT_FALSE(kit.state.LoadGame(L"Missing.game", false, nullptr));
    EXPECT_EQ(kit.ui.shown, shown);
}

// The program's autosave writes the server world on the save's thread while
// the screen draws on: the same game as a save written at once, the computer
// players let go once it is written, and the worlds it writes kept until
// then, whatever the interface thread does next.
TEST(CommonStateSaveTest, AnAutosaveWrittenBesideTheScreenIsTheSameGameAndKeepsItsWorlds) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI, enumNoviceAI, enumNoviceAI})));
    // The reference save: made with the setting at its default, before the change below, so that
    // both forms of autosave can be compared.
    ASSERT_TRUE(kit.state.SaveGame(L"Autosave.game", true));
    CCommonState::WaitForSaveWrites();
    const std::string atOnce = ReadBytes(kit.Path("SavedGames", "Autosave.game"));
    ASSERT_GT(atOnce.size(), 1000u);

    CCommonState::SetSerializesAutosavesBeside(true);
    // The setting is static and would carry over into later tests. The destructor resets it even
    // when a failed ASSERT leaves the test early, and it runs before the kit is destroyed.
    struct SBack {
        ~SBack() { CCommonState::SetSerializesAutosavesBeside(false); }
    } back;
    CAIPlayerManager& manager = kit.state.GetAIPlayerManager();
    // Suspended by hand, so that the release after the written save can be seen.
    manager.SetSuspended(true);
    ASSERT_TRUE(kit.state.SaveGame(L"Autosave.game", true));
    CCommonState::WaitForSaveWrites();
    EXPECT_FALSE(manager.IsSuspended());
    const std::string beside = ReadBytes(kit.Path("SavedGames", "Autosave.game"));
    EXPECT_EQ(BytesAfterHeader(beside), BytesAfterHeader(atOnce));
    const int objects = static_cast<int>(kit.state.GetServerWorld()->GetAllObjects().size());
    ASSERT_TRUE(kit.state.LoadGame(L"Autosave.game", false, nullptr));
    EXPECT_EQ(static_cast<int>(kit.state.GetServerWorld()->GetAllObjects().size()), objects);

    // While another thread holds the server world the interface thread
    // hands the save over and goes on; the worlds it writes go only after it.
    std::promise<void> locked, release;
    // The world pointer is fetched while the lambda is created, on the test's own thread, so the
    // new thread does not query the state.
    std::thread holder([&, world = kit.state.GetServerWorld()] {
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        locked.set_value();
        release.get_future().wait();
    });
    // Makes sure the lock is held before the save begins; otherwise the save might take the mutex
    // first and nothing would be tested.
    locked.get_future().wait();
    // Returning at all while the other thread keeps the mutex shows that the call does not wait
    // for it.
    EXPECT_TRUE(kit.state.SaveGame(L"Autosave.game", true));
    // Clear has to wait for the save, which waits for the lock, so it runs on another thread.
    // Called here directly it would block the test before the release. Still running after 300 ms
    // is taken as proof that it waits.
    auto cleared = std::async(std::launch::async, [&] { kit.state.Clear(); });
    EXPECT_EQ(cleared.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // The order is needed: the holder gives up the mutex, the save can finish, and then Clear can
    // end. Calling cleared.get() first would wait forever.
    release.set_value();
    holder.join();
    cleared.get();
    EXPECT_EQ(kit.state.GetServerWorld(), nullptr);
}

TEST(CommonStateSaveTest, AutosaveTwiceKeepsThePreviousAutosave) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    kit.ui.autosaveTwice = true;
    // The autosave is written by a worker: the next one waits for it before
    // moving it aside, so the kept copy is whole.
    ASSERT_TRUE(kit.state.SaveGame(L"Autosave.game", true));
    ASSERT_TRUE(kit.state.SaveGame(L"Autosave.game", true));
    CCommonState::WaitForSaveWrites();
    // Loading the copy, and not just finding it, shows that it was complete when it was moved
    // aside.
    EXPECT_TRUE(kit.state.LoadGame(L"Autosave2.game", false, nullptr));
    EXPECT_TRUE(std::filesystem::exists(kit.Path("SavedGames", "Autosave.game")));
}

TEST(CommonStateSaveTest, NetworkSavesKeepTwoTurnCopies) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumRemotePlayer})));
    CWorldDescServer& server = *kit.state.GetServerWorld();
    // Copies of turns 1 and 3 are already there. After saves at turns 5 and 6 just those two may
    // remain, so the older ones have to be deleted.
    for (const char* stale : {"Net.game-Turn1", "Net.game-Turn3"})
        std::ofstream(kit.Path("SavedGames", stale)) << "old";
    for (int turn : {5, 6}) {
        {
            std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
            // The turn server's thread reads the turn without the lock.
            std::atomic_ref<int>(server.m_Calendar.m_iCurrentTurn).store(turn);
        }
        ASSERT_TRUE(kit.state.SaveGame(L"Net.game", false));
    }
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(kit.folder / "SavedGames"))
        if (entry.path().filename().string().rfind("Net.game-Turn", 0) == 0) copies.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::string>{"Net.game-Turn5", "Net.game-Turn6"}));
}

TEST(CommonStateSaveTest, PlayByEmailSaveMovesTheOldFileToBackup) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumPBEMPlayer})));
    ASSERT_TRUE(kit.state.GetWorldBuildDesc()->IsPBEMGame());
    // The old file is not a game at all, which shows that it is moved aside as it is, without
    // being read.
    std::ofstream(kit.Path("SavedGames", "Mail.game")) << "previous";
    ASSERT_TRUE(kit.state.SaveGame(L"Mail.game", false));
    EXPECT_EQ(ReadBytes(kit.Path("SavedGames", "Mail.game-Backup")), "previous");
    EXPECT_GT(ReadBytes(kit.Path("SavedGames", "Mail.game")).size(), 100u);
}

TEST(CommonStateSaveTest, UnsafeNamesAndFailedWritesReportFailure) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    EXPECT_FALSE(kit.state.SaveGame(L"../escape.game", false));
    EXPECT_FALSE(std::filesystem::exists(kit.folder / "escape.game"));
    // A folder in the way of the file: the write fails and says so, with the
    // path in '/' form though the folders are named the Windows way.
    std::filesystem::create_directories(kit.Path("SavedGames", "Blocked.game"));
    // The empty name leaves a separator at the end, so the file name can be appended directly in
    // the expected messages.
    const std::string folder = kit.Path("SavedGames", "").string();
    EXPECT_FALSE(kit.state.SaveGame(L"Blocked.game", false));
    EXPECT_TRUE(kit.ui.Has("Message Error: Save failed.  Could not write to " + folder + "Blocked.game"));
    // A failed save must also lift the hold on the computer players, or they would stand still
    // from then on.
    EXPECT_FALSE(kit.state.GetAIPlayerManager().IsSaveHold());
    // An autosave's write fails on its worker: the message still comes, and
    // the computer players went on as soon as the game was in memory.
    kit.ui.calls.clear();
    std::filesystem::create_directories(kit.Path("SavedGames", "Autosave.game"));
    // True here says that the game was taken into memory; the write fails later on the worker and
    // is reported by message alone.
    EXPECT_TRUE(kit.state.SaveGame(L"Autosave.game", true));
    EXPECT_FALSE(kit.state.GetAIPlayerManager().IsSaveHold());
    // The message comes from the worker's failed write, so it can be looked for only after this
    // wait.
    CCommonState::WaitForSaveWrites();
    EXPECT_TRUE(kit.ui.Has("Message Error: Save failed.  Could not write to " + folder + "Autosave.game"));
}

TEST(CommonStateSaveTest, AMultiplayerSaveUnderATitleThatIsNoFileNameWritesNothing) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumRemotePlayer})));
    const std::filesystem::path saved = qel::WideToUtf8(kit.Folder("SavedGames"));
    // The accepted rows show how names are formed: "-Server" for a host, "-Client" for a guest,
    // neither for play by email, then the player number in two digits. The refused titles contain
    // a path separator or are "..".
    const struct {
        const wchar_t* title;
        bool host, pbem;
        const char* file;  // "" when refused
    } cases[] = {
        {L"../x", true, false, ""},
        {L"a/b", false, false, ""},
        {L"..", false, true, ""},
        {L"Europe", true, false, "Europe-Server-P01.game"},
        {L"Europe", false, false, "Europe-Client-P01.game"},
        {L"Europe", false, true, "Europe-P01.game"},
    };
    for (const auto& c : cases) {
        kit.ui.calls.clear();
        // An empty expected file name stands for a refusal, so the first character of c.file
        // decides which result is right.
        EXPECT_EQ(kit.state.SaveMultiplayerGame(c.title, 1, c.host, c.pbem), *c.file != 0);
        if (*c.file) {
            EXPECT_TRUE(std::filesystem::exists(saved / c.file)) << c.file;
        } else {
            EXPECT_TRUE(kit.ui.Has("Message Error: Save failed.  Could not write to " +
                                   qel::WideToUtf8(CString(c.title))));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(saved.parent_path() / "x-Server-P01.game"));
    EXPECT_FALSE(std::filesystem::exists(saved / "a"));
    // The title ".." would give "..-P01.game" in play by email, an ordinary file name inside the
    // folder. It is looked for by the ".-P01" that accepted titles such as "Europe" do not
    // produce.
    for (const auto& entry : std::filesystem::directory_iterator(saved))
        EXPECT_EQ(entry.path().filename().string().find(".-P01"), std::string::npos);
}
