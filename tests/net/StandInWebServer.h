// Starts the web-server stand-in on a free loopback port for one test and
// stops it afterwards.
#pragma once

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "net/PBEMGameHost.h"
#include "support/ChildProcess.h"

class StandInWebServer {
public:
    explicit StandInWebServer(std::vector<std::string> extraArgs = {})
        : m_process(Arguments(std::move(extraArgs)), SIGKILL) {  // no need to wait for slow handlers to end
        // "Listening on 127.0.0.1:PORT"
        const std::string& line = m_process.FirstLine();
        size_t colon = line.rfind(':');
        if (line.rfind("Listening on ", 0) == 0 && colon != std::string::npos) m_port = std::stoi(line.substr(colon + 1));
    }
    StandInWebServer(const StandInWebServer&) = delete;
    StandInWebServer& operator=(const StandInWebServer&) = delete;

    int Port() const { return m_port; }
    bool IsRunning() const { return m_port > 0; }
    // "http://127.0.0.1:PORT" followed by the path.
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    static std::vector<std::string> Arguments(std::vector<std::string> extraArgs) {
        // Seat passwords are hashed with few rounds: tests need no slow hash.
        std::vector<std::string> args = {QEL_WEBSERVER, "--port", "0", "--password-iterations", "10"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return args;
    }

    qel::test::ChildProcess m_process;
    int m_port = 0;
};

// Starts the stand-in and points the web clients at it; check IsRunning().
inline std::unique_ptr<StandInWebServer> StartStandInForClients(std::vector<std::string> extraArgs = {}) {
    auto server = std::make_unique<StandInWebServer>(std::move(extraArgs));
    CWebServerSettings settings;
    settings.m_strBaseAddress = server->Url("");
    SetWebServerSettings(settings);
    return server;
}
