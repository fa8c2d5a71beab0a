/*
 * Checks a link and hands it to a launcher as an argument vector. OpenWebLink uses the launcher
 * set through SetLinkLauncher, or SpawnDetached when none is set. A refusal and a failed start
 * both log a line and return false.
 */
#include "toolkit/WebLink.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "core/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

extern char** environ;

namespace qel {
namespace {

// A function-local static is built on first use, so it is ready even for calls made during static
// initialization.
LinkLauncher& Launcher() {
    static LinkLauncher launcher;
    return launcher;
}

bool StartsWithNoCase(const CString& text, const wchar_t* prefix) {
    for (int i = 0; prefix[i]; ++i) {
        if (i >= text.GetLength()) return false;
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void LogRefusal(const CString& what, const CString& link) {
    CString line;
    line.Format(L"%s: %s", what, link);
    AppendLogLine(GetUserDataFolder() + L"\\Errors.txt", line);
}

}  // namespace

bool IsWebLink(const CString& link) {
    int hostStart;
    if (StartsWithNoCase(link, L"http://")) hostStart = 7;
    else if (StartsWithNoCase(link, L"https://")) hostStart = 8;
    else return false;
    if (link.GetLength() <= hostStart) return false;
    for (int i = 0; i < link.GetLength(); ++i)
        if (link[i] <= L' ' || link[i] == 0x7F) return false;
    return true;
}

bool SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp needs a null after the last argument.
    args.push_back(nullptr);
    pid_t pid = 0;
    // Success means only that the process was started; its exit status is collected below and
    // dropped.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // The browser opener may outlive the call; its exit is collected aside.
    std::thread([pid] {
        int status = 0;
        // A wait interrupted by a signal is repeated, so the child does not remain a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void SetLinkLauncher(LinkLauncher launcher) { Launcher() = std::move(launcher); }

bool OpenWebLink(const CString& link) {
    if (!IsWebLink(link)) {
        LogRefusal(L"Refused to open a link that is not a web address", link);
        return false;
    }
    std::vector<std::string> argv{"xdg-open", WideToUtf8(link)};
    bool started = Launcher() ? Launcher()(argv) : SpawnDetached(argv);
    if (!started) LogRefusal(L"Could not start xdg-open for", link);
    return started;
}

}  // namespace qel
