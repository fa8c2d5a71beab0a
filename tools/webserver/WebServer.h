// The stand-in for the game's web server: the play-by-email endpoints, the
// Internet lobby with its watch stream, and the shared-file searches, each
// answered in the reply form the game's code reads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ContentPages.h"
#include "WebStore.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib
class WebListener;

struct WebServerSettings {
    std::string bindAddress = "127.0.0.1";   // the address to listen on
    int port = 8080;                           // 0 picks a free port
    std::string database = ":memory:";         // SQLite file of games, events and shared files
    std::string replyToken = "QelReplyCheck-00001";  // first token of both play-by-email replies (19 characters)
    std::string appKey;                        // the "Key" logins must send; empty accepts any
    int keepAliveSeconds = 20;                 // most seconds between two watch-stream records
    std::string updateVersion = "1.0.1";       // the newest version the update page names
    std::vector<std::string> updateFiles;      // files of that update, each "type|name|checksum|size"
    // The main menu's featured items, each "name|author|type|thread" (type map, scen or unitset).
    std::string topRated = "Coastal Clash|Ardent|scen|1001";
    std::string recentlyAdded = "Twin Rivers|Mossby|map|1002";
    bool diagnostics = false;                  // answer Slow.php, Status.php and Empty.php
    size_t maxUploadBytes = 8u << 20;          // larger request bodies get 413
    int64_t maxGameBytes = 256ll << 20;        // stored event bytes per play-by-email game
    int passwordIterations = 100000;           // PBKDF2 rounds of new seat passwords
    int maxBadPasswords = 10;                  // wrong passwords per seat before it rests
    int badPasswordRestSeconds = 900;          // how long a seat refuses checks after that
    int loginIdleSeconds = 300;                // a lobby login with no request for this long ends
    int maxLogins = 2000;                      // lobby logins at once
    int maxLoginsPerAddress = 16;              // lobby logins (and so watch streams) per address
    size_t maxQueuedRecords = 2000;            // records waiting for one user's stream
    size_t maxQueuedBytes = 1u << 20;          // bytes waiting for one user's stream
    size_t maxTotalQueuedBytes = 64u << 20;    // bytes waiting for all streams together
    int headDeadlineMs = 5000;                 // a connection's first request head must have come by then
    int maxConnectionsPerAddress = 0;          // open connections per address; 0: logins per address + 48
    int maxNewGamesPerHour = 10;               // play-by-email games one address may create in an hour
    int maxGames = 5000;                       // play-by-email games kept in all
    int newGameExpirySeconds = 7 * 86400;      // a game that never saw an event is removed after this
    size_t maxChatBytes = 4096;                // chat line, note or game description
    size_t maxRooms = 100;                     // lobby rooms
    std::string requestLog;                    // file that gets a line per logged request; empty: none
    std::map<std::string, int> pageDelays;     // page file name -> milliseconds it waits before answering
    std::vector<std::string> failingPages;     // page file names answered with status 500
    std::map<std::string, std::string> pageReplies;  // page file name -> file whose bytes answer it (tests)
    std::string facilitatorHost;               // NAT facilitator named to each login; empty: none
    std::string minJoinVersion;                // compact version ("%02d%02d%05d") a joining program needs; empty: any
    ContentPagesSettings content;              // accounts, downloadable documents, news pages
};

class WebServer {
public:
    explicit WebServer(WebServerSettings settings);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    WebStore& Store() { return m_store; }
    // False when the content pages' tables or accounts could not be made.
    bool ContentReady() const { return m_bContentReady; }
    // Binds; returns the port (the chosen one for port 0), or -1 with BindError.
    int Bind();
    const std::string& BindError() const { return m_bindError; }
    // Serves until Stop.
    void Run();
    void Stop();

    // Counted text of the play-by-email replies: "<n> " then n bytes then " ".
    static std::string Counted(const std::string& text);

private:
    using Clock = std::chrono::steady_clock;
    struct LobbyUser {
        int id = 0;          // public: shown in user lists, names the receiver of a connection request
        int64_t secret = 0;  // "YourUserId": only the user learns it, and requests in his name carry it
        std::string name, address, guid, version, room = "Lobby";
        int level = 1;
        bool hosting = false;
        bool watched = false;   // the login's one watch stream has been opened
        bool watching = false;  // and is open now
        bool overflowed = false;  // fell too far behind its stream; ends at the next sweep
        Clock::time_point lastSeen;
        std::string gameDescription;
        int gameState = 0;  // 0 looking for players, 1 being loaded, 2 in progress
        std::string uniqueFileId, filenamePrefix;
        std::deque<std::string> outbox;  // records waiting for the watch stream
        size_t outboxBytes = 0;
    };
    struct Room {
        std::string password;
    };

    void RoutePbem();
    void RouteLobby();
    void RouteContent();
    void RouteDiagnostics();
    void RouteUpdates();
    void RouteNews();
    // The notification pages and the list of all games (play-by-email settings).
    void RoutePbemSettings();
    // Rooms and notes by form post, the announced games, the bug report and the reachability page.
    void RouteLobbyPages();
    httplib::Server& Http();
    // The request log's line for a lobby request that its page does not log itself.
    void LogLobbyRequest(const httplib::Request& req);
    // The key/value replies of the two room pages.
    std::string ChangeRoom(const std::string& userName, const std::string& room, const std::string& password,
                           const std::string& fromAddress);
    std::string AddRoom(const std::string& room, const std::string& password);
    // One line: method, path, then "name=value" of each field in request order, tab-separated.
    void LogRequest(const std::string& method, const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& fields);
    // Lobby state, under m_lobbyLock
    LobbyUser* FindUser(const std::string& name);
    LobbyUser* FindUser(int id);
    LobbyUser* FindUserBySecret(const std::string& secretText);
    void Deliver(LobbyUser& u, std::string record);
    // Empties a user's outbox, and the count of all queued bytes with it.
    void ClearOutbox(LobbyUser& u);
    void SweepLogins();
    // Seat password check with a rest after too many wrong ones: 1 good, 0 not, -1 no such seat,
    // -2 resting.
    int CheckSeat(const std::string& game, int player, const std::string& password);
    void Broadcast(const std::string& kind, const std::string& sender, const std::string& text, bool privateTo = false,
                   int toUserId = 0);
    void SendToAll(const std::string& record);
    std::string UserRecord(const LobbyUser& u) const;
    std::string RoomRecord(const std::string& name) const;
    void RemoveUser(int id, const std::string& kind);

    WebServerSettings m_settings;
    WebStore m_store;
    std::unique_ptr<ContentPages> m_content;  // shared content and official accounts
    std::unique_ptr<WebListener> m_server;
    std::string m_bindError;
    std::mutex m_seatLock;  // the wrong-password counts
    std::mutex m_joinLock;  // a join's check, then its new password
    std::map<std::pair<std::string, int>, std::pair<int, Clock::time_point>> m_badPasswords;
    std::mutex m_lobbyLock;
    std::condition_variable m_lobbyChanged;
    std::map<int, LobbyUser> m_users;
    std::map<std::string, Room> m_rooms;
    std::map<int64_t, int> m_secrets;  // secret -> public id
    int m_iNextUserId = 1;
    int64_t m_iNextEventId = 1;
    size_t m_totalQueuedBytes = 0;  // every outbox's bytes together
    std::mutex m_newGameLock;
    std::map<std::string, std::deque<Clock::time_point>> m_newGames;  // address -> its games' times this hour
    bool m_bStopping = false;
    bool m_bContentReady = false;
    std::thread m_sweeper;  // ends idle logins
    std::mutex m_logLock;   // the request log's lines
};
