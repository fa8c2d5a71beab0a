// What the combat reads and changes of a city beyond the object's own
// population and refugees: the progress of its items in production, its
// buildings, production damage and the clean-up after a capture.
#pragma once

#include <vector>

#include "platform/String.h"

class CPoiObject;

namespace qel::combatcity {
// The sum of the progress of every item in production (0 for anything but a city).
float GetProductionProgress(const CPoiObject& city);
std::vector<CString> GetBuildingNames(const CPoiObject& city);
// The items in production lose the amount between them.
void DamageProduction(CPoiObject& city, float amount);
// After the owner changed by capture.
void OnCaptured(CPoiObject& city);
}  // namespace qel::combatcity
