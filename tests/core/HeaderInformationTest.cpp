/*
 * Checks the headers that describe maps, scenarios, saved games and rules sets: their names and
 * display texts, their saved bytes, copying, and filling from files or web listings. Each kind
 * writes its own version, then the shared base part, then its own fields, and the tests follow
 * that order. Streams are written first, rewound and then read. Tests with HeaderTest also use a
 * user folder and document services, through which headers are loaded from disk and rules sets are
 * looked up. Fields from outside are accepted as part of a path only when they are plain name
 * parts.
 */
#include <gtest/gtest.h>

#include "core/BCXMLDocument.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForFile.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/HeaderListing.h"
#include "core/StringData.h"
#include "platform/Number.h"
#include "HeaderTestSupport.h"

using qel::test::AnsiHex;
using qel::test::Hex;
using qel::test::WideHex;

namespace {

// Used by the tests that need folders on disk or the services object m_services. The others work
// on records and streams in memory.
class HeaderTest : public qel::test::UserFolderTest {};

// Writing leaves the position at the end, and reading must start at 0. The stream is taken by
// value, so the caller's copy keeps its bytes and position and can be used again.
CByteStream Rewound(CByteStream s) {
    s.SetPosition(0);
    return s;
}

// Sets the fields shared by all kinds. FilledBaseHex spells out the bytes of exactly these values,
// so the two must be changed together.
void FillBase(CHeaderInformationForFile& h) {
    h.m_strTitle = L"Europe";
    h.m_strAuthor = L"Smith";
    h.m_strDerivedFromAuthor = L"Jones";
    h.m_strVersion = L"3";
    h.AddRequiredFile(L"Basic.Smith.1.unitset", true);
    h.m_appVersion = CVersionNumber(1, 5, 1234);
    h.SetModifiedDate(L"20090105153000");
}

// The filler: 24 characters of 0-9 and a-z with digits at 10-11 and 22-23.
void ExpectFiller(const std::string& filler) {
    // A wrong length ends this function before the loop, but not the calling test, which goes on
    // with its own checks.
    ASSERT_EQ(filler.size(), 24u);
    for (size_t i = 0; i < filler.size(); ++i) {
        char c = filler[i];
        bool digitSlot = i == 10 || i == 11 || i == 22 || i == 23;
        if (digitSlot)
            EXPECT_TRUE(c >= '0' && c <= '9') << i;
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << i;
    }
}

TEST(HeaderNames, FileNamesAndListingKeys) {
    CHeaderInformationForMap map;
    map.m_strTitle = L"Europe";
    map.m_strAuthor = L"Smith";
    map.m_strVersion = L"3";
    EXPECT_EQ(map.MakeFileName(), L"Europe.Smith.3.map");
    EXPECT_EQ(map.MakeFileNameWithoutVersion(), L"Europe.Smith.map");
    EXPECT_EQ(map.GetListingKey(), L"Europe.Smith.map");
    // Without an author the listing key keeps an empty place between two dots. A first author then
    // fills that place, while m_strAuthor itself stays empty.
    map.m_strAuthor.Empty();
    EXPECT_EQ(map.GetListingKey(), L"Europe..map");
    map.m_strFirstAuthor = L"Brown";
    EXPECT_EQ(map.GetListingKey(), L"Europe.Brown.map");
    EXPECT_EQ(map.GetEffectiveAuthor(), L"Brown");

    CHeaderInformationForScenario scen;
    scen.m_strTitle = L"Rhine";
    EXPECT_EQ(scen.GetDisplayText(true), L"Scenario: Rhine");
    EXPECT_EQ(scen.GetDisplayText(false), L"Rhine");
    CHeaderInformationForFile base;
    base.m_strTitle = L"X";
    // The base record belongs to no kind and has no label to put before the title, so the text is
    // empty, not just "X".
    EXPECT_EQ(base.GetDisplayText(true), L"");
    EXPECT_EQ(base.GetKind(), kHeaderKindFile);
}

TEST(HeaderNames, RequiredFilesJoinAndParse) {
    CHeaderInformationForFile h;
    h.AddRequiredFile(L"a", true);
    h.AddRequiredFile(L"b", false);
    EXPECT_EQ(h.JoinRequiredFiles(), L"a+/b");
    // Parsing replaces the earlier list. Pieces are cut at slashes and trimmed, and the blank one
    // in the middle makes no entry. A "+" at the end becomes the m_bPlus flag and is not part of
    // the name.
    h.ParseRequiredFiles(L"a+ / /b");
    ASSERT_EQ(h.m_requiredFiles.size(), 2u);
    EXPECT_EQ(h.m_requiredFiles[0].m_strName, L"a");
    EXPECT_TRUE(h.m_requiredFiles[0].m_bPlus);
    EXPECT_EQ(h.m_requiredFiles[1].m_strName, L"b");
    EXPECT_FALSE(h.m_requiredFiles[1].m_bPlus);
    h.ParseRequiredFiles(L"");
    EXPECT_TRUE(h.m_requiredFiles.empty());
}

// Blanks that a "+" kept from the trim go too, so a parsed list joins and
// parses back to itself (a saved header reads back the same).
TEST(HeaderNames, RequiredFilesParseBackToThemselves) {
    struct Case {
        const wchar_t* text;
        const wchar_t* joined;
    };
    // Every "+" leaves the name, but just one at the end sets the flag: "a+b" becomes "ab" without
    // it, and "+ a b +" becomes "a b+". An entry of pluses alone keeps an empty name with the flag
    // and joins as "+", unlike a blank piece, which disappears.
    const Case cases[] = {
        {L"\t\t+\t?x\t\t/b", L"?x/b"},
        {L"+\t+/a", L"+/a"},
        {L"a +", L"a+"},
        {L"+ a b +", L"a b+"},
        {L"a+b", L"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        CHeaderInformationForFile h;
        h.ParseRequiredFiles(c.text);
        EXPECT_EQ(h.JoinRequiredFiles(), c.joined);
        CHeaderInformationForFile again;
        // Parsing the joined text again must change nothing; otherwise a header would differ a
        // little after each save and load.
        again.ParseRequiredFiles(h.JoinRequiredFiles());
        EXPECT_EQ(again.JoinRequiredFiles(), h.JoinRequiredFiles());
    }
}

TEST(HeaderDisplay, DatesScoresWrapAndPlayers) {
    struct DateCase {
        const wchar_t* stored;
        const wchar_t* shortText;
        const wchar_t* longText;
    };
    // The two texts hold the same parts in different order, time first or date first. Hour 0 shows
    // as 12 am and hour 12 as 12 pm, and separators in the stored text are optional. A text too
    // short for a date, such as "2009", gives zero for every part and an empty month name, which
    // leaves the double blank.
    const DateCase dates[] = {
        {L"20090105153000", L"3:30 pm, Jan 5, 2009", L"Jan 5, 2009, 3:30 pm"},
        {L"2009-01-05 00:07:00", L"12:07 am, Jan 5, 2009", L"Jan 5, 2009, 12:07 am"},
        {L"20091231-120500", L"12:05 pm, Dec 31, 2009", L"Dec 31, 2009, 12:05 pm"},
        {L"2009", L"12:00 am,  0, 0", L" 0, 0, 12:00 am"},
    };
    for (const DateCase& c : dates) {
        CHeaderInformationForFile h;
        h.SetModifiedDate(c.stored);
        EXPECT_EQ(h.m_strModifiedDateText, c.shortText) << c.stored;
        EXPECT_EQ(h.GetModifiedDateText(), c.longText) << c.stored;
    }
    CHeaderInformationForFile h;
    h.SetModifiedDate(L"");
    EXPECT_EQ(h.m_strModifiedDateText, L"");
    EXPECT_EQ(h.GetModifiedDateText(), L"");
    h.SetVersion(L"20240313-090507");
    // Versions can be date texts as well, and they go through the same formatting.
    EXPECT_EQ(h.GetVersionDateText(), L"Mar 13, 2024, 9:05 am");

    h.m_fScore = 4.5f;
    // Without votes the score is left out, even though 4.5 is stored. From one vote on it is shown
    // with one decimal, and the word follows the count.
    EXPECT_EQ(h.GetScoreText(), L"(0 Votes)");
    h.m_iVotes = 1;
    EXPECT_EQ(h.GetScoreText(), L"4.5 (1 Vote)");
    h.m_fScore = 3.0f;
    h.m_iVotes = 12;
    EXPECT_EQ(h.GetScoreText(), L"3.0 (12 Votes)");

    CHeaderInformationForMap map;
    EXPECT_EQ(map.GetWrapText(), L"Wrap: None");
    map.m_bWrapLeftRight = true;
    EXPECT_EQ(map.GetWrapText(), L"Wrap: Left-Right");
    map.m_bWrapTopBottom = true;
    EXPECT_EQ(map.GetWrapText(), L"Wrap: Left-Right, Top-Bottom");
    map.m_bWrapLeftRight = false;
    EXPECT_EQ(map.GetWrapText(), L"Wrap: Top-Bottom");
    // A map states a range from 2 up to its number of players, so 5 gives "2-5", while 0, 1 and 2
    // stand alone. Scenarios below show the plain number, and saved games show both of their
    // counts.
    const std::pair<int, const wchar_t*> players[] = {
        {0, L"0 Players"}, {1, L"1 Player"}, {2, L"2 Players"}, {5, L"2-5 Players"}};
    for (const auto& [count, text] : players) {
        map.m_iPlayers = count;
        EXPECT_EQ(map.GetPlayersText(), text);
    }
    map.m_iWidth = 60;
    map.m_iHeight = 40;
    EXPECT_EQ(map.GetSizeText(), L"Size: 60 x 40");
    CHeaderInformationForScenario scen;
    scen.m_iPlayers = 3;
    EXPECT_EQ(scen.GetPlayersText(), L"3 Players");
    CHeaderInformationForGame game;
    game.m_iPlayers = 4;
    game.m_iSecondPlayerCount = 4;
    EXPECT_EQ(game.GetPlayersText(), L"4/4");
}

TEST(HeaderOwnership, FlagsFollowAuthorAndFirstAuthor) {
    CHeaderInformationForMap h;
    // The flag is set beforehand to show that the update works everything out anew and does not
    // just add to old values.
    h.m_bFlag3 = true;
    h.UpdateOwnershipFlags();
    EXPECT_FALSE(h.m_bOwned || h.m_bAuthored || h.m_bFlag3);
    h.m_strFirstAuthor = L"Brown";
    h.UpdateOwnershipFlags();
    EXPECT_TRUE(h.m_bAuthored && h.m_bOwned);
    // This input takes ownership away only while the record has no author of its own. Once
    // m_strAuthor is set, the record counts as owned again although the input is still true.
    h.m_bNotOwnedInput = true;
    h.UpdateOwnershipFlags();
    EXPECT_TRUE(h.m_bAuthored && !h.m_bOwned);
    h.m_strAuthor = L"Smith";
    h.UpdateOwnershipFlags();
    EXPECT_TRUE(h.m_bAuthored && h.m_bOwned);
}

// The base part of a FillBase header after the file id, as hex.
std::string FilledBaseHex() {
    // Title, author, derived author and required files are wide texts; the versions and the date
    // are 8-bit. The version "3" stands on both sides of the required files and application
    // version, the minor number is padded to "05", and the "+" at the end of the file name comes
    // from the flag that FillBase sets.
    return WideHex(L"Europe") + " " + WideHex(L"Smith") + " " + WideHex(L"Jones") + " " + AnsiHex("3") + " " +
           WideHex(L"Basic.Smith.1.unitset+") + " " + AnsiHex("1.05.1234") + " " + AnsiHex("3") + " " +
           AnsiHex("20090105153000");
}

// Writes the header and checks the parts that change with every save: the
// kind's version, the base version, the filler and a file id of "Europe<infix>".
// Returns the bytes behind the file id as hex.
std::string SavedFormPastTheFileId(CHeaderInformationForFile& h, int version, const std::string& infix) {
    // The parameter is not const because Write changes the record: it stores the new file id there
    // and strips the texts it saves.
    CByteStream s;
    h.Write(s);
    s.SetPosition(0);
    EXPECT_EQ(s.GetInt32(), version);
    EXPECT_EQ(s.GetInt32(), 4);
    ExpectFiller(s.GetStringA());
    std::string uid = s.GetStringA();
    // rfind with position 0 can match only at the start, so this tests for a prefix. The rest of
    // the id differs from save to save and is compared with the record instead.
    EXPECT_EQ(uid.rfind("Europe" + infix, 0), 0u) << uid;
    EXPECT_EQ(CString(uid), h.m_strFileUID);
    return Hex(s.GetData() + s.GetPosition(), static_cast<size_t>(s.GetRemaining()));
}

// The map form byte for byte, past the parts that change with every save.
TEST(HeaderSaveForms, MapFormIsByteExact) {
    CHeaderInformationForMap map;
    FillBase(map);
    // Only the angle brackets are removed, not what they enclose, so "Sm<i>th" turns into "Smith".
    // The saved texts can then hold no tags.
    map.m_strAuthor = L"Sm<i>th";
    map.m_iPlayers = 4;
    map.m_strDescription = L"<Hills>";
    map.m_iHeight = 40;
    map.m_iWidth = 60;
    map.m_bWrapLeftRight = true;
    map.m_iPreviewWidth = 2;
    map.m_iPreviewHeight = 1;
    map.m_strPreviewCells = "ab";
    std::string rest = SavedFormPastTheFileId(map, 2, ".m.");
    EXPECT_EQ(map.m_strAuthor, L"Smith");  // stripped in the record too
    EXPECT_EQ(map.m_strDescription, L"Hills");
    // After the base come 4 players, the description, height 40 (28), width 60 (3C), one byte for
    // each wrap direction, and the preview's width, height and cells. Height comes before width,
    // but in the preview it is the other way round.
    std::string expected = FilledBaseHex() + " 04 00 00 00 " + AnsiHex("Hills") +
                           " 28 00 00 00 3C 00 00 00 01 00 02 00 00 00 01 00 00 00 " + AnsiHex("ab");
    EXPECT_EQ(rest, expected);
}

TEST(HeaderSaveForms, ScenarioAndGameFormsAreByteExact) {
    CHeaderInformationForScenario scen;
    FillBase(scen);
    scen.m_iPlayers = 3;
    scen.m_strNations = L"France";
    scen.m_strDescription = L"<Rivers>";
    scen.m_iHeight = 50;
    scen.m_iWidth = 70;
    scen.m_bWrapTopBottom = true;
    // The rules-set name is stripped of brackets like the other texts, and its id follows it in
    // the saved form.
    scen.SetRulesSet(L"<Basic>.unitset", L"uid-7");
    scen.m_iPreviewWidth = 1;
    scen.m_iPreviewHeight = 3;
    scen.m_strPreviewCells = "abc";
    // Between the players and the sizes a scenario has its nations and description. Its rules set
    // comes after the wrap bytes, 00 01 here for top-bottom alone, and before the preview.
    EXPECT_EQ(SavedFormPastTheFileId(scen, 3, ".s."),
              FilledBaseHex() + " 03 00 00 00 " + AnsiHex("France") + " " + AnsiHex("Rivers") +
                  " 32 00 00 00 46 00 00 00 00 01 " + AnsiHex("Basic.unitset") + " " + AnsiHex("uid-7") +
                  " 01 00 00 00 03 00 00 00 " + AnsiHex("abc"));

    CHeaderInformationForGame game;
    FillBase(game);
    game.m_strMapName = L"Europe";
    game.m_iPlayers = 5;
    game.m_iSecondPlayerCount = 6;
    game.m_strCarriedText = L"aux";
    game.m_strScenarioName = L"Rivers";
    game.m_strUnitsetFileName = L"Basic.unitset";
    game.m_iHeight = 120;
    game.m_iWidth = 180;
    game.m_bWrapLeftRight = true;
    game.m_iCurrentTurn = 17;
    game.m_iLocalPlayerNumber = 2;
    game.m_strLocalPlayerName = L"Zo\u00eb";
    game.m_strPlayerNames = L"Zo\u00eb, Kim";
    game.SetMapPreview(2, 1, "01");
    game.m_bPBEM = game.m_bWorldGameState = true;
    // The game form has a zero int32 between its two player counts, 5 and 6. Its names are wide
    // texts, but the preview cells stay 8-bit. Turn 17 (11) and player 2 come after the wrap
    // bytes. The four flags close the form: m_bPBEM is the first and m_bWorldGameState the last.
    EXPECT_EQ(SavedFormPastTheFileId(game, 8, ".g."),
              FilledBaseHex() + " " + WideHex(L"Europe") + " 05 00 00 00 00 00 00 00 06 00 00 00 " +
                  WideHex(L"aux") + " " + WideHex(L"Rivers") + " " + WideHex(L"Basic.unitset") +
                  " 78 00 00 00 B4 00 00 00 01 00 11 00 00 00 02 00 00 00 " + WideHex(L"Zo\u00eb") + " " +
                  WideHex(L"Zo\u00eb, Kim") + " 02 00 00 00 01 00 00 00 " + AnsiHex("01") + " 01 00 00 01");
}

TEST(HeaderSaveForms, EachKindReadsBackWhatItWrote) {
    CHeaderInformationForGame game;
    FillBase(game);
    game.m_strMapName = L"Europe";
    game.m_iPlayers = 5;
    game.m_iSecondPlayerCount = 5;
    game.m_strCarriedText = L"aux";
    game.m_strScenarioName = L"";
    game.m_strUnitsetFileName = L"Basic.Smith.1.unitset";
    game.m_iHeight = 120;
    game.m_iWidth = 180;
    game.m_bWrapTopBottom = true;
    game.m_iCurrentTurn = 17;
    game.m_iLocalPlayerNumber = 2;
    game.m_strLocalPlayerName = L"Zo\u00eb";
    game.m_strPlayerNames = L"Zo\u00eb, \u0416enya";
    game.SetMapPreview(2, 2, "0123");
    game.m_bPBEM = game.m_bLocalPlayerOut = true;
    game.m_strFileName = L"Campaign.game";
    CByteStream s;
    game.Write(s);
    CHeaderInformationForGame back;
    // A saved game takes its title from the file name, so the name must be set before Read. The
    // written title "Europe" gives way to "Campaign".
    back.m_strFileName = L"Campaign.game";
    CByteStream in = Rewound(s);
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(back.m_bValid);
    EXPECT_EQ(back.m_strTitle, L"Campaign");
    EXPECT_EQ(back.m_strAuthor, L"Smith");
    // The saved form has no separate first author; reading takes it from the author.
    EXPECT_EQ(back.m_strFirstAuthor, L"Smith");
    EXPECT_EQ(back.m_strDerivedFromAuthor, L"Jones");
    EXPECT_EQ(back.m_strFileUID, game.m_strFileUID);
    EXPECT_EQ(back.JoinRequiredFiles(), L"Basic.Smith.1.unitset+");
    EXPECT_EQ(back.m_appVersion, CVersionNumber(1, 5, 1234));
    EXPECT_EQ(back.m_strModifiedDateText, L"3:30 pm, Jan 5, 2009");
    EXPECT_EQ(back.m_strMapName, L"Europe");
    EXPECT_EQ(back.m_iPlayers, 5);
    EXPECT_EQ(back.m_strCarriedText, L"aux");
    EXPECT_EQ(back.m_strUnitsetFileName, L"Basic.Smith.1.unitset");
    EXPECT_EQ(back.m_iHeight, 120);
    EXPECT_EQ(back.m_iWidth, 180);
    EXPECT_TRUE(back.m_bWrapTopBottom);
    EXPECT_FALSE(back.m_bWrapLeftRight);
    EXPECT_EQ(back.m_iCurrentTurn, 17);
    EXPECT_EQ(back.m_iLocalPlayerNumber, 2);
    EXPECT_EQ(back.GetLocalPlayerName(), L"Zo\u00eb");
    EXPECT_EQ(back.m_strPlayerNames, L"Zo\u00eb, \u0416enya");
    EXPECT_EQ(back.m_strPreviewCells, "0123");
    EXPECT_TRUE(back.m_bPBEM && back.m_bLocalPlayerOut);
    EXPECT_FALSE(back.m_bHosted || back.m_bWorldGameState);
    // Nothing may remain: a reader that stopped early would leave the stream in the wrong place
    // for whatever follows the header.
    EXPECT_EQ(in.GetRemaining(), 0);

    CHeaderInformationForScenario scen;
    FillBase(scen);
    scen.m_iPlayers = 3;
    scen.m_strNations = L"France, Spain";
    scen.m_strDescription = L"Rivers";
    scen.m_iHeight = 50;
    scen.m_iWidth = 70;
    // The rules set is given as a file name and an id together, and both have to survive the round
    // trip.
    scen.SetRulesSet(L"Basic.Smith.1.unitset", L"uid-7");
    scen.m_iPreviewWidth = 1;
    scen.m_iPreviewHeight = 3;
    scen.m_strPreviewCells = "abc";
    CByteStream ss;
    scen.Write(ss);
    CHeaderInformationForScenario scenBack;
    CByteStream scenIn = Rewound(ss);
    ASSERT_TRUE(scenBack.Read(scenIn));
    EXPECT_FALSE(scenBack.m_bValid);  // left to the caller
    EXPECT_EQ(scenBack.m_strTitle, L"Europe");
    EXPECT_EQ(scenBack.m_strNations, L"France, Spain");
    EXPECT_EQ(scenBack.m_strDescription, L"Rivers");
    EXPECT_EQ(scenBack.m_strUnitsetFileName, L"Basic.Smith.1.unitset");
    EXPECT_EQ(scenBack.m_strUnitsetId, L"uid-7");
    EXPECT_EQ(scenBack.m_strPreviewCells, "abc");
    EXPECT_EQ(scenBack.m_iWidth, 70);
    EXPECT_EQ(scenIn.GetRemaining(), 0);
}

TEST(HeaderSaveForms, SavedGameTitleComesFromTheFileName) {
    struct Case {
        const wchar_t* fileName;
        const wchar_t* title;
    };
    // The title ends at the first dot, so author and date parts fall away. If the name begins with
    // a dot, nothing would be left, and the whole name is used instead.
    const Case cases[] = {
        {L"Campaign.game", L"Campaign"},
        {L"Campaign.Smith.20090105-153000.game", L"Campaign"},
        {L"Campaign", L"Campaign"},
        {L".game", L".game"},
        {L".hidden.game", L".hidden.game"},
        {L"", L""},
    };
    CHeaderInformationForGame game;
    FillBase(game);
    CByteStream s;
    game.Write(s);
    for (const Case& c : cases) {
        CHeaderInformationForGame back;
        back.m_strFileName = c.fileName;
        // Each case reads from a fresh rewound copy, because Read moves the position.
        CByteStream in = Rewound(s);
        ASSERT_TRUE(back.Read(in)) << c.fileName;
        EXPECT_EQ(back.m_strTitle, c.title) << c.fileName;
    }
}

// Older versions, written field by field as the old writers did.
TEST(HeaderSaveForms, OlderVersionsRead) {
    // Base version 1: no filler, no file id, 8-bit texts, no derived author.
    auto baseV1 = [](CByteStream& s) {
        // These calls fix the field order of the old form: title, author, version, required files,
        // application version, then two more texts. The brackets in the title show that reading
        // strips them as well as writing.
        s.WriteInt32(1);
        s.WriteAnsiString(L"Old<World>");
        s.WriteAnsiString(L"Ann");
        s.WriteAnsiString(L"2");
        s.WriteAnsiString(L"x.map+/y.map");
        s.WriteAnsiString(L"1.2");
        s.WriteAnsiString(L"2");
        s.WriteAnsiString(L"");
    };
    // Version 1 of the map form ends after the two wrap bytes. The preview fields must come out as
    // zero and empty, without an attempt to read past the end.
    CByteStream m;
    m.WriteInt32(1);
    baseV1(m);
    m.WriteInt32(2);
    m.WriteAnsiString(L"desc");
    m.WriteInt32(10);
    m.WriteInt32(20);
    m.WriteBool(false);
    m.WriteBool(true);
    CHeaderInformationForMap map;
    CByteStream mapIn = Rewound(m);
    ASSERT_TRUE(map.Read(mapIn));
    EXPECT_EQ(map.m_strTitle, L"OldWorld");
    EXPECT_EQ(map.m_strAuthor, L"Ann");
    EXPECT_EQ(map.m_strVersion, L"2");
    EXPECT_EQ(map.JoinRequiredFiles(), L"x.map+/y.map");
    EXPECT_EQ(map.m_iPreviewWidth, 0);
    EXPECT_EQ(map.m_iPreviewHeight, 0);
    EXPECT_EQ(map.m_strPreviewCells, "");
    EXPECT_TRUE(map.m_bWrapTopBottom);

    // A game header of version 1 over base version 1.
    CByteStream g;
    g.WriteInt32(1);
    baseV1(g);
    // This old game form has no map name before the counts and no local player number after the
    // turn, so that number stays 0. It also ends without preview or flags, and the last check
    // confirms that nothing is left over.
    g.WriteInt32(2);
    g.WriteInt32(0);
    g.WriteInt32(2);
    for (const wchar_t* text : {L"carried", L"", L"Basic.unitset"}) g.WriteAnsiString(text);
    g.WriteInt32(30);
    g.WriteInt32(40);
    g.WriteBool(true);
    g.WriteBool(false);
    g.WriteInt32(9);
    g.WriteAnsiString(L"Ann");
    g.WriteAnsiString(L"Ann, Bob");
    CHeaderInformationForGame game;
    // The file name has no second dot and starts with one, so the title is the whole name, not
    // "Old<World>" from the stream.
    game.m_strFileName = L".hidden";
    CByteStream gameIn = Rewound(g);
    ASSERT_TRUE(game.Read(gameIn));
    EXPECT_EQ(game.m_strTitle, L".hidden");
    EXPECT_EQ(game.m_strUnitsetFileName, L"Basic.unitset");
    EXPECT_EQ(game.m_iCurrentTurn, 9);
    EXPECT_EQ(game.m_iLocalPlayerNumber, 0);
    EXPECT_EQ(game.m_strPlayerNames, L"Ann, Bob");
    EXPECT_EQ(gameIn.GetRemaining(), 0);
}

TEST(HeaderSaveForms, BadHeadersAreRefused) {
    CHeaderInformationForMap good;
    good.m_strTitle = L"Europe";
    good.m_iWidth = 10;
    good.m_iHeight = 10;
    CByteStream s;
    good.Write(s);

    struct Case {
        const char* what;
        int offset;  // int32 to overwrite, or -1 to cut the stream
        int32_t value;
    };
    // Offsets of the map fields after the base form.
    CByteStream probe = Rewound(s);
    // The base part varies in length, so the offset of the players is found by reading: first the
    // map's own version, then the base. The stream is then positioned at the first field of the
    // map.
    CHeaderInformationForFile base;
    probe.GetInt32();
    ASSERT_TRUE(base.Read(probe));
    int players = probe.GetPosition();
    // The map version lies at offset 0 and the base version right behind it at 4. The width
    // follows 4 bytes of players, 1 byte for the empty description and 4 bytes of height. Its
    // value is one above the limit, so the boundary itself is tested.
    const Case cases[] = {
        {"map version 3", 0, 3},
        {"base version 5", 4, 5},
        {"base version 0", 4, 0},
        {"negative players", players, -1},
        {"width past the bound", players + 4 + 1 + 4, kMaxHeaderMapSize + 1},
        {"cut short", -1, 0},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so faults do not add up. WriteInt32 overwrites four
        // bytes in place at the chosen position, and the stream must then go back to 0 before
        // reading.
        CByteStream bad = s;
        if (c.offset < 0) {
            bad.SetLength(s.GetLength() - 3);
        } else {
            bad.SetPosition(c.offset);
            bad.WriteInt32(c.value);
        }
        bad.SetPosition(0);
        CHeaderInformationForMap map;
        EXPECT_FALSE(map.Read(bad)) << c.what;
    }

    // A preview that does not fit its size is dropped, the header kept.
    CHeaderInformationForMap odd;
    // A preview of 3 by 3 needs nine cells and gets three. Since it is only a picture, losing it
    // is better than refusing the document, and size and cells are cleared together so that they
    // still agree.
    odd.m_iPreviewWidth = 3;
    odd.m_iPreviewHeight = 3;
    odd.m_strPreviewCells = "abc";
    CByteStream o;
    odd.Write(o);
    CHeaderInformationForMap back;
    CByteStream oddIn = Rewound(o);
    ASSERT_TRUE(back.Read(oddIn));
    EXPECT_EQ(back.m_iPreviewWidth, 0);
    EXPECT_EQ(back.m_strPreviewCells, "");
}

TEST(HeaderCopies, CopyFromLeavesWhatItShould) {
    CHeaderInformationForScenario a;
    FillBase(a);
    a.m_bValid = true;
    a.m_bOwned = true;
    a.m_strFirstAuthor = L"First";
    a.m_iVotes = 3;
    a.m_fScore = 2.5f;
    a.m_strListingText = L"listing";
    a.m_iPlayers = 6;
    a.m_strUnitsetId = L"u";
    CHeaderInformationForScenario b;
    // CopyFrom takes the shared fields but leaves out ownership, the derived author and the
    // application version. The fields of the scenario itself, such as the players, stay at their
    // defaults as well.
    b.CopyFrom(a);
    EXPECT_TRUE(b.m_bValid);
    EXPECT_FALSE(b.m_bOwned);
    EXPECT_EQ(b.m_strDerivedFromAuthor, L"");
    EXPECT_EQ(b.m_appVersion, CVersionNumber());
    EXPECT_EQ(b.m_strFirstAuthor, L"First");
    EXPECT_EQ(b.JoinRequiredFiles(), L"Basic.Smith.1.unitset+");
    EXPECT_EQ(b.m_iVotes, 3);
    EXPECT_EQ(b.m_strListingText, L"listing");
    EXPECT_EQ(b.m_iPlayers, 0);
    // CopyAll goes further and brings the scenario's own fields too.
    b.CopyAll(a);
    EXPECT_EQ(b.m_iPlayers, 6);
    EXPECT_EQ(b.m_strUnitsetId, L"u");

    CHeaderInformationForMap listing;
    listing.m_bShared = true;
    listing.m_iDownloadCount = 9;
    listing.SetModifiedDate(L"20090105153000");
    CHeaderInformationForMap local;
    local.m_strTitle = L"Mine";
    // Takes over what a listing knows about a document, such as sharing, downloads and date, and
    // leaves the local title alone.
    local.CopyListingFields(listing);
    EXPECT_TRUE(local.m_bShared);
    EXPECT_EQ(local.m_iDownloadCount, 9);
    EXPECT_EQ(local.m_strModifiedDate, L"20090105153000");
    EXPECT_EQ(local.m_strTitle, L"Mine");
}

TEST_F(HeaderTest, GameFillsFromSettingsAndRenewsItsRulesSet) {
    CGameHeaderSettings settings;
    settings.m_iPlayers = 3;
    settings.m_strMapTitleIfMap = L"Europe";
    settings.m_strUnitsetName = L"Basic.Smith.1.unitset";
    settings.m_iHeight = 100;
    settings.m_iWidth = 200;
    settings.m_bWrapLeftRight = true;
    settings.m_playerNames = {L"Ann", L"Bob", L"Cy"};
    settings.m_bPBEM = true;
    CHeaderInformationForGame game;
    game.FillFromSettings(settings);
    EXPECT_EQ(game.m_iPlayers, 3);
    // The settings have one player count, and it fills both counts of the header.
    EXPECT_EQ(game.m_iSecondPlayerCount, 3);
    EXPECT_EQ(game.m_strMapName, L"Europe");
    EXPECT_EQ(game.m_strPlayerNames, L"Ann, Bob, Cy");
    EXPECT_TRUE(game.m_bPBEM && game.m_bWrapLeftRight);

    // Two by two needs four cells and the text has three. Unlike a saved preview that does not
    // fit, which is cleared on reading, this call is ignored as a whole.
    game.SetMapPreview(2, 2, "abc");  // does not fit: nothing changes
    EXPECT_EQ(game.m_iPreviewWidth, 0);

    // The services map an old rules-set name to the one to use now. RefreshRequiredFiles asks for
    // it, stores the new name in the header and rebuilds the required files from it, without a
    // "+".
    m_services.m_unitsets[L"Basic.Smith.1.unitset"] = L"Basic.Smith.2.unitset";
    game.RefreshRequiredFiles();
    EXPECT_EQ(game.m_strUnitsetFileName, L"Basic.Smith.2.unitset");
    EXPECT_EQ(game.JoinRequiredFiles(), L"Basic.Smith.2.unitset");

    CHeaderInformationForScenario scen;
    // When the services know no replacement, the name stays as it is and is still listed as
    // required, so the need is not lost.
    scen.SetRulesSet(L"Missing.unitset", L"id");
    scen.RefreshRequiredFiles();
    EXPECT_EQ(scen.JoinRequiredFiles(), L"Missing.unitset");

    CHeaderInformationForUnitset rules;
    rules.m_strTitle = L"Basic";
    rules.m_strVersion = L"1";
    // A rules set requires no other files, so the refresh empties its list. The services are given
    // its own file name, with an empty place where the author is missing.
    rules.AddRequiredFile(L"x", false);
    rules.RefreshRequiredFiles();
    EXPECT_TRUE(rules.m_requiredFiles.empty());
    EXPECT_EQ(m_services.m_selected.back(), L"Basic..1.unitset");
}

TEST_F(HeaderTest, LoadFromFileGoesThroughTheDocumentServices) {
    CHeaderInformationForGame game;
    game.m_strTitle = L"Ignored";
    game.m_strVersion = L"20240313-090507";
    CString path = GetSavedGamesFolder() + L"Campaign.game";
    WriteHeaderFile(path, game);

    CHeaderInformationForGame back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.m_strFileName, L"Campaign.game");
    // The title written into the file is not used; the name on disk decides, so a renamed game
    // shows its new name.
    EXPECT_EQ(back.m_strTitle, L"Campaign");
    EXPECT_TRUE(back.m_bValid && back.m_bLocal && back.m_bPresent);
    EXPECT_EQ(back.GetFullPath(), path);

    // Without services there is nothing to open the document with. The load then fails and leaves
    // the record invalid, though the file exists.
    SetDocumentHeaderServices(nullptr);
    CHeaderInformationForGame none;
    EXPECT_FALSE(none.LoadFromFile(path));
    EXPECT_FALSE(none.m_bValid);
}

TEST_F(HeaderTest, FullPathsNeedABareFileName) {
    CHeaderInformationForMap map;
    map.m_strFileName = L"Europe.Smith.3.map";
    EXPECT_EQ(map.GetFullPath(), GetMapsAndScenariosFolder() + L"Europe.Smith.3.map");
    // Separators, a drive colon, ".." and the empty name each give an empty path. Callers
    // therefore have to treat an empty result as "no file".
    for (const wchar_t* bad : {L"../x.map", L"a\\b.map", L"..", L"", L"c:x.map"}) {
        map.m_strFileName = bad;
        EXPECT_EQ(map.GetFullPath(), L"") << bad;
    }
    CHeaderInformationForFile base;
    base.m_strFileName = L"x";
    // The base kind has no folder of its own, so even a good name gives no path.
    EXPECT_EQ(base.GetFullPath(), L"");
}

// Listing fields come from the web server: no path may be built from them
// unless each is a plain file-name part.
TEST_F(HeaderTest, ListingsFillRecordsAndNeverBecomePaths) {
    CStringData data;
    // Field lines are indented under the item line. The keys differ from the member names: the two
    // Scenario... keys for the rules set, for example, end up in m_strUnitsetFileName and
    // m_strUnitsetId.
    data.Parse(
        "SMUItem\n\tFileType = scen\n\tTitle = Rhine\n\tAuthor = Smith\n\tVersion = 4\n\tFileUID = u1\n"
        "\tNumberOfPlayers = 6\n\tMapWidth = 80\n\tMapHeight = 60\n\tWrapRight = 1\n\tWrapBottom = true\n"
        "\tScore = 4.5\n\tVotes = 2\n\tDownloadSize = 1234\n\tShared = 1\n\tScenarioUnitsetFileId = Basic.Smith.1.unitset\n"
        "\tScenarioUnitsetUniqueId = rid\n\tScenarioNations = France\n\tRequiredMediaFiles = a+/b\n"
        "\tModifiedDate = 20090105153000\n\tDescription = Rivers\n");
    const CStringDataItem* node = data.FindItem("SMUItem");
    ASSERT_NE(node, nullptr);
    auto header = CreateHeaderFromListing(*node);
    ASSERT_NE(header, nullptr);
    // The FileType text selects the class that is created, so "scen" must give a scenario record.
    // The fields below could not be stored otherwise.
    auto* scen = dynamic_cast<CHeaderInformationForScenario*>(header.get());
    ASSERT_NE(scen, nullptr);
    EXPECT_EQ(scen->MakeFileName(), L"Rhine.Smith.4.scen");
    EXPECT_EQ(scen->m_strFirstAuthor, L"Smith");
    EXPECT_EQ(scen->m_iPlayers, 6);
    EXPECT_EQ(scen->m_iWidth, 80);
    EXPECT_TRUE(scen->m_bWrapLeftRight);
    // The listing has "true" here and "1" for the other direction. Flags are read as numbers, and
    // a word does not switch them on.
    EXPECT_FALSE(scen->m_bWrapTopBottom);
    EXPECT_EQ(scen->m_fScore, 4.5f);
    EXPECT_EQ(scen->m_iFileSize, 1234);
    EXPECT_TRUE(scen->m_bShared);
    EXPECT_EQ(scen->m_strUnitsetFileName, L"Basic.Smith.1.unitset");
    EXPECT_EQ(scen->m_strUnitsetId, L"rid");
    EXPECT_EQ(scen->m_strNations, L"France");
    EXPECT_EQ(scen->JoinRequiredFiles(), L"a+/b");
    EXPECT_EQ(scen->GetDescription(), L"Rivers");
    EXPECT_EQ(scen->m_strModifiedDateText, L"3:30 pm, Jan 5, 2009");
    EXPECT_EQ(scen->MakeLocalPath(), GetMapsAndScenariosFolder() + L"Rhine.Smith.4.scen");

    struct Case {
        const char* field;
        const char* value;
    };
    // Each value would leave the folder, name another drive or leave a part of the name empty.
    // Types are limited too: "game" is a known kind but is not accepted from a listing.
    const Case unsafe[] = {
        {"Title", "..\\..\\evil"}, {"Title", "a/b"},   {"Author", ".."},       {"Version", "../1"},
        {"Title", "c:x"},          {"Title", ""},      {"FileType", "game"},   {"FileType", "../map"},
        {"Version", "1/../../x"},  {"Author", "a\\b"},
    };
    for (const Case& c : unsafe) {
        CStringData d;
        std::string text = "SMUItem\n\tFileType = map\n\tTitle = Europe\n\tAuthor = Smith\n\tVersion = 3\n";
        // The bad value follows a good one for the same field. The item must still be refused, so
        // the later line counts and an earlier valid one does not cover it.
        text += std::string("\t") + c.field + " = " + c.value + "\n";
        d.Parse(text);
        EXPECT_EQ(CreateHeaderFromListing(*d.FindItem("SMUItem")), nullptr) << c.field << "=" << c.value;

        // A record filled some other way still yields no path.
        CHeaderInformationForMap map;
        map.m_strTitle = L"Europe";
        map.m_strAuthor = L"Smith";
        map.m_strVersion = L"3";
        // This goes round the check in CreateHeaderFromListing and puts the value straight into a
        // record. MakeLocalPath has to check the parts again by itself. FileType is excepted
        // because it is no part of the name that this record builds.
        ApplyListingValue(map, c.field, CString(c.value));
        if (std::string(c.field) != "FileType") {
            EXPECT_EQ(map.MakeLocalPath(), L"") << c.field << "=" << c.value;
        }
    }
}

TEST_F(HeaderTest, UnitsetTextHeader) {
    std::string text =
        "<Unitset><Header><Title>Basic</Title><Author>Smith</Author><FileUID>uid-1</FileUID>"
        "<Version>1</Version><AppVersion>1.5</AppVersion><Description>Simple rules</Description>"
        "<UnitCount>12</UnitCount><TechCount>x</TechCount><BuildingCount>3</BuildingCount>"
        "<Unitsubsets><Unitsubset>Standard</Unitsubset><Unitsubset>Naval</Unitsubset></Unitsubsets>"
        "</Header><Body></Body></Unitset>";
    struct Case {
        const wchar_t* fileName;
        bool valid;
    };
    // Title, author and version in the header must agree with the file name, with "(local)"
    // accepted in place of any author. A mismatch makes the header invalid, but its fields are
    // still filled and can be shown.
    const Case cases[] = {
        {L"Basic.Smith.1.unitset", true},
        {L"Basic.(local).1.unitset", true},
        {L"Basic.Jones.1.unitset", false},
        {L"Basic.Smith.2.unitset", false},
        {L"Other.Smith.1.unitset", false},
    };
    for (const Case& c : cases) {
        CString path = GetUnitsetsFolder() + c.fileName;
        qel::test::WriteAll(path, text);
        CHeaderInformationForUnitset h;
        EXPECT_EQ(h.LoadFromFile(path), c.valid) << c.fileName;
        EXPECT_EQ(h.m_bValid, c.valid) << c.fileName;
        EXPECT_TRUE(h.m_bLocal && h.m_bPresent);
        EXPECT_EQ(h.m_strFileName, c.fileName);
        EXPECT_EQ(h.m_strFileUID, L"uid-1");
        EXPECT_EQ(h.m_iUnitCount, 12);
        // A count that is not a number reads as 0 and does not make the header fail.
        EXPECT_EQ(h.m_iTechCount, 0);
        EXPECT_EQ(h.m_iBuildingCount, 3);
        EXPECT_EQ(h.m_iUnitsubsetCount, 2);
        EXPECT_EQ(h.m_strUnitsubsetNames, L"Standard, Naval");
        EXPECT_EQ(h.m_appVersion.m_iMajor, 1);
        EXPECT_EQ(h.m_iFileSize, static_cast<int>(text.size()));
        EXPECT_TRUE(h.m_bOwned && h.m_bAuthored);
        EXPECT_EQ(h.GetFullPath(), path);
    }

    CString path = GetUnitsetsFolder() + L"No.Smith.1.unitset";
    qel::test::WriteAll(path, "<Unitset></Unitset>");
    CHeaderInformationForUnitset noHeader;
    EXPECT_FALSE(noHeader.LoadFromFile(path));
    // An empty file, one cut inside the first tag and one that starts like a zip archive all have
    // to fail without a valid header.
    for (const char* bytes : {"", "<Un", "PK\x03\x04 zip"}) {
        qel::test::WriteAll(path, bytes);
        CHeaderInformationForUnitset h;
        EXPECT_FALSE(h.LoadFromFile(path)) << bytes;
    }
    CHeaderInformationForUnitset missing;
    EXPECT_FALSE(missing.LoadFromFile(GetUnitsetsFolder() + L"Gone.Smith.1.unitset"));
}

// A text header is read from the first bytes when it opens the file; every
// header reads as a parse of the whole file reads it, however damaged.
TEST_F(HeaderTest, UnitsetTextHeaderReadsAsTheWholeFileDoes) {
    const std::string fields =
        "<Title>Basic</Title>\r\n<Author>Smith</Author><FileUID>uid-1</FileUID><Version>1</Version>"
        "<Description>Simple rules</Description><UnitCount>12</UnitCount>"
        "<Unitsubsets><Unitsubset>Standard</Unitsubset></Unitsubsets>";
    // Everything here repeats header names with other values. A reader that runs past the end of
    // the header would pick up "Jones", 99 or "Late" and fail the comparison.
    const std::string body =
        "<Body><Units><Unit><Title>Tank</Title><Author>Jones</Author><UnitCount>99</UnitCount></Unit></Units>"
        "<Header><Title>Late</Title></Header></Body></Unitset>";
    // At 71680 characters this description pushes the remaining fields far from the start, so a
    // reader that looks at the opening bytes alone has to notice that the header has not ended.
    const std::string longText(70 * 1024, 'x');
    // The expected values are not written out; they come from a full parse of the same file. The
    // cases cover unclosed, stray and nested tags, comments, a header that is not first and one
    // that never ends. The text with a zero byte needs its length, 38, since the string would
    // otherwise stop at that byte.
    const std::string cases[] = {
        "<Unitset>\r\n  <Header>" + fields + "</Header>\r\n" + body,
        "<Unitset><Header><Title>Basic</Header><Author>Late</Author>" + body,
        "<Unitset><Header><Description>a > b</Description>" + fields + "</Header>" + body,
        "<Unitset><Header><Title>Basic</Title><Author>Smith</Author></Oops><UnitCount>5</UnitCount></Header>" + body,
        "<Unitset><Header><Header>" + fields + "</Header><Version>2</Version></Header>" + body,
        "<Unitset><Header><!-- <Title>Old</Title> -->" + fields + "</Header>" + body,
        "<Unitset><Header><Note:>a <Title>x</Title></Note:>" + fields + "</Header>" + body,
        "<Unitset><Header><Title/><br>" + fields + "</Header>" + body,
        "<Unitset><Body></Body><Header>" + fields + "</Header>" + body,
        "<Unitset><Header version=\"2\">" + fields + "</Header>" + body,
        "<Unitset><Header><Description>" + longText + "</Description>" + fields + "</Header>" + body,
        std::string("<Unitset><Header><Title>Ba\0sic</Title>", 38) + fields + "</Header>" + body,
        "<Unitset><Header>" + fields,
    };
    const CString path = GetUnitsetsFolder() + L"Basic.Smith.1.unitset";
    for (const std::string& text : cases) {
        qel::test::WriteAll(path, text);
        CBCXMLDocument whole;
        ASSERT_TRUE(whole.LoadFile(path));
        // This gives the header that a full parse finds, or null. In the null case the quick
        // reader must report the header as absent too, and there are no fields left to compare.
        const CBCXMLItem* expected = whole.GetRoot().FindByPath("Unitset", "Header");
        CHeaderInformationForUnitset h;
        h.LoadFromFile(path);
        // Failure messages show the first 120 characters; one of the cases is over 70 KiB long.
        const std::string shown = text.substr(0, 120);
        EXPECT_EQ(h.m_bPresent, expected != nullptr) << shown;
        if (!expected) continue;
        EXPECT_EQ(h.m_strTitle, CString(expected->GetChildValue("Title"))) << shown;
        EXPECT_EQ(h.m_strAuthor, CString(expected->GetChildValue("Author"))) << shown;
        EXPECT_EQ(h.m_strVersion, CString(expected->GetChildValue("Version"))) << shown;
        EXPECT_EQ(h.m_strDescription, CString(expected->GetChildValue("Description"))) << shown;
        EXPECT_EQ(h.m_iUnitCount, qel::Atol(expected->GetChildValue("UnitCount").c_str())) << shown;
        const CBCXMLItem* subsets = expected->FindChild("Unitsubsets");
        EXPECT_EQ(h.m_iUnitsubsetCount, subsets ? static_cast<int>(subsets->GetChildren().size()) : 0) << shown;
    }
}

// A binary rules-set header as the rules files carry it.
CByteStream MakeBinaryUnitset(int16_t hv, int32_t subsetCount, const std::vector<std::wstring>& subsets) {
    CByteStream s;
    s.WriteInt32(CHeaderInformationForUnitset::kBinaryMagic);
    s.WriteInt32(0);
    s.WriteAnsiString(L"1.5");
    s.WriteByte(1);
    for (int i = 0; i < 4; ++i) s.WriteAnsiString(L"sum");
    s.WriteInt32(7);
    s.WriteInt16(hv);
    // Header version 1 stores its texts as 8-bit, later ones as wide texts. The application
    // version and the four sums before them are 8-bit in all versions.
    auto text = [&s, hv](const std::wstring& t) {
        if (hv == 1)
            s.WriteAnsiString(t);
        else
            s.WriteUnicodeString(t);
    };
    // The order is file id, title, author, derived author and version; the counts of units, techs
    // and buildings follow.
    for (const wchar_t* t : {L"uid-2", L"Navy", L"Smith", L"Jones", L"2"}) text(t);
    s.WriteInt32(40);
    s.WriteInt32(25);
    s.WriteInt32(6);
    text(L"Ships <and> ports");
    for (int i = 0; i < 4; ++i) text(L"summary");
    s.WriteInt32(subsetCount);
    for (const auto& name : subsets) text(name);
    // The list of names exists from version 3 on. Earlier files end with the subsets, and a reader
    // must not expect more.
    if (hv >= 3) {
        s.WriteInt32(2);
        s.WriteUnicodeString(L"Destroyer");
        s.WriteUnicodeString(L"Carrier");
    }
    return s;
}

TEST_F(HeaderTest, UnitsetBinaryHeader) {
    for (int16_t hv : {1, 2, 3}) {
        CString path = GetUnitsetsFolder() + L"Navy.Smith.2.unitset";
        ASSERT_TRUE(MakeBinaryUnitset(hv, 2, {L"Standard", L"Naval"}).SaveToFile(path));
        CHeaderInformationForUnitset h;
        ASSERT_TRUE(h.LoadFromFile(path)) << hv;
        EXPECT_TRUE(h.m_bValid && h.m_bLocal && h.m_bPresent);
        EXPECT_EQ(h.m_strTitle, L"Navy");
        EXPECT_EQ(h.m_strDerivedFromAuthor, L"Jones");
        EXPECT_EQ(h.m_strVersion, L"2");
        EXPECT_EQ(h.m_iUnitCount, 40);
        EXPECT_EQ(h.m_iTechCount, 25);
        EXPECT_EQ(h.m_iBuildingCount, 6);
        EXPECT_EQ(h.m_strDescription, L"Ships and ports");
        EXPECT_EQ(h.m_strUnitsubsetNames, L"Standard, Naval");
        EXPECT_EQ(h.m_iUnitsubsetCount, 2);
        EXPECT_EQ(h.m_names.size(), hv >= 3 ? 2u : 0u);
    }

    // A count far beyond the bytes ends with the bytes.
    CString path = GetUnitsetsFolder() + L"Huge.Smith.2.unitset";
    // The claimed count is 2147483647 while one name is present. Reading has to stop when the
    // bytes run out and keep that name, without reserving space for the claimed number.
    ASSERT_TRUE(MakeBinaryUnitset(2, 0x7FFFFFFF, {L"Standard"}).SaveToFile(path));
    CHeaderInformationForUnitset h;
    EXPECT_TRUE(h.LoadFromFile(path));
    EXPECT_EQ(h.m_strUnitsubsetNames, L"Standard");

    // Only the first 20000 bytes are read: a long list is cut there.
    std::vector<std::wstring> many(5000, L"Subset");
    ASSERT_TRUE(MakeBinaryUnitset(2, 5000, many).SaveToFile(path));
    CHeaderInformationForUnitset big;
    EXPECT_TRUE(big.LoadFromFile(path));
    EXPECT_GT(big.m_iUnitsubsetCount, 100);
    EXPECT_LT(big.m_iUnitsubsetCount, 5000);

    // Header counts out of range, or a file cut inside the header, fail.
    CByteStream bad = MakeBinaryUnitset(2, 0, {});
    ASSERT_TRUE(bad.SaveToFile(path));
    std::string bytes = qel::test::ReadAll(path);
    // Forty bytes end before the five identifying texts are complete. Unlike a list that is cut
    // short, a missing title or author makes the load fail.
    qel::test::WriteAll(path, bytes.substr(0, 40));
    CHeaderInformationForUnitset cut;
    EXPECT_FALSE(cut.LoadFromFile(path));
}

TEST(HeaderDependencies, ParsedAtSlashes) {
    CHeaderInformationForUnitset h;
    // Pieces are trimmed, and the blank one and the empty one after the last slash are dropped, so
    // two of four remain.
    h.ParseDependencies(L" a.map / /b.scen/");
    ASSERT_EQ(h.m_dependencies.size(), 2u);
    EXPECT_EQ(h.m_dependencies[0].m_strName, L"a.map");
    EXPECT_EQ(h.m_dependencies[1].m_strName, L"b.scen");

    CHeaderInformationForUnitset other;
    other.m_iUnitCount = 5;
    other.m_strDescription = L"d";
    other.m_names = {L"n"};
    // The name in the source does not come across, and the two dependencies parsed before are
    // gone. Whoever needs these lists has to read them again from the document.
    h.CopyAll(other);
    EXPECT_TRUE(h.m_dependencies.empty());
    EXPECT_TRUE(h.m_names.empty());
    EXPECT_EQ(h.m_iUnitCount, 5);
    EXPECT_EQ(h.GetDescription(), L"d");
}

TEST(HeaderOrdering, TextComparisonsAreOrdinal) {
    // Characters are compared by code: '9' is above '1' whatever follows, and 'B' (66) is below
    // 'a' (97). The catalogue's order of versions rests on this, so a numeric or case-blind
    // comparison would change which file counts as newest.
    EXPECT_TRUE(IsTextGreater(L"9", L"10"));
    EXPECT_FALSE(IsTextGreater(L"a", L"b"));
    EXPECT_TRUE(IsTextLess(L"B", L"a"));
}

}  // namespace
