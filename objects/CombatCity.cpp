/*
 * Gives combat code access to city-only state through a plain CPoiObject reference. Each function
 * casts to CCity at run time; for an object of another type the readers return zero or an empty
 * list and the changers do nothing.
 */
#include "objects/CombatCity.h"

#include "objects/City.h"
#include "rules/BuildingDescription.h"

namespace qel::combatcity {

float GetProductionProgress(const CPoiObject& city) {
    auto* c = dynamic_cast<const CCity*>(&city);
    return c ? c->GetTotalAccumulatedProduction() : 0.0f;
}

std::vector<CString> GetBuildingNames(const CPoiObject& city) {
    std::vector<CString> names;
    if (auto* c = dynamic_cast<const CCity*>(&city))
        for (const CBuildingDescription* building : c->GetBuildings())
            if (building) names.push_back(building->m_strInternalName);
    return names;
}

void DamageProduction(CPoiObject& city, float amount) {
    if (auto* c = dynamic_cast<CCity*>(&city)) c->DamageBuildCompletions(amount);
}

void OnCaptured(CPoiObject& city) {
    if (auto* c = dynamic_cast<CCity*>(&city)) c->CleanUpAfterCapture();
}

}  // namespace qel::combatcity
