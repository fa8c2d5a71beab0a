/*
 * Records what a player learns about an object as events grouped into blocks by turn, and answers
 * questions about the past from them. UpdateVisibility turns a change of sight into an event;
 * AddEvent files it in the block of its turn and then applies it to the current snapshot. Each new
 * block begins with a start state replayed from the earlier blocks, so a later replay needs just
 * one block. Replay, purging and the newest-first searches build on blocks standing in ascending
 * turn order, which GetOrAddBlock keeps by refusing to insert an older turn.
 */
#include "objects/PoiObserver.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "objects/EventMemory.h"
#include "objects/GameEventRegistry.h"
#include "objects/PoiObject.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"

namespace {

// Counts the observer's own layout; the snapshot inside carries its separate version number.
constexpr int kVersion = 2;
// Inclusive: Read accepts 0 to 10, where 0 is the server's record.
constexpr int kPoiObserverMaxPlayer = 10;
// A block is at least its turn index, a minimal snapshot and its count.
constexpr int kSmallestBlock = 80;
// The most room a new block takes ahead for its events.
constexpr size_t kMostEventsForeseen = 64;
// The room of an observer's first block: a walking object records an event
// every other tic or so, and a list regrown from empty copies itself and
// leaves freed pieces behind at every doubling.
constexpr size_t kFirstBlockRoom = 32;

// Cuts toward zero, so 7.9 is turn 7 and -0.5 is turn 0. The test is written as a negation so that
// NaN, which fails every comparison, also gives 0 instead of reaching a cast with no defined
// result.
int PoiObserverTurnOf(float time) {
    if (!(time > -2.0e9f && time < 2.0e9f)) return 0;
    return static_cast<int>(time);
}

// Turn of a time for look-ups: 12.9996 belongs to turn 13.
int RoundedTurnOf(float time) { return PoiObserverTurnOf(time + 0.0005f); }

// Gives 0 without an object or a world.
float WorldTime(const CPoiObject* object) {
    const CWorldDesc* world = object ? object->GetWorld() : nullptr;
    return world ? world->GetCurrentTime() : 0.0f;
}

}  // namespace

// Only the server's record of a unit knows the template name from the start.
CPoiObserver::CPoiObserver(int player, CPoiObject* object) : m_nPlayer(player), m_pObject(object) {
    if (player == 0 && object && object->GetKind() == enumPoiUnit) m_state.SetTemplateName(object->GetTemplateName());
}

CPoiObserver::~CPoiObserver() = default;

void* CPoiObserver::operator new(size_t size) { return qel::NewEventObject(size); }

// As the destructor is virtual, size is that of the actual type deleted, matching what operator
// new was asked for.
void CPoiObserver::operator delete(void* observer, size_t size) noexcept { qel::DeleteEventObject(observer, size); }

void CPoiObserver::Write(CByteStream& stream) const {
    stream.WriteTag("Y5");
    {
        qel::CFixedPut<1 + 4 + 3> put(stream);
        put.Byte(kVersion).Int32(m_nPlayer).Bool(m_bReserved).Bool(m_bVisible).Bool(m_bLostKind);
    }
    m_state.Write(stream);
    {
        qel::CFixedPut<4 + 1 + 4> put(stream);
        put.Float(m_fLatestTime).Bool(m_bVisibleAtTurnStart).Int32(static_cast<int32_t>(m_lstBlocks.size()));
    }
    for (const auto& block : m_lstBlocks) block->Write(stream);
}

