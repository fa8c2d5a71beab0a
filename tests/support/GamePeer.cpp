/*
 * Runs a second copy of the program as a separate process and drives it through one end of a
 * socket pair, one command line at a time. Start spawns the copy itself and owns it through
 * ChildProcess, while StartThrough hands the other end to a starter program and WaitAdopted then
 * learns the process id of the copy that answers. Every command goes through Send, which writes a
 * line and collects the answer with ReadLine from bytes buffered in m_buffer. The waiting methods
 * poll against a deadline and use Running to give up early when the process has gone. Stop ends
 * either kind of process, but keeps a starter's channel open for its next copy.
 */
#include "support/GamePeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"

namespace qel::test {

namespace {

// The list becomes the child's whole environment when Start uses it, so a variable of the test
// that is not named here does not reach the program. Kept variables that are unset are left out
// rather than passed empty.
std::vector<std::string> GamePeerEnvironment(const GamePeerOptions& o) {
    std::vector<std::string> env;
    for (const char* keep : {"HOME", "PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "QEL_SCREENSHOT_DIR"})
        if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    const char* display = std::getenv("DISPLAY");
    // The option wins over the test's own display; with neither, no DISPLAY entry is made.
    if (!o.display.empty()) env.push_back("DISPLAY=" + o.display);
    else if (display) env.push_back(std::string("DISPLAY=") + display);
    if (!o.screenshotDir.empty()) env.push_back("QEL_SCREENSHOT_DIR=" + o.screenshotDir);
    env.push_back("XDG_DATA_HOME=" + o.folder.string());
    env.push_back("TZ=" + o.timeZone);
    env.push_back("LANG=C.UTF-8");
    env.push_back("LC_ALL=C.UTF-8");
    env.push_back("QEL_SEED=" + std::to_string(o.seed));
    // No session bus: nothing here needs one, and two copies must not share it.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    env.insert(env.end(), o.environment.begin(), o.environment.end());
    return env;
}

}  // namespace

GamePeer::GamePeer(GamePeerOptions options) : m_options(std::move(options)) {}

GamePeer::~GamePeer() {
    // Stop leaves the channel open while m_through is set, so it is cleared first to have the
    // descriptor closed as well.
    m_through = false;
    Stop();
}

// Binds to port 0 on loopback, which makes the kernel pick a free port, and reads the choice back
// with getsockname. The socket is closed before returning, so the port is free at that moment but
// not reserved. Returns 0 on failure.
unsigned short GamePeer::FreeUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    unsigned short port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool GamePeer::WriteProfile() {
    std::error_code ec;
    std::filesystem::create_directories(UserData(), ec);
    if (ec) return false;
    // The folder exists before the program runs (its Profile.ini is written
    // here), so the program skips its first-run copies: make the ones a game
    // setup needs, the shipped rules sets and maps.
    const std::filesystem::path data = std::filesystem::path(m_options.program).parent_path() / "Data";
    for (const char* sub : {"Unitsets", "MapsAndScenarios"}) {
        std::filesystem::create_directories(UserData() / sub, ec);
        // With an error code passed in, a folder that cannot be opened yields an empty loop
        // instead of an exception. Copy errors do not make WriteProfile fail, and files already in
        // the user folder are kept.
        for (const auto& entry : std::filesystem::directory_iterator(data / sub, ec))
            if (entry.is_regular_file())
                std::filesystem::copy_file(entry.path(), UserData() / sub / entry.path().filename(),
                                           std::filesystem::copy_options::skip_existing, ec);
    }
    // Opened for appending, so text already in the profile stays ahead of these sections.
    std::ofstream out(UserData() / "Profile.ini", std::ios::app);
    out << "[Network]\nGamePort=" << m_options.gamePort << "\nBindAddress=" << m_options.bindAddress
        << "\nDiscoveryHost=" << m_options.discoveryHost << "\n";
    if (m_options.discoveryPort) out << "DiscoveryPort=" << m_options.discoveryPort << "\n";
    if (m_options.facilitatorPort) out << "FacilitatorPort=" << m_options.facilitatorPort << "\n";
    if (!m_options.webServer.empty()) out << "[WebServer]\nBaseAddress=" << m_options.webServer << "\n";
    // Comes last, so extra lines without a section header of their own fall under [WebServer] when
    // a web server is set, and under [Network] otherwise.
    out << m_options.profileExtra;
    return static_cast<bool>(out);
}

bool GamePeer::Start(std::chrono::seconds limit) {
    // Refuses while an earlier process or channel is still held; Stop releases both after a normal
    // Start.
    if (m_process || m_control >= 0) return false;
    // The chosen port is stored in the options, so the profile and GamePort() both give the real
    // number instead of 0.
    if (!m_options.gamePort) m_options.gamePort = FreeUdpPort();
    if (!m_options.gamePort || !WriteProfile()) return false;
    int control[2];
    int ready[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return false;
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(control[0]);
        ::close(control[1]);
        return false;
    }
    ChildOptions child;
    child.environment = GamePeerEnvironment(m_options);
    child.environment.push_back("QEL_TEST_CONTROL_FD=" + std::to_string(control[1]));
    child.environment.push_back("QEL_READY_FD=" + std::to_string(ready[1]));
    // Both pairs were made close-on-exec. Listing these two ends keeps them open in the child
    // under the same numbers, which is what the two variables above rely on.
    child.inherit = {control[1], ready[1]};
    child.inherit.insert(child.inherit.end(), m_options.inherit.begin(), m_options.inherit.end());
    child.readFirstLine = false;
    child.errorFile = (m_options.folder / "stderr.txt").string();
    child.stopGraceMs = 5000;
    m_process = std::make_unique<ChildProcess>(std::vector<std::string>{m_options.program}, SIGTERM, child);
    ::close(control[1]);
    ::close(ready[1]);
    m_control = control[0];
    // The child's ends are closed on this side by now. If the program dies before writing its
    // byte, the pipe hangs up, poll returns at once and read gives 0, so Start fails without
    // waiting out the limit.
    pollfd p{ready[0], POLLIN, 0};
    char byte = 0;
    const bool shown = m_process->Started() &&
                       ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(limit).count())) == 1 &&
                       ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // The byte shows that the program got as far as its ready signal, the ping that its channel
    // answers. The ping has Send's default time limit, on top of the limit given here.
    return shown && Send("ping").ok;
}

namespace {

// Not this process's child: gone, or ended and not yet collected by its parent.
bool ProcessAlive(pid_t pid) {
    // Signal 0 sends nothing and just tests whether the process exists. An ended process that its
    // parent has not collected still passes, so its state is looked up below.
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself contain spaces or a closing one, so
    // the search runs from the end. In "123 (Qel) Z 1" the last parenthesis is at 8 and the state
    // letter at 10. A line that cannot be read counts as alive.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

bool GamePeer::Running() {
    if (m_process) return m_process->Running();
    if (m_adopted > 0) return ProcessAlive(m_adopted);
    // With neither a child nor an adopted process id, this keeps ReadLine waiting while the new
    // copy has yet to give its id.
    return m_adopting;
}

pid_t GamePeer::Pid() const { return m_process ? m_process->Pid() : m_adopted; }

bool GamePeer::StartThrough(const std::function<bool(const std::vector<std::string>& environment)>& starter) {
    // An adopted copy or an open channel blocks a second start, since there is one m_control for
    // both ways of starting.
    if (m_process || m_adopted > 0 || m_control >= 0) return false;
    if (!m_options.gamePort) m_options.gamePort = FreeUdpPort();
    if (!m_options.gamePort || !WriteProfile()) return false;
    int control[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return false;
    // The starter's end is inherited by the program and by what it starts.
    ::fcntl(control[1], F_SETFD, 0);
    std::vector<std::string> env = GamePeerEnvironment(m_options);
    env.push_back("QEL_TEST_CONTROL_FD=" + std::to_string(control[1]));
    // The starter has to launch its program before it returns, because the end named in the
    // environment is closed here right afterwards.
    const bool started = starter(env);
    ::close(control[1]);
    if (!started) {
        ::close(control[0]);
        return false;
    }
    m_control = control[0];
    m_through = true;
    return true;
}

bool GamePeer::WaitAdopted(std::chrono::seconds limit) {
    if (!m_through || m_control < 0 || Running()) return false;
    // What the last copy left unread (answers to commands it took as it
    // went) is not this copy's answer.
    char stale[4096];
    while (::recv(m_control, stale, sizeof stale, MSG_DONTWAIT) > 0) {
    }
    // Lines already read from the socket but not yet handed out are just as stale as those drained
    // above.
    m_buffer.clear();
    m_adopting = true;
    const auto until = std::chrono::steady_clock::now() + limit;
    // The command can be written before the copy exists; it waits in the socket until someone
    // reads it.
    PeerReply r = Send("pid", limit);
    std::string line;
    // Lines that are not "ok " followed by a positive number are skipped until the time runs out.
    // "ok 4321" leaves "4321" after the first three characters are cut, while a bare "ok" does not
    // match.
    while (!(r.ok && std::atoi(r.text.c_str()) > 0) && ReadLine(line, until)) {
        r.ok = line.rfind("ok ", 0) == 0;
        r.text = r.ok ? line.substr(3) : std::string();
    }
    m_adopting = false;
    if (r.ok) m_adopted = static_cast<pid_t>(std::atoi(r.text.c_str()));
    return m_adopted > 0;
}

bool GamePeer::WaitForExit(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The process is checked before the clock, so a program that has already ended gives true even
    // with a zero limit.
    while (Running()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Hands out buffered lines first, without their newline, and reads the socket when no complete
// line is left. After a chunk "ok 2\nab\nc" two calls return "ok 2" and "ab", and "c" stays in
// m_buffer until its newline arrives.
bool GamePeer::ReadLine(std::string& line, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_control < 0) return false;
        pollfd p{m_control, POLLIN, 0};
        // Waits in slices of at most 200 ms, so an ended program is noticed long before a limit of
        // a minute. Running is asked just when nothing is readable, so answers left by an ended
        // program are still read.
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200))) != 1) {
            if (!Running()) return false;
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::read(m_control, chunk, sizeof chunk);
        if (n <= 0) return false;
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

PeerReply GamePeer::Send(const std::string& line, std::chrono::seconds limit) {
    PeerReply reply;
    // A newline inside the line would make two commands with two answers, and later replies would
    // no longer match their commands.
    if (m_control < 0 || line.find('\n') != std::string::npos) return reply;
    const std::string out = line + "\n";
    // MSG_NOSIGNAL turns a closed far end into a failed send; without it SIGPIPE would by default
    // end the test program.
    if (::send(m_control, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return reply;
    // One deadline covers the first line and all that follow it, rather than a fresh limit for
    // each.
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string first;
    if (!ReadLine(first, until)) return reply;
    reply.ok = first.rfind("ok", 0) == 0;
    // "ok 10 20 30 40 1" gives the text "10 20 30 40 1"; a plain "ok" has no space and gives an
    // empty text.
    const size_t gap = first.find(' ');
    reply.text = gap == std::string::npos ? std::string() : first.substr(gap + 1);
    // Only the commands with many lines answer "ok <count>".
    if (reply.ok && (line == "dump" || line == "tree")) {
        const int count = std::atoi(reply.text.c_str());
        for (int i = 0; i < count; ++i) {
            std::string more;
            if (!ReadLine(more, until)) {
                // A missing line makes the whole reply not ok, though the lines received so far
                // stay in it.
                reply.ok = false;
                break;
            }
            reply.lines.push_back(std::move(more));
        }
    }
    return reply;
}

std::optional<PeerRect> GamePeer::Find(const std::string& text) { return FindBy("text " + text); }

std::optional<PeerRect> GamePeer::FindId(int id) { return FindBy("id " + std::to_string(id)); }

std::optional<PeerRect> GamePeer::FindBy(const std::string& how) {
    const PeerReply r = Send("find " + how);
    PeerRect rect;
    int enabled = 1;
    // All five numbers must be read, or the answer counts as nothing found. The flag goes through
    // an int because %d cannot fill a bool.
    if (!r.ok || std::sscanf(r.text.c_str(), "%d %d %d %d %d", &rect.left, &rect.top, &rect.right, &rect.bottom,
                             &enabled) != 5)
        return std::nullopt;
    rect.enabled = enabled != 0;
    return rect;
}

// Button 3 is a right click and any other value a left one, here and in the two methods below.
// True means that the program accepted the command, so wait for the effect separately.
bool GamePeer::Click(const std::string& text, int button) {
    return Send(std::string(button == 3 ? "rclick" : "click") + " text " + text).ok;
}
bool GamePeer::ClickId(int id, int button) {
    return Send(std::string(button == 3 ? "rclick" : "click") + " id " + std::to_string(id)).ok;
}
bool GamePeer::ClickAt(int x, int y, int button) {
    return Send(std::string(button == 3 ? "rclickat " : "clickat ") + std::to_string(x) + " " + std::to_string(y)).ok;
}
bool GamePeer::Wheel(int x, int y, int notches) {
    return Send("wheel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(notches)).ok;
}
bool GamePeer::Type(const std::string& utf8) { return Send("type " + utf8).ok; }
bool GamePeer::Press(const std::string& keyName) { return Send("press " + keyName).ok; }
bool GamePeer::Screenshot(const std::string& name) { return Send("screenshot " + name).ok; }

std::string GamePeer::Dump() {
    const PeerReply r = Send("dump");
    std::string text;
    // The reply's ok flag is not looked at: a failed command gives an empty string, and an answer
    // cut short gives the lines that arrived.
    for (const std::string& l : r.lines) text += l + "\n";
    return text;
}

std::optional<PeerGame> GamePeer::Game() {
    const PeerReply r = Send("game");
    if (!r.ok) return std::nullopt;
    PeerGame g;
    std::istringstream words(r.text);
    std::string key, kinds;
    int server = 0;
    // Labels and values alternate, and each label is read into key and dropped, so the fields are
    // matched by position alone. A missing word or a non-number where a number belongs fails the
    // stream, and the result is empty.
    words >> key >> g.screen >> key >> server >> key >> g.players >> key >> kinds >> key >> g.shownPlayer >> key >>
        g.turn;
    if (!words) return std::nullopt;
    g.serverWorld = server != 0;
    std::istringstream list(kinds);
    // "1,3" becomes {1, 3}, and a lone "-" leaves the list empty.
    for (std::string k; std::getline(list, k, ',');)
        if (k != "-") g.kinds.push_back(std::atoi(k.c_str()));
    return g;
}

bool GamePeer::WaitForText(const std::string& text, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Looks at least once, even with a zero limit. The clock is checked between looks, so one slow
    // answer can carry the call past the limit.
    do {
        if (Find(text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until && Running());
    return false;
}

bool GamePeer::WaitForDump(const std::string& piece, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        // Dump joins its lines with newlines, so the piece may span several of them.
        if (Dump().find(piece) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until && Running());
    return false;
}

void GamePeer::Stop() {
    // A starter's channel must survive this call, because WaitAdopted needs it for the next copy.
    if (m_control >= 0 && !m_through) {
        ::close(m_control);
        m_control = -1;
    }
    // SIGTERM is the program's quit request; a question box left open would
    // hold it, so ChildProcess follows with SIGKILL after its grace time.
    m_process.reset();
    m_adopting = false;
    if (m_adopted > 0) {
        // An adopted copy is not a child of this process and cannot be collected with waitpid. It
        // is signalled by id and then polled, with up to five seconds before SIGKILL and up to
        // five after it.
        if (ProcessAlive(m_adopted)) ::kill(m_adopted, SIGTERM);
        if (!WaitForExit(std::chrono::seconds(5)) && ProcessAlive(m_adopted)) ::kill(m_adopted, SIGKILL);
        WaitForExit(std::chrono::seconds(5));
        // Forgets the id so that no later call signals a process that has been given the same
        // number.
        m_adopted = -1;
    }
}

}  // namespace qel::test
