/*
 * Saves, loads and applies the events that tell where an object is and what is known of it:
 * starting values, sight gained and lost, position, movement and a whole snapshot. Write and Read
 * mirror each other field by field, and version marks let older layouts load. ApplyToObject drives
 * the live object through its setters, while ApplyToState puts the facts into a recorded snapshot
 * and ends by stamping it with the event's time. DescribeFrom goes the other way and fills a
 * visible event from a snapshot.
 */
#include "objects/GameEventsSight.h"

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/ObjectReader.h"
#include "objects/GameEventKinds.h"
#include "objects/PoiObject.h"
#include "world/WorldObjects.h"

namespace {

// The container change of an initial state or visible event: leave the old
// container, take the new one (a mobile also as its base) and stand in it.
void EnterEventContainer(CPoiObject& object, int containerId) {
    // Nothing is done when the container is unchanged, so a repeated sighting does not enter it
    // again.
    if (object.GetContainerId() != containerId) object.EnterContainer(containerId);
}

void ApplyLaunched(CPoiObject& object, bool launched) {
    // SetLaunch is called only when the mark changes; otherwise each sighting would pass 0 as the
    // launch value again. The object's own launch time is handed back to it, because these events
    // carry none.
    if (object.IsLaunched() != launched) object.SetLaunch(launched, object.GetLaunchTime(), 0.0f);
}

void ApplyTemplateName(CPoiObject& object, const CString& name) {
    // Only units take a template by name. An empty name leaves the present template in place, and
    // an equal one is not set again.
    if (object.GetKind() == enumPoiUnit && !name.IsEmpty() && object.GetTemplateName() != name) {
        object.SetTemplateByName(name);
    }
}

}  // namespace

// CGameEventInitialState

void CGameEventInitialState::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventInitialState);
    // Written every time, so that Read takes the branch with the flag fields for each record made
    // here.
    stream.WriteInt32(kVersionMarker);
    stream.WriteInt32(m_nOwner);
    stream.WriteInt32(m_nFlagPlayer);
    stream.WriteUnicodeString(m_strFlagName);
    stream.WriteInt32(m_nContainer);
    stream.WriteBool(m_bLaunched);
    stream.WriteFloat(m_fPopulation);
    stream.WriteFloat(m_fResourceAmount);
    stream.WriteAnsiString(m_strTemplateName);
    stream.WriteInt32(m_nHitPoints);
    stream.WriteFloat(m_fX);
    stream.WriteFloat(m_fY);
    WriteBase(stream);
}

void CGameEventInitialState::Read(CByteStream& stream) {
    stream.GetStringA();
    // A record without the marker has the owner number in this place, so the value is peeked at
    // first. Below the marker, the four bytes are read as the owner, and the flag player and flag
    // name keep what they had.
    if (stream.PeekInt32() >= kVersionMarker) {
        stream.GetInt32();
        m_nOwner = ReadOwnerNumber(stream);
        m_nFlagPlayer = ReadFlagPlayer(stream);
        m_strFlagName = stream.GetUnicodeString();
    } else {
        m_nOwner = ReadOwnerNumber(stream);
    }
    m_nContainer = stream.GetInt32();
    m_bLaunched = stream.GetBool();
    m_fPopulation = stream.GetFloat();
    m_fResourceAmount = stream.GetFloat();
    stream.ReadAnsiString(m_strTemplateName);
    m_nHitPoints = stream.GetInt32();
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    ReadBase(stream);
}

void CGameEventInitialState::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    // An object with 0 hit points or fewer starts out removed. ApplyToState draws the same limit
    // for its alive mark: 1 is alive, 0 is not.
    object.SetRemoved(m_nHitPoints <= 0);
    object.SetHitPoints(m_nHitPoints);
    object.SetOwner(m_nOwner);
    object.SetFlag(m_nFlagPlayer, m_strFlagName);
    // The record holds both amounts for each object, but the live object takes only the one that
    // fits its kind. The snapshot stores both.
    if (object.GetKind() == enumPoiCity) object.SetPopulation(m_fPopulation);
    if (object.GetKind() == enumPoiResourceSource) object.SetResourceAmount(TruncateAmount(m_fResourceAmount));
    object.SetPosition(m_fX, m_fY);
    // Zero velocity makes a mobile stand at the point instead of carrying on with an earlier
    // motion.
    if (object.IsMobileKind()) object.SetMotion(0.0f, m_fX, m_fY, 0.0f, 0.0f);
    EnterEventContainer(object, m_nContainer);
    ApplyLaunched(object, m_bLaunched);
    ApplyTemplateName(object, m_strTemplateName);
}

