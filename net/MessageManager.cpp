/*
 * Sends game messages to the targets in the directory, queues those that arrive, and runs the
 * queue on behalf of the main window. Sending looks up each target's connection type: a local one
 * gets a clone in the incoming queue, a play-by-email one gets an uploaded event, and the rest go
 * through the network object. Queueing posts a command to the main window, whose ProcessIncoming
 * drains messages and notifications through ExecuteQueued, with one drain running at a time. Newer
 * CMessage2 kinds execute themselves against the observer list, while legacy CMessage types are
 * dispatched here by number, so each legacy sender and its case must agree on the payload layout.
 * Target fields are read under the directory's lock.
 */
#include "net/MessageManager.h"

#include <algorithm>

#include "core/Log.h"
#include <chrono>
#include "net/Message.h"
#include "net/MessageActions.h"
#include "net/MessageRecord.h"
#include "net/MessageSetupKinds.h"
#include "net/NetworkBaseObject.h"
#include "net/Notification.h"
#include "net/PlayByEmailClient.h"
#include "platform/Clock.h"
#include "platform/MainWindowPost.h"
#include "platform/TextCodec.h"
#include "world/WorldBuildDesc.h"

using namespace msg;

namespace {
// The installed manager, not owned. It is atomic so that it can be read and swapped without a
// lock.
std::atomic<CMessageManager*> g_pMessageManager{nullptr};

// Null when no common state is installed, so callers must handle missing settings.
CWorldBuildDesc* Settings() {
    IMessageCommonState* common = Services().pCommonState;
    return common ? common->GetGameSettings() : nullptr;
}

bool HasGameState() {
    IMessageScreens* screens = Services().pScreens;
    return screens && screens->HasGameState();
}

// A copy of a target's fields taken under the directory's lock.
bool SnapshotTarget(int32_t id, CMessageTarget_NetworkPeer& out) {
    // Callers work from the copy, so no lock is held while a message is written or sent. When the
    // id is unknown, the output is left untouched.
    CMessageTargetManager* directory = GetMessageTargetManager();
    MessageTargetPtr t = directory ? directory->FindMessageTarget(id) : nullptr;
    if (!t) return false;
    auto lock = directory->Lock();
    out = *t;
    return true;
}

// A legacy message of the type from the local identity (or a given sender).
CMessage MakeLegacy(int type, int sender, int recipient) {
    // With recipient 0 the message has no single addressee: SendLegacyMessage then uses the target
    // list or, if that is empty, broadcasts.
    CMessage message(type);
    message.m_iSender = sender;
    message.m_iRecipient = recipient;
    return message;
}
}  // namespace

CMessageManager* GetMessageManager() { return g_pMessageManager.load(); }
// Replaces whatever is installed without a check, unlike the constructor, which only fills an
// empty slot.
void SetMessageManager(CMessageManager* manager) { g_pMessageManager.store(manager); }

// Installs itself only when no manager is installed yet; a second manager leaves the first in
// place.
CMessageManager::CMessageManager() {
    CMessageManager* none = nullptr;
    g_pMessageManager.compare_exchange_strong(none, this);
}

// Clears the global pointer only if it still points here, so destroying a manager that was not
// installed does not uninstall the one that is.
CMessageManager::~CMessageManager() {
    CMessageManager* self = this;
    g_pMessageManager.compare_exchange_strong(self, nullptr);
}

// ---------------------------------------------------------------------------
// Sending

void CMessageManager::SendMessage2(CMessage2& message) {
    // Delivers one message to each connected target in its list. An id of 0 in the list means
    // everyone: the list is then rewritten, in the message itself, to hold the id of each target
    // in the directory.
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!directory) return;
    if (message.GetTargets().Contains(0)) {
        CIntList all;
        for (const MessageTargetPtr& t : directory->GetTargets()) all.AddSorted(t->m_iId);
        message.GetTargets().Copy(all);
    }
    // Filled at the first target that needs bytes and reused for the later ones, so a message with
    // only local targets is not serialised at all.
    std::unique_ptr<CByteStream> bytes;
    CIntList ids;
    ids.Copy(message.GetTargets());
    for (int32_t id : ids) {
        CMessageTarget_NetworkPeer target;
        // The target is looked up again for each id, so one that has left the directory or lost
        // its connection is skipped without stopping the rest.
        if (!SnapshotTarget(id, target) || !target.m_bIsConnected) continue;
        message.SetRecipient(target.m_iId);
        switch (target.m_iConnectionType) {
            case enumConnectionLocal:
                // The queue takes ownership and each copy carries its own recipient, so every
                // local target needs a separate clone.
                if (std::unique_ptr<CMessage2> copy = message.Clone()) QueueIncoming(std::move(copy));
                break;
            case enumConnectionDirect:
            case enumConnectionProxy:
            case enumConnectionPBEM:
                if (!bytes) {
                    bytes = std::make_unique<CByteStream>();
                    message.Write(*bytes);
                    bytes->ShrinkToFit();
                }
                if (target.m_iConnectionType == enumConnectionPBEM) {
                    QueuePBEMEvent(message.GetSender(), target.m_iId, false, message.GetPBEMEventType(),
                                   message.GetPBEMData1(), message.GetPBEMSummary(), *bytes);
                } else if (CNetworkBaseObject* network = GetNetworkObject()) {
                    // Without a network object a direct or proxy target gets nothing, and the loop
                    // goes on.
                    network->SendDataBlock(target, message, *bytes);
                }
                break;
            default:
                break;
        }
    }
}

