#include "WebServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

const char* kPbem = "/ServerAssets/PBEM/";
const char* kChat = "/ServerAssets/InternalChat/";
const char* kContent = "/ServerAssets/NewsAndUpdates2/";
const char* kDiagnostics = "/ServerAssets/Diagnostics/";

// A field of a multipart form post or of the query.
std::string Field(const httplib::Request& req, const std::string& name, size_t index = 0) {
    auto range = req.files.equal_range(name);
    size_t i = 0;
    for (auto it = range.first; it != range.second; ++it, ++i)
        if (i == index) return it->second.content;
    if (req.has_param(name.c_str())) return req.get_param_value(name.c_str(), index);
    return std::string();
}

bool HasField(const httplib::Request& req, const std::string& name) {
    return req.files.count(name) > 0 || req.has_param(name.c_str());
}

// A decimal number; false for anything else (no sign, at most 9 digits).
bool ParseNumber(const std::string& s, int64_t& out) {
    if (s.empty() || s.size() > 18) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

bool IsPlainName(const std::string& s, size_t maxLength) {
    if (s.empty() || s.size() > maxLength) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == ' ' || c == '.')) return false;
    return true;
}

// Lobby records may not carry the characters that frame them.
std::string StreamSafe(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>') c = ' ';
    return s;
}

void Reply(httplib::Response& res, const std::string& text) { res.set_content(text, "text/plain"); }

std::string Result(const std::string& result) { return "<Result>" + result + "</Result>"; }

}  // namespace

WebServer::WebServer(WebServerSettings settings)
    : m_settings(std::move(settings)), m_store(m_settings.database), m_server(std::make_unique<httplib::Server>()) {
    m_rooms["Lobby"] = Room{};
    // Watch streams hold a thread each for as long as their user is logged in.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    RoutePbem();
    RouteLobby();
    RouteContent();
    RouteDiagnostics();
    RouteUpdates();
}

WebServer::~WebServer() { Stop(); }

int WebServer::Bind() {
    if (!m_store.IsOpen()) return -1;
    if (m_settings.port == 0) return m_server->bind_to_any_port(m_settings.bindAddress);
    return m_server->bind_to_port(m_settings.bindAddress, m_settings.port) ? m_settings.port : -1;
}

void WebServer::Run() { m_server->listen_after_bind(); }

void WebServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        m_bStopping = true;
    }
    m_lobbyChanged.notify_all();
    m_server->stop();
}

std::string WebServer::Counted(const std::string& text) { return std::to_string(text.size()) + " " + text + " "; }

// ---------------------------------------------------------------- play-by-email

