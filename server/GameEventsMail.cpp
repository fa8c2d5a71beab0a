/*
 * Moves mail and trade offers between the worlds of one game. Send fills in the time, turn and
 * recipient bits, applies the event first when it leaves from a player's own world, and leaves
 * transport to the base class. Apply takes effect once per object and branches on whether the
 * world is the server's or a player's. Write and Read must keep the same field order, because
 * Clone goes through them as well as saves. Both kinds put their agreement into the world's list
 * by name, and ExecuteOnServer depends on finding it there.
 */
#include "server/GameEventsMail.h"

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/LanguageTable.h"
#include "objects/GameEventRegistry.h"
#include "server/NationalGameEvent.h"
#include "server/ServerHost.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/SaveReading.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldServices.h"

namespace {

// The smallest answer choice on the stream: its code and an empty text.
constexpr int kMinOptionBytes = 5;

// Null stands for a world without settings as well as for a number of zero or less, so callers
// need only one test.
const CPlayer* FindPlayer(const CWorldDesc& world, int player) {
    const CWorldBuildDesc* settings = world.GetSettings();
    return settings && player > 0 ? settings->FindPlayer(player) : nullptr;
}

// Player 3 gives 8 and player 0 gives 1. Numbers outside 0 to 31 give no bit, which avoids an
// undefined shift and lets a negative partner drop out of a mask.
uint32_t Bit(int player) { return player >= 0 && player < 32 ? 1u << player : 0u; }

// A replacement for text 657 must keep one %s and one %d in this order, since the arguments are
// passed by position.
CString Title(const CString& timeOfDay, int turn) {
    return FormatString(GetLanguageText(657, CString(L"%s | Turn %d")), timeOfDay, turn);
}

// A copy through the save form, as a message's copy is made.
template <class TEvent>
CGameEventRef CloneThroughStream(const TEvent& event) {
    // Only what Write saves reaches the copy, so the clone of an offer has m_nSenderPlayer at -1
    // again.
    CByteStream stream;
    event.Write(stream);
    // Reading must start at the first byte written, not behind the last one.
    stream.SetPosition(0);
    CGameEventRef copy = MakeGameEvent<TEvent>();
    copy->Read(stream);
    return copy;
}

// The agreement joins the world's list unless one of its name is there.
void AddAgreementOnce(CWorldDesc& world, const CTradeAgreement* agreement) {
    // An agreement already listed under this name stays as it is, even if the event carries other
    // terms.
    if (!agreement || world.FindTradeAgreement(agreement->m_strName)) return;
    // The world gets an object of its own, because the event goes on owning the agreement it
    // carries.
    auto copy = std::make_unique<CTradeAgreement>();
    copy->CopyFrom(*agreement);
    world.AddTradeAgreement(std::move(copy));
}

// The line shows the time at which it is made, not the event's own stamp. The reference is the
// agreement's name, or empty for a mail without one.
void ShowLine(CWorldDesc& world, int sender, const CString& text, const CString& reference) {
    auto line = std::make_unique<CInstantMessageLine>();
    line->m_strTimeOfDay = TimeOfDayText();
    line->m_iSender = sender;
    line->m_iKind = 7;
    line->m_strText = text;
    line->m_strReference = reference;
    world.AddEventMessage(std::move(line));
}

}  // namespace

// ---------------------------------------------------------------------------
// Mail

CGameEvent_IMail::CGameEvent_IMail() = default;
// Defined here because the header only forward-declares CTradeAgreement, and unique_ptr needs the
// full type to delete it.
CGameEvent_IMail::~CGameEvent_IMail() = default;

// An agreement set before is deleted, so pointers taken from GetAgreement earlier must not be used
// afterwards.
void CGameEvent_IMail::SetAgreement(std::unique_ptr<CTradeAgreement> agreement) { m_pAgreement = std::move(agreement); }

