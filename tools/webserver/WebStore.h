// The stand-in's stored state in SQLite: play-by-email games, seats and events,
// and the shared files that content searches list. Every statement is prepared
// with bound values, so no request text becomes SQL.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

struct PbemEvent {
    int64_t id = 0;
    std::string game;
    bool fromServer = false;
    int fromPlayer = 0;
    bool toServer = false;
    int toPlayer = 0;
    std::string type, data1, summary, data, localId;
};

// What a seat's host gave it when the game was created.
struct PbemSeatInvite {
    std::string flag, encryption;
    bool joined = false;  // the invited player has swapped the host's password for his own
};

// A game as the list of all games shows it: times as the server keeps them.
struct PbemGameTimes {
    std::string name, added, lastEvent;  // "YYYYMMDDhhmmss", "YYYY-MM-DD hh:mm:ss" or empty
};

// A seat's e-mail notifications ("1" or "0" each).
struct PbemNotifications {
    std::string email, onSubmitted, onProcessed;
};

class WebStore {
public:
    // ":memory:" keeps everything in memory. A new file is created readable by
    // its owner alone. passwordIterations: PBKDF2 rounds for new seat passwords.
    explicit WebStore(const std::string& path, int passwordIterations = 100000);
    ~WebStore();
    WebStore(const WebStore&) = delete;
    WebStore& operator=(const WebStore&) = delete;
    bool IsOpen() const { return m_db != nullptr; }
    // Why the database could not be opened (empty when it is open).
    const std::string& Error() const { return m_error; }
    // Runs a script of statements (the game host's own seed data).
    bool Exec(const std::string& sql);

    // Play-by-email
    bool GameExists(const std::string& game);
    // False when the game already exists.
    bool CreateGame(const std::string& game);
    int CountGames();
    // Removes the games that saw no event and were made more than seconds ago, with their seats.
    void RemoveUnplayedGames(int seconds);
    // 1 when the password is the seat's, 0 when not, -1 when the seat has none yet.
    int CheckSeatPassword(const std::string& game, int player, const std::string& password);
    void SetSeatPassword(const std::string& game, int player, const std::string& password);
    void SetSeatInvite(const std::string& game, int player, const PbemSeatInvite& invite);
    bool GetSeatInvite(const std::string& game, int player, PbemSeatInvite& out);
    // The newest event of the type addressed to the seat; false when none.
    bool LatestEventForSeat(const std::string& game, int player, const std::string& type, PbemEvent& out);
    // Stored bytes of the game's events.
    int64_t GameBytes(const std::string& game);
    int64_t AddEvent(const PbemEvent& e);
    // Events for a seat (player 0 = the server) with ids above afterId, in id order.
    std::vector<PbemEvent> EventsForSeat(const std::string& game, int player, int64_t afterId);
    bool GetEvent(int64_t id, PbemEvent& out);

    // Every game, by name.
    std::vector<PbemGameTimes> ListGames();
    void SetNotifications(const std::string& game, int player, const PbemNotifications& n);
    // False when the seat never set any.
    bool GetNotifications(const std::string& game, int player, PbemNotifications& out);

    // Shared files: one row per file, every column a listing key.
    std::vector<std::vector<std::pair<std::string, std::string>>> SharedFiles(int limit);

    // The connection and its lock, for pages that keep tables of their own.
    sqlite3* Handle() { return m_db; }
    std::mutex& HandleLock() { return m_lock; }

private:
    std::mutex m_lock;       // one statement at a time
    sqlite3* m_db = nullptr; // null when the database could not be opened
    std::string m_error;
    int m_iPasswordIterations;
    std::string m_strQuickKey;  // random per run: keys the digests of passwords found good
    std::mutex m_quickLock;
    std::map<std::pair<std::string, int>, std::pair<std::string, std::string>> m_quick;  // seat -> stored hash, digest
};
