#include "WebStore.h"

#include <openssl/evp.h>
#include <sqlite3.h>

namespace {

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement& Bind(int i, const std::string& s) {
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int i, const std::string& s) {
        sqlite3_bind_blob(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    bool Step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool Run() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_DONE; }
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

const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS games (name TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS seats (game TEXT, player INTEGER, password TEXT, PRIMARY KEY (game, player));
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

// Seat passwords are kept as salted SHA-256 digests, never as typed.
std::string PasswordDigest(const std::string& game, int player, const std::string& password) {
    std::string text = game + "\n" + std::to_string(player) + "\n" + password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

constexpr const char* kEventColumns =
    "SELECT id, game, from_server, from_player, to_server, to_player, type, data1, summary, data, local_id FROM events ";

}  // namespace

WebStore::WebStore(const std::string& path) {
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_db, 5000);
    if (!Exec(kSchema)) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

WebStore::~WebStore() { sqlite3_close(m_db); }

bool WebStore::Exec(const std::string& sql) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_db && sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool WebStore::GameExists(const std::string& game) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "SELECT 1 FROM games WHERE name = ?");
    return s.Bind(1, game).Step();
}

void WebStore::CreateGame(const std::string& game) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement(m_db, "INSERT OR IGNORE INTO games (name) VALUES (?)").Bind(1, game).Run();
}

int WebStore::CheckSeatPassword(const std::string& game, int player, const std::string& password) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "SELECT password FROM seats WHERE game = ? AND player = ?");
    if (!s.Bind(1, game).Bind(2, player).Step()) return -1;
    return s.Text(0) == PasswordDigest(game, player, password) ? 1 : 0;
}

void WebStore::SetSeatPassword(const std::string& game, int player, const std::string& password) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement(m_db, "INSERT OR REPLACE INTO seats (game, player, password) VALUES (?, ?, ?)")
        .Bind(1, game).Bind(2, player).Bind(3, PasswordDigest(game, player, password)).Run();
}

int64_t WebStore::AddEvent(const PbemEvent& e) {
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "INSERT INTO events (game, from_server, from_player, to_server, to_player, type, data1, "
                      "summary, data, local_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, e.game).Bind(2, e.fromServer ? 1 : 0).Bind(3, e.fromPlayer).Bind(4, e.toServer ? 1 : 0);
    s.Bind(5, e.toPlayer).Bind(6, e.type).Bind(7, e.data1).Bind(8, e.summary).BindBlob(9, e.data).Bind(10, e.localId);
    if (!s.Run()) return 0;
    return sqlite3_last_insert_rowid(m_db);
}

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
    Statement s(m_db, "SELECT * FROM shared_files LIMIT ?");
    s.Bind(1, limit);
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    while (s.Step()) {
        std::vector<std::pair<std::string, std::string>> row;
        int n = sqlite3_column_count(s.Get());
        for (int c = 0; c < n; ++c)
            if (sqlite3_column_type(s.Get(), c) != SQLITE_NULL) row.emplace_back(sqlite3_column_name(s.Get(), c), s.Text(c));
        rows.push_back(std::move(row));
    }
    return rows;
}
