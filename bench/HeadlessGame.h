// A whole game of computer players without a window: a random world from a
// seed, the common state's new game, the turn server and the AI thread
// running until the last turn, and per-turn figures. The driver qel-headless
// and the tests run it.
//
// Messages the players send are executed at one fixed point of each turn
// (when the turn is due, under the world lock), so thread timing cannot
// change the game: the same seed gives the same game.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

struct CHeadlessOptions {
    int m_nPlayers = 3;
    int m_nWidthCells = 64, m_nHeightCells = 64;
    int m_nTurns = 5;  // the game ends at this turn
    unsigned m_uSeed = 1;
    int m_nLevel = 3;  // 1 Novice, 2 Veteran, 3 Elite
    int m_nLandForm = 2;  // the world builder's land forms: 0 small islands .. 6 one continent
    bool m_bNoSleeps = false;
    int m_nLeague = 0;      // above 0: that many games of consecutive seeds, and a table of their wars
    bool m_bQuiet = false;  // no line per turn (a league prints its own table)
    double m_dTimeoutSeconds = 3600.0;  // a game that stops moving for this long fails
    std::string m_strKeepAutosave;      // when set, the last autosave is copied there as the run ends
    // When set, the run stops at its next check once this turns nonzero (a
    // signal handler sets it; the handler itself does nothing else).
    const volatile std::sig_atomic_t* m_pStopRequested = nullptr;
};

// Reads the options the usage lists; any may be left out (its default
// stays). False with a message in `error` that names the option and what it
// takes. `help` is set by "--help" or "-h", and then nothing else is read.
bool ParseHeadlessOptions(const std::vector<std::string>& args, CHeadlessOptions& options, std::string& error,
                          bool& help);
// The usage: every option with its range and default.
std::string HeadlessUsage();

struct CHeadlessTurn {
    int m_nTurn = 0;
    double m_dWall = 0.0;          // from the last turn's start to this one's end
    double m_dServer = 0.0;        // the turn server's compute: turn, updates, autosave
    double m_dTurn = 0.0;          // of which the turn's processing
    double m_dPlanning = 0.0;      // every computer player's planning and the shared data
    double m_dPlanningMax = 0.0;   // the slowest player's planning
    double m_dRebuild = 0.0;       // the shared AI data's rebuild (within planning)
    double m_dPauses = 0.0;        // pacing pauses of both threads
    // Thread CPU of the same spans as m_dServer and m_dPlanning: what the
    // turn costs, whatever else the machine runs.
    double m_dServerCpu = 0.0, m_dPlanningCpu = 0.0;
    int m_nPlans = 0;
    int m_nObjects = 0, m_nUnits = 0, m_nCities = 0, m_nOrders = 0, m_nWars = 0, m_nMessages = 0;
    int m_nBuilt = 0;     // units that appeared since the last turn
    int m_nCaptured = 0;  // cities whose owner changed since the last turn
    // Of those, cities taken on land where the new owner held no city at the
    // last count: on an island map, taken from across the sea.
    int m_nCapturedAcrossSea = 0;
    int m_nAboard = 0;  // land units inside a ship or an aircraft
    int m_nPlayersLeft = 0;
    int m_nProjects = 0, m_nStrategies = 0;  // the computer players' planning passes for the turn
    // The war: pairs of nations that went to war since the last turn, units
    // ordered to attack, units with any order, and pairs of objects whose
    // combat began in the turn just processed.
    int m_nWarsDeclared = 0, m_nAttackOrders = 0, m_nUnitsWithOrders = 0, m_nBattles = 0;
    // Tactical projects that gave orders, by primary action (1 capture area
    // .. 6 protect area; 0 unused), followed from pass to pass by player,
    // action and first goal: started when new, finished when they stop
    // because the goal was taken or is gone, abandoned when they stop with
    // the goal still standing.
    static constexpr int kProjectKinds = 7;
    int m_nProjectsStarted[kProjectKinds] = {}, m_nProjectsFinished[kProjectKinds] = {},
        m_nProjectsAbandoned[kProjectKinds] = {};

    // The counts only (what the same seed must repeat).
    std::string Counts() const;
};

// One nation as the game ended (or as it was stopped).
struct CHeadlessNation {
    int m_nPlayer = 0;
    std::string m_strName;
    int m_nLevel = 0;        // 1 Novice, 2 Veteran, 3 Elite; 0 for another kind of player
    bool m_bOut = false;     // defeated or resigned
    bool m_bResigned = false;
    int m_nTurnOut = 0;      // the turn it left the game
    int m_nCities = 0, m_nUnits = 0;
    int m_nScore = 0;        // the population of its cities, what the end of a game ranks nations by
    float m_fStocks[4] = {};  // money, iron, oil, food at the end
};

struct CHeadlessResult {
    bool m_bFinished = false;  // the game reached its end
    bool m_bStopped = false;   // the stop flag ended the run first
    std::string m_strError;
    int m_nEndReason = 0;      // CEndGameState's end kind
    int m_nEndTurn = 0;
    std::vector<int> m_Winners;
    std::vector<CHeadlessTurn> m_Turns;
    // The counts as the game ended: what the last turn changed (the capture
    // that ends a game shows only here).
    CHeadlessTurn m_Closing;
    std::vector<CHeadlessNation> m_Nations;  // every nation of the settings, in player order
    // Tactical projects still giving orders as the game ended (neither
    // finished nor abandoned), by primary action.
    int m_nProjectsOpen[CHeadlessTurn::kProjectKinds] = {};
    double m_dServerCpu = 0.0, m_dAICpu = 0.0;  // thread CPU seconds
    long m_nPeakKb = 0;                         // the process's peak resident memory
};

// Plays the game; with `out`, writes one line per turn, the end and the
// closing table of the nations.
CHeadlessResult RunHeadlessGame(const CHeadlessOptions& options, std::FILE* out);

// A league: `games` seeded games (seeds options.m_uSeed, +1, ...) of the
// same settings, one after the other, and a table of what the computer
// players' wars came to, per game and in sum. False when a game did not end.
bool RunHeadlessLeague(const CHeadlessOptions& options, int games, std::FILE* out);

// The end reason in words ("conquest", "turn limit reached", ...).
const char* HeadlessEndReasonText(int endReason);
