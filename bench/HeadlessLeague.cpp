// A league of headless games: the same settings over consecutive seeds, and
// what the computer players' wars came to in each game and in all of them.
#include <algorithm>
#include <string>
#include <vector>

#include "bench/HeadlessGame.h"

namespace {

// Plays one seeded game after another and boils each down to a summary of its wars, printed as a
// row of a table as soon as that game is over. A result's turns and its closing count are added
// through the same code into one record per game, and every record is then folded into a running
// total of the same type, so one printing routine serves both the game rows and the sum row. Since
// the games run in order and share only that total, a stop request leaves the rows already printed
// but no sum.
constexpr const char* kProjectNames[CHeadlessTurn::kProjectKinds] = {
    "other", "capture area", "degrade city", "destroy units", "submarine zone", "ship zone", "protect area"};

// One game's figures, summed over its turns and the closing count.
struct SLeagueGame {
    unsigned m_uSeed = 0;
    bool m_bFinished = false;
    std::string m_strEnd;
    int m_nWarsDeclared = 0, m_nTurnsAtWar = 0, m_nAttackOrders = 0, m_nBattles = 0, m_nCaptured = 0, m_nBuilt = 0;
    // Filled from the nations that are out without having resigned, e.g. "3@120" for player 3
    // conquered on turn 120.
    std::vector<std::string> m_Eliminated;  // "player@turn", conquered nations only
    int m_nConquestsBefore200 = 0;
    std::vector<double> m_OrderedPerTen;    // mean units with orders over turns 1-10, 11-20, ...
    int m_nStarted[CHeadlessTurn::kProjectKinds] = {}, m_nFinished[CHeadlessTurn::kProjectKinds] = {},
        m_nAbandoned[CHeadlessTurn::kProjectKinds] = {}, m_nOpen[CHeadlessTurn::kProjectKinds] = {};
};

// Takes the closing count as well as ordinary turns, so the caller must first zero any field that
// would be counted twice there.
void AddTurn(SLeagueGame& game, const CHeadlessTurn& t) {
    game.m_nWarsDeclared += t.m_nWarsDeclared;
    // The comparison adds at most 1, so this counts turns with some war going on, not wars: three
    // wars lasting the same five turns give 5.
    game.m_nTurnsAtWar += t.m_nWars > 0;
    game.m_nAttackOrders += t.m_nAttackOrders;
    game.m_nBattles += t.m_nBattles;
    game.m_nCaptured += t.m_nCaptured;
    game.m_nBuilt += t.m_nBuilt;
    for (int k = 0; k < CHeadlessTurn::kProjectKinds; ++k) {
        game.m_nStarted[k] += t.m_nProjectsStarted[k];
        game.m_nFinished[k] += t.m_nProjectsFinished[k];
        game.m_nAbandoned[k] += t.m_nProjectsAbandoned[k];
    }
}

// Needs nothing from the game but its result, and also works for a run that failed: whatever turns
// were recorded are summed, and the end text then carries the error.
SLeagueGame Summarise(unsigned seed, const CHeadlessResult& r) {
    SLeagueGame game;
    game.m_uSeed = seed;
    game.m_bFinished = r.m_bFinished;
    for (const CHeadlessTurn& t : r.m_Turns) AddTurn(game, t);
    // The closing count holds what the last turn did; its orders are not a turn's.
    CHeadlessTurn closing = r.m_Closing;
    closing.m_nWars = 0;
    closing.m_nAttackOrders = 0;
    AddTurn(game, closing);
    std::vector<double> sums;
    std::vector<int> counts;
    for (const CHeadlessTurn& t : r.m_Turns) {
        // Turns count from 1, so 1 is taken off first: turn 10 gives 9 / 10 = 0 and turn 11 gives
        // 10 / 10 = 1. The max keeps a turn 0 in the first bucket rather than letting a negative
        // number turn into a huge index.
        const size_t bucket = static_cast<size_t>(std::max(0, t.m_nTurn - 1) / 10);
        if (sums.size() <= bucket) {
            sums.resize(bucket + 1, 0.0);
            counts.resize(bucket + 1, 0);
        }
        sums[bucket] += t.m_nUnitsWithOrders;
        ++counts[bucket];
    }
    // A bucket that was only created by growing past it has a count of 0 and gets a mean of 0
    // instead of a division by zero.
    for (size_t i = 0; i < sums.size(); ++i) game.m_OrderedPerTen.push_back(counts[i] ? sums[i] / counts[i] : 0.0);
    for (const CHeadlessNation& n : r.m_Nations)
        if (n.m_bOut && !n.m_bResigned) {
            game.m_Eliminated.push_back(std::to_string(n.m_nPlayer) + "@" + std::to_string(n.m_nTurnOut));
            // Adds 1 for a conquest on turn 199 or earlier; one on turn 200 is listed above but
            // not counted here.
            game.m_nConquestsBefore200 += n.m_nTurnOut < 200;
        }
    for (int k = 0; k < CHeadlessTurn::kProjectKinds; ++k) game.m_nOpen[k] = r.m_nProjectsOpen[k];
    // An end reason of 0 means the game reached no end, so the text falls back to the error, or to
    // "did not end" when there is none.
    game.m_strEnd = r.m_nEndReason ? std::string(HeadlessEndReasonText(r.m_nEndReason)) + " at " +
                                         std::to_string(r.m_nEndTurn)
                                   : (r.m_strError.empty() ? std::string("did not end") : "error: " + r.m_strError);
    return game;
}

// Gives for instance "capture area 5/2/1/2" for five started, two finished, one abandoned and two
// still open. Kind 0 is left out, and so is a kind whose four numbers are all zero.
std::string Projects(const SLeagueGame& g) {
    std::string text;
    for (int k = 1; k < CHeadlessTurn::kProjectKinds; ++k) {
        if (!g.m_nStarted[k] && !g.m_nFinished[k] && !g.m_nAbandoned[k] && !g.m_nOpen[k]) continue;
        if (!text.empty()) text += ", ";
        text += std::string(kProjectNames[k]) + " " + std::to_string(g.m_nStarted[k]) + "/" +
                std::to_string(g.m_nFinished[k]) + "/" + std::to_string(g.m_nAbandoned[k]) + "/" +
                std::to_string(g.m_nOpen[k]);
    }
    return text.empty() ? "none" : text;
}

// The column widths must match the heading that RunHeadlessLeague prints, or the table no longer
// lines up.
void PrintGame(std::FILE* out, const char* label, const SLeagueGame& g) {
    std::string eliminated;
    for (const std::string& e : g.m_Eliminated) eliminated += (eliminated.empty() ? "" : " ") + e;
    std::string ordered;
    char number[32];
    for (double v : g.m_OrderedPerTen) {
        std::snprintf(number, sizeof number, "%s%.0f", ordered.empty() ? "" : " ", v);
        ordered += number;
    }
    std::fprintf(out, "%-6s %5d %5d %7d %7d %6d %6d  %-26s  %s\n", label, g.m_nWarsDeclared, g.m_nTurnsAtWar,
                 g.m_nAttackOrders, g.m_nBattles, g.m_nCaptured, g.m_nBuilt, g.m_strEnd.c_str(),
                 eliminated.empty() ? "-" : eliminated.c_str());
    if (!ordered.empty()) std::fprintf(out, "       units with orders per 10 turns: %s\n", ordered.c_str());
    std::fprintf(out, "       projects started/finished/abandoned/open: %s\n", Projects(g).c_str());
}

}  // namespace

