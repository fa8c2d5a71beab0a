// Starts the web-server stand-in on a free loopback port for one test and
// stops it afterwards.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "net/PBEMGameHost.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

class StandInWebServer {
public:
    explicit StandInWebServer(std::vector<std::string> extraArgs = {}) {
        std::vector<std::string> args = {QEL_WEBSERVER, "--port", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // "Listening on 127.0.0.1:PORT"
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        size_t colon = line.rfind(':');
        if (line.rfind("Listening on ", 0) == 0 && colon != std::string::npos) m_port = std::stoi(line.substr(colon + 1));
    }
    ~StandInWebServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);  // no need to wait for slow handlers to end
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    StandInWebServer(const StandInWebServer&) = delete;
    StandInWebServer& operator=(const StandInWebServer&) = delete;

    int Port() const { return m_port; }
    bool IsRunning() const { return m_port > 0; }
    // "http://127.0.0.1:PORT" followed by the path.
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// Starts the stand-in and points the web clients at it; check IsRunning().
inline std::unique_ptr<StandInWebServer> StartStandInForClients() {
    auto server = std::make_unique<StandInWebServer>();
    CWebServerSettings settings;
    settings.m_strBaseAddress = server->Url("");
    SetWebServerSettings(settings);
    return server;
}
