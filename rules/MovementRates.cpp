/*
 * Holds one mover's rates by terrain kind, filled from a movement type or a preset, and finds the
 * slowest and fastest of them. Outside kind 1, both searches multiply each rate by the factor.
 */
#include "rules/MovementRates.h"

#include "rules/MovementUnitType.h"

void CMovementRates::SetType(const CMovementUnitType* type) {
    m_pType = type;
    // A null type only drops the pointer; the kind and rates stay as they were.
    if (!type) return;
    m_iMovementKind = type->GetMovementType();
    for (int i = 0; i < CTerrainMultipliers::kCount; ++i) m_Rates.Set(i, type->GetTerrainMultiplier(false, i));
}

void CMovementRates::SetPreset(int kind, const float (&rates)[11], bool setSwamp, float swamp) {
    m_iMovementKind = kind;
    m_fRateFactor = 1.0f;
    for (int i = 0; i < 11; ++i) m_Rates.Set(i, rates[i]);
    // Without setSwamp, entry 11 keeps whatever an earlier call left there.
    if (setSwamp) m_Rates.Set(11, swamp);
}

void CMovementRates::SetPresetLand() {
    SetPreset(2, {1, 0, 0, 1, 1, 1, 1, 2, 1, 0.5f, 0}, true, 0.5f);
}

void CMovementRates::SetPresetLandAndWater() {
    // Differs from SetPresetLand only in entries 1 and 2, which are 0.5 instead of 0.
    SetPreset(2, {1, 0.5f, 0.5f, 1, 1, 1, 1, 2, 1, 0.5f, 0}, true, 0.5f);
}

void CMovementRates::SetPresetLandKeepSwamp() {
    SetPreset(2, {1, 0, 0, 1, 1, 1, 1, 2, 1, 0.5f, 0}, false, 0.0f);
}

void CMovementRates::SetPresetWater() {
    SetPreset(3, {1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, false, 0.0f);
}

void CMovementRates::Clear() {
    m_pType = nullptr;
    m_iMovementKind = 0;
    m_fRateFactor = 0.0f;
    m_Rates.SetAllZero();
}

float CMovementRates::GetMinRate() const {
    if (m_iMovementKind == 1) return m_Rates.Get(10);
    float best = 1000000.0f;
    bool found = false;
    for (int i = 0; i < CTerrainMultipliers::kCount; ++i) {
        const float r = m_fRateFactor * m_Rates.Get(i);
        // Zero rates are passed over: factor 2 with rates 0, 0.5 and 1 gives 1. The found flag
        // lets the first positive rate replace the starting value, however large it is.
        if (r > 0.0f && (!found || r < best)) {
            best = r;
            found = true;
        }
    }
    return best;
}

float CMovementRates::GetMaxRate() const {
    if (m_iMovementKind == 1) return m_Rates.Get(10);
    float best = 0.0f;
    for (int i = 0; i < CTerrainMultipliers::kCount; ++i) {
        const float r = m_fRateFactor * m_Rates.Get(i);
        if (r > best) best = r;
    }
    return best;
}
