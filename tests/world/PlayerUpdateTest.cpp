/*
 * Drives a player's world through the updates a server sends it and checks what is taken over,
 * refused, announced and saved. Most tests build an update with MakeUpdate, set the few fields
 * they care about and pass it to ServerToPlayerUpdate, then read the world or the lists kept by
 * the services object. The fixture's two worlds share one settings object, so a change to a player
 * entry there affects both. The last two tests start from a server world instead, where a proxy
 * discovers terrain first and its knowledge then fills a new player world, by an update or
 * directly.
 */
#include <gtest/gtest.h>

#include "PlayerWorldTestKit.h"
#include "ResearchTestKit.h"
#include "core/BitGrid.h"
#include "world/Geo.h"
#include "world/MapNodeGrid.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::test {
namespace {

// Sets just the three fields that decide whether an update is accepted. The caller keeps
// ownership, but ServerToPlayerUpdate takes a non-const reference and may move parts out, so a
// used update should not be expected to be whole.
std::unique_ptr<CServerToPlayerUpdateContent> MakeUpdate(int player, int type, int turn) {
    auto update = std::make_unique<CServerToPlayerUpdateContent>();
    update->m_iPlayer = player;
    update->m_iType = type;
    update->m_iTurn = turn;
    return update;
}

// A server world of player 1 with land round his city, which sees 20 units.
TestPoi* AddLandAndCity(TestWorld& server) {
    AddPlayers(server.settings, {{1, enumLocalPlayer}});
    server.Paint(10, 10, 20, 20, 11, 6);
    TestPoi* city = server.AddCity(15, 15, 1);
    city->m_fView = 20.0f;
    server.Refresh();
    // Handed back so that a test can look up the city's copy in a player world by the same id.
    return city;
}

// Two local human players on one machine, which is the smallest setup in which an autosave has to
// wait for another world.
class PlayerUpdateTest : public ::testing::Test {
protected:
    PlayerUpdateTest() {
        // Installed before the worlds are built and withdrawn after they are gone, so the factory
        // is in place for their whole life.
        SetWorldFactory(&factory);
        settings.SetWorldSize(200, 200);
        settings.m_strGameId = L"GameId7";
        AddPlayers(settings, {{1, enumLocalPlayer}, {2, enumLocalPlayer}});
        first = std::make_unique<CWorldDescPlayer>(&settings, 1, false);
        second = std::make_unique<CWorldDescPlayer>(&settings, 2, false);
        // Plain pointers; the unique_ptr members below own the worlds. This list tells the
        // autosave which local worlds must have received a turn, so tests shorten it to get a save
        // from a single update.
        services.localWorlds = {first.get(), second.get()};
    }
    ~PlayerUpdateTest() override {
        // The worlds go first, while the factory and the settings they point to still exist.
        // Clearing the factory afterwards keeps a later test from reaching a destroyed member.
        first.reset();
        second.reset();
        SetWorldFactory(nullptr);
    }

