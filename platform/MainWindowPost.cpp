/*
 * Keeps one process-wide pointer to the installed post and forwards queries and commands through
 * it. A function loads the pointer once, so its null test and its calls use the same object.
 */
#include "platform/MainWindowPost.h"

#include <atomic>

namespace qel {

namespace {
std::atomic<IMainWindowPost*> g_pPost{nullptr};
}

void CMainWindowCommandQueue::PostCommand(int commandId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.push_back(commandId);
}

std::vector<int> CMainWindowCommandQueue::Drain() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied and cleared under one lock, so a command posted meanwhile waits for the next drain.
    std::vector<int> out(m_commands.begin(), m_commands.end());
    m_commands.clear();
    return out;
}

void SetMainWindowPost(IMainWindowPost* post) { g_pPost.store(post); }

bool MainWindowExists() {
    IMainWindowPost* post = g_pPost.load();
    return post && post->MainWindowExists();
}

bool IsMainWindowSwitchingState() {
    IMainWindowPost* post = g_pPost.load();
    return post && post->IsSwitchingState();
}

bool PostMainWindowCommand(int commandId) {
    IMainWindowPost* post = g_pPost.load();
    if (!post || !post->MainWindowExists()) return false;
    post->PostCommand(commandId);
    return true;
}

}  // namespace qel