void CMessageManager::SendLegacyMessage(CMessage& message) {
    // Picks the targets in order of precedence: an explicit list first, then the single recipient
    // if it is connected, and with neither, every connected target that is not a server. A
    // recipient that is not connected does not fall back to the broadcast.
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!directory) return;
    message.m_Payload.ShrinkToFit();
    CIntList ids;
    if (!message.m_Targets.IsEmpty()) {
        ids.Copy(message.m_Targets);
    } else if (message.m_iRecipient != 0) {
        CMessageTarget_NetworkPeer target;
        if (SnapshotTarget(message.m_iRecipient, target) && target.m_bIsConnected) ids.AddTail(message.m_iRecipient);
    } else {
        for (const MessageTargetPtr& t : directory->GetTargets()) {
            auto lock = directory->Lock();
            if (t->m_bIsConnected && t->m_iType != enumTargetServer) ids.AddTail(t->m_iId);
        }
    }
    for (int32_t id : ids) {
        CMessageTarget_NetworkPeer target;
        if (!SnapshotTarget(id, target)) continue;
        // Set anew for each target, because m_iRecipient stays 0 in a broadcast. A handler that
        // must know whom its copy is for, such as case 19, reads this field.
        message.m_iCurrentTarget = target.m_iId;
        if (target.m_iConnectionType == enumConnectionPBEM) {
            CByteStream bytes;
            message.WritePBEM(bytes);
            QueuePBEMEvent(message.m_iSender, target.m_iId, true, message.GetPBEMEventType(), message.GetPBEMData1(),
                           CString(), bytes);
        } else if (target.m_iConnectionType == enumConnectionLocal) {
            // A clone is queued because the caller keeps the original and the loop changes its
            // current target again.
            QueueIncoming(message.Clone());
        } else if (CNetworkBaseObject* network = GetNetworkObject()) {
            network->SendMessageBlock(target, message);
        }
    }
}

// Turns a written message into an outgoing play-by-email event. Target ids become player numbers,
// and computer players count as the server: an event to player 0 or to a computer player is marked
// as going to the server, and one from a computer player as coming from it. Does nothing when no
// client is set.
void CMessageManager::QueuePBEMEvent(int sender, int target, bool legacy, const std::string& eventType,
                                     const std::string& data1, const CString& summary, const CByteStream& bytes) {
    CPlayByEmailClient* client = m_pPBEMClient;
    if (!client) return;
    int fromPlayer = TargetIdToPlayer(sender);
    int toPlayer = TargetIdToPlayer(target);
    bool toServer = toPlayer == 0 || (toPlayer > 0 && !IsHumanPlayer(toPlayer));
    bool fromServer = fromPlayer >= 1 && !IsHumanPlayer(fromPlayer);
    CWorldBuildDesc* settings = Settings();
    CString gameName = settings ? settings->m_strGameName : CString();
    // Chooses the seat whose password the event uses. In a game named Alpha, human player 3 looks
    // up "Alpha-P03"; a CMessage2 kind sent for computer player 3 looks up "Alpha-P00", while a
    // legacy message from that player keeps seat 3.
    int seat = (!legacy && fromServer) ? 0 : fromPlayer;
    CString password = client->GetPassword(FormatString(L"%s-P%02d", gameName, seat));
    // Built with an explicit length because the bytes are binary and may contain zeros, which
    // would end a plain C string early.
    std::string data(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength()));
    client->UploadEvent();
    client->QueueOutgoingEvent(gameName, password, fromServer, fromPlayer, toServer, toPlayer, eventType, summary,
                               data1, data);
}

// ---------------------------------------------------------------------------
// Queues

void CMessageManager::PostWork() { qel::PostMainWindowCommand(kMessageQueueCommand); }

// Takes ownership. A null message is dropped, but the main window is still woken, which costs at
// most an empty pass.
void CMessageManager::QueueIncoming(std::unique_ptr<CMessage0> message) {
    if (message) m_Incoming.Push(std::move(message));
    PostWork();
}

void CMessageManager::QueueNotification(std::unique_ptr<CNotification> notification) {
    if (notification) m_Notifications.Push(std::move(notification));
    PostWork();
}

// Queues nothing itself. The wake-up lets ExecuteQueued ask the client whether events have been
// received.
void CMessageManager::OnPBEMRequestFinished() { PostWork(); }

// Holds a message back without waking the main window; it stays here until RetryDeferred puts it
// in the incoming queue again.
void CMessageManager::Defer(std::unique_ptr<CMessage0> message) {
    if (message) m_Deferred.push_back(std::move(message));
}

// Moves the held messages to the end of the incoming queue in the order they were deferred. The
// list is emptied first, so a message that is deferred again waits for the next retry.
void CMessageManager::RetryDeferred() {
    if (m_Deferred.empty()) return;
    std::vector<std::unique_ptr<CMessage0>> waiting = std::move(m_Deferred);
    // A moved-from vector is only guaranteed to be valid, not empty, so it is cleared before new
    // messages are added.
    m_Deferred.clear();
    for (auto& message : waiting) m_Incoming.Push(std::move(message));
    PostWork();
}

// The client handles the finished request before the wake-up is posted, so what it took from the
// reply is already there when the queue runs.
void CMessageManager::OnRequestFinished(CBCCurl* request) {
    if (CPlayByEmailClient* client = m_pPBEMClient) client->HandleRequestFinished(request);
    OnPBEMRequestFinished();
}