// Expects a fresh observer, as blocks are appended to those present. The player number comes from
// the stream and replaces the constructor's. After false, the members read so far keep their new
// values.
bool CPoiObserver::Read(CByteStream& stream, CWorldDesc* pWorld) {
    // Steps over the tag; its text is not compared.
    stream.GetStringA();
    const int version = static_cast<int8_t>(stream.GetByte());
    const int player = stream.GetInt32();
    if (player < 0 || player > kPoiObserverMaxPlayer) {
        stream.SetOverrun();
        return false;
    }
    m_nPlayer = player;
    m_bReserved = stream.GetBool();
    m_bVisible = stream.GetBool();
    m_bLostKind = stream.GetBool();
    // The object hears of the loaded sight flags just as it does from UpdateVisibility.
    if (m_pObject) m_pObject->NoteObserverSight(m_nPlayer, m_bVisible, m_bLostKind);
    m_state.Read(stream);
    // Version 1 has no latest time, so the member keeps its value, 0 in a fresh observer.
    if (version >= 2) m_fLatestTime = stream.GetFloat();
    m_bVisibleAtTurnStart = stream.GetBool();
    int32_t count = 0;
    // The fixed fields of a version 1 snapshot alone take 23 + 36 + 4 + 17 = 80 bytes, so no
    // complete block is shorter than kSmallestBlock.
    if (!qel::save::ReadCount(stream, kSmallestBlock, count)) return false;
    for (int i = 0; i < count; ++i) {
        auto block = std::make_unique<CPoiObjectEventBlock>();
        if (!block->Read(stream, pWorld)) return false;
        m_lstBlocks.push_back(std::move(block));
    }
    return !stream.HasOverrun();
}

void CPoiObserver::AddEvent(const CGameEventRef& event) {
    if (!event) return;
    m_fLatestTime = std::max(m_fLatestTime, event->m_fTime);
    // Taken before GetOrAddBlock can add one; it marks the observer's very first event.
    const bool hadNoBlock = m_lstBlocks.empty();
    // Most events go to the block of the turn they are recorded in, the last.
    const int turn = PoiObserverTurnOf(event->m_fTime);
    CPoiObjectEventBlock* block =
        !hadNoBlock && m_lstBlocks.back()->m_nTurnIndex == turn ? m_lstBlocks.back().get() : GetOrAddBlock(turn);
    // A dropped event leaves the snapshot unchanged too.
    if (!block) return;
    float x = 0.0f;
    float y = 0.0f;
    // A first sighting at 4.6 at (30, 12) also becomes the block's start position, so a replay to
    // 4.2 finds the object there and not at (0, 0).
    if (hadNoBlock && block->m_stateStart.m_ptStart[0] == 0.0f && block->m_stateStart.m_ptStart[1] == 0.0f &&
        event->GetKind() == EGameEventKind::Visible && event->GetEventPosition(x, y)) {
        block->m_stateStart.SetStill(x, y);
    }
    block->m_lstEvents.push_back(event);
    // Without an object the event is recorded but the snapshot does not follow.
    if (m_pObject) event->ApplyToState(*m_pObject, m_state);
}

void CPoiObserver::UpdateVisibility(float time, bool visible, bool lostKind, bool hideOwner) {
    if (time < 0.0f) return;
    // Besides a change of visible, only lostKind going from false to true counts, as when a ghost
    // is lost for good. The opposite change alone records nothing and leaves the stored flag true.
    if (m_bVisible == visible && !(!m_bLostKind && lostKind)) return;
    CGameEventRef event;
    if (visible) {
        event = MakeVisibleEvent(time, hideOwner);
        if (event) event->MarkSentTo(0);
    } else if (IGameEventMaker* maker = GetGameEventMaker()) {
        event = lostKind ? maker->MakeNonVisible(time) : maker->MakeBlueGhostVisible(time);
        const CWorldDesc* world = m_pObject ? m_pObject->GetWorld() : nullptr;
        // A loss of sight stays unmarked in a server world; a visible event is marked in any
        // world.
        if (event && !(world && world->IsServerWorld())) event->MarkSentTo(0);
    }
    if (event) AddEvent(event);
    // The flags change even when no event could be made.
    m_bVisible = visible;
    m_bLostKind = lostKind;
    if (m_pObject) m_pObject->NoteObserverSight(m_nPlayer, visible, lostKind);
}

CGameEventRef CPoiObserver::MakeVisibleEvent(float time, bool hideOwner) {
    IGameEventMaker* maker = GetGameEventMaker();
    if (!maker || !m_pObject) return {};
    CPoiObjectState described;
    m_pObject->FillState(described);
    // Changes only the description; the object keeps its owner.
    if (hideOwner) described.m_nOwner = 0;
    return maker->MakeVisible(time, described);
}

