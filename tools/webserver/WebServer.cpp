/*
 * Runs an HTTP server on httplib that serves play-by-email games, a chat lobby, shared-content
 * listings, update and news queries and diagnostic pages. The constructor registers the routes and
 * starts a sweeper thread; after that Bind must succeed before Run blocks in the accept loop, and
 * Stop ends both. Game requests go from form fields through a seat password check to the store,
 * which keeps the events. Lobby state lives in memory under m_lobbyLock: requests queue records in
 * each user's outbox, and that user's long-running watch response drains it. A custom listener and
 * a growing thread pool keep those open streams from starving short requests.
 */
#include "WebServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

// The listener, with its socket at hand to lift the library's short backlog.
// No connection holds a thread for long unless each request head arrives in
// time, and no address holds more than its share of connections. Watch
// streams, whose heads come at once, may then stay open.
class WebListener : public httplib::Server {
public:
    int Socket() const { return svr_sock_; }
    // Applies to the first head on a connection; later heads on the same connection get the
    // library's keep-alive time instead.
    int headDeadlineMs = 5000;
    // Counts connections open at the same moment, not requests. A connection over the cap is
    // closed without any reply.
    int maxPerAddress = 64;

private:
    // The library's connection loop, with the cap per address and a deadline
    // for every request head.
    bool process_and_close_socket(socket_t sock) override {
        // The address is taken once and reused for the decrement at the end. Asking the socket
        // again later could fail after a disconnect, and the count would then be taken from the
        // wrong entry.
        const std::string address = PeerAddress(sock);
        bool admitted = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Looking the address up creates an entry of 0. The branch below erases it again when
            // nothing was admitted, which happens with a cap of 0, so that refused addresses leave
            // nothing in the map.
            int& open = m_open[address];
            if (open < maxPerAddress) {
                ++open;
                admitted = true;
            } else if (open == 0) {
                m_open.erase(address);
            }
        }
        bool served = false;
        if (admitted) {
            PlainStream stream(sock, read_timeout_sec_, write_timeout_sec_);
            bool closed = false;
            // Counts down the requests this connection may still make. With a maximum of 5, left
            // runs 5, 4, 3, 2, 1: the first waits with the head deadline, the others with the
            // keep-alive time, and at 1 the library is told to close after the reply.
            for (size_t left = keep_alive_max_count_; left > 0 && !closed; --left) {
                // The wait only peeks, so the library afterwards reads the whole head from the
                // socket as if nothing had looked at it.
                if (!HeadArrives(sock, left == keep_alive_max_count_ ? headDeadlineMs : KeepAliveMs())) break;
                served = process_request(stream, left == 1, closed, nullptr);
                if (!served) break;
            }
            // The lock is not held while requests are served, since a watch stream can last as
            // long as a login. The entry goes when its last connection ends, so the map holds just
            // the addresses that are connected now.
            std::lock_guard<std::mutex> guard(m_lock);
            if (--m_open[address] <= 0) m_open.erase(address);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }

    // A plain socket as the library's stream; each wait bounded by its time-out.
    class PlainStream : public httplib::Stream {
    public:
        // Takes the library's time-outs in whole seconds and keeps them as milliseconds for poll.
        // The stream borrows the socket: it has no destructor that closes it, and
        // process_and_close_socket does that after the stream is gone.
        PlainStream(socket_t sock, time_t readSeconds, time_t writeSeconds)
            : m_sock(sock), m_readMs(static_cast<int>(readSeconds * 1000)), m_writeMs(static_cast<int>(writeSeconds * 1000)) {}
        bool is_readable() const override { return Wait(POLLIN, m_readMs); }
        bool is_writable() const override { return Wait(POLLOUT, m_writeMs); }
        ssize_t read(char* ptr, size_t size) override {
            if (!is_readable()) return -1;
            // Reads straight from the socket without a buffer of its own. Bytes of a following
            // request therefore stay in the kernel, where HeadArrives can still see them.
            return ::recv(m_sock, ptr, size, 0);
        }
        ssize_t write(const char* ptr, size_t size) override {
            if (!is_writable()) return -1;
            // MSG_NOSIGNAL turns a write to a closed peer into an ordinary error. Without it the
            // SIGPIPE signal would by default end the whole process.
            return ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        }
        void get_remote_ip_and_port(std::string& ip, int& port) const override { Name(getpeername, ip, port); }
        void get_local_ip_and_port(std::string& ip, int& port) const override { Name(getsockname, ip, port); }
        socket_t socket() const override { return m_sock; }

    private:
        // A hang-up or error counts as ready, so the recv or send that follows reports the real
        // outcome at once. A time-out or a failing poll gives false, which read and write turn
        // into -1.
        bool Wait(short what, int ms) const {
            pollfd p{m_sock, what, 0};
            return ::poll(&p, 1, ms) > 0 && (p.revents & (what | POLLHUP | POLLERR)) != 0;
        }
        // Shared by the peer and local lookups, which differ just in the system call passed in.
        // When that call fails, or the family is neither IPv4 nor IPv6, the caller gets an empty
        // address and port 0.
        void Name(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
            sockaddr_storage a{};
            socklen_t len = sizeof a;
            ip.clear();
            port = 0;
            if (get(m_sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
            char text[INET6_ADDRSTRLEN] = {};
            if (a.ss_family == AF_INET) {
                auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
                inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
                port = ntohs(v4->sin_port);
            } else if (a.ss_family == AF_INET6) {
                auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
                inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
                port = ntohs(v6->sin6_port);
            }
            ip = text;
        }
        socket_t m_sock;
        int m_readMs, m_writeMs;
    };

    // The cap of 3600 seconds comes before the multiplication, so the result is at most 3,600,000
    // and fits an int whatever time was configured.
    int KeepAliveMs() const { return static_cast<int>(std::min<time_t>(keep_alive_timeout_sec_, 3600) * 1000); }

    // The zero time-outs do not matter, because asking for the peer's name never waits.
    // Connections whose address cannot be told all return an empty string and so share one entry
    // in the cap.
    static std::string PeerAddress(socket_t sock) {
        std::string ip;
        int port = 0;
        PlainStream(sock, 0, 0).get_remote_ip_and_port(ip, port);
        return ip;
    }
    // Peeks until the head's blank line is there (or the head outgrew the
    // peek, which the library then refuses), the peer closed, or time is up.
    static bool HeadArrives(socket_t sock, int deadlineMs) {
        // The end is fixed once, on a clock that does not jump with the system time. A peer
        // sending one byte at a time gains no extra time by it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        char buffer[16384];
        ssize_t seen = -1;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{sock, POLLIN, 0};
            // Waits in slices of at most a second. A time-out or an interrupted poll goes round
            // the loop, where the check against the fixed end decides whether to go on.
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
            // MSG_PEEK leaves the bytes in place, so each pass sees the head from its start again
            // and a blank line split over two packets is still found.
            const ssize_t n = ::recv(sock, buffer, sizeof buffer, MSG_PEEK);
            if (n <= 0) return false;  // closed or failed: nothing to serve
            if (std::string_view(buffer, static_cast<size_t>(n)).find("\r\n\r\n") != std::string_view::npos ||
                n == static_cast<ssize_t>(sizeof buffer))
                return true;
            // Part of a head: wait for more without spinning on the same bytes.
            if (n == seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = n;
        }
    }

    // Guards m_open, which the pool's threads change at the start and end of each connection.
    std::mutex m_lock;
    std::map<std::string, int> m_open;
};

namespace {

const char* kPbem = "/ServerAssets/PBEM/";
const char* kChat = "/ServerAssets/InternalChat/";
const char* kContent = "/ServerAssets/NewsAndUpdates2/";
const char* kDiagnostics = "/ServerAssets/Diagnostics/";

// Connections get a thread from a pool that grows while every thread is busy,
// up to a bound above the most watch streams there can be, so streams held
// open for whole logins never leave ordinary requests waiting. Threads beyond
// the kept ones end after a while without work.
class ElasticPool : public httplib::TaskQueue {
public:
    ElasticPool(size_t keep, size_t most) : m_keep(keep), m_most(std::max(keep, most)) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (size_t i = 0; i < m_keep; ++i) Spawn();
    }
    // Compares waiting threads with queued jobs instead of asking whether any thread is idle. With
    // one idle thread and two quick jobs, the first finds 1 < 1 false and starts nothing; the
    // second finds 1 < 2 and starts a thread, so neither waits behind a long stream.
    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_jobs.push_back(std::move(fn));
            if (m_idle < m_jobs.size() && m_threads < m_most) Spawn();
        }
        m_wake.notify_one();
    }
    // Returns when the last worker has left. Workers leave only with an empty queue, so jobs
    // already queued still run. The wait is needed because the threads are detached and use this
    // object's members to their very end.
    void shutdown() override {
        std::unique_lock<std::mutex> lock(m_lock);
        m_shutdown = true;
        m_wake.notify_all();
        m_gone.wait(lock, [this] { return m_threads == 0; });
    }

private:
    void Spawn() {  // under m_lock
        try {
            // The new thread blocks on m_lock in Work until the caller lets go, so it cannot reach
            // its own --m_threads before the count here has gone up.
            std::thread([this] { Work(); }).detach();
            ++m_threads;
        } catch (const std::system_error&) {
            // No thread to be had: the queued job waits for a busy one.
        }
    }
    void Work() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            // A thread counts as idle from here until it holds the lock again after waking. One
            // that has been notified but not yet run is still in the count, which is why enqueue
            // weighs the count against the whole queue.
            ++m_idle;
            bool woke = m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_shutdown || !m_jobs.empty(); });
            --m_idle;
            // Leaves for one of two reasons, both with an empty queue: shutdown, or 30 seconds
            // without work while more than m_keep threads exist. The kept threads time out too,
            // but go back to waiting.
            if (m_jobs.empty() && (m_shutdown || (!woke && m_threads > m_keep))) break;
            if (m_jobs.empty()) continue;
            // The job is moved out and the lock dropped before it runs; otherwise one request at a
            // time would be served and enqueue would block behind it.
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
        // Done while still holding the lock, so shutdown cannot miss the moment the count reaches
        // 0.
        if (--m_threads == 0) m_gone.notify_all();
    }

    // The bound is raised to the kept number when it is smaller, so the constructor's threads
    // never exceed it.
    const size_t m_keep, m_most;
    std::mutex m_lock;
    std::condition_variable m_wake, m_gone;
    std::deque<std::function<void()>> m_jobs;
    size_t m_threads = 0, m_idle = 0;
    bool m_shutdown = false;
};