// Counts live observers only, since one removed during a drain leaves a null slot behind.
size_t MessageObservers::size() const {
    return static_cast<size_t>(std::count_if(m_List.begin(), m_List.end(), [](auto* o) { return o != nullptr; }));
}

// With keepSlots the entry is nulled but not erased, so the positions of a loop already walking
// the list stay valid. Removing B from A, B, C leaves A, null, C until Compact closes the gap.
void MessageObservers::Remove(CMessageManagerObserver* observer, bool keepSlots) {
    // The cast is needed because std::replace wants the old and new values to have the same type,
    // which a bare nullptr would not.
    std::replace(m_List.begin(), m_List.end(), observer, static_cast<CMessageManagerObserver*>(nullptr));
    if (!keepSlots) Compact();
}

void MessageObservers::Compact() { std::erase(m_List, nullptr); }

// Null is refused because a null entry means a removed observer, which Compact would erase.
void CMessageManager::AddObserver(CMessageManagerObserver* observer) {
    if (observer) m_Observers.Add(observer);
}

// An observer may remove itself or another from inside a callback; while a drain is running the
// slot is therefore kept, and ExecuteQueued compacts the list at the end.
void CMessageManager::RemoveObserver(CMessageManagerObserver* observer) {
    m_Observers.Remove(observer, m_bDraining.load());
}

// Entry point for the posted command. While the main window is switching state nothing is
// executed: the command is posted again after a short sleep, so the queues stay intact and the
// sleep keeps the repeat from spinning. Without a main window it returns and posts nothing.
void CMessageManager::ProcessIncoming() {
    if (!qel::MainWindowExists()) return;
    if (qel::IsMainWindowSwitchingState()) {
        qel::SleepMs(5);
        PostWork();
        return;
    }
    ExecuteQueued();
}

// Drains both queues and returns the number of messages taken, not counting notifications. The
// flag guards against re-entry: a handler that ends up here again gets 0 back at once, and
// whatever it queued is picked up by the loop already running.
int CMessageManager::ExecuteQueued() {
    bool idle = false;
    if (!m_bDraining.compare_exchange_strong(idle, true)) return 0;
    // Done before the loop so that the messages inside received events join the incoming queue and
    // run in this same pass.
    if (m_pPBEMClient && m_pPBEMClient->HasReceivedEvents()) ReadPBEMEvents();
    int executed = 0;
    // Handling a notification can queue new messages, and a message can queue notifications, so
    // both queues are checked again until neither holds anything.
    while (!AreQueuesEmpty()) {
        while (!m_Incoming.IsEmpty()) {
            std::unique_ptr<CMessage0> item = m_Incoming.Pop();
            // The queue reported an item but gave none, so wait briefly and ask again instead of
            // spinning.
            if (!item) {
                qel::SleepMs(1);
                continue;
            }
            ++executed;
            // Kind 1 is a legacy CMessage and kind 2 a CMessage2. The casts rely on GetKind alone;
            // another kind is counted and discarded.
            if (item->GetKind() == 1)
                ProcessLegacyMessage(static_cast<CMessage&>(*item));
            else if (item->GetKind() == 2)
                static_cast<CMessage2&>(*item).Execute(m_Observers);
        }
        while (!m_Notifications.IsEmpty()) {
            if (std::unique_ptr<CNotification> n = m_Notifications.Pop()) ProcessNotification(*n);
        }
    }
    m_bDraining.store(false);
    // The drain is over, so the slots nulled by removals during it can now be closed up.
    m_Observers.Compact();
    return executed;
}

// ---------------------------------------------------------------------------
// Play-by-email intake