CPoiObjectEventBlock* CPoiObserver::GetOrAddBlock(int turnIndex) {
    if (CPoiObjectEventBlock* found = FindBlock(turnIndex)) return found;
    auto block = std::make_unique<CPoiObjectEventBlock>(turnIndex);
    // Must run before the block joins the list, or the replay would find this empty block instead
    // of the earlier one. For turn 7 after a block of turn 5, it takes block 5's start state and
    // applies its events.
    ReplayStateToTime(static_cast<float>(turnIndex) + 0.0001f, block->m_stateStart);
    // With blocks 3 and 5, turn 4 is refused, while turn 3 was already found above.
    if (!m_lstBlocks.empty() && m_lstBlocks.back()->m_nTurnIndex > turnIndex) return nullptr;
    // An object's turns are much alike: room for as many events as its last
    // turn had, so that the list does not regrow from empty as the turn goes.
    block->m_lstEvents.reserve(m_lstBlocks.empty()
                                   ? kFirstBlockRoom
                                   : std::min(m_lstBlocks.back()->m_lstEvents.size(), kMostEventsForeseen));
    m_lstBlocks.push_back(std::move(block));
    // The list holds pointers, so this one survives later growth and ends when the block is
    // purged.
    return m_lstBlocks.back().get();
}

CPoiObjectEventBlock* CPoiObserver::FindBlock(int turnIndex) const {
    for (auto it = m_lstBlocks.rbegin(); it != m_lstBlocks.rend(); ++it)
        if ((*it)->m_nTurnIndex == turnIndex) return it->get();
    return nullptr;
}

// With blocks 3, 5 and 8, turn 7 gives block 5 and turn 2 gives null.
CPoiObjectEventBlock* CPoiObserver::FindBlockAtOrBefore(int turnIndex) const {
    CPoiObjectEventBlock* best = nullptr;
    for (const auto& block : m_lstBlocks)
        if (block->m_nTurnIndex <= turnIndex && (!best || block->m_nTurnIndex > best->m_nTurnIndex)) best = block.get();
    return best;
}

// Purging blocks 3, 5 and 8 up to turn 5 leaves 8; a replay to 6.0 then finds no block and resets
// the state. The newest block stays even if its turn is covered.
void CPoiObserver::PurgeBlocksUpTo(int lastTurn) {
    while (m_lstBlocks.size() > 1 && m_lstBlocks.front()->m_nTurnIndex <= lastTurn)
        m_lstBlocks.erase(m_lstBlocks.begin());
}

void CPoiObserver::ReplayStateToTime(float time, CPoiObjectState& state) const {
    // Read first, because CopyFrom overwrites m_tLastEvent.
    const float t0 = state.m_tLastEvent;
    CPoiObjectEventBlock* block = FindBlockAtOrBefore(RoundedTurnOf(time));
    const CPoiObjectEventBlock* startBlock = FindBlockAtOrBefore(RoundedTurnOf(t0));
    if (!block) {
        state.Reset();
        return;
    }
    // A block's start state already contains the earlier turns, so blocks in between need no
    // replay. Within the same block the state is kept: from 7.2 to 7.8, events at 7.1, 7.5 and 7.9
    // yield only the one at 7.5.
    if (block != startBlock) state.CopyFrom(block->m_stateStart);
    if (!m_pObject) return;
    for (const CGameEventRef& event : block->m_lstEvents)
        if (t0 < event->m_fTime && event->m_fTime <= time) event->ApplyToState(*m_pObject, state);
}

// The newest deciding event wins: a loss or death gives its own time, a sighting gives the world's
// time. With none of these the result is 0.
float CPoiObserver::GetLostSightTime() const {
    if (m_state.m_bShown) return WorldTime(m_pObject);
    for (auto it = m_lstBlocks.rbegin(); it != m_lstBlocks.rend(); ++it) {
        const auto& events = (*it)->m_lstEvents;
        for (auto e = events.rbegin(); e != events.rend(); ++e) {
            const EGameEventKind kind = (*e)->GetKind();
            if (kind == EGameEventKind::NonVisible || kind == EGameEventKind::Death) return (*e)->m_fTime;
            if (kind == EGameEventKind::Visible) return WorldTime(m_pObject);
        }
    }
    return 0.0f;
}

