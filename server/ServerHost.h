// IServerHost: what the turn server asks of the layers above it: the common
// game state, the computer-player manager and its shared data, the message
// manager and the game screen. The program installs the real one; headless
// runs keep the quiet default, and tests install a recording one.
#pragma once

#include <atomic>
#include <vector>

#include "platform/String.h"

class CNationalGameEvent;
struct CPBEMNewGameUpload;
class CServerToPlayerUpdate;
class CWorldDescServer;

class IServerHost {
public:
    virtual ~IServerHost() = default;

    // The computer-player manager's hand-over flags, polled by the AI thread.
    std::atomic<bool> m_bHold{false};
    std::atomic<bool> m_bSuspended{false};
    // Each computer player draws a fresh seed for its next pass.
    virtual void RandomizeSeeds() {}
    // Research points per turn a computer player of that kind gains or loses
    // (Novice -2.0, Elite +2.5); 0 for people.
    virtual float GetLevelTurnAdjustment(int playerKind) const;
    // The AI data all computer players share goes stale.
    virtual void InvalidateAICommonData() {}

    // Common state: 1 while a turn is processed, 2 once it is done.
    virtual void SetTurnProcessing(int state) { (void)state; }
    virtual bool IsMultiplayerHost() const { return false; }
    // Saves the game under the name; false when the save failed.
    virtual bool SaveGame(const CString& name) { (void)name; return true; }

    // Message manager.
    virtual void SendTurnBegun(int turn) { (void)turn; }
    // Builds and sends every player's update of that type (3 turn, 4 end of
    // game); by default the server's own SendWorldUpdatesToPlayers.
    virtual void SendWorldUpdatesToPlayers(CWorldDescServer& server, int type);
    // A player's update to his message target (legacy message 18).
    virtual void SendServerToPlayerUpdate(int target, const CServerToPlayerUpdate& update) {
        (void)target;
        (void)update;
    }
    // A play-by-email player's packed new-game file after turn 1; by default
    // the process's uploader posts it (off this thread, retried on failure).
    virtual void SendPBEMNewGameUpload(CPBEMNewGameUpload upload);
    // The map editor changed the map's size: the map window takes the world
    // again and redraws.
    virtual void MapClipped(CWorldDescServer& server) { (void)server; }
    // A generic XML text from the server to every player of the game.
    virtual void SendGenericXML(const CString& text) { (void)text; }
    // The attitude matrix (n x n, cell [i + j x n]: i towards j) to every player.
    virtual void SendForeignRelationsFeelings(const std::vector<float>& matrix, int n) {
        (void)matrix;
        (void)n;
    }
    // Computer players.
    virtual void SetComputerPlayerState(int player, int state) { (void)player; (void)state; }

    // Progress window (ignored while it is not shown).
    virtual void SetProgressText(const CString& text) { (void)text; }
    virtual void SetProgressPosition(int position) { (void)position; }
    virtual void SendLegacyTradeAgreementResponse(int target, int requester, const CString& name, int code1,
                                                  int code2) {
        (void)target; (void)requester; (void)name; (void)code1; (void)code2;
    }
    // Builds the party's trade-agreement update (type 2) and sends it with the
    // requester and the agreement's name.
    virtual void SendTradeAgreementResult(CWorldDescServer& server, int party, int requesterTarget,
                                          const CString& name) {
        (void)server; (void)party; (void)requesterTarget; (void)name;
    }
    // Answers a player on an agreement (the open market's acceptance of an offer).
    virtual void SendTradeAgreementResponseToPlayer(int target, int responder, int response, const CString& name) {
        (void)target; (void)responder; (void)response; (void)name;
    }
    virtual void UpdatePBEMGameTurn(const CString& name, int turn) { (void)name; (void)turn; }
    // Sends a national event at once to its recipients (the message manager).
    virtual void SendNationalEvent(CNationalGameEvent& event, int senderTarget);

    // Game screen: turn processing has begun (none when no screen is shown).
    virtual void TurnProcessingBegun() {}
    // Game screen: the new turn begins (after the autosave of a game without
    // human players; none when no screen is shown).
    virtual void BeginNewTurn() {}
};
