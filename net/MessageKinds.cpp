/*
 * Gives the message kinds their wire form, their copies and their receive actions. Write and Read
 * mirror each other: class-id header, own fields, then the CMessage2 part, so a field added to one
 * belongs at the same place in the other, and in CopyFrom. Execute typically checks the sender
 * against the connection or the server, asks which world the recipient has, and passes the data to
 * the interfaces held by Services(). Some actions that would change the server world queue a clone
 * with the message manager instead and run again later.
 */
#include "net/MessageKinds.h"

#include "core/BCXMLItem.h"
#include "core/LanguageTable.h"
#include "net/MessageActions.h"
#include "net/MessageManager.h"
#include "platform/TextCodec.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

using namespace msg;

namespace {
// In the program, a message about to change the server world while a
// computer player's pass holds it goes back for a later frame (true) rather
// than keep the screen waiting for the lock.
bool DeferWhileServerWorldBusy(const CMessage2& message) {
    CMessageManager* manager = GetMessageManager();
    IMessageCommonState* common = Services().pCommonState;
    // False tells the caller to go on now: there is no manager or common state, the manager does
    // not defer such waits, or the server world is free.
    if (!manager || !common || !manager->DefersServerWorldWaits() || common->IsServerWorldFree()) return false;
    std::unique_ptr<CMessage2> again = message.Clone();
    // A kind whose Clone gives null cannot be queued, so it runs at once.
    if (!again) return false;
    again->SetRecipient(message.GetRecipient());
    // The arrival address goes along because the sender checks run again when the copy executes;
    // without it the copy would count as made on this machine.
    if (message.IsFromPeer()) again->SetArrivedFrom(message.GetArrivedFrom());
    manager->Defer(std::move(again));
    return true;
}

// Reads the class-id header that each kind's Read begins with.
void SkipHeader(CByteStream& s, int classId) { s.SkipClassId(classId); }


// std::stoi throws on text that does not begin with a number and on one out of range; both become
// 0. An empty tag thus gives 0, while "12ab" gives 12.
int ToInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Chat

void CMessage_TextMessage::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteByte(1);
    s.WriteInt32(m_iChannel);
    s.WriteInt32(m_iScope);
    s.WriteAnsiString(m_strText);
    CMessage2::Write(s);
}

bool CMessage_TextMessage::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    // The byte that Write sets to 1 is taken off the stream and not looked at; leaving it there
    // would shift every field after it.
    s.GetByte();
    m_iChannel = s.GetInt32();
    m_iScope = s.GetInt32();
    s.ReadAnsiString(m_strText);
    return CMessage2::Read(s, w);
}

void CMessage_TextMessage::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage_TextMessage>(other);
    // The test comes before the base copy, so a message of another kind leaves this one wholly
    // unchanged, sender and targets included.
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_iChannel = o->m_iChannel;
    m_iScope = o->m_iScope;
    m_strText = o->m_strText;
}

void CMessage_TextMessage::Execute(const MessageObservers& observers) {
    // A text whose sender is not reached through the connection it came on gets to no observer.
    if (!SenderMatchesConnection()) return;
    for (CMessageManagerObserver* o : observers) o->OnTextMessage(this);
}

CString CMessage_TextMessage::GetPBEMSummary() const {
    return FormatString(L"%s: %s", PlayerName(FindPlayerByTarget(m_iSender)), m_strText);
}

// ---------------------------------------------------------------------------
// Turn submission

void CMessage2_PlayerTurn::Write(CByteStream& s) const {
    // The id comes from ClassId() and not from a constant, so this one body can serve derived
    // kinds that differ in their id.
    s.WriteClassId(ClassId());
    s.WriteInt32(m_iPlayer);
    s.WriteInt32(m_iTurn);
    CMessage2::Write(s);
}

bool CMessage2_PlayerTurn::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, ClassId());
    m_iPlayer = s.GetInt32();
    m_iTurn = s.GetInt32();
    return CMessage2::Read(s, w);
}

