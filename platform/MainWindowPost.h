// The one hand-over from worker threads to the user-interface thread: post a
// numbered command to the main window. The program installs the window layer's
// post; tests and headless runs install a queue and drain it themselves.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace qel {

class IMainWindowPost {
public:
    virtual ~IMainWindowPost() = default;
    // Whether the main window exists to receive commands.
    virtual bool MainWindowExists() const = 0;
    // Whether the main window is between two application states.
    virtual bool IsSwitchingState() const = 0;
    // Queues the command for the user-interface thread; callable from any thread.
    virtual void PostCommand(int commandId) = 0;
};

// Keeps posted commands for a headless run to drain. Thread-safe.
class CMainWindowCommandQueue : public IMainWindowPost {
public:
    bool MainWindowExists() const override { return m_bExists; }
    bool IsSwitchingState() const override { return m_bSwitching; }
    void PostCommand(int commandId) override;

    // Takes every command posted so far, oldest first.
    std::vector<int> Drain();
    void SetExists(bool exists) { m_bExists = exists; }
    void SetSwitchingState(bool switching) { m_bSwitching = switching; }

private:
    mutable std::mutex m_mutex;  // guards the commands
    std::deque<int> m_commands;  // posted, not yet drained
    std::atomic<bool> m_bExists{true};      // answers MainWindowExists
    std::atomic<bool> m_bSwitching{false};  // answers IsSwitchingState
};

// Installs the post (null: none; then no main window exists and posts are lost).
// The caller keeps ownership and installs before worker threads start.
void SetMainWindowPost(IMainWindowPost* post);
bool MainWindowExists();
bool IsMainWindowSwitchingState();
// Posts the command when a main window exists; false when none does.
bool PostMainWindowCommand(int commandId);

}  // namespace qel
