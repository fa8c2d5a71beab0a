// CPoiObject: construction, attachment, the relation and mark queries, "Y2"
// and the "XS" flat records.
#include "objects/PoiObject.h"
#include "objects/SelectionSounds.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "core/ReadAhead.h"
#include "objects/GameEventRegistry.h"
#include "objects/ObjectServices.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"

namespace {

// Also the marker between the two "Y2" layouts. Deserialize takes a first value below it for an
// owner number, so later versions must not go under it and player numbers must stay far beneath
// it.
constexpr int kSaveVersion = 1000;
constexpr int kMaxPlayer = 10;
// Every event ends with its 9-byte base tail.
constexpr int kSmallestEvent = 9;
// An observer record is at least its player and the smallest "Y5".
constexpr int kSmallestObserver = 100;

// Both ends count, so 0 to 10 pass and 11 fails. Player 0 is valid and keys the server's own
// record.
bool IsPlayerNumber(int player) { return player >= 0 && player <= kMaxPlayer; }

}  // namespace

// Flat records

void CPoiObject_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag("XS");
    stream.WriteInt32(1);
    stream.WriteInt32(static_cast<int32_t>(m_lstEvents.size()));
    for (const CGameEventRef& event : m_lstEvents) event->Write(stream);
    CPoi_ServerToPlayerFlat::Serialize(stream);
}

// Events are appended to whatever the list already holds. A refused count or an overrun returns
// before the base part is read, so the caller has to look at the stream's state to know whether
// the flat is complete.
void CPoiObject_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    stream.GetInt32();
    int32_t count = 0;
    if (!qel::save::ReadCount(stream, kSmallestEvent, count)) return;
    for (int i = 0; i < count; ++i) {
        CGameEventRef event = ReadGameEvent(stream, m_pReadWorld);
        if (stream.HasOverrun()) return;
        // A null event without an overrun is dropped and reading goes on, so the list can end up
        // shorter than the stored count.
        if (!event) continue;
        event->m_bApplied = false;
        m_lstEvents.push_back(std::move(event));
    }
    CPoi_ServerToPlayerFlat::Deserialize(stream);
}

void CPoiObject_PlayerToServerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag("XS");
    // The reader expects the container and removal fields only when this number is above 1. With 1
    // or less it leaves both members as they were.
    stream.WriteInt32(2);
    stream.WriteInt32(m_nRequestedContainer);
    stream.WriteBool(m_bRequestedRemoval);
    // The reader discards this value, but it must stay in place or the base part would be read
    // four bytes off.
    stream.WriteInt32(0);
    CBaseObject_Flat::Serialize(stream);
}

void CPoiObject_PlayerToServerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetInt32();
    if (version > 1) {
        m_nRequestedContainer = stream.GetInt32();
        m_bRequestedRemoval = stream.GetBool();
    }
    stream.GetInt32();
    CBaseObject_Flat::Deserialize(stream);
}

// Construction

std::atomic<uint64_t> CPoiObject::s_uCarriedListChanges{0};

CPoiObject::CPoiObject() { m_hContainer.SetEventHandler(this); }

CPoiObject::~CPoiObject() {
    // Tested before the list is cleared, since afterwards it would always look empty and the
    // change would go uncounted.
    if (!m_lstCarried.empty()) NoteCarriedListChange();
    m_lstCarried.clear();
    std::fill(std::begin(m_ObserverOf), std::end(m_ObserverOf), nullptr);
    m_lstObservers.clear();
    m_lstCombatHistory.clear();
}

bool CPoiObject::IsServerSide() const { return m_pWorld && m_pWorld->IsServerWorld(); }

// The offsets are measured from the IWorldPoi part, which need not start where the whole object
// does, so they must be added to an IWorldPoi pointer. The array needs room for kIndexReadsMax
// entries, and the result says how many are filled.
int CPoiObject::GetIndexReads(std::ptrdiff_t offsets[kIndexReadsMax]) const {
    const auto* base = static_cast<const IWorldPoi*>(this);
    qel::CLineOffsets lines(base, offsets, kIndexReadsMax);
    // The table of virtual functions the calls go through, then the fields.
    lines.Add(base);
    lines.Add(&m_ptPosition);
    lines.Add(&m_nOwner);
    lines.Add(&m_uSeenMask);
    return lines.GetCount();
}