void CMessage2_PlayerTurn::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_PlayerTurn>(other);
    // The cast alone would accept anything built on this base. Comparing the exact types keeps one
    // derived kind from taking over the fields of another.
    if (!o || typeid(*o) != typeid(*this)) return;
    CMessage2::CopyFrom(other);
    m_iPlayer = o->m_iPlayer;
    m_iTurn = o->m_iTurn;
}

CString CMessage2_PlayerTurn::TurnSummary(const wchar_t* format) const {
    if (!PlayerExists(m_iPlayer)) return CString();
    // The format must take the player's name first and the turn number second.
    return FormatString(format, PlayerName(m_iPlayer), m_iTurn);
}

void CMessage2_PlayerTurn::ExecuteSubmitted() {
    IMessageCommonState* common = Services().pCommonState;
    if (!SenderMatchesConnection()) return;
    // Only a recipient with a player world notes the submission; a copy for the server world does
    // nothing here.
    if (common && WorldOfTarget(m_iRecipient) == EWorldKind::Player)
        common->SubmittedOrders(m_iRecipient, m_iPlayer, m_iTurn);
}

void CMessage2_PlayerTurn::ExecuteUnsubmitted() {
    // Players can take back only their own turn: the sender must be the very target of m_iPlayer.
    // A message from player 3's target that names player 5 is dropped.
    if (PlayerToTargetId(m_iPlayer) != m_iSender || !PlayerExists(m_iPlayer) || !SenderMatchesConnection()) return;
    CMessageServices& services = Services();
    EWorldKind world = WorldOfTarget(m_iRecipient);
    if (world == EWorldKind::Player && services.pCommonState) {
        services.pCommonState->UnsubmittedOrders(m_iRecipient, m_iPlayer, m_iTurn);
    } else if (world == EWorldKind::Server && services.pTurnServer) {
        // The server takes back orders only for the turn it is on. With the current turn at 12, a
        // late message for turn 11 changes nothing.
        if (m_iTurn == services.pTurnServer->GetCurrentTurn()) services.pTurnServer->Unsubmit(m_iPlayer, m_iTurn);
    }
}

// ---------------------------------------------------------------------------
// Declaration of war

void CMessage2_DeclareWarMessage::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt32(m_iTargetPlayer);
    CMessage2::Write(s);
}

bool CMessage2_DeclareWarMessage::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    m_iTargetPlayer = s.GetInt32();
    return CMessage2::Read(s, w);
}

void CMessage2_DeclareWarMessage::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_DeclareWarMessage>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_iTargetPlayer = o->m_iTargetPlayer;
}

void CMessage2_DeclareWarMessage::Execute(const MessageObservers&) {
    IMessageTurnServer* server = Services().pTurnServer;
    int declarer = FindPlayerByTarget(m_iSender);
    int target = m_iTargetPlayer;
    if (!server || !SenderMatchesConnection() || !FindTarget(m_iRecipient)) return;
    if (WorldOfTarget(m_iRecipient) != EWorldKind::Server) return;
    // FindPlayerByTarget gives 0 for an id that is no player's target, so a declaration sent under
    // the server's own id ends here.
    if (declarer <= 0 || target <= 0 || !PlayerExists(declarer) || !PlayerExists(target)) return;
    int forth = server->GetRelation(declarer, target);
    int back = server->GetRelation(target, declarer);
    // The two directions are read separately because they may differ. A human's declaration is
    // dropped when both already stand at 1, and anyone's when either stands at 4; 1 one way and 2
    // the other passes both tests.
    if (IsHumanPlayer(declarer) && forth == 1 && back == 1) return;
    if (forth == 4 || back == 4) return;
    // Deferring comes after the checks, so only a declaration that would take effect is queued.
    // The copy goes through all of them again when it runs, so a relation that changed in the
    // meantime counts.
    if (DeferWhileServerWorldBusy(*this)) return;
    server->DeclareWar(declarer, target);
}

// ---------------------------------------------------------------------------
// Feelings

void CMessage2_ForeignRelationsFeelings::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt32(m_iSize);
    // Column a outer, row b inner: element a + b * n.
    const int n = m_iSize;
    // With n = 3 the elements leave in the order 0, 3, 6, 1, 4, 7, 2, 5, 8, and Read puts them
    // back at the same indexes.
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            const int i = a + b * n;
            // Elements missing from a short m_Feelings go out as 0.0, so the n * n floats that the
            // size announces are always there.
            s.WriteFloat(i < static_cast<int>(m_Feelings.size()) ? m_Feelings[i] : 0.0f);
        }
    CMessage2::Write(s);
}

