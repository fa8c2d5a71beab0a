/*
 * Gathers a player's food and oil figures, taking incomes from the world and summing building
 * bonuses over the cities he owns.
 */
#include "ui/ingame/NationalFigures.h"

#include <algorithm>
#include <vector>

#include "objects/City.h"
#include "rules/BuildingDescription.h"
#include "ui/ingame/DescriptionWindows.h"
#include "world/WorldDesc.h"

SNationalFigures GetNationalFigures(const CWorldDesc& world, int player) {
    SNationalFigures f;
    // Player 0 or below, or resources switched off, returns the figures as constructed.
    if (player <= 0 || !AreResourcesOn()) return f;
    f.landFood = world.GetFoodIncome(player);
    f.seaFood = world.GetUnconnectedFoodIncome(player);
    f.oilFields = world.GetOilProduction(player);
    float fertilizer = 0.0f, refineries = 0.0f;
    for (IWorldPoi* poi : world.GetAllObjects()) {
        const auto* city = dynamic_cast<const CCity*>(poi);
        if (!city || city->GetOwner() != player) continue;
        for (const CBuildingDescription* b : city->GetBuildings()) {
            if (!b) continue;
            fertilizer += b->m_fLandFoodProductionUptoDouble;
            refineries += b->m_fOilProductionUptoDouble;
        }
    }
    // Fractions are cut only after summing, so two bonuses of 1.5 give 3.
    f.fertilizerFood = static_cast<int>(fertilizer);
    // Refineries can at most match the fields: 10 from fields and 14 from refineries gives 10.
    f.refineryOil = std::min(f.oilFields, static_cast<int>(refineries));
    return f;
}