void CMessageManager::ReadPBEMEvents() {
    // Works in two passes: the first picks the events that belong to the current game and are
    // recent enough, the second marks each as processed, rebuilds its message and queues it. If
    // the client reports that it is too new, the events are left with it.
    CPlayByEmailClient* client = m_pPBEMClient;
    IMessageCommonState* common = Services().pCommonState;
    if (!client || client->IsTooNew()) return;
    std::vector<std::shared_ptr<CPBEMGameEvent>> events = client->TakeReceivedEvents();
    CWorldBuildDesc* settings = Settings();
    CString gameName = settings ? settings->m_strGameName : CString();
    std::vector<std::pair<std::shared_ptr<CPBEMGameEvent>, CPBEMEventInfo>> kept;
    for (const auto& event : events) {
        if (!event) continue;
        if (common && common->HasLocalPlayerWorld()) common->AddPBEMEventResult(*event);
        CPBEMEventInfo info = client->DescribeEvent(*event);
        // The last applied id is kept per addressee, with 0 standing for the server whatever
        // player number the event names.
        int addressee = info.m_bToServer ? 0 : info.m_iToPlayer;
        int lastApplied = common ? common->GetLastAppliedEventId(addressee) : 0;
        // The bound is inclusive: with 40 as the last applied id, event 39 is dropped while 40 and
        // 41 pass, and IsEventProcessed then weeds out a repeat of 40. Filtering the batch before
        // anything is applied also means that events 42 and 41, arriving in that order, are both
        // kept.
        if (settings && info.m_strGameName == gameName && info.m_iEventId >= lastApplied)
            kept.emplace_back(event, std::move(info));
    }
    for (auto& [event, info] : kept) {
        // Skipped before being marked, so an event that is not yet completely read does not count
        // as processed.
        if (info.m_iStatus != kPBEMEventReadCompletely || info.m_Data.empty()) continue;
        if (client->IsEventProcessed(info.m_iEventId)) continue;
        // Marked before the message is parsed, so an event whose bytes cannot be read is logged
        // once and not tried again.
        client->MarkEventProcessed(info.m_strFileName, info.m_iEventId);
        int addressee = info.m_bToServer ? 0 : info.m_iToPlayer;
        // The stored id only moves up. If 42 is applied before 41, it stays at 42.
        if (common && common->GetLastAppliedEventId(addressee) < info.m_iEventId)
            common->SetLastAppliedEventId(addressee, info.m_iEventId);
        client->SetEventStatus(*event, kPBEMEventExecuted);
        if (common) common->MarkPBEMEventResultExecuted(*event);

        CByteStream bytes;
        // The stream must have its full length before the copy, which writes straight through
        // GetData.
        bytes.SetLength(static_cast<int>(info.m_Data.size()));
        std::copy(info.m_Data.begin(), info.m_Data.end(), bytes.GetData());
        std::unique_ptr<CMessage0> message = ReadPBEMMessage(bytes);
        if (!message) {
            DebugLog(FormatString(L"CMessageManager::ReadPBEMEvents - bad message in event %d", info.m_iEventId));
            continue;
        }
        // Sender and recipient are taken from the player numbers of the event, because target ids
        // are looked up in this machine's directory.
        int32_t sender = PlayerToTargetId(info.m_iFromPlayer);
        int32_t recipient = PlayerToTargetId(info.m_iToPlayer);
        if (message->GetKind() == 1) {
            auto& legacy = static_cast<CMessage&>(*message);
            legacy.m_iSender = sender;
            legacy.m_iRecipient = recipient;
            // SendLegacyMessage normally sets the current target; on this path it has to be filled
            // in by hand for the handlers that read it.
            legacy.m_iCurrentTarget = recipient;
        } else {
            auto& kind = static_cast<CMessage2&>(*message);
            kind.SetSender(sender);
            kind.AddTarget(recipient);
            kind.SetRecipient(recipient);
        }
        // Both players must map to a target id above 0. Otherwise the message is discarded,
        // although its event stays marked as processed.
        if (sender > 0 && recipient > 0) QueueIncoming(std::move(message));
    }
}

// ---------------------------------------------------------------------------
// Notifications

void CMessageManager::ProcessNotification(CNotification& notification) {
    // Finds the notification's concrete type by dynamic_cast, then tells the observers or the
    // setup screen. For a lost user, the other direct peers are told first if this machine hosts
    // the game.
    CMessageTargetManager* directory = GetMessageTargetManager();
    CNetworkBaseObject* network = GetNetworkObject();
    // A host tells its direct peers who has gone.
    auto tellDirectPeers = [&](CMessage2_UserGone& message, int32_t targetId) {
        if (!directory) return;
        // The lock covers only this check and is released before the targets are walked, where it
        // is taken again for each one.
        bool hosting;
        {
            auto lock = directory->Lock();
            hosting = directory->GetOwnTarget()->IsOwnGameServer();
        }
        if (!hosting) return;
        message.m_iTargetId = targetId;
        for (const MessageTargetPtr& t : directory->GetTargets()) {
            auto lock = directory->Lock();
            if (t->m_bIsConnected && t->m_iConnectionType == enumConnectionDirect) message.AddTarget(t->m_iId);
        }
        SendMessage2(message);
    };

    if (auto* n = dynamic_cast<CUserDisconnectedNotification*>(&notification)) {
        CMessage2_UserDisconnectedNotification message;
        tellDirectPeers(message, n->m_iTargetId);
        for (CMessageManagerObserver* o : m_Observers) o->OnUserDisconnected(n);
    } else if (auto* n = dynamic_cast<CUserConnectionLostNotification*>(&notification)) {
        CMessage2_UserConnectionLostNotification message;
        tellDirectPeers(message, n->m_iTargetId);
        for (CMessageManagerObserver* o : m_Observers) o->OnUserConnectionLost(n);
        // Only a lost direct connection is dialled again; a deliberate disconnect in the branch
        // above is not. The lookup comes after the observers have run, so a target they removed is
        // not dialled.
        CMessageTarget_NetworkPeer lost;
        if (network && SnapshotTarget(n->m_iTargetId, lost) && lost.m_iConnectionType == enumConnectionDirect)
            network->ConnectTo(lost.m_SystemAddress);
    } else if (auto* n = dynamic_cast<CNewMessageTargetConnectNotification*>(&notification)) {
        for (CMessageManagerObserver* o : m_Observers) o->OnNewMessageTarget(n);
    } else if (auto* n = dynamic_cast<CMessageTargetChangedNotification*>(&notification)) {
        for (CMessageManagerObserver* o : m_Observers) o->OnMessageTargetChanged(n);
    } else if (auto* n = dynamic_cast<CConnectAttemptSuccessNotification*>(&notification)) {
        IMessageScreens* screens = Services().pScreens;
        // A facilitator connection only adds a line to the setup chat. Any other successful
        // connection is a peer, which gets a voice channel request and this machine's local
        // details.
        if (n->m_bFacilitator) {
            if (screens && screens->HasSetupState()) screens->AddSetupChatEvent(7, CString());
        } else if (network) {
            network->RequestVoiceChannel(n->m_SystemAddress);
            network->SendLocalDetails(n->m_SystemAddress);
        }
    } else if (auto* n = dynamic_cast<CConnectAttemptFailedNotification*>(&notification)) {
        IMessageScreens* screens = Services().pScreens;
        if (!screens || !screens->HasSetupState()) return;
        if (n->m_bFacilitator) {
            screens->AddSetupChatEvent(6, CString());
            return;
        }
        CString connection;
        // A failure is shown only if it concerns the address being joined, so failed attempts to
        // reach other peers stay silent.
        if (screens->IsJoiningAddress(n->m_SystemAddress.ToString(true), connection)) {
            screens->AddSetupChatEvent(9, connection);
            screens->ShowTroubleshootingNote();
        }
    }
}