    PlayerWorldServices services;
    FakePlayerWorldRecords records;
    TestFactory factory;
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDescPlayer> first;
    std::unique_ptr<CWorldDescPlayer> second;
};

TEST_F(PlayerUpdateTest, AnUpdateForAnotherPlayerOrOfABadKindChangesNothing) {
    auto other = MakeUpdate(2, enumTurnUpdate, 5);
    // Gives the update something visible to apply: if the player check came too late, the oil
    // would no longer be 0.
    other->m_fOil = 50.0f;
    auto badType = MakeUpdate(1, 7, 5);
    auto badTurn = MakeUpdate(1, enumTurnUpdate, -1);
    auto badCell = MakeUpdate(1, enumTurnUpdate, 5);
    // A world 200 units wide has 50 cells a side, numbered 0 to 49, so x = 50 is refused. One bad
    // cell rejects the whole update.
    badCell->m_TerrainCells.push_back({50, 0, 9, 5, 5, 0, 0, 0});  // one past the edge
    for (CServerToPlayerUpdateContent* update : {other.get(), badType.get(), badTurn.get(), badCell.get()}) {
        EXPECT_FALSE(first->ServerToPlayerUpdate(*update));
        EXPECT_EQ(first->GetCurrentTurn(), 1);
        EXPECT_EQ(first->m_fOil, 0.0f);
        EXPECT_EQ(first->m_iLastReceivedTurn, 0);
    }
    // No entry at all means the checks run before the services are told that an update has begun.
    EXPECT_TRUE(services.updateFlags.empty());
}

TEST_F(PlayerUpdateTest, TradeAgreementUpdateKeepsTheResearchQueue) {
    first->SetResearchLevel(4);
    first->GetResearchQueueRef() = {L"A", L"B"};
    auto old = std::make_unique<CTechnologyResearchLevel>();
    old->m_strTechnology = L"C";
    // Progress on C has to disappear, since the update reports C as completed and carries progress
    // for B alone.
    first->SetResearchProgress(std::move(old));

    auto update = MakeUpdate(1, enumTradeAgreementUpdate, 2);
    // Level 9 and queue X are here to be ignored: the player may have changed both since his last
    // turn, and a trade agreement must not undo that.
    update->m_iResearchLevel = 9;
    update->m_ResearchQueue = {L"X"};
    update->m_CompletedTechnologies = {L"C"};
    update->m_BonusTechnologies = {L"B"};
    auto progress = std::make_unique<CTechnologyResearchLevel>();
    progress->m_strTechnology = L"B";
    progress->m_fInvestedPoints = 7.0f;
    update->m_ResearchProgress.push_back(std::move(progress));
    ASSERT_TRUE(first->ServerToPlayerUpdate(*update));
    EXPECT_EQ(first->m_iResearchLevel, 4);
    EXPECT_EQ(first->GetResearchQueue(), (std::vector<CString>{L"A", L"B"}));
    EXPECT_EQ(first->GetCompletedTechnologies(), std::vector<CString>{L"C"});
    EXPECT_EQ(first->FindResearchLevel(L"C"), nullptr);
    EXPECT_EQ(first->GetBonusTechnologies(), std::vector<CString>{L"B"});
    ASSERT_NE(first->FindResearchLevel(L"B"), nullptr);
    EXPECT_FLOAT_EQ(first->FindResearchLevel(L"B")->m_fInvestedPoints, 7.0f);

    // A turn update replaces level and queue; a queued technology now known leaves it.
    auto turn = MakeUpdate(1, enumTurnUpdate, 3);
    turn->m_iResearchLevel = 9;
    turn->m_ResearchQueue = {L"X", L"Y"};
    auto known = std::make_unique<FakeTechnologyList>();
    known->SetTechnologies(1, {L"X"});
    turn->m_pKnownTechnologies = std::move(known);
    ASSERT_TRUE(first->ServerToPlayerUpdate(*turn));
    EXPECT_EQ(first->m_iResearchLevel, 9);
    EXPECT_EQ(first->GetResearchQueue(), std::vector<CString>{L"Y"});
    EXPECT_TRUE(first->HasTechnology(L"X"));
}

TEST_F(PlayerUpdateTest, OnlyTheLastLocalUpdateOfATurnAutosaves) {
    services.host = true;
    // A decoy: the title for the save has to come from the update's own text, not from this field
    // of the settings.
    settings.m_strAuxText = L"ignored";
    auto update = MakeUpdate(1, enumTurnUpdate, 2);
    update->m_strSettingsText = L"Campaign";
    ASSERT_TRUE(first->ServerToPlayerUpdate(*update));
    // The second world has not received turn 2 yet, so a save now would hold one player's new turn
    // beside the other's old one.
    EXPECT_TRUE(services.saves.empty());
    auto last = MakeUpdate(2, enumTurnUpdate, 2);
    last->m_strSettingsText = L"Campaign";
    ASSERT_TRUE(second->ServerToPlayerUpdate(*last));
    // The file is named after the player whose update completed the turn, here 2, with the number
    // padded to two digits.
    EXPECT_EQ(services.saves, std::vector<CString>{L"Campaign-Server-P02.game"});

    // A resigned player is not waited for.
    settings.FindPlayer(2)->m_bResigned = true;
    ASSERT_TRUE(first->ServerToPlayerUpdate(*MakeUpdate(1, enumTurnUpdate, 3)));
    // The second world is still at turn 2, yet the first one's turn 3 saves at once because player
    // 2 has resigned.
    EXPECT_EQ(services.saves.size(), 2u);
}

// The game's save takes the server world's lock before each player world's, as
// the turn server does; an autosave under a player world's lock inverts that.
TEST_F(PlayerUpdateTest, AutosaveRunsWithNoPlayerWorldLocked) {
    services.host = true;
    ASSERT_TRUE(first->ServerToPlayerUpdate(*MakeUpdate(1, enumTurnUpdate, 2)));
    ASSERT_TRUE(second->ServerToPlayerUpdate(*MakeUpdate(2, enumTurnUpdate, 2)));
    // Without a save the check below would hold for no reason, so make sure that one took place.
    ASSERT_EQ(services.saves.size(), 1u);
    EXPECT_FALSE(services.heldBySave);
}

TEST_F(PlayerUpdateTest, AutosaveNameComesFromAValidTitleElseTheGameId) {
    // With one local world, a single update completes the turn and saves.
    services.localWorlds = {first.get()};
    struct Case {
        const wchar_t* text;
        bool host;
        const wchar_t* expected;
    };
    // A usable title is taken as it is. One with path parts or an empty one gives way to the game
    // id, so the text cannot steer the file out of its folder. Host or client decides the middle
    // part of the name.
    for (Case c : {Case{L"Campaign", false, L"Campaign-Client-P01.game"},
                   Case{L"../x", false, L"GameId7-Client-P01.game"},
                   Case{L"", true, L"GameId7-Server-P01.game"}}) {
        services.saves.clear();
        services.host = c.host;
        services.client = !c.host;
        auto update = MakeUpdate(1, enumTurnUpdate, 2);
        update->m_strSettingsText = c.text;
        ASSERT_TRUE(first->ServerToPlayerUpdate(*update));
        EXPECT_EQ(services.saves, std::vector<CString>{c.expected}) << c.text;
    }

    // Play by e-mail: the turn goes to the tracker, nothing is saved.
    settings.FindPlayer(2)->m_iKind = enumPBEMPlayer;
    services.saves.clear();
    auto update = MakeUpdate(1, enumTurnUpdate, 6);
    update->m_strSettingsText = L"Mail";
    ASSERT_TRUE(first->ServerToPlayerUpdate(*update));
    EXPECT_TRUE(services.saves.empty());
    // The tracker gets the title and player number without the Server or Client part or an
    // extension, together with the turn. Comparing the whole list also shows that the cases above
    // sent nothing here.
    EXPECT_EQ(services.pbemTurns, (std::vector<std::pair<CString, int>>{{L"Mail-P01", 6}}));
}

TEST_F(PlayerUpdateTest, SinglePlayerAutosaveFollowsTheOptionAndReportsFailure) {
    // Leaves player 1 as the one human. The game then counts as single-player: the file name is
    // fixed, and the autosave option decides whether to save.
    settings.FindPlayer(2)->m_iKind = enumComputerPlayer;
    services.localWorlds = {first.get()};
    services.screenPlayer = 1;
    ASSERT_TRUE(first->ServerToPlayerUpdate(*MakeUpdate(1, enumTurnUpdate, 2)));
    EXPECT_TRUE(services.saves.empty());
    // Play resumes after the update even though nothing was saved.
    EXPECT_EQ(services.resumed, 1);

    services.autosave = true;
    // The services still record the attempt, so the list below shows what was tried. The update
    // itself succeeds, and the player learns of the failure from a message line.
    services.saveResult = false;
    ASSERT_TRUE(first->ServerToPlayerUpdate(*MakeUpdate(1, enumTurnUpdate, 3)));
    EXPECT_EQ(services.saves, std::vector<CString>{L"Autosave.game"});
    ASSERT_FALSE(first->GetMessageLines().empty());
    EXPECT_EQ(first->GetMessageLines().back()->m_strText, CString(L"Autosave failed: Autosave.game"));
}

TEST_F(PlayerUpdateTest, UpdateKindsDecideTurnStartOrderChecksAndNotices) {
    services.screenPlayer = 1;
    // The world owns the unit once it is attached; the plain pointer is kept to read and reset its
    // counter.
    auto* unit = new PlayerPoi(enumPoiUnit, 1);
    first->AttachObject(std::unique_ptr<CBaseObject>(unit), 0);
    struct Case {
        int type;
        bool begins;
        int checks;
        int notices;
    };
    // The turn is 4 each time, so the kind of update and not a change of turn decides. A turn
    // update does all three things, an end of game just begins the turn, and the other two kinds
    // do none of them.
    for (Case c : {Case{enumTurnUpdate, true, 1, 1}, Case{enumEndOfGameUpdate, true, 0, 0},
                   Case{enumFullUpdate, false, 0, 0}, Case{enumTradeAgreementUpdate, false, 0, 0}}) {
        services.begunTurns.clear();
        services.aiNotices.clear();
        unit->m_iChecks = 0;
        ASSERT_TRUE(first->ServerToPlayerUpdate(*MakeUpdate(1, c.type, 4)));
        EXPECT_EQ(services.begunTurns.size(), c.begins ? 1u : 0u) << c.type;
        EXPECT_EQ(unit->m_iChecks, c.checks) << c.type;
        EXPECT_EQ(services.aiNotices.size(), static_cast<size_t>(c.notices)) << c.type;
        // The last flag reported is false, so the services are told when the update is over.
        EXPECT_EQ(services.updateFlags.back(), false);
    }
}

TEST_F(PlayerUpdateTest, NodeClassesAreRefreshedOnlyWhenCellsCame) {
    // The generation number changes when the geography is rebuilt, so comparing it shows whether
    // that work was skipped.
    const int before = GetGeographyGeneration();
    ASSERT_TRUE(first->ServerToPlayerUpdate(*MakeUpdate(1, enumFullUpdate, 2)));
    EXPECT_EQ(GetGeographyGeneration(), before);

    auto update = MakeUpdate(1, enumFullUpdate, 2);
    // Cell (3, 4) with terrain 12; the 2 goes to the colouring map and the final 1 to the
    // impassable mask.
    update->m_TerrainCells.push_back({3, 4, 12, 5, 5, 2, 0, 1});
    ASSERT_TRUE(first->ServerToPlayerUpdate(*update));
    EXPECT_NE(GetGeographyGeneration(), before);
    EXPECT_EQ(first->GetTerrainMap()->GetCell(3, 4), 12);
    EXPECT_EQ(first->GetMapColoringMap()->GetCell(3, 4), 2);
    EXPECT_EQ(first->GetImpassableMask()->GetCell(3, 4), 1);
}

TEST_F(PlayerUpdateTest, NewPlayerEntriesJoinTheSettingsOnce) {
    auto update = MakeUpdate(1, enumFullUpdate, 2);
    update->m_pSettings = std::make_unique<CWorldBuildDesc>();
    // Player 2 is already in the settings and 3 is new, so two entries joined by two yield three,
    // not four.
    AddPlayers(*update->m_pSettings, {{2, enumLocalPlayer}, {3, enumRemotePlayer}});
    update->m_pSettings->m_iPlayerCount = 3;
    ASSERT_TRUE(first->ServerToPlayerUpdate(*update));
    EXPECT_EQ(settings.m_Players.size(), 3u);
    EXPECT_EQ(settings.m_iPlayerCount, 3);
    ASSERT_NE(settings.FindPlayer(3), nullptr);
    // The world takes the description out of the update, so it cannot be read there after the
    // call.
    EXPECT_EQ(update->m_pSettings, nullptr);
}

// A proxy on a server world discovers the cells round its player's city; an
// update of those cells and the city's record gives a new player world the
// same bytes and the city under its id.
TEST(PlayerUpdateEndToEnd, ProxyKnowledgeReachesANewPlayerWorld) {
    PlayerWorldServices services;
    TestFactory factory;
    SetWorldFactory(&factory);
    TestWorld server(200);
    TestPoi* city = AddLandAndCity(server);

    CWorldDescPlayerProxy proxy(*server.world, 1, false);
    proxy.UpdateDiscoveredMap();
    // An empty list would let the loops below pass without comparing a single cell.
    ASSERT_FALSE(proxy.GetNewCells().empty());

    auto update = MakeUpdate(1, enumTurnUpdate, 1);
    for (const auto& [x, y] : proxy.GetNewCells()) {
        STerrainCellRecord cell;
        // The narrow types fit: in a world of 200 units cell numbers stay below 50.
        cell.m_iX = static_cast<int16_t>(x);
        cell.m_iY = static_cast<int16_t>(y);
        cell.m_uTerrain = static_cast<uint8_t>(server.world->GetTerrainMap()->GetCell(x, y));
        cell.m_uLandType = static_cast<uint8_t>(server.world->GetLandTypeMap()->GetCell(x, y));
        cell.m_uTerrainCode = static_cast<uint8_t>(server.world->GetTerrainCodeMap()->GetCell(x, y));
        update->m_TerrainCells.push_back(cell);
    }
    auto flat = std::make_unique<TestFlat>();
    // The record carries the server's id, which is how the player world can offer its own city
    // under the same number.
    flat->m_iId = city->GetId();
    flat->m_iOwner = 1;
    update->Flats(EObjectClass::City).push_back(std::move(flat));

    {
        // The inner block ends the player world's life before the factory is withdrawn.
        CWorldDescPlayer player(&server.settings, 1, false);
        ASSERT_TRUE(player.ServerToPlayerUpdate(*update));
        for (const auto& [x, y] : proxy.GetNewCells()) {
            EXPECT_EQ(player.GetTerrainMap()->GetCell(x, y), server.world->GetTerrainMap()->GetCell(x, y));
            EXPECT_EQ(player.GetTerrainCodeMap()->GetCell(x, y), server.world->GetTerrainCodeMap()->GetCell(x, y));
        }
        IWorldPoi* copy = player.GetPoi(city->GetId());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetKind(), enumPoiCity);
        EXPECT_EQ(copy->GetOwner(), 1);
        EXPECT_EQ(player.m_iLastReceivedTurn, 1);
    }
    SetWorldFactory(nullptr);
}

