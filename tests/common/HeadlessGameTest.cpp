// Whole games of computer players on the real server world: they reach their
// last turn, a seed always plays the same game (on any number of worker
// threads), a run without sleeps spends no time in pauses, on a small
// continent they fight it out, and on islands they ship their units across
// the sea.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include "CommonStateTestKit.h"
#include "bench/HeadlessGame.h"
#include "core/HeaderInformationForGame.h"
#include "core/ParallelFor.h"
#include "world/WorldBuilder.h"

namespace {

CHeadlessOptions SmallGame(unsigned seed) {
    CHeadlessOptions o;
    o.m_nPlayers = 3;
    o.m_nWidthCells = o.m_nHeightCells = 100;
    o.m_nTurns = 4;
    o.m_uSeed = seed;
    o.m_bNoSleeps = true;
    o.m_dTimeoutSeconds = 240.0;
    return o;
}

// Two players meeting by land on one small continent.
CHeadlessOptions WarOnASmallContinent() {
    CHeadlessOptions o;
    o.m_nPlayers = 2;
    o.m_nWidthCells = o.m_nHeightCells = 32;
    o.m_nTurns = 30;
    o.m_nLandForm = 6;  // one continent: the players meet by land
    o.m_uSeed = 1;
    o.m_bNoSleeps = true;
    o.m_dTimeoutSeconds = 240.0;
    return o;
}

// Where the game that keeps its autosave leaves it; gone when the program ends.
struct SKeptAutosave {
    std::string m_strPath =
        (std::filesystem::temp_directory_path() / ("qel-kept-autosave-" + std::to_string(::getpid()))).string();
    ~SKeptAutosave() {
        std::error_code ignored;
        std::filesystem::remove(m_strPath, ignored);
    }
} g_KeptAutosave;

// Seed 11's small game keeping its autosave, with the resource names counted
// from the start as in a program's first game.
CHeadlessOptions SmallGameKeepingItsAutosave() {
    CHeadlessOptions o = SmallGame(11);
    o.m_strKeepAutosave = g_KeptAutosave.m_strPath;
    return o;
}

// A whole game costs seconds under the sanitizers, and several checks read
// the same one: each is played once per program, on the given number of
// worker threads (0: the machine's own count). The thread test holds a seed to
// one game on any count, so a game is kept under the count it resolves to.
const CHeadlessResult& PlayedGame(const std::string& name, const CHeadlessOptions& options, int threads) {
    static std::map<std::pair<std::string, int>, CHeadlessResult> played;
    qel::SetParallelThreadCount(threads);
    const auto key = std::make_pair(name, qel::GetParallelThreadCount());
    auto found = played.find(key);
    if (found == played.end()) {
        if (!options.m_strKeepAutosave.empty()) CWorldBuilder::SetNameCounters(CBuilderNameCounters{});
        found = played.emplace(key, RunHeadlessGame(options, nullptr)).first;
    }
    qel::SetParallelThreadCount(0);
    return found->second;
}

std::vector<std::string> Counts(const CHeadlessResult& r) {
    std::vector<std::string> out;
    for (const CHeadlessTurn& t : r.m_Turns) out.push_back(std::to_string(t.m_nTurn) + ": " + t.Counts());
    return out;
}

TEST(HeadlessGame, SameSeedPlaysTheSameGameToTheLastTurn) {
    const CHeadlessResult& first = PlayedGame("kept", SmallGameKeepingItsAutosave(), 0);
    ASSERT_TRUE(first.m_bFinished) << first.m_strError;
    EXPECT_EQ(first.m_nEndReason, 3);  // the last turn was reached
    EXPECT_EQ(first.m_nEndTurn, 4);
    ASSERT_EQ(first.m_Turns.size(), 3u);  // turns 1 to 3 were processed
    EXPECT_EQ(first.m_Closing.m_nTurn, 4) << "the world is counted once more as the game ends";
    EXPECT_EQ(first.m_Closing.m_nCities, first.m_Turns.back().m_nCities);
    for (const CHeadlessTurn& t : first.m_Turns) {
        EXPECT_EQ(t.m_nPlans, 3) << "every computer player planned turn " << t.m_nTurn;
        EXPECT_GT(t.m_nCities, 0);
        EXPECT_GT(t.m_nOrders, 0) << "the computer players' units got orders for turn " << t.m_nTurn;
        EXPECT_DOUBLE_EQ(t.m_dPauses, 0.0) << "no pacing pause without sleeps";
        // Each CPU figure spans what its wall figure does: the server's on its
        // thread, the planning's on every thread the plans ran on.
        EXPECT_GT(t.m_dServerCpu, 0.0);
        EXPECT_LE(t.m_dServerCpu, t.m_dServer + 1e-3);
        EXPECT_GT(t.m_dPlanningCpu, 0.0);
        EXPECT_LE(t.m_dPlanningCpu, t.m_dPlanning * qel::GetParallelThreadCount() + 1e-2);
    }

    const CHeadlessResult again = RunHeadlessGame(SmallGame(11), nullptr);
    ASSERT_TRUE(again.m_bFinished) << again.m_strError;
    EXPECT_EQ(Counts(again), Counts(first));
    EXPECT_EQ(again.m_Closing.Counts(), first.m_Closing.Counts());
    EXPECT_EQ(again.m_nEndReason, first.m_nEndReason);
    EXPECT_EQ(again.m_nEndTurn, first.m_nEndTurn);
    EXPECT_EQ(again.m_Winners, first.m_Winners);
}

TEST(HeadlessGame, OnASmallContinentACityChangesHandsAndOnePlayerIsLeft) {
    const CHeadlessOptions o = WarOnASmallContinent();
    const CHeadlessResult& r = PlayedGame("war", o, 0);
    ASSERT_TRUE(r.m_bFinished) << r.m_strError;
    int captured = r.m_Closing.m_nCaptured, wars = 0;
    for (const CHeadlessTurn& t : r.m_Turns) {
        captured += t.m_nCaptured;
        wars = std::max(wars, t.m_nWars);
    }
    EXPECT_EQ(wars, 1) << "the two players went to war";
    EXPECT_GE(captured, 1) << "a city changed hands";

    // The war's own figures: declared once, fought, and the projects that
    // gave orders all accounted for as finished, abandoned or still open.
    int declared = 0, battles = 0, attacks = 0;
    int started[CHeadlessTurn::kProjectKinds] = {}, ended[CHeadlessTurn::kProjectKinds] = {}, finished = 0;
    for (const CHeadlessTurn& t : r.m_Turns) {
        declared += t.m_nWarsDeclared;
        battles += t.m_nBattles;
        attacks += t.m_nAttackOrders;
        EXPECT_LE(t.m_nAttackOrders, t.m_nUnitsWithOrders) << "turn " << t.m_nTurn;
        EXPECT_LE(t.m_nUnitsWithOrders, t.m_nUnits) << "turn " << t.m_nTurn;
        for (int k = 0; k < CHeadlessTurn::kProjectKinds; ++k) {
            started[k] += t.m_nProjectsStarted[k];
            ended[k] += t.m_nProjectsFinished[k] + t.m_nProjectsAbandoned[k];
            finished += t.m_nProjectsFinished[k];
        }
    }
    EXPECT_EQ(declared + r.m_Closing.m_nWarsDeclared, 1);
    EXPECT_GT(attacks, 0) << "units were ordered to attack";
    EXPECT_GT(battles + r.m_Closing.m_nBattles, 0) << "and fought";
    EXPECT_GT(finished, 0) << "some project reached its goal";
    for (int k = 0; k < CHeadlessTurn::kProjectKinds; ++k)
        EXPECT_EQ(started[k] - ended[k], r.m_nProjectsOpen[k]) << "projects of kind " << k;
    EXPECT_EQ(r.m_nEndReason, 1) << "the game ended with one player left, before its last turn";
    EXPECT_LT(r.m_nEndTurn, o.m_nTurns);
    EXPECT_EQ(r.m_Closing.m_nPlayersLeft, 1);
    EXPECT_EQ(r.m_Winners.size(), 1u);
}

// The shared data's searches and the players' plans run on the worker
// threads: a war of two on one continent, five players planning over the same
// shared data, and ten crowded players whose plans, made side by side, meet
// in warzones over the same regions from turn 5.
TEST(HeadlessGame, AWarOnASmallContinentPlaysAlikeOnOneTwoAndEightThreads) {
    const CHeadlessOptions war = WarOnASmallContinent();
    CHeadlessOptions five = SmallGame(3);
    five.m_nPlayers = 5;
    five.m_nLandForm = 4;  // continents: neighbours to plan against
    CHeadlessOptions ten = SmallGame(7);
    ten.m_nPlayers = 10;
    ten.m_nWidthCells = ten.m_nHeightCells = 150;
    ten.m_nTurns = 10;
    for (const auto& [name, o] : {std::pair{"war", war}, std::pair{"five", five}, std::pair{"ten", ten}}) {
        const CHeadlessResult& one = PlayedGame(name, o, 1);
        ASSERT_TRUE(one.m_bFinished) << one.m_strError;
        for (int threads : {2, 8}) {
            if (o.m_nPlayers > 2 && threads == 2) continue;
            const CHeadlessResult& many = PlayedGame(name, o, threads);
            ASSERT_TRUE(many.m_bFinished) << many.m_strError;
            const std::string game = std::to_string(o.m_nPlayers) + " players, " + std::to_string(threads) + " threads";
            EXPECT_EQ(Counts(many), Counts(one)) << game;
            EXPECT_EQ(many.m_Closing.Counts(), one.m_Closing.Counts()) << game;
            EXPECT_EQ(many.m_nEndTurn, one.m_nEndTurn) << game;
            EXPECT_EQ(many.m_Winners, one.m_Winners) << game;
        }
    }
}

TEST(HeadlessGame, OnAnIslandMapLandUnitsAreShippedAcrossAndTakeACity) {
    CHeadlessOptions o;
    o.m_nPlayers = 2;
    o.m_nWidthCells = o.m_nHeightCells = 80;  // seas large enough for harbours and their transports
    o.m_nTurns = 10;
    o.m_nLandForm = 2;  // one island per player
    o.m_uSeed = 4;
    o.m_bNoSleeps = true;
    o.m_dTimeoutSeconds = 240.0;
    const CHeadlessResult r = RunHeadlessGame(o, nullptr);
    ASSERT_TRUE(r.m_bFinished) << r.m_strError;
    int aboard = 0, captured = r.m_Closing.m_nCaptured, acrossSea = r.m_Closing.m_nCapturedAcrossSea;
    for (const CHeadlessTurn& t : r.m_Turns) {
        aboard = std::max(aboard, t.m_nAboard);
        captured += t.m_nCaptured;
        acrossSea += t.m_nCapturedAcrossSea;
    }
    EXPECT_GE(aboard, 1) << "a land unit was carried by a transport";
    EXPECT_GE(acrossSea, 1) << "a city was taken on an island where its taker held none";
    EXPECT_LE(acrossSea, captured);
}

// A league's row for a seed is the game of that seed: the seeds follow on
// from the first, and each game is summed on its own.
TEST(HeadlessGame, ALeagueRowIsTheGameOfItsSeedAndTheSumAddsTheRows) {
    CHeadlessOptions o;
    o.m_nPlayers = 2;
    o.m_nWidthCells = o.m_nHeightCells = 32;
    o.m_nTurns = 14;
    o.m_nLandForm = 6;
    o.m_uSeed = 1;
    o.m_bNoSleeps = true;
    o.m_dTimeoutSeconds = 240.0;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(RunHeadlessLeague(o, 2, out));
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text.push_back(static_cast<char>(c));
    std::fclose(out);

    // seed, wars, turns at war, attacks, battles, captures, built, end.
    const std::regex row(R"((\d+|sum) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+)  (.+?)  +(\S.*))");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::array<int, 6>> figures;
    std::vector<std::string> labels, ends;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        labels.push_back(m[1]);
        figures.push_back({std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]),
                           std::stoi(m[7])});
        ends.push_back(m[8]);
    }
    ASSERT_EQ(labels, (std::vector<std::string>{"1", "2", "sum"})) << text;
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(figures[2][i], figures[0][i] + figures[1][i]) << "column " << i;

    o.m_uSeed = 2;
    const CHeadlessResult second = RunHeadlessGame(o, nullptr);
    ASSERT_TRUE(second.m_bFinished) << second.m_strError;
    int built = second.m_Closing.m_nBuilt, captured = second.m_Closing.m_nCaptured, attacks = 0;
    for (const CHeadlessTurn& t : second.m_Turns) {
        built += t.m_nBuilt;
        captured += t.m_nCaptured;
        attacks += t.m_nAttackOrders;
    }
    EXPECT_EQ(figures[1][2], attacks);
    EXPECT_EQ(figures[1][4], captured);
    EXPECT_EQ(figures[1][5], built);
    EXPECT_EQ(ends[1], std::string(HeadlessEndReasonText(second.m_nEndReason)) + " at " +
                           std::to_string(second.m_nEndTurn));
    EXPECT_NE(text.find("games with wars "), std::string::npos) << text;
}

