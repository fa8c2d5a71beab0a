// What the messages' receive actions need of the subsystems above messaging,
// one small interface per neighbour. The program installs the real ones at
// start-up; tests install recording fakes; a missing one makes the actions
// that need it return quietly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/String.h"

class CMessageRecord;
class CPBEMGameEvent;
class CWorldBuildDesc;

// Which world serves a target or a player.
enum class EWorldKind : int { None, Player, Server };
// What became of a mail handed to the server.
enum class EMailRoute : int { Dropped, Forward, Busy };

// The common game state and its worlds.
class IMessageCommonState {
public:
    virtual ~IMessageCommonState() = default;
    // The current game-setup record, or null.
    virtual CWorldBuildDesc* GetGameSettings() = 0;
    virtual EWorldKind GetWorldKindForTarget(int targetId) = 0;
    // Player 0 is the server world.
    virtual EWorldKind GetWorldKindForPlayer(int player) = 0;
    virtual bool HasServerWorld() = 0;
    // Whether the server world's lock can be had now (none: true).
    virtual bool IsServerWorldFree() { return true; }
    // Whether the target's world is the one the game screen shows.
    virtual bool IsShownWorld(int targetId) = 0;

    // Player worlds (addressed by the target they serve)
    virtual void AddEventMessage(int targetId, int player, int kind, const CString& text) = 0;
    virtual void SubmittedOrders(int targetId, int player, int turn) = 0;
    virtual void UnsubmittedOrders(int targetId, int player, int turn) = 0;
    // Column-major n x n feelings matrix.
    virtual void SetFeelings(int targetId, const std::vector<float>& matrix, int n) = 0;
    virtual void SetTradeAgreementOpinion(int player, const CString& opinion, int value) = 0;
    // Whether the target's player world holds the agreement.
    virtual bool HoldsTradeAgreement(int targetId, const CString& agreementId) = 0;
    // A response the server confirmed: the world applies it and records the outcome.
    virtual void ApplyTradeResponse(int targetId, const CString& agreementId, int responder, int response,
                                    int newState) = 0;
    // Takes the world's own copy of an incoming trade offer.
    virtual void IncomingTradeOffer(int targetId, const CMessageRecord& agreement) = 0;
    virtual void ApplyServerToPlayerUpdate(int targetId, CMessageRecord& update) = 0;
    // Applies a trade update when the world holds the agreement of that name.
    virtual void ApplyTradeAgreementUpdate(int targetId, const CString& name, CMessageRecord& update) = 0;
    // Adds a national event to the target's world (player or server) and applies it.
    virtual void AddNationalEvent(int targetId, std::unique_ptr<CMessageRecord> event) = 0;
    // Team suggestions on the target's world.
    virtual void SuggestTeam(int targetId, const CString& teamId, const CString& name, int turn,
                             const std::vector<int>& members, int fromPlayer) = 0;
    virtual void AnswerTeam(int targetId, bool accept, int fromPlayer, const CString& teamId,
                            const CString& name) = 0;

    // Play-by-email bookkeeping
    virtual bool HasLocalPlayerWorld() = 0;
    // Adds the event's display record to the local player's world and links it.
    virtual void AddPBEMEventResult(CPBEMGameEvent& event) = 0;
    // Sets the display record of the event to executed.
    virtual void MarkPBEMEventResultExecuted(CPBEMGameEvent& event) = 0;
    virtual int GetLastAppliedEventId(int player) = 0;
    virtual void SetLastAppliedEventId(int player, int eventId) = 0;

    // Moving the server world between machines
    // Takes a received server world, starts it and its computer players.
    virtual void TakeServerWorld(std::unique_ptr<CMessageRecord> world) = 0;
    // Stops the computer players and releases the server world.
    virtual void ReleaseServerWorld() = 0;
};

