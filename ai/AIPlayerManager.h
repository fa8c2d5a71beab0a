// CAIPlayerManager: owns the computer players (one per computer-controlled
// nation, in slots by player number 1..10), runs them one after the other on
// the AI thread, and holds the flags through which the turn server, saving,
// the game screen and the user hold them back.
//
// Hand-over: the turn server's hold and suspended flags live in the server
// host (IServerHost) the manager is given; the others are the manager's own.
// Every flag is atomic and polled. Slots change under a small lock, so a slot
// the thread is at is never emptied behind its back.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class CAIPlayer;
class IAIGame;
class IServerHost;

class CAIPlayerManager {
public:
    static constexpr int kSlots = 11;  // player numbers 1..10; 0 unused

    // The host's flags must outlive the manager; null keeps flags of its own.
    explicit CAIPlayerManager(IAIGame& game, IServerHost* host = nullptr);
    ~CAIPlayerManager();
    CAIPlayerManager(const CAIPlayerManager&) = delete;
    CAIPlayerManager& operator=(const CAIPlayerManager&) = delete;

    // Thread
    // Nothing while running; else starts the thread held.
    void StartThread();
    // Asks the thread to leave, flags every player for deletion and waits until it has.
    void StopThread();
    void ThreadLoop();
    // One turn of the loop: idles under a hold, else one sweep over the
    // slots; false when the loop should end (no game screen, game over).
    bool RunOnce();
    // Plans every player whose planning is due, when two or more are, side
    // by side on the worker threads: each begins in player order, the middles
    // run at once, each finishes in player order. The same game on any
    // number of threads. True when two or more were due and none was
    // planned (the world lock was busy): the sweep then plans none either.
    bool PlanDuePlayersSideBySide();
    // A live player's update for the server's turn is still on its way: no
    // one plans until it has come, so that a turn's plans are always made
    // together, whatever the order and the moment the updates arrive in.
    bool IsAnUpdateOnItsWay() const;
    // Whether RunOnce plans due players side by side (on by default; off:
    // one after another, each to the end, which plays another game).
    static void SetPlansSideBySide(bool on) { s_bPlansSideBySide = on; }
    static bool ArePlansSideBySide() { return s_bPlansSideBySide; }

    // Players
    // Stores the player in the slot of its number and returns the number; a
    // number outside 1..10 is refused (0; the player is deleted).
    int AddAIPlayer(std::unique_ptr<CAIPlayer> player);
    CAIPlayer* GetAIPlayer(int player) const;
    // At the slot the thread is at (or one it plans side by side), only flags
    // the player (the thread deletes it).
    void RemoveAIPlayer(int player);
    // Polls every 10 ms, at most timeoutMs, until the slot is empty. False
    // when the thread still holds the player then: its deletion mark is
    // cleared, so the slot stays as it was.
    static constexpr int kRemoveTimeoutMs = 5000;
    bool WaitUntilRemoved(int player, int timeoutMs = kRemoveTimeoutMs);
    void DeleteAllAIPlayers();
    bool HaveAllAIPlayersSubmitted() const;
    bool AreAllAIPlayersWaiting() const;
    void RandomizeSeeds();

    // Flags
    bool IsPaused() const { return m_bPaused; }
    void SetPaused(bool paused) { m_bPaused = paused; }
    bool IsOnHold() const;
    bool IsHeld() const;
    void SetHold(bool hold);
    bool IsSuspended() const;
    void SetSuspended(bool suspended);
    // Saves hold the thread one each: two at once (the turn server's and an
    // autosave) keep it held until the last of them lets go.
    bool IsSaveHold() const { return m_nSaveHolds > 0; }
    void SetSaveHold(bool hold);
    bool IsIdle() const { return m_bIdle; }
    // Waits until the thread rests under a hold (or runs no more). False when
    // it is still busy after timeoutMs, or when asked on the thread itself:
    // a save must then be given up, not made of half-planned turns.
    static constexpr int kIdleTimeoutMs = 60000;
    bool WaitUntilIdle(int timeoutMs = kIdleTimeoutMs);
    bool IsRunning() const { return m_bRunning; }
    int GetCurrentSlot() const { return m_nCurrentSlot; }
    int GetPlanningPlayer() const { return m_nPlanningPlayer; }
    void SetPlanningPlayer(int player) { m_nPlanningPlayer = player; }

    IAIGame& GetGame() { return m_Game; }

private:
    static bool IsSlot(int player) { return player >= 1 && player < kSlots; }
    // Empties the slot and deletes its player.
    void DeleteSlot(int slot);
    // The same, only while the player is still marked (a given-up removal clears the mark).
    void DeleteMarkedSlot(int slot);
    // Walks the live computer players; false as soon as one fails the test.
    template <typename Test>
    bool AllLivePlayers(Test test) const;

    IAIGame& m_Game;
    std::unique_ptr<IServerHost> m_pOwnFlags;
    IServerHost* m_pHost;
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nSaveHolds{0};
    std::atomic<bool> m_bIdle{true};
    mutable std::mutex m_SlotMutex;
    CAIPlayer* m_AIPlayers[kSlots] = {};
    bool m_bInUse[kSlots] = {};  // planned side by side right now: removal only marks
    std::atomic<int> m_nPlanningPlayer{0};
    std::atomic<int> m_nCurrentSlot{0};
    std::thread m_Thread;
    static inline std::atomic<bool> s_bPlansSideBySide{true};
};

// The program's manager; null when none exists.
extern std::atomic<CAIPlayerManager*> g_pAIPlayerManager;
