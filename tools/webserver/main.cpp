// qel_webserver: stands in for the game's web server.
//   qel_webserver [--bind ADDRESS] [--port N] [--db FILE] [--reply-token TOKEN]
//                 [--app-key KEY] [--keep-alive SECONDS] [--seed-sql FILE]
//                 [--update-version VERSION] [--update-file TYPE|NAME|CHECKSUM|SIZE]...
// Prints "Listening on ADDRESS:PORT" once it accepts requests; --port 0 picks a
// free port. Stops on SIGINT or SIGTERM.
#include <pthread.h>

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

void Usage() {
    std::fputs("usage: qel_webserver [--bind ADDRESS] [--port N] [--db FILE] [--reply-token TOKEN]\n"
               "                     [--app-key KEY] [--keep-alive SECONDS] [--seed-sql FILE]\n"
               "                     [--update-version VERSION] [--update-file TYPE|NAME|CHECKSUM|SIZE]...\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv) {
    WebServerSettings settings;
    std::string seedFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        std::string value = argv[++i];
        if (arg == "--bind") settings.bindAddress = value;
        else if (arg == "--port") settings.port = std::atoi(value.c_str());
        else if (arg == "--db") settings.database = value;
        else if (arg == "--reply-token") settings.replyToken = value;
        else if (arg == "--app-key") settings.appKey = value;
        else if (arg == "--keep-alive") settings.keepAliveSeconds = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--seed-sql") seedFile = value;
        else if (arg == "--update-version") settings.updateVersion = value;
        else if (arg == "--update-file") settings.updateFiles.push_back(value);
        else {
            Usage();
            return 2;
        }
    }

    // Signals go to one waiting thread, never to the server's workers.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    WebServer server(settings);
    if (!seedFile.empty()) {
        std::ifstream in(seedFile);
        std::stringstream sql;
        sql << in.rdbuf();
        if (!in || !server.Store().Exec(sql.str())) {
            std::fprintf(stderr, "Could not run %s\n", seedFile.c_str());
            return 1;
        }
    }
    int port = server.Bind();
    if (port < 0) {
        std::fprintf(stderr, "Could not listen on %s:%d\n", settings.bindAddress.c_str(), settings.port);
        return 1;
    }
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        server.Stop();
    });
    std::printf("Listening on %s:%d\n", settings.bindAddress.c_str(), port);
    std::fflush(stdout);
    server.Run();
    pthread_kill(waiter.native_handle(), SIGTERM);  // lets the waiter go when Run ended by itself
    waiter.join();
    return 0;
}