// On the host a new player world is filled from the server world and the
// player's proxy: stores, research, discovered terrain and the objects.
TEST(PlayerWorldFromServer, TakesTheProxysKnowledge) {
    RegisterTestWorldTags();
    PlayerWorldServices services;
    TestWorld server(200);
    TestPoi* city = AddLandAndCity(server);
    // Time 6.0 becomes current turn 6, and the last submitted turn is set to 5, one behind, so
    // orders for turn 6 are still open.
    server.world->SetCurrentTime(6.0f);

    CWorldDescPlayerProxy proxy(*server.world, 1, false);
    proxy.UpdateDiscoveredMap();
    // The expected 105 is the proxy's 100 plus these 5, so the stores come from the proxy.
    proxy.AddResource(L"Oil", 5.0f);
    proxy.m_ResearchQueue = {L"A"};
    // 0x4 has bit 2 set, which TestPlayerBit(2, 0) finds below.
    proxy.m_iSharedSightMask = 0x4;

    CWorldDescPlayer player(&server.settings, 1, false);
    // Set beforehand so that the check below proves the filling clears it.
    player.m_bMapResize = true;
    player.InitFromServerWorld(*server.world, proxy);
    EXPECT_FLOAT_EQ(player.m_fOil, 105.0f);
    EXPECT_EQ(player.GetResearchQueue(), std::vector<CString>{L"A"});
    EXPECT_TRUE(player.TestPlayerBit(2, 0));
    EXPECT_EQ(player.GetCurrentTurn(), 6);
    EXPECT_EQ(player.m_iLastSubmittedTurn, 5);
    EXPECT_FALSE(player.m_bMapResize);
    EXPECT_EQ(player.GetTerrainMap()->GetCell(15, 15), server.world->GetTerrainMap()->GetCell(15, 15));
    EXPECT_EQ(player.GetTerrainMap()->GetCell(45, 45), 0);  // never discovered
    IWorldPoi* copy = player.GetPoi(city->GetId());
    ASSERT_NE(copy, nullptr);
    // A different object under the same id: changes to the player's copy leave the server's city
    // alone.
    EXPECT_NE(copy, city);
    EXPECT_EQ(copy->GetOwner(), 1);
}

}  // namespace
}  // namespace qel::test