void WebServer::RoutePbem() {
    using httplib::Request;
    using httplib::Response;

    m_server->Post(std::string(kPbem) + "AddGameEvent3.php", [this](const Request& req, Response& res) {
        PbemEvent e;
        e.game = Field(req, "GameName");
        std::string password = Field(req, "Password");
        int64_t from = 0, to = 0;
        e.fromServer = Field(req, "FromServer") == "1";
        e.toServer = Field(req, "ToServer") == "1";
        e.type = Field(req, "EventType");
        e.data1 = Field(req, "EventData1");
        e.summary = Field(req, "EventSummary");
        e.data = Field(req, "EventData");
        e.localId = Field(req, "LocalEventId");
        if (!IsPlainName(e.game, 64) || !m_store.GameExists(e.game)) {
            // The host's first event opens the game.
            if (!(IsPlainName(e.game, 64) && e.type == "NewGame" && e.fromServer)) return Reply(res, Result("GameDoesntExist"));
            m_store.CreateGame(e.game);
        }
        if (!ParseNumber(Field(req, "FromPlayer"), from) || from > 10 || !ParseNumber(Field(req, "ToPlayer"), to) ||
            to > 10)
            return Reply(res, Result("Bad PlayerKey"));
        e.fromPlayer = static_cast<int>(e.fromServer ? 0 : from);
        e.toPlayer = static_cast<int>(to);
        if (password.empty()) return Reply(res, Result("Bad Password"));
        // A seat's first event sets its password; every later one must match it.
        int check = m_store.CheckSeatPassword(e.game, e.fromPlayer, password);
        if (check < 0) m_store.SetSeatPassword(e.game, e.fromPlayer, password);
        else if (check == 0) return Reply(res, Result("Bad Password"));
        if (!IsPlainName(e.type, 64)) return Reply(res, Result("Bad EventType"));
        if (m_store.AddEvent(e) == 0) return Reply(res, Result("Error"));
        Reply(res, Result("Success"));
    });

    m_server->Post(std::string(kPbem) + "CheckForNewGameEventsToDownload.php", [this](const Request& req,
                                                                                        Response& res) {
        std::string out = m_settings.replyToken + " Version01 ";
        for (int i = 1; HasField(req, "G" + std::to_string(i)); ++i) {
            std::string n = std::to_string(i);
            std::string game = Field(req, "G" + n), password = Field(req, "Pw" + n);
            int64_t player = 0, after = 0;
            if (!ParseNumber(Field(req, "P" + n), player) || player > 10) continue;
            ParseNumber(Field(req, "HEventId" + n), after);
            if (m_store.CheckSeatPassword(game, static_cast<int>(player), password) != 1) continue;
            char key[16];
            std::snprintf(key, sizeof key, "-P%02d", static_cast<int>(player));
            out += "PlayerKey " + Counted(game + key);
            for (const PbemEvent& e : m_store.EventsForSeat(game, static_cast<int>(player), after)) {
                out += "Event " + std::to_string(e.id) + " " + Counted(e.game) + Counted(std::to_string(e.fromPlayer)) +
                       Counted(e.toServer ? "1" : "0") + Counted(std::to_string(e.toPlayer)) + Counted(e.type) +
                       Counted(e.data1) + Counted(e.summary);
            }
            out += "EndPlayerKey ";
        }
        Reply(res, out);
    });

    m_server->Post(std::string(kPbem) + "DownloadSingleEvent.php", [this](const Request& req, Response& res) {
        std::string out = m_settings.replyToken + " Version01 ";
        int64_t id = 0;
        PbemEvent e;
        if (ParseNumber(Field(req, "EventId"), id) && m_store.GetEvent(id, e)) {
            char key[16];
            std::snprintf(key, sizeof key, "-P%02d", e.toServer ? 0 : e.toPlayer);
            out += "PlayerKey " + Counted(e.game + key) + "Event " + std::to_string(e.id) + " " + Counted(e.game) +
                   Counted(std::to_string(e.fromPlayer)) + Counted(e.type) + Counted(e.data) + "EndPlayerKey ";
        }
        Reply(res, out);
    });

    // A play-by-email player's whole new game from the host after turn 1, kept
    // as an event for that player's seat.
    m_server->Post(std::string(kPbem) + "UploadNewGame.php", [this](const Request& req, Response& res) {
        PbemEvent e;
        e.game = Field(req, "GameName");
        int64_t to = 0;
        if (!IsPlainName(e.game, 64)) return Reply(res, Result("Bad GameName"));
        if (!ParseNumber(Field(req, "ToPlayer"), to) || to < 1 || to > 10) return Reply(res, Result("Bad PlayerKey"));
        e.data = Field(req, "EventData");
        if (e.data.empty()) return Reply(res, Result("Bad EventData"));
        if (!m_store.GameExists(e.game)) m_store.CreateGame(e.game);
        e.fromServer = true;
        e.toPlayer = static_cast<int>(to);
        e.type = "UploadedNewGame";
        e.data1 = Field(req, "Version");
        if (m_store.AddEvent(e) == 0) return Reply(res, Result("Error"));
        Reply(res, Result("Success"));
    });

    m_server->Post(std::string(kPbem) + "SendMail_AllPlayersHaveSubmittedTurn.php",
                   [](const Request&, Response& res) { Reply(res, Result("Success")); });
}

