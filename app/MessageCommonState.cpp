/*
 * Turns the effects of received messages into calls on the worlds of the game in progress. Most
 * methods first resolve a target id to a world through the common state and quietly drop the
 * message when there is none, or when it is not of the kind they need. Records arrive as the base
 * CMessageRecord and are cast to the expected type, a wrong type being ignored as well. The
 * play-by-email methods work on the local player's world instead, and a whole server world travels
 * as a block of bytes between FromWorld and TakeServerWorld.
 */
#include "app/MessageCommonState.h"

#include <algorithm>

#include "app/CommonState.h"
#include "core/ByteStream.h"
#include "core/Log.h"
#include "platform/Mutex.h"
#include "platform/TextCodec.h"
#include "server/AITradeOffers.h"
#include "server/GameEventsMail.h"
#include "server/NationalGameEvent.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/WorldDescPlayer.h"

namespace {

// A world that is neither a server nor a player world counts as None, the same as no world.
EWorldKind KindOf(const CWorldDesc* world) {
    if (!world) return EWorldKind::None;
    if (world->IsServerWorld()) return EWorldKind::Server;
    return world->IsPlayerWorld() ? EWorldKind::Player : EWorldKind::None;
}

}  // namespace

CWorldDesc* CMessageCommonState::World(int targetId) const { return m_State.GetWorldForMessageTarget(targetId); }

// Also null for the server's target, so the methods that start from here leave the server world
// untouched.
CWorldDescPlayer* CMessageCommonState::PlayerWorld(int targetId) const {
    CWorldDesc* world = World(targetId);
    return world && world->IsPlayerWorld() ? dynamic_cast<CWorldDescPlayer*>(world) : nullptr;
}

CWorldBuildDesc* CMessageCommonState::GetGameSettings() { return m_State.GetWorldBuildDesc(); }

EWorldKind CMessageCommonState::GetWorldKindForTarget(int targetId) { return KindOf(World(targetId)); }

EWorldKind CMessageCommonState::GetWorldKindForPlayer(int player) { return KindOf(m_State.GetWorldForPlayer(player)); }

bool CMessageCommonState::HasServerWorld() { return m_State.GetServerWorld() != nullptr; }

bool CMessageCommonState::IsShownWorld(int targetId) {
    const int viewed = m_State.GetUI().GetViewedPlayer();
    if (viewed < 0) return false;
    CWorldDesc* shown = m_State.GetWorldForPlayer(viewed);
    // The null test matters: without it, a viewed player without a world would match a target
    // without one.
    return shown && shown == World(targetId);
}

// The time of day is set here, as the line is made; the caller passes none.
void CMessageCommonState::AddEventMessage(int targetId, int player, int kind, const CString& text) {
    CWorldDescPlayer* world = PlayerWorld(targetId);
    if (!world) return;
    auto line = std::make_unique<CInstantMessageLine>();
    line->m_strTimeOfDay = TimeOfDayText();
    line->m_iSender = player;
    line->m_iKind = kind;
    line->m_strText = text;
    world->AddEventMessage(std::move(line));
}

void CMessageCommonState::SubmittedOrders(int targetId, int player, int turn) {
    if (CWorldDescPlayer* world = PlayerWorld(targetId)) world->OnPlayerSubmittedOrders(player, turn);
}

void CMessageCommonState::UnsubmittedOrders(int targetId, int player, int turn) {
    if (CWorldDescPlayer* world = PlayerWorld(targetId)) world->OnPlayerUnsubmittedOrders(player, turn);
}

void CMessageCommonState::SetFeelings(int targetId, const std::vector<float>& matrix, int n) {
    CWorldDescPlayer* world = PlayerWorld(targetId);
    // The sizes are widened before the multiplication, so a huge n cannot overflow int and slip
    // past the check. A matrix larger than n * n is accepted and its tail ignored.
    if (!world || n <= 0 || matrix.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) return;
    // Cell a + b * n is a's feeling towards b; the world keeps players 0 to 10.
    const int kept = std::min(n, 11);
    CPlayerRelations& relations = world->GetRelations();
    // The row step stays n even when fewer players are kept: with n = 12, a = 2 and b = 3 the cell
    // is 2 + 3 * 12 = 38, while only 0 to 10 are copied each way.
    for (int b = 0; b < kept; ++b)
        for (int a = 0; a < kept; ++a) relations.SetAttitude(a, b, matrix[static_cast<size_t>(a + b * n)]);
}

void CMessageCommonState::SetTradeAgreementOpinion(int player, const CString& opinion, int value) {
    if (CWorldDescPlayer* world = m_State.GetPlayerWorld(player))
        world->SetTradeAgreementOpinion(CString(), opinion, value);  // kept under the empty key the new screen asks with
}