TEST(HeadlessGame, OptionsAreCheckedBeforeAGameStarts) {
    CHeadlessOptions o;
    std::string error;
    bool help = true;
    EXPECT_TRUE(ParseHeadlessOptions({"--players", "10", "--size", "250x240", "--turns", "100", "--seed", "7",
                                      "--level", "2", "--landform", "6", "--no-sleeps", "--save", "kept.game",
                                      "--league", "10"},
                                     o, error, help))
        << error;
    EXPECT_FALSE(help);
    EXPECT_EQ(o.m_nPlayers, 10);
    EXPECT_EQ(o.m_nWidthCells, 250);
    EXPECT_EQ(o.m_nHeightCells, 240);
    EXPECT_EQ(o.m_nTurns, 100);
    EXPECT_EQ(o.m_uSeed, 7u);
    EXPECT_EQ(o.m_nLevel, 2);
    EXPECT_EQ(o.m_nLandForm, 6);
    EXPECT_TRUE(o.m_bNoSleeps);
    EXPECT_EQ(o.m_strKeepAutosave, "kept.game");
    EXPECT_EQ(o.m_nLeague, 10);

    // Every option may be left out.
    CHeadlessOptions defaults;
    EXPECT_TRUE(ParseHeadlessOptions({}, defaults, error, help));
    EXPECT_EQ(defaults.m_nPlayers, CHeadlessOptions().m_nPlayers);
    EXPECT_TRUE(ParseHeadlessOptions({"--players", "4", "--help", "--bogus"}, defaults, error, help));
    EXPECT_TRUE(help) << "nothing after --help is read";
}

