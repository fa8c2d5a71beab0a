// The stand-in for the game's web server: the play-by-email endpoints, the
// Internet lobby with its watch stream, and the shared-file searches, each
// answered in the reply form the game's code reads.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WebStore.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

struct WebServerSettings {
    std::string bindAddress = "127.0.0.1";   // the address to listen on
    int port = 8080;                           // 0 picks a free port
    std::string database = ":memory:";         // SQLite file of games, events and shared files
    std::string replyToken = "QelReplyCheck-00001";  // first token of both play-by-email replies (19 characters)
    std::string appKey;                        // the "Key" logins must send; empty accepts any
    int keepAliveSeconds = 20;                 // most seconds between two watch-stream records
    std::string updateVersion = "1.0.1";       // the newest version the update page names
    std::vector<std::string> updateFiles;      // files of that update, each "type|name|checksum|size"
};

class WebServer {
public:
    explicit WebServer(WebServerSettings settings);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    WebStore& Store() { return m_store; }
    // Binds; returns the port (the chosen one for port 0), or -1.
    int Bind();
    // Serves until Stop.
    void Run();
    void Stop();

    // Counted text of the play-by-email replies: "<n> " then n bytes then " ".
    static std::string Counted(const std::string& text);

private:
    struct LobbyUser {
        int id = 0;
        std::string name, address, guid, room = "Lobby";
        int level = 1;
        bool hosting = false;
        bool loggedOut = false;
        std::string gameDescription;
        std::deque<std::string> outbox;  // records waiting for the watch stream
    };
    struct Room {
        std::string password;
    };

    void RoutePbem();
    void RouteLobby();
    void RouteContent();
    void RouteDiagnostics();
    void RouteUpdates();
    // Lobby state, under m_lobbyLock
    LobbyUser* FindUser(const std::string& name);
    LobbyUser* FindUser(int id);
    void Broadcast(const std::string& kind, const std::string& sender, const std::string& text, bool privateTo = false,
                   int toUserId = 0);
    void SendToAll(const std::string& record);
    std::string UserRecord(const LobbyUser& u) const;
    std::string RoomRecord(const std::string& name) const;
    void RemoveUser(int id, const std::string& kind);

    WebServerSettings m_settings;
    WebStore m_store;
    std::unique_ptr<httplib::Server> m_server;
    std::mutex m_lobbyLock;
    std::condition_variable m_lobbyChanged;
    std::map<int, LobbyUser> m_users;
    std::map<std::string, Room> m_rooms;
    int m_iNextUserId = 1;
    int m_iNextEventId = 1;
    bool m_bStopping = false;
};