// ---------------------------------------------------------------- lobby

WebServer::LobbyUser* WebServer::FindUser(const std::string& name) {
    for (auto& [id, u] : m_users)
        if (u.name == name) return &u;
    return nullptr;
}

WebServer::LobbyUser* WebServer::FindUser(int id) {
    auto it = m_users.find(id);
    return it == m_users.end() ? nullptr : &it->second;
}

std::string WebServer::UserRecord(const LobbyUser& u) const {
    return "IncludeUser = " + std::to_string(u.id) + ",0\t" + u.name + "\t\t" + std::to_string(u.level) + "\t" +
           (u.hosting ? "1" : "0") + "\t" + u.address + "\t" + u.guid;
}

std::string WebServer::RoomRecord(const std::string& name) const {
    int count = 0;
    for (const auto& [id, u] : m_users)
        if (u.room == name) ++count;
    auto it = m_rooms.find(name);
    bool locked = it != m_rooms.end() && !it->second.password.empty();
    return "IncludeRoom = " + name + "\t" + std::to_string(count) + "\t" + (locked ? "1" : "0");
}

void WebServer::SendToAll(const std::string& record) {
    for (auto& [id, u] : m_users) u.outbox.push_back(record);
}

void WebServer::Broadcast(const std::string& kind, const std::string& sender, const std::string& text, bool privateTo,
                          int toUserId) {
    std::string record =
        "Event = " + std::to_string(m_iNextEventId++) + "\t" + kind + "\t" + sender + "\t" + text;
    if (privateTo) {
        if (LobbyUser* u = FindUser(toUserId)) u->outbox.push_back(record);
    } else {
        SendToAll(record);
    }
    m_lobbyChanged.notify_all();
}

void WebServer::RemoveUser(int id, const std::string& kind) {
    auto it = m_users.find(id);
    if (it == m_users.end()) return;
    std::string name = it->second.name;
    it->second.loggedOut = true;
    m_users.erase(it);
    Broadcast(kind, name, "");
}

