/*
 * Keeps a snapshot of a map object: fills it with defaults, copies it, works out positions from a
 * start point, a start time and a velocity, and moves it to and from a byte stream. Positions are
 * computed on request, so the motion values belong together and SetMotion replaces them as one
 * set. The unit template is found on demand and remembered beside the name it was found for. Write
 * and Read follow the same field order, and Read also takes the older layouts.
 */
#include "objects/PoiObjectState.h"

#include "core/ByteStream.h"
#include "objects/ObjectServices.h"
#include "world/WorldBuildDesc.h"

// The negative times lie before turn 0. With m_tLastEvent at -2, a replay, which applies only
// events later than that, still accepts one at 0.0.
void CPoiObjectState::Reset() {
    m_nDeathCause = 0;
    m_bShown = false;
    m_tLostSight = -1.0f;
    m_bVisibleToLocal = false;
    m_bAlive = true;
    m_bEntrenched = false;
    m_nOwner = 0;
    m_nHitPoints = 0;
    m_nFlagPlayer = -1;
    m_strFlagName.Empty();
    m_bCityCoastal = false;
    m_fPopulation = 0.0f;
    m_fResourceAmount = 0.0f;
    m_ptStart[0] = m_ptStart[1] = 0.0f;
    m_fMoveStartTime = 0.0f;
    m_vVelocity[0] = m_vVelocity[1] = 0.0f;
    m_nContainer = 0;
    m_lstCarried.clear();
    m_nLastBase = 0;
    m_strTemplateName.Empty();
    m_pTemplate = nullptr;
    m_strTemplateLookedUp.Empty();
    m_nLastOpponent = 0;
    m_tLastCombat = -1.0f;
    m_lstOpponents.clear();
    m_tLastEvent = -2.0f;
    m_bBuildingAirfield = false;
    m_fAirfieldDone = 0.0f;
    // Fills three groups of four with 0, 0, 0, 1: indices 3, 7 and 11 get 1.0.
    for (int i = 0; i < 12; ++i) m_fTrack[i] = (i % 4 == 3) ? 1.0f : 0.0f;
    m_bLaunched = false;
    m_fLaunchTime = 0.0f;
    m_fLaunchValue = 0.0f;
}

// Copy construction and assignment both come through here, so a new member needs a line here as
// well as in Reset.
void CPoiObjectState::CopyFrom(const CPoiObjectState& other) {
    // The path points are a cache of the mobile's own: they stay.
    m_nDeathCause = other.m_nDeathCause;
    m_bShown = other.m_bShown;
    m_tLostSight = other.m_tLostSight;
    m_bVisibleToLocal = other.m_bVisibleToLocal;
    m_bAlive = other.m_bAlive;
    m_bEntrenched = other.m_bEntrenched;
    m_nOwner = other.m_nOwner;
    m_nHitPoints = other.m_nHitPoints;
    m_nFlagPlayer = other.m_nFlagPlayer;
    m_strFlagName = other.m_strFlagName;
    m_bCityCoastal = other.m_bCityCoastal;
    m_fPopulation = other.m_fPopulation;
    m_fResourceAmount = other.m_fResourceAmount;
    m_ptStart[0] = other.m_ptStart[0];
    m_ptStart[1] = other.m_ptStart[1];
    m_fMoveStartTime = other.m_fMoveStartTime;
    m_vVelocity[0] = other.m_vVelocity[0];
    m_vVelocity[1] = other.m_vVelocity[1];
    m_nContainer = other.m_nContainer;
    m_lstCarried.Copy(other.m_lstCarried);
    m_nLastBase = other.m_nLastBase;
    m_strTemplateName = other.m_strTemplateName;
    // With pointer and looked-up name both cleared, the copy's first GetTemplate call searches
    // again.
    m_pTemplate = nullptr;
    m_strTemplateLookedUp.Empty();
    m_nLastOpponent = other.m_nLastOpponent;
    m_tLastCombat = other.m_tLastCombat;
    m_lstOpponents.Copy(other.m_lstOpponents);
    m_tLastEvent = other.m_tLastEvent;
    m_bBuildingAirfield = other.m_bBuildingAirfield;
    m_fAirfieldDone = other.m_fAirfieldDone;
    m_bLaunched = other.m_bLaunched;
    m_fLaunchTime = other.m_fLaunchTime;
    m_fLaunchValue = other.m_fLaunchValue;
}

void CPoiObjectState::SetTemplateName(const CString& name) { m_strTemplateName = name; }

void CPoiObjectState::SetMotion(float startX, float startY, float startTime, float vx, float vy) {
    m_ptStart[0] = startX;
    m_ptStart[1] = startY;
    m_fMoveStartTime = startTime;
    m_vVelocity[0] = vx;
    m_vVelocity[1] = vy;
}

// The name comparison notices a name changed by SetTemplateName, Read or a direct write, so none
// of them has to clear the pointer. A null result is not remembered: the next call searches again.
const CUnitTemplate* CPoiObjectState::GetTemplate() {
    if (m_pTemplate && m_strTemplateLookedUp == m_strTemplateName) return m_pTemplate;
    m_pTemplate = GetObjectServices().FindUnitTemplate(m_strTemplateName);
    m_strTemplateLookedUp = m_strTemplateName;
    return m_pTemplate;
}

