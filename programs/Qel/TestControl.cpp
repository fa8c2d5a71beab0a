#include "programs/Qel/TestControl.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "platform/TextCodec.h"
#include "platform/gui/TestApi.h"
#include "platform/gui/WindowSystem.h"
#include "platform/gui/Wnd.h"
#include "programs/Qel/WidgetReport.h"
#include "ui/content/UpdatesWindowShare.h"
#include "states/GameAppState.h"
#include "states/InitialAppState.h"
#include "world/Player.h"
#include "world/WorldDesc.h"

namespace qel::test_control {

namespace {

namespace gt = qel::gui::test;

constexpr uintptr_t kControlPollTimer = 1;
constexpr UINT kControlPollMs = 20;
constexpr size_t kControlMaxLine = 64 * 1024;

// The first shown window (topmost first) matching, or null.
template <class Match>
CWnd* FindShownWindow(CWnd* w, const Match& match) {
    if (!w || !w->m_hWnd || !w->IsWindowVisible()) return nullptr;
    if (match(w)) return w;
    const auto& kids = w->GetChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (CWnd* found = FindShownWindow(*it, match)) return found;
    return nullptr;
}

CWnd* FindTarget(const std::string& how, const std::string& what) {
    CWnd* desktop = qel::gui::GetDesktopWindow();
    if (!desktop) return nullptr;
    const auto& tops = desktop->GetChildren();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        CWnd* found = nullptr;
        if (how == "id") {
            char* end = nullptr;
            const long id = std::strtol(what.c_str(), &end, 10);
            if (end == what.c_str() || *end) return nullptr;
            found = FindShownWindow(*it, [id](CWnd* w) { return w->GetDlgCtrlID() == id; });
        } else if (how == "text") {
            const CString text = qel::Utf8ToWide(what);
            found = FindShownWindow(*it, [&text](CWnd* w) { return w->WindowText() == text; });
        } else {
            return nullptr;
        }
        if (found) return found;
    }
    return nullptr;
}

std::string GameFacts() {
    std::ostringstream out;
    const char* screen = "other";
    if (g_pCurrentAppState && g_pCurrentAppState == g_pInitialAppState) screen = "menu";
    auto* game = dynamic_cast<CGameAppState*>(g_pGameAppState);
    if (game && g_pCurrentAppState == g_pGameAppState) screen = "game";
    out << "ok screen " << screen;
    const bool server = g_pCommonState && g_pCommonState->GetServerWorld();
    const int players = g_pCommonState ? g_pCommonState->GetNumberOfPlayers() : 0;
    out << " server " << (server ? 1 : 0) << " players " << players << " kinds ";
    for (int i = 1; i <= players; ++i) {
        const CPlayer* player = g_pCommonState->GetPlayer(i);
        out << (i > 1 ? "," : "") << (player ? player->m_iKind : -1);
    }
    if (players == 0) out << "-";
    CWorldDesc* world = game ? game->GetWorldDesc() : nullptr;
    out << " shown " << (game ? game->GetLocalPlayer() : 0) << " turn " << (world ? world->GetCurrentTurn() : 0);
    return out.str();
}

std::string MultiLine(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    std::string reply = "ok " + std::to_string(lines) + "\n" + text;
    if (!text.empty() && text.back() != '\n') reply += '\n';
    return reply;
}

int MouseButtonOf(const std::string& verb) { return verb[0] == 'r' ? 3 : 1; }

// A hidden window whose timer reads the descriptor: timers run in every
// message loop, the nested modal ones too, so a dialog never stops it.
class CTestControlWnd : public CWnd {
public:
    explicit CTestControlWnd(int fd) : m_fd(fd) {}
    ~CTestControlWnd() override {
        if (m_fd >= 0) ::close(m_fd);
    }