bool CMessage2_ForeignRelationsFeelings::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    // The limit of 1024 keeps the byte count small (1024 gives 4,194,304), and a negative size has
    // to be refused because the size_t casts below would turn it into a huge one.
    int32_t n = s.GetInt32();
    // n x n floats must be there before anything is allocated.
    if (s.HasOverrun() || n < 0 || n > 1024 || static_cast<int64_t>(n) * n * 4 > s.GetRemaining()) {
        // Marking the stream shows the failure to whoever goes on reading it, besides the false
        // returned here.
        s.SetOverrun();
        return false;
    }
    m_iSize = n;
    m_Feelings.resize(static_cast<size_t>(n) * n);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) m_Feelings[static_cast<size_t>(a) + static_cast<size_t>(b) * n] = s.GetFloat();
    return CMessage2::Read(s, w);
}

void CMessage2_ForeignRelationsFeelings::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_ForeignRelationsFeelings>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_iSize = o->m_iSize;
    m_Feelings = o->m_Feelings;
}

void CMessage2_ForeignRelationsFeelings::Execute(const MessageObservers& observers) {
    IMessageCommonState* common = Services().pCommonState;
    // The matrix is accepted from the server alone, and only for a human target that has a player
    // world.
    if (!common || !IsFromServer() || TargetType(m_iRecipient) != enumTargetHuman) return;
    if (WorldOfTarget(m_iRecipient) != EWorldKind::Player) return;
    common->SetFeelings(m_iRecipient, m_Feelings, m_iSize);
    // The world takes the new values whether or not it is shown; observers are told only for the
    // shown one, and after the values are in place.
    if (common->IsShownWorld(m_iRecipient))
        for (CMessageManagerObserver* o : observers) o->OnForeignRelationsFeelings();
}

// ---------------------------------------------------------------------------
// Tag-text notes

void CMessage2_GenericXML::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteStringA(m_strXML);
    CMessage2::Write(s);
}

bool CMessage2_GenericXML::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    m_strXML = s.GetStringA();
    return CMessage2::Read(s, w);
}

void CMessage2_GenericXML::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_GenericXML>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_strXML = o->m_strXML;
}

// Execute finds these values by tag name in its IMail branch, so the names and the two fixed words
// must change in both places together. Mail 7 answered with 2 gives IMailId 7 and Reply 2.
CString MakeMailReplyText(int mailId, int reply) {
    return FormatString(L"<MGroup>IMail</MGroup><MType>Reply</MType><IMailId>%d</IMailId><Reply>%d</Reply>", mailId,
                        reply);
}

void SendMailReply(int mailId, int reply, int senderTargetId) {
    if (senderTargetId <= 0 || !GetMessageManager()) return;
    CMessage2_GenericXML message;
    message.m_strXML = qel::WideToAnsi(MakeMailReplyText(mailId, reply));
    // The receiving side turns this id back into the player who answered, so it has to be this
    // machine's own target.
    message.SetSender(OwnId());
    message.AddTarget(senderTargetId);
    Send(message);
}

// Read back by the Player branch of CMessage2_GenericXML::Execute, which depends on the same tag
// names.
CString MakePlayerControllerText(int player, int kind) {
    return FormatString(L"<MGroup>Player</MGroup><MType>Controller</MType><Player>%d</Player><Kind>%d</Kind>", player,
                        kind);
}

// A toTarget above 0 reaches that one target; 0 or less sends the note to the human targets that
// do not play by email.
void SendPlayerController(int player, int kind, int toTarget) {
    if (!GetMessageManager()) return;
    CMessage2_GenericXML message;
    message.m_strXML = qel::WideToAnsi(MakePlayerControllerText(player, kind));
    // The receiving side acts on this note only if IsFromServer holds, so the sender must be the
    // server's target and not a player's.
    message.SetSender(ServerId());
    if (toTarget > 0)
        message.AddTarget(toTarget);
    else
        message.AddHumanNonPBEMTargets();
    Send(message);
}

