// A helper program a test starts (the web-server stand-in, the NAT
// facilitator, a second copy of the game): it runs with the given arguments,
// its first output line is kept (where it says which port it took), and it is
// stopped with the test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qel::test {

struct ChildOptions {
    // The child's whole environment ("NAME=value"); empty: the test's own.
    std::vector<std::string> environment;
    // Descriptors the child keeps under the same numbers (a close-on-exec
    // one included); every other close-on-exec descriptor stays behind.
    std::vector<int> inherit;
    // False: the child's output is left alone and nothing waits for a line.
    bool readFirstLine = true;
    // When not empty, the child's standard error is appended to this file.
    std::string errorFile;
    // How long the stop signal has to end it before SIGKILL does.
    int stopGraceMs = 10000;
};

class ChildProcess {
public:
    // args[0] is the program; stopSignal ends it when the test is done.
    ChildProcess(std::vector<std::string> args, int stopSignal) : ChildProcess(std::move(args), stopSignal, {}) {}
    ChildProcess(std::vector<std::string> args, int stopSignal, ChildOptions options)
        : m_stopSignal(stopSignal), m_graceMs(options.stopGraceMs) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : options.environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2] = {-1, -1};
        if (argv.size() < 2 || (options.readFirstLine && pipe2(out, O_CLOEXEC) != 0)) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (options.readFirstLine) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // dup2 onto itself clears close-on-exec in the child only.
        for (int fd : options.inherit) posix_spawn_file_actions_adddup2(&actions, fd, fd);
        if (!options.errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, options.errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                             0644);
        char** childEnv = options.environment.empty() ? environ : envp.data();
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), childEnv) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (!options.readFirstLine) return;
        close(out[1]);
        char c;
        while (m_pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') m_firstLine += c;
        close(out[0]);
    }
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const std::string& FirstLine() const { return m_firstLine; }
    pid_t Pid() const { return m_pid; }
    bool Started() const { return m_pid > 0; }

    // True while it runs; once it ended, its wait status is kept.
    bool Running() {
        if (m_pid <= 0 || m_ended) return false;
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return !m_ended;
    }
    // The wait status once ended (-1 before).
    int Status() const { return m_ended ? m_status : -1; }

    // Sends the stop signal, then SIGKILL when the grace time runs out.
    void Stop() {
        if (!Running()) return;
        kill(m_pid, m_stopSignal);
        for (int waited = 0; waited < m_graceMs && Running(); waited += 20) {
            const timespec pause{0, 20 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (!Running()) return;
        kill(m_pid, SIGKILL);
        if (waitpid(m_pid, &m_status, 0) == m_pid) m_ended = true;
    }

private:
    pid_t m_pid = -1;
    int m_stopSignal;
    int m_graceMs;
    int m_status = 0;
    bool m_ended = false;
    std::string m_firstLine;
};

}  // namespace qel::test
