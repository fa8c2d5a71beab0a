// CBuildingCityValue: what one building would give one city, for the
// computer players' weighing of what to build.
#pragma once

#include <vector>

class CBuildingDescription;
class CUnitTemplate;
namespace qel {
class IBuildCity;
}

class CBuildingCityValue {
public:
    CBuildingCityValue(const qel::IBuildCity* city, const CBuildingDescription* building);

    const qel::IBuildCity* m_pCity;
    const CBuildingDescription* m_pBuilding;
    float m_fProductionCost = 0.0f;
    float m_fIronCost = 0.0f;
    float m_fProductionBonus = 0.0f;      // flat plus per population
    float m_fGroundUnitBonus = 0.0f;      // per population, times the population
    float m_fSeaUnitBonus = 0.0f;
    float m_fAirUnitBonus = 0.0f;
    float m_fRepairGroundUnitRate = 0.0f;
    float m_fRepairAircraftRate = 0.0f;
    float m_fRepairSeaUnitRate = 0.0f;
    float m_fExtraFood = 0.0f;            // the owner's food balance, 0 up to the building's cap
    float m_fFoodForUnits = 0.0f;
    float m_fExtraOil = 0.0f;             // the owner's oil balance, 0 up to the building's cap
    float m_fOilSaving = 0.0f;            // up to the city's oil consumption
    float m_fCityValue = 0.0f;
    float m_fViewDefault = 0.0f;
    float m_fRadarRange = 0.0f;
    std::vector<CUnitTemplate*> m_unitTemplatesRequiring;  // the unit set's, not owned
};
