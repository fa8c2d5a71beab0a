/*
 * Keeps the life and the shared byte form of events: it counts the live ones, frees an event when
 * its last reference goes, and reads and writes the nine-byte tail. ReadGameEvent turns the bytes
 * at the cursor into one event, and ownership then passes from a unique_ptr to the reference
 * count. Bytes that yield no event mark the stream overrun, unless the reader reports a discarded
 * record.
 */
#include "objects/GameEvent.h"

#include "core/ByteStream.h"
#include "core/ObjectReader.h"
#include "core/SpreadCount.h"
#include "objects/EventMemory.h"

namespace {
// The passes make events on every thread at once.
qel::CSpreadCount g_LiveEvents;
}

CGameEvent::CGameEvent() { g_LiveEvents.Add(1); }

CGameEvent::~CGameEvent() { g_LiveEvents.Add(-1); }

void* CGameEvent::operator new(size_t size) { return qel::NewEventObject(size); }

void CGameEvent::operator delete(void* event, size_t size) noexcept { qel::DeleteEventObject(event, size); }

// A copy is a new event: it starts without holders.
CGameEvent::CGameEvent(const CGameEvent& other)
    : CStreamObject(other), m_fTime(other.m_fTime), m_uDeliveredMask(other.m_uDeliveredMask),
      m_bApplied(other.m_bApplied) {
    g_LiveEvents.Add(1);
}

CGameEvent& CGameEvent::operator=(const CGameEvent& other) {
    // m_iRefs stays as it is: whoever holds this event still holds it after its contents change.
    m_fTime = other.m_fTime;
    m_uDeliveredMask = other.m_uDeliveredMask;
    m_bApplied = other.m_bApplied;
    return *this;
}

void CGameEvent::Release() const {
    // fetch_sub returns the count before the drop, so 1 means this was the last holder. The
    // acquire-release order makes the other threads' earlier writes to the event visible before it
    // is deleted.
    if (m_iRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int CGameEvent::GetLiveCount() { return static_cast<int>(g_LiveEvents.Get()); }

void CGameEvent::Write(CByteStream& stream) const { WriteBase(stream); }

void CGameEvent::Read(CByteStream& stream) { ReadBase(stream); }

void CGameEvent::WriteBase(CByteStream& stream) const {
    // Nine bytes: float 4, int32 4, bool 1. A field added to PutBase must also change kBaseBytes
    // and ReadBase.
    qel::CFixedPut<kBaseBytes> put(stream);
    PutBase(put);
}

void CGameEvent::ReadBase(CByteStream& stream) {
    m_fTime = stream.GetFloat();
    m_uDeliveredMask = static_cast<uint32_t>(stream.GetInt32());
    m_bApplied = stream.GetBool();
}

int CGameEvent::GetTurnIndex() const {
    // Times come from outside bytes too: keep the cast defined.
    if (!(m_fTime > -2.0e9f && m_fTime < 2.0e9f)) return 0;
    // 12.75 gives turn 12, and -0.5 gives 0.
    return static_cast<int>(m_fTime);
}

bool CGameEvent::IsSentTo(int player) const {
    return player >= 0 && player < 32 && (m_uDeliveredMask >> player & 1u) != 0;
}

void CGameEvent::MarkSentTo(int player) {
    if (player >= 0 && player < 32) m_uDeliveredMask |= 1u << player;
}

CGameEventRef ReadGameEvent(CByteStream& stream, CWorldDesc* pWorld, EObjectRead* pStatus) {
    EObjectRead status = EObjectRead::Unknown;
    std::unique_ptr<CStreamObject> object = stream.GetRemaining() > 0 ? stream.ReadObject(pWorld, &status) : nullptr;
    if (!object) {
        // An unknown event has no length: nothing after it can be found.
        if (status != EObjectRead::Discarded) {
            status = EObjectRead::Unknown;
            stream.SetOverrun();
        }
        if (pStatus) *pStatus = status;
        return {};
    }
    auto* event = dynamic_cast<CGameEvent*>(object.get());
    if (!event) {
        stream.SetOverrun();
        if (pStatus) *pStatus = EObjectRead::Unknown;
        return {};
    }
    // From here the reference count alone owns the event. On the failed cast above, the unique_ptr
    // still frees the object.
    object.release();
    if (pStatus) *pStatus = EObjectRead::Object;
    return CGameEventRef(event);
}
