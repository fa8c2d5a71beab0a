/*
 * Answers a game client's form posts for shared content: a search, votes, news pages, latest
 * versions and file downloads. Prepare creates the account and vote tables and stores the
 * configured accounts, which a vote's login check then reads; Register attaches the handlers to
 * the HTTP server. Each handler reads the form, logs it and checks the application key before
 * doing its work. Database work goes through short-lived prepared statements on the store's one
 * handle, with the store's lock held while a statement lives.
 */
#include "ContentPages.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "WebStore.h"

namespace {

const std::string kContentPath = "/ServerAssets/NewsAndUpdates2/";

// Owns one prepared statement. A null database or SQL that fails to prepare leaves the pointer
// null; Step and Run then return false, so callers test only those. Copying is off because two
// copies would finalize the same statement. Text, Int and IsNull need a row from a successful
// Step.
class ContentStatement {
public:
    ContentStatement(sqlite3* db, const std::string& sql) {
        if (db) sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr);
    }
    ~ContentStatement() { sqlite3_finalize(m_stmt); }
    ContentStatement(const ContentStatement&) = delete;
    ContentStatement& operator=(const ContentStatement&) = delete;
    void Bind(int i, const std::string& s) {
        // Positions count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, so callers may
        // pass temporaries.
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    // False means either no more rows or an error; callers do not tell the two apart.
    bool Step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    // For statements that return no rows: true only when the statement ran to its end.
    bool Run() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_DONE; }
    std::string Text(int col) {
        // SQL NULL comes back as a null pointer and reads as empty text; IsNull tells it from a
        // stored empty string.
        const unsigned char* p = sqlite3_column_text(m_stmt, col);
        return p ? reinterpret_cast<const char*>(p) : std::string();
    }
    bool IsNull(int col) { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    int Columns() { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }
    const char* Name(int col) { return sqlite3_column_name(m_stmt, col); }
    int64_t Int(int col) { return sqlite3_column_int64(m_stmt, col); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

using ContentFields = std::vector<std::pair<std::string, std::string>>;

// The form's fields in the order they came, bounded. A body that ended early
// or broke a bound gives no fields at all, so no page acts on part of a form.
ContentFields ReadContentFields(const httplib::Request& req, const httplib::ContentReader& reader) {
    ContentFields fields;
    if (req.is_multipart_form_data()) {
        // The first callback opens a field and the second appends its data, which may arrive in
        // several pieces. Returning false from either stops the reading and makes whole false.
        const bool whole = reader(
            [&](const httplib::MultipartFormData& part) {
                fields.emplace_back(part.name, std::string());
                // The test follows the insertion, so 5000 fields pass and the next one stops the
                // form.
                return fields.size() <= 5000;
            },
            [&](const char* data, size_t length) {
                if (fields.empty()) return false;
                fields.back().second.append(data, length);
                return fields.back().second.size() <= 65536;
            });
        if (!whole) return ContentFields();
    }
    // Request parameters go after the multipart fields, so a multipart field wins over a parameter
    // of the same name in ContentField.
    for (const auto& [name, value] : req.params) fields.emplace_back(name, value);
    return fields;
}

// The first field of that name wins. A missing field reads as empty, like one sent empty; use
// HasContentField where that matters.
std::string ContentField(const ContentFields& fields, const std::string& name) {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return std::string();
}

// The search needs this because a FileThread sent empty must still filter the results, while a
// missing one must not.
bool HasContentField(const ContentFields& fields, const std::string& name) {
    for (const auto& [n, v] : fields)
        if (n == name) return true;
    return false;
}

// Reads plain decimal digits only. Empty, overlong or other text, a minus sign included, gives the
// fallback, while a number out of range moves to the nearest bound. With fallback 10 and range 1
// to 50, "200" gives 50 and "-5" gives 10.
int ContentNumber(const std::string& text, int fallback, int low, int high) {
    // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
    if (text.empty() || text.size() > 9) return fallback;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fallback;
        v = v * 10 + (c - '0');
    }
    return std::clamp(v, low, high);
}

// A document file-name part as the client checks it: letters, digits, blanks, '-' and '_'.
bool IsNamePart(const std::string& s, bool allowEmpty) {
    // Dots and slashes fail the test, so a part that passes stays a single path component and
    // cannot blur the dots that separate the parts of a document's name. The unsigned char
    // matters, since isalnum is undefined for negative values.
    if (s.empty()) return allowEmpty;
    if (s.size() > 100) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == ' ' || c == '-' || c == '_')) return false;
    return true;
}

