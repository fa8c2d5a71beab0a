// CAIServerHost: the computer players' side of the turn server's host. The
// turn server drives the AI thread through it: the hold and suspended flags
// the manager polls, a fresh seed for every computer player each turn, the
// computer levels' research adjustment and the shared AI data going stale.
// Its messages to the players go through the program's message manager (none
// without one); the program's host derives from it and adds saving and the
// screen. Every pause goes through the game's one pause function.
#pragma once

#include <atomic>
#include <functional>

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
    // Computer players have no player world on the host: the server moves
    // them on to planning itself once a turn's updates are out.
    void SetComputerPlayerState(int player, int state) override;
    // A turn's end releases the computer players: their waits end at once.
    void SetTurnProcessing(int state) override;
    // The hook below, then the players' turn notice.
    void SendTurnBegun(int turn) override;

    // Hooks of a headless game, both on the turn server's thread: the turn is
    // due (every order in, the world locked, nothing of the turn run yet: the
    // fixed point where the messages queued since the last turn execute), and
    // the turn is done (updates out, autosaved, computer players released).
    struct CTurnHooks {
        std::function<void(int)> m_TurnDue;
        std::function<void()> m_TurnDone;
    };
    void SetTurnHooks(CTurnHooks hooks) { m_Hooks = std::move(hooks); }

    // A pause of the host's own; counted with every other (the game's pause).
    void Pause(int milliseconds);

private:
    IAIGame& m_Game;
    CAIPlayerManager m_Manager;
    CTurnHooks m_Hooks;
};