// A field of a multipart form post or of the query.
std::string Field(const httplib::Request& req, const std::string& name, size_t index = 0) {
    // Form parts are looked at before query parameters, and index picks among several of the same
    // name. A missing field gives an empty string, so callers that must tell missing from empty
    // use HasField.
    auto range = req.files.equal_range(name);
    size_t i = 0;
    for (auto it = range.first; it != range.second; ++it, ++i)
        if (i == index) return it->second.content;
    if (req.has_param(name.c_str())) return req.get_param_value(name.c_str(), index);
    return std::string();
}

// Tells a field sent empty from one not sent at all, which lets checkEvents find the end of its
// numbered list and hostedGame keep values that were left out.
bool HasField(const httplib::Request& req, const std::string& name) {
    return req.files.count(name) > 0 || req.has_param(name.c_str());
}

// A decimal number that fits 63 bits; false for anything else (no sign).
bool ParseNumber(const std::string& s, int64_t& out) {
    // Nineteen digits is the length of the largest 63-bit number, and even nineteen nines fit the
    // unsigned v, so the sum cannot wrap. On failure out keeps its old value, which callers use as
    // a default: the status page stays at 500 when no code is given.
    if (s.empty() || s.size() > 19) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Texts of equal length made of digits sort as their numbers do, so this compares against the
    // maximum without any arithmetic. 9223372036854775808 is refused here, while the same number
    // ending in 7 passes.
    if (s.size() == 19 && (s > "9223372036854775807")) return false;
    out = static_cast<int64_t>(v);
    return true;
}

bool IsPlainName(const std::string& s, size_t maxLength) {
    if (s.empty() || s.size() > maxLength) return false;
    // The loop variable is unsigned because isalnum is undefined for negative values, which a
    // plain char above 127 may be. Tabs, line breaks, slashes and angle brackets are refused, so
    // an accepted name can stand in the tagged and tabbed replies as it is.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == ' ' || c == '.')) return false;
    return true;
}

// Lobby records may not carry the characters that frame them.
std::string StreamSafe(std::string s) {
    // Each framing character becomes one space, so the length stays the same and limits applied
    // before the call still hold.
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>') c = ' ';
    return s;
}

void Reply(httplib::Response& res, const std::string& text) { res.set_content(text, "text/plain"); }

void TooLarge(httplib::Response& res) {
    res.status = 413;
    Reply(res, "Too large");
}

std::string Result(const std::string& result) { return "<Result>" + result + "</Result>"; }

// What CheckSeat says of a seat that takes no password for now.
constexpr int kSeatResting = -2;

void Resting(httplib::Response& res) {
    res.status = 429;
    Reply(res, Result("TryLater"));
}

// The "-Pnn" part of a seat key.
std::string SeatSuffix(int player) {
    char key[8];
    // Player 3 gives "-P03". The clamp keeps the number to two digits, so the suffix is four
    // characters long, the length that the pages taking a seat key cut off its end.
    std::snprintf(key, sizeof key, "-P%02d", std::clamp(player, 0, 99));
    return key;
}

// A random positive 63-bit number.
int64_t RandomSecret() {
    // The top bit is masked off so that the number stays positive and its decimal text passes
    // ParseNumber when the client sends it back. Zero is drawn again, and a failing generator ends
    // the process rather than handing out a predictable secret.
    uint64_t v = 0;
    while ((v & 0x7fffffffffffffffull) == 0)
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) std::abort();
    return static_cast<int64_t>(v & 0x7fffffffffffffffull);
}

// Why binding to address:port failed, tried again on a plain socket.
std::string BindFailure(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return "cannot use address " + address;
    int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    int yes = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The error number is saved before close and freeaddrinfo, either of which may overwrite
    // errno.
    int err = fd < 0 ? errno : (bind(fd, found->ai_addr, found->ai_addrlen) == 0 ? 0 : errno);
    if (fd >= 0) close(fd);
    freeaddrinfo(found);
    if (err == EADDRINUSE) return "port " + service + " is in use";
    if (err == EACCES) return "port " + service + " needs more privileges";
    // The second attempt worked, so there is no system reason to give and the message names just
    // the address and port.
    if (err == 0) return "cannot listen on " + address + ":" + service;
    return "cannot listen on " + address + ":" + service + ": " + std::strerror(err);
}

}  // namespace

WebServer::WebServer(WebServerSettings settings)
    : m_settings(std::move(settings)),
      m_store(m_settings.database, m_settings.passwordIterations),
      m_server(std::make_unique<WebListener>()) {
    m_rooms["Lobby"] = Room{};
    // Each login has one watch stream at most, so the pool can always outgrow them.
    const size_t most = static_cast<size_t>(std::max(0, m_settings.maxLogins)) + 64;
    // The library calls this when it starts listening and takes ownership of the returned pool.
    // The bound is captured by value because the handler outlives the constructor.
    m_server->new_task_queue = [most] { return new ElasticPool(16, most); };
    m_server->set_payload_max_length(m_settings.maxUploadBytes);
    m_server->headDeadlineMs = m_settings.headDeadlineMs;
    // Without a setting of its own, the cap follows the login limit: 10 logins per address give 58
    // connections, ten for their watch streams and 48 for other requests.
    m_server->maxPerAddress = m_settings.maxConnectionsPerAddress > 0 ? m_settings.maxConnectionsPerAddress
                                                                      : std::max(0, m_settings.maxLoginsPerAddress) + 48;
    // Test options: pages that answer late or fail.
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string page = req.path.substr(req.path.rfind('/') + 1);
        if (auto it = m_settings.pageDelays.find(page); it != m_settings.pageDelays.end())
            std::this_thread::sleep_for(std::chrono::milliseconds(it->second));
        if (auto it = m_settings.pageReplies.find(page); it != m_settings.pageReplies.end()) {
            LogRequest(req.method, req.target, {});
            std::string bytes;
            // The file is read anew for each request, so it can be changed while the server runs.
            // A file that cannot be opened gives an empty reply body.
            if (FILE* f = std::fopen(it->second.c_str(), "rb")) {
                char buffer[4096];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
                std::fclose(f);
            }
            res.set_content(bytes, "application/octet-stream");
            return httplib::Server::HandlerResponse::Handled;
        }
        const auto& failing = m_settings.failingPages;
        if (std::find(failing.begin(), failing.end(), page) == failing.end()) {
            LogLobbyRequest(req);
            return httplib::Server::HandlerResponse::Unhandled;
        }
        LogRequest(req.method, req.path, {});
        res.status = 500;
        Reply(res, "Failure");
        return httplib::Server::HandlerResponse::Handled;
    });
    // No SO_REUSEPORT: a second server on the same port must fail, not share it.
    m_server->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    RoutePbem();
    RoutePbemSettings();
    RouteLobbyPages();
    RouteLobby();
    RouteContent();
    // ContentPages works on the same store as the other routes, and login uses it for account
    // checks, so it has to exist before the server starts to serve.
    m_content = std::make_unique<ContentPages>(m_store, m_settings.content);
    m_bContentReady = m_content->Prepare();
    m_content->Register(*m_server);
    RouteDiagnostics();
    RouteUpdates();
    RouteNews();
    // Started last, when the rest of the constructor's work is done. It holds m_lobbyLock except
    // while waiting, as SweepLogins requires, and wakes every 250 ms or earlier whenever the lobby
    // changes.
    m_sweeper = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_lobbyLock);
        while (!m_bStopping) {
            m_lobbyChanged.wait_for(lock, std::chrono::milliseconds(250));
            if (!m_bStopping) SweepLogins();
        }
    });
}