// Escapes text that stands between tags; quotes stay as they are, so it does not suit attribute
// values. Building a new string keeps the '&' of an inserted entity from being escaped again.
std::string TagText(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// Two digits per byte, high half first: 0x3f becomes "3f", so 16 bytes give 32 characters.
std::string ToHex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// PBKDF2 with HMAC-SHA256, returned as 64 hex characters, or empty on failure. The salt goes in as
// its hex text, not as decoded bytes, so Prepare and CheckAccount must both pass the stored text
// unchanged.
std::string Digest(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          std::max(1, iterations), EVP_sha256(), sizeof out, out) != 1)
        return std::string();
    return ToHex(out, sizeof out);
}

// Built-in news pages for a stand-in without a news folder.
std::string BuiltInNewsPage(const std::string& page) {
    if (page == "Main")
        return "<Item><Title>Welcome to the stand-in server</Title><Image>Qel</Image><Date>Dec 16, 2026</Date>"
               "<SubText>Shared maps, scenarios and rules sets can be found on the Downloads tab.[br]"
               "Votes are counted per account.</SubText>"
               "<SubItem><i>0</i><t>Search by type, players and popularity</t></SubItem>"
               "<Details>Versions</Details></Item>"
               "<Item><Title>New scenario</Title><Image>Scenario</Image><Date>Dec 1, 2026</Date>"
               "<SubText>A new scenario was shared.</SubText></Item>";
    if (page == "Versions")
        return "<AddBackButton>Main</AddBackButton><Item><Title>Version history</Title><Image>News</Image>"
               "<Date>Dec 16, 2026</Date><SubText>The newest version can be checked here.</SubText>"
               "<Download>Download:LatestApp</Download></Item>";
    // An empty page is what the news handler reports as not found.
    return std::string();
}

}  // namespace

