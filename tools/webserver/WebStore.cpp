/*
 * Keeps play-by-email games, seats, events, notifications and shared file listings in one SQLite
 * connection. The constructor opens the database and creates its tables; after that, methods hold
 * m_lock while they run short statements through the Statement wrapper, which binds values by
 * position and reads columns back. Seat passwords go in as salted PBKDF2 text and are recomputed
 * outside the locks, with a second map under its own mutex remembering recent successes. Events
 * carry rising ids, which readers use to fetch only what is newer than they have. A game must
 * first go through CreateGame to get the times row that AddEvent updates and RemoveUnplayedGames
 * consults.
 */
#include "WebStore.h"

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A prepared statement that finalizes itself.
class Statement {
public:
    // When preparing fails, m_stmt stays null. Step and Run then return false, so callers see a
    // failed statement as "no row" or "not done".
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // Parameter positions count from 1, while the column numbers in Text and Int count from 0.
    // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound.
    // Returning the statement allows chained calls.
    Statement& Bind(int i, const std::string& s) {
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Same as the text form, but the value is stored as a blob, so SQLite treats it as raw bytes
    // instead of characters.
    Statement& BindBlob(int i, const std::string& s) {
        sqlite3_bind_blob(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    // For queries: true while there is a row to read, false at the end and also on an error, so a
    // loop over Step ends in both cases.
    bool Step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    // For statements that return no rows: true only when the statement ran to completion.
    bool Run() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_DONE; }
    // Reads by pointer and length, so bytes after an embedded zero survive. The bytes are copied
    // because SQLite's pointer is only good until the next step or finalize. NULL and zero-length
    // values both come back as an empty string.
    std::string Text(int col) {
        const void* p = sqlite3_column_blob(m_stmt, col);
        int n = sqlite3_column_bytes(m_stmt, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    int64_t Int(int col) { return sqlite3_column_int64(m_stmt, col); }
    sqlite3_stmt* Get() { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Run at each open, so the tables must stay IF NOT EXISTS; a column added here does not reach a
// table that already exists. The (game, player) primary keys are what let INSERT OR REPLACE
// overwrite a seat's row instead of adding a second one. AUTOINCREMENT keeps event ids from being
// reused, so a reader's last seen id stays a valid starting point.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS games (name TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS game_times (name TEXT PRIMARY KEY, added TEXT, last_event TEXT);
CREATE TABLE IF NOT EXISTS notifications (game TEXT, player INTEGER, email TEXT, on_submitted TEXT,
  on_processed TEXT, PRIMARY KEY (game, player));
CREATE TABLE IF NOT EXISTS seats (game TEXT, player INTEGER, password TEXT, PRIMARY KEY (game, player));
CREATE TABLE IF NOT EXISTS seat_invites (game TEXT, player INTEGER, flag TEXT, encryption TEXT, joined INTEGER,
  PRIMARY KEY (game, player));
CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, game TEXT, from_server INTEGER,
  from_player INTEGER, to_server INTEGER, to_player INTEGER, type TEXT, data1 TEXT, summary TEXT,
  data BLOB, local_id TEXT);
CREATE TABLE IF NOT EXISTS shared_files (FileType TEXT, FileUID TEXT, FileThread TEXT, Title TEXT,
  Author TEXT, Version TEXT, ReqAppVersion TEXT, Dependencies TEXT, RequiredMediaFiles TEXT,
  ScenarioUnitsetUniqueId TEXT, ScenarioUnitsetFileId TEXT, ScenarioNations TEXT, NumberOfPlayers TEXT,
  Thumbnail TEXT, MapWidth TEXT, MapHeight TEXT, WrapRight TEXT, WrapBottom TEXT, Score TEXT,
  Popularity TEXT, Votes TEXT, DownloadCount TEXT, DownloadSize TEXT, CommentCount TEXT,
  Description TEXT, OriginalUploadDate TEXT, Shared TEXT);
)";

// The column numbers follow the order of the SELECT list in kEventColumns; change both together.
// The statement must be standing on a row.
PbemEvent ReadEvent(Statement& s) {
    PbemEvent e;
    e.id = s.Int(0);
    e.game = s.Text(1);
    e.fromServer = s.Int(2) != 0;
    e.fromPlayer = static_cast<int>(s.Int(3));
    e.toServer = s.Int(4) != 0;
    e.toPlayer = static_cast<int>(s.Int(5));
    e.type = s.Text(6);
    e.data1 = s.Text(7);
    e.summary = s.Text(8);
    e.data = s.Text(9);
    e.localId = s.Text(10);
    return e;
}

// Writes two lower-case digits per byte, high half first: 0x3f gives '3' (0x3f >> 4) and then 'f'
// (0x3f & 15).
std::string Hex(const unsigned char* bytes, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// The digest older stores kept: SHA-256 of game, seat and password. Still
// read, so their seats keep working; a seat is rehashed on its next good check.
std::string LegacyDigest(const std::string& game, int player, const std::string& password) {
    // Game "G", seat 2 and password "p" are hashed as "G\n2\np". CheckSeatPassword also calls this
    // with the run's random key in place of the game name, so the layout serves both uses.
    std::string text = game + "\n" + std::to_string(player) + "\n" + password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    return Hex(digest, n);
}

constexpr const char* kPbkdf2Tag = "pbkdf2-sha256";

// Derives 32 bytes and returns them as 64 hex digits. The salt is used as the text it is given,
// which is its hex form and not the decoded bytes; HashPassword and VerifyPassword must agree on
// that or stored passwords stop matching.
std::string Pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    unsigned char key[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                      EVP_sha256(), sizeof key, key);
    return Hex(key, sizeof key);
}

// "pbkdf2-sha256$ITERATIONS$SALT$KEY", salt and key in hex.
std::string HashPassword(const std::string& password, int iterations) {
    // 16 random bytes become 32 hex digits, so two seats with the same password still store
    // different text.
    unsigned char salt[16];
    RAND_bytes(salt, sizeof salt);
    std::string saltHex = Hex(salt, sizeof salt);
    return std::string(kPbkdf2Tag) + "$" + std::to_string(iterations) + "$" + saltHex + "$" +
           Pbkdf2(password, saltHex, iterations);
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not show
// how much of a digest matched. It needs equal lengths, hence the size check first.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// 1: matches; 0: does not; the stored form decides how it is checked.
bool VerifyPassword(const std::string& stored, const std::string& game, int player, const std::string& password,
                    bool& legacy) {
    // Tells the caller which form was stored, not whether the password was right; it is also true
    // when an old digest fails to match.
    legacy = false;
    std::string prefix = std::string(kPbkdf2Tag) + "$";
    if (stored.rfind(prefix, 0) != 0) {
        legacy = true;
        return SameText(stored, LegacyDigest(game, player, password));
    }
    // Finds the two separators after the prefix. For "pbkdf2-sha256$1000$ab$cd", a is 14, b is 18
    // and c is 21, which gives iterations "1000", salt "ab" and key "cd". A missing separator
    // leaves c at npos and the password is refused.
    size_t a = prefix.size(), b = stored.find('$', a), c = b == std::string::npos ? b : stored.find('$', b + 1);
    if (c == std::string::npos) return false;
    // The count comes from the stored text and not from the current setting, so changing the
    // setting leaves existing passwords valid. Text without leading digits gives 0 and is refused
    // below.
    long iterations = std::strtol(stored.substr(a, b - a).c_str(), nullptr, 10);
    // The upper bound keeps the value within int and a damaged row from starting an endless hash.
    // It equals the largest value --password-iterations accepts.
    if (iterations < 1 || iterations > 100000000) return false;
    return SameText(stored.substr(c + 1), Pbkdf2(password, stored.substr(b + 1, c - b - 1), static_cast<int>(iterations)));
}

constexpr const char* kEventColumns =
    "SELECT id, game, from_server, from_player, to_server, to_player, type, data1, summary, data, local_id FROM events ";

}  // namespace

namespace {

// Opens (creating when missing) the store; the reason when it cannot.
std::string OpenStore(const std::string& path, sqlite3*& db) {
    // An in-memory database has no file to check or create.
    if (path != ":memory:") {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return "is a directory";
        } else if (errno == ENOENT) {
            // Created here so that it is the owner's alone from the start.
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // EEXIST means the file appeared between stat and open, so it is simply opened below
            // like one that was there before.
            if (fd < 0 && errno != EEXIST) return std::strerror(errno);
            if (fd >= 0) close(fd);
        } else {
            return std::strerror(errno);
        }
    }
    // SQLite may hand back a handle even when opening fails. It carries the error text, and the
    // constructor closes it after copying the reason.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        return db ? sqlite3_errmsg(db) : "cannot be opened";
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    // Replaced password hashes are overwritten, not left in free pages.
    sqlite3_exec(db, "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr);
    // Returning an empty string after this is the sign of success.
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    return std::string();
}

}  // namespace

// At least one iteration is used, since VerifyPassword refuses a stored count below 1.
WebStore::WebStore(const std::string& path, int passwordIterations)
    : m_iPasswordIterations(std::max(1, passwordIterations)) {
    unsigned char quickKey[32];
    // The key protects the digests in m_quick, so the program does not go on without real random
    // bytes.
    if (RAND_bytes(quickKey, sizeof quickKey) != 1) std::abort();
    m_strQuickKey = Hex(quickKey, sizeof quickKey);
    std::string why = OpenStore(path, m_db);
    if (why.empty()) return;
    // The message is copied into m_error before the close, because SQLite's own error text belongs
    // to the handle. Setting m_db to null afterwards is what makes IsOpen return false.
    m_error = path + ": " + why;
    sqlite3_close(m_db);
    m_db = nullptr;
}

WebStore::~WebStore() { sqlite3_close(m_db); }

// Runs the statements in turn and stops at the first error. Statements that finished before it
// stay in effect unless the script wraps them in a transaction.
bool WebStore::Exec(const std::string& sql) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_db && sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool WebStore::GameExists(const std::string& game) {
    // The guard is declared before the statement, here and in the methods below, so the statement
    // is finalized while the lock is still held.
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "SELECT 1 FROM games WHERE name = ?");
    return s.Bind(1, game).Step();
}

bool WebStore::CreateGame(const std::string& game) {
    std::lock_guard<std::mutex> guard(m_lock);
    // INSERT OR IGNORE completes normally for a name that is already there, so only the change
    // count of 0 tells a duplicate apart. Both calls run under one lock, so another method's
    // insert cannot alter the count in between.
    if (!Statement(m_db, "INSERT OR IGNORE INTO games (name) VALUES (?)").Bind(1, game).Run() ||
        sqlite3_changes(m_db) == 0)
        return false;
    // The time is UTC as 14 digits, the form RemoveUnplayedGames compares against. An empty
    // last_event marks a game without events.
    Statement(m_db, "INSERT OR REPLACE INTO game_times (name, added, last_event) VALUES "
                    "(?, strftime('%Y%m%d%H%M%S', 'now'), '')")
        .Bind(1, game)
        .Run();
    return true;
}

int WebStore::CountGames() {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "SELECT COUNT(*) FROM games");
    return s.Step() ? sqlite3_column_int(s.Get(), 0) : 0;
}

void WebStore::RemoveUnplayedGames(int seconds) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Fixed-width digits sort as text in time order. At 12:00:00 with 3600 seconds the cutoff ends
    // in 110000: a game added at 10:59:59 is older, one added at 11:00:00 is not. The max keeps a
    // negative number from putting a second minus sign into the modifier.
    const std::string cutoff = "strftime('%Y%m%d%H%M%S', 'now', '-" + std::to_string(std::max(0, seconds)) + " seconds')";
    // A game needs a game_times row to be chosen, so games without one stay. The events test keeps
    // a game that has events even if its last_event is still empty.
    const std::string idle = "(SELECT name FROM game_times WHERE last_event = '' AND added < " + cutoff +
                             " AND name NOT IN (SELECT game FROM events))";
    for (const char* table : {"seats", "seat_invites", "notifications"})
        sqlite3_exec(m_db, (std::string("DELETE FROM ") + table + " WHERE game IN " + idle).c_str(), nullptr, nullptr,
                     nullptr);
    // The order matters: the subquery reads game_times, so those rows must outlive the deletes
    // that depend on it. They go last, once their games are gone.
    sqlite3_exec(m_db, ("DELETE FROM games WHERE name IN " + idle).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "DELETE FROM game_times WHERE name NOT IN (SELECT name FROM games)", nullptr, nullptr, nullptr);
}

int WebStore::CheckSeatPassword(const std::string& game, int player, const std::string& password) {
    std::string stored;
    {
        // The lock covers only the read, so other requests are not held up by the hashing below.
        std::lock_guard<std::mutex> guard(m_lock);
        Statement s(m_db, "SELECT password FROM seats WHERE game = ? AND player = ?");
        if (!s.Bind(1, game).Bind(2, player).Step()) return -1;
        stored = s.Text(0);
    }
    // A password once found good is known again by a keyed digest kept in
    // memory only, so a seat's frequent checks pay the slow hash once.
    const auto key = std::make_pair(game, player);
    // Mixes the random key, seat number and password into one fast digest. The game is not part of
    // it, but it is part of the map key.
    const std::string quick = LegacyDigest(m_strQuickKey, player, password);
    {
        std::lock_guard<std::mutex> guard(m_quickLock);
        auto it = m_quick.find(key);
        // The remembered hash must equal the one just read. Once a password is replaced, its old
        // entry stops matching without having to be removed.
        if (it != m_quick.end() && it->second.first == stored && SameText(it->second.second, quick)) return 1;
    }
    // The slow hash runs outside the locks.
    bool legacy = false;
    if (!VerifyPassword(stored, game, player, password, legacy)) return 0;
    // An old digest that matched is replaced by a PBKDF2 hash now, while the password is at hand.
    // Nothing is remembered on this call; the next check pays the slow hash once and fills
    // m_quick.
    if (legacy) {
        SetSeatPassword(game, player, password);
        return 1;
    }
    std::lock_guard<std::mutex> guard(m_quickLock);
    // Bounds the memory used. Dropping the entries costs only one more slow hash per seat.
    if (m_quick.size() >= 100000) m_quick.clear();
    m_quick[key] = {stored, quick};
    return 1;
}

void WebStore::SetSeatPassword(const std::string& game, int player, const std::string& password) {
    // Hashed before the lock is taken, as this is the slow part. The method locks m_lock itself,
    // so a caller must not already hold it.
    std::string hash = HashPassword(password, m_iPasswordIterations);
    std::lock_guard<std::mutex> guard(m_lock);
    Statement(m_db, "INSERT OR REPLACE INTO seats (game, player, password) VALUES (?, ?, ?)")
        .Bind(1, game).Bind(2, player).Bind(3, hash).Run();
}

// Replaces the seat's whole row, so the caller must pass the fields it wants kept as well as the
// changed ones.
void WebStore::SetSeatInvite(const std::string& game, int player, const PbemSeatInvite& invite) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement(m_db, "INSERT OR REPLACE INTO seat_invites (game, player, flag, encryption, joined) VALUES (?, ?, ?, ?, ?)")
        .Bind(1, game).Bind(2, player).Bind(3, invite.flag).Bind(4, invite.encryption)
        .Bind(5, int64_t{invite.joined ? 1 : 0}).Run();
}