// The sweeper has to be joined before the members go: it uses them, and destroying a thread object
// that is still joinable ends the process.
WebServer::~WebServer() {
    Stop();
    if (m_sweeper.joinable()) m_sweeper.join();
}

// Returns the port in use, which matters when the setting is 0 and the system picks one, or -1
// with the reason in m_bindError. A store that did not open is reported first, before any port is
// taken.
int WebServer::Bind() {
    if (!m_store.IsOpen()) {
        m_bindError = m_store.Error();
        return -1;
    }
    int port = m_settings.port;
    if (port == 0) port = m_server->bind_to_any_port(m_settings.bindAddress);
    else if (!m_server->bind_to_port(m_settings.bindAddress, port)) port = -1;
    if (port <= 0) {
        m_bindError = BindFailure(m_settings.bindAddress, m_settings.port);
        return -1;
    }
    // The library listens with a backlog of 5; the system's own bound serves bursts.
    ::listen(m_server->Socket(), SOMAXCONN);
    return port;
}

// Blocks until Stop is called from another thread, and needs a successful Bind first.
void WebServer::Run() { m_server->listen_after_bind(); }

httplib::Server& WebServer::Http() { return *m_server; }

// The flag is set and the waiting threads are woken before the library is stopped. Watch streams
// then end at once instead of sitting out a keep-alive period while the pool waits for their
// threads.
void WebServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        m_bStopping = true;
    }
    m_lobbyChanged.notify_all();
    m_server->stop();
}

// Writes the length in bytes, a space, the text and a space, so "War" becomes "3 War ". A reader
// takes the text by its length, so it may hold spaces, line breaks or digits without being
// escaped.
std::string WebServer::Counted(const std::string& text) { return std::to_string(text.size()) + " " + text + " "; }

// ---------------------------------------------------------------- play-by-email

int WebServer::CheckSeat(const std::string& game, int player, const std::string& password) {
    const auto key = std::make_pair(game, player);
    const Clock::time_point now = Clock::now();
    const auto rest = std::chrono::seconds(m_settings.badPasswordRestSeconds);
    {
        std::lock_guard<std::mutex> guard(m_seatLock);
        auto it = m_badPasswords.find(key);
        // The time kept is that of the first wrong password in a run. With a limit of 5 and a rest
        // of 600 seconds, five wrong ones in the first minute close the seat until 600 seconds
        // after the first of them; then the run is forgotten.
        if (it != m_badPasswords.end() && now - it->second.second > rest) it = m_badPasswords.erase(it);
        // A seat guessed at too often takes no password for a while, the right one neither.
        if (it != m_badPasswords.end() && it->second.first >= m_settings.maxBadPasswords) return kSeatResting;
    }
    // An empty password is wrong but is not counted, and it costs no hash.
    if (password.empty()) return 0;
    // The lock is released here, so the slow check of one seat does not hold up the others.
    int check = m_store.CheckSeatPassword(game, player, password);
    if (check == 0) {
        std::lock_guard<std::mutex> guard(m_seatLock);
        if (m_badPasswords.size() > 100000) {  // a bound on what strangers can make it keep
            for (auto it = m_badPasswords.begin(); it != m_badPasswords.end();)
                it = now - it->second.second > rest ? m_badPasswords.erase(it) : std::next(it);
        }
        auto& entry = m_badPasswords[key];
        // A count of 0 means the map has just created the entry, so this wrong password starts the
        // run. Later ones raise the count and leave the time alone, and a right password in
        // between does not clear it.
        if (entry.first == 0) entry.second = now;
        ++entry.first;
    }
    return check;
}

namespace {
// Seat and account passwords by field name: "Password", "Player3Password",
// "Pw1", "x" (the content pages' account password).
bool IsSecretField(const std::string& name) {
    // Leaving out the first letter matches "Password" and "password" alike, wherever the word
    // stands in the name.
    if (name == "x" || name.find("assword") != std::string::npos) return true;
    // The rest of the name must be digits, so "Pw1" and "Pw12" match and "Pwx" does not. A bare
    // "Pw" matches too, since nothing follows that could fail.
    return name.size() >= 2 && name.compare(0, 2, "Pw") == 0 &&
           name.find_first_not_of("0123456789", 2) == std::string::npos;
}

// The target with every secret query value as "*".
std::string MaskedTarget(const std::string& target) {
    const size_t query = target.find('?');
    if (query == std::string::npos) return target;
    std::string out = target.substr(0, query + 1);
    size_t at = query + 1;
    // The comparison allows at to equal the size, which happens after a closing "&": the last pair
    // is then empty and at moves past the end. The separators are put back as found, so the rest
    // of the target reads as it was sent.
    while (at <= target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        const size_t eq = pair.find('=');
        const bool secret = eq != std::string::npos && eq + 1 < pair.size() && IsSecretField(pair.substr(0, eq));
        out += secret ? pair.substr(0, eq) + "=*" : pair;
        if (end < target.size()) out += '&';
        at = end + 1;
    }
    return out;
}
}  // namespace