bool CMessageCommonState::HoldsTradeAgreement(int targetId, const CString& agreementId) {
    CWorldDesc* world = World(targetId);
    return world && world->FindTradeAgreement(agreementId) != nullptr;
}

void CMessageCommonState::ApplyTradeResponse(int targetId, const CString& agreementId, int responder, int response,
                                             int newState) {
    CWorldDescPlayer* world = PlayerWorld(targetId);
    auto* agreement = world ? dynamic_cast<CTradeAgreement*>(world->FindTradeAgreement(agreementId)) : nullptr;
    if (!agreement) return;
    // With a negative newState the agreement works out its own state, and a refused response ends
    // here before the world hears of it. Otherwise the given state is stored without consulting
    // those rules. Either way the world is then told the state that resulted.
    if (newState < 0) {
        if (!agreement->ApplyResponse(responder, response)) return;
    } else {
        agreement->m_nState = newState;
    }
    world->ApplyTradeAgreementResponse(agreementId, responder, response, agreement->m_nState);
}

void CMessageCommonState::IncomingTradeOffer(int targetId, const CMessageRecord& agreement) {
    CWorldDescPlayer* world = PlayerWorld(targetId);
    const auto* offer = dynamic_cast<const CTradeAgreementRecord*>(&agreement);
    // An offer whose name the world already holds is dropped, so a message delivered twice neither
    // adds a second agreement nor resets the first.
    if (!world || !offer || world->FindTradeAgreement(offer->m_Agreement.m_strName)) return;
    auto copy = std::make_unique<CTradeAgreement>();
    // The world takes ownership of what it is given, while the record stays with the caller, hence
    // the copy.
    copy->CopyFrom(offer->m_Agreement);
    world->AddTradeAgreement(std::move(copy));
}

bool CMessageCommonState::IsServerWorldFree() {
    CWorldDesc* server = m_State.GetServerWorld();
    if (!server) return true;
    // Tries the lock without waiting. It is released again on return, so the answer holds only for
    // that moment; whoever then changes the world must take the lock itself.
    qel::ScopedLock lock(server->GetMutex(), 0);
    return lock.IsLocked();
}

void CMessageCommonState::ApplyServerToPlayerUpdate(int targetId, CMessageRecord& update) {
    CWorldDescPlayer* world = PlayerWorld(targetId);
    auto* typed = dynamic_cast<CServerToPlayerUpdate*>(&update);
    if (world && typed) world->ServerToPlayerUpdate(*typed);
}

void CMessageCommonState::ApplyTradeAgreementUpdate(int targetId, const CString& name, CMessageRecord& update) {
    CWorldDescPlayer* world = PlayerWorld(targetId);
    auto* typed = dynamic_cast<CServerToPlayerUpdate*>(&update);
    // The name serves only as a gate: once the world holds that agreement, the whole update is
    // applied, just as in ApplyServerToPlayerUpdate.
    if (world && typed && world->FindTradeAgreement(name)) world->ServerToPlayerUpdate(*typed);
}

void CMessageCommonState::AddNationalEvent(int targetId, std::unique_ptr<CMessageRecord> event) {
    if (!event) return;
    // A computer player's own copy: it has no world here, and the server
    // world takes the event once, through the server's own target.
    const CPlayer* player = m_State.GetServerWorld() ? m_State.GetPlayerByMessageTarget(targetId) : nullptr;
    // Ends here for a computer player, so the event is handed over as mail and not executed on a
    // world as well. The player is looked up only where a server world exists; elsewhere the event
    // goes straight to the target's world.
    if (player && !player->IsHuman()) {
        DeliverMailToComputerPlayer(player->m_iNumber, *event);
        return;
    }
    CWorldDesc* world = World(targetId);
    if (!world) return;
    if (world->IsServerWorld()) {
        // Mail and offers change the server world: never beside a turn or an AI pass.
        qel::ScopedLock lock(world->GetMutex());
        ExecuteNationalGameEvent(*world, *event);
    } else {
        ExecuteNationalGameEvent(*world, *event);
    }
}

void CMessageCommonState::SuggestTeam(int targetId, const CString& teamId, const CString& name, int turn,
                                      const std::vector<int>& members, int fromPlayer) {
    (void)turn;
    CWorldDesc* world = World(targetId);
    if (!world) return;
    CIntList list;
    for (int member : members) list.AddTail(member);
    world->SuggestTeam(teamId, name, list, fromPlayer);
}

void CMessageCommonState::AnswerTeam(int targetId, bool accept, int fromPlayer, const CString& teamId,
                                     const CString& name) {
    CWorldDesc* world = World(targetId);
    if (!world) return;
    if (accept)
        world->AcceptTeam(fromPlayer, name, teamId);
    else
        world->DeclineTeam(fromPlayer, name, teamId);
}