void CGameEvent_IMail::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CGameEvent_IMail);
    // The version goes ahead of the sender so that Read can tell this form from the older one by
    // the first number.
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_nSender);
    m_Addressees.Serialize(stream);
    stream.WriteAnsiString(m_strSubject);
    stream.WriteAnsiString(m_strTimeOfDay);
    stream.WriteAnsiString(m_strBody);
    stream.WriteBool(m_bRead);
    stream.WriteBool(m_bReplied);
    stream.WriteAnsiString(m_strFourthText);
    m_FirstIds.Serialize(stream);
    m_SecondIds.Serialize(stream);
    for (int32_t value : {m_nMailKind, m_nRequestId, m_nTurn, m_nValueA, m_nValueB}) stream.WriteInt32(value);
    stream.WriteBool(m_bFlag);
    stream.WriteInt32(static_cast<int32_t>(m_ResponseOptions.size()));
    for (const CIMailResponseOption& option : m_ResponseOptions) {
        stream.WriteInt32(option.m_nCode);
        stream.WriteAnsiString(option.m_strText);
    }
    stream.WriteInt32(m_nValueC);
    // This byte tells Read whether an agreement comes next or the base fields do.
    stream.WriteByte(m_pAgreement ? 1 : 0);
    if (m_pAgreement) m_pAgreement->Write(stream);
    WriteBase(stream);
}

void CGameEvent_IMail::Read(CByteStream& stream) {
    stream.SkipClassId(ClassId::CGameEvent_IMail);
    // A version 1 record starts with the sender (always below 100).
    const int32_t first = stream.GetInt32();
    // A first value of 100 is the version and the sender is the next number. A first value of 3 is
    // the sender itself, so no second number is read.
    const bool old = first < kVersion;
    m_nSender = old ? first : stream.GetInt32();
    // A list that cannot be read ends the whole read. The fields after it keep the values they
    // had, and the base fields are not read.
    if (!m_Addressees.Deserialize(stream)) return;
    stream.ReadAnsiString(m_strSubject);
    stream.ReadAnsiString(m_strTimeOfDay);
    stream.ReadAnsiString(m_strBody);
    m_bRead = stream.GetBool();
    m_bReplied = stream.GetBool();
    stream.ReadAnsiString(m_strFourthText);
    if (!m_FirstIds.Deserialize(stream)) return;
    // Older records go straight on to the mail kind, so reading a second list there would take the
    // following numbers as list data.
    if (!old && !m_SecondIds.Deserialize(stream)) return;
    for (int32_t* value : {&m_nMailKind, &m_nRequestId, &m_nTurn, &m_nValueA, &m_nValueB}) *value = stream.GetInt32();
    m_bFlag = stream.GetBool();
    int32_t count = 0;
    if (!qel::save::ReadCount(stream, kMinOptionBytes, count)) return;
    // A count larger than the data ends at the overrun instead of appending empty choices up to
    // the count.
    for (int32_t i = 0; i < count && !stream.HasOverrun(); ++i) {
        CIMailResponseOption option;
        option.m_nCode = stream.GetInt32();
        stream.ReadAnsiString(option.m_strText);
        m_ResponseOptions.push_back(option);
    }
    m_nValueC = stream.GetInt32();
    if (stream.GetByte() != 0) {
        m_pAgreement = std::make_unique<CTradeAgreement>();
        m_pAgreement->Read(stream);
    }
    ReadBase(stream);
}

// The agreement is rebuilt from the stream, so the original and the copy each own a separate one.
CGameEventRef CGameEvent_IMail::Clone() const { return CloneThroughStream(*this); }

CString CGameEvent_IMail::GetTitle() const { return Title(m_strTimeOfDay, m_nTurn); }

// Send stamps the mail, and Apply on the server stamps it again, so the server's copy shows the
// server's time and turn.
void CGameEvent_IMail::Stamp(const CWorldDesc& world) {
    m_strTimeOfDay = TimeOfDayText();
    m_nTurn = world.GetCurrentTurn();
}

// The two player tests are independent, so a mail to oneself is filed as received and as sent. A
// world that is not a player's gets just the base entry and the agreement.
void CGameEvent_IMail::AddToWorld(CWorldDesc& world) {
    if (IsAdded()) return;
    CNationalGameEvent::AddToWorld(world);
    if (auto* player = dynamic_cast<CWorldDescPlayer*>(&world)) {
        if (IsAddressee(player->GetOwnPlayer())) player->AddMail(this);
        if (player->GetOwnPlayer() == m_nSender) player->AddSentMail(this);
    }
    AddAgreementOnce(world, m_pAgreement.get());
}