// Tests the observer's own flag, whereas GetLostSightTime starts from the snapshot's m_bShown.
float CPoiObserver::GetCurrentTime() const { return m_bVisible ? WorldTime(m_pObject) : GetLostSightTime(); }

// The result is a bare pointer that does not keep the event alive; purging its block may end it.
const CGameEvent* CPoiObserver::FindNewest(EGameEventKind kind) const {
    for (auto it = m_lstBlocks.rbegin(); it != m_lstBlocks.rend(); ++it) {
        const auto& events = (*it)->m_lstEvents;
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if ((*e)->GetKind() == kind) return e->Get();
    }
    return nullptr;
}

const CGameEvent* CPoiObserver::GetLastVisibleEvent() const { return FindNewest(EGameEventKind::Visible); }

const CGameEvent* CPoiObserver::GetLastCombatHit() const { return FindNewest(EGameEventKind::CombatHit); }

const CGameEvent* CPoiObserver::GetFirstVisibleEvent() const {
    for (const auto& block : m_lstBlocks)
        for (const CGameEventRef& event : block->m_lstEvents)
            if (event->GetKind() == EGameEventKind::Visible) return event.Get();
    return nullptr;
}

// 0 means no event as well as turn 0. Rounding can name the turn after the block's: 12.9996 gives
// 13.
int CPoiObserver::GetFirstEventTurn() const {
    if (m_lstBlocks.empty() || m_lstBlocks.front()->m_lstEvents.empty()) return 0;
    return RoundedTurnOf(m_lstBlocks.front()->m_lstEvents.front()->m_fTime);
}

// Looks at the first event of each block and passes over InitialState: with that at 0.0 and a
// sighting opening block 3 at 3.4, the result is 3.4. If every block opens with InitialState, the
// last one's time is returned; an empty block ends the search with 0.
float CPoiObserver::GetFirstEventTime() const {
    float time = 0.0f;
    for (const auto& block : m_lstBlocks) {
        if (block->m_lstEvents.empty()) return 0.0f;
        const CGameEvent& first = *block->m_lstEvents.front();
        time = first.m_fTime;
        if (first.GetKind() != EGameEventKind::InitialState) return time;
    }
    return time;
}

// One moment of sight within the turn is enough.
bool CPoiObserver::WasVisibleInTurn(int turnIndex) const {
    if (const CPoiObjectEventBlock* block = FindBlock(turnIndex)) {
        if (block->m_stateStart.m_bShown) return true;
        return std::any_of(block->m_lstEvents.begin(), block->m_lstEvents.end(),
                           [](const CGameEventRef& e) { return e->GetKind() == EGameEventKind::Visible; });
    }
    // A turn without a block inherits the sight that the earlier block ended with: seen at 5.2 and
    // lost at 5.8 makes turn 6 false, without the loss it is true.
    const CPoiObjectEventBlock* earlier = FindBlockAtOrBefore(turnIndex);
    if (!earlier) return false;
    bool seen = earlier->m_stateStart.m_bShown;
    for (const CGameEventRef& event : earlier->m_lstEvents) {
        if (event->GetKind() == EGameEventKind::Visible) seen = true;
        if (event->GetKind() == EGameEventKind::NonVisible) seen = false;
    }
    return seen;
}

// Appends to out without clearing it; the pointers are not owning.
void CPoiObserver::CollectBuildComplete2Events(int turnIndex, std::vector<const CGameEvent*>& out) const {
    if (const CPoiObjectEventBlock* block = FindBlock(turnIndex))
        for (const CGameEventRef& event : block->m_lstEvents)
            if (event->GetKind() == EGameEventKind::BuildComplete2) out.push_back(event.Get());
}
