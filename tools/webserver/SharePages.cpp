// The sharing pages of the stand-in: one author's files, sharing and
// unsharing (the owner only), the exists check and the upload of a document
// into the catalogue the searches serve.
#include <httplib.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ContentPages.h"
#include "DocumentDetails.h"
#include "WebStore.h"

namespace {

const std::string kSharePagesPath = "/ServerAssets/NewsAndUpdates2/";

// Owns one prepared statement. If preparing fails, m_stmt stays null, Step and Run return false
// and Columns gives 0, so callers see "no row" or "failure" instead of an exception. Copying is
// deleted because two owners would finalize the same statement. In the handlers it is declared
// after the HandleLock guard, so it is finalized while the lock is still held.
class ShareStatement {
public:
    ShareStatement(sqlite3* db, const std::string& sql) {
        if (db) sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr);
    }
    ~ShareStatement() { sqlite3_finalize(m_stmt); }
    ShareStatement(const ShareStatement&) = delete;
    ShareStatement& operator=(const ShareStatement&) = delete;
    // Parameters count from 1, while the columns in Text and IsNull count from 0. SQLITE_TRANSIENT
    // makes SQLite copy the bytes, so a temporary string may be bound.
    void Bind(int i, const std::string& s) {
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    // True while there is a row to read. Run, in contrast, is for statements that return no rows
    // and is true once they finish, even if they matched nothing.
    bool Step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool Run() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_DONE; }
    // NULL and empty text both come back as an empty string. Where the difference matters, call
    // IsNull first: SQLite leaves the column type undefined once a read has converted the value.
    std::string Text(int col) {
        const unsigned char* p = sqlite3_column_text(m_stmt, col);
        return p ? reinterpret_cast<const char*>(p) : std::string();
    }
    bool IsNull(int col) { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    int Columns() { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }
    const char* Name(int col) { return sqlite3_column_name(m_stmt, col); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// One form part. An empty filename marks a text field; truncated means data was dropped at the
// bound, so value is incomplete.
struct SharePart {
    std::string name, filename, value;
    bool truncated = false;
};

// The form's parts in the order they came. Text fields are bounded; a file
// part keeps at most fileLimit bytes and is marked when it had more. whole
// turns false when the body ended early or broke a bound: nothing is then done.
std::vector<SharePart> ReadShareParts(const httplib::Request& req, const httplib::ContentReader& reader,
                                      size_t fileLimit, bool& whole) {
    std::vector<SharePart> parts;
    whole = true;
    if (req.is_multipart_form_data()) {
        whole = reader(
            [&](const httplib::MultipartFormData& part) {
                parts.push_back({part.name, part.filename, std::string()});
                // A 101st part stops the reader, which makes whole false.
                return parts.size() <= 100;
            },
            [&](const char* data, size_t length) {
                if (parts.empty()) return false;
                SharePart& p = parts.back();
                // Pages that expect no file pass a fileLimit of 0, so the data of a stray file
                // part is read but not stored.
                const size_t limit = p.filename.empty() ? 65536 : fileLimit;
                // A chunk that would cross the bound is dropped entirely, and so is everything
                // after it in that part. With a limit of 100 and 90 bytes held, a chunk of 20
                // leaves 90. For a text field the false return ends the reading and the request
                // counts as cut.
                if (p.truncated || p.value.size() + length > limit) {
                    p.truncated = true;
                    return !p.filename.empty();  // a file part reads on, so the refusal gets its reply
                }
                p.value.append(data, length);
                return true;
            });
    }
    // Request parameters come after the form parts, so ShareField finds the form's value first
    // when a name is sent both ways.
    for (const auto& [name, value] : req.params) parts.push_back({name, std::string(), value});
    return parts;
}

// Skips file parts, so an uploaded file can't stand in for a text field of the same name. Missing
// gives an empty string.
std::string ShareField(const std::vector<SharePart>& parts, const std::string& name) {
    for (const auto& p : parts)
        if (p.name == name && p.filename.empty()) return p.value;
    return std::string();
}

// Letters, digits, blanks, '-' and '_': what a document file-name part may hold.
bool IsShareNamePart(const std::string& s, bool allowEmpty) {
    if (s.empty()) return allowEmpty;
    if (s.size() > 100) return false;
    // Dots must stay out because SplitDots uses them as separators, and slashes because the parts
    // end up in a path below documentsDir.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == ' ' || c == '-' || c == '_')) return false;
    return true;
}

// Keeps empty parts, so the position of each part is fixed: "Alps..3.map" gives "Alps", "", "3"
// and "map". An empty string gives one empty part.
std::vector<std::string> SplitDots(const std::string& s) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == '.') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Twelve random bytes become "U" and 24 hex digits, high half first: 0xA7 is written "a7". The
// result passes IsShareNamePart like a FileUID sent by a client.
std::string ShareNewUid() {
    unsigned char raw[12];
    if (RAND_bytes(raw, sizeof raw) != 1) return std::string();
    static const char* digits = "0123456789abcdef";
    std::string out = "U";
    for (unsigned char b : raw) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A file part is logged as "@" and its file name, which keeps document bytes out of the log.
std::vector<std::pair<std::string, std::string>> ShareLogFields(const std::vector<SharePart>& parts) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& p : parts) fields.emplace_back(p.name, p.filename.empty() ? p.value : "@" + p.filename);
    return fields;
}

}  // namespace