namespace {
// Only the server may hand a slot on. The host's own record already holds the
// change, and no copy gives away the person who plays on it.
void TakePlayerController(int player, int kind) {
    IMessageCommonState* common = Services().pCommonState;
    CWorldBuildDesc* settings = common ? common->GetGameSettings() : nullptr;
    CPlayer* p = settings ? settings->FindPlayer(player) : nullptr;
    // p can be non-null only when common is, so common may be used after the first test. Both ends
    // of the kind range are valid; a kind outside it leaves the slot as it is.
    if (!p || common->HasServerWorld() || kind < enumNoviceAI || kind > enumEliteAI) return;
    if (p->m_iKind == enumLocalPlayer || p->m_iKind == kind) return;
    p->m_iKind = kind;
}
}  // namespace

// MGroup picks the branch and MType the action within it; a pair not listed here does nothing.
void CMessage2_GenericXML::Execute(const MessageObservers&) {
    CBCXMLItem root;
    root.Parse(m_strXML, 0);
    CMessageServices& services = Services();
    std::string group = root.GetValueByPath("MGroup");
    std::string type = root.GetValueByPath("MType");
    if (group == "GameTime") {
        if (type != "TurnStart" || !IsFromServer()) return;
        if (services.pScreens) services.pScreens->RestartTurnTimer();
        // The screen's timer and the turn server's are separate: a machine with the server world
        // restarts both, any other only the one of its screen.
        if (services.pTurnServer && services.pCommonState && services.pCommonState->HasServerWorld())
            services.pTurnServer->RestartTurnTimer();
    } else if (group == "IMail") {
        if (type != "Reply") return;
        int mailId = ToInt(root.GetValueByPath("IMailId"));
        int reply = ToInt(root.GetValueByPath("Reply"));
        int recipientPlayer = FindPlayerByTarget(m_iRecipient);
        IMessageComputerPlayers* ai = services.pComputerPlayers;
        // An id or reply that ToInt could not read arrives as 0 and is refused here. The recipient
        // is the computer player that gets the event, and the player behind the sender's target is
        // passed along as the one who replied.
        if (ai && SenderMatchesConnection() && mailId > 0 && reply != 0 && recipientPlayer > 0 && ai->HasComputerPlayer(recipientPlayer))
            ai->QueueXMLMessageEvent(recipientPlayer, mailId, FindPlayerByTarget(m_iSender), reply);
    } else if (group == "Player") {
        if (type != "Controller" || !IsFromServer()) return;
        TakePlayerController(ToInt(root.GetValueByPath("Player")), ToInt(root.GetValueByPath("Kind")));
    } else if (group == "Team") {
        if (type != "SuggestedTeam-Response" || !services.pScreens) return;
        int shown = services.pScreens->GetShownPlayer();
        // The notice belongs to the player now shown, so a copy delivered to any other target
        // stays silent.
        if (shown <= 0 || PlayerToTargetId(shown) != m_iRecipient) return;
        CString name(qel::AnsiToWide(root.GetValueByPath("Name")));
        std::string reason = root.GetValueByPath("Reason");
        // A reason that matches none of the three texts shows nothing. The last argument is 0 for
        // the two errors and 1 for the news that the team was passed on.
        if (reason == "TeamHasExpired")
            services.pScreens->ShowNotice(
                FormatString(GetLanguageText(1002, L"Error: Your opportunity to join team '%s' has expired."), name), 0);
        else if (reason == "AnotherTeamIsBeingProcessed")
            services.pScreens->ShowNotice(
                FormatString(GetLanguageText(1003, L"Error: Failed to create team '%s'.\nAnother team is being "
                                                   L"formed.\nTry creating the team later."),
                             name),
                0);
        else if (reason == "SentToOtherPlayersForApproval")
            services.pScreens->ShowNotice(
                GetLanguageText(1004, L"Team information has been sent to other players for approval."), 1);
    }
}

// ---------------------------------------------------------------------------
// Kinds that carry another subsystem's record