void WebServer::LogRequest(const std::string& method, const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& fields) {
    // An empty log name turns logging off before any text is built.
    if (m_settings.requestLog.empty()) return;
    std::string line = method + "\t" + MaskedTarget(path);
    for (const auto& [name, value] : fields) line += "\t" + name + "=" + (IsSecretField(name) && !value.empty() ? std::string("*") : value);
    line += "\n";
    // The whole line is ready before the lock is taken and goes out in one write, so lines from
    // different threads do not mix. Opening the file anew each time lets it be moved or deleted
    // while the server runs.
    std::lock_guard<std::mutex> guard(m_logLock);
    if (FILE* f = std::fopen(m_settings.requestLog.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

void WebServer::RoutePbemSettings() {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // The form's fields in the order they came (the parsed form keeps them by name).
    auto readFields = [](const httplib::ContentReader& reader) {
        Fields fields;
        reader(
            [&](const httplib::MultipartFormData& part) {
                fields.emplace_back(part.name, std::string());
                return true;
            },
            [&](const char* data, size_t length) {
                if (!fields.empty()) fields.back().second.append(data, length);
                return fields.size() <= 16 && fields.back().second.size() <= 4096;
            });
        return fields;
    };
    // The first field of the name wins, and a missing one gives an empty string.
    auto field = [](const Fields& fields, const std::string& name) {
        for (const auto& [n, v] : fields)
            if (n == name) return v;
        return std::string();
    };
    // The seat named by GameName and FromPlayer, its password checked as the other pages do: 1 when good.
    auto seat = [this, field](const Fields& fields, int& player) {
        int64_t number = 0;
        const std::string game = field(fields, "GameName");
        if (!IsPlainName(game, 64) || !ParseNumber(field(fields, "FromPlayer"), number) || number < 0 || number > 10)
            return 0;
        player = static_cast<int>(number);
        return CheckSeat(game, player, field(fields, "Password"));
    };
    const std::string getPath = std::string(kPbem) + "GetEmailNotifications.php";
    // The captures are copies because the handler runs long after this function has returned. Only
    // this, for the settings and the store, points at something that must still live then.
    m_server->Post(getPath, [=, this](const httplib::Request&, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
        const Fields fields = readFields(reader);
        LogRequest("POST", getPath, fields);
        int player = 0;
        PbemNotifications n;
        if (seat(fields, player) != 1 || !m_store.GetNotifications(field(fields, "GameName"), player, n))
            return Reply(res, Result("0"));
        Reply(res, Result("1") + "<Email>" + StreamSafe(n.email) + "</Email><NotifyOnTurnsSubmitted>" +
                       StreamSafe(n.onSubmitted) + "</NotifyOnTurnsSubmitted><NotifyOnTurnProcessed>" +
                       StreamSafe(n.onProcessed) + "</NotifyOnTurnProcessed>");
    });
    const std::string setPath = std::string(kPbem) + "SetEmailNotifications.php";
    m_server->Post(setPath, [=, this](const httplib::Request&, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
        const Fields fields = readFields(reader);
        LogRequest("POST", setPath, fields);
        int player = 0;
        if (seat(fields, player) != 1) return Reply(res, Result("0"));
        // Any value other than "1", a missing field among them, is stored as "0".
        const auto flag = [&](const char* name) { return field(fields, name) == "1" ? "1" : "0"; };
        m_store.SetNotifications(field(fields, "GameName"), player,
                                 {field(fields, "Email"), flag("NotifyOnTurnsSubmitted"), flag("NotifyOnTurnProcessed")});
        Reply(res, Result("1"));
    });
    const std::string allPath = std::string(kPbem) + "GetAllPBEMGames.php";
    m_server->Get(allPath, [=, this](const httplib::Request&, httplib::Response& res) {
        LogRequest("GET", allPath, {});
        std::string out = Result("Success");
        for (const PbemGameTimes& g : m_store.ListGames())
            out += "<Game><Name>" + StreamSafe(g.name) + "</Name><DateAdded>" + StreamSafe(g.added) +
                   "</DateAdded><LastEventTime>" + StreamSafe(g.lastEvent) + "</LastEventTime></Game>";
        Reply(res, out);
    });
}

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
        // Numbers come back without a sign, so the upper bound of 10 is enough and 0 stands for
        // the host. For an unknown game the reply says so, rather than blaming the player number.
        if (!ParseNumber(Field(req, "FromPlayer"), from) || from > 10 || !ParseNumber(Field(req, "ToPlayer"), to) ||
            to > 10)
            return Reply(res, Result(IsPlainName(e.game, 64) && m_store.GameExists(e.game) ? "Bad PlayerKey"
                                                                                           : "GameDoesntExist"));
        // An event sent as the server is booked on seat 0 whatever FromPlayer says, so it is the
        // host's password that is checked further down.
        e.fromPlayer = static_cast<int>(e.fromServer ? 0 : from);
        e.toPlayer = static_cast<int>(to);
        bool opened = false;
        if (!IsPlainName(e.game, 64) || !m_store.GameExists(e.game)) {
            // The host's first event opens the game and gives the host's seat its password.
            if (!(IsPlainName(e.game, 64) && e.type == "NewGame" && e.fromServer && !password.empty()))
                return Reply(res, Result("GameDoesntExist"));
            // CreateGame fails when another request has opened the game in the meantime. opened
            // then stays false and the password is checked against the seat like that of any other
            // sender.
            if (m_store.CreateGame(e.game)) {
                m_store.SetSeatPassword(e.game, 0, password);
                opened = true;
            }
        }
        if (password.empty()) return Reply(res, Result("Bad Password"));
        // Only a seat the host has given a password may send, and only with it.
        if (!opened) {
            const int check = CheckSeat(e.game, e.fromPlayer, password);
            // A resting seat is no refusal: the player's program tries again later.
            if (check == kSeatResting) return Resting(res);
            if (check != 1) return Reply(res, Result("Bad Password"));
        }
        if (!IsPlainName(e.type, 64)) return Reply(res, Result("Bad EventType"));
        const int64_t size = static_cast<int64_t>(e.data.size() + e.data1.size() + e.summary.size());
        // The new event's own size is added before the comparison, so an event that would carry
        // the game past its limit is refused instead of the one after it.
        if (m_store.GameBytes(e.game) + size > m_settings.maxGameBytes) return TooLarge(res);
        if (m_store.AddEvent(e) == 0) return Reply(res, Result("Error"));
        Reply(res, Result("Success"));
    });

    // Answers for several seats at once, numbered from 1 as G1, P1, Pw1 and HEventId1. The list
    // ends at the first missing G. A seat with a bad number or password is left out and the others
    // are still answered.
    auto checkEvents = [this](const Request& req, Response& res) {
        std::string out = m_settings.replyToken + " Version01 ";
        // Each seat costs a slow password check: a request names a few at most.
        for (int i = 1; i <= 32; ++i) {
            const std::string n = std::to_string(i);
            if (!HasField(req, "G" + n)) break;
            std::string game = Field(req, "G" + n), password = Field(req, "Pw" + n);
            int64_t player = 0, after = 0;
            if (!ParseNumber(Field(req, "P" + n), player) || player > 10) continue;
            // A missing or unreadable number leaves after at 0, so the search then starts from
            // event id 0.
            ParseNumber(Field(req, "HEventId" + n), after);
            if (CheckSeat(game, static_cast<int>(player), password) != 1) continue;
            // Player 3 of the game "War" gives "PlayerKey 7 War-P03 ", followed by its events and
            // "EndPlayerKey ". The events carry their summary but not their main data, which the
            // client fetches one at a time from DownloadSingleEvent.php.
            out += "PlayerKey " + Counted(game + SeatSuffix(static_cast<int>(player)));
            for (const PbemEvent& e : m_store.EventsForSeat(game, static_cast<int>(player), after)) {
                out += "Event ";
                out += std::to_string(e.id);
                out += ' ';
                out += Counted(e.game);
                out += Counted(std::to_string(e.fromPlayer));
                out += Counted(e.toServer ? "1" : "0");
                out += Counted(std::to_string(e.toPlayer));
                out += Counted(e.type);
                out += Counted(e.data1);
                out += Counted(e.summary);
            }
            out += "EndPlayerKey ";
        }
        Reply(res, out);
    };
    m_server->Post(std::string(kPbem) + "CheckForNewGameEventsToDownload.php", checkEvents);
    // The tray program's check: the same question and answer.
    m_server->Post(std::string(kPbem) + "CheckForNewGameEvents.php", checkEvents);

    // The tray program asks whether a seat's key and password are right; the
    // answer carries the seat's flag and encryption and every player's flag.
    m_server->Post(std::string(kPbem) + "VerifyPlayerKeyAndPassword.php", [this](const Request& req, Response& res) {
        const std::string key = Field(req, "PlayerKey"), game = Field(req, "GameName");
        int64_t player = 0;
        // The key must be the game's name with the seat suffix: "War-P03" is seven characters, its
        // first three are compared with GameName and its last two read as player 3. The length
        // test comes first so that the subtractions cannot wrap.
        if (key.size() < 5 || key.compare(0, key.size() - 4, game) != 0 || key.compare(key.size() - 4, 2, "-P") != 0 ||
            !ParseNumber(key.substr(key.size() - 2), player) || player > 10 || !IsPlainName(game, 64))
            return Reply(res, Result("Bad PlayerKey"));
        const int check = CheckSeat(game, static_cast<int>(player), Field(req, "Password"));
        if (check == kSeatResting) return Resting(res);
        if (check != 1) return Reply(res, Result("Bad Password"));
        PbemSeatInvite own;
        // The result is not needed: AddNewGame.php stores invites for seats 1 to 10 but none for
        // the host, whose right password is still answered with Success.
        m_store.GetSeatInvite(game, static_cast<int>(player), own);
        std::string out = Result("Success") + "<Flag>" + own.flag + "</Flag><Encryption>" + own.encryption +
                          "</Encryption>";
        for (int i = 1; i <= 10; ++i) {
            PbemSeatInvite other;
            if (!m_store.GetSeatInvite(game, i, other) || other.flag.empty()) continue;
            const std::string n = std::to_string(i);
            out += "<Flag" + n + ">" + other.flag + "</Flag" + n + ">";
        }
        Reply(res, out);
    });

    // The event goes only to its own seat, which names itself with its password.
    m_server->Post(std::string(kPbem) + "DownloadSingleEvent.php", [this](const Request& req, Response& res) {
        std::string out = m_settings.replyToken + " Version01 ";
        int64_t id = 0, player = 0;
        PbemEvent e;
        const std::string game = Field(req, "GameName");
        // The tests run from left to right with the password check last, so an event meant for
        // another seat costs no hash and counts as no wrong password. Seat 0 may fetch what was
        // sent to the server, the other seats what was sent to their own number. A refusal is a
        // reply with just its opening words.
        if (ParseNumber(Field(req, "EventId"), id) && ParseNumber(Field(req, "Player"), player) && player <= 10 &&
            m_store.GetEvent(id, e) && e.game == game &&
            (player == 0 ? e.toServer : (!e.toServer && e.toPlayer == player)) &&
            CheckSeat(game, static_cast<int>(player), Field(req, "Password")) == 1) {
            out += "PlayerKey " + Counted(e.game + SeatSuffix(static_cast<int>(player)));
            out += "Event " + std::to_string(e.id) + " ";
            out += Counted(e.game);
            out += Counted(std::to_string(e.fromPlayer));
            out += Counted(e.type);
            out += Counted(e.data);
            out += "EndPlayerKey ";
        }
        Reply(res, out);
    });

    // A play-by-email player's whole new game from the host after turn 1, kept
    // as an event for that player's seat. Only the host, with the password of
    // seat 0, may send it; the first one of an unknown game opens that game.
    m_server->Post(std::string(kPbem) + "UploadNewGame.php", [this](const Request& req, Response& res) {
        PbemEvent e;
        e.game = Field(req, "GameName");
        const std::string password = Field(req, "Password");
        int64_t to = 0;
        if (!IsPlainName(e.game, 64)) return Reply(res, Result("Bad GameName"));
        if (!ParseNumber(Field(req, "ToPlayer"), to) || to < 1 || to > 10) return Reply(res, Result("Bad PlayerKey"));
        e.data = Field(req, "EventData");
        if (e.data.empty()) return Reply(res, Result("Bad EventData"));
        if (password.empty()) return Reply(res, Result("Bad Password"));
        // The checks on name, player, data and password come before this, so a malformed request
        // does not leave an empty game behind. If the game already exists, the password must be
        // that of its host.
        if (m_store.CreateGame(e.game)) {
            m_store.SetSeatPassword(e.game, 0, password);
        } else if (const int check = CheckSeat(e.game, 0, password); check != 1) {
            return check == kSeatResting ? Resting(res) : Reply(res, Result("Bad Password"));
        }
        if (m_store.GameBytes(e.game) + static_cast<int64_t>(e.data.size()) > m_settings.maxGameBytes)
            return TooLarge(res);
        // Sent as the server to one seat and with a fixed type, which GetNewGame.php later
        // searches for. The two names have to stay the same.
        e.fromServer = true;
        e.toPlayer = static_cast<int>(to);
        e.type = "UploadedNewGame";
        e.data1 = Field(req, "Version");
        if (m_store.AddEvent(e) == 0) return Reply(res, Result("Error"));
        Reply(res, Result("Success"));
    });

    // The host creates the game with a password for its own seat and one for
    // each invited player, which the host hands on as the player's key.
    m_server->Post(std::string(kPbem) + "AddNewGame.php", [this](const Request& req, Response& res) {
        const std::string game = Field(req, "GameName"), hostPassword = Field(req, "Player0Password");
        // The host's password is required up front, because a game without one could not be
        // administered by anyone.
        if (!IsPlainName(game, 64) || hostPassword.empty()) return Reply(res, Result("IllegalGameName"));
        // Each game costs eleven slow password hashes: a few an hour from one
        // address, a bound in all, and games nobody ever played go.
        {
            // Held from counting to creating, so that two requests at once cannot both take the
            // last free place. The password hashing comes after the lock is released and does not
            // delay other hosts.
            std::lock_guard<std::mutex> guard(m_newGameLock);
            const auto now = Clock::now();
            std::deque<Clock::time_point>& times = m_newGames[req.remote_addr];
            while (!times.empty() && now - times.front() > std::chrono::hours(1)) times.pop_front();
            // Times older than an hour have just been dropped, so the size is the number of games
            // this address created in the last hour. With a limit of 3, a fourth game must wait
            // until the first of them is an hour old.
            if (static_cast<int>(times.size()) >= m_settings.maxNewGamesPerHour)
                return Reply(res, Result("TooManyNewGames"));
            // Removes addresses with no recent game. This may erase the very entry that times
            // refers to, so times must not be used after this loop.
            for (auto it = m_newGames.begin(); it != m_newGames.end();)
                it = it->second.empty() ? m_newGames.erase(it) : std::next(it);
            m_store.RemoveUnplayedGames(m_settings.newGameExpirySeconds);
            if (m_store.CountGames() >= m_settings.maxGames) return Reply(res, Result("TooManyGames"));
            if (!m_store.CreateGame(game)) return Reply(res, Result("GameNameAlreadyExists"));
            // Looked up again because the loop above may have erased the entry. The time is noted
            // only after the game was created, so refused attempts do not use up the allowance.
            m_newGames[req.remote_addr].push_back(now);
        }
        m_store.SetSeatPassword(game, 0, hostPassword);
        for (int i = 1; i <= 10; ++i) {
            const std::string n = "Player" + std::to_string(i);
            const std::string password = Field(req, n + "Password");
            // A player without a password gets neither password nor invite, so JoinNewGame.php
            // finds nothing to join for that seat.
            if (password.empty()) continue;
            m_store.SetSeatPassword(game, i, password);
            m_store.SetSeatInvite(game, i, PbemSeatInvite{Field(req, n + "Flag"), Field(req, n + "Encryption"), false});
        }
        Reply(res, Result("Success"));
    });

    // The invited player trades the host's password for one only his machine
    // knows; the host's one works no more.
    m_server->Post(std::string(kPbem) + "JoinNewGame.php", [this](const Request& req, Response& res) {
        const std::string key = Field(req, "PlayerKey"), newPassword = Field(req, "NewPassword");
        LogRequest("POST", req.path,
                   {{"Version", Field(req, "Version")}, {"PlayerKey", key}, {"Password", Field(req, "Password")},
                    {"NewPassword", newPassword}});
        // Compact versions of one length sort as their texts do.
        const std::string& least = m_settings.minJoinVersion;
        // With "10120462" as the least version, "10120461" is refused by the comparison and
        // "1.01.20462" by its length. An empty setting lets every version in.
        const std::string version = Field(req, "Version");
        if (!least.empty() && (version.size() != least.size() || version < least))
            return Reply(res, Result("Need-To-Update-Application") + "<RequiredVersion>" + least + "</RequiredVersion>");
        int64_t player = 0;
        if (key.size() < 5 || key.compare(key.size() - 4, 2, "-P") != 0 ||
            !ParseNumber(key.substr(key.size() - 2), player) || player < 1 || player > 10 || newPassword.empty())
            return Reply(res, Result("Bad PlayerKey"));
        const std::string game = key.substr(0, key.size() - 4);
        // Held from reading the joined mark to writing it. Without it two requests with the same
        // key could both find the seat free, and the second would replace the first one's new
        // password.
        std::lock_guard<std::mutex> join(m_joinLock);
        PbemSeatInvite invite;
        if (!m_store.GetSeatInvite(game, static_cast<int>(player), invite) || invite.joined)
            return Reply(res, Result("Bad PlayerKey"));
        if (const int check = CheckSeat(game, static_cast<int>(player), Field(req, "Password")); check != 1)
            return check == kSeatResting ? Resting(res) : Reply(res, Result("Bad Password"));
        // The password changes before the seat is marked as joined. From here on the mark turns
        // away a second attempt before its password is even looked at.
        m_store.SetSeatPassword(game, static_cast<int>(player), newPassword);
        invite.joined = true;
        m_store.SetSeatInvite(game, static_cast<int>(player), invite);
        Reply(res, Result("Success") + "<Flag>" + StreamSafe(invite.flag) + "</Flag><Encryption>" +
                       StreamSafe(invite.encryption) + "</Encryption>");
    });

    // The seat's new-game file from the host, once it has been uploaded.
    m_server->Post(std::string(kPbem) + "GetNewGame.php", [this](const Request& req, Response& res) {
        const std::string game = Field(req, "GameName");
        LogRequest("POST", req.path,
                   {{"GameName", game}, {"Player", Field(req, "Player")}, {"Password", Field(req, "Password")}});
        int64_t player = 0;
        if (!ParseNumber(Field(req, "Player"), player) || player < 1 || player > 10 ||
            CheckSeat(game, static_cast<int>(player), Field(req, "Password")) != 1)
            return Reply(res, "");
        // An empty reply means refused, while this word alone means the seat is right but the host
        // has not uploaded yet. The search is for the latest such event, so a repeated upload
        // takes the place of the earlier one.
        std::string out = "GoodData6 ";
        PbemEvent e;
        if (m_store.LatestEventForSeat(game, static_cast<int>(player), "UploadedNewGame", e))
            out += "NewGame " + std::to_string(e.id) + " " + Counted(e.data);
        Reply(res, out);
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

// Requests in a user's name carry the secret id his stream alone was told.
WebServer::LobbyUser* WebServer::FindUserBySecret(const std::string& secretText) {
    // Any request that carries a valid secret counts as a sign of life, because lastSeen is
    // renewed here. RefreshConnection.php does nothing beyond this call.
    int64_t secret = 0;
    if (!ParseNumber(secretText, secret)) return nullptr;
    auto it = m_secrets.find(secret);
    LobbyUser* u = it == m_secrets.end() ? nullptr : FindUser(it->second);
    if (u) u->lastSeen = Clock::now();
    return u;
}

std::string WebServer::UserRecord(const LobbyUser& u) const {
    // Carries the public id, which other users may know and use to address this one. The secret
    // stays out, since this record goes to everybody. Tabs separate the values, which is why they
    // pass IsPlainName or StreamSafe at login.
    return "IncludeUser = " + std::to_string(u.id) + ",0\t" + u.name + "\t" + u.version + "\t" +
           std::to_string(u.level) + "\t" +
           (u.hosting ? "1" : "0") + "\t" + u.address + "\t" + u.guid;
}

std::string WebServer::RoomRecord(const std::string& name) const {
    // The members are counted from the users each time, so no stored number can drift when someone
    // leaves. A room that is not in m_rooms is shown as unlocked.
    int count = 0;
    for (const auto& [id, u] : m_users)
        if (u.room == name) ++count;
    auto it = m_rooms.find(name);
    bool locked = it != m_rooms.end() && !it->second.password.empty();
    return "IncludeRoom = " + name + "\t" + std::to_string(count) + "\t" + (locked ? "1" : "0");
}

// A user whose stream falls too far behind is dropped at the next sweep
// rather than queueing without end.
void WebServer::Deliver(LobbyUser& u, std::string record) {
    // A flagged user gets nothing more. He is only flagged here, not erased, because SendToAll and
    // the loop below are walking through m_users at that moment.
    if (u.overflowed) return;
    // Capped for all users together too, so many slow readers cannot fill the
    // memory either: the one furthest behind goes first.
    while (m_totalQueuedBytes + record.size() > m_settings.maxTotalQueuedBytes) {
        LobbyUser* furthest = nullptr;
        for (auto& [id, other] : m_users)
            if (!other.overflowed && other.outboxBytes > 0 && (!furthest || other.outboxBytes > furthest->outboxBytes))
                furthest = &other;
        if (!furthest) break;
        furthest->overflowed = true;
        ClearOutbox(*furthest);
        if (furthest == &u) return;
    }
    // Checks this user's own limits. The total is tested again because the loop above also ends
    // when no outbox is left to empty, which is the case when a single record is larger than the
    // whole limit.
    if (u.outbox.size() >= m_settings.maxQueuedRecords || u.outboxBytes + record.size() > m_settings.maxQueuedBytes ||
        m_totalQueuedBytes + record.size() > m_settings.maxTotalQueuedBytes) {
        u.overflowed = true;
        ClearOutbox(u);
        return;
    }
    u.outboxBytes += record.size();
    m_totalQueuedBytes += record.size();
    u.outbox.push_back(std::move(record));
}

void WebServer::ClearOutbox(LobbyUser& u) {
    // Keeps m_totalQueuedBytes equal to the sum of the outboxes. It has to run before a user is
    // erased, or his bytes would stay in the total for good. The min keeps the unsigned number
    // from wrapping below zero.
    m_totalQueuedBytes -= std::min(m_totalQueuedBytes, u.outboxBytes);
    u.outbox.clear();
    u.outboxBytes = 0;
}

void WebServer::SendToAll(const std::string& record) {
    // Queues the record but wakes nobody. Callers pair it with Broadcast in the same locked
    // section, and the woken streams get the lock only afterwards, so they find both records.
    for (auto& [id, u] : m_users) Deliver(u, record);
}

void WebServer::Broadcast(const std::string& kind, const std::string& sender, const std::string& text, bool privateTo,
                          int toUserId) {
    // The number grows with every event, private ones included, so a client may see gaps in it.
    std::string record =
        "Event = " + std::to_string(m_iNextEventId++) + "\t" + kind + "\t" + sender + "\t" + text;
    if (privateTo) {
        if (LobbyUser* u = FindUser(toUserId)) Deliver(*u, record);
    } else {
        SendToAll(record);
    }
    // Wakes all the waiting streams and the sweeper, since they share one condition. Each stream
    // then checks its own outbox and goes back to waiting if it is empty.
    m_lobbyChanged.notify_all();
}

void WebServer::RemoveUser(int id, const std::string& kind) {
    auto it = m_users.find(id);
    if (it == m_users.end()) return;
    // Copied because the user is erased before the others are told. Erasing first also keeps the
    // leaver out of the broadcast and out of the new count. His open stream no longer finds him
    // and ends itself.
    std::string name = it->second.name;
    m_secrets.erase(it->second.secret);
    ClearOutbox(it->second);
    m_users.erase(it);
    Broadcast(kind, name, "");
    SendToAll("<d>TotalNumberOfUsers = " + std::to_string(m_users.size()) + "</d>");
}

// Ends logins that went quiet: no request in the idle time, or a stream that
// fell behind. An open stream counts as a sign of life with each record it
// takes, so a watching user's limit covers a few keep-alive periods.
void WebServer::SweepLogins() {
    const Clock::time_point now = Clock::now();
    const auto idle = std::chrono::seconds(m_settings.loginIdleSeconds);
    // With an idle time of 60 seconds and a keep-alive of 30, a user with an open stream has 90
    // seconds. Two keep-alive records may thus go missing before he is dropped.
    const auto watchingIdle = std::max<std::chrono::seconds>(idle, std::chrono::seconds(3 * m_settings.keepAliveSeconds));
    // The ids are collected first because RemoveUser erases from m_users, which would break the
    // loop that is reading it.
    std::vector<int> gone;
    for (const auto& [id, u] : m_users)
        if (u.overflowed || now - u.lastSeen > (u.watching ? watchingIdle : idle)) gone.push_back(id);
    for (int id : gone) RemoveUser(id, "Timeout");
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
        // The account is checked before the lobby is locked, so a slow check does not stall chat
        // and streams for everybody else.
        if (Field(req, "LoginType") == "2" && !m_content->CheckAccount(name, Field(req, "Password")))
            return fail("The account name or password is not correct.");
        // One lock covers the tests for name, full lobby and address as well as the insertion, so
        // two logins cannot both take the same name or the last place.
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        if (FindUser(name)) return fail("That name is already in use.");
        if (m_users.size() >= static_cast<size_t>(std::max(0, m_settings.maxLogins)))
            return fail("The lobby is full. Please try again later.");
        int fromAddress = 0;
        for (const auto& [id, other] : m_users) fromAddress += other.address == req.remote_addr ? 1 : 0;
        if (fromAddress >= m_settings.maxLoginsPerAddress) return fail("Too many logins from your address.");
        LobbyUser u;
        u.id = m_iNextUserId++;
        // The running id is public and easy to guess, so requests are tied to this random number
        // instead. It is drawn again in the unlikely case that another login already holds it.
        do u.secret = RandomSecret();
        while (m_secrets.count(u.secret));
        u.name = name;
        u.address = req.remote_addr;
        u.guid = StreamSafe(Field(req, "GUID").substr(0, 64));
        u.version = StreamSafe(Field(req, "AppVer").substr(0, 32));
        u.lastSeen = Clock::now();
        // A skill that is missing, unreadable or 100 and above leaves the level at the default of
        // LobbyUser.
        int64_t skill = 1;
        if (ParseNumber(Field(req, "Skill"), skill) && skill < 100) u.level = static_cast<int>(skill);
        // This login type enters the lobby as a host straight away, so the game's details are
        // taken here instead of by a later AddGame.php.
        if (Field(req, "LoginType") == "3") {
            u.hosting = true;
            u.gameDescription = StreamSafe(Field(req, "GameDescription").substr(0, m_settings.maxChatBytes));
            u.gameState = 2;
            u.uniqueFileId = StreamSafe(Field(req, "UniqueFileId").substr(0, 64));
            u.filenamePrefix = StreamSafe(Field(req, "FilenamePrefix").substr(0, 64));
        }
        std::string record = UserRecord(u);
        m_secrets[u.secret] = u.id;
        // Stored before the announcements, so the count includes the newcomer. He gets the
        // announcements queued as well, but WatchMessages.php clears them when his stream opens
        // with the full lists.
        m_users[u.id] = u;
        SendToAll("<d>" + record + "</d>");
        Broadcast("AddUser", name, std::to_string(u.id) + ",0\n" + name + "\n" + u.version + "\n" +
                                       std::to_string(u.level) + "\n" + (u.hosting ? "1" : "0") + "\n" + u.address +
                                       "\n" + u.guid);
        // Everyone's count follows; the newcomer's stream tells his own at its start.
        SendToAll("<d>TotalNumberOfUsers = " + std::to_string(m_users.size()) + "</d>");
        Reply(res, Result("Success") + "<TextResult></TextResult><IPAddress>" + u.address + "</IPAddress>");
    });

    m_server->Get(chat + "UserLogout.php", [this](const Request& req, Response& res) {
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        // The reply is the same for an unknown or expired secret, so logging out twice does no
        // harm.
        if (LobbyUser* u = FindUserBySecret(Field(req, "UserId"))) RemoveUser(u->id, "Logout");
        Reply(res, Result("Success"));
    });

    m_server->Get(chat + "RefreshConnection.php", [this](const Request& req, Response& res) {
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        FindUserBySecret(Field(req, "UserId"));  // the user is seen
        Reply(res, Result("Success"));
    });

    // The stream is asked for by name alone: it goes only to the address the
    // login came from, and only once per login (the client opens it right
    // after logging in and never again).
    m_server->Get(chat + "WatchMessages.php", [this](const Request& req, Response& res) {
        std::string name = Field(req, "Username");
        int userId = 0;
        std::string first;
        {
            std::lock_guard<std::mutex> guard(m_lobbyLock);
            LobbyUser* u = FindUser(name);
            if (!u || u->watched || u->address != req.remote_addr) return Reply(res, "<d>EndTransmission</d>");
            // The two marks differ: watched stays set for the whole login and blocks a second
            // stream, while watching is cleared when the stream ends and decides which idle limit
            // applies.
            u->watched = u->watching = true;
            u->lastSeen = Clock::now();
            userId = u->id;
            // The lists are built under the same lock as this clearing. An event therefore lands
            // either in the opening records or in the outbox afterwards, and is neither lost nor
            // told twice.
            ClearOutbox(*u);  // the opening records below already hold the lobby's state
            first = "<d>Version = 1</d><d>YourUserId = " + std::to_string(u->secret) + "</d><d>TimestampGap = 0</d>" +
                    "<d>ClearUserList</d>";
            for (const auto& [id, other] : m_users) first += "<d>" + UserRecord(other) + "</d>";
            for (const auto& [room, r] : m_rooms) first += "<d>" + RoomRecord(room) + "</d>";
            if (!m_settings.facilitatorHost.empty())
                first += "<d>Event = " + std::to_string(m_iNextEventId++) + "\tGameConnectSystem\t\t" +
                         m_settings.facilitatorHost + "</d>";
            first += "<d>YouEnteredRoom = " + u->room + "</d><d>TotalNumberOfUsers = " +
                     std::to_string(m_users.size()) + "</d>";
        }
        // Shared through a pointer because the provider is kept as a copyable function object and
        // called once per chunk; all copies have to agree on whether the opening records went out.
        auto sent = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/plain",
            [this, userId, first, sent](size_t, httplib::DataSink& sink) {
                // The first call sends the opening records without waiting. Each later call waits
                // for news, sends one chunk and returns, and the library calls again until the
                // stream is done or a write fails.
                if (!*sent) {
                    *sent = true;
                    return sink.write(first.data(), first.size());
                }
                std::unique_lock<std::mutex> lock(m_lobbyLock);
                // The user is looked up by id on each wake-up, since he may have been removed
                // while the lock was released for the wait.
                auto ready = [&] {
                    LobbyUser* u = FindUser(userId);
                    return m_bStopping || !u || !u->outbox.empty();
                };
                m_lobbyChanged.wait_for(lock, std::chrono::seconds(m_settings.keepAliveSeconds), ready);
                LobbyUser* u = FindUser(userId);
                if (m_bStopping || !u) {
                    // Released before writing, because a slow reader could otherwise hold up the
                    // whole lobby for the length of a write time-out.
                    lock.unlock();
                    static const std::string kEnd = "<d>EndTransmission</d>";
                    sink.write(kEnd.data(), kEnd.size());
                    sink.done();
                    return true;
                }
                std::string out;
                // Records from SendToAll may come with their tags already on, while events from
                // Broadcast do not. The test for a leading tag wraps just the bare ones.
                for (const std::string& r : u->outbox) out += r.rfind("<d>", 0) == 0 ? r : "<d>" + r + "</d>";
                // The records have moved to out, so the queue is emptied before the write. If that
                // write fails they are lost, but then the user is removed as well.
                ClearOutbox(*u);
                // A record at least every keep-alive period: the client counts silence as a lost login.
                if (out.empty()) out = "<d>KeepAlive</d>";
                lock.unlock();
                bool written = sink.write(out.data(), out.size());
                std::lock_guard<std::mutex> guard(m_lobbyLock);
                // Looked up once more, since the user may have been logged out or swept during the
                // write, when the lock was not held. The old pointer must not be used here.
                if (LobbyUser* v = FindUser(userId)) {
                    if (written) v->lastSeen = Clock::now();
                    else RemoveUser(userId, "Timeout");
                }
                return written;
            },
            [this, userId](bool) {
                std::lock_guard<std::mutex> guard(m_lobbyLock);
                // The stream may end before the login does. From then on the user must send
                // requests within the ordinary idle time to stay, and a user already gone needs
                // nothing. Going by id avoids marking a newer login of the same name.
                if (LobbyUser* u = FindUser(userId)) u->watching = false;
            });
    });

    m_server->Post(chat + "AddMessage.php", [this](const Request& req, Response& res) {
        const std::string message = Field(req, "Message");
        // Refused before the lock is taken, so an oversized message costs the lobby nothing. The
        // reply is Success even when the sender is unknown.
        if (message.size() > m_settings.maxChatBytes) return TooLarge(res);
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        if (LobbyUser* u = FindUserBySecret(Field(req, "UserId"))) Broadcast("Message", u->name, StreamSafe(message));
        Reply(res, Result("Success"));
    });

    // Notes and room changes name their user alone; they are taken only from
    // the address that user logged in from (AddNote2.php: RouteLobbyPages).
    // Older programs send rooms in the query; passwords belong in a form post (RouteLobbyPages).
    m_server->Get(chat + "ChangeRoom.php", [this](const Request& req, Response& res) {
        Reply(res, ChangeRoom(Field(req, "Username"), Field(req, "NewRoom"), Field(req, "Password"), req.remote_addr));
    });
    m_server->Get(chat + "AddRoom.php", [this](const Request& req, Response& res) {
        Reply(res, AddRoom(Field(req, "NewRoom"), Field(req, "Password")));
    });

    m_server->Get(chat + "AddMessage_RequestConnection.php", [this](const Request& req, Response& res) {
        int64_t to = 0;
        std::lock_guard<std::mutex> guard(m_lobbyLock);
        // The receiver's program connects only to a request naming it first
        // ("name\naddress"); the requester's GUID follows the address.
        if (ParseNumber(Field(req, "SendToUserId"), to) && to <= INT32_MAX)
            if (LobbyUser* u = FindUserBySecret(Field(req, "SentFromUserId")))
                if (const LobbyUser* host = FindUser(static_cast<int>(to)))
                    Broadcast("*P*RequestConnection", u->name, host->name + "\n" + u->address + "\t" + u->guid, true,
                              host->id);
        Reply(res, Result("Success"));
    });

    // state: the game's state from now on; -1 keeps it, -2 takes the GameState field.
    auto hostedGame = [this](const std::string& kind, int state) {
        return [this, kind, state](const Request& req, Response& res) {
            const std::string description = Field(req, "GameDescription");
            if (description.size() > m_settings.maxChatBytes) return TooLarge(res);
            std::lock_guard<std::mutex> guard(m_lobbyLock);
            if (LobbyUser* u = FindUserBySecret(Field(req, "UserId"))) {
                // Every kind but "GameHostEnd" marks the user as hosting, so even UpdateGame.php
                // turns hosting on.
                u->hosting = kind != "GameHostEnd";
                // A field left out keeps the earlier value, while one sent empty clears it. The
                // event below carries the stored description, so others see the full text even
                // when a request did not repeat it.
                if (HasField(req, "GameDescription")) u->gameDescription = StreamSafe(description);
                if (HasField(req, "UniqueFileId")) u->uniqueFileId = StreamSafe(Field(req, "UniqueFileId").substr(0, 64));
                if (HasField(req, "FilenamePrefix"))
                    u->filenamePrefix = StreamSafe(Field(req, "FilenamePrefix").substr(0, 64));
                int64_t given = 0;
                if (state >= 0) u->gameState = state;
                else if (state == -2 && ParseNumber(Field(req, "GameState"), given) && given <= 2)
                    u->gameState = static_cast<int>(given);
                Broadcast(kind, u->name, u->gameDescription);
            }
            Reply(res, Result("Success"));
        };
    };
    m_server->Get(chat + "AddGame.php", hostedGame("GameHost", -2));
    m_server->Get(chat + "UpdateGame.php", hostedGame("GameHost", -1));
    m_server->Get(chat + "LoadingGame.php", hostedGame("LoadingGameId", 1));
    m_server->Get(chat + "RemoveGame.php", hostedGame("GameHostEnd", -1));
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
                // The characters are replaced in a copy, by spaces. A line break or "<" left
                // inside a value would start a new line for the client and shift the fields that
                // follow.
                for (char& c : v)
                    if (c == '<' || c == '\n' || c == '\r') c = ' ';
                // The tab after the separator marks a field as belonging to the item before it. A
                // row with a name of "Hill" reads "<SMUItem = <\tname = Hill", with a real tab in
                // that place.
                out += "<\t" + name + " = " + v;
            }
        }
        Reply(res, out + "<");
    };
    // Posts go to the content pages, which list one author's files.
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
            // A part without a file name is an ordinary field and is echoed in full. For a file,
            // the name and size are enough to show that it arrived whole.
            if (part.filename.empty()) out += "Field " + name + " = " + part.content + "\n";
            else out += "File " + name + " = " + part.filename + " " + std::to_string(part.content.size()) + "\n";
        }
        Reply(res, out);
    };
    m_server->Get(std::string(kDiagnostics) + "Echo.php", echo);
    m_server->Post(std::string(kDiagnostics) + "Echo.php", echo);
    // The rest are for testing clients only: a slow reply holds a thread.
    if (!m_settings.diagnostics) return;
    // "Empty.php" answers with no bytes; "Status.php?Code=n" with that status.
    m_server->Get(std::string(kDiagnostics) + "Empty.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/plain");
    });
    m_server->Get(std::string(kDiagnostics) + "Status.php", [](const httplib::Request& req, httplib::Response& res) {
        // The default for a missing or unreadable code. Numbers outside 200 to 599 also end as
        // 500, so the cast below gets a value that is a real status.
        int64_t code = 500;
        ParseNumber(Field(req, "Code"), code);
        res.status = static_cast<int>(code >= 200 && code < 600 ? code : 500);
        Reply(res, "Status");
    });
    // "Slow.php?Ms=n" answers after n milliseconds (at most 10 s).
    m_server->Get(std::string(kDiagnostics) + "Slow.php", [](const httplib::Request& req, httplib::Response& res) {
        int64_t ms = 0;
        ParseNumber(Field(req, "Ms"), ms);
        // ParseNumber takes no sign, so ms is not negative, and the cap bounds how long the pool
        // thread is held.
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
        // strtol stops at the dot, so "1.01.20462" gives 1, 1 and 20462, and "01" equals "1". A
        // part without digits counts as 0.
        parts.push_back(std::strtol(text.c_str() + pos, nullptr, 10));
        pos = text.find('.', pos);
        if (pos == std::string::npos) break;
        ++pos;
    }
    // Versions are compared as vectors, where a shorter one sorts before a longer one with the
    // same start. Filling up to three makes "1.2" equal to "1.2.0" instead of older.
    parts.resize(3, 0);
    return parts;
}

