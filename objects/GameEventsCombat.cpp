/*
 * Saves, loads and applies the events that change who fights, what is damaged or dead, who carries
 * whom, and whether an object is launched or entrenched. Each Write puts a tag or class id first,
 * then its own fields, then the base tail; the matching Read takes them back in that order, so the
 * two must change together. ApplyToState edits the recorded snapshot of an object and ends by
 * stamping it with the event's time, while ApplyToObject and PlayEffect act on live objects. The
 * containment events also look up other objects by id, since one move can touch three of them.
 */
#include "objects/GameEventsCombat.h"

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/ObjectReader.h"
#include "objects/GameEventKinds.h"
#include "objects/PoiObject.h"
#include "world/WorldObjects.h"

// Begin and end of combat

void CGameEventCombatPair::WritePair(CByteStream& stream, const char* tag) const {
    // The tag goes to the stream by itself, outside the fixed put, so the 8 below counts only the
    // two ids.
    stream.WriteTag(tag);
    qel::CFixedPut<8 + kBaseBytes> put(stream);
    put.Int32(m_nObjectId).Int32(m_nOpponentId);
    PutBase(put);
}

void CGameEventCombatPair::ReadPair(CByteStream& stream) {
    // The tag is consumed and dropped: the class is already chosen by now, and the ids start right
    // behind it.
    stream.GetStringA();
    m_nObjectId = stream.GetInt32();
    m_nOpponentId = stream.GetInt32();
    ReadBase(stream);
}

void CGameEventBeginCombat::Write(CByteStream& stream) const { WritePair(stream, SaveTag::CGameEventBeginCombat); }

void CGameEventBeginCombat::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    // The opponent id is added without comparing it to the object's own id, so the event must name
    // the opponent as seen from the object that receives it.
    state.m_lstOpponents.AddSorted(m_nOpponentId);
    state.m_tLastEvent = m_fTime;
}

void CGameEventEndCombat::Write(CByteStream& stream) const { WritePair(stream, SaveTag::CGameEventEndCombat); }

void CGameEventEndCombat::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    // An object never leaves combat with itself.
    const int self = object.GetObjectId();
    // Testing both ids lets either side apply the same event: for the pair 7 and 9, object 7 drops
    // 9 and object 9 drops 7.
    if (m_nObjectId != self) state.m_lstOpponents.Remove(m_nObjectId);
    if (m_nOpponentId != self) state.m_lstOpponents.Remove(m_nOpponentId);
    state.m_tLastEvent = m_fTime;
}

// CGameEventCombatOccurred

void CGameEventCombatOccurred::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventCombatOccurred);
    stream.WriteInt32(m_nFirstId);
    stream.WriteInt32(m_nSecondId);
    // The unused values still take their 8 bytes, because Read expects them before the base tail.
    stream.WriteInt32(m_nUnused1);
    stream.WriteInt32(m_nUnused2);
    WriteBase(stream);
}

void CGameEventCombatOccurred::Read(CByteStream& stream) {
    stream.GetStringA();
    m_nFirstId = stream.GetInt32();
    m_nSecondId = stream.GetInt32();
    m_nUnused1 = stream.GetInt32();
    m_nUnused2 = stream.GetInt32();
    ReadBase(stream);
}

void CGameEventCombatOccurred::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    const int self = object.GetObjectId();
    // The pair has no fixed direction. With ids 7 and 9, object 7 records 9 as its last opponent
    // and object 9 records 7; an object that is neither gets only the new event time.
    if (self == m_nFirstId) {
        state.m_nLastOpponent = m_nSecondId;
        state.m_tLastCombat = m_fTime;
    } else if (self == m_nSecondId) {
        state.m_nLastOpponent = m_nFirstId;
        state.m_tLastCombat = m_fTime;
    }
    state.m_tLastEvent = m_fTime;
}

// CGameEventCombatHit

