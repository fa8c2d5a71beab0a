/*
 * Joins the event kinds to the system in two directions. For reading, RegisterGameEventKinds files
 * creators under the tag or class id that starts a kind's frame, and leaves the city kinds to
 * RegisterCityGameEventKinds. For raising, it installs g_Maker, whose methods build an event, fill
 * in its time and fields and return it with one reference held. The remaining functions are
 * helpers that bound values read from a stream, convert amounts and look up objects in the world.
 */
#include "objects/GameEventKinds.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "objects/GameEventRegistry.h"
#include "objects/GameEventsCity.h"
#include "objects/GameEventsCombat.h"
#include "objects/GameEventsOwnership.h"
#include "objects/GameEventsSight.h"
#include "objects/GameEventsUnit.h"
#include "objects/PoiObject.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"

namespace {

constexpr int kHighestPlayerNumber = 10;

// Both bounds are allowed. The value is consumed even when it is refused, and the caller learns of
// the refusal only from the overrun flag, since 0 can also be a valid result. For example, -1
// passes as a flag player but, read as an owner, gives 0 and marks the stream.
int32_t ReadInRange(CByteStream& stream, int32_t lowest, int32_t highest) {
    const int32_t value = stream.GetInt32();
    if (value < lowest || value > highest) {
        stream.SetOverrun();
        return 0;
    }
    return value;
}

// A starvation record of old saves ("Xa"): read whole so the next record
// lines up, then dropped.
class CDroppedStarvation : public CGameEvent {
public:
    // The order must match CGameEventStarvation::Write: tag, id, two floats, base tail. One field
    // too few or too many would shift every record after it.
    void Read(CByteStream& stream) override {
        stream.GetStringA();
        stream.GetInt32();  // city id
        stream.GetFloat();  // starved amount
        stream.GetFloat();  // population
        ReadBase(stream);
    }
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override {
        (void)object;
        (void)state;
    }
};

std::unique_ptr<CStreamObject> ReadAndDropStarvation(CByteStream& stream, CWorldDesc* pWorld) {
    // Called only to move the cursor past the record; the event it returns is a temporary and is
    // freed at the end of this statement.
    CreateGameEventOfKind<CDroppedStarvation>(stream, pWorld);
    return nullptr;
}

// Has no data of its own, so one instance serves all callers. A new event starts with no
// references, and the CGameEventRef built in each return takes the first one; without it nothing
// would free the event.
class CGameEventKindsMaker : public IGameEventMaker {
public:
    CGameEventRef MakeVisible(float time, const CPoiObjectState& described) override {
        auto* event = new CGameEventVisible;
        event->m_fTime = time;
        event->DescribeFrom(described);
        return CGameEventRef(event);
    }
    CGameEventRef MakeNonVisible(float time) override { return Timed<CGameEventNonVisible>(time); }
    CGameEventRef MakeBlueGhostVisible(float time) override { return Timed<CGameEventBlueGhostVisible>(time); }
    CGameEventRef MakeLocation(float time, float x, float y) override {
        auto* event = new CGameEventLocation;
        event->m_fTime = time;
        event->m_fX = x;
        event->m_fY = y;
        return CGameEventRef(event);
    }
    CGameEventRef MakeDeath(float time, int cause) override {
        auto* event = new CGameEventDeath;
        event->m_fTime = time;
        event->m_nCause = cause;
        return CGameEventRef(event);
    }
    CGameEventRef MakeCapture(float time, int newOwner) override {
        return NewOwner<CGameEventCapture>(time, newOwner);
    }
    CGameEventRef MakeTransferOwnership(float time, int newOwner) override {
        return NewOwner<CGameEventTransferOwnership>(time, newOwner);
    }
    // Repairs are the units' kind; until it joins, no repair is recorded.
    CGameEventRef MakeRepair(float time, int newHitPoints) override {
        auto* event = new CGameEventRepair2;
        event->m_fTime = time;
        event->m_nStrength = newHitPoints;
        return CGameEventRef(event);
    }
    CGameEventRef MakeLaunch(float time) override { return Timed<CGameEventLaunch>(time); }
    CGameEventRef MakeBeginCombat(float time, int objectId, int opponentId) override {
        return Pair<CGameEventBeginCombat>(time, objectId, opponentId);
    }
    CGameEventRef MakeEndCombat(float time, int objectId, int opponentId) override {
        return Pair<CGameEventEndCombat>(time, objectId, opponentId);
    }
    CGameEventRef MakeContainment(float time, int movingId, int oldContainerId, int newContainerId, float x,
                                  float y) override {
        // Containment changes are raised as the second kind only; the first stays registered below
        // so that its records can still be read.
        auto* event = new CGameEventContainment2;
        event->m_fTime = time;
        event->m_nMovingId = movingId;
        event->m_nOldContainerId = oldContainerId;
        event->m_nNewContainerId = newContainerId;
        event->m_fX = x;
        event->m_fY = y;
        return CGameEventRef(event);
    }
    CGameEventRef MakeAnimation(float time, const CString& name, int targetId, int facing) override {
        auto* event = new CGameEventPoiObjectAnimation;
        event->m_fTime = time;
        event->m_strName = name;
        // This kind's fields have general names: m_nValue carries the target id and m_nSecondValue
        // the facing.
        event->m_nValue = targetId;
        event->m_nSecondValue = facing;
        return CGameEventRef(event);
    }

private:
    template <class TEvent>
    static CGameEventRef Timed(float time) {
        auto* event = new TEvent;
        event->m_fTime = time;
        return CGameEventRef(event);
    }
    // Serves kinds that have an m_nNewOwner field. Capture and transfer differ here only in the
    // class that is created.
    template <class TEvent>
    static CGameEventRef NewOwner(float time, int newOwner) {
        auto* event = new TEvent;
        event->m_fTime = time;
        event->m_nNewOwner = newOwner;
        return CGameEventRef(event);
    }
    template <class TEvent>
    static CGameEventRef Pair(float time, int objectId, int opponentId) {
        auto* event = new TEvent;
        event->m_fTime = time;
        event->m_nObjectId = objectId;
        event->m_nOpponentId = opponentId;
        return CGameEventRef(event);
    }
};

// The registry keeps just a pointer to the maker, so it needs static storage to outlive the
// registration call.
CGameEventKindsMaker g_Maker;

}  // namespace

