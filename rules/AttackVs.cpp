/*
 * Resolves an attack's target, works out its damage and range, and reads its binary record. Target
 * names and ids are translated through the owner's unit set, so the owner must be set before a
 * record that stores a name is read. Range questions about positions are first turned into a
 * distance by the cell rule and then put to the header's tests at a distance.
 */
#include "rules/AttackVs.h"

#include <cmath>

#include "core/ByteStream.h"
#include "platform/Random.h"
#include "rules/CombatUnitType.h"
#include "rules/RecordReading.h"
#include "rules/RulesContext.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace qel {

float GetRulesDistance(float x1, float y1, float x2, float y2) {
    // Positions are cut down to cells before measuring, so x = 1 and x = 3 share cell 0 and do not
    // differ, while x = 3 and x = 5 lie in neighbouring cells.
    return GetRulesDistanceOfCells(rules::TruncateToInt(x1 * 0.25f), rules::TruncateToInt(y1 * 0.25f),
                                   rules::TruncateToInt(x2 * 0.25f), rules::TruncateToInt(y2 * 0.25f));
}

float GetRulesDistanceOfCells(int cx1, int cy1, int cx2, int cy2) {
    float cells = 0.0f;
    const IRulesContext* context = GetRulesContext();
    if (!context || !context->GetCellDistance(cx1, cy1, cx2, cy2, cells)) {
        // Straight-line fallback when no context answers: 3 cells across and 4 down give 5 cells,
        // or 20 world units. Converting before subtracting avoids integer overflow.
        const float dx = static_cast<float>(cx2) - static_cast<float>(cx1);
        const float dy = static_cast<float>(cy2) - static_cast<float>(cy1);
        cells = std::sqrt(dx * dx + dy * dy);
    }
    return cells * 4.0f;
}

}  // namespace qel

void CAttackVs::SetTargetType(const CString& name) {
    if (name.IsEmpty()) {
        m_iTargetTypeId = -1;
        return;
    }
    const CUnitset* unitset = m_pOwner ? m_pOwner->GetUnitset() : nullptr;
    if (const CCombatUnitType* type = unitset ? unitset->FindCombatUnitType(name) : nullptr)
        m_iTargetTypeId = type->GetId();
}

CString CAttackVs::GetTargetTypeName() const {
    const CUnitset* unitset = m_pOwner ? m_pOwner->GetUnitset() : nullptr;
    const CCombatUnitType* type = unitset ? unitset->FindCombatUnitTypeById(m_iTargetTypeId) : nullptr;
    return type ? type->GetName() : CString();
}

int CAttackVs::RollDamage() const {
    // A percentage of 30 succeeds on remainders 0 to 29. The roll comes last in the condition, so
    // no random number is drawn when there is no extra damage to win; reordering would shift later
    // rolls.
    if (m_iEDamageP > 0 && m_iEDamage > 0 && qel::Rand() % 100 < m_iEDamageP) return m_iDamage + m_iEDamage;
    return m_iDamage;
}

float CAttackVs::GetEffectiveRange() const {
    if (m_bSRange) return m_fRange + 40.0f;
    // IsInRangeAt adds another 5 to this, so a Range of 3 counts as 5 and reaches distances below
    // 10.
    return m_fRange < 5.0f ? 5.0f : m_fRange;
}

float CAttackVs::GetExpectedDamage() const {
    float damage = static_cast<float>(m_iDamage);
    // Damage 20 with a 40 percent chance of 10 more averages 24; a ToHit of 0.5 makes that 12.
    if (m_iEDamageP > 0) damage += static_cast<float>(m_iEDamageP) * 0.01f * static_cast<float>(m_iEDamage);
    return damage * m_fToHit;
}

bool CAttackVs::IsOwnerAirUnit() const { return m_pOwner && m_pOwner->IsAirUnit(); }

bool CAttackVs::IsWithinCloseRange(float x1, float y1, float x2, float y2) const {
    return IsCloseAt(qel::GetRulesDistance(x1, y1, x2, y2));
}

bool CAttackVs::IsInRange(int mode, float x1, float y1, float x2, float y2) const {
    return IsInRangeAt(mode, qel::GetRulesDistance(x1, y1, x2, y2));
}

void CAttackVs::Read(CByteStream& stream) {
    // The version decides only how target and animation are stored: 8-bit text up to 1, wide text
    // in 2, and the target's id in place of its name from 3 on. The fields after the branch have
    // the same order in every version.
    const int version = stream.GetByte();
    if (version <= 1) {
        CString name;
        stream.ReadAnsiString(name);
        SetTargetType(name);
        stream.ReadAnsiString(m_strAnimation);
    } else if (version == 2) {
        SetTargetType(stream.GetUnicodeString());
        m_strAnimation = stream.GetUnicodeString();
    } else {
        m_iTargetTypeId = stream.GetInt32();
        m_strAnimation = stream.GetUnicodeString();
    }
    m_bAlwaysHits = stream.GetBool();
    m_fToHit = stream.GetFloat();
    m_iDamage = stream.GetInt32();
    m_iEDamage = stream.GetInt32();
    m_iEDamageP = stream.GetInt32();
    m_fRateOfFire = stream.GetFloat();
    m_bSRange = stream.GetBool();
    m_fRange = stream.GetFloat();
    m_iP = stream.GetInt32();
    // Values out of range are not clamped to the nearest end: 0 and 9 both become 5.
    if (m_iP < 1 || m_iP > 5) m_iP = 5;
}