std::string AttributeSafe(std::string s) {
    // The values stand between double quotes inside a tag, so a quote or bracket in a setting
    // would end the attribute early.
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
        // Compares number by number, so 1.01.9 is older than 1.01.20462, which a comparison of the
        // texts would get wrong.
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
            // An entry is up to four texts parted by bars. Missing ones become empty and extra
            // ones are dropped, so the indexes below exist for any setting.
            f.resize(4);
            // A program that is up to date gets no ordinary files. Entries of the type "Updater"
            // pass this test and the next one.
            if (!older && f[0] != "Updater") continue;
            if (updaterOnly && f[0] != "Updater") continue;
            out += "<File t=\"" + AttributeSafe(f[0]) + "\" a=\"" + AttributeSafe(f[1]) + "\" e=\"" +
                   AttributeSafe(f[2]) + "\" s2=\"" + AttributeSafe(f[3]) + "\"/>\n";
        }
        Reply(res, out);
    });
}

namespace {

// Tag text keeps "<" and ">" of a value as entities.
std::string TagSafe(const std::string& s) {
    std::string out;
    // Line breaks are dropped rather than turned into spaces, so a tag's text stays on one line.
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

std::string FeaturedBlock(const std::string& tag, const std::string& entry) {
    // The entry "Hill|Ann|Map|12" gives Name Hill, Author Ann, FileType Map and FileThread 12. An
    // empty setting still gives the block with four empty tags, so the reply keeps its shape.
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t bar; (bar = entry.find('|', start)) != std::string::npos; start = bar + 1)
        f.push_back(entry.substr(start, bar - start));
    f.push_back(entry.substr(start));
    f.resize(4);
    return "<" + tag + "><Name>" + TagSafe(f[0]) + "</Name><Author>" + TagSafe(f[1]) + "</Author><FileType>" +
           TagSafe(f[2]) + "</FileType><FileThread>" + TagSafe(f[3]) + "</FileThread></" + tag + ">\n";
}

}  // namespace