void WebServer::RouteLobby() {
    using httplib::Request;
    using httplib::Response;
    std::string chat = kChat;

    m_server->Post(chat + "UserLogin.php", [this](const Request& req, Response& res) {
        std::string name = Field(req, "Username");
        auto fail = [&](const std::string& why) {
            Reply(res, Result("Failed") + "<TextResult>" + why + "</TextResult><IPAddress></IPAddress>");
        };
        if (!m_settings.appKey.empty() && Field(req, "Key") != m_settings.appKey) return fail("Please update your application.");
        if (!IsPlainName(name, 32)) return fail("Please choose a name of letters and digits.");
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        if (FindUser(name)) return fail("That name is already in use.");
        LobbyUser u;
        u.id = m_iNextUserId++;
        u.name = name;
        u.address = req.remote_addr;
        u.guid = StreamSafe(Field(req, "GUID"));
        int64_t skill = 1;
        if (ParseNumber(Field(req, "Skill"), skill) && skill < 100) u.level = static_cast<int>(skill);
        if (Field(req, "LoginType") == "3") {
            u.hosting = true;
            u.gameDescription = StreamSafe(Field(req, "GameDescription"));
        }
        std::string record = UserRecord(u);
        m_users[u.id] = u;
        SendToAll("<d>" + record + "</d>");
        Broadcast("AddUser", name, std::to_string(u.id) + ",0\n" + name + "\n\n" + std::to_string(u.level) + "\n" +
                                       (u.hosting ? "1" : "0") + "\n" + u.address + "\n" + u.guid);
        Reply(res, Result("Success") + "<TextResult></TextResult><IPAddress>" + u.address + "</IPAddress>");
    });

    m_server->Get(chat + "UserLogout.php", [this](const Request& req, Response& res) {
        int64_t id = 0;
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        if (ParseNumber(Field(req, "UserId"), id)) RemoveUser(static_cast<int>(id), "Logout");
        Reply(res, Result("Success"));
    });

    m_server->Get(chat + "RefreshConnection.php", [](const Request&, Response& res) { Reply(res, Result("Success")); });

    m_server->Get(chat + "WatchMessages.php", [this](const Request& req, Response& res) {
        std::string name = Field(req, "Username");
        int userId = 0;
        std::string first;
        {
            std::lock_guard<std::mutex> guard(m_lobbyLock);
            LobbyUser* u = FindUser(name);
            if (!u) return Reply(res, "<d>EndTransmission</d>");
            userId = u->id;
            u->outbox.clear();  // the opening records below already hold the lobby's state
            first = "<d>Version = 1</d><d>YourUserId = " + std::to_string(u->id) + "</d><d>TimestampGap = 0</d>" +
                    "<d>ClearUserList</d>";
            for (const auto& [id, other] : m_users) first += "<d>" + UserRecord(other) + "</d>";
            for (const auto& [room, r] : m_rooms) first += "<d>" + RoomRecord(room) + "</d>";
            first += "<d>YouEnteredRoom = " + u->room + "</d><d>TotalNumberOfUsers = " +
                     std::to_string(m_users.size()) + "</d>";
        }
        auto sent = std::make_shared<bool>(false);
        res.set_chunked_content_provider("text/plain", [this, userId, first, sent](size_t, httplib::DataSink& sink) {
            if (!*sent) {
                *sent = true;
                return sink.write(first.data(), first.size());
            }
            std::unique_lock<std::mutex> lock(m_lobbyLock);
            auto ready = [&] {
                LobbyUser* u = FindUser(userId);
                return m_bStopping || !u || !u->outbox.empty();
            };
            m_lobbyChanged.wait_for(lock, std::chrono::seconds(m_settings.keepAliveSeconds), ready);
            LobbyUser* u = FindUser(userId);
            if (m_bStopping || !u) {
                lock.unlock();
                static const std::string kEnd = "<d>EndTransmission</d>";
                sink.write(kEnd.data(), kEnd.size());
                sink.done();
                return true;
            }
            std::string out;
            for (const std::string& r : u->outbox) out += r.rfind("<d>", 0) == 0 ? r : "<d>" + r + "</d>";
            u->outbox.clear();
            // A record at least every keep-alive period: the client counts silence as a lost login.
            if (out.empty()) out = "<d>KeepAlive</d>";
            lock.unlock();
            if (!sink.write(out.data(), out.size())) {
                std::lock_guard<std::mutex> guard(m_lobbyLock);
                RemoveUser(userId, "Timeout");
                return false;
            }
            return true;
        });
    });

    m_server->Post(chat + "AddMessage.php", [this](const Request& req, Response& res) {
        int64_t id = 0;
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        if (ParseNumber(Field(req, "UserId"), id))
            if (LobbyUser* u = FindUser(static_cast<int>(id))) Broadcast("Message", u->name, StreamSafe(Field(req, "Message")));
        Reply(res, Result("Success"));
    });

    m_server->Post(chat + "AddNote2.php", [this](const Request& req, Response& res) {
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        LobbyUser* u = FindUser(Field(req, "User"));
        if (!u) return Reply(res, "Success = false\n");
        Broadcast("Note", u->name, StreamSafe(Field(req, "Text")));
        Reply(res, "Success = true\n");
    });

    m_server->Get(chat + "ChangeRoom.php", [this](const Request& req, Response& res) {
        std::string room = Field(req, "NewRoom");
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        LobbyUser* u = FindUser(Field(req, "Username"));
        auto it = m_rooms.find(room);
        if (!u || it == m_rooms.end() || it->second.password != Field(req, "Password"))
            return Reply(res, "Success = false\n");
        std::string old = u->room;
        u->room = room;
        Broadcast("LeaveRoom", u->name, old);
        Broadcast("EnterRoom", u->name, room);
        u->outbox.push_back("YouEnteredRoom = " + room);
        SendToAll(RoomRecord(old));
        SendToAll(RoomRecord(room));
        Reply(res, "Success = true\n");
    });

    m_server->Get(chat + "AddRoom.php", [this](const Request& req, Response& res) {
        std::string room = Field(req, "NewRoom");
        if (!IsPlainName(room, 32)) return Reply(res, "Success = false\n");
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        if (m_rooms.count(room)) return Reply(res, "Success = false\n");
        m_rooms[room] = Room{Field(req, "Password")};
        Broadcast("AddRoom", "", room + "\t0\t" + (m_rooms[room].password.empty() ? "0" : "1"));
        Reply(res, "Success = true\n");
    });

    m_server->Get(chat + "AddMessage_RequestConnection.php", [this](const Request& req, Response& res) {
        int64_t from = 0, to = 0;
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        if (ParseNumber(Field(req, "SentFromUserId"), from) && ParseNumber(Field(req, "SendToUserId"), to))
            if (LobbyUser* u = FindUser(static_cast<int>(from)))
                Broadcast("*P*RequestConnection", u->name, u->address + "\t" + u->guid, true, static_cast<int>(to));
        Reply(res, Result("Success"));
    });

    auto hostedGame = [this](const std::string& kind) {
        return [this, kind](const Request& req, Response& res) {
            int64_t id = 0;
            std::lock_guard<std::mutex> guard(m_lobbyLock);
            if (ParseNumber(Field(req, "UserId"), id)) {
                if (LobbyUser* u = FindUser(static_cast<int>(id))) {
                    u->hosting = kind != "GameHostEnd";
                    if (HasField(req, "GameDescription")) u->gameDescription = StreamSafe(Field(req, "GameDescription"));
                    Broadcast(kind, u->name, u->gameDescription);
                }
            }
            Reply(res, Result("Success"));
        };
    };
    m_server->Get(chat + "AddGame.php", hostedGame("GameHost"));
    m_server->Get(chat + "UpdateGame.php", hostedGame("GameHost"));
    m_server->Get(chat + "LoadingGame.php", hostedGame("LoadingGameId"));
    m_server->Get(chat + "RemoveGame.php", hostedGame("GameHostEnd"));
}