bool WebStore::GetSeatInvite(const std::string& game, int player, PbemSeatInvite& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "SELECT flag, encryption, joined FROM seat_invites WHERE game = ? AND player = ?");
    // When there is no row, out keeps whatever the caller had in it.
    if (!s.Bind(1, game).Bind(2, player).Step()) return false;
    out.flag = s.Text(0);
    out.encryption = s.Text(1);
    out.joined = s.Int(2) != 0;
    return true;
}

bool WebStore::LatestEventForSeat(const std::string& game, int player, const std::string& type, PbemEvent& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Ids rise with each insert, so the highest id is the newest event. The to_server test leaves
    // out events meant for the server, whatever player number they carry.
    std::string sql = std::string(kEventColumns) +
                      "WHERE game = ? AND to_server = 0 AND to_player = ? AND type = ? ORDER BY id DESC LIMIT 1";
    Statement s(m_db, sql.c_str());
    if (!s.Bind(1, game).Bind(2, player).Bind(3, type).Step()) return false;
    out = ReadEvent(s);
    return true;
}

int64_t WebStore::GameBytes(const std::string& game) {
    std::lock_guard<std::mutex> guard(m_lock);
    // SUM over no rows is NULL; COALESCE turns that into 0 for a game without events.
    Statement s(m_db, "SELECT COALESCE(SUM(LENGTH(data) + LENGTH(data1) + LENGTH(summary)), 0) FROM events WHERE game = ?");
    return s.Bind(1, game).Step() ? s.Int(0) : 0;
}

