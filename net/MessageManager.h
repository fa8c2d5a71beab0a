// CMessageManager: the one object through which every message leaves and
// enters the program. It routes by the message-target directory (a copy into
// its own queue for a target on this machine, a block to the network object
// for a peer, an event for the play-by-email client) and drains its two locked
// queues on the user-interface thread when WM_COMMAND 8185 arrives.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "net/BCCurl.h"
#include "net/LockedQueue.h"
#include "net/MessageManagerObserver.h"
#include "platform/String.h"

class CByteStream;
class CIntList;
class CMessage;
class CMessage0;
class CMessage2;
class CMessageRecord;
class CNotification;
class CPlayByEmailClient;
class CWorldBuildDesc;

// The main window's command for "the message manager has work".
inline constexpr int kMessageQueueCommand = 8185;

// It observes the play-by-email client's check and download requests.
class CMessageManager : public CBCCurlObserver {
public:
    // The first manager made becomes the program's (GetMessageManager).
    CMessageManager();
    ~CMessageManager() override;
    CMessageManager(const CMessageManager&) = delete;
    CMessageManager& operator=(const CMessageManager&) = delete;

    // Sending (any thread; the message stays the caller's)
    // Delivers to every id of the target list (0: every target of the directory);
    // sets the message's recipient on the way.
    void SendMessage2(CMessage2& message);
    // Delivers a legacy message to its target list, or to its recipient, or
    // (recipient 0) to every connected non-server target.
    void SendLegacyMessage(CMessage& message);

    // Queues (any thread); each push posts WM_COMMAND 8185
    void QueueIncoming(std::unique_ptr<CMessage0> message);
    void QueueNotification(std::unique_ptr<CNotification> notification);
    bool AreQueuesEmpty() const { return m_Incoming.IsEmpty() && m_Notifications.IsEmpty(); }
    // A message that could not be carried out now (the server world busy with a
    // turn) waits here; RetryDeferred, called on the main window's frame timer,
    // queues it again, so the user-interface thread never waits for a turn.
    void Defer(std::unique_ptr<CMessage0> message);
    void RetryDeferred();
    size_t DeferredCount() const { return m_Deferred.size(); }
    // The program (which retries on its frame timer): a war or mail for the
    // server world that finds it held by a computer player's pass waits for
    // a later frame instead of holding up the screen. Headless drains wait.
    void SetDefersServerWorldWaits(bool defers) { m_bDefersServerWorldWaits = defers; }
    bool DefersServerWorldWaits() const { return m_bDefersServerWorldWaits; }

    // Draining (user-interface thread)
    void ProcessIncoming();
    // The drain itself, on the calling thread and without a main window (a
    // headless game runs it at fixed points); the number of messages executed.
    int ExecuteQueued();
    void ReadPBEMEvents();
    void ProcessNotification(CNotification& notification);
    void ProcessLegacyMessage(CMessage& message);

    // A play-by-email request finished on its thread: wake the drain.
    void OnPBEMRequestFinished();
    // CBCCurlObserver (on the request's thread): the client reads the reply, then the drain wakes.
    void OnDataReceived(CBCCurl*) override {}
    void OnRequestFinished(CBCCurl* request) override;

    // Observers (user-interface thread)
    void AddObserver(CMessageManagerObserver* observer);
    void RemoveObserver(CMessageManagerObserver* observer);
    const MessageObservers& GetObservers() const { return m_Observers; }

    // The play-by-email client (the caller keeps it; null: none).
    void SetPBEMClient(CPlayByEmailClient* client) { m_pPBEMClient = client; }
    CPlayByEmailClient* GetPBEMClient() const { return m_pPBEMClient; }

    // The server transfer that runs: the player the world goes to (0: none).
    // A completion is taken only for it, from that player's own connection.
    void SetServerTransferPlayer(int player) { m_iServerTransferPlayer = player; }
    int GetServerTransferPlayer() const { return m_iServerTransferPlayer; }

    // Convenience senders
    void SendTextMessage(int sender, const CIntList& targets, int channel, int scope, const CString& text);
    void SendPlayerSubmittedTurn(int player, int turn);
    // The sender's player declares war on the player: one message, to the server only.
    void SendDeclarationOfWar(int sender, int player);
    void SendTradeAgreementResponseToServer(int sender, int response, const CString& agreementId);
    void SendTradeAgreementResponseToPlayer(int target, int responder, int response, const CString& agreementId);
    void SendGameServerUsers(int target);
    void SendConnectedToGameServer(const CString& hostName);
    // Sends this machine's targets again to every peer it is connected to,
    // after the local user's name or chat changed.
    void AnnounceLocalDetails();
    void SendDisconnectedFromGameServer(const CString& hostName);
    void SendRequestGameSetupUsers(const CString& hostName);
    void SendPlayerToServerUpdate(int sender, const CMessageRecord& update);
    void SendServerToPlayerUpdate(int target, const CMessageRecord& update);
    void SendTurnProcessed(int turn);
    void SendResign(int sender, int recipient, int value);
    void SendTradeProposal(int sender, int recipient, const CMessageRecord& agreement);
    void SendTradeAgreementUpdate(int recipient, int value, const CString& name, const CMessageRecord& update);
    void SendLegacyTradeAgreementResponse(int sender, int recipient, int responder, const CString& agreementId,
                                          int response, int state);
    void SendSetupSignal9(const CIntList& targets);
    void SendSetupSignal10();
    void SendSetupSignal11();
    void SendSetupSignal12();
    void SendGameStarting(const CIntList& targets);
    void SendGameSettings(int sender, int recipient, const CWorldBuildDesc& settings);
    void SendSetupGameReply(int sender, int recipient, const CString& text1, int firstInt, const CString& text2,
                            int secondInt);

private:
    // Hands a message's bytes to the play-by-email client as an event.
    void QueuePBEMEvent(int sender, int target, bool legacy, const std::string& eventType,
                        const std::string& data1, const CString& summary, const CByteStream& bytes);
    void PostWork();
    // A setup signal (legacy type with an int 0) from the local identity.
    void SendSignal(int type, const CIntList* targets);
    // Legacy handlers
    void Incoming_PlayerToServerUpdate(CMessage& message);
    void Incoming_ServerToPlayerUpdate(CMessage& message);
    void Incoming_TradeAgreementResponse(CMessage& message);

    MessageObservers m_Observers;                // not owned, in registration order
    CLockedQueue<CMessage0> m_Incoming;          // messages waiting for the drain
    CLockedQueue<CNotification> m_Notifications; // peer events waiting for the drain
    CPlayByEmailClient* m_pPBEMClient = nullptr; // not owned
    std::atomic<bool> m_bDraining{false};        // a drain is running (a receive action may pump messages)
    int m_iServerTransferPlayer = 0;             // user-interface thread
    std::vector<std::unique_ptr<CMessage0>> m_Deferred;  // waiting for RetryDeferred (user-interface thread)
    bool m_bDefersServerWorldWaits = false;
};

CMessageManager* GetMessageManager();
// Installs the program's manager (null: none). Tests install their own.
void SetMessageManager(CMessageManager* manager);
