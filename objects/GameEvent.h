// CGameEvent: the base of every time-stamped happening recorded on a map
// object. Each kind writes its own header and fields, then the base tail
// (time, delivered mask, applied). Events are reference-counted: every holder
// (observer block, combat record, flat, update list, message) holds one
// reference through CGameEventRef, and the event is freed when the last one
// lets go, so one event can sit in the blocks of several observers at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/StreamObject.h"
#include "platform/String.h"

class CByteStream;
class CPoiObject;
class CPoiObjectState;
class CWorldDesc;
enum class EObjectRead : int;

// Which kind an event is; the objects dispatch on it instead of on classes.
enum class EGameEventKind : int {
    Other,
    InitialState,
    Visible,
    NonVisible,
    BlueGhostVisible,
    Location,
    Location3D,
    LocationAndMovement,
    PoiObjectState,
    BeginCombat,
    EndCombat,
    CombatOccurred,
    CombatHit,
    Death,
    Containment,
    Containment2,
    Launch,
    Entrenched,
    Repair,
    Repair2,
    Upgrade,
    BuildComplete,
    BuildComplete2,
    BeginOrEndBuildingAirfield,
    PopulationChange,
    Starvation,
    Starvation2,
    FoodAvailability,
    OilAvailability,
    IronAvailability,
    TransferOwnership,
    Capture,
    PoiObjectAnimation,
};

// Combat hit kinds.
enum ECombatHitKind : int {
    enumHitCityEffects = 0,
    enumHitDamaged = 1,
    enumHitCaptured = 2,
    enumHitDestroyed = 3,
};

// The fields of a combat hit that the objects read (the hit kind owns them).
struct SCombatHitFacts {
    int32_t m_iAttackerId = 0;
    int32_t m_iTargetId = 0;
    int32_t m_iHitPointsBefore = 0;
    int32_t m_iHitPointsAfter = 0;
    int32_t m_iHitKind = 0;              // ECombatHitKind
    float m_fPopulationBefore = 0.0f;
    float m_fPopulationAfter = 0.0f;
    float m_fRefugeesBefore = 0.0f;      // the lost part of a city's population
    float m_fRefugeesAfter = 0.0f;
    float m_fProductionDamage = 0.0f;
    std::vector<CString> m_DestroyedBuildings;
};

class CGameEvent : public CStreamObject {
public:
    CGameEvent();
    ~CGameEvent() override;
    CGameEvent(const CGameEvent& other);
    CGameEvent& operator=(const CGameEvent& other);
    // Every kind takes its memory from the events' own (EventMemory.h).
    static void* operator new(size_t size);
    static void operator delete(void* event, size_t size) noexcept;

    // Reference counting (a new event has no reference; CGameEventRef adds them)
    void AddRef() const { m_iRefs.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the event deletes itself when none is left.
    void Release() const;
    int GetRefCount() const { return m_iRefs.load(std::memory_order_relaxed); }
    // Events alive in the process (for leak checks in tests and logs).
    static int GetLiveCount();

    // What every kind implements, in slot order
    // Writes the kind's header, fields and the base tail; the base writes the tail only.
    virtual void Write(CByteStream& stream) const;
    // Reads what Write wrote (header included); the base reads the tail only.
    // Bad data leaves the stream's overrun flag set.
    virtual void Read(CByteStream& stream);
    // Given to player 0's observer only.
    virtual bool IsServerOnly() const { return false; }
    // Given to the observers of player 0 and the owner only.
    virtual bool IsOwnerOnly() const { return false; }
    // The kind's own change to the live object (quiet on the server and while
    // a player's world applies an update; not quiet while it replays).
    virtual void ApplyToObject(bool quiet, CPoiObject& object) { (void)quiet; (void)object; }
    // The change to a player's snapshot of the object; ends by setting the
    // snapshot's last-event time where the kind says so.
    virtual void ApplyToState(CPoiObject& object, CPoiObjectState& state) = 0;
    // Starts the visual effect of the event (hits and animations only).
    virtual void PlayEffect(CPoiObject& object) { (void)object; }

    // What the objects read of the kinds (neutral answers by default)
    virtual EGameEventKind GetKind() const { return EGameEventKind::Other; }
    // The position a location, movement, visible or containment event carries.
    virtual bool GetEventPosition(float& x, float& y) const { (void)x; (void)y; return false; }
    // The velocity of a movement or visible event.
    virtual void GetEventVelocity(float& vx, float& vy) const { vx = vy = 0.0f; }
    // The new owner of a capture or transfer; -1 for other kinds.
    virtual int GetNewOwner() const { return -1; }
    // The cause of a death; 0 for other kinds.
    virtual int GetDeathCause() const { return 0; }
    // The two ids of a begin- or end-combat event.
    virtual void GetCombatIds(int& objectId, int& opponentId) const { objectId = opponentId = 0; }
    // The mark of an entrenched event.
    virtual bool GetEntrenchedMark() const { return false; }
    // The fields of a combat hit; null for other kinds.
    virtual const SCombatHitFacts* GetCombatHit() const { return nullptr; }

    // The base tail
    void WriteBase(CByteStream& stream) const;
    // The tail into a record claimed at once (qel::CFixedPut): its size, and the tail.
    static constexpr int kBaseBytes = 9;
    template <class Put>
    void PutBase(Put& put) const {
        put.Float(m_fTime).Int32(static_cast<int32_t>(m_uDeliveredMask)).Bool(m_bApplied);
    }
    void ReadBase(CByteStream& stream);
    // Turn of the event's time for the observers' blocks (truncated, no rounding).
    int GetTurnIndex() const;
    bool IsSentTo(int player) const;
    void MarkSentTo(int player);

    float m_fTime = 0.0f;           // game time: turn + fraction
    uint32_t m_uDeliveredMask = 0;  // bit n: delivered to player n (bit 0: the server's own view)
    bool m_bApplied = false;        // applied to the live object

private:
    mutable std::atomic<int> m_iRefs{0};
};

// One reference to an event; copies add references, destruction drops one.
class CGameEventRef {
public:
    CGameEventRef() = default;
    // Takes a reference on the event (a fresh event then has one).
    explicit CGameEventRef(CGameEvent* event) : m_p(event) {
        if (m_p) m_p->AddRef();
    }
    CGameEventRef(const CGameEventRef& other) : m_p(other.m_p) {
        if (m_p) m_p->AddRef();
    }
    CGameEventRef(CGameEventRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CGameEventRef& operator=(CGameEventRef other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CGameEventRef() {
        if (m_p) m_p->Release();
    }

    CGameEvent* Get() const { return m_p; }
    CGameEvent* operator->() const { return m_p; }
    CGameEvent& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Reset() { CGameEventRef().Swap(*this); }
    void Swap(CGameEventRef& other) noexcept { std::swap(m_p, other.m_p); }

private:
    CGameEvent* m_p = nullptr;
};

template <class TEvent, class... Args>
CGameEventRef MakeGameEvent(Args&&... args) {
    return CGameEventRef(new TEvent(std::forward<Args>(args)...));
}

// Reading events through the object reader
// The event at the cursor, or null: for a discarded record (status
// Discarded, the cursor past it), an unknown frame or a frame that is no
// event (status Unknown; the stream is then marked overrun, as the bytes of
// an unknown event cannot be skipped).
CGameEventRef ReadGameEvent(CByteStream& stream, CWorldDesc* pWorld, EObjectRead* pStatus = nullptr);