// Returns true only if every game finished. A game that fails does not end the league: its row
// shows why, and the next seed is still played.
bool RunHeadlessLeague(const CHeadlessOptions& options, int games, std::FILE* out) {
    if (out) {
        std::fprintf(out, "league: %d games of %d players, %dx%d cells, %d turns, level %d, land form %d, seeds %u..%u\n",
                     games, options.m_nPlayers, options.m_nWidthCells, options.m_nHeightCells, options.m_nTurns,
                     options.m_nLevel, options.m_nLandForm, options.m_uSeed,
                     options.m_uSeed + static_cast<unsigned>(std::max(0, games - 1)));
        std::fprintf(out, "%-6s %5s %5s %7s %7s %6s %6s  %-26s  %s\n", "seed", "wars", "w.trn", "attacks", "battles",
                     "capt", "built", "end", "eliminated (player@turn)");
        // Flushed here and after each row, so progress shows while a long game is still running.
        std::fflush(out);
    }
    SLeagueGame total;
    bool allFinished = true;
    int withWars = 0, withCaptures = 0, withConquest = 0;
    for (int i = 0; i < games; ++i) {
        CHeadlessOptions one = options;
        one.m_uSeed = options.m_uSeed + static_cast<unsigned>(i);
        one.m_bQuiet = true;
        const CHeadlessResult result = RunHeadlessGame(one, nullptr);
        // Leaves before the row and the sum are printed, as a game cut short would distort both.
        if (result.m_bStopped) return false;
        const SLeagueGame game = Summarise(one.m_uSeed, result);
        allFinished = allFinished && game.m_bFinished;
        // These three count games, not events: a game with four declared wars adds 1 to withWars.
        withWars += game.m_nWarsDeclared > 0;
        withCaptures += game.m_nCaptured > 0;
        withConquest += game.m_nConquestsBefore200 > 0;
        total.m_nWarsDeclared += game.m_nWarsDeclared;
        total.m_nTurnsAtWar += game.m_nTurnsAtWar;
        total.m_nAttackOrders += game.m_nAttackOrders;
        total.m_nBattles += game.m_nBattles;
        total.m_nCaptured += game.m_nCaptured;
        total.m_nBuilt += game.m_nBuilt;
        total.m_Eliminated.insert(total.m_Eliminated.end(), game.m_Eliminated.begin(), game.m_Eliminated.end());
        for (int k = 0; k < CHeadlessTurn::kProjectKinds; ++k) {
            total.m_nStarted[k] += game.m_nStarted[k];
            total.m_nFinished[k] += game.m_nFinished[k];
            total.m_nAbandoned[k] += game.m_nAbandoned[k];
            total.m_nOpen[k] += game.m_nOpen[k];
        }
        // Games may differ in length, so the total grows to the longest one seen so far.
        if (total.m_OrderedPerTen.size() < game.m_OrderedPerTen.size())
            total.m_OrderedPerTen.resize(game.m_OrderedPerTen.size(), 0.0);
        // Each game adds its share of a mean over all games. One that ended early adds nothing to
        // later buckets: with 4 games, of which two reach a bucket with means 8 and 12, the sum
        // row shows 2 + 3 = 5.
        for (size_t b = 0; b < game.m_OrderedPerTen.size(); ++b)
            total.m_OrderedPerTen[b] += game.m_OrderedPerTen[b] / games;
        if (out) {
            PrintGame(out, std::to_string(one.m_uSeed).c_str(), game);
            std::fflush(out);
        }
    }
    if (out) {
        // The count is read before the list is emptied; the sum row then shows "-" under
        // eliminated, since player numbers from different games would mean nothing together.
        total.m_strEnd = std::to_string(total.m_Eliminated.size()) + " nations conquered";
        const std::vector<std::string> eliminated = std::move(total.m_Eliminated);
        total.m_Eliminated.clear();
        PrintGame(out, "sum", total);
        std::fprintf(out, "games with wars %d of %d, with captures %d, with a nation conquered before turn 200 %d\n",
                     withWars, games, withCaptures, withConquest);
        std::fflush(out);
    }
    return allFinished;
}
