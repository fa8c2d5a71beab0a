#include "ai/AIPlayerManager.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "ai/AIGame.h"
#include "ai/AIPlayer.h"
#include "core/ParallelFor.h"
#include "platform/Mutex.h"
#include "platform/Random.h"
#include "server/ServerHost.h"

std::atomic<CAIPlayerManager*> g_pAIPlayerManager{nullptr};

namespace {

// Below normal: the thread's nice value a step above the process's.
void LowerThisThreadsPriority() {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) setpriority(PRIO_PROCESS, tid, nice + 2);
}

}  // namespace

CAIPlayerManager::CAIPlayerManager(IAIGame& game, IServerHost* host) : m_Game(game), m_pHost(host) {
    if (!m_pHost) {
        m_pOwnFlags = std::make_unique<IServerHost>();
        m_pHost = m_pOwnFlags.get();
    }
    m_pHost->m_bHold = true;
    m_pHost->m_bSuspended = false;
    g_pAIPlayerManager = this;
}

CAIPlayerManager::~CAIPlayerManager() {
    if (m_bRunning) StopThread();
    if (m_Thread.joinable()) m_Thread.join();
    DeleteAllAIPlayers();
    CAIPlayerManager* self = this;
    g_pAIPlayerManager.compare_exchange_strong(self, nullptr);
}

// Flags

bool CAIPlayerManager::IsHeld() const { return m_pHost->m_bHold; }
void CAIPlayerManager::SetHold(bool hold) {
    m_pHost->m_bHold = hold;
    m_Game.WakeWaiters();
}
bool CAIPlayerManager::IsSuspended() const { return m_pHost->m_bSuspended; }
void CAIPlayerManager::SetSuspended(bool suspended) { m_pHost->m_bSuspended = suspended; }
bool CAIPlayerManager::IsOnHold() const { return m_pHost->m_bHold || m_nSaveHolds > 0; }

void CAIPlayerManager::SetSaveHold(bool hold) {
    if (hold) {
        ++m_nSaveHolds;
    } else {
        int holds = m_nSaveHolds;
        while (holds > 0 && !m_nSaveHolds.compare_exchange_weak(holds, holds - 1)) {
        }
    }
    // The thread rests as soon as it sees the hold, and plans again as soon
    // as the last one lets go: neither waits out its poll.
    m_Game.WakeWaiters();
}

bool CAIPlayerManager::WaitUntilIdle(int timeoutMs) {
    if (!m_bRunning) return true;
    if (m_Thread.get_id() == std::this_thread::get_id()) return false;
    // Clock time: in a run without sleeps the polls end early on every wake-up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_bRunning && !(m_bIdle && IsOnHold())) {
        if (std::chrono::steady_clock::now() >= end) return false;
        m_Game.Wait(10);
    }
    return true;
}

// Thread

void CAIPlayerManager::StartThread() {
    if (m_bRunning) return;
    if (m_Thread.joinable()) m_Thread.join();  // a thread that ended by itself
    m_bRunning = true;
    m_bStop = false;
    m_pHost->m_bHold = true;
    m_bIdle = true;
    m_Thread = std::thread([this] {
        LowerThisThreadsPriority();
        ThreadLoop();
    });
}

void CAIPlayerManager::StopThread() {
    m_bStop = true;
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        for (CAIPlayer* p : m_AIPlayers)
            if (p) p->MarkForDeletion();
    }
    m_Game.WakeWaiters();
    while (m_bRunning) m_Game.Wait(10);
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

void CAIPlayerManager::ThreadLoop() {
    while (!m_bStop) {
        if (!RunOnce()) break;
        m_Game.Wait(100);
    }
    // Players flagged by StopThread go with the thread.
    if (m_bStop)
        for (int i = 1; i < kSlots; ++i) {
            CAIPlayer* player = GetAIPlayer(i);
            if (player && player->IsMarkedForDeletion()) DeleteSlot(i);
        }
    m_nCurrentSlot = 0;
    m_bRunning = false;
}

