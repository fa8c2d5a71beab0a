/*
 * Applies repairs, upgrades and airfield building to a live object or to a snapshot of it, and
 * stores these events in a byte stream. Write puts down a tag, the event's own fields and the base
 * part, and Read takes them back in the same order, so the two must change together. ApplyToObject
 * checks the kind of object before it acts, while ApplyToState edits the snapshot and stamps it
 * with the event's time.
 */
#include "objects/GameEventsUnit.h"

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "objects/ObjectServices.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObjectState.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"

// CGameEventRepair

void CGameEventRepair::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventRepair);
    WriteBase(stream);
}

void CGameEventRepair::Read(CByteStream& stream) {
    // Takes the tag off the stream; the value is not needed here.
    stream.GetStringA();
    ReadBase(stream);
}

void CGameEventRepair::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    if (object.GetKind() == enumPoiUnit) object.SetHitPoints(object.GetHitPoints() + 1);
}

void CGameEventRepair::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    ++state.m_nHitPoints;
    state.m_tLastEvent = m_fTime;
}

// CGameEventRepair2

void CGameEventRepair2::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventRepair2);
    stream.WriteByte(1);
    stream.WriteInt32(m_nStrength);
    WriteBase(stream);
}

void CGameEventRepair2::Read(CByteStream& stream) {
    stream.GetStringA();
    // The version byte is read past and not compared, so the strength is read the same way for any
    // version.
    stream.GetByte();
    m_nStrength = stream.GetInt32();
    ReadBase(stream);
}

void CGameEventRepair2::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    if (object.GetKind() == enumPoiUnit) object.SetHitPoints(m_nStrength);
}

void CGameEventRepair2::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_nHitPoints = m_nStrength;
    state.m_tLastEvent = m_fTime;
}

// CGameEventUpgrade

void CGameEventUpgrade::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventUpgrade);
    stream.WriteAnsiString(m_strTemplateName);
    WriteBase(stream);
}

void CGameEventUpgrade::Read(CByteStream& stream) {
    stream.GetStringA();
    stream.ReadAnsiString(m_strTemplateName);
    ReadBase(stream);
}

void CGameEventUpgrade::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    if (auto* unit = dynamic_cast<CUnit*>(&object)) unit->ApplyUpgrade(m_strTemplateName);
}

void CGameEventUpgrade::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    const CUnitTemplate* before = state.GetTemplate();
    // A snapshot without a template name is measured from the live unit's present template
    // instead.
    if (state.m_strTemplateName.IsEmpty())
        if (const auto* unit = dynamic_cast<const CUnit*>(&object)) before = unit->GetTemplate();
    const CUnitTemplate* after = GetObjectServices().FindUnitTemplate(m_strTemplateName);
    // Either template missing: nothing to measure the change by.
    if (!before || !after || before == after) return;
    state.SetTemplateName(m_strTemplateName);
    // The damage taken stays the same: with maximums of 10 before and 15 after, a snapshot at 7
    // goes to 12, still 3 short of full.
    state.m_nHitPoints += after->m_iMaxHP - before->m_iMaxHP;
    state.m_tLastEvent = m_fTime;
}

// CGameEventBeginOrEndBuildingAirfield

void CGameEventBeginOrEndBuildingAirfield::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CGameEventBeginOrEndBuildingAirfield);
    stream.WriteBool(m_bBuilding);
    stream.WriteFloat(m_fStart);
    WriteBase(stream);
}

void CGameEventBeginOrEndBuildingAirfield::Read(CByteStream& stream) {
    stream.GetStringA();
    m_bBuilding = stream.GetBool();
    m_fStart = stream.GetFloat();
    ReadBase(stream);
}

void CGameEventBeginOrEndBuildingAirfield::ApplyToObject(bool quiet, CPoiObject& object) {
    (void)quiet;
    if (object.IsMobileKind()) object.SetBuildingAirfield(m_bBuilding, m_bBuilding ? m_fStart : 0.0f);
}

void CGameEventBeginOrEndBuildingAirfield::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_bBuildingAirfield = m_bBuilding;
    // The time has a meaning during building alone, so a stop clears it to 0 whatever the event
    // carries.
    state.m_fAirfieldDone = m_bBuilding ? m_fStart : 0.0f;
    state.m_tLastEvent = m_fTime;
}