// ---------------------------------------------------------------- shared files

void WebServer::RouteContent() {
    auto search = [this](const httplib::Request&, httplib::Response& res) {
        auto rows = m_store.SharedFiles(100);
        // Key/value text with "<" between lines; values must not hold the separator.
        std::string out = "Success = true<TotalSearchResults = " + std::to_string(rows.size()) +
                          "<SearchStart = 1<SearchEnd = " + std::to_string(rows.size());
        for (const auto& row : rows) {
            out += "<SMUItem = ";
            for (const auto& [name, value] : row) {
                std::string v = value;
                for (char& c : v)
                    if (c == '<' || c == '\n' || c == '\r') c = ' ';
                out += "<\t" + name + " = " + v;
            }
        }
        Reply(res, out + "<");
    };
    m_server->Post(std::string(kContent) + "GetData_SMUItems2.php", search);
    m_server->Get(std::string(kContent) + "GetData_SMUItems2.php", search);
    m_server->Post(std::string(kContent) + "GetData_SMUItems.php", search);
    m_server->Get(std::string(kContent) + "GetData_SMUItems.php", search);
}

// ---------------------------------------------------------------- diagnostics

void WebServer::RouteDiagnostics() {
    // "Echo.php" answers what it received, one "name = value" line each, so a
    // client's transports can be checked end to end.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
        std::string out = "Method = " + req.method + "\nTarget = " + req.target + "\nContentType = " +
                          req.get_header_value("Content-Type") + "\nUserAgent = " + req.get_header_value("User-Agent") +
                          "\nBodyLength = " + std::to_string(req.body.size()) + "\n";
        for (const auto& [name, part] : req.files) {
            if (part.filename.empty()) out += "Field " + name + " = " + part.content + "\n";
            else out += "File " + name + " = " + part.filename + " " + std::to_string(part.content.size()) + "\n";
        }
        Reply(res, out);
    };
    m_server->Get(std::string(kDiagnostics) + "Echo.php", echo);
    m_server->Post(std::string(kDiagnostics) + "Echo.php", echo);
    // "Empty.php" answers with no bytes; "Status.php?Code=n" with that status.
    m_server->Get(std::string(kDiagnostics) + "Empty.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/plain");
    });
    m_server->Get(std::string(kDiagnostics) + "Status.php", [](const httplib::Request& req, httplib::Response& res) {
        int64_t code = 500;
        ParseNumber(Field(req, "Code"), code);
        res.status = static_cast<int>(code >= 200 && code < 600 ? code : 500);
        Reply(res, "Status");
    });
    // "Slow.php?Ms=n" answers after n milliseconds (at most 10 s).
    m_server->Get(std::string(kDiagnostics) + "Slow.php", [](const httplib::Request& req, httplib::Response& res) {
        int64_t ms = 0;
        ParseNumber(Field(req, "Ms"), ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(ms, 10000)));
        Reply(res, "Slow");
    });
}