void CGameEventCombatHit::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventCombatHit);
    {
        // Marker 4, version 1, four int32 16, hit kind 1, four floats 16 and count 4 make 42
        // bytes, and the size must follow the puts below. The block closes this put before the
        // names are written, since they have no fixed length.
        qel::CFixedPut<4 + 1 + 16 + 1 + 16 + 4> put(stream);
        put.Int32(kVersionMarker).Byte(kVersion);
        put.Int32(m_Hit.m_iAttackerId).Int32(m_Hit.m_iTargetId).Int32(m_Hit.m_iHitPointsBefore);
        put.Int32(m_Hit.m_iHitPointsAfter).Byte(static_cast<uint8_t>(m_Hit.m_iHitKind));
        put.Float(m_Hit.m_fPopulationBefore).Float(m_Hit.m_fPopulationAfter);
        put.Float(m_Hit.m_fRefugeesBefore).Float(m_Hit.m_fRefugeesAfter);
        put.Int32(static_cast<int32_t>(m_Hit.m_DestroyedBuildings.size()));
    }
    for (const CString& name : m_Hit.m_DestroyedBuildings) stream.WriteAnsiString(name);
    // A second put takes what follows the names: one float and two int32 make the 12 bytes, then
    // comes the base tail.
    qel::CFixedPut<12 + kBaseBytes> put(stream);
    put.Float(m_Hit.m_fProductionDamage).Int32(m_nReserved1).Int32(m_nReserved2);
    PutBase(put);
}

void CGameEventCombatHit::Read(CByteStream& stream) {
    stream.GetStringA();
    int version = 1;
    // Version 1 has the attacker id in this place, so the value is only peeked at. Without the
    // marker nothing is consumed, and the same four bytes are read as the attacker id below. The
    // length test keeps the peek within the stream.
    if (stream.GetRemaining() >= 4 && stream.PeekInt32() == kVersionMarker) {
        stream.GetInt32();
        version = stream.GetByte();
    }
    m_Hit.m_iAttackerId = stream.GetInt32();
    m_Hit.m_iTargetId = stream.GetInt32();
    m_Hit.m_iHitPointsBefore = stream.GetInt32();
    m_Hit.m_iHitPointsAfter = stream.GetInt32();
    m_Hit.m_iHitKind = stream.GetByte();
    m_Hit.m_fPopulationBefore = stream.GetFloat();
    m_Hit.m_fPopulationAfter = stream.GetFloat();
    // A version 1 record goes straight from the population to the building count, so the two
    // refugee values keep what they had.
    if (version > 1) {
        m_Hit.m_fRefugeesBefore = stream.GetFloat();
        m_Hit.m_fRefugeesAfter = stream.GetFloat();
    }
    // Each name takes at least its closing 0 byte.
    const int count = ReadElementCount(stream, 1);
    // The overrun test ends the loop on a record that is cut short, instead of adding names up to
    // the stated count.
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        CString name;
        stream.ReadAnsiString(name);
        m_Hit.m_DestroyedBuildings.push_back(name);
    }
    m_Hit.m_fProductionDamage = stream.GetFloat();
    m_nReserved1 = stream.GetInt32();
    m_nReserved2 = stream.GetInt32();
    ReadBase(stream);
}

void CGameEventCombatHit::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    if (m_Hit.m_iTargetId == object.GetObjectId()) {
        // Equal values mean that the hit did not change the population, so the snapshot keeps its
        // own figure even where the event's differs.
        if (m_Hit.m_fPopulationAfter != m_Hit.m_fPopulationBefore) state.m_fPopulation = m_Hit.m_fPopulationAfter;
        // Only these two kinds carry hit points over. A damaging hit from 10 to 6 leaves 6 in the
        // snapshot; a capture or a hit with city effects only leaves the old number.
        if (m_Hit.m_iHitKind == enumHitDamaged || m_Hit.m_iHitKind == enumHitDestroyed) {
            state.m_nHitPoints = m_Hit.m_iHitPointsAfter;
        }
    }
    state.m_tLastEvent = m_fTime;
}

void CGameEventCombatHit::PlayEffect(CPoiObject& object) {
    // Both tests count: an object that is only the attacker does not flash, and neither does a
    // target that was captured or destroyed.
    if (m_Hit.m_iTargetId == object.GetObjectId() && m_Hit.m_iHitKind == enumHitDamaged) {
        object.StartHitFlash();
    }
}

