#include "objects/CombatCity.h"

#include "objects/PoiObject.h"

namespace qel::combatcity {

float GetProductionProgress(const CPoiObject& city) {
    (void)city;
    return 0.0f;
}

std::vector<CString> GetBuildingNames(const CPoiObject& city) {
    (void)city;
    return {};
}

void DamageProduction(CPoiObject& city, float amount) {
    (void)city;
    (void)amount;
}

void OnCaptured(CPoiObject& city) { (void)city; }

}  // namespace qel::combatcity
