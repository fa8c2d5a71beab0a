// Comparisons of unit templates for the rules pages: attack ranges and the
// one-against-one attrition estimate.
#include <algorithm>
#include <atomic>

#include "rules/AttackVs.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace {

std::atomic<qel::AttritionRatioFunction> g_pAttritionRatio{nullptr};

// Damage per turn that the attacker's record against the defender's type
// deals; 0 when the record cannot hurt it.
float DamagePerTurn(const CUnitTemplate* attacker, const CUnitTemplate* defender) {
    const CAttackVs* attack = attacker->FindAttackVs(defender->GetCombatTypeId());
    if (!attack || attack->m_iDamage <= 0 || (attack->m_fToHit <= 0.0f && !attack->m_bAlwaysHits)) return 0.0f;
    float hitChance = 1.0f;
    if (!attack->m_bAlwaysHits) {
        const float defense = defender->GetDefaultTerrainDefense();
        hitChance = std::min(1.0f, 0.01f * attack->m_fToHit / (defense > 0.0f ? defense : 1.0f));
    }
    const float perHit = static_cast<float>(attack->m_iDamage) +
                         0.01f * static_cast<float>(attack->m_iEDamageP) * static_cast<float>(attack->m_iEDamage);
    return attack->m_fRateOfFire * hitChance * perHit;
}

// Both sides fire over the same span of time until the first is destroyed,
// so the damage dealt over the damage taken is the ratio of their rates.
float EstimateAttritionRatio(const CUnitTemplate* attacker, const CUnitTemplate* defender) {
    const float dealt = DamagePerTurn(attacker, defender);
    if (dealt <= 0.0f) return 0.0f;
    const float taken = DamagePerTurn(defender, attacker);
    if (taken <= 0.0f) return 100.0f;
    return dealt / taken;
}

}  // namespace

void qel::SetAttritionRatioFunction(AttritionRatioFunction function) { g_pAttritionRatio.store(function); }

float CUnitset::GetAttackRangeAgainst(const CUnitTemplate* attacker, const CUnitTemplate* target) const {
    if (!attacker || !target) return 0.0f;
    const CAttackVs* attack = attacker->FindAttackVs(target->GetCombatTypeId());
    if (!attack) return 0.0f;
    if (!(attack->m_fToHit > 0.0f) && !attack->m_bAlwaysHits) return 0.0f;
    if (attack->m_iDamage <= 0) return 0.0f;
    if (!attack->m_bSRange && attack->m_fRange < 5.0f) return 0.0f;
    return attack->m_fRange;
}

float CUnitset::GetAttritionRatio(const CUnitTemplate* attacker, const CUnitTemplate* defender) const {
    if (!attacker || !defender) return 0.0f;
    if (qel::AttritionRatioFunction function = g_pAttritionRatio.load()) return function(attacker, defender);
    return EstimateAttritionRatio(attacker, defender);
}

float CUnitset::GetAttritionBalance(const CUnitTemplate* a, const CUnitTemplate* b) const {
    const float x = GetAttritionRatio(a, b);
    if (!(x > 0.0f)) return 0.0f;
    const float y = GetAttritionRatio(b, a);
    if (y == 0.0f) return 100.0f;
    return y > 0.0f ? x / y : 0.0f;
}