// CGameEventDeath

void CGameEventDeath::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventDeath);
    qel::CFixedPut<4 + kBaseBytes> put(stream);
    put.Int32(m_nCause);
    PutBase(put);
}

void CGameEventDeath::Read(CByteStream& stream) {
    stream.GetStringA();
    m_nCause = stream.GetInt32();
    ReadBase(stream);
}

// Death also counts as losing sight, so the shown mark and the time of lost sight change too. The
// alive mark and the hit points are separate fields and are set together, so that code reading
// either one finds the object dead.
void CGameEventDeath::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    state.m_bShown = false;
    state.m_tLostSight = m_fTime;
    state.m_nDeathCause = m_nCause;
    state.m_bAlive = false;
    state.m_nHitPoints = 0;
    UpdateOrdersTargetingOnServer(object);
    state.m_tLastEvent = m_fTime;
}

// Containment

namespace {

// Puts a moved object at the container's position; a mobile stands still there.
void PlaceMovedObject(CPoiObject& moving, float x, float y) {
    moving.SetPosition(x, y);
    if (moving.IsMobileKind()) moving.SetMotion(0.0f, x, y, 0.0f, 0.0f);
}

// A unit group is never a base of what it carries.
bool CountsAsBase(const CPoiObject* container) { return container && container->GetKind() != enumPoiUnitGroup; }

// The snapshot of the moving object after a container change.
void MoveStateInto(const CPoiObject& object, CPoiObjectState& state, int containerId, float x, float y) {
    // Id 0 means no container; the object then just stands at the given point.
    state.m_nContainer = containerId;
    state.SetStill(x, y);
    // The last base changes only if the new container is found and is not a unit group. Leaving to
    // 0, joining a group or an id that finds no object keeps the earlier base.
    if (containerId > 0 && CountsAsBase(FindWorldObject(object, containerId))) state.m_nLastBase = containerId;
}

}  // namespace

void CGameEventContainment::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventContainment);
    stream.WriteInt32(m_nMovingId);
    stream.WriteInt32(m_nNewContainerId);
    stream.WriteFloat(m_fX);
    stream.WriteFloat(m_fY);
    WriteBase(stream);
}

void CGameEventContainment::Read(CByteStream& stream) {
    stream.GetStringA();
    m_nMovingId = stream.GetInt32();
    m_nNewContainerId = stream.GetInt32();
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    ReadBase(stream);
}

// The record does not name the container being left, so the receiver's role follows from the ids.
// With new container 0, a receiver other than the moving object drops it; a receiver that is the
// new container takes it in; the moving object itself enters and is then placed.
void CGameEventContainment::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    const int self = object.GetObjectId();
    CPoiObject* moving = FindWorldObject(object, m_nMovingId);
    if (m_nNewContainerId == 0 && self != m_nMovingId && moving) object.RemoveCarried(*moving);
    // Entering links both ways and refuses a container inside the object.
    if (self == m_nNewContainerId && moving) moving->EnterContainer(self);
    if (self != m_nMovingId) return;
    // Reached only if the object is named as its own container: the event is marked applied and
    // nothing is placed.
    if (m_nNewContainerId == self) {
        m_bApplied = true;
        return;
    }
    object.EnterContainer(m_nNewContainerId);
    CPoiObject* container = object.GetContainer();
    // Entering can be refused, so the result is read back and the object is placed only if its
    // container really lists it.
    if (container && container->IsCarrying(object)) PlaceMovedObject(object, m_fX, m_fY);
}

void CGameEventContainment::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    const int self = object.GetObjectId();
    if (m_nNewContainerId == 0 && self != m_nMovingId) state.m_lstCarried.Remove(m_nMovingId);
    if (self == m_nNewContainerId) state.m_lstCarried.AddSorted(m_nMovingId);
    // If the snapshot already names this container, its position and last base stay as they are.
    if (self == m_nMovingId && state.m_nContainer != m_nNewContainerId) {
        MoveStateInto(object, state, m_nNewContainerId, m_fX, m_fY);
    }
    state.m_tLastEvent = m_fTime;
}