void CMessage2_WithRecord::Write(CByteStream& s) const {
    s.WriteClassId(ClassId());
    if (m_pRecord) m_pRecord->Write(s);
    CMessage2::Write(s);
}

bool CMessage2_WithRecord::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, ClassId());
    // RecordKind() tells the reader which record to build. Its bytes lie between the header and
    // the base fields, so a record must read exactly what its Write put there, or the sender and
    // targets come out wrong.
    m_pRecord = ReadMessageRecord(RecordKind(), s);
    if (!m_pRecord) {
        s.SetOverrun();
        return false;
    }
    return CMessage2::Read(s, w);
}

void CMessage2_WithRecord::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_WithRecord>(other);
    // Kinds on this base may carry different records, so the exact type has to match before a
    // record is duplicated.
    if (!o || typeid(*o) != typeid(*this)) return;
    CMessage2::CopyFrom(other);
    // Every copy owns its own record, so a queued copy never outlives the original's.
    m_pRecord = o->m_pRecord ? o->m_pRecord->Duplicate() : nullptr;
}

void CMessage2_NationalGameEvent::Execute(const MessageObservers&) {
    IMessageCommonState* common = Services().pCommonState;
    if (!common || !m_pRecord || !SenderMatchesConnection()) return;
    // Of the events addressed to the server's target, only mail and trade agreements are taken in.
    if (m_iRecipient == ServerId() && !m_pRecord->IsMailOrTradeAgreement()) return;
    const EWorldKind world = WorldOfTarget(m_iRecipient);
    if (world == EWorldKind::None) {
        // A computer player's own copy of a mail or offer: the host keeps no
        // world for it, and the common state hands the event to the player.
        if (TargetType(m_iRecipient) == enumTargetAI && m_pRecord->IsMailOrTradeAgreement() && common->HasServerWorld())
            common->AddNationalEvent(m_iRecipient, std::move(m_pRecord));
        return;
    }
    // Only the server announces treaties, wars, teams and results to players.
    if (world == EWorldKind::Player && !m_pRecord->IsMailOrTradeAgreement() && !IsFromServer()) return;
    // This must stay ahead of the move below, because the clone duplicates m_pRecord and would
    // otherwise be queued without it.
    if (world == EWorldKind::Server && DeferWhileServerWorldBusy(*this)) return;
    // The sending player is worked out from the target id that was checked against the connection,
    // not taken from the record's own bytes.
    m_pRecord->SetSenderPlayer(FindPlayerByTarget(m_iSender));
    // The record is given away here, so nothing after this call may rely on m_pRecord; the two
    // play-by-email getters below cope with null.
    common->AddNationalEvent(m_iRecipient, std::move(m_pRecord));
}

std::string CMessage2_NationalGameEvent::GetPBEMEventType() const {
    return m_pRecord ? m_pRecord->GetPBEMEventType() : std::string();
}

CString CMessage2_NationalGameEvent::GetPBEMSummary() const {
    return m_pRecord ? CString(m_pRecord->GetPBEMSummary()) : CString();
}

void CMessage2_RequestTradeAgreementOpinion::Execute(const MessageObservers&) {
    CMessageServices& services = Services();
    // Only a machine that holds the server world and has the computer players answers.
    if (!services.pComputerPlayers || !services.pCommonState || !services.pCommonState->HasServerWorld()) return;
    if (!m_pRecord || !FindTarget(m_iSender) || !SenderMatchesConnection()) return;
    if (TargetType(m_iRecipient) != enumTargetServer) return;
    if (!PlayerExists(FindPlayerByTarget(m_iSender))) return;
    CString opinion;
    int value = 0;
    // When RespondToTradeOffer gives false nothing is sent back, so the asking side cannot count
    // on an answer.
    if (!services.pComputerPlayers->RespondToTradeOffer(*m_pRecord, opinion, value)) return;
    CMessage2_TradeAgreementOpinion answer;
    // CMessage2_TradeAgreementOpinion::Execute accepts opinions from the server alone, hence the
    // server as sender; the answer goes to the asker's target only.
    answer.SetSender(ServerId());
    answer.AddTarget(m_iSender);
    answer.m_strOpinion = opinion;
    answer.m_iValue = value;
    Send(answer);
}