int CPoiObject::AttachToWorld(CWorldDesc* world, int requestedId) {
    const int id = CPoi::AttachToWorld(world, requestedId);
    if (!world || id == 0) return id;
    // Read before Set, which is handed 0 in its place. The id was left by Deserialize, so a loaded
    // object has to be read before it is attached; EnterContainer then makes the real link.
    const int containerId = m_hContainer.GetId();
    m_hContainer.Set(&world->GetObjectTable(), 0, this);
    if (containerId > 0) EnterContainer(containerId);
    RelinkInsideObjects();
    // Its container comes later in the save: it will look for this one.
    if (containerId > 0 && GetContainerId() == containerId && !GetContainer())
        world->NoteWaitingForContainer(containerId, id);
    // Zero stands for "not set yet", hence the floor of 1: attaching at time 0.25 stores 1, at
    // time 40 stores 40. A time loaded from a save is kept.
    if (m_tLastActive == 0.0f) m_tLastActive = std::max(world->GetCurrentTime(), 1.0f);
    // The server's own record starts with a full description of the object.
    if (!GetObjectServices().IsMapEditorRunning() && world->IsServerWorld()) {
        CPoiObserver* server = GetObserver(0);
        // An object loaded with its server record already has blocks, and a second description
        // must not be added to it.
        const bool recorded = server && !server->GetBlocks().empty();
        if (!recorded) {
            server = GetOrAddObserver(0);
            SetShown(true);
            if (CGameEventRef event = server->MakeVisibleEvent(world->GetCurrentTime())) {
                event->m_bApplied = true;
                server->AddEvent(event);
            }
        }
    }
    return id;
}

// Saving

void CPoiObject::Serialize(CByteStream& stream) const {
    stream.WriteTag("Y2");
    stream.WriteInt32(kSaveVersion);
    stream.WriteInt32(m_nOwner);
    stream.WriteInt32(m_nFlagPlayer);
    stream.WriteUnicodeString(m_strFlagName);
    stream.WriteFloat(m_fReserved);
    stream.WriteInt32(m_nHitPoints);
    stream.WriteBool(m_bLaunched);
    stream.WriteFloat(m_fLaunchTime);
    stream.WriteInt32(m_hContainer.GetId());
    stream.WriteBool(m_bRepairing);
    stream.WriteFloat(m_tLastRepair);
    stream.WriteFloat(m_tLastActive);
    CPoi::Serialize(stream);
    // The player number goes ahead of each record because the reader needs it to pick the observer
    // that will read the rest.
    stream.WriteInt32(static_cast<int32_t>(m_lstObservers.size()));
    for (const auto& observer : m_lstObservers) {
        stream.WriteInt32(observer->GetPlayer());
        observer->Write(stream);
    }
}

// Failure is reported only by marking the stream as overrun. Fields read up to then keep their new
// values, so a failed object is half filled and should not be used.
void CPoiObject::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    // Old files have no version: their first value is the owner.
    const int first = stream.GetInt32();
    // A first value of 3 means an old file owned by player 3, and the flag fields keep their
    // defaults. A first value of 1000 means the owner and both flag fields follow.
    if (first < kSaveVersion) {
        m_nOwner = first;
    } else {
        m_nOwner = stream.GetInt32();
        m_nFlagPlayer = stream.GetInt32();
        m_strFlagName = stream.GetUnicodeString();
    }
    // Checked for both layouts. The flag player may also be -1, while the owner may not.
    if (!IsPlayerNumber(m_nOwner) || m_nFlagPlayer < -1 || m_nFlagPlayer > kMaxPlayer) {
        stream.SetOverrun();
        return;
    }
    m_fReserved = stream.GetFloat();
    m_nHitPoints = stream.GetInt32();
    m_bLaunched = stream.GetBool();
    m_fLaunchTime = stream.GetFloat();
    const int containerId = stream.GetInt32();
    // Zero is allowed and means no container, as AttachToWorld enters one only for ids above zero.
    if (containerId < 0) {
        stream.SetOverrun();
        return;
    }
    m_hContainer.SetId(containerId);
    m_bRepairing = stream.GetBool();
    m_tLastRepair = stream.GetFloat();
    m_tLastActive = stream.GetFloat();
    CPoi::Deserialize(stream);
    int32_t count = 0;
    if (!qel::save::ReadCount(stream, kSmallestObserver, count)) return;
    for (int i = 0; i < count; ++i) {
        const int player = stream.GetInt32();
        // Checked before the lookup, so no number outside 0 to 10 reaches GetOrAddObserver.
        if (!IsPlayerNumber(player)) {
            stream.SetOverrun();
            return;
        }
        CPoiObserver* observer = GetOrAddObserver(player);
        if (!observer->Read(stream, m_pWorld)) return;
        // Each observer is filed under its own player.
        if (observer->GetPlayer() != player) {
            stream.SetOverrun();
            return;
        }
    }
}

