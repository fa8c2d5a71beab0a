// Test objects with an economy: cities with buildings, resource sites and
// units whose rates the tests set directly.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "rules/BuildingDescription.h"
#include "world/NationalAccounting.h"
#include "WorldTestKit.h"

namespace qel::test {

// An object whose economy is plain data. The four named rates and GetRateOfGood look into the same
// table, so one entry under L"Oil" answers both GetOilRate and GetRateOfGood(L"Oil").
class EconomyPoi : public TestPoi, public IEconomicPoi {
public:
    using TestPoi::TestPoi;
    float GetMoneyRate(float span) const override { return Rate(L"Money", span); }
    float GetIronRate(float span) const override { return Rate(L"Iron", span); }
    float GetOilRate(float span) const override { return Rate(L"Oil", span); }
    float GetFoodRate(float span) const override { return Rate(L"Food", span); }
    float GetRateOfGood(const CString& good, float span) const override { return Rate(good, span); }
    // Kept apart from the L"Food" entry of m_Rates: setting one does not change the other, so a
    // test that needs both sets both.
    float GetGrossFoodRate(float span) const override { return m_fGrossFood * span; }
    CString GetResourceName() const override { return m_strResource; }
    float GetSiteRate() const override { return m_fSiteRate; }
    // The cast drops the fraction: a site rate of 2.9 gives 2.
    int GetIntegerRate() const override { return static_cast<int>(m_fSiteRate); }
    bool IsCoastal() const override { return m_bCoastal; }
    // The three Collect methods replace the content of out and do not append, so whatever the
    // caller had in it is gone.
    void CollectBuildings(std::vector<const CBuildingDescription*>& out) const override { out = m_Buildings; }
    void CollectQueuedBuildings(std::vector<const CBuildingDescription*>& out) const override { out = m_Queued; }
    void CollectContents(std::vector<IWorldPoi*>& out) const override { out = m_Contents; }

    // Grows in proportion to the span: 4 per turn over a span of 0.5 gives 2. A good without an
    // entry gives 0 and is not added to the table.
    float Rate(const CString& good, float span) const {
        auto found = m_Rates.find(good);
        return found == m_Rates.end() ? 0.0f : found->second * span;
    }

    std::map<CString, float> m_Rates;  // per turn
    float m_fGrossFood = 0.0f;
    CString m_strResource;
    float m_fSiteRate = 0.0f;
    bool m_bCoastal = true;
    // These lists only point at descriptions and objects owned elsewhere, which must stay alive
    // while the lists are read.
    std::vector<const CBuildingDescription*> m_Buildings;
    std::vector<const CBuildingDescription*> m_Queued;
    std::vector<IWorldPoi*> m_Contents;
};

// A world with helpers that attach economic objects and make buildings.
class EconomyWorld : public TestWorld {
public:
    // The world takes ownership; the returned pointer is for setting rates afterwards. Objects
    // added without a position all stand at 10, 10.
    EconomyPoi* Add(int kind, int owner, float x = 10.0f, float y = 10.0f) {
        auto poi = std::make_unique<EconomyPoi>(kind, owner, x, y);
        EconomyPoi* raw = poi.get();
        world->AttachObject(std::move(poi), 0);
        return raw;
    }
    // Fills the site's own rate, not m_Rates, so GetSiteRate answers with it while GetRateOfGood
    // still gives 0 for the resource.
    EconomyPoi* AddSite(int owner, const wchar_t* resource, float rate, bool coastal = true) {
        EconomyPoi* site = Add(enumPoiResourceSource, owner);
        site->m_strResource = resource;
        site->m_fSiteRate = rate;
        site->m_bCoastal = coastal;
        return site;
    }
    // Makes a description with just a name and three production figures set. EconomyWorld keeps
    // it, so the pointer can go into m_Buildings or m_Queued of several cities.
    const CBuildingDescription* Building(const wchar_t* name, float oil, float landFood = 0.0f,
                                         float unitFood = 0.0f) {
        auto building = std::make_unique<CBuildingDescription>(nullptr);
        building->m_strInternalName = name;
        building->m_fOilProductionUptoDouble = oil;
        building->m_fLandFoodProductionUptoDouble = landFood;
        building->m_fFoodProvidedToUnitsInCity = unitFood;
        buildings.push_back(std::move(building));
        return buildings.back().get();
    }
    // Holds pointers, not the descriptions themselves: when the vector grows, the addresses that
    // Building gave out stay valid.
    std::vector<std::unique_ptr<CBuildingDescription>> buildings;
};

}  // namespace qel::test