// ---------------------------------------------------------------------------
// Legacy messages

namespace {

// Setup messages only the host of the game we are in may send: the sender is
// that host's user and is reached through the connection the message came on.
bool IsFromGameHost(const CMessage& m) {
    // A message that did not come from a peer passes straight away. For the others the host's name
    // is copied under the lock and looked up afterwards, and its target id must equal the
    // sender's.
    if (!m.IsFromPeer()) return true;
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!directory) return false;
    CString hostName;
    {
        auto lock = directory->Lock();
        hostName = directory->GetOwnTarget()->m_strConnectedToGameServer;
    }
    // Until this machine has joined a game there is no host, so a peer's host-only setup messages
    // are refused.
    if (hostName.IsEmpty()) return false;
    MessageTargetPtr host = directory->FindMessageTargetByName(hostName);
    return host && host->m_iId == m.m_iSender && m.IsSenderReachedThroughArrival(m.m_iSender);
}

}  // namespace

void CMessageManager::ProcessLegacyMessage(CMessage& m) {
    // Dispatches a legacy message by its type number. Each case reads the payload in the order its
    // sender wrote it, and breaks without effect when the role, the sender or the data does not
    // fit.
    CMessageServices& services = Services();
    CByteStream& p = m.m_Payload;
    // The payload may have just been written on this machine or read before, so reading starts
    // again from the front with a clean overrun flag; otherwise HasOverrun could report an earlier
    // read.
    p.SetPosition(0);
    p.ClearOverrun();
    switch (m.m_iType) {
        case 4: {
            int32_t target = p.GetInt32();
            // The string is not used, but reading it makes a payload that ends too soon show up in
            // the overrun check.
            p.GetStringA();
            CMessageTargetManager* directory = GetMessageTargetManager();
            if (!p.HasOverrun() && directory && m.IsSenderReachedThroughArrival(m.m_iSender))
                directory->SetConnected(target, false);
            break;
        }
        case 5:
            if (HasGameState() && services.pTurnServer && m.m_iRecipient == ServerId() &&
                m.IsSenderReachedThroughArrival(m.m_iSender)) {
                // The resigning player is found from the sender; the number SendResign puts in the
                // payload is not read.
                int player = FindPlayerByTarget(m.m_iSender);
                if (player > 0) services.pTurnServer->Resign(player);
            }
            break;
        case 6: {
            if (m.m_iRecipient == ServerId() && services.pCommonState && services.pCommonState->HasServerWorld()) {
                ReadMessageRecord(EMessageRecord::TradeAgreement, p);
                break;
            }
            // On a player's machine the offer is recorded for the recipient first. It then goes to
            // the computer player if one runs that slot, and to the screen only if that player is
            // the one shown.
            int player = FindPlayerByTarget(m.m_iRecipient);
            if (!HasGameState() || player <= 0 || !services.pCommonState) break;
            if (!m.IsSenderReachedThroughArrival(m.m_iSender)) break;
            std::unique_ptr<CMessageRecord> agreement = ReadMessageRecord(EMessageRecord::TradeAgreement, p);
            if (!agreement) break;
            services.pCommonState->IncomingTradeOffer(m.m_iRecipient, *agreement);
            if (services.pComputerPlayers && services.pComputerPlayers->HasComputerPlayer(player))
                services.pComputerPlayers->QueueTradeOffer(player, *agreement);
            if (services.pScreens && services.pScreens->GetShownPlayer() == player)
                services.pScreens->ShowTradeOffer(*agreement);
            break;
        }
        case 7: {
            // Read only to step past the value that SendTradeAgreementUpdate writes ahead of the
            // name.
            p.GetInt32();
            CString name(qel::AnsiToWide(p.GetStringA()));
            if (!HasGameState() || !services.pCommonState || !m.IsFromHostConnection()) break;
            if (FindPlayerByTarget(m.m_iRecipient) <= 0 ||
                services.pCommonState->GetWorldKindForTarget(m.m_iRecipient) != EWorldKind::Player)
                break;
            if (std::unique_ptr<CMessageRecord> update = ReadMessageRecord(EMessageRecord::ServerToPlayerUpdate, p))
                services.pCommonState->ApplyTradeAgreementUpdate(m.m_iRecipient, name, *update);
            break;
        }
        case 8:
            Incoming_TradeAgreementResponse(m);
            break;
        case 9:
            // Types 9, 10, 13 and 14 act only when they come from the game's host.
            if (!IsFromGameHost(m)) break;
            for (CMessageManagerObserver* o : m_Observers) o->OnSetupSignal9(m.m_iSender);
            break;
        case 10:
            if (!IsFromGameHost(m)) break;
            for (CMessageManagerObserver* o : m_Observers) o->OnSetupSignal10(m.m_iSender);
            break;
        case 11:
            // Types 11 and 12 are not limited to the host: it is enough that the sender is reached
            // through the connection the message arrived on.
            if (!m.IsSenderReachedThroughArrival(m.m_iSender)) break;
            for (CMessageManagerObserver* o : m_Observers) o->OnSetupSignal11(m.m_iSender);
            break;
        case 12:
            if (!m.IsSenderReachedThroughArrival(m.m_iSender)) break;
            for (CMessageManagerObserver* o : m_Observers) o->OnSetupSignal12(m.m_iSender);
            break;
        case 13:
            if (!IsFromGameHost(m)) break;
            for (CMessageManagerObserver* o : m_Observers) o->OnGameStarting(m.m_iSender);
            break;
        case 14: {
            if (!IsFromGameHost(m)) break;
            // A fresh object is built for each message and shared with the observers, so one may
            // keep it after the call. If it cannot be read, nobody is told.
            auto settings = std::make_shared<CWorldBuildDesc>();
            if (!settings->Deserialize(p)) break;
            for (CMessageManagerObserver* o : m_Observers) o->OnGameSettings(settings, m.m_iSender);
            break;
        }
        case 15: {
            if (!m.IsSenderReachedThroughArrival(m.m_iSender)) break;
            // Both strings come before both numbers, as SendSetupGameReply writes them; the
            // observer call takes them in a different order.
            CString text1(qel::AnsiToWide(p.GetStringA()));
            CString text2(qel::AnsiToWide(p.GetStringA()));
            int first = p.GetInt32();
            int second = p.GetInt32();
            if (p.HasOverrun()) break;
            for (CMessageManagerObserver* o : m_Observers) o->OnSetupGameReply(text1, first, text2, m.m_iSender, second);
            break;
        }
        case 16:
            Incoming_PlayerToServerUpdate(m);
            break;
        case 18:
            Incoming_ServerToPlayerUpdate(m);
            break;
        case 19: {
            int turn = p.GetInt32();
            if (p.HasOverrun() || m.m_iRecipient == ServerId() || !HasGameState() || !m.IsFromHostConnection()) break;
            // HasGameState has already shown that the screens exist. The comparison uses the
            // current target because SendTurnProcessed broadcasts with recipient 0, and only the
            // player on screen needs to react.
            int shown = services.pScreens->GetShownPlayer();
            if (shown > 0 && PlayerToTargetId(shown) == m.m_iCurrentTarget) services.pScreens->TurnProcessed(turn);
            break;
        }
        default:
            break;
    }
}

