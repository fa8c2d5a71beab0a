// CMovementRates: the per-terrain movement rates of one mover, copied from a
// movement unit type or set from a preset, and read by path finding.
#pragma once

#include "rules/TerrainMultipliers.h"

class CMovementUnitType;

class CMovementRates {
public:
    CMovementRates() = default;

    // Type: movement kind and the twelve rates of the type off roads; the
    // factor is kept.
    void SetType(const CMovementUnitType* type);
    // Presets (kind, factor 1.0, rates; "KeepSwamp" and Water leave entry 11).
    void SetPresetLand();
    void SetPresetLandAndWater();
    void SetPresetLandKeepSwamp();
    void SetPresetWater();
    // No type, kind 0, factor 0, rates 0.
    void Clear();

    // Queries
    const CMovementUnitType* GetType() const { return m_pType; }
    // 1 air, 2 land, 3 water.
    int GetMovementKind() const { return m_iMovementKind; }
    float GetRateFactor() const { return m_fRateFactor; }
    void SetRateFactor(float factor) { m_fRateFactor = factor; }
    const CTerrainMultipliers& GetRates() const { return m_Rates; }
    float GetRate(int index) const { return m_Rates.Get(index); }
    void SetRate(int index, float value) { m_Rates.Set(index, value); }
    // Air: rates[10]; else the smallest factor x rate above 0 (1000000 when none).
    float GetMinRate() const;
    // Air: rates[10]; else the largest factor x rate (0 when all are 0).
    float GetMaxRate() const;

private:
    void SetPreset(int kind, const float (&rates)[11], bool setSwamp, float swamp);

    const CMovementUnitType* m_pType = nullptr; // source type, not owned
    int m_iMovementKind = 2;                    // 1 air, 2 land, 3 water
    float m_fRateFactor = 1.0f;                 // multiplies every rate
    CTerrainMultipliers m_Rates;                // by terrain kind, all 0 at first
};
