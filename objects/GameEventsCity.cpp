/*
 * Gives the city and production events their byte forms and their effects. Each Write puts out a
 * header, the kind's own fields and then the base tail, and the matching Read takes them back in
 * the same order, so the two must change together. ApplyToObject changes the live object, while
 * ApplyToState changes a player's snapshot. RegisterCityGameEventKinds makes the kinds known to
 * the object reader and must run before records of them are read.
 */
#include "objects/GameEventsCity.h"

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/ObjectReader.h"
#include "objects/GameEventRegistry.h"
#include "objects/PoiObject.h"
#include "objects/PoiObjectState.h"

// CGameEventBuildComplete

void CGameEventBuildComplete::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventBuildComplete);
    stream.WriteAnsiString(m_strName);
    stream.WriteInt32(m_nId);
    WriteBase(stream);
}

void CGameEventBuildComplete::Read(CByteStream& stream) {
    // The tag is read only to move past it: the kind was already settled when this object was
    // created.
    stream.GetStringA();
    stream.ReadAnsiString(m_strName);
    m_nId = stream.GetInt32();
    ReadBase(stream);
}

void CGameEventBuildComplete::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    // A finished item changes nothing in the snapshot but the time of its last event.
    // CGameEventBuildComplete2 inherits this.
    state.m_tLastEvent = m_fTime;
}

// CGameEventBuildComplete2

void CGameEventBuildComplete2::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CGameEventBuildComplete2);
    stream.WriteByte(1);
    stream.WriteUnicodeString(m_strName);
    stream.WriteInt32(m_nId);
    WriteBase(stream);
}

void CGameEventBuildComplete2::Read(CByteStream& stream) {
    SkipClassId(stream, ClassId::CGameEventBuildComplete2);
    // Consumes the byte that Write puts after the class id, so that the name starts at the right
    // place.
    stream.GetByte();
    m_strName = stream.GetUnicodeString();
    m_nId = stream.GetInt32();
    ReadBase(stream);
}

// CGameEventPopulationChange

void CGameEventPopulationChange::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventPopulationChange);
    stream.WriteInt32(m_nCode);
    stream.WriteFloat(m_fPopulation);
    stream.WriteFloat(m_fNewPopulation);
    WriteBase(stream);
}

void CGameEventPopulationChange::Read(CByteStream& stream) {
    stream.GetStringA();
    m_nCode = stream.GetInt32();
    m_fPopulation = stream.GetFloat();
    m_fNewPopulation = stream.GetFloat();
    ReadBase(stream);
}

void CGameEventPopulationChange::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    // Objects other than cities are left alone. Only m_fNewPopulation is applied: a record holding
    // 5.0 and 4.2 sets the city to 4.2, whatever it had before.
    if (object.GetKind() == enumPoiCity) object.SetPopulation(m_fNewPopulation);
}

void CGameEventPopulationChange::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_fPopulation = m_fNewPopulation;
    state.m_tLastEvent = m_fTime;
}

// CGameEventStarvation2 and the old form

void CGameEventStarvation2::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventStarvation2);
    stream.WriteInt32(m_nCityId);
    stream.WriteFloat(m_fStarved);
    stream.WriteFloat(m_fPopulation);
    WriteBase(stream);
}

void CGameEventStarvation2::Read(CByteStream& stream) {
    stream.GetStringA();
    m_nCityId = stream.GetInt32();
    m_fStarved = stream.GetFloat();
    m_fPopulation = stream.GetFloat();
    ReadBase(stream);
}

void CGameEventStarvation2::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    // m_fPopulation is the final figure, and m_fStarved is not subtracted from it: a record with
    // 0.5 starved and population 3.0 leaves the city at 3.0, not 2.5. Applying the same event
    // twice therefore sets the same value.
    if (object.GetKind() == enumPoiCity) object.SetPopulation(m_fPopulation);
}

void CGameEventStarvation2::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_fPopulation = m_fPopulation;
    state.m_tLastEvent = m_fTime;
}

// Differs from CGameEventStarvation2::Write only in its tag. CDroppedStarvation::Read steps over
// this same layout field by field, so a change here must be made there too.
void CGameEventStarvation::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventStarvation);
    stream.WriteInt32(m_nCityId);
    stream.WriteFloat(m_fStarved);
    stream.WriteFloat(m_fPopulation);
    WriteBase(stream);
}

// The availability records

void CGameEventAvailability::Write(CByteStream& stream) const {
    // The virtual tag lets one body write the food, oil and iron records, which are otherwise
    // alike.
    stream.WriteTag(GetTag());
    stream.WriteInt32(m_nValue);
    stream.WriteFloat(m_fAmount);
    WriteBase(stream);
}

void CGameEventAvailability::Read(CByteStream& stream) {
    // The tag is not needed to tell the three apart, as the creator filed under it has already
    // made the right class.
    stream.GetStringA();
    m_nValue = stream.GetInt32();
    m_fAmount = stream.GetFloat();
    ReadBase(stream);
}

const char* CGameEventFoodAvailability::GetTag() const { return SaveTag::CGameEventFoodAvailability; }
const char* CGameEventOilAvailability::GetTag() const { return SaveTag::CGameEventOilAvailability; }
const char* CGameEventIronAvailability::GetTag() const { return SaveTag::CGameEventIronAvailability; }

// CGameEventStarvation is left out here because RegisterGameEventKinds files its tag with the
// creator that drops the record.
void RegisterCityGameEventKinds() {
    RegisterGameEventTag<CGameEventBuildComplete>(SaveTag::CGameEventBuildComplete);
    RegisterGameEventClassId<CGameEventBuildComplete2>(ClassId::CGameEventBuildComplete2);
    RegisterGameEventTag<CGameEventPopulationChange>(SaveTag::CGameEventPopulationChange);
    RegisterGameEventTag<CGameEventStarvation2>(SaveTag::CGameEventStarvation2);
    RegisterGameEventTag<CGameEventFoodAvailability>(SaveTag::CGameEventFoodAvailability);
    RegisterGameEventTag<CGameEventOilAvailability>(SaveTag::CGameEventOilAvailability);
    RegisterGameEventTag<CGameEventIronAvailability>(SaveTag::CGameEventIronAvailability);
}