// Returns the new row's id, or 0 when the insert failed; the table numbers from 1, so 0 is free
// for that. The id in the passed event is ignored.
int64_t WebStore::AddEvent(const PbemEvent& e) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "INSERT INTO events (game, from_server, from_player, to_server, to_player, type, data1, "
                      "summary, data, local_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, e.game).Bind(2, e.fromServer ? 1 : 0).Bind(3, e.fromPlayer).Bind(4, e.toServer ? 1 : 0);
    s.Bind(5, e.toPlayer).Bind(6, e.type).Bind(7, e.data1).Bind(8, e.summary).BindBlob(9, e.data).Bind(10, e.localId);
    if (!s.Run()) return 0;
    // Read under the same lock as the insert, so it cannot be the id of another thread's event.
    const int64_t id = sqlite3_last_insert_rowid(m_db);
    Statement(m_db, "UPDATE game_times SET last_event = strftime('%Y-%m-%d %H:%M:%S', 'now') WHERE name = ?")
        .Bind(1, e.game)
        .Run();
    return id;
}

// Player 2 with afterId 10 gets events 11 and up addressed to seat 2. Player 0 gets those
// addressed to the server, and also those marked to_player 0. The player is bound twice, once to
// test for 0 and once to match the seat.
std::vector<PbemEvent> WebStore::EventsForSeat(const std::string& game, int player, int64_t afterId) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string sql = std::string(kEventColumns) +
                      "WHERE game = ? AND id > ? AND ((? = 0 AND to_server = 1) OR (to_server = 0 AND to_player = ?)) "
                      "ORDER BY id";
    Statement s(m_db, sql.c_str());
    s.Bind(1, game).Bind(2, afterId).Bind(3, player).Bind(4, player);
    std::vector<PbemEvent> out;
    while (s.Step()) out.push_back(ReadEvent(s));
    return out;
}

