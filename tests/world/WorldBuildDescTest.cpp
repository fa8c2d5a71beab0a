/*
 * Checks the game settings record: its saved form, the older versions it still reads, its
 * defaults, the questions it answers about players, and its map geometry. Two builders feed most
 * of the tests. FillThreePlayersOneTeam sets up a full current record, and OldSettings writes the
 * bytes of a chosen version by hand, so the reader is tested against a layout that does not come
 * from the settings' own Serialize. Equality of two records is judged by comparing their
 * serialized bytes. A FakeWorldServices object has to be alive before a CWorldBuildDesc is
 * constructed, since the defaults are taken from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "FakeWorldServices.h"
#include "core/ByteStream.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "world/WorldBuildDesc.h"

using qel::test::FakeWorldServices;
using qel::test::StreamBytes;
using qel::test::StreamOf;

namespace {

// Stands in for an equality operator. It sees just what is saved, so a field the record does not
// write, or writes with loss, needs its own check.
std::string BytesOf(const CWorldBuildDesc& settings) {
    CByteStream stream;
    settings.Serialize(stream);
    return StreamBytes(stream);
}

// The values differ from what OldSettings writes in the fields the version test compares, except
// m_bPermanentWar, so a kept value can be told from one that was read. Changing a value here means
// changing the expectations there.
void FillThreePlayersOneTeam(CWorldBuildDesc& s) {
    s.ResetToDefaults();
    s.m_strGameName = L"Campaign";
    s.m_iGameTurn = 14;
    s.m_iMapKind = 2;
    s.m_strMapTitle = L"Europe";
    s.m_strMapFileName = L"Europe.Smith.3.scen";
    s.m_strAuxText = L"Campaign-base";
    s.m_Calendar.m_iDisplayMode = 1;
    s.m_Calendar.m_iDaysPerTurn = 7;
    s.m_iAuxValue = 77;
    s.m_strDescription = L"A long war";
    s.m_strUnitsetFileName = L"Modern.Jones.2.unitset";
    s.m_strUnitsetTitle = L"Modern";
    s.m_iStartingCities = 4;
    s.m_bRandomCityLocations = true;
    s.m_bPermanentWar = true;
    s.m_bResources = false;
    s.m_iVictoryCondition = 3;
    s.m_iEndTurn = 90;
    s.m_fResearchRate = 1.5f;
    s.m_iFreeResearchCost = 300;
    s.SetWorldSize(1200, 800);
    s.m_bWrapX = true;
    s.m_bUseGameTimer = true;
    s.m_iSecondsPerTurn = 60;
    s.m_fElevationBrightness = 0.8f;
    s.m_iLandForm = 6;
    s.m_iDensityMode = 2;
    s.m_iLandDensity = -1;
    s.m_iCityDensity = 10;
    s.m_iGoldDensity = -20;
    s.m_iFoodDensity = 30;
    s.m_iIronDensity = -40;
    s.m_iOilDensity = 50;
    s.m_iFreeProduction = 5;
    s.m_iFreeResearch = 6;
    s.m_iVisibilityMode = 1;
    s.m_iAuxValue2 = 9;
    s.m_iPlayerCount = 3;
    s.AddPlayer(std::make_unique<CPlayer>(1, L"Anna", 0, enumLocalPlayer, L"Canada.bmp", L"Standard"));
    s.AddPlayer(std::make_unique<CPlayer>(2, L"B\u00e9la", 0, enumVeteranAI, L"Cuba.bmp", L"Standard"));
    s.AddPlayer(std::make_unique<CPlayer>(3, L"Chen", 0, enumRemotePlayer, L"India.bmp", L""));
    auto team = std::make_unique<CPlayerTeamSetup>();
    team->m_strName = L"Allies";
    team->m_Members.AddTail(1);
    team->m_Members.AddTail(3);
    s.AddTeam(std::move(team));
    s.m_iMinRandomAIPlayers = 1;
    s.m_iMaxRandomAIPlayers = 2;
    s.m_iRandomAIPlayerKind = enumEliteAI;
    s.m_fRandomAIProduction = 1.2f;
    s.m_strRandomAIUnitsubset = L"Axis";
    s.m_strGameId = L"20240101.120000.1.2";
}

// An "XV" section of an older version, field by field as that version wrote it.
std::string OldSettings(int version, int playerCount = 0) {
    CByteStream s;
    s.WriteTag("XV");
    s.WriteInt32(version);
    // Version 1 alone carries this extra integer; later versions go straight from the version to
    // the game name.
    if (version == 1) s.WriteInt32(12345);
    s.WriteAnsiString(L"Old game");
    s.WriteInt32(7);  // game turn
    s.WriteInt32(1);  // map kind
    s.WriteAnsiString(L"Old map");
    if (version >= 5) s.WriteAnsiString(L"Old.map");
    s.WriteAnsiString(L"aux");
    // The last of the five is the start year, which the version test reads back as 1950.
    for (int v : {1, 2, 3, 4, 1950}) s.WriteInt32(v);  // calendar
    s.WriteInt32(8);  // aux value
    s.WriteAnsiString(L"desc");
    s.WriteAnsiString(L"Rules.Me.1.unitset");
    if (version >= 6) s.WriteAnsiString(L"Rules");
    if (version >= 14) s.WriteInt32(5);
    // The version checks do not rise from field to field: the flags of versions 18 and 19 sit in
    // front of the older one of version 15. The order of these lines is the byte order of the
    // record, so they must not be sorted.
    if (version >= 18) s.WriteBool(true);
    if (version >= 19) s.WriteBool(true);
    // Written false on purpose: a record older than 15 lacks this flag and gets resources switched
    // on, so the two paths give different results.
    if (version >= 15) s.WriteBool(false);
    if (version >= 7) s.WriteInt32(4);
    if (version >= 12) s.WriteInt32(50);
    if (version >= 4) s.WriteFloat(2.0f);
    if (version >= 13) s.WriteInt32(99);
    // Not a multiple of the cell size of 4, so the reader has to round down: 1003 / 4 gives 250
    // cells, while 600 / 4 is exactly 150.
    s.WriteInt32(1003);
    s.WriteInt32(600);
    s.WriteBool(false);
    s.WriteBool(true);
    s.WriteBool(false);
    s.WriteInt32(30);
    if (version >= 3) s.WriteFloat(0.5f);
    s.WriteByte(0);
    s.WriteInt32(3);  // land form
    // Again a newer field in front of older ones: the density mode of version 9 precedes the six
    // numbers of version 8, which begin with the land density 60.
    if (version >= 9) s.WriteInt32(1);
    if (version >= 8)
        for (int v : {60, 1, 2, 3, 4, 5}) s.WriteInt32(v);
    if (version >= 20) {
        s.WriteInt32(11);
        s.WriteInt32(12);
    }
    s.WriteInt32(0);
    s.WriteInt32(0);
    s.WriteInt32(playerCount);
    // The players carry the numbers 1 to playerCount; a record with a number outside that range is
    // refused.
    for (int n = 1; n <= playerCount; ++n) CPlayer(n, L"P", 0, enumNoviceAI, L"", L"").Serialize(s);
    if (version >= 17) {
        s.WriteInt32(2);
        for (int i = 0; i < 2; ++i) {  // the same name twice: the second is dropped
            s.WriteUnicodeString(L"Twice");
            s.WriteInt32(1);
            s.WriteInt32(i + 1);
        }
    }
    if (version >= 10) {
        // Fewest and most random computer players, then their kind, production and unit subset.
        // The bad-record test finds these fields by their distance from the end, so a change in
        // length here moves its offsets.
        s.WriteInt32(1);
        s.WriteInt32(3);
        s.WriteInt32(4);
        s.WriteFloat(0.9f);
        s.WriteAnsiString(L"Sub");
    }
    if (version >= 2) s.WriteAnsiString(L"old-id");
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

}  // namespace

TEST(WorldBuildDesc, ThreePlayersAndATeamRoundTrip) {
    FakeWorldServices services;
    CWorldBuildDesc original;
    FillThreePlayersOneTeam(original);
    const std::string bytes = BytesOf(original);
    // Three bytes of tag with its closing zero, then 0x14 = 20, the version, as a little-endian
    // integer. The explicit length 7 keeps the string from ending at the first zero byte.
    EXPECT_EQ(bytes.substr(0, 7), std::string("XV\0\x14\0\0\0", 7));

    CWorldBuildDesc copy;
    CByteStream stream = StreamOf(bytes);
    ASSERT_TRUE(copy.Deserialize(stream));
    EXPECT_EQ(stream.GetRemaining(), 0);
    EXPECT_EQ(BytesOf(copy), bytes);  // every saved field came back
    // 1200 / 4; the cell counts follow from the world size.
    EXPECT_EQ(copy.m_iCellsX, 300);
    EXPECT_EQ(copy.m_iCellsY, 200);
    ASSERT_EQ(copy.m_Players.size(), 3u);
    EXPECT_EQ(copy.FindPlayer(2)->m_strName, CString(L"B\u00e9la"));
    ASSERT_NE(copy.FindTeam(L"Allies"), nullptr);
    EXPECT_EQ(copy.FindTeam(L"Allies")->m_Members.ToText(), CString(L"1,3"));
    EXPECT_EQ(copy.m_strGameId, CString(L"20240101.120000.1.2"));
}

TEST(WorldBuildDesc, PlayersBeyondTheCountAreNotSaved) {
    FakeWorldServices services;
    CWorldBuildDesc s;
    FillThreePlayersOneTeam(s);
    // Three players stay in the list, but the count decides how many are written, so the third is
    // missing from the copy.
    s.m_iPlayerCount = 2;
    CWorldBuildDesc copy;
    CByteStream stream = StreamOf(BytesOf(s));
    ASSERT_TRUE(copy.Deserialize(stream));
    EXPECT_EQ(copy.m_Players.size(), 2u);
    EXPECT_EQ(copy.FindPlayer(3), nullptr);
}

TEST(WorldBuildDesc, OldVersionsReadWithTheirFallbacks) {
    FakeWorldServices services;
    // Mostly the versions at which fields start, with their neighbours, so that both sides of
    // several version checks are run.
    for (int version : {1, 2, 5, 8, 13, 14, 15, 17, 19, 20}) {
        SCOPED_TRACE(version);
        CWorldBuildDesc s;
        FillThreePlayersOneTeam(s);  // values an old record must not keep where it sets fallbacks
        // Neither the fallback 2 nor the written 5, so a start-city count that was simply left
        // alone would show up.
        s.m_iStartingCities = 9;
        s.m_bResources = false;
        // This flag is global and outlives the record, so it is cleared for each version;
        // otherwise the result of version 15 would still stand when 17 is read.
        g_bSettingsReadAtVersion15 = false;
        CByteStream stream = StreamOf(OldSettings(version, 2));
        ASSERT_TRUE(s.Deserialize(stream));
        EXPECT_EQ(stream.GetRemaining(), 0);
        EXPECT_EQ(s.m_strGameName, CString(L"Old game"));
        EXPECT_EQ(s.m_Calendar.m_iStartYear, 1950);
        EXPECT_EQ(s.m_iCellsX, 250);  // 1003 / 4
        EXPECT_EQ(s.m_iCellsY, 150);
        EXPECT_TRUE(s.m_bWrapY);
        EXPECT_EQ(s.m_Players.size(), 2u);
        // Two kinds of missing field are told apart here. Starting cities and resources get fixed
        // fallbacks (2 and true) in old records, while the fields further down keep the value the
        // record had before the read.
        EXPECT_EQ(s.m_iStartingCities, version >= 14 ? 5 : 2);
        EXPECT_EQ(s.m_bResources, version < 15);
        EXPECT_EQ(g_bSettingsReadAtVersion15, version == 15);
        // Fields an old version lacks keep what the record held.
        EXPECT_EQ(s.m_strMapFileName, CString(version >= 5 ? L"Old.map" : L"Europe.Smith.3.scen"));
        EXPECT_EQ(s.m_strUnitsetTitle, CString(version >= 6 ? L"Rules" : L"Modern"));
        EXPECT_EQ(s.m_iVictoryCondition, version >= 7 ? 4 : 3);
        EXPECT_EQ(s.m_iLandDensity, version >= 8 ? 60 : -1);
        EXPECT_EQ(s.m_iEndTurn, version >= 12 ? 50 : 90);
        EXPECT_EQ(s.m_iFreeResearchCost, version >= 13 ? 99 : 300);
        EXPECT_EQ(s.m_bPermanentWar, true);  // written true by 19 and later, held true before
        EXPECT_EQ(s.m_iFreeProduction, version >= 20 ? 11 : 5);
        EXPECT_EQ(s.m_iRandomAIPlayerKind, version >= 10 ? 4 : enumEliteAI);
        EXPECT_EQ(s.m_strGameId, CString(version >= 2 ? L"old-id" : L"20240101.120000.1.2"));
        if (version >= 17) {
            ASSERT_EQ(s.m_Teams.size(), 1u);
            // The members show which of the two equal names won: the first team holds player 1,
            // the dropped one held player 2.
            EXPECT_EQ(s.m_Teams[0]->m_Members.ToText(), CString(L"1"));
        } else {
            // Before version 17 no teams are stored, and the team already in the record survives
            // the read.
            EXPECT_NE(s.FindTeam(L"Allies"), nullptr);
        }
    }
    g_bSettingsReadAtVersion15 = false;
}

TEST(WorldBuildDesc, BadRecordsFailAndLeaveTheSettingsAlone) {
    FakeWorldServices services;
    const std::string good = OldSettings(20, 2);
    // Overwrites four bytes counted back from the end of the good record, so the variable-length
    // fields in front need not be measured.
    auto patched = [&](size_t offsetFromEnd, int32_t value) {
        std::string bytes = good;
        std::memcpy(&bytes[bytes.size() - offsetFromEnd], &value, 4);
        return bytes;
    };
    // The tail of a version-20 record: teams (4 + 2 x (12 + 8)), random players (16 + "Sub"), id.
    const size_t tail = 4 + 2 * (12 + 8) + 16 + 4 + 7;
    // The tail is 71 bytes long. Stepping over the team count (4), the first name (12: six 2-byte
    // characters with the terminator) and that team's member count (4) leaves 51, where its single
    // member is stored.
    const size_t firstMember = tail - 4 - 12 - 4;
    std::string countTooLarge = good;
    // The player count has no fixed position, so it is found as the number 2 directly followed by
    // the tag that opens the first player's record.
    const size_t playerCountAt = good.find(std::string("\x02\0\0\0Xf", 6));
    ASSERT_NE(playerCountAt, std::string::npos);
    // Changing the low byte is enough to turn 2 into 11, one more than kMaxPlayers allows.
    countTooLarge[playerCountAt] = 11;
    std::string countNegative = good;
    std::memcpy(&countNegative[playerCountAt], "\xff\xff\xff\xff", 4);
    std::string numberZero = good;
    // Steps over the count (4), the player's tag with its zero (3) and four more bytes to reach
    // the first player's number.
    std::memcpy(&numberZero[playerCountAt + 4 + 3 + 4], "\0\0\0\0", 4);
    std::string numberBeyondCount = good;
    // Player number 3 in a record that announces two players.
    std::memcpy(&numberBeyondCount[playerCountAt + 4 + 3 + 4], "\3\0\0\0", 4);
    // Width 1003 and height 600, followed by the wrap flags.
    const size_t sizeAt = good.find(std::string("\xeb\x03\0\0\x58\x02\0\0", 8));
    ASSERT_NE(sizeAt, std::string::npos);
    std::string widthNegative = good;
    // The top bit is set, so the four bytes read as a negative width.
    std::memcpy(&widthNegative[sizeAt], "\x83\x83\x83\x83", 4);
    std::string heightNegative = good;
    std::memcpy(&heightNegative[sizeAt + 4], "\xff\xff\xff\xff", 4);

    const std::string bad[] = {
        countTooLarge,
        countNegative,
        numberZero,
        numberBeyondCount,
        widthNegative,
        heightNegative,
        patched(tail, 0x7FFFFFFF),        // team count past the end
        patched(firstMember, 11),         // member who is no player
        patched(firstMember - 4, 1 << 29),  // member count past the end
        patched(27, INT32_MIN),           // fewest random computer players
        patched(23, kMaxPlayers + 1),     // most random computer players
        patched(19, enumLocalPlayer),     // random players' kind: no computer player
        patched(19, enumPBEMPlayer),
        good.substr(0, good.size() - 1),
        std::string(),
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        // A filled record, and the setup screen's defaults (two players counted, none listed).
        for (bool filled : {true, false}) {
            CWorldBuildDesc s;
            if (filled)
                FillThreePlayersOneTeam(s);
            else
                s.ResetToDefaults();
            // Beyond what the 8-bit saved form can hold.
            s.m_strMapTitle = L"\u65e5\u672c map";
            // The title loses characters in its saved form, so these bytes cannot show whether it
            // was replaced and read back damaged; the string itself is compared as well.
            const std::string before = BytesOf(s);
            CByteStream stream = StreamOf(bad[i]);
            EXPECT_FALSE(s.Deserialize(stream));
            EXPECT_TRUE(stream.HasOverrun());
            EXPECT_EQ(BytesOf(s), before);
            EXPECT_EQ(s.m_strMapTitle, CString(L"\u65e5\u672c map"));
            EXPECT_EQ(s.m_Players.size(), filled ? 3u : 0u);
            // The defaults count two players while the list is empty. A failed read must keep even
            // that mismatch, and not correct the count from the list.
            EXPECT_EQ(s.m_iPlayerCount, filled ? 3 : 2);
        }
    }
}

TEST(WorldBuildDesc, LastGameSettingsFile) {
    FakeWorldServices services;
    qel::test::TempDir dir;
    // The folder is a setting of the whole process and the path is built from it on request, so it
    // is pointed at the temporary folder first and set back at the end.
    qel::SetUserDataFolder(dir.Path());
    EXPECT_EQ(CWorldBuildDesc::GetLastGameSettingsPath(), dir.Path() + L"\\LastGameSettings.data");
    CWorldBuildDesc s;
    FillThreePlayersOneTeam(s);
    ASSERT_TRUE(s.SaveToFile(CWorldBuildDesc::GetLastGameSettingsPath()));
    CWorldBuildDesc loaded;
    ASSERT_TRUE(loaded.LoadFromFile(CWorldBuildDesc::GetLastGameSettingsPath()));
    EXPECT_EQ(BytesOf(loaded), BytesOf(s));
    qel::SetUserDataFolder(qel::test::TestUserFolder());
}

TEST(WorldBuildDesc, DefaultsComeFromTheRulesCatalogue) {
    FakeWorldServices services;
    CWorldBuildDesc s;
    // A newly constructed record has no size and no players yet, but already has the catalogue's
    // unit set and an id of its own.
    EXPECT_EQ(s.m_iWorldWidth, 0);
    EXPECT_EQ(s.m_iPlayerCount, 0);
    EXPECT_EQ(s.m_strUnitsetFileName, CString(L"Standard.Maker.1.unitset"));
    EXPECT_EQ(s.m_strUnitsetTitle, CString(L"Standard"));
    EXPECT_FALSE(s.m_strGameId.IsEmpty());
    CWorldBuildDesc other;
    EXPECT_NE(other.m_strGameId, s.m_strGameId);
    s.m_strMapTitle = L"Kept";
    // Resetting is more than constructing anew: it sets 1000 / 4 = 250 cells and two players and
    // empties the unit set title, but leaves the map title alone.
    s.ResetToDefaults();
    EXPECT_EQ(s.m_iCellsX, 250);
    EXPECT_EQ(s.m_iPlayerCount, 2);
    EXPECT_TRUE(s.m_strUnitsetTitle.IsEmpty());
    EXPECT_EQ(s.m_strMapTitle, CString(L"Kept"));
    EXPECT_TRUE(s.HasDefaultRulesModifiers());
    // One changed rule is enough for the record to count as modified; here it is the end turn.
    s.m_iEndTurn = 3;
    EXPECT_FALSE(s.HasDefaultRulesModifiers());
}

TEST(WorldBuildDesc, PlayerQueries) {
    FakeWorldServices services;
    services.localUser = L"Chen";
    CWorldBuildDesc s;
    FillThreePlayersOneTeam(s);
    EXPECT_EQ(s.GetLocalPlayerNumber(), 1);
    // Leaves no player of the local kind, so the lookup has to fall back to comparing names with
    // the user name set in the services above.
    s.FindPlayer(1)->m_iKind = enumPBEMPlayer;
    EXPECT_EQ(s.GetLocalPlayerNumber(), 3);  // the remote player named as this machine's user
    EXPECT_TRUE(s.IsPBEMGame());
    // The play-by-mail player and the remote player are both human; the veteran AI is the one
    // computer player.
    EXPECT_EQ(s.GetHumanPlayerCount(), 2);
    EXPECT_EQ(s.GetComputerPlayerCount(), 1);
    s.FindPlayer(3)->m_bDefeated = true;
    // Defeat takes player 3 out of both remaining counts and leaves one computer player and one
    // human.
    EXPECT_EQ(s.GetRemainingPlayerCount(), 2);
    EXPECT_EQ(s.GetRemainingHumanPlayerCount(), 1);
    std::vector<CString> names;
    s.GetPlayerNames(names);
    EXPECT_EQ(names, (std::vector<CString>{L"Anna", L"B\u00e9la", L"Chen"}));

    CWorldBuildDesc setup;
    setup.AddPlayer(std::make_unique<CPlayer>(3, L"X", 0, enumLocalPlayer, L"", L""));
    setup.FindPlayer(3)->m_iMessageTargetId = 42;
    setup.FindPlayer(3)->m_strMessageTargetName = L"peer";
    // Players are matched by number: player 3 takes over the kind, the target id and the target
    // name from the setup record, although the names there differ.
    s.CopyMessageTargetsFrom(setup);
    EXPECT_EQ(s.FindPlayer(3)->m_iKind, enumLocalPlayer);
    EXPECT_EQ(s.FindPlayer(3)->m_iMessageTargetId, 42);
    std::vector<CPlayerTargetMatch> matches;
    s.AddPlayerTargetMatches(matches);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[2].m_strTargetName, CString(L"peer"));
}

TEST(WorldBuildDesc, RandomComputerPlayers) {
    FakeWorldServices services;
    CWorldBuildDesc s;
    // All eight share one flag, so the later check that new players got another flag has a single
    // name to avoid.
    for (int n = 1; n <= 8; ++n) s.AddPlayer(std::make_unique<CPlayer>(n, L"P", 0, enumLocalPlayer, L"Cuba.bmp", L""));
    s.m_iPlayerCount = 8;
    s.m_iMaxRandomAIPlayers = 0;
    // With a maximum of 0 the call adds nobody.
    s.AddRandomComputerPlayers();
    EXPECT_EQ(s.m_iPlayerCount, 8);

    s.m_iMinRandomAIPlayers = 2;
    s.m_iMaxRandomAIPlayers = 5;
    s.m_iRandomAIPlayerKind = enumVeteranAI;
    s.m_fRandomAIProduction = 1.5f;
    qel::SRand(7);
    s.AddRandomComputerPlayers();
    // The draw lies between 2 and 5, but eight players are already there and ten is the limit, so
    // two are added whatever number comes up.
    ASSERT_EQ(s.m_iPlayerCount, 10);
    ASSERT_EQ(s.m_Players.size(), 10u);
    for (int n : {9, 10}) {
        const CPlayer* p = s.FindPlayer(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_iKind, enumVeteranAI);
        EXPECT_FLOAT_EQ(p->m_fProductionMultiplier, 1.5f);
        EXPECT_EQ(p->m_strUnitsubset, CString(L"Standard"));
        EXPECT_NE(p->m_strFlagFile, CString(L"Cuba.bmp"));  // flags already taken are drawn again
        // The name is built from the flag, so distinct flags also give the two new players
        // distinct names.
        EXPECT_EQ(p->m_strName, p->m_strFlagFile + L" 1");
    }
    EXPECT_NE(s.FindPlayer(9)->m_strFlagFile, s.FindPlayer(10)->m_strFlagFile);
    s.AddRandomComputerPlayers();  // already ten
    EXPECT_EQ(s.m_Players.size(), 10u);

    // Counts set by hand beyond any game's players are kept to them.
    CWorldBuildDesc wide;
    // Subtracting these two limits would overflow an int, so the range has to be clamped before a
    // number is drawn from it.
    wide.m_iMinRandomAIPlayers = INT32_MIN;
    wide.m_iMaxRandomAIPlayers = INT32_MAX;
    wide.AddRandomComputerPlayers();
    EXPECT_GE(wide.m_iPlayerCount, 0);
    EXPECT_LE(wide.m_iPlayerCount, kMaxPlayers);
    EXPECT_EQ(wide.m_Players.size(), static_cast<size_t>(wide.m_iPlayerCount));
}

TEST(WorldBuildDesc, Texts) {
    FakeWorldServices services;
    CWorldBuildDesc s;
    // The description takes the set's title and its maker from the first two parts of this file
    // name.
    s.m_strUnitsetFileName = L"Standard.Smith.2.unitset";
    s.m_iPlayerCount = 3;
    EXPECT_EQ(s.GetGameDescription(), CString(L"Random Map, Standard (Smith), 3 Players"));
    s.m_iMapKind = 2;
    s.m_strMapTitle = L"Europe";
    EXPECT_EQ(s.GetGameDescription(), CString(L"Scenario: Europe, Standard (Smith), 3 Players"));

    // The first hyphen is not where the name is cut: in the fourth row only the last suffix goes
    // and an earlier one inside the name stays. Text without a suffix comes back unchanged.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L""},
        {L"Game-Client-P02", L"Game"},
        {L"Game-Server-P01", L"Game"},
        {L"A-Server-B-Client-C", L"A-Server-B"},
        {L"Plain", L"Plain"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(CWorldBuildDesc::StripClientServerSuffix(in), CString(out)) << in;
}

TEST(WorldGeometry, ShortWayRoundAcrossEachSeam) {
    CWorldBuildDesc w;
    w.SetWorldSize(1000, 600);
    struct Case {
        bool wrapX, wrapY;
        float x1, y1, x2, y2, distance, dx, dy;
    };
    // The delta is the first point minus the second, shortened by one map size where that axis
    // wraps: 10 - 990 = -980, and -980 + 1000 = 20. In the row with both wraps, 995 - 5 = 990
    // becomes -10 and 598 - 2 = 596 becomes -4. Exactly half way, -500 keeps its sign.
    const Case cases[] = {
        {true, false, 10, 0, 990, 0, 20, 20, 0},
        {false, false, 10, 0, 990, 0, 980, -980, 0},
        {true, false, 990, 0, 10, 0, 20, -20, 0},
        {false, true, 0, 5, 0, 595, 10, 0, 10},
        {false, true, 0, 595, 0, 5, 10, 0, -10},
        {true, true, 995, 598, 5, 2, std::sqrt(100.0f + 16.0f), -10, -4},
        {true, true, 100, 100, 400, 500, std::sqrt(300.0f * 300 + 200.0f * 200), -300, 200},
        {true, false, 0, 0, 500, 0, 500, -500, 0},  // exactly half way: either way
    };
    for (const Case& c : cases) {
        w.m_bWrapX = c.wrapX;
        w.m_bWrapY = c.wrapY;
        EXPECT_NEAR(w.GetDistance(c.x1, c.y1, c.x2, c.y2), c.distance, 1e-3) << c.x1 << "," << c.y1;
        float dx = 0, dy = 0;
        w.GetDelta(c.x1, c.y1, c.x2, c.y2, dx, dy);
        EXPECT_FLOAT_EQ(dx, c.dx) << c.x1 << "," << c.y1;
        EXPECT_FLOAT_EQ(dy, c.dy) << c.x1 << "," << c.y1;
    }

    w.m_bWrapX = true;
    w.m_bWrapY = false;
    // The map is 250 x 150 cells: 248 - 2 = 246 one way, 250 - 246 = 4 across the seam. With y
    // wrapping, 150 - 148 = 2.
    EXPECT_FLOAT_EQ(w.GetCellDistance(2, 0, 248, 0), 4.0f);
    EXPECT_FLOAT_EQ(w.GetCellDistance(2, 0, 2, 148), 148.0f);  // no wrap top-bottom
    w.m_bWrapY = true;
    EXPECT_FLOAT_EQ(w.GetCellDistance(2, 0, 2, 148), 2.0f);

    // A point is moved by one map size at most, so 2500 becomes 1500 and -1500 becomes -500, both
    // still off the map. The far edge itself counts as outside: 1000 becomes 0.
    for (auto [in, out] : {std::pair{-10.0f, 990.0f}, {1000.0f, 0.0f}, {2500.0f, 1500.0f}, {-1500.0f, -500.0f}}) {
        float x = in, y = -5;
        w.WrapPoint(x, y);
        EXPECT_FLOAT_EQ(x, out) << in;
        EXPECT_FLOAT_EQ(y, 595);
    }
    w.m_bWrapX = false;
    // The integer version treats the axes separately too: x no longer wraps and keeps -10, while y
    // = 600 is the far edge and becomes 0.
    int ix = -10, iy = 600;
    w.WrapPoint(ix, iy);
    EXPECT_EQ(ix, -10);
    EXPECT_EQ(iy, 0);
}