// Registers the pages, whose handlers share one order: read the whole body, log it, refuse a cut
// one, check the fields, and only then lock the store and query. The small lambdas are captured by
// value because they are locals and the handlers outlive this call. HandleLock covers each use of
// the database handle here, and the early returns release it through the guard.
void ContentPages::RegisterSharePages(httplib::Server& server) {
    using httplib::Request;
    using httplib::Response;
    auto reply = [](Response& res, const std::string& result) {
        res.set_content("<Result>" + result + "</Result>", "text/plain");
    };
    // A body cut short changes nothing.
    auto cut = [](Response& res) {
        res.status = 400;
        res.set_content("<Result>Incomplete</Result>", "text/plain");
    };

    // Every file of one author, shared or not.
    server.Post(kSharePagesPath + "GetData_SMUItems.php",
                [this, cut](const Request& request, Response& res, const httplib::ContentReader& reader) {
                    bool whole = true;
                    const auto parts = ReadShareParts(request, reader, 0, whole);
                    Log("GetData_SMUItems.php", ShareLogFields(parts));
                    if (!whole) return cut(res);
                    const std::string author = ShareField(parts, "Author");
                    // Without an author, or without ReturnAllFiles set to "1", the page refuses
                    // rather than sending an empty list.
                    if (author.empty() || ShareField(parts, "ReturnAllFiles") != "1")
                        return res.set_content("Success = false\n", "text/plain");
                    std::string out = "Success = true\n";
                    std::lock_guard<std::mutex> guard(m_store.HandleLock());
                    ShareStatement s(m_store.Handle(), "SELECT * FROM shared_files WHERE Author = ? ORDER BY Title");
                    s.Bind(1, author);
                    while (s.Step()) {
                        out += "SMUItem = \n";
                        for (int c = 0; c < s.Columns(); ++c) {
                            // A NULL column is left out of the item, so a map without a preview
                            // has no Thumbnail line unless the table supplies a value.
                            if (s.IsNull(c)) continue;
                            std::string v = s.Text(c);
                            // Each value has to fit on one line of the form tab, name, " = ",
                            // value; a line break inside it would read as a new entry.
                            for (char& ch : v)
                                if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
                            out += std::string("\t") + s.Name(c) + " = " + v + "\n";
                        }
                    }
                    res.set_content(out, "text/plain");
                });

    // Sharing and unsharing: both pages want the account, and only the
    // file's own author may change it.
    auto share = [this, reply, cut](const char* page) {
        return [this, reply, cut, page](const Request& request, Response& res, const httplib::ContentReader& reader) {
            bool whole = true;
            const auto parts = ReadShareParts(request, reader, 0, whole);
            Log(page, ShareLogFields(parts));
            if (!whole) return cut(res);
            if (!m_settings.appKey.empty() && ShareField(parts, "AppKey") != m_settings.appKey)
                return reply(res, "UnknownApplication");
            const std::string user = ShareField(parts, "u"), thread = ShareField(parts, "FileThread");
            const std::string value = ShareField(parts, "NewValue");
            if (!CheckAccount(user, ShareField(parts, "x"))) return reply(res, "LoginFailed");
            // A missing NewValue arrives as an empty string and is refused here too, so Shared
            // only ever receives "0" or "1" from this page.
            if (value != "0" && value != "1") return reply(res, "BadValue");
            std::lock_guard<std::mutex> guard(m_store.HandleLock());
            std::string owner;
            {
                // The inner block finalizes this SELECT before the UPDATE is prepared; the owner
                // has been copied out by then.
                ShareStatement s(m_store.Handle(), "SELECT Author FROM shared_files WHERE FileThread = ?");
                s.Bind(1, thread);
                if (!s.Step()) return reply(res, "NoSuchFile");
                owner = s.Text(0);
            }
            // The lookup and the UPDATE run under one hold of HandleLock, so no other holder of
            // that lock can replace the row between the check and the change.
            if (owner != user) return reply(res, "NotOwner");
            ShareStatement s(m_store.Handle(), "UPDATE shared_files SET Shared = ? WHERE FileThread = ?");
            s.Bind(1, value);
            s.Bind(2, thread);
            reply(res, s.Run() ? "Success" : "Failure");
        };
    };
    server.Post(kSharePagesPath + "SetShareThread2.php", share("SetShareThread2.php"));
    server.Post(kSharePagesPath + "SetShareThread.php", share("SetShareThread.php"));

    server.Post(kSharePagesPath + "FileExistsOnServer.php",
                [this, cut](const Request& request, Response& res, const httplib::ContentReader& reader) {
                    bool whole = true;
                    const auto parts = ReadShareParts(request, reader, 0, whole);
                    Log("FileExistsOnServer.php", ShareLogFields(parts));
                    if (!whole) return cut(res);
                    const std::string uid = ShareField(parts, "FileUID");
                    bool exists = false;
                    // An empty FileUID is answered with 0 without a query. Otherwise unshared
                    // files count as well, since the query does not look at Shared.
                    if (!uid.empty()) {
                        std::lock_guard<std::mutex> guard(m_store.HandleLock());
                        ShareStatement s(m_store.Handle(), "SELECT 1 FROM shared_files WHERE FileUID = ?");
                        s.Bind(1, uid);
                        exists = s.Step();
                    }
                    res.set_content(std::string("<Result>Success</Result><ExistsOnServer>") + (exists ? "1" : "0") +
                                        "</ExistsOnServer>",
                                    "text/plain");
                });

    // The upload: the account, the document's FileUID and the document as a
    // file part named title.author.version.kind. The file lands in the
    // documents folder whole or not at all, and joins the catalogue unshared.
    server.Post(kSharePagesPath + "UploadSMUFile.php",
                [this, reply, cut](const Request& request, Response& res, const httplib::ContentReader& reader) {
                    const size_t limit = m_settings.maxDocumentBytes;
                    bool whole = true;
                    const auto parts = ReadShareParts(request, reader, limit, whole);
                    Log("UploadSMUFile.php", ShareLogFields(parts));
                    if (!whole) return cut(res);
                    if (!m_settings.appKey.empty() && ShareField(parts, "AppKey") != m_settings.appKey)
                        return reply(res, "UnknownApplication");
                    const std::string user = ShareField(parts, "u");
                    if (!CheckAccount(user, ShareField(parts, "x"))) return reply(res, "LoginFailed");
                    const SharePart* file = nullptr;
                    // With several "File" parts the last one wins. The pointer stays valid because
                    // parts is const and lives until the handler ends.
                    for (const auto& p : parts)
                        if (p.name == "File" && !p.filename.empty()) file = &p;
                    if (!file) return reply(res, "NoFile");
                    // Checked before the document is parsed or stored, because a truncated part
                    // holds only the beginning of the file.
                    if (file->truncated) return reply(res, "TooLarge");
                    const auto name = SplitDots(file->filename);
                    // Four parts are required, of which only the author may be empty.
                    // "Alps..3.map" and "Alps.user1.3.map" both pass for user1, while "Alps.map"
                    // is refused.
                    if (name.size() != 4 || !IsShareNamePart(name[0], false) || !IsShareNamePart(name[1], true) ||
                        !IsShareNamePart(name[2], false) || (name[3] != "map" && name[3] != "scen" && name[3] != "unitset"))
                        return reply(res, "BadFileName");
                    // A file without an author goes out under the uploader's name.
                    if (!name[1].empty() && name[1] != user) return reply(res, "NotOwner");
                    if (m_settings.documentsDir.empty()) return reply(res, "NoStorage");
                    std::string uid = ShareField(parts, "FileUID");
                    // A missing FileUID, or one with characters outside the allowed set, is
                    // replaced by a fresh one rather than refused.
                    if (!IsShareNamePart(uid, false)) uid = ShareNewUid();
                    // The version is left out, so all versions of a document share one thread and
                    // a new upload replaces the old row: "Alps.user1.3.map" belongs to thread
                    // "Alps.user1.map".
                    const std::string thread = name[0] + "." + user + "." + name[3];
                    {
                        // A FileUID is one author's document: another's is never taken over.
                        std::lock_guard<std::mutex> guard(m_store.HandleLock());
                        // The second condition leaves out the document's own thread, so uploading
                        // a new version with the same FileUID is accepted.
                        ShareStatement s(m_store.Handle(),
                                         "SELECT 1 FROM shared_files WHERE FileUID = ? AND FileThread != ?");
                        s.Bind(1, uid);
                        s.Bind(2, thread);
                        if (s.Step()) return reply(res, "NotOwner");
                    }
                    // The listing's players, size and picture come from the document's own
                    // header; a file that has none is not kept.
                    DocumentColumns details;
                    std::string why;
                    // Runs before anything is written, so a document with a damaged header leaves
                    // no file and no row. A unitset passes with no extra columns.
                    if (!ReadDocumentDetails(file->value, name[3], details, why)) return reply(res, why);
                    // The version is part of the file name, so version 4 lands beside version 3 on
                    // disk, while the same version sent again replaces its file.
                    const std::string base = name[0] + "." + user + "." + name[2] + "." + name[3];
                    const std::string path = m_settings.documentsDir + "/" + base;
                    // Written under a temporary name in the same folder, so the rename stays on
                    // one file system and a reader of the final name never meets a half-written
                    // document.
                    const std::string temp = path + ".part";
                    bool written = false;
                    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
                        written = std::fwrite(file->value.data(), 1, file->value.size(), f) == file->value.size();
                        // fclose flushes the buffer and can fail on a full disk, so its result
                        // counts as well. It stands first in the expression so that the file is
                        // closed even after a short write.
                        written = std::fclose(f) == 0 && written;
                    }
                    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
                        ::unlink(temp.c_str());
                        return reply(res, "Failure");
                    }
                    std::lock_guard<std::mutex> guard(m_store.HandleLock());
                    // A new document starts unshared, but a new version of a known one keeps the
                    // sharing state its author chose. It has to be read before the DELETE below
                    // removes the row.
                    std::string shared = "0";
                    {
                        ShareStatement s(m_store.Handle(), "SELECT Shared FROM shared_files WHERE FileThread = ?");
                        s.Bind(1, thread);
                        if (s.Step() && !s.IsNull(0)) shared = s.Text(0);
                    }
                    {
                        // The old row goes as a whole, so the score, votes and popularity of the
                        // new version start again from 0.
                        ShareStatement s(m_store.Handle(), "DELETE FROM shared_files WHERE FileThread = ?");
                        s.Bind(1, thread);
                        s.Run();
                    }
                    // The column names are the reader's own, never the request's.
                    std::string names, marks;
                    // names and marks grow together, one placeholder per column, which keeps the
                    // column list and the VALUES list the same length.
                    for (const auto& column : details) {
                        names += ", " + column.first;
                        marks += ",?";
                    }
                    // Eight values are bound here; the three zeros and the upload time are written
                    // in the SQL and take no parameter, so Shared is number 8 although it is the
                    // twelfth column.
                    ShareStatement s(m_store.Handle(),
                                     "INSERT INTO shared_files (FileType, FileUID, FileThread, Title, Author, Version,"
                                     " DownloadSize, Score, Votes, Popularity, OriginalUploadDate, Shared" + names +
                                     ") VALUES (?,?,?,?,?,?,?,'0','0','0',strftime('%Y-%m-%d %H:%M:%S','now'),?" +
                                     marks + ")");
                    s.Bind(1, name[3]);
                    s.Bind(2, uid);
                    s.Bind(3, thread);
                    s.Bind(4, name[0]);
                    s.Bind(5, user);
                    s.Bind(6, name[2]);
                    s.Bind(7, std::to_string(file->value.size()));
                    s.Bind(8, shared);
                    // The details follow the eight fixed parameters in the order their names were
                    // appended. A map with a thumbnail has seven columns and fills 9 to 15; a
                    // scenario with one goes on to 18. A fixed parameter added above must move
                    // this start.
                    int column = 9;
                    for (const auto& detail : details) s.Bind(column++, detail.second);
                    reply(res, s.Run() ? "Success" : "Failure");
                });
}