// ---------------------------------------------------------------- version check

namespace {

// "1.01.20462" as numbers; missing parts are 0.
std::vector<long> VersionParts(const std::string& text) {
    std::vector<long> parts;
    size_t pos = 0;
    while (parts.size() < 3) {
        parts.push_back(std::strtol(text.c_str() + pos, nullptr, 10));
        pos = text.find('.', pos);
        if (pos == std::string::npos) break;
        ++pos;
    }
    parts.resize(3, 0);
    return parts;
}

std::string AttributeSafe(std::string s) {
    for (char& c : s)
        if (c == '"' || c == '<' || c == '>' || c == '\r' || c == '\n') c = ' ';
    return s;
}

}  // namespace

void WebServer::RouteUpdates() {
    // The update page: the reply token, the newest version and, for an older
    // program, the files of the update (the updater only when asked for it).
    // An unknown program gets an error without the token.
    m_server->Post("/ServerAssets/AppUpdates/Updates.php", [this](const httplib::Request& req, httplib::Response& res) {
        if (Field(req, "QelInternalName") != "Qel") {
            Reply(res, "<Error>Unknown program</Error>");
            return;
        }
        const bool updaterOnly = Field(req, "Instructions") == "GetLatestUpdaterOnly";
        const bool older = VersionParts(Field(req, "QelVersion")) < VersionParts(m_settings.updateVersion);
        std::string out = "<UpdateReply-4417203/>\n<CurrentVersion>" + AttributeSafe(m_settings.updateVersion) +
                          "</CurrentVersion>\n<NewVersion>" + AttributeSafe(m_settings.updateVersion) +
                          "</NewVersion>\n";
        for (const std::string& entry : m_settings.updateFiles) {
            std::vector<std::string> f;
            size_t start = 0;
            for (size_t bar; (bar = entry.find('|', start)) != std::string::npos; start = bar + 1)
                f.push_back(entry.substr(start, bar - start));
            f.push_back(entry.substr(start));
            f.resize(4);
            if (!older && f[0] != "Updater") continue;
            if (updaterOnly && f[0] != "Updater") continue;
            out += "<File t=\"" + AttributeSafe(f[0]) + "\" a=\"" + AttributeSafe(f[1]) + "\" e=\"" +
                   AttributeSafe(f[2]) + "\" s2=\"" + AttributeSafe(f[3]) + "\"/>\n";
        }
        Reply(res, out);
    });
}
