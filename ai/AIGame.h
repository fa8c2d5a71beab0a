// IAIGame: what the computer players' thread and their turn cycle ask of the
// game around them: the settings' players, the server world, the game screen,
// the message manager and the data all computer players share. The program
// implements it over the real ones; tests use a fake.
#pragma once

#include <memory>

#include "platform/Mutex.h"
#include "platform/String.h"

class CWorldDescServer;
class IAICommonData;
class IServerClock;
class IAIPlannerGame;
class IAIDiplomacyOutbox;
struct CAIBrainMembers;

class IAIGame {
public:
    virtual ~IAIGame() = default;

    // Game screen
    // False outside a game: the AI thread then ends.
    virtual bool HasGameScreen() const = 0;
    // The world the game screen shows is replaying its last turn.
    virtual bool IsShownWorldReplaying() const = 0;
    // The screen's "Allow Turn Processing" box.
    virtual bool IsTurnProcessingAllowed() const = 0;

    // Settings
    virtual bool HasPlayer(int player) const = 0;
    virtual bool IsEliminatedOrResigned(int player) const = 0;
    virtual int GetNumberOfPlayers() const = 0;
    virtual int GetNumberOfPlayersInGame() const = 0;
    virtual int GetNumberOfHumanPlayers() const = 0;
    virtual int GetMessageTargetId(int player) const = 0;

    // Server world
    virtual bool IsGameOver() const = 0;
    virtual bool IsReplaying() const = 0;
    virtual bool HasObjects() const = 0;
    // The player owns a city not marked as removed.
    virtual bool OwnsCity(int player) const = 0;
    virtual int GetCurrentTurn() const = 0;
    virtual qel::RecursiveMutex& GetWorldMutex() = 0;
    // Every human player's proxy has submitted the turn.
    virtual bool HaveAllHumanPlayersSubmitted(int turn) const = 0;
    virtual void SetSubmittedTurn(int player, int turn) = 0;
    // Clears the orders of the player's mobiles, gives its units their
    // default field orders and empties its cities' build queues.
    virtual void ResetOrders(int player) = 0;

    // Messages: CMessage2_AIPlayerReadyToSubmitTurn (ready) or
    // CMessage2_AIPlayerNotReadyToSubmitTurn to every human target not
    // playing by email.
    virtual void SendSubmitReadiness(int player, int turn, int senderTargetId, bool ready) = 0;

    // Shared data and the planners' view of the game
    virtual void RebuildCommonDataIfNeeded() {}
    // The turn server marks the shared data stale once per turn.
    virtual void InvalidateCommonData() {}
    virtual const IAICommonData& GetCommonData() = 0;
    // The planner's view for one computer player; lives as long as the game.
    virtual IAIPlannerGame& GetPlannerGame(int player) = 0;
    virtual IAIDiplomacyOutbox& GetOutbox() = 0;
    // The brain's members that later work provides; empty members skip their steps.
    virtual CAIBrainMembers CreateBrainMembers(int player);

    // Every fixed pause of the computer players; counted with the server's.
    virtual void Pause(int milliseconds) = 0;
    // A poll for a flag another thread changes (the thread's idle loop, the
    // waits for a stop or a removal); may end early when one changes.
    virtual void Wait(int milliseconds) { Pause(milliseconds); }
    // A flag that polling threads watch has changed.
    virtual void WakeWaiters() {}
    // The game's server world (null when none); set before any computer
    // player of that world is made, cleared before the world is deleted.
    virtual void SetServerWorld(CWorldDescServer* server) { (void)server; }
    // The clock the server world paces itself by; null: the real one.
    virtual IServerClock* GetServerClock() { return nullptr; }
    virtual void Log(const CString& line) { (void)line; }
};