void CMessage2_TradeDesires::Execute(const MessageObservers&) {
    if (IMessageScreens* screens = Services().pScreens)
        if (m_pRecord && SenderMatchesConnection()) screens->SetTradeDesires(*m_pRecord);
}

void CMessage2_InternalMail::Execute(const MessageObservers&) {
    IMessageTurnServer* server = Services().pTurnServer;
    if (!server || !m_pRecord || WorldOfTarget(m_iRecipient) != EWorldKind::Server) return;
    int sender = FindPlayerByTarget(m_iSender);
    if (!PlayerExists(sender) || !SenderMatchesConnection()) return;
    std::vector<int> forwardTo;
    // RelayMail picks the route and fills forwardTo. Only Forward sends the mail on from here; a
    // result other than Forward and Busy needs nothing more.
    const EMailRoute route = server->RelayMail(sender, *m_pRecord, forwardTo);
    if (route == EMailRoute::Busy) {
        // The turn holds the server world: try again on a later frame.
        if (CMessageManager* manager = GetMessageManager())
            if (std::unique_ptr<CMessage2> again = Clone()) {
                again->SetRecipient(m_iRecipient);
                manager->Defer(std::move(again));
            }
        return;
    }
    if (route != EMailRoute::Forward) return;
    CIntList targets;
    // Players without a target are left out, and AddSorted keeps the ids ascending, as the
    // addressing rules of CMessage2 ask.
    for (int player : forwardTo)
        if (int32_t id = PlayerToTargetId(player); id > 0) targets.AddSorted(id);
    if (targets.IsEmpty()) return;
    // The received message itself goes out again under a new target list. Its sender is left
    // alone, so the mail still bears its writer's id and not the server's.
    SetTargets(targets);
    Send(*this);
}

// ---------------------------------------------------------------------------
// Pause

void CMessage2_PauseGameTimer::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteBool(m_bPaused);
    CMessage2::Write(s);
}

bool CMessage2_PauseGameTimer::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    m_bPaused = s.GetBool();
    return CMessage2::Read(s, w);
}

void CMessage2_PauseGameTimer::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_PauseGameTimer>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_bPaused = o->m_bPaused;
}

void CMessage2_PauseGameTimer::Execute(const MessageObservers&) {
    CMessageServices& services = Services();
    if (!IsFromServer()) return;
    if (services.pScreens) services.pScreens->SetPaused(m_bPaused);
    // Screens follow every pause message from the server, but the event line needs a player world,
    // so a copy for the server world adds none.
    if (services.pCommonState && WorldOfTarget(m_iRecipient) == EWorldKind::Player)
        services.pCommonState->AddEventMessage(
            m_iRecipient, 0, 4,
            m_bPaused ? GetLanguageText(1005, L"Game is Paused") : GetLanguageText(1006, L"Game is Unpaused"));
}

// ---------------------------------------------------------------------------
// Trade

void CMessage2_TradeAgreementResponse::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt32(m_iResponder);
    s.WriteInt32(m_iResponse);
    s.WriteAnsiString(m_strAgreementId);
    CMessage2::Write(s);
}

bool CMessage2_TradeAgreementResponse::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    m_iResponder = s.GetInt32();
    m_iResponse = s.GetInt32();
    s.ReadAnsiString(m_strAgreementId);
    return CMessage2::Read(s, w);
}

void CMessage2_TradeAgreementResponse::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_TradeAgreementResponse>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_iResponder = o->m_iResponder;
    m_iResponse = o->m_iResponse;
    m_strAgreementId = o->m_strAgreementId;
}