bool CGameEventContainment::GetEventPosition(float& x, float& y) const {
    x = m_fX;
    y = m_fY;
    return true;
}

void CGameEventContainment2::Write(CByteStream& stream) const {
    // The class id takes 4 bytes, the three int32 and two floats 20, so the whole record goes out
    // in one put.
    qel::CFixedPut<4 + 20 + kBaseBytes> put(stream);
    put.ClassId(ClassId::CGameEventContainment2).Int32(m_nMovingId).Int32(m_nOldContainerId).Int32(m_nNewContainerId);
    put.Float(m_fX).Float(m_fY);
    PutBase(put);
}

void CGameEventContainment2::Read(CByteStream& stream) {
    SkipClassId(stream, ClassId::CGameEventContainment2);
    m_nMovingId = stream.GetInt32();
    m_nOldContainerId = stream.GetInt32();
    m_nNewContainerId = stream.GetInt32();
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    ReadBase(stream);
}

void CGameEventContainment2::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    CPoiObject* moving = FindWorldObject(object, m_nMovingId);
    CPoiObject* oldContainer = FindWorldObject(object, m_nOldContainerId);
    CPoiObject* newContainer = FindWorldObject(object, m_nNewContainerId);
    // The old container lets go first, so that the entry below starts without the old link in its
    // list.
    if (oldContainer && moving) oldContainer->RemoveCarried(*moving);
    if (!moving) return;
    // Entering links both ways and refuses a container inside the moving
    // object; a mobile takes a container other than a unit group as its base.
    if (moving->GetContainerId() != m_nNewContainerId || (newContainer && !newContainer->IsCarrying(*moving))) {
        moving->EnterContainer(m_nNewContainerId);
    }
    // Stops here after a move to no container or a refused entry, so the base and the position
    // change only when the entry is confirmed.
    if (!newContainer || !newContainer->IsCarrying(*moving)) return;
    if (moving->IsMobileKind() && CountsAsBase(newContainer)) moving->SetLastBase(m_nNewContainerId);
    PlaceMovedObject(*moving, m_fX, m_fY);
}

void CGameEventContainment2::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    const int self = object.GetObjectId();
    if (self == m_nOldContainerId) state.m_lstCarried.Remove(m_nMovingId);
    if (self == m_nNewContainerId) state.m_lstCarried.AddSorted(m_nMovingId);
    if (self == m_nMovingId) {
        // The container can already be right; then only the standing point is renewed and the last
        // base is left alone.
        if (state.m_nContainer == m_nNewContainerId) {
            state.SetStill(m_fX, m_fY);
        } else {
            MoveStateInto(object, state, m_nNewContainerId, m_fX, m_fY);
        }
    }
    state.m_tLastEvent = m_fTime;
}

bool CGameEventContainment2::GetEventPosition(float& x, float& y) const {
    x = m_fX;
    y = m_fY;
    return true;
}

// CGameEventLaunch

void CGameEventLaunch::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventLaunch);
    WriteBase(stream);
}

void CGameEventLaunch::Read(CByteStream& stream) {
    stream.GetStringA();
    ReadBase(stream);
}

void CGameEventLaunch::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_bLaunched = true;
    // The take-off time is the event's own time, which is why the record needs no field besides
    // the base tail.
    state.m_fLaunchTime = m_fTime;
    state.m_fLaunchValue = 0.0f;
    state.m_tLastEvent = m_fTime;
}

// CGameEventEntrenched

void CGameEventEntrenched::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventEntrenched);
    qel::CFixedPut<1 + kBaseBytes> put(stream);
    put.Bool(m_bEntrenched);
    PutBase(put);
}

void CGameEventEntrenched::Read(CByteStream& stream) {
    stream.GetStringA();
    m_bEntrenched = stream.GetBool();
    ReadBase(stream);
}

void CGameEventEntrenched::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_bEntrenched = m_bEntrenched;
    state.m_tLastEvent = m_fTime;
}
