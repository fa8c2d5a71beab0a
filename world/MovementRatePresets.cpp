/*
 * Keeps one shared record per preset, built on first use; InitMovementRatePresets fills both in
 * place, so references handed out earlier by the getters see the values too.
 */
#include "world/MovementRatePresets.h"

#include "rules/MovementRates.h"

namespace {

CMovementRates& LandRates() {
    static CMovementRates rates;
    return rates;
}

CMovementRates& LandAndWaterRates() {
    static CMovementRates rates;
    return rates;
}

}  // namespace

void InitMovementRatePresets() {
    LandRates().SetPresetLand();
    LandAndWaterRates().SetPresetLandAndWater();
}

const CMovementRates& GetLandMovementRates() { return LandRates(); }

const CMovementRates& GetLandAndWaterMovementRates() { return LandAndWaterRates(); }
