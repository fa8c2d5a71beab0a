/*
 * Estimates how a fight between two unit templates would go, without changing either side.
 * CalculateAttrition looks up each side's attack record against the other's combat type, runs
 * Attack once per direction, and combines the two outcomes into an exchange ratio and a verdict on
 * who is favoured. Losses are measured as value, that is cost per hit point times hit points
 * removed, so cheap and expensive units can be compared. A combatant needs its template set first,
 * since that also fills in its hit points and usually its terrain index.
 */
#include "objects/Attrition.h"

#include <algorithm>
#include <cmath>

#include "objects/PoiObject.h"
#include "rules/AttackVs.h"
#include "rules/UnitTemplate.h"

namespace {

float MaxHP(const CUnitTemplate& t) { return static_cast<float>(std::max(t.m_iMaxHP, 1)); }
float MovementRate(const CUnitTemplate& t) { return t.GetMovementRates().GetRateFactor(); }
float ProductionCost(const CUnitTemplate& t) { return static_cast<float>(t.m_iProductionCost); }

int CombatTypeOf(const CAttritionCombatant& side) {
    return side.m_bLandedOrDocked ? side.m_pTemplate->GetLandedCombatTypeId() : side.m_pTemplate->GetCombatTypeId();
}

// A landed or docked side gets one flat defense value; terrain and entrenchment count only
// otherwise.
float DefenseOf(const CAttritionCombatant& side) {
    const CUnitTemplate& t = *side.m_pTemplate;
    if (side.m_bLandedOrDocked) return t.m_fDefenseLOD;
    float defense = t.GetDefenseOnTerrain(side.m_iTerrainIndex);
    if (side.m_bEntrenched) defense += t.GetEntrenchedDefense();
    return defense;
}

bool IsUsable(const CAttackVs* record) {
    return record && (record->m_fToHit > 0.0f || record->m_bAlwaysHits) && record->m_iDamage > 0;
}

// One side's attack on the other.
struct SAttack {
    bool canAttack = false;
    float time = CAttritionResult::kNever;  // to destroy the target
    float rate = 0.0f;                      // value destroyed per unit of time
    float freeValue = 0.0f;                 // scored while the target closes in
};

SAttack Attack(const CAttackVs* record, bool bounded, float targetDefense, const CAttritionCombatant& target,
               float rangeLead, bool rangeAdvantage) {
    SAttack out;
    const CUnitTemplate& t = *target.m_pTemplate;
    if (IsUsable(record)) {
        // Bounded gives a probability, unbounded a plain ratio that may exceed 1: to-hit 3 against
        // defense 1 yields 0.75 or 3. The unbounded branch tests for a defense of zero or less
        // first, which keeps the division valid.
        float hitRate = 0.0f;
        if (bounded)
            hitRate = record->m_bAlwaysHits ? 1.0f : record->m_fToHit / (record->m_fToHit + targetDefense);
        else if (record->m_bAlwaysHits || !(targetDefense > 0.0f))
            hitRate = CAttritionResult::kUnbounded;
        else
            hitRate = std::min(record->m_fToHit / targetDefense, CAttritionResult::kUnbounded);
        const float hp = static_cast<float>(std::max(target.m_iHitPoints, 0));
        const float damage = static_cast<float>(record->m_iDamage);
        // Whole hits are needed, so 10 hit points against damage 4 take 3 hits. The value per hit
        // is capped at the hit points left, so overkill earns nothing.
        const float hitsNeeded = std::ceil(hp / damage);
        const float perHit = std::min(damage, hp);
        const float valuePerHP = t.GetTotalCost() / MaxHP(t);
        // The side with the longer range scores while the target crosses the difference, for
        // rangeLead / m time. The gain is capped at the target's production cost, which a target
        // that cannot move yields in full.
        if (rangeAdvantage && rangeLead > 0.0f) {
            const float m = MovementRate(t);
            out.freeValue = m > 0.0f ? std::min(ProductionCost(t), valuePerHP * perHit * hitRate * rangeLead / m)
                                     : ProductionCost(t);
        }
        out.rate = perHit * hitRate * valuePerHP;
        out.canAttack = out.rate > 0.0f;
        out.time = out.canAttack ? hitsNeeded / hitRate : CAttritionResult::kNever;
    }
    // A target that destroys itself by attacking is lost at once at full cost, even if no usable
    // record exists; canAttack keeps its earlier value.
    if (t.m_bSelfDestructsOnAttack) {
        out.time = 0.0f;
        out.rate = t.GetTotalCost();
    }
    return out;
}

}  // namespace

