// The lobby pages that take form posts and log their fields in the order sent
// (rooms, notes, the bug report), the list of announced games and the page a
// program touches to see whether the server can be reached.
#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "WebServer.h"

namespace {

// Prefix of the chat pages, used both to register them and to pick the requests LogLobbyRequest
// writes down.
const char* const kLobbyChatPath = "/ServerAssets/InternalChat/";
const char* const kFalse = "Success = false\n";
const char* const kTrue = "Success = true\n";

using LobbyPageFields = std::vector<std::pair<std::string, std::string>>;

int LobbyHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes '+' and "%XX" in one pass, so decoded text is not decoded again: "a%20b+c" gives "a b
// c". A '%' without two hex digits after it stays as it is, as in "50%" or "%zz".
std::string LobbyUrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && LobbyHexDigit(text[i + 1]) >= 0 &&
                   LobbyHexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(LobbyHexDigit(text[i + 1]) * 16 + LobbyHexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at '&' and at the first '=' before decoding, so an encoded "%26" stays inside its value
// and a value may hold '='. "a=1&&b" gives a with "1" and b with an empty value; the empty pair is
// skipped.
void LobbyParseUrlEncoded(const std::string& body, LobbyPageFields& fields) {
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (!pair.empty())
            fields.emplace_back(LobbyUrlDecode(pair.substr(0, eq)),
                                eq == std::string::npos ? std::string() : LobbyUrlDecode(pair.substr(eq + 1)));
        start = end + 1;
    }
}

// A form's fields in the order they came, multipart or URL-encoded; the parsed
// request keeps them by name only.
LobbyPageFields ReadLobbyForm(const httplib::Request& req, const httplib::ContentReader& reader, size_t maxBytes) {
    LobbyPageFields fields;
    if (req.is_multipart_form_data()) {
        reader(
            [&](const httplib::MultipartFormData& part) {
                fields.emplace_back(part.name, std::string());
                // Returning false stops the reader, here once a 33rd part begins.
                return fields.size() <= 32;
            },
            [&](const char* data, size_t length) {
                if (fields.empty()) return false;
                fields.back().second.append(data, length);
                // The chunk is appended before the test, so a value that broke the bound is still
                // longer than maxBytes when the caller measures it.
                return fields.back().second.size() <= maxBytes;
            });
    } else {
        std::string body;
        reader([&](const char* data, size_t length) {
            body.append(data, length);
            // A URL-encoded body is bounded as a whole, not per field: with a maxBytes of 4096
            // that is 131072 bytes.
            return body.size() <= 32 * maxBytes;
        });
        LobbyParseUrlEncoded(body, fields);
    }
    return fields;
}

// The first field of that name wins. A missing field and an empty one look the same to the caller.
std::string LobbyFormField(const LobbyPageFields& fields, const std::string& name) {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return std::string();
}

// One to 32 characters. Tabs and line breaks are excluded, which matters because AddRoom puts the
// name into a tab-separated record. The unsigned char parameter keeps bytes above 127 from
// reaching isalnum as negative values.
bool LobbyIsRoomName(const std::string& s) {
    if (s.empty() || s.size() > 32) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == ' ' || c == '.';
    });
}

bool LobbyIsDigits(const std::string& s, size_t most) {
    return !s.empty() && s.size() <= most && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD hh:mm:ss" with digits where digits belong.
bool LobbyIsGmtStamp(const std::string& s) {
    if (s.size() != 19) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        // Equal flags mean a mismatch: either a digit stands at a separator position or something
        // else stands where a digit belongs. In "2030-01-31 10:00:00" index 4 is a separator and
        // not a digit, so the flags differ and the loop goes on.
        if ((i == 4 || i == 7 || i == 10 || i == 13 || i == 16) == digit) return false;
    }
    return true;
}

// Blanks out the tab and line breaks that separate fields and the angle brackets that frame tags,
// so a user's text can't end its own record. The length does not change.
std::string LobbyStreamSafe(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>') c = ' ';
    return s;
}

// These pages log their form fields from their own handlers once the body is read; logging them in
// LogLobbyRequest as well would give two lines per request.
bool LobbyLogsOwnFields(const std::string& method, const std::string& page) {
    return method == "POST" && (page == "AddRoom.php" || page == "ChangeRoom.php" || page == "AddNote2.php");
}

}  // namespace

void WebServer::LogLobbyRequest(const httplib::Request& req) {
    // rfind with position 0 is a starts-with test; pages outside the chat folder are left to their
    // own logging.
    if (req.path.rfind(kLobbyChatPath, 0) != 0) return;
    // The whole target: a password that reached a URL shows in the log.
    if (!LobbyLogsOwnFields(req.method, req.path.substr(req.path.rfind('/') + 1)))
        LogRequest(req.method, req.target, {});
}

// Moves a user to an existing room. The user must be known, the request must come from the address
// stored for that user, and the password must equal the room's, which is empty for an open room.
// Every refusal gives the same answer and changes nothing. Takes m_lobbyLock itself, so the caller
// must not hold it.
std::string WebServer::ChangeRoom(const std::string& userName, const std::string& room, const std::string& password,
                                  const std::string& fromAddress) {
    std::lock_guard<std::mutex> guard(m_lobbyLock);
    LobbyUser* u = FindUser(userName);
    auto it = m_rooms.find(room);
    if (!u || u->address != fromAddress || it == m_rooms.end() || it->second.password != password) return kFalse;
    u->lastSeen = Clock::now();
    // Copied before the overwrite below, because the leave message and the old room's record still
    // need it.
    std::string old = u->room;
    u->room = room;
    Broadcast("LeaveRoom", u->name, old);
    Broadcast("EnterRoom", u->name, room);
    // Every stream lists every user here; the leave above took the mover off the lists.
    SendToAll(UserRecord(*u));
    Deliver(*u, "YouEnteredRoom = " + room);
    SendToAll(RoomRecord(old));
    SendToAll(RoomRecord(room));
    return kTrue;
}