void CGameEventInitialState::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_bAlive = m_nHitPoints > 0;
    state.m_nHitPoints = m_nHitPoints;
    state.SetOwner(m_nOwner);
    state.SetFlag(m_nFlagPlayer, m_strFlagName);
    state.m_fPopulation = m_fPopulation;
    state.m_fResourceAmount = m_fResourceAmount;
    state.SetStill(m_fX, m_fY);
    state.m_nContainer = m_nContainer;
    state.m_bLaunched = m_bLaunched;
    state.SetTemplateName(m_strTemplateName);
    state.m_tLastEvent = m_fTime;
}

// CGameEventVisible

void CGameEventVisible::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventVisible);
    stream.WriteByte(kVersion);
    stream.WriteFloat(m_fX);
    stream.WriteFloat(m_fY);
    stream.WriteFloat(m_fMoveStartTime);
    stream.WriteFloat(m_fVelocityX);
    stream.WriteFloat(m_fVelocityY);
    stream.WriteInt32(m_nContainer);
    m_lstCarried.Serialize(stream);
    stream.WriteInt32(m_nOwner);
    stream.WriteInt32(m_nFlagPlayer);
    stream.WriteUnicodeString(m_strFlagName);
    stream.WriteInt32(m_nHitPoints);
    stream.WriteBool(m_bLaunched);
    stream.WriteBool(m_bCityCoastal);
    stream.WriteFloat(m_fPopulation);
    stream.WriteFloat(m_fResourceAmount);
    stream.WriteBool(m_bEntrenched);
    stream.WriteBool(m_bBuildingAirfield);
    stream.WriteFloat(m_fAirfieldStart);
    stream.WriteAnsiString(m_strTemplateName);
    WriteBase(stream);
}

void CGameEventVisible::Read(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetByte();
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    m_fMoveStartTime = stream.GetFloat();
    m_fVelocityX = stream.GetFloat();
    m_fVelocityY = stream.GetFloat();
    m_nContainer = stream.GetInt32();
    m_lstCarried.clear();
    // If the carried list cannot be read, the place of the next field is unknown. Reading stops,
    // and the later fields and the base tail keep their earlier values.
    if (!m_lstCarried.Deserialize(stream)) return;
    m_nOwner = ReadOwnerNumber(stream);
    // Versions 1 and 2 have no flag fields, and version 1 has no coastal mark either. A version 2
    // record goes from the owner straight to the hit points but does hold the coastal mark.
    if (version > 2) {
        m_nFlagPlayer = ReadFlagPlayer(stream);
        m_strFlagName = stream.GetUnicodeString();
    }
    m_nHitPoints = stream.GetInt32();
    m_bLaunched = stream.GetBool();
    if (version > 1) m_bCityCoastal = stream.GetBool();
    m_fPopulation = stream.GetFloat();
    m_fResourceAmount = stream.GetFloat();
    m_bEntrenched = stream.GetBool();
    m_bBuildingAirfield = stream.GetBool();
    m_fAirfieldStart = stream.GetFloat();
    stream.ReadAnsiString(m_strTemplateName);
    ReadBase(stream);
}

// Copies the start of the motion, not the present place: point, start time and velocity belong
// together and are applied together later. The event's own time is not set here and has to be
// given separately.
void CGameEventVisible::DescribeFrom(const CPoiObjectState& state) {
    m_fX = state.m_ptStart[0];
    m_fY = state.m_ptStart[1];
    m_fMoveStartTime = state.m_fMoveStartTime;
    m_fVelocityX = state.m_vVelocity[0];
    m_fVelocityY = state.m_vVelocity[1];
    m_nContainer = state.m_nContainer;
    m_lstCarried.clear();
    for (int32_t id : state.m_lstCarried) m_lstCarried.AddSorted(id);
    m_nOwner = state.m_nOwner;
    m_nFlagPlayer = state.m_nFlagPlayer;
    m_strFlagName = state.m_strFlagName;
    m_nHitPoints = state.m_nHitPoints;
    m_bLaunched = state.m_bLaunched;
    m_bCityCoastal = state.m_bCityCoastal;
    m_fPopulation = state.m_fPopulation;
    m_fResourceAmount = state.m_fResourceAmount;
    m_bEntrenched = state.m_bEntrenched;
    m_bBuildingAirfield = state.m_bBuildingAirfield;
    // The time counts only while an airfield is being built. With the mark off, a leftover 30 in
    // the snapshot goes into the event as 0.
    m_fAirfieldStart = state.m_bBuildingAirfield ? state.m_fAirfieldDone : 0.0f;
    m_strTemplateName = state.m_strTemplateName;
}