// A null template leaves the hit points and terrain index as they were.
void CAttritionCombatant::SetTemplate(const CUnitTemplate* unitTemplate) {
    m_pTemplate = unitTemplate;
    if (!unitTemplate) return;
    m_iHitPoints = unitTemplate->m_iMaxHP;
    SetTerrainIndexFromTemplate();
}

void CAttritionCombatant::SetTerrainIndexFromTemplate() {
    if (!m_pTemplate) return;
    switch (m_pTemplate->GetMovementRates().GetMovementKind()) {
        case 2: m_iTerrainIndex = 5; break;
        case 1: m_iTerrainIndex = 10; break;
        case 3: m_iTerrainIndex = 1; break;
        // Other movement kinds keep the terrain index already set.
        default: break;
    }
}

void CalculateAttrition(const CAttritionCombatant& attacker, const CAttritionCombatant& defender,
                        bool rangeAdvantage, CAttritionResult& result) {
    result = CAttritionResult();
    if (!attacker.m_pTemplate || !defender.m_pTemplate) return;
    const CUnitTemplate& tx = *attacker.m_pTemplate;
    const CUnitTemplate& ty = *defender.m_pTemplate;

    const CAttackVs* rx = tx.FindAttackVs(CombatTypeOf(defender));
    const CAttackVs* ry = ty.FindAttackVs(CombatTypeOf(attacker));
    // One self-destructing unit or one air unit with a usable attack switches both directions to
    // probabilities, so the two rates stay comparable.
    const bool bounded = tx.m_bSelfDestructsOnAttack || ty.m_bSelfDestructsOnAttack ||
                         (IsUsable(rx) && tx.IsAirUnit()) || (IsUsable(ry) && ty.IsAirUnit());
    if (rx) result.m_fAttackerRange = rx->m_fRange;
    if (ry) result.m_fDefenderRange = ry->m_fRange;
    const float lead = result.m_fAttackerRange - result.m_fDefenderRange;

    const SAttack x = Attack(rx, bounded, DefenseOf(defender), defender, lead, rangeAdvantage);
    // The lead is negated here, so at most one side collects free value.
    const SAttack y = Attack(ry, bounded, DefenseOf(attacker), attacker, -lead, rangeAdvantage);
    result.m_bAttackerCanAttack = x.canAttack;
    result.m_bDefenderCanAttack = y.canAttack;
    result.m_fTimeToDestroyDefender = x.time;
    result.m_fTimeToDestroyAttacker = y.time;
    result.m_bDefenderFaster = MovementRate(ty) > MovementRate(tx);
    result.m_bAttackerFaster = MovementRate(ty) < MovementRate(tx);

    float fx = x.rate;
    float fy = y.rate;
    if (x.rate == 0.0f && y.rate >= 0.0f) {
        result.m_fAttrition = 0.0f;
    } else if (x.rate > 0.0f && y.rate == 0.0f) {
        result.m_fAttrition = CAttritionResult::kUnbounded;
    } else if (x.rate > 0.0f && y.rate > 0.0f) {
        // The exchange runs until the first side's production cost is used up. With rates 10 and
        // 5, costs 60 (defender) and 100 (attacker) and no free value, h is min(6, 20) = 6, giving
        // 60 against 30 and an attrition of 2.
        const float h = std::min((ProductionCost(ty) - x.freeValue) / x.rate, (ProductionCost(tx) - y.freeValue) / y.rate);
        fx = x.freeValue + x.rate * h;
        fy = y.freeValue + y.rate * h;
        if (fx == 0.0f && fy >= 0.0f)
            result.m_fAttrition = 0.0f;
        else if (fx > 0.0f && fy == 0.0f)
            result.m_fAttrition = CAttritionResult::kUnbounded;
        else
            result.m_fAttrition = fx / fy;
    }
    result.m_fShorterTime = std::min(x.time, y.time);

    // Share of its value the attacker loses over the share the defender loses;
    // not a number when neither side destroys anything.
    const float q = (fy / tx.GetTotalCost()) / (fx / ty.GetTotalCost());
    // Values from 0.9 up to 1.11 favour nobody. The second test is written as a negation, so a q
    // that is not a number counts for the defender.
    result.m_bAttackerFavoured = q < 0.9f;
    result.m_bDefenderFavoured = !result.m_bAttackerFavoured && !(q < 1.11f);
}

// Positive when a outranges b. Only b's landed state is taken into account; a is always treated as
// not landed.
float GetRangeAdvantage(CPoiObject& a, CPoiObject& b) {
    return a.GetAttackRangeVs(b, b.IsLanded()) - b.GetAttackRangeVs(a, false);
}