void CGameEvent_IMail::Apply(CWorldDesc& world) {
    // The flag is set before any work is done, so a repeated or nested call on the same object
    // returns here.
    if (m_bApplied) return;
    m_bApplied = true;
    // AddToWorld can also be called on its own, so a mail filed earlier is applied without being
    // filed twice.
    if (!IsAdded()) AddToWorld(world);
    IWorldServices& services = GetWorldServices();
    // The server stamps the mail and completes its recipients. The read flags and the notice
    // belong to player worlds.
    if (world.IsServerWorld()) {
        m_fTime = world.GetCurrentTime();
        Stamp(world);
        // Addressees 2 and 5 add 4 and 32, so 36 is merged into the bits already set.
        for (int addressee : m_Addressees) m_uRecipients |= Bit(addressee);
        return;
    }
    auto* player = dynamic_cast<CWorldDescPlayer*>(&world);
    if (!player) return;
    const int own = player->GetOwnPlayer();
    if (own == m_nSender) {
        m_bRead = true;
        m_bReplied = false;
        if (services.IsShownWorld(&world)) services.RefreshMailAndTradeEntries();
    }
    // A sender who is also an addressee goes on from here, and his copy becomes unread again.
    if (!IsAddressee(own)) return;
    m_bRead = false;
    m_bReplied = false;
    // Queued ahead of the display test, so it also happens when the world is not shown or the
    // sender has no record.
    services.QueueMailForComputerPlayer(own, *this);
    const CPlayer* sender = FindPlayer(world, m_nSender);
    if (services.IsShownWorld(&world) && sender) {
        const CString text = FormatString(GetLanguageText(658, CString(L"From: %s  Subject: \"%s\"")),
                                          sender->GetName(), m_strSubject);
        ShowLine(world, m_nSender, text, m_pAgreement ? m_pAgreement->m_strName : CString());
    }
    services.RefreshMailAndTradeEntries();
}

bool CGameEvent_IMail::Send(CWorldDesc& world, const std::function<void(CMessage2&)>& sink) {
    const CPlayer* sender = FindPlayer(world, m_nSender);
    if (!sender) return false;
    auto* player = dynamic_cast<CWorldDescPlayer*>(&world);
    // A person can send only from his own player world and a computer player only from the server
    // world. Other pairings return false before a field is changed.
    const bool ownWorld = player && player->GetOwnPlayer() == m_nSender && sender->IsHuman();
    const bool computer = world.IsServerWorld() && !sender->IsHuman();
    if (!ownWorld && !computer) return false;
    // The recipients are built anew, with bit 0 always among them: sender 2 and addressee 3 give 1
    // + 4 + 8 = 13.
    m_uRecipients = 1u | Bit(m_nSender);
    for (int addressee : m_Addressees) m_uRecipients |= Bit(addressee);
    m_uDeliveredMask |= Bit(m_nSender);
    Stamp(world);
    m_fTime = world.GetCurrentTime();
    // Applying after the stamp files the mail as sent with its final time and turn. A computer
    // player's mail is not applied at this point.
    if (ownWorld) Apply(world);
    if (sink)
        CNationalGameEvent::Send(sender->m_iMessageTargetId, sink);
    else
        CNationalGameEvent::Send(sender->m_iMessageTargetId);
    return true;
}

// ---------------------------------------------------------------------------
// Trade offers

CGameEvent_TradeAgreement::CGameEvent_TradeAgreement() : m_pAgreement(std::make_unique<CTradeAgreement>()) {}
CGameEvent_TradeAgreement::~CGameEvent_TradeAgreement() = default;