// Runs in two stages. A player's response first reaches the server, which applies it and sends a
// new message to each party; that one then arrives from the server and is applied to the party's
// own world. If the parties are players 2 and 5, two messages go out.
void CMessage2_TradeAgreementResponse::Execute(const MessageObservers&) {
    CMessageServices& services = Services();
    if (!FindTarget(m_iSender) || !FindTarget(m_iRecipient)) return;
    // Responder 0 stands for the server and a positive number for a player; a negative one gives
    // target 0.
    int32_t responderTarget = m_iResponder == 0 ? ServerId() : (m_iResponder > 0 ? PlayerToTargetId(m_iResponder) : 0);
    if (TargetType(m_iRecipient) == enumTargetServer && services.pTurnServer && services.pCommonState &&
        services.pCommonState->HasServerWorld()) {
        int sender = FindPlayerByTarget(m_iSender);
        if (!PlayerExists(sender) || !SenderMatchesConnection()) return;
        std::vector<int> parties = services.pTurnServer->ApplyTradeResponse(sender, m_iResponder, m_iResponse,
                                                                            m_strAgreementId, responderTarget);
        CMessageManager* manager = GetMessageManager();
        // Player 0 has to be left out by its number, because PlayerToTargetId(0) gives the
        // server's id and the response would go back to the server. A party without a target is
        // passed over too.
        for (int party : parties)
            if (int32_t id = PlayerToTargetId(party); manager && party > 0 && id > 0)
                manager->SendTradeAgreementResponseToPlayer(id, responderTarget, m_iResponse, m_strAgreementId);
    } else if (TargetType(m_iSender) == enumTargetServer && IsFromServer() && services.pCommonState) {
        int recipient = FindPlayerByTarget(m_iRecipient);
        // A recipient that is no player comes out as 0 above, and IsHumanPlayer is false for it.
        if (!IsHumanPlayer(recipient) || WorldOfTarget(m_iRecipient) != EWorldKind::Player) return;
        // A response to an agreement that this player's world does not hold is dropped.
        if (!services.pCommonState->HoldsTradeAgreement(m_iRecipient, m_strAgreementId)) return;
        services.pCommonState->ApplyTradeResponse(m_iRecipient, m_strAgreementId, m_iResponder, m_iResponse, -1);
    }
}

void CMessage2_TradeAgreementOpinion::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteAnsiString(m_strOpinion);
    s.WriteInt32(m_iValue);
    CMessage2::Write(s);
}

bool CMessage2_TradeAgreementOpinion::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    s.ReadAnsiString(m_strOpinion);
    m_iValue = s.GetInt32();
    return CMessage2::Read(s, w);
}

void CMessage2_TradeAgreementOpinion::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_TradeAgreementOpinion>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_strOpinion = o->m_strOpinion;
    m_iValue = o->m_iValue;
}

void CMessage2_TradeAgreementOpinion::Execute(const MessageObservers&) {
    IMessageCommonState* common = Services().pCommonState;
    if (!common || !IsFromServer()) return;
    int player = FindPlayerByTarget(m_iRecipient);
    // This call takes the player number, whereas ApplyTradeResponse and SetFeelings take the
    // target id of the recipient.
    if (player > 0) common->SetTradeAgreementOpinion(player, m_strOpinion, m_iValue);
}

// The request has no fields of its own: the sender tells who asks, and the recipient whose desires
// are wanted.
void CMessage2_RequestTradeDesires::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    CMessage2::Write(s);
}

bool CMessage2_RequestTradeDesires::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    return CMessage2::Read(s, w);
}

void CMessage2_RequestTradeDesires::Execute(const MessageObservers&) {
    IMessageComputerPlayers* ai = Services().pComputerPlayers;
    int asking = FindPlayerByTarget(m_iSender);
    int recipient = FindPlayerByTarget(m_iRecipient);
    if (!ai || !PlayerExists(asking) || !SenderMatchesConnection()) return;
    // The recipient must be a player that the computer-player interface holds; a request to a
    // human's target gets no answer from here.
    if (recipient <= 0 || !ai->HasComputerPlayer(recipient)) return;
    // The answering player comes first and the asking one second. Both are plain ints, so a swap
    // would go unnoticed.
    ai->SendTradeDesires(recipient, asking);
}

// ---------------------------------------------------------------------------
// Teams

namespace {
// Team messages act on a human recipient's world or on the server world.
bool TeamRecipientAccepts(int32_t recipient) {
    // The server's target gives player 0, which is not human, and gets through by its world
    // instead. A computer player's target with a player world is refused.
    int player = FindPlayerByTarget(recipient);
    EWorldKind world = WorldOfTarget(recipient);
    if (world == EWorldKind::None) return false;
    return IsHumanPlayer(player) || world == EWorldKind::Server;
}
}  // namespace