// Runs on the machine that holds the server world. The player is derived from the sender's target
// id, so SendPlayerToServerUpdate must be given that player's own target.
void CMessageManager::Incoming_PlayerToServerUpdate(CMessage& m) {
    CMessageServices& services = Services();
    if (!services.pTurnServer || !services.pCommonState || !services.pCommonState->HasServerWorld()) return;
    if (!m.IsSenderReachedThroughArrival(m.m_iSender)) return;
    std::unique_ptr<CMessageRecord> update = ReadMessageRecord(EMessageRecord::PlayerToServerUpdate, m.m_Payload);
    int player = FindPlayerByTarget(m.m_iSender);
    if (!update || player <= 0) return;
    // Logged before the next call, which moves the record to the turn server and leaves the
    // pointer empty.
    DebugLog(FormatString(L"CMessageManager::Incoming_PlayerToServerUpdate(..) Player:%d, Turn: %d", player,
                          update->GetTurn()));
    services.pTurnServer->QueuePlayerUpdate(std::move(update), m.m_iSender, player);
}

// Applies the server's update to the world of the current target, which must be a player's world.
// The three log lines time reading the record, applying it and freeing it.
void CMessageManager::Incoming_ServerToPlayerUpdate(CMessage& m) {
    IMessageCommonState* common = Services().pCommonState;
    if (!common || m.m_iRecipient == ServerId() || !m.IsFromHostConnection()) return;
    auto start = std::chrono::steady_clock::now();
    // A lap timer: each call returns the seconds since the previous call and restarts the clock,
    // so the logged figures do not add up as they go.
    auto seconds = [&start] {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        return elapsed;
    };
    std::unique_ptr<CMessageRecord> update = ReadMessageRecord(EMessageRecord::ServerToPlayerUpdate, m.m_Payload);
    DebugLog(FormatString(L"CMessageManager::Incoming_ServerToPlayerUpdate 1 %f", seconds()));
    if (!update || common->GetWorldKindForTarget(m.m_iCurrentTarget) != EWorldKind::Player) return;
    common->ApplyServerToPlayerUpdate(m.m_iCurrentTarget, *update);
    DebugLog(FormatString(L"CMessageManager::Incoming_ServerToPlayerUpdate 2 %f", seconds()));
    // Freed explicitly so that the last log line measures the destruction alone.
    update.reset();
    DebugLog(FormatString(L"CMessageManager::Incoming_ServerToPlayerUpdate 3 %f", seconds()));
}