void WebServer::RouteNews() {
    // The main menu's once-a-day question: the newest version and the two
    // featured items of the shared content.
    m_server->Post("/ServerAssets/NewsAndUpdates2/GetData_LatestQelVersion.php",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       if (Field(req, "AppInternalName") != "Qel") {
                           Reply(res, "<Error>Unknown program</Error>");
                           return;
                       }
                       Reply(res, "<Version>" + TagSafe(m_settings.updateVersion) + "</Version>\n" +
                                      FeaturedBlock("TopRated", m_settings.topRated) +
                                      FeaturedBlock("RecentlyAdded", m_settings.recentlyAdded));
                   });
    // The players in the lobby's chat, counted and named.
    auto chatCount = [this](const httplib::Request&, httplib::Response& res) {
        std::string users;
        size_t count = 0;
        {
            std::lock_guard<std::mutex> guard(m_lobbyLock);
            count = m_users.size();
            for (const auto& [id, u] : m_users) users += "<u>" + TagSafe(u.name) + "</u>";
        }
        Reply(res, "<OnlineChat><NumberOfPlayers>" + std::to_string(count) + "</NumberOfPlayers>" + users +
                       "</OnlineChat>");
    };
    m_server->Get(std::string(kChat) + "GetData_OnlineChat.php", chatCount);
    m_server->Post(std::string(kChat) + "GetData_OnlineChat.php", chatCount);
}