    bool Open() {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        if (!CreateEx(0, L"QelTestControl", L"", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0)) return false;
        SetTimer(kControlPollTimer, kControlPollMs);
        return true;
    }

protected:
    void OnTimer(uintptr_t id) override {
        if (id != kControlPollTimer || m_fd < 0) return;
        ReadAvailable();
        // A command may run a nested loop that reads further lines: each is
        // taken off the buffer before it runs.
        for (size_t end; m_fd >= 0 && (end = m_buffer.find('\n')) != std::string::npos;) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Run(line);
        }
    }

private:
    void ReadAvailable() {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n > 0) {
                m_buffer.append(chunk, static_cast<size_t>(n));
                if (m_buffer.size() > kControlMaxLine && m_buffer.find('\n') == std::string::npos) {
                    Reply("error line too long\n");
                    m_buffer.clear();
                }
                continue;
            }
            if (n < 0 && (errno == EINTR)) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // The test side went: stop listening.
            KillTimer(kControlPollTimer);
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }

    void Reply(const std::string& text) {
        size_t done = 0;
        while (m_fd >= 0 && done < text.size()) {
            const ssize_t n = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
                ::usleep(1000);
            } else {
                return;
            }
        }
    }

    void Run(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (verb == "ping") return Reply("ok\n");
        if (verb == "find" || verb == "click" || verb == "rclick") {
            const size_t gap = rest.find(' ');
            CWnd* target = gap == std::string::npos ? nullptr : FindTarget(rest.substr(0, gap), rest.substr(gap + 1));
            if (!target) return Reply("error not found: " + rest + "\n");
            CRect r;
            target->GetWindowRect(&r);
            if (verb == "find") {
                return Reply("ok " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                             std::to_string(r.right) + " " + std::to_string(r.bottom) + " " +
                             (target->IsWindowEnabled() ? "1" : "0") + "\n");
            }
            // Answered first: the click may open a modal loop that runs on.
            Reply("ok\n");
            const CPoint c = r.CenterPoint();
            return gt::ClickAtOnce(c.x, c.y, MouseButtonOf(verb));
        }
        if (verb == "clickat" || verb == "rclickat") {
            int x = 0, y = 0;
            if (std::sscanf(rest.c_str(), "%d %d", &x, &y) != 2) return Reply("error bad point\n");
            Reply("ok\n");
            return gt::ClickAtOnce(x, y, MouseButtonOf(verb));
        }
        if (verb == "wheel") {
            int x = 0, y = 0, notches = 0;
            if (std::sscanf(rest.c_str(), "%d %d %d", &x, &y, &notches) != 3) return Reply("error bad wheel\n");
            Reply("ok\n");
            return gt::Wheel(x, y, notches);
        }
        if (verb == "type") {
            Reply("ok\n");
            return gt::TypeText(rest);
        }
        if (verb == "press") {
            const SDL_Keycode key = SDL_GetKeyFromName(rest.c_str());
            if (key == SDLK_UNKNOWN) return Reply("error unknown key: " + rest + "\n");
            Reply("ok\n");
            return gt::PressKey(key);
        }
        if (verb == "dump") return Reply(MultiLine(qel::widget_report::Build()));
        if (verb == "tree") return Reply(MultiLine(gt::DumpTree()));
        if (verb == "screenshot") {
            if (rest.empty() || rest.find('/') != std::string::npos) return Reply("error bad name\n");
            gt::Screenshot(rest);
            return Reply("ok\n");
        }
        if (verb == "probe") {
            int x = 0, y = 0;
            if (std::sscanf(rest.c_str(), "%d %d", &x, &y) != 2) return Reply("error bad point\n");
            const COLORREF c = gt::Probe(x, y);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
            return Reply(std::string("ok ") + hex + "\n");
        }
        if (verb == "game") return Reply(GameFacts() + "\n");
        if (verb == "upload") {
            // The Share tab's upload dialog over the main window, the local
            // file listed <count> times: its layout for any number of files.
            int count = 0, used = 0;
            if (std::sscanf(rest.c_str(), "%d %n", &count, &used) != 1 || count < 1 || count > 50 || !used ||
                rest.size() <= static_cast<size_t>(used))
                return Reply("error bad upload\n");
            const std::vector<CString> names(static_cast<size_t>(count), CString(qel::Utf8ToWide(rest.substr(used))));
            Reply("ok\n");
            RunShareUpload(g_pMainDlg, names);
            return;
        }
        if (verb == "quit") {
            Reply("ok\n");
            return qel::gui::RequestQuit(false);
        }
        if (verb == "close") {
            // As the window manager's close button: the program asks first.
            Reply("ok\n");
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            return;
        }
        if (verb == "pid") return Reply("ok " + std::to_string(::getpid()) + "\n");
        if (verb == "detach") {
            // The driver is done: nothing polls any more (idle figures).
            Reply("ok\n");
            KillTimer(kControlPollTimer);
            ::close(std::exchange(m_fd, -1));
            return;
        }
        Reply("error unknown command: " + verb + "\n");
    }

    int m_fd;
    std::string m_buffer;
};

std::unique_ptr<CTestControlWnd> g_testControl;

}  // namespace

void StartFromEnvironment() {
    const char* text = std::getenv("QEL_TEST_CONTROL_FD");
    if (!text || !*text) return;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || fd <= STDERR_FILENO || fd > 1024 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0) {
        std::fprintf(stderr, "Qel: QEL_TEST_CONTROL_FD is not an open descriptor\n");
        return;
    }
    // Not passed on to programs this one starts.
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    auto control = std::make_unique<CTestControlWnd>(static_cast<int>(fd));
    if (!control->Open()) {
        std::fprintf(stderr, "Qel: the test control window cannot be made\n");
        return;
    }
    g_testControl = std::move(control);
}

void Stop() {
    if (!g_testControl) return;
    if (g_testControl->m_hWnd) g_testControl->DestroyWindow();
    g_testControl.reset();
}

}  // namespace qel::test_control