bool CAIPlayerManager::RunOnce() {
    if (IsOnHold()) {
        if (!m_bIdle.exchange(true)) m_Game.WakeWaiters();  // a save may be waiting for this
        return true;
    }
    m_bIdle = false;
    if (m_pHost->m_bSuspended) return true;
    if (!m_Game.HasGameScreen() || m_Game.IsGameOver()) return false;
    // The plans of a turn are made together, in player order: none while a
    // player's update is still coming or while the due players could not all
    // begin (a plan made before another's sees what that one has not done yet).
    bool held = IsAnUpdateOnItsWay();
    if (s_bPlansSideBySide && !held) held = PlanDuePlayersSideBySide();
    for (int i = 1; i < kSlots; ++i) {
        CAIPlayer* player = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_SlotMutex);
            m_nCurrentSlot = 0;
            player = m_AIPlayers[i];
        }
        if (!player) continue;
        // A player waiting for the server's update has nothing to do: no
        // pause to give the screen its frame before it (an idle game's
        // sweeps would otherwise wake for every frame).
        if (player->GetState() == CAIPlayer::enumWaitingForServerToPlayerUpdate) continue;
        if (held && player->IsPlanningDue()) continue;
        m_Game.Pause(10);
        if (m_bPaused) continue;
        {
            // Entering the slot and reading it again under the lock:
            // RemoveAIPlayer then leaves the deletion to this thread.
            std::lock_guard<std::mutex> lock(m_SlotMutex);
            m_nCurrentSlot = i;
            player = m_AIPlayers[i];
        }
        if (!player) continue;
        if (player->GetState() == CAIPlayer::enumWaitingForServerToPlayerUpdate) continue;
        if (m_Game.IsEliminatedOrResigned(i)) continue;
        if (m_bStop || IsOnHold() || m_bIdle) break;
        if (player->IsMarkedForDeletion()) {
            DeleteMarkedSlot(i);
            continue;
        }
        const bool due = player->IsPlanningDue();
        player->Process();
        if (player->IsMarkedForDeletion()) DeleteMarkedSlot(i);
        if (m_bStop) break;
        // A player who could not plan yet keeps the later ones from planning before him.
        if (due && !player->IsMarkedForDeletion() && player->IsPlanningDue()) held = true;
    }
    m_nCurrentSlot = 0;
    return true;
}

bool CAIPlayerManager::IsAnUpdateOnItsWay() const {
    const int turn = m_Game.GetCurrentTurn();
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    for (int i = 1; i < kSlots; ++i) {
        const CAIPlayer* p = m_AIPlayers[i];
        if (!p || p->IsMarkedForDeletion() || !m_Game.HasPlayer(i) || m_Game.IsEliminatedOrResigned(i)) continue;
        if (p->GetState() == CAIPlayer::enumWaitingForServerToPlayerUpdate && p->GetSubmittedTurn() < turn)
            return true;
    }
    return false;
}

bool CAIPlayerManager::PlanDuePlayersSideBySide() {
    if (m_bPaused || m_bStop || IsOnHold() || m_Game.IsReplaying() || m_Game.IsShownWorldReplaying()) return false;
    std::vector<int> due;
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        for (int i = 1; i < kSlots; ++i) {
            CAIPlayer* p = m_AIPlayers[i];
            if (p && !p->IsMarkedForDeletion() && p->IsPlanningDue()) due.push_back(i);
        }
        if (due.size() < 2) return false;
        for (int i : due) m_bInUse[i] = true;
    }
    bool planned = false;
    {
        qel::ScopedLock lock(m_Game.GetWorldMutex(), 0);
        if (lock.IsLocked() && !m_Game.IsShownWorldReplaying()) {
            planned = true;
            // All of them begin, or a hold coming between two would leave the
            // rest to plan after the first ones' orders.
            std::vector<CAIPlayer*> started;
            for (int i : due) {
                if (m_bStop) break;
                CAIPlayer* player = GetAIPlayer(i);
                m_nCurrentSlot = i;
                if (player && !player->IsMarkedForDeletion() && player->BeginPlanning()) started.push_back(player);
            }
            m_nCurrentSlot = 0;
            // The middles read the world and the shared data and write only
            // their own plans; the thread holding the world lock waits here.
            qel::ParallelFor(started.size(), 1, [&](size_t first, size_t end) {
                for (size_t k = first; k < end; ++k) started[k]->PlanSideBySide();
            });
            for (CAIPlayer* player : started) {
                m_nCurrentSlot = player->GetPlayerNumber();
                player->FinishPlanning();
            }
            m_nCurrentSlot = 0;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        for (int i : due) m_bInUse[i] = false;
    }
    for (int i : due) DeleteMarkedSlot(i);
    return !planned;
}