// The turn server's world (on the machine that holds it).
class IMessageTurnServer {
public:
    virtual ~IMessageTurnServer() = default;
    virtual int GetCurrentTurn() = 0;
    // Relation of a to b (1 war, 2 neutral, 3 alliance, 4 teammate, 5 self).
    virtual int GetRelation(int a, int b) = 0;
    // Records the declaration, sends the feelings and the declaration event.
    virtual void DeclareWar(int declarer, int target) = 0;
    // The player's orders for the turn are withdrawn.
    virtual void Unsubmit(int player, int turn) = 0;
    virtual void RestartTurnTimer() = 0;
    virtual void Resign(int player) = 0;
    // Takes a player's update into the turn's queue (the server owns it then).
    virtual void QueuePlayerUpdate(std::unique_ptr<CMessageRecord> update, int senderId, int player) = 0;
    // A party answered an agreement. Returns the players to tell (empty: refused).
    virtual std::vector<int> ApplyTradeResponse(int fromPlayer, int responder, int response,
                                                const CString& agreementId, int responderTargetId) = 0;
    // The legacy form of the same, with the new state the sender asks for.
    // Returns the players to tell and the state to tell them.
    virtual std::vector<int> ApplyLegacyTradeResponse(int fromPlayer, int responder, const CString& agreementId,
                                                      int response, int& newState) = 0;
    // Mail through the server: dropped, or forwarded to the players listed (the
    // server may stamp the record it passes on), or busy: the server world was
    // held past the wait (a turn being processed) and the mail must come again.
    virtual EMailRoute RelayMail(int fromPlayer, CMessageRecord& mail, std::vector<int>& forwardTo) = 0;
};

// The computer players.
class IMessageComputerPlayers {
public:
    virtual ~IMessageComputerPlayers() = default;
    virtual bool HasComputerPlayer(int player) = 0;
    virtual void QueueXMLMessageEvent(int player, int mailId, int fromPlayer, int reply) = 0;
    virtual void QueueTradeOffer(int player, const CMessageRecord& agreement) = 0;
    // The computer party's opinion of an offer; false when there is none.
    virtual bool RespondToTradeOffer(const CMessageRecord& agreement, CString& opinion, int& value) = 0;
    virtual void SendTradeDesires(int player, int askingPlayer) = 0;
};

// The game screen, the multiplayer-setup screen and dialogs.
class IMessageScreens {
public:
    virtual ~IMessageScreens() = default;
    // Game screen
    virtual bool HasGameState() = 0;
    // The player the game screen shows (0 none).
    virtual int GetShownPlayer() = 0;
    virtual void RestartTurnTimer() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void TurnProcessed(int turn) = 0;
    virtual void ShowTradeOffer(const CMessageRecord& agreement) = 0;
    // Members (player numbers) of the game screen's chat group; false when none has the name.
    virtual bool FindChatGroup(const CString& name, std::vector<int>& members) = 0;
    // A modal notice (kind 0 error, 1 information).
    virtual void ShowNotice(const CString& text, int kind) = 0;
    // Keeps the shared trade desires and tells the trade dialog when it is open.
    virtual void SetTradeDesires(const CMessageRecord& desires) = 0;

    // Multiplayer-setup screen
    virtual bool HasSetupState() = 0;
    virtual void AddSetupChatEvent(int kind, const CString& text) = 0;
    // The connection text when the address is one the screen is joining; false otherwise.
    virtual bool IsJoiningAddress(const std::string& address, CString& connectionText) = 0;
    virtual void ShowTroubleshootingNote() = 0;
    virtual bool RequestedUnitset(const CString& name) = 0;
    virtual void UnitsetDownloadFailed(const CString& name, const CString& message) = 0;
    virtual void UnitsetDownloadFinished(const CString& name, int size) = 0;
    // Folder of the rules sets (ends without a separator).
    virtual CString GetUnitsetsFolder() = 0;
};

// The installed neighbours (each may be null).
struct CMessageServices {
    IMessageCommonState* pCommonState = nullptr;
    IMessageTurnServer* pTurnServer = nullptr;
    IMessageComputerPlayers* pComputerPlayers = nullptr;
    IMessageScreens* pScreens = nullptr;
};

CMessageServices& GetMessageServices();