// Serves both ends of a trade response. When the sender is not the server, this machine must hold
// the server world for the recipient: it applies the response and relays it to the parties. When
// the sender is the server, the recipient's own player world applies it.
void CMessageManager::Incoming_TradeAgreementResponse(CMessage& m) {
    CMessageServices& services = Services();
    CByteStream& p = m.m_Payload;
    int32_t responderTarget = p.GetInt32();
    CString agreementId(qel::AnsiToWide(p.GetStringA()));
    int response = p.GetInt32();
    int newState = p.GetInt32();
    // One check after the four reads is enough, since nothing has been acted on yet.
    if (p.HasOverrun()) return;
    int responder = FindPlayerByTarget(responderTarget);
    if (m.m_iSender != ServerId()) {
        if (!services.pTurnServer || !services.pCommonState) return;
        if (services.pCommonState->GetWorldKindForTarget(m.m_iRecipient) != EWorldKind::Server) return;
        int sender = FindPlayerByTarget(m.m_iSender);
        if (sender <= 0 || !m.IsSenderReachedThroughArrival(m.m_iSender)) return;
        std::vector<int> parties =
            services.pTurnServer->ApplyLegacyTradeResponse(sender, responder, agreementId, response, newState);
        int32_t server = ServerId();
        // Parties without a target id are skipped. The relay names the original sender's target as
        // the responder, while the server becomes the sender, which leads the receiving side into
        // the other branch.
        for (int party : parties)
            if (int32_t id = PlayerToTargetId(party); party > 0 && id > 0)
                SendLegacyTradeAgreementResponse(server, id, m.m_iSender, agreementId, response, newState);
    } else {
        if (!services.pCommonState || !m.IsFromHostConnection()) return;
        if (services.pCommonState->GetWorldKindForTarget(m.m_iRecipient) != EWorldKind::Player) return;
        if (!services.pCommonState->HoldsTradeAgreement(m.m_iRecipient, agreementId)) return;
        // A responder target below 1 stands for the server and is passed on as player 0.
        services.pCommonState->ApplyTradeResponse(m.m_iRecipient, agreementId, responderTarget >= 1 ? responder : 0,
                                                  response, newState);
    }
}

// ---------------------------------------------------------------------------
// Convenience senders

void CMessageManager::SendTextMessage(int sender, const CIntList& targets, int channel, int scope,
                                      const CString& text) {
    CMessage_TextMessage message;
    message.SetSender(sender);
    message.SetTargets(targets);
    // The server is taken off the recipients of chat. The test for a nonzero id matters: removing
    // 0 would strip the entry that SendMessage2 reads as everyone.
    if (int32_t server = ServerId()) message.GetTargets().Remove(server);
    message.m_iChannel = channel;
    message.m_iScope = scope;
    message.m_strText = text;
    SendMessage2(message);
}

// Sends nothing unless the player exists and has a target id above 0, since that id becomes the
// sender.
void CMessageManager::SendPlayerSubmittedTurn(int player, int turn) {
    int32_t sender = PlayerToTargetId(player);
    if (player <= 0 || sender <= 0 || !PlayerExists(player)) return;
    CMessage2_PlayerSubmittedTurn message;
    message.SetSender(sender);
    message.AddHumanTargets();
    message.m_iPlayer = player;
    message.m_iTurn = turn;
    SendMessage2(message);
}

void CMessageManager::SendDeclarationOfWar(int sender, int player) {
    CMessage2_DeclareWarMessage message;
    message.SetSender(sender);
    message.m_iTargetPlayer = player;
    // The server has to be added this way: for this kind AddTarget, SetTargets and the group
    // methods are overridden to do nothing.
    message.AddServerTarget();
    SendMessage2(message);
}

void CMessageManager::SendTradeAgreementResponseToServer(int sender, int response, const CString& agreementId) {
    CMessage2_TradeAgreementResponse message;
    message.SetSender(sender);
    message.AddServerTarget();
    // The field holds a player number, not a target id, so the sender is converted.
    message.m_iResponder = FindPlayerByTarget(sender);
    message.m_iResponse = response;
    message.m_strAgreementId = agreementId;
    SendMessage2(message);
}

void CMessageManager::SendTradeAgreementResponseToPlayer(int target, int responder, int response,
                                                         const CString& agreementId) {
    CMessage2_TradeAgreementResponse message;
    message.SetSender(ServerId());
    message.AddTarget(target);
    // The responder arrives as a target id and leaves as a player number, with 0 for the server.
    message.m_iResponder = responder == ServerId() ? 0 : FindPlayerByTarget(responder);
    message.m_iResponse = response;
    message.m_strAgreementId = agreementId;
    SendMessage2(message);
}

// Sends one target the list of connected users that this machine reaches locally or directly;
// proxy and play-by-email users are left out. Each entry is a copy made under the lock, and the
// message is sent after the lock is released.
void CMessageManager::SendGameServerUsers(int target) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!directory) return;
    CMessage2_GameServerUsers message;
    for (const MessageTargetPtr& t : directory->GetTargets()) {
        auto lock = directory->Lock();
        if (t->m_bIsConnected &&
            (t->m_iConnectionType == enumConnectionLocal || t->m_iConnectionType == enumConnectionDirect))
            message.m_Users.push_back(*t);
    }
    message.SetSender(directory->GetOwnId());
    message.AddTarget(target);
    SendMessage2(message);
}

// Sends local details once per address, not once per user: three direct users on two addresses
// cause two sends. The addresses are gathered under the lock and used after it is released.
void CMessageManager::AnnounceLocalDetails() {
    CNetworkBaseObject* network = GetNetworkObject();
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!network || !directory) return;
    std::vector<SystemAddress> peers;
    {
        auto lock = directory->Lock();
        for (const MessageTargetPtr& t : directory->GetTargets())
            if (t->m_bIsConnected && t->m_iConnectionType == enumConnectionDirect &&
                std::find(peers.begin(), peers.end(), t->m_SystemAddress) == peers.end())
                peers.push_back(t->m_SystemAddress);
    }
    for (const SystemAddress& a : peers) network->SendLocalDetails(a);
}

void CMessageManager::SendConnectedToGameServer(const CString& hostName) {
    CMessage2_ConnectedToGameServer message;
    message.SetSender(OwnId());
    message.m_iUserId = OwnId();
    message.m_strHostName = hostName;
    message.AddAllTargets();
    SendMessage2(message);
}

