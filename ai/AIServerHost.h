// CAIServerHost: the computer players' side of the turn server's host. The
// turn server drives the AI thread through it: the hold and suspended flags
// the manager polls, a fresh seed for every computer player each turn, the
// computer levels' research adjustment and the shared AI data going stale.
// Its messages to the players go through the program's message manager (none
// without one); the program's host derives from it and adds saving and the
// screen. Pauses of the AI thread are counted here, apart from the server's.
#pragma once

#include <atomic>

#include "ai/AIPlayerManager.h"
#include "server/MessageServerHost.h"

class CAIServerHost : public CMessageServerHost {
public:
    explicit CAIServerHost(IAIGame& game) : m_Game(game), m_Manager(game, this) {}

    CAIPlayerManager& GetManager() { return m_Manager; }

    void RandomizeSeeds() override { m_Manager.RandomizeSeeds(); }
    // Through the computer player's level (the player kind less 2).
    float GetLevelTurnAdjustment(int playerKind) const override;
    void InvalidateAICommonData() override;

    // Sleeps and counts the time as a pause.
    void Pause(int milliseconds);
    double GetPausedSeconds() const { return m_iPausedMs / 1000.0; }
    // The server's pauses and the AI thread's together.
    double GetTotalPausedSeconds(double serverPausedSeconds) const { return serverPausedSeconds + GetPausedSeconds(); }

private:
    IAIGame& m_Game;
    CAIPlayerManager m_Manager;
    std::atomic<long long> m_iPausedMs{0};
};
