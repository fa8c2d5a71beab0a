// qel_webserver: stands in for the game's web server.
//   qel_webserver [--bind ADDRESS] [--port N] [--db FILE] [--reply-token TOKEN]
//                 [--app-key KEY] [--keep-alive SECONDS] [--seed-sql FILE]
//                 [--update-version VERSION] [--update-file TYPE|NAME|CHECKSUM|SIZE]...
//                 [--top-rated NAME|AUTHOR|TYPE|THREAD] [--recently-added NAME|AUTHOR|TYPE|THREAD]
//                 [--diagnostics] and the limits that Usage lists
// Prints "Listening on ADDRESS:PORT" once it accepts requests; --port 0 picks a
// free port. Stops on SIGINT or SIGTERM.
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "WebServer.h"

namespace {

// Shown for an unknown option or one without its value. A value of the wrong form gets its own
// message instead.
void Usage() {
    std::fputs("usage: qel_webserver [--bind ADDRESS] [--port N] [--db FILE] [--reply-token TOKEN]\n"
               "                     [--app-key KEY] [--keep-alive SECONDS] [--seed-sql FILE]\n"
               "                     [--update-version VERSION] [--update-file TYPE|NAME|CHECKSUM|SIZE]...\n"
               "                     [--top-rated NAME|AUTHOR|TYPE|THREAD] [--recently-added NAME|AUTHOR|TYPE|THREAD]\n"
               "                     [--diagnostics] [--max-upload-bytes N] [--max-game-bytes N]\n"
               "                     [--password-iterations N] [--max-bad-passwords N] [--bad-password-rest SECONDS]\n"
               "                     [--login-idle SECONDS] [--max-logins N] [--max-logins-per-address N]\n"
               "                     [--max-queued-records N] [--max-queued-bytes N] [--max-chat-bytes N]\n"
               "                     [--max-rooms N] [--request-log FILE] [--fail-page PAGE]...\n"
               "                     [--delay-page PAGE=MILLISECONDS]... [--reply-page PAGE=FILE]...\n"
               "                     [--facilitator HOST] [--min-join-version COMPACT]\n"
               "                     [--account-file FILE] [--documents FOLDER] [--news-dir FOLDER]\n"
               "                     [--max-document-bytes N] [--max-total-queued-bytes N]\n"
               "                     [--head-deadline-ms N] [--max-connections-per-address N]\n"
               "                     [--max-new-games-per-hour N] [--max-games N] [--new-game-expiry SECONDS]\n",
               stderr);
}

// A whole decimal number within [low, high]; nothing else.
bool ParseWhole(const std::string& text, long long low, long long high, long long& out) {
    // Eighteen digits always fit a long long, so stoll below cannot throw for overflow. Signs,
    // spaces and decimal points fail the digit test, while leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::stoll(text);
    // out is written even when the range test fails: "70000" for a port leaves 70000 there and
    // returns false. Callers must use it only after true.
    return out >= low && out <= high;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when startup fails and 0 after the server has run and
// stopped.
int main(int argc, char** argv) {
    WebServerSettings settings;
    std::string seedFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The one option without a value, so it is handled before the test that another argument
        // follows.
        if (arg == "--diagnostics") {
            settings.diagnostics = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        // Takes the next argument whatever it looks like, so "--db --port" names a database
        // "--port". The increment makes the loop continue after the value.
        std::string value = argv[++i];
        // Filled by the number helper or ParseWhole; each branch reads it only after the check has
        // passed.
        long long n = 0;
        // A number option: the value must be whole and within its range.
        auto number = [&](long long low, long long high) {
            if (ParseWhole(value, low, high, n)) return true;
            std::fprintf(stderr, "qel_webserver: %s takes a whole number from %lld to %lld, not \"%s\"\n", arg.c_str(),
                         low, high, value.c_str());
            return false;
        };
        // 2 to the power 40, or 1099511627776: the ceiling for the larger byte limits.
        constexpr long long kBig = 1ll << 40;
        if (arg == "--bind") settings.bindAddress = value;
        else if (arg == "--port") {
            // 0 asks for any free port (tests use it); otherwise 1-65535.
            if (!number(0, 65535)) return 2;
            settings.port = static_cast<int>(n);
        } else if (arg == "--db") settings.database = value;
        else if (arg == "--reply-token") settings.replyToken = value;
        else if (arg == "--app-key") settings.appKey = value;
        else if (arg == "--keep-alive") {
            if (!number(1, 3600)) return 2;
            settings.keepAliveSeconds = static_cast<int>(n);
        } else if (arg == "--seed-sql") seedFile = value;
        else if (arg == "--update-version") settings.updateVersion = value;
        else if (arg == "--update-file") settings.updateFiles.push_back(value);
        else if (arg == "--top-rated") settings.topRated = value;
        else if (arg == "--recently-added") settings.recentlyAdded = value;
        else if (arg == "--request-log") settings.requestLog = value;
        else if (arg == "--account-file") {
            // One "name:password" a line: kept off the command line, where any user could read it.
            std::ifstream in(value);
            // A missing file ends the program instead of starting a server without the accounts
            // that were asked for.
            if (!in) {
                std::fprintf(stderr, "qel_webserver: cannot read %s\n", value.c_str());
                return 2;
            }
            for (std::string line; std::getline(in, line);) {
                // Drops the carriage return of a file with Windows line ends, which would
                // otherwise become part of the password. Blank lines are skipped, and the
                // name:password form is not checked here.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) settings.content.accounts.push_back(line);
            }
        } else if (arg == "--documents") settings.content.documentsDir = value;
        else if (arg == "--news-dir") settings.content.newsDir = value;
        else if (arg == "--fail-page") settings.failingPages.push_back(value);
        else if (arg == "--delay-page") {
            // PAGE=MILLISECONDS
            const size_t eq = value.find('=');
            long long ms = 0;
            // The npos test must come first: npos + 1 wraps to 0, and the whole value would be
            // read as the number. "Login=1500" splits at 5 into "Login" and 1500.
            if (eq == std::string::npos || !ParseWhole(value.substr(eq + 1), 0, 600000, ms)) {
                std::fprintf(stderr, "qel_webserver: --delay-page takes PAGE=MILLISECONDS (0-600000), not \"%s\"\n",
                             value.c_str());
                return 2;
            }
            settings.pageDelays[value.substr(0, eq)] = static_cast<int>(ms);
        } else if (arg == "--reply-page") {
            // PAGE=FILE: the page answers with the file's bytes (tests of odd replies).
            const size_t eq = value.find('=');
            // Both sides must be present, so "=file" and "page=" are refused. The split is at the
            // first '=', so the file name may contain more of them. Whether the file can be read
            // is not checked here.
            if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
                std::fprintf(stderr, "qel_webserver: --reply-page takes PAGE=FILE, not \"%s\"\n", value.c_str());
                return 2;
            }
            settings.pageReplies[value.substr(0, eq)] = value.substr(eq + 1);
        } else if (arg == "--facilitator") settings.facilitatorHost = value;
        else if (arg == "--min-join-version") {
            // Two, two and five digits make nine, so parts 1, 2 and 3 are written "010200003".
            // ParseWhole serves only to check for digits; the text itself is kept because the
            // leading zeros count.
            if (value.size() != 9 || !ParseWhole(value, 0, 999999999, n)) {
                std::fprintf(stderr, "qel_webserver: --min-join-version takes nine digits (\"%%02d%%02d%%05d\"), not \"%s\"\n",
                             value.c_str());
                return 2;
            }
            settings.minJoinVersion = value;
        } else if (arg == "--max-upload-bytes") {
            if (!number(1, kBig)) return 2;
            settings.maxUploadBytes = static_cast<size_t>(n);
        } else if (arg == "--max-document-bytes") {
            if (!number(1, kBig)) return 2;
            settings.content.maxDocumentBytes = static_cast<size_t>(n);
        } else if (arg == "--max-game-bytes") {
            if (!number(1, kBig)) return 2;
            // Stored without the size_t cast used for the other byte limits.
            settings.maxGameBytes = n;
        } else if (arg == "--password-iterations") {
            // The ceiling matches the one in VerifyPassword. A higher count would store passwords
            // that the check then refuses.
            if (!number(1, 100000000)) return 2;
            settings.passwordIterations = static_cast<int>(n);
        } else if (arg == "--max-bad-passwords") {
            if (!number(1, 1000000)) return 2;
            settings.maxBadPasswords = static_cast<int>(n);
        } else if (arg == "--bad-password-rest") {
            // 86400 seconds times 30, so at most 2592000 seconds, or thirty days.
            if (!number(1, 86400 * 30)) return 2;
            settings.badPasswordRestSeconds = static_cast<int>(n);
        } else if (arg == "--login-idle") {
            if (!number(1, 86400 * 30)) return 2;
            settings.loginIdleSeconds = static_cast<int>(n);
        } else if (arg == "--max-logins") {
            if (!number(1, 100000)) return 2;
            settings.maxLogins = static_cast<int>(n);
        } else if (arg == "--max-logins-per-address") {
            if (!number(1, 100000)) return 2;
            settings.maxLoginsPerAddress = static_cast<int>(n);
        } else if (arg == "--max-queued-records") {
            if (!number(1, 10000000)) return 2;
            settings.maxQueuedRecords = static_cast<size_t>(n);
        } else if (arg == "--max-queued-bytes") {
            if (!number(1, kBig)) return 2;
            settings.maxQueuedBytes = static_cast<size_t>(n);
        } else if (arg == "--max-total-queued-bytes") {
            if (!number(1, kBig)) return 2;
            settings.maxTotalQueuedBytes = static_cast<size_t>(n);
        } else if (arg == "--head-deadline-ms") {
            // From a tenth of a second to ten minutes.
            if (!number(100, 600000)) return 2;
            settings.headDeadlineMs = static_cast<int>(n);
        } else if (arg == "--max-connections-per-address") {
            if (!number(1, 100000)) return 2;
            settings.maxConnectionsPerAddress = static_cast<int>(n);
        } else if (arg == "--max-new-games-per-hour") {
            if (!number(1, 1000000)) return 2;
            settings.maxNewGamesPerHour = static_cast<int>(n);
        } else if (arg == "--max-games") {
            if (!number(1, 10000000)) return 2;
            settings.maxGames = static_cast<int>(n);
        } else if (arg == "--new-game-expiry") {
            // At most 365 days, or 31536000 seconds.
            if (!number(1, 86400 * 365)) return 2;
            settings.newGameExpirySeconds = static_cast<int>(n);
        } else if (arg == "--max-chat-bytes") {
            // 1 << 24 is 16777216 bytes, a much lower ceiling than kBig.
            if (!number(1, 1 << 24)) return 2;
            settings.maxChatBytes = static_cast<size_t>(n);
        } else if (arg == "--max-rooms") {
            if (!number(1, 100000)) return 2;
            settings.maxRooms = static_cast<size_t>(n);
        } else {
            Usage();
            return 2;
        }
    }

    // Every watch stream holds a connection: allow as many descriptors as the system lets us.
    rlimit files{};
    // A process may raise its soft limit up to the hard limit without special rights. Failure is
    // not fatal; the server then runs with the limit it was given.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Signals go to one waiting thread, never to the server's workers.
    sigset_t signals;
    // Must happen before the WebServer is made, because new threads inherit the mask of the thread
    // that starts them. sigwait also needs these signals blocked; otherwise their default action
    // would end the process.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Copied after the whole command line is read, so the order of the options makes no
    // difference, and before the server is constructed from the settings.
    settings.content.appKey = settings.appKey;
    settings.content.passwordIterations = settings.passwordIterations;
    settings.content.requestLog = settings.requestLog;
    WebServer server(settings);
    // Asked only when the store is open, so that a database that failed to open gets the more
    // exact message below.
    if (server.Store().IsOpen() && !server.ContentReady()) {
        std::fprintf(stderr, "qel_webserver: the content tables or accounts could not be made\n");
        return 1;
    }
    if (!server.Store().IsOpen()) {
        std::fprintf(stderr, "qel_webserver: cannot open the database %s\n", server.Store().Error().c_str());
        return 1;
    }
    // Runs once the store has made its tables, so the script can insert into them, and before
    // Bind, so the data is in place before requests are served.
    if (!seedFile.empty()) {
        std::ifstream in(seedFile);
        std::stringstream sql;
        sql << in.rdbuf();
        // The stream is false when the file could not be opened. Statements before a failing one
        // may already be stored when the program exits here.
        if (!in || !server.Store().Exec(sql.str())) {
            std::fprintf(stderr, "Could not run %s\n", seedFile.c_str());
            return 1;
        }
    }
    // Gives the port actually bound, which differs from the setting when --port is 0; a negative
    // result means failure.
    int port = server.Bind();
    if (port < 0) {
        std::fprintf(stderr, "qel_webserver: %s\n", server.BindError().c_str());
        return 1;
    }
    // Started only after the last early return, since destroying a std::thread that was not joined
    // ends the program. It holds references to signals and server, so it must be joined before
    // they go out of scope.
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        server.Stop();
    });
    std::printf("Listening on %s:%d\n", settings.bindAddress.c_str(), port);
    // Output to a pipe or file is buffered, so without the flush a program waiting for this line
    // to learn the port might not see it.
    std::fflush(stdout);
    // Holds the main thread until the server stops, either through the waiter's Stop or by itself.
    server.Run();
    // SIGTERM is blocked in the waiter too, so sigwait picks it up and the process is not killed.
    // Without it, join would wait for a signal from outside.
    pthread_kill(waiter.native_handle(), SIGTERM);  // lets the waiter go when Run ended by itself
    waiter.join();
    return 0;
}