void CMessage2_PlayerTeamSuggested::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt16(1);
    s.WriteUnicodeString(m_strTeamName);
    s.WriteUnicodeString(m_strTeamId);
    s.WriteInt32(m_iTurn);
    s.WriteInt32(static_cast<int32_t>(m_Members.size()));
    for (int32_t m : m_Members) s.WriteInt32(m);
    CMessage2::Write(s);
}

bool CMessage2_PlayerTeamSuggested::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    // The 1 that Write puts here is read past without a check, but its two bytes must stay, or the
    // team name would start at the wrong place.
    s.GetInt16();
    s.ReadUnicodeString(m_strTeamName);
    s.ReadUnicodeString(m_strTeamId);
    m_iTurn = s.GetInt32();
    int32_t n = s.GetInt32();
    // Each member takes 4 bytes, so a count of 5 needs at least 20 bytes left. The test stands
    // before the resize so that a bad count cannot ask for a huge block, and the product is 64-bit
    // because n * 4 can overflow an int32.
    if (s.HasOverrun() || n < 0 || static_cast<int64_t>(n) * 4 > s.GetRemaining()) {
        s.SetOverrun();
        return false;
    }
    m_Members.resize(static_cast<size_t>(n));
    for (int32_t& m : m_Members) m = s.GetInt32();
    return CMessage2::Read(s, w);
}

void CMessage2_PlayerTeamSuggested::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_PlayerTeamSuggested>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_strTeamName = o->m_strTeamName;
    m_strTeamId = o->m_strTeamId;
    m_iTurn = o->m_iTurn;
    m_Members = o->m_Members;
}

void CMessage2_PlayerTeamSuggested::Execute(const MessageObservers&) {
    IMessageCommonState* common = Services().pCommonState;
    int sender = FindPlayerByTarget(m_iSender);
    // The server's target belongs to no player, so a suggestion sent under its id ends here.
    if (!common || !PlayerExists(sender) || !SenderMatchesConnection()) return;
    if (!TeamRecipientAccepts(m_iRecipient)) return;
    std::vector<int> members(m_Members.begin(), m_Members.end());
    // The message has no field for the player who suggests the team; that number is derived from
    // the sender's target.
    common->SuggestTeam(m_iRecipient, m_strTeamId, m_strTeamName, m_iTurn, members, sender);
}

void CMessage2_PlayerTeamSuggestedResponse::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt16(1);
    s.WriteBool(m_bApproved);
    // The id goes before the name here, the reverse of CMessage2_PlayerTeamSuggested. Both are
    // strings written the same way, so a mix-up would read without any error.
    s.WriteUnicodeString(m_strTeamId);
    s.WriteUnicodeString(m_strTeamName);
    CMessage2::Write(s);
}

bool CMessage2_PlayerTeamSuggestedResponse::Read(CByteStream& s, CWorldDesc* w) {
    SkipHeader(s, kClassId);
    s.GetInt16();
    m_bApproved = s.GetBool();
    s.ReadUnicodeString(m_strTeamId);
    s.ReadUnicodeString(m_strTeamName);
    return CMessage2::Read(s, w);
}

void CMessage2_PlayerTeamSuggestedResponse::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_PlayerTeamSuggestedResponse>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_bApproved = o->m_bApproved;
    m_strTeamId = o->m_strTeamId;
    m_strTeamName = o->m_strTeamName;
}

void CMessage2_PlayerTeamSuggestedResponse::Execute(const MessageObservers&) {
    IMessageCommonState* common = Services().pCommonState;
    int sender = FindPlayerByTarget(m_iSender);
    if (!common || !PlayerExists(sender) || !SenderMatchesConnection()) return;
    if (!TeamRecipientAccepts(m_iRecipient)) return;
    // The answering player is also taken from the sender's target, so an approval counts only for
    // the player who sent it.
    common->AnswerTeam(m_iRecipient, m_bApproved, sender, m_strTeamId, m_strTeamName);
}
