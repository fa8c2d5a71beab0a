/*
 * Saves, loads and applies a change of owner and a named animation. A new owner is set in the
 * snapshot before the orders aimed at the object are updated, while an animation acts on the live
 * object and leaves only its time in the snapshot.
 */
#include "objects/GameEventsOwnership.h"

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/ObjectReader.h"
#include "objects/GameEventKinds.h"
#include "objects/PoiObject.h"

// CGameEventTransferOwnership, CGameEventCapture

void CGameEventTransferOwnership::Write(CByteStream& stream) const {
    // CGameEventCapture inherits this body, so both kinds write the same tag and the record alone
    // cannot tell them apart.
    stream.WriteTag(SaveTag::CGameEventCapture);
    stream.WriteInt32(m_nNewOwner);
    WriteBase(stream);
}

void CGameEventTransferOwnership::Read(CByteStream& stream) {
    stream.GetStringA();
    m_nNewOwner = ReadOwnerNumber(stream);
    ReadBase(stream);
}

void CGameEventTransferOwnership::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    state.SetOwner(m_nNewOwner);
    UpdateOrdersTargetingOnServer(object);
    state.m_tLastEvent = m_fTime;
}

// CGameEventPoiObjectAnimation

void CGameEventPoiObjectAnimation::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CGameEventPoiObjectAnimation);
    stream.WriteAnsiString(m_strName);
    stream.WriteInt32(m_nValue);
    stream.WriteInt32(m_nSecondValue);
    WriteBase(stream);
}

void CGameEventPoiObjectAnimation::Read(CByteStream& stream) {
    SkipClassId(stream, ClassId::CGameEventPoiObjectAnimation);
    stream.ReadAnsiString(m_strName);
    m_nValue = stream.GetInt32();
    m_nSecondValue = stream.GetInt32();
    ReadBase(stream);
}

void CGameEventPoiObjectAnimation::ApplyToObject(bool quiet, CPoiObject& object) {
    // The animation is the event's whole effect on the live object, so a quiet application does
    // nothing.
    if (!quiet) PlayEffect(object);
}

void CGameEventPoiObjectAnimation::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_tLastEvent = m_fTime;
}

void CGameEventPoiObjectAnimation::PlayEffect(CPoiObject& object) { object.PlayAnimationNamed(m_strName, m_nValue); }