// Looks up by id alone; out.game tells which game the event belongs to.
bool WebStore::GetEvent(int64_t id, PbemEvent& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string sql = std::string(kEventColumns) + "WHERE id = ?";
    Statement s(m_db, sql.c_str());
    if (!s.Bind(1, id).Step()) return false;
    out = ReadEvent(s);
    return true;
}

std::vector<std::vector<std::pair<std::string, std::string>>> WebStore::SharedFiles(int limit) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The column names become the listing's keys, so renaming a column in kSchema renames a key.
    // Without an ORDER BY the row order is left to SQLite.
    Statement s(m_db, "SELECT * FROM shared_files LIMIT ?");
    s.Bind(1, limit);
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    while (s.Step()) {
        std::vector<std::pair<std::string, std::string>> row;
        int n = sqlite3_column_count(s.Get());
        // A NULL column is left out of the row, while an empty text is kept, so rows can differ in
        // length.
        for (int c = 0; c < n; ++c)
            if (sqlite3_column_type(s.Get(), c) != SQLITE_NULL) row.emplace_back(sqlite3_column_name(s.Get(), c), s.Text(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<PbemGameTimes> WebStore::ListGames() {
    std::lock_guard<std::mutex> guard(m_lock);
    // The left join keeps games that have no game_times row, such as ones a seed script put only
    // into games; their times come back as empty strings.
    Statement s(m_db, "SELECT g.name, t.added, t.last_event FROM games g LEFT JOIN game_times t ON t.name = g.name "
                      "ORDER BY g.name");
    std::vector<PbemGameTimes> games;
    while (s.Step()) games.push_back({s.Text(0), s.Text(1), s.Text(2)});
    return games;
}

void WebStore::SetNotifications(const std::string& game, int player, const PbemNotifications& n) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The primary key on game and player makes this an overwrite, so a seat has at most one row.
    Statement s(m_db, "INSERT OR REPLACE INTO notifications (game, player, email, on_submitted, on_processed) "
                      "VALUES (?, ?, ?, ?, ?)");
    s.Bind(1, game).Bind(2, player).Bind(3, n.email).Bind(4, n.onSubmitted).Bind(5, n.onProcessed).Run();
}

bool WebStore::GetNotifications(const std::string& game, int player, PbemNotifications& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "SELECT email, on_submitted, on_processed FROM notifications WHERE game = ? AND player = ?");
    if (!s.Bind(1, game).Bind(2, player).Step()) return false;
    out = {s.Text(0), s.Text(1), s.Text(2)};
    return true;
}