void CGameEventVisible::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    object.SetShown(true);
    object.SetVisibleToLocal(true);
    ApplyLaunched(object, m_bLaunched);
    EnterEventContainer(object, m_nContainer);
    object.SyncCarried(m_lstCarried);
    object.SetOwner(m_nOwner);
    object.SetFlag(m_nFlagPlayer, m_strFlagName);
    object.SetPosition(m_fX, m_fY);
    // The live object takes the start time first and then the point, while the snapshot's
    // SetMotion takes the point first and the time third. All these values are floats, so a
    // swapped order would still compile.
    if (object.IsMobileKind()) object.SetMotion(m_fMoveStartTime, m_fX, m_fY, m_fVelocityX, m_fVelocityY);
    object.SetHitPoints(m_nHitPoints);
    // Being seen is enough to bring the object back, whatever its hit points say. The initial
    // state decides this by hit points instead.
    object.SetRemoved(false);
    object.SetEntrenched(m_bEntrenched);
    if (object.IsMobileKind()) object.SetBuildingAirfield(m_bBuildingAirfield, m_fAirfieldStart);
    if (object.GetKind() == enumPoiCity) {
        // The server keeps its own coastal mark; players learn it from sight.
        if (!IsOnServerWorld(object)) object.SetCityCoastal(m_bCityCoastal);
        object.SetPopulation(m_fPopulation);
    }
    // The live object gets the amount through TruncateAmount, while the snapshot keeps the float
    // as it came.
    if (object.GetKind() == enumPoiResourceSource) object.SetResourceAmount(TruncateAmount(m_fResourceAmount));
    if (object.IsMobileKind()) object.SetGhost(false);
    ApplyTemplateName(object, m_strTemplateName);
}

void CGameEventVisible::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_bShown = true;
    state.m_bVisibleToLocal = true;
    state.m_bAlive = true;
    state.m_nContainer = m_nContainer;
    state.m_lstCarried.Copy(m_lstCarried);
    state.SetMotion(m_fX, m_fY, m_fMoveStartTime, m_fVelocityX, m_fVelocityY);
    state.m_nHitPoints = m_nHitPoints;
    state.m_bLaunched = m_bLaunched;
    state.SetOwner(m_nOwner);
    state.SetFlag(m_nFlagPlayer, m_strFlagName);
    // The snapshot takes the coastal mark in each case; the exception for the server concerns only
    // the live object.
    state.m_bCityCoastal = m_bCityCoastal;
    state.m_fPopulation = m_fPopulation;
    state.m_fResourceAmount = m_fResourceAmount;
    state.m_bEntrenched = m_bEntrenched;
    state.m_bBuildingAirfield = m_bBuildingAirfield;
    // Undoes the renaming in DescribeFrom: the event's airfield start goes back into
    // m_fAirfieldDone, the field it came from.
    state.m_fAirfieldDone = m_fAirfieldStart;
    state.SetTemplateName(m_strTemplateName);
    state.m_tLastEvent = m_fTime;
}

bool CGameEventVisible::GetEventPosition(float& x, float& y) const {
    x = m_fX;
    y = m_fY;
    return true;
}

void CGameEventVisible::GetEventVelocity(float& vx, float& vy) const {
    vx = m_fVelocityX;
    vy = m_fVelocityY;
}

// CGameEventNonVisible, CGameEventBlueGhostVisible

void CGameEventNonVisible::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventNonVisible);
    WriteBase(stream);
}

void CGameEventNonVisible::Read(CByteStream& stream) {
    stream.GetStringA();
    ReadBase(stream);
}

void CGameEventNonVisible::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    // Only the shown mark and the two times change, so the last known position, owner and hit
    // points stay in the snapshot after sight is lost.
    state.m_bShown = false;
    state.m_tLostSight = m_fTime;
    state.m_tLastEvent = m_fTime;
}

void CGameEventBlueGhostVisible::Write(CByteStream& stream) const {
    // The event has no fields of its own to write, so the tag carries its whole meaning.
    stream.WriteTag(SaveTag::CGameEventBlueGhostVisible);
    WriteBase(stream);
}