// With start x 10, velocity 2 and start time 5.0, t = 5.5 gives x = 11 before wrapping. Null
// settings leave the point unwrapped.
void CPoiObjectState::GetPositionAtTime(float t, const CWorldBuildDesc* settings, float& x, float& y) const {
    const float dt = t - m_fMoveStartTime;
    x = m_ptStart[0] + m_vVelocity[0] * dt;
    y = m_ptStart[1] + m_vVelocity[1] * dt;
    if (settings) settings->WrapPoint(x, y);
}

// With the same numbers and sight lost at 6.5, a hidden object stays at x = 13 whatever t is.
void CPoiObjectState::GetShownPosition(float t, const CWorldBuildDesc* settings, float& x, float& y) const {
    if (m_bShown) {
        GetPositionAtTime(t, settings, x, y);
        return;
    }
    // Out of sight the object stays where it was last seen.
    GetPositionAtTime(m_tLostSight, nullptr, x, y);
}

// The order of the fields is the saved format. A field added here needs a higher kVersion and a
// version test at the same place in Read.
void CPoiObjectState::Write(CByteStream& stream) const {
    // Every observer and event block writes one: the fixed runs between the
    // texts and the list are each claimed at once.
    {
        // 27 bytes, one term per value in the order put; the sum has to change with the fields.
        qel::CFixedPut<2 + 1 + 4 + 1 + 1 + 4 + 1 + 1 + 4 + 4 + 4> put(stream);
        put.Int16(kVersion).Bool(m_bShown).Float(m_tLostSight).Bool(m_bVisibleToLocal).Bool(m_bAlive);
        put.Int32(m_nDeathCause).Bool(m_bEntrenched).Bool(m_bBuildingAirfield).Float(m_fAirfieldDone);
        put.Int32(m_nOwner).Int32(m_nFlagPlayer);
    }
    stream.WriteUnicodeString(m_strFlagName);
    {
        // 37 bytes; the seven floats are population, resource amount, two start coordinates, start
        // time and two velocities.
        qel::CFixedPut<4 + 1 + 7 * 4 + 4> put(stream);
        put.Int32(m_nHitPoints).Bool(m_bCityCoastal).Float(m_fPopulation).Float(m_fResourceAmount);
        put.Float(m_ptStart[0]).Float(m_ptStart[1]).Float(m_fMoveStartTime);
        put.Float(m_vVelocity[0]).Float(m_vVelocity[1]).Int32(m_nContainer);
    }
    m_lstCarried.Serialize(stream);
    stream.WriteInt32(m_nLastBase);
    stream.WriteAnsiString(m_strTemplateName);
    // 17 bytes: one flag and four values of 4 bytes.
    qel::CFixedPut<1 + 3 * 4 + 4> put(stream);
    put.Bool(m_bLaunched).Float(m_fLaunchTime).Float(m_fLaunchValue).Int32(m_nLastOpponent).Float(m_tLastCombat);
}

// Fields that an older layout lacks keep the value they had, which after Reset means flag player
// -1 and not coastal. The members that are not saved are left untouched too.
void CPoiObjectState::Read(CByteStream& stream) {
    const int version = stream.GetInt16();
    m_bShown = stream.GetBool();
    m_tLostSight = stream.GetFloat();
    m_bVisibleToLocal = stream.GetBool();
    m_bAlive = stream.GetBool();
    m_nDeathCause = stream.GetInt32();
    m_bEntrenched = stream.GetBool();
    m_bBuildingAirfield = stream.GetBool();
    m_fAirfieldDone = stream.GetFloat();
    m_nOwner = stream.GetInt32();
    // Version 1 has neither the flag pair nor the coastal flag; version 2 has only the coastal
    // flag.
    if (version >= 3) {
        m_nFlagPlayer = stream.GetInt32();
        m_strFlagName = stream.GetUnicodeString();
    }
    m_nHitPoints = stream.GetInt32();
    if (version >= 2) m_bCityCoastal = stream.GetBool();
    m_fPopulation = stream.GetFloat();
    m_fResourceAmount = stream.GetFloat();
    m_ptStart[0] = stream.GetFloat();
    m_ptStart[1] = stream.GetFloat();
    m_fMoveStartTime = stream.GetFloat();
    m_vVelocity[0] = stream.GetFloat();
    m_vVelocity[1] = stream.GetFloat();
    m_nContainer = stream.GetInt32();
    // On failure the fields after the list keep their earlier values.
    if (!m_lstCarried.Deserialize(stream)) return;
    m_nLastBase = stream.GetInt32();
    stream.ReadAnsiString(m_strTemplateName);
    m_bLaunched = stream.GetBool();
    m_fLaunchTime = stream.GetFloat();
    m_fLaunchValue = stream.GetFloat();
    m_nLastOpponent = stream.GetInt32();
    m_tLastCombat = stream.GetFloat();
}