// Refuses a bad name, a password over 64 bytes, a name already taken, or a lobby that has reached
// maxRooms. The creator is not moved in; that takes a ChangeRoom. Takes m_lobbyLock itself.
std::string WebServer::AddRoom(const std::string& room, const std::string& password) {
    if (!LobbyIsRoomName(room) || password.size() > 64) return kFalse;
    std::lock_guard<std::mutex> guard(m_lobbyLock);
    if (m_rooms.count(room) || m_rooms.size() >= m_settings.maxRooms) return kFalse;
    m_rooms[room] = Room{password};
    // Listeners learn only whether there is a password, never the password itself: a locked "Den"
    // goes out as "Den", "0", "1" with tabs between.
    Broadcast("AddRoom", "", room + "\t0\t" + (password.empty() ? "0" : "1"));
    return kTrue;
}

// Registers the handlers. They run after this method has returned, so they capture chat and text
// by value and reach the lobby through this. Handlers that touch users directly lock m_lobbyLock;
// those calling AddRoom or ChangeRoom must not, since a std::mutex can't be locked twice by one
// thread.
void WebServer::RouteLobbyPages() {
    using httplib::ContentReader;
    using httplib::Request;
    using httplib::Response;
    const std::string chat = kLobbyChatPath;
    auto text = [](Response& res, const std::string& body) { res.set_content(body, "text/plain"); };

    Http().Post(chat + "AddRoom.php", [=, this](const Request& req, Response& res, const ContentReader& reader) {
        const LobbyPageFields fields = ReadLobbyForm(req, reader, 4096);
        LogRequest("POST", req.target, fields);
        text(res, AddRoom(LobbyFormField(fields, "NewRoom"), LobbyFormField(fields, "Password")));
    });

    Http().Post(chat + "ChangeRoom.php", [=, this](const Request& req, Response& res, const ContentReader& reader) {
        const LobbyPageFields fields = ReadLobbyForm(req, reader, 4096);
        LogRequest("POST", req.target, fields);
        text(res, ChangeRoom(LobbyFormField(fields, "Username"), LobbyFormField(fields, "NewRoom"),
                             LobbyFormField(fields, "Password"), req.remote_addr));
    });

    // The note carries its meetup time as a stamp "<s>seconds</s>" that each
    // program turns into its own local time.
    Http().Post(chat + "AddNote2.php", [=, this](const Request& req, Response& res, const ContentReader& reader) {
        // One byte above the limit lets an oversized note arrive visibly too long, so the test
        // below answers 413 instead of posting a cut note.
        const LobbyPageFields fields = ReadLobbyForm(req, reader, m_settings.maxChatBytes + 1);
        LogRequest("POST", req.target, fields);
        const std::string note = LobbyFormField(fields, "Text");
        if (note.size() > m_settings.maxChatBytes) {
            res.status = 413;
            return text(res, "Too large");
        }
        const std::string seconds = LobbyFormField(fields, "MeetupTimeSecondsGMT");
        const std::string expiry = LobbyFormField(fields, "ExpireTimestampGMT");
        // Seconds win over the written time, and with neither valid the note goes out without a
        // stamp. Seconds of "1900000000" give "<s>1900000000</s> ".
        std::string stamp;
        if (LobbyIsDigits(seconds, 12)) stamp = "<s>" + seconds + "</s> ";
        else if (LobbyIsGmtStamp(expiry)) stamp = "<s>" + expiry + "</s> ";
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        LobbyUser* u = FindUser(LobbyFormField(fields, "User"));
        if (!u || u->address != req.remote_addr) return text(res, kFalse);
        u->lastSeen = Clock::now();
        // Only the note is cleaned. Cleaning the joined text would also blank the angle brackets
        // of the stamp.
        Broadcast("Note", u->name, stamp + LobbyStreamSafe(note));
        text(res, kTrue);
    });

    // Every hosted game its host announced: host, public user id, description,
    // unique file id, file-name prefix, GUID, address and state.
    Http().Get(chat + "GetGames.php", [=, this](const Request&, Response& res) {
        // The version tag comes first even when nobody is hosting, so an empty list is still a
        // complete reply.
        std::string out = "<Version>1</Version>";
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        for (const auto& [id, u] : m_users) {
            if (!u.hosting) continue;
            out += "<d>Game = " + u.name + "\t" + std::to_string(u.id) + "\t" + u.gameDescription + "\t" +
                   u.uniqueFileId + "\t" + u.filenamePrefix + "\t" + u.guid + "\t" + u.address + "\t" +
                   std::to_string(u.gameState) + "</d>";
        }
        text(res, out);
    });

    // Kept in the request log only: the stand-in has no one to read reports.
    Http().Post("/ServerAssets/BugReport/BugReport.php",
                   [=, this](const Request& req, Response& res, const ContentReader& reader) {
                       const LobbyPageFields fields = ReadLobbyForm(req, reader, 64 * 1024);
                       // Logs the path without its query, unlike the chat pages, which log the
                       // whole target.
                       LogRequest("POST", req.path, fields);
                       text(res, "<Result>Success</Result>");
                   });

    Http().Get("/ServerAssets/Touch.html", [=, this](const Request& req, Response& res) {
        LogRequest("GET", req.path, {});
        res.set_content("<html><body>OK</body></html>", "text/html");
    });
}
