// A server world with player 1's proxy, a small unit set with build options
// and the rules context that makes it the game's, for the tests of cities,
// airfields and resource sites.
#pragma once

#include <memory>

#include "../rules/BuildTestUnitset.h"
#include "../rules/FakeBuildContext.h"
#include "../world/FakeWorldServices.h"
#include "ObjectsTestKit.h"
#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "objects/City.h"
#include "objects/GameEventKinds.h"
#include "objects/ObjectClasses.h"
#include "world/Player.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::citytest {

class ProxyServices : public qel::test::FakeWorldServices {
public:
    CWorldDescPlayerProxy* GetPlayerProxy(int player) override { return player == 1 ? m_pProxy : nullptr; }
    CWorldDescPlayerProxy* m_pProxy = nullptr;
};

class UnitsetServices : public objtest::FakeObjectServices {
public:
    const CUnitTemplate* FindUnitTemplate(const CString& name) override {
        return m_pSet ? m_pSet->FindUnitTemplate(name) : nullptr;
    }
    CUnitset* m_pSet = nullptr;
};

class CityTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClassIds();
        RegisterGameEventKinds();
        RegisterObjectClasses();
        buildtest::AddMoneyOption(unitset);
        unitset.AddUnitsubsetName(L"Std");
        context.unitset = &unitset;
        context.players[1] = {L"Std", true};
        context.players[2] = {L"Std", true};
        m_ObjectServices.m_pSet = &unitset;
        SetObjectServices(&m_ObjectServices);
        for (int number : {1, 2}) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = number;
            player->m_strUnitsubset = L"Std";
            w.settings.AddPlayer(std::move(player));
        }
        proxy = std::make_unique<CWorldDescPlayerProxy>(*w.world, 1, false);
        services.m_pProxy = proxy.get();
        for (const wchar_t* good : {L"Money", L"Iron", L"Oil", L"Food"})
            proxy->AddResource(good, -proxy->GetStore(good));
    }
    void TearDown() override {
        SetGameEventMaker(nullptr);
        SetObjectServices(nullptr);
    }

    // An option any Std player may build from the start.
    CUnitTemplate* AddUnit(const char* name, int cost, float iron = 0.0f) {
        unitset.GetInitiallyBuildableUnits().push_back({L"Std", CString(name)});
        return buildtest::AddUnit(unitset, name, cost, iron);
    }
    CBuildingDescription* AddBuilding(const char* name, int cost, int maxCopies = 1) {
        unitset.GetInitiallyBuildableBuildings().push_back({L"Std", CString(name)});
        CBuildingDescription* b = buildtest::AddBuilding(unitset, name, cost);
        b->m_iMaxCopies = maxCopies;
        return b;
    }
    CCity* AddCity(int owner = 1, float population = 10.0f) {
        CCity* city = w.Add<CCity>();
        city->SetOwner(owner);
        city->SetPosition(100.0f, 100.0f);
        city->SetPopulation(population);
        return city;
    }
    // The owner's national record as his stocks make it, its production and
    // growth factors then set back to 1 so that only the supply ratios act.
    void SetStocks(float money, float iron, float oil, float food) {
        CStringAndFloatList stocks;
        stocks.SetValue(L"Money", money);
        stocks.SetValue(L"Iron", iron);
        stocks.SetValue(L"Oil", oil);
        stocks.SetValue(L"Food", food);
        CNationalResources& national = proxy->GetNationalData();
        national.Recompute(*w.world, 1, stocks);
        national.m_fPopulationGrowthFactor = 1.0f;
        national.m_fMoneyProductionFactor = national.m_fOilProductionFactor = 1.0f;
        national.m_fFoodProductionFactor = national.m_fIronProductionFactor = 1.0f;
    }
    // One turn of 100 tics of the city's own work.
    static void RunTurn(CCity& city, float turnStart = 1.0f) {
        for (int tic = 0; tic < 100; ++tic) city.UpdateTic(turnStart + tic * 0.01f, 0.01f);
    }

    CUnitset unitset;
    buildtest::CFakeBuildContext context;
    UnitsetServices m_ObjectServices;
    objtest::ObjectWorld w;
    ProxyServices services;
    std::unique_ptr<CWorldDescPlayerProxy> proxy;
};

}  // namespace qel::citytest