// Appends one tab-separated line per request. The handlers call it before they check the key, so
// refused requests are logged too. If the file cannot be opened, the line is dropped and the
// request goes on.
void ContentPages::Log(const std::string& page, const std::vector<std::pair<std::string, std::string>>& fields) {
    if (m_settings.requestLog.empty()) return;
    std::string line = "POST\t" + kContentPath + page;
    // Passwords stay out of the log.
    for (const auto& [name, value] : fields) line += "\t" + name + "=" + (name == "x" ? std::string("*") : value);
    line += "\n";
    // The whole line is built beforehand and written under the lock, so lines of requests handled
    // at the same time do not mix.
    std::lock_guard<std::mutex> guard(m_logLock);
    if (FILE* f = std::fopen(m_settings.requestLog.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

ContentPages::ContentPages(WebStore& store, ContentPagesSettings settings)
    : m_store(store), m_settings(std::move(settings)) {}

// Creates the tables if needed and stores each configured account. It stops at the first failure,
// and accounts stored before that stay. Accounts since dropped from the settings also stay in the
// table, because rows are only inserted or replaced.
bool ContentPages::Prepare() {
    {
        std::lock_guard<std::mutex> guard(m_store.HandleLock());
        // The key over thread and account is what limits an account to one vote per thread: INSERT
        // OR REPLACE then changes the old vote instead of adding another.
        const char* schema =
            "CREATE TABLE IF NOT EXISTS content_accounts (name TEXT PRIMARY KEY, salt TEXT, digest TEXT,"
            " iterations INTEGER);"
            "CREATE TABLE IF NOT EXISTS content_votes (thread TEXT, account TEXT, score INTEGER,"
            " PRIMARY KEY (thread, account));";
        if (!m_store.Handle() || sqlite3_exec(m_store.Handle(), schema, nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    for (const std::string& entry : m_settings.accounts) {
        // An entry is split at its first colon, so a password may contain colons but a name may
        // not: "ann:a:b" is account ann with password "a:b". An empty name is refused.
        const size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0) return false;
        // Each account gets a new random salt on every call, so equal passwords give different
        // digests and a restart rewrites the row.
        unsigned char raw[16];
        if (RAND_bytes(raw, sizeof raw) != 1) return false;
        const std::string salt = ToHex(raw, sizeof raw);
        // The slow hashing runs before the lock is taken, so it does not hold up other users of
        // the database.
        const std::string digest = Digest(entry.substr(colon + 1), salt, m_settings.passwordIterations);
        std::lock_guard<std::mutex> guard(m_store.HandleLock());
        ContentStatement s(m_store.Handle(),
                           "INSERT OR REPLACE INTO content_accounts (name, salt, digest, iterations) VALUES (?,?,?,?)");
        s.Bind(1, entry.substr(0, colon));
        s.Bind(2, salt);
        s.Bind(3, digest);
        // The count is kept with the digest because CheckAccount must hash with the same one, even
        // if the setting changes later. A setting of 0 still matches, as both sides raise it to 1.
        s.Bind(4, static_cast<int64_t>(m_settings.passwordIterations));
        if (!s.Run()) return false;
    }
    return true;
}

// Hashes the given password with the account's stored salt and count and compares the digests. It
// takes the handle lock itself, so a caller must not already hold it.
bool ContentPages::CheckAccount(const std::string& name, const std::string& password) {
    if (name.empty() || password.empty()) return false;
    std::string salt, digest;
    int64_t iterations = 0;
    {
        // The lock covers only the lookup and is released before the slow hashing.
        std::lock_guard<std::mutex> guard(m_store.HandleLock());
        ContentStatement s(m_store.Handle(), "SELECT salt, digest, iterations FROM content_accounts WHERE name = ?");
        s.Bind(1, name);
        if (!s.Step()) return false;
        salt = s.Text(0);
        digest = s.Text(1);
        iterations = s.Int(2);
    }
    const std::string given = Digest(password, salt, static_cast<int>(std::clamp<int64_t>(iterations, 1, 10000000)));
    // CRYPTO_memcmp takes the same time wherever the digests differ, but it needs equal lengths,
    // hence the size test first. An empty digest means the hashing failed and must not match.
    return !given.empty() && given.size() == digest.size() && CRYPTO_memcmp(given.data(), digest.data(), given.size()) == 0;
}

// The handlers keep this pointer, so the object must outlive the server's use of them. They may
// run on several threads at once, which is why shared state is reached under locks.
void ContentPages::Register(httplib::Server& server) {
    using httplib::Request;
    using httplib::Response;
    // An empty key in the settings turns the check off. The handlers copy this lambda because the
    // local one is gone once Register returns.
    auto keyOk = [this](const ContentFields& req, const char* name) {
        return m_settings.appKey.empty() || ContentField(req, name) == m_settings.appKey;
    };

    // The search: the type toggles, the players range, one file thread, a page
    // of the results and an order, all bound as values.
    auto search = [this, keyOk](const Request& request, Response& res, const httplib::ContentReader& reader) {
        const ContentFields req = ReadContentFields(request, reader);
        Log("GetData_SMUItems2.php", req);
        if (!keyOk(req, "k")) return res.set_content("Success = false<Error = Unknown application<", "text/plain");
        std::vector<std::string> types;
        if (ContentField(req, "Maps") == "1") types.push_back("map");
        if (ContentField(req, "Scen") == "1") types.push_back("scen");
        if (ContentField(req, "Rules") == "1") types.push_back("unitset");
        // A row whose Shared is NULL counts as shared; only '0' hides it.
        std::string where = "WHERE (Shared IS NULL OR Shared != '0') AND FileType IN (";
        // Adds one placeholder per chosen type, so two types give "IN (?,?)". With none chosen the
        // list becomes "IN (NULL)", which matches no row.
        for (size_t i = 0; i < types.size(); ++i) where += i ? ",?" : "?";
        where += types.empty() ? "NULL)" : ")";
        const bool thread = HasContentField(req, "FileThread");
        if (thread) where += " AND FileThread = ?";
        // Zero, also the result for missing or unreadable text, means no limit. The casts in the
        // SQL compare numbers, since as text "10" would come before "2".
        const int minPlayers = ContentNumber(ContentField(req, "MinPlayers"), 0, 0, 1000);
        const int maxPlayers = ContentNumber(ContentField(req, "MaxPlayers"), 0, 0, 1000);
        if (minPlayers > 0) where += " AND CAST(NumberOfPlayers AS INTEGER) >= ?";
        if (maxPlayers > 0) where += " AND CAST(NumberOfPlayers AS INTEGER) <= ?";
        // Column names and directions cannot be bound as values, so the client's word only picks
        // one of these fixed texts. An unknown word keeps the popularity order. UpAndComing also
        // narrows the filter, and with it the total.
        const std::string sortBy = ContentField(req, "SortBy");
        std::string order = " ORDER BY CAST(Popularity AS REAL) DESC, Title";
        if (sortBy == "UpAndComing") {
            where += " AND CAST(Score AS REAL) > 0 AND CAST(Votes AS INTEGER) < 10";
            order = " ORDER BY CAST(Score AS REAL) DESC, Title";
        } else if (sortBy == "RecentlyUploaded") {
            order = " ORDER BY OriginalUploadDate DESC, Title";
        }
        const int start = ContentNumber(ContentField(req, "Start"), 1, 1, 1000000);
        const int count = ContentNumber(ContentField(req, "Count"), 10, 1, 50);
        // Binds in the order in which the placeholders were added to where, so a new condition
        // must be added at the same place in both. It returns the next free position: 4 after two
        // types and a thread.
        auto bindAll = [&](ContentStatement& s) {
            int i = 1;
            for (const std::string& t : types) s.Bind(i++, t);
            if (thread) s.Bind(i++, ContentField(req, "FileThread"));
            if (minPlayers > 0) s.Bind(i++, static_cast<int64_t>(minPlayers));
            if (maxPlayers > 0) s.Bind(i++, static_cast<int64_t>(maxPlayers));
            return i;
        };
        // One lock spans the count and the page, so no other holder of the lock can change the
        // table between them.
        std::lock_guard<std::mutex> guard(m_store.HandleLock());
        int64_t total = 0;
        {
            ContentStatement s(m_store.Handle(), "SELECT COUNT(*) FROM shared_files " + where);
            bindAll(s);
            if (s.Step()) total = s.Int(0);
        }
        std::string out = "Success = true<TotalSearchResults = " + std::to_string(total) +
                          "<SearchStart = " + std::to_string(start) +
                          "<SearchEnd = " + std::to_string(start + count - 1);
        // Every column of the table is sent under its own name, so a column added to shared_files
        // also reaches the client.
        ContentStatement s(m_store.Handle(), "SELECT * FROM shared_files " + where + order + " LIMIT ? OFFSET ?");
        int next = bindAll(s);
        s.Bind(next++, static_cast<int64_t>(count));
        // Start counts from 1 and OFFSET from 0: Start 11 with Count 10 skips ten rows and reports
        // SearchEnd 20.
        s.Bind(next, static_cast<int64_t>(start - 1));
        while (s.Step()) {
            out += "<SMUItem = ";
            for (int c = 0; c < s.Columns(); ++c) {
                if (s.IsNull(c)) continue;
                std::string v = s.Text(c);
                // The reply uses '<' as its separator, so one inside a value would split it; it
                // becomes a blank, as do line breaks.
                for (char& ch : v)
                    if (ch == '<' || ch == '\n' || ch == '\r') ch = ' ';
                out += std::string("<\t") + s.Name(c) + " = " + v;
            }
        }
        res.set_content(out + "<", "text/plain");
    };
    server.Post(kContentPath + "GetData_SMUItems2.php", search);

    // The vote: the account checked, one vote per account and file thread.
    server.Post(kContentPath + "SetScore2.php", [this, keyOk](const Request& request, Response& res, const httplib::ContentReader& reader) {
        const ContentFields req = ReadContentFields(request, reader);
        Log("SetScore2.php", req);
        auto fail = [&](const char* why) {
            res.set_content(std::string("<Result>") + why + "</Result>", "text/plain");
        };
        if (!keyOk(req, "AppKey")) return fail("UnknownApplication");
        const std::string user = ContentField(req, "u"), thread = ContentField(req, "FileThread");
        // This must come before the lock below: CheckAccount takes the same mutex, and locking it
        // twice on one thread would hang.
        if (!CheckAccount(user, ContentField(req, "x"))) return fail("LoginFailed");
        // The range is wider than the valid scores so that a bad one stays visible: "7" remains 7
        // and is refused, where clamping to 1 to 5 would count it as a 5.
        const int score = ContentNumber(ContentField(req, "Score"), 0, 0, 99);
        if (score < 1 || score > 5) return fail("BadScore");
        // Held to the end of the handler, so no other vote can slip in between storing this one
        // and working out the new figures.
        std::lock_guard<std::mutex> guard(m_store.HandleLock());
        {
            ContentStatement s(m_store.Handle(), "SELECT 1 FROM shared_files WHERE FileThread = ?");
            s.Bind(1, thread);
            if (!s.Step()) return fail("NoSuchFile");
        }
        // Stored scores run from 1 to 5, so 0 can stand for no earlier vote.
        int64_t previous = 0;
        {
            ContentStatement s(m_store.Handle(), "SELECT score FROM content_votes WHERE thread = ? AND account = ?");
            s.Bind(1, thread);
            s.Bind(2, user);
            if (s.Step()) previous = s.Int(0);
        }
        // Repeating the same score writes nothing and reports Changed as 0.
        if (previous == score) return res.set_content("<Result>Success</Result><Changed>0</Changed>", "text/plain");
        {
            ContentStatement s(m_store.Handle(),
                               "INSERT OR REPLACE INTO content_votes (thread, account, score) VALUES (?,?,?)");
            s.Bind(1, thread);
            s.Bind(2, user);
            s.Bind(3, static_cast<int64_t>(score));
            s.Run();
        }
        double average = 0;
        int64_t votes = 0;
        {
            // The figures are worked out afresh from the stored votes, so a changed vote needs no
            // correction for its old score.
            ContentStatement s(m_store.Handle(), "SELECT AVG(score), COUNT(*) FROM content_votes WHERE thread = ?");
            s.Bind(1, thread);
            if (s.Step()) {
                average = std::atof(s.Text(0).c_str());
                votes = s.Int(1);
            }
        }
        // The added 2 holds down files with few votes: one vote of 5 gives 5 * 1 / 3 * 2 = 3.33,
        // while eight such votes give 5 * 8 / 10 * 2 = 8.00. The value approaches 10.
        const double popularity = average * static_cast<double>(votes) / (static_cast<double>(votes) + 2.0) * 2.0;
        char scoreText[32], popularityText[32];
        std::snprintf(scoreText, sizeof scoreText, "%.2f", average);
        std::snprintf(popularityText, sizeof popularityText, "%.2f", popularity);
        {
            // Matching by thread gives the same figures to every row that shares it. The texts
            // stored are the ones sent in the reply.
            ContentStatement s(m_store.Handle(),
                               "UPDATE shared_files SET Score = ?, Votes = ?, Popularity = ? WHERE FileThread = ?");
            s.Bind(1, std::string(scoreText));
            s.Bind(2, std::to_string(votes));
            s.Bind(3, std::string(popularityText));
            s.Bind(4, thread);
            s.Run();
        }
        res.set_content(std::string("<Result>Success</Result><Changed>1</Changed><NewScore>") + scoreText +
                            "</NewScore><NewNumberOfVotes>" + std::to_string(votes) +
                            "</NewNumberOfVotes><NewPopularity>" + popularityText + "</NewPopularity>",
                        "text/plain");
    });

    // News pages by name: from the news folder, else the built-in ones.
    server.Post(kContentPath + "GetData_News.php", [this, keyOk](const Request& request, Response& res, const httplib::ContentReader& reader) {
        const ContentFields req = ReadContentFields(request, reader);
        Log("GetData_News.php", req);
        const std::string page = ContentField(req, "Page");
        std::string body;
        // The page name becomes part of a file path, so it must pass the name test first.
        if (keyOk(req, "k") && IsNamePart(page, false)) {
            // Once a news folder is set, the built-in pages are not used, even when the folder
            // lacks the page asked for.
            if (!m_settings.newsDir.empty()) {
                std::ifstream in(m_settings.newsDir + "/" + page + ".txt", std::ios::binary);
                if (in) body = std::string(std::istreambuf_iterator<char>(in), {});
            } else {
                body = BuiltInNewsPage(page);
            }
        }
        // A wrong key, a bad name and a missing or empty page all get this same reply.
        if (body.empty()) return res.set_content("<QelServerPageFound>0</QelServerPageFound>", "text/plain");
        res.set_content("<QelServerPageFound>1</QelServerPageFound>\n" + body, "text/plain");
    });

    // The newest shared version of each named file thread.
    server.Post(kContentPath + "GetData_LatestSMUVersion.php", [this, keyOk](const Request& request, Response& res, const httplib::ContentReader& reader) {
        const ContentFields req = ReadContentFields(request, reader);
        Log("GetData_LatestSMUVersion.php", req);
        if (!keyOk(req, "k")) return res.set_content("", "text/plain");
        // The client sends the threads as numbered fields, Thread1 up to Thread followed by this
        // count. A thread without a row adds nothing, so the reply may hold fewer entries than
        // were asked for.
        const int n = ContentNumber(ContentField(req, "NumberOfFiles"), 0, 0, 5000);
        std::string out;
        std::lock_guard<std::mutex> guard(m_store.HandleLock());
        for (int i = 1; i <= n; ++i) {
            ContentStatement s(m_store.Handle(),
                               "SELECT Title, Author, Version, FileType FROM shared_files WHERE FileThread = ? "
                               "ORDER BY Version DESC LIMIT 1");
            s.Bind(1, ContentField(req, "Thread" + std::to_string(i)));
            if (s.Step())
                out += "<x>" + TagText(s.Text(0) + "." + s.Text(1) + "." + s.Text(2) + "." + s.Text(3)) + "</x>\n";
        }
        res.set_content(out, "text/plain");
    });

    // A listed document's bytes by its FileUID, from the documents folder.
    server.Post(kContentPath + "DownloadSMUFile.php", [this, keyOk](const Request& request, Response& res, const httplib::ContentReader& reader) {
        const ContentFields req = ReadContentFields(request, reader);
        Log("DownloadSMUFile.php", req);
        auto missing = [&] {
            res.status = 404;
            res.set_content("Not found", "text/plain");
        };
        if (!keyOk(req, "k") || m_settings.documentsDir.empty()) return missing();
        std::string title, author, version, type;
        {
            // The lock covers only the lookup, so reading the file does not hold up other
            // requests. The texts are copied out because the row is gone once the statement is
            // finalized.
            std::lock_guard<std::mutex> guard(m_store.HandleLock());
            ContentStatement s(m_store.Handle(),
                               "SELECT Title, Author, Version, FileType FROM shared_files WHERE FileUID = ?");
            s.Bind(1, ContentField(req, "FileUID"));
            if (!s.Step()) return missing();
            title = s.Text(0);
            author = s.Text(1);
            version = s.Text(2);
            type = s.Text(3);
        }
        // The listing's own values are checked too, as they form the path: Hill, Ann, 2 and map
        // give "Hill.Ann.2.map". Only the author may be empty, which leaves two dots in a row.
        if (!IsNamePart(title, false) || !IsNamePart(author, true) || !IsNamePart(version, false) ||
            (type != "map" && type != "scen" && type != "unitset"))
            return missing();
        std::ifstream in(m_settings.documentsDir + "/" + title + "." + author + "." + version + "." + type,
                         std::ios::binary);
        if (!in) return missing();
        res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "application/octet-stream");
        // The listing's download count follows the downloads given.
        std::lock_guard<std::mutex> guard(m_store.HandleLock());
        // COALESCE makes a NULL count start from 0, so the first download stores 1. The reply is
        // already set by then, so a failed update does not cost the client the file.
        ContentStatement count(m_store.Handle(),
                               "UPDATE shared_files SET DownloadCount = CAST(COALESCE(DownloadCount, '0') AS INTEGER) + 1"
                               " WHERE FileUID = ?");
        count.Bind(1, ContentField(req, "FileUID"));
        count.Run();
    });

    RegisterSharePages(server);
}