bool CMessageCommonState::HasLocalPlayerWorld() { return m_State.GetLocalPlayerWorld() != nullptr; }

std::unique_ptr<CWorldPBEMEventResult> CWorldPBEMEventResult::ReadFrom(CByteStream& stream) {
    if (stream.GetRemaining() < 1) return nullptr;
    // Peeking leaves the version byte in place for Read. Only versions 1 and 2 are accepted.
    const uint8_t version = stream.PeekByte();
    if (version < 1 || version > 2) return nullptr;
    auto result = std::make_unique<CWorldPBEMEventResult>();
    result->Read(stream);
    // Data that stops short shows only after reading, so the partly filled record is thrown away
    // here.
    if (stream.HasOverrun()) return nullptr;
    return result;
}

void CMessageCommonState::AddPBEMEventResult(CPBEMGameEvent& event) {
    CWorldDescPlayer* world = m_State.GetLocalPlayerWorld();
    if (!world) return;
    auto record = std::make_unique<CWorldPBEMEventResult>();
    record->m_iEventId = event.m_iEventId;
    record->m_strLocalEventId = event.m_strLocalEventId;
    record->m_strEventType = CString(qel::Utf8ToWide(event.m_strEventType));
    record->m_iStatus = event.m_iStatus;
    // The event keeps a bare pointer while the world becomes the owner. It is taken before the
    // move, and moving the unique_ptr does not move the record itself.
    event.m_pDisplayRecord = record.get();
    qel::ScopedLock lock(world->GetMutex());
    world->AddPbemResult(std::move(record));
}

void CMessageCommonState::MarkPBEMEventResultExecuted(CPBEMGameEvent& event) {
    // The record belongs to the world: touch it only while that world still holds it.
    CWorldDescPlayer* world = m_State.GetLocalPlayerWorld();
    if (!world || !event.m_pDisplayRecord) return;
    qel::ScopedLock lock(world->GetMutex());
    // Finds the record by address and never follows the event's pointer, which may outlive the
    // record. The cast to CPBEMGameEventResult is needed because the class has two bases, and that
    // part need not start at the object's own address.
    for (const auto& kept : world->GetPbemResults())
        if (auto* record = dynamic_cast<CWorldPBEMEventResult*>(kept.get());
            record && static_cast<CPBEMGameEventResult*>(record) == event.m_pDisplayRecord)
            record->m_iStatus = CPBEMGameEvent::kExecuted;
}

int CMessageCommonState::GetLastAppliedEventId(int player) {
    auto it = m_LastAppliedEventIds.find(player);
    // 0 stands for a player with no applied event noted yet.
    return it == m_LastAppliedEventIds.end() ? 0 : it->second;
}

void CMessageCommonState::SetLastAppliedEventId(int player, int eventId) { m_LastAppliedEventIds[player] = eventId; }

void CMessageCommonState::TakeServerWorld(std::unique_ptr<CMessageRecord> world) {
    auto* record = dynamic_cast<CServerWorldRecord*>(world.get());
    if (!record) return;
    CByteStream bytes;
    bytes.WriteRaw(record->m_strWorld.data(), static_cast<int>(record->m_strWorld.size()));
    // Writing leaves the position at the end; back to 0 so that the world is read from its first
    // byte.
    bytes.SetPosition(0);
    if (!m_State.TakeServerWorld(bytes))
        DebugLog(L"CMessageCommonState::TakeServerWorld - the server world sent was not taken");
}

std::unique_ptr<CServerWorldRecord> CServerWorldRecord::FromWorld(const CWorldDesc& world) {
    CByteStream bytes;
    {
        // The inner block limits the lock to the serialising; the copy into the record works on
        // private bytes and need not hold up the world.
        qel::ScopedLock lock(world.GetMutex());
        world.Serialize(bytes);
    }
    auto record = std::make_unique<CServerWorldRecord>();
    record->m_strWorld.assign(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength()));
    return record;
}

void CServerWorldRecord::Write(CByteStream& stream) const {
    stream.WriteBlob(m_strWorld.data(), static_cast<int>(m_strWorld.size()));
}

// An empty block counts as a failed read, since no world can be rebuilt from it.
bool CServerWorldRecord::Read(CByteStream& stream) { return stream.ReadBlob(m_strWorld) && !m_strWorld.empty(); }

std::unique_ptr<CMessageRecord> CServerWorldRecord::Duplicate() const {
    // Copies all the world's bytes, so the duplicate stays valid after the original is gone.
    return std::make_unique<CServerWorldRecord>(*this);
}

void CMessageCommonState::ReleaseServerWorld() {
    // The AI thread stops first, so that it is not still at work while the server is being
    // released.
    m_State.StopAIThread();
    m_State.ReleaseServer();
}