void CGameEvent_TradeAgreement::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CGameEvent_TradeAgreement);
    stream.WriteInt32(m_nProposer);
    stream.WriteInt32(m_nPartner);
    stream.WriteAnsiString(m_strTimeOfDay);
    stream.WriteBool(m_bRead);
    stream.WriteBool(m_bAnswered);
    stream.WriteInt32(m_nTurn);
    // A fixed zero fills a place that Read takes and drops. Leaving it out on one side would shift
    // the fields behind it.
    stream.WriteInt32(0);
    stream.WriteInt32(m_nValueA);
    stream.WriteBool(m_bFlag);
    stream.WriteInt32(m_nValueB);
    // There is no presence byte as in a mail, because the pointer is never null: the constructor
    // makes an agreement and Read puts a new one in its place.
    m_pAgreement->Write(stream);
    WriteBase(stream);
}

void CGameEvent_TradeAgreement::Read(CByteStream& stream) {
    stream.SkipClassId(ClassId::CGameEvent_TradeAgreement);
    m_nProposer = stream.GetInt32();
    m_nPartner = stream.GetInt32();
    stream.ReadAnsiString(m_strTimeOfDay);
    m_bRead = stream.GetBool();
    m_bAnswered = stream.GetBool();
    m_nTurn = stream.GetInt32();
    (void)stream.GetInt32();
    m_nValueA = stream.GetInt32();
    m_bFlag = stream.GetBool();
    m_nValueB = stream.GetInt32();
    m_pAgreement = std::make_unique<CTradeAgreement>();
    m_pAgreement->Read(stream);
    ReadBase(stream);
}

CGameEventRef CGameEvent_TradeAgreement::Clone() const { return CloneThroughStream(*this); }

CString CGameEvent_TradeAgreement::GetTitle() const { return Title(m_strTimeOfDay, m_nTurn); }

// The partner's world files the offer as foreign and the proposer's as its own. Other player
// worlds still get the base entry and the agreement.
void CGameEvent_TradeAgreement::AddToWorld(CWorldDesc& world) {
    if (IsAdded()) return;
    CNationalGameEvent::AddToWorld(world);
    if (auto* player = dynamic_cast<CWorldDescPlayer*>(&world)) {
        if (player->GetOwnPlayer() == m_nPartner) player->AddForeignTradeEvent(this);
        if (player->GetOwnPlayer() == m_nProposer) player->AddOwnTradeEvent(this);
    }
    AddAgreementOnce(world, m_pAgreement.get());
}

// Works on the agreement in the server's list, not on the event's own copy, because the listed one
// holds the state that counts. Apply therefore files the event before it calls this.
void CGameEvent_TradeAgreement::ExecuteOnServer(CWorldDescServer& server) {
    auto* agreement = dynamic_cast<CTradeAgreement*>(server.FindTradeAgreement(m_pAgreement->m_strName));
    if (!agreement) return;
    auto settled = [agreement] {
        return agreement->m_nState != CTradeAgreement::enumPreparing && agreement->m_nState != CTradeAgreement::enumWaiting;
    };
    // Any state but preparing or waiting means that the deal is decided, so a repeated offer of
    // the same name is not carried out again.
    if (settled()) return;
    // Only the proposer's own market deal runs without an answer: a forged
    // offer must not take another player's goods or lands.
    const int proposer = m_nProposer;
    // With party A 2 and party B 0, the deal goes on only if the event names proposer 2 and player
    // 2 sent it. A sender still at -1 matches no real player.
    if (agreement->m_nPartyB != 0 || agreement->m_nPartyA != proposer || m_nSenderPlayer != proposer) return;
    if (!agreement->IsSound(server) || !agreement->CanBeFulfilled(server, true, true, 0.0f)) return;
    const CPlayer* record = FindPlayer(server, proposer);
    if (!record) return;
    // The new state is set before the server executes the deal, so the old one is kept to be put
    // back on a refusal.
    const int waiting = agreement->m_nState;
    agreement->m_nState = agreement->IsOngoing() ? CTradeAgreement::enumActive : CTradeAgreement::enumComplete;
    // A deal the server refuses (a person's market deal at the wrong price) stays unsettled.
    if (!server.ExecuteTradeAgreement(record->m_iMessageTargetId, *agreement)) {
        agreement->m_nState = waiting;
        return;
    }
    // Sent only after the deal went through. The server is named as responder, since a market deal
    // has no partner to answer.
    server.GetHost().SendTradeAgreementResponseToPlayer(record->m_iMessageTargetId, server.GetServerTargetId(),
                                                       CTradeAgreement::enumAccept, agreement->m_strName);
}

