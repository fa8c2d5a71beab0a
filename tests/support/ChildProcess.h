// A helper program a test starts (the web-server stand-in, the NAT
// facilitator): it runs with the given arguments, its first output line is kept
// (where it says which port it took), and it is stopped with the test.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qel::test {

class ChildProcess {
public:
    // args[0] is the program; stopSignal ends it when the test is done.
    ChildProcess(std::vector<std::string> args, int stopSignal) : m_stopSignal(stopSignal) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (argv.size() < 2 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') m_firstLine += c;
        close(out[0]);
    }
    ~ChildProcess() {
        if (m_pid <= 0) return;
        kill(m_pid, m_stopSignal);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const std::string& FirstLine() const { return m_firstLine; }

private:
    pid_t m_pid = -1;
    int m_stopSignal;
    std::string m_firstLine;
};

}  // namespace qel::test