// Relations and marks

int CPoiObject::GetRelationToLocalPlayer() const {
    if (!m_pWorld || !m_pWorld->IsPlayerWorld()) return 0;
    // The local player comes first and the owner second, the reverse of GetRelationToPlayer. Keep
    // the order if relations can differ by direction.
    return m_pWorld->GetRelation(m_pWorld->GetOwnPlayer(), m_nOwner);
}

int CPoiObject::GetRelationToPlayer(int player) const { return m_pWorld ? m_pWorld->GetRelation(m_nOwner, player) : 0; }

// A player's world compares with its own player, the map editor owns everything, and a server
// world compares with the player on the game screen. With no such player the answer is false.
bool CPoiObject::IsOwnedByLocalPlayer() const {
    if (m_pWorld && m_pWorld->IsPlayerWorld()) return m_nOwner == m_pWorld->GetOwnPlayer();
    IObjectServices& services = GetObjectServices();
    if (services.IsMapEditorRunning()) return true;
    int shown = 0;
    return m_pWorld && m_pWorld->IsServerWorld() && services.GetGameScreenPlayer(shown) && shown == m_nOwner;
}

bool CPoiObject::IsVisibleToViewer() const {
    if (IsRemoved() || IsLandedAirUnit()) return false;
    if (!m_pWorld) return true;
    if (m_pWorld->IsPlayerWorld() && m_nOwner == m_pWorld->GetOwnPlayer()) return true;
    const int viewer = m_pWorld->GetViewPlayer();
    // Viewer 0 sees every object that passed the first test, whoever owns it.
    if (viewer == 0) return true;
    return GetObjectServices().SharesSight(*m_pWorld, m_nOwner, viewer);
}

bool CPoiObject::SharesSightWith(int player) const {
    if (IsRemoved() || IsLandedAirUnit()) return false;
    if (player == m_nOwner) return true;
    // Owner 0 shares sight with no other player. Without a world only the owner gets true, whereas
    // IsVisibleToViewer then answers true.
    if (m_nOwner == 0 || !m_pWorld) return false;
    return GetObjectServices().SharesSight(*m_pWorld, m_nOwner, player);
}

bool g_bSelectionSoundsEnabled = true;

void CPoiObject::SetSelected(bool selected) {
    if (selected == m_bSelected) return;
    IObjectServices& services = GetObjectServices();
    float replayTime = 0.0f;
    // In a replay, an object first known at time 50 can't be selected at time 30. Deselecting
    // skips this test, so a selection can be dropped at any time.
    if (selected && services.GetReplayTime(replayTime) && GetFirstKnownEventTime() > replayTime) return;
    if (selected) {
        if (g_bSelectionSoundsEnabled) PlaySelectSound();
        m_bSelected = true;
        if (services.IsUnitBarOpen() && !m_bExpanded) SetExpanded(true);
    } else {
        m_bSelected = false;
    }
    services.OnSelectionChanged(GetId(), selected);
}

// With the unit bar closed only the flag changes, without sorting or notice. Expanding also
// expands the outermost container through a nested call. The flag is set last, so that recursion
// relies on GetOutermostContainer giving null for an object that is itself outermost.
void CPoiObject::SetExpanded(bool expanded) {
    IObjectServices& services = GetObjectServices();
    if (services.IsUnitBarOpen() && expanded != m_bExpanded) {
        if (expanded) {
            SortCarried();
            if (CPoiObject* outer = GetOutermostContainer()) {
                outer->SortCarried();
                outer->SetExpanded(true);
            }
        }
        services.OnExpandedChanged(*this, expanded);
    }
    m_bExpanded = expanded;
}