void CMessageManager::SendDisconnectedFromGameServer(const CString& hostName) {
    CMessage2_DisconnectedFromGameServer message;
    message.SetSender(OwnId());
    message.m_iUserId = OwnId();
    message.m_strHostName = hostName;
    message.AddAllTargets();
    SendMessage2(message);
}

void CMessageManager::SendRequestGameSetupUsers(const CString& hostName) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    MessageTargetPtr host = directory ? directory->FindMessageTargetByName(hostName) : nullptr;
    // A host that was found also proves that the directory exists, so it is used below without
    // another check.
    if (!host) return;
    CMessage2_RequestGameSetupUsers message;
    message.SetSender(directory->GetOwnId());
    message.AddTarget(host->m_iId);
    SendMessage2(message);
}

void CMessageManager::SendPlayerToServerUpdate(int sender, const CMessageRecord& update) {
    CMessage message = MakeLegacy(16, sender, ServerId());
    update.Write(message.m_Payload);
    SendLegacyMessage(message);
}

// Sends the server's update to one player's target as type 18.
void CMessageManager::SendServerToPlayerUpdate(int target, const CMessageRecord& update) {
    CMessage message = MakeLegacy(18, ServerId(), target);
    update.Write(message.m_Payload);
    // The event type and turn are used only by the play-by-email route and must be set before the
    // send, which reads them while queueing the event.
    if (update.GetUpdateType() == 3 || update.GetUpdateType() == 4) {
        message.SetPBEMEventType("TurnUpdate");
        message.SetPBEMData1(std::to_string(update.GetTurn()));
    }
    SendLegacyMessage(message);
}

void CMessageManager::SendTurnProcessed(int turn) {
    // With recipient 0 and no target list this reaches every connected target except servers.
    CMessage message = MakeLegacy(19, ServerId(), 0);
    message.m_Payload.WriteInt32(turn);
    SendLegacyMessage(message);
}

void CMessageManager::SendResign(int sender, int recipient, int value) {
    CMessage message = MakeLegacy(5, sender, recipient);
    message.m_Payload.WriteInt32(value);
    SendLegacyMessage(message);
}

void CMessageManager::SendTradeProposal(int sender, int recipient, const CMessageRecord& agreement) {
    CMessage message = MakeLegacy(6, sender, recipient);
    agreement.Write(message.m_Payload);
    SendLegacyMessage(message);
}

void CMessageManager::SendTradeAgreementUpdate(int recipient, int value, const CString& name,
                                               const CMessageRecord& update) {
    // The order of value, name and record is fixed by case 7, which skips the value to reach the
    // name.
    CMessage message = MakeLegacy(7, ServerId(), recipient);
    message.m_Payload.WriteInt32(value);
    message.m_Payload.WriteAnsiString(name);
    update.Write(message.m_Payload);
    SendLegacyMessage(message);
}

// Here the responder is a target id, which the receiver converts; the CMessage2 version of this
// response carries a player number instead.
void CMessageManager::SendLegacyTradeAgreementResponse(int sender, int recipient, int responder,
                                                       const CString& agreementId, int response, int state) {
    CMessage message = MakeLegacy(8, sender, recipient);
    message.m_Payload.WriteInt32(responder);
    message.m_Payload.WriteAnsiString(agreementId);
    message.m_Payload.WriteInt32(response);
    message.m_Payload.WriteInt32(state);
    SendLegacyMessage(message);
}

// Shared by the setup messages without content of their own; the single zero is just a payload. A
// null list broadcasts to the connected targets that are not servers, and so does an empty one,
// because SendLegacyMessage treats an empty list as none given.
void CMessageManager::SendSignal(int type, const CIntList* targets) {
    CMessage message = MakeLegacy(type, OwnId(), 0);
    if (targets) message.m_Targets.Copy(*targets);
    message.m_Payload.WriteInt32(0);
    SendLegacyMessage(message);
}

void CMessageManager::SendSetupSignal9(const CIntList& targets) { SendSignal(9, &targets); }

// Passing no list makes this a broadcast, as with 11 and 12 below; 9 and 13 go to the targets they
// are given.
void CMessageManager::SendSetupSignal10() { SendSignal(10, nullptr); }

void CMessageManager::SendSetupSignal11() { SendSignal(11, nullptr); }

void CMessageManager::SendSetupSignal12() { SendSignal(12, nullptr); }

void CMessageManager::SendGameStarting(const CIntList& targets) { SendSignal(13, &targets); }

void CMessageManager::SendGameSettings(int sender, int recipient, const CWorldBuildDesc& settings) {
    // Serialize must stay in step with the Deserialize call in case 14, which drops settings it
    // cannot read.
    CMessage message = MakeLegacy(14, sender, recipient);
    settings.Serialize(message.m_Payload);
    SendLegacyMessage(message);
}

void CMessageManager::SendSetupGameReply(int sender, int recipient, const CString& text1, int firstInt,
                                         const CString& text2, int secondInt) {
    CMessage message = MakeLegacy(15, sender, recipient);
    // Strings first, then numbers, which is not the order of the parameters; case 15 depends on
    // it.
    message.m_Payload.WriteAnsiString(text1);
    message.m_Payload.WriteAnsiString(text2);
    message.m_Payload.WriteInt32(firstInt);
    message.m_Payload.WriteInt32(secondInt);
    SendLegacyMessage(message);
}
