// The qel-headless program as a user runs it: its usage, its refusals of bad
// values, the closing table of a short game and its end on a signal. Each
// run gets a temporary folder of its own, so what it leaves there shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "support/ProcessFolder.h"
#include "support/ProgramRun.h"

namespace {

using qel::test::RunningProgram;
using qel::test::RunProgram;
using qel::test::SProcessFolder;

// A missing folder gives false here. The is_directory test comes first because is_empty alone
// throws for a path that does not exist, so a run that removed the folder itself fails its check
// with a plain result.
bool IsEmptyFolder(const std::filesystem::path& folder) {
    return std::filesystem::is_directory(folder) && std::filesystem::is_empty(folder);
}

// Each expected line is a regular expression, not plain text: in "N +2" the " +" stands for one or
// more spaces, so the column widths of the help may change freely. The leading "\n  " ties the
// option to the start of an indented line, and text after the match is not checked.
TEST(HeadlessProgram, HelpListsEveryOptionWithItsRangeAndDefault) {
    for (const char* flag : {"--help", "-h"}) {
        const auto run = RunProgram({QEL_HEADLESS, flag});
        EXPECT_EQ(run.status, 0) << flag;
        EXPECT_TRUE(run.err.empty()) << run.err;
        for (const char* line : {"--players N +2 to 10, default 3", "--turns N +2 to 100000, default 5",
                                 "--seed N +0 to 2147483647, default 1", "--level N +1 to 3, default 3",
                                 "--landform N +0 to 6, default 2", "--size WxH +16 to 1000 cells each way, default 64x64",
                                 "--league N +1 to 1000: ", "--save FILE ", "--no-sleeps ", "--help "})
            EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\n  ") + line))) << line << " in\n" << run.out;
    }
}

TEST(HeadlessProgram, ABadValueNamesTheOptionAndWhatItTakes) {
    // One folder serves all the cases and is looked at once after the loop, so a file left by any
    // of the runs fails the test.
    SProcessFolder scratch("qel-headless-bad-");
    // The cases sit just outside each range (1 and 11 for 2 to 10, 2147483648 for a top of
    // 2147483647) or are malformed. "3x" must not be read as 3, a flag at the end of the line has
    // no value, and "--save --no-sleeps" must not take the second option as a file name.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--players", "11"}, "--players takes 2 to 10"},
        {{"--players", "1"}, "--players takes 2 to 10"},
        {{"--players", "3x"}, "--players takes 2 to 10"},
        {{"--players"}, "--players takes 2 to 10"},
        {{"--turns", "1"}, "--turns takes 2 to 100000"},
        {{"--seed", "-1"}, "--seed takes 0 to 2147483647"},
        {{"--seed", "2147483648"}, "--seed takes 0 to 2147483647"},
        {{"--level", "4"}, "--level takes 1 to 3"},
        {{"--landform", "7"}, "--landform takes 0 to 6"},
        {{"--size", "64"}, "--size takes WxH, 16 to 1000 cells each"},
        {{"--size", "15x64"}, "--size takes WxH, 16 to 1000 cells each"},
        {{"--size", "64x1001"}, "--size takes WxH, 16 to 1000 cells each"},
        {{"--league", "0"}, "--league takes 1 to 1000"},
        {{"--league"}, "--league takes 1 to 1000"},
        {{"--save"}, "--save takes a file name"},
        {{"--save", "--no-sleeps"}, "--save takes a file name"},
        {{"--speed", "3"}, "unknown option --speed"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {QEL_HEADLESS};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = RunProgram(args, {"TMPDIR=" + scratch.path.string()});
        EXPECT_EQ(run.status, 2) << c.message;
        // Only a part of the error text is compared, so the program may print more around it, such
        // as its usage.
        EXPECT_NE(run.err.find(std::string("qel-headless: ") + c.message), std::string::npos)
            << "wanted \"" << c.message << "\" in: " << run.err;
        EXPECT_TRUE(run.out.empty()) << "no game starts: " << run.out;
    }
    EXPECT_TRUE(IsEmptyFolder(scratch.path));
}

// A row of the closing table: name, level, status, cities, units, score,
// then the four stocks.
const std::regex kNationRow(
    R"(^(Player \d+) +(Novice|Veteran|Elite) +(alive|out \(turn \d+\)) +(\d+) +(\d+) +(\d+)( +\d+){4}$)");

TEST(HeadlessProgram, AFourPlayerGameEndsWithATableOfEveryNationAndKeepsItsSave) {
    SProcessFolder scratch("qel-headless-four-");
    // The save gets a folder of its own, apart from the temporary one, so that the two checks at
    // the end can tell a kept save from leftover scratch files.
    const std::filesystem::path save = scratch.path / "kept" / "Four.game";
    std::filesystem::create_directories(save.parent_path());
    const std::filesystem::path temp = scratch.path / "tmp";
    std::filesystem::create_directories(temp);
    const auto run = RunProgram({QEL_HEADLESS, "--players", "4", "--size", "64x64", "--turns", "3", "--seed", "5",
                                 "--level", "2", "--no-sleeps", "--save", save.string()},
                                {"TMPDIR=" + temp.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::istringstream lines(run.out);
    std::string line, atTheEnd;
    bool ended = false, header = false;
    std::vector<std::string> kept;  // the table's rows
    while (std::getline(lines, line)) {
        // rfind with position 0 is a prefix test. The |= keeps a match found earlier while the
        // loop reads on to the table.
        ended |= line.rfind("end: turn limit reached at turn 3  winners", 0) == 0;
        if (line.rfind("at the end: ", 0) == 0) atTheEnd = line;
        if (std::regex_match(line, std::regex(R"(^nation +level +status +cities +units +score +money +iron +oil +food$)"))) header = true;
        // Rows count only once the header has been seen, so a line about a player printed during
        // the game is not taken for a row of the table.
        if (header && line.rfind("Player ", 0) == 0) kept.push_back(line);
    }
    EXPECT_TRUE(ended) << run.out;
    ASSERT_TRUE(header) << run.out;
    ASSERT_EQ(kept.size(), 4u) << run.out;
    int cities = 0, units = 0, alive = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        std::smatch m;
        // The whole row has to match. Groups 1 to 6 are name, level, status, cities, units and
        // score; the stocks are checked for their form alone.
        ASSERT_TRUE(std::regex_match(kept[i], m, kNationRow)) << kept[i];
        // Rows must come in player order without gaps: index 0 is Player 1, index 3 is Player 4.
        EXPECT_EQ(m[1].str(), "Player " + std::to_string(i + 1));
        // The run passes --level 2, which the table shows as Veteran for each nation.
        EXPECT_EQ(m[2].str(), "Veteran");
        alive += m[3].str() == "alive";
        EXPECT_GE(std::stoi(m[4].str()), 1) << "every nation starts with a city: " << kept[i];
        EXPECT_GE(std::stoi(m[6].str()), 1) << "a city's population scores: " << kept[i];
        cities += std::stoi(m[4].str());
        units += std::stoi(m[5].str());
    }
    // The nations' figures agree with the world's counts (neutral cities and
    // units count there too).
    std::smatch counts;
    // Group 1 is the world's units, group 2 its cities and group 3 its players, taken from the
    // last "at the end: " line of the output.
    ASSERT_TRUE(std::regex_search(atTheEnd, counts, std::regex(R"(units (\d+) cities (\d+) .* players (\d+) )")))
        << atTheEnd;
    EXPECT_LE(units, std::stoi(counts[1].str()));
    EXPECT_LE(cities, std::stoi(counts[2].str()));
    // Unlike units and cities, players have no neutral share, so this count must agree exactly.
    EXPECT_EQ(alive, std::stoi(counts[3].str()));

    EXPECT_GT(std::filesystem::file_size(save), 1000u) << "the last save is kept";
    // Counts the entries of the folder: a default-made directory iterator is the end. A second
    // file, such as a partly written save, would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(save.parent_path()), {}), 1)
        << "nothing but the save is left beside it";
    EXPECT_TRUE(IsEmptyFolder(temp)) << "the scratch folder is removed";
}

// Waits until a game is truly under way, signals it, and then checks that it still closes in
// order: exit status, end line, table and an empty temporary folder.
TEST(HeadlessProgram, ASignalStopsTheGameAndRemovesItsScratchFolder) {
    for (int signal : {SIGINT, SIGTERM}) {
        SProcessFolder scratch("qel-headless-signal-" + std::to_string(signal) + "-");
        // 100000 is the highest number of turns the program takes, so the game does not reach its
        // limit before the signal comes.
        RunningProgram program({QEL_HEADLESS, "--players", "2", "--size", "48x48", "--turns", "100000", "--seed", "2",
                                "--no-sleeps"},
                               {"TMPDIR=" + scratch.path.string()});
        ASSERT_TRUE(program.Started());
        std::string line;
        bool turned = false;
        while (!turned && program.ReadLine(line)) turned = line.rfind("turn ", 0) == 0;
        // The loop above also ends when there is no more output to read, so a program that quit
        // early is caught here and not signalled.
        ASSERT_TRUE(turned) << "a turn was played";
        // Without this check the empty folder at the end would prove nothing, as the game might
        // never have written there.
        EXPECT_FALSE(IsEmptyFolder(scratch.path)) << "the game plays in its scratch folder";
        program.Signal(signal);
        const auto run = program.Finish();
        // The shell's convention for a program ended by a signal: 128 + 2 = 130 for SIGINT and 128
        // + 15 = 143 for SIGTERM.
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_NE(run.out.find("end: stopped before the game ended"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nPlayer 2 "), std::string::npos) << "the table closes a stopped game too";
        EXPECT_TRUE(IsEmptyFolder(scratch.path)) << "signal " << signal;
    }
}

}  // namespace
