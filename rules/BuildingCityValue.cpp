/*
 * Collects in one record what a building would cost and bring to a particular city: bonuses scaled
 * by population, repair rates, and food and oil gains limited by what the owner's balance or the
 * city's consumption allows. The constructor does all the work by querying both objects, so the
 * figures are a snapshot and do not follow later changes.
 */
#include "rules/BuildingCityValue.h"

#include <algorithm>

#include "rules/BuildCity.h"
#include "rules/BuildingDescription.h"
#include "rules/Unitset.h"

namespace {
// The unit set's city oil consumption per unit of population (0 while the
// unit set does not keep it).
template <class Unitset>
float CityOilConsumption(const Unitset* unitset) {
    // The test compiles whether or not the unit set has this member. It has to sit in a template,
    // since only there is the branch not taken left uncompiled.
    if constexpr (requires { unitset->GetCityOilConsumption(); })
        return unitset ? static_cast<float>(unitset->GetCityOilConsumption()) : 0.0f;
    else
        return 0.0f;
}

// A balance raised to at least 0 and capped.
float Capped(bool known, float balance, float cap) { return known ? std::min(std::max(balance, 0.0f), cap) : 0.0f; }
}  // namespace

CBuildingCityValue::CBuildingCityValue(const qel::IBuildCity* city, const CBuildingDescription* building)
    : m_pCity(city), m_pBuilding(building) {
    // With either pointer null the figures keep their initial values.
    if (!city || !building) return;
    const CBuildingDescription& b = *building;
    float population = city->GetPopulation();
    m_fProductionCost = static_cast<float>(b.m_iProductionCost);
    m_fIronCost = b.GetResourceCost(L"Iron");
    // A fixed bonus of 2 plus 0.5 per unit of population gives 7 at population 10. The unit
    // bonuses below have no fixed part.
    m_fProductionBonus = b.m_fProductionBonus + b.m_fProductionBonusTimesPopulation * population;
    m_fGroundUnitBonus = b.m_fGroundUnitProductionBonusXPopulation * population;
    m_fSeaUnitBonus = b.m_fSeaUnitProductionBonusXPopulation * population;
    m_fAirUnitBonus = b.m_fAirUnitProductionBonusXPopulation * population;
    m_fRepairGroundUnitRate = b.m_fRepairGroundUnitRate;
    m_fRepairAircraftRate = b.m_fRepairAircraftRate;
    m_fRepairSeaUnitRate = b.m_fRepairSeaUnitRate;
    m_fFoodForUnits = b.m_fFoodProvidedToUnitsInCity;
    if (b.m_fLandFoodProductionUptoDouble > 0.0f) {
        float balance = 0.0f;
        bool known = city->GetOwnerFoodBalance(balance);
        // With a cap of 20, a balance of 30 counts as 20, 12 as 12, and a deficit or an unknown
        // balance as 0.
        m_fExtraFood = Capped(known, balance, b.m_fLandFoodProductionUptoDouble);
    }
    if (b.m_fOilProductionUptoDouble > 0.0f) {
        float balance = 0.0f;
        bool known = city->GetOwnerOilBalance(balance);
        m_fExtraOil = Capped(known, balance, b.m_fOilProductionUptoDouble);
    }
    // The saving cannot exceed what the city burns: a reduction of 5 against 0.2 x 10 population
    // counts as 2.
    if (b.m_fCityOilConsumptionReduction > 0.0f)
        m_fOilSaving = std::min(b.m_fCityOilConsumptionReduction, CityOilConsumption(b.m_pUnitset) * population);
    m_fCityValue = city->GetValue();
    m_fViewDefault = b.m_fViewDefault;
    m_fRadarRange = b.m_fRadarRange;
    b.ListUnitTemplatesRequiring(m_unitTemplatesRequiring);
}
