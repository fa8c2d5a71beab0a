/*
 * Checks a nation's economic sums: oil, food, money and iron added up from the sites, cities and
 * units that carry its player number. The first tests put objects with chosen rates into a small
 * world and compare what CWorldDesc answers with figures worked out by hand. The later ones
 * compare the world with itself: sums read through the owner index, and eight rates taken in one
 * pass, must equal those of the plain calls. The resources setting steers what these sums count,
 * so the fixture switches it on before each test body runs.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "EconomyTestKit.h"
#include "world/Player.h"

namespace qel::test {
namespace {

class NationalAccountingTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWorldFactory(&factory);
        w.settings.m_bResources = true;
    }
    // SetWorldFactory was handed the address of a fixture member, so it is reset before the
    // fixture is destroyed and that address goes stale.
    void TearDown() override { SetWorldFactory(nullptr); }
    CWorldDesc& World() { return *w.world; }

    // Declared before w, so it is destroyed after it. Both members are built before SetUp runs, so
    // w is constructed while this factory is not yet installed.
    TestFactory factory;
    EconomyWorld w;
};

TEST_F(NationalAccountingTest, BuildingsAtMostDoubleTheSitesOil) {
    w.AddSite(1, L"Oil", 10.0f);
    EconomyPoi* city = w.Add(enumPoiCity, 1);
    city->m_Rates[L"Oil"] = 2.0f;
    // A bonus of 15 over a site yield of 10 counts as 10. The city's own rate of 2 does not raise
    // that cap to 12.
    city->m_Buildings = {w.Building(L"Refinery", 15.0f)};
    EXPECT_FLOAT_EQ(World().GetOilRate(1, 1.0f), 10.0f + 2.0f + 10.0f);
    // A site's yield is kept apart from m_Rates, the balance of an object. GetOilRate adds both,
    // while this sum takes the balance and the capped bonus without the site's 10.
    EXPECT_FLOAT_EQ(World().GetResourceRate(1, L"Oil", 1.0f), 2.0f + 10.0f);

    city->m_Buildings = {w.Building(L"Refinery", 4.0f)};
    EXPECT_FLOAT_EQ(World().GetOilRate(1, 1.0f), 10.0f + 2.0f + 4.0f);
    // The span scales each part, the bonus included: 2 x (10 + 2 + 4) = 32.
    EXPECT_FLOAT_EQ(World().GetOilRate(1, 2.0f), 20.0f + 4.0f + 8.0f);
    EXPECT_EQ(World().GetOilProductionBonus(1), 4);
    EXPECT_EQ(World().GetOilBonusHeadroom(1, false), 6);
    city->m_Queued = {w.Building(L"Refinery", 5.5f)};
    // With the queued building, 4 + 5.5 = 9.5 is cut to 9, which leaves 10 - 9 = 1.
    EXPECT_EQ(World().GetOilBonusHeadroom(1, true), 1);
    EXPECT_FLOAT_EQ(World().GetOilRate(2, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(World().GetOilRate(0, 1.0f), 0.0f);
}

TEST_F(NationalAccountingTest, OilBonusTruncatesEachAddition) {
    w.AddSite(1, L"Oil", 10.0f);
    // The first 0.6 is cut to 0 before the second is added, so the bonus stays 0. Summing first
    // would give 1.2 and a bonus of 1.
    for (int i = 0; i < 2; ++i) w.Add(enumPoiCity, 1)->m_Buildings = {w.Building(L"Well", 0.6f)};
    EXPECT_EQ(World().GetOilProductionBonus(1), 0);
    EXPECT_EQ(World().GetOilProduction(1), 10);
}

TEST_F(NationalAccountingTest, FoodIncomeRoundsHalfAwayFromZero) {
    struct Case {
        float rate;
        int income;
    };
    // The halves tell this rounding from truncation and from rounding to even, which would both
    // make 2 of 2.5. Each case gets a world of its own because sites of one owner add up.
    for (Case c : {Case{2.5f, 3}, Case{-2.5f, -3}, Case{2.4f, 2}, Case{-0.4f, 0}}) {
        EconomyWorld fresh;
        fresh.settings.m_bResources = true;
        fresh.AddSite(1, L"Food", c.rate);
        EXPECT_EQ(fresh.world->GetFoodIncome(1), c.income) << c.rate;
        // A site added without the last argument counts as connected, so its yield shows up in
        // GetFoodIncome and not here.
        EXPECT_EQ(fresh.world->GetUnconnectedFoodIncome(1), 0);
    }
}

TEST_F(NationalAccountingTest, FoodSumsApplyMultipliersAndCaps) {
    w.AddSite(1, L"Food", 6.0f, true);
    w.AddSite(1, L"Food", 4.0f, false);
    EconomyPoi* city = w.Add(enumPoiCity, 1);
    city->m_Rates[L"Food"] = -3.0f;
    // The numbers are, in order, the oil bonus, the land food capacity and the food the building
    // can provide to units.
    city->m_Buildings = {w.Building(L"Farm", 0.0f, 10.0f, 5.0f)};
    EconomyPoi* unit = w.Add(enumPoiUnit, 1);
    unit->m_fGrossFood = 2.0f;
    unit->m_Rates[L"Food"] = -2.0f;
    city->m_Contents = {unit};
    auto player = std::make_unique<CPlayer>();
    player->m_iNumber = 1;
    // m_fLandFood scales connected food and m_fSeaFood unconnected food. The two sums checked
    // first below are the raw ones, before either multiplier.
    player->m_pFoodMultipliers->m_fLandFood = 2.0f;
    player->m_pFoodMultipliers->m_fSeaFood = 0.5f;
    w.settings.AddPlayer(std::move(player));

    // The city's need of 3 comes off the connected site's 6; the unit's -2 does not enter here.
    EXPECT_FLOAT_EQ(World().GetConnectedFood(1, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(World().GetUnconnectedFood(1, 1.0f), 4.0f);
    EXPECT_FLOAT_EQ(World().GetFoodProvidedToUnits(1, 1.0f), 2.0f);  // min(5, 2)
    EXPECT_FLOAT_EQ(World().GetLandFoodBonusCapacity(1, 1.0f), 10.0f);
    // 0.5 x 4 + 2 x 3 + 2 + min(10, 3)
    EXPECT_FLOAT_EQ(World().GetFoodRate(1, 1.0f), 13.0f);
    // (0.5 - 1) x 4 + (2 - 1) x 3 + 2 + 3, then the site, city and unit rates
    EXPECT_FLOAT_EQ(World().GetResourceRate(1, L"Food", 1.0f), 6.0f - 3.0f - 2.0f);
    // Headroom is connected food less capacity and is not clamped at 0, so it can be negative.
    EXPECT_EQ(World().GetFoodBonusHeadroom(1, false), 3 - 10);
    city->m_Queued = {w.Building(L"Farm", 0.0f, 1.7f), w.Building(L"Farm", 0.0f, 1.7f)};
    // 10 + 1.7 is cut to 11, then 11 + 1.7 to 12. Adding the fractions first would give 13.
    EXPECT_EQ(World().GetFoodBonusHeadroom(1, true), 3 - 12);
}

// Without land-food buildings the cities' food is charged once, by their own
// rate; with them the bonus is at most the connected food, never below 0.
TEST_F(NationalAccountingTest, CitiesFoodIsChargedOnce) {
    struct Case {
        float site, city, farm, rate;
    };
    // In the second case connected food is -3, so the farm's 4 adds nothing. In the fourth it is 5
    // - 3 = 2, which limits the farm to 2: 5 - 3 + 2 = 4. In the last, 4 is connected and the
    // farm's 1.5 fits whole: 5 - 1 + 1.5 = 5.5.
    for (Case c : {Case{0.0f, -3.0f, 0.0f, -3.0f}, Case{0.0f, -3.0f, 4.0f, -3.0f}, Case{5.0f, -3.0f, 0.0f, 2.0f},
                   Case{5.0f, -3.0f, 4.0f, 4.0f}, Case{5.0f, -1.0f, 1.5f, 5.5f}}) {
        EconomyWorld fresh;
        fresh.settings.m_bResources = true;
        // The yield is written twice because the cap reads the site's production while
        // GetResourceRate sums m_Rates. Without the second, the third case would come to -3
        // instead of 2.
        if (c.site > 0.0f) fresh.AddSite(1, L"Food", c.site)->m_Rates[L"Food"] = c.site;
        EconomyPoi* city = fresh.Add(enumPoiCity, 1);
        city->m_Rates[L"Food"] = c.city;
        if (c.farm > 0.0f) city->m_Buildings = {fresh.Building(L"Farm", 0.0f, c.farm)};
        EXPECT_FLOAT_EQ(fresh.world->GetResourceRate(1, L"Food", 1.0f), c.rate)
            << c.site << " " << c.city << " " << c.farm;
    }
}

TEST_F(NationalAccountingTest, ResourcesOffKeepsOnlyMoney) {
    w.AddSite(1, L"Oil", 10.0f);
    w.AddSite(1, L"Gold", 3.0f);
    EconomyPoi* unit = w.Add(enumPoiUnit, 1);
    unit->m_Rates[L"Money"] = -1.0f;
    unit->m_Rates[L"Oil"] = -2.0f;
    EconomyPoi* group = w.Add(enumPoiUnitGroup, 1);
    group->m_Rates[L"Money"] = -50.0f;
    // Switched off after the objects are in place: the sums must look at the setting when asked,
    // as the oil site and the unit's oil use are still in the world.
    w.settings.m_bResources = false;

    EXPECT_FLOAT_EQ(World().GetResourceRate(1, L"Money", 1.0f), -1.0f);
    // What the objects use: a unit's balance of -1 uses 1; the group is left out.
    EXPECT_FLOAT_EQ(World().GetMoneyRateOfObjects(1, 1.0f), 1.0f);
    // Gold sites yield money, which the setting leaves alone: 3 x 2 = 6.
    EXPECT_FLOAT_EQ(World().GetMoneyProduction(1, 2.0f), 6.0f);
    for (const wchar_t* good : {L"Oil", L"Iron", L"Food"})
        EXPECT_FLOAT_EQ(World().GetResourceRate(1, good, 1.0f), 0.0f) << good;
    EXPECT_FLOAT_EQ(World().GetOilRateOfObjects(1, 1.0f), 0.0f);
    EXPECT_EQ(World().GetOilProduction(1), 0);
    EXPECT_FLOAT_EQ(World().GetResourceRate(0, L"Money", 1.0f), 0.0f);
}

TEST_F(NationalAccountingTest, CountsIncludeRemovedObjectsAndRatesSkipThem) {
    EconomyPoi* city = w.Add(enumPoiCity, 1);
    const CBuildingDescription* farm = w.Building(L"Farm", 0.0f);
    city->m_Buildings = {farm, farm, w.Building(L"Bank", 0.0f)};
    city->m_Queued = {farm};
    // A city of owner 0 is counted for 0 and must not slip into the count for player 1.
    w.Add(enumPoiCity, 0);
    EconomyPoi* unit = w.Add(enumPoiUnit, 1);
    unit->m_Rates[L"Iron"] = -4.0f;
    unit->SetRemoved(true);
    w.AddSite(1, L"Iron", 1.0f)->SetRemoved(true);

    EXPECT_EQ(World().GetCityCount(1), 1);
    EXPECT_EQ(World().GetCityCount(0), 1);
    EXPECT_EQ(World().GetUnitCount(1), 1);
    EXPECT_EQ(World().GetResourceSourceCount(1), 1);
    EXPECT_EQ(World().CountBuildings(1, L"Farm"), 2);
    EXPECT_EQ(World().CountQueuedBuildings(1, L"Farm"), 1);
    // The removed unit's use of 4 is skipped, although GetUnitCount above still counts the unit.
    EXPECT_FLOAT_EQ(World().GetIronRateOfObjects(1, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(World().GetIronRate(1, 1.0f), 1.0f);  // production counts the removed site
}

TEST_F(NationalAccountingTest, NationalResourcesReadTheWorld) {
    w.AddSite(1, L"Gold", 7.0f);
    w.Add(enumPoiUnit, 1)->m_Rates[L"Money"] = -2.0f;
    CNationalResources national;
    CStringAndFloatList stocks;
    national.Recompute(World(), 1, stocks);
    EXPECT_FLOAT_EQ(national.GetProductionPerTurn().GetValue(L"Money"), 7.0f);
    // The unit's upkeep is consumption: the nation sees it eat into the gold.
    EXPECT_FLOAT_EQ(national.GetConsumptionPerTurn().GetValue(L"Money"), 2.0f);
    EXPECT_FLOAT_EQ(national.GetNetChangePerTurn().GetValue(L"Money"), 5.0f);
}

// The turn's sums read an index of owners: every sum must come out as the
// pass over all objects gives it, to the bit, and an object listed while the
// index is held must count.
void AddMixedNations(EconomyWorld& w) {
    // Owner 1 comes twice with owner 2 between, so its objects are not adjacent in the list. Most
    // of the rates have no exact binary form, so a sum taken in another order could differ in its
    // last bits.
    for (int owner : {1, 2, 1, 40}) {
        w.AddSite(owner, L"Oil", 1.5f * owner);
        w.AddSite(owner, L"Food", 0.3f * owner, owner % 2 == 0);
        w.AddSite(owner, L"Gold", 0.7f);
        EconomyPoi* city = w.Add(enumPoiCity, owner);
        city->m_Rates[L"Money"] = 0.1f * owner;
        city->m_Rates[L"Food"] = -0.7f;
        city->m_Buildings = {w.Building(L"Refinery", 1.3f), w.Building(L"Farm", 0.0f, 2.1f, 0.4f)};
        EconomyPoi* unit = w.Add(enumPoiUnit, owner);
        unit->m_Rates[L"Money"] = -0.33f;
        unit->m_Rates[L"Oil"] = -0.17f;
        unit->m_fGrossFood = 0.2f;
        city->m_Contents = {unit};
        w.Add(enumPoiUnitGroup, owner)->m_Rates[L"Money"] = -5.0f;
        // Objects without an economy count in no sum; the index leaves them out.
        w.world->AttachObject(std::make_unique<TestPoi>(enumPoiUnit, owner, 10.0f, 10.0f), 0);
    }
    w.Add(enumPoiUnit, 2)->SetRemoved(true);
}

TEST_F(NationalAccountingTest, TheOwnerIndexGivesEverySumAsTheWholeList) {
    AddMixedNations(w);
    // The counts are cast to float so that one vector comparison covers them too; whole numbers
    // this small are exact in a float.
    auto sums = [&](int player) {
        CWorldDesc& world = World();
        return std::vector<float>{world.GetResourceRate(player, L"Money", 0.01f),
                                  world.GetResourceRate(player, L"Iron", 0.01f),
                                  world.GetResourceRate(player, L"Food", 0.01f),
                                  world.GetResourceRate(player, L"Oil", 0.01f),
                                  world.GetFoodRate(player, 0.01f),
                                  world.GetOilRate(player, 0.01f),
                                  world.GetMoneyRateOfObjects(player, 0.01f),
                                  world.GetMoneyProduction(player, 0.01f),
                                  static_cast<float>(world.GetOilBonusHeadroom(player, true)),
                                  static_cast<float>(world.GetFoodBonusHeadroom(player, true)),
                                  static_cast<float>(world.CountBuildings(player, L"Farm"))};
    };
    // 0 and 3 own nothing, and 3 lies below the highest owner, 40, so an owner without objects is
    // looked up inside the index's range as well.
    for (int player : {0, 1, 2, 3, 40}) {
        const std::vector<float> whole = sums(player);
        World().BuildOwnerIndex();
        EXPECT_EQ(sums(player), whole) << player;
        // Dropped so that the next player's first sums come from the whole list again.
        World().DropOwnerIndex();
    }

    World().BuildOwnerIndex();
    const float before = World().GetMoneyRateOfObjects(2, 1.0f);
    // The rate is written after the unit has joined the world, so an index that stored rates at
    // that moment would miss the 4.
    w.Add(enumPoiUnit, 2)->m_Rates[L"Money"] = -4.0f;
    EXPECT_FLOAT_EQ(World().GetMoneyRateOfObjects(2, 1.0f), before + 4.0f);
}

// The nations' eight rates are summed in one pass each tic: each must come
// out as its own call gives it, to the bit, removed objects, groups, sites
// on and off the coast and resources switched off included.
TEST_F(NationalAccountingTest, OnePassGivesEachRateAsItsOwnCall) {
    AddMixedNations(w);
    // AddMixedNations places no iron, so without this site the iron production compared below
    // would be 0 throughout.
    w.AddSite(2, L"Iron", 0.9f);
    EconomyPoi* removedCity = w.Add(enumPoiCity, 2);
    removedCity->m_Rates[L"Food"] = 0.45f;
    removedCity->m_Buildings = {w.Building(L"Refinery", 2.3f)};
    removedCity->SetRemoved(true);
    EconomyPoi* group = w.Add(enumPoiUnitGroup, 2);
    group->m_Rates[L"Oil"] = -0.6f;
    group->m_Rates[L"Food"] = -0.8f;
    // Only players 1 and 2 get a record. Player 40 owns objects without one, which covers nations
    // that have no multipliers set.
    for (int number : {1, 2}) {
        auto record = std::make_unique<CPlayer>();
        record->m_iNumber = number;
        record->m_pFoodMultipliers->m_fLandFood = 1.5f;
        record->m_pFoodMultipliers->m_fSeaFood = 0.25f;
        w.settings.AddPlayer(std::move(record));
    }
    auto fields = [](const INationalRates::SRates& r) {
        return std::vector<float>{r.moneyProduction, r.moneyConsumption, r.ironProduction, r.ironConsumption,
                                  r.foodProduction,  r.foodConsumption,  r.oilProduction,  r.oilConsumption};
    };
    for (bool resources : {true, false}) {
        w.settings.m_bResources = resources;
        for (int player : {0, 1, 2, 3, 40}) {
            for (float span : {1.0f, 0.01f}) {
                CWorldDesc& world = World();
                // The qualified name bypasses virtual dispatch and runs the base class's version,
                // which serves as the reference for the world's own GetRates.
                const std::vector<float> each = fields(world.INationalRates::GetRates(player, span));
                const std::vector<float> together = fields(world.GetRates(player, span));
                ASSERT_EQ(together.size(), each.size());
                // Comparing bits also tells 0 from -0, which a float comparison takes as equal.
                for (size_t i = 0; i < each.size(); ++i)
                    EXPECT_EQ(std::bit_cast<uint32_t>(together[i]), std::bit_cast<uint32_t>(each[i]))
                        << "rate " << i << " player " << player << " span " << span << " resources " << resources;
            }
        }
    }
    // The loop ends with resources off. They are switched on again to show that the rates compared
    // were not simply all 0.
    w.settings.m_bResources = true;
    EXPECT_NE(World().GetRates(2, 1.0f).foodProduction, 0.0f);
}

}  // namespace
}  // namespace qel::test