void RegisterGameEventKinds() {
    RegisterGameEventTag<CGameEventInitialState>(SaveTag::CGameEventInitialState);
    RegisterGameEventTag<CGameEventVisible>(SaveTag::CGameEventVisible);
    RegisterGameEventTag<CGameEventNonVisible>(SaveTag::CGameEventNonVisible);
    RegisterGameEventTag<CGameEventBlueGhostVisible>(SaveTag::CGameEventBlueGhostVisible);
    RegisterGameEventClassId<CGameEventLocation>(ClassId::CGameEventLocation);
    RegisterGameEventClassId<CGameEventLocation3D>(ClassId::CGameEventLocation3D);
    RegisterGameEventClassId<CGameEventLocationAndMovement>(ClassId::CGameEventLocationAndMovement);
    RegisterGameEventTag<CGameEventPoiObjectState>(SaveTag::CGameEventPoiObjectState);
    RegisterGameEventTag<CGameEventBeginCombat>(SaveTag::CGameEventBeginCombat);
    RegisterGameEventTag<CGameEventEndCombat>(SaveTag::CGameEventEndCombat);
    RegisterGameEventTag<CGameEventCombatOccurred>(SaveTag::CGameEventCombatOccurred);
    RegisterGameEventTag<CGameEventCombatHit>(SaveTag::CGameEventCombatHit);
    RegisterGameEventTag<CGameEventDeath>(SaveTag::CGameEventDeath);
    RegisterGameEventTag<CGameEventContainment>(SaveTag::CGameEventContainment);
    RegisterGameEventClassId<CGameEventContainment2>(ClassId::CGameEventContainment2);
    RegisterGameEventTag<CGameEventLaunch>(SaveTag::CGameEventLaunch);
    RegisterGameEventTag<CGameEventEntrenched>(SaveTag::CGameEventEntrenched);
    // A transfer and a capture share "XX"; what is read back is a capture.
    RegisterGameEventTag<CGameEventCapture>(SaveTag::CGameEventCapture);
    // Filed with its own creator instead of CreateGameEventOfKind, so the record is consumed but
    // no event comes out of it.
    RegisterGameEventTag(SaveTag::CGameEventStarvation, &ReadAndDropStarvation);
    RegisterGameEventClassId<CGameEventPoiObjectAnimation>(ClassId::CGameEventPoiObjectAnimation);
    RegisterGameEventTag<CGameEventRepair>(SaveTag::CGameEventRepair);
    RegisterGameEventTag<CGameEventRepair2>(SaveTag::CGameEventRepair2);
    RegisterGameEventTag<CGameEventUpgrade>(SaveTag::CGameEventUpgrade);
    RegisterGameEventTag<CGameEventBeginOrEndBuildingAirfield>(SaveTag::CGameEventBeginOrEndBuildingAirfield);
    RegisterCityGameEventKinds();
    // Once the maker is set, objects can raise events of their own.
    SetGameEventMaker(&g_Maker);
}

int32_t ReadOwnerNumber(CByteStream& stream) { return ReadInRange(stream, 0, kHighestPlayerNumber); }

int32_t ReadFlagPlayer(CByteStream& stream) { return ReadInRange(stream, -1, kHighestPlayerNumber); }

// A minBytes below 1 is raised to 1, so that the check always has a positive element size to work
// with. A refused count comes back as 0, and a loop over the elements then does nothing.
int32_t ReadElementCount(CByteStream& stream, int minBytes) {
    int32_t count = 0;
    return qel::save::ReadCount(stream, std::max(minBytes, 1), count) ? count : 0;
}

int TruncateAmount(float amount) {
    // NaN is the one value that is not equal to itself. It has to be caught first, as it would
    // pass both range tests below and reach the cast.
    if (!(amount == amount)) return 0;
    // 2147483520 is the largest float below 2^31, where neighbouring floats lie 128 apart, so
    // anything that reaches the cast fits an int. 3e9 gives INT32_MAX, while 7.9 gives 7 and -7.9
    // gives -7.
    if (amount >= 2147483520.0f) return INT32_MAX;
    if (amount <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(amount);
}

CPoiObject* FindWorldObject(const CPoiObject& object, int id) {
    if (id == 0) return nullptr;
    // The object's own id is answered without asking the world, so this works even for an object
    // that is in none. The const_cast hands back a changeable pointer to an object that was passed
    // as const.
    if (id == object.GetObjectId()) return const_cast<CPoiObject*>(&object);
    CWorldDesc* world = object.GetWorld();
    // The cast also gives null when the id belongs to something in the world that is not a
    // CPoiObject, so callers must check the result.
    return world ? dynamic_cast<CPoiObject*>(world->GetPoi(id)) : nullptr;
}

// An object without a world counts as not being on the server.
bool IsOnServerWorld(const CPoiObject& object) {
    const CWorldDesc* world = object.GetWorld();
    return world && world->IsServerWorld();
}

void UpdateOrdersTargetingOnServer(CPoiObject& object) {
    // GetWorld() cannot be null here, because IsOnServerWorld has already answered false for an
    // object without a world.
    if (IsOnServerWorld(object)) object.GetWorld()->UpdateOrdersTargeting(object.GetObjectId());
}
