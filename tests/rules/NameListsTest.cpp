/*
 * Exercises the parsing of name lists and the generation of unit and airfield names that do not
 * clash. The first tests feed text straight into a list and inspect its entries, flags, categories
 * and keyword pairs. Later ones draw names with a list of used names, either built up by the test
 * or collected from a fake world. The last one runs the program's own lists from several threads,
 * where each thread adds its results to a private world so that later draws can see them.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "rules/NameLists.h"
#include "support/TestSupport.h"
#include "UnitImageTestSupport.h"

namespace {

// A world of fixed players and names.
class CFakeNameWorld : public INameListWorld {
public:
    bool GetPlayerFlagName(int player, CString& flagName) const override {
        // Slot 0 of m_flags is only a filler that lets the player number serve as the index, so
        // player 0 is refused along with negative and too large numbers.
        if (player < 1 || player >= static_cast<int>(m_flags.size())) return false;
        flagName = m_flags[player];
        return true;
    }
    void CollectAirfieldNames(std::vector<CString>& names) const override {
        names.insert(names.end(), m_airfields.begin(), m_airfields.end());
    }
    void CollectUnitNames(int player, std::vector<CString>& names) const override {
        // Only the asking player's units are reported, so the same unit name may exist once for
        // each player.
        for (const auto& [owner, name] : m_units)
            if (owner == player) names.push_back(name);
    }

    std::vector<CString> m_flags{L"", L"Data\\Images\\Flags\\Brazil.bmp", L"Data\\Images\\Flags\\Canada.bmp"};
    std::vector<CString> m_airfields;
    std::vector<std::pair<int, CString>> m_units;
};

// Reduces the entries to their template texts in list order, so that a whole parse result can be
// compared at once.
std::vector<CString> Templates(const CNameList& list) {
    std::vector<CString> out;
    for (const CUnitNameItem& item : list.GetEntries()) out.push_back(item.m_strTemplate);
    return out;
}

}  // namespace

TEST(NameLists, LinesAreCutAsTheFileFormatSays) {
    struct Case {
        const wchar_t* text;
        std::vector<CString> templates;
    };
    for (const Case& c : {
             Case{L"Alpha\r\nBeta\r\n", {L"Alpha", L"Beta"}},
             Case{L"Alpha\nBeta\n", {L"Alph", L"Bet"}},         // bare LF: last character lost
             Case{L"Alpha\r\nBeta", {L"Alpha"}},                // no line break: ignored
             Case{L"\r\n\r\nA\r\n\nAB\r\n", {L"A", L"AB"}},  // CR LF alone, and LF alone, skipped
             Case{L" Padded \r\n// note\r\n", {L" Padded "}},   // spaces kept, comments dropped
             Case{L"*Unknown=1\r\n*Category=X\r\nName\r\n", {L"Name"}},
         }) {
        // A fresh list for each case keeps entries and flag or category settings from carrying
        // over.
        CNameList list(false);
        list.Parse(c.text);
        EXPECT_EQ(Templates(list), c.templates) << qel::WideToUtf8(CString(c.text));
    }
}

TEST(NameLists, FlagsCategoriesAndKeywords) {
    CNameList units(true);
    // Flag and category lines apply to the names that follow them. "One" gets the first pair of
    // lines, "Orphan" comes after an empty flag line, and "Boat" has the replaced category and
    // flag.
    units.Parse(
        L"*Keyword [100TH]=[100NUMBER]th,1th=1st,1st=first,,x\r\n"
        L"*Flag=Brazil,*,Brazil\r\n*Category=Infantry,,Armour,\r\n"
        L"One\r\n*Flag=\r\nOrphan\r\n*Category=Ships\r\n*Flag=Cuba\r\nBoat\r\n");
    ASSERT_EQ(units.GetEntries().size(), 3u);
    const CUnitNameItem& one = units.GetEntries()[0];
    // The second "Brazil" is dropped as a duplicate, while the empty piece between two commas
    // survives in the categories below.
    EXPECT_EQ(one.m_flags, (std::vector<CString>{L"Brazil", L"*"}));
    EXPECT_EQ(one.m_categories, (std::vector<CString>{L"Infantry", L"", L"Armour"}));
    EXPECT_TRUE(units.GetEntries()[1].m_flags.empty());
    EXPECT_EQ(units.GetEntries()[2].m_categories, std::vector<CString>{L"Ships"});
    EXPECT_EQ(units.GetOrdinalTemplate(), CString(L"[100NUMBER]th"));
    // The text before the first comma is the ordinal template. The other four pieces are pairs:
    // "1th=1st", "1st=first", an empty one, and "x", which has no equals sign and so gets an empty
    // second half.
    ASSERT_EQ(units.GetOrdinalPairs().size(), 4u);
    EXPECT_EQ(units.GetOrdinalPairs()[2].m_strFirst, CString(L""));
    EXPECT_EQ(units.GetOrdinalPairs()[3].m_strFirst, CString(L"x"));
    EXPECT_EQ(units.GetOrdinalPairs()[3].m_strSecond, CString(L""));

    // The pairs chain: "1th" -> "1st" -> "first".
    bool sawFirst = false;
    // The number is random, so seeds are tried until a 1 is drawn. In the meantime neither
    // intermediate form may ever come out, which shows that the replacements run through to the
    // end of the chain.
    for (int seed = 0; seed < 400 && !sawFirst; ++seed) {
        qel::SRand(seed);
        const CString ordinal = units.MakeOrdinalText();
        EXPECT_NE(ordinal, CString(L"1th"));
        EXPECT_NE(ordinal, CString(L"1st"));
        sawFirst = ordinal == CString(L"first");
    }
    EXPECT_TRUE(sawFirst);

    // One draw for every "[100NUMBER]", one ordinal for every "[100TH]".
    CNameList list(false);
    list.Parse(L"*Keyword [100TH]=<[100NUMBER]>\r\n");
    for (int i = 0; i < 20; ++i) {
        const CString name = list.FillTemplate(L"[100NUMBER]-[100NUMBER] [100TH]/[100TH]");
        const int dash = name.Find(L'-'), space = name.Find(L' '), slash = name.Find(L'/');
        // In a text such as "7-7 <3>/<3>" the dash is at 1, the space at 3 and the slash at 7, so
        // this compares "7" with "7" and the next line "<3>" with "<3>".
        EXPECT_EQ(name.Left(dash), name.Mid(dash + 1, space - dash - 1));
        EXPECT_EQ(name.Mid(space + 1, slash - space - 1), name.Mid(slash + 1));
    }
}

TEST(NameLists, SixLineFixtureNamesWithoutClashes) {
    CNameList list(true);
    ASSERT_TRUE(list.LoadFile(CString(QEL_TEST_FIXTURES "/UnitNames.txt")));
    ASSERT_EQ(Templates(list), (std::vector<CString>{L"[100TH] Brazilian Rifles", L"Fixed Guard"}));

    qel::SRand(1);
    std::vector<CString> used;
    std::set<CString> seen;
    for (int i = 0; i < 60; ++i) {
        const CString name = list.Generate(L"Brazil", L"Infantry", used);
        // An empty result means that no unused name was found, which is a valid end here as long
        // as more than 20 names came before it.
        if (name.IsEmpty()) break;
        EXPECT_TRUE(seen.insert(name).second) << qel::WideToUtf8(name);
        used.push_back(name);
    }
    EXPECT_GT(seen.size(), 20u);

    // Another flag only gets the entries for any nation, then nothing.
    EXPECT_EQ(list.Generate(L"Cuba", L"Armour", {}), CString(L"Fixed Guard"));
    // With its only match already used, the list returns an empty string and does not repeat a
    // name.
    EXPECT_EQ(list.Generate(L"Cuba", L"Armour", {L"Fixed Guard"}), CString());
    // Categories and flags compare exactly.
    EXPECT_EQ(list.Generate(L"Brazil", L"infantry", {}), CString());
    // "Fixed Guard" is passed as used because it is open to any nation. It would otherwise be
    // returned and hide whether "brazil" was matched.
    EXPECT_EQ(list.Generate(L"brazil", L"Armour", {L"Fixed Guard"}), CString());
}

TEST(NameLists, WorldDecidesWhichNamesClash) {
    CNameList units(true);
    units.Parse(L"*Flag=*\r\n*Category=Infantry\r\nGuard\r\n");
    CFakeNameWorld world;
    world.m_units = {{2, L"Guard"}};
    // The generators use the program's lists; the filtering is the list's own.
    std::vector<CString> player1, player2;
    // Stays empty because the only "Guard" belongs to player 2, so the name is still free for
    // player 1 and taken for player 2.
    world.CollectUnitNames(1, player1);
    world.CollectUnitNames(2, player2);
    EXPECT_EQ(units.Generate(L"Brazil", L"Infantry", player1), CString(L"Guard"));
    EXPECT_EQ(units.Generate(L"Canada", L"Infantry", player2), CString());
}

// The program's own lists from the default data: loaded once, even when the
// first requests come from several threads at once, and never a clash.
TEST(NameLists, DefaultDataFromSeveralThreads) {
    // Set before the threads start and cleared only after they are joined, because the first
    // request from any of them may load the lists from this folder.
    qel::SetDataFolder(qel::test::RepoDataFolder());
    CFakeNameWorld world;
    world.m_airfields = {L"Greyfen Field", L"Windrow Strip"};
    // Sized in advance so that each thread writes only to its own slot t and the outer vectors
    // never reallocate while threads run.
    std::vector<std::vector<CString>> unitNames(8), airfieldNames(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the thread may still be
        // starting.
        threads.emplace_back([&, t] {
            qel::SRand(static_cast<unsigned>(t + 1));
            // The private copy collects this thread's names without locking. Threads do not see
            // each other's names, so uniqueness is checked per thread below.
            CFakeNameWorld own = world;
            for (int i = 0; i < 40; ++i) {
                const int player = 1 + i % 2;
                const CString unit = GenerateUnitName(own, player, L"Infantry");
                const CString airfield = GenerateAirfieldName(own, player);
                if (!unit.IsEmpty()) own.m_units.emplace_back(player, unit);
                if (!airfield.IsEmpty()) own.m_airfields.push_back(airfield);
                // Empty results are stored too, so index i always matches the player 1 + i % 2
                // that the checks work out again.
                unitNames[t].push_back(unit);
                airfieldNames[t].push_back(airfield);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    qel::SetDataFolder(CString());

    EXPECT_GT(GetUnitNameList().GetEntries().size(), 50u);
    EXPECT_GT(GetAirfieldNameList().GetEntries().size(), 20u);
    for (int t = 0; t < 8; ++t) {
        std::set<std::pair<int, CString>> units;
        // Airfield names must be unique across both players and differ from the two that existed
        // at the start, whereas unit names are keyed by player.
        std::set<CString> airfields(world.m_airfields.begin(), world.m_airfields.end());
        for (int i = 0; i < 40; ++i) {
            ASSERT_FALSE(unitNames[t][i].IsEmpty());
            ASSERT_FALSE(airfieldNames[t][i].IsEmpty());
            EXPECT_TRUE(units.insert({1 + i % 2, unitNames[t][i]}).second);
            EXPECT_TRUE(airfields.insert(airfieldNames[t][i]).second);
            // A remaining bracket would mean that a keyword of the template was not filled in.
            EXPECT_EQ(unitNames[t][i].Find(L'['), -1);
        }
    }
}