// Players

void CAIPlayerManager::DeleteSlot(int slot) {
    CAIPlayer* player = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        player = m_AIPlayers[slot];
        m_AIPlayers[slot] = nullptr;
    }
    delete player;
}

void CAIPlayerManager::DeleteMarkedSlot(int slot) {
    CAIPlayer* player = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        player = m_AIPlayers[slot];
        if (!player || !player->IsMarkedForDeletion()) return;
        m_AIPlayers[slot] = nullptr;
    }
    delete player;
}

int CAIPlayerManager::AddAIPlayer(std::unique_ptr<CAIPlayer> player) {
    if (!player) return 0;
    const int n = player->GetPlayerNumber();
    if (!IsSlot(n)) return 0;
    CAIPlayer* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        old = m_AIPlayers[n];
        if (old && (m_nCurrentSlot == n || m_bInUse[n])) {
            // The thread is inside the old one: it stays, and the new one is refused.
            old->MarkForDeletion();
            return 0;
        }
        m_AIPlayers[n] = player.release();
    }
    delete old;
    return n;
}

CAIPlayer* CAIPlayerManager::GetAIPlayer(int player) const {
    if (!IsSlot(player)) return nullptr;
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    return m_AIPlayers[player];
}

void CAIPlayerManager::RemoveAIPlayer(int player) {
    if (!IsSlot(player)) return;
    CAIPlayer* removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        CAIPlayer* p = m_AIPlayers[player];
        if (!p) return;
        if ((m_nCurrentSlot == player && m_bRunning) || m_bInUse[player]) {
            p->MarkForDeletion();
            return;
        }
        removed = p;
        m_AIPlayers[player] = nullptr;
    }
    delete removed;
}

bool CAIPlayerManager::WaitUntilRemoved(int player, int timeoutMs) {
    // Counted in polls, not clock time: a thread stuck inside the player
    // (or none running to delete it) must not hang the interface.
    for (int waited = 0; GetAIPlayer(player); waited += 10) {
        if (waited < timeoutMs) {
            m_Game.Wait(10);
            continue;
        }
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        if (CAIPlayer* p = m_AIPlayers[player]) {
            p->ClearDeletionMark();
            return false;
        }
        return true;  // the thread let go in the meantime
    }
    return true;
}

void CAIPlayerManager::DeleteAllAIPlayers() {
    for (int i = 1; i < kSlots; ++i) DeleteSlot(i);
}

template <typename Test>
bool CAIPlayerManager::AllLivePlayers(Test test) const {
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    for (int i = 1; i < kSlots; ++i) {
        const CAIPlayer* p = m_AIPlayers[i];
        if (!p || !m_Game.HasPlayer(i) || m_Game.IsEliminatedOrResigned(i)) continue;
        if (!test(p->GetState())) return false;
    }
    return true;
}

bool CAIPlayerManager::HaveAllAIPlayersSubmitted() const {
    return AllLivePlayers([](int state) { return state == CAIPlayer::enumReadyToSubmit; });
}

bool CAIPlayerManager::AreAllAIPlayersWaiting() const {
    return AllLivePlayers([](int state) {
        return state == CAIPlayer::enumWaitingForServerToPlayerUpdate || state == CAIPlayer::enumReadyToSubmit;
    });
}

void CAIPlayerManager::RandomizeSeeds() {
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    for (CAIPlayer* p : m_AIPlayers)
        if (p) p->SetSeed(qel::Rand());
}