// The autosave of a seeded game from the server world on (the header and the
// settings hold the save time, the game id and the players' message ids).
// Its digest was taken from the save code before that was made faster, so any
// change to the saved bytes shows here; the file loads back. Resource names
// count on across games ("Food 1", "Food 5"), so the counters start over as in
// the first game of a process.
TEST(HeadlessGame, TheAutosaveOfASeededGameKeepsItsBytesAndLoadsBack) {
    const CHeadlessOptions o = SmallGameKeepingItsAutosave();
    const CHeadlessResult& r = PlayedGame("kept", o, 0);
    ASSERT_TRUE(r.m_bFinished) << r.m_strError;

    std::ifstream in(o.m_strKeepAutosave, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    CByteStream stream;
    stream.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(8);
    (void)stream.GetStringA();
    (void)stream.GetStringA();
    CHeaderInformationForGame header;
    ASSERT_TRUE(header.Read(stream));
    EXPECT_EQ(header.m_iCurrentTurn, 4);
    CWorldBuildDesc settings;
    ASSERT_TRUE(settings.Deserialize(stream));
    EXPECT_EQ(settings.m_Players.size(), 3u);
    uint64_t digest = 1469598103934665603ull;
    for (size_t i = static_cast<size_t>(stream.GetPosition()); i < bytes.size(); ++i)
        digest = (digest ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    EXPECT_EQ(digest, 0xea4346d785165626ull)
        << std::hex << digest << std::dec << " over " << bytes.size() - stream.GetPosition() << " bytes";

    // The run set and then cleared the folders: the kit sets its own.
    qel::test::CommonStateKit kit;
    std::filesystem::copy_file(o.m_strKeepAutosave, kit.Path("SavedGames", "Kept.game"));
    ASSERT_TRUE(kit.state.LoadGame(L"Kept.game", false, nullptr));
    ASSERT_NE(kit.state.GetServerWorld(), nullptr);
    EXPECT_EQ(kit.state.GetServerWorld()->GetCurrentTurn(), 4);
    EXPECT_EQ(static_cast<int>(kit.state.GetServerWorld()->GetAllObjects().size()), r.m_Closing.m_nObjects);
}

}  // namespace