// CGameEventLocation

void CGameEventLocation::Write(CByteStream& stream) const {
    // Class id 4 bytes, two floats 8, then the base tail.
    qel::CFixedPut<4 + 8 + kBaseBytes> put(stream);
    put.ClassId(ClassId::CGameEventLocation).Float(m_fX).Float(m_fY);
    PutBase(put);
}

void CGameEventLocation::Read(CByteStream& stream) {
    SkipClassId(stream, ClassId::CGameEventLocation);
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    ReadBase(stream);
}

void CGameEventLocation::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    object.SetPosition(m_fX, m_fY);
}

void CGameEventLocation::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.SetStill(m_fX, m_fY);
    state.m_tLastEvent = m_fTime;
}

bool CGameEventLocation::GetEventPosition(float& x, float& y) const {
    x = m_fX;
    y = m_fY;
    return true;
}

// CGameEventLocation3D

CGameEventLocation3D::CGameEventLocation3D() {
    // Each fourth value starts at 1: indexes 3, 7 and 11 hold 1, the other nine 0.
    for (int i = 0; i < 12; ++i) m_fPlacement[i] = (i % 4 == 3) ? 1.0f : 0.0f;
}

void CGameEventLocation3D::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CGameEventLocation3D);
    // The loop covers the whole array, so its length is part of the record's layout. The
    // constructor and ApplyToState count to 12 by hand and must follow if it changes.
    for (float v : m_fPlacement) stream.WriteFloat(v);
    WriteBase(stream);
}

void CGameEventLocation3D::Read(CByteStream& stream) {
    SkipClassId(stream, ClassId::CGameEventLocation3D);
    for (float& v : m_fPlacement) v = stream.GetFloat();
    ReadBase(stream);
}

void CGameEventLocation3D::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    // Only a mobile takes the placement on the live object; the snapshot stores it for any kind.
    if (object.IsMobileKind()) object.SetLocation3D(m_fPlacement);
}

void CGameEventLocation3D::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    for (int i = 0; i < 12; ++i) state.m_fTrack[i] = m_fPlacement[i];
    state.m_tLastEvent = m_fTime;
}

// CGameEventLocationAndMovement

void CGameEventLocationAndMovement::Write(CByteStream& stream) const {
    // The most frequent event of a save: one record.
    qel::CFixedPut<4 + 16 + kBaseBytes> put(stream);
    put.ClassId(ClassId::CGameEventLocationAndMovement).Float(m_fX).Float(m_fY).Float(m_fVelocityX).Float(m_fVelocityY);
    PutBase(put);
}

void CGameEventLocationAndMovement::Read(CByteStream& stream) {
    SkipClassId(stream, ClassId::CGameEventLocationAndMovement);
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    m_fVelocityX = stream.GetFloat();
    m_fVelocityY = stream.GetFloat();
    ReadBase(stream);
}

void CGameEventLocationAndMovement::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    if (object.IsMobileKind()) {
        // The event's own time is the start of the motion: an event at time 40 with point 10, 20
        // and velocity 1, 0 records a motion that leaves 10, 20 at time 40. For other kinds the
        // velocity is ignored.
        state.SetMotion(m_fX, m_fY, m_fTime, m_fVelocityX, m_fVelocityY);
    } else {
        state.SetStill(m_fX, m_fY);
    }
    state.m_tLastEvent = m_fTime;
}

bool CGameEventLocationAndMovement::GetEventPosition(float& x, float& y) const {
    x = m_fX;
    y = m_fY;
    return true;
}

void CGameEventLocationAndMovement::GetEventVelocity(float& vx, float& vy) const {
    vx = m_fVelocityX;
    vy = m_fVelocityY;
}

// CGameEventPoiObjectState

void CGameEventPoiObjectState::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventPoiObjectState);
    stream.WriteByte(kVersion);
    m_state.Write(stream);
    WriteBase(stream);
}

void CGameEventPoiObjectState::Read(CByteStream& stream) {
    stream.GetStringA();
    // The version byte is skipped without a test, so one layout is expected here; the snapshot
    // then reads its own fields.
    stream.GetByte();
    m_state.Read(stream);
    ReadBase(stream);
}

void CGameEventPoiObjectState::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    object.ApplyStateToObject(m_state);
}

void CGameEventPoiObjectState::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.CopyFrom(m_state);
    // Set after the copy, so that the event's time stands whatever time the copied snapshot
    // brought along.
    state.m_tLastEvent = m_fTime;
}