bool CPoiObject::IsExpanded() const {
    if (m_bExpanded) return true;
    const CPoiObject* container = GetContainer();
    // Looks one level up only. If A sits in B and B in C, expanding A marks A and C, and B then
    // counts as expanded through C.
    return container && container != this && container->m_bExpanded;
}

void CPoiObject::ChangeOwner(int owner) {
    // The index is dropped only on a real change of owner, and before the new owner is stored.
    if (owner != m_nOwner && m_pWorld) m_pWorld->DropNearbyIndex();
    m_nOwner = owner;
}

void CPoiObject::SetRemoved(bool removed) {
    // Collapses once, on the step from present to removed, while the object is not yet marked
    // removed. Bringing it back does not expand it again.
    if (removed && !m_bRemoved) SetExpanded(false);
    m_bRemoved = removed;
}

// Flat records of the object

void CPoiObject::FillServerToPlayerFlat(CPoiObject_ServerToPlayerFlat& flat, int player, int detail) const {
    if (const CPoiObserver* observer = GetObserver(player)) {
        for (const auto& block : observer->GetBlocks()) {
            for (const CGameEventRef& event : block->m_lstEvents) {
                if (event->IsSentTo(player)) continue;
                // Although the method is const, it marks the shared events. A second call for the
                // same player returns only events added since, so a filled flat must not be thrown
                // away.
                event->MarkSentTo(player);
                flat.m_lstEvents.push_back(event);
            }
        }
    }
    WriteIdToFlat(flat);
    flat.m_nDetail = detail;
    // Mobile kinds leave the position unset. ApplyServerToPlayerFlat makes the same test, and the
    // two must stay in step.
    if (!IsMobileKind()) {
        flat.m_fX = m_ptPosition.x;
        flat.m_fY = m_ptPosition.y;
    }
}

void CPoiObject::ApplyServerToPlayerFlat(const CPoiObject_ServerToPlayerFlat& flat) {
    const int own = m_pWorld ? m_pWorld->GetOwnPlayer() : 0;
    CPoiObserver* observer = GetOrAddObserver(own);
    for (const CGameEventRef& event : flat.m_lstEvents) {
        // Marked for player 0 and the local player, so FillServerToPlayerFlat on this side won't
        // hand the same events out again to either.
        event->MarkSentTo(0);
        event->MarkSentTo(own);
        if (observer) observer->AddEvent(event);
        AddToCombatHistory(event);
    }
    // The qualified call goes straight to the base version, past any override.
    if (!IsMobileKind()) CPoi::SetPosition(flat.m_fX, flat.m_fY);
    ReadIdFromFlat(flat);
}

void CPoiObject::FillPlayerToServerFlat(CPoiObject_PlayerToServerFlat& flat) const {
    flat.m_nRequestedContainer = GetContainerId();
    flat.m_bRequestedRemoval = IsRemoved();
    WriteIdToFlat(flat);
}

std::unique_ptr<CBaseObject_Flat> CPoiObject::MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const {
    // Only the owner may send requests. For others the result is null and listClass is left
    // untouched.
    if (m_nOwner != ownPlayer) return nullptr;
    auto flat = std::make_unique<CPoiObject_PlayerToServerFlat>();
    FillPlayerToServerFlat(*flat);
    listClass = GetObjectClass();
    return flat;
}

void CPoiObject::ApplyPlayerToServerFlat(const CPoiObject_PlayerToServerFlat& flat) {
    const bool group = m_nKind == enumPoiUnitGroup;
    // For a removed object that isn't a group, a request for container 42 becomes 0, while -1
    // passes through unchanged. A group keeps 42. IsRemoved is this side's own state, not the flag
    // in the flat.
    m_nRequestedContainer = (!group && IsRemoved() && flat.m_nRequestedContainer >= 0) ? 0 : flat.m_nRequestedContainer;
    // Removal is only noted as a request here; the object's removed state does not change.
    m_bRequestedDisband = flat.m_bRequestedRemoval;
    if (IsServerSide()) {
        GetOrAddObserver(0);
        if (m_nOwner > 0) GetOrAddObserver(m_nOwner);
    }
}
