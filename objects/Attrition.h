// The attrition estimate: how a fight between two unit types would go,
// worked out from their templates alone (no combat is run). The computer
// players rate targets and threats with it; the unit set and the rules
// browser show its figures.
#pragma once

class CPoiObject;
class CUnitTemplate;

// One side of the estimate.
class CAttritionCombatant {
public:
    // Sets the template, full hit points and the terrain of its element.
    void SetTemplate(const CUnitTemplate* unitTemplate);
    // 5 land, 10 air, 1 water; any other movement type keeps the index.
    void SetTerrainIndexFromTemplate();

    const CUnitTemplate* m_pTemplate = nullptr;
    bool m_bLandedOrDocked = false;  // fights as its landed-or-docked type
    bool m_bEntrenched = false;
    int m_iTerrainIndex = 0;
    int m_iHitPoints = 0;
};

struct CAttritionResult {
    static constexpr float kNever = 1000000.0f;  // a time that never comes
    static constexpr float kUnbounded = 100.0f;  // attrition with nothing lost in return

    bool m_bAttackerCanAttack = false;
    bool m_bDefenderCanAttack = false;
    // Value the attacker destroys over the value the defender destroys.
    float m_fAttrition = 0.0f;
    float m_fAttackerRange = 0.0f;
    float m_fDefenderRange = 0.0f;
    bool m_bDefenderFaster = false;
    bool m_bAttackerFaster = false;
    // kNever when it cannot happen, 0 when the side destroys itself attacking.
    float m_fTimeToDestroyAttacker = 0.0f;
    float m_fTimeToDestroyDefender = 0.0f;
    bool m_bAttackerFavoured = false;
    bool m_bDefenderFavoured = false;
    float m_fShorterTime = 0.0f;
};

// Fills the result for attacker against defender. With rangeAdvantage a side
// whose weapon outranges the other's scores free damage while the other
// closes in. Sides without a template give the cleared result.
void CalculateAttrition(const CAttritionCombatant& attacker, const CAttritionCombatant& defender,
                        bool rangeAdvantage, CAttritionResult& result);

// a's attack range against b (b landed or docked when it is) minus b's
// attack range against a.
float GetRangeAdvantage(CPoiObject& a, CPoiObject& b);