void CGameEvent_TradeAgreement::Apply(CWorldDesc& world) {
    if (m_bApplied) return;
    m_bApplied = true;
    if (!IsAdded()) AddToWorld(world);
    IWorldServices& services = GetWorldServices();
    if (auto* server = dynamic_cast<CWorldDescServer*>(&world)) {
        m_fTime = world.GetCurrentTime();
        m_strTimeOfDay = TimeOfDayText();
        m_nTurn = world.GetCurrentTurn();
        // Proposer 3 adds 1 + 8 = 9 to the mask. The partner's bit is not added here.
        m_uDeliveredMask |= 1u | Bit(m_nProposer);
        if (m_nPartner < 1)
            ExecuteOnServer(*server);
        else
            services.QueueTradeOfferForComputerPlayer(m_nPartner, *this);
        return;
    }
    auto* player = dynamic_cast<CWorldDescPlayer*>(&world);
    if (!player) return;
    const int own = player->GetOwnPlayer();
    if (own == m_nProposer) {
        m_bRead = true;
        m_bAnswered = false;
    }
    // Player worlds other than the partner's end here, so the queue call, the notice and the
    // refresh happen for the partner alone.
    if (own != m_nPartner) return;
    m_bRead = false;
    m_bAnswered = false;
    services.QueueTradeOfferForComputerPlayer(own, *this);
    const CPlayer* proposer = FindPlayer(world, m_nProposer);
    if (services.IsShownWorld(&world) && proposer) {
        const CString text =
            FormatString(GetLanguageText(661, CString(L"New Trade Offer From: %s")), proposer->GetName());
        ShowLine(world, m_nProposer, text, m_pAgreement->m_strName);
    }
    services.RefreshMailAndTradeEntries();
}

bool CGameEvent_TradeAgreement::Send(CWorldDesc& world, const std::function<void(CMessage2&)>& sink) {
    auto* player = dynamic_cast<CWorldDescPlayer*>(&world);
    const CPlayer* proposer = FindPlayer(world, m_nProposer);
    // Unlike a mail, an offer has no branch for a computer player sending from the server world.
    if (!player || !proposer || player->GetOwnPlayer() != m_nProposer) return false;
    // Proposer 2 and partner 4 give 1 + 4 + 16 = 21. For the open market, partner 0 repeats bit 0
    // and a negative one adds nothing.
    m_uRecipients = 1u | Bit(m_nProposer) | Bit(m_nPartner);
    m_uDeliveredMask |= Bit(m_nProposer);
    m_strTimeOfDay = TimeOfDayText();
    m_nTurn = world.GetCurrentTurn();
    m_fTime = world.GetCurrentTime();
    // The stamps must be set by now, because this call files the offer and shows it in the
    // proposer's world.
    Apply(world);
    if (sink)
        CNationalGameEvent::Send(proposer->m_iMessageTargetId, sink);
    else
        CNationalGameEvent::Send(proposer->m_iMessageTargetId);
    return true;
}

// Ties the class id that Write puts at the front of a record to the function that makes the
// matching object.
void RegisterMailAndTradeOfferEvents() {
    RegisterGameEventClassId(ClassId::CGameEvent_IMail, &CreateNationalEvent<CGameEvent_IMail>);
    RegisterGameEventClassId(ClassId::CGameEvent_TradeAgreement, &CreateNationalEvent<CGameEvent_TradeAgreement>);
}

// True means that the record held one of the two kinds, not that something was queued: a mail
// addressed to others also gives true. A record of another type leaves the event null, the casts
// then fail, and the result is false.
bool DeliverMailToComputerPlayer(int player, CMessageRecord& record) {
    auto* carried = dynamic_cast<CNationalGameEventRecord*>(&record);
    CNationalGameEvent* event = carried ? carried->Get() : nullptr;
    if (auto* mail = dynamic_cast<CGameEvent_IMail*>(event)) {
        if (mail->IsAddressee(player)) GetWorldServices().QueueMailForComputerPlayer(player, *mail);
        return true;
    }
    return dynamic_cast<CGameEvent_TradeAgreement*>(event) != nullptr;
}
