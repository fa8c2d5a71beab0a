// One of our programs run as a user would: its own arguments and environment,
// its standard output and error kept apart, its exit status. A test may read
// its output line by line while it runs and send it a signal.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace qel::test {

struct SProgramResult {
    int status = -1;  // the exit status, 128 + the signal for one that killed it, -1 if it never ran
    std::string out, err;
};

class RunningProgram {
public:
    // args[0] is the program; each "NAME=value" of env is set for it alone.
    explicit RunningProgram(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            bool replaced = false;
            for (const std::string& mine : env)
                replaced |= eq && mine.compare(0, static_cast<size_t>(eq - *e) + 1, *e, static_cast<size_t>(eq - *e) + 1) == 0;
            if (!replaced) environment.emplace_back(*e);
        }
        environment.insert(environment.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : environment) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        int out[2], err[2];
        if (argv.size() < 2 || pipe(out) != 0) return;
        if (pipe(err) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_fds[0] = out[0];
        m_fds[1] = err[0];
    }
    ~RunningProgram() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : m_fds)
            if (fd >= 0) close(fd);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_pid > 0; }

    // The next whole line of standard output; false once it has ended.
    bool ReadLine(std::string& line) {
        for (;;) {
            const size_t end = m_result.out.find('\n', m_readTo);
            if (end != std::string::npos) {
                line = m_result.out.substr(m_readTo, end - m_readTo);
                m_readTo = end + 1;
                return true;
            }
            if (!ReadSome()) return false;
        }
    }
    void Signal(int signal) {
        if (m_pid > 0) kill(m_pid, signal);
    }
    // Reads to the end of both outputs and waits for the program.
    SProgramResult Finish() {
        while (ReadSome()) {
        }
        if (m_pid > 0) {
            int status = 0;
            if (waitpid(m_pid, &status, 0) == m_pid)
                m_result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
        }
        return m_result;
    }

private:
    // Waits for either output; false once both have ended.
    bool ReadSome() {
        pollfd fds[2];
        int n = 0;
        for (int i = 0; i < 2; ++i)
            if (m_fds[i] >= 0) fds[n++] = {m_fds[i], POLLIN, 0};
        if (n == 0) return false;
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) return false;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            const int which = fds[i].fd == m_fds[0] ? 0 : 1;
            if (got <= 0) {
                close(m_fds[which]);
                m_fds[which] = -1;
            } else {
                (which == 0 ? m_result.out : m_result.err).append(buffer, static_cast<size_t>(got));
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};  // standard output, standard error
    size_t m_readTo = 0;      // of the output, what ReadLine has handed out
    SProgramResult m_result;
};

// Runs the program to its end.
inline SProgramResult RunProgram(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    RunningProgram program(std::move(args), env);
    return program.Finish();
}

}  // namespace qel::test
